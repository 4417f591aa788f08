// The transform, clip-code and projection kernels of the three families. The
// families differ only where the header says (which comparisons are strict);
// the reciprocals that the processors approximate are exact divisions here.
#include "raster/GeometryKernels.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>

// Carries mesh vertices and bounding boxes from object space through camera space to the screen,
// for several processor families that share the scalar helpers below. The box, transform and clip
// kernels first make sure that this shared cache holds the object-to-camera transform, then read
// their own family's copy of it. Clipping writes camera-space positions and overwrites the vertex
// flags with outcodes; the used bit has to be added to those flags before a projection that
// selects by it. The blocked kernels work on groups of four vertices, and the unpack routines turn
// such groups into single records in place. The cache state bits are only set here, so they must
// be cleared before another object, camera or pose is processed.
KernelCacheBlock KernelCache;

namespace
{
void UpdateWorld(const C3DFrame* frame, const C3DFrame* root)
{
    // The stale frames of the chain top down, each from its valid parent or,
    // below the root, from its own local transform: linear in the depth.
    const std::span<const C3DFrame* const> stale = StaleChain(frame, root);
    for (auto it = stale.rbegin(); it != stale.rend(); ++it)
    {
        const C3DFrame* f = *it;
        const C3DFrame* p = f->parent;
        // A frame directly below the root takes its local transform as its world transform, so the
        // root's own placement never enters the result.
        if (p == nullptr || p == root)
        {
            f->worldRotation = f->localRotation;
            f->worldPosition = f->localPosition;
            f->worldScale = f->localScale;
        }
        else
        {
            C3DVector moved;
            // The local position is scaled, then rotated, then moved by the parent. With an
            // unrotated parent of scale 2 at x = 10, a child at local x = 1 lands at 2 + 10 = 12.
            const C3DVector scaled = f->localPosition * p->worldScale;
            QuaternionRotate(&moved, &p->worldRotation, &scaled);
            f->worldScale = p->worldScale * f->localScale;
            f->worldPosition = moved + p->worldPosition;
            f->worldRotation = p->worldRotation * f->localRotation;
        }
        // Marked valid only after all three world fields are written, because the frames further
        // down the chain read them as their parent's.
        f->worldValid = 1;
    }
}

// Builds the matrix and translation that take object-space points straight to camera space: the
// object's world transform followed by the inverse of the camera's. The rotation quaternions must
// have unit length for the matrix to be a pure rotation, and the camera's world scale must not be
// zero.
CKernelTransform ComputeTransform(const C3DFrame* object, const C3DFrame* cameraFrame, const C3DFrame* root)
{
    if (!cameraFrame->worldValid)
        UpdateWorld(cameraFrame, root);
    if (!object->worldValid)
        UpdateWorld(object, root);
    // Undoing the camera's scale divides both the offset and the object's scale. With object scale
    // 2, camera scale 4 and an offset of 10 along the view axis, r is 0.25, the translation is 2.5
    // and the matrix scale k is 0.5.
    const float r = 1.0f / cameraFrame->worldScale;
    const C3DVector d = object->worldPosition - cameraFrame->worldPosition;
    C3DVector t;
    QuaternionInverseRotate(&t, &cameraFrame->worldRotation, &d);
    t *= r;
    // The conjugate is the inverse of a unit quaternion, so q is the object's rotation as seen
    // from the camera.
    const CQuaternion q = Conjugate(cameraFrame->worldRotation) * object->worldRotation;
    const float k = object->worldScale * r;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    CKernelTransform out;
    const float rows[3][3] = {
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y)},
        {2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x)},
        {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y)}};
    // The uniform scale is folded into the rotation, which leaves one matrix product and one
    // addition for each vertex.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = rows[i][j] * k;
    out.t[0] = t.x;
    out.t[1] = t.y;
    out.t[2] = t.z;
    return out;
}

// The first kernel of a mesh computes the transform for every family.
void EnsureTransform(const C3DFrame* object, const C3DFrame* cameraFrame, const C3DFrame* root)
{
    // Once the bit is set the arguments are ignored, so a call for different frames with the bit
    // still set would reuse the previous transform.
    if (KernelCache.state & kKernelCacheTransform)
        return;
    const CKernelTransform m = ComputeTransform(object, cameraFrame, root);
    // Each family gets its own copy because the flat projecting kernels later scale theirs in
    // place; one shared copy would corrupt the others.
    KernelCache.blockedSSE = KernelCache.flatSSE = KernelCache.cmov = KernelCache.threeDNow = m;
    KernelCache.state |= kKernelCacheTransform;
}

float Apply(const CKernelTransform& m, int row, float x, float y, float z)
{
    return m.m[row][0] * x + m.m[row][1] * y + m.m[row][2] * z + m.t[row];
}

// The box from the blocked copy of the transform, the one copy that no
// kernel screen-scales.
void EnsureBox(const C3DFrame* object, const C3DFrame* cameraFrame, const CBoxColumns& box,
               const C3DFrame* root)
{
    // A cached box is kept whatever box is passed, under the same clearing rule as the transform.
    if (KernelCache.state & kKernelCacheBox)
        return;
    EnsureTransform(object, cameraFrame, root);
    const CKernelTransform& m = KernelCache.blockedSSE;
    CBoxColumns out;
    for (int lane = 0; lane < 4; ++lane)
    {
        // Lane 0 is a point, the half axes are directions.
        const float x = box.x[lane], y = box.y[lane], z = box.z[lane];
        float v[3];
        // Only the centre receives the translation. Adding it to a half axis would turn an extent
        // into a position and inflate the radii computed by the box test.
        for (int row = 0; row < 3; ++row)
            v[row] = lane == 0 ? Apply(m, row, x, y, z) : m.m[row][0] * x + m.m[row][1] * y + m.m[row][2] * z;
        out.x[lane] = v[0];
        out.y[lane] = v[1];
        out.z[lane] = v[2];
    }
    KernelCache.boxBlockedSSE = KernelCache.boxFlatSSE = KernelCache.boxCMOV = KernelCache.box3DNow = out;
    KernelCache.state |= kKernelCacheBox;
}

// Rearranges a box stored by rows into the four-lane layout: the centre goes to lane 0 and half
// axis i to lane i + 1.
CBoxColumns ColumnsOf(const CBoxRows& rows)
{
    CBoxColumns c;
    c.x[0] = rows.centre[0];
    c.y[0] = rows.centre[1];
    c.z[0] = rows.centre[2];
    for (int i = 0; i < 3; ++i)
    {
        c.x[i + 1] = rows.h[i][0];
        c.y[i + 1] = rows.h[i][1];
        c.z[i + 1] = rows.h[i][2];
    }
    return c;
}

// Tests a camera-space box against the six view planes by comparing the centre's distance from a
// plane with the box's radius along that plane's normal. The result is kOutcodeOutside when one
// plane rejects the whole box, otherwise the bits of the planes it crosses; 0 means that no vertex
// inside the box needs clipping.
u32 ClassifyCameraBox(const CBoxColumns& b, const C3DCamera* camera)
{
    // The box's half extent along the view axis, the sum of what the three half axes contribute to
    // z.
    const float rz = std::fabs(b.z[1]) + std::fabs(b.z[2]) + std::fabs(b.z[3]);
    const float nearOut = camera->nearPlane - b.z[0];
    const float farOut = b.z[0] - camera->farPlane;
    // With the near plane at 1 and rz = 2, a centre at z = -2 gives nearOut = 3 and the box is
    // rejected. At z = 0.5 nearOut is 0.5, which lies between -2 and 2, so the near bit is set. At
    // z = 5 it is -4 and the plane is clear.
    if (nearOut > rz || farOut > rz)
        return kOutcodeOutside;
    u32 code = 0;
    if (nearOut > -rz)
        code |= kOutcodeNear;
    if (farOut > -rz)
        code |= kOutcodeFar;
    struct Side
    {
        const C3DVector* normal;
        bool vertical; // top and bottom use y and z, left and right x and z
        u32 bit;
    };
    const Side sides[4] = {{&camera->leftNormal, false, kOutcodeLeft},
                           {&camera->rightNormal, false, kOutcodeRight},
                           {&camera->topNormal, true, kOutcodeTop},
                           {&camera->bottomNormal, true, kOutcodeBottom}};
    for (const Side& side : sides)
    {
        const float n0 = side.vertical ? side.normal->y : side.normal->x;
        const float nz = side.normal->z;
        const float* a = side.vertical ? b.y : b.x;
        // The side planes pass through the camera's origin, so the distance needs no constant
        // term. The normals point out of the view, which makes a positive s mean outside.
        const float s = n0 * a[0] + nz * b.z[0];
        // For a normal of (1, -1) in x and z, a centre at x = 12, z = 10 gives s = 2. Half axes of
        // 1 along x and 2 along z give r = 3, so the box crosses the plane; at x = 14, s = 4
        // exceeds r and the box is outside. The length of the normal does not matter, since s and
        // r scale together.
        const float r = std::fabs(n0 * a[1] + nz * b.z[1]) + std::fabs(n0 * a[2] + nz * b.z[2]) +
                        std::fabs(n0 * a[3] + nz * b.z[3]);
        if (s > r)
            return kOutcodeOutside;
        if (std::fabs(s) < r)
            code |= side.bit;
    }
    return code;
}

// Which clip tests include their bound.
struct ClipRules
{
    bool farInclusive;
    bool rightBottomInclusive;
};

// Returns one bit for each view plane the camera-space point lies beyond. The side limits grow
// with z: at z = 10 a left slope of -1 puts the limit at x = -10, so x = -12 sets the left bit. A
// NaN coordinate fails every comparison it takes part in and sets no bit there.
u8 Outcode(const C3DCamera* camera, float x, float y, float z, ClipRules rules)
{
    u8 code = 0;
    if (z < camera->nearPlane)
        code |= kOutcodeNear;
    if (rules.farInclusive ? z >= camera->farPlane : z > camera->farPlane)
        code |= kOutcodeFar;
    if (x < z * camera->leftSlope)
        code |= kOutcodeLeft;
    if (rules.rightBottomInclusive ? x >= z * camera->rightSlope : x > z * camera->rightSlope)
        code |= kOutcodeRight;
    if (y < z * camera->topSlope)
        code |= kOutcodeTop;
    if (rules.rightBottomInclusive ? y >= z * camera->bottomSlope : y > z * camera->bottomSlope)
        code |= kOutcodeBottom;
    return code;
}

CClipCodes TransformClipFlat(const CKernelTransform& m, const C3DVector* positions, CViewRecord* view,
                             u8* vertexFlags, const C3DCamera* camera, u32 count, ClipRules rules)
{
    // The AND keeps the planes that all vertices are beyond, the OR those that at least one is
    // beyond. With a count of 0 these starting values come back unchanged, so the AND is non-zero
    // although nothing was tested.
    CClipCodes codes{0xFF, 0};
    for (u32 i = 0; i < count; ++i)
    {
        const C3DVector& p = positions[i];
        const float x = Apply(m, 0, p.x, p.y, p.z), y = Apply(m, 1, p.x, p.y, p.z),
                    z = Apply(m, 2, p.x, p.y, p.z);
        view[i].x = x;
        view[i].y = y;
        view[i].z = z;
        const u8 code = Outcode(camera, x, y, z, rules);
        // Assigned rather than merged, so a used bit left from earlier is lost here and must be
        // set after clipping.
        vertexFlags[i] = code;
        codes.andCode &= code;
        codes.orCode |= code;
    }
    return codes;
}

// Folds the screen scale into the x and y rows, translation included, so that projection needs
// only the divide and the centre offset. The z row stays as it is because the divide needs the
// camera-space z.
CKernelTransform ScreenScaled(const CKernelTransform& m, const C3DCamera* camera)
{
    CKernelTransform s = m;
    for (int j = 0; j < 3; ++j)
    {
        s.m[0][j] *= camera->scaleX;
        s.m[1][j] *= camera->scaleY;
    }
    s.t[0] *= camera->scaleX;
    s.t[1] *= camera->scaleY;
    return s;
}

// x and y already screen-scaled.
CScreenRecord ScreenOf(const C3DCamera* camera, float x, float y, float z)
{
    // z must not be zero. With x = 200 after scaling, z = 4 and centerX = 320, w is 0.25 and the
    // screen x is 200 * 0.25 + 320 = 370; depthA = depthB = 2 gives a depth of 1.5. w is stored in
    // the record as well.
    const float w = 1.0f / z;
    return CScreenRecord{x * w + camera->centerX, y * w + camera->centerY,
                         camera->depthA - camera->depthB * w, w};
}

CScreenRecord Project(const C3DCamera* camera, float x, float y, float z)
{
    return ScreenOf(camera, camera->scaleX * x, camera->scaleY * y, z);
}

// The flat transform-and-project: screen-scales the family's cached copy in
// place, as the pipeline expects, then projects the vertices flagged 0x80.
void TransformProjectFlat(CKernelTransform& cached, const C3DVector* positions, CScreenRecord* screen,
                          const u8* vertexFlags, const C3DCamera* camera, u32 count)
{
    // From here on the family's copy no longer yields camera-space positions. A second call on the
    // same cached transform would scale twice, and a later clip kernel of that family would read
    // scaled values, so this must be the last use of the copy before the cache is refilled.
    cached = ScreenScaled(cached, camera);
    for (u32 i = 0; i < count; ++i)
    {
        // The near bit is not consulted, so a used vertex must already be known to have a usable
        // z. The records of unused vertices keep their old contents.
        if (!(vertexFlags[i] & kOutcodeUsed))
            continue;
        const C3DVector& p = positions[i];
        screen[i] = ScreenOf(camera, Apply(cached, 0, p.x, p.y, p.z), Apply(cached, 1, p.x, p.y, p.z),
                             Apply(cached, 2, p.x, p.y, p.z));
    }
}

void ProjectFlat(const C3DCamera* camera, const u8* vertexFlags, const CViewRecord* view,
                 CScreenRecord* screen, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        if ((vertexFlags[i] & (kOutcodeUsed | kOutcodeNear)) == kOutcodeUsed)
            screen[i] = Project(camera, view[i].x, view[i].y, view[i].z);
}

// True when at least one of the block's four vertices has the used bit. Four flag bytes are read
// at once, so the flag array must extend to a multiple of four; the mask is the same in each byte,
// so byte order does not matter.
bool BlockIsUsed(const u8* vertexFlags, u32 block)
{
    u32 four;
    std::memcpy(&four, vertexFlags + 4 * std::size_t(block), sizeof four);
    return (four & 0x80808080u) != 0;
}

// Four lanes of M p + t, in the scalar kernels' order of operations.
struct Lanes
{
    __m128 x, y, z;
};

// A transform with every element in all four lanes, made once a call.
struct CLaneTransform
{
    __m128 m[3][3], t[3];

    explicit CLaneTransform(const CKernelTransform& k)
    {
        for (int row = 0; row < 3; ++row)
        {
            for (int col = 0; col < 3; ++col)
                m[row][col] = _mm_set1_ps(k.m[row][col]);
            t[row] = _mm_set1_ps(k.t[row]);
        }
    }

    // Adds the products in the same sequence as Apply, the translation last. Float addition is not
    // associative, so another grouping could round differently and move a vertex across a clip
    // limit.
    __m128 Row(int row, __m128 px, __m128 py, __m128 pz) const
    {
        const __m128 v = _mm_add_ps(_mm_mul_ps(m[row][0], px), _mm_mul_ps(m[row][1], py));
        return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(m[row][2], pz)), t[row]);
    }
};

inline __attribute__((always_inline)) Lanes ApplyBlock(const CLaneTransform& m, const CPositionBlock& b)
{
    // Unaligned loads, so position blocks need no 16-byte alignment.
    const __m128 px = _mm_loadu_ps(b.x), py = _mm_loadu_ps(b.y), pz = _mm_loadu_ps(b.z);
    return Lanes{m.Row(0, px, py, pz), m.Row(1, px, py, pz), m.Row(2, px, py, pz)};
}

// The blocked kernel's outcodes of four lanes, by the same float operations
// and strict comparisons as Outcode, one 32-bit code a lane.
struct CLaneClip
{
    __m128 nearPlane, farPlane, left, right, top, bottom;

    explicit CLaneClip(const C3DCamera* camera)
        : nearPlane(_mm_set1_ps(camera->nearPlane)), farPlane(_mm_set1_ps(camera->farPlane)),
          left(_mm_set1_ps(camera->leftSlope)), right(_mm_set1_ps(camera->rightSlope)),
          top(_mm_set1_ps(camera->topSlope)), bottom(_mm_set1_ps(camera->bottomSlope))
    {
    }

    __m128i Codes(const Lanes& v) const
    {
        // A comparison leaves a lane all ones or all zeros, so the AND yields either the plane's
        // bit or 0.
        auto bit = [](__m128 mask, int b) { return _mm_and_si128(_mm_castps_si128(mask), _mm_set1_epi32(b)); };
        __m128i code = bit(_mm_cmplt_ps(v.z, nearPlane), kOutcodeNear);
        code = _mm_or_si128(code, bit(_mm_cmpgt_ps(v.z, farPlane), kOutcodeFar));
        code = _mm_or_si128(code, bit(_mm_cmplt_ps(v.x, _mm_mul_ps(v.z, left)), kOutcodeLeft));
        code = _mm_or_si128(code, bit(_mm_cmpgt_ps(v.x, _mm_mul_ps(v.z, right)), kOutcodeRight));
        code = _mm_or_si128(code, bit(_mm_cmplt_ps(v.y, _mm_mul_ps(v.z, top)), kOutcodeTop));
        return _mm_or_si128(code, bit(_mm_cmpgt_ps(v.y, _mm_mul_ps(v.z, bottom)), kOutcodeBottom));
    }
};

// Four 32-bit codes of at most 0x3F as four bytes.
u32 CodeBytes(__m128i code)
{
    // The first pack narrows to 16 bits and the second to 8; codes this small never saturate. Lane
    // 0 ends in the lowest byte, which is first in memory on x86: lane codes 1, 0, 2, 0 become
    // 0x00020001.
    const __m128i words = _mm_packs_epi32(code, code);
    return u32(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// Records from four lanes of four values: lane i of each row into record i.
void StoreRecords(u8* out, __m128 a, __m128 b, __m128 c, __m128 d)
{
    // Turns rows of x, y, z and a fourth value into one record per vertex, 16 bytes apart. The
    // rows arrive by value and are thus loaded before the first store, which lets the output
    // overlap their source.
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(reinterpret_cast<float*>(out), a);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 16), b);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 32), c);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 48), d);
}

// The four-lane form of ScreenOf, again with x and y already screen-scaled. All four lanes are
// divided whether used or not, so a lane with z = 0 gets non-finite values that must not be read
// as a position.
CScreenBlock ScreenBlockOf(const C3DCamera* camera, const Lanes& scaled)
{
    const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), scaled.z);
    CScreenBlock out;
    _mm_storeu_ps(out.x, _mm_add_ps(_mm_mul_ps(scaled.x, w), _mm_set1_ps(camera->centerX)));
    _mm_storeu_ps(out.y, _mm_add_ps(_mm_mul_ps(scaled.y, w), _mm_set1_ps(camera->centerY)));
    _mm_storeu_ps(out.depth,
                  _mm_sub_ps(_mm_set1_ps(camera->depthA), _mm_mul_ps(_mm_set1_ps(camera->depthB), w)));
    _mm_storeu_ps(out.rhw, w);
    return out;
}
} // namespace

void UpdateWorldTransformCMOV(const C3DFrame* frame, const C3DFrame* root)
{
    UpdateWorld(frame, root);
}

void UpdateWorldTransform3DNow(const C3DFrame* frame, const C3DFrame* root)
{
    UpdateWorld(frame, root);
}

void UpdateWorldTransformSSE(const C3DFrame* frame, const C3DFrame* root)
{
    UpdateWorld(frame, root);
}

u32 ClassifyBoxFlatCMOV(const C3DFrame* object, const C3DFrame* cameraFrame, const CBoxRows* box,
                        const C3DCamera* camera, const C3DFrame* root)
{
    // The box is converted on each call, even when the cached result is then used, so the pointer
    // must be valid every time.
    EnsureBox(object, cameraFrame, ColumnsOf(*box), root);
    return ClassifyCameraBox(KernelCache.boxCMOV, camera);
}

u32 ClassifyBoxFlat3DNow(const C3DFrame* object, const C3DFrame* cameraFrame, const CBoxRows* box,
                         const C3DCamera* camera, const C3DFrame* root)
{
    EnsureBox(object, cameraFrame, ColumnsOf(*box), root);
    return ClassifyCameraBox(KernelCache.box3DNow, camera);
}

u32 ClassifyBoxFlatSSE(const C3DFrame* object, const C3DFrame* cameraFrame, const CBoxRows* box,
                       const C3DCamera* camera, const C3DFrame* root)
{
    EnsureBox(object, cameraFrame, ColumnsOf(*box), root);
    return ClassifyCameraBox(KernelCache.boxFlatSSE, camera);
}

u32 ClassifyBoxSSE(const C3DFrame* object, const C3DFrame* cameraFrame, const CBoxColumns* box,
                   const C3DCamera* camera, const C3DFrame* root)
{
    EnsureBox(object, cameraFrame, *box, root);
    return ClassifyCameraBox(KernelCache.boxBlockedSSE, camera);
}

CClipCodes TransformClipFlatCMOV(const C3DFrame* object, const C3DFrame* cameraFrame,
                                 const C3DVector* positions, CViewRecord* view, u8* vertexFlags,
                                 const C3DCamera* camera, const C3DFrame* root, u32 count)
{
    EnsureTransform(object, cameraFrame, root);
    // Both rules are strict: a vertex exactly on the far, right or bottom limit counts as inside.
    return TransformClipFlat(KernelCache.cmov, positions, view, vertexFlags, camera, count, {false, false});
}

CClipCodes TransformClipFlat3DNow(const C3DFrame* object, const C3DFrame* cameraFrame,
                                  const C3DVector* positions, CViewRecord* view, u8* vertexFlags,
                                  const C3DCamera* camera, const C3DFrame* root, u32 count)
{
    EnsureTransform(object, cameraFrame, root);
    // Only the far test includes its bound, so z equal to farPlane sets the far bit.
    return TransformClipFlat(KernelCache.threeDNow, positions, view, vertexFlags, camera, count,
                             {true, false});
}

CClipCodes TransformClipFlatSSE(const C3DFrame* object, const C3DFrame* cameraFrame,
                                const C3DVector* positions, CViewRecord* view, u8* vertexFlags,
                                const C3DCamera* camera, const C3DFrame* root, u32 count)
{
    EnsureTransform(object, cameraFrame, root);
    // Far, right and bottom include their bounds. At z = 10 with a right slope of 1, x = 10 sets
    // the right bit here but in neither of the other two flat kernels.
    return TransformClipFlat(KernelCache.flatSSE, positions, view, vertexFlags, camera, count, {true, true});
}

// Clips eight vertices a pass, as two blocks of four, so 3 passes cover 24 vertices and all arrays
// must be padded to that size. Padding lanes count in the returned AND and OR codes as well; they
// should therefore hold harmless positions, such as copies of a real vertex.
CClipCodes TransformClipBlockedSSE(const C3DFrame* object, const C3DFrame* cameraFrame,
                                   const CPositionBlock* positions, CPositionBlock* viewBlocks,
                                   u8* vertexFlags, const C3DCamera* camera, const C3DFrame* root, u32 passes)
{
    EnsureTransform(object, cameraFrame, root);
    const CLaneTransform m(KernelCache.blockedSSE);
    const CLaneClip clip(camera);
    __m128i andCodes = _mm_set1_epi32(0xFF), orCodes = _mm_setzero_si128();
    for (u32 block = 0; block < 2 * passes; ++block)
    {
        const Lanes v = ApplyBlock(m, positions[block]);
        CPositionBlock& out = viewBlocks[block];
        _mm_storeu_ps(out.x, v.x);
        _mm_storeu_ps(out.y, v.y);
        _mm_storeu_ps(out.z, v.z);
        const __m128i code = clip.Codes(v);
        const u32 bytes = CodeBytes(code);
        // Replaces the four flag bytes of the block, used bits included, in vertex order.
        std::memcpy(vertexFlags + 4 * std::size_t(block), &bytes, sizeof bytes);
        andCodes = _mm_and_si128(andCodes, code);
        orCodes = _mm_or_si128(orCodes, code);
    }
    alignas(16) u32 ands[4], ors[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ands), andCodes);
    _mm_store_si128(reinterpret_cast<__m128i*>(ors), orCodes);
    // The running codes are kept by lane, so the four lanes are combined only once, after the
    // loop.
    return CClipCodes{ands[0] & ands[1] & ands[2] & ands[3], ors[0] | ors[1] | ors[2] | ors[3]};
}

// Produces camera-space positions alone: it neither computes outcodes nor touches vertex flags. It
// reads the flat SSE copy of the transform, which no kernel here scales.
void TransformFlatSSE(const C3DFrame* object, const C3DFrame* cameraFrame, const C3DVector* positions,
                      CViewRecord* view, const C3DCamera* camera, const C3DFrame* root, u32 count)
{
    (void)camera;
    EnsureTransform(object, cameraFrame, root);
    const CKernelTransform& m = KernelCache.flatSSE;
    for (u32 i = 0; i < count; ++i)
    {
        const C3DVector& p = positions[i];
        view[i].x = Apply(m, 0, p.x, p.y, p.z);
        view[i].y = Apply(m, 1, p.x, p.y, p.z);
        view[i].z = Apply(m, 2, p.x, p.y, p.z);
    }
}

void TransformProjectFlatCMOV(const C3DFrame* object, const C3DFrame* cameraFrame, const C3DVector* positions,
                              CScreenRecord* screen, const u8* vertexFlags, const C3DCamera* camera,
                              const C3DFrame* root, u32 count)
{
    EnsureTransform(object, cameraFrame, root);
    // Scales only this family's copy; the cached boxes and the other families' transforms stay in
    // camera space.
    TransformProjectFlat(KernelCache.cmov, positions, screen, vertexFlags, camera, count);
}

void TransformProjectFlat3DNow(const C3DFrame* object, const C3DFrame* cameraFrame,
                               const C3DVector* positions, CScreenRecord* screen, const u8* vertexFlags,
                               const C3DCamera* camera, const C3DFrame* root, u32 count)
{
    EnsureTransform(object, cameraFrame, root);
    TransformProjectFlat(KernelCache.threeDNow, positions, screen, vertexFlags, camera, count);
}

// Takes no vertex flags and projects every lane of 2 * passes blocks, padding included. It can be
// repeated on one cached transform, unlike the flat versions.
void TransformProjectBlockedSSE(const C3DFrame* object, const C3DFrame* cameraFrame,
                                const CPositionBlock* positions, CScreenBlock* screen,
                                const C3DCamera* camera, const C3DFrame* root, u32 passes)
{
    EnsureTransform(object, cameraFrame, root);
    // Scaled for this call only: the cached copy stays in camera space.
    const CLaneTransform m(ScreenScaled(KernelCache.blockedSSE, camera));
    for (u32 block = 0; block < 2 * passes; ++block)
        screen[block] = ScreenBlockOf(camera, ApplyBlock(m, positions[block]));
}

void ProjectFlatCMOV(const C3DCamera* camera, const u8* vertexFlags, const CViewRecord* view,
                     CScreenRecord* screen, u32 count)
{
    ProjectFlat(camera, vertexFlags, view, screen, count);
}

void ProjectFlat3DNow(const C3DCamera* camera, const u8* vertexFlags, const CViewRecord* view,
                      CScreenRecord* screen, u32 count)
{
    ProjectFlat(camera, vertexFlags, view, screen, count);
}

// Works in pairs, so 5 vertices need pairs = 3 and the sixth entry of each array must exist.
void ProjectFlatSSE(const C3DCamera* camera, const u8* vertexFlags, const CViewRecord* view,
                    CScreenRecord* screen, u32 pairs)
{
    for (u32 i = 0; i < 2 * pairs; i += 2)
    {
        // A pair is skipped only if neither vertex qualifies. One qualifying vertex causes both
        // records to be written, so the partner's record may come from an unused vertex or one
        // beyond the near plane and must not be relied on.
        if ((vertexFlags[i] & (kOutcodeUsed | kOutcodeNear)) != kOutcodeUsed &&
            (vertexFlags[i + 1] & (kOutcodeUsed | kOutcodeNear)) != kOutcodeUsed)
            continue;
        screen[i] = Project(camera, view[i].x, view[i].y, view[i].z);
        screen[i + 1] = Project(camera, view[i + 1].x, view[i + 1].y, view[i + 1].z);
    }
}

void ProjectBlocksSSE(const C3DCamera* camera, const u8* vertexFlags, const CPositionBlock* viewBlocks,
                      CScreenBlock* screen, u32 blocks)
{
    const __m128 sx = _mm_set1_ps(camera->scaleX), sy = _mm_set1_ps(camera->scaleY);
    for (u32 block = 0; block < blocks; ++block)
    {
        // One used vertex is enough to project the whole block, and the near bit is not looked at.
        if (!BlockIsUsed(vertexFlags, block))
            continue;
        const CPositionBlock& v = viewBlocks[block];
        const Lanes scaled{_mm_mul_ps(sx, _mm_loadu_ps(v.x)), _mm_mul_ps(sy, _mm_loadu_ps(v.y)),
                           _mm_loadu_ps(v.z)};
        screen[block] = ScreenBlockOf(camera, scaled);
    }
}

// Expands blocks of 48 bytes, holding x, y and z rows, into four 16-byte records with a zero
// fourth value, within the same buffer. The buffer must have room for 64 * count bytes.
void UnpackViewBlocksSSE(const u8* vertexFlags, void* blocks, u32 count)
{
    u8* bytes = static_cast<u8*>(blocks);
    // Last to first: record block i covers only sources i and later, which
    // are read by then.
    for (u32 block = count; block-- > 0;)
    {
        // A skipped block is not converted, so its record positions hold no valid vertices.
        if (!BlockIsUsed(vertexFlags, block))
            continue;
        const float* v = reinterpret_cast<const float*>(bytes + 48 * std::size_t(block));
        StoreRecords(bytes + 64 * std::size_t(block), _mm_loadu_ps(v), _mm_loadu_ps(v + 4), _mm_loadu_ps(v + 8),
                     _mm_setzero_ps());
    }
}

// Transposes each used block where it stands. Source and records are both 64 bytes, so blocks do
// not overlap and their order is free. A transpose undoes itself, so a second run over the same
// flags would restore the block layout.
void UnpackScreenBlocksSSE(const u8* vertexFlags, void* blocks, u32 count)
{
    u8* bytes = static_cast<u8*>(blocks);
    for (u32 block = 0; block < count; ++block)
    {
        if (!BlockIsUsed(vertexFlags, block))
            continue;
        u8* at = bytes + 64 * std::size_t(block);
        const float* v = reinterpret_cast<const float*>(at);
        StoreRecords(at, _mm_loadu_ps(v), _mm_loadu_ps(v + 4), _mm_loadu_ps(v + 8), _mm_loadu_ps(v + 12));
    }
}
