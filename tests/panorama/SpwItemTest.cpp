// The sprite item: its record, creation, frame stepping, phase notifications
// to a Lua scene script, the mouse rules shared with the zones, the paired
// animations and the decor's animation store, over the recording sprite
// library (pictures of a chosen frame count, hits as the test says).
#include "RecordFixture.h"
#include "SceneFrame.h"

#include "core/CoreSounds.h"
#include "core/CoreTestUtil.h"
#include "core/Level.h"
#include "core/Random.h"
#include "core/Scene.h"
#include "host/SpriteLib.null.h"
#include "panorama/FixedViewItem.h"
#include "panorama/SpwData.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "script/Lua40.h"
#include "ui/Interface.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Does three jobs below: a phase without frames, a sprite with no current animation in the frame
// lists, and a cursor case that expects no cursor.
constexpr i32 kNone = -1;

// An animation with the phases whose first frame is not kNone.
SpwAnimation Anim(const char* name, i32 s0, i32 s1, i32 l0, i32 l1, i32 loops, i32 e0 = kNone, i32 e1 = kNone)
{
    // A phase exists when its first frame is given, whatever its last frame is. The default flag
    // and the notify flags are not set here, so a test that needs them sets them on the result.
    SpwAnimation a;
    a.name = name;
    a.hasStart = s0 != kNone;
    a.hasLoop = l0 != kNone;
    a.hasEnd = e0 != kNone;
    // An absent phase stores kNone as 0xFFFFFFFF. That is harmless as long as the matching has
    // flag is tested before the range is used.
    a.startFirst = u32(s0);
    a.startLast = u32(s1);
    a.loopFirst = u32(l0);
    a.loopLast = u32(l1);
    a.loopCount = loops;
    a.endFirst = u32(e0);
    a.endLast = u32(e1);
    return a;
}

// Records in the sprite record's format.
Bytes AnimBytes(const std::string& name, u8 isDefault, const std::vector<u32>& ranges,
                const std::vector<std::string>& sounds, const std::vector<std::string>& targets,
                i32 interval = 5)
{
    // Fields go in the order the reader takes them: name, default flag, the start, loop and end
    // flags (here 1, 1, 0), seven 32-bit range values, three notify flags, the sound block and the
    // transitions. A change of order or width here also moves the byte offsets used by the damaged
    // records further down.
    Bytes b;
    b.Name(name).U8(isDefault).U8(1).U8(1).U8(0);
    for (u32 v : ranges)
        b.I32(i32(v));
    b.U8(1).U8(2).U8(0);                                           // only 1 is true
    b.I32(80).I32(2).I32(50).F32(10.0f).F32(500.0f).I32(interval); // the sound block
    // Counted lists close the entry: sound names first, then transitions of a target name, a
    // probability of 100 and a delay of 250.
    b.I32(i32(sounds.size()));
    for (const std::string& s : sounds)
        b.Name(s);
    b.I32(i32(targets.size()));
    for (const std::string& t : targets)
        b.Name(t).I32(100).I32(250);
    return b;
}

// Start 0 to 4, loop 5 to 9, a loop count with all bits set, which reads back as -1, and an end
// range of 0, 0 that goes unused because the end flag is 0.
const std::vector<u32> kRanges = {0, 4, 5, 9, 0xFFFFFFFFu, 0, 0};

// Wraps animation entries in the sprite's own fields: name, picture path, animation count,
// interactive flag and behaviour come before the entries, and the default animation's name after
// them. With the default strings the part before the first entry is 8 + 16 + 4 + 1 + 4 = 33 bytes.
Bytes SpriteBytes(const std::vector<Bytes>& anims, u8 interactive = 1, u32 behaviour = 2)
{
    Bytes b;
    b.Name("Bird").Name("spw\\ABxC.SPW").I32(i32(anims.size())).U8(interactive).I32(i32(behaviour));
    for (const Bytes& a : anims)
        b.data += a.data;
    b.Name("idle");
    return b;
}

using SpwRecordTest = RecordTest;

TEST_F(SpwRecordTest, FlagsAnimationsSoundsAndTransitions)
{
    // Three entries but two names: the second "idle" has another default flag, other sounds and an
    // interval of -2, so the checks can tell which entry won.
    Open(Bytes().Item("Bird", "CSpwItem",
                      SpriteBytes({AnimBytes("idle", 1, kRanges, {"b.wav", "a.wav", "a.wav"}, {"d_wave"}),
                                   AnimBytes("walk", 2, kRanges, {}, {}, -1),
                                   AnimBytes("idle", 0, kRanges, {}, {"e_bow", "f_nod"}, -2)})));
    ASSERT_TRUE(Read());
    const SpwRecord& r = Record<SpwRecord>(0);
    EXPECT_EQ(r.name, "Bird");
    EXPECT_EQ(r.picture, "spw\\ABxC.SPW");
    EXPECT_TRUE(r.interactive);
    EXPECT_EQ(r.behaviour, 2u);
    EXPECT_EQ(r.defaultAnim, "idle");
    ASSERT_EQ(r.animations.size(), 2u);
    const SpwAnimation& walk = r.animations.at("walk");
    EXPECT_FALSE(walk.isDefault) << "a flag of 2 is false";
    EXPECT_TRUE(walk.hasStart);
    EXPECT_FALSE(walk.hasEnd);
    EXPECT_EQ(walk.loopFirst, 5u);
    EXPECT_EQ(walk.loopCount, -1) << "all bits: endless";
    EXPECT_TRUE(walk.notifyStart);
    EXPECT_FALSE(walk.notifyLoop);
    ASSERT_NE(walk.sounds, nullptr);
    // A negative interval in the file is a mode, not a time: the stored interval becomes 0 and the
    // mode moves into its own field.
    EXPECT_EQ(walk.sounds->m_Interval, 0);
    EXPECT_EQ(walk.sounds->m_PlayOnce, 1) << "-1: play once";

    const SpwAnimation& idle = r.animations.at("idle");
    EXPECT_FALSE(idle.isDefault) << "the later entry of a repeated name";
    ASSERT_NE(idle.sounds, nullptr);
    EXPECT_EQ(idle.sounds->m_Loop, 0) << "-2: no loop";
    EXPECT_EQ(idle.sounds->m_PlayOnce, 0);
    // Sound sets are counted by entry read, not by name, so the set of the replaced "idle" is
    // still in the list, at index 0 with its interval of 5.
    EXPECT_EQ(r.soundSets.size(), 3u);
    EXPECT_EQ(r.soundSets[0]->m_Interval, 5);
    EXPECT_EQ(r.soundSets[0]->m_Volume, 80);
    EXPECT_FLOAT_EQ(r.soundSets[0]->m_MaxDistance, 500.0f);
    EXPECT_EQ(r.soundSets[0]->m_Sounds.size(), 2u) << "equal names are one entry";

    ASSERT_EQ(r.transitions.items.size(), 3u) << "both entries' transitions stay";
    EXPECT_EQ(r.transitions.items[0].target, "d_wave");
    // A transition remembers the animation it leaves from by name, which is why it stays usable
    // after the map entry of that name was replaced.
    EXPECT_EQ(r.transitions.items[0].from, "idle");
    EXPECT_EQ(r.transitions.items[0].probability, 100);
    EXPECT_EQ(r.transitions.items[0].delay, 250u);
    // A start of -1 is the value after reading; a transition that has run gets the time of its
    // partner's return there instead.
    EXPECT_EQ(r.transitions.items[0].start, -1);
    EXPECT_EQ(r.transitions.items[2].target, "f_nod");
}

// One record that breaks off or claims too much; the name becomes the suffix of the parameterized
// test.
struct DamagedSpwCase
{
    const char* name;
    Bytes record;
};

class DamagedSpwTest : public RecordTest, public ::testing::WithParamInterface<DamagedSpwCase>
{
};

// The damaged record fails with a trace line, its part read goes back to
// the destroyer, and the next item is read where it starts.
TEST_P(DamagedSpwTest, FailsWithATraceAndTheNextItemReads)
{
    // A complete zone record to follow the damaged one: the name, twelve floats for four corners
    // of three coordinates, three more names and a flag byte.
    Bytes zone;
    zone.Name("Door");
    for (int i = 0; i < 12; ++i)
        zone.F32(0.0f);
    zone.Name("D").Name("S").Name("V").U8(0);
    Open(Bytes().Item("Bird", "CSpwItem", GetParam().record).Item("Door", "CZoneItem", zone));
    // Dropped after Open, so that the trace counted below comes from reading the damaged record
    // and not from opening the file.
    host.system.debugCalls.clear();
    EXPECT_FALSE(Read());
    EXPECT_GE(Traced("Erreur("), 1);
    ASSERT_TRUE(Read());
    EXPECT_EQ(Record<ZoneRecord>(1).name, "Door");
}

// Keeps the first bytes of a record. The cut must be shorter than the record, as resize would
// otherwise pad it with zeros.
Bytes Cut(Bytes b, size_t keep)
{
    b.data.resize(keep);
    return b;
}

// The count is followed by no animation at all, just the flag, the behaviour and an eight-byte
// name, so a count of 1000 cannot be met by the bytes left.
Bytes WithCount(u32 count)
{
    Bytes b;
    b.Name("Bird").Name("x.spw").I32(i32(count)).U8(1).I32(0).Name("idle");
    return b;
}

// Builds a good record with no sounds and then overwrites the sound count in place, leaving the
// lengths of the other fields alone.
Bytes WithSoundCount(u32 count)
{
    Bytes a = AnimBytes("idle", 1, kRanges, {}, {});
    // The first 4 + 4 is the length prefix and the letters of "idle", so the count starts at byte
    // 67 of the animation. Another animation name or another number of ranges would need another
    // sum.
    const size_t at = 4 + 4 + 4 + 28 + 3 + 24; // name, flags, ranges, notify flags, sound values
    // Patches the count low byte first. The value used, 0x40000000, times four bytes a name is 0
    // in 32-bit arithmetic, so a size check multiplied out in 32 bits would let it through.
    for (int i = 0; i < 4; ++i)
        a.data[at + i] = char((count >> (8 * i)) & 0xFF);
    return SpriteBytes({a});
}

// The length prefix agrees with the bytes behind it, so here the name is whole and merely long,
// unlike in the record cut inside its name.
Bytes WithLongName()
{
    Bytes b;
    b.I32(65536).data += std::string(65536, 'n');
    return b;
}

// The cuts count from the 33 bytes before the first animation. 60 ends 27 bytes into the
// animation, inside its ranges. The sound count starts at 100, so with one sound 112 ends after
// four of the eight letters of "long.wav". With no sounds the target name ends at 118, and 120
// leaves two bytes of its probability.
INSTANTIATE_TEST_SUITE_P(
    Records, DamagedSpwTest,
    ::testing::Values(
        DamagedSpwCase{"CutInTheName", Cut(SpriteBytes({}), 6)},
        DamagedSpwCase{"CutInTheFlags", Cut(SpriteBytes({}), 4 + 4 + 4 + 12 + 4 + 1)},
        DamagedSpwCase{"CutInAnAnimation", Cut(SpriteBytes({AnimBytes("idle", 1, kRanges, {}, {})}), 60)},
        DamagedSpwCase{"CutInASoundName",
                       Cut(SpriteBytes({AnimBytes("idle", 1, kRanges, {"long.wav"}, {})}), 112)},
        DamagedSpwCase{"CutInATransition",
                       Cut(SpriteBytes({AnimBytes("idle", 1, kRanges, {}, {"d_wave"})}), 120)},
        DamagedSpwCase{"AnimationCountBeyondTheRecord", WithCount(1000)},
        DamagedSpwCase{"HugeAnimationCount", WithCount(0xFFFFFFFFu)},
        DamagedSpwCase{"SoundCountBeyondTheRecord", WithSoundCount(0x40000000u)},
        DamagedSpwCase{"NameOf65536Bytes", WithLongName()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- items in a scene

// A scene with a fixed view (plain sprites and zones in screen pixels), its
// decor current in the core, and a scene script that logs every
// notification as "S:sprite first second;", "A:anim start loop end;" and
// "Z:zone first second;".
class SpwTest : public WarpTest
{
protected:
    // The order matters: library, picture files and script must be there before a sprite is
    // created, because creation loads the picture, takes the scene's script handle and is refused
    // without a view item.
    void SetUp() override
    {
        WarpTest::SetUp();
        // The previous library is kept because this one is a member of the fixture and must not
        // stay installed after the test.
        previousLibrary = SetHostSpriteLibrary(&library);
        library.loadResult = 0;
        // Frames 0 to 19 exist; tests of frames past the picture rely on 20 being the first one
        // outside.
        library.frameCount = 20;
        library.collision = 0; // the mouse tests put the cursor over the sprites
        // Creation is refused when the file is missing, so the pictures have to exist on disk.
        // Their four bytes do not matter, since the recording library supplies the frame count and
        // the hits.
        std::filesystem::create_directories(root / "CMN/CMN/spw");
        for (const char* name : {"spw/abxc.spw", "spw/abxd.spw", "spw/bird.spr", "spw/one.spw"})
            Put(name, {1, 2, 3, 4});
        // These switches and the frame rate are static, shared by all items, so each test starts
        // by setting them rather than trusting what ran before.
        CSpwItem::EnableSprites(true);
        CSpwItem::SetFPS(15);
        CZoneItem::EnableZones(true);
        core->m_CursorState.m_Visible = 1;
        ASSERT_TRUE(core->m_ScriptManager.Create(nullptr));
        // The handlers append to one global string, so the order between sprite, animation and
        // zone calls is kept. The "or ''" covers the first call, when the global is still nil.
        const std::string script = "SPW = {}\n"
                                   "function SPW.SpriteNotify(s, a, b)\n"
                                   "  calls = (calls or '') .. 'S:' .. s .. a .. b .. ';'\n"
                                   "end\n"
                                   "function SPW.SpriteAnimNotify(s, n, a, b, c)\n"
                                   "  calls = (calls or '') .. 'A:' .. n .. a .. b .. c .. ';'\n"
                                   "end\n"
                                   "function SPW.ZoneClicNotify(z, a, b)\n"
                                   "  calls = (calls or '') .. 'Z:' .. z .. a .. b .. ';'\n"
                                   "  return 1\n"
                                   "end\n";
        std::filesystem::create_directories(root / "CMN/CMN/Scp");
        Put("Scp/Spw.scp", std::vector<u8>(script.begin(), script.end()));
        handle = static_cast<i32>(CScriptManager::NewScriptHandle());
        ASSERT_TRUE(core->m_ScriptManager.CreateScript(nullptr, handle, "Scp\\Spw.scp"));
        scene = new CWarpScene();
        scene->m_ScriptHandle = handle;
        background = std::make_unique<CFixedViewItem>();
        // The scene gets a plain pointer while the fixture keeps ownership, so TearDown has to
        // clear the pointer before it destroys the view item.
        scene->m_ViewItem = background.get();
        decor = SetCurrentDecor(*core, scene);
        scene->m_Decor = decor;
        // The table of paired animations outlives a single test, so it is emptied both before and
        // after.
        SpwAnimClear();
    }
    // Items go before the records they were created from, and the scene's view pointer is cleared
    // before the view item is destroyed.
    void TearDown() override
    {
        items.clear();
        zones.clear();
        records.clear();
        zoneRecords.clear();
        scene->m_ViewItem = nullptr;
        background.reset();
        SpwAnimClear();
        core->m_ScriptManager.Destroy();
        // Put back before the fixture's own library is destroyed with the fixture.
        SetHostSpriteLibrary(previousLibrary);
        // The frame rate test leaves the static rate at 25.
        CSpwItem::SetFPS(15);
        WarpTest::TearDown();
    }

    // A record of the animations, its first one the default.
    SpwRecord& NewRecord(const std::string& name, const std::string& picture, std::vector<SpwAnimation> anims,
                         u32 behaviour = 2)
    {
        // Each record has its own allocation, so the returned reference stays good when the vector
        // grows. Items and tests both hold on to that address.
        auto record = std::make_unique<SpwRecord>();
        record->name = name;
        record->picture = picture;
        record->interactive = true;
        record->behaviour = behaviour;
        // This sets the record's default name alone; the isDefault flag of the animation, which
        // decides what a finished animation falls back to, is left as the caller gave it.
        record->defaultAnim = anims.empty() ? "" : anims[0].name;
        for (SpwAnimation& a : anims)
            record->animations[a.name] = a;
        records.push_back(std::move(record));
        return *records.back();
    }
    // Takes ownership of the created item and enters it in the scene's list. A refusal is returned
    // as null with nothing registered, which the creation tests check for.
    CSpwItem* Make(SpwRecord& record)
    {
        CItem* item = CSpwItem::Creater(&record, scene);
        if (!item)
            return nullptr;
        items.emplace_back(static_cast<CSpwItem*>(item));
        scene->m_SpriteWorlds.push_back(items.back().get());
        return items.back().get();
    }
    // The .spr extension makes this a plain sprite in screen pixels; tests that need a character
    // key call Make with a .spw picture instead.
    CSpwItem* Sprite(const std::string& name, std::vector<SpwAnimation> anims, u32 behaviour = 2)
    {
        return Make(NewRecord(name, "spw\\bird.spr", std::move(anims), behaviour));
    }
    // The corners run round the rectangle from (x0, y0), neighbour to neighbour, at depth 0. The
    // record is kept in the fixture because the zone was created from it.
    CZoneItem* Zone(const std::string& name, float x0, float y0, float x1, float y1)
    {
        auto record = std::make_unique<ZoneRecord>();
        record->name = name;
        record->quad[0] = C3DVector(x0, y0, 0);
        record->quad[1] = C3DVector(x1, y0, 0);
        record->quad[2] = C3DVector(x1, y1, 0);
        record->quad[3] = C3DVector(x0, y1, 0);
        record->scene = "S2";
        CItem* item = CZoneItem::Creater(record.get(), scene);
        zoneRecords.push_back(std::move(record));
        zones.emplace_back(static_cast<CZoneItem*>(item));
        return zones.back().get();
    }

    // One frame of the scene's protocol, 66 ms on.
    std::vector<std::string> Frame(std::initializer_list<CItem*> items, i32 x, i32 y, bool down = false)
    {
        return SceneFrame(*core, items, x, y, down, time, 66);
    }
    // The frames shown after each of n updates of 66 ms.
    std::vector<i32> Frames(CSpwItem* item, int n)
    {
        std::vector<i32> out;
        for (int i = 0; i < n; ++i)
        {
            item->Update(time += 66);
            out.push_back(item->m_CurrentAnim ? i32(item->m_CurrentAnim->frame) : kNone);
        }
        return out;
    }
    // Hands over the log and empties it, so a second call in a row gives an empty string and each
    // check sees just what happened since the last one.
    std::string Calls() { return TakeCalls(*core); }

    CNullSpriteLibrary library;
    CHostSpriteLibrary* previousLibrary = nullptr;
    CWarpScene* scene = nullptr; // the core's
    CDecor* decor = nullptr;     // the core's
    std::unique_ptr<CFixedViewItem> background;
    i32 handle = -1;
    // One clock for all items of a test: updates that go to different sprites in turn still see
    // time moving forward.
    u32 time = 1000;
    // Declared apart from the items since a level's records outlive its items; one test hands a
    // record to the destroyer itself.
    std::vector<std::unique_ptr<SpwRecord>> records;
    std::vector<std::unique_ptr<ZoneRecord>> zoneRecords;
    std::vector<std::unique_ptr<CSpwItem>> items;
    std::vector<std::unique_ptr<CZoneItem>> zones;
};

// ---------------------------------------------------------------- creation

struct FrameRateCase
{
    const char* name;
    i8 fps;
    i32 frames;
    u32 frameTime;
};

class SpwFrameRateTest : public SpwTest, public ::testing::WithParamInterface<FrameRateCase>
{
};

TEST_P(SpwFrameRateTest, FrameTimeIsReadAtCreation)
{
    // Both values must be in place before the sprite is made, because the frame time is worked out
    // at creation.
    CSpwItem::SetFPS(GetParam().fps);
    library.frameCount = GetParam().frames;
    CSpwItem* item = Sprite("Bird", {Anim("idle", 0, 4, kNone, kNone, 0)});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_FrameTime, GetParam().frameTime);
    CSpwItem::SetFPS(25);
    EXPECT_EQ(item->m_FrameTime, GetParam().frameTime) << "items built keep theirs";
}

// The frame time is 1000 / rate in whole milliseconds: 15 gives 66, 30 gives 33 and 25 gives 40. A
// rate of 0 or below gives 0 instead of a division, and so does a picture of one frame, which has
// nothing to step to.
INSTANTIATE_TEST_SUITE_P(
    Rates, SpwFrameRateTest,
    ::testing::Values(FrameRateCase{"Fifteen", 15, 20, 66}, FrameRateCase{"Thirty", 30, 20, 33},
                      FrameRateCase{"TwentyFive", 25, 20, 40}, FrameRateCase{"Zero", 0, 20, 0},
                      FrameRateCase{"Negative", -5, 20, 0}, FrameRateCase{"OneFramePicture", 15, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpwTest, CreationKindsNotifyAndRefusals)
{
    // The picture's letter case differs from the file on disk and from the usual extension, so
    // this covers both the file lookup and the choice of kind.
    CSpwItem* world = Make(NewRecord("Cat", "spw\\abxc.SpW", {Anim("idle", 0, 4, kNone, kNone, 0)}, 0));
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->m_Layer, 0u) << ".SPW in any case is a sprite world";
    EXPECT_EQ(world->GetKind(), kItemSpw);
    EXPECT_EQ(world->m_Notify, 0) << "behaviour 0: notifications stay off";
    EXPECT_EQ(world->GetScript(), handle);
    // The key is the picture's base name without its third letter: "abxc" gives "abc". The decor's
    // frames, the animation store and the paired animations all go by it.
    EXPECT_EQ(GetEntityId(world), "abc");
    ASSERT_NE(world->m_CurrentAnim, nullptr);
    // Phase 1 is the start and phase 2 the loop; an animation begins with the first phase it has,
    // so the loop-only sprite below starts in phase 2 at frame 5.
    EXPECT_EQ(world->m_CurrentAnim->phase, 1);

    CSpwItem* plain = Sprite("Bird", {Anim("idle", kNone, kNone, 5, 9, -1)}, 4);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_Layer, 1u);
    EXPECT_EQ(plain->m_Notify, 1);
    EXPECT_EQ(plain->m_Owner, reinterpret_cast<std::uintptr_t>(scene));
    EXPECT_EQ(plain->m_CurrentAnim->phase, 2);
    EXPECT_EQ(plain->m_CurrentAnim->frame, 5u);

    SpwRecord& lostRecord = NewRecord("Lost", "spw\\bird.spr", {Anim("idle", 0, 4, kNone, kNone, 0)});
    // The record names a default that its table lacks. That is no reason to refuse the sprite; it
    // is created with nothing playing.
    lostRecord.defaultAnim = "none";
    CSpwItem* lost = Make(lostRecord);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->m_CurrentAnim, nullptr) << "a default not in the table";

    EXPECT_EQ(Make(NewRecord("Gone", "spw\\missing.spw", {})), nullptr) << "no file";
    library.loadResult = kSprBadFile;
    EXPECT_EQ(Make(NewRecord("Bad", "spw\\abxc.spw", {})), nullptr) << "refused by the library";
    // Reset at once, so that the refusals that follow are due to the empty path and the missing
    // view rather than to the library.
    library.loadResult = 0;
    EXPECT_EQ(Make(NewRecord("Empty", "", {})), nullptr);
    scene->m_ViewItem = nullptr;
    EXPECT_EQ(Make(NewRecord("NoView", "spw\\abxc.spw", {})), nullptr);
    EXPECT_EQ(CSpwItem::Creater(nullptr, scene), nullptr);
}

// A sprite whose file is missing or refused is left out of its scene with
// a line naming the file and the sprite.
TEST_F(SpwTest, ASpriteFileThatDoesNotLoadIsNamed)
{
    // Two different causes, no such file and a file the library rejects, give the same line with
    // the path as the record spells it.
    EXPECT_EQ(Make(NewRecord("Gone", "spw\\missing.spr", {})), nullptr);
    EXPECT_EQ(Traced("Erreur( CSpwItem \\ Creater ) : Fichier spw\\missing.spr illisible (sprite Gone) !"), 1);
    library.loadResult = kSprBadFile;
    EXPECT_EQ(Make(NewRecord("Bad", "spw\\abxc.spw", {})), nullptr);
    library.loadResult = 0;
    EXPECT_EQ(Traced("Erreur( CSpwItem \\ Creater ) : Fichier spw\\abxc.spw illisible (sprite Bad) !"), 1);
    ASSERT_NE(Make(NewRecord("Cat", "spw\\abxc.spw", {})), nullptr);
    // The total is still two after the good sprite, so a successful creation adds no line of its
    // own.
    EXPECT_EQ(Traced("Creater"), 2);
}

TEST_F(SpwTest, PlacementFromTheDecorsFrameOfTheCharacterKey)
{
    C3DFrame placed;
    const C3DVector at(1.0f, 2.0f, 3.0f);
    placed.SetPosition(GetRootFrame(), &at);
    // The frame is stored under the capital letters "ABC" while the picture is "abxc.spw", so
    // finding it proves both the shortened key and the case-blind lookup.
    decor->m_Frames.emplace("ABC", placed);
    CSpwItem* cat = Make(NewRecord("Cat", "spw\\abxc.spw", {Anim("idle", 0, 4, kNone, kNone, 0)}));
    ASSERT_NE(cat, nullptr);
    EXPECT_FLOAT_EQ(cat->m_Position.x, 1.0f) << "the frame's name in any letter case";
    EXPECT_FLOAT_EQ(cat->m_Position.z, 3.0f);
    C3DVector copied;
    cat->GetFrameCopy().GetPosition(&copied, GetRootFrame());
    EXPECT_FLOAT_EQ(copied.y, 2.0f);
    CSpwItem* dog = Make(NewRecord("Dog", "spw\\abxd.spw", {}));
    ASSERT_NE(dog, nullptr);
    // A failed placement leaves the sprite alive at its initial position.
    EXPECT_FALSE(dog->LoadPlacement()) << "no frame and no renderer for its .db file";
    EXPECT_FLOAT_EQ(dog->m_Position.x, 0.0f);
}

// ---------------------------------------------------------------- frame stepping

TEST_F(SpwTest, StartThenEndlessLoop)
{
    CSpwItem* item = Sprite("Bird", {Anim("walk", 0, 4, 5, 9, -1)});
    // The first update sets the item's clock and the second uses up the held step, so frame 0
    // shows twice. The start runs on into the loop at 5, and after 9 the loop goes back to 5.
    EXPECT_EQ(Frames(item, 13), std::vector<i32>({0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 6}));
    EXPECT_EQ(item->m_CurrentAnim->phase, 2);
    // An endless loop does not count its passes, so the counter cannot run over however long it
    // plays.
    EXPECT_EQ(item->m_CurrentAnim->loopCounter, 0);
}

TEST_F(SpwTest, SeveralStepsAfterALongFrame)
{
    CSpwItem* item = Sprite("Bird", {Anim("walk", 0, 9, kNone, kNone, 0)});
    // The first update only sets the clock. The 264 ms after it are worth four steps, one of which
    // is the hold of frame 0, so frame 3 is reached.
    item->Update(time);
    item->Update(time += 66 * 4);
    EXPECT_EQ(item->m_CurrentAnim->frame, 3u) << "four steps, the first only held";
}

// Which phase ends are told to the script, the log that should result, and the frame shown once
// the animation is over.
struct CountedCase
{
    const char* name;
    bool notifyLoop;
    bool notifyEnd;
    const char* calls;
    i32 lastFrame; // after the animation
};

class SpwCountedLoopTest : public SpwTest, public ::testing::WithParamInterface<CountedCase>
{
};

TEST_P(SpwCountedLoopTest, TwoPassesThenTheEnd)
{
    // Loop 5 to 7 played twice, then end 10 to 12, with no start phase.
    SpwAnimation walk = Anim("walk", kNone, kNone, 5, 7, 2, 10, 12);
    walk.notifyLoop = GetParam().notifyLoop;
    walk.notifyEnd = GetParam().notifyEnd;
    SpwAnimation idle = Anim("idle", 0, 1, kNone, kNone, 0);
    // The fallback goes by this flag. The record's default name is "walk", its first animation, so
    // falling back to "idle" shows that the name is not used for it.
    idle.isDefault = true;
    CSpwItem* item = Sprite("Bird", {walk, idle});
    // Frame 5 is held for one update, two passes of 5, 6, 7 follow, then 10, 11, 12. The eleventh
    // update shows what comes after the end.
    EXPECT_EQ(Frames(item, 11), std::vector<i32>({5, 5, 6, 7, 5, 6, 7, 10, 11, 12, GetParam().lastFrame}));
    EXPECT_EQ(Calls(), GetParam().calls);
    if (GetParam().notifyEnd)
        EXPECT_EQ(item->m_CurrentAnim, nullptr) << "halted";
    else
        EXPECT_EQ(item->m_CurrentAnim->name, "idle") << "fell back";
}

// The loop is told once, after its second pass, not once a pass. Telling the end also halts the
// sprite, leaving the script to choose what plays next, while a silent end falls back to the
// default animation at frame 0.
INSTANTIATE_TEST_SUITE_P(Loops, SpwCountedLoopTest,
                         ::testing::Values(CountedCase{"Silent", false, false, "", 0},
                                           CountedCase{"NotifiesLoop", true, false, "A:walk010;", 0},
                                           CountedCase{"NotifiesEnd", false, true, "A:walk001;", kNone}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpwTest, EndBeyondThePictureEndsAtItsLastFrame)
{
    // Twelve pictures make frame 11 the last one, so an end range of 9 to 30 is over after 11. No
    // animation is flagged as default, so nothing plays afterwards.
    library.frameCount = 12;
    CSpwItem* item = Sprite("Bird", {Anim("walk", kNone, kNone, kNone, kNone, 0, 9, 30)});
    EXPECT_EQ(Frames(item, 5), std::vector<i32>({9, 9, 10, 11, kNone}));
}

TEST_F(SpwTest, PlayAnimFrameRuleAndHeldFirstFrame)
{
    CSpwItem* item = Sprite("Bird", {Anim("loop", kNone, kNone, 5, 9, -1), Anim("both", 0, 4, 5, 9, -1),
                                     Anim("none", kNone, kNone, kNone, kNone, 0)});
    EXPECT_TRUE(item->PlayAnim("loop", 7, 1));
    EXPECT_EQ(item->m_CurrentAnim->frame, 7u);
    // The offset within the phase, 7 - 5, not the picture's frame number.
    EXPECT_EQ(item->GetCurrentAnimFrame(), 2);
    EXPECT_TRUE(item->PlayAnim("loop", 3, 1));
    EXPECT_EQ(item->m_CurrentAnim->frame, 5u) << "outside the first phase: its first frame";
    // Frame 7 lies in the loop of "both" but not in its start of 0 to 4, so the animation begins
    // at 0.
    EXPECT_TRUE(item->PlayAnim("both", 7, 1));
    EXPECT_EQ(item->m_CurrentAnim->phase, 1) << "only the first phase takes a frame";
    EXPECT_EQ(item->m_CurrentAnim->frame, 0u);
    EXPECT_EQ(item->GetAnimStartIndex("loop"), 5);
    host.system.debugCalls.clear();
    // A single start index has a meaning for an animation of one phase. With both a start and a
    // loop the answer is -1 and a trace line.
    EXPECT_EQ(item->GetAnimStartIndex("both"), -1);
    EXPECT_EQ(Traced("Problème dans GetAnimStartIndex() anim : plusieurs sequence actives sur both"), 1);
    // An animation without phases and an unknown name both return false but leave different
    // states: the first becomes current with phase 0, the second clears the current animation.
    EXPECT_FALSE(item->PlayAnim("none", -1, 1));
    ASSERT_NE(item->m_CurrentAnim, nullptr) << "it stays current";
    EXPECT_EQ(item->m_CurrentAnim->phase, 0);
    EXPECT_FALSE(item->PlayAnim("missing", -1, 1));
    EXPECT_EQ(item->m_CurrentAnim, nullptr);

    item->PlayAnim("loop", -1, 1);
    EXPECT_EQ(Frames(item, 3), std::vector<i32>({5, 5, 6})) << "the first frame held about two frame times";
    item->Update(time += 30);
    // Switches the animation without restarting the frame clock. The 30 ms already counted and the
    // next 36 make up 66, so the held step is used there and the update after it shows 9. After
    // PlayAnim that last update would still show 8.
    item->PlayAnimNoTimeReset("loop", 8, 1);
    item->Update(time += 36);
    EXPECT_EQ(item->m_CurrentAnim->frame, 8u) << "the running count: the held step falls due on time";
    item->Update(time += 66);
    EXPECT_EQ(item->m_CurrentAnim->frame, 9u);
}

TEST_F(SpwTest, SetAnimModeAndSetAnimFrame)
{
    CSpwItem* item = Sprite("Bird", {Anim("walk", 0, 4, 5, 9, 2, 10, 12)});
    // Mode 2 makes the animation begin with its loop by removing its start phase, and the next
    // PlayAnim finds it gone. Mode 0 marks the animation as a default one.
    EXPECT_TRUE(item->SetAnimMode("walk", 2));
    item->PlayAnim("walk", -1, 1);
    EXPECT_EQ(item->m_CurrentAnim->phase, 2);
    EXPECT_FALSE(item->m_CurrentAnim->hasStart) << "permanent";
    EXPECT_TRUE(item->SetAnimMode("walk", 0));
    EXPECT_TRUE(item->m_CurrentAnim->isDefault);
    EXPECT_FALSE(item->SetAnimMode("missing", 1));

    EXPECT_FALSE(item->SetAnimFrame("missing", 1));
    EXPECT_FALSE(item->SetAnimFrame("walk", -1));
    // The limit is the picture, not the phases: 19 is accepted although no phase of "walk" goes
    // beyond 12, while 20 is the first frame that does not exist.
    EXPECT_FALSE(item->SetAnimFrame("walk", 20)) << "beyond the picture";
    EXPECT_TRUE(item->SetAnimFrame("walk", 19));
    EXPECT_EQ(item->FindAnimation("walk")->frame, 19u);
}

// ---------------------------------------------------------------- notifications

TEST_F(SpwTest, StopAnimNotifiesStartLoopEndInOrder)
{
    // An endless loop stopped in mid-pass, with all three notifications asked for.
    SpwAnimation walk = Anim("walk", kNone, kNone, 5, 9, -1);
    walk.notifyStart = walk.notifyLoop = walk.notifyEnd = true;
    CSpwItem* item = Sprite("Bird", {walk});
    item->PlayAnim("walk", 7, 1);
    // The result is the offset in the phase, 7 - 5 = 2. Stopping tells whatever has not been told
    // yet, so a script waiting for the loop or the end is not left waiting.
    EXPECT_EQ(item->StopAnim(), 2);
    EXPECT_EQ(Calls(), "A:walk100;A:walk010;A:walk001;");
    EXPECT_EQ(item->m_CurrentAnim, nullptr);
    EXPECT_EQ(item->StopAnim(), 0);
    // PlayAnim tells nothing by itself either, otherwise its start would appear in the empty log
    // checked below.
    item->PlayAnim("walk", -1, 1);
    item->ResetAnim();
    EXPECT_EQ(Calls(), "") << "reset tells nothing";
}

TEST_F(SpwTest, StartPhaseEndNotifiesAndHalts)
{
    // The animation has a start phase alone, so the end of that phase is the end of the whole
    // animation and is told as such, with the end flag 001.
    SpwAnimation open = Anim("open", 0, 1, kNone, kNone, 0);
    open.notifyStart = open.notifyEnd = true;
    CSpwItem* item = Sprite("Bird", {open});
    EXPECT_EQ(Frames(item, 4), std::vector<i32>({0, 0, 1, kNone}));
    EXPECT_EQ(Calls(), "A:open100;A:open001;");
}

// An endless loop that holds one frame (a pass of one frame, or a loop
// whose frames lie past the picture) ends its pass at every step: it is told
// to the script once a play, not at every frame until the scene is left. A
// loop of several frames is told at every pass; a new play tells its hold
// again.
struct HoldCase
{
    const char* name;
    i32 loopFirst, loopLast;
    std::size_t told; // loop notifications over 40 frames
};

class SpwHoldTest : public SpwTest, public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P(SpwHoldTest, AHeldLoopIsToldOnceAPlay)
{
    const HoldCase& c = GetParam();
    // The start of 0 to 3 takes five updates, as its first frame is held, before the loop is
    // entered.
    SpwAnimation ring = Anim("Ring", 0, 3, c.loopFirst, c.loopLast, -1);
    ring.notifyLoop = true;
    CSpwItem* item = Sprite("Bell", {ring});
    // Counts the loop notifications and checks that the log holds nothing else: each "A:Ring010;"
    // is ten characters, so the length must be ten times the count.
    auto told = [&] {
        const std::string calls = Calls();
        std::size_t n = 0;
        for (std::size_t at = calls.find("A:Ring010;"); at != std::string::npos; at = calls.find("A:Ring010;", at + 1))
            ++n;
        EXPECT_EQ(calls.size(), n * 10) << calls;
        return n;
    };
    Frames(item, 40);
    EXPECT_EQ(told(), c.told);
    // The second round must give the same number, which shows that the once-a-play memory is
    // cleared by a new play.
    item->PlayAnim("Ring", -1, 1);
    Frames(item, 40);
    EXPECT_EQ(told(), c.told);
}

// For the loop 4 to 6 the sixth update shows frame 4 and the ninth ends the first pass. A pass
// then ends at every third update up to the 39th, which makes 11. The loop from 19 has a single
// frame inside a picture of 20, so it counts as held.
INSTANTIATE_TEST_SUITE_P(Loops, SpwHoldTest,
                         ::testing::Values(HoldCase{"OneFrame", 3, 3, 1}, HoldCase{"PastThePicture", 25, 30, 1},
                                           HoldCase{"FromTheLastFrame", 19, 24, 1},
                                           HoldCase{"ThreeFrames", 4, 6, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

// The trace of a frame asked of an animation of several phases names the
// level file's flags that make them.
TEST_F(SpwTest, SeveralPhasesAreNamedByTheirFlags)
{
    // One animation with a start and a loop, one with a start and an end, so the text has to
    // follow the phases actually present.
    CSpwItem* item = Sprite("Bell", {Anim("Ring", 0, 3, 4, 6, -1), Anim("Swing", 0, 3, kNone, kNone, 0, 4, 6)});
    EXPECT_EQ(item->GetAnimStartIndex("Ring"), -1);
    EXPECT_EQ(item->GetAnimStartIndex("Swing"), -1);
    EXPECT_EQ(Traced("plusieurs sequence actives sur Ring (\"start\" et \"loop\" à 1 dans le niveau"), 1);
    EXPECT_EQ(Traced("plusieurs sequence actives sur Swing (\"start\" et \"end\" à 1 dans le niveau"), 1);
}

TEST_F(SpwTest, ClickBeforeEnterThenLeave)
{
    library.collision = 1;
    // Behaviour 2 is what gives cursor 11 in the action queue. The handler's arguments read 11 for
    // a click, 10 for an enter and 00 for a leave.
    CSpwItem* bird = Sprite("Bird", {Anim("idle", kNone, kNone, 0, 3, -1)}, 2);
    EXPECT_EQ(Frame({bird}, 20, 20, true), std::vector<std::string>({"Bird:SetCursor:11"}));
    // The button goes down in the same frame the cursor arrives, and the click is told before the
    // enter. A script must not rely on having seen the enter first.
    EXPECT_EQ(Calls(), "S:Bird11;S:Bird10;");
    EXPECT_EQ(core->m_MouseButtons[0], 0) << "the click is consumed";
    // The hovered name carries the prefix "SPW", which keeps a sprite apart from a zone of the
    // same name.
    EXPECT_EQ(core->GetHoveredZoneName(), "SPWBird");
    Frame({bird}, 20, 20, true);
    EXPECT_EQ(Calls(), "") << "a held button is no click";
    // The button has to be seen released once before another press counts as a click.
    Frame({bird}, 20, 20);
    Frame({bird}, 20, 20, true);
    EXPECT_EQ(Calls(), "S:Bird11;") << "a click on the hovered sprite";
    library.collision = 0;
    Frame({bird}, 20, 20);
    EXPECT_EQ(Calls(), "S:Bird00;");
    EXPECT_EQ(core->GetHoveredZoneName(), "");
}

TEST_F(SpwTest, BehaviourZeroEntersButNeitherChoosesNorClicks)
{
    library.collision = 1;
    // For such a sprite m_Notify is off, yet the enter is still told: the mouse notifications do
    // not depend on that field. Since the sprite leaves the click alone, something behind it can
    // still use it.
    CSpwItem* bird = Sprite("Bird", {Anim("idle", kNone, kNone, 0, 3, -1)}, 0);
    EXPECT_EQ(Frame({bird}, 20, 20, true), std::vector<std::string>());
    EXPECT_EQ(Calls(), "S:Bird10;");
    EXPECT_EQ(core->m_MouseButtons[0], 1) << "not consumed";
}

TEST_F(SpwTest, ClickIsConsumedWithoutAScript)
{
    library.collision = 1;
    // Cleared before the sprite is created, so the item has no script from the start. Consuming
    // the click and taking the hover must not depend on having someone to tell.
    scene->m_ScriptHandle = -1;
    CSpwItem* bird = Sprite("Bird", {Anim("idle", kNone, kNone, 0, 3, -1)}, 2);
    Frame({bird}, 20, 20, true);
    EXPECT_EQ(core->m_MouseButtons[0], 0);
    EXPECT_EQ(core->GetHoveredZoneName(), "SPWBird");
    EXPECT_EQ(Calls(), "");
}

// A behaviour and a drag state with the cursor they lead to; the last field defaults to false so
// that most rows can leave it out.
struct CursorCase
{
    const char* name;
    u32 behaviour;
    bool dragging;
    i32 cursor; // kNone: no cursor
    bool ignoreDrag = false; // the core's flag that keeps the drag cursor out
};

class SpwCursorTest : public SpwTest, public ::testing::WithParamInterface<CursorCase>
{
};

TEST_P(SpwCursorTest, CursorOfTheBehaviour)
{
    library.collision = 1;
    TestInterface interface;
    CZoneItem dragged;
    if (GetParam().dragging)
        interface.SetDraggedItem(&dragged);
    // The core looks here for the dragged item. It points to a local, so it is cleared again
    // before the test ends.
    core->m_CurrentInterface = &interface;
    core->m_SpritesIgnoreDrag = GetParam().ignoreDrag ? 1 : 0;
    CSpwItem* bird = Sprite("Bird", {Anim("idle", kNone, kNone, 0, 3, -1)}, GetParam().behaviour);
    const std::vector<std::string> expected =
        GetParam().cursor == kNone
            ? std::vector<std::string>()
            : std::vector<std::string>({"Bird:SetCursor:" + std::to_string(GetParam().cursor)});
    // This test updates the sprite by hand rather than through Frame, so that the mark for a
    // cursor set this frame can be read before it is cleared.
    core->m_SelectedZoneName.clear();
    CursorX = CursorY = 20;
    bird->Update(time += 66);
    EXPECT_EQ(core->m_CursorSetThisFrame, 1) << "chosen, with or without a cursor";
    // Closes the frame by hand: the mark is cleared and the selected name becomes the hovered one.
    core->m_CursorSetThisFrame = 0;
    core->m_HoveredZoneName = core->m_SelectedZoneName;
    std::vector<std::string> actions;
    // Read straight from the queue, then emptied so that the SetCursor action does not linger.
    for (const ActionNotifyRecord& r : core->m_ScriptManager.m_ActionQueue)
        actions.push_back(r.itemName + ":" + r.actionName + ":" + std::to_string(r.value2));
    core->m_ScriptManager.m_ActionQueue.clear();
    EXPECT_EQ(actions, expected);
    // Both settings belong to the core and would otherwise reach past the life of the local
    // interface.
    core->m_CurrentInterface = nullptr;
    core->m_SpritesIgnoreDrag = 0;
}

// A single behaviour bit picks its own cursor: 1, 2, 4 and 8 give 10 to 13, and 16 gives the plain
// 9. Several bits at once, such as 3, give none. While an item is dragged a nonzero behaviour
// gives 12, and behaviour 0 is chosen without a cursor. With the ignore flag set, the result is as
// if nothing were dragged.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, SpwCursorTest,
    ::testing::Values(CursorCase{"Takable", 1, false, 10}, CursorCase{"Examinable", 2, false, 11},
                      CursorCase{"Actionable", 4, false, 12}, CursorCase{"Talkable", 8, false, 13},
                      CursorCase{"Sixteen", 16, false, 9}, CursorCase{"Several", 3, false, kNone},
                      CursorCase{"SeveralDragging", 3, true, 12}, CursorCase{"NoneDragging", 0, true, kNone},
                      CursorCase{"ExaminableDragging", 2, true, 12},
                      CursorCase{"ExaminableDraggingIgnored", 2, true, 11, true},
                      CursorCase{"SeveralDraggingIgnored", 3, true, kNone, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpwTest, ASpriteAndAZoneShareTheCursor)
{
    CSpwItem* bird = Sprite("Bird", {Anim("idle", kNone, kNone, 0, 3, -1)}, 2);
    // The zone covers the cursor position, so it takes the mouse whenever the sprite is not hit.
    // The sprite comes first in the frame's item order and wins when it is.
    CZoneItem* zone = Zone("A", 10, 10, 50, 50);
    library.collision = 0;
    Frame({bird, zone}, 20, 20);
    EXPECT_EQ(Calls(), "Z:A10;");
    library.collision = 1;
    EXPECT_EQ(Frame({bird, zone}, 20, 20, true), std::vector<std::string>({"Bird:SetCursor:11"}));
    // The zone's leave falls between the sprite's click and its enter, because taking over the
    // hover first releases the previous holder.
    EXPECT_EQ(Calls(), "S:Bird11;Z:A00;S:Bird10;") << "the zone's leave through the sprite's handle";
    EXPECT_EQ(core->GetHoveredZoneName(), "SPWBird");
    Frame({bird, zone}, 20, 20);
    EXPECT_EQ(Calls(), "") << "the zone sees the selected name taken";
}

TEST_F(SpwTest, SpritesOffWhileHoveredAndPausedItems)
{
    library.collision = 1;
    CSpwItem* bird = Sprite("Bird", {Anim("idle", kNone, kNone, 0, 3, -1)}, 2);
    Frame({bird}, 20, 20);
    // Empties the log of the enter, so that the next check sees the leave alone.
    Calls();
    // Switching sprites off counts as the cursor leaving, so a script gets its leave even though
    // the cursor has not moved.
    CSpwItem::EnableSprites(false);
    Frame({bird}, 20, 20);
    EXPECT_EQ(Calls(), "S:Bird00;");
    CSpwItem::EnableSprites(true);
    // A paused item takes no part in the mouse rules either: the press over it gives no cursor,
    // enter or click.
    bird->m_AnimPaused = 1;
    const u32 frame = bird->m_CurrentAnim->frame;
    EXPECT_EQ(Frame({bird}, 20, 20, true), std::vector<std::string>());
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(bird->m_CurrentAnim->frame, frame) << "a paused item does not step";
}

// ---------------------------------------------------------------- paired animations and the store

TEST_F(SpwTest, RandomTransitionStartsThePartnerWhichReturns)
{
    // Transitions are drawn with the engine's random numbers; a fixed seed makes the run
    // repeatable.
    SeedEngineRandom(7);
    SpwRecord& c = NewRecord("Left", "spw\\abxc.spw", {Anim("idle", kNone, kNone, 0, 1, -1)});
    // The letter before the underscore names the partner and the rest its animation: for the
    // sprite "abc", "d_wave" plays "wave" on "abd". The probability is 100 and the delay 0, so the
    // first finished pass triggers it.
    c.transitions.items.push_back(SpwTransition{"d_wave", "idle", 100, 0, -1});
    CSpwItem* left = Make(c);
    SpwAnimation rest = Anim("rest", kNone, kNone, 8, 9, -1);
    // The partner needs an "idle" of its own, because the return plays the left sprite's animation
    // name on the right sprite. Its frame 6 differs from the other ranges and so marks the return.
    CSpwItem* right =
        Make(NewRecord("Right", "spw\\abxd.spw",
                       {rest, Anim("wave", 4, 5, kNone, kNone, 0), Anim("idle", 6, 6, kNone, kNone, 0)}));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // idle 0, 0, 1, then the pass ends: the partner starts its wave.
    Frames(left, 4);
    ASSERT_NE(right->m_CurrentAnim, nullptr);
    EXPECT_EQ(right->m_CurrentAnim->name, "wave");
    // Entries are keyed by the partner's character key followed by the animation it was given.
    ASSERT_EQ(SpwPairedAnims().count("abdwave"), 1u);
    EXPECT_EQ(SpwPairedAnims()["abdwave"].returnAnim, "idle");
    EXPECT_EQ(left->m_CurrentAnim->frame, 2u) << "past its loop in that step";
    // The partner's wave ends: it returns to the left piece's animation.
    EXPECT_EQ(Frames(right, 4), std::vector<i32>({4, 4, 5, 6}));
    EXPECT_EQ(right->m_CurrentAnim->name, "idle");
    EXPECT_TRUE(SpwPairedAnims().empty());
    EXPECT_EQ(c.transitions.items[0].start, i32(time)) << "the transition waits again from the return";
}

TEST_F(SpwTest, HeldByItsPairedReturnThenCatchesUp)
{
    CSpwItem* cat = Make(NewRecord("Cat", "spw\\abxc.spw", {Anim("walk", kNone, kNone, 0, 9, -1)}));
    EXPECT_EQ(Frames(cat, 2), std::vector<i32>({0, 0}));
    // An entry under the sprite's own key and current animation that returns to that same
    // animation holds the sprite still.
    SpwPairedAnims()["abcwalk"] = SpwPairedEntry{nullptr, "walk"};
    EXPECT_EQ(Frames(cat, 3), std::vector<i32>({0, 0, 0})) << "held: nothing of it changes";
    SpwPairedAnims().clear();
    // The held updates do not move the item's clock. Three held updates and this one make 264 ms,
    // four steps from frame 0, whose hold was already used up before.
    EXPECT_EQ(Frames(cat, 1), std::vector<i32>({4})) << "the whole time since its last update, in steps";
}

TEST_F(SpwTest, LevelDestroyedWithATransitionPending)
{
    auto& c = NewRecord("Left", "spw\\abxc.spw", {Anim("idle", kNone, kNone, 0, 1, -1)});
    // The pending entry refers to this transition inside the record, so the record's destruction
    // has to remove the entry as well.
    c.transitions.items.push_back(SpwTransition{"d_wave", "idle", 100, 0, -1});
    CSpwItem* left = Make(c);
    SpwAnimation rest = Anim("rest", kNone, kNone, 8, 9, -1);
    // Gives the partner something to fall back to once its return is gone.
    rest.isDefault = true;
    CSpwItem* right = Make(NewRecord("Right", "spw\\abxd.spw", {rest, Anim("wave", 4, 5, kNone, kNone, 0)}));
    Frames(left, 4);
    ASSERT_EQ(SpwPairedAnims().size(), 1u);
    // The level goes: the items, then their records through the destroyer.
    scene->m_SpriteWorlds.clear();
    items.erase(items.begin());
    // The destroyer takes over the record, so the unique_ptr must give it up first or it would be
    // deleted twice.
    SpwRecord* dying = records.front().release();
    records.erase(records.begin());
    CSpwItem::Destroyer(dying, scene);
    EXPECT_TRUE(SpwPairedAnims().empty()) << "no entry outlives its transition";
    Frames(right, 4);
    ASSERT_NE(right->m_CurrentAnim, nullptr);
    EXPECT_EQ(right->m_CurrentAnim->name, "rest") << "no return: the wave is over and falls back";
}

TEST_F(SpwTest, StoreCarriesTheAnimationAcrossScenesAndVisibility)
{
    SpwAnimation walk = Anim("walk", 0, 2, 5, 9, 4, 10, 12);
    // Needed for the last part, where nothing is saved and a sprite shown again looks for its
    // first default animation.
    walk.isDefault = true;
    CSpwItem* first = Make(NewRecord("Cat", "spw\\abxc.spw", {walk}));
    first->PlayAnim("walk", -1, 1);
    Frames(first, 7); // 0, 0, 1, 2, 5, 6, 7
    // Set by hand to a value that a fresh start would not give, so that its return proves the
    // counter is carried over.
    first->m_CurrentAnim->loopCounter = 1;
    first->SaveAnimState(decor);
    // The store goes by character key rather than by item or record name, which lets "Cat2" of
    // another scene find what "Cat" saved.
    ASSERT_EQ(decor->m_AnimStates.count("abc"), 1u);
    const SpwAnimState& state = decor->m_AnimStates["abc"];
    EXPECT_EQ(state.animation, "walk");
    EXPECT_EQ(state.phase, 2);
    // The offset in the phase is stored, not the frame: 7 - 5 = 2 on saving, and 5 + 2 = 7 when
    // the other item restores it.
    EXPECT_EQ(state.frameOffset, 2);
    EXPECT_EQ(state.loopCounter, 1);

    // Another scene's item of the same character takes it up.
    CSpwItem* second = Make(NewRecord("Cat2", "spw\\abxc.spw", {walk}));
    EXPECT_TRUE(second->RestoreAnimState(decor));
    EXPECT_EQ(second->m_CurrentAnim->frame, 7u);
    EXPECT_EQ(second->m_CurrentAnim->phase, 2);
    EXPECT_EQ(second->m_CurrentAnim->loopCounter, 1);

    // Hidden mid-animation and shown again: the same state, no notification.
    second->SetVisible(false);
    EXPECT_EQ(second->m_CurrentAnim, nullptr);
    EXPECT_FALSE(decor->m_AnimStates["abc"].visible);
    second->SetVisible(true);
    ASSERT_NE(second->m_CurrentAnim, nullptr);
    EXPECT_EQ(second->m_CurrentAnim->frame, 7u);
    EXPECT_EQ(Calls(), "");
    // Nothing saved: the first default animation from its first phase.
    decor->m_AnimStates.clear();
    second->SetVisible(true);
    EXPECT_EQ(second->m_CurrentAnim->phase, 1);
    EXPECT_EQ(second->m_CurrentAnim->frame, 0u);
}

TEST_F(SpwTest, AFramePastThePictureIsNeitherDrawnNorHit)
{
    library.collision = 1;
    CSpwItem* bird = Sprite("Bird", {Anim("idle", kNone, kNone, 0, 3, -1)}, 2);
    EXPECT_TRUE(bird->HitTestSprite(5, 5));
    // One past the last frame of the 20 in the picture. Drawing and hit testing both have to check
    // this, because the frame can be set from outside the phases.
    bird->m_CurrentAnim->frame = 20;
    EXPECT_FALSE(bird->HitTestSprite(5, 5));
    library.calls.clear();
    bird->OnPaint();
    bird->PrePaint();
    EXPECT_TRUE(library.calls.empty());
    bird->m_CurrentAnim->frame = 0;
    // With a valid frame again, being hidden and being disabled are each enough to refuse a hit.
    bird->SetVisible(false);
    EXPECT_FALSE(bird->HitTestSprite(5, 5));
    bird->SetVisible(true);
    bird->SetEnable(false);
    EXPECT_FALSE(bird->HitTestSprite(5, 5));
}

// A sprite world on a panorama: the cursor goes through the cube faces to
// the library's hit test of that face pixel; no face camera set, no hit.
TEST_F(SpwTest, SpriteWorldHitThroughTheCubeFaces)
{
    // A local view item takes the place of the fixture's, so the sprite made on it must be gone
    // before the function returns.
    CWarpItem warp;
    scene->m_ViewItem = &warp;
    C3DCamera& camera = CWarpItem::s_Camera;
    // The middle of a 640 by 480 screen, with a field of view of 90 degrees, so the centre pixel
    // looks straight ahead.
    const float centre[2] = {320.0f, 240.0f};
    camera.SetProjectionCenter(centre);
    camera.SetFieldOfView(3.14159265f * 0.5f, 640, 480, 640, 480);
    CSpwItem* cat = Make(NewRecord("Cat", "spw\\abxc.spw", {Anim("idle", kNone, kNone, 2, 3, -1)}));
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(cat->m_World.GetWarp(), &warp);
    library.collision = 1;
    library.calls.clear();
    EXPECT_TRUE(cat->HitTestSprite(320, 240));
    ASSERT_EQ(library.Count("Spw_Collision"), 1u);
    const CNullSpriteLibrary::Call& hit = library.calls.back();
    // The centre pixel falls on the middle of the face ahead, near (256, 256), and the frame
    // passed on is the loop's first, 2.
    EXPECT_EQ(hit.face, 0) << "the camera looks along +z";
    EXPECT_NEAR(hit.point.x, 256, 1);
    EXPECT_NEAR(hit.point.y, 256, 1);
    EXPECT_EQ(hit.frame, 2);

    // The face camera set is static and shared by all panoramas, so it is put back before anything
    // else can need it.
    CWarpFaceCameras* set = CWarpItem::s_FaceCameras;
    CWarpItem::s_FaceCameras = nullptr;
    EXPECT_FALSE(cat->HitTestSprite(320, 240));
    CWarpItem::s_FaceCameras = set;
    // The sprite's world refers to the local panorama and has to go first; the scene's pointers
    // follow.
    items.clear();
    scene->m_SpriteWorlds.clear();
    scene->m_ViewItem = nullptr;
}

TEST_F(SpwTest, PlainSpritePlacedOnTheScreenIsTestedAtTheOrigin)
{
    MakeScreen(640, 480, kPixelFormatX8R8G8B8);
    CSpwItem* bird = Sprite("Bird", {Anim("idle", kNone, kNone, 0, 3, -1)}, 2);
    // A plain sprite paints to its target surface, so it needs one before OnPaint.
    bird->m_Target = &BackSurface;
    // Positions are fractions of the screen: 0.5 of 640 is 320 and 0.25 of 480 is 120. A position
    // of -1, -1 paints at the origin.
    bird->SetPosition(0.5f, 0.25f);
    library.calls.clear();
    bird->OnPaint();
    // The placement is not applied to the hit test, which goes to the library with 0,0 although
    // the sprite was just painted at 320,120.
    bird->HitTestSprite(7, 8);
    bird->SetPosition(-1.0f, -1.0f);
    bird->OnPaint();
    std::vector<std::string> places;
    for (const CNullSpriteLibrary::Call& call : library.calls)
        places.push_back(call.name + " " + std::to_string(call.x) + "," + std::to_string(call.y));
    EXPECT_EQ(places, std::vector<std::string>({"Spr_Aff 320,120", "Spr_Collision 0,0", "Spr_Aff 0,0"}));
}
// ---------------------------------------------------------------- sound sets

// A sound set on the decor's sound manager over the null sound device, its
// times given by the test (the sounds last 100 ms).
class SpwDataTest : public SpwTest
{
protected:
    void SetUp() override
    {
        SpwTest::SetUp();
        // The device comes up before a set creates its sounds, and the decor points at the
        // fixture's manager so that sprites and sets share it.
        sounds = std::make_unique<CoreSounds>(host.system);
        const std::string tone = CoreSounds::Tone(2205);
        for (const char* name : {"a.wav", "b.wav"})
            Put(name, std::vector<u8>(tone.begin(), tone.end()));
        decor->m_SoundManager = &manager;
    }
    void TearDown() override
    {
        // Detached first, then the sounds are dropped while the device still exists.
        decor->m_SoundManager = nullptr;
        manager.ClearTable();
        sounds.reset();
        SpwTest::TearDown();
    }
    // A set read from its block.
    CSpwData& Set(i32 interval, i32 chance, std::vector<std::string> names)
    {
        Bytes block;
        block.I32(100).I32(0).I32(chance).F32(10.0f).F32(800.0f).I32(interval).I32(i32(names.size()));
        for (const std::string& n : names)
            block.Name(n);
        Put("block.bin", std::vector<u8>(block.data.begin(), block.data.end()));
        u32 file = 0;
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(core->m_FileManager.Open(&file, "block.bin", "rb"));
        set = std::make_unique<CSpwData>();
        EXPECT_TRUE(set->Read(file));
        core->m_FileManager.Close(file);
        // The sounds have to exist in the manager before their distances can be set on them.
        set->CreateSounds(&manager);
        set->InitSound3DParams();
        return *set;
    }
    // Moves the sound device to `at` (ms, from 0) and updates the set there;
    // whether one of its sounds plays afterwards.
    bool At(u32 at)
    {
        sounds->Advance(at - now);
        now = at;
        manager.Update(now);
        before.push_back(manager.IsSndPlaying("a.wav"));
        set->Update(&manager, &where, now);
        for (const auto& entry : set->m_Sounds)
            if (manager.IsSndPlaying(entry.first.c_str()))
                return true;
        return false;
    }

    std::unique_ptr<CoreSounds> sounds;
    CSoundManagerEx manager;
    std::unique_ptr<CSpwData> set;
    C3DVector where{1.0f, 2.0f, 3.0f};
    u32 now = 0;
    std::vector<bool> before; // "a.wav" playing before each update of the set
};

// The two lists tell a sound that carries on from one that ended and was started again in the same
// update: both play afterwards, but only the first was playing before.
struct TimingCase
{
    const char* name;
    i32 interval; // as the file has it
    std::vector<u32> times;
    std::vector<bool> before;  // playing before the set's update at each time
    std::vector<bool> playing; // and after it
};

class SpwDataTimingTest : public SpwDataTest, public ::testing::WithParamInterface<TimingCase>
{
};

TEST_P(SpwDataTimingTest, WaitRollAndPlay)
{
    // With a chance of 100 no roll fails, so the timing alone decides.
    Set(GetParam().interval, 100, {"a.wav"});
    std::vector<bool> playing;
    for (u32 t : GetParam().times)
        playing.push_back(At(t));
    EXPECT_EQ(before, GetParam().before);
    EXPECT_EQ(playing, GetParam().playing);
}

// With two seconds, the sound started at 10 has ended by 200, and the wait runs from that update
// to 2200: silent at 2150, playing at 2210. At 2300 it still plays, as it lasts until 2310.
INSTANTIATE_TEST_SUITE_P(
    Intervals, SpwDataTimingTest,
    ::testing::Values(
        // The first roll is due at once; then two seconds after the end.
        TimingCase{"TwoSeconds",
                   2,
                   {10, 50, 200, 2150, 2210, 2300},
                   {false, true, false, false, false, true},
                   {true, true, false, false, true, true}},
        // One sound per reset.
        TimingCase{
            "PlayOnce", -1, {10, 200, 400, 5000}, {false, false, false, false}, {true, false, false, false}},
        // Back to back: each sound ends and the next update plays again.
        TimingCase{"NoLoop", -2, {10, 200, 210, 400}, {false, false, true, false}, {true, true, true, true}},
        // Interval 0 with chance 100: one endless loop that never ends.
        TimingCase{"Endless", 0, {10, 200, 1000, 5000}, {false, true, true, true}, {true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpwDataTest, ResetRestartAndStop)
{
    CSpwData& s = Set(-1, 100, {"a.wav"});
    EXPECT_TRUE(At(10));
    EXPECT_FALSE(At(300));
    EXPECT_FALSE(At(600)) << "play once";
    s.ResetTimer();
    EXPECT_TRUE(At(700)) << "a reset allows one more";
    // Stopped while the sound begun at 700 is still playing, so the silence below is the work of
    // the stop.
    s.StopSounds(&manager, now);
    EXPECT_FALSE(manager.IsSndPlaying("a.wav"));
    EXPECT_EQ(s.m_TriggerTime, CSpwData::kNotTriggered);
    EXPECT_TRUE(At(1200)) << "a stop resets the timer: the next update rolls at once";
    EXPECT_FALSE(At(1500));
    // Starts a sound straight away, without an update of the set, even though the one play allowed
    // has been used.
    s.Restart(&manager, &where, now);
    EXPECT_TRUE(manager.IsSndPlaying("a.wav"));
}

TEST_F(SpwDataTest, ChanceAndAnEmptySet)
{
    CSpwData& none = Set(0, 100, {});
    At(10);
    // An empty set still goes through its roll and moves on to the waiting state, so having no
    // sound to choose from is a normal case.
    EXPECT_EQ(none.m_TriggerTime, CSpwData::kRestartWait) << "a due roll of an empty set";
    // Chance 0 plays only on a roll of 0.
    SeedEngineRandom(1);
    // Works out in advance what the set will draw: rolls run from 0 to 100, and a sound plays when
    // the roll does not exceed the chance.
    std::vector<i32> rolls;
    for (int i = 0; i < 400; ++i)
        rolls.push_back(EngineRandom() % 101);
    const auto zero = std::find(rolls.begin(), rolls.end(), 0);
    ASSERT_NE(zero, rolls.end());
    // The same seed again, so the set meets the same rolls. This relies on one random number being
    // drawn per silent update.
    SeedEngineRandom(1);
    // The no-loop mode has no wait, so each update one millisecond apart makes a roll.
    Set(-2, 0, {"a.wav"});
    int plays = 0;
    u32 t = now;
    // Runs up to and including the first 0, so the one play must come at the last update.
    for (int i = 0; i <= zero - rolls.begin(); ++i)
        plays += At(t += 1) ? 1 : 0;
    EXPECT_EQ(plays, 1) << "the roll that came out 0";
}

TEST_F(SpwDataTest, SoundsAreMadeOnceAndNamedInTheScene)
{
    // Made beforehand with category 0, unlike the category 3 a set gives, so the category shows
    // who created the sound.
    manager.CreateSound("b.wav", "b.wav", 0, false, true);
    Set(5, 100, {"b.wav", "a.wav"});
    // The scene lists both names, including the sound that was already known.
    EXPECT_EQ(scene->m_SpriteSounds,
              (std::map<std::string, std::string>{{"a.wav", "a.wav"}, {"b.wav", "b.wav"}}));
    ASSERT_EQ(manager.m_Sounds.count("a.wav"), 1u);
    EXPECT_EQ(manager.m_Sounds["a.wav"]->GetCategory(), 3);
    EXPECT_EQ(manager.m_Sounds["b.wav"]->GetCategory(), 0) << "known already: not made again";
    EXPECT_TRUE(HasSound(&manager, "a.wav"));
    // The whole name has to match; a beginning of it does not count.
    EXPECT_FALSE(HasSound(&manager, "a.wa"));
    set->DestroySounds(&manager);
    EXPECT_EQ(manager.m_Sounds.size(), 2u) << "the decor's manager keeps them";
}

} // namespace
