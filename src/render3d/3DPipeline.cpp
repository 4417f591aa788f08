/*
 * Takes one mesh at a time from stored positions to clip codes, face flags and screen vertices,
 * through reference code or through SSE, 3DNow! or CMOV kernels. Process and ProcessReduced grow
 * the arrays, pick a path in BeginRun, then transform, cull, project and apply the face mask. The
 * stages talk through shared arrays and two summary codes: transforming writes the position codes
 * and their AND and OR, culling reads the codes and marks the corners of drawn faces as used, and
 * projection handles only marked positions. That order is therefore fixed. Kernel results cached
 * in the global KernelCache belong to one mesh and are dropped before the next.
 */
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

// The pipeline's arrays are handed to the kernels through reinterpret_cast, so both record types
// must have the same stride; a size difference would shift every record after the first.
static_assert(sizeof(C3DViewPosition) == sizeof(CViewRecord) && sizeof(C3DScreenVertex) == sizeof(CScreenRecord) &&
              sizeof(C3DNormal) == sizeof(CNormalRecord));

namespace
{

// Blocks of four screen vertices projected and unpacked together (4 KiB).
constexpr u32 kUnpackRun = 64;

// Adds step - 1 before the truncating division, so 13 with step 8 gives 20 / 8 = 2 groups, or 16,
// while 16 stays 16. The sum is 32-bit, so n must stay below the wrap.
u32 RoundUp(u32 n, u32 step) { return (n + step - 1) / step * step; }

// The next multiple of 2048 strictly above n.
u32 Next2048(u32 n) { return ((n >> 11) + 1) << 11; }

// Times one step into a record: start before it, total += elapsed after.
class CTimedStep
{
public:
    // The start time is kept in the record, not in this object, so two live timers must not share
    // a record: the second would overwrite the first one's start.
    explicit CTimedStep(CStageTiming& timing) : m_Timing(timing) { m_Timing.start = GetClockTime(); }
    // Runs on any way out of the enclosing scope, so stages that return early are still timed. The
    // totals add up until something else clears them.
    ~CTimedStep() { m_Timing.total += GetClockTime() - m_Timing.start; }
    // A copy would add the same interval a second time when it is destroyed.
    CTimedStep(const CTimedStep&) = delete;
    CTimedStep& operator=(const CTimedStep&) = delete;

private:
    // Held by reference, so the record must outlive the timer.
    CStageTiming& m_Timing;
};

// The operand order fixes the sign: x cross y gives (0, 0, 1), y cross x gives (0, 0, -1).
// Camera-space culling depends on that sign to tell front from back.
C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Drops the record's w, which takes no part in the geometry here.
C3DVector ViewPosition(const C3DViewPosition& r) { return C3DVector(r.x, r.y, r.z); }

// The camera's projection modes that give clip codes.
bool HasClipCodes(i32 cameraMode)
{
    // The projection mode is the low four bits; higher bits of the camera's mode are ignored.
    const i32 m = cameraMode & 0xF;
    return m == 1 || m == 2 || m == 4;
}

// Gives one bit per plane that p lies beyond; 0 means inside or exactly on a plane, as the
// comparisons are strict. Near and far exclude each other.
u32 ClipCode(const C3DCamera& camera, const C3DVector& p)
{
    u32 code = 0;
    if (p.z < camera.nearPlane)
        code |= kClipNear;
    else if (p.z > camera.farPlane)
        code |= kClipFar;
    // Mode 1 compares in camera space against limits that grow with z. Nothing is divided, so the
    // test also holds at z = 0 and behind the eye.
    if ((camera.mode & 0xF) == 1)
    {
        // Each side plane on its own, as the processor kernels test them:
        // behind the eye (z < 0) the two planes of a pair cross, and a
        // position between them is outside both.
        if (p.x < p.z * camera.leftSlope)
            code |= kClipLeft;
        // Not an else branch on purpose. With slopes -1 and 1 and p.z = -2, the left limit is 2
        // and the right limit -2, so x = 0 gets both bits.
        if (p.x > p.z * camera.rightSlope)
            code |= kClipRight;
        if (p.y < p.z * camera.topSlope)
            code |= kClipTop;
        if (p.y > p.z * camera.bottomSlope)
            code |= kClipBottom;
        return code;
    }
    // The other modes compare the projected position with the clip rectangle. Its left edge is not
    // beyond its right, so one position can fail only one side of each pair and else-if is enough.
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
    // Layout expected by ClassifyBox: translation in 0 to 2, the nine rotation values row by row
    // in 3 to 11, scale in 12.
    out[0] = view.translation.x;
    out[1] = view.translation.y;
    out[2] = view.translation.z;
    std::memcpy(out + 3, view.rotation.m, sizeof(view.rotation.m));
    out[12] = view.scale;
}

// A point given in the camera's space, brought into the mesh frame's space.
C3DVector CameraPointInObject(const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p)
{
    // Undoes the mesh frame's transform after applying the camera's. Both world transforms must be
    // up to date before the call. With unrotated frames, a camera at (0, 0, -10) and a mesh at the
    // origin with scale 2, the camera's origin comes out as (0, 0, -5).
    const C3DFrame& cam = camera.frame;
    C3DVector world;
    // Scale comes before the translation, or the camera's position would be scaled as well.
    const C3DVector scaled = p * cam.worldScale;
    QuaternionRotate(&world, &cam.worldRotation, &scaled);
    world = world + cam.worldPosition;
    const C3DVector offset = world - frame.worldPosition;
    C3DVector local;
    QuaternionInverseRotate(&local, &frame.worldRotation, &offset);
    // The scale is undone last, the reverse of the order in which it was applied; worldScale must
    // not be zero.
    return local * (1.0f / frame.worldScale);
}

} // namespace

// The order of the tests is the order of preference: a processor with both SSE and CMOV gets the
// SSE path, and one with none of the three gets the reference code.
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

// Marks the kernels' cached transforms and boxes as not valid, so that a frame starts without
// results computed for the last one. The cache is global, shared by every pipeline object.
void BeginPipelineFrame() { KernelCache.state = 0; }

// Output vertices start with the same capacity as positions; EnsureCapacity can later size the two
// apart.
C3DPipeline::C3DPipeline(u32 maxVertices_, u32 maxFaces_, u32 maxLights_)
{
    if (ProcessorFeatures & kFeatureSse)
        BuildBitExpansionTable();
    // The capacities start at 0 with every array empty: Allocate sizes them.
    Allocate(maxVertices_, maxFaces_, maxVertices_, maxLights_);
}

C3DPipeline::~C3DPipeline() = default;

// Resizes only the groups whose capacity changes, but a resized array is refilled, so its contents
// are lost and pointers into it, such as faceFlagResult, no longer hold. Call it before a mesh's
// stages, never between them.
void C3DPipeline::Allocate(u32 vertices, u32 faces, u32 renderVertices, u32 lights_)
{
    // Aligned arrays hold whole groups of 8 vertices and 4 faces, which the
    // blocked kernels read and write past the counts.
    if (vertices != maxVertices)
    {
        // The arrays may be longer than the recorded capacity: 2050 vertices get 2056 entries,
        // while maxVertices stays 2050. Eight is one pass of the blocked kernels, two blocks of
        // four.
        const u32 n = RoundUp(vertices, 8);
        viewPositions.assign(n, C3DViewPosition{});
        screenVertices.assign(n, C3DScreenVertex{});
        vertexFlags.assign(n, 0);
    }
    if (faces != maxFaces)
    {
        // Faces are culled in groups of four by the SSE kernels, so the last group's flags need
        // room even when it is only partly filled.
        const u32 n = RoundUp(faces, 4);
        faceFlags.assign(n, 0);
        maskedFaceFlags.assign(n, 0);
        faceNormals.assign(n, C3DNormal{0.0f, 0.0f, 1.0f, 0});
        // Three coordinates per face, one for each corner, in every generated set.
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
    // A request for zero lights leaves the existing light records alone, though the recorded
    // capacity below still becomes 0.
    if (lights_ != 0 && lights_ != maxLights)
        lightRecords.assign(lights_, C3DLightRecord{});
    // The requested counts are stored, not the rounded ones, so that the next call compares like
    // with like.
    maxVertices = vertices;
    maxFaces = faces;
    maxRenderVertices = renderVertices;
    maxLights = lights_;
}

// Must run before a mesh's stages, as growing the arrays wipes them and moves their storage.
void C3DPipeline::EnsureCapacity(const C3DMesh& mesh)
{
    // A count that fits keeps the present capacity. One that does not goes to the next multiple of
    // 2048 above it: 3000 vertices ask for 4096, and so do exactly 2048 when the capacity is
    // smaller. The spare room avoids a reallocation for each slightly larger mesh.
    const u32 v = mesh.vertexCount > maxVertices ? Next2048(mesh.vertexCount) : maxVertices;
    const u32 f = mesh.faceCount > maxFaces ? Next2048(mesh.faceCount) : maxFaces;
    const u32 r = mesh.outputVertexCount > maxVertices ? Next2048(mesh.outputVertexCount) : maxVertices;
    // With nothing to change, the arrays keep their contents and addresses.
    if (v == maxVertices && f == maxFaces && r == maxRenderVertices)
        return;
    Allocate(v, f, r, maxLights);
}

void C3DPipeline::AddLight(C3DLight* light)
{
    // Grows the light records by eight at a time, so from a capacity of 0 the first light makes
    // room for 8. The other capacities are passed unchanged, which leaves their arrays untouched.
    if (lights.size() >= maxLights)
        Allocate(maxVertices, maxFaces, maxRenderVertices, maxLights + 8);
    lights.push_back(light);
}

u32 C3DPipeline::GetExtraFeatureFlag(const C3DCamera*, const C3DFrame*, const C3DMesh*, u32) const
{
    // Only colour mode 1 asks for the extra flag; the camera, frame, mesh and mode passed in have
    // no influence here.
    return colourMode == 1 ? u32(kModeColours) : 0u;
}

// Forgets where the colours and texture coordinates of the last mesh came from. Only the pointers
// and modes are reset; the arrays keep their contents.
void C3DPipeline::ResetOutputs()
{
    colourSource = nullptr;
    secondColourSource = nullptr;
    texCoordModes[0] = texCoordModes[1] = 0;
    texCoordSources[0] = texCoordSources[1] = nullptr;
    colourMode = kUnsetMode;
    fogMode = kUnsetMode;
}

// Works on the range from first to first + count. With codes on, it merges into clipAndCode and
// clipOrCode instead of setting them, so that several calls can share one mesh; the caller sets
// them to all ones and 0 beforehand. With codes off, vertexFlags is not touched and the caller
// must clear it.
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
        // The record's w is carried over, as this transform gives no value for it.
        viewPositions[i] = C3DViewPosition{p.x, p.y, p.z, viewPositions[i].w};
        if (!withCodes)
            continue;
        // A bit survives the AND only if every position is beyond that plane, and appears in the
        // OR if at least one is. Codes left|near and left give AND = left, so the mesh is out of
        // view, and OR = left|near.
        const u32 code = ClipCode(camera, p);
        // A plain store, which also removes the used mark that an earlier mesh left in this byte.
        vertexFlags[i] = u8(code);
        clipAndCode &= code;
        clipOrCode |= code;
    }
}

// Reference transform for a single frame, with three outcomes: rejected by its box (clipAndCode
// non-zero), wholly inside (both codes 0), or transformed with a code for each position.
void C3DPipeline::TransformVertices(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode)
{
    C3DViewTransform view;
    ComputeViewTransform(&view, &camera.frame, &frame, kViewFull);
    // Starts as "may cross any plane", so that without a bounds test the positions get their own
    // codes.
    clipOrCode = kOutcodePlanes;
    const bool modelSpace = (mode & kModeCameraSpace) == 0;
    // The box tests are left out for camera-space meshes; their codes then decide alone.
    if ((mode & (kModeGeometry | kModeBounds)) && modelSpace)
    {
        CTimedStep timed(Timing(kTimingBounds));
        float transform[13];
        FlattenView(view, transform);
        float box[16];
        // Copies 16 floats in one go, so the header must begin with the box, laid out without gaps
        // in the order ClassifyBox reads.
        std::memcpy(box, &mesh.header, sizeof(box));
        clipOrCode = camera.ClassifyBox(transform, box);
    }
    if (clipOrCode & kClipOutside)
    {
        // A plane bit left in clipAndCode is how Process learns of a rejection; it then skips
        // culling and projection.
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
    // Begins only here, so that the two box tests above count in their own records and not in the
    // transform's.
    CTimedStep timed(Timing(kTimingTransform));
    if (clipOrCode != 0)
    {
        // All ones and 0 are the neutral starting values for the AND and the OR that
        // TransformPositions builds up.
        clipAndCode = 0xFFFFFFFF;
        clipOrCode = 0;
        // Other camera modes give no codes: clip AND stays all ones and the
        // mesh is not drawn.
        if (HasClipCodes(camera.mode))
            TransformPositions(camera, view, mesh, 0, mesh.vertexCount, true);
        return;
    }
    // Wholly inside: no position needs a code, but the flag bytes must still be cleared, or used
    // marks from an earlier mesh would get unused positions projected. clipOrCode is already 0.
    clipAndCode = 0;
    std::fill_n(vertexFlags.begin(), mesh.vertexCount, u8(0));
    TransformPositions(camera, view, mesh, 0, mesh.vertexCount, false);
}

// Each position follows either the frame or the frame's parent, chosen by the mesh's own flag
// byte. Both view transforms are built once and shared by the positions. No box test is made, so
// the codes alone decide whether the mesh is out of view.
void C3DPipeline::TransformVerticesTwoFrames(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                                             u32)
{
    CTimedStep timed(Timing(kTimingTransform));
    C3DViewTransform own;
    C3DViewTransform parent;
    ComputeViewTransform(&own, &camera.frame, &frame, kViewFull);
    // A frame without a parent stands in for it, and flagged positions then move like the others.
    ComputeViewTransform(&parent, &camera.frame, frame.parent ? frame.parent : &frame, kViewFull);
    clipAndCode = 0xFFFFFFFF;
    clipOrCode = 0;
    // Leaving here keeps clipAndCode at all ones, which the caller reads as out of view.
    if (!HasClipCodes(camera.mode))
        return;
    for (u32 i = 0; i < mesh.vertexCount; ++i)
    {
        // Only bit 0x01 of the flag byte selects the parent.
        const bool followsParent = i < mesh.vertexFlags.size() && (mesh.vertexFlags[i] & 0x01);
        // One position per call, since neighbours may follow different frames; the summary codes
        // still build up over the whole mesh.
        TransformPositions(camera, followsParent ? parent : own, mesh, i, 1, true);
    }
}

// Splits the positions into consecutive runs, one frame each: run lengths 3 and 5 put positions 0
// to 2 under frames[0] and 3 to 7 under frames[1]. Positions beyond the last run are not
// transformed, so the lengths should add up to the vertex count.
void C3DPipeline::TransformVerticesByFrames(const C3DCamera& camera, std::span<const C3DFrame* const> frames,
                                            const C3DMesh& mesh, u32)
{
    CTimedStep timed(Timing(kTimingTransform));
    clipAndCode = 0xFFFFFFFF;
    clipOrCode = 0;
    if (!HasClipCodes(camera.mode))
        return;
    u32 first = 0;
    // Surplus frames or surplus runs are ignored, which keeps both lookups within their arrays.
    const size_t groups = std::min(frames.size(), mesh.runLengths.size());
    for (size_t k = 0; k < groups; ++k)
    {
        // A group never runs past the mesh's positions.
        const u32 count = std::min<u32>(mesh.runLengths[k], mesh.vertexCount - first);
        // Covers empty runs and also runs left over once the positions are used up. As count is
        // clamped, first never passes vertexCount and the subtraction above cannot wrap.
        if (count == 0)
            continue;
        C3DViewTransform view;
        ComputeViewTransform(&view, &camera.frame, frames[k], kViewFull);
        TransformPositions(camera, view, mesh, first, count, true);
        first += count;
    }
}

// Projects the eight box corners, takes the screen rectangle around them and the nearest corner's
// 1/z, and asks the occlusion buffer about that rectangle. True means hidden. The caller must have
// checked that there is a buffer.
bool C3DPipeline::IsBoxOccluded(const C3DCamera& camera, const C3DViewTransform& view,
                                const C3DMeshBounds& bounds) const
{
    const C3DVector centre = view.Apply(bounds.centre);
    C3DVector half[3];
    for (int k = 0; k < 3; ++k)
    {
        // A half axis is a direction, so it is only rotated; the translation has already gone into
        // the centre.
        const C3DVector axis = bounds.axes[k] * bounds.extents[k];
        view.rotation.Transform(&half[k], &axis);
    }
    // Starts at the extremes of float, so that the first corner replaces each of them.
    float minX = 3.4028235e38f, minY = 3.4028235e38f;
    float maxX = -3.4028235e38f, maxY = -3.4028235e38f, maxW = -3.4028235e38f;
    for (int c = 0; c < 8; ++c)
    {
        // The three bits of c choose the signs: c = 5 takes -half[0], +half[1] and -half[2].
        const C3DVector p = centre + half[0] * ((c & 1) ? -1.0f : 1.0f) + half[1] * ((c & 2) ? -1.0f : 1.0f) +
                            half[2] * ((c & 4) ? -1.0f : 1.0f);
        // A corner at or before the near plane has no usable projection, so the box is reported as
        // visible and the later stages decide.
        if (p.z <= camera.nearPlane)
            return false;
        const float sx = p.x / p.z;
        const float sy = p.y / p.z;
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
        // The largest 1/z belongs to the nearest corner; using it keeps the box from being judged
        // farther away than it is.
        maxW = std::max(maxW, 1.0f / p.z);
    }
    // Scaling after the minimum and maximum saves work per corner. It keeps x0 <= x1 and y0 <= y1
    // as long as the camera's scales are positive.
    const float x0 = camera.scaleX * minX + camera.centerX;
    const float x1 = camera.scaleX * maxX + camera.centerX;
    const float y0 = camera.scaleY * minY + camera.centerY;
    const float y1 = camera.scaleY * maxY + camera.centerY;
    const CRect& clip = camera.clipRect;
    // A rectangle wholly beside the clip rectangle cannot be seen, so it counts as occluded
    // without asking the buffer.
    if (x1 < float(clip.left) || x0 > float(clip.right) || y1 < float(clip.top) || y0 > float(clip.bottom))
        return true;
    return !occlusionBuffer->DispatchByCpuFeature(x0, y0, x1, y1, maxW);
}

// Reference culling, which relies on the mesh's counts and not on terminators. It sets a flag for
// each face and marks the corners of drawn faces, which is what selects positions for projection.
// Model-space selectors use the stored face planes, camera-space ones the transformed positions,
// so for those the transform must have run first.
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
        // The corners of a culled face stay unmarked; they are projected only if another face
        // needs them.
        if (!front)
        {
            faces[f] = kOutcodeOutside;
            return;
        }
        if (noClip)
        {
            // Without clipping the codes are known to be 0, so a plain store is enough and the
            // face has no planes to report.
            faces[f] = 0;
            for (int k = 0; k < 3; ++k)
                codes[idx[k]] = kOutcodeUsed;
            return;
        }
        const u8 c0 = codes[idx[0]], c1 = codes[idx[1]], c2 = codes[idx[2]];
        // Culled when the three corners share a plane they are beyond. Codes left, left|top and
        // left share left; left, top and right share nothing, so that face is kept. The mask
        // leaves out the used bit, which corners may already carry from earlier faces and which
        // would otherwise cull this one.
        if (c0 & c1 & c2 & kOutcodePlanes)
        {
            faces[f] = kOutcodeOutside;
            return;
        }
        // The union names each plane that the face may cross.
        faces[f] = u8(kOutcodeUsed | c0 | c1 | c2);
        // OR instead of a store, as later faces and the projection still need the corner's plane
        // bits.
        for (int k = 0; k < 3; ++k)
            codes[idx[k]] |= kOutcodeUsed;
    };

    if (form == 0 || form == kModeOrthographic || form == kModeOblique)
    {
        // CameraPointInObject and the rotations below read the world transforms as they are, so
        // both are brought up to date first.
        frame.UpdateWorldTransform();
        camera.frame.UpdateWorldTransform();
        // Bringing the eye into the mesh's space once is cheaper than transforming each face plane
        // into the camera's.
        const C3DVector eye = CameraPointInObject(camera, frame, C3DVector(0.0f, 0.0f, 0.0f));
        eyeInObject = eye;
        C3DVector test = eye;
        if (form == kModeOrthographic)
        {
            C3DVector dir;
            const C3DVector forward(0.0f, 0.0f, 1.0f);
            // Parallel rays have a direction but no origin, so the camera's forward axis is only
            // rotated, to world space and then into the mesh's.
            QuaternionRotate(&dir, &camera.frame.worldRotation, &forward);
            QuaternionInverseRotate(&viewDirInObject, &frame.worldRotation, &dir);
        }
        else if (form == kModeOblique)
            test = CameraPointInObject(camera, frame, camera.eyePoint);
        for (u32 f = 0; f < mesh.faceCount; ++f)
        {
            const C3DMeshPlane& pl = mesh.facePlanes[f];
            const C3DVector n(pl.nx, pl.ny, pl.nz);
            // A face is kept when the eye is strictly on the side its normal points to. For the
            // plane z = 5 with normal (0, 0, 1), an eye at z = 8 gives 5 - 8 = -3 and keeps it,
            // one at z = 3 gives 2 and culls it. Edge-on faces give 0 and are culled. Orthographic
            // compares the normal with the view direction instead.
            const bool front = form == kModeOrthographic ? DotProduct(n, viewDirInObject) < 0.0f
                                                         : pl.d - DotProduct(n, test) < 0.0f;
            mark(f, front);
        }
        return;
    }
    // With any other combination, the face flags and marks stay as they were.
    if (form != kModeCameraSpace && form != (kModeCameraSpace | kModeOrthographic) &&
        form != (kModeCameraSpace | kModeOblique))
        return;
    const C3DVector eye = form == (kModeCameraSpace | kModeOblique) ? camera.eyePoint : C3DVector();
    for (u32 f = 0; f < mesh.faceCount; ++f)
    {
        const u16* idx = &mesh.indices[3 * size_t(f)];
        const C3DVector p0 = ViewPosition(viewPositions[idx[0]]);
        // The normal comes from the winding and is not normalised. Corners (0,0,5), (0,1,5),
        // (1,0,5) give (0,0,-1), and p0 · n = -5 keeps the face; swapping two corners turns the
        // sign and culls it. A triangle without area has a zero normal and is culled too.
        const C3DVector n = Cross(ViewPosition(viewPositions[idx[1]]) - p0, ViewPosition(viewPositions[idx[2]]) - p0);
        faceNormals[f] = C3DNormal{n.x, n.y, n.z, 0};
        // Perspective culls from the eye at the origin, oblique from the
        // camera's eye point, orthographic along z.
        const bool front =
            form == (kModeCameraSpace | kModeOrthographic) ? n.z < 0.0f : DotProduct(p0 - eye, n) < 0.0f;
        mark(f, front);
    }
}

// Reference projection, to be run after culling, as it depends on the used marks. Records of
// skipped positions keep whatever an earlier mesh wrote there.
void C3DPipeline::ProjectVertices(const C3DCamera& camera, const C3DMesh& mesh, u32 projection)
{
    if (projection != 0 && projection != kModeOrthographic && projection != kModeOblique)
        return;
    const float ex = camera.eyePoint.x, ey = camera.eyePoint.y, ez = camera.eyePoint.z;
    for (u32 i = 0; i < mesh.vertexCount; ++i)
    {
        // Tests two bits at once: used must be set and near clear. A position before the near
        // plane may have z at or near 0, where the division below breaks down.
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
            // Parallel projection does not divide x and y by depth; w is still 1/z and feeds the
            // depth value below.
            sx = camera.scaleX * p.x + camera.centerX;
            sy = p.y * camera.scaleY + camera.centerY;
        }
        else
        {
            // Where the line from the eye point through p meets the plane z = 0. With ez = -10 and
            // p.z = 10, t = 10 / 20 = 0.5, so ex = 0 and p.x = 4 give x = 2 before scaling. p.z
            // must differ from ez.
            const float t = p.z / (p.z - ez);
            const float u = 1.0f - t;
            sx = (ex * t + p.x * u) * camera.scaleX + camera.centerX;
            sy = (ey * t + p.y * u) * camera.scaleY + camera.centerY;
        }
        // Depth is linear in 1/z, and so can be interpolated linearly across the screen.
        screenVertices[i] = C3DScreenVertex{sx, sy, camera.depthA - w * camera.depthB, w};
        ++projectedCount;
    }
}

// Culls single faces by their screen rectangles, so it must follow projection. Only face flags
// change; the corners' marks stay.
void C3DPipeline::CullOccludedFaces(const C3DCamera& camera, const C3DMesh& mesh)
{
    const CRect& clip = camera.clipRect;
    for (u32 f = 0; f < mesh.faceCount; ++f)
    {
        // A corner before the near plane was not projected, so its screen record may be stale.
        // Faces with near or far bits are therefore left alone, as are those already culled.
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
        // When clipOrCode is 0, each position is within the clip rectangle and the comparison
        // could never succeed.
        if (clipOrCode != 0 &&
            (x1 < float(clip.left) || x0 > float(clip.right) || y1 < float(clip.top) || y0 > float(clip.bottom)))
        {
            faceFlags[f] = kOutcodeOutside;
            continue;
        }
        // The nearest corner's 1/z stands for the whole face. Without an occlusion buffer only the
        // rectangle test above can cull.
        if (occlusionBuffer && !occlusionBuffer->DispatchByCpuFeature(x0, y0, x1, y1, w))
            faceFlags[f] = kOutcodeOutside;
    }
}

// Chooses the array that faceFlagResult points to. With a mask, the result goes into a separate
// array and faceFlags stays unmasked. The mask needs one entry for each face, non-zero to keep it.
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
    // A mask serves one mesh only; the next one is unmasked unless a new mask is set.
    faceMask = nullptr;
}

// ---- processor forms ----

namespace
{

// The kernels of one flat family (CMOV or 3DNow!), so that one body serves
// both.
struct CFlatFamily
{
    // The result is read as in the reference code: the kClipOutside bit rejects the mesh, and 0
    // means wholly inside.
    u32 (*classifyBox)(const C3DFrame*, const C3DFrame*, const CBoxRows*, const C3DCamera*, const C3DFrame*);
    // Returns 0 when the box is hidden. It takes no box argument, since it reads the one cached by
    // classifyBox.
    u32 (*testBox)(const C3DCamera*, const CRect*, COcclusionBuffer*);
    // Writes camera-space records and codes, and returns the AND and OR of the codes for this call
    // only; merging several calls is up to the caller.
    CClipCodes (*transformClip)(const C3DFrame*, const C3DFrame*, const C3DVector*, CViewRecord*, u8*,
                                const C3DCamera*, const C3DFrame*, u32);
    // Goes straight to screen records and leaves no camera-space positions behind. It reads the
    // used marks, so culling has to come first.
    void (*transformProject)(const C3DFrame*, const C3DFrame*, const C3DVector*, CScreenRecord*, const u8*,
                             const C3DCamera*, const C3DFrame*, u32);
    void (*project)(const C3DCamera*, const u8*, const CViewRecord*, CScreenRecord*, u32);
    // The culling kernels take no face count: they stop at the terminators in the mesh's lists,
    // which must be checked before the call.
    void (*cullPlanes)(const C3DVector*, const CFacePlane*, const u16*, u8*, u8*);
    void (*cullPlanesNoClip)(const C3DVector*, const CFacePlane*, const u16*, u8*, u8*);
    void (*cullFlat)(const u16*, const CViewRecord*, CNormalRecord*, u8*, u8*);
    void (*cullFlatNoClip)(const u16*, const CViewRecord*, CNormalRecord*, u8*, u8*);
};

// Filled in by position, so the order must follow the members above; entries with equal
// signatures, such as the clipped and unclipped culls, would swap without a compile error.
constexpr CFlatFamily kFamilyCMOV{ClassifyBoxFlatCMOV,      TestBoxOcclusionFlatCMOV, TransformClipFlatCMOV,
                                  TransformProjectFlatCMOV, ProjectFlatCMOV,          CullFacePlanesCMOV,
                                  CullFacePlanesNoClipCMOV, CullFacesFlatCMOV,        CullFacesFlatNoClipCMOV};
constexpr CFlatFamily kFamily3DNow{ClassifyBoxFlat3DNow,      TestBoxOcclusionFlat3DNow, TransformClipFlat3DNow,
                                   TransformProjectFlat3DNow, ProjectFlat3DNow,          CullFacePlanes3DNow,
                                   CullFacePlanesNoClip3DNow, CullFacesFlat3DNow,        CullFacesFlatNoClip3DNow};

// The mesh's box in the kernels' two forms, from its bounds.
CBoxRows BoxRowsOf(const C3DMeshBounds& b)
{
    // One row for each half axis, already multiplied by its extent, then the centre.
    CBoxRows rows{};
    for (int k = 0; k < 3; ++k)
    {
        const C3DVector h = b.axes[k] * b.extents[k];
        rows.h[k][0] = h.x;
        rows.h[k][1] = h.y;
        rows.h[k][2] = h.z;
    }
    rows.centre[0] = b.centre.x;
    rows.centre[1] = b.centre.y;
    rows.centre[2] = b.centre.z;
    return rows;
}

CBoxColumns BoxColumnsOf(const C3DMeshBounds& b)
{
    // The same box turned round for SSE: one array per coordinate, with the centre in element 0
    // and half axis k in element k + 1, so the x of axis 0 lands in x[1].
    CBoxColumns c{{b.centre.x}, {b.centre.y}, {b.centre.z}};
    for (int k = 0; k < 3; ++k)
    {
        const C3DVector h = b.axes[k] * b.extents[k];
        c.x[k + 1] = h.x;
        c.y[k + 1] = h.y;
        c.z[k + 1] = h.z;
    }
    return c;
}

// The box occlusion kernels read the camera-space box that the bounds test
// caches; made here when no bounds test ran for the mesh (any family's
// classification fills every family's copy).
void EnsureCameraBox(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    // The bit is only meaningful for the present mesh, which is why BeginRun clears the state
    // before the kernels are used.
    if (KernelCache.state & kKernelCacheBox)
        return;
    const CBoxRows box = BoxRowsOf(mesh.header);
    // Called for the cached box it leaves behind; the classification itself is dropped.
    ClassifyBoxFlatCMOV(&frame, &camera.frame, &box, &camera, GetRootFrame());
}

// The kernels walk the face lists to their terminators; a mesh whose lists
// do not end where its counts say is culled by the reference code instead,
// which reads only the counts.
bool PlanesEndAtCount(const C3DMesh& mesh)
{
    // There must be an element after the last face's plane before it can be read.
    if (mesh.facePlanes.size() <= mesh.faceCount)
        return false;
    u32 word;
    // Looks at the bits of the element's first four bytes; memcpy does this without reading a
    // float through an integer pointer.
    std::memcpy(&word, &mesh.facePlanes[mesh.faceCount], sizeof word);
    return word == kPlaneSentinel;
}

bool IndicesEndAtCount(const C3DMesh& mesh)
{
    // The terminator must directly follow the last triangle: for 10 faces it is indices[30]. The
    // size test comes first and guards the read.
    return mesh.indices.size() > 3 * size_t(mesh.faceCount) && mesh.indices[3 * size_t(mesh.faceCount)] == kIndexSentinel;
}

// The groups of four planes, then the terminator group.
bool PlaneGroupsEndAtCount(const C3DMesh& mesh)
{
    // Rounded up: 9 faces take 3 groups, and the terminator is expected in group 3.
    const size_t groups = (mesh.faceCount + 3) / 4;
    if (mesh.planeQuads.size() <= groups)
        return false;
    u32 word;
    std::memcpy(&word, &mesh.planeQuads[groups], sizeof word);
    return word == kPlaneSentinel;
}

const CFacePlaneBlock* PlaneBlocks(const C3DMesh& mesh)
{
    static_assert(sizeof(C3DMeshPlaneQuad) == sizeof(CFacePlaneBlock));
    // The kernels read the mesh's own groups in place, without a copy.
    return reinterpret_cast<const CFacePlaneBlock*>(mesh.planeQuads.data());
}

const CFacePlane* Planes(const C3DMesh& mesh) { return reinterpret_cast<const CFacePlane*>(mesh.facePlanes.data()); }

// The blocked kernels run whole passes of eight positions; the last, partial
// pass is given the mesh's last position in its missing places, so that the
// extra entries' codes are codes of the mesh's own positions.
void FillBlocks(const C3DMesh& mesh, u32 first, CPositionBlock* blocks, u32 passes)
{
    // The mesh must have at least one position, or this wraps round to a huge index.
    const u32 last = mesh.vertexCount - 1;
    for (u32 k = 0; k < 8 * passes; ++k)
    {
        // With 13 positions and first = 8, places 0 to 4 take positions 8 to 12, and places 5 to 7
        // repeat position 12. A repeated position repeats a code, so it changes neither the AND
        // nor the OR.
        const C3DVector& p = mesh.positions[std::min(first + k, last)];
        // Entry k goes to lane k % 4 of block k / 4: entry 6 is lane 2 of block 1.
        CPositionBlock& b = blocks[k / 4];
        b.x[k % 4] = p.x;
        b.y[k % 4] = p.y;
        b.z[k % 4] = p.z;
    }
}

} // namespace

// The view and screen blocks are passed to the kernels by cast as well, so their strides must
// agree.
static_assert(sizeof(C3DViewBlock) == sizeof(CPositionBlock) && sizeof(C3DScreenBlock) == sizeof(CScreenBlock));

// The three resets do the same, since the families share one cache. Without them, a mesh could be
// tested with the transform or box of the one before it.
void C3DPipeline::ResetKernelStateSSE() { KernelCache.state = 0; }
void C3DPipeline::ResetKernelStateCMOV() { KernelCache.state = 0; }
void C3DPipeline::ResetKernelState3DNow() { KernelCache.state = 0; }

// The plane-culling kernels take the eye in the mesh's space. The frames are updated first,
// because the conversion reads their world transforms as they stand.
void C3DPipeline::ComputeEyeInObject(const C3DCamera& camera, const C3DFrame& frame)
{
    frame.UpdateWorldTransform();
    camera.frame.UpdateWorldTransform();
    eyeInObject = CameraPointInObject(camera, frame, C3DVector(0.0f, 0.0f, 0.0f));
}

// The positions of whole passes in blocks: the mesh's blocked copy when it
// holds them, else this pipeline's, made from the flat positions.
const CPositionBlock* C3DPipeline::PositionBlocks(const C3DMesh& mesh, u32 passes)
{
    static_assert(sizeof(C3DMeshPositionQuad) == sizeof(CPositionBlock));
    // Meshes with fewer than eight positions have no whole pass; their positions go through the
    // callers' tail code.
    if (passes == 0)
        return nullptr;
    // Two blocks make a pass. A blocked copy that is too short is not used at all.
    if (mesh.positionQuads.size() >= 2 * size_t(passes))
        return reinterpret_cast<const CPositionBlock*>(mesh.positionQuads.data());
    // The buffer is reused by later calls, so the returned pointer is good only until the next
    // one.
    m_PositionBlocks.resize(2 * size_t(passes));
    auto* blocks = reinterpret_cast<CPositionBlock*>(m_PositionBlocks.data());
    FillBlocks(mesh, 0, blocks, passes);
    return blocks;
}

// Handles whole passes first and the remainder as one padded pass: 21 positions are 2 passes and a
// tail of 5. The results stay in blocks, so the caller must record that in m_ViewBlocked.
CClipCodes C3DPipeline::TransformClipBlocks(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    const u32 n = mesh.vertexCount;
    const u32 whole = n / 8;
    auto* view = reinterpret_cast<CPositionBlock*>(ViewBlocks());
    // Neutral values for byte codes, so that a mesh with only a tail gets the tail's codes
    // unchanged.
    CClipCodes codes{0xFF, 0};
    if (whole != 0)
        codes = TransformClipBlockedSSE(&frame, &camera.frame, PositionBlocks(mesh, whole), view, vertexFlags.data(),
                                        &camera, GetRootFrame(), whole);
    if (n % 8 != 0)
    {
        CPositionBlock tail[2];
        FillBlocks(mesh, 8 * whole, tail, 1);
        // Two blocks and eight flag bytes per whole pass give the offsets. The kernel writes eight
        // entries even for a shorter tail, which fits because Allocate rounds up to 8.
        const CClipCodes t = TransformClipBlockedSSE(&frame, &camera.frame, tail, view + 2 * whole,
                                                     vertexFlags.data() + 8 * whole, &camera, GetRootFrame(), 1);
        codes.andCode &= t.andCode;
        codes.orCode |= t.orCode;
    }
    return codes;
}

// Straight to the screen, then the screen blocks that hold a used position
// unpacked into records, a run of passes at a time while it is in the cache.
void C3DPipeline::TransformProjectBlocks(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    // The used marks must be set beforehand, since they select the blocks to unpack. No
    // camera-space positions are kept.
    const u32 n = mesh.vertexCount;
    const u32 whole = n / 8;
    auto* screen = reinterpret_cast<CScreenBlock*>(ScreenBlocks());
    const CPositionBlock* positions = PositionBlocks(mesh, whole);
    for (u32 first = 0; first < whole; first += kUnpackRun / 2)
    {
        // kUnpackRun counts blocks and a pass is two, so a full run is 32 passes, or 256
        // positions.
        const u32 passes = std::min(kUnpackRun / 2, whole - first);
        TransformProjectBlockedSSE(&frame, &camera.frame, positions + 2 * size_t(first), screen + 2 * size_t(first),
                                   &camera, GetRootFrame(), passes);
        UnpackScreenBlocksSSE(vertexFlags.data() + 8 * size_t(first), screen + 2 * size_t(first), 2 * passes);
    }
    if (n % 8 != 0)
    {
        CPositionBlock tail[2];
        FillBlocks(mesh, 8 * whole, tail, 1);
        TransformProjectBlockedSSE(&frame, &camera.frame, tail, screen + 2 * whole, &camera, GetRootFrame(), 1);
        // The blocks that hold positions of the mesh.
        UnpackScreenBlocksSSE(vertexFlags.data() + 8 * size_t(whole), screen + 2 * whole, (n % 8 + 3) / 4);
    }
}

// The box tests of the model-space processor forms; true when the mesh is
// rejected (clipAndCode is then 0x3F).
bool C3DPipeline::RejectByBox(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame,
                              const C3DMesh& mesh, u32 mode)
{
    // If no bounds test is asked for, this value stays and tells the caller that the mesh may
    // cross a plane.
    clipOrCode = kOutcodePlanes;
    if (mode & (kModeGeometry | kModeBounds))
    {
        CTimedStep timed(Timing(kTimingBounds));
        if (path == EPipelinePath::SSE)
        {
            // SSE takes the box by coordinate, the flat kernels by axis; the meaning of the result
            // is the same.
            const CBoxColumns box = BoxColumnsOf(mesh.header);
            clipOrCode = ClassifyBoxSSE(&frame, &camera.frame, &box, &camera, GetRootFrame());
        }
        else
        {
            const CBoxRows box = BoxRowsOf(mesh.header);
            const CFlatFamily& family = path == EPipelinePath::CMOV ? kFamilyCMOV : kFamily3DNow;
            clipOrCode = family.classifyBox(&frame, &camera.frame, &box, &camera, GetRootFrame());
        }
    }
    if (clipOrCode & kClipOutside)
    {
        clipAndCode = kOutcodePlanes;
        return true;
    }
    // Comes after the bounds test, whose cached camera-space box it can reuse.
    if (occlusionBuffer && (mode & kModeBoxOcclusion))
    {
        CTimedStep timed(Timing(kTimingBoxOcclusion));
        const bool hidden = path == EPipelinePath::SSE   ? IsBoxOccludedSSE(camera, frame, mesh)
                            : path == EPipelinePath::CMOV ? IsBoxOccludedCMOV(camera, frame, mesh)
                                                          : IsBoxOccluded3DNow(camera, frame, mesh);
        if (hidden)
        {
            clipAndCode = kOutcodePlanes;
            return true;
        }
    }
    return false;
}

// A mesh whose bounds lie wholly inside: codes cleared, the inside culling at
// once, then straight to the screen; *mode records both stages as done.
void C3DPipeline::NoClipInside(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame,
                               const C3DMesh& mesh, u32* mode)
{
    // Culling can come before any transform here, because it needs only the stored planes and the
    // eye. Projection can then leave out what no drawn face uses.
    clipAndCode = 0;
    const bool sse = path == EPipelinePath::SSE;
    // The blocked kernels look at flags in whole groups, so for SSE the padding is cleared too: 13
    // positions clear 16 bytes. Stale marks there would count as used positions.
    std::fill_n(vertexFlags.begin(), sse ? RoundUp(mesh.vertexCount, 8) : mesh.vertexCount, u8(0));
    {
        CTimedStep timed(Timing(kTimingCulling));
        if (sse)
            CullStageNoClipSSE(camera, frame, mesh);
        else if (path == EPipelinePath::CMOV)
            CullStageNoClipCMOV(camera, frame, mesh);
        else
            CullStageNoClip3DNow(camera, frame, mesh);
    }
    *mode |= kModeCulled | kModeProjected;
    // The block above ended the culling timer, so the two stages do not overlap in the records.
    CTimedStep timed(Timing(kTimingProjection));
    if (mesh.vertexCount == 0)
        return;
    if (sse)
    {
        TransformProjectBlocks(camera, frame, mesh);
        return;
    }
    const CFlatFamily& family = path == EPipelinePath::CMOV ? kFamilyCMOV : kFamily3DNow;
    family.transformProject(&frame, &camera.frame, mesh.positions.data(),
                            reinterpret_cast<CScreenRecord*>(screenVertices.data()), vertexFlags.data(), &camera,
                            GetRootFrame(), mesh.vertexCount);
}

// Ends in one of three ways: rejected, fully processed by NoClipInside, or transformed into blocks
// for the later stages.
void C3DPipeline::TransformStageSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32* mode)
{
    if (RejectByBox(EPipelinePath::SSE, camera, frame, mesh, *mode))
        return;
    if (clipOrCode == 0)
    {
        NoClipInside(EPipelinePath::SSE, camera, frame, mesh, mode);
        return;
    }
    CTimedStep timed(Timing(kTimingTransform));
    clipAndCode = 0xFFFFFFFF;
    clipOrCode = 0;
    // An empty mesh leaves clipAndCode at all ones, and so is treated as out of view.
    if (mesh.vertexCount == 0)
        return;
    const CClipCodes codes = TransformClipBlocks(camera, frame, mesh);
    clipAndCode = codes.andCode;
    clipOrCode = codes.orCode;
    // Tells ProjectStage to use the blocked form, which also unpacks the positions. The culling in
    // between works from face planes and does not need them.
    m_ViewBlocked = true;
}

// Used for camera-space culling, which reads single position records and so cannot work from
// blocks. There is no box test.
void C3DPipeline::TransformStageFlatSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32*)
{
    CTimedStep timed(Timing(kTimingTransform));
    clipAndCode = 0xFFFFFFFF;
    clipOrCode = 0;
    if (mesh.vertexCount == 0)
        return;
    const CClipCodes codes = TransformClipFlatSSE(&frame, &camera.frame, mesh.positions.data(),
                                                  reinterpret_cast<CViewRecord*>(viewPositions.data()),
                                                  vertexFlags.data(), &camera, GetRootFrame(), mesh.vertexCount);
    clipAndCode = codes.andCode;
    clipOrCode = codes.orCode;
}

void C3DPipeline::TransformStageFlat(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame,
                                     const C3DMesh& mesh, u32* mode)
{
    // The inside shortcut culls by face planes and leaves no camera-space positions, so it cannot
    // serve a mesh that is culled in camera space.
    const bool modelSpace = (*mode & kModeCameraSpace) == 0;
    if (modelSpace)
    {
        if (RejectByBox(path, camera, frame, mesh, *mode))
            return;
        if (clipOrCode == 0)
        {
            NoClipInside(path, camera, frame, mesh, mode);
            return;
        }
    }
    CTimedStep timed(Timing(kTimingTransform));
    clipAndCode = 0xFFFFFFFF;
    clipOrCode = 0;
    if (mesh.vertexCount == 0)
        return;
    const CFlatFamily& family = path == EPipelinePath::CMOV ? kFamilyCMOV : kFamily3DNow;
    const CClipCodes codes =
        family.transformClip(&frame, &camera.frame, mesh.positions.data(),
                             reinterpret_cast<CViewRecord*>(viewPositions.data()), vertexFlags.data(), &camera,
                             GetRootFrame(), mesh.vertexCount);
    clipAndCode = codes.andCode;
    clipOrCode = codes.orCode;
}

void C3DPipeline::TransformStageCMOV(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32* mode)
{
    TransformStageFlat(EPipelinePath::CMOV, camera, frame, mesh, mode);
}

void C3DPipeline::TransformStage3DNow(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                                      u32* mode)
{
    TransformStageFlat(EPipelinePath::ThreeDNow, camera, frame, mesh, mode);
}

// The kernel counterpart of TransformVerticesByFrames. The kernels return codes for one run, so
// they are merged here into the codes of the whole mesh.
void C3DPipeline::TransformRuns(EPipelinePath path, const C3DCamera& camera, std::span<const C3DFrame* const> frames,
                                const C3DMesh& mesh)
{
    CTimedStep timed(Timing(kTimingTransform));
    clipAndCode = 0xFFFFFFFF;
    clipOrCode = 0;
    auto transformClip = path == EPipelinePath::SSE    ? TransformClipFlatSSE
                         : path == EPipelinePath::CMOV ? kFamilyCMOV.transformClip
                                                       : kFamily3DNow.transformClip;
    auto* view = reinterpret_cast<CViewRecord*>(viewPositions.data());
    u32 first = 0;
    const size_t groups = std::min(frames.size(), mesh.runLengths.size());
    for (size_t k = 0; k < groups; ++k)
    {
        // A run never reaches past the mesh's positions.
        const u32 count = std::min<u32>(mesh.runLengths[k], mesh.vertexCount - first);
        if (count == 0)
            continue;
        KernelCache.state = 0; // each run has its own transform
        // Positions, records and flags are all offset by first, so the results keep the mesh's
        // numbering and the index list fits them.
        const CClipCodes codes = transformClip(frames[k], &camera.frame, mesh.positions.data() + first, view + first,
                                               vertexFlags.data() + first, &camera, GetRootFrame(), count);
        clipAndCode &= codes.andCode;
        clipOrCode |= codes.orCode;
        first += count;
    }
}

void C3DPipeline::TransformRunsFlatSSE(const C3DCamera& camera, std::span<const C3DFrame* const> frames,
                                       const C3DMesh& mesh, u32*)
{
    TransformRuns(EPipelinePath::SSE, camera, frames, mesh);
}

void C3DPipeline::TransformRunsCMOV(const C3DCamera& camera, std::span<const C3DFrame* const> frames,
                                    const C3DMesh& mesh, u32*)
{
    TransformRuns(EPipelinePath::CMOV, camera, frames, mesh);
}

void C3DPipeline::TransformRuns3DNow(const C3DCamera& camera, std::span<const C3DFrame* const> frames,
                                     const C3DMesh& mesh, u32*)
{
    TransformRuns(EPipelinePath::ThreeDNow, camera, frames, mesh);
}

void C3DPipeline::ProjectStageSSE(const C3DCamera& camera, const C3DMesh& mesh)
{
    if (mesh.vertexCount == 0)
        return;
    // Blocks of four, rounded up: 13 positions take 4 blocks.
    const u32 blocks = (mesh.vertexCount + 3) / 4;
    const auto* view = reinterpret_cast<const CPositionBlock*>(ViewBlocks());
    auto* screen = reinterpret_cast<CScreenBlock*>(ScreenBlocks());
    // The screen blocks are unpacked a run at a time, while the run is in
    // the cache; a screen block is unpacked in its own place, so the runs
    // give the same records as one pass.
    for (u32 first = 0; first < blocks; first += kUnpackRun)
    {
        const u32 count = std::min(kUnpackRun, blocks - first);
        ProjectBlocksSSE(&camera, vertexFlags.data() + 4 * size_t(first), view + first, screen + first, count);
        UnpackScreenBlocksSSE(vertexFlags.data() + 4 * size_t(first), screen + first, count);
    }
    // Must come last, as the projection above reads the positions in blocks. Afterwards
    // viewPositions holds flat records again, and the flag below says so.
    UnpackViewBlocksSSE(vertexFlags.data(), viewPositions.data(), blocks);
    m_ViewBlocked = false;
}

void C3DPipeline::ProjectStageFlatSSE(const C3DCamera& camera, const C3DMesh& mesh)
{
    if (mesh.vertexCount == 0)
        return;
    // The kernel counts in pairs: 5 positions make 3 pairs, and the sixth record falls into the
    // padding of the arrays.
    ProjectFlatSSE(&camera, vertexFlags.data(), reinterpret_cast<const CViewRecord*>(viewPositions.data()),
                   reinterpret_cast<CScreenRecord*>(screenVertices.data()), (mesh.vertexCount + 1) / 2);
}

void C3DPipeline::ProjectStageCMOV(const C3DCamera& camera, const C3DMesh& mesh)
{
    ProjectFlatCMOV(&camera, vertexFlags.data(), reinterpret_cast<const CViewRecord*>(viewPositions.data()),
                    reinterpret_cast<CScreenRecord*>(screenVertices.data()), mesh.vertexCount);
}

void C3DPipeline::ProjectStage3DNow(const C3DCamera& camera, const C3DMesh& mesh)
{
    ProjectFlat3DNow(&camera, vertexFlags.data(), reinterpret_cast<const CViewRecord*>(viewPositions.data()),
                     reinterpret_cast<CScreenRecord*>(screenVertices.data()), mesh.vertexCount);
}

void C3DPipeline::CullStageSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    // The clipped kernel gets no face count and would run past a list without its terminator, so
    // such a mesh goes to the reference code.
    if (!PlaneGroupsEndAtCount(mesh) || !IndicesEndAtCount(mesh))
    {
        CullFaces(camera, frame, mesh, 0);
        return;
    }
    // Only needed for the kernel; CullFaces works out the eye by itself.
    ComputeEyeInObject(camera, frame);
    CullFaceBlocksSSE(&eyeInObject, PlaneBlocks(mesh), mesh.indices.data(), vertexFlags.data(), faceFlags.data());
}

void C3DPipeline::CullStageNoClipSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    if (!PlaneGroupsEndAtCount(mesh) || !IndicesEndAtCount(mesh))
    {
        CullFaces(camera, frame, mesh, kModeNoClip);
        return;
    }
    ComputeEyeInObject(camera, frame);
    CullFaceBlocksNoClipSSE(&eyeInObject, PlaneBlocks(mesh), mesh.indices.data(), vertexFlags.data(),
                            faceFlags.data(), (mesh.faceCount + 3) / 4);
}

// The selector serves only the fallback and must describe the same culling as the kernel, or the
// result would depend on how the mesh's lists end.
void C3DPipeline::CullStageFlatFamily(void (*kernel)(const u16*, const CViewRecord*, CNormalRecord*, u8*, u8*),
                                      const C3DCamera& camera, const C3DMesh& mesh, u32 selector)
{
    if (!IndicesEndAtCount(mesh))
    {
        // Camera-space selectors never read the frame argument, so the camera's own frame can fill
        // the place.
        CullFaces(camera, camera.frame, mesh, selector);
        return;
    }
    // Also fills faceNormals from the transformed positions, as the reference code does for these
    // selectors.
    kernel(mesh.indices.data(), reinterpret_cast<const CViewRecord*>(viewPositions.data()),
           reinterpret_cast<CNormalRecord*>(faceNormals.data()), vertexFlags.data(), faceFlags.data());
}

// Culls by the mesh's stored planes. As with the flat form, kernel and selector must be a matching
// pair: 0 with the clipped kernel, kModeNoClip with the other.
void C3DPipeline::CullStagePlaneFamily(void (*kernel)(const C3DVector*, const CFacePlane*, const u16*, u8*, u8*),
                                       const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                                       u32 selector)
{
    if (!PlanesEndAtCount(mesh))
    {
        CullFaces(camera, frame, mesh, selector);
        return;
    }
    ComputeEyeInObject(camera, frame);
    kernel(&eyeInObject, Planes(mesh), mesh.indices.data(), vertexFlags.data(), faceFlags.data());
}

void C3DPipeline::CullStageFlatSSE(const C3DCamera& camera, const C3DMesh& mesh)
{
    CullStageFlatFamily(CullFacesFlatSSE, camera, mesh, kModeCameraSpace);
}

void C3DPipeline::CullStageFlatNoClipSSE(const C3DCamera& camera, const C3DMesh& mesh)
{
    CullStageFlatFamily(CullFacesFlatNoClipSSE, camera, mesh, kModeCameraSpace | kModeNoClip);
}

void C3DPipeline::CullStageCMOV(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    CullStagePlaneFamily(kFamilyCMOV.cullPlanes, camera, frame, mesh, 0);
}

void C3DPipeline::CullStageNoClipCMOV(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    CullStagePlaneFamily(kFamilyCMOV.cullPlanesNoClip, camera, frame, mesh, kModeNoClip);
}

void C3DPipeline::CullStageFlatCMOV(const C3DCamera& camera, const C3DMesh& mesh)
{
    CullStageFlatFamily(kFamilyCMOV.cullFlat, camera, mesh, kModeCameraSpace);
}

void C3DPipeline::CullStageFlatNoClipCMOV(const C3DCamera& camera, const C3DMesh& mesh)
{
    CullStageFlatFamily(kFamilyCMOV.cullFlatNoClip, camera, mesh, kModeCameraSpace | kModeNoClip);
}

void C3DPipeline::CullStage3DNow(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    CullStagePlaneFamily(kFamily3DNow.cullPlanes, camera, frame, mesh, 0);
}

void C3DPipeline::CullStageNoClip3DNow(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    CullStagePlaneFamily(kFamily3DNow.cullPlanesNoClip, camera, frame, mesh, kModeNoClip);
}

void C3DPipeline::CullStageFlat3DNow(const C3DCamera& camera, const C3DMesh& mesh)
{
    CullStageFlatFamily(kFamily3DNow.cullFlat, camera, mesh, kModeCameraSpace);
}

void C3DPipeline::CullStageFlatNoClip3DNow(const C3DCamera& camera, const C3DMesh& mesh)
{
    CullStageFlatFamily(kFamily3DNow.cullFlatNoClip, camera, mesh, kModeCameraSpace | kModeNoClip);
}

// The occlusion buffer must be set; RejectByBox checks it before calling. The kernel returns 0 for
// a hidden box, hence the comparison.
bool C3DPipeline::IsBoxOccludedSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    EnsureCameraBox(camera, frame, mesh);
    return TestBoxOcclusionSSE(&camera, &camera.clipRect, occlusionBuffer) == 0;
}

bool C3DPipeline::IsBoxOccludedFlatSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    EnsureCameraBox(camera, frame, mesh);
    return TestBoxOcclusionFlatSSE(&camera, &camera.clipRect, occlusionBuffer) == 0;
}

bool C3DPipeline::IsBoxOccludedCMOV(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    EnsureCameraBox(camera, frame, mesh);
    return kFamilyCMOV.testBox(&camera, &camera.clipRect, occlusionBuffer) == 0;
}

bool C3DPipeline::IsBoxOccluded3DNow(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    EnsureCameraBox(camera, frame, mesh);
    return kFamily3DNow.testBox(&camera, &camera.clipRect, occlusionBuffer) == 0;
}

void C3DPipeline::OccludeFacesSSE(const C3DCamera& camera, const C3DMesh& mesh)
{
    // When the whole mesh is inside, the form without the clip rectangle test will do. Both read
    // screen vertices, so projection must have run.
    auto kernel = clipOrCode == 0 ? TestFaceOcclusionNoClipSSE : TestFaceOcclusionSSE;
    kernel(faceFlags.data(), mesh.indices.data(), reinterpret_cast<const CScreenRecord*>(screenVertices.data()),
           &camera.clipRect, occlusionBuffer, mesh.faceCount);
}

void C3DPipeline::OccludeFacesCMOV(const C3DCamera& camera, const C3DMesh& mesh)
{
    auto kernel = clipOrCode == 0 ? TestFaceOcclusionNoClipCMOV : TestFaceOcclusionCMOV;
    kernel(faceFlags.data(), mesh.indices.data(), reinterpret_cast<const CScreenRecord*>(screenVertices.data()),
           &camera.clipRect, occlusionBuffer, mesh.faceCount);
}

// ---- the stage sequence ----

// The transform stage of mode & 0x80E00 = 0, by path.
void C3DPipeline::TransformStage(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame,
                                 const C3DMesh& mesh, u32* mode)
{
    // The mode goes by pointer to the processor forms, since their inside shortcut records culling
    // and projection as done. The reference form takes it by value and leaves both stages to
    // follow.
    switch (path)
    {
    case EPipelinePath::SSE:
        // The way of culling decides the layout: by planes, the positions can stay in blocks; in
        // camera space, they must be flat records.
        if (*mode & kModeCameraSpace)
            TransformStageFlatSSE(camera, frame, mesh, mode);
        else
            TransformStageSSE(camera, frame, mesh, mode);
        return;
    case EPipelinePath::ThreeDNow:
        TransformStage3DNow(camera, frame, mesh, mode);
        return;
    case EPipelinePath::CMOV:
        TransformStageCMOV(camera, frame, mesh, mode);
        return;
    case EPipelinePath::Reference:
        TransformVertices(camera, frame, mesh, *mode);
        return;
    }
}

// The culling stage by the selector mode & 0x1004E00: the processor forms
// for perspective, the reference for the rest.
void C3DPipeline::CullStage(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                            u32 selector)
{
    CTimedStep timed(Timing(kTimingCulling));
    const bool sse = path == EPipelinePath::SSE, cmov = path == EPipelinePath::CMOV;
    // The reference code takes any selector, so it needs no split.
    if (path == EPipelinePath::Reference)
    {
        CullFaces(camera, frame, mesh, selector);
        return;
    }
    switch (selector)
    {
    case 0:
        sse ? CullStageSSE(camera, frame, mesh) : cmov ? CullStageCMOV(camera, frame, mesh) : CullStage3DNow(camera, frame, mesh);
        return;
    case kModeNoClip:
        sse    ? CullStageNoClipSSE(camera, frame, mesh)
        : cmov ? CullStageNoClipCMOV(camera, frame, mesh)
               : CullStageNoClip3DNow(camera, frame, mesh);
        return;
    case kModeCameraSpace:
        sse ? CullStageFlatSSE(camera, mesh) : cmov ? CullStageFlatCMOV(camera, mesh) : CullStageFlat3DNow(camera, mesh);
        return;
    case kModeCameraSpace | kModeNoClip:
        sse    ? CullStageFlatNoClipSSE(camera, mesh)
        : cmov ? CullStageFlatNoClipCMOV(camera, mesh)
               : CullStageFlatNoClip3DNow(camera, mesh);
        return;
    // Orthographic and oblique selectors have no kernels here, whichever path was chosen.
    default:
        CullFaces(camera, frame, mesh, selector);
        return;
    }
}

void C3DPipeline::ProjectStage(EPipelinePath path, const C3DCamera& camera, const C3DMesh& mesh, u32 mode)
{
    CTimedStep timed(Timing(kTimingProjection));
    // The kernels only project in perspective. For SSE, m_ViewBlocked then tells which layout the
    // transform left behind.
    if (path == EPipelinePath::Reference || (mode & 0xE00) != 0)
    {
        ProjectVertices(camera, mesh, mode & 0xE00);
        return;
    }
    // The processor forms do not count what they project.
    if (path == EPipelinePath::SSE)
        m_ViewBlocked ? ProjectStageSSE(camera, mesh) : ProjectStageFlatSSE(camera, mesh);
    else if (path == EPipelinePath::CMOV)
        ProjectStageCMOV(camera, mesh);
    else
        ProjectStage3DNow(camera, mesh);
}

// A call's processor path: the processor forms serve the perspective camera;
// a camera of another projection mode runs the reference everywhere, as its
// codes are the reference's.
EPipelinePath C3DPipeline::BeginRun(const C3DCamera& camera, std::optional<CScopedSseControl>& sseControl)
{
    // A mesh rejected after its blocked transform never reaches projection and leaves this set, so
    // it is cleared for each call.
    m_ViewBlocked = false;
    const EPipelinePath path =
        (camera.mode & 0xF) == 1 ? SelectPipelinePath(ProcessorFeatures) : EPipelinePath::Reference;
    switch (path)
    {
    case EPipelinePath::SSE:
        ResetKernelStateSSE();
        // The optional belongs to the caller, so the control setting lasts through its stages and
        // ends when the caller returns.
        sseControl.emplace(kSseTruncatingControl);
        break;
    case EPipelinePath::ThreeDNow:
        ResetKernelState3DNow();
        break;
    case EPipelinePath::CMOV:
        ResetKernelStateCMOV();
        break;
    case EPipelinePath::Reference:
        break;
    }
    return path;
}

void C3DPipeline::Process(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode)
{
    // Comes first, because resizing wipes arrays and the stages take raw pointers into them.
    EnsureCapacity(mesh);
    std::optional<CScopedSseControl> sseControl;
    const EPipelinePath path = BeginRun(camera, sseControl);
    ++processCount;
    // Without this bit no stage runs, and the call only applies the face mask to the flags already
    // there.
    if (mode & kModeGeometry)
    {
        // Picks out the bits that decide how positions are transformed; 0 is plain perspective
        // with one frame, the only form with kernels.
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
            // Reached only if no single plane has the whole mesh beyond it.
            ++acceptedCount;
            // The culling stage sees 0x4000; the caller's word never does.
            u32 working = mode;
            // With no position beyond any plane, culling can use its shorter form.
            if (clipOrCode == 0)
                working |= kModeNoClip;
            // NoClipInside may already have done both stages and said so in mode; running them
            // again would repeat the work and count its time twice.
            if (!(working & kModeCulled))
                CullStage(path, camera, frame, mesh, working & (kModeCameraSpace | kModeNoClip | 0xE00));
            if (!(working & kModeProjected))
                ProjectStage(path, camera, mesh, working);
        }
    }
    // Also runs for a rejected mesh, so that the one-time mask is used up and does not reach the
    // next mesh.
    ApplyFaceMask(mesh, mode);
}

// Like Process, but with one frame for each run of positions. There are no box tests, and the
// process and accept counters stay as they are.
void C3DPipeline::ProcessReduced(const C3DCamera& camera, std::span<const C3DFrame* const> frames,
                                 const C3DMesh& mesh, u32 mode)
{
    EnsureCapacity(mesh);
    std::optional<CScopedSseControl> sseControl;
    const EPipelinePath path = BeginRun(camera, sseControl);
    if (mode & kModeGeometry)
    {
        const u32 transformForm = mode & (kModeTwoFrames | 0xE00);
        // Kernels only for perspective; the reference path and the other projections go through
        // TransformVerticesByFrames below.
        if (transformForm == 0 && path != EPipelinePath::Reference)
            path == EPipelinePath::SSE    ? TransformRunsFlatSSE(camera, frames, mesh, &mode)
            : path == EPipelinePath::CMOV ? TransformRunsCMOV(camera, frames, mesh, &mode)
                                          : TransformRuns3DNow(camera, frames, mesh, &mode);
        else if (transformForm == 0 || transformForm == kModeOrthographic || transformForm == kModeOblique)
            TransformVerticesByFrames(camera, frames, mesh, mode);
        if ((clipAndCode & kOutcodePlanes) == 0)
        {
            u32 working = mode;
            if (clipOrCode == 0)
                working |= kModeNoClip;
            // With several frames there is no single mesh space in which to place the eye, so only
            // camera-space selectors are passed on to culling.
            const u32 selector = working & (kModeCameraSpace | kModeNoClip | 0xE00);
            if (selector == kModeCameraSpace || selector == (kModeCameraSpace | kModeOrthographic) ||
                selector == (kModeCameraSpace | kModeNoClip) ||
                selector == (kModeCameraSpace | kModeNoClip | kModeOrthographic))
                CullStage(path, camera, camera.frame, mesh, selector); // camera space: no frame read
            // The run transforms write flat records and BeginRun has cleared m_ViewBlocked, so the
            // SSE path takes its flat projection here.
            ProjectStage(path, camera, mesh, working);
        }
    }
    ApplyFaceMask(mesh, mode);
}
