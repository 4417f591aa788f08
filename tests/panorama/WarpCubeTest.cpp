// The panorama cube of both drawing paths: its geometry, its clipping at the
// near plane, the frames it draws through the rasterizer context and through
// the Direct3D device, and the two paths side by side.
#include "PanoramaDisplay.h"
#include "WarpTestUtil.h"

#include "graphics/Quaternion.h"
#include "panorama/WarpCube.h"
#include "panorama/WarpItem.h"
#include "panorama/WarpRasterizer.h"
#include "raster/RasterState.h"
#include "render3d/VertexBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kLo = 0.001953125f;
constexpr float kHi = 0.998046875f;

// A camera over a w x h screen looking along direction (y down the screen).
void Aim(C3DCamera& camera, u32 w, u32 h, float fovDegrees, C3DVector direction = C3DVector(0, 0, 1))
{
    const float centre[2] = {float(w) / 2, float(h) / 2};
    camera.SetProjectionCenter(centre);
    const CRect clip(0, 0, i32(w) - 1, i32(h) - 1);
    camera.SetClipRect(&clip);
    camera.SetFieldOfView(fovDegrees * kPi / 180, i32(w), i32(h), i32(w), i32(h));
    const C3DVector up(0, -1, 0);
    CQuaternion q;
    q.SetFromDirection(&direction, &up);
    camera.frame.SetRotation(GetRootFrame(), &q);
}

TEST(WarpCubeTest, GeometryOfBothMeshes)
{
    CWarpCube cube;
    ASSERT_EQ(cube.m_Corners.size(), 8u);
    ASSERT_EQ(cube.m_CameraCorners.size(), 8u);
    ASSERT_EQ(cube.m_ProjectedCorners.size(), 8u);
    ASSERT_EQ(cube.m_Codes.size(), 8u);
    ASSERT_EQ(cube.m_TexCoords.size(), 24u);
    ASSERT_EQ(cube.m_Faces.size(), 24u);
    EXPECT_EQ(cube.m_Corners[0].x, -10.0f);
    EXPECT_EQ(cube.m_Corners[0].y, 10.0f);
    EXPECT_EQ(cube.m_Corners[0].z, 10.0f);
    EXPECT_EQ(cube.m_Corners[6].x, 10.0f);
    EXPECT_EQ(cube.m_Corners[6].y, -10.0f);
    EXPECT_EQ(cube.m_Corners[6].z, -10.0f);
    const u16 faces[24] = {0, 1, 2, 3, 7, 6, 5, 4, 3, 2, 6, 7, 4, 5, 1, 0, 3, 7, 4, 0, 6, 2, 1, 5};
    for (u32 i = 0; i < 24; ++i)
        EXPECT_EQ(cube.m_Faces[i], faces[i]) << i;
    // Each face lies in one plane.
    for (u32 f = 0; f < 6; ++f)
    {
        int sharedAxes = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            bool same = true;
            for (u32 k = 1; k < 4; ++k)
            {
                const C3DVector& a = cube.m_Corners[cube.m_Faces[f * 4]];
                const C3DVector& b = cube.m_Corners[cube.m_Faces[f * 4 + k]];
                same = same && (&a.x)[axis] == (&b.x)[axis];
            }
            sharedAxes += same;
        }
        EXPECT_EQ(sharedAxes, 1) << f;
    }
    // Face 0 runs (lo, hi), (hi, hi), (hi, lo), (lo, lo); face 1 the other way.
    EXPECT_EQ(cube.m_TexCoords[0].u, kLo);
    EXPECT_EQ(cube.m_TexCoords[0].v, kHi);
    EXPECT_EQ(cube.m_TexCoords[2].u, kHi);
    EXPECT_EQ(cube.m_TexCoords[2].v, kLo);
    EXPECT_EQ(cube.m_TexCoords[4].u, kHi);
    EXPECT_EQ(cube.m_TexCoords[4].v, kLo);
    EXPECT_EQ(cube.m_TexCoords[23].u, kHi);
    EXPECT_EQ(cube.m_TexCoords[23].v, kHi);

    // 768-pixel faces in the top-left of 1024-texel textures.
    CWarpCubeD3D d3d;
    d3d.SetGeometry(1024, 768);
    EXPECT_EQ(d3d.m_TexCoords[0].u, kLo);
    EXPECT_EQ(d3d.m_TexCoords[0].v, 0.748046875f);
    d3d.SetGeometry(1024);
    EXPECT_EQ(d3d.m_TexCoords[0].v, kHi);
    EXPECT_EQ(d3d.GetRenderer(), &CWarpCubeD3D::PanoramaBatch());
}

TEST(WarpCubeTest, TheTransformAppliesTheInverseOfTheCameraRotation)
{
    CWarpCube cube;
    C3DCamera camera;
    Aim(camera, 64, 64, 90);
    cube.Transform(camera);
    for (u32 i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(cube.m_CameraCorners[i].z, cube.m_Corners[i].z, 1e-5f);
        EXPECT_EQ(cube.m_Codes[i], i < 4 ? 0u : kWarpCodeBehind) << i;
    }
    // Looking along +x: x = +10 comes in front, world z goes to the left.
    Aim(camera, 64, 64, 90, C3DVector(1, 0, 0));
    cube.Transform(camera);
    EXPECT_NEAR(cube.m_CameraCorners[1].z, 10.0f, 1e-5f);
    EXPECT_NEAR(cube.m_CameraCorners[1].x, -10.0f, 1e-5f);
    EXPECT_EQ(cube.m_Codes[0], kWarpCodeBehind);
    EXPECT_EQ(cube.m_Codes[6], 0u);
    u32 andCodes = 0, orCodes = 0;
    cube.FaceCodes(4, &andCodes, &orCodes);
    EXPECT_EQ(andCodes, kWarpCodeBehind); // x = -10 is behind
    cube.FaceCodes(0, &andCodes, &orCodes);
    EXPECT_EQ(andCodes, 0u);
    EXPECT_EQ(orCodes, kWarpCodeBehind);
}

struct ClipCase
{
    const char* label;
    float z[4];            // camera-space depth of face 0's corners
    u32 count;             // vertices appended
    std::vector<int> near; // which of them lie on z = 2
};

class WarpCubeClipTest : public ::testing::TestWithParam<ClipCase>
{
};

// Face 0 with its corners at chosen depths: 4 vertices when none is behind
// z = 2, a pentagon with one behind, a quadrilateral with two adjacent, a
// triangle with three; near-plane points have 1/z = 0.5 and the texture
// coordinate of the edge at the plane.
TEST_P(WarpCubeClipTest, ClipsAgainstTheNearPlane)
{
    const ClipCase& c = GetParam();
    CWarpCube cube;
    C3DCamera camera;
    Aim(camera, 100, 100, 90);
    const float xy[4][2] = {{-10, 10}, {10, 10}, {10, -10}, {-10, -10}};
    for (u32 k = 0; k < 4; ++k)
    {
        cube.m_CameraCorners[k] = C3DVector(xy[k][0], xy[k][1], c.z[k]);
        cube.m_Codes[k] = c.z[k] < 2.0f ? kWarpCodeBehind : 0;
    }
    u32 andCodes = 0, orCodes = 0;
    cube.FaceCodes(0, &andCodes, &orCodes);
    CWarpCubeMesh::Vertex out[5];
    const u32 n = cube.ClipFace(0, orCodes, camera, out);
    ASSERT_EQ(n, c.count);
    u32 nearCount = 0;
    for (u32 i = 0; i < n; ++i)
    {
        const bool onPlane = std::find(c.near.begin(), c.near.end(), int(i)) != c.near.end();
        if (onPlane)
        {
            ++nearCount;
            EXPECT_EQ(out[i].w, 0.5f) << i;
        }
        else
            EXPECT_GT(out[i].w, 0.0f);
        EXPECT_GE(out[i].u, kLo - 1e-6f);
        EXPECT_LE(out[i].u, kHi + 1e-6f);
    }
    EXPECT_EQ(nearCount, c.near.size());
    // Every front corner is projected once and marked.
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ((cube.m_Codes[k] & kWarpCodeProjected) != 0, c.z[k] >= 2.0f) << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, WarpCubeClipTest,
                         ::testing::Values(ClipCase{"NoneBehind", {5, 6, 7, 8}, 4, {}},
                                           // Corner 2 behind: 0, 1, the points on edges 1-2 and 2-3, 3.
                                           ClipCase{"OneBehind", {5, 6, -4, 8}, 5, {2, 3}},
                                           ClipCase{"TwoAdjacentBehind", {5, 6, -4, 1}, 4, {0, 3}},
                                           ClipCase{"ThreeBehind", {5, 1, -4, 1}, 3, {0, 2}},
                                           ClipCase{"OnThePlane", {2, 6, 7, 8}, 4, {}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WarpCubeTest, ANearPointLiesOnTheEdgeAtZ2)
{
    CWarpCube cube;
    C3DCamera camera;
    Aim(camera, 100, 100, 90);
    const float z[4] = {6, 6, -2, 6};
    const float xy[4][2] = {{-10, 10}, {10, 10}, {10, -10}, {-10, -10}};
    for (u32 k = 0; k < 4; ++k)
    {
        cube.m_CameraCorners[k] = C3DVector(xy[k][0], xy[k][1], z[k]);
        cube.m_Codes[k] = z[k] < 2 ? kWarpCodeBehind : 0;
    }
    CWarpCubeMesh::Vertex out[5];
    ASSERT_EQ(cube.ClipFace(0, kWarpCodeBehind, camera, out), 5u);
    // Edge 1 -> 2 from z 6 to -2 meets z = 2 halfway: y = 0, v halfway.
    EXPECT_FLOAT_EQ(out[2].x, 10 * camera.scaleX * 0.5f + 50);
    EXPECT_FLOAT_EQ(out[2].y, 50);
    EXPECT_FLOAT_EQ(out[2].u, kHi);
    EXPECT_FLOAT_EQ(out[2].v, 0.5f);
    EXPECT_FLOAT_EQ(out[1].w, 1.0f / 6);
}

// ---- the software path ----------------------------------------------------

constexpr u32 kFaceColours[6] = {0x00C02020, 0x0020C020, 0x002020C0, 0x00C0C020, 0x00C020C0, 0x0020C0C0};

unsigned short X87ControlWord()
{
    unsigned short word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

class WarpCubeSoftwareTest : public ::testing::Test
{
protected:
    // Six faces of side n in the format, face f filled by texel(f, x, y).
    void MakeFaces(u32 n, u32 formatId, const std::function<u32(u32, u32, u32)>& texel)
    {
        for (u32 f = 0; f < 6; ++f)
        {
            faces[f] = MakeImage(n, n, formatId, i32(n) + 32);
            FillImage(*faces[f], [&](u32 x, u32 y) { return texel(f, x, y); });
            table.m_Faces[f] = faces[f].get();
        }
    }

    std::vector<u32> Frame(u32 features, u32 w, u32 h, u32 formatId, const C3DCamera& camera)
    {
        auto target = MakeImage(w, h, formatId);
        FillImage(*target, [](u32, u32) { return 0x00FFFFFFu; });
        CWarpRasterizer context;
        context.SetCpuClass(features);
        context.SetClipRect(CRect(0, 0, i32(w) - 1, i32(h) - 1));
        context.SetTarget(target.get());
        context.SetDepthTarget(nullptr);
        context.BeginDraw();
        CWarpCube cube(&context);
        cube.Draw(&camera, &table);
        context.EndDraw();
        std::vector<u32> out;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                out.push_back(GetPixel(*target, i32(x), i32(y)));
        return out;
    }

    std::unique_ptr<CMipmapImage> faces[6];
    CWarpFaceTable table;
};

// Every class on 16- and 32-bit faces: the cube covers the whole screen, each
// face where the camera sees it, the faces are unlocked again, and neither
// the x87 control word nor MXCSR changes.
TEST_F(WarpCubeSoftwareTest, EveryClassCoversTheScreenAndLeavesTheControlWords)
{
    const u32 classes[] = {kClass1Features,  kClass2Features,  kClass4Features,  kClass8Features,
                           kClass16Features, kClass64Features, kClass128Features};
    for (bool wide : {false, true})
    {
        const u32 format = wide ? kPixelFormatX8R8G8B8 : kPixelFormatR5G6B5;
        const auto colour = [&](u32 f) -> u32
        {
            const u32 c = kFaceColours[f];
            if (wide)
                return c;
            return ((c >> 19 & 31) << 11) | ((c >> 10 & 63) << 5) | (c >> 3 & 31);
        };
        MakeFaces(16, format, [&](u32 f, u32, u32) { return colour(f); });
        C3DCamera camera;
        // Looking a little up and to the right: faces 0, 2 and 5 share the view.
        Aim(camera, 96, 72, 100, C3DVector(0.5f, -0.4f, 1));
        for (u32 features : classes)
        {
            const unsigned short x87 = X87ControlWord();
            const unsigned int mxcsr = _mm_getcsr();
            const std::vector<u32> pixels = Frame(features, 96, 72, format, camera);
            EXPECT_EQ(X87ControlWord(), x87);
            EXPECT_EQ(_mm_getcsr(), mxcsr);
            u32 seen[6] = {};
            for (std::size_t i = 0; i < pixels.size(); ++i)
            {
                int face = -1;
                for (u32 f = 0; f < 6; ++f)
                    face = pixels[i] == colour(f) ? int(f) : face;
                ASSERT_GE(face, 0) << "hole at " << i % 96 << "," << i / 96 << " features " << std::hex
                                   << features << " pixel " << pixels[i];
                ++seen[face];
            }
            EXPECT_GT(seen[0], 1000u);
            EXPECT_GT(seen[2], 200u);
            EXPECT_GT(seen[5], 200u);
            EXPECT_EQ(seen[1] + seen[3] + seen[4], 0u);
            // The face straight ahead is at the projection centre of the view.
            for (u32 f = 0; f < 6; ++f)
                EXPECT_FALSE(faces[f]->IsLocked()) << f;
        }
    }
}

// A face with one corner behind the near plane is drawn as a pentagon: the
// cube still covers the screen without holes.
TEST_F(WarpCubeSoftwareTest, FacesCutByTheNearPlaneLeaveNoHoles)
{
    MakeFaces(16, kPixelFormatX8R8G8B8, [](u32 f, u32, u32) { return kFaceColours[f]; });
    C3DCamera camera;
    Aim(camera, 80, 60, 150, C3DVector(0.6f, 0.6f, 0.529f));
    CWarpCube probe;
    probe.Transform(camera);
    u32 andCodes = 0, orCodes = 0;
    probe.FaceCodes(0, &andCodes, &orCodes);
    ASSERT_EQ(orCodes, kWarpCodeBehind);
    const std::vector<u32> pixels = Frame(kClass128Features, 80, 60, kPixelFormatX8R8G8B8, camera);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        ASSERT_NE(pixels[i], 0x00FFFFFFu) << i % 80 << "," << i / 80;
}

// ---- the Direct3D path ----------------------------------------------------

class WarpCubeD3DTest : public ::testing::Test
{
protected:
    void Open(u32 w, u32 h, bool rasterize)
    {
        ASSERT_TRUE(display.Open(w, h, kPixelFormatX8R8G8B8, rasterize));
    }

    CPanoramaDisplay display;
    CWarpFaceTable table;
};

std::string Call(const CHostCall& c)
{
    std::string s = c.method + "(";
    const std::size_t args = c.method == "SetTexture" ? 1 : c.method.rfind("Get", 0) == 0 ? 1 : c.args.size();
    for (std::size_t i = 0; i < args && i < 3; ++i)
        s += (i ? "," : "") + std::to_string(c.Arg(i));
    return s + ")";
}

TEST_F(WarpCubeD3DTest, StatesInOrderZStatesKeptAndAFlushPerFace)
{
    Open(64, 64, false);
    for (u32 f = 0; f < 6; ++f)
        table.m_Faces[f] = display.AddFace(16, 16, kPixelFormatX8R8G8B8, [](u32, u32) { return 0u; });
    Direct3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    Direct3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    C3DCamera camera;
    Aim(camera, 64, 64, 90);
    CWarpCubeD3D cube;
    display.display.ClearCalls();
    cube.Draw(&camera, &table);

    std::vector<std::string> calls;
    for (const CHostCall& c : display.display.calls)
        if (c.object.rfind("Device", 0) == 0)
            calls.push_back(Call(c));
    const std::vector<std::string> states = {
        "SetRenderState(27,0)", "GetRenderState(14)",          "GetRenderState(7)",
        "SetRenderState(14,0)", "SetRenderState(7,0)",         "SetTextureStageState(0,1,2)",
        "SetTexture(0)",        "SetRenderState(15,1)",        "SetRenderState(24,1)",
        "SetRenderState(25,7)", "SetRenderState(27,1)",        "SetRenderState(19,5)",
        "SetRenderState(20,6)", "SetTextureStageState(0,1,2)", "SetTextureStageState(0,4,2)",
    };
    // Faces 0, 2, 3, 4 and 5 are seen; face 1 lies behind and draws nothing,
    // its z states saved and restored all the same.
    std::vector<std::string> expected;
    for (u32 f = 0; f < 6; ++f)
    {
        expected.insert(expected.end(), states.begin(), states.end());
        if (f != 1)
            expected.push_back("DrawPrimitive(4,708,6)");
        expected.push_back("SetRenderState(14,1)");
        expected.push_back("SetRenderState(7,1)");
    }
    ASSERT_EQ(calls.size(), expected.size()) << ::testing::PrintToString(calls);
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].rfind(expected[i].substr(0, expected[i].size() - 1), 0), 0u)
            << i << ": " << calls[i];
    EXPECT_EQ(CWarpCubeD3D::s_SavedStates[0], 1u);
    EXPECT_EQ(CWarpCubeD3D::s_SavedStates[1], 1u);
}

// Looking along (0.6, 0.6, 0.53) one corner of face 0 lies behind z = 2: its
// pentagon A B C D E reaches the device as A B C, C A D, D A E, the points
// on the plane with z = rhw = 0.5.
TEST_F(WarpCubeD3DTest, APentagonBecomesThreeTriangles)
{
    Open(64, 64, false);
    for (u32 f = 0; f < 6; ++f)
        table.m_Faces[f] = display.AddFace(16, 16, kPixelFormatX8R8G8B8, [](u32, u32) { return 0u; });
    C3DCamera camera;
    Aim(camera, 64, 64, 90, C3DVector(0.6f, 0.6f, 0.529f));
    CVertexBatch batch;
    CWarpCubeD3D cube(&batch);
    display.display.ClearCalls();
    cube.Draw(&camera, &table);
    const std::vector<CHostCall> draws = display.display.CallsOf("DrawPrimitive");
    ASSERT_FALSE(draws.empty());
    // Face 0 comes first.
    const CHostCall& face0 = draws.front();
    ASSERT_EQ(face0.Arg(2), 9u);
    ASSERT_EQ(face0.data.size(), 9 * sizeof(C3DTLVertex));
    std::vector<C3DTLVertex> v(9);
    std::memcpy(v.data(), face0.data.data(), face0.data.size());
    const auto same = [](const C3DTLVertex& a, const C3DTLVertex& b)
    { return std::memcmp(&a, &b, sizeof a) == 0; };
    EXPECT_TRUE(same(v[3], v[2])); // C
    EXPECT_TRUE(same(v[4], v[0])); // A
    EXPECT_TRUE(same(v[6], v[5])); // D
    EXPECT_TRUE(same(v[7], v[0])); // A
    u32 onPlane = 0;
    for (const C3DTLVertex& p : {v[0], v[1], v[2], v[5], v[8]})
    {
        if (p.rhw == 0.5f)
        {
            ++onPlane;
            EXPECT_EQ(p.z, 0.5f);
        }
        else
            EXPECT_FLOAT_EQ(p.z, 1.0f - p.rhw);
    }
    EXPECT_EQ(onPlane, 2u);
}

// Faces of flat 8-texel cells through both paths with matching filters, at
// about a texel a pixel. The paths place a picture up to a pixel or two
// apart: the device centres pixels on whole coordinates and the warp
// renderers on halves, its bilinear taps lie half a texel from the warp's,
// and the warp interpolates linearly between exact points 32 pixels apart.
// So: pixels at least two pixels from a cell edge agree within 2 per channel
// (but for a few on the oblique side face), and nearly every pixel finds its
// colour among its 3 x 3 neighbours in the other path.
TEST_F(WarpCubeD3DTest, BothPathsAgreeOnFacesOfFlatCells)
{
    constexpr u32 kW = 128, kH = 96, kSide = 128;
    Open(kW, kH, true);
    const auto cell = [](u32 f, u32 x, u32 y) -> u32
    {
        const u32 h = (f * 73 + (x / 8) * 19 + (y / 8) * 151) * 2654435761u;
        return (h >> 8) & 0x00FFFFFF;
    };
    std::unique_ptr<CMipmapImage> software[6];
    CWarpFaceTable softwareTable;
    for (u32 f = 0; f < 6; ++f)
    {
        table.m_Faces[f] =
            display.AddFace(kSide, kSide, kPixelFormatX8R8G8B8, [&](u32 x, u32 y) { return cell(f, x, y); });
        ASSERT_NE(table.m_Faces[f], nullptr);
        software[f] = MakeImage(kSide, kSide, kPixelFormatX8R8G8B8, kSide + 32);
        FillImage(*software[f], [&](u32 x, u32 y) { return cell(f, x, y); });
        softwareTable.m_Faces[f] = software[f].get();
    }
    C3DCamera camera;
    Aim(camera, kW, kH, 76, C3DVector(0.4f, -0.3f, 1));
    const auto far = [](u32 a, u32 b)
    {
        for (int k = 0; k < 3; ++k)
            if (std::abs(i32(a >> (8 * k) & 0xFF) - i32(b >> (8 * k) & 0xFF)) > 2)
                return true;
        return false;
    };
    for (bool bilinear : {false, true})
    {
        IDirect3DDevice3* device = Direct3DDevice;
        const DWORD filter = bilinear ? D3DTFG_LINEAR : D3DTFG_POINT;
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        device->BeginScene();
        CWarpCubeD3D().Draw(&camera, &table);
        device->EndScene();
        const std::vector<u32> hardware = display.Pixels();

        auto target = MakeImage(kW, kH, kPixelFormatX8R8G8B8);
        CWarpRasterizer context;
        context.SetClipRect(CRect(0, 0, kW - 1, kH - 1));
        context.SetTarget(target.get());
        context.SetDepthTarget(nullptr);
        context.BeginDraw();
        CWarpCube cube(&context);
        if (bilinear)
            cube.SetRequest(kWarpRequestFace | kWarpRequestBilinear);
        cube.Draw(&camera, &softwareTable);
        context.EndDraw();
        std::vector<u32> soft(kW * kH);
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x)
                soft[y * kW + x] = GetPixel(*target, i32(x), i32(y));

        u32 interior = 0, interiorFar = 0, unmatched = 0;
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x)
            {
                const u32 p = soft[y * kW + x];
                bool found = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int xx = int(x) + dx, yy = int(y) + dy;
                        if (xx >= 0 && yy >= 0 && xx < int(kW) && yy < int(kH))
                            found = found || !far(p, hardware[u32(yy) * kW + u32(xx)]);
                    }
                unmatched += !found;
                bool flat = x >= 2 && y >= 2 && x + 2 < kW && y + 2 < kH;
                for (u32 dy = 0; flat && dy < 5; ++dy)
                    for (u32 dx = 0; flat && dx < 5; ++dx)
                        flat = soft[(y + dy - 2) * kW + (x + dx - 2)] == p;
                if (!flat)
                    continue;
                ++interior;
                interiorFar += far(p, hardware[y * kW + x]);
            }
        EXPECT_GT(interior, kW * kH / 8) << bilinear;
        EXPECT_LE(interiorFar, interior / 200) << bilinear;
        // Blends of neighbouring cells half a texel apart rarely meet.
        EXPECT_LE(unmatched, kW * kH * (bilinear ? 30 : 3) / 100) << bilinear;
    }
}
} // namespace
