#include "KernelTestUtil.h"
#include "graphics/MathTables.h"
#include "raster/GeometryKernels.h"
#include "raster/OcclusionBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const C3DVector kEye(0, 0, 0);

// One plane kernel of either layout, run on a list of faces given plane by
// plane (the blocked form gets them four to a block, the last repeated).
struct PlaneFamily
{
    const char* name;
    bool noClip;
    bool strict; // front only when d < n.eye
    void (*flat)(const C3DVector*, const CFacePlane*, const u16*, u8*, u8*);
    bool blocked;
};

void RunPlanes(const PlaneFamily& family, const std::vector<CFacePlane>& planes, const u16* indices,
               u8* vertexFlags, u8* faceFlags)
{
    if (!family.blocked)
    {
        std::vector<CFacePlane> list = planes;
        CFacePlane sentinel{};
        std::memcpy(&sentinel.nx, &kPlaneSentinel, 4);
        list.push_back(sentinel);
        family.flat(&kEye, list.data(), indices, vertexFlags, faceFlags);
        return;
    }
    const u32 blocks = u32(planes.size() + 3) / 4;
    std::vector<CFacePlaneBlock> list(blocks + 1);
    for (u32 i = 0; i < blocks * 4; ++i)
    {
        const CFacePlane& p = planes[std::min<std::size_t>(i, planes.size() - 1)];
        list[i / 4].nx[i % 4] = p.nx;
        list[i / 4].ny[i % 4] = p.ny;
        list[i / 4].nz[i % 4] = p.nz;
        list[i / 4].d[i % 4] = p.d;
    }
    std::memcpy(&list[blocks].nx[0], &kPlaneSentinel, 4);
    if (family.noClip)
        CullFaceBlocksNoClipSSE(&kEye, list.data(), indices, vertexFlags, faceFlags, blocks);
    else
        CullFaceBlocksSSE(&kEye, list.data(), indices, vertexFlags, faceFlags);
}

const PlaneFamily kPlaneFamilies[] = {
    {"CMOV", false, false, CullFacePlanesCMOV, false},
    {"CMOVNoClip", true, false, CullFacePlanesNoClipCMOV, false},
    {"ThreeDNow", false, false, CullFacePlanes3DNow, false},
    {"ThreeDNowNoClip", true, false, CullFacePlanesNoClip3DNow, false},
    {"SSE", false, true, nullptr, true},
    {"SSENoClip", true, true, nullptr, true},
};

class PlaneCulling : public testing::TestWithParam<PlaneFamily>
{
};

// With the eye at the origin, n.eye = 0: d < 0 faces the eye, d > 0 does
// not, and d = 0 is a plane through the eye.
TEST_P(PlaneCulling, FrontFacesAndPlanesThroughTheEye)
{
    const PlaneFamily& family = GetParam();
    const std::vector<CFacePlane> planes = {{0, 0, 1, -5}, {0, 0, 1, 5}, {1, 0, 0, 0}, {0, 1, 0, -1}};
    const u16 indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kIndexSentinel};
    u8 vertexFlags[12] = {};
    u8 faceFlags[4];
    RunPlanes(family, planes, indices, vertexFlags, faceFlags);
    const u8 drawn = family.noClip ? 0x00 : 0x80;
    EXPECT_EQ(faceFlags[0], drawn);
    EXPECT_EQ(faceFlags[1], 0x40);
    EXPECT_EQ(faceFlags[2], family.strict ? 0x40 : drawn) << "a plane through the eye";
    EXPECT_EQ(faceFlags[3], drawn);
    for (int v = 0; v < 12; ++v)
    {
        const bool used = v < 3 || v >= 9 || (v >= 6 && !family.strict);
        EXPECT_EQ(vertexFlags[v], used ? 0x80 : 0) << v;
    }
}

// Three front faces over the same outcodes per family: a common plane culls,
// none survives with the OR of the codes.
TEST_P(PlaneCulling, OutcodesOfTheCorners)
{
    const PlaneFamily& family = GetParam();
    const std::vector<CFacePlane> planes(3, CFacePlane{0, 0, 1, -5});
    const u16 indices[] = {0, 0, 0, 0, 0, 1, 1, 0, 2, kIndexSentinel};
    u8 vertexFlags[3] = {0x04, 0x01, 0x10};
    u8 faceFlags[4];
    RunPlanes(family, planes, indices, vertexFlags, faceFlags);
    if (family.noClip)
    {
        EXPECT_EQ(faceFlags[0], 0);
        return;
    }
    EXPECT_EQ(faceFlags[0], 0x40); // all three corners right of the view
    EXPECT_EQ(faceFlags[1], 0x85);
    EXPECT_EQ(faceFlags[2], 0x95);
    EXPECT_EQ(vertexFlags[0], 0x84);
    EXPECT_EQ(vertexFlags[1], 0x81);
    EXPECT_EQ(vertexFlags[2], 0x90);
}

TEST_P(PlaneCulling, AnEmptyListProcessesNothing)
{
    const PlaneFamily& family = GetParam();
    const u16 indices[] = {kIndexSentinel, 0, 0};
    u8 vertexFlags[1] = {0x11};
    u8 faceFlags[4] = {0x22, 0x22, 0x22, 0x22};
    if (family.blocked)
    {
        CFacePlaneBlock sentinel{};
        std::memcpy(&sentinel.nx[0], &kPlaneSentinel, 4);
        if (family.noClip)
            CullFaceBlocksNoClipSSE(&kEye, &sentinel, indices, vertexFlags, faceFlags, 0);
        else
            CullFaceBlocksSSE(&kEye, &sentinel, indices, vertexFlags, faceFlags);
    }
    else
    {
        CFacePlane sentinel{};
        std::memcpy(&sentinel.nx, &kPlaneSentinel, 4);
        family.flat(&kEye, &sentinel, indices, vertexFlags, faceFlags);
    }
    EXPECT_EQ(vertexFlags[0], 0x11);
    EXPECT_EQ(faceFlags[0], 0x22);
}

INSTANTIATE_TEST_SUITE_P(Families, PlaneCulling, testing::ValuesIn(kPlaneFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// The no-clip block of four faces with faces 0 and 2 front-facing.
TEST(BlockCulling, NoClipFlagsOfABlock)
{
    CFacePlaneBlock blocks[1] = {{{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {-1, 1, -1, 1}}};
    const u16 indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kIndexSentinel};
    u8 vertexFlags[12];
    std::memset(vertexFlags, 0x3F, sizeof vertexFlags);
    u8 faceFlags[4];
    CullFaceBlocksNoClipSSE(&kEye, blocks, indices, vertexFlags, faceFlags, 1);
    EXPECT_EQ(faceFlags[0], 0x00);
    EXPECT_EQ(faceFlags[1], 0x40);
    EXPECT_EQ(faceFlags[2], 0x00);
    EXPECT_EQ(faceFlags[3], 0x40);
    EXPECT_EQ(vertexFlags[7], 0x80);
    EXPECT_EQ(vertexFlags[3], 0x3F);
}

// One face in a block: the lanes after it repeat its front-facing plane, but
// read no index past the sentinel and mark no vertex.
TEST(BlockCulling, LanesPastTheLastFaceMarkNothing)
{
    for (bool noClip : {false, true})
    {
        CFacePlaneBlock blocks[2] = {{{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {-1, -1, -1, -1}}, {}};
        std::memcpy(&blocks[1].nx[0], &kPlaneSentinel, 4);
        // What lies after the sentinel must not be read as indices.
        const u16 indices[] = {0, 1, 2, kIndexSentinel, 3, 4, 5, 3, 4, 5, 3, 4, 5};
        u8 vertexFlags[8] = {};
        u8 faceFlags[4] = {};
        if (noClip)
            CullFaceBlocksNoClipSSE(&kEye, blocks, indices, vertexFlags, faceFlags, 1);
        else
            CullFaceBlocksSSE(&kEye, blocks, indices, vertexFlags, faceFlags);
        EXPECT_EQ(faceFlags[0], noClip ? 0x00 : 0x80);
        for (int lane = 1; lane < 4; ++lane)
            EXPECT_EQ(faceFlags[lane], 0x40) << lane;
        for (int v = 3; v < 8; ++v)
            EXPECT_EQ(vertexFlags[v], 0) << v;
    }
}

// Normal culling from camera-space corners.
struct FlatFamily
{
    const char* name;
    void (*cull)(const u16*, const CViewRecord*, CNormalRecord*, u8*, u8*);
    bool noClip;
    bool signBit; // front by the sign bit of A.n, else by A.n <= 0
};

const FlatFamily kFlatFamilies[] = {
    {"CMOV", CullFacesFlatCMOV, false, false},      {"CMOVNoClip", CullFacesFlatNoClipCMOV, true, false},
    {"ThreeDNow", CullFacesFlat3DNow, false, true}, {"ThreeDNowNoClip", CullFacesFlatNoClip3DNow, true, true},
    {"SSE", CullFacesFlatSSE, false, true},         {"SSENoClip", CullFacesFlatNoClipSSE, true, true},
};

class NormalCulling : public testing::TestWithParam<FlatFamily>
{
};

TEST_P(NormalCulling, FacingEdgeOnAndCollinearFaces)
{
    const FlatFamily& family = GetParam();
    const float z = -0.0f;
    const CViewRecord view[] = {
        {0, 0, 10, 0}, {0, 1, 10, 0}, {1, 0, 10, 0}, // facing the eye: n = (0, 0, -1)
        {0, 0, 0, 0},  {1, 0, 0, 0},  {0, 1, 0, 0},  // edge-on, A.n = +0.0
        {z, z, z, 0},                                // with 4 and 5: edge-on, A.n = -0.0
        {0, 0, 10, 0}, {1, 1, 10, 0}, {2, 2, 10, 0}, // collinear: n = 0, A.n = +0.0
    };
    const u16 indices[] = {0, 1, 2, 2, 1, 0, 3, 4, 5, 6, 4, 5, 7, 8, 9, kIndexSentinel};
    u8 vertexFlags[10] = {};
    u8 faceFlags[5];
    CNormalRecord normals[5];
    family.cull(indices, view, normals, vertexFlags, faceFlags);
    const u8 drawn = family.noClip ? 0x00 : 0x80;
    EXPECT_EQ(faceFlags[0], drawn);
    EXPECT_EQ(faceFlags[1], 0x40);
    EXPECT_EQ(faceFlags[2], family.signBit ? 0x40 : drawn) << "+0.0";
    EXPECT_EQ(faceFlags[3], drawn) << "-0.0";
    EXPECT_EQ(faceFlags[4], family.signBit ? 0x40 : drawn) << "collinear";
    // Every normal is stored, back faces' included.
    EXPECT_EQ(normals[0].z, -1.0f);
    EXPECT_EQ(normals[1].z, 1.0f);
    EXPECT_EQ(normals[4].x, 0.0f);
    EXPECT_EQ(normals[4].z, 0.0f);
}

TEST_P(NormalCulling, OutcodesOfTheCorners)
{
    const FlatFamily& family = GetParam();
    const CViewRecord view[] = {{0, 0, 10, 0}, {0, 1, 10, 0}, {1, 0, 10, 0}};
    const u16 indices[] = {0, 1, 2, 0, 1, 2, kIndexSentinel};
    u8 vertexFlags[3] = {0x04, 0x04, 0x01};
    u8 faceFlags[2];
    CNormalRecord normals[2];
    family.cull(indices, view, normals, vertexFlags, faceFlags);
    if (family.noClip)
    {
        EXPECT_EQ(faceFlags[0], 0);
        EXPECT_EQ(vertexFlags[2], 0x80);
        return;
    }
    EXPECT_EQ(faceFlags[0], 0x85);
    EXPECT_EQ(faceFlags[1], 0x85);
    EXPECT_EQ(vertexFlags[0], 0x84);
    u8 allRight[3] = {0x04, 0x04, 0x04};
    family.cull(indices, view, normals, allRight, faceFlags);
    EXPECT_EQ(faceFlags[0], 0x40);
    EXPECT_EQ(allRight[0], 0x04);
}

INSTANTIATE_TEST_SUITE_P(Families, NormalCulling, testing::ValuesIn(kFlatFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// Vertex normals.
struct NormalsFamily
{
    const char* name;
    void (*accumulate)(const u16*, const CNormalRecord*, const u8*, const u16*, u32, const u8*,
                       CNormalRecord*);
    float tolerance;
};

const NormalsFamily kNormalsFamilies[] = {
    // The table's 11-bit index leaves up to 2^-12 of error per square root.
    {"CMOV", AccumulateVertexNormalsCMOV, 3e-4f},
    {"ThreeDNow", AccumulateVertexNormals3DNow, 1e-6f},
    {"SSE", AccumulateVertexNormalsSSE, 1e-6f},
};

class VertexNormals : public testing::TestWithParam<NormalsFamily>
{
};

TEST_P(VertexNormals, UnitSumsOfContributingFaces)
{
    const NormalsFamily& family = GetParam();
    // Face 0: drawn, normal (0, 0, 2) on entries 0, 1, 1. Face 1: culled but
    // touching used vertex 0, normal (0.5, 0, 0) on entries 0, 2, 3. Face 2:
    // culled, no used vertex, on entry 4. Face 3: drawn, opposite to face 4
    // on entry 5. Face 5: drawn, zero normal, on entry 6. Face 6: one entry
    // thrice, normal (0, 1, 0).
    const CNormalRecord faceNormals[] = {{0, 0, 2, 0},  {0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0},
                                         {0, 0, -2, 0}, {0, 0, 0, 0},    {0, 1, 0, 0}};
    const u8 faceFlags[] = {0x80, 0x40, 0x40, 0x80, 0x80, 0x80, 0x80};
    const u16 indices[] = {0, 1, 2, 0, 3, 4, 5, 6, 7, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, kIndexSentinel};
    const u8 vertexFlags[8] = {0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0};
    const u16 corners[] = {0, 1, 1, 0, 2, 3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 6, 6, 6, 7, 7, 7, kIndexSentinel};
    CNormalRecord normals[9] = {};
    normals[8].x = 42.0f; // past the normal count
    family.accumulate(corners, faceNormals, faceFlags, indices, 8, vertexFlags, normals);
    const float s = std::sqrt(0.5f);
    const float t = family.tolerance;
    EXPECT_NEAR(normals[0].x, s, t);
    EXPECT_NEAR(normals[0].z, s, t);
    EXPECT_NEAR(normals[1].z, 1.0f, t); // the same face twice
    EXPECT_NEAR(normals[2].x, 1.0f, t);
    EXPECT_NEAR(normals[3].x, 1.0f, t);
    EXPECT_EQ(normals[4].y, 0.0f); // culled and touching nothing used
    EXPECT_EQ(normals[4].marker, 0u);
    // Opposite normals cancel and the zero normal adds nothing: both stay 0.
    for (int i : {5, 6})
    {
        EXPECT_EQ(normals[i].x, 0.0f) << i;
        EXPECT_EQ(normals[i].y, 0.0f) << i;
        EXPECT_EQ(normals[i].z, 0.0f) << i;
    }
    EXPECT_EQ(normals[5].marker, 0xFFFFFFFFu);
    EXPECT_NEAR(normals[7].y, 1.0f, t); // one entry thrice
    EXPECT_EQ(normals[8].x, 42.0f);
}

// Axis normals of squared length 0.25, 1 and 4 come out of unit length.
TEST_P(VertexNormals, AxisNormalsKeepUnitLength)
{
    const NormalsFamily& family = GetParam();
    for (float length : {0.5f, 1.0f, 2.0f})
    {
        const CNormalRecord faceNormals[] = {{0, 0, length, 0}, {length, 0, 0, 0}};
        const u8 faceFlags[] = {0x80, 0x80};
        const u16 indices[] = {0, 0, 0, 0, 0, 0, kIndexSentinel};
        const u8 vertexFlags[1] = {0x80};
        const u16 corners[] = {0, 0, 0, 1, 1, 1, kIndexSentinel};
        CNormalRecord normals[2] = {};
        family.accumulate(corners, faceNormals, faceFlags, indices, 2, vertexFlags, normals);
        EXPECT_NEAR(normals[0].z, 1.0f, family.tolerance) << length;
        EXPECT_NEAR(normals[1].x, 1.0f, family.tolerance) << length;
        EXPECT_EQ(normals[0].x, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, VertexNormals, testing::ValuesIn(kNormalsFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// The table's entry for [1, 1 + 2^-11) is all ones: a unit normal stays
// within the table's precision of unit length through the CMOV formula.
TEST(VertexNormalsTable, UnitLengthThroughTheTable)
{
    EXPECT_EQ(InvSqrtTable[2048], 0xFFFF);
    const CNormalRecord faceNormals[] = {{1, 0, 0, 0}};
    const u8 faceFlags[] = {0x80};
    const u16 indices[] = {0, 0, 0, kIndexSentinel};
    const u8 vertexFlags[1] = {0x80};
    CNormalRecord normals[1] = {};
    AccumulateVertexNormalsCMOV(indices, faceNormals, faceFlags, indices, 1, vertexFlags, normals);
    EXPECT_NEAR(normals[0].x, 1.0f, 3e-4f);
}

// A 16 × 16 buffer over a 640 × 480 view, every depth 0x7FFF (1/z just
// under 1): anything at 1/z < 1 behind it is hidden.
class OcclusionKernels : public testing::Test
{
protected:
    OcclusionKernels() : buffer(16)
    {
        SetUpTestCamera(camera);
        buffer.SetViewportSize(640, 480);
        for (u32 i = 0; i < 16 * 16; ++i)
        {
            const u16 d = 0x7FFF;
            std::memcpy(buffer.levelData[0] + 2 * i, &d, 2);
        }
        BuildDepthPyramidC(&buffer);
    }

    // An axis box of identity frames into every family's cache.
    void CacheBox(float cx, float cy, float cz, float h)
    {
        ResetKernelCache();
        const CBoxColumns box{{cx, h, 0, 0}, {cy, 0, h, 0}, {cz, 0, 0, h}};
        ClassifyBoxSSE(&object, &camera.frame, &box, &camera, GetRootFrame());
    }

    C3DCamera camera;
    C3DFrame object;
    COcclusionBuffer buffer;
};

struct BoxOcclusionFamily
{
    const char* name;
    u32 (*test)(const C3DCamera*, const CRect*, COcclusionBuffer*);
};

const BoxOcclusionFamily kBoxFamilies[] = {
    {"CMOV", TestBoxOcclusionFlatCMOV},
    {"ThreeDNow", TestBoxOcclusionFlat3DNow},
    {"SSE", TestBoxOcclusionSSE},
    {"FlatSSE", TestBoxOcclusionFlatSSE},
};

class BoxOcclusion : public OcclusionKernels, public testing::WithParamInterface<BoxOcclusionFamily>
{
};

TEST_P(BoxOcclusion, HiddenBoxesAndUntestedOnes)
{
    const BoxOcclusionFamily& family = GetParam();
    CacheBox(0, 0, 20, 1);
    EXPECT_EQ(family.test(&camera, &camera.clipRect, &buffer), 0u) << "behind the wall";
    EXPECT_EQ(family.test(&camera, &camera.clipRect, nullptr), 1u) << "no buffer";
    const CRect aside(700, 0, 800, 479);
    EXPECT_EQ(family.test(&camera, &aside, &buffer), 1u) << "off the clip rectangle";
    CacheBox(0, 0, 0.5f, 1.0f);
    EXPECT_EQ(family.test(&camera, &camera.clipRect, &buffer), 1u) << "nearer than near";
    CacheBox(0, 0, 3.0f, 0.5f);
    EXPECT_EQ(family.test(&camera, &camera.clipRect, &buffer), 0u);
}

INSTANTIATE_TEST_SUITE_P(Families, BoxOcclusion, testing::ValuesIn(kBoxFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// A wall of depth 0x4000 (1/z = 0.5): a box with a corner at the near
// distance 2 reaches 1/z = 0.5 and is tested by CMOV (hidden, D = 16384 is
// not in front of the wall) and answered untested by the others.
TEST_F(OcclusionKernels, ABoxCornerAtNearIsTestedOnlyByCmov)
{
    for (u32 i = 0; i < 16 * 16; ++i)
    {
        const u16 d = 0x4001;
        std::memcpy(buffer.levelData[0] + 2 * i, &d, 2);
    }
    BuildDepthPyramidC(&buffer);
    camera.SetNearPlane(2.0f);
    CacheBox(0, 0, 2.5f, 0.5f);
    EXPECT_EQ(TestBoxOcclusionFlatCMOV(&camera, &camera.clipRect, &buffer), 0u);
    EXPECT_EQ(TestBoxOcclusionFlat3DNow(&camera, &camera.clipRect, &buffer), 1u);
    EXPECT_EQ(TestBoxOcclusionSSE(&camera, &camera.clipRect, &buffer), 1u);
}

TEST_F(OcclusionKernels, FacesAgainstTheBuffer)
{
    // Face 0 behind the wall; face 1 crossing near; face 2 crossing far;
    // face 3 culled; face 4 wholly left of the clip rectangle.
    const CScreenRecord screen[] = {{100, 100, 0.5f, 0.1f}, {200, 100, 0.5f, 0.1f}, {100, 200, 0.5f, 0.1f},
                                    {-50, 10, 0.5f, 0.1f},  {-40, 20, 0.5f, 0.1f},  {-45, 30, 0.5f, 0.1f}};
    const u16 indices[] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 4, 5, kIndexSentinel};
    const u8 start[5] = {0x80, 0x90, 0xA0, 0x40, 0x81};
    struct
    {
        void (*kernel)(u8*, const u16*, const CScreenRecord*, const CRect*, COcclusionBuffer*, u32);
        u8 want[5];
    } cases[] = {
        {TestFaceOcclusionCMOV, {0x40, 0x90, 0x40, 0x40, 0x40}},
        {TestFaceOcclusionNoClipCMOV, {0x40, 0x90, 0x40, 0x40, 0x81}}, // off the buffer: may be visible
        {TestFaceOcclusionSSE, {0x40, 0x90, 0xA0, 0x40, 0x81}},
        {TestFaceOcclusionNoClipSSE, {0x40, 0x90, 0xA0, 0x40, 0x81}},
    };
    for (const auto& c : cases)
    {
        u8 flags[5];
        std::memcpy(flags, start, 5);
        c.kernel(flags, indices, screen, &camera.clipRect, &buffer, 5);
        for (int f = 0; f < 5; ++f)
            EXPECT_EQ(flags[f], c.want[f]) << f;
        std::memcpy(flags, start, 5);
        c.kernel(flags, indices, screen, &camera.clipRect, nullptr, 5);
        EXPECT_EQ(std::memcmp(flags, start, 5), 0);
        c.kernel(flags, indices, screen, &camera.clipRect, &buffer, 0);
        EXPECT_EQ(std::memcmp(flags, start, 5), 0);
    }
}

TEST_F(OcclusionKernels, CullingAndNormalsKeepBothControlWords)
{
    const u16 x87 = ReadX87Control();
    CScopedSseControl roundDown(0x3F80);
    const u32 mxcsr = ReadMxcsr();
    CacheBox(0, 0, 20, 1);
    for (const auto& f : kBoxFamilies)
        f.test(&camera, &camera.clipRect, &buffer);
    const CScreenRecord screen[] = {{100, 100, 0.5f, 0.1f}, {200, 100, 0.5f, 0.1f}, {100, 200, 0.5f, 0.1f}};
    const u16 indices[] = {0, 1, 2, kIndexSentinel};
    u8 faceFlags[4] = {0x80};
    TestFaceOcclusionCMOV(faceFlags, indices, screen, &camera.clipRect, &buffer, 1);
    TestFaceOcclusionSSE(faceFlags, indices, screen, &camera.clipRect, &buffer, 1);
    const CViewRecord view[] = {{0, 0, 10, 0}, {0, 1, 10, 0}, {1, 0, 10, 0}};
    CNormalRecord faceNormals[1], vertexNormals[3] = {};
    u8 vertexFlags[3] = {};
    for (const auto& f : kFlatFamilies)
        f.cull(indices, view, faceNormals, vertexFlags, faceFlags);
    for (const auto& f : kNormalsFamilies)
        f.accumulate(indices, faceNormals, faceFlags, indices, 3, vertexFlags, vertexNormals);
    std::vector<CFacePlane> planes = {{0, 0, 1, -5}};
    for (const auto& f : kPlaneFamilies)
        RunPlanes(f, planes, indices, vertexFlags, faceFlags);
    EXPECT_EQ(ReadMxcsr() & ~0x3Fu, mxcsr & ~0x3Fu);
    EXPECT_EQ(ReadX87Control(), x87);
}
} // namespace
