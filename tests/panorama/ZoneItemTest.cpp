/*
 * Checks the crossing rule on plain quads, the reading of zone, view and fixed view records from
 * byte streams, and the behaviour of live zones. The panorama tests place one quad before a static
 * camera and ask it for hits at chosen pixels. The frame tests run a list of items through
 * SceneFrame, then compare the cursor commands it returns, the notifications gathered by a Lua
 * script and the scene changes asked of the core. The list order matters there, and so does taking
 * the script's text between frames, because it adds up until Calls() is used.
 */
#include "panorama/ZoneItem.h"
#include "WarpItemFixture.h"
#include "RecordFixture.h"
#include "SceneFrame.h"

#include "core/Scene.h"
#include "graphics/DirectFiles.h"
#include "panorama/FixedViewItem.h"
#include "panorama/ViewItem.h"
#include "script/Lua40.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <deque>
#include <memory>

namespace
{
// ---------------------------------------------------------------- the crossing rule

struct QuadCase
{
    const char* name;
    CIntPoint corners[4];
    CIntPoint point;
    // Compared as an int, so a hit must be exactly 1 and not just some non-zero value.
    int inside;
};

class PointInQuadTest : public ::testing::TestWithParam<QuadCase>
{
};

TEST_P(PointInQuadTest, CrossingRule)
{
    const QuadCase& c = GetParam();
    EXPECT_EQ(IsPointInQuad(c.point, c.corners), c.inside);
}

// The value itself fits in a signed 32-bit integer, and its square, 4e18, still fits in a signed
// 64-bit one.
constexpr i32 kFar = 2000000000; // products of such values overflow 32 bits

// Top and left edges belong to the quad, bottom and right ones do not, so two quads sharing an
// edge do not both claim a point on it: (5, 0) is inside, (5, 10) is not. In the dart, the row y =
// 2 of the upper wing runs from x = 2 to x = 4, so (2, 2) lies on a left edge and counts. The flat
// quad has no edge that crosses a row, so even a point on its line is outside.
INSTANTIATE_TEST_SUITE_P(
    Quads, PointInQuadTest,
    ::testing::Values(QuadCase{"TopEdgeInside", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {5, 0}, 1},
                      QuadCase{"LeftEdgeInside", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 5}, 1},
                      QuadCase{"BottomEdgeOutside", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {5, 10}, 0},
                      QuadCase{"RightEdgeOutside", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {10, 5}, 0},
                      QuadCase{"Centre", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {5, 5}, 1},
                      QuadCase{"LeftOfIt", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {-1, 5}, 0},
                      // A dart whose notch reaches (5, 5) from the left.
                      QuadCase{"ConcaveNotchOutside", {{0, 0}, {10, 5}, {0, 10}, {5, 5}}, {2, 5}, 0},
                      QuadCase{"ConcaveBodyInside", {{0, 0}, {10, 5}, {0, 10}, {5, 5}}, {7, 5}, 1},
                      QuadCase{"ConcaveWingInside", {{0, 0}, {10, 5}, {0, 10}, {5, 5}}, {2, 2}, 1},
                      QuadCase{"FarCornersInside", {{0, 0}, {kFar, 0}, {kFar, kFar}, {0, kFar}}, {kFar / 2, kFar / 3}, 1},
                      QuadCase{"FarCornersOutside", {{0, 0}, {kFar, 0}, {kFar, kFar}, {0, kFar}}, {-5, kFar / 3}, 0},
                      QuadCase{"Flat", {{0, 3}, {10, 3}, {10, 3}, {0, 3}}, {5, 3}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- records

Bytes ZoneBytes(const std::string& name, const float corners[12], const std::string& scene, u8 travel)
{
    // The order of the calls is the layout of the record. The two travel strings exist only when
    // the travel byte is not zero, so a reader has to look at that byte before it goes on.
    Bytes b;
    b.Name(name);
    for (int i = 0; i < 12; ++i)
        b.F32(corners[i]);
    b.Name("Decor2").Name(scene).Name("V1").U8(travel);
    if (travel)
        b.Name("vid\\travel.avi").Name("VT");
    return b;
}

// Four x, y, z corners going round the square: (0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0).
// Float 6 is quad[2].x and float 10 is quad[3].y.
const float kSquare[12] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};

TEST_F(RecordTest, ZoneRecordsWithAndWithoutTravel)
{
    // Door has no travel strings and Road follows it in the same stream, so a reader that expected
    // them in Door would run past the end of its record.
    Open(Bytes()
             .Item("Door", "CZoneItem", ZoneBytes("Door", kSquare, "Hall", 0))
             .Item("Road", "CZoneItem", ZoneBytes("Road", kSquare, "unknow", 1)));
    ASSERT_TRUE(Read());
    ASSERT_TRUE(Read());
    const ZoneRecord& door = Record<ZoneRecord>(0);
    EXPECT_EQ(door.name, "Door");
    EXPECT_FLOAT_EQ(door.quad[2].x, 10.0f);
    EXPECT_FLOAT_EQ(door.quad[3].y, 10.0f);
    EXPECT_EQ(door.decor, "Decor2");
    EXPECT_EQ(door.scene, "Hall");
    EXPECT_EQ(door.view, "V1");
    EXPECT_EQ(door.travel, 0);
    EXPECT_EQ(door.travelVideo, "");
    EXPECT_EQ(door.travelView, "");
    const ZoneRecord& road = Record<ZoneRecord>(1);
    EXPECT_EQ(road.travel, 1);
    EXPECT_EQ(road.travelVideo, "vid\\travel.avi");
    EXPECT_EQ(road.travelView, "VT");
}

TEST_F(RecordTest, ViewAndFixedViewRecords)
{
    Bytes view;
    // Rotation as x, y, z, w, then the position, then the field of view. The rotation is of unit
    // length: 0.6 * 0.6 + 0.8 * 0.8 = 1.
    view.Name("V1").F32(0.0f).F32(0.6f).F32(0.0f).F32(0.8f).F32(1.0f).F32(2.0f).F32(3.0f).F32(1.2f);
    Bytes fixed;
    fixed.Name("Still").Name("jpg\\still.jpg").Name("");
    Open(Bytes().Item("V1", "CViewItem", view).Item("Still", "CFixedViewItem", fixed));
    ASSERT_TRUE(Read());
    ASSERT_TRUE(Read());
    const ViewRecord& v = Record<ViewRecord>(0);
    EXPECT_EQ(v.name, "V1");
    EXPECT_FLOAT_EQ(v.rotation.y, 0.6f);
    EXPECT_FLOAT_EQ(v.rotation.w, 0.8f);
    EXPECT_FLOAT_EQ(v.position.z, 3.0f);
    EXPECT_FLOAT_EQ(v.fieldOfView, 1.2f);
    EXPECT_EQ(Record<FixedViewRecord>(1).picture, "jpg\\still.jpg");
    EXPECT_EQ(Record<FixedViewRecord>(1).kept, "");

    const ViewRecord fresh;
    EXPECT_FLOAT_EQ(fresh.rotation.w, 1.0f) << "identity before reading";
    EXPECT_FLOAT_EQ(fresh.position.x, 0.0f);
}

struct DamagedCase
{
    const char* name;
    // Class name written in the item's header, which lets one test body cover all three kinds of
    // record.
    const char* kind;
    Bytes record;
};

class DamagedRecordTest : public RecordTest, public ::testing::WithParamInterface<DamagedCase>
{
};

// The damaged record fails with a trace, and the item after it is read
// where its header starts.
TEST_P(DamagedRecordTest, FailsAndTheNextItemIsRead)
{
    const DamagedCase& c = GetParam();
    Open(Bytes().Item("Bad", c.kind, c.record).Item("Next", "CZoneItem", ZoneBytes("Next", kSquare, "S", 0)));
    // Emptied here so that the trace expected below can only come from the damaged read, not from
    // opening the stream.
    host.system.debugCalls.clear();
    EXPECT_FALSE(Read());
    EXPECT_FALSE(host.system.debugCalls.empty());
    ASSERT_TRUE(Read());
    // Index 1 although the first read failed: the index follows the item's place in the stream,
    // not the number of successful reads.
    EXPECT_EQ(Record<ZoneRecord>(1).name, "Next");
}

// Works on its own copy. keep must not exceed the size, or resize would add zero bytes instead of
// cutting.
Bytes Cut(Bytes b, size_t keep)
{
    b.data.resize(keep);
    return b;
}

// The length field and the bytes present agree, so this name can only be refused for its length,
// not for running out of data.
Bytes HugeName()
{
    Bytes b;
    b.I32(65536);
    b.data += std::string(65536, 'x');
    return b;
}

// A string takes four bytes of length plus its characters: "Decor2" 10, "S" 5, "V1" 6. The first
// case keeps 8 + 48 + 10 + 5 + 6 = 77 bytes and stops just before the travel byte; the case with
// missing strings keeps 78, with that byte set and nothing behind it. The cut corners keep 20
// bytes, five floats of twelve. In the last case the picture promises 30 bytes and 7 follow.
INSTANTIATE_TEST_SUITE_P(
    Records, DamagedRecordTest,
    ::testing::Values(
        // name 4+4 bytes, corners 48, three strings of 10, 6 and 6 bytes
        DamagedCase{"ZoneEndsBeforeTravelFlag", "CZoneItem", Cut(ZoneBytes("Zone", kSquare, "S", 0), 8 + 48 + 10 + 5 + 6)},
        DamagedCase{"ZoneCornersCut", "CZoneItem", Cut(ZoneBytes("Zone", kSquare, "S", 0), 8 + 20)},
        DamagedCase{"ZoneTravelStringsMissing", "CZoneItem", Cut(ZoneBytes("Zone", kSquare, "S", 1), 8 + 48 + 10 + 5 + 6 + 1)},
        DamagedCase{"ZoneNameTooLong", "CZoneItem", HugeName()},
        DamagedCase{"ZoneNamePastItsRecord", "CZoneItem", Bytes().I32(40).Name("ab")},
        DamagedCase{"ViewValuesCut", "CViewItem", Bytes().Name("V").F32(1.0f)},
        DamagedCase{"FixedViewPictureCut", "CFixedViewItem", Bytes().Name("F").I32(30).Name("jpg")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the panorama hit test

class PanoramaZoneTest : public WarpTest
{
protected:
    void SetUp() override
    {
        WarpTest::SetUp();
        const float centre[2] = {320.0f, 240.0f};
        // The camera is static, so its values would carry over from one test to the next if they
        // were not set here. The centre is the middle of the 640 by 480 screen, which makes (320,
        // 240) the pixel that looks straight ahead.
        CWarpItem::s_Camera.SetProjectionCenter(centre);
        CWarpItem::s_Camera.SetFieldOfView(1.2f, 640, 480, 640, 480);
        warp = std::make_unique<CWarpItem>();
    }
    void TearDown() override
    {
        warp.reset();
        WarpTest::TearDown();
    }
    // A square of side 2s at depth z, facing the viewpoint or away.
    void Square(float z, float s, bool reversed)
    {
        // Reversing swaps the second and fourth corners: the outline stays the same and only the
        // direction round it changes.
        const C3DVector a(-s, -s, z), b(s, -s, z), c(s, s, z), d(-s, s, z);
        if (reversed)
            quad[0] = a, quad[1] = d, quad[2] = c, quad[3] = b;
        else
            quad[0] = a, quad[1] = b, quad[2] = c, quad[3] = d;
        const u8 travel = 0;
        zone = std::make_unique<CZoneItem>();
        // ASSERT_TRUE returns from the function it stands in, which is why this helper has to be
        // void.
        ASSERT_TRUE(zone->Create("Z", quad, "", "", "", &travel, "", ""));
        ASSERT_TRUE(zone->SetWarp(warp.get()));
    }

    std::unique_ptr<CWarpItem> warp;
    std::unique_ptr<CZoneItem> zone;
    C3DVector quad[4];
};

TEST_F(PanoramaZoneTest, AQuadAheadIsHitFromBothSides)
{
    // With 1.2 radians over 640 pixels, f = 320 / tan 0.6, about 468. The square then reaches 468
    // * 10 / 100, about 47 pixels, from the centre, far from the corner pixel (0, 0).
    for (bool reversed : {false, true})
    {
        Square(100.0f, 10.0f, reversed);
        EXPECT_TRUE(zone->HitTestZone(320, 240)) << reversed;
        EXPECT_FALSE(zone->HitTestZone(0, 0)) << "outside its corners";
        zone->SetEnable(false);
        EXPECT_FALSE(zone->HitTestZone(320, 240)) << "disabled";
    }
    // Dividing by z alone would put this square on the same pixels as the one ahead, so the miss
    // depends on the sign of the depth.
    Square(-100.0f, 10.0f, false);
    EXPECT_FALSE(zone->HitTestZone(320, 240)) << "behind the viewpoint";
}

// The mapping the authors' guide gives: with the game's field of view (76
// degrees over the screen's width) and the view straight ahead, a corner
// (x, y, z) of the face ahead stands at the pixel (W/2 + f x / z, H/2 + f y /
// z), f = W / (2 tan 38 degrees), about 410 on a 640 by 480 screen: y grows
// downward. The sample's door to the garden (x from -0.6 to 0.6, y from -0.8
// to 0.8 at z = 2) covers the pixels 197 to 443 across and 76 to 404 down.
TEST_F(PanoramaZoneTest, ACornerAheadStandsWhereTheGuideSays)
{
    CWarpItem::s_Camera.SetFieldOfView(76.0f * 3.14159265f / 180.0f, 640, 480, 640, 480);
    const C3DVector a(-0.6f, -0.8f, 2.0f), b(0.6f, -0.8f, 2.0f), c(0.6f, 0.8f, 2.0f), d(-0.6f, 0.8f, 2.0f);
    quad[0] = a, quad[1] = b, quad[2] = c, quad[3] = d;
    const u8 travel = 0;
    zone = std::make_unique<CZoneItem>();
    ASSERT_TRUE(zone->Create("Door", quad, "", "", "", &travel, "", ""));
    ASSERT_TRUE(zone->SetWarp(warp.get()));
    struct Probe
    {
        i32 x, y;
        bool inside;
    };
    // The exact edges are 320 -+ 409.6 * 0.3, or 197.1 and 442.9, and 240 -+ 409.6 * 0.4, or 76.2
    // and 403.8. Each probe stands about two pixels to one side of an edge, so a small error in
    // scale or centre changes an answer.
    for (const Probe p : {Probe{199, 240, true}, Probe{195, 240, false}, Probe{441, 240, true}, Probe{445, 240, false},
                          Probe{320, 78, true}, Probe{320, 74, false}, Probe{320, 402, true}, Probe{320, 406, false}})
        EXPECT_EQ(zone->HitTestZone(p.x, p.y), p.inside) << p.x << "," << p.y;
    // The lower half of the face: below the centre on the screen.
    const C3DVector e(-0.5f, 0.2f, 2.0f), f(0.5f, 0.2f, 2.0f), g(0.5f, 0.6f, 2.0f), h(-0.5f, 0.6f, 2.0f);
    // Its rows run from 240 + 410 * 0.2 / 2 = 281 to 240 + 410 * 0.6 / 2 = 363. Row 320 is among
    // them and its mirror image, row 160, is not; with y growing upward the two answers would
    // swap.
    quad[0] = e, quad[1] = f, quad[2] = g, quad[3] = h;
    zone = std::make_unique<CZoneItem>();
    ASSERT_TRUE(zone->Create("Low", quad, "", "", "", &travel, "", ""));
    ASSERT_TRUE(zone->SetWarp(warp.get()));
    EXPECT_TRUE(zone->HitTestZone(320, 320));
    EXPECT_FALSE(zone->HitTestZone(320, 160));
}

TEST_F(PanoramaZoneTest, NeverBeyondTenThousandUnits)
{
    // Both squares are large enough to cover the centre pixel. At 11000 units the square still
    // reaches more than 40 pixels each way, so distance alone explains the miss.
    Square(9000.0f, 1000.0f, false);
    EXPECT_TRUE(zone->HitTestZone(320, 240));
    Square(11000.0f, 1000.0f, false);
    EXPECT_FALSE(zone->HitTestZone(320, 240));
}

TEST_F(PanoramaZoneTest, TheCameraFrameTurnsTheRay)
{
    // A half turn about the y axis sends the centre pixel's ray along -z instead of +z, so the
    // answers for the two squares are the reverse of those with an unturned camera.
    const CQuaternion halfTurn(C3DVector(0.0f, 1.0f, 0.0f), 3.14159265f);
    CWarpItem::s_Camera.frame.SetRotation(GetRootFrame(), &halfTurn);
    Square(100.0f, 10.0f, false);
    EXPECT_FALSE(zone->HitTestZone(320, 240));
    Square(-100.0f, 10.0f, false);
    EXPECT_TRUE(zone->HitTestZone(320, 240));
}

// ---------------------------------------------------------------- per frame, with a scene script

// A core that records the plain scene changes it is asked for.
class ChangeCore : public CCore
{
public:
    // The base method is not called, so a request is written down as "decor/scene/view" and goes
    // no further.
    void RequestChangeScene(const char* decor, const char* scene, const char* view) override
    {
        changes.push_back(std::string(decor) + "/" + scene + "/" + view);
    }
    std::vector<std::string> changes;
};

// A scene whose background is a fixed view (zones in screen pixels) and
// whose script records every notification it gets.
class ZoneFrameTest : public WarpTest
{
protected:
    // Changes() casts the core to ChangeCore without a check and relies on this override.
    CCore* NewCore() override { return new ChangeCore(); }
    void SetUp() override
    {
        WarpTest::SetUp();
        // Both switches are static and shared by all zones. They are set here and put back in
        // TearDown, so that a test that turns them does not affect the next one.
        CZoneItem::EnableZones(true);
        CZoneItem::SetHandleIsolatedZone(false);
        core->m_CursorState.m_Visible = 1;
        ASSERT_TRUE(core->m_ScriptManager.Create(nullptr));
        // A notification is logged as the zone's name and two digits: "Z:A10;" on entering,
        // "Z:A11;" on a press, "Z:A00;" on leaving. With the global refuse set, only a press gets
        // 0 as its answer; entering and leaving still get 1.
        const std::string script = "ZONE = {}\n"
                                   "function ZONE.ZoneClicNotify(z, a, b)\n"
                                   "  calls = (calls or '') .. 'Z:' .. z .. a .. b .. ';'\n"
                                   "  if refuse and b == 1 then return 0 end\n"
                                   "  return 1\n"
                                   "end\n"
                                   "function ZONE.SpriteNotify(s, a, b)\n"
                                   "  calls = (calls or '') .. 'S:' .. s .. a .. b .. ';'\n"
                                   "end\n";
        std::filesystem::create_directories(root / "CMN/CMN/Scp");
        Put("Scp/Zone.scp", std::vector<u8>(script.begin(), script.end()));
        handle = static_cast<i32>(CScriptManager::NewScriptHandle());
        ASSERT_TRUE(core->m_ScriptManager.CreateScript(nullptr, handle, "Scp\\Zone.scp"));
        // A zone made in this scene reports this handle from GetScript(), and the notifications go
        // to the script created under it.
        scene.m_ScriptHandle = handle;
        background = std::make_unique<CFixedViewItem>();
        scene.m_ViewItem = background.get();
    }
    void TearDown() override
    {
        // The zones go before the things they were made with: their records, the background they
        // point to and the script manager.
        zones.clear();
        records.clear();
        scene.m_ScriptHandle = -1;
        // The scene is a member and lives on after TearDown, so its pointer is cleared before the
        // background is freed.
        scene.m_ViewItem = nullptr;
        background.reset();
        CZoneItem::EnableZones(true);
        CZoneItem::SetHandleIsolatedZone(false);
        core->m_ScriptManager.Destroy();
        WarpTest::TearDown();
    }
    ChangeCore& Changes() { return *static_cast<ChangeCore*>(core); }

    // A zone over the screen rectangle through the loader's creater.
    CZoneItem* Zone(const std::string& name, float x0, float y0, float x1, float y1, const char* target = "S2",
                    u8 travel = 0)
    {
        // Corners are screen pixels with z = 0, which suits the fixed view background. The fixture
        // owns the zone, and the pointer returned is good until zones is cleared.
        auto record = std::make_unique<ZoneRecord>();
        record->name = name;
        record->quad[0] = C3DVector(x0, y0, 0);
        record->quad[1] = C3DVector(x1, y0, 0);
        record->quad[2] = C3DVector(x1, y1, 0);
        record->quad[3] = C3DVector(x0, y1, 0);
        record->decor = "D2";
        record->scene = target;
        record->view = "V2";
        record->travel = travel;
        if (travel)
        {
            record->travelVideo = "vid\\go.avi";
            record->travelView = "VT";
        }
        CItem* item = CZoneItem::Creater(record.get(), &scene);
        // Creater got a bare pointer, so the record is kept here until the zones are gone.
        records.push_back(std::move(record));
        // A failed creation comes through as null, since the cast leaves a null pointer null.
        zones.emplace_back(static_cast<CZoneItem*>(item));
        return zones.back().get();
    }
    // One frame of the scene's protocol, 16 ms on.
    std::vector<std::string> Frame(std::initializer_list<CItem*> items, i32 x, i32 y, bool down = false)
    {
        return SceneFrame(*core, items, x, y, down, time, 16);
    }
    // Taking the text also empties it, so an expectation covers just the frames since the last
    // call. Some tests call it only to drop what the setup frames logged.
    std::string Calls() { return TakeCalls(*core); }
    void Refuse(bool on)
    {
        // Off is nil and not 0, because Lua treats 0 as true and the script would go on refusing.
        lua_State* L = core->m_ScriptManager.m_LuaState;
        if (on)
            lua_pushnumber(L, 1);
        else
            lua_pushnil(L);
        lua_setglobal(L, "refuse");
    }

    CWarpScene scene;
    std::unique_ptr<CFixedViewItem> background;
    i32 handle = -1;
    u32 time = 0;
    std::vector<std::unique_ptr<ZoneRecord>> records;
    // Declared after records, so it is also destroyed before them when the fixture itself goes.
    std::vector<std::unique_ptr<CZoneItem>> zones;
};

TEST_F(ZoneFrameTest, EnterOnceThenLeave)
{
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetScript(), handle);
    EXPECT_EQ(Frame({a}, 20, 20), std::vector<std::string>({"A:SetCursor:9"}));
    EXPECT_EQ(Calls(), "Z:A10;");
    // The hovered name is the zone's own name behind the prefix "ZCN".
    EXPECT_EQ(core->GetHoveredZoneName(), "ZCNA");
    Frame({a}, 21, 20);
    EXPECT_EQ(Calls(), "") << "entered already";
    EXPECT_EQ(Frame({a}, 100, 100), std::vector<std::string>());
    EXPECT_EQ(Calls(), "Z:A00;");
    EXPECT_EQ(core->GetHoveredZoneName(), "");
}

TEST_F(ZoneFrameTest, OverlappingZonesTheFirstOwnsTheFrame)
{
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    CZoneItem* b = Zone("B", 30, 30, 70, 70, "S3");
    // (40, 40) is in both squares, as A reaches 50 and B starts at 30. A comes first in the list,
    // so B picks no cursor, gets no notification and does not ask for S3.
    EXPECT_EQ(Frame({a, b}, 40, 40), std::vector<std::string>({"A:SetCursor:9"}));
    EXPECT_EQ(Calls(), "Z:A10;");
    Frame({a, b}, 40, 40, true);
    EXPECT_EQ(Calls(), "Z:A11;");
    EXPECT_EQ(Changes().changes, std::vector<std::string>({"D2/S2/V2"}));
    EXPECT_EQ(core->m_MouseButtons[0], 0) << "the press is consumed";
}

struct OrderCase
{
    const char* name;
    bool bFirst;
};

class ZoneOrderTest : public ZoneFrameTest, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P(ZoneOrderTest, StraightFromAToBInOneFrame)
{
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    CZoneItem* b = Zone("B", 60, 10, 100, 50);
    // A ends at x = 50 and B starts at x = 60, so going from 20 to 80 leaves one and enters the
    // other within a single frame. The script must hear A's leave before B's enter, even when B is
    // updated first.
    auto frame = [&](i32 x) { return GetParam().bFirst ? Frame({b, a}, x, 20) : Frame({a, b}, x, 20); };
    frame(20);
    EXPECT_EQ(Calls(), "Z:A10;");
    frame(80);
    EXPECT_EQ(Calls(), GetParam().bFirst ? "Z:A00;Z:B10;" : "Z:A00;Z:B10;");
    EXPECT_EQ(core->GetHoveredZoneName(), "ZCNB");
    frame(80);
    EXPECT_EQ(Calls(), "");
}

INSTANTIATE_TEST_SUITE_P(Orders, ZoneOrderTest, ::testing::Values(OrderCase{"AFirst", false}, OrderCase{"BFirst", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZoneFrameTest, LeaveOfAHoveredSpriteWithoutItsPrefix)
{
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    // The prefix "SPW" marks a sprite: its leave goes to SpriteNotify, with the prefix taken off,
    // and comes before the zone's enter.
    core->m_HoveredZoneName = "SPWBird";
    Frame({a}, 20, 20);
    EXPECT_EQ(Calls(), "S:Bird00;Z:A10;");
}

TEST_F(ZoneFrameTest, IsolatedZoneCursorOnlyOnceHandled)
{
    // The target "UNKNOW" makes the zone an isolated one. The switch changes its cursor from 9 to
    // 8 on the very next frame, without the zone being made again.
    CZoneItem* a = Zone("A", 10, 10, 50, 50, "UNKNOW");
    EXPECT_EQ(Frame({a}, 20, 20), std::vector<std::string>({"A:SetCursor:9"}));
    CZoneItem::SetHandleIsolatedZone(true);
    EXPECT_EQ(Frame({a}, 20, 20), std::vector<std::string>({"A:SetCursor:8"}));
    Frame({a}, 20, 20, true);
    EXPECT_EQ(Changes().changes, std::vector<std::string>({"D2/UNKNOW/V2"})) << "still requested";
}

TEST_F(ZoneFrameTest, ZonesOffWhileHovered)
{
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    Frame({a}, 20, 20);
    Calls();
    // The zone is still hovered at this point, so the next frame owes the script one leave. After
    // that a press over it does nothing.
    CZoneItem::EnableZones(false);
    EXPECT_EQ(Frame({a}, 20, 20), std::vector<std::string>());
    EXPECT_EQ(Calls(), "Z:A00;");
    EXPECT_EQ(Frame({a}, 20, 20, true), std::vector<std::string>());
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(Changes().changes.empty());
    // The hover was given up while zones were off, so the same cursor position counts as a new
    // enter.
    CZoneItem::EnableZones(true);
    Frame({a}, 20, 20);
    EXPECT_EQ(Calls(), "Z:A10;");
}

TEST_F(ZoneFrameTest, HiddenOrDisabledZoneIsAsIfElsewhere)
{
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    Frame({a}, 20, 20);
    Calls();
    a->SetVisible(false);
    EXPECT_EQ(Frame({a}, 20, 20), std::vector<std::string>());
    EXPECT_EQ(Calls(), "Z:A00;");
    a->SetVisible(true);
    // Made visible and disabled between two frames, so no frame sees the zone able to be hit and
    // no enter is logged.
    a->SetEnable(false);
    Frame({a}, 20, 20, true);
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(Changes().changes.empty());
}

TEST_F(ZoneFrameTest, HeldButtonIsNoPress)
{
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    // This first frame with the button down is a press and asks for a scene. Both logs are emptied
    // so that the second frame, with the button still down, has to add nothing.
    Frame({a}, 20, 20, true);
    Calls();
    Changes().changes.clear();
    Frame({a}, 20, 20, true);
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(Changes().changes.empty());
}

TEST_F(ZoneFrameTest, RefusedPressIsConsumed)
{
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    Refuse(true);
    // Entering and pressing in the same frame gives one notification with both digits set, not an
    // enter followed by a press.
    Frame({a}, 20, 20, true);
    EXPECT_EQ(Calls(), "Z:A11;");
    EXPECT_TRUE(Changes().changes.empty());
    EXPECT_EQ(core->m_MouseButtons[0], 0);
    EXPECT_EQ(core->m_GotoPending, 0);
}

TEST_F(ZoneFrameTest, TravelZoneRequestsTheGoto)
{
    CZoneItem* a = Zone("A", 10, 10, 50, 50, "S2", 1);
    // With the travel byte set, a press fills the core's m_Goto fields instead of calling
    // RequestChangeScene, so changes stays empty.
    Frame({a}, 20, 20, true);
    EXPECT_TRUE(Changes().changes.empty());
    EXPECT_EQ(core->m_GotoPending, 1);
    EXPECT_EQ(core->m_GotoDecor, "D2");
    EXPECT_EQ(core->m_GotoScene, "S2");
    EXPECT_EQ(core->m_GotoView, "V2");
    EXPECT_EQ(core->m_GotoVideo, "vid\\go.avi");
    EXPECT_EQ(core->m_GotoFirstView, "VT");
}

TEST_F(ZoneFrameTest, WithoutAScriptHandleNoNotificationAtAll)
{
    // A handle of -1 means no script. The zone still takes the hover and asks for its scene, but
    // queues no cursor command.
    scene.m_ScriptHandle = -1;
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    EXPECT_EQ(Frame({a}, 20, 20), std::vector<std::string>()) << "the cursor is selected at once";
    EXPECT_EQ(core->GetHoveredZoneName(), "ZCNA");
    Frame({a}, 20, 20, true);
    EXPECT_EQ(Changes().changes, std::vector<std::string>({"D2/S2/V2"}));
    Frame({a}, 100, 100);
    EXPECT_EQ(Calls(), "");
}

TEST_F(ZoneFrameTest, CursorIsNotChosenTwiceInAFrame)
{
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    core->m_CursorSetThisFrame = 1; // an item before it chose
    core->m_SelectedZoneName.clear();
    // Update() is called directly, with the cursor and the flag set by hand, so no other item or
    // frame step runs in between.
    CursorX = CursorY = 20;
    a->Update(1);
    EXPECT_TRUE(core->m_ScriptManager.m_ActionQueue.empty());
    EXPECT_EQ(core->GetSelectedZoneName(), "ZCNA") << "the claim is still its own";
}

TEST_F(ZoneFrameTest, NoBackgroundNoZone)
{
    scene.m_ViewItem = nullptr;
    host.system.debugCalls.clear();
    // Without a view item in the scene the creater gives null and leaves a trace.
    EXPECT_EQ(Zone("A", 10, 10, 50, 50), nullptr);
    EXPECT_FALSE(host.system.debugCalls.empty());
}

TEST_F(ZoneFrameTest, FixedViewCursorEightThenTheZoneChooses)
{
    auto record = std::make_unique<FixedViewRecord>();
    record->name = "Still";
    record->picture = "jpg\\none.jpg";
    // Creating the fixed view puts it in the scene in place of the background from SetUp, and a
    // zone made afterwards takes it as its background.
    std::unique_ptr<CItem> fixed(CFixedViewItem::Creater(record.get(), &scene));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(scene.m_ViewItem, fixed.get());
    EXPECT_FLOAT_EQ(fixed->GetWidth(), 640.0f);
    EXPECT_FALSE(fixed->HitTest(0.5f, 0.5f));
    CZoneItem* a = Zone("A", 10, 10, 50, 50);
    EXPECT_EQ(a->m_Background, fixed.get());
    // The fixed view's 8 does not count as the frame's choice of cursor: a zone hit later in the
    // list still adds its 9.
    EXPECT_EQ(Frame({fixed.get(), a}, 100, 100), std::vector<std::string>({"Still:SetCursor:8"}));
    EXPECT_EQ(Frame({fixed.get(), a}, 20, 20), std::vector<std::string>({"Still:SetCursor:8", "A:SetCursor:9"}));
    // The fixed view is local and dies at the end of this test, before TearDown runs, so the zone
    // pointing to it has to go first.
    zones.clear();
}

TEST_F(ZoneFrameTest, ViewItemNeverHitAndItsRecordReachesThePanorama)
{
    ViewRecord record;
    record.name = "V1";
    record.fieldOfView = 0.9f;
    // The item keeps the pointer itself, as the m_Record check shows, so the record is declared
    // first and outlives it.
    std::unique_ptr<CItem> item(CViewItem::Creater(&record, &scene));
    ASSERT_NE(item, nullptr);
    auto* view = dynamic_cast<CViewItem*>(item.get());
    EXPECT_EQ(view->m_Record, &record);
    EXPECT_FALSE(view->HitTest(0.0f, 0.0f));
    EXPECT_EQ(view->GetScript(), -1);
}
// A fixed view's picture is drawn at its own size: one not made for the
// screen (larger, showing its top-left corner; smaller, leaving the rest of
// the last scene) is named with both sizes. One of the screen's size, and
// one made for the reference size that is enlarged to the screen, is not.
struct FixedViewSizeCase
{
    const char* name;
    u32 width, height;     // the picture
    bool reference640;     // the interface camera's clip is 640 x 480
    const char* traced;    // "" for none
};

class FixedViewSizeTest : public WarpTest, public ::testing::WithParamInterface<FixedViewSizeCase>
{
};

TEST_P(FixedViewSizeTest, APictureNotMadeForTheScreenIsNamed)
{
    const FixedViewSizeCase& c = GetParam();
    MakeScreen(1024, 768, kPixelFormatX8R8G8B8);
    const CRect saved = core->m_InterfaceCamera.clipRect;
    core->m_InterfaceCamera.clipRect = c.reference640 ? CRect(0, 0, 639, 479) : CRect();
    std::filesystem::create_directories(root / "CMN/CMN/Pic");
    Put("Pic/view.jpg", SolidJpeg(c.width, c.height, 0x405878));
    // Pushes out traces still waiting from the setup, so that clearing the calls drops them too.
    // The second flush brings in those of Create().
    FlushDebugTrace();
    host.system.debugCalls.clear();
    CFixedViewItem view;
    EXPECT_TRUE(view.Create("Desk", "Pic\\view.jpg", 0.0f, 0.0f, 1.0f, 1.0f));
    FlushDebugTrace();
    std::string lines;
    for (const std::string& call : host.system.debugCalls)
        lines += call;
    if (*c.traced)
    {
        EXPECT_NE(lines.find(c.traced), std::string::npos) << lines;
    }
    else
    {
        EXPECT_EQ(lines.find("Erreur"), std::string::npos) << lines;
    }
    EXPECT_EQ(lines.find("CJpegItem"), std::string::npos) << lines;
    // The checks above are EXPECT and not ASSERT, so a failure still reaches this line and the
    // clip rectangle is restored.
    core->m_InterfaceCamera.clipRect = saved;
}

// With the 640 x 480 reference a picture is enlarged by 1024 / 640 = 1.6: 640x480 becomes 1024x768
// and fits the screen, while 800x600 becomes 1280x960 and is named. Without the reference the
// drawn size is the picture's own.
INSTANTIATE_TEST_SUITE_P(
    Fixed, FixedViewSizeTest,
    ::testing::Values(
        FixedViewSizeCase{"ScreenSized", 1024, 768, false, ""},
        FixedViewSizeCase{"MadeForTheReference", 640, 480, true, ""},
        FixedViewSizeCase{"Larger", 1280, 960, false,
                          "Erreur( CFixedViewItem \\ Create ) : image Pic\\view.jpg de 1280x960 dessinée en 1280x960 "
                          "sur un écran de 1024x768 !"},
        FixedViewSizeCase{"LargerThanTheReference", 800, 600, true,
                          "image Pic\\view.jpg de 800x600 dessinée en 1280x960 sur un écran de 1024x768 !"},
        FixedViewSizeCase{"Smaller", 640, 480, false,
                          "image Pic\\view.jpg de 640x480 dessinée en 640x480 sur un écran de 1024x768 !"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
