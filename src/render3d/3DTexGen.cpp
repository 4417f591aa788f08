// Texture-coordinate generation: two stages, each by its own mode, three
// coordinates per face (index 3 × face + corner). Culled faces keep whatever
// their entries held.
#include "assets3d/3DLight.h"
#include "graphics/Camera.h"
#include "graphics/FastSqrt.h"
#include "graphics/ViewTransform.h"
#include "raster/GeometryKernels.h"
#include "render3d/3DPipeline.h"
#include "render3d/3DPipelineStages.h"

#include <cmath>
#include <vector>

using namespace PipelineStages;

namespace
{

// A stage whose mode is none of these gets a null result and no bit in the returned mask.
enum : u32
{
    kTexSource = 0,
    kTexSphereMap = 1,
    kTexScaleOffset = 2,
    kTexLightSpot = 8,
    kTexFacePlanar = 16,
};

// Spheres (a, ra) and (b, rb) overlap when their centres are strictly closer
// than ra + rb; touching spheres do not.
bool SpheresOverlapLocal(const C3DVector& a, float ra, const C3DVector& b, float rb)
{
    // Comparing squares spares a square root. With radii 2 and 3 and centres 4 apart, 25 - 16 = 9
    // is positive and they overlap; 5 apart gives 0, which does not count.
    return (ra + rb) * (ra + rb) - (b - a).SquaredLength() > 0.0f;
}

// The sphere map's camera-space normals: one array for the program's life,
// kept at the largest size asked for (freed at exit with the statics).
std::vector<C3DVector>& SphereMapScratch()
{
    // Every call shares this array and overwrites it, so two pipelines must not generate sphere
    // coordinates at the same time.
    static std::vector<C3DVector> scratch;
    return scratch;
}

// Maps a normal's x and y from -1..1 to 0..1: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1. Neither
// axis is flipped.
C2DVector SphereCoordinate(float x, float y) { return C2DVector((x + 1.0f) * 0.5f, (y + 1.0f) * 0.5f); }

} // namespace

// Keeps the masked flags published if they already are, and otherwise publishes the plain ones.
// GenerateTexCoords writes through the returned pointer, so a face it culls is culled in the array
// that faceFlagResult names.
u8* C3DPipeline::PublishedFaceFlags()
{
    if (faceFlagResult == maskedFaceFlags.data())
        return maskedFaceFlags.data();
    faceFlagResult = faceFlags.data();
    return faceFlags.data();
}

// Reads the face flags, so culling must have filled them first. Each stage leaves a pointer in
// texCoords0 or texCoords1, either to its source, uncopied, or to its generated buffer. The return
// value has bit 0 set for a result in stage 0 and bit 1 for stage 1.
u32 C3DPipeline::GenerateTexCoords(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode)
{
    // Has to come before the raw pointers to the flags and output buffers are taken, since a
    // buffer that grew later would leave them dangling.
    EnsureCapacity(mesh);
    return Timed(Timing(kTimingTexCoords), [&]() -> u32 {
        u8* codes = PublishedFaceFlags();
        const u32 faces = mesh.faceCount;
        const size_t corners = 3 * size_t(faces);
        // The mesh's own coordinates count only when they cover every corner.
        const C2DVector* own =
            (mesh.flags & kMeshOwnTexCoords) && mesh.texCoords.size() >= corners ? mesh.texCoords.data() : nullptr;
        u32 bits = 0;
        for (u32 s = 0; s < 2; ++s)
        {
            // Coordinates set explicitly for the stage win over the mesh's own; with neither,
            // source is null.
            const C2DVector* source = texCoordSources[s] ? texCoordSources[s] : own;
            C2DVector* out = generatedTexCoords[s].data();
            const C2DVector* result = nullptr;
            switch (texCoordModes[s])
            {
            case kTexSource:
                result = source;
                break;
            case kTexSphereMap:
                if (mode & kModeCameraSpace)
                {
                    // The loop below reads vertexNormals, so this call must precede it. An index
                    // past the normal count falls back to a default normal instead of reading
                    // beyond the array.
                    ComputeVertexNormalsByPath(mesh);
                    for (u32 f = 0; f < faces; ++f)
                        if (!(codes[f] & kOutcodeOutside))
                            for (u32 k = 0; k < 3; ++k)
                            {
                                const u16 i = mesh.cornerNormals[3 * size_t(f) + k];
                                const C3DNormal n = i < mesh.normalCount ? vertexNormals[i] : C3DNormal{};
                                out[3 * size_t(f) + k] = SphereCoordinate(n.x, n.y);
                            }
                }
                else
                {
                    C3DViewTransform view;
                    // Only the rotation is asked for, because normals are directions and must not
                    // be moved by the camera's position.
                    ComputeViewTransform(&view, &camera.frame, &frame, kViewRotation);
                    std::vector<C3DVector>& scratch = SphereMapScratch();
                    // The array never shrinks, so entries past this mesh's vertex count may be
                    // left from a larger mesh. That is why the loop below tests each index against
                    // outputVertexCount and not against the array's size.
                    if (scratch.size() < mesh.outputVertexCount)
                        scratch.resize(mesh.outputVertexCount);
                    for (u32 i = 0; i < mesh.outputVertexCount; ++i)
                    {
                        const C3DVector n = i < mesh.normals.size() ? mesh.normals[i].v : C3DVector();
                        view.rotation.Transform(&scratch[i], &n);
                    }
                    for (u32 f = 0; f < faces; ++f)
                        if (!(codes[f] & kOutcodeOutside))
                            for (u32 k = 0; k < 3; ++k)
                            {
                                const u16 v = mesh.colourIndices[3 * size_t(f) + k];
                                const C3DVector n = v < mesh.outputVertexCount ? scratch[v] : C3DVector();
                                out[3 * size_t(f) + k] = SphereCoordinate(n.x, n.y);
                            }
                }
                result = out;
                break;
            case kTexScaleOffset:
            {
                // Nothing to scale without a source: the stage has no result.
                if (!source)
                    break;
                // A u of 0.5 with scale 2 and offset 0.25 becomes 1.25.
                const C2DVector scale = texScales[s], offset = texOffsets[s];
                for (u32 f = 0; f < faces; ++f)
                    if (!(codes[f] & kOutcodeOutside))
                        for (size_t i = 3 * size_t(f); i < 3 * size_t(f) + 3; ++i)
                            out[i] = C2DVector(source[i].u * scale.u + offset.u, source[i].v * scale.v + offset.v);
                result = out;
                break;
            }
            case kTexLightSpot:
            {
                // Set before the early exits, so the stage reports its bit even when there is no
                // light or the light is out of reach; clipAndCode then carries the rejection.
                result = out;
                const float R = texScales[s].u;
                if (lights.empty())
                {
                    clipAndCode = kOutcodePlanes;
                    break;
                }
                // Both world transforms must be current before the light's world position is
                // brought into the mesh's frame.
                frame.UpdateWorldTransform();
                lights[0]->frame.UpdateWorldTransform();
                // With the light in mesh space, the face planes and positions can be used
                // untransformed.
                const C3DVector L = WorldPointInFrame(frame, lights[0]->frame.worldPosition);
                // A coarse test with twice the spot radius: for R = 2 and a mesh radius of 5, the
                // light must be nearer than 9 to the mesh's centre.
                if (!SpheresOverlapLocal(L, 2.0f * R, mesh.header.centre, mesh.header.radius))
                {
                    clipAndCode = kOutcodePlanes;
                    break;
                }
                const C2DVector offset = texOffsets[s];
                for (u32 f = 0; f < faces; ++f)
                {
                    if (codes[f] & kOutcodeOutside)
                        continue;
                    const C3DMeshPlane& plane = mesh.facePlanes[f];
                    const C3DVector N(plane.nx, plane.ny, plane.nz);
                    // For a unit normal, delta is the light's signed distance from the face's
                    // plane, and the light's sphere cuts that plane in a circle of radius sqrt(R²
                    // - delta²). R = 5 and delta = 3 give rest = 16 and r = 4.
                    const float delta = DotProduct(N, L) - plane.d;
                    const float rest = R * R - delta * delta;
                    // A face at the sphere's edge or beyond is not lit by the
                    // spot; neither is one whose circle has shrunk to a point
                    // (r = 0 would scale the spot to infinity).
                    const float r = std::fabs(delta) >= R || !(rest > 0.0f) ? 0.0f : FastSqrt(rest);
                    if (!(r > 0.0f))
                    {
                        // Goes into the published flags, so the face counts as culled from here
                        // on; if this is stage 0, stage 1 skips it too.
                        codes[f] = kOutcodeOutside;
                        continue;
                    }
                    // Scales the circle's radius to half a texture unit: r = 4 gives k = 0.125,
                    // and a corner 4 away along T lands 0.5 from the offset. An offset of 0.5
                    // therefore fits the circle into 0..1.
                    const float k = 0.5f / r;
                    const u16* idx = &mesh.indices[3 * size_t(f)];
                    const C3DVector edge = mesh.positions[idx[1]] - mesh.positions[idx[0]];
                    const C3DVector T = edge * FastInvSqrt(edge.SquaredLength());
                    const C3DVector B = CrossProduct3(T, N);
                    // The foot of the perpendicular from the light to the plane is the circle's
                    // centre, and corners are measured from it along T and B.
                    const C3DVector Q = L - N * delta;
                    for (u32 c = 0; c < 3; ++c)
                    {
                        const C3DVector D = mesh.positions[idx[c]] - Q;
                        out[3 * size_t(f) + c] =
                            C2DVector(offset.u + k * DotProduct(D, T), offset.v + k * DotProduct(D, B));
                    }
                }
                break;
            }
            case kTexFacePlanar:
                for (u32 f = 0; f < faces; ++f)
                {
                    if (codes[f] & kOutcodeOutside)
                        continue;
                    const C3DMeshPlane& plane = mesh.facePlanes[f];
                    const C3DVector N(plane.nx, plane.ny, plane.nz);
                    // T is perpendicular to N, but vanishes when N points along z, hence the
                    // second try. N = (0, 0, 1) gives T = (-1, 0, 0) and B = (0, -1, 0), so the
                    // point (250, 500, 0) gets (-1, -2): one texture repeat per 250 units.
                    C3DVector T(N.y, -N.x, 0.0f);
                    if (T.SquaredLength() < 0.001f)
                        T = C3DVector(-N.z, 0.0f, N.x);
                    if (T.SquaredLength() < 0.001f)
                        T = C3DVector(0.0f, N.z, -N.y);
                    const C3DVector B = CrossProduct3(N, T);
                    const u16* idx = &mesh.indices[3 * size_t(f)];
                    for (u32 c = 0; c < 3; ++c)
                    {
                        const C3DVector& P = mesh.positions[idx[c]];
                        out[3 * size_t(f) + c] = C2DVector(0.004f * DotProduct(P, T), 0.004f * DotProduct(P, B));
                    }
                }
                result = out;
                break;
            default:
                break;
            }
            (s == 0 ? texCoords0 : texCoords1) = result;
            if (result)
                bits |= 1u << s;
        }
        return bits;
    });
}
