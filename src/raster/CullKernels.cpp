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
#include <emmintrin.h>

namespace
{
// Works on a single plane or a block of four, since just the first four bytes are read. They are
// compared as an integer, so the stop does not depend on how the bit pattern would behave as a
// float.
bool IsPlaneSentinel(const void* plane)
{
    u32 word;
    std::memcpy(&word, plane, 4);
    return word == kPlaneSentinel;
}

// Every face starts culled. A front face whose corners all lie outside one
// plane stays culled; any other is drawn and marks its corners.
template <bool noClip>
inline __attribute__((always_inline)) void MarkFace(bool front, const u16* corners, u8* vertexFlags, u8& faceFlag)
{
    // Written before any early return, so a caller never reads a stale flag for a face that is
    // rejected below.
    faceFlag = kOutcodeOutside;
    if (!front)
        return;
    u8& v0 = vertexFlags[corners[0]];
    u8& v1 = vertexFlags[corners[1]];
    u8& v2 = vertexFlags[corners[2]];
    if constexpr (noClip)
    {
        faceFlag = 0;
        // The flags are overwritten, not ORed: without clipping there are no outcodes worth
        // keeping, and a drawn face's own code is 0.
        v0 = v1 = v2 = kOutcodeUsed;
    }
    else
    {
        // Copies, because the marks below change the flags through the references. The face code
        // must combine the corners as they were read.
        const u8 c0 = v0, c1 = v1, c2 = v2;
        // A plane bit survives the AND only if all three corners have it. Corners outside A, A and
        // A+B share A and the face is culled; corners outside A, B and none give 0, and the face
        // is kept with both bits in its code. The mask drops the used mark, which earlier faces
        // may have left on shared corners.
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
    // The plane list alone ends the loop, so the index list must hold three entries for each plane
    // before the sentinel.
    for (u32 f = 0; !IsPlaneSentinel(&planes[f]); ++f)
    {
        const CFacePlane& p = planes[f];
        const float s = p.nx * eye->x + p.ny * eye->y + p.nz * eye->z;
        // The comparison includes equality: with normal (0, 0, 1), d = 5 and the eye at z = 5, s
        // is 5 and the face is front. The SSE test d < s culls the same face. A NaN on either side
        // compares false and culls in both.
        MarkFace<noClip>(s >= p.d, indices + 3 * f, vertexFlags, faceFlags[f]);
    }
}

// SSE: front when d < n.eye. A block's lanes past the last face (whose
// successor's first index is the sentinel) read no index and stay culled.
// The front test of one block of four planes: bit i for lane i, when
// d < n.eye, n.eye summed z, y, x as the lanes always were.
u32 FrontLanes(const CFacePlaneBlock& p, __m128 ex, __m128 ey, __m128 ez)
{
    // Float addition rounds at each step, so another order of the three products could flip a face
    // that is nearly edge-on. CullPlanes adds x, y, z, so the two may differ there.
    const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p.nz), ez), _mm_mul_ps(_mm_loadu_ps(p.ny), ey)),
                                _mm_mul_ps(_mm_loadu_ps(p.nx), ex));
    // Example: d = {1, 5, 2, 9} against sums of 3 passes lanes 0 and 2, which gives binary 0101.
    return u32(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(p.d), s)));
}

// The clipped culling's marks, a byte for each index a face can hold, all 0
// between calls. Main thread only, as KernelCache.
alignas(64) u8 MarkScratch[0x10000];

// Clipped. A face's code comes from its corners' outcodes, which the marks
// do not change (a mark only adds 0x80, which a drawn face's code has
// anyway), so the marks are gathered apart as plain stores: neighbouring
// faces share corners, and ORing each mark into the flags at once would make
// every face wait on the stores of the one before. The marks then go into the
// flags of the positions up to the highest corner index.
void CullBlocksClipped(const C3DVector* eye, const CFacePlaneBlock* planes, const u16* indices, u8* vertexFlags,
                       u8* faceFlags)
{
    // The eye is spread over all four lanes once, ahead of the loop, because each block tests four
    // planes against the same point.
    const __m128 ex = _mm_set1_ps(eye->x), ey = _mm_set1_ps(eye->y), ez = _mm_set1_ps(eye->z);
    // The highest corner index, in 16-bit lanes biased by 0x8000 (signed
    // maxima); the last block's corners are taken one by one.
    const __m128i bias = _mm_set1_epi16(i16(0x8000));
    // 0x8000 is the smallest signed 16-bit value and stands for index 0 once biased, so any real
    // index replaces it or equals it.
    __m128i highest = bias;
    bool whole = false; // a block of four faces was seen
    u32 marked = 0;     // the highest corner index plus 1
    for (u32 b = 0; !IsPlaneSentinel(&planes[b]); ++b)
    {
        const u32 front = FrontLanes(planes[b], ex, ey, ez);
        const u16* const block = indices + 12 * std::size_t(b);
        // Four flags are written even if the last block holds fewer faces, so faceFlags needs room
        // for the face count rounded up to a multiple of 4.
        std::memset(faceFlags + 4 * std::size_t(b), kOutcodeOutside, 4);
        // Only the last block can hold the end of the list.
        const bool last = IsPlaneSentinel(&planes[b + 1]);
        u32 lane = 0;
#pragma GCC unroll 4
        for (; lane < 4; ++lane)
        {
            const u16* corners = block + 3 * lane;
            // Leaving here keeps lane equal to the number of real faces in the block, which the
            // count of leftover corners below relies on. The index is compared in the last block
            // only; in earlier blocks all four lanes are taken as faces.
            if (last && corners[0] == kIndexSentinel)
                break;
            if (!(front >> lane & 1))
                continue;
            // Widened to 32 bits so the outcodes combine in plain registers; the result is
            // narrowed again when the face flag is stored.
            const u32 i0 = corners[0], i1 = corners[1], i2 = corners[2];
            const u32 c0 = vertexFlags[i0], c1 = vertexFlags[i1], c2 = vertexFlags[i2];
            if (c0 & c1 & c2 & kOutcodePlanes)
                continue;
            faceFlags[4 * b + lane] = u8(kOutcodeUsed | c0 | c1 | c2);
            MarkScratch[i0] = kOutcodeUsed;
            MarkScratch[i1] = kOutcodeUsed;
            MarkScratch[i2] = kOutcodeUsed;
        }
        // All twelve corners enter the maximum, culled faces included. That can only raise the
        // bound, which costs some ORs with 0; a bound that is too low would leave marks behind for
        // the next call.
        if (lane == 4)
        {
            // The bias makes the signed maximum order unsigned indices: 40000 (0x9C40) becomes
            // 7232 and 5 becomes -32763, so 40000 wins. Without it, indices from 32768 up would
            // count as negative.
            highest = _mm_max_epi16(highest, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), bias));
            // Loads just the last four of the twelve indices, so nothing past the block is read.
            // The upper half is 0, which the bias turns into the lowest value, so it cannot affect
            // the maximum.
            highest = _mm_max_epi16(highest, _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 8)), bias));
            whole = true;
            continue;
        }
        // The list ends in this block.
        for (u32 k = 3 * lane; k-- > 0;)
            marked = std::max(marked, block[k] + 1u);
        // The plane after this block is already known to be the sentinel.
        break;
    }
    alignas(16) u16 lanes[8];
    // A second XOR with the bias restores the plain indices.
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(highest, bias));
    // Without the check on whole, an untouched maximum would read as index 0 and give a bound of
    // 1, so an empty list would still touch the first vertex flag. The sum is taken in 32 bits
    // because index 65535 needs a bound of 65536.
    for (const u16 top : lanes)
        marked = whole ? std::max(marked, u32(top) + 1) : marked;
    u32 v = 0;
    // With a bound of 37, two steps cover positions 0 to 31 and the byte loop does 32 to 36, so no
    // vertex flag past the highest index is read or written.
    for (; v + 16 <= marked; v += 16)
    {
        auto* flags = reinterpret_cast<__m128i*>(vertexFlags + v);
        auto* marks = reinterpret_cast<__m128i*>(MarkScratch + v);
        // The marks can use aligned access, as MarkScratch is aligned and v moves in steps of 16.
        // The caller's flags carry no such promise.
        _mm_storeu_si128(flags, _mm_or_si128(_mm_loadu_si128(flags), _mm_load_si128(marks)));
        // Clearing while merging restores the all-zero state that the next call starts from.
        _mm_store_si128(marks, _mm_setzero_si128());
    }
    for (; v < marked; ++v)
    {
        vertexFlags[v] |= MarkScratch[v];
        MarkScratch[v] = 0;
    }
}

// The block count bounds this loop, not a plane sentinel. The index sentinel can end it earlier,
// inside a block that is only partly filled.
void CullBlocksNoClip(const C3DVector* eye, const CFacePlaneBlock* planes, const u16* indices, u8* vertexFlags,
                      u8* faceFlags, u32 blocks)
{
    const __m128 ex = _mm_set1_ps(eye->x), ey = _mm_set1_ps(eye->y), ez = _mm_set1_ps(eye->z);
    for (u32 b = 0; b < blocks; ++b)
    {
        const u32 front = FrontLanes(planes[b], ex, ey, ez);
        // Done for the whole block before the index check, so the unused lanes are already culled
        // when the function returns early.
        std::memset(faceFlags + 4 * std::size_t(b), kOutcodeOutside, 4);
        const u16* corners = indices + 12 * std::size_t(b);
        for (u32 lane = 0; lane < 4; ++lane, corners += 3)
        {
            if (corners[0] == kIndexSentinel)
                return;
            if (front & (1u << lane))
                MarkFace<true>(true, corners, vertexFlags, faceFlags[4 * b + lane]);
        }
    }
}

// The two rules agree on any nonzero number and part at zero. A face whose corners coincide away
// from the origin can give +0.0, which is front under NotPositive and culled under SignBit.
enum class FrontTest
{
    NotPositive, // A.n <= 0
    SignBit,     // the sign bit of A.n: -0.0 is front, +0.0 is not
};

template <bool noClip, FrontTest test, bool writeFourth>
void CullFlat(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals, u8* vertexFlags,
              u8* faceFlags)
{
    // The index sentinel ends the list, read at the first corner of each face.
    for (u32 f = 0; indices[3 * f] != kIndexSentinel; ++f)
    {
        const u16* c = indices + 3 * f;
        const CViewRecord &a = view[c[0]], &b = view[c[1]], &d = view[c[2]];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = d.x - a.x, vy = d.y - a.y, vz = d.z - a.z;
        CNormalRecord& n = faceNormals[f];
        // The cross product of the two edges from the first corner, left unnormalized. It is
        // stored for culled faces as well, because AccumulateNormals may still need them beside a
        // drawn face.
        n.x = uy * vz - uz * vy;
        n.y = uz * vx - ux * vz;
        n.z = ux * vy - uy * vx;
        if constexpr (writeFourth)
            n.marker = 0;
        // In view space the eye is the origin, so the sign of A.n tells the side. Corners (0,0,5),
        // (1,0,5), (0,1,5) give n = (0,0,1) and dot 5, a culled face; swapping the last two gives
        // n.z = -1 and dot -5, a front face.
        const float dot = a.x * n.x + a.y * n.y + a.z * n.z;
        const bool front = test == FrontTest::NotPositive ? dot <= 0.0f : std::signbit(dot);
        MarkFace<noClip>(front, c, vertexFlags, faceFlags[f]);
    }
}

using DepthTest = bool (*)(COcclusionBuffer*, float, float, float, float, float);

// The rules differ for shapes that just touch an edge of the rectangle, and the strict sides are
// not the same for boxes as for faces.
enum class ClipRule
{
    // Culled or untested when left > X1, X0 > right, top > Y1 or Y0 > bottom.
    Inclusive,
    // Tested only when X0 <= right, X1 > left, Y0 <= bottom and Y1 > top.
    Sse,
};

// Returns 0 only when the depth test reports the box hidden. Each case that cannot be decided
// returns 1, so the caller keeps the object.
u32 TestBox(const CBoxColumns& b, const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer,
            bool nearInclusive, ClipRule rule, DepthTest test)
{
    if (buffer == nullptr)
        return 1;
    float uMin = 0, uMax = 0, vMin = 0, vMax = 0, wMax = 0;
    for (u32 corner = 0; corner < 8; ++corner)
    {
        // Entry 0 of each column is the box's centre and entries 1 to 3 are its half axes. Each
        // bit of corner picks a sign: corner 5 (binary 101) subtracts axes 0 and 2 and adds axis
        // 1.
        float p[3] = {b.x[0], b.y[0], b.z[0]};
        for (u32 axis = 0; axis < 3; ++axis)
        {
            const float sign = (corner >> axis) & 1 ? -1.0f : 1.0f;
            p[0] += sign * b.x[axis + 1];
            p[1] += sign * b.y[axis + 1];
            p[2] += sign * b.z[axis + 1];
        }
        // One corner at or before the near plane is enough to give up, as its projection could not
        // bound the box. A corner exactly on the plane still goes on when nearInclusive is false.
        if (nearInclusive ? p[2] <= camera->nearPlane : p[2] < camera->nearPlane)
            return 1;
        const float w = 1.0f / p[2], u = p[0] * w, v = p[1] * w;
        // The first corner seeds the bounds. Starting from 0 would stretch them to the view axis
        // for a box lying wholly to one side.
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
        // The largest 1/z belongs to the nearest corner: depths 2 and 4 give 0.5 and 0.25, and 0.5
        // is kept. Testing the whole rectangle at that depth cannot hide a box whose front is
        // visible.
        wMax = std::max(wMax, w);
    }
    const float x0 = camera->centerX + uMin * camera->scaleX, x1 = camera->centerX + uMax * camera->scaleX;
    const float y0 = camera->centerY + vMin * camera->scaleY, y1 = camera->centerY + vMax * camera->scaleY;
    const float left = float(clip->left), right = float(clip->right), top = float(clip->top),
                bottom = float(clip->bottom);
    // A box outside the rectangle returns 1, not 0: it is left untested, not reported as hidden.
    // When x1 equals left, Inclusive still tests the box and Sse does not.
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
    // Read even when clipTest is false, so clip must point to a rectangle in the variants without
    // clipping too.
    const float left = float(clip->left), right = float(clip->right), top = float(clip->top),
                bottom = float(clip->bottom);
    for (u32 f = 0; f < faceCount; ++f)
    {
        // Culled faces need no test, and a face crossing the near plane has corners whose screen
        // position cannot be relied on. Skipped faces keep their flags.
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
                // Under this rule a face wholly outside the rectangle is culled on the spot, while
                // one that only touches an edge goes on to the depth test.
                if (yMax < top || yMin > bottom || xMax < left || xMin > right)
                {
                    faceFlags[f] = kOutcodeOutside;
                    continue;
                }
            }
            else if (!(xMin < right && xMax >= left && yMin < bottom && yMax >= top))
                continue;
        }
        // The whole face code is replaced, but the corners keep their used marks, which other
        // faces may share.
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
    // For x = 9 (0x41100000) the subtraction, shift and mask leave 0x3E800000, which is 0.25, and
    // the mantissa from the table scales it towards 1/3. The input must be positive; the callers
    // leave out 0 first.
    return std::bit_cast<float>((entry << 7) | (((0xBE7FFFFFu - bits) >> 1) & 0x7F800000u));
}

float ExactInvSqrt(float x)
{
    // An input of 0 would give infinity, and a zero normal times that is NaN, so the callers check
    // the length first.
    return 1.0f / std::sqrt(x);
}

template <float (*invSqrt)(float)>
void AccumulateNormals(const u16* cornerNormals, const CNormalRecord* faceNormals, const u8* faceFlags,
                       const u16* indices, u32 normalCount, const u8* vertexFlags,
                       CNormalRecord* vertexNormals)
{
    // Must run after the face normals and both sets of flags are final. The sums are added to what
    // vertexNormals already holds and nothing here clears it, so entries must arrive as 0 with
    // marker 0. The list of corner normals carries the sentinel, not indices.
    for (u32 f = 0; cornerNormals[3 * f] != kIndexSentinel; ++f)
    {
        const u16* c = indices + 3 * f;
        // A culled face still counts if it touches a used corner; otherwise the normal at a drawn
        // vertex would change as its neighbours turn away. Positions are looked up through indices
        // and normals through cornerNormals, so one position can have several normals.
        const bool touchesUsed =
            ((vertexFlags[c[0]] | vertexFlags[c[1]] | vertexFlags[c[2]]) & kOutcodeUsed) != 0;
        if ((faceFlags[f] & kOutcodeOutside) && !touchesUsed)
            continue;
        const CNormalRecord& n = faceNormals[f];
        const float lengthSquared = n.x * n.x + n.y * n.y + n.z * n.z;
        // A degenerate face has no direction to give.
        if (lengthSquared == 0.0f)
            continue;
        // Unit length gives each face the same weight whatever its area: (0,0,10) and (3,0,0) add
        // up to (1,0,1).
        const float k = invSqrt(lengthSquared);
        const float ux = n.x * k, uy = n.y * k, uz = n.z * k;
        for (u32 corner = 0; corner < 3; ++corner)
        {
            CNormalRecord& e = vertexNormals[cornerNormals[3 * f + corner]];
            e.x += ux;
            e.y += uy;
            e.z += uz;
            // Tells the second pass which entries received a normal.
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
        // The sum (1,0,1) has squared length 2, so it is scaled by about 0.707 back to unit
        // length.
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

// Shares its body with the CMOV version, so a change to CullPlanes affects both families.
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

// Uses MarkScratch, so two calls must not overlap.
void CullFaceBlocksSSE(const C3DVector* eye, const CFacePlaneBlock* planes, const u16* indices,
                       u8* vertexFlags, u8* faceFlags)
{
    CullBlocksClipped(eye, planes, indices, vertexFlags, faceFlags);
}

void CullFaceBlocksNoClipSSE(const C3DVector* eye, const CFacePlaneBlock* planes, const u16* indices,
                             u8* vertexFlags, u8* faceFlags, u32 blocks)
{
    CullBlocksNoClip(eye, planes, indices, vertexFlags, faceFlags, blocks);
}

// The only flat family that leaves the marker of the face normals unwritten.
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

// Same instantiation as the 3DNow! version, so the two give the same faces and normals.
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

// The box is not a parameter: it comes from KernelCache, so the family's own box columns must be
// filled before the call.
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

// Differs from TestBoxOcclusionSSE only in the cached box it reads.
u32 TestBoxOcclusionFlatSSE(const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer)
{
    return TestBox(KernelCache.boxFlatSSE, camera, clip, buffer, true, ClipRule::Sse, TestDepthPyramidSSE);
}

// Runs after culling, whose face flags it reads and tightens. Faces crossing the far plane are
// tested here, while the SSE versions skip them.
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

// The table square root is applied twice, to each face normal and to each sum, so results can
// differ slightly from the other families.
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
