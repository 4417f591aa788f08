// Face culling, the occlusion tests and the vertex normals of the three
// families. The families differ only where the header says: the strictness of
// the front-facing tests, the near test of the box, which faces the face
// occlusion skips, and the CMOV family's table square root.
#include "graphics/MathTables.h"
#include "raster/GeometryKernels.h"
#include "raster/OcclusionBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
bool IsPlaneSentinel(const void* plane)
{
    u32 word;
    std::memcpy(&word, plane, 4);
    return word == kPlaneSentinel;
}

// Every face starts culled. A front face whose corners all lie outside one
// plane stays culled; any other is drawn and marks its corners.
template <bool noClip> void MarkFace(bool front, const u16* corners, u8* vertexFlags, u8& faceFlag)
{
    faceFlag = kOutcodeOutside;
    if (!front)
        return;
    u8& v0 = vertexFlags[corners[0]];
    u8& v1 = vertexFlags[corners[1]];
    u8& v2 = vertexFlags[corners[2]];
    if constexpr (noClip)
    {
        faceFlag = 0;
        v0 = v1 = v2 = kOutcodeUsed;
    }
    else
    {
        const u8 c0 = v0, c1 = v1, c2 = v2;
        if ((c0 & c1 & c2) & kOutcodePlanes)
            return;
        v0 |= kOutcodeUsed;
        v1 |= kOutcodeUsed;
        v2 |= kOutcodeUsed;
        faceFlag = u8(kOutcodeUsed | c0 | c1 | c2);
    }
}

// CMOV and 3DNow!: front when n.eye >= d.
template <bool noClip>
void CullPlanes(const C3DVector* eye, const CFacePlane* planes, const u16* indices, u8* vertexFlags,
                u8* faceFlags)
{
    for (u32 f = 0; !IsPlaneSentinel(&planes[f]); ++f)
    {
        const CFacePlane& p = planes[f];
        const float s = p.nx * eye->x + p.ny * eye->y + p.nz * eye->z;
        MarkFace<noClip>(s >= p.d, indices + 3 * f, vertexFlags, faceFlags[f]);
    }
}

// SSE: front when d < n.eye. A block's lanes past the last face (whose
// successor's first index is the sentinel) read no index and stay culled.
template <bool noClip>
void CullBlocks(const C3DVector* eye, const CFacePlaneBlock* planes, const u16* indices, u8* vertexFlags,
                u8* faceFlags, u32 blocks)
{
    bool ended = false;
    for (u32 b = 0; b < blocks && !ended; ++b)
    {
        const CFacePlaneBlock& p = planes[b];
        if (!noClip && IsPlaneSentinel(&p))
            break;
        for (u32 lane = 0; lane < 4; ++lane)
            faceFlags[4 * b + lane] = kOutcodeOutside;
        for (u32 lane = 0; lane < 4; ++lane)
        {
            const u32 f = 4 * b + lane;
            if (indices[3 * f] == kIndexSentinel)
            {
                ended = true;
                break;
            }
            const float s = p.nz[lane] * eye->z + p.ny[lane] * eye->y + p.nx[lane] * eye->x;
            MarkFace<noClip>(p.d[lane] < s, indices + 3 * f, vertexFlags, faceFlags[f]);
        }
    }
}

enum class FrontTest
{
    NotPositive, // A.n <= 0
    SignBit,     // the sign bit of A.n: -0.0 is front, +0.0 is not
};

template <bool noClip, FrontTest test, bool writeFourth>
void CullFlat(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals, u8* vertexFlags,
              u8* faceFlags)
{
    for (u32 f = 0; indices[3 * f] != kIndexSentinel; ++f)
    {
        const u16* c = indices + 3 * f;
        const CViewRecord &a = view[c[0]], &b = view[c[1]], &d = view[c[2]];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = d.x - a.x, vy = d.y - a.y, vz = d.z - a.z;
        CNormalRecord& n = faceNormals[f];
        n.x = uy * vz - uz * vy;
        n.y = uz * vx - ux * vz;
        n.z = ux * vy - uy * vx;
        if constexpr (writeFourth)
            n.marker = 0;
        const float dot = a.x * n.x + a.y * n.y + a.z * n.z;
        const bool front = test == FrontTest::NotPositive ? dot <= 0.0f : std::signbit(dot);
        MarkFace<noClip>(front, c, vertexFlags, faceFlags[f]);
    }
}

using DepthTest = bool (*)(COcclusionBuffer*, float, float, float, float, float);

enum class ClipRule
{
    // Culled or untested when left > X1, X0 > right, top > Y1 or Y0 > bottom.
    Inclusive,
    // Tested only when X0 <= right, X1 > left, Y0 <= bottom and Y1 > top.
    Sse,
};

u32 TestBox(const CBoxColumns& b, const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer,
            bool nearInclusive, ClipRule rule, DepthTest test)
{
    if (buffer == nullptr)
        return 1;
    float uMin = 0, uMax = 0, vMin = 0, vMax = 0, wMax = 0;
    for (u32 corner = 0; corner < 8; ++corner)
    {
        float p[3] = {b.x[0], b.y[0], b.z[0]};
        for (u32 axis = 0; axis < 3; ++axis)
        {
            const float sign = (corner >> axis) & 1 ? -1.0f : 1.0f;
            p[0] += sign * b.x[axis + 1];
            p[1] += sign * b.y[axis + 1];
            p[2] += sign * b.z[axis + 1];
        }
        if (nearInclusive ? p[2] <= camera->nearPlane : p[2] < camera->nearPlane)
            return 1;
        const float w = 1.0f / p[2], u = p[0] * w, v = p[1] * w;
        if (corner == 0)
        {
            uMin = uMax = u;
            vMin = vMax = v;
            wMax = w;
            continue;
        }
        uMin = std::min(uMin, u);
        uMax = std::max(uMax, u);
        vMin = std::min(vMin, v);
        vMax = std::max(vMax, v);
        wMax = std::max(wMax, w);
    }
    const float x0 = camera->centerX + uMin * camera->scaleX, x1 = camera->centerX + uMax * camera->scaleX;
    const float y0 = camera->centerY + vMin * camera->scaleY, y1 = camera->centerY + vMax * camera->scaleY;
    const float left = float(clip->left), right = float(clip->right), top = float(clip->top),
                bottom = float(clip->bottom);
    if (rule == ClipRule::Inclusive ? (left > x1 || x0 > right || top > y1 || y0 > bottom)
                                    : !(x0 <= right && x1 > left && y0 <= bottom && y1 > top))
        return 1;
    return test(buffer, x0, y0, x1, y1, wMax) ? 1 : 0;
}

template <u8 skip, bool clipTest, ClipRule rule>
void OccludeFaces(u8* faceFlags, const u16* indices, const CScreenRecord* screen, const CRect* clip,
                  COcclusionBuffer* buffer, u32 faceCount, DepthTest test)
{
    if (buffer == nullptr)
        return;
    const float left = float(clip->left), right = float(clip->right), top = float(clip->top),
                bottom = float(clip->bottom);
    for (u32 f = 0; f < faceCount; ++f)
    {
        if (faceFlags[f] & skip)
            continue;
        const CScreenRecord &a = screen[indices[3 * f]], &b = screen[indices[3 * f + 1]],
                            &c = screen[indices[3 * f + 2]];
        const float xMin = std::min({a.x, b.x, c.x}), xMax = std::max({a.x, b.x, c.x});
        const float yMin = std::min({a.y, b.y, c.y}), yMax = std::max({a.y, b.y, c.y});
        const float wMax = std::max({a.rhw, b.rhw, c.rhw});
        if constexpr (clipTest)
        {
            if (rule == ClipRule::Inclusive)
            {
                if (yMax < top || yMin > bottom || xMax < left || xMin > right)
                {
                    faceFlags[f] = kOutcodeOutside;
                    continue;
                }
            }
            else if (!(xMin < right && xMax >= left && yMin < bottom && yMax >= top))
                continue;
        }
        if (!test(buffer, xMin, yMin, xMax, yMax, wMax))
            faceFlags[f] = kOutcodeOutside;
    }
}

// 1/sqrt from the table: 16 bits of mantissa, the exponent halved by bit
// arithmetic.
float TableInvSqrt(float x)
{
    const u32 bits = std::bit_cast<u32>(x);
    const u32 entry = InvSqrtTable[SqrtTableIndex(bits)];
    return std::bit_cast<float>((entry << 7) | (((0xBE7FFFFFu - bits) >> 1) & 0x7F800000u));
}

float ExactInvSqrt(float x)
{
    return 1.0f / std::sqrt(x);
}

template <float (*invSqrt)(float)>
void AccumulateNormals(const u16* cornerNormals, const CNormalRecord* faceNormals, const u8* faceFlags,
                       const u16* indices, u32 normalCount, const u8* vertexFlags,
                       CNormalRecord* vertexNormals)
{
    for (u32 f = 0; cornerNormals[3 * f] != kIndexSentinel; ++f)
    {
        const u16* c = indices + 3 * f;
        const bool touchesUsed =
            ((vertexFlags[c[0]] | vertexFlags[c[1]] | vertexFlags[c[2]]) & kOutcodeUsed) != 0;
        if ((faceFlags[f] & kOutcodeOutside) && !touchesUsed)
            continue;
        const CNormalRecord& n = faceNormals[f];
        const float lengthSquared = n.x * n.x + n.y * n.y + n.z * n.z;
        // A degenerate face has no direction to give.
        if (lengthSquared == 0.0f)
            continue;
        const float k = invSqrt(lengthSquared);
        const float ux = n.x * k, uy = n.y * k, uz = n.z * k;
        for (u32 corner = 0; corner < 3; ++corner)
        {
            CNormalRecord& e = vertexNormals[cornerNormals[3 * f + corner]];
            e.x += ux;
            e.y += uy;
            e.z += uz;
            e.marker = 0xFFFFFFFF;
        }
    }
    for (u32 i = 0; i < normalCount; ++i)
    {
        CNormalRecord& e = vertexNormals[i];
        if (e.marker == 0)
            continue;
        const float lengthSquared = e.x * e.x + e.y * e.y + e.z * e.z;
        // Opposite normals that cancel leave no direction: the entry stays 0.
        if (lengthSquared == 0.0f)
            continue;
        const float k = invSqrt(lengthSquared);
        e.x *= k;
        e.y *= k;
        e.z *= k;
    }
}
} // namespace

void CullFacePlanesCMOV(const C3DVector* eye, const CFacePlane* planes, const u16* indices, u8* vertexFlags,
                        u8* faceFlags)
{
    CullPlanes<false>(eye, planes, indices, vertexFlags, faceFlags);
}

void CullFacePlanesNoClipCMOV(const C3DVector* eye, const CFacePlane* planes, const u16* indices,
                              u8* vertexFlags, u8* faceFlags)
{
    CullPlanes<true>(eye, planes, indices, vertexFlags, faceFlags);
}

void CullFacePlanes3DNow(const C3DVector* eye, const CFacePlane* planes, const u16* indices, u8* vertexFlags,
                         u8* faceFlags)
{
    CullPlanes<false>(eye, planes, indices, vertexFlags, faceFlags);
}

void CullFacePlanesNoClip3DNow(const C3DVector* eye, const CFacePlane* planes, const u16* indices,
                               u8* vertexFlags, u8* faceFlags)
{
    CullPlanes<true>(eye, planes, indices, vertexFlags, faceFlags);
}

void CullFaceBlocksSSE(const C3DVector* eye, const CFacePlaneBlock* planes, const u16* indices,
                       u8* vertexFlags, u8* faceFlags)
{
    CullBlocks<false>(eye, planes, indices, vertexFlags, faceFlags, 0xFFFFFFFFu);
}

void CullFaceBlocksNoClipSSE(const C3DVector* eye, const CFacePlaneBlock* planes, const u16* indices,
                             u8* vertexFlags, u8* faceFlags, u32 blocks)
{
    CullBlocks<true>(eye, planes, indices, vertexFlags, faceFlags, blocks);
}

void CullFacesFlatCMOV(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                       u8* vertexFlags, u8* faceFlags)
{
    CullFlat<false, FrontTest::NotPositive, false>(indices, view, faceNormals, vertexFlags, faceFlags);
}

void CullFacesFlatNoClipCMOV(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                             u8* vertexFlags, u8* faceFlags)
{
    CullFlat<true, FrontTest::NotPositive, false>(indices, view, faceNormals, vertexFlags, faceFlags);
}

void CullFacesFlat3DNow(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                        u8* vertexFlags, u8* faceFlags)
{
    CullFlat<false, FrontTest::SignBit, true>(indices, view, faceNormals, vertexFlags, faceFlags);
}

void CullFacesFlatNoClip3DNow(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                              u8* vertexFlags, u8* faceFlags)
{
    CullFlat<true, FrontTest::SignBit, true>(indices, view, faceNormals, vertexFlags, faceFlags);
}

void CullFacesFlatSSE(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                      u8* vertexFlags, u8* faceFlags)
{
    CullFlat<false, FrontTest::SignBit, true>(indices, view, faceNormals, vertexFlags, faceFlags);
}

void CullFacesFlatNoClipSSE(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                            u8* vertexFlags, u8* faceFlags)
{
    CullFlat<true, FrontTest::SignBit, true>(indices, view, faceNormals, vertexFlags, faceFlags);
}

u32 TestBoxOcclusionFlatCMOV(const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer)
{
    return TestBox(KernelCache.boxCMOV, camera, clip, buffer, false, ClipRule::Inclusive,
                   TestDepthPyramidCMOV);
}

u32 TestBoxOcclusionFlat3DNow(const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer)
{
    return TestBox(KernelCache.box3DNow, camera, clip, buffer, true, ClipRule::Inclusive,
                   TestDepthPyramid3DNow);
}

u32 TestBoxOcclusionSSE(const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer)
{
    return TestBox(KernelCache.boxBlockedSSE, camera, clip, buffer, true, ClipRule::Sse, TestDepthPyramidSSE);
}

u32 TestBoxOcclusionFlatSSE(const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer)
{
    return TestBox(KernelCache.boxFlatSSE, camera, clip, buffer, true, ClipRule::Sse, TestDepthPyramidSSE);
}

void TestFaceOcclusionCMOV(u8* faceFlags, const u16* indices, const CScreenRecord* screen, const CRect* clip,
                           COcclusionBuffer* buffer, u32 faceCount)
{
    OccludeFaces<kOutcodeOutside | kOutcodeNear, true, ClipRule::Inclusive>(
        faceFlags, indices, screen, clip, buffer, faceCount, TestDepthPyramidCMOV);
}

void TestFaceOcclusionNoClipCMOV(u8* faceFlags, const u16* indices, const CScreenRecord* screen,
                                 const CRect* clip, COcclusionBuffer* buffer, u32 faceCount)
{
    OccludeFaces<kOutcodeOutside | kOutcodeNear, false, ClipRule::Inclusive>(
        faceFlags, indices, screen, clip, buffer, faceCount, TestDepthPyramidCMOV);
}

void TestFaceOcclusionSSE(u8* faceFlags, const u16* indices, const CScreenRecord* screen, const CRect* clip,
                          COcclusionBuffer* buffer, u32 faceCount)
{
    OccludeFaces<kOutcodeOutside | kOutcodeNear | kOutcodeFar, true, ClipRule::Sse>(
        faceFlags, indices, screen, clip, buffer, faceCount, TestDepthPyramidSSE);
}

void TestFaceOcclusionNoClipSSE(u8* faceFlags, const u16* indices, const CScreenRecord* screen,
                                const CRect* clip, COcclusionBuffer* buffer, u32 faceCount)
{
    OccludeFaces<kOutcodeOutside | kOutcodeNear | kOutcodeFar, false, ClipRule::Sse>(
        faceFlags, indices, screen, clip, buffer, faceCount, TestDepthPyramidSSE);
}

void AccumulateVertexNormalsCMOV(const u16* cornerNormals, const CNormalRecord* faceNormals,
                                 const u8* faceFlags, const u16* indices, u32 normalCount,
                                 const u8* vertexFlags, CNormalRecord* vertexNormals)
{
    AccumulateNormals<TableInvSqrt>(cornerNormals, faceNormals, faceFlags, indices, normalCount, vertexFlags,
                                    vertexNormals);
}

void AccumulateVertexNormals3DNow(const u16* cornerNormals, const CNormalRecord* faceNormals,
                                  const u8* faceFlags, const u16* indices, u32 normalCount,
                                  const u8* vertexFlags, CNormalRecord* vertexNormals)
{
    AccumulateNormals<ExactInvSqrt>(cornerNormals, faceNormals, faceFlags, indices, normalCount, vertexFlags,
                                    vertexNormals);
}

void AccumulateVertexNormalsSSE(const u16* cornerNormals, const CNormalRecord* faceNormals,
                                const u8* faceFlags, const u16* indices, u32 normalCount,
                                const u8* vertexFlags, CNormalRecord* vertexNormals)
{
    AccumulateNormals<ExactInvSqrt>(cornerNormals, faceNormals, faceFlags, indices, normalCount, vertexFlags,
                                    vertexNormals);
}
