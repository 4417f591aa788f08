// The 3D scene set-up on any bytes read as a .db file, on both paths: the
// scene loads or is refused with the renderer's maps untouched; a loaded
// scene's instances point into the renderer's maps, its first camera is
// "Default", its lights register once, and a frame of it draws; the
// renderer then destroys it.
#include "SeedCheck.h"
#include "Scene3DFuzz.h"

#include "render3d/3DRenderer.h"

namespace
{
template <class Map>
bool PointsInto(const C3DInstanceList& list, const Map& meshes)
{
    for (const C3DMeshInstance& instance : list.instances)
    {
        if (!instance.mesh)
            continue;
        const auto entry = meshes.find(instance.mesh->name);
        if (entry == meshes.end() || &entry->second != instance.mesh)
            return false;
    }
    return list.instances.size() <= C3DScene::kMaxInstances;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    static scene3d_fuzz::Host host;
    host.Put("db/fuzz.db", data, size);
    for (u8 hardware : {0, 1})
    {
        host.core->m_HardwareDisplay = hardware;
        C3DRenderer renderer;
        renderer.CheckDeviceCaps();
        C3DScene* scene = renderer.AddScene("fuzz", "db\\fuzz.db");
        if (!scene)
        {
            if (!renderer.scenes.empty() || !renderer.textures.empty() || !renderer.materials.empty() ||
                !renderer.meshes.empty() || !renderer.collisionMeshes.empty())
                __builtin_trap();
            continue;
        }
        FuzzInputRead();
        if (!PointsInto(scene->drawInstances, renderer.meshes) ||
            !PointsInto(scene->collisionInstances, renderer.collisionMeshes))
            __builtin_trap();
        if (scene->cameras.empty() || scene->cameras[0].name != "Default" || scene->camera.name != "Default")
            __builtin_trap();
        scene->RegisterLights();
        scene->RegisterLights();
        C3DRenderContext& context = hardware ? renderer.hwContext : renderer.swContext;
        if (context.lights.size() != scene->lights.size())
            __builtin_trap();
        // A whole frame of the scene from its first camera on the 64 x 48
        // display: the draw loops trust the mesh arrays the set-up built.
        renderer.BeginFrame();
        scene->Render(false);
        renderer.EndFrame();
        renderer.ReleaseDeviceObjects();
        renderer.RestoreDeviceObjects();
        renderer.ReleaseDeviceObjects();
    }
    return 0;
}
