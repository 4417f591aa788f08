#pragma once
// hscene render IN.db OUT.png --size WxH [--camera NAME] [--path software|direct3d]
//                    [--yaw DEG --pitch DEG --fov DEG]
//
// Draws one frame of a .db scene into an 8-bit RGB PNG picture of W x H
// pixels (each side 1 to 4096): the scene is set up by the engine
// (C3DRenderer::AddScene) on a null display whose back surface is W x H at
// 32 bits, cleared to black, then BeginFrame, C3DScene::Render(false) and
// EndFrame on the path asked for: "software" (the default; the span
// rasterizer into the 16-bit render image) or "direct3d" (the display's
// software Direct3D device). The camera is the scene's camera record NAME,
// or "Default", the engine's own (76 degrees, near 5, far 50000, at the
// origin looking along +z); the scene's lights are used. With --yaw,
// --pitch and --fov (all three, or none) that camera is turned where it
// stands, as hpano render turns the panorama's: about the world's vertical by
// the yaw (a positive one towards +x), then by the pitch (a positive one
// looking down), from looking along +z; fov is its horizontal
// field of view in degrees (0 to 180, both excluded). Six renders of 90
// degrees on square pictures are the six faces of a panorama in hpano pack's
// order: yaw 0, 180, then pitch 90 and -90 at yaw 0, then the yaws that face
// -x and +x (see sample/CMakeLists.txt).
//
// Textures are the .tga files beside IN.db, under the names the scene's
// materials give (as hdata db-import writes them), matched in any case; a
// missing one is drawn as a checkerboard, with one line on the error stream.
// The camera and path used are printed on the output stream. When no mesh
// drew a pixel (the frame is the same as one drawn without the scene, over
// black and over another colour), nothing is written and the result is 1,
// with one line on the error stream saying the likely reason: every mesh
// behind the camera, nearer than its near plane (the line then names the
// camera line "near N" of hdata db-build that draws nearer), facing away,
// or outside its view. The Default camera's near plane of 5 leaves the up
// and down faces of a room lower than 10 empty from its middle.
//
// A damaged .db, a bad size, an unknown camera or path, an angle alone or
// not a number, a field of view out of range, a mesh the engine leaves out
// (more positions or render vertices than its 16-bit indices reach): one
// line on the error stream, result 1, nothing written.
#include "graphics/PixelFormat.h"
#include "host/Types.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class C3DRenderer;
class C3DScene;

int RunHscene(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The engine as hscene render draws with it: on a null display (and host), a
// core whose game folder is `dataRoot` (CMN/CMN/db/in.db the scene,
// CMN/CMN/tga the textures), a width x height 32-bit back surface on the
// software or the Direct3D path (the display's software device), and the
// renderer, probed. One at a time, on the main thread; the core, the display
// and the renderer go with the object.
class CSceneDisplay
{
public:
    CSceneDisplay(const std::filesystem::path& dataRoot, u32 width, u32 height, bool direct3d);
    ~CSceneDisplay();
    CSceneDisplay(const CSceneDisplay&) = delete;
    CSceneDisplay& operator=(const CSceneDisplay&) = delete;

    // Sets db\in.db up (AddScene) with the camera of that name ("Default"
    // is the engine's own) and registers its lights. Empty when done, else
    // the fault's line (starting with a space when it is the scene's).
    std::string SetUp(const std::string& cameraName);
    // One frame: the back surface cleared to `background` (black unless
    // said), BeginFrame, C3DScene::Render(false) (left out without
    // `scene`), EndFrame. Empty when every mesh was drawn, else the line
    // naming those the render pass left out.
    std::string DrawFrame(CColor background = CColor(0), bool scene = true);

    C3DRenderer& Renderer() { return *m_Renderer; }
    C3DScene* Scene() { return m_Scene; }

private:
    struct CHost;
    std::unique_ptr<CHost> m_Host;
    std::unique_ptr<C3DRenderer> m_Renderer;
    C3DScene* m_Scene = nullptr;
    u32 m_Width, m_Height;
};
