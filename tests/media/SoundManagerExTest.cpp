// The sound managers over the engine's sound library on the null host: a
// core with its script manager, the library opened by the device start-up on
// the null sound device and mixer, sounds in a temporary game folder, and a
// small Lua SoundNotify that logs what it hears and may act on the manager.
#include "OggFixture.h"
#include "core/CoreSounds.h"
#include "media/sound/SoundVolumes.h"
#include "script/ScriptTestUtil.h"

#include <functional>
#include <thread>

namespace
{
// What the script's SoundNotify may do, set by a test.
std::function<void(const std::string& name)> g_Act;
// The thread of each SoundNotify call, in order, so a test can tell that scripts run on the main
// thread only.
std::vector<std::thread::id> g_NotifyThreads;

// Registered in Lua as Act and called at the end of SoundNotify, so the test's action runs while
// the manager is still in the middle of its update or stop.
int ActFromScript(lua_State* L)
{
    g_NotifyThreads.push_back(std::this_thread::get_id());
    if (g_Act && lua_tostring(L, 1))
        g_Act(lua_tostring(L, 1));
    return 0;
}

// Each notice is logged as name, the restarted and ended flags, and category: "a 01 2;" means that
// a ended for good and has category 2. The log line is written before Act, so notices caused by
// the action come after it.
constexpr const char* kNotifyScript = "S = {}\n"
                                      "function S.SoundNotify(name, restarted, ended, category)\n"
                                      "  heard = (heard or '') .. name .. ' ' .. restarted .. ended .. ' ' .. category .. ';'\n"
                                      "  Act(name)\n"
                                      "end\n";

class SoundManagerExTest : public ScriptTest
{
protected:
    // Builds the engine with its Lua state first, then the notifying script, the sound device and
    // the test files. The table comes last, as it needs the script's handle.
    void SetUp() override
    {
        ScriptTest::SetUp();
        Open();
        lua_register(manager->m_LuaState, "Act", &ActFromScript);
        WriteScript("Scp/S.scp", kNotifyScript);
        script = Load("Scp\\S.scp");
        ASSERT_NE(script, -1);
        sounds = std::make_unique<CoreSounds>(host.system);
        // 100 ms each at 22,050 Hz.
        for (const char* name : {"a.wav", "b.wav", "c.wav", "voice.wav"})
            WriteScript(name, CoreSounds::Tone(2205));
        // One second, so it outlasts several 150 ms steps.
        WriteScript("long.wav", CoreSounds::Tone(22050));
        table.SetNotifyScript(script);
        g_Act = nullptr;
        g_NotifyThreads.clear();
    }
    void TearDown() override
    {
        // The action refers to locals of the finished test, so it is dropped before anything here
        // could run a script.
        g_Act = nullptr;
        table.ClearTable();
        // The volume factors are shared by the whole process and would otherwise leak into later
        // tests.
        SetSfxFactor(1.0f);
        SetVoiceFactor(1.0f);
        SetAmbientFactor(1.0f);
        SetSfx3dFactor(1.0f);
        sounds.reset();
        ScriptTest::TearDown();
    }
    // Moves the device and the clock, then runs one update.
    void Step(DWORD milliseconds)
    {
        // The device moves before the update, so that a sound which ends within this step is found
        // by this very update. The time passed on drives the fades.
        sounds->Advance(milliseconds);
        now += milliseconds;
        table.Update(now);
    }
    // Returns the notices since the last call and clears them. An unset Lua global reads as "nil",
    // which becomes an empty string.
    std::string Heard()
    {
        std::string out = Global("heard");
        Run("heard = nil");
        return out == "nil" ? "" : out;
    }

    i32 script = -1;
    std::unique_ptr<CoreSounds> sounds;
    CSoundManagerEx table;
    u32 now = 1000;
};

struct RepetitionCase
{
    const char* name;
    i32 repetitions;
    const char* heard; // over four ends of the sound
};

class SoundManagerRepetitions : public SoundManagerExTest, public ::testing::WithParamInterface<RepetitionCase>
{
};

TEST_P(SoundManagerRepetitions, EachEndIsReportedWithItsFlags)
{
    const RepetitionCase& c = GetParam();
    ASSERT_TRUE(table.CreateSound("a", "a.wav", 0, false, true));
    ASSERT_TRUE(table.PlaySound("a", c.repetitions, false));
    std::string heard;
    for (int i = 0; i < 4; ++i)
    {
        // 150 ms outlasts the 100 ms sound, and a restart happens only in the update, so each step
        // sees at most one end.
        Step(150);
        heard += Heard();
    }
    EXPECT_EQ(heard, c.heard);
}

// A count of n gives n - 1 restarts and then one end: 2 reads "10" and then "01". A count of 0
// plays once, like 1, and -1 restarts at every end.
INSTANTIATE_TEST_SUITE_P(Plays, SoundManagerRepetitions,
                         ::testing::Values(RepetitionCase{"None", 0, "a 01 0;"}, RepetitionCase{"Once", 1, "a 01 0;"},
                                           RepetitionCase{"Twice", 2, "a 10 0;a 01 0;"},
                                           RepetitionCase{"Three", 3, "a 10 0;a 10 0;a 01 0;"},
                                           RepetitionCase{"Endless", -1, "a 10 0;a 10 0;a 10 0;a 10 0;"}),
                         [](const ::testing::TestParamInfo<RepetitionCase>& info)
                         { return std::string(info.param.name); });

TEST_F(SoundManagerExTest, ALibraryLoopNeverEndsAndAStopIsReported)
{
    ASSERT_TRUE(table.CreateSound("a", "a.wav", 2, false, true));
    // With the last argument true the library itself loops the buffer, so there is no end to
    // report. The Endless case passes false, and there the manager restarts the sound and tells
    // the script each time.
    ASSERT_TRUE(table.PlaySound("a", -1, true));
    for (int i = 0; i < 4; ++i)
        Step(150);
    EXPECT_EQ(Heard(), "");
    EXPECT_TRUE(table.IsSndPlaying("a"));
    EXPECT_TRUE(table.StopSound("a"));
    // A stop by the caller carries the same flags as a natural end.
    EXPECT_EQ(Heard(), "a 01 2;");
    EXPECT_FALSE(table.IsSndPlaying("a"));
    EXPECT_NE(table.GetNameSnd("a"), nullptr) << "kept: not auto-destroy";
}

TEST_F(SoundManagerExTest, AnAutoDestroySoundGoesAtItsEndOrItsStop)
{
    ASSERT_TRUE(table.CreateSound("a", "a.wav", 0, true, false));
    ASSERT_TRUE(table.CreateSound("b", "b.wav", 0, true, true));
    EXPECT_FALSE(table.CreateSound("a", "b.wav", 1, false, true)) << "a name that exists";
    // The refused second creation must not have touched the first sound, whose category is still
    // 0.
    EXPECT_EQ(table.GetNameSnd("a")->GetCategory(), 0);
    ASSERT_TRUE(table.PlaySound("a", 1, false));
    ASSERT_TRUE(table.PlaySound("b", 1, false));
    EXPECT_TRUE(table.StopSound("b"));
    // A stop removes an auto-destroy sound before the call returns, without waiting for an update,
    // which is why b is also heard before a.
    EXPECT_EQ(table.m_Sounds.count("b"), 0u);
    Step(150);
    EXPECT_EQ(Heard(), "b 01 0;a 01 0;");
    EXPECT_TRUE(table.m_Sounds.empty());
    EXPECT_FALSE(table.PlaySound("a", 1, false));
    EXPECT_EQ(Traced("Erreur( CSoundManagerEx \\ GetNameSnd ) : Son introuvable : <a> !"), 1);
    EXPECT_FALSE(table.PlaySound(nullptr, 1, false));
    EXPECT_EQ(Traced("Erreur( CSoundManagerEx \\ PlaySound ) : Argument invalide !"), 1);
    EXPECT_FALSE(table.DestroySound(""));
    EXPECT_EQ(Traced("Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( vide ) !"), 1);
    // An unknown name answers -1, which no real volume uses.
    EXPECT_EQ(table.GetSoundVolume("nothing"), -1);
    EXPECT_FALSE(table.CreateStream("s", "", 0, true));
    EXPECT_EQ(Traced("Erreur( CSoundManagerEx \\ CreateStream ) : Argument invalide !"), 1);
}

// Names walk in byte order ("B" before "a"); the scripts change the table
// from inside SoundNotify and the walk goes on.
TEST_F(SoundManagerExTest, TheWalkSurvivesScriptsThatChangeTheTable)
{
    for (const char* name : {"B", "a", "c", "d"})
        ASSERT_TRUE(table.CreateSound(name, "a.wav", 0, true, true));
    // The longer file keeps e playing when the other four end, so that the notice of c can stop it
    // by hand.
    ASSERT_TRUE(table.CreateSound("e", "long.wav", 0, true, true));
    for (const char* name : {"B", "a", "c", "d", "e"})
        ASSERT_TRUE(table.PlaySound(name, 1, false));
    std::vector<std::string> acts;
    g_Act = [&](const std::string& name) {
        acts.push_back(name);
        if (name == "B")
        {
            // Destroys the ended sound itself and the next one, makes a new one
            // after the walk's place, and plays a sound it has passed.
            EXPECT_TRUE(table.DestroySound("B"));
            // The sound a has ended too, but goes before its turn, so its end is never told.
            EXPECT_TRUE(table.DestroySound("a"));
            EXPECT_TRUE(table.CreateSound("ba", "b.wav", 0, false, true));
            EXPECT_TRUE(table.CreateSound("A", "b.wav", 0, false, true));
            // The name sorts before "B", so the running walk has passed it already and its end is
            // found only in the next step.
            EXPECT_TRUE(table.PlaySound("A", 1, false));
        }
        if (name == "c")
        {
            EXPECT_TRUE(table.StopSound("e")); // reported at once, from inside
        }
    };
    Step(150);
    // The notice of e stands between c and d because the stop inside c's notice reports it at
    // once, nested in the walk. The walk then goes on to d and finds no e to report again.
    EXPECT_EQ(Heard(), "B 01 0;c 01 0;e 01 0;d 01 0;");
    EXPECT_EQ(acts, (std::vector<std::string>{"B", "c", "e", "d"}));
    std::vector<std::string> names;
    for (const auto& [name, sound] : table.m_Sounds)
    {
        names.push_back(name);
        // The walk must leave no empty entry behind for the sounds that went during it.
        EXPECT_NE(sound, nullptr) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "ba"}));
    EXPECT_TRUE(table.IsSndPlaying("A"));
    Step(150);
    EXPECT_EQ(Heard(), "A 01 0;");
}

// Two auto-destroy sounds end in one update: the notice of the second
// makes a sound under the first one's name, which that update has let go.
TEST_F(SoundManagerExTest, ASoundMadeUnderTheNameOfOneEndedInTheSameUpdatePlays)
{
    for (const char* name : {"a", "b"})
    {
        ASSERT_TRUE(table.CreateSound(name, "a.wav", 0, true, true));
        ASSERT_TRUE(table.PlaySound(name, 1, false));
    }
    bool created = false, played = false;
    g_Act = [&](const std::string& name) {
        if (name != "b")
            return;
        // By now a has been told and removed, so its name is free. The rest of the update must not
        // mistake the new sound for the old one.
        created = table.CreateSound("a", "c.wav", 1, true, true);
        played = table.PlaySound("a", 1, false);
    };
    Step(150);
    EXPECT_EQ(Heard(), "a 01 0;b 01 0;");
    EXPECT_TRUE(created);
    EXPECT_TRUE(played);
    ASSERT_NE(table.GetNameSnd("a"), nullptr);
    EXPECT_TRUE(table.IsSndPlaying("a"));
    // Category 1 marks the new sound, as the old one had 0.
    EXPECT_EQ(table.GetNameSnd("a")->GetCategory(), 1);
    Step(150);
    EXPECT_EQ(Heard(), "a 01 1;");
    EXPECT_EQ(table.m_Sounds.count("a"), 0u);
}

TEST_F(SoundManagerExTest, ASoundRecreatedUnderItsNameInsideItsNotificationStays)
{
    ASSERT_TRUE(table.CreateSound("a", "a.wav", 0, true, true));
    ASSERT_TRUE(table.PlaySound("a", 1, false));
    g_Act = [&](const std::string& name) {
        // The ended sound is destroyed and its name reused while the update still has to clean up
        // after it. A removal by name alone would take the new sound away. The new one is not
        // played, so no second notice follows.
        EXPECT_TRUE(table.DestroySound(name.c_str()));
        EXPECT_TRUE(table.CreateSound(name.c_str(), "b.wav", 1, true, true));
    };
    Step(150);
    EXPECT_EQ(Heard(), "a 01 0;");
    ASSERT_NE(table.GetNameSnd("a"), nullptr) << "the new sound is not the ended one";
    EXPECT_EQ(table.GetNameSnd("a")->GetCategory(), 1);
}

// A sound that the scripts play again, or make again under its name, from
// the notice of its end or its stop: the new play is heard to its end
// (what the device renders), the answers say so, and an auto-destroy sound
// goes at the end of that play.
struct ReplayCase
{
    const char* name;
    bool autoDestroy;
    bool stopped;  // the notice of a StopSound (else of its end)
    bool makeAgain; // the notice makes the sound again under its name (else plays it again)
    bool created;  // what the notice's CreateSound answers
    i32 category;  // the category of what plays then
};

class SoundManagerReplays : public SoundManagerExTest, public ::testing::WithParamInterface<ReplayCase>
{
protected:
    // The frames of the next `milliseconds` that the device renders loud.
    size_t LoudFrames(DWORD milliseconds)
    {
        // Throws away what was counted before, so the second call returns the frames of this step
        // alone.
        sounds->TakeLoudFrames();
        Step(milliseconds);
        return sounds->TakeLoudFrames();
    }
};

TEST_P(SoundManagerReplays, TheNewPlayIsHeardToItsEnd)
{
    const ReplayCase& c = GetParam();
    ASSERT_TRUE(table.CreateSound("a", "a.wav", 0, c.autoDestroy, true));
    ASSERT_TRUE(table.PlaySound("a", 1, false));
    int notices = 0;
    // Starts as the opposite of the expected answer, so a notice that never sets it fails the
    // check.
    bool created = !c.created, played = false;
    g_Act = [&](const std::string& name) {
        // Only the first notice acts, or the sound would be started again at each of its ends.
        if (++notices > 1)
            return;
        // A kept sound still owns its name, so this is refused, and the play below then restarts
        // the old sound with its category 0.
        if (c.makeAgain)
            created = table.CreateSound(name.c_str(), "b.wav", 1, true, true);
        played = table.PlaySound(name.c_str(), 1, false);
    };
    if (c.stopped)
    {
        // 20 ms into a 100 ms sound, so the stop finds it still playing.
        Step(20);
        EXPECT_TRUE(table.StopSound("a"));
    }
    else
        Step(150); // its 100 ms end
    EXPECT_EQ(notices, 1);
    if (c.makeAgain)
    {
        EXPECT_EQ(created, c.created);
    }
    EXPECT_TRUE(played);
    ASSERT_NE(table.GetNameSnd("a"), nullptr) << "it plays";
    EXPECT_TRUE(table.IsSndPlaying("a"));
    EXPECT_EQ(table.GetNameSnd("a")->GetCategory(), c.category);
    // Its 100 ms from the notice on (the device renders 44.1 frames a ms),
    // then silence and the notice of that end.
    EXPECT_GT(LoudFrames(60), 2000u);
    // The first 60 ms hold about 2646 frames and the remaining 40 ms about 1764, so both bounds
    // sit below what a full play gives. The sound also ends in this step, which brings the second
    // notice.
    EXPECT_GT(LoudFrames(60), 1000u);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(LoudFrames(60), 0u) << "played once";
    // The notice makes its sound with auto-destroy set, so a sound made again goes at its end in
    // any case. A kept sound stays in the table.
    const bool goes = c.autoDestroy || (c.makeAgain && c.created);
    EXPECT_EQ(table.m_Sounds.count("a"), goes ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Notices, SoundManagerReplays,
    ::testing::Values(ReplayCase{"PlayedAgainFromItsEnd", true, false, false, false, 0},
                      ReplayCase{"PlayedAgainFromItsStop", true, true, false, false, 0},
                      ReplayCase{"KeptAndPlayedAgainFromItsEnd", false, false, false, false, 0},
                      ReplayCase{"MadeAgainFromItsEnd", true, false, true, true, 1},
                      ReplayCase{"MadeAgainFromItsStop", true, true, true, true, 1},
                      ReplayCase{"KeptSoNotMadeAgain", false, false, true, false, 0}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.name); });

TEST_F(SoundManagerExTest, AnInterfaceWithAnotherScriptHearsToo)
{
    WriteScript("Scp/U.scp", "U = {}\nfunction U.SoundNotify(name, r, e, c) ui = (ui or '') .. name .. r .. e end\n");
    const i32 ui = Load("Scp\\U.scp");
    ASSERT_NE(ui, -1);
    TestInterface face;
    face.m_ScriptHandle = ui;
    // The current interface has a notify script of its own, which is called beside the table's.
    core->m_CurrentInterface = &face;
    ASSERT_TRUE(table.CreateSound("a", "a.wav", 0, false, true));
    ASSERT_TRUE(table.PlaySound("a", 1, false));
    Step(150);
    EXPECT_EQ(Heard(), "a 01 0;");
    EXPECT_EQ(Global("ui"), "a01");
    // The same script is told once.
    table.SetNotifyScript(ui);
    ASSERT_TRUE(table.PlaySound("a", 1, false));
    Step(150);
    // Interface and table now name the same script. One more "a01" shows a single call, where two
    // would have added it twice.
    EXPECT_EQ(Global("ui"), "a01a01");
    // The interface is a local of this test, so the core must not keep its address.
    core->m_CurrentInterface = nullptr;
}

// A stream's end found by the library's service (on a thread of its own)
// reaches the scripts at the next update, on the main thread.
TEST_F(SoundManagerExTest, AStreamEndedOnTheServiceThreadIsToldAtTheNextUpdate)
{
    ASSERT_TRUE(table.CreateStream("s", "long.wav", 2, true));
    ASSERT_TRUE(table.PlaySound("s", 1, false));
    CSound* stream = table.GetNameSnd("s");
    ASSERT_NE(stream->GetStreamHandle(), nullptr);
    // Moving the device on another thread makes the end of the stream come up there. The join
    // follows at once, so the two threads never touch the device together.
    std::thread service([&] { sounds->Advance(1500); });
    service.join();
    now += 1500;
    EXPECT_FALSE(CSoundManager::GetLibrary()->IsPlaying(stream->GetStreamHandle()));
    EXPECT_EQ(Heard(), "") << "nothing reaches the scripts from the service";
    table.Update(now);
    EXPECT_EQ(Heard(), "s 01 2;");
    // One notice, from this thread: the end was only noted by the service and told by the update.
    ASSERT_EQ(g_NotifyThreads.size(), 1u);
    EXPECT_EQ(g_NotifyThreads[0], std::this_thread::get_id());
    EXPECT_TRUE(table.m_Sounds.empty());
}

TEST_F(SoundManagerExTest, AMissingWavPlaysFromTheOggFolder)
{
    WriteScript("ogg/theme.ogg", EncodeOgg(2205, 22050, 1));
    ASSERT_TRUE(table.CreateSound("m", "music\\theme.wav", 2, false, true));
    // The folder of the missing file is dropped and its base name looked up under ogg with the
    // other extension.
    EXPECT_EQ(table.GetNameSnd("m")->GetPath(), "ogg\\theme.ogg");
    ASSERT_TRUE(table.PlaySound("m", 2, false));
    Step(150);
    Step(150);
    EXPECT_EQ(Heard(), "m 10 2;m 01 2;");
}

TEST_F(SoundManagerExTest, AFadeOutStepsDownAndStopsWithoutANotification)
{
    ASSERT_TRUE(table.CreateSound("l", "long.wav", 0, true, true));
    ASSERT_TRUE(table.PlaySound("l", 1, false));
    // From 100 to 0 in 1000 ms, so 10 percent goes in each 100 ms step.
    ASSERT_TRUE(table.FadeOutSound("l", 1000, 100, 0));
    table.Update(now); // the first update only starts the clock
    EXPECT_EQ(table.GetSoundVolume("l"), 100);
    CSound* sound = table.GetNameSnd("l");
    for (int i = 1; i < 10; ++i)
    {
        Step(100);
        EXPECT_NEAR(sound->GetVolume(), 100.0f - 10.0f * static_cast<float>(i), 0.01f) << i;
        EXPECT_TRUE(sound->IsPlaying());
    }
    // The tenth step reaches 0, which stops the sound. As it is auto-destroy, both the sound and
    // its fade are gone after this update.
    Step(100);
    EXPECT_TRUE(table.m_Sounds.empty()) << "stopped at 0 and destroyed";
    EXPECT_TRUE(table.m_Fades.empty());
    Step(100);
    EXPECT_EQ(Heard(), "");
}

TEST_F(SoundManagerExTest, FadesPauseRestoreAndRefuseWrongVolumes)
{
    ASSERT_TRUE(table.CreateSound("l", "long.wav", 0, false, true));
    // A fade in starts the sound itself, at the initial volume. It climbs 60 percent in 1000 ms,
    // so one step of 100 ms leads from 20 to 26.
    ASSERT_TRUE(table.FadeInSound("l", 1000, 20, 80, 1));
    CSound* sound = table.GetNameSnd("l");
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(table.GetSoundVolume("l"), 20);
    table.Update(now);
    Step(100);
    EXPECT_NEAR(sound->GetVolume(), 26.0f, 0.01f);
    ASSERT_TRUE(table.PauseSound("l"));
    Step(100);
    EXPECT_NEAR(sound->GetVolume(), 26.0f, 0.01f) << "a paused sound's fade waits";
    ASSERT_TRUE(table.ResumeSound("l"));

    // A play during a fade out gives the fade's starting volume back.
    ASSERT_TRUE(table.FadeOutSound("l", 1000, 70, 10));
    // The fade takes 70 down to 10, so 100 ms cost 6. The update clock is already running here, so
    // this first step counts in full.
    Step(100);
    EXPECT_NEAR(sound->GetVolume(), 64.0f, 0.01f);
    ASSERT_TRUE(table.PlaySound("l", 1, false));
    // Playing again drops the fade and undoes its effect, as otherwise the sound would stay at the
    // 64 it had reached.
    EXPECT_EQ(table.GetSoundVolume("l"), 70);
    EXPECT_TRUE(table.m_Fades.empty());

    EXPECT_FALSE(table.FadeInSound("l", 1000, 80, 20, 1));
    EXPECT_EQ(Traced("Erreur( CSoundManagerEx \\ FadeInSound ) : Le volume initial doit être inférieur au volume final !"),
              1);
    EXPECT_FALSE(table.FadeOutSound("l", 1000, 20, 80));
    EXPECT_EQ(Traced("Erreur( CSoundManagerEx \\ FadeInSound ) : Le volume initial doit être supérieur au volume final !"),
              1);
}

// Equal volumes are no wrong order: the sound plays, and stays, at that volume.
TEST_F(SoundManagerExTest, AFadeInBetweenEqualVolumesPlaysAtThatVolume)
{
    ASSERT_TRUE(table.CreateSound("l", "long.wav", 0, false, true));
    ASSERT_TRUE(table.FadeInSound("l", 1000, 50, 50, 1));
    EXPECT_TRUE(table.IsSndPlaying("l"));
    EXPECT_EQ(table.GetSoundVolume("l"), 50);
    table.Update(now);
    Step(100);
    EXPECT_EQ(table.GetSoundVolume("l"), 50);
    EXPECT_TRUE(table.IsSndPlaying("l"));
}

struct InstantFadeCase
{
    const char* name;
    i32 duration;
};

class SoundManagerInstantFades : public SoundManagerExTest, public ::testing::WithParamInterface<InstantFadeCase>
{
};

// No time: the fade ends at the next update, a fade in still playing.
TEST_P(SoundManagerInstantFades, EndAtTheNextUpdate)
{
    ASSERT_TRUE(table.CreateSound("l", "long.wav", 0, false, true));
    // Starts the update clock beforehand, so the single step after each fade is enough to end it.
    table.Update(now);
    // A duration of 0 or less must not be divided by or counted down: the volume goes straight to
    // its final value at the next update.
    ASSERT_TRUE(table.FadeInSound("l", GetParam().duration, 10, 90, 1));
    Step(10);
    EXPECT_EQ(table.GetSoundVolume("l"), 90);
    EXPECT_TRUE(table.IsSndPlaying("l"));
    EXPECT_TRUE(table.m_Fades.empty());
    ASSERT_TRUE(table.FadeOutSound("l", GetParam().duration, 90, 30));
    Step(10);
    EXPECT_EQ(table.GetSoundVolume("l"), 30);
    // A fade out stops the sound at its final volume even when that is not 0.
    EXPECT_FALSE(table.IsSndPlaying("l"));
}

INSTANTIATE_TEST_SUITE_P(Durations, SoundManagerInstantFades,
                         ::testing::Values(InstantFadeCase{"Zero", 0}, InstantFadeCase{"Negative", -500}),
                         [](const ::testing::TestParamInfo<InstantFadeCase>& info)
                         { return std::string(info.param.name); });

TEST_F(SoundManagerExTest, CategoryVolumesReachTheCalledManagersSoundsOnly)
{
    CSoundManagerEx other;
    ASSERT_TRUE(table.CreateSound("amb", "long.wav", 2, false, true));
    ASSERT_TRUE(table.CreateSound("fx", "long.wav", 0, false, true));
    ASSERT_TRUE(other.CreateSound("amb", "long.wav", 2, false, true));
    for (CSoundManagerEx* m : {&table, &other})
        ASSERT_TRUE(m->PlaySound("amb", 1, false));
    ASSERT_TRUE(table.PlaySound("fx", 1, false));
    ASSERT_TRUE(table.SetSoundVolume("amb", 50));
    ASSERT_TRUE(other.SetSoundVolume("amb", 50));
    // Taken while the ambient factor is still 1, as the level to compare with after it falls.
    const LONG half = DeviceVolume(*table.GetNameSnd("amb"));
    const LONG full = DeviceVolume(*table.GetNameSnd("fx"));

    // Sets a factor shared by all managers but re-applies it only to this table's sounds of
    // category 2. The one in the other manager keeps its device volume until something applies it
    // again.
    table.SetAmbientVolume(40.0f);
    EXPECT_FLOAT_EQ(other.GetAmbientVolume(), 40.0f) << "the factors are process-wide";
    EXPECT_LT(DeviceVolume(*table.GetNameSnd("amb")), half);
    EXPECT_EQ(DeviceVolume(*other.GetNameSnd("amb")), half) << "not re-applied in another manager";
    EXPECT_EQ(DeviceVolume(*table.GetNameSnd("fx")), full);
    EXPECT_EQ(table.GetSoundVolume("amb"), 50) << "the sound's own volume stays";

    table.SetAmbientVolume(150.0f);
    EXPECT_EQ(Traced("Erreur( CSoundManagerEx \\ SetAmbientVolume ) : Argument invalide !"), 1);
    // The refused value leaves the earlier factor in place.
    EXPECT_FLOAT_EQ(table.GetAmbientVolume(), 40.0f);
    other.ClearTable();
}

TEST_F(SoundManagerExTest, VoicesGoWithAReportEach)
{
    ASSERT_TRUE(table.CreateSound("v1", "voice.wav", 1, false, true));
    ASSERT_TRUE(table.CreateSound("v2", "voice.wav", 1, false, true));
    ASSERT_TRUE(table.CreateSound("x", "a.wav", 0, false, true));
    // Removes the sounds of category 1 in name order and reports each as ended, although neither
    // was ever played. The sound of category 0 stays.
    table.DestroyVoices();
    EXPECT_EQ(Heard(), "v1 01 1;v2 01 1;");
    EXPECT_EQ(table.m_Sounds.size(), 1u);
    table.ClearTable();
    // Clearing the table also forgets the notify script.
    EXPECT_EQ(table.GetNotifyScript(), -1);
}

// ---------------------------------------------------------------- start-up

struct MixingCase
{
    const char* name;
    const char* mixing;
    u32 flags;
};

class SoundDeviceMixing : public ::testing::TestWithParam<MixingCase>
{
};

TEST_P(SoundDeviceMixing, SoftwareBuffersOnlyForExactlyS)
{
    // The two results differ in one bit, 0x200000, which asks for software buffers. Only a single
    // letter s of either case sets it, and "sw" does not.
    EXPECT_EQ(CSoundManager::OpenFlagsFor(GetParam().mixing), GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(Options, SoundDeviceMixing,
                         ::testing::Values(MixingCase{"Lower", "s", 0x6000C1u}, MixingCase{"Upper", "S", 0x6000C1u},
                                           MixingCase{"Longer", "sw", 0x4000C1u}, MixingCase{"Empty", "", 0x4000C1u},
                                           MixingCase{"Other", "h", 0x4000C1u}),
                         [](const ::testing::TestParamInfo<MixingCase>& info)
                         { return std::string(info.param.name); });

class SoundDeviceTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        timers.timers.clock = &host.system;
        sound.system.Default().timers = &timers.timers;
        // The first use in a process may read the mixer. It is forced here and the log cleared
        // below, so a test counts only its own accesses.
        SystemMixerVolumes::Get(); // the process's first use has come and gone
        mixer.system.accesses.clear();
    }
    CScopedNullTimers timers;
    CScopedNullSound sound;
    CScopedNullMixer mixer;
};

TEST_F(SoundDeviceTest, TheWaveOutLineIsMutedWhileTheDeviceOpens)
{
    mixer.system.AddDevice({MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC,
                            MIXERLINE_COMPONENTTYPE_SRC_LINE},
                           0xC0C0);
    // The settings file has to be there before the first GetInstance below, which reads it.
    WriteConfig("[OPTION]\nMixing=S\n");
    CCore::GetInstance(); // reads the settings
    ASSERT_TRUE(CSoundManager::Initialize(TestWindow()));
    EXPECT_EQ(mixer.system.Reads(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT).size(), 1u);
    // First muted, then set back to the saved value. The CD and line-in lines are never muted and
    // show just the one write of the restore.
    EXPECT_EQ(mixer.system.Writes(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), (std::vector<DWORD>{0, 0xC0C0}));
    EXPECT_EQ(mixer.system.Writes(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC), (std::vector<DWORD>{0xC0C0}));
    EXPECT_EQ(mixer.system.Writes(MIXERLINE_COMPONENTTYPE_SRC_LINE), (std::vector<DWORD>{0xC0C0}));
    // The open waits once, for 50 ms.
    EXPECT_EQ(host.system.sleeps, (std::vector<DWORD>{50}));
    SoundManager* library = CSoundManager::GetLibrary();
    const SoundListenerRecord* listener = library->GetListener();
    ASSERT_NE(listener, nullptr);
    // The listener looks along +z with +y up.
    EXPECT_FLOAT_EQ(listener->ds.vOrientFront.z, 1.0f);
    EXPECT_FLOAT_EQ(listener->ds.vOrientTop.y, 1.0f);
    EXPECT_FALSE(library->Open(TestWindow(), library->GetDevice(0), 0x4000C1u)) << "open already";
    CSoundManager::Close();
}

class SoundDeviceOption : public SoundDeviceTest, public ::testing::WithParamInterface<MixingCase>
{
};

// The option reaches the device: software buffers under "s" or "S" only.
TEST_P(SoundDeviceOption, ChoosesTheBuffersOfTheDevice)
{
    WriteConfig(std::string("[OPTION]\nMixing=") + GetParam().mixing + "\n");
    CCore::GetInstance();
    ASSERT_TRUE(CSoundManager::Initialize(TestWindow()));
    SoundManager* library = CSoundManager::GetLibrary();
    MemorySource source = MemorySource::Ramp(441);
    {
        // The inner block unloads the record before the library is closed, since its destructor
        // calls the library.
        TestSound record(library);
        ASSERT_TRUE(library->LoadSoundUser("m", &record, &MemorySource::Info, &MemorySource::Read,
                                           &MemorySource::Close, &source, 0));
        ASSERT_TRUE(library->PlaySound2D(&record, 0));
        SoundBufferRecord* instance = library->GetInstanceSlot(static_cast<u32>(library->GetLastInstanceIndex()));
        DSBCAPS caps{};
        caps.dwSize = sizeof caps;
        ASSERT_EQ(instance->buffer->GetCaps(&caps), DS_OK);
        EXPECT_EQ((caps.dwFlags & DSBCAPS_LOCSOFTWARE) != 0, GetParam().flags == 0x6000C1u);
    }
    CSoundManager::Close();
}

INSTANTIATE_TEST_SUITE_P(Options, SoundDeviceOption,
                         ::testing::Values(MixingCase{"Upper", "S", 0x6000C1u}, MixingCase{"Longer", "sw", 0x4000C1u}),
                         [](const ::testing::TestParamInfo<MixingCase>& info)
                         { return std::string(info.param.name); });

TEST_F(SoundDeviceTest, AMixerWithoutACdLineKeepsTheLinesAfterIt)
{
    mixer.system.AddDevice({MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERLINE_COMPONENTTYPE_SRC_LINE}, 0x8080);
    SystemMixerVolumes volumes;
    // Lines are saved in the order wave-out, CD, line-in, and the first one missing ends the pass.
    // Line-in is therefore never read, and Restore writes back only the wave-out value.
    EXPECT_FALSE(volumes.Save());
    EXPECT_EQ(mixer.system.Reads(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT).size(), 1u);
    EXPECT_TRUE(mixer.system.Reads(MIXERLINE_COMPONENTTYPE_SRC_LINE).empty());
    EXPECT_FALSE(volumes.Restore());
    EXPECT_EQ(mixer.system.Writes(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), (std::vector<DWORD>{0x8080}));
    EXPECT_TRUE(mixer.system.Writes(MIXERLINE_COMPONENTTYPE_SRC_LINE).empty());

    // A line on the second device is found there.
    mixer.system.AddDevice({MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC}, 0);
    // The first device has no CD line, so the search goes on to the second. Full volume is 0xFFFF.
    EXPECT_TRUE(SetCDVolume(1.0f));
    EXPECT_EQ(mixer.system.devices[1].values[0], 0xFFFFu);
    mixer.system.devices[0].openResult = MMSYSERR_BADDEVICEID;
    EXPECT_FALSE(SetWaveOutVolume(0.2f)) << "its only device cannot open";
}

TEST_F(SoundDeviceTest, AVolumeIsOneByteInBothHalvesOfTheControl)
{
    mixer.system.AddDevice({MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT}, 0);
    ASSERT_TRUE(SetWaveOutVolume(0.5f));
    // Half of 255 is cut to 127, and times 257 puts that byte in both halves: 0x7F7F.
    EXPECT_EQ(mixer.system.devices[0].values[0], 32639u); // 127 x 257
    float back = 0.0f;
    ASSERT_TRUE(GetWaveOutVolume(&back));
    // Reading back divides by 255, so 0.5 returns as about 0.498, the nearest step below.
    EXPECT_FLOAT_EQ(back, 127.0f * 0.003921569f);
    EXPECT_FALSE(GetLineInVolume(&back));
}

// The real mixer's wave-out line is the game's own master gain.
TEST(SoundDeviceRealMixer, TheWaveOutLineIsTheGamesOwnGain)
{
    // The gain belongs to the whole process, so it is kept here and put back at the end.
    const float before = GetHostSoundMasterGain();
    ASSERT_TRUE(SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 0.5f));
    // The control value 0x7F7F over its full range of 65535 is the gain, about 0.498.
    EXPECT_NEAR(GetHostSoundMasterGain(), 32639.0f / 65535.0f, 1e-6f);
    float back = 0.0f;
    ASSERT_TRUE(GetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, &back));
    EXPECT_FLOAT_EQ(back, 127.0f * 0.003921569f);
    EXPECT_FALSE(SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 0.5f)) << "no CD line";
    EXPECT_FALSE(SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, 0.5f)) << "no line-in";
    SetHostSoundMasterGain(before);
}
} // namespace
