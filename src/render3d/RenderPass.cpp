// The render pass: a scene's mesh instances through the pipeline stages of
// the path in use, their mode word and slot materials, then the draw loop of
// the mode, Direct3D or software. It runs between C3DRenderer::BeginFrame and
// EndFrame; what it queues is drawn by the frame end.
#include "render3d/3DRenderer.h"

#include "graphics/Camera.h"
#include "platform/Clock.h"
#include "platform/Direct3D.h"
#include "platform/Trace.h"
#include "render3d/MeshModeTraits.h"
#include "render3d/SoftwareLoops.h"

namespace
{
// Mode bits the pass sets (their meanings are the pipeline's).
constexpr u32 kBaseBits = 0x700000;          // geometry, bounds, lighting
constexpr u32 kBaseBitsFlag = 0x1700000;     // the same, in camera space
constexpr u32 kMeshCameraSpaceBits = 0x1080000; // mesh flag 0x10
constexpr u32 kNoLightsMask = 0xff3fffff;    // lighting bits off
constexpr u32 kMeshFlagCameraSpace = 0x10;
constexpr u32 kMeshFlagColourStages = 0x20;
constexpr u32 kRejectBits = 0x3f;

bool Rejected(const C3DPipeline& p) { return (p.clipAndCode & kRejectBits) != 0; }

// The transforms a card that wants them gets from the camera: the viewport
// on its clip rectangle, world and view the identity, and a projection whose
// frustum passes through the clip rectangle's corners unprojected at the near
// value. A failing call ends the set-up; nothing when near >= far.
void SetDeviceTransforms(const C3DCamera& camera)
{
    const CRect& clip = camera.clipRect;
    CDirect3DViewport::Viewport(clip);
    const C3DVector s1(float(clip.left), float(clip.top), camera.nearPlane);
    const C3DVector s2(float(clip.right), float(clip.bottom), camera.nearPlane);
    C3DVector p1, p2;
    camera.Unproject(&p1, &s1);
    camera.Unproject(&p2, &s2);
    const float n = camera.nearPlane, f = camera.farPlane;
    IDirect3DDevice3* device = Direct3DDevice;
    if (!(n < f) || !device)
        return;
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    if (device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity) != 0)
        return;
    if (device->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity) != 0)
        return;
    D3DMATRIX projection{};
    projection.m[0][0] = 2.0f * n / (p2.x - p1.x);
    projection.m[1][1] = 2.0f * n / (p1.y - p2.y);
    projection.m[2][0] = (p1.x + p2.x) / (p2.x - p1.x);
    projection.m[2][1] = (p1.y + p2.y) / (p1.y - p2.y);
    projection.m[2][2] = f / (f - n);
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -(f * n) / (f - n);
    projection.m[3][3] = 0.0f;
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
}

// The colour stages of a mesh with flag 0x20, in the pass's order: the extra
// colour flag, lighting (timed), an existing colour source, the pipeline's
// own colours for 0x10000000, fog.
void RunColourStages(C3DRenderContext& c, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                     u32& mode)
{
    if (c.colourMode != kUnsetMode)
    {
        mode |= c.GetExtraFeatureFlag(&camera, &frame, &mesh, mode);
        c.colourSource = c.colours.data();
    }
    if (mode & kModeDiffuse)
    {
        CStageTiming& timing = c.timings[kTimingLighting - 1];
        timing.start = GetClockTime();
        c.PrepareLights(camera, frame, mesh, mode);
        if (mode & kModeSpecular)
        {
            c.secondColourSource = c.LightVerticesSimple(camera, frame, mesh, mode);
            mode |= kModeSecondColours;
        }
        c.colourSource = c.LightVertices(camera, frame, mesh, mode);
        mode |= kModeColours;
        timing.total += GetClockTime() - timing.start;
    }
    else if (c.colourSource)
        mode |= kModeColours;
    else if (mode & kModeColoursUnlit)
    {
        c.colourSource = c.colours.data();
        mode |= kModeColours;
    }
    if (c.fogMode != kUnsetMode)
        mode |= c.ComputeFog(&camera, &frame, mesh, mode);
}

// The mesh on context c up to its draw loop: the mode word from the caller's
// high bits, the mesh's flags and the camera's projection; the pipeline; the
// slot materials; texture coordinates; colour stages. False when the
// pipeline rejects the mesh (the caller still resets the context).
bool PrepareMesh(C3DRenderContext& c, const C3DCamera& camera, const C3DFrame& frame, const C3DRenderMesh& mesh,
                 u32& mode)
{
    mode = (mode & 0xfff00000) | ((mesh.flags & kMeshFlagCameraSpace) ? kMeshCameraSpaceBits : 0u) |
           ((u32(camera.mode) & 6) << 8);
    if (c.lights.empty())
        mode &= kNoLightsMask;
    c.Process(camera, frame, mesh, mode);
    if (Rejected(c))
        return false;
    c.BuildSlotMaterials(&mesh, mode);
    mode |= c.GenerateTexCoords(camera, frame, mesh, mode);
    if (Rejected(c))
        return false;
    if (mesh.flags & kMeshFlagColourStages)
        RunColourStages(c, camera, frame, mesh, mode);
    return true;
}

void ResetAfterMesh(C3DRenderContext& c)
{
    c.ResetOutputs();
    c.materialOverride = nullptr;
    c.faceTag = 0;
    c.slotMaterialOverrides = nullptr;
    c.faceTags = nullptr;
}

// The contexts' pipelines grow their arrays to the mesh in hand
// (C3DPipeline::EnsureCapacity, in every stage), so a mesh of any size is
// drawn; only what the draw loops' 16-bit position and render-vertex indices
// cannot reach is left out (once traced, and listed for the caller).
bool FitsContexts(C3DRenderer& renderer, const C3DRenderMesh& mesh)
{
    if (mesh.vertexCount <= C3DRenderer::kMeshIndexRange &&
        mesh.outputVertexCount <= C3DRenderer::kMeshIndexRange)
        return true;
    if (renderer.oversizeMeshesTraced.insert(&mesh).second)
        DebugTrace("Erreur( C3DScene \\ Render ) : %s : %u sommets, %u sommets de sortie, plus que %u : "
                   "non dessine !",
                   mesh.name.c_str(), mesh.vertexCount, mesh.outputVertexCount, C3DRenderer::kMeshIndexRange);
    return false;
}

template <u32... Modes> struct CLoopTable
{
    template <class Call> static void Run(u32 key, Call&& call)
    {
        const bool found = ((key == Modes ? (call.template operator()<Modes>(), true) : false) || ...);
        if (!found)
            call.template operator()<0>();
    }
};
using CMeshLoops = CLoopTable<0x1, 0x3, 0x20000, 0x20001, 0x20003, 0x40000, 0x40001, 0x40003, 0x60000, 0x60001,
                              0x60003>;
} // namespace

void C3DRenderContext::BuildSlotMaterials(const C3DRenderMesh* mesh, u32)
{
    slotMaterials.clear();
    const u32 n = mesh->materialSlotCount;
    const auto push = [this](CMaterial* m)
    {
        if (m && (m->flags & kMaterialFrameCopy))
        {
            materialCopies.push_back(*m);
            slotMaterials.push_back(&materialCopies.back());
        }
        else
            slotMaterials.push_back(m);
    };
    if (materialOverride)
    {
        const CMaterial* shared = materialOverride;
        if (materialOverride->flags & kMaterialFrameCopy)
        {
            materialCopies.push_back(*materialOverride);
            shared = &materialCopies.back();
        }
        slotMaterials.assign(n, shared);
    }
    else if (slotMaterialOverrides)
        for (u32 i = 0; i < n; ++i)
            push(slotMaterialOverrides[i]);
    else
        for (u32 i = 0; i < n; ++i)
            push(i < mesh->materialSlots.size() ? mesh->materialSlots[i] : nullptr);
    slotMaterials.push_back(nullptr);
}

void C3DRenderer::RenderMeshesHw(const C3DCamera* camera, const C3DRenderMesh* mesh, u32 mode)
{
    C3DRenderContext& c = hwContext;
    c.drawStartTime = GetClockTime();
    CMeshLoops::Run(mode & kMeshLoopModeMask,
                    [&]<u32 Mode>() { DrawMeshesHw<Mode>(camera, mesh); });
    c.drawTime += GetClockTime() - c.drawStartTime;
    c.drawTag = 0;
}

void C3DRenderer::RenderMeshesSw(const C3DCamera* camera, const C3DFrame* frame, const C3DRenderMesh* mesh,
                                 u32 mode, u32 drawTag)
{
    C3DRenderContext& c = swContext;
    c.drawTag = drawTag;
    if (FitsContexts(*this, *mesh) && PrepareMesh(c, *camera, *frame, *mesh, mode))
    {
        c.drawStartTime = GetClockTime();
        CMeshLoops::Run(mode & kMeshLoopModeMask,
                        [&]<u32 Mode>() { DrawMeshesSw<Mode>(c, *camera, *mesh); });
        c.drawTime += GetClockTime() - c.drawStartTime;
    }
    c.drawTag = 0;
    ResetAfterMesh(c);
}

void C3DScene::RenderInstance(C3DMeshInstance* instance, bool flag)
{
    if (!instance || !instance->mesh)
        return;
    const auto* mesh = static_cast<const C3DRenderMesh*>(instance->mesh);
    const u32 base = flag ? kBaseBitsFlag : kBaseBits;
    if (!C3DRenderer::UseHardware())
    {
        owner->RenderMeshesSw(&camera, &instance->frame, mesh, base, 0);
        return;
    }
    C3DRenderContext& c = owner->hwContext;
    c.drawTag = 0;
    u32 mode = base;
    if (FitsContexts(*owner, *mesh) && PrepareMesh(c, camera, instance->frame, *mesh, mode))
        owner->RenderMeshesHw(&camera, mesh, mode);
    ResetAfterMesh(c);
}

void C3DScene::RenderInstanceByName(const char* name, bool flag)
{
    if (C3DMeshInstance* instance = FindMeshInstance(name))
        RenderInstance(instance, flag);
}

void C3DScene::PrepareDeviceTransforms()
{
    if (C3DRenderer::UseHardware() && owner->deviceState.isNvidia)
        SetDeviceTransforms(camera);
}

void C3DScene::Render(bool flag)
{
    PrepareDeviceTransforms();
    for (C3DMeshInstance& instance : drawInstances.instances)
        RenderInstance(&instance, flag);
}

void C3DScene::RenderByCollisionNames(bool flag)
{
    PrepareDeviceTransforms();
    for (C3DMeshInstance& instance : collisionInstances.instances)
        if (instance.mesh)
            RenderInstanceByName(instance.mesh->name.c_str(), flag);
}
