#include "render3d/3DPipeline.h"

#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "graphics/MathTables.h"
#include "graphics/Quaternion.h"
#include "platform/Clock.h"
#include "platform/Processor.h"
#include "raster/GeometryKernels.h"
#include "raster/OcclusionBuffer.h"

#include <algorithm>
#include <cstring>
#include <optional>

static_assert(sizeof(C3DViewPosition) == sizeof(CViewRecord) && sizeof(C3DScreenVertex) == sizeof(CScreenRecord) &&
              sizeof(C3DNormal) == sizeof(CNormalRecord));

namespace
{

u32 RoundUp(u32 n, u32 step) { return (n + step - 1) / step * step; }

// The next multiple of 2048 strictly above n.
u32 Next2048(u32 n) { return ((n >> 11) + 1) << 11; }

// Times one step into a record: start before it, total += elapsed after.
class CTimedStep
{
public:
    explicit CTimedStep(CStageTiming& timing) : m_Timing(timing) { m_Timing.start = GetClockTime(); }
    ~CTimedStep() { m_Timing.total += GetClockTime() - m_Timing.start; }
    CTimedStep(const CTimedStep&) = delete;
    CTimedStep& operator=(const CTimedStep&) = delete;

private:
    CStageTiming& m_Timing;
};

// A call's processor path and its start hook: the processor paths clear the
// kernels' cache word; SSE also runs under the truncating SSE control word,
// and the caller's MXCSR is back when the call ends.
struct CPathScope
{
    explicit CPathScope(EPipelinePath path_) : path(path_)
    {
        if (path != EPipelinePath::Reference)
            BeginPipelineFrame();
        if (path == EPipelinePath::SSE)
            sseControl.emplace(kSseTruncatingControl);
    }

    EPipelinePath path;
    std::optional<CScopedSseControl> sseControl;
};

C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

C3DVector ViewPosition(const C3DViewPosition& r) { return C3DVector(r.x, r.y, r.z); }

// The camera's projection modes that give clip codes.
bool HasClipCodes(i32 cameraMode)
{
    const i32 m = cameraMode & 0xF;
    return m == 1 || m == 2 || m == 4;
}

u32 ClipCode(const C3DCamera& camera, const C3DVector& p)
{
    u32 code = 0;
    if (p.z < camera.nearPlane)
        code |= kClipNear;
    else if (p.z > camera.farPlane)
        code |= kClipFar;
    if ((camera.mode & 0xF) == 1)
    {
        if (p.x < p.z * camera.leftSlope)
            code |= kClipLeft;
        else if (p.x > p.z * camera.rightSlope)
            code |= kClipRight;
        if (p.y < p.z * camera.topSlope)
            code |= kClipTop;
        else if (p.y > p.z * camera.bottomSlope)
            code |= kClipBottom;
        return code;
    }
    C3DVector s;
    camera.Project(&s, &p);
    const CRect& clip = camera.clipRect;
    if (s.x < float(clip.left))
        code |= kClipLeft;
    else if (s.x > float(clip.right))
        code |= kClipRight;
    if (s.y < float(clip.top))
        code |= kClipTop;
    else if (s.y > float(clip.bottom))
        code |= kClipBottom;
    return code;
}

// The 13 floats of C3DCamera::ClassifyBox's transform.
void FlattenView(const C3DViewTransform& view, float out[13])
{
    out[0] = view.translation.x;
    out[1] = view.translation.y;
    out[2] = view.translation.z;
    std::memcpy(out + 3, view.rotation.m, sizeof(view.rotation.m));
    out[12] = view.scale;
}

// A point given in the camera's space, brought into the mesh frame's space.
C3DVector CameraPointInObject(const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p)
{
    const C3DFrame& cam = camera.frame;
    C3DVector world;
    const C3DVector scaled = p * cam.worldScale;
    QuaternionRotate(&world, &cam.worldRotation, &scaled);
    world = world + cam.worldPosition;
    const C3DVector offset = world - frame.worldPosition;
    C3DVector local;
    QuaternionInverseRotate(&local, &frame.worldRotation, &offset);
    return local * (1.0f / frame.worldScale);
}

} // namespace

EPipelinePath SelectPipelinePath(u32 features)
{
    if (features & kFeatureSse)
        return EPipelinePath::SSE;
    if (features & kFeature3DNow)
        return EPipelinePath::ThreeDNow;
    if (features & kFeatureCmov)
        return EPipelinePath::CMOV;
    return EPipelinePath::Reference;
}

void BeginPipelineFrame() { KernelCache.state = 0; }

C3DPipeline::C3DPipeline(u32 maxVertices_, u32 maxFaces_, u32 maxLights_)
{
    if (ProcessorFeatures & kFeatureSse)
        BuildBitExpansionTable();
    // The capacities start at 0 with every array empty: Allocate sizes them.
    Allocate(maxVertices_, maxFaces_, maxVertices_, maxLights_);
}

C3DPipeline::~C3DPipeline() = default;

void C3DPipeline::Allocate(u32 vertices, u32 faces, u32 renderVertices, u32 lights_)
{
    // Aligned arrays hold whole groups of 8 vertices and 4 faces, which the
    // blocked kernels read and write past the counts.
    if (vertices != maxVertices)
    {
        const u32 n = RoundUp(vertices, 8);
        viewPositions.assign(n, C3DViewPosition{});
        screenVertices.assign(n, C3DScreenVertex{});
        vertexFlags.assign(n, 0);
    }
    if (faces != maxFaces)
    {
        const u32 n = RoundUp(faces, 4);
        faceFlags.assign(n, 0);
        maskedFaceFlags.assign(n, 0);
        faceNormals.assign(n, C3DNormal{0.0f, 0.0f, 1.0f, 0});
        for (auto& coords : generatedTexCoords)
            coords.assign(3 * size_t(n), C2DVector());
    }
    if (renderVertices != maxRenderVertices)
    {
        const u32 n = RoundUp(renderVertices, 8);
        colours.assign(n, 0);
        secondColours.assign(n, 0);
        vertexNormals.assign(n, C3DNormal{});
    }
    if (lights_ != 0 && lights_ != maxLights)
        lightRecords.assign(lights_, C3DLightRecord{});
    maxVertices = vertices;
    maxFaces = faces;
    maxRenderVertices = renderVertices;
    maxLights = lights_;
}

void C3DPipeline::EnsureCapacity(const C3DMesh& mesh)
{
    const u32 v = mesh.vertexCount > maxVertices ? Next2048(mesh.vertexCount) : maxVertices;
    const u32 f = mesh.faceCount > maxFaces ? Next2048(mesh.faceCount) : maxFaces;
    const u32 r = mesh.outputVertexCount > maxVertices ? Next2048(mesh.outputVertexCount) : maxVertices;
    if (v == maxVertices && f == maxFaces && r == maxRenderVertices)
        return;
    Allocate(v, f, r, maxLights);
}

void C3DPipeline::AddLight(C3DLight* light)
{
    if (lights.size() >= maxLights)
        Allocate(maxVertices, maxFaces, maxRenderVertices, maxLights + 8);
    lights.push_back(light);
}

u32 C3DPipeline::GetExtraFeatureFlag(const C3DCamera*, const C3DFrame*, const C3DMesh*, u32) const
{
    return colourMode == 1 ? u32(kModeColours) : 0u;
}

void C3DPipeline::ResetOutputs()
{
    colourSource = nullptr;
    secondColourSource = nullptr;
    texCoordModes[0] = texCoordModes[1] = 0;
    texCoordSources[0] = texCoordSources[1] = nullptr;
    colourMode = kUnsetMode;
    fogMode = kUnsetMode;
}

void C3DPipeline::TransformPositions(const C3DCamera& camera, const C3DViewTransform& view, const C3DMesh& mesh,
                                     u32 first, u32 count, bool withCodes)
{
    // The matrix in locals: R·p + T, as C3DViewTransform::Apply computes it.
    const float(&m)[3][3] = view.rotation.m;
    const C3DVector t = view.translation;
    for (u32 i = first; i < first + count; ++i)
    {
        const C3DVector& q = mesh.positions[i];
        const C3DVector p(m[0][0] * q.x + m[0][1] * q.y + m[0][2] * q.z + t.x,
                          m[1][0] * q.x + m[1][1] * q.y + m[1][2] * q.z + t.y,
                          m[2][0] * q.x + m[2][1] * q.y + m[2][2] * q.z + t.z);
        viewPositions[i] = C3DViewPosition{p.x, p.y, p.z, viewPositions[i].w};
        if (!withCodes)
            continue;
        const u32 code = ClipCode(camera, p);
        vertexFlags[i] = u8(code);
        clipAndCode &= code;
        clipOrCode |= code;
    }
}

void C3DPipeline::TransformVertices(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode)
{
    C3DViewTransform view;
    ComputeViewTransform(&view, &camera.frame, &frame, kViewFull);
    clipOrCode = kOutcodePlanes;
    const bool modelSpace = (mode & kModeCameraSpace) == 0;
    if ((mode & (kModeGeometry | kModeBounds)) && modelSpace)
    {
        CTimedStep timed(Timing(kTimingBounds));
        float transform[13];
        FlattenView(view, transform);
        float box[16];
        std::memcpy(box, &mesh.header, sizeof(box));
        clipOrCode = camera.ClassifyBox(transform, box);
    }
    if (clipOrCode & kClipOutside)
    {
        clipAndCode = kOutcodePlanes;
        return;
    }
    if (occlusionBuffer && (mode & kModeBoxOcclusion) && modelSpace)
    {
        CTimedStep timed(Timing(kTimingBoxOcclusion));
        if (IsBoxOccluded(camera, view, mesh.header))
        {
            clipAndCode = kOutcodePlanes;
            return;
        }
    }
    CTimedStep timed(Timing(kTimingTransform));
    if (clipOrCode != 0)
    {
        clipAndCode = 0xFFFFFFFF;
        clipOrCode = 0;
        // Other camera modes give no codes: clip AND stays all ones and the
        // mesh is not drawn.
        if (HasClipCodes(camera.mode))
            TransformPositions(camera, view, mesh, 0, mesh.vertexCount, true);
        return;
    }
    clipAndCode = 0;
    std::fill_n(vertexFlags.begin(), mesh.vertexCount, u8(0));
    TransformPositions(camera, view, mesh, 0, mesh.vertexCount, false);
}

void C3DPipeline::TransformVerticesTwoFrames(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                                             u32)
{
    CTimedStep timed(Timing(kTimingTransform));
    C3DViewTransform own;
    C3DViewTransform parent;
    ComputeViewTransform(&own, &camera.frame, &frame, kViewFull);
    ComputeViewTransform(&parent, &camera.frame, frame.parent ? frame.parent : &frame, kViewFull);
    clipAndCode = 0xFFFFFFFF;
    clipOrCode = 0;
    if (!HasClipCodes(camera.mode))
        return;
    for (u32 i = 0; i < mesh.vertexCount; ++i)
    {
        // Only bit 0x01 of the flag byte selects the parent.
        const bool followsParent = i < mesh.vertexFlags.size() && (mesh.vertexFlags[i] & 0x01);
        TransformPositions(camera, followsParent ? parent : own, mesh, i, 1, true);
    }
}

void C3DPipeline::TransformVerticesByFrames(const C3DCamera& camera, std::span<const C3DFrame* const> frames,
                                            const C3DMesh& mesh, u32)
{
    CTimedStep timed(Timing(kTimingTransform));
    clipAndCode = 0xFFFFFFFF;
    clipOrCode = 0;
    if (!HasClipCodes(camera.mode))
        return;
    u32 first = 0;
    const size_t groups = std::min(frames.size(), mesh.runLengths.size());
    for (size_t k = 0; k < groups; ++k)
    {
        // A group never runs past the mesh's positions.
        const u32 count = std::min<u32>(mesh.runLengths[k], mesh.vertexCount - first);
        if (count == 0)
            continue;
        C3DViewTransform view;
        ComputeViewTransform(&view, &camera.frame, frames[k], kViewFull);
        TransformPositions(camera, view, mesh, first, count, true);
        first += count;
    }
}

bool C3DPipeline::IsBoxOccluded(const C3DCamera& camera, const C3DViewTransform& view,
                                const C3DMeshBounds& bounds) const
{
    const C3DVector centre = view.Apply(bounds.centre);
    C3DVector half[3];
    for (int k = 0; k < 3; ++k)
    {
        const C3DVector axis = bounds.axes[k] * bounds.extents[k];
        view.rotation.Transform(&half[k], &axis);
    }
    float minX = 3.4028235e38f, minY = 3.4028235e38f;
    float maxX = -3.4028235e38f, maxY = -3.4028235e38f, maxW = -3.4028235e38f;
    for (int c = 0; c < 8; ++c)
    {
        const C3DVector p = centre + half[0] * ((c & 1) ? -1.0f : 1.0f) + half[1] * ((c & 2) ? -1.0f : 1.0f) +
                            half[2] * ((c & 4) ? -1.0f : 1.0f);
        if (p.z <= camera.nearPlane)
            return false;
        const float sx = p.x / p.z;
        const float sy = p.y / p.z;
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
        maxW = std::max(maxW, 1.0f / p.z);
    }
    const float x0 = camera.scaleX * minX + camera.centerX;
    const float x1 = camera.scaleX * maxX + camera.centerX;
    const float y0 = camera.scaleY * minY + camera.centerY;
    const float y1 = camera.scaleY * maxY + camera.centerY;
    const CRect& clip = camera.clipRect;
    if (x1 < float(clip.left) || x0 > float(clip.right) || y1 < float(clip.top) || y0 > float(clip.bottom))
        return true;
    return !occlusionBuffer->DispatchByCpuFeature(x0, y0, x1, y1, maxW);
}

void C3DPipeline::CullFaces(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 selector)
{
    const bool noClip = (selector & kModeNoClip) != 0;
    const u32 form = selector & ~kModeNoClip;
    // Marks a face: front-facing or culled, by the clipped or the
    // nothing-clipped rule. A drawn face's code on the clipped path carries
    // 0x80 itself, so it does not depend on which face marked a corner first.
    // Raw pointers: the stores through them would otherwise reload the
    // arrays' addresses face by face.
    u8* const codes = vertexFlags.data();
    u8* const faces = faceFlags.data();
    const u16* const indices = mesh.indices.data();
    auto mark = [&](u32 f, bool front) {
        const u16* idx = indices + 3 * size_t(f);
        if (!front)
        {
            faces[f] = kOutcodeOutside;
            return;
        }
        if (noClip)
        {
            faces[f] = 0;
            for (int k = 0; k < 3; ++k)
                codes[idx[k]] = kOutcodeUsed;
            return;
        }
        const u8 c0 = codes[idx[0]], c1 = codes[idx[1]], c2 = codes[idx[2]];
        if (c0 & c1 & c2 & kOutcodePlanes)
        {
            faces[f] = kOutcodeOutside;
            return;
        }
        faces[f] = u8(kOutcodeUsed | c0 | c1 | c2);
        for (int k = 0; k < 3; ++k)
            codes[idx[k]] |= kOutcodeUsed;
    };

    if (form == 0 || form == kModeOrthographic || form == kModeOblique)
    {
        frame.UpdateWorldTransform();
        camera.frame.UpdateWorldTransform();
        const C3DVector eye = CameraPointInObject(camera, frame, C3DVector(0.0f, 0.0f, 0.0f));
        eyeInObject = eye;
        C3DVector test = eye;
        if (form == kModeOrthographic)
        {
            C3DVector dir;
            const C3DVector forward(0.0f, 0.0f, 1.0f);
            QuaternionRotate(&dir, &camera.frame.worldRotation, &forward);
            QuaternionInverseRotate(&viewDirInObject, &frame.worldRotation, &dir);
        }
        else if (form == kModeOblique)
            test = CameraPointInObject(camera, frame, camera.eyePoint);
        for (u32 f = 0; f < mesh.faceCount; ++f)
        {
            const C3DMeshPlane& pl = mesh.facePlanes[f];
            const C3DVector n(pl.nx, pl.ny, pl.nz);
            const bool front = form == kModeOrthographic ? DotProduct(n, viewDirInObject) < 0.0f
                                                         : pl.d - DotProduct(n, test) < 0.0f;
            mark(f, front);
        }
        return;
    }
    if (form != kModeCameraSpace && form != (kModeCameraSpace | kModeOrthographic) &&
        form != (kModeCameraSpace | kModeOblique))
        return;
    const C3DVector eye = form == (kModeCameraSpace | kModeOblique) ? camera.eyePoint : C3DVector();
    for (u32 f = 0; f < mesh.faceCount; ++f)
    {
        const u16* idx = &mesh.indices[3 * size_t(f)];
        const C3DVector p0 = ViewPosition(viewPositions[idx[0]]);
        const C3DVector n = Cross(ViewPosition(viewPositions[idx[1]]) - p0, ViewPosition(viewPositions[idx[2]]) - p0);
        faceNormals[f] = C3DNormal{n.x, n.y, n.z, 0};
        // Perspective culls from the eye at the origin, oblique from the
        // camera's eye point, orthographic along z.
        const bool front =
            form == (kModeCameraSpace | kModeOrthographic) ? n.z < 0.0f : DotProduct(p0 - eye, n) < 0.0f;
        mark(f, front);
    }
}

void C3DPipeline::ProjectVertices(const C3DCamera& camera, const C3DMesh& mesh, u32 projection)
{
    if (projection != 0 && projection != kModeOrthographic && projection != kModeOblique)
        return;
    const float ex = camera.eyePoint.x, ey = camera.eyePoint.y, ez = camera.eyePoint.z;
    for (u32 i = 0; i < mesh.vertexCount; ++i)
    {
        if ((vertexFlags[i] & (kOutcodeUsed | kOutcodeNear)) != kOutcodeUsed)
            continue;
        const C3DViewPosition& p = viewPositions[i];
        const float w = 1.0f / p.z;
        float sx, sy;
        if (projection == 0)
        {
            sx = camera.scaleX * p.x * w + camera.centerX;
            sy = p.y * camera.scaleY * w + camera.centerY;
        }
        else if (projection == kModeOrthographic)
        {
            sx = camera.scaleX * p.x + camera.centerX;
            sy = p.y * camera.scaleY + camera.centerY;
        }
        else
        {
            const float t = p.z / (p.z - ez);
            const float u = 1.0f - t;
            sx = (ex * t + p.x * u) * camera.scaleX + camera.centerX;
            sy = (ey * t + p.y * u) * camera.scaleY + camera.centerY;
        }
        screenVertices[i] = C3DScreenVertex{sx, sy, camera.depthA - w * camera.depthB, w};
        ++projectedCount;
    }
}

void C3DPipeline::CullOccludedFaces(const C3DCamera& camera, const C3DMesh& mesh)
{
    const CRect& clip = camera.clipRect;
    for (u32 f = 0; f < mesh.faceCount; ++f)
    {
        if (faceFlags[f] & (kOutcodeOutside | kOutcodeNear | kOutcodeFar))
            continue;
        const u16* idx = &mesh.indices[3 * size_t(f)];
        float x0 = 3.4028235e38f, y0 = 3.4028235e38f, x1 = -3.4028235e38f, y1 = -3.4028235e38f,
              w = -3.4028235e38f;
        for (int k = 0; k < 3; ++k)
        {
            const C3DScreenVertex& s = screenVertices[idx[k]];
            x0 = std::min(x0, s.x);
            x1 = std::max(x1, s.x);
            y0 = std::min(y0, s.y);
            y1 = std::max(y1, s.y);
            w = std::max(w, s.rhw);
        }
        if (clipOrCode != 0 &&
            (x1 < float(clip.left) || x0 > float(clip.right) || y1 < float(clip.top) || y0 > float(clip.bottom)))
        {
            faceFlags[f] = kOutcodeOutside;
            continue;
        }
        if (occlusionBuffer && !occlusionBuffer->DispatchByCpuFeature(x0, y0, x1, y1, w))
            faceFlags[f] = kOutcodeOutside;
    }
}

void C3DPipeline::ApplyFaceMask(const C3DMesh& mesh, u32)
{
    if (!faceMask)
    {
        faceFlagResult = faceFlags.data();
        return;
    }
    for (u32 f = 0; f < mesh.faceCount; ++f)
        maskedFaceFlags[f] = faceMask[f] ? faceFlags[f] : kOutcodeOutside;
    faceFlagResult = maskedFaceFlags.data();
    faceMask = nullptr;
}

// The transform stage of a processor path, its mode word by reference. Until
// the kernels are connected here each form runs the reference stages, with
// the processor forms' structure: a mesh whose bounds lie wholly inside is
// culled and projected at once, and 0x1000 and 0x2000 tell Process so.
void C3DPipeline::TransformStage(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame,
                                 const C3DMesh& mesh, u32* mode)
{
    TransformVertices(camera, frame, mesh, *mode);
    if (path == EPipelinePath::Reference || (*mode & kModeCameraSpace) || clipAndCode != 0 || clipOrCode != 0)
        return;
    {
        CTimedStep timed(Timing(kTimingCulling));
        CullFaces(camera, frame, mesh, kModeNoClip);
    }
    *mode |= kModeCulled | kModeProjected;
    ProjectStage(path, camera, mesh, 0);
}

void C3DPipeline::ProjectStage(EPipelinePath path, const C3DCamera& camera, const C3DMesh& mesh, u32 mode)
{
    CTimedStep timed(Timing(kTimingProjection));
    const u32 counted = projectedCount;
    ProjectVertices(camera, mesh, mode & 0xE00);
    if (path != EPipelinePath::Reference && (mode & 0xE00) == 0)
        projectedCount = counted; // the processor forms do not count
}

void C3DPipeline::Process(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode)
{
    EnsureCapacity(mesh);
    const CPathScope scope(SelectPipelinePath(ProcessorFeatures));
    const EPipelinePath path = scope.path;
    ++processCount;
    if (mode & kModeGeometry)
    {
        const u32 transformForm = mode & (kModeTwoFrames | 0xE00);
        if (transformForm == 0)
            TransformStage(path, camera, frame, mesh, &mode);
        else if (transformForm == kModeOrthographic || transformForm == kModeOblique)
            TransformVertices(camera, frame, mesh, mode);
        else if (transformForm == kModeTwoFrames || transformForm == (kModeTwoFrames | kModeOrthographic) ||
                 transformForm == (kModeTwoFrames | kModeOblique))
            TransformVerticesTwoFrames(camera, frame, mesh, mode);
        // Any other form transforms nothing.
        if ((clipAndCode & kOutcodePlanes) == 0)
        {
            ++acceptedCount;
            // The culling stage sees 0x4000; the caller's word never does.
            u32 working = mode;
            if (clipOrCode == 0)
                working |= kModeNoClip;
            if (!(working & kModeCulled))
            {
                CTimedStep timed(Timing(kTimingCulling));
                CullFaces(camera, frame, mesh, working & (kModeCameraSpace | kModeNoClip | 0xE00));
            }
            if (!(working & kModeProjected))
                ProjectStage(path, camera, mesh, working);
        }
    }
    ApplyFaceMask(mesh, mode);
}

void C3DPipeline::ProcessReduced(const C3DCamera& camera, std::span<const C3DFrame* const> frames,
                                 const C3DMesh& mesh, u32 mode)
{
    EnsureCapacity(mesh);
    const CPathScope scope(SelectPipelinePath(ProcessorFeatures));
    const EPipelinePath path = scope.path;
    if (mode & kModeGeometry)
    {
        const u32 transformForm = mode & (kModeTwoFrames | 0xE00);
        if (transformForm == 0 || transformForm == kModeOrthographic || transformForm == kModeOblique)
            TransformVerticesByFrames(camera, frames, mesh, mode);
        if ((clipAndCode & kOutcodePlanes) == 0)
        {
            u32 working = mode;
            if (clipOrCode == 0)
                working |= kModeNoClip;
            const u32 selector = working & (kModeCameraSpace | kModeNoClip | 0xE00);
            if (selector == kModeCameraSpace || selector == (kModeCameraSpace | kModeOrthographic) ||
                selector == (kModeCameraSpace | kModeNoClip) ||
                selector == (kModeCameraSpace | kModeNoClip | kModeOrthographic))
            {
                CTimedStep timed(Timing(kTimingCulling));
                CullFaces(camera, camera.frame, mesh, selector); // camera space: no frame read
            }
            ProjectStage(path, camera, mesh, working);
        }
    }
    ApplyFaceMask(mesh, mode);
}
