#pragma once
// A drawable instance of one scene file, owned by the renderer's scene map.
// The scene set-up that fills it is not built yet; the renderer only owns
// and destroys scenes.

class C3DScene
{
public:
    C3DScene() = default;
    ~C3DScene() = default;
    C3DScene(const C3DScene&) = delete;
    C3DScene& operator=(const C3DScene&) = delete;
};
