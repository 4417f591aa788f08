// Vertex lighting: the light records, smooth vertex normals, and the diffuse
// and specular passes over the render vertices. The passes have a four-lane
// SSE form with the reference's results; the vertex normals have processor
// forms of their own.
#include "graphics/FastSqrt.h"
#include "graphics/Frame.h"
#include "platform/Processor.h"
#include "raster/GeometryKernels.h"
#include "render3d/3DPipeline.h"
#include "render3d/3DPipelineStages.h"
#include "render3d/Material.h"
#include "assets3d/3DLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

using namespace PipelineStages;

namespace
{

// Vertex codes that select a render vertex for the diffuse pass: used, near,
// far.
constexpr u8 kDiffuseCodes = 0xB0;

// A packed input colour 0xAARRGGBB on the byte scale.
C3DColor UnpackByteColour(u32 x)
{
    // The channels stay on 0 to 255 to match the light colours, which RecordOf scales by 255, so
    // the two can be summed directly. 0xFF804020 gives r 128, g 64, b 32 and a 255.
    return C3DColor(float((x >> 16) & 0xFF), float((x >> 8) & 0xFF), float(x & 0xFF), float(x >> 24));
}

// The record's base from a light: colours on the byte scale, constants, cone.
C3DLightRecord RecordOf(const C3DLight& light)
{
    // Position, direction and the range constants are left for PrepareLights, since they depend on
    // the working space and the attenuation bits.
    C3DLightRecord r;
    r.flags = light.type;
    r.ambient = light.colour0.Scale(255.0f);
    r.diffuse = light.colour1.Scale(255.0f);
    r.specular = light.colour2.Scale(255.0f);
    r.exponent = light.factor;
    r.coneCosine = light.cosAngle;
    return r;
}

// Turns the ranges of a kLightRange light into the reciprocals that AccumulateLight multiplies by;
// other lights are left as they are. It overwrites c2 for points and the exponent for spots, so it
// has to run after both have been filled in.
void AdjustRange(C3DLightRecord& r, const C3DLight& light)
{
    if (!(r.flags & kLightRange))
        return;
    r.c0 = light.range0;
    r.c1 = light.range1;
    r.c2 = light.range2;
    // With c0 10 and c1 30, c2 becomes 0.05, one over the width of the fade. If c0 equals c1 the
    // reciprocal is infinite but goes unread, as no distance is both above c0 and below c1.
    if (r.flags & kLightPoint)
        r.c2 = 1.0f / (r.c1 - r.c0);
    else if (r.flags & kLightSpot)
    {
        // For a ranged spot the exponent stops being a power and becomes the slope of the ramp
        // between the outer cosine, coneCosine, and the inner one, c2. Cosines 0.5 and 0.9 give
        // 2.5.
        r.exponent = 1.0f / (r.c2 - r.coneCosine);
        r.k = 1.0f / r.c1;
    }
}

// The three-term distance falloff of keys 0x1008/0x1010 and their kin: d
// times ((c2 d + c1) d + c0), or without the linear term for 0x5000.
float FalloffTimesDistance(const C3DLightRecord& r, u32 attenuation, float d)
{
    // The extra factor d is there for the caller, whose dot product with the unnormalised L is d
    // times the cosine. One division by this result then both normalises it and applies the
    // falloff.
    if (attenuation == 0x5000)
        return (r.c2 * d * d + r.c0) * d;
    // With c0 1, c1 0.5, c2 0.25 and d 2 this is ((0.5 + 0.5) x 2 + 1) x 2 = 6, a falloff of 3
    // times the distance.
    return ((r.c2 * d + r.c1) * d + r.c0) * d;
}

// The group materials' render-vertex ranges, numbered group after group.
template <class Body> void ForEachGroup(const C3DMesh& mesh, const std::vector<const CMaterial*>& materials,
                                        Body&& body)
{
    // The groups hold no start index of their own; each begins where the counts before it end.
    u32 first = 0;
    const size_t groups = std::min<size_t>(mesh.materialSlotCount, mesh.materialOutputCounts.size());
    for (size_t g = 0; g < groups && first < mesh.outputVertexCount; ++g)
    {
        // Holds the last range inside the mesh: with 10 output vertices and counts of 6 and 8 the
        // ranges are 0 to 6 and 6 to 10, the end being exclusive.
        const u32 count = std::min<u32>(mesh.materialOutputCounts[g], mesh.outputVertexCount - first);
        const CMaterial* material = g < materials.size() ? materials[g] : nullptr;
        // A group without a material is passed over, so the vertices in its range keep whatever
        // colours the arrays already held.
        if (material)
            body(*material, first, first + count);
        // Advances for a skipped group too; otherwise the later groups would light the wrong
        // vertices.
        first += count;
    }
}

} // namespace

// Adds one light's diffuse term to c. P and N must be in the space PrepareLights built the record
// for, and r.diffuseProduct must already hold the current material's product. A test that fails
// returns at once and leaves c untouched.
void AccumulateLight(C3DColor& c, const C3DLightRecord& r, const C3DVector& P, const C3DVector& N)
{
    const C3DVector L = r.position - P;
    const float LL = L.SquaredLength();
    // The mask drops the bits that do not matter to the diffuse term, so a light of type 0x108 is
    // handled as 0x8. What remains must match a case exactly.
    const u32 key = r.flags & 0x2000707F;
    float f;
    switch (key)
    {
    case 0x2:
    case 0x4:
    {
        const float nd = DotProduct(N, r.direction);
        // Written as a negated greater-than so that a dot product that is not a number returns as
        // well; a plain less-or-equal test would let it through into the colour.
        if (!(nd > 0.0f))
            return;
        f = nd;
        break;
    }
    case 0x3004:
    case 0x5004:
    case 0x7004:
    {
        const float nd = DotProduct(N, r.direction);
        if (!(nd > 0.0f))
            return;
        // The direction is one per mesh but the distance is measured per vertex. Constants 1, 0.5
        // and 0.25 at distance 2 give 1 + 1 + 1, a third of the light. AccumulateLight4 also takes
        // the exact root here, so swapping in FastSqrt on one side would make the paths differ.
        f = nd / (r.c0 + r.c1 * std::sqrt(LL) + r.c2 * LL);
        break;
    }
    case 0x8:
    {
        const float nl = DotProduct(N, L);
        if (!(nl > 0.0f))
            return;
        // L is not normalised, so nl is the cosine times the distance and the division leaves the
        // cosine: N (0, 0, 1) and L (0, 0, 4) give 4 over about 4. A vertex at the light itself
        // has nl 0 and has returned before the division.
        f = nl / FastSqrt(LL);
        break;
    }
    case 0x10:
    {
        const float nl = DotProduct(N, L);
        if (!(nl > 0.0f))
            return;
        const float d = FastSqrt(LL);
        // The cosine between the spot's axis and the line to the light. The axis therefore has to
        // point from the lit side toward the light, as L does.
        const float s = DotProduct(r.direction, L) / d;
        if (!(s > r.coneCosine))
            return;
        f = std::pow(s, r.exponent) * nl / d;
        break;
    }
    case 0x1008:
    case 0x3008:
    case 0x5008:
    case 0x7008:
    case 0x1010:
    case 0x3010:
    case 0x5010:
    case 0x7010:
    {
        const float nl = DotProduct(N, L);
        if (!(nl > 0.0f))
            return;
        float cone = 1.0f;
        if (key & kLightSpot)
        {
            // The attenuated spot's cone test takes the unnormalised
            // product, as stored scenes were lit with it.
            const float s = DotProduct(r.direction, L);
            if (!(s > r.coneCosine))
                return;
            cone = std::pow(s, r.exponent);
        }
        // The falloff already contains the distance, so nl is normalised by the same division. For
        // a point light cone stays 1, which leaves nl exact and lets the four-lane form omit it.
        f = cone * nl / FalloffTimesDistance(r, key & kLightAttenuation, FastSqrt(LL));
        break;
    }
    case kLightRange | kLightPoint:
    case kLightRange | kLightSpot:
    {
        const float d = FastSqrt(LL);
        // At or beyond c1 the light adds nothing, for points and spots alike.
        if (!(d < r.c1))
            return;
        const float nl = DotProduct(N, L);
        if (!(nl > 0.0f))
            return;
        f = nl / d;
        if (key & kLightPoint)
        {
            // Full inside c0, a smooth step down to 0 at c1.
            if (d > r.c0)
            {
                // t runs from 0 at c0 to 1 at c1. With c0 10, c1 30 and d 20 it is 0.5, and the
                // factor is 1 - (3 - 1) x 0.25 = 0.5.
                const float t = (d - r.c0) * r.c2;
                f *= 1.0f - (3.0f - 2.0f * t) * t * t;
            }
            break;
        }
        const float s = DotProduct(r.direction, L * (1.0f / d));
        if (!(s > r.coneCosine))
            return;
        // A straight fall with distance, 1 at the light and 0 at c1, as k is 1 / c1.
        const float edge = 1.0f - d * r.k;
        // Inside the inner cosine c2 the ramp is left out; between the two cosines it rises from 0
        // to 1. With coneCosine 0.5 and c2 0.9, s 0.7 gives (0.7 - 0.5) x 2.5 = 0.5.
        f = s > r.c2 ? f * s * edge : f * ((s - r.coneCosine) * r.exponent) * s * edge;
        break;
    }
    default:
        return; // attenuated directional keys, and every other key
    }
    c += r.diffuseProduct.Scale(f);
}

// Adds one light's highlight by the half-vector rule: the normal against the unit vector halfway
// between the directions to the light and to the eye, raised to power. E, P and N share the
// record's space, and r.specularProduct must be set for the current material first.
void AccumulateSpecular(C3DColor& c, const C3DLightRecord& r, const C3DVector& E, const C3DVector& P,
                        const C3DVector& N, float power)
{
    // The bits for the kind of light are not in this mask, so every light that gets past the test
    // is treated as a point at r.position, with no cone or range limit.
    const u32 key = r.flags & 0x7100;
    if (key != 0x100 && key != 0x1100 && key != 0x3100 && key != 0x5100 && key != 0x7100)
        return;
    const C3DVector toLight = r.position - P;
    const C3DVector l = toLight * FastInvSqrt(toLight.SquaredLength());
    // A vertex facing away from the light gets no highlight, even where the half vector would
    // still give a positive product.
    if (!(DotProduct(N, l) > 0.0f))
        return;
    float attenuation = 1.0f;
    C3DVector h;
    if (key == 0x100)
    {
        const C3DVector toEye = E - P;
        const C3DVector v = toEye * FastInvSqrt(toEye.SquaredLength());
        const C3DVector half = l + v;
        h = half * FastInvSqrt(half.SquaredLength());
    }
    else
    {
        h = NormalizeFast(NormalizeFast(E - P) + l);
        const float DD = toLight.SquaredLength();
        float a = 0.0f;
        if (r.flags & 0x1000)
            a += r.c0;
        if (r.flags & 0x3000)
            a += r.c1 * std::sqrt(DD);
        if (r.flags & 0x5000)
            a += r.c2 * DD;
        // A sum of 0 leaves the attenuation at 1 instead of dividing by zero.
        if (a != 0.0f)
            attenuation = 1.0f / a;
    }
    const float nh = DotProduct(N, h);
    // Also keeps negative bases away from pow, which gives not a number for them when the power is
    // not whole.
    if (!(nh > 0.0f))
        return;
    c += r.specularProduct.Scale(std::pow(nh, power) * attenuation);
}

// Rebuilds the light records in the space the passes will work in: the camera's when
// kModeCameraSpace is set, the mesh's own otherwise. It has to run before LightVertices and
// LightSpecular with the same mode, since they read positions and normals in the space that mode
// names.
void C3DPipeline::PrepareLights(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode)
{
    lightRecordCount = 0;
    // The vector grows but does not shrink, so entries from lightRecordCount on may be left from
    // an earlier mesh and must not be read.
    if (lightRecords.size() < lights.size())
        lightRecords.resize(lights.size());
    if (mode & kModeCameraSpace)
    {
        const C3DFrame& view = camera.frame;
        view.UpdateWorldTransform();
        C3DVector meshPosition;
        // The mesh's place in camera space, needed below for lights whose direction is taken from
        // the mesh toward the light.
        frame.GetPosition(&meshPosition, &view);
        // Every light, disabled or not.
        for (const C3DLight* light : lights)
        {
            C3DLightRecord r = RecordOf(*light);
            r.c0 = light->range0;
            r.c1 = light->range1;
            r.c2 = light->range2;
            // Comes after the plain copies: the other way round, range2 would overwrite the
            // reciprocal that a ranged point light needs in c2.
            AdjustRange(r, *light);
            light->frame.UpdateWorldTransform();
            // The toward-light direction needs the position too, whatever the
            // attenuation: without it the direction would point at the camera.
            if (r.flags & (0x7018 | kLightToward))
                r.position = WorldPointInFrame(view, light->frame.worldPosition);
            if (r.flags & (kLightDirectional | kLightSpot))
                r.direction = LightAxisInFrame(light->frame, view);
            // Follows the axis assignment so that it wins when both bits are set. The direction is
            // worked out once from the mesh's position and then serves all its vertices.
            if (r.flags & kLightToward)
                r.direction = NormalizeFast(r.position - meshPosition);
            lightRecords[lightRecordCount++] = r;
        }
        return;
    }
    frame.UpdateWorldTransform();
    for (const C3DLight* light : lights)
    {
        if (light->type & kLightDisabled)
            continue;
        C3DLightRecord r = RecordOf(*light);
        light->frame.UpdateWorldTransform();
        // Stored for every light in this branch, because the specular pass uses the position
        // whatever the kind of light.
        r.position = WorldPointInFrame(frame, light->frame.worldPosition);
        if (r.flags & (kLightDirectional | kLightSpot))
            r.direction = LightAxisInFrame(light->frame, frame);
        if (r.flags & kLightToward)
        {
            // The direction is taken from the centre in the mesh header, where the camera-space
            // branch above takes it from the frame's position.
            const C3DVector toLight = r.position - mesh.header.centre;
            r.direction = toLight * FastInvSqrt(toLight.SquaredLength());
        }
        const u32 attenuation = r.flags & kLightAttenuation;
        if (attenuation == 0x1000)
        {
            // Constant attenuation folds into the colour.
            r.diffuse = r.diffuse.Scale(1.0f / light->range0);
            // With the bits gone, a 0x1008 light reaches the plain 0x8 case and skips the falloff
            // polynomial. A range0 of 2 has by then halved its diffuse colour.
            r.flags &= ~kLightAttenuation;
        }
        else if (attenuation != 0)
        {
            r.c0 = light->range0;
            r.c1 = light->range1;
            r.c2 = light->range2;
        }
        AdjustRange(r, *light);
        // Disabled lights leave no gap, so a record's index here need not be its light's index in
        // lights.
        lightRecords[lightRecordCount++] = r;
    }
}

// The reference form: each corner adds its face's unit normal to the normal it names, and the sums
// are then normalised, so a large face weighs no more than a small one. It reads faceNormals,
// faceFlags and vertexFlags, which must already be filled for this mesh.
void C3DPipeline::ComputeVertexNormals(const C3DMesh& mesh)
{
    if (vertexNormals.size() < mesh.normalCount)
        vertexNormals.resize(mesh.normalCount);
    // The loop below adds to these entries, so sums from an earlier mesh have to be cleared first.
    std::fill_n(vertexNormals.begin(), mesh.normalCount, C3DNormal{});
    // Held to the length of the corner list, and the loop takes whole faces: three faces with
    // eight corner entries give two faces.
    const size_t corners = std::min<size_t>(3 * size_t(mesh.faceCount), mesh.cornerNormals.size());
    for (u32 f = 0; 3 * size_t(f) + 3 <= corners; ++f)
    {
        const C3DNormal& n = faceNormals[f];
        const C3DVector plane(n.x, n.y, n.z);
        const C3DVector u = plane * FastInvSqrt(plane.SquaredLength());
        const bool drawn = !(faceFlags[f] & kOutcodeOutside);
        for (u32 k = 0; k < 3; ++k)
        {
            // A culled face lends its normal only to corners that a drawn
            // face uses.
            if (!drawn && !(vertexFlags[mesh.indices[3 * size_t(f) + k]] & kOutcodeUsed))
                continue;
            // Corners name normals separately from positions, so one position can carry several
            // normals across a hard edge.
            const u16 index = mesh.cornerNormals[3 * size_t(f) + k];
            // An index outside the normal array, such as a sentinel, adds nothing.
            if (index >= mesh.normalCount)
                continue;
            C3DNormal& e = vertexNormals[index];
            e.x += u.x;
            e.y += u.y;
            e.z += u.z;
            // Marks the entries that received a normal; unmarked ones are passed over below and
            // stay zero.
            e.marker = 1;
        }
    }
    for (u32 i = 0; i < mesh.normalCount; ++i)
    {
        C3DNormal& e = vertexNormals[i];
        if (e.marker != 1)
            continue;
        const float k = FastInvSqrt(e.x * e.x + e.y * e.y + e.z * e.z);
        e.x *= k;
        e.y *= k;
        e.z *= k;
    }
}

namespace
{

using NormalsKernel = void (*)(const u16*, const CNormalRecord*, const u8*, const u16*, u32, const u8*,
                               CNormalRecord*);

// The kernels run until the corner list's sentinel and trust its indices: a
// mesh whose list does not end at its face count, or names a normal past its
// count, runs the reference instead.
bool KernelCanRun(const C3DMesh& mesh)
{
    // Two faces need at least seven corner entries, the seventh being the sentinel. The index list
    // is checked as well, because the kernel is handed it without a length.
    const size_t end = 3 * size_t(mesh.faceCount);
    if (mesh.cornerNormals.size() <= end || mesh.cornerNormals[end] != kIndexSentinel ||
        mesh.indices.size() < end)
        return false;
    return std::all_of(mesh.cornerNormals.begin(), mesh.cornerNormals.begin() + end,
                       [&](u16 i) { return i < mesh.normalCount; });
}

} // namespace

// Gives the three processor forms one shared route: check the mesh, size and clear the output,
// then run the kernel. A mesh the kernel cannot take gets the same output array filled by the
// reference.
static void RunNormalsKernel(C3DPipeline& p, const C3DMesh& mesh, NormalsKernel kernel)
{
    if (!KernelCanRun(mesh))
    {
        p.ComputeVertexNormals(mesh);
        return;
    }
    if (p.vertexNormals.size() < mesh.normalCount)
        p.vertexNormals.resize(mesh.normalCount);
    std::fill_n(p.vertexNormals.begin(), mesh.normalCount, C3DNormal{});
    // The casts rely on CNormalRecord and C3DNormal having the same layout; a field added to
    // either has to be added to both.
    kernel(mesh.cornerNormals.data(), reinterpret_cast<const CNormalRecord*>(p.faceNormals.data()),
           p.faceFlags.data(), mesh.indices.data(), mesh.normalCount, p.vertexFlags.data(),
           reinterpret_cast<CNormalRecord*>(p.vertexNormals.data()));
}

void C3DPipeline::ComputeVertexNormalsSSE(const C3DMesh& mesh)
{
    RunNormalsKernel(*this, mesh, AccumulateVertexNormalsSSE);
}

void C3DPipeline::ComputeVertexNormalsCMOV(const C3DMesh& mesh)
{
    RunNormalsKernel(*this, mesh, AccumulateVertexNormalsCMOV);
}

void C3DPipeline::ComputeVertexNormals3DNow(const C3DMesh& mesh)
{
    RunNormalsKernel(*this, mesh, AccumulateVertexNormals3DNow);
}

// The entry the lighting passes use. The returns inside the switch leave the lambda and not this
// method, so the timing wrapper still gets control back.
void C3DPipeline::ComputeVertexNormalsByPath(const C3DMesh& mesh)
{
    Timed(Timing(kTimingVertexNormals), [&] {
        switch (SelectPipelinePath(ProcessorFeatures))
        {
        case EPipelinePath::SSE:
            ComputeVertexNormalsSSE(mesh);
            return;
        case EPipelinePath::ThreeDNow:
            ComputeVertexNormals3DNow(mesh);
            return;
        case EPipelinePath::CMOV:
            ComputeVertexNormalsCMOV(mesh);
            return;
        case EPipelinePath::Reference:
            ComputeVertexNormals(mesh);
            return;
        }
    });
}

namespace
{

// A render vertex's position and normal in the working space.
struct CVertexSource
{
    // Held by reference, so the mesh and the pipeline have to outlive this object; both passes
    // build it on their own stack.
    const C3DMesh& mesh;
    const C3DPipeline& pipeline;
    bool cameraSpace;

    C3DVector Position(u16 index) const
    {
        // The index is not checked here, so it must be valid for viewPositions or mesh.positions,
        // whichever the mode picks.
        if (cameraSpace)
        {
            const C3DViewPosition& p = pipeline.viewPositions[index];
            return C3DVector(p.x, p.y, p.z);
        }
        return mesh.positions[index];
    }
    C3DVector Normal(u16 index) const
    {
        if (cameraSpace)
        {
            // These are the normals ComputeVertexNormalsByPath has just built, so that call has to
            // come before the first read in camera space.
            const C3DNormal& n = pipeline.vertexNormals[index];
            return C3DVector(n.x, n.y, n.z);
        }
        // An index without a stored normal gives a zero vector, whose dot products are 0, so such
        // a vertex gets no directed light.
        return index < mesh.normals.size() ? mesh.normals[index].v : C3DVector();
    }
};

} // namespace

namespace
{

// Four render vertices at a time on the SSE path. Every lane takes the
// reference's operations in the reference's order (the build never contracts
// to fused multiply-adds), so each lane's colour is the reference's bit for
// bit; keys without a four-lane form run the reference per lane.

struct CVec4
{
    // One register per component, with lane k belonging to vertex k of the block.
    __m128 x, y, z;
};

inline __m128 Dot4(const CVec4& a, const CVec4& b)
{
    // The sum is taken as (x + y) + z. Another grouping could round differently and break the
    // bit-for-bit match with the one-vertex path.
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline __m128 Dot4(const CVec4& a, const C3DVector& b)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, _mm_set1_ps(b.x)), _mm_mul_ps(a.y, _mm_set1_ps(b.y))),
                      _mm_mul_ps(a.z, _mm_set1_ps(b.z)));
}
inline CVec4 From4(const C3DVector& a, const CVec4& b)
{
    return {_mm_sub_ps(_mm_set1_ps(a.x), b.x), _mm_sub_ps(_mm_set1_ps(a.y), b.y), _mm_sub_ps(_mm_set1_ps(a.z), b.z)};
}
inline CVec4 Scaled4(const CVec4& a, __m128 k) { return {_mm_mul_ps(a.x, k), _mm_mul_ps(a.y, k), _mm_mul_ps(a.z, k)}; }
inline CVec4 Sum4(const CVec4& a, const CVec4& b)
{
    return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline __m128 Select4(__m128 mask, __m128 yes, __m128 no)
{
    // The mask lanes must be all ones or all zeros, as the compare instructions give them;
    // anything else would mix the bits of both values.
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// The 16-bit table entries of four table indices, shifted into the mantissa.
inline __m128i TableMantissas4(const u16* table, __m128i bits)
{
    // The indices fit the low halves of the lanes: read them as words and
    // put the entries back in the same halves.
    const __m128i index = _mm_and_si128(_mm_srli_epi32(bits, 12), _mm_set1_epi32(0xFFF));
    // The twelve index bits are the lowest exponent bit and the top eleven of the mantissa. The
    // exponent bit is included because odd and even exponents need different root mantissas.
    __m128i entries = _mm_cvtsi32_si128(table[_mm_extract_epi16(index, 0)]);
    entries = _mm_insert_epi16(entries, table[_mm_extract_epi16(index, 2)], 2);
    entries = _mm_insert_epi16(entries, table[_mm_extract_epi16(index, 4)], 4);
    entries = _mm_insert_epi16(entries, table[_mm_extract_epi16(index, 6)], 6);
    // Moves a 16-bit entry to bits 7 to 22, the top of the 23-bit mantissa.
    return _mm_slli_epi32(entries, 7);
}

// FastSqrt and FastInvSqrt, lane by lane.
inline __m128 FastSqrt4(__m128 x)
{
    const __m128i b = _mm_castps_si128(x);
    // Halves the biased exponent: for 4.0, 0x40800000 + 0x3F800000 is 0x80000000, and half of that
    // is 0x40000000, the exponent of 2.0. The shift must be the logical one, as the sum can reach
    // the sign bit.
    const __m128i e = _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(b, _mm_set1_epi32(0x3F800000)), 1),
                                    _mm_set1_epi32(0x7F800000));
    const __m128 r = _mm_castsi128_ps(_mm_or_si128(e, TableMantissas4(SqrtTable, b)));
    // Without this, an input of 0 would come out as a small non-zero number built from the halved
    // exponent and a table entry.
    return _mm_andnot_ps(_mm_cmpeq_ps(x, _mm_setzero_ps()), r);
}
inline __m128 FastInvSqrt4(__m128 x)
{
    const __m128i b = _mm_castps_si128(x);
    // Halves the exponent and negates it. For 2.0 the field is 128, so 0x5F000000 - 0x20000000
    // gives 0x3F000000, the range from 0.5 up to 1 in which 1/sqrt(2) lies.
    const __m128i e = _mm_and_si128(_mm_sub_epi32(_mm_set1_epi32(0x5F000000), _mm_slli_epi32(_mm_srli_epi32(b, 23), 22)),
                                    _mm_set1_epi32(int(0xFF800000u)));
    const __m128 r = _mm_castsi128_ps(_mm_or_si128(e, TableMantissas4(InvSqrtTable, b)));
    // An input of 0 gives 0 and not infinity, so a zero vector scaled by the result stays zero.
    return _mm_andnot_ps(_mm_cmpeq_ps(x, _mm_setzero_ps()), r);
}

// PackChannel on four lanes: truncated into 0..255, not a number 0.
inline __m128i PackChannel4(__m128 x)
{
    const __m128 positive = _mm_cmpgt_ps(x, _mm_setzero_ps());
    // The limit comes before the conversion because a float too large for an integer would convert
    // to 0x80000000. For not a number the minimum gives 255, which the mask then clears. 300 gives
    // 255, 127.9 gives 127 and -3 gives 0.
    const __m128i n = _mm_cvttps_epi32(_mm_min_ps(x, _mm_set1_ps(255.0f)));
    return _mm_and_si128(n, _mm_castps_si128(positive));
}

struct CColour4
{
    // One register per channel, on the byte scale until Pack.
    __m128 r, g, b, a;

    // this + c × f in the lanes of mask. With every channel of c finite,
    // c × 0 adds a zero to the other lanes, which packs as they would.
    void AddScaled(const C3DColor& c, __m128 f, __m128 mask)
    {
        if (std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a))
        {
            // Clearing the bits of f also removes an infinity or not a number that a division left
            // in a rejected lane.
            const __m128 g0 = _mm_and_ps(mask, f);
            r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(c.r), g0));
            g = _mm_add_ps(g, _mm_mul_ps(_mm_set1_ps(c.g), g0));
            b = _mm_add_ps(b, _mm_mul_ps(_mm_set1_ps(c.b), g0));
            a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(c.a), g0));
            return;
        }
        // An infinite channel times 0 would be not a number, so here the rejected lanes keep their
        // old value by selection.
        r = Select4(mask, _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(c.r), f)), r);
        g = Select4(mask, _mm_add_ps(g, _mm_mul_ps(_mm_set1_ps(c.g), f)), g);
        b = Select4(mask, _mm_add_ps(b, _mm_mul_ps(_mm_set1_ps(c.b), f)), b);
        a = Select4(mask, _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(c.a), f)), a);
    }
    void Pack(u32* out) const
    {
        // Every channel is already within 0 to 255, so the shifted bytes cannot overlap. The word
        // is 0xAARRGGBB, the order UnpackByteColour reads.
        const __m128i word = _mm_or_si128(
            _mm_or_si128(_mm_slli_epi32(PackChannel4(a), 24), _mm_slli_epi32(PackChannel4(r), 16)),
            _mm_or_si128(_mm_slli_epi32(PackChannel4(g), 8), PackChannel4(b)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), word);
    }
    C3DColor Lane(int k) const
    {
        alignas(16) float lanes[4][4];
        _mm_store_ps(lanes[0], r);
        _mm_store_ps(lanes[1], g);
        _mm_store_ps(lanes[2], b);
        _mm_store_ps(lanes[3], a);
        return C3DColor(lanes[0][k], lanes[1][k], lanes[2][k], lanes[3][k]);
    }
    void SetLanes(const C3DColor (&c)[4])
    {
        r = _mm_setr_ps(c[0].r, c[1].r, c[2].r, c[3].r);
        g = _mm_setr_ps(c[0].g, c[1].g, c[2].g, c[3].g);
        b = _mm_setr_ps(c[0].b, c[1].b, c[2].b, c[3].b);
        a = _mm_setr_ps(c[0].a, c[1].a, c[2].a, c[3].a);
    }
};

// A block of up to four render vertices: positions and normals in the
// working space, lanes past the block's end repeat its last vertex.
struct CVertexBlock
{
    const CVertexSource& source;
    u16 position[4]{}, normal[4]{};
    CVec4 P{}, N{};
    int live = 0; // lanes whose vertex the pass writes, one bit each

    // Loads the block starting at v, where end is exclusive and greater than v. A lane is live
    // when its vertex's code has a bit of select. P and N are left stale when no lane is live, so
    // callers must test live first.
    void Load(const C3DMesh& mesh, const u8* codes, u8 select, u32 v, u32 end)
    {
        const bool whole = v + 4 <= end;
        if (whole)
        {
            // Without branches: the codes decide lane by lane.
            std::memcpy(position, &mesh.outputPositions[v], sizeof position);
            std::memcpy(normal, &mesh.outputNormals[v], sizeof normal);
            live = int((codes[position[0]] & select) != 0) | int((codes[position[1]] & select) != 0) << 1 |
                   int((codes[position[2]] & select) != 0) << 2 | int((codes[position[3]] & select) != 0) << 3;
        }
        else
        {
            live = 0;
            for (u32 k = 0; k < 4; ++k)
            {
                // With v 4 and end 6 the lanes take vertices 4, 5, 5 and 5, which keeps the reads
                // inside the group; just the first two can become live.
                const u32 w = std::min(v + k, end - 1);
                position[k] = mesh.outputPositions[w];
                normal[k] = mesh.outputNormals[w];
                if (v + k < end && (codes[position[k]] & select))
                    live |= 1 << k;
            }
        }
        if (!live)
            return;
        // LoadRun checks its bounds before it writes P or N, so a refusal simply falls through to
        // the lane-by-lane load.
        if (whole && Consecutive(position) && Consecutive(normal) && LoadRun(position[0], normal[0]))
            return;
        // Built in registers: four scalar stores read back as one vector
        // would stall on store forwarding.
        const C3DVector p0 = source.Position(position[0]), p1 = source.Position(position[1]),
                        p2 = source.Position(position[2]), p3 = source.Position(position[3]);
        const C3DVector n0 = source.Normal(normal[0]), n1 = source.Normal(normal[1]), n2 = source.Normal(normal[2]),
                        n3 = source.Normal(normal[3]);
        P = {_mm_setr_ps(p0.x, p1.x, p2.x, p3.x), _mm_setr_ps(p0.y, p1.y, p2.y, p3.y),
             _mm_setr_ps(p0.z, p1.z, p2.z, p3.z)};
        N = {_mm_setr_ps(n0.x, n1.x, n2.x, n3.x), _mm_setr_ps(n0.y, n1.y, n2.y, n3.y),
             _mm_setr_ps(n0.z, n1.z, n2.z, n3.z)};
    }
    static bool Consecutive(const u16 (&index)[4])
    {
        u64 word;
        std::memcpy(&word, index, sizeof word);
        // Compares four indices at once, with lane 0 in the lowest 16 bits: a run from 5 must read
        // 0x0008000700060005. A start above 0xFFFC is refused, because adding 3 would carry out of
        // its 16 bits.
        return index[0] <= 0xFFFC && word == u64(index[0]) * 0x0001000100010001u + 0x0003000200010000u;
    }
    // Four positions and normals from consecutive records, transposed in
    // registers; false where a record would lie past its array.
    bool LoadRun(u16 p, u16 n)
    {
        const C3DPipeline& pipeline = source.pipeline;
        const C3DMesh& mesh = source.mesh;
        __m128 r0, r1, r2, r3;
        if (source.cameraSpace)
        {
            // Both arrays are checked, since the position and the normal indices run independently
            // of each other.
            if (size_t(p) + 4 > pipeline.viewPositions.size() || size_t(n) + 4 > pipeline.vertexNormals.size())
                return false;
            const float* q = &pipeline.viewPositions[p].x;
            r0 = _mm_loadu_ps(q), r1 = _mm_loadu_ps(q + 4), r2 = _mm_loadu_ps(q + 8), r3 = _mm_loadu_ps(q + 12);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            // The records are read as four floats each; the transposed fourth column is not part
            // of the vector and is dropped.
            P = {r0, r1, r2};
            const float* m = &pipeline.vertexNormals[n].x;
            r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8), r3 = _mm_loadu_ps(m + 12);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            N = {r0, r1, r2};
            return true;
        }
        if (size_t(p) + 4 > mesh.positions.size() || size_t(n) + 4 > mesh.normals.size())
            return false;
        static_assert(sizeof(C3DVector) == 12 && sizeof(C3DMeshNormal) == 16);
        // x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3
        const float* q = &mesh.positions[p].x;
        // Four packed positions are exactly twelve floats, so the three loads end with the last
        // one and the bounds check above covers them.
        const __m128 a = _mm_loadu_ps(q), b = _mm_loadu_ps(q + 4), c = _mm_loadu_ps(q + 8);
        // The names give source register and lane: b2c1 holds lane 2 of b and lane 1 of c, each
        // twice, that is x2 x2 x3 x3. The final shuffles take one of each pair.
        const __m128 b2c1 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2));
        const __m128 a1b0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));
        const __m128 b3c2 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));
        const __m128 a2b1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2));
        const __m128 c0c3 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
        P = {_mm_shuffle_ps(a, b2c1, _MM_SHUFFLE(2, 0, 3, 0)), _mm_shuffle_ps(a1b0, b3c2, _MM_SHUFFLE(2, 0, 2, 0)),
             _mm_shuffle_ps(a2b1, c0c3, _MM_SHUFFLE(2, 0, 2, 0))};
        const float* m = &mesh.normals[n].v.x;
        r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8), r3 = _mm_loadu_ps(m + 12);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        N = {r0, r1, r2};
        return true;
    }
    void Store(const CColour4& c, u32* out, u32 v, u32 end) const
    {
        alignas(16) u32 words[4];
        c.Pack(words);
        // The whole block is written at once when every lane is live; otherwise vertices outside
        // the live set keep the words they had.
        if (live == 0xF && v + 4 <= end)
        {
            std::memcpy(out + v, words, sizeof words);
            return;
        }
        for (u32 k = 0; k < 4 && v + k < end; ++k)
            if (live & (1 << k))
                out[v + k] = words[k];
    }
};

// A light's term through the reference, lane by lane.
template <class Term> void PerLane(CColour4& c, const CVertexBlock& block, Term&& term)
{
    C3DColor lanes[4];
    for (int k = 0; k < 4; ++k)
    {
        // Lanes that are not live make the round trip too, so that SetLanes puts them back
        // unchanged.
        lanes[k] = c.Lane(k);
        if (block.live & (1 << k))
            term(lanes[k], block.source.Position(block.position[k]), block.source.Normal(block.normal[k]));
    }
    c.SetLanes(lanes);
}

// The four-lane counterpart of AccumulateLight; a change to a formula or its order of operations
// there has to be repeated here. Where the reference returns early, this works out every lane and
// lets the mask drop the rejected ones.
void AccumulateLight4(CColour4& c, const C3DLightRecord& r, const CVertexBlock& block)
{
    const u32 key = r.flags & 0x2000707F;
    const __m128 zero = _mm_setzero_ps();
    switch (key)
    {
    case 0x2:
    case 0x4:
    {
        const __m128 nd = Dot4(block.N, r.direction);
        c.AddScaled(r.diffuseProduct, nd, _mm_cmpgt_ps(nd, zero));
        return;
    }
    case 0x3004:
    case 0x5004:
    case 0x7004:
    {
        const __m128 nd = Dot4(block.N, r.direction);
        const CVec4 L = From4(r.position, block.P);
        const __m128 LL = Dot4(L, L);
        const __m128 falloff = _mm_add_ps(_mm_add_ps(_mm_set1_ps(r.c0), _mm_mul_ps(_mm_set1_ps(r.c1), _mm_sqrt_ps(LL))),
                                          _mm_mul_ps(_mm_set1_ps(r.c2), LL));
        // A rejected lane may have divided by zero here; AddScaled masks that quotient away before
        // it reaches the colour.
        c.AddScaled(r.diffuseProduct, _mm_div_ps(nd, falloff), _mm_cmpgt_ps(nd, zero));
        return;
    }
    case 0x8:
    case 0x1008:
    case 0x3008:
    case 0x5008:
    case 0x7008:
    {
        const CVec4 L = From4(r.position, block.P);
        const __m128 LL = Dot4(L, L);
        const __m128 nl = Dot4(block.N, L);
        const __m128 d = FastSqrt4(LL);
        __m128 divisor = d;
        if (key != 0x8)
        {
            const __m128 c0 = _mm_set1_ps(r.c0), c2 = _mm_set1_ps(r.c2);
            // Grouped as FalloffTimesDistance groups it, with the same omission of the linear term
            // for 0x5000, so that the rounding agrees.
            const __m128 poly = (key & kLightAttenuation) == 0x5000
                                    ? _mm_add_ps(_mm_mul_ps(_mm_mul_ps(c2, d), d), c0)
                                    : _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c2, d), _mm_set1_ps(r.c1)), d), c0);
            divisor = _mm_mul_ps(poly, d);
        }
        c.AddScaled(r.diffuseProduct, _mm_div_ps(nl, divisor), _mm_cmpgt_ps(nl, zero));
        return;
    }
    default:
        PerLane(c, block, [&](C3DColor& lane, const C3DVector& P, const C3DVector& N) { AccumulateLight(lane, r, P, N); });
        return;
    }
}

// x^n for a whole exponent 1..15 by squaring in double: the runtime's powf
// agrees with it wherever the double lies far enough from a halfway point
// between two floats (checked over every float argument in [2^-8, 2) and
// every such exponent, with a margin); elsewhere, for other arguments and
// for other exponents, the runtime's pow answers. Round-to-nearest only.
constexpr float kPowLow = 1.0f / 256.0f, kPowHigh = 2.0f;
// A double has 29 more mantissa bits than a float. The band covers 2^22 steps on either side of
// the halfway point, so about one result in 64 goes to the slower pow if the low bits are spread
// evenly.
constexpr int kPowHalfwayBand = 1 << 22; // of the 2^29 steps below a float's last bit

// The exponent as a whole number 1..15 for Pow4, or 0.
int WholePower(float power)
{
    // The range test comes first, and is negated, so that not a number or a huge power is rejected
    // before the conversion to int. 8 gives 8, while 8.5 and 16 give 0.
    if (!(power >= 1.0f && power <= 15.0f) || power != float(int(power)))
        return 0;
    if ((_mm_getcsr() & 0x6000) != 0) // not round-to-nearest
        return 0;
    return int(power);
}

inline __m128d PowerOf(__m128d x, int n)
{
    __m128d r = _mm_set1_pd(1.0), p = x;
    for (;;)
    {
        // For n 10, binary 1010, the factors taken are x^2 and x^8. The exit comes before the next
        // squaring, so p is not squared beyond need.
        if (n & 1)
            r = _mm_mul_pd(r, p);
        n >>= 1;
        if (!n)
            return r;
        p = _mm_mul_pd(p, p);
    }
}

// The double's lanes within the band around a halfway point, as bits 0 and 1.
inline int NearHalfway(__m128d r)
{
    // The 29 bits lost in rounding to float, less 2^28, so that 0 is exactly halfway.
    const __m128i low = _mm_sub_epi32(_mm_and_si128(_mm_castpd_si128(r), _mm_set1_epi64x(0x1FFFFFFF)),
                                      _mm_set1_epi64x(1 << 28));
    const __m128i near = _mm_and_si128(_mm_cmpgt_epi32(low, _mm_set1_epi32(-kPowHalfwayBand)),
                                       _mm_cmplt_epi32(low, _mm_set1_epi32(kPowHalfwayBand)));
    const int m = _mm_movemask_ps(_mm_castsi128_ps(near));
    // The upper half of each double compares as 0 and so always falls in the band. Only bits 0 and
    // 2 carry an answer, and they are packed into bits 0 and 1.
    return (m & 1) | ((m >> 1) & 2);
}

// Raises the live lanes to power; whole is WholePower(power). Lanes that are not live may hold
// arbitrary values on return, so the caller has to mask them.
__m128 Pow4(__m128 x, float power, int whole, int live)
{
    __m128 result;
    int slow = live;
    if (whole > 0)
    {
        const __m128d lo = PowerOf(_mm_cvtps_pd(x), whole);
        const __m128d hi = PowerOf(_mm_cvtps_pd(_mm_movehl_ps(x, x)), whole);
        result = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
        const int inRange = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(x, _mm_set1_ps(kPowLow)), _mm_cmplt_ps(x, _mm_set1_ps(kPowHigh))));
        // A live lane goes to pow when its argument is outside the checked range or either
        // rounding is in doubt. Not a number fails both range compares and goes there too. The
        // shift lines hi's two bits up with lanes 2 and 3.
        slow &= ~inRange | NearHalfway(lo) | NearHalfway(hi) << 2;
    }
    else
        result = _mm_setzero_ps();
    if (slow)
    {
        alignas(16) float in[4], out[4];
        _mm_store_ps(in, x);
        _mm_store_ps(out, result);
        for (int k = 0; k < 4; ++k)
            if (slow & (1 << k))
                out[k] = std::pow(in[k], power);
        result = _mm_load_ps(out);
    }
    return result;
}

// The specular terms of one light; v is the unit vector from the vertices
// toward the eye, shared by every light.
void AccumulateSpecular4(CColour4& c, const C3DLightRecord& r, const CVertexBlock& block, const CVec4& v,
                         float power, int whole)
{
    const u32 key = r.flags & 0x7100;
    if (key != 0x100 && key != 0x1100 && key != 0x3100 && key != 0x5100 && key != 0x7100)
        return;
    const __m128 zero = _mm_setzero_ps();
    const CVec4 toLight = From4(r.position, block.P);
    const __m128 DD = Dot4(toLight, toLight);
    const CVec4 l = Scaled4(toLight, FastInvSqrt4(DD));
    __m128 mask = _mm_cmpgt_ps(Dot4(block.N, l), zero);
    // Leaves before the half vector and the power are worked out when no live vertex faces the
    // light.
    if (!(_mm_movemask_ps(mask) & block.live))
        return;
    const CVec4 half = Sum4(l, v);
    const CVec4 h = Scaled4(half, FastInvSqrt4(Dot4(half, half)));
    const __m128 nh = Dot4(block.N, h);
    mask = _mm_and_ps(mask, _mm_cmpgt_ps(nh, zero));
    // Narrowed to the lanes that will really add light, so that Pow4 does not call pow for the
    // others.
    const int live = _mm_movemask_ps(mask) & block.live;
    if (!live)
        return;
    __m128 f = Pow4(nh, power, whole, live);
    if (key != 0x100)
    {
        __m128 a = zero;
        if (r.flags & 0x1000)
            a = _mm_add_ps(a, _mm_set1_ps(r.c0));
        if (r.flags & 0x3000)
            a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(r.c1), _mm_sqrt_ps(DD)));
        if (r.flags & 0x5000)
            a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(r.c2), DD));
        // Selected per lane, because the distance makes the sum differ between vertices. Where it
        // is 0 the infinite quotient is discarded and 1 used, as in the reference.
        const __m128 attenuation = Select4(_mm_cmpneq_ps(a, zero), _mm_div_ps(_mm_set1_ps(1.0f), a), _mm_set1_ps(1.0f));
        f = _mm_mul_ps(f, attenuation);
    }
    c.AddScaled(r.specularProduct, f, mask);
}

} // namespace

// Works out the first colour of each render vertex from the records PrepareLights left, group by
// group, and returns the array to read. That array belongs to the pipeline or is the caller's own
// colourSource, so it must not be freed, and a later call may overwrite it.
const u32* C3DPipeline::LightVertices(const C3DCamera&, const C3DFrame&, const C3DMesh& mesh, u32 mode)
{
    EnsureCapacity(mesh);
    if (lightRecordCount == 0)
    {
        // With no lights the supplied colours are handed back as they are, without a copy into
        // colours.
        if (colourSource)
            return colourSource;
        ForEachGroup(mesh, slotMaterials, [&](const CMaterial& m, u32 first, u32 end) {
            u32 packed;
            C3DColorToARGB(&packed, m.colours[3]);
            std::fill(colours.begin() + first, colours.begin() + end, packed);
        });
        return colours.data();
    }
    const bool cameraSpace = (mode & kModeCameraSpace) != 0;
    if (cameraSpace)
        ComputeVertexNormalsByPath(mesh);
    C3DColor ambient;
    // Ambient light depends on neither position nor normal, so it is summed once here and enters
    // every group through base.
    for (u32 i = 0; i < lightRecordCount; ++i)
        if (lightRecords[i].flags & kLightAmbient)
            ambient += lightRecords[i].ambient;
    const CVertexSource source{mesh, *this, cameraSpace};
    const u32* input = colourSource;
    const bool fourLanes = SelectPipelinePath(ProcessorFeatures) == EPipelinePath::SSE;
    ForEachGroup(mesh, slotMaterials, [&](const CMaterial& m, u32 first, u32 end) {
        // The light side is on the byte scale and the material nominally 0 to 1, so the product is
        // again on the byte scale: 0.5 of a full channel is 127.5.
        C3DColor base = Modulate(m.colours[2], ambient);
        // The material's own colour stands in for vertex colours; when those are supplied they are
        // added per vertex instead.
        if (!input)
            base += m.colours[3].Scale(255.0f);
        // The products are kept in the shared records and overwritten for each material, so the
        // groups have to be lit one after another.
        for (u32 i = 0; i < lightRecordCount; ++i)
            lightRecords[i].diffuseProduct = Modulate(m.colours[0], lightRecords[i].diffuse);
        if (fourLanes)
        {
            CVertexBlock block{source};
            for (u32 v = first; v < end; v += 4)
            {
                block.Load(mesh, vertexFlags.data(), kDiffuseCodes, v, end);
                if (!block.live)
                    continue;
                CColour4 c{_mm_set1_ps(base.r), _mm_set1_ps(base.g), _mm_set1_ps(base.b), _mm_set1_ps(base.a)};
                if (input)
                {
                    C3DColor lanes[4];
                    for (u32 k = 0; k < 4; ++k)
                    {
                        lanes[k] = base;
                        // Lanes past the group's end keep base and do not read beyond the input;
                        // Store leaves them out anyway.
                        if (v + k < end)
                            lanes[k] += UnpackByteColour(input[v + k]);
                    }
                    c.SetLanes(lanes);
                }
                for (u32 i = 0; i < lightRecordCount; ++i)
                    AccumulateLight4(c, lightRecords[i], block);
                block.Store(c, colours.data(), v, end);
            }
            return;
        }
        for (u32 v = first; v < end; ++v)
        {
            const u16 position = mesh.outputPositions[v];
            // A vertex with none of the diffuse codes is skipped, and its entry in colours keeps
            // its former word.
            if (!(vertexFlags[position] & kDiffuseCodes))
                continue;
            C3DColor c = base;
            if (input)
                c += UnpackByteColour(input[v]);
            const C3DVector P = source.Position(position);
            const C3DVector N = source.Normal(mesh.outputNormals[v]);
            for (u32 i = 0; i < lightRecordCount; ++i)
                AccumulateLight(c, lightRecords[i], P, N);
            colours[v] = PackByteColour(c);
        }
    });
    return colours.data();
}

// Works out the highlights into secondColours, the array ComputeFog also fills. Both write whole
// words, so whichever runs later replaces the other's result for the vertices it writes.
const u32* C3DPipeline::LightSpecular(const C3DCamera&, const C3DFrame&, const C3DMesh& mesh, u32 mode)
{
    EnsureCapacity(mesh);
    if (lightRecordCount == 0)
        return secondColours.data();
    const bool cameraSpace = (mode & kModeCameraSpace) != 0;
    if (cameraSpace)
        ComputeVertexNormalsByPath(mesh);
    // In camera space the eye is the origin; eyeInObject is the mesh-space
    // eye of the model-space culling and would be stale here.
    const C3DVector eye = cameraSpace ? C3DVector() : eyeInObject;
    const CVertexSource source{mesh, *this, cameraSpace};
    const bool fourLanes = SelectPipelinePath(ProcessorFeatures) == EPipelinePath::SSE;
    ForEachGroup(mesh, slotMaterials, [&](const CMaterial& m, u32 first, u32 end) {
        for (u32 i = 0; i < lightRecordCount; ++i)
            if (lightRecords[i].flags & kLightSpecular)
                lightRecords[i].specularProduct = Modulate(m.colours[1], lightRecords[i].specular);
        // Tested after the loop above, so the records' specular products are refreshed for the
        // material even when no highlights are asked for.
        if (!(mode & kModeSpecular))
            return;
        const float power = m.floats[0];
        if (fourLanes)
        {
            // The power belongs to the material, so the test for a whole exponent is made once per
            // group instead of once per vertex.
            const int whole = WholePower(power);
            const C3DVector e = eye;
            CVertexBlock block{source};
            for (u32 v = first; v < end; v += 4)
            {
                block.Load(mesh, vertexFlags.data(), kOutcodeUsed, v, end);
                if (!block.live)
                    continue;
                const CVec4 toEye = From4(e, block.P);
                // The eye direction does not depend on the light, so it is normalised once per
                // block and shared by the loop below.
                const CVec4 toEyeUnit = Scaled4(toEye, FastInvSqrt4(Dot4(toEye, toEye)));
                // Starts from zero, as ambient and material colour are already in the first
                // colours.
                CColour4 c{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
                for (u32 i = 0; i < lightRecordCount; ++i)
                    if (lightRecords[i].flags & kLightSpecular)
                        AccumulateSpecular4(c, lightRecords[i], block, toEyeUnit, power, whole);
                block.Store(c, secondColours.data(), v, end);
            }
            return;
        }
        for (u32 v = first; v < end; ++v)
        {
            const u16 position = mesh.outputPositions[v];
            // Just the used vertices get a highlight, where the diffuse pass also takes those with
            // a near or far code.
            if (!(vertexFlags[position] & kOutcodeUsed))
                continue;
            C3DColor c;
            const C3DVector P = source.Position(position);
            const C3DVector N = source.Normal(mesh.outputNormals[v]);
            for (u32 i = 0; i < lightRecordCount; ++i)
                if (lightRecords[i].flags & kLightSpecular)
                    AccumulateSpecular(c, lightRecords[i], eye, P, N, power);
            secondColours[v] = PackByteColour(c);
        }
    });
    return secondColours.data();
}
