// The panorama item's record, creation and loading of its faces.
#include "WarpItemFixture.h"

#include "core/LevelFile.h"
#include "panorama/JP6Loader.h"

#include <memory>

namespace
{
// An item header and a record, as level files hold them.
struct RecordBytes
{
    // Each call appends here, so the order of a chain is the byte layout, and the size of a
    // finished record is the length its header has to carry.
    std::vector<u8> data;
    RecordBytes& I32(i32 v)
    {
        Append32(data, static_cast<u32>(v));
        return *this;
    }
    RecordBytes& Text(const std::string& s)
    {
        // The count covers the characters alone, with no terminator; an empty string is just its
        // four count bytes.
        I32(static_cast<i32>(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    RecordBytes& Raw(const std::vector<u8>& bytes)
    {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
};

std::vector<u8> Header(const std::string& name, u32 recordLength)
{
    RecordBytes b;
    // The length counts the record that follows and not the header itself. Two empty strings make
    // a record of 4 + 4 = 8 bytes.
    b.Text(name).Text("CWarpItem").I32(static_cast<i32>(recordLength));
    return b.data;
}

// Sends the bytes through a file in the temporary game folder, the file manager and CItem::Create,
// with the CWarpItem loader registered only for the length of the test.
class WarpRecordTest : public WarpTest
{
protected:
    void SetUp() override
    {
        WarpTest::SetUp();
        CItem::ClearLoaders();
        ASSERT_TRUE(CWarpItem::RegisterLoader());
    }
    void TearDown() override
    {
        // A handle of 0 means that the test opened nothing. The close has to come before the base
        // TearDown, while the core and its file manager still exist.
        if (handle)
            core->m_FileManager.Close(handle);
        CItem::ClearLoaders();
        WarpTest::TearDown();
    }
    // Reads one item from the bytes; the entry's record is freed by the test.
    bool Read(const std::vector<u8>& bytes, CItemEntry& entry)
    {
        Put("items.bin", bytes);
        EXPECT_TRUE(core->m_FileManager.Open(&handle, "items.bin", "rb"));
        // The file stays open, so a test can call Create again on the same handle and read the
        // item that follows.
        return CItem::Create(handle, &entry);
    }
    static void Free(CItemEntry& entry)
    {
        // The destroyer is found by the entry's kind. A failed read may leave no record, hence the
        // test for null, and clearing the pointer afterwards makes a second Free do nothing.
        if (entry.record)
            CItem::Destroyer(entry.kind.c_str(), entry.record, nullptr);
        entry.record = nullptr;
    }
    u32 handle = 0;
};

TEST_F(WarpRecordTest, ReadsTheTwoStringsAndDescribesThem)
{
    RecordBytes record;
    // This record takes 4 + 9 + 4 + 13 = 30 bytes, which is the length written in the first header
    // below.
    record.Text("Warp \"01\"").Text("pano\\hall.jp6");
    RecordBytes next;
    next.Raw(Header("W", u32(record.data.size()))).Raw(record.data).Raw(Header("Second", 8)).Text("").Text("");
    CItemEntry first, second;
    ASSERT_TRUE(Read(next.data, first));
    ASSERT_NE(first.record, nullptr);
    const auto* data = static_cast<const WarpRecord*>(first.record);
    EXPECT_EQ(data->name, "Warp \"01\"");
    EXPECT_EQ(data->panorama, "pano\\hall.jp6");
    const ItemLoader* loader = CItem::FindLoader("CWarpItem");
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(loader->Describer, nullptr);
    const auto fields = loader->Describer(first.record);
    ASSERT_EQ(fields.size(), 2u);
    // The describer puts each value in quotes and a backslash before every inner quote or
    // backslash, so the text differs from the raw strings checked above.
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string>("itemName", "\"Warp \\\"01\\\"\"")));
    EXPECT_EQ(fields[1], (std::pair<std::string, std::string>("panorama", "\"pano\\\\hall.jp6\"")));
    // Empty strings (length 0) and the next header right after the record.
    ASSERT_TRUE(CItem::Create(handle, &second));
    // Reading this name correctly shows that the first Create stopped exactly at the end of its
    // 30-byte record.
    EXPECT_EQ(second.name, "Second");
    EXPECT_EQ(static_cast<const WarpRecord*>(second.record)->panorama, "");
    Free(first);
    Free(second);
}

struct BadRecordCase
{
    const char* name;
    std::vector<u8> bytes;
    const char* trace;
};

class WarpBadRecordTest : public WarpRecordTest, public ::testing::WithParamInterface<BadRecordCase>
{
};

TEST_P(WarpBadRecordTest, FailsWithATrace)
{
    CItemEntry entry;
    EXPECT_FALSE(Read(GetParam().bytes, entry));
    // Exactly one trace is expected: a record refused at its first bad string must not be reported
    // again for the next one.
    EXPECT_EQ(Traced(GetParam().trace), 1) << host.system.DebugText();
    Free(entry);
}

std::vector<u8> LongName()
{
    RecordBytes record;
    // All 65536 characters are really there and the header's length matches, so the refusal comes
    // from the size of the name and not from missing data.
    record.I32(65536).Raw(std::vector<u8>(65536, 'a')).Text("p.jp6");
    RecordBytes b;
    b.Raw(Header("W", u32(record.data.size()))).Raw(record.data);
    return b.data;
}

std::vector<u8> PastTheRecord()
{
    // The record length says 8 bytes; its strings take 14.
    RecordBytes b;
    // The first string uses 4 + 2 = 6 of the 8 bytes, so the count of the second already crosses
    // the end of the record although the file goes on.
    b.Raw(Header("W", 8)).Text("ab").Text("p.jp6");
    return b.data;
}

std::vector<u8> PastTheFile()
{
    RecordBytes b;
    // Here the header is truthful: 4 + 2 for the first string, 4 for the count and 2 characters
    // make 12. Only the count of 40 reaches beyond both the record and the file.
    b.Raw(Header("W", 12)).Text("ab").I32(40).Raw({'x', 'y'});
    return b.data;
}

INSTANTIATE_TEST_SUITE_P(
    Records, WarpBadRecordTest,
    ::testing::Values(
        BadRecordCase{"NameOf65536Bytes", LongName(),
                      "Erreur( CWarpItem \\ Loader ) : Longueur de nom invalide (65536) !"},
        BadRecordCase{"StringsPastTheRecord", PastTheRecord(),
                      "Erreur( CWarpItem \\ Loader ) : Erreur lecture de chaine !"},
        BadRecordCase{"StringPastTheFile", PastTheFile(),
                      "Erreur( CWarpItem \\ Loader ) : Longueur de nom invalide (40) !"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- creation

TEST_F(WarpTest, AnEmptyPanoramaNameGivesThreeTracesAndNoItem)
{
    WarpRecord record{"W", ""};
    // Dropping the earlier output leaves only the lines of this one call to be counted.
    host.system.debugCalls.clear();
    EXPECT_EQ(CWarpItem::Creater(&record, nullptr), nullptr);
    std::vector<std::string> lines;
    for (const std::string& line : host.system.debugCalls)
        if (line.find("CWarpItem") != std::string::npos)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << host.system.DebugText();
    // The failure is reported from the inside out: the load, then Create, then Creater. A result
    // of 0 from rfind makes this a prefix test, so whatever follows the message does not matter.
    EXPECT_EQ(lines[0].rfind("Erreur( CWarpItem \\ Loadpanorama ) : Erreur ouverture fichier  !", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Erreur( CWarpItem \\ Create ) : Lecture panarama impossible !", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Erreur( CWarpItem \\ Creater ) : Erreur création objet  !", 0), 0u);
    // The failed item went, and with it the face cameras it made.
    EXPECT_EQ(CWarpItem::s_FaceCameras, nullptr);
}

TEST_F(WarpTest, CreaterSetsTheScriptTheCursorsAndTheScenePanorama)
{
    core->m_TextureFormat = CPixelFormat(kPixelFormatX8R8G8B8);
    PutPanorama("hall.jp6", 8);
    TestScene scene;
    scene.m_ScriptHandle = 12;
    WarpRecord record{"Hall", "hall.jp6"};
    // Declared after the scene, the item is destroyed before it.
    std::unique_ptr<CItem> item(CWarpItem::Creater(&record, &scene));
    ASSERT_NE(item, nullptr) << host.system.DebugText();
    auto* warp = dynamic_cast<CWarpItem*>(item.get());
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->GetKind(), kItemWarp);
    EXPECT_EQ(warp->GetName(), "Hall");
    EXPECT_EQ(warp->GetScript(), 12);
    EXPECT_EQ(warp->m_Notify, 1);
    EXPECT_EQ(warp->m_Owner, reinterpret_cast<std::uintptr_t>(&scene));
    EXPECT_EQ(scene.m_ViewItem, warp);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(warp->m_Cursors[i], i);
    // The record carries no size; the width is that of the 640 x 480 screen set up by the fixture.
    EXPECT_FLOAT_EQ(warp->m_Width, 640.0f);
    EXPECT_EQ(CWarpItem::s_ScreenWidth, 640);
    EXPECT_EQ(CWarpItem::s_ScreenHeight, 480);
    // The camera: the view centre of the screen, the item's 76 degrees.
    EXPECT_FLOAT_EQ(CWarpItem::s_Camera.centerX, 320.0f);
    EXPECT_FLOAT_EQ(CWarpItem::s_Camera.centerY, 240.0f);
    // The right and bottom edges are inclusive, hence 639 and 479.
    EXPECT_EQ(CWarpItem::s_Camera.clipRect, CRect(0, 0, 639, 479));
    EXPECT_FLOAT_EQ(CWarpItem::s_Camera.fieldOfView, 76.0f * 3.14159265f / 180.0f);
    EXPECT_FLOAT_EQ(CWarpItem::s_Camera.nearPlane, 1.5f);
    EXPECT_FLOAT_EQ(CWarpItem::s_Camera.farPlane, 100000.0f);
    EXPECT_FALSE(warp->HitTest(10.0f, 10.0f));
    // The item goes first at the end of the test, so the scene must not be left pointing at it.
    scene.m_ViewItem = nullptr;
}

struct FaceCameraCase
{
    const char* name;
    i32 dataSet;
    i32 side;
};

class WarpFaceCameraTest : public WarpTest, public ::testing::WithParamInterface<FaceCameraCase>
{
};

TEST_P(WarpFaceCameraTest, SquareCameraByDataSetAndSixOrientations)
{
    // The data set must be chosen before the item exists, because the constructor alone makes the
    // face cameras and takes their side from it.
    core->m_DataSet = GetParam().dataSet;
    {
        CWarpItem item;
        ASSERT_NE(CWarpItem::s_FaceCameras, nullptr);
        const C3DCamera& camera = CWarpItem::s_FaceCameras->m_Camera;
        const float n = static_cast<float>(GetParam().side);
        EXPECT_FLOAT_EQ(camera.centerX, n / 2.0f);
        EXPECT_FLOAT_EQ(camera.centerY, n / 2.0f);
        EXPECT_EQ(camera.clipRect, CRect(0, 0, GetParam().side - 1, GetParam().side - 1));
        // The angle is about 90.22 degrees, slightly more than a quarter turn, so the views of
        // neighbouring faces overlap a little at their edges.
        EXPECT_FLOAT_EQ(camera.fieldOfView, 3.14159265f * 0.50124586f);
        EXPECT_EQ(camera.viewportWidth, GetParam().side);
        EXPECT_FLOAT_EQ(camera.nearPlane, 1.0f);
        // -1 is no index into the six orientations: no face is selected yet.
        EXPECT_EQ(CWarpItem::s_FaceCameras->m_Face, -1);
        // Each orientation looks along its face's axis.
        const C3DVector forwards[6] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
        for (int face = 0; face < 6; ++face)
        {
            C3DVector z;
            const C3DVector axis(0.0f, 0.0f, 1.0f);
            // Turning +z by the orientation gives the direction of view. Faces 2 and 3 look along
            // -y and +y, faces 4 and 5 along -x and +x.
            QuaternionRotate(&z, &CWarpItem::s_FaceCameras->m_Orientations[face], &axis);
            EXPECT_NEAR(z.x, forwards[face].x, 1e-5f) << face;
            EXPECT_NEAR(z.y, forwards[face].y, 1e-5f) << face;
            EXPECT_NEAR(z.z, forwards[face].z, 1e-5f) << face;
        }
    }
    // The inner block has ended, and the item's destructor has released the cameras with it.
    EXPECT_EQ(CWarpItem::s_FaceCameras, nullptr);
}

// The data set 7 shows the fallback: a value other than 1, 2 or 3 gets the same 512 pixels as 1.
INSTANTIATE_TEST_SUITE_P(DataSets, WarpFaceCameraTest,
                         ::testing::Values(FaceCameraCase{"Low", 1, 512}, FaceCameraCase{"Medium", 2, 768},
                                           FaceCameraCase{"High", 3, 1024}, FaceCameraCase{"Other", 7, 512}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- loading

TEST_F(WarpTest, SoftwareFacesHavePitchWidthPlus32AndTheCubeFaceColours)
{
    UsePath(false, kPixelFormatX8R8G8B8);
    PutPanorama("hall.jp6", 768);
    CWarpItem item;
    ASSERT_TRUE(item.Create("W", "hall.jp6", 0, 0, 640, 480)) << host.system.DebugText();
    EXPECT_EQ(CWarpItem::s_FaceSize, 768);
    for (int face = 0; face < 6; ++face)
    {
        CImage* image = CWarpItem::s_FaceTable.m_Faces[face];
        // The table only points into s_Faces, which holds the images themselves.
        ASSERT_EQ(image, &CWarpItem::s_Faces[face].m_Image);
        EXPECT_EQ(image->width, 768u);
        EXPECT_EQ(image->height, 768u);
        EXPECT_EQ(image->pitch, 800);
        // The last pixel of the last row is read, so a picture decoded only in part or with the
        // wrong pitch would show.
        EXPECT_TRUE(NearPixel(FacePixel(*image, 767, 767), kFaceColours[face])) << face;
    }
    EXPECT_EQ(CWarpItem::s_Faces[0].m_Surface.surface, nullptr);
}

TEST_F(WarpTest, Direct3DFacesOf768PixelsLieIn1024Textures)
{
    UsePath(true, kPixelFormatA8R8G8B8);
    PutPanorama("hall.jp6", 768);
    CWarpItem item;
    ASSERT_TRUE(item.Create("W", "hall.jp6", 0, 0, 640, 480)) << host.system.DebugText();
    for (int face = 0; face < 6; ++face)
    {
        CDirectDrawSurface& surface = CWarpItem::s_Faces[face].m_Surface;
        ASSERT_EQ(CWarpItem::s_FaceTable.m_Faces[face], &surface);
        ASSERT_NE(surface.surface, nullptr);
        // 1024 is the next power of two above 768; the picture fills only part of the texture, and
        // the pixel read below lies inside that part.
        EXPECT_EQ(surface.width, 1024u);
        EXPECT_EQ(surface.height, 1024u);
        EXPECT_TRUE(NearPixel(FacePixel(surface, 700, 10), kFaceColours[face])) << face;
    }
    EXPECT_EQ(CWarpItem::s_Faces[0].m_Image.data, nullptr);
}

TEST_F(WarpTest, AGreenMaskOfFourBitsConvertsNothing)
{
    UsePath(true, kPixelFormatA4R4G4B4);
    PutPanorama("hall.jp6", 8);
    CWarpItem item;
    // The load still reports success and makes its surfaces; only the pixels stay at zero, though
    // the file holds solid colours.
    ASSERT_TRUE(item.Create("W", "hall.jp6", 0, 0, 640, 480)) << host.system.DebugText();
    CDirectDrawSurface& surface = CWarpItem::s_Faces[3].m_Surface;
    ASSERT_NE(surface.surface, nullptr);
    EXPECT_EQ(surface.width, 8u);
    for (i32 y = 0; y < 8; ++y)
        for (i32 x = 0; x < 8; ++x)
            EXPECT_EQ(FacePixel(surface, x, y), 0u);
}

// A load makes the surfaces when the face size changes, and after Refresh or
// ReleaseFaces even when it does not; otherwise only the decode surface is
// made.
TEST_F(WarpTest, RefreshAndReleaseFacesForceTheSurfacesAnew)
{
    UsePath(true, kPixelFormatA8R8G8B8);
    PutPanorama("a.jp6", 8);
    PutPanorama("b.jp6", 16);
    CWarpItem item;
    // Clears the call log before each load, so the count belongs to that load alone. A full load
    // makes 7 surfaces, six faces and one for decoding; a load that keeps the faces makes 1.
    auto surfacesMade = [&](const char* file)
    {
        display.ClearCalls();
        EXPECT_TRUE(item.Loadpanorama(file)) << host.system.DebugText();
        return display.Count("CreateSurface");
    };
    EXPECT_EQ(surfacesMade("a.jp6"), 7u); // a new item: made anew
    EXPECT_EQ(surfacesMade("a.jp6"), 1u);
    EXPECT_EQ(surfacesMade("b.jp6"), 7u);
    item.Refresh();
    // -1 matches no real face size, so the next load sees a change even for the same file.
    EXPECT_EQ(CWarpItem::s_FaceSize, -1);
    EXPECT_EQ(item.m_Target, &BackSurface);
    EXPECT_EQ(surfacesMade("b.jp6"), 7u);
    CWarpItem::ReleaseFaces();
    EXPECT_EQ(CWarpItem::s_Faces[0].m_Surface.surface, nullptr);
    EXPECT_EQ(surfacesMade("b.jp6"), 7u);
}

TEST_F(WarpTest, AFaceThatDoesNotReadIsBlackWithATrace)
{
    UsePath(false, kPixelFormatX8R8G8B8);
    PutPanorama("hall.jp6", 8);
    CWarpItem item;
    // A good panorama is loaded first, so that a face 4 still showing the earlier picture would be
    // noticed below.
    ASSERT_TRUE(item.Loadpanorama("hall.jp6"));
    // File position 3 holds cube face 4, here a JPEG of 16 pixels.
    PutPanorama("odd.jp6", 8, 3);
    host.system.debugCalls.clear();
    // One unreadable face does not fail the load; the other five keep their own colours.
    ASSERT_TRUE(item.Loadpanorama("odd.jp6")) << host.system.DebugText();
    EXPECT_EQ(Traced("Erreur( CWarpItem \\ Loadpanorama ) : Erreur lecture face 4 de odd.jp6 !"), 1)
        << host.system.DebugText();
    for (int face = 0; face < 6; ++face)
    {
        // The mask drops the top byte, so that black can be compared exactly.
        const u32 pixel = FacePixel(*CWarpItem::s_FaceTable.m_Faces[face], 4, 4) & 0xFFFFFF;
        if (face == 4)
            EXPECT_EQ(pixel, 0u);
        else
            EXPECT_TRUE(NearPixel(pixel, kFaceColours[face])) << face;
    }
}

TEST_F(WarpTest, ASurfaceThatCannotBeMadeFailsTheLoad)
{
    UsePath(true, kPixelFormatA8R8G8B8);
    PutPanorama("hall.jp6", 8);
    // The decode surface, then the third face.
    for (int refused : {1, 4})
    {
        CWarpItem item;
        display.ClearCalls();
        int calls = 0;
        // Counts the surface requests from 1 and refuses just the chosen one; nullopt leaves the
        // answer to the display. Since the hook refers to locals of this pass, it is removed
        // before they go.
        display.answer = [&](const CHostCall& call) -> std::optional<HRESULT>
        {
            if (call.method == "CreateSurface" && ++calls == refused)
                return DDERR_OUTOFMEMORY;
            return std::nullopt;
        };
        host.system.debugCalls.clear();
        EXPECT_FALSE(item.Create("W", "hall.jp6", 0, 0, 640, 480)) << refused;
        EXPECT_EQ(Traced("Erreur( CWarpItem \\ Create ) : Lecture panarama impossible !"), 1);
        // A failed load leaves the size at -1, so faces made before the refusal are not taken for
        // a complete set.
        EXPECT_EQ(CWarpItem::s_FaceSize, -1);
        display.answer = nullptr;
    }
    // Made anew on the next load.
    CWarpItem item;
    EXPECT_TRUE(item.Create("W", "hall.jp6", 0, 0, 640, 480)) << host.system.DebugText();
    // Face 5 has the highest index, beyond the point where the second refusal stopped.
    EXPECT_NE(CWarpItem::s_Faces[5].m_Surface.surface, nullptr);
}

TEST_F(WarpTest, AllocJP6LoaderReplacesTheLoaderHeld)
{
    // The pointer starts null because AllocJP6Loader deletes whatever loader it finds there.
    CJP6Loader* loader = nullptr;
    ASSERT_TRUE(CWarpItem::AllocJP6Loader(&loader));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->m_VersionAccepted, 1);
    PutPanorama("hall.jp6", 8);
    ASSERT_TRUE(loader->Open("hall.jp6"));
    ASSERT_TRUE(CWarpItem::AllocJP6Loader(&loader)); // closes and deletes the open one
    ASSERT_NE(loader, nullptr);
    // The handle is 0 again, so this is a new, unopened loader and not the one that had hall.jp6
    // open.
    EXPECT_EQ(loader->m_Handle, 0u);
    // The loader belongs to the caller, who has to delete the last one.
    delete loader;
}
} // namespace
