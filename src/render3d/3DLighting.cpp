// Vertex lighting: the light records, smooth vertex normals, and the diffuse
// and specular passes over the render vertices. The passes themselves are the
// same code on every processor; only the vertex normals have processor forms.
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

using namespace PipelineStages;

namespace
{

// Vertex codes that select a render vertex for the diffuse pass: used, near,
// far.
constexpr u8 kDiffuseCodes = 0xB0;

// The record's base from a light: colours on the byte scale, constants, cone.
C3DLightRecord RecordOf(const C3DLight& light)
{
    C3DLightRecord r;
    r.flags = light.type;
    r.ambient = light.colour0.Scale(255.0f);
    r.diffuse = light.colour1.Scale(255.0f);
    r.specular = light.colour2.Scale(255.0f);
    r.exponent = light.factor;
    r.coneCosine = light.cosAngle;
    return r;
}

void AdjustRange(C3DLightRecord& r, const C3DLight& light)
{
    if (!(r.flags & kLightRange))
        return;
    r.c0 = light.range0;
    r.c1 = light.range1;
    r.c2 = light.range2;
    if (r.flags & kLightPoint)
        r.c2 = 1.0f / (r.c1 - r.c0);
    else if (r.flags & kLightSpot)
    {
        r.exponent = 1.0f / (r.c2 - r.coneCosine);
        r.k = 1.0f / r.c1;
    }
}

// The three-term distance falloff of keys 0x1008/0x1010 and their kin: d
// times ((c2 d + c1) d + c0), or without the linear term for 0x5000.
float FalloffTimesDistance(const C3DLightRecord& r, u32 attenuation, float d)
{
    if (attenuation == 0x5000)
        return (r.c2 * d * d + r.c0) * d;
    return ((r.c2 * d + r.c1) * d + r.c0) * d;
}

// The group materials' render-vertex ranges, numbered group after group.
template <class Body> void ForEachGroup(const C3DMesh& mesh, const std::vector<const CMaterial*>& materials,
                                        Body&& body)
{
    u32 first = 0;
    const size_t groups = std::min<size_t>(mesh.materialSlotCount, mesh.materialOutputCounts.size());
    for (size_t g = 0; g < groups && first < mesh.outputVertexCount; ++g)
    {
        const u32 count = std::min<u32>(mesh.materialOutputCounts[g], mesh.outputVertexCount - first);
        const CMaterial* material = g < materials.size() ? materials[g] : nullptr;
        if (material)
            body(*material, first, first + count);
        first += count;
    }
}

} // namespace

void AccumulateLight(C3DColor& c, const C3DLightRecord& r, const C3DVector& P, const C3DVector& N)
{
    const C3DVector L = r.position - P;
    const float LL = L.SquaredLength();
    const u32 key = r.flags & 0x2000707F;
    float f;
    switch (key)
    {
    case 0x2:
    case 0x4:
    {
        const float nd = DotProduct(N, r.direction);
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
        f = nd / (r.c0 + r.c1 * std::sqrt(LL) + r.c2 * LL);
        break;
    }
    case 0x8:
    {
        const float nl = DotProduct(N, L);
        if (!(nl > 0.0f))
            return;
        f = nl / FastSqrt(LL);
        break;
    }
    case 0x10:
    {
        const float nl = DotProduct(N, L);
        if (!(nl > 0.0f))
            return;
        const float d = FastSqrt(LL);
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
        f = cone * nl / FalloffTimesDistance(r, key & kLightAttenuation, FastSqrt(LL));
        break;
    }
    case kLightRange | kLightPoint:
    case kLightRange | kLightSpot:
    {
        const float d = FastSqrt(LL);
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
                const float t = (d - r.c0) * r.c2;
                f *= 1.0f - (3.0f - 2.0f * t) * t * t;
            }
            break;
        }
        const float s = DotProduct(r.direction, L * (1.0f / d));
        if (!(s > r.coneCosine))
            return;
        const float edge = 1.0f - d * r.k;
        f = s > r.c2 ? f * s * edge : f * ((s - r.coneCosine) * r.exponent) * s * edge;
        break;
    }
    default:
        return; // attenuated directional keys, and every other key
    }
    c += r.diffuseProduct.Scale(f);
}

void AccumulateSpecular(C3DColor& c, const C3DLightRecord& r, const C3DVector& E, const C3DVector& P,
                        const C3DVector& N, float power)
{
    const u32 key = r.flags & 0x7100;
    if (key != 0x100 && key != 0x1100 && key != 0x3100 && key != 0x5100 && key != 0x7100)
        return;
    const C3DVector toLight = r.position - P;
    const C3DVector l = toLight * FastInvSqrt(toLight.SquaredLength());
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
        if (a != 0.0f)
            attenuation = 1.0f / a;
    }
    const float nh = DotProduct(N, h);
    if (!(nh > 0.0f))
        return;
    c += r.specularProduct.Scale(std::pow(nh, power) * attenuation);
}

void C3DPipeline::PrepareLights(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode)
{
    lightRecordCount = 0;
    if (lightRecords.size() < lights.size())
        lightRecords.resize(lights.size());
    if (mode & kModeCameraSpace)
    {
        const C3DFrame& view = camera.frame;
        view.UpdateWorldTransform();
        C3DVector meshPosition;
        frame.GetPosition(&meshPosition, &view);
        // Every light, disabled or not.
        for (const C3DLight* light : lights)
        {
            C3DLightRecord r = RecordOf(*light);
            r.c0 = light->range0;
            r.c1 = light->range1;
            r.c2 = light->range2;
            AdjustRange(r, *light);
            light->frame.UpdateWorldTransform();
            // The toward-light direction needs the position too, whatever the
            // attenuation: without it the direction would point at the camera.
            if (r.flags & (0x7018 | kLightToward))
                r.position = WorldPointInFrame(view, light->frame.worldPosition);
            if (r.flags & (kLightDirectional | kLightSpot))
                r.direction = LightAxisInFrame(light->frame, view);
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
        r.position = WorldPointInFrame(frame, light->frame.worldPosition);
        if (r.flags & (kLightDirectional | kLightSpot))
            r.direction = LightAxisInFrame(light->frame, frame);
        if (r.flags & kLightToward)
        {
            const C3DVector toLight = r.position - mesh.header.centre;
            r.direction = toLight * FastInvSqrt(toLight.SquaredLength());
        }
        const u32 attenuation = r.flags & kLightAttenuation;
        if (attenuation == 0x1000)
        {
            // Constant attenuation folds into the colour.
            r.diffuse = r.diffuse.Scale(1.0f / light->range0);
            r.flags &= ~kLightAttenuation;
        }
        else if (attenuation != 0)
        {
            r.c0 = light->range0;
            r.c1 = light->range1;
            r.c2 = light->range2;
        }
        AdjustRange(r, *light);
        lightRecords[lightRecordCount++] = r;
    }
}

void C3DPipeline::ComputeVertexNormals(const C3DMesh& mesh)
{
    if (vertexNormals.size() < mesh.normalCount)
        vertexNormals.resize(mesh.normalCount);
    std::fill_n(vertexNormals.begin(), mesh.normalCount, C3DNormal{});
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
            const u16 index = mesh.cornerNormals[3 * size_t(f) + k];
            if (index >= mesh.normalCount)
                continue;
            C3DNormal& e = vertexNormals[index];
            e.x += u.x;
            e.y += u.y;
            e.z += u.z;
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
    const size_t end = 3 * size_t(mesh.faceCount);
    if (mesh.cornerNormals.size() <= end || mesh.cornerNormals[end] != kIndexSentinel ||
        mesh.indices.size() < end)
        return false;
    return std::all_of(mesh.cornerNormals.begin(), mesh.cornerNormals.begin() + end,
                       [&](u16 i) { return i < mesh.normalCount; });
}

} // namespace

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
    const C3DMesh& mesh;
    const C3DPipeline& pipeline;
    bool cameraSpace;

    C3DVector Position(u16 index) const
    {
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
            const C3DNormal& n = pipeline.vertexNormals[index];
            return C3DVector(n.x, n.y, n.z);
        }
        return index < mesh.normals.size() ? mesh.normals[index].v : C3DVector();
    }
};

} // namespace

const u32* C3DPipeline::LightVertices(const C3DCamera&, const C3DFrame&, const C3DMesh& mesh, u32 mode)
{
    EnsureCapacity(mesh);
    if (lightRecordCount == 0)
    {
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
    for (u32 i = 0; i < lightRecordCount; ++i)
        if (lightRecords[i].flags & kLightAmbient)
            ambient += lightRecords[i].ambient;
    const CVertexSource source{mesh, *this, cameraSpace};
    const u32* input = colourSource;
    ForEachGroup(mesh, slotMaterials, [&](const CMaterial& m, u32 first, u32 end) {
        C3DColor base = Modulate(m.colours[2], ambient);
        if (!input)
            base += m.colours[3].Scale(255.0f);
        for (u32 i = 0; i < lightRecordCount; ++i)
            lightRecords[i].diffuseProduct = Modulate(m.colours[0], lightRecords[i].diffuse);
        for (u32 v = first; v < end; ++v)
        {
            const u16 position = mesh.outputPositions[v];
            if (!(vertexFlags[position] & kDiffuseCodes))
                continue;
            C3DColor c = base;
            if (input)
            {
                const u32 x = input[v];
                c += C3DColor(float((x >> 16) & 0xFF), float((x >> 8) & 0xFF), float(x & 0xFF), float(x >> 24));
            }
            const C3DVector P = source.Position(position);
            const C3DVector N = source.Normal(mesh.outputNormals[v]);
            for (u32 i = 0; i < lightRecordCount; ++i)
                AccumulateLight(c, lightRecords[i], P, N);
            colours[v] = PackByteColour(c);
        }
    });
    return colours.data();
}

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
    ForEachGroup(mesh, slotMaterials, [&](const CMaterial& m, u32 first, u32 end) {
        for (u32 i = 0; i < lightRecordCount; ++i)
            if (lightRecords[i].flags & kLightSpecular)
                lightRecords[i].specularProduct = Modulate(m.colours[1], lightRecords[i].specular);
        if (!(mode & kModeSpecular))
            return;
        const float power = m.floats[0];
        for (u32 v = first; v < end; ++v)
        {
            const u16 position = mesh.outputPositions[v];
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
