// Scenes of a level read from a file, with doubles for the items, the sound
// manager, the script manager and the interface: activation and deactivation
// steps, the update and paint orders, the focus reset, ignored items, what a
// scene change carries over, and the view operations.
#include "core/LevelTestUtil.h"
#include "script/api/ScriptFunction.h"

#include <cctype>

namespace
{
// The fixture writes one level with the decor Rue and four scenes, reads it through CLevel::Create
// and makes Rue current, but activates no scene: each test picks its own. Most checks compare
// lines of the shared call log, which the doubles and the scripts write to, so tests clear it
// after the setup they don't want to see.
class SceneTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // The Lua state must exist before Record can be registered in it, and Record must be
        // registered before a scene's script runs.
        ASSERT_TRUE(core->m_ScriptManager.Create(nullptr));
        lua_register(core->m_ScriptManager.m_LuaState, "Record", &RecordFromScript);
        for (const char* table : {"Warp_1", "Warp_2", "Cam", "Three"})
        {
            std::string upper = table;
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values.
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            WriteData(std::string("Scp/") + table + ".scp", LoggingScript(upper, table));
        }
        for (const char* name : {"Near.wav", "Far.wav", "Top.wav", "Bird.wav", "wind.wav", "rain.wav"})
            WriteData(name, CoreSounds::Tone());
        // There is a frame warp001 for Warp_1 but no warp002, and the test of a scene without its
        // warp frame depends on that gap.
        WriteDb("Rue", {{"warp001", 5.0f, 1.0f}, {"warp012", 1.0f, 1.0f}}, {{"Cam", 1.0f, 1.0f, 2.0f}});
        // The ambient names are spelled in other cases than the files on purpose: Rain.wav and
        // rain.WAV must both end up as the one sound rain.wav.
        const Bytes rain = Bytes().I32(1).Sound("Rain.wav", 90, 1, 2, 100, 0);
        const Bytes decorAmbiance =
            Bytes().I32(2).Sound("WIND.wav", 100, 0, 0, 100, 0).Sound("rain.WAV", 50, 0, 0, 100, 0);
        // An entity id is the file name without its folder, its extension and its third character.
        // AbXc.spw and AbYc.spw therefore both give Abc, which makes Near the same character in
        // Warp_1 and Warp_2, while Fa_r.spw gives Far. The number after a sprite world's name is
        // its layer, and Top and Bird are on layer 1.
        WriteData(
            "level.lvl",
            LevelRecord(
                "L",
                {DecorRecord(
                    "Rue",
                    {SceneRecord(0, "Warp_1", 1.0f,
                                 {ItemOf("CWarpItem", "W"), ItemOf("CSpwItem", "Near", 0, "spw\\AbXc.spw"),
                                  ItemOf("CSpwItem", "Far", 0, "spw\\Fa_r.spw"),
                                  ItemOf("CSpwItem", "Top", 1, "spw\\ToXp.spw"), ItemOf("CZoneItem", "Door"),
                                  ItemOf("CViewItem", "V1")},
                                 rain, "Scp\\Warp_1.scp"),
                     SceneRecord(0, "Warp_2", 1.0f,
                                 {ItemOf("CWarpItem", "W2"), ItemOf("CSpwItem", "Near", 0, "spw\\AbYc.spw"),
                                  ItemOf("CSpwItem", "Bird", 1, "Bi_d")},
                                 Bytes().I32(0), "Scp\\Warp_2.scp"),
                     SceneRecord(2, "Cam", 1.0f, {ItemOf("CZoneItem", "Z")}, Bytes().I32(0), "scp\\CAM.scp"),
                     SceneRecord(3, "Three", 1.0f, {ItemOf("CWarpItem", "W3")}, Bytes().I32(0),
                                 "Scp\\Three.scp")},
                    "Rue", decorAmbiance)})
                .data);
        std::string name;
        CLevel* read = nullptr;
        ASSERT_TRUE(CLevel::Create("level.lvl", name, read)) << host.system.DebugText();
        level = read;
        // The current level is an iterator into the map and can't be null, so a separate flag
        // tells whether it counts.
        core->m_CurLevel = core->m_Levels.emplace("L", level).first;
        core->m_HasCurLevel = 1;
        decor = level->m_Decors["Rue"];
        // The interface must be in place before SetCurDecor below, which hands it the decor's
        // sounds.
        core->m_CurrentInterface = interface;
        // The panorama's class-wide camera, target frame and faces, as the
        // last test left them: back to a fresh camera at the origin.
        camera = C3DCamera();
        camera.frame.SetPosition(GetRootFrame(), &origin);
        const CQuaternion identity;
        camera.frame.SetRotation(GetRootFrame(), &identity);
        target.SetRotation(GetRootFrame(), &identity);
        target.SetPosition(GetRootFrame(), &origin);
        faces = CWarpFaceTable();
        // This comes last because making the decor current creates the sound manager, without
        // which no scene can be activated.
        ASSERT_TRUE(level->SetCurDecor("Rue"));
    }
    void TearDown() override
    {
        CCore::SetInstance(nullptr);
        core = nullptr;
        // The face table belongs to the class, not to an item, so pointers to a test's local
        // images would otherwise reach the next test.
        faces = CWarpFaceTable();
        LevelTest::TearDown();
    }
    // The name must be one of the decor's scenes, since operator[] would add a null entry for an
    // unknown one.
    CScene* Scene(const char* name) { return decor->m_Scenes[name]; }
    // The scene's script handle as text.
    std::string Handle(const char* name) { return std::to_string(Scene(name)->m_ScriptHandle); }
    // Gives null for an item that is ignored or not built, and for views, which are not found by
    // name.
    CItem* Item(const char* scene, const char* name) { return Scene(scene)->FindItemPtr(name); }
    // Puts a sprite world on the z axis, the line the fresh camera looks along, so that the
    // distance alone decides the depth order. A failed assertion leaves only this helper, not the
    // calling test.
    void Place(const char* scene, const char* name, float distance)
    {
        auto* spw = dynamic_cast<CSpwItem*>(Item(scene, name));
        ASSERT_NE(spw, nullptr) << name;
        const C3DVector at(0.0f, 0.0f, distance);
        spw->m_Frame.SetPosition(GetRootFrame(), &at);
    }
    // The log lines with one of the prefixes, in order.
    std::vector<std::string> Filtered(std::initializer_list<const char*> prefixes)
    {
        std::vector<std::string> out;
        // A prefix must match at the start of the line, so "paint " does not pick up "prepaint
        // Near".
        for (const std::string& line : CallLog())
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                {
                    out.push_back(line);
                    // Without the break a line that matches two prefixes would be listed twice.
                    break;
                }
        return out;
    }

    CLevel* level = nullptr;
    CDecor* decor = nullptr;
    ProgressInterface* interface = new ProgressInterface(); // the core's from SetUp on
    C3DVector origin;
    // These three are references to class-wide state shared by all panoramas, so a change made
    // here is seen by the scene's own panorama at once.
    C3DCamera& camera = CWarpItem::s_Camera;
    C3DFrame& target = CWarpItem::s_TargetFrame;
    CWarpFaceTable& faces = CWarpItem::s_FaceTable;
};

TEST_F(SceneTest, ActivationBuildsFilesSoundsAndScriptInOrder)
{
    // The log still holds the lines from SetUp here, where making the decor current created the
    // one manager.
    EXPECT_EQ(Logged("new manager").size(), 1u);
    // The interface holds the address of the decor's pointer, not the manager itself, so it has to
    // be cleared when the decor is deactivated.
    EXPECT_EQ(interface->m_DecorSounds, &decor->m_SoundManager);
    EXPECT_EQ(core->m_SoundManagers.count(decor->m_SoundManager), 1u);
    CallLog().clear();
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    // The range of six and the six steps match Warp_1's six item records: W, Near, Far, Top, Door
    // and V1. The script's initialize comes after the bar has closed.
    const std::vector<std::string> expected = {
        "interface SetProgressBarRange 6",
        "interface UpdateProgressBar 1",
        "interface UpdateProgressBar 1",
        "interface UpdateProgressBar 1",
        "interface UpdateProgressBar 1",
        "interface UpdateProgressBar 1",
        "interface UpdateProgressBar 1",
        "interface CloseProgressBar 6",
        "initialize Warp_1",
    };
    EXPECT_EQ(Filtered({"interface", "initialize"}), expected);
    EXPECT_EQ(decor->m_SoundManager->GetNotifyScript(), Scene("Warp_1")->m_ScriptHandle);
    // The sprite worlds' sounds as loaded 3D effects kept at their end; the
    // decor's list makes both of its ambient sounds, then the scene's list
    // finds rain.wav made and sets its own values.
    EXPECT_EQ(Describe(*decor->m_SoundManager), std::vector<std::string>({
                                                    "Far.wav 3 0 1 100 0 0 0",
                                                    "Near.wav 3 0 1 100 0 0 0",
                                                    "Top.wav 3 0 1 100 0 0 0",
                                                    "rain.wav 2 0 1 90 1 2 0",
                                                    "wind.wav 2 0 1 100 0 0 0",
                                                }));

    CScene* scene = Scene("Warp_1");
    EXPECT_EQ(scene->m_Active, 1);
    EXPECT_EQ(scene->m_SoundManager, decor->m_SoundManager);
    // Building sorts the items by class: the three sprite worlds go in one list, the panorama
    // becomes the view item, the view goes into its own map, and only the zone is left for the
    // other items.
    ASSERT_EQ(scene->m_SpriteWorlds.size(), 3u);
    EXPECT_EQ(scene->m_ViewItem, Item("Warp_1", "W"));
    ASSERT_EQ(scene->m_OtherItems.size(), 1u);
    EXPECT_EQ(scene->m_OtherItems[0]->GetName(), "Door");
    ASSERT_EQ(scene->m_Views.count("V1"), 1u);
    EXPECT_EQ(scene->FindItemPtr("V1"), nullptr); // views are not found by name
    EXPECT_EQ(scene->m_Views["V1"]->GetScript(), scene->m_ScriptHandle);
    EXPECT_NE(scene->m_ScriptHandle, -1);
    // Only the sprite worlds' sounds are counted here, Near.wav, Far.wav and Top.wav; the two
    // ambient sounds are left out.
    EXPECT_EQ(decor->m_LoadedSounds.size(), 3u);
    EXPECT_EQ(decor->m_AmbianceStarted, 1);
}

TEST_F(SceneTest, UpdateRunsItsStepsInOrderAndTheScriptGetsTheElapsedTime)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    Place("Warp_1", "Near", 1.0f);
    Place("Warp_1", "Far", 10.0f);
    Place("Warp_1", "Top", 5.0f);
    CallLog().clear();
    decor->Update(1000);
    // The host counter moves by 250000 while the time argument goes from 1000 to 1250, so both
    // clocks tell of the same 250 that the script receives in the second frame. The first frame
    // has no earlier one to measure from and passes 0.
    host.system.counter += 250000;
    decor->Update(1250);
    // Distance plays no part in the update order: layer 0 goes first, then the other items and the
    // views, then layer 1. The script comes last and so sees every item already updated.
    const std::vector<std::string> once = {
        "update W",
        "update Near",
        "update Far",
        "update Door",
        "update V1",
        "update Top",
        "script update Warp_1 0",
    };
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    twice.back() = "script update Warp_1 250";
    EXPECT_EQ(Filtered({"update ", "script update"}), twice);
    // The rain of the scene, not the decor's: the scene's list is on top.
    // The scene's list drives rain.wav (it is on top), the decor's wind.wav.
    for (const char* name : {"rain.wav", "wind.wav"})
    {
        CSound* sound = decor->m_SoundManager->GetNameSnd(name);
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->IsPlaying()) << name;
        EXPECT_EQ(sound->GetRepetitionsLeft(), -1) << name;
    }
    EXPECT_EQ(decor->m_SoundManager->m_LastUpdateTime, static_cast<i32>(core->m_EngineTime));
}

TEST_F(SceneTest, AmbianceStacksFollowTheStartsAndStops)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    CAmbianceList* decorList = &decor->m_Ambiance;
    CAmbianceList* sceneList = &Scene("Warp_1")->m_Ambiance;
    ASSERT_EQ(AmbianceUsers().count("rain.wav"), 1u);
    // The deque runs from bottom to top. The decor's ambiance started first, so the scene's list
    // lies above it and its values win until the scene is left.
    EXPECT_EQ(*AmbianceUsers()["rain.wav"], std::deque<CAmbianceList*>({decorList, sceneList}));
    ASSERT_TRUE(level->SetCurScene("Warp_2"));
    EXPECT_EQ(*AmbianceUsers()["rain.wav"], std::deque<CAmbianceList*>({decorList}));
    // The scene's list did not make rain.wav: it stays for the decor's.
    EXPECT_EQ(decor->m_SoundManager->m_Sounds.count("rain.wav"), 1u);
    // A list marks a sound as created only if it made the sound itself. The mark decides who
    // destroys it, so leaving Warp_1 can't take rain.wav away from the decor.
    EXPECT_EQ(sceneList->m_Sounds.begin()->second.created, 0);
    // The decor's list made both: its stop destroys them.
    for (const auto& [key, sound] : decorList->m_Sounds)
        EXPECT_EQ(sound.created, 1) << sound.name;
    ASSERT_TRUE(level->UnActiveCurDecor());
    // A sound's entry goes when its last list stops, so the whole map is empty and not merely full
    // of empty stacks.
    EXPECT_TRUE(AmbianceUsers().empty());
}

// One display mode with the complete list of paint lines expected from a single Draw.
struct PaintCase
{
    const char* label;
    bool hardware;
    std::vector<std::string> order;
};

class ScenePaintTest : public SceneTest, public ::testing::WithParamInterface<PaintCase>
{
};

TEST_P(ScenePaintTest, SpriteWorldsPaintFarthestFirstAroundThePanorama)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    Place("Warp_1", "Near", 1.0f);
    Place("Warp_1", "Far", 10.0f);
    Place("Warp_1", "Top", 5.0f);
    // The display mode is switched after the scene has been activated, so it is Draw that has to
    // choose the order.
    core->m_HardwareDisplay = GetParam().hardware ? 1 : 0;
    CallLog().clear();
    Scene("Warp_1")->Draw();
    EXPECT_EQ(Filtered({"paint ", "prepaint "}), GetParam().order);
    const auto& records = dynamic_cast<CWarpItem*>(Item("Warp_1", "W"))->m_FaceRecords;
    // The camera looks along +z and its screen is the one pixel on its line
    // of sight: face 0 shows its middle, in face pixels of the 512-pixel
    // faces, with a pixel of margin; the back face does not show.
    EXPECT_TRUE(records[0].visible);
    // The middle of a 512-pixel face is 256, and one pixel to either side gives 255 to 257.
    EXPECT_EQ(records[0].rect, CRect(255, 255, 257, 257));
    EXPECT_FALSE(records[1].visible);
}

// In software the prepaint pass runs nearest first, at distances 1, 5 and 10, and the layer-0
// worlds paint before the panorama because they draw into its faces. On hardware the panorama
// comes first and there is no prepaint. In both modes Top paints after Near although it is farther
// away, since the layer counts before the distance.
INSTANTIATE_TEST_SUITE_P(
    Displays, ScenePaintTest,
    ::testing::Values(
        PaintCase{"Software",
                  false,
                  {"prepaint Near", "prepaint Top", "prepaint Far", "paint Far", "paint Near", "paint W",
                   "paint Top", "paint Door"}},
        PaintCase{"Hardware", true, {"paint W", "paint Far", "paint Near", "paint Top", "paint Door"}}),
    [](const ::testing::TestParamInfo<PaintCase>& info) { return std::string(info.param.label); });

TEST_F(SceneTest, OnlyTypeZeroPanoramasAndCameraScenesDraw)
{
    // Three has type 3 and paints nothing even though it holds a panorama. Cam has type 2 and
    // paints its zone.
    ASSERT_TRUE(level->SetCurScene("Three"));
    CallLog().clear();
    Scene("Three")->Draw();
    EXPECT_TRUE(Logged("paint").empty());
    ASSERT_TRUE(level->SetCurScene("Cam"));
    CallLog().clear();
    Scene("Cam")->Draw();
    EXPECT_EQ(Logged("paint"), std::vector<std::string>({"paint Z"}));
    C3DCamera* found = decor->FindCamera("Cam");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Scene("Cam")->GetCamera(), found);
    // Under the new name a second search for "Cam" would find nothing, so getting the same pointer
    // shows that the scene kept its first result.
    found->name = "Renamed";
    EXPECT_EQ(Scene("Cam")->GetCamera(), found); // looked up once
    EXPECT_EQ(Scene("Warp_1")->GetCamera(), nullptr);
}

TEST_F(SceneTest, SoftwarePaintingIntoTheFacesIsUndoneAfterTheFrame)
{
    static const CPixelFormat kFormat(kPixelFormatA8R8G8B8);
    CMipmapImage images[6];
    for (int i = 0; i < 6; ++i)
    {
        images[i].Create(32, 32, &kFormat, 0, 1);
        images[i].Lock(0);
        // Each face gets its own byte, 0x11 times its number plus one. Face 3 holds 0x44, the
        // value that must be back after the frame.
        std::memset(images[i].data, 0x11 * (i + 1), 32 * 32 * 4);
        images[i].Unlock();
        faces.m_Faces[i] = &images[i];
    }
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    auto* warp = dynamic_cast<CWarpItem*>(Item("Warp_1", "W"));
    BackSurfaceDouble screen;
    warp->m_Target = &screen;
    // The regions are made as large as the faces, 32 by 32, so that one mask row stands for one
    // pixel row.
    for (CDirtyRegion& region : warp->m_DirtyRegions)
        region.Create(32, 32);
    // Marks columns 0 to 15 and rows 16 to 31 as painted. The write below lands in row 20, inside
    // this area, and only an area marked here tells the panorama what to put back.
    warp->m_DirtyRegions[3].AddRect(CRect(0, 16, 15, 31));
    // A layer-0 sprite world draws into face 3's lower left quarter.
    auto* near = dynamic_cast<TestSpw*>(Item("Warp_1", "Near"));
    // The callback captures the local images by reference, so Draw has to run while they are still
    // alive, as it does below.
    near->onPaint = [&]
    {
        ASSERT_EQ(images[3].flags & kImageLockBits, 0u); // the faces are unlocked while painting
        images[3].Lock(0);
        // Overwrites eight pixels of four bytes each, at the left end of row 20.
        std::memset(images[3].PixelAddress(0, 20), 0xEE, 4 * 8);
        images[3].Unlock();
    };
    Scene("Warp_1")->Draw();
    images[3].Lock(0);
    EXPECT_EQ(images[3].PixelAddress(0, 20)[0], 0x44);
    images[3].Unlock();
    EXPECT_FALSE(warp->m_DirtyRegions[3].m_Dirty); // reset after the frame
    EXPECT_EQ(warp->m_DirtyRegions[3].m_RowMasks[20], 0u);
    // One lock serves the whole panorama, and the next check makes sure it was given back.
    EXPECT_EQ(screen.locks, 1);
    EXPECT_EQ(screen.flags & kImageLockBits, 0u);
}

// A hovered name is a three-letter prefix followed by the item's name. The last field is what the
// name must be while the items update, not after the frame.
struct FocusCase
{
    const char* label;
    const char* hovered;
    const char* notified; // null: nothing sent
    const char* hoveredAfter;
};

class SceneFocusTest : public SceneTest, public ::testing::WithParamInterface<FocusCase>
{
};

TEST_P(SceneFocusTest, AResetFocusSendsTheLeaveNotification)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    core->m_FocusReset = 1;
    core->m_HoveredZoneName = GetParam().hovered;
    // This old selection must not survive: the update clears it before the items run and later
    // copies the selection over the hovered name, which therefore ends up empty and not
    // "Selected".
    core->m_SelectedZoneName = "Selected";
    // What the hovered name becomes is tested before step 9 copies the
    // selection over it: the double zone records the name it sees.
    auto* door = dynamic_cast<TestZone*>(Item("Warp_1", "Door"));
    std::string seen;
    // The zone updates after the reset has been handled and before the selection is copied, the
    // only moment at which the result of the reset can be seen.
    door->onUpdate = [&] { seen = core->m_HoveredZoneName; };
    CallLog().clear();
    Scene("Warp_1")->Update(10);
    const std::vector<std::string> sent = Filtered({"zone notify", "sprite notify"});
    if (GetParam().notified)
        EXPECT_EQ(sent, std::vector<std::string>({GetParam().notified}));
    else
        EXPECT_TRUE(sent.empty());
    EXPECT_EQ(seen, GetParam().hoveredAfter);
    EXPECT_EQ(core->m_FocusReset, 0);
    EXPECT_EQ(core->m_HoveredZoneName, ""); // the selection of this frame, which nothing set
}

// "ZCNDoor" splits into the zone prefix and Door, which is found, so the leave notice is sent and
// the name cleared. "ZCNDoor knob" is cut at the space and gives Door too. If no item has the
// name, or the prefix is neither ZCN nor SPW, nothing is sent and the name stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Names, SceneFocusTest,
    ::testing::Values(FocusCase{"Zone", "ZCNDoor", "zone notify Warp_1 Door 0 0", ""},
                      FocusCase{"ZoneNameEndsAtASpace", "ZCNDoor knob", "zone notify Warp_1 Door 0 0", ""},
                      FocusCase{"SpriteWorld", "SPWFar", "sprite notify Warp_1 Far 0 0", ""},
                      FocusCase{"NotFound", "ZCNWindow", nullptr, "ZCNWindow"},
                      FocusCase{"OtherPrefix", "XYZDoor", nullptr, "XYZDoor"}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.label); });

TEST_F(SceneTest, AnIgnoredItemIsRebuiltAtTheNextDrawOnceNoLongerIgnored)
{
    // Both names are ignored before the activation, so their items are never built, though their
    // entries stay in the scene and can be built later.
    core->AddIgnoredItem("Door");
    core->AddIgnoredItem("Far");
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    EXPECT_EQ(Item("Warp_1", "Door"), nullptr);
    EXPECT_EQ(Item("Warp_1", "Far"), nullptr);
    // Removing a name only raises the flag in the core. The next Draw sees it, builds or deletes
    // items to match the list, and lowers it again.
    core->RemoveIgnoredItem("Door");
    EXPECT_EQ(core->m_IgnoredItemsChanged, 1);
    Scene("Warp_1")->Draw();
    EXPECT_EQ(core->m_IgnoredItemsChanged, 0);
    ASSERT_NE(Item("Warp_1", "Door"), nullptr);
    EXPECT_EQ(Item("Warp_1", "Far"), nullptr);
    // Ignoring a built item deletes it at the next building.
    core->AddIgnoredItem("Near");
    CallLog().clear();
    Scene("Warp_1")->Draw();
    EXPECT_EQ(Item("Warp_1", "Near"), nullptr);
    EXPECT_EQ(Logged("delete Near").size(), 1u);
    // Far is still ignored and Near has just been deleted, which leaves Top alone in the list.
    EXPECT_EQ(Scene("Warp_1")->m_SpriteWorlds.size(), 1u);
}

TEST_F(SceneTest, ASceneChangeCarriesSpriteSoundsAndAnimationStates)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    // Both animations are running when the scene changes, but only Near has a counterpart with the
    // same entity id in Warp_2.
    EXPECT_TRUE(Scene("Warp_1")->PlayAnimSprite("Near", "walk", 2));
    EXPECT_TRUE(Scene("Warp_1")->PlayAnimSprite("Far", "fly", 2));
    CallLog().clear();
    ASSERT_TRUE(level->SetCurScene("Warp_2"));
    // The same character (entity id "Abc") goes on with its animation; the
    // others' states are dropped.
    auto* near = dynamic_cast<TestSpw*>(Item("Warp_2", "Near"));
    ASSERT_NE(near, nullptr);
    // Nothing started an animation in Warp_2, so "walk" can only have come from the state kept
    // under Abc.
    EXPECT_EQ(near->m_Anim, "walk");
    EXPECT_EQ(decor->m_AnimStates.count("Abc"), 1u);
    EXPECT_EQ(decor->m_AnimStates.count("Far"), 0u);
    // Near.wav serves both scenes; Far.wav and Top.wav go.
    const auto& table = decor->m_SoundManager->m_Sounds;
    EXPECT_EQ(table.count("Far.wav") + table.count("Top.wav"), 0u);
    EXPECT_EQ(table.count("Near.wav"), 1u);
    ASSERT_EQ(table.count("Bird.wav"), 1u);
    EXPECT_EQ(Describe("Bird.wav", *table.at("Bird.wav")), "Bird.wav 3 0 1 100 0 0 0");
    // The two are Near.wav, carried over, and Bird.wav, newly loaded.
    EXPECT_EQ(decor->m_LoadedSounds.size(), 2u);
    // The old scene's script is closed before the new one starts, so the two never run side by
    // side.
    EXPECT_EQ(Filtered({"uninitialize", "initialize"}),
              std::vector<std::string>({"uninitialize Warp_1", "initialize Warp_2"}));
    EXPECT_EQ(decor->m_SoundManager->GetNotifyScript(), Scene("Warp_2")->m_ScriptHandle);
    EXPECT_EQ(Scene("Warp_1")->m_Active, 0);
    // Leaving a scene deletes its items but keeps the entries, from which a later activation
    // builds them again.
    EXPECT_EQ(Scene("Warp_1")->m_Entries[0]->item, nullptr);
}

// The current scene places the decor's sounds: a sound played on a sprite
// world sounds where that world stands, and the listener follows the
// scene's view from the manager's second update on.
TEST_F(SceneTest, TheSoundsOfTheCurrentSceneHearFromItsView)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    CSoundManagerEx* manager = decor->m_SoundManager;
    Place("Warp_1", "Near", 4.0f);
    // The entity and its animation must both exist in the current scene, so each of these calls
    // fails on one of the two. The entity is given by its id Abc, not by its item name Near.
    EXPECT_FALSE(manager->PlaySoundOnEntity("Near.wav", 1, "Abc", "no such animation"));
    EXPECT_FALSE(manager->PlaySoundOnEntity("Near.wav", 1, "Nobody", "idle"));
    ASSERT_TRUE(manager->PlaySoundOnEntity("Near.wav", 1, "Abc", "idle"));
    CSound* near = manager->GetNameSnd("Near.wav");
    ASSERT_TRUE(near->IsPlaying());
    SoundRecord* record = near->GetSoundRecord();
    // The index must be checked before the cast below, since a negative one would turn into a huge
    // slot number.
    ASSERT_GE(record->indices[0], 0);
    const SoundBufferRecord* instance =
        CSoundManager::GetLibrary()->GetInstanceSlot(static_cast<u32>(record->indices[0]));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->buffer3D, nullptr) << "a 3D buffer";
    D3DVECTOR placed{};
    ASSERT_EQ(instance->buffer3D->GetPosition(&placed), DS_OK);
    EXPECT_FLOAT_EQ(placed.z, 4.0f);
    EXPECT_FLOAT_EQ(placed.x, 0.0f);

    const C3DVector at(1.0f, 2.0f, 3.0f);
    camera.frame.SetPosition(GetRootFrame(), &at);
    // A quarter turn about the y axis carries the z axis onto the x axis, so the front vector ends
    // with x at 1 or -1 and z at 0, while the top vector keeps y at 1. The check takes the
    // absolute value and leaves the direction of the turn open.
    const CQuaternion quarter(C3DVector(0.0f, 1.0f, 0.0f), 3.14159265f / 2.0f);
    camera.frame.SetRotation(GetRootFrame(), &quarter);
    const SoundListenerRecord* listener = CSoundManager::GetLibrary()->GetListener();
    // With -1 the manager has no last update, so the call at 100 is its first again and the one at
    // 110 is the first to move the listener.
    manager->m_LastUpdateTime = -1;
    manager->Update(100);
    EXPECT_FLOAT_EQ(listener->ds.vPosition.x, 0.0f) << "the first update only starts the clock";
    manager->Update(110);
    EXPECT_FLOAT_EQ(listener->ds.vPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(listener->ds.vPosition.y, 2.0f);
    EXPECT_FLOAT_EQ(listener->ds.vPosition.z, 3.0f);
    EXPECT_NEAR(std::abs(listener->ds.vOrientFront.x), 1.0f, 1e-5f) << "the view's axis turned a quarter";
    EXPECT_NEAR(listener->ds.vOrientFront.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(listener->ds.vOrientTop.y, 1.0f);
}

TEST_F(SceneTest, DecorChangesKeepTheCurrentSceneAndTheManager)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    CSoundManagerEx* manager = decor->m_SoundManager;
    ASSERT_TRUE(level->SetCurDecor("Rue")); // already current: nothing happens
    EXPECT_EQ(decor->m_SoundManager, manager);
    EXPECT_EQ(Scene("Warp_1")->m_Active, 1);
    CallLog().clear();
    // This deletes the sound manager, so the local pointer to it must not be used from here on.
    ASSERT_TRUE(level->UnActiveCurDecor());
    EXPECT_EQ(decor->m_SoundManager, nullptr);
    EXPECT_EQ(interface->m_DecorSounds, nullptr);
    EXPECT_TRUE(core->m_SoundManagers.empty());
    EXPECT_EQ(Scene("Warp_1")->m_Active, 0);
    // Being current and being active are separate: the decor remembers the scene although the
    // scene is no longer active.
    EXPECT_EQ(decor->GetCurScenePtr(), Scene("Warp_1")); // still current
    // The sprite sounds go with the manager; the table keeps their names.
    EXPECT_EQ(decor->m_LoadedSounds.size(), 3u);
    EXPECT_EQ(Logged("delete manager").size(), 1u);
}

TEST_F(SceneTest, DestroyingTheLevelGivesEveryRecordBackAndUninitialisesOnce)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    // Counts the loads from SetUp and the activation before the log is cleared, to be matched by
    // as many frees.
    const std::size_t loaded = Logged("load").size();
    CallLog().clear();
    // The map holds plain pointers, so clearing it does not delete the level. The core has to
    // forget the level first, or it would keep a pointer to a deleted one.
    core->m_Levels.clear();
    core->m_HasCurLevel = 0;
    delete level;
    EXPECT_EQ(Logged("free ").size(), loaded);
    EXPECT_EQ(Logged("uninitialize").size(), 1u);
    EXPECT_EQ(Logged("delete W").size(), 1u);
}

TEST_F(SceneTest, ViewAndCameraOperationsMoveThePanorama)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    auto* view = dynamic_cast<CViewItem*>(Scene("Warp_1")->m_Views["V1"]);
    view->m_Record->fieldOfView = 0.7f;
    // This position differs from the decor frame's on purpose: the checks below get 5 and 15 and
    // not 1, so the panorama stands at the frame and takes only the view's direction and field of
    // view.
    view->m_Record->position = C3DVector(1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(level->View("V1", true));
    EXPECT_EQ(Logged("setview"), std::vector<std::string>({"setview W smooth"}));
    EXPECT_FLOAT_EQ(dynamic_cast<TestWarp*>(Item("Warp_1", "W"))->lastView.fieldOfView, 0.7f);
    C3DVector position;
    Scene("Warp_1")->GetViewPosition(&position);
    EXPECT_FLOAT_EQ(position.x, 5.0f); // at the decor frame warp001
    EXPECT_FLOAT_EQ(position.z, 15.0f);

    EXPECT_FALSE(level->View("Nope", false));
    EXPECT_EQ(Traced("Erreur( CScene \\ View ):Erreur view introuvable !"), 1);

    const CQuaternion turn(C3DVector(0.0f, 1.0f, 0.0f), 0.5f);
    const C3DVector somewhere(9.0f, 9.0f, 9.0f);
    // The rotation and the field of view take effect at once, but the position goes to the target
    // frame: the camera stays at x 5 while the target reads 9.
    level->SetCurCamera(&turn, &somewhere, 1.2f);
    CQuaternion rotation;
    C3DVector where;
    float fov = 0.0f;
    decor->GetView(&rotation, &where, &fov);
    EXPECT_FLOAT_EQ(fov, 1.2f);
    // A turn about the y axis has no x or z part, so y and w are enough to compare.
    EXPECT_NEAR(rotation.y, turn.y, 1e-5f);
    EXPECT_NEAR(rotation.w, turn.w, 1e-5f);
    EXPECT_FLOAT_EQ(where.x, 5.0f); // the position is not changed
    target.GetPosition(&where, GetRootFrame());
    EXPECT_FLOAT_EQ(where.x, 9.0f);
    EXPECT_TRUE(Scene("Warp_1")->IsViewChangeDone());
    // A smooth change still under way is what makes the view change count as not done.
    dynamic_cast<CWarpItem*>(Item("Warp_1", "W"))->m_SmoothChange = 1;
    EXPECT_FALSE(Scene("Warp_1")->IsViewChangeDone());
    EXPECT_EQ(Scene("Warp_1")->GetWarpFrame(), &camera.frame);
}

TEST_F(SceneTest, AViewInASceneWithoutItsWarpFrameLeavesThePanorama)
{
    ASSERT_TRUE(level->SetCurScene("Warp_2"));
    // The entry V holds a panorama instead of a view item, so the name is found but there is no
    // view to set.
    Scene("Warp_2")->m_Views["V"] = Item("Warp_2", "W2");
    const C3DVector at(3.0f, 0.0f, 0.0f);
    camera.frame.SetPosition(GetRootFrame(), &at);
    EXPECT_FALSE(Scene("Warp_2")->View("V", false)); // not a view item: no view set
    EXPECT_EQ(Traced("Erreur( CScene \\ SetView ):frame du warp introuvable !"), 1);
    C3DVector position;
    Scene("Warp_2")->GetViewPosition(&position);
    // The camera was moved to x 3 beforehand, so this shows that a missing warp frame leaves the
    // position alone and does not reset it.
    EXPECT_FLOAT_EQ(position.x, 3.0f);
}

TEST_F(SceneTest, SpriteOperationsFindSpriteWorldsByNameAndEntityId)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    CScene* scene = Scene("Warp_1");
    CallLog().clear();
    // The animation calls take the item's name, while the entity calls further down take the
    // entity id. For Top and Far the two are the same; Near has the id Abc.
    EXPECT_TRUE(scene->PlayAnimSpriteNoTimeReset("Top", "wave", 3));
    EXPECT_EQ(Logged("playkeep"), std::vector<std::string>({"playkeep Top wave 3 1"}));
    EXPECT_FALSE(scene->PlayAnimSprite("Door", "open", 0)); // a zone is no sprite world
    EXPECT_EQ(Traced("Erreur( CScene \\ PlayAnimSprite ):Erreur Animation introuvable (Door open) !"), 1);
    EXPECT_EQ(scene->StopAnimSprite("Top"), 7);
    // A missing sprite world gives -1, which a caller can tell from the answer of one that was
    // found.
    EXPECT_EQ(scene->StopAnimSprite("Nope"), -1);
    EXPECT_TRUE(scene->PauseAnimSprite("Far", true));
    EXPECT_EQ(dynamic_cast<CSpwItem*>(Item("Warp_1", "Far"))->m_AnimPaused, 1);
    EXPECT_FALSE(scene->PauseAnimSprite("Nope", true));
    EXPECT_NE(scene->FindEntityAnim("Abc", "idle"), nullptr);
    EXPECT_EQ(scene->FindEntityAnim("Abc", "walk"), nullptr);
    EXPECT_EQ(scene->FindEntityAnim("Zzz", "idle"), nullptr);

    const C3DVector at(1.0f, 2.0f, 3.0f);
    const CQuaternion still;
    const float one = 1.0f;
    C3DFrame moved(nullptr, &at, &still, &one);
    // The frame is written through the entity id and then read back in two ways, as a position and
    // as a copied frame, which must agree on the point (1, 2, 3).
    EXPECT_TRUE(scene->SetEntityFrame("Far", moved));
    C3DVector position;
    EXPECT_TRUE(scene->GetEntityPosition("Far", &position));
    EXPECT_FLOAT_EQ(position.z, 3.0f);
    C3DFrame copy;
    EXPECT_TRUE(scene->GetEntityFrame("Far", copy));
    copy.GetPosition(&position, GetRootFrame());
    EXPECT_FLOAT_EQ(position.y, 2.0f);
    EXPECT_FALSE(scene->GetEntityPosition("Zzz", &position));
    EXPECT_FALSE(scene->SetEntityFrame("Zzz", moved));
}

TEST_F(SceneTest, RefreshTracesEachEntryWithoutAnItem)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    CallLog().clear();
    Scene("Warp_1")->Refresh();
    EXPECT_EQ(Logged("refresh ").size(), 6u);
    // Warp_2 was never activated, so its three entries W2, Near and Bird have no items and each
    // leaves one trace. Refresh goes on after the first.
    Scene("Warp_2")->Refresh();
    EXPECT_EQ(Traced("Erreur( CScene \\ Refresh ):Erreur pointeur de warp invalide !"), 3);
}

TEST_F(SceneTest, ActivationWithoutTheDecorsSoundManagerStops)
{
    // Deactivating the decor takes its sound manager away but keeps the scene, which is then
    // activated directly, without going through the level.
    ASSERT_TRUE(level->UnActiveCurDecor());
    CallLog().clear();
    Scene("Warp_1")->Activate();
    EXPECT_EQ(Traced("Erreur( CScene \\ Activate ):Erreur pointeur de sound-manager invalide !"), 1);
    EXPECT_EQ(Scene("Warp_1")->m_Active, 0);
    // The manager is checked before anything else happens: no progress bar is opened, no item
    // built and no script started.
    EXPECT_TRUE(CallLog().empty());
}
} // namespace

namespace
{
TEST_F(SceneTest, TheWarpStateGoesToScriptGlobals)
{
    ASSERT_TRUE(level->SetCurScene("Warp_1"));
    const C3DVector at(4.0f, 5.0f, 6.0f);
    camera.frame.SetPosition(GetRootFrame(), &at);
    level->SaveWarpState();
    std::string text;
    CScriptFunction::GetGlobalString("CurLevelFile", text);
    EXPECT_EQ(text, "level.lvl");
    CScriptFunction::GetGlobalString("CurDecor", text);
    EXPECT_EQ(text, "Rue");
    CScriptFunction::GetGlobalString("CurScene", text);
    EXPECT_EQ(text, "Warp_1");
    float number = 0.0f;
    // The numbers in the names count from zero: translation 2 is z, here 6, and quaternion 3 is w,
    // which is 1 for the unturned camera.
    CScriptFunction::GetGlobalNumber("CurViewTranslation2", &number);
    EXPECT_FLOAT_EQ(number, 6.0f);
    CScriptFunction::GetGlobalNumber("CurViewQuaternion3", &number);
    EXPECT_FLOAT_EQ(number, 1.0f);
    // A scene of another type writes the names only.
    ASSERT_TRUE(level->SetCurScene("Three"));
    // The camera moves back to the origin first, so a z still at 6 proves that the second save
    // left the view globals alone.
    camera.frame.SetPosition(GetRootFrame(), &origin);
    level->SaveWarpState();
    CScriptFunction::GetGlobalString("CurScene", text);
    EXPECT_EQ(text, "Three");
    CScriptFunction::GetGlobalNumber("CurViewTranslation2", &number);
    EXPECT_FLOAT_EQ(number, 6.0f);
}
} // namespace
