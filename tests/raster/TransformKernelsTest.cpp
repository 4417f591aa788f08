/*
 * Checks the geometry kernels of the CMOV, 3DNow and SSE families by running the same meshes,
 * boxes and frames through them and comparing the results. Scenes with rotated and scaled frames
 * are compared, within a tolerance, with a double-precision reference that walks the local
 * transforms; scenes with identity frames are compared at exact plane bounds. The kernels share
 * the global KernelCache, which keeps the object-to-camera transform and the camera-space box
 * between calls, so a test must call ResetKernelCache before a kernel is to see other frames or
 * another box. Buffers are often filled with a byte pattern first, so that a missing or stray
 * write shows.
 */
#include "KernelTestUtil.h"
#include "graphics/MathTables.h"
#include "raster/GeometryKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// The double-precision reference: world transforms composed from the local
// ones, then the camera's inverse.
struct DQuat
{
    double x, y, z, w;
};

// Hamilton product: as a rotation, the result applies b first and then a. The order matters in
// WorldOf, where the parent's rotation must be the left operand.
DQuat Mul(const DQuat& a, const DQuat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

std::array<double, 3> Rotate(const DQuat& q, const std::array<double, 3>& v)
{
    // Computes q * v * conjugate(q) with v as a pure quaternion. The conjugate equals the inverse
    // only for a unit quaternion, so a q of another length would also scale the vector.
    const DQuat r = Mul(Mul(q, DQuat{v[0], v[1], v[2], 0.0}), DQuat{-q.x, -q.y, -q.z, q.w});
    return {r.x, r.y, r.z};
}

// Maps a point p to rotation * (scale * p) + position. Scale is uniform, so it commutes with the
// rotation and a chain of frames folds back into this same form.
struct DFrame
{
    DQuat rotation;
    std::array<double, 3> position;
    double scale;
};

// Recurses to the root through the parent links and reads only local fields. The cached world
// fields are left out on purpose of the comparison: the reference stays right even when they are
// stale. The recursion ends only at a frame whose parent is the root, so the root itself must not
// be passed in.
DFrame WorldOf(const C3DFrame* f)
{
    const DQuat local{f->localRotation.x, f->localRotation.y, f->localRotation.z, f->localRotation.w};
    const std::array<double, 3> lp{f->localPosition.x, f->localPosition.y, f->localPosition.z};
    if (f->parent == GetRootFrame())
        return {local, lp, f->localScale};
    const DFrame p = WorldOf(f->parent);
    // The parent's scale applies to the child's offset before the rotation. In TransformScene the
    // object's (1, 0, 3) under a parent scale of 2 becomes (2, 0, 6), is rotated, and is then
    // added to (5, -2, 40); the scales multiply to 2 * 1.5 = 3.
    const std::array<double, 3> moved =
        Rotate(p.rotation, {lp[0] * p.scale, lp[1] * p.scale, lp[2] * p.scale});
    return {Mul(p.rotation, local),
            {moved[0] + p.position[0], moved[1] + p.position[1], moved[2] + p.position[2]},
            p.scale * f->localScale};
}

// Takes the point out to the world and then undoes the camera's frame in reverse order: subtract
// the position, rotate by the conjugate, divide by the scale. Any other order would give a
// different point once the camera is both moved and rotated.
std::array<double, 3> ToCamera(const C3DFrame* object, const C3DFrame* cameraFrame, const C3DVector& p)
{
    const DFrame o = WorldOf(object), c = WorldOf(cameraFrame);
    const std::array<double, 3> w = Rotate(o.rotation, {p.x * o.scale, p.y * o.scale, p.z * o.scale});
    const std::array<double, 3> d{w[0] + o.position[0] - c.position[0], w[1] + o.position[1] - c.position[1],
                                  w[2] + o.position[2] - c.position[2]};
    const std::array<double, 3> r =
        Rotate(DQuat{-c.rotation.x, -c.rotation.y, -c.rotation.z, c.rotation.w}, d);
    return {r[0] / c.scale, r[1] / c.scale, r[2] / c.scale};
}

struct DScreen
{
    double x, y, depth, rhw;
};

DScreen ScreenOf(const C3DCamera& camera, const std::array<double, 3>& v)
{
    // There is no guard for a z of 0, so callers pass only points off the camera plane. The same
    // reciprocal serves x, y and depth and is returned as rhw.
    const double w = 1.0 / v[2];
    return {camera.scaleX * v[0] * w + camera.centerX, camera.scaleY * v[1] * w + camera.centerY,
            double(camera.depthA) - double(camera.depthB) * w, w};
}

void ExpectNear(double got, double want, const char* what, int i)
{
    // The tolerance is absolute for values up to 1 in size and relative above that: 2e-4 for a
    // wanted 0.5, but 0.008 for a wanted 40. Screen coordinates in the hundreds would otherwise
    // fail on float rounding alone.
    EXPECT_NEAR(got, want, 2e-4 * std::max(1.0, std::fabs(want))) << what << " of vertex " << i;
}

void ExpectScreenNear(float x, float y, float depth, float rhw, const DScreen& want, int i)
{
    ExpectNear(x, want.x, "X", i);
    ExpectNear(y, want.y, "Y", i);
    ExpectNear(depth, want.depth, "depth", i);
    ExpectNear(rhw, want.rhw, "1/z", i);
}

// The outcode of the reference point, or -1 when it lies too near a plane
// for float rounding to decide.
int ReferenceOutcode(const C3DCamera& camera, const std::array<double, 3>& v)
{
    // Each entry is a signed distance that is negative outside its plane, and its index is the
    // outcode bit: left 0x01, top 0x02, right 0x04, bottom 0x08, near 0x10, far 0x20. Reordering
    // the entries would break the comparison with the kernels' flags.
    const double tests[6] = {v[0] - v[2] * camera.leftSlope,  v[1] - v[2] * camera.topSlope,
                             v[2] * camera.rightSlope - v[0], v[2] * camera.bottomSlope - v[1],
                             v[2] - camera.nearPlane,         camera.farPlane - v[2]};
    int code = 0;
    for (int k = 0; k < 6; ++k)
    {
        // The families disagree about points exactly on some planes, so a near miss is rejected
        // here; ExactBoundsCase covers the bounds themselves.
        if (std::fabs(tests[k]) < 1e-3)
            return -1;
        if (tests[k] < 0)
            code |= 1 << k;
    }
    return code;
}

// A rotated, scaled, two-level object under a rotated, scaled camera.
class TransformScene : public testing::Test
{
protected:
    TransformScene()
    {
        SetUpTestCamera(camera);
        const CQuaternion cameraRotation(C3DVector(0, 0, 1), 0.2f);
        const C3DVector cameraPosition(1, 1, -10);
        const float cameraScale = 1.25f;
        camera.frame.SetRotation(GetRootFrame(), &cameraRotation);
        camera.frame.SetPosition(GetRootFrame(), &cameraPosition);
        camera.frame.SetScale(GetRootFrame(), &cameraScale);

        const CQuaternion pr(C3DVector(0, 1, 0), 0.3f), or_(C3DVector(1, 0, 0), 0.4f);
        const C3DVector pp(5, -2, 40), op(1, 0, 3);
        const float ps = 2.0f, os = 1.5f;
        // WorldOf stops only at the root frame, so the reference relies on a null parent attaching
        // the frame to the root.
        parentFrame = std::make_unique<C3DFrame>(nullptr, &pp, &pr, &ps);
        objectFrame = std::make_unique<C3DFrame>(parentFrame.get(), &op, &or_, &os);
        // The cache is global and may still hold the transform of the test that ran before.
        ResetKernelCache();
    }

    // Bits 0, 1 and 2 of the index choose the sign of x, y and z, so with no offset vertex 5 is
    // (1, -1, 1). The offset moves x in object space, before the frames scale it.
    std::vector<C3DVector> Cube(float offsetX) const
    {
        std::vector<C3DVector> v;
        for (int i = 0; i < 8; ++i)
            v.emplace_back((i & 1 ? 1.0f : -1.0f) + offsetX, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
        return v;
    }

    C3DCamera camera;
    // Members are destroyed in reverse order, so the object's frame goes before the parent it
    // points to.
    std::unique_ptr<C3DFrame> parentFrame, objectFrame;
};

using TransformClipFlatFn = CClipCodes (*)(const C3DFrame*, const C3DFrame*, const C3DVector*, CViewRecord*,
                                           u8*, const C3DCamera*, const C3DFrame*, u32);
using TransformProjectFlatFn = void (*)(const C3DFrame*, const C3DFrame*, const C3DVector*, CScreenRecord*,
                                        const u8*, const C3DCamera*, const C3DFrame*, u32);
using ProjectFlatFn = void (*)(const C3DCamera*, const u8*, const CViewRecord*, CScreenRecord*, u32);

struct FlatFamily
{
    // Becomes part of the test name, which may hold only letters, digits and underscores; hence
    // the spelled-out ThreeDNow.
    const char* name;
    TransformClipFlatFn transformClip;
    TransformProjectFlatFn transformProject; // none in the flat SSE family
    ProjectFlatFn project;
    // True when the project kernel's count is in pairs of vertices, so that 8 vertices are passed
    // as 4. The transformClip count is in vertices for each family.
    bool countsPairs;
};

const FlatFamily kFlatFamilies[] = {
    {"CMOV", TransformClipFlatCMOV, TransformProjectFlatCMOV, ProjectFlatCMOV, false},
    {"ThreeDNow", TransformClipFlat3DNow, TransformProjectFlat3DNow, ProjectFlat3DNow, false},
    {"SSE", TransformClipFlatSSE, nullptr, ProjectFlatSSE, true},
};

class FlatTransform : public TransformScene, public testing::WithParamInterface<FlatFamily>
{
};

// Runs clip, then project on the clip kernel's own output, then the direct transformProject where
// the family has one. The last two must land on the same reference, so an error in one path can't
// hide behind the other.
TEST_P(FlatTransform, ACubeMatchesTheDoubleReference)
{
    const FlatFamily& family = GetParam();
    const C3DFrame* root = GetRootFrame();
    // One cube inside, one across the right edge of the view.
    for (float offset : {0.0f, 18.0f})
    {
        ResetKernelCache();
        const std::vector<C3DVector> cube = Cube(offset);
        std::vector<CViewRecord> view(8);
        // The bit 0x80 set beforehand must be gone afterwards: the flags are compared with the
        // bare outcode, so a kernel that ORs into the byte instead of replacing it would fail.
        std::vector<u8> flags(8, 0x80);
        const CClipCodes codes = family.transformClip(objectFrame.get(), &camera.frame, cube.data(),
                                                      view.data(), flags.data(), &camera, root, 8);
        // The starting values are neutral for AND and OR, and are also what the kernels return for
        // a count of 0.
        u32 wantAnd = 0xFF, wantOr = 0;
        for (int i = 0; i < 8; ++i)
        {
            const std::array<double, 3> want = ToCamera(objectFrame.get(), &camera.frame, cube[i]);
            ExpectNear(view[i].x, want[0], "x", i);
            ExpectNear(view[i].y, want[1], "y", i);
            ExpectNear(view[i].z, want[2], "z", i);
            const int code = ReferenceOutcode(camera, want);
            ASSERT_GE(code, 0) << "the cube lies too near a plane";
            EXPECT_EQ(flags[i], code) << i;
            wantAnd &= u32(code);
            wantOr |= u32(code);
        }
        EXPECT_EQ(codes.andCode, wantAnd);
        EXPECT_EQ(codes.orCode, wantOr);
        // Proves that the second cube really reaches the right plane. An offset of 18 is scaled by
        // 3 into the world and divided by the camera's 1.25, which makes a shift of 43.2 units in
        // camera space.
        if (offset != 0.0f)
        {
            EXPECT_NE(codes.orCode & kOutcodeRight, 0u);
        }

        // Projection of the used vertices.
        std::vector<CScreenRecord> screen(8);
        // The clip kernel replaced the flags by outcodes, and the project kernels take only
        // vertices marked 0x80. The fill marks them all and also clears any near bit, which would
        // make some families skip a vertex.
        std::fill(flags.begin(), flags.end(), 0x80);
        family.project(&camera, flags.data(), view.data(), screen.data(), family.countsPairs ? 4 : 8);
        for (int i = 0; i < 8; ++i)
        {
            const DScreen want = ScreenOf(camera, ToCamera(objectFrame.get(), &camera.frame, cube[i]));
            ExpectScreenNear(screen[i].x, screen[i].y, screen[i].depth, screen[i].rhw, want, i);
        }

        if (family.transformProject == nullptr)
            continue;
        // Without the reset the direct kernel would reuse the transform that the clip kernel
        // cached, and its own set-up would go untested.
        ResetKernelCache();
        std::vector<CScreenRecord> direct(8);
        family.transformProject(objectFrame.get(), &camera.frame, cube.data(), direct.data(), flags.data(),
                                &camera, root, 8);
        for (int i = 0; i < 8; ++i)
        {
            const DScreen want = ScreenOf(camera, ToCamera(objectFrame.get(), &camera.frame, cube[i]));
            ExpectScreenNear(direct[i].x, direct[i].y, direct[i].depth, direct[i].rhw, want, i);
        }
    }
}

// Pins the contract that a kernel does not notice a changed frame by itself: the caller has to
// reset the cache between meshes.
TEST_P(FlatTransform, TheTransformIsCachedUntilTheNextMesh)
{
    const FlatFamily& family = GetParam();
    const std::vector<C3DVector> cube = Cube(0);
    std::vector<CViewRecord> first(8), second(8);
    std::vector<u8> flags(8);
    family.transformClip(objectFrame.get(), &camera.frame, cube.data(), first.data(), flags.data(), &camera,
                         GetRootFrame(), 8);
    EXPECT_EQ(KernelCache.state & kKernelCacheTransform, kKernelCacheTransform);
    const C3DVector moved(0, 0, 30);
    objectFrame->SetPosition(parentFrame.get(), &moved);
    family.transformClip(objectFrame.get(), &camera.frame, cube.data(), second.data(), flags.data(), &camera,
                         GetRootFrame(), 8);
    // The vectors start zeroed, so a record field that the kernel doesn't write still compares
    // equal. Equal bytes after the move show that the old transform was used.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), sizeof(CViewRecord) * 8), 0);
    ResetKernelCache();
    family.transformClip(objectFrame.get(), &camera.frame, cube.data(), second.data(), flags.data(), &camera,
                         GetRootFrame(), 8);
    EXPECT_NE(first[0].z, second[0].z);
}

TEST_P(FlatTransform, ACountOfZeroProcessesNothing)
{
    const FlatFamily& family = GetParam();
    const std::vector<C3DVector> cube = Cube(0);
    // The sevens, the 0x5A and later the threes are markers: with a count of 0 a loop that tests
    // its count only at the end would overwrite them.
    CViewRecord view{7, 7, 7, 7};
    u8 flag = 0x5A;
    const CClipCodes codes = family.transformClip(objectFrame.get(), &camera.frame, cube.data(), &view, &flag,
                                                  &camera, GetRootFrame(), 0);
    EXPECT_EQ(codes.andCode, 0xFFu);
    EXPECT_EQ(codes.orCode, 0u);
    EXPECT_EQ(view.x, 7.0f);
    EXPECT_EQ(flag, 0x5A);
    CScreenRecord screen{3, 3, 3, 3};
    flag = 0x80;
    family.project(&camera, &flag, &view, &screen, 0);
    EXPECT_EQ(screen.x, 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Families, FlatTransform, testing::ValuesIn(kFlatFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransformScene, BlockedSseMatchesTheDoubleReference)
{
    // 9 vertices are transformed as 16: the builder repeats the last.
    std::vector<C3DVector> points = Cube(0);
    points.push_back(C3DVector(0.5f, 0.25f, -0.5f));
    std::vector<CPositionBlock> blocks(4);
    for (u32 i = 0; i < 16; ++i)
    {
        // Vertices 9 to 15 repeat vertex 8, so the padding can't add an outcode of its own.
        const C3DVector& p = points[std::min<u32>(i, 8)];
        // Vertex i lies in lane i % 4 of block i / 4; vertex 9, for example, is lane 1 of block 2.
        blocks[i / 4].x[i % 4] = p.x;
        blocks[i / 4].y[i % 4] = p.y;
        blocks[i / 4].z[i % 4] = p.z;
    }
    // An extra entry that crosses the near plane shows that the extras count.
    blocks[3].z[3] = -40.0f;
    std::vector<CPositionBlock> view(4);
    std::vector<u8> flags(16, 0x80);
    // The last argument counts passes of eight vertices, two blocks each: (9 + 7) / 8 = 2 passes
    // cover all 16 entries.
    const CClipCodes codes =
        TransformClipBlockedSSE(objectFrame.get(), &camera.frame, blocks.data(), view.data(), flags.data(),
                                &camera, GetRootFrame(), (9 + 7) / 8);
    // Stops at 15 because entry 15 was moved away from the reference point; its flag is checked
    // separately below.
    for (int i = 0; i < 15; ++i)
    {
        const std::array<double, 3> want = ToCamera(objectFrame.get(), &camera.frame, points[std::min(i, 8)]);
        ExpectNear(view[i / 4].x[i % 4], want[0], "x", i);
        ExpectNear(view[i / 4].y[i % 4], want[1], "y", i);
        ExpectNear(view[i / 4].z[i % 4], want[2], "z", i);
        EXPECT_EQ(flags[i], 0) << i;
    }
    EXPECT_NE(flags[15] & kOutcodeNear, 0);
    // The first 15 entries have the code 0, so the AND over the pass must be 0 although one entry
    // lies outside.
    EXPECT_EQ(codes.andCode, 0u);
    EXPECT_EQ(codes.orCode & kOutcodeNear, u32(kOutcodeNear));

    // Projection and unpacking of the blocks that hold a used vertex.
    std::fill(flags.begin(), flags.end(), 0);
    // One marked vertex in a block is enough to project all four lanes. Flags 1 and 9 select
    // blocks 0 and 2, which is why vertices 0 to 3 and 8 to 11 are checked below.
    flags[1] = flags[9] = 0x80;
    std::vector<CScreenBlock> screen(4);
    std::memset(screen.data(), 0x7F, sizeof(CScreenBlock) * 4);
    // This count and the one for unpacking are in blocks, unlike the passes of the blocked
    // transform kernels.
    ProjectBlocksSSE(&camera, flags.data(), view.data(), screen.data(), 4);
    UnpackScreenBlocksSSE(flags.data(), screen.data(), 4);
    CScreenRecord records[16];
    std::memcpy(records, screen.data(), sizeof records);
    for (int i : {0, 1, 2, 3, 8, 9, 10, 11})
    {
        const DScreen want =
            ScreenOf(camera, ToCamera(objectFrame.get(), &camera.frame, points[std::min(i, 8)]));
        ExpectScreenNear(records[i].x, records[i].y, records[i].depth, records[i].rhw, want, i);
    }
    u32 untouched;
    std::memcpy(&untouched, &screen[1], 4);
    EXPECT_EQ(untouched, 0x7F7F7F7Fu); // block 1 holds no used vertex

    // Straight to the screen, every vertex of the passes.
    ResetKernelCache();
    std::vector<CScreenBlock> direct(4);
    // Takes no flags, so each of the 16 entries in the two passes is projected, used or not.
    TransformProjectBlockedSSE(objectFrame.get(), &camera.frame, blocks.data(), direct.data(), &camera,
                               GetRootFrame(), 2);
    for (int i = 0; i < 15; ++i)
    {
        const DScreen want =
            ScreenOf(camera, ToCamera(objectFrame.get(), &camera.frame, points[std::min(i, 8)]));
        ExpectScreenNear(direct[i / 4].x[i % 4], direct[i / 4].y[i % 4], direct[i / 4].depth[i % 4],
                         direct[i / 4].rhw[i % 4], want, i);
    }
    // The blocked kernel scales for its own call: the cache stays in camera
    // space for the box and the other kernels.
    TransformClipBlockedSSE(objectFrame.get(), &camera.frame, blocks.data(), view.data(), flags.data(),
                            &camera, GetRootFrame(), 1);
    // No reset comes before the clip call above, so it runs on the cache that the direct kernel
    // left behind. A transform with the screen scale folded in would show in this x.
    ExpectNear(view[0].x[0], ToCamera(objectFrame.get(), &camera.frame, points[0])[0], "x after", 0);
}

// Identity frames: camera-space positions equal the object's, exactly, so
// each test sits on its bound.
class ExactBounds : public testing::Test
{
protected:
    ExactBounds()
    {
        SetUpTestCamera(camera);
        ResetKernelCache();
    }

    C3DCamera camera;
    C3DFrame object;
};

// One point and the outcode that each family should give it. Where a marker is set, the table's 0
// for that axis is replaced by z times the camera's own slope, so the point sits on the plane
// whatever slopes the camera has.
struct BoundCase
{
    const char* name;
    float x, y, z; // z and the slope give x or y where marked
    bool xOnRight, xOnLeft, yOnBottom, yOnTop;
    u8 cmov, threeDNow, flatSse, blockedSse;
};

// The families differ only on the bounds. A point on the left, top or near plane is inside for all
// four. On the far plane it is outside (0x20) for 3DNow and flat SSE but inside for CMOV and
// blocked SSE. On the right and bottom slopes only flat SSE calls it outside. Combined codes add
// up: beyond far and bottom is 0x20 | 0x08 = 0x28.
const BoundCase kBoundCases[] = {
    {"AtFar", 0, 0, 1000.0f, false, false, false, false, 0, 0x20, 0x20, 0},
    {"AtNear", 0, 0, 1.0f, false, false, false, false, 0, 0, 0, 0},
    {"BelowNear", 0, 0, 0.999f, false, false, false, false, 0x10, 0x10, 0x10, 0x10},
    {"OnRightSlope", 0, 0, 10.0f, true, false, false, false, 0, 0, 0x04, 0},
    {"OnBottomSlope", 0, 0, 10.0f, false, false, true, false, 0, 0, 0x08, 0},
    {"OnLeftSlope", 0, 0, 10.0f, false, true, false, false, 0, 0, 0, 0},
    {"OnTopSlope", 0, 0, 10.0f, false, false, false, true, 0, 0, 0, 0},
    {"BeyondLeft", -100.0f, 0, 10.0f, false, false, false, false, 0x01, 0x01, 0x01, 0x01},
    {"BeyondFarAndBottom", 0, 5000.0f, 1500.0f, false, false, false, false, 0x28, 0x28, 0x28, 0x28},
};

class ExactBoundsCase : public ExactBounds, public testing::WithParamInterface<BoundCase>
{
};

TEST_P(ExactBoundsCase, EachFamilyTestsItsBound)
{
    const BoundCase& c = GetParam();
    C3DVector p(c.x, c.y, c.z);
    if (c.xOnRight)
        p.x = p.z * camera.rightSlope;
    if (c.xOnLeft)
        p.x = p.z * camera.leftSlope;
    if (c.yOnBottom)
        p.y = p.z * camera.bottomSlope;
    if (c.yOnTop)
        p.y = p.z * camera.topSlope;
    CViewRecord view{};
    const struct
    {
        TransformClipFlatFn kernel;
        u8 want;
        const char* name;
    } flat[] = {{TransformClipFlatCMOV, c.cmov, "CMOV"},
                {TransformClipFlat3DNow, c.threeDNow, "3DNow!"},
                {TransformClipFlatSSE, c.flatSse, "flat SSE"}};
    for (const auto& f : flat)
    {
        u8 flag = 0x80; // replaced, bit 0x80 included
        ResetKernelCache();
        const CClipCodes codes =
            f.kernel(&object, &camera.frame, &p, &view, &flag, &camera, GetRootFrame(), 1);
        // Exact equality is deliberate: if the transform changed the last bit of a coordinate, the
        // point would leave the plane and the outcode would say nothing about the bound.
        EXPECT_EQ(view.x, p.x) << f.name;
        EXPECT_EQ(flag, f.want) << f.name;
        // With a single vertex both AND and OR reduce to that vertex's flag.
        EXPECT_EQ(codes.andCode, f.want) << f.name;
        EXPECT_EQ(codes.orCode, f.want) << f.name;
    }
    // One pass takes two blocks, so the point fills all eight lanes and each lane's comparison is
    // tested.
    CPositionBlock blocks[2] = {};
    for (int lane = 0; lane < 4; ++lane)
    {
        blocks[0].x[lane] = blocks[1].x[lane] = p.x;
        blocks[0].y[lane] = blocks[1].y[lane] = p.y;
        blocks[0].z[lane] = blocks[1].z[lane] = p.z;
    }
    CPositionBlock out[2];
    u8 flags[8];
    std::memset(flags, 0x80, 8);
    ResetKernelCache();
    TransformClipBlockedSSE(&object, &camera.frame, blocks, out, flags, &camera, GetRootFrame(), 1);
    for (u8 f : flags)
        EXPECT_EQ(f, c.blockedSse) << "blocked SSE";
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactBoundsCase, testing::ValuesIn(kBoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExactBounds, TransformProjectWritesOnlyUsedVertices)
{
    const C3DVector points[3] = {{0, 0, 10}, {1, 2, 20}, {3, 4, 30}};
    for (auto kernel : {TransformProjectFlatCMOV, TransformProjectFlat3DNow})
    {
        ResetKernelCache();
        CScreenRecord screen[3];
        std::memset(screen, 0x55, sizeof screen);
        // None of these has the bit 0x80: neither the six outcode bits together (0x3F) nor 0x40
        // marks a vertex as used.
        const u8 none[3] = {0, 0x3F, 0x40};
        kernel(&object, &camera.frame, points, screen, none, &camera, GetRootFrame(), 3);
        u32 word;
        std::memcpy(&word, &screen[2].rhw, 4);
        EXPECT_EQ(word, 0x55555555u);
        ResetKernelCache();
        const u8 middle[3] = {0, 0x80, 0};
        kernel(&object, &camera.frame, points, screen, middle, &camera, GetRootFrame(), 3);
        // Vertex 1 is (1, 2, 20), so its 1/z is 0.05 and its X is scaleX * 0.05 + centerX. Only x
        // of vertex 0 is looked at afterwards, to show that an unused neighbour keeps its fill.
        EXPECT_FLOAT_EQ(screen[1].x, camera.scaleX * 1.0f / 20.0f + camera.centerX);
        EXPECT_FLOAT_EQ(screen[1].rhw, 1.0f / 20.0f);
        std::memcpy(&word, &screen[0].x, 4);
        EXPECT_EQ(word, 0x55555555u);
    }
}

TEST_F(ExactBounds, ProjectionTakesUsedVerticesNotNearerThanNear)
{
    const CViewRecord view[4] = {{0, 0, 10, 0}, {1, 0, 20, 0}, {0, 1, 30, 0}, {2, 2, 40, 0}};
    // Covers the combinations of used (0x80) and near (0x10). CMOV and 3DNow project only the
    // plain 0x80; a used vertex with the near bit is skipped.
    const u8 flags[4] = {0x90, 0x80, 0x10, 0x00};
    const u32 fill = 0x55555555;
    // Compares bits through memcpy, as a float comparison could not tell a marker from a computed
    // value as strictly.
    auto untouched = [&](const CScreenRecord& r)
    {
        u32 w;
        std::memcpy(&w, &r.x, 4);
        return w == fill;
    };
    for (auto kernel : {ProjectFlatCMOV, ProjectFlat3DNow})
    {
        CScreenRecord screen[4];
        std::memset(screen, 0x55, sizeof screen);
        kernel(&camera, flags, view, screen, 4);
        EXPECT_TRUE(untouched(screen[0]));
        EXPECT_FLOAT_EQ(screen[1].x, camera.scaleX * 1.0f / 20.0f + camera.centerX);
        EXPECT_TRUE(untouched(screen[2]));
        EXPECT_TRUE(untouched(screen[3]));
    }
    // Flat SSE by pairs: 0x90 beside 0x80 projects both; 0x10 beside 0 none.
    CScreenRecord screen[4];
    std::memset(screen, 0x55, sizeof screen);
    // The count of 2 is in pairs. Vertex 0 is projected despite its near bit because its pair
    // holds a used vertex: z of 10 gives a 1/z of 0.1.
    ProjectFlatSSE(&camera, flags, view, screen, 2);
    EXPECT_FLOAT_EQ(screen[0].rhw, 0.1f);
    EXPECT_FLOAT_EQ(screen[1].rhw, 0.05f);
    EXPECT_TRUE(untouched(screen[2]));
    EXPECT_TRUE(untouched(screen[3]));
    // Blocks by any 0x80, the near bit notwithstanding.
    CPositionBlock block{};
    for (int i = 0; i < 4; ++i)
    {
        block.x[i] = view[i].x;
        block.y[i] = view[i].y;
        block.z[i] = view[i].z;
    }
    // Only lane 0 is marked used, and it has the near bit too. The block is still projected whole:
    // lane 3, with a flag of 0 and z of 40, must get 1 / 40 = 0.025.
    const u8 nearOnly[4] = {0x90, 0x10, 0x10, 0};
    CScreenBlock out;
    std::memset(&out, 0x55, sizeof out);
    ProjectBlocksSSE(&camera, nearOnly, &block, &out, 1);
    EXPECT_FLOAT_EQ(out.rhw[0], 0.1f);
    EXPECT_FLOAT_EQ(out.rhw[3], 0.025f);
}

TEST(UnpackBlocks, ViewBlocksUnpackLastToFirstToSixtyFourBytesEach)
{
    // Three 48-byte blocks in an array of 16-byte records, as the pipeline
    // holds them; only the last holds a used vertex.
    std::array<float, 48> data{};
    // Numbers the 36 packed floats so that each value tells its origin: in block b, lane l, x is
    // 12b + 1 + l, y is 12b + 5 + l and z is 12b + 9 + l. Block 2 therefore starts at 25.
    for (int i = 0; i < 36; ++i)
        data[i] = float(i + 1);
    // Flag 10 is lane 2 of block 2, the only block to be unpacked.
    const u8 flags[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0};
    UnpackViewBlocksSSE(flags, data.data(), 3);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(data[i], float(i + 1)) << i; // blocks 0 and 1 keep their form at bytes 0 to 95
    CViewRecord records[4];
    std::memcpy(records, &data[32], sizeof records); // bytes 128 to 191
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(records[lane].x, float(25 + lane));
        EXPECT_EQ(records[lane].y, float(29 + lane));
        EXPECT_EQ(records[lane].z, float(33 + lane));
    }

    // Every block used: each record from its own block.
    for (int i = 0; i < 36; ++i)
        data[i] = float(i + 1);
    const u8 all[12] = {0x80, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0x80, 0};
    // Input block b takes floats 12b to 12b + 11, and its records go to 16b to 16b + 15 of the
    // same array. Unpacking block 0 first would overwrite floats 12 to 15, the x values of block
    // 1, so the walk has to run from the last block down.
    UnpackViewBlocksSSE(all, data.data(), 3);
    for (int block = 0; block < 3; ++block)
        for (int lane = 0; lane < 4; ++lane)
        {
            std::memcpy(records, &data[16 * block], sizeof records);
            EXPECT_EQ(records[lane].x, float(12 * block + 1 + lane)) << block;
            EXPECT_EQ(records[lane].z, float(12 * block + 9 + lane)) << block;
        }
}

// A screen block and its four records are both 64 bytes, so each block is transposed in its own
// place and, unlike with view blocks, no block overlaps the next.
TEST(UnpackBlocks, ScreenBlocksBecomeRecordsInPlace)
{
    CScreenBlock blocks[2];
    float* f = &blocks[0].x[0];
    // Block 0 holds x in 0 to 3, y in 4 to 7, depth in 8 to 11 and rhw in 12 to 15, so record 2
    // must read 2, 6, 10, 14.
    for (int i = 0; i < 32; ++i)
        f[i] = float(i);
    // Only lane 3 is marked, yet record 2 is checked: the flag counts for the whole block.
    const u8 flags[8] = {0, 0, 0, 0x80, 0, 0, 0, 0};
    UnpackScreenBlocksSSE(flags, blocks, 2);
    CScreenRecord records[4];
    std::memcpy(records, &blocks[0], sizeof records);
    EXPECT_EQ(records[2].x, 2.0f);
    EXPECT_EQ(records[2].y, 6.0f);
    EXPECT_EQ(records[2].depth, 10.0f);
    EXPECT_EQ(records[2].rhw, 14.0f);
    EXPECT_EQ(blocks[1].x[1], 17.0f); // not used: left as a block
}

// Box classification with identity frames and a camera whose side normals
// make the sums exact: left (-1, 0, -1), right (1, 0, -1), top (0, -1, -1),
// bottom (0, 1, -1); near 1, far 1000.
struct BoxCase
{
    const char* name;
    // Centre and half extents along the axes, in object space, which the identity frames make
    // camera space as well.
    float cx, cy, cz, hx, hy, hz;
    // 0 when the box is inside, the bits of the planes it crosses, or kOutcodeOutside when it lies
    // wholly beyond at least one plane.
    u32 want;
};

// The normals point outward. For each side the centre's sum is compared with a radius of hx + hz
// or hy + hz. Against the left plane with radius 3, a centre x of -47 gives 47 - 50 = -3, which
// just touches and stays inside; -50 gives 0 and crosses; -60 gives 10 and is outside. Wholly
// outside one plane wins over crossing another: at (-2000, 0, 2000) the left sum is 0, but the box
// is past the far plane.
const BoxCase kBoxCases[] = {
    {"Inside", 0, 0, 50, 2, 2, 1, 0},
    {"TouchingLeftFromInside", -47, 0, 50, 2, 2, 1, 0},
    {"CentreOnLeftPlane", -50, 0, 50, 2, 2, 1, kOutcodeLeft},
    {"WhollyLeft", -60, 0, 50, 2, 2, 1, kOutcodeOutside},
    {"AcrossTopAndRight", 49, -49, 50, 2, 2, 1, kOutcodeRight | kOutcodeTop},
    {"AcrossNear", 0, 0, 1, 0.5f, 0.5f, 0.5f, kOutcodeNear},
    {"AcrossFar", 0, 0, 1000, 2, 2, 5, kOutcodeFar},
    {"BeyondFarWhileStraddlingASide", -2000, 0, 2000, 2, 2, 1, kOutcodeOutside},
    {"WhollyNearer", 0, 0, -5, 1, 1, 1, kOutcodeOutside},
};

class BoxClassification : public testing::TestWithParam<BoxCase>
{
protected:
    BoxClassification()
    {
        SetUpTestCamera(camera);
        // Set after SetUpTestCamera so that these normals are the ones in force; near and far stay
        // as that call left them.
        camera.leftNormal = C3DVector(-1, 0, -1);
        camera.rightNormal = C3DVector(1, 0, -1);
        camera.topNormal = C3DVector(0, -1, -1);
        camera.bottomNormal = C3DVector(0, 1, -1);
    }
    C3DCamera camera;
    C3DFrame object;
};

TEST_P(BoxClassification, EveryFamilyGivesTheCode)
{
    const BoxCase& c = GetParam();
    // The same box in two layouts: the rows keep each half axis as a vector beside the centre,
    // while a column holds the centre's component followed by that component of the three half
    // axes.
    CBoxRows rows{};
    rows.h[0][0] = c.hx;
    rows.h[1][1] = c.hy;
    rows.h[2][2] = c.hz;
    rows.centre[0] = c.cx;
    rows.centre[1] = c.cy;
    rows.centre[2] = c.cz;
    const CBoxColumns columns{{c.cx, c.hx, 0, 0}, {c.cy, 0, c.hy, 0}, {c.cz, 0, 0, c.hz}};
    const C3DFrame* root = GetRootFrame();
    // A reset is needed before each family, since a cached box would otherwise answer for the next
    // one and its own arithmetic would never run.
    ResetKernelCache();
    EXPECT_EQ(ClassifyBoxFlatCMOV(&object, &camera.frame, &rows, &camera, root), c.want) << "CMOV";
    ResetKernelCache();
    EXPECT_EQ(ClassifyBoxFlat3DNow(&object, &camera.frame, &rows, &camera, root), c.want) << "3DNow!";
    ResetKernelCache();
    EXPECT_EQ(ClassifyBoxFlatSSE(&object, &camera.frame, &rows, &camera, root), c.want) << "flat SSE";
    ResetKernelCache();
    EXPECT_EQ(ClassifyBoxSSE(&object, &camera.frame, &columns, &camera, root), c.want) << "SSE";
    EXPECT_EQ(KernelCache.state, kKernelCacheTransform | kKernelCacheBox);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxClassification, testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST_F on the parameterised fixture: it runs once and must not call GetParam. It shows
// that the box argument is ignored while a cached box exists, even when another family stored it.
TEST_F(BoxClassification, TheCameraSpaceBoxIsCachedForTheMeshAndEveryFamily)
{
    const CBoxColumns inside{{0, 2, 0, 0}, {0, 0, 2, 0}, {50, 0, 0, 1}};
    const CBoxColumns outside{{-60, 2, 0, 0}, {0, 0, 2, 0}, {50, 0, 0, 1}};
    // The half axes stay 0, so this box is a point at (-60, 0, 50), 60 - 50 = 10 beyond the left
    // plane. Only the cached box can make the answer 0.
    CBoxRows outsideRows{};
    outsideRows.centre[0] = -60;
    outsideRows.centre[2] = 50;
    ResetKernelCache();
    EXPECT_EQ(ClassifyBoxSSE(&object, &camera.frame, &inside, &camera, GetRootFrame()), 0u);
    // Same mesh: the cached box answers, in every family.
    EXPECT_EQ(ClassifyBoxSSE(&object, &camera.frame, &outside, &camera, GetRootFrame()), 0u);
    EXPECT_EQ(ClassifyBoxFlatCMOV(&object, &camera.frame, &outsideRows, &camera, GetRootFrame()), 0u);
    EXPECT_EQ(KernelCache.boxCMOV.z[0], 50.0f);
    ResetKernelCache();
    EXPECT_EQ(ClassifyBoxSSE(&object, &camera.frame, &outside, &camera, GetRootFrame()),
              u32(kOutcodeOutside));
}

TEST(WorldTransformKernels, MatchTheFrameUpdateAndStopAtAValidFrame)
{
    for (auto update : {UpdateWorldTransformCMOV, UpdateWorldTransform3DNow, UpdateWorldTransformSSE})
    {
        const CQuaternion r1(C3DVector(0, 1, 0), 0.5f), r2(C3DVector(1, 1, 0), -0.7f),
            r3(C3DVector(0, 0, 1), 1.1f);
        const C3DVector p1(1, 2, 3), p2(-4, 0.5f, 2), p3(0, 0, 7);
        const float s1 = 2.0f, s2 = 0.5f, s3 = 3.0f;
        // Two equal chains of three frames: one goes through the kernel, the other through
        // C3DFrame's own update. A single call on the last frame has to bring its ancestors up to
        // date as well.
        C3DFrame a(nullptr, &p1, &r1, &s1), b(&a, &p2, &r2, &s2), c(&b, &p3, &r3, &s3);
        C3DFrame ra(nullptr, &p1, &r1, &s1), rb(&ra, &p2, &r2, &s2), rc(&rb, &p3, &r3, &s3);
        rc.UpdateWorldTransform();
        update(&c, GetRootFrame());
        for (const auto& [got, want] : {std::pair{&a, &ra}, {&b, &rb}, {&c, &rc}})
        {
            EXPECT_EQ(got->worldValid, 1);
            EXPECT_NEAR(got->worldPosition.x, want->worldPosition.x, 1e-4f);
            EXPECT_NEAR(got->worldPosition.y, want->worldPosition.y, 1e-4f);
            EXPECT_NEAR(got->worldPosition.z, want->worldPosition.z, 1e-4f);
            EXPECT_NEAR(got->worldRotation.w, want->worldRotation.w, 1e-6f);
            EXPECT_NEAR(got->worldRotation.x, want->worldRotation.x, 1e-6f);
            EXPECT_FLOAT_EQ(got->worldScale, want->worldScale);
        }

        // A valid frame ends the walk: its world fields are used as they are.
        const C3DVector p4(1, 0, 0);
        const CQuaternion identity;
        const float one = 1.0f;
        C3DFrame d(&c, &p4, &identity, &one);
        // The worldValid of c is still 1 from the update above, so these values contradict its
        // local transform on purpose. The result 100 + 1 = 101 is possible only if c is read and
        // not computed again.
        c.worldPosition = C3DVector(100, 0, 0);
        c.worldRotation = CQuaternion();
        c.worldScale = 1.0f;
        update(&d, GetRootFrame());
        EXPECT_FLOAT_EQ(d.worldPosition.x, 101.0f);

        // Below the root passed in, a frame takes its local transform,
        // whatever that frame holds.
        C3DFrame fakeRoot(nullptr, &p1, &r1, &s1);
        fakeRoot.UpdateWorldTransform();
        C3DFrame child(&fakeRoot, &p2, &r2, &s2);
        update(&child, &fakeRoot);
        EXPECT_EQ(child.worldPosition.x, p2.x);
        EXPECT_EQ(child.worldRotation, r2);
        EXPECT_EQ(child.worldScale, s2);
    }
}

// Non-finite frames and positions give IEEE values in the records and
// nothing outside the arrays.
TEST_F(ExactBounds, NonFiniteInputStaysInsideTheArrays)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const C3DVector points[2] = {{nan, 0, 10}, {inf, -inf, 1e38f}};
    for (auto kernel : {TransformClipFlatCMOV, TransformClipFlat3DNow, TransformClipFlatSSE})
    {
        ResetKernelCache();
        // The count is 2, so the third record and the third flag are guards against a write past
        // the end.
        CViewRecord view[3];
        std::memset(view, 0x55, sizeof view);
        u8 flags[3] = {0, 0, 0x77};
        kernel(&object, &camera.frame, points, view, flags, &camera, GetRootFrame(), 2);
        EXPECT_TRUE(std::isnan(view[0].x));
        EXPECT_EQ(flags[2], 0x77);
        u32 word;
        std::memcpy(&word, &view[2], 4);
        EXPECT_EQ(word, 0x55555555u);
    }
    const float badScale = 0.0f;
    const C3DVector origin;
    const CQuaternion identity;
    C3DFrame zeroCamera(nullptr, &origin, &identity, &badScale);
    zeroCamera.worldScale = 0.0f;
    ResetKernelCache();
    CViewRecord view[2];
    u8 flags[2];
    TransformClipFlatCMOV(&object, &zeroCamera, points, view, flags, &camera, GetRootFrame(), 2);
    // A scale of 0 has no finite inverse. Either infinity or NaN is accepted; the point is that
    // the kernel completes with IEEE values.
    EXPECT_FALSE(std::isfinite(view[1].x));
}

// No kernel loads a rounding mode: both control words stay as the caller set
// them, unusual ones included.
TEST_F(TransformScene, EveryKernelKeepsBothControlWords)
{
    const u16 x87 = ReadX87Control();
    // Rounding up instead of to nearest, so a kernel that put the usual control word back would be
    // noticed. The reference value is read after this change.
    CScopedSseControl roundUp(0x5F80);
    const u32 mxcsr = ReadMxcsr();
    const std::vector<C3DVector> cube = Cube(0);
    std::vector<CViewRecord> view(8);
    std::vector<CScreenRecord> screen(8);
    std::vector<u8> flags(8, 0x80);
    CPositionBlock blocks[2] = {}, viewBlocks[2];
    CScreenBlock screenBlocks[2];
    CBoxRows rows{};
    const CBoxColumns columns{};
    const C3DFrame* root = GetRootFrame();
    for (auto clip : {TransformClipFlatCMOV, TransformClipFlat3DNow, TransformClipFlatSSE})
    {
        // Resetting each time makes every clip kernel build the transform itself, so that code
        // runs under the unusual rounding too.
        ResetKernelCache();
        clip(objectFrame.get(), &camera.frame, cube.data(), view.data(), flags.data(), &camera, root, 8);
    }
    // No reset from here on: the box kernels start from the transform of the last clip call, and
    // those after the first can use the cached box.
    ClassifyBoxFlatCMOV(objectFrame.get(), &camera.frame, &rows, &camera, root);
    ClassifyBoxFlat3DNow(objectFrame.get(), &camera.frame, &rows, &camera, root);
    ClassifyBoxFlatSSE(objectFrame.get(), &camera.frame, &rows, &camera, root);
    ClassifyBoxSSE(objectFrame.get(), &camera.frame, &columns, &camera, root);
    TransformClipBlockedSSE(objectFrame.get(), &camera.frame, blocks, viewBlocks, flags.data(), &camera, root,
                            1);
    TransformFlatSSE(objectFrame.get(), &camera.frame, cube.data(), view.data(), &camera, root, 8);
    ProjectFlatCMOV(&camera, flags.data(), view.data(), screen.data(), 8);
    ProjectFlat3DNow(&camera, flags.data(), view.data(), screen.data(), 8);
    ProjectFlatSSE(&camera, flags.data(), view.data(), screen.data(), 4);
    ProjectBlocksSSE(&camera, flags.data(), viewBlocks, screenBlocks, 2);
    // Only one block is unpacked because it grows from 48 to 64 bytes in place: the array's 96
    // bytes have room for that, but not for the 128 of two.
    UnpackViewBlocksSSE(flags.data(), viewBlocks, 1);
    UnpackScreenBlocksSSE(flags.data(), screenBlocks, 2);
    TransformProjectBlockedSSE(objectFrame.get(), &camera.frame, blocks, screenBlocks, &camera, root, 1);
    TransformProjectFlatCMOV(objectFrame.get(), &camera.frame, cube.data(), screen.data(), flags.data(),
                             &camera, root, 8);
    TransformProjectFlat3DNow(objectFrame.get(), &camera.frame, cube.data(), screen.data(), flags.data(),
                              &camera, root, 8);
    UpdateWorldTransformSSE(objectFrame.get(), root);
    // The control bits; the exception flags below them are sticky status.
    EXPECT_EQ(ReadMxcsr() & ~0x3Fu, mxcsr & ~0x3Fu);
    // Compared without a mask, as x87 keeps its exception flags in a separate status word.
    EXPECT_EQ(ReadX87Control(), x87);
}
} // namespace
