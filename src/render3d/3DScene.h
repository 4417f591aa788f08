#pragma once
// A drawable instance of one .db scene file: two trees of mesh instances
// (drawing and collision), the cameras with the current one, and the lights.
// Setting a scene up also fills the renderer's shared maps (textures,
// materials, render and collision meshes), which only grow: a second scene
// naming an existing entry reuses it. The renderer's scene map owns scenes.
#include "assets3d/3DLight.h"
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "host/Types.h"

#include <list>
#include <map>
#include <string>
#include <vector>

class C3DRenderer;
class CDbScene;
struct C3DCollisionMesh;
struct C3DMesh;

// One node of the scene hierarchy.
struct C3DMeshInstance
{
    C3DMeshInstance(C3DFrame* parent, const C3DVector* position, const CQuaternion* rotation, const float* scale)
        : frame(parent, position, rotation, scale)
    {
    }
    C3DMeshInstance(const C3DMeshInstance&) = delete;
    C3DMeshInstance& operator=(const C3DMeshInstance&) = delete;

    C3DFrame frame; // under the parent instance's frame or the list's root
    std::string name;
    u32 reserved = 0;
    u32 flags = 0; // the hierarchy record's word after its scale
    // The renderer's C3DRenderMesh (drawing list) or C3DCollisionMesh
    // (collision list) of the record's mesh name; null when it has none.
    C3DMesh* mesh = nullptr;
};

struct C3DInstanceList
{
    C3DFrame root; // parent of the top-level instances, under the global root
    std::list<C3DMeshInstance> instances; // in creation order, parents first
    u32 reserved = 0;
};

class C3DScene
{
public:
    // No more instances than this in one list: a file whose hierarchy would
    // make more (duplicate names level after level) is cut there, traced.
    static constexpr std::size_t kMaxInstances = 65536;

    C3DScene(const char* sceneFileName, C3DRenderer* owner);
    // Takes the scene's lights out of both contexts' light lists, then
    // destroys the lights, the cameras, the file name, the camera, the
    // collision list and the drawing list, in that order.
    ~C3DScene();
    C3DScene(const C3DScene&) = delete;
    C3DScene& operator=(const C3DScene&) = delete;

    // Reads the scene file (its name used as it stands) and sets the scene
    // up. False when the file does not open, or with one trace line when the
    // reader rejects it: nothing is changed then. The stream is closed on
    // every path.
    bool LoadScene();
    // Fills the owner's collision map from the file's meshes: each new name
    // is traced, built with collision and drawing arrays and given its tree.
    void BuildCollisionMeshes(const CDbScene& scene, std::map<std::string, C3DCollisionMesh>& collisionMeshes);
    // Adds every light to the current path's context (the core's hardware
    // setting at the call); a light that context already holds is not added
    // again. The light vector must not grow afterwards.
    void RegisterLights();
    // The first drawing instance named `name` (null reads as "") that has a
    // mesh, or that has none; null when there is no such instance.
    C3DMeshInstance* FindMeshInstance(const char* name);
    C3DMeshInstance* FindEmptyInstance(const char* name);

    // ---- the render pass, between the renderer's BeginFrame and EndFrame
    // `flag` adds the camera-space bit 0x1000000 to every mesh's mode. On
    // the Direct3D path with a card that wants them (isNvidia), the device's
    // viewport and transforms are first set from the camera.
    // Every drawing instance, in list order.
    void Render(bool flag);
    // For every collision instance with a mesh, in list order, the drawing
    // instance named as that mesh.
    void RenderByCollisionNames(bool flag);
    // The first drawing instance of that name that has a mesh.
    void RenderInstanceByName(const char* name, bool flag);
    // One instance: its mesh's mode word (0x700000, or 0x1700000 with
    // `flag`; 0x1080000 for mesh flag 0x10; the camera's projection mode & 6
    // shifted by 8; the lighting bits off without lights), the pipeline, the
    // slot materials, texture coordinates and, for mesh flag 0x20, the colour
    // stages, then the draw loop of the mode; the context's outputs and
    // overrides are reset after every mesh, rejected or not. Nothing for an
    // instance without a mesh, or whose mesh exceeds the contexts'
    // capacities (traced once).
    void RenderInstance(C3DMeshInstance* instance, bool flag);

    C3DRenderer* owner = nullptr;
    C3DInstanceList drawInstances;      // meshes are C3DRenderMesh
    C3DInstanceList collisionInstances; // meshes are C3DCollisionMesh
    C3DCamera camera;                   // the current camera
    std::string fileName;
    std::vector<C3DCamera> cameras;
    std::vector<C3DLight> lights;

private:
    template <class Map>
    void BuildInstances(const CDbScene& scene, Map& meshes, C3DInstanceList& list);
    void BuildCameras(const CDbScene& scene);
    void BuildLights(const CDbScene& scene);
    void UnregisterLights();
    void PrepareDeviceTransforms();
};
