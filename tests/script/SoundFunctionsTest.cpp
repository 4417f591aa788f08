// The sound functions over the core's own sound manager on the null sound
// device: one table of argument limits (each case starts from one loaded
// sound "a" and compares what the manager holds afterwards), the unsigned
// and signed getters, the category volumes, and the managers that are out
// of reach.
#include "common/HeapInUse.h"
#include "core/CoreSounds.h"
#include "media/OggFixture.h"
#include "media/sound/SoundVolumes.h"
#include "script/ScriptMemory.h"
#include "script/ScriptTestUtil.h"
#include "script/api/ScriptFunction.h"

#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
// Describe's fields and the sound's frequency.
std::vector<std::string> Table(const CSoundManagerEx& manager)
{
    std::vector<std::string> out;
    for (const auto& [name, sound] : manager.m_Sounds)
        out.push_back(Describe(name, *sound) + " " + std::to_string(sound->GetFrequency()));
    return out;
}
} // namespace

class SoundFunctionsTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Open();
        sounds = std::make_unique<CoreSounds>(host.system);
        WriteScript("a.wav", CoreSounds::Tone(2205)); // 100 ms at 22,050 Hz
        WriteScript("b.wav", CoreSounds::Tone(2205));
        core->m_DefaultSoundManager = new CSoundManagerEx();
        core->RegisterSoundManager(core->m_DefaultSoundManager);
        ASSERT_TRUE(Own().CreateSound("a", "a.wav", 0, false, true));
    }
    void TearDown() override
    {
        // The sounds go before the sound library closes.
        if (core->m_DefaultSoundManager)
        {
            core->UnRegisterSoundManager(core->m_DefaultSoundManager);
            delete core->m_DefaultSoundManager;
            core->m_DefaultSoundManager = nullptr;
        }
        // The category volumes are process-wide.
        for (void (*reset)(float) : {&SetSfxFactor, &SetVoiceFactor, &SetAmbientFactor, &SetSfx3dFactor})
            reset(1.0f);
        sounds.reset();
        ScriptTest::TearDown();
    }
    CSoundManagerEx& Own() { return *core->m_DefaultSoundManager; }
    void Step(DWORD milliseconds)
    {
        sounds->Advance(milliseconds);
        now += milliseconds;
        Own().Update(now);
    }

    std::unique_ptr<CoreSounds> sounds;
    u32 now = 1000;
};

struct LimitCase
{
    const char* name;
    std::function<i32()> call;
    i32 result;
    // The table 300 ms after the call (three times the sound's length).
    std::vector<std::string> after;
    // A -1 of the function's own checks is silent; the manager traces its
    // refusals.
    bool managerRefuses = false;
};

const std::vector<std::string> kSame = {"as before"};

class SoundLimits : public SoundFunctionsTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(SoundLimits, RefusedValuesCallNothing)
{
    const LimitCase& c = GetParam();
    const std::vector<std::string> before = Table(Own());
    const size_t traces = host.system.debugCalls.size();
    EXPECT_EQ(c.call(), c.result);
    if (c.result == -1 && !c.managerRefuses)
    {
        EXPECT_EQ(host.system.debugCalls.size(), traces) << "a refused value is not traced";
    }
    Step(300);
    EXPECT_EQ(Table(Own()), c.after == kSame ? before : c.after);
    EXPECT_TRUE(Own().m_Fades.empty());
}

using F = CScriptFunction;
const char* const kA = "a 0 0 1 100 0 0 0 0";

INSTANTIATE_TEST_SUITE_P(
    Sound, SoundLimits,
    ::testing::Values(
        LimitCase{"CreateSndFlag2", [] { return F::CreateSnd("n", "b.wav", 2, 0); }, -1, kSame},
        // Any category; the sound is always released when it stops or ends.
        LimitCase{"CreateSndCategory3", [] { return F::CreateSnd("n", "b.wav", 0, 3); }, 0, {kA, "n 3 1 1 100 0 0 0 0"}},
        LimitCase{"CreateSndNullFile", [] { return F::CreateSnd("n", nullptr, 1, 0); }, -1, kSame},
        LimitCase{"CreateStreamCategory3", [] { return F::CreateStream("n", "b.wav", 1, 3); }, -1, kSame},
        LimitCase{"CreateStreamFlag2", [] { return F::CreateStream("n", "b.wav", 2, 2); }, -1, kSame},
        LimitCase{"CreateStreamCategory2", [] { return F::CreateStream("n", "b.wav", 0, 2); }, 0,
                  {kA, "n 2 1 0 100 0 0 0 0"}},
        LimitCase{"PlayLoops", [] { return F::PlaySnd("a", -1); }, 0, {"a 0 0 1 100 0 0 1 0"}},
        LimitCase{"PlayMinus2", [] { return F::PlaySnd("a", -2); }, -1, kSame},
        LimitCase{"PlayNullName", [] { return F::PlaySnd(nullptr, 1); }, -1, kSame},
        LimitCase{"PlayMissing", [] { return F::PlaySnd("zz", 1); }, -1, kSame, true},
        LimitCase{"Play3dMinus2", [] { return F::PlaySnd3dEntity("a", -2, "Hero", "Head"); }, -1, kSame},
        LimitCase{"Play3dNullPart", [] { return F::PlaySnd3dEntity("a", 1, "Hero", nullptr); }, -1, kSame},
        LimitCase{"Play3dWithoutScene", [] { return F::PlaySnd3dEntity("a", 1, "Hero", "Head"); }, -1, kSame},
        LimitCase{"Frequency44100", [] { return F::SetFrequencySnd("a", 44100); }, 0, {"a 0 0 1 100 0 0 0 44100"}},
        LimitCase{"Frequency44101", [] { return F::SetFrequencySnd("a", 44101); }, -1, kSame},
        LimitCase{"Frequency0", [] { return F::SetFrequencySnd("a", 0); }, -1, kSame},
        LimitCase{"Volume40", [] { return F::SetVolumeSnd("a", 40); }, 0, {"a 0 0 1 40 0 0 0 0"}},
        LimitCase{"Volume101", [] { return F::SetVolumeSnd("a", 101); }, -1, kSame},
        LimitCase{"VolumeMinus1", [] { return F::SetVolumeSnd("a", -1); }, -1, kSame},
        LimitCase{"Pan100", [] { return F::SetPanSnd("a", 100); }, 0, {"a 0 0 1 100 100 0 0 0"}},
        LimitCase{"PanMinus1", [] { return F::SetPanSnd("a", -1); }, -1, kSame},
        LimitCase{"FadeInTo101", [] { return F::FadeInSnd("a", 1000, 0, 101, 1); }, -1, kSame},
        LimitCase{"FadeInFromMinus1", [] { return F::FadeInSnd("a", 1000, -1, 50, 1); }, -1, kSame},
        LimitCase{"FadeInCountMinus2", [] { return F::FadeInSnd("a", 1000, 0, 50, -2); }, -1, kSame},
        // The manager refuses a fade in that lowers the volume, with its trace.
        LimitCase{"FadeInDownwards", [] { return F::FadeInSnd("a", 1000, 50, 0, 1); }, -1, kSame, true},
        LimitCase{"FadeOutTo101", [] { return F::FadeOutSnd("a", 1000, 100, 101); }, -1, kSame},
        LimitCase{"Destroy", [] { return F::DestroySnd("a"); }, 0, {}},
        LimitCase{"DestroyNull", [] { return F::DestroySnd(nullptr); }, -1, kSame}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(SoundFunctionsTest, PlayFadeAndStopReachTheCoresSound)
{
    // A fade in over 1000 ms from 0 to 80, playing in a loop.
    ASSERT_EQ(F::FadeInSnd("a", 1000, 0, 80, -1), 0);
    Step(1); // the manager's first update only takes the time
    Step(500);
    EXPECT_TRUE(Own().IsSndPlaying("a"));
    const u32 halfway = F::GetVolumeSnd("a");
    EXPECT_GT(halfway, 20u);
    EXPECT_LT(halfway, 60u);
    Step(600);
    EXPECT_EQ(F::GetVolumeSnd("a"), 80u);
    EXPECT_EQ(F::PauseSound("a"), 0);
    EXPECT_EQ(F::ResumeSnd("a"), 0);
    EXPECT_EQ(F::StopSnd("a"), 0);
    EXPECT_FALSE(Own().IsSndPlaying("a"));
    // A fade out that would raise the volume is the manager's to refuse.
    EXPECT_EQ(F::FadeOutSnd("a", 100, 10, 50), -1);
    EXPECT_EQ(Traced("Le volume initial doit être supérieur au volume final !"), 1);
}

// A sound whose file is missing names that file, not only the sound: a
// sample when it is created, a stream (opened only when it plays) at its
// play. A missing WAV gives way to its Ogg Vorbis twin, and both are named.
TEST_F(SoundFunctionsTest, AMissingFileIsNamedWhereItFails)
{
    FlushDebugTrace();
    host.system.debugCalls.clear();
    EXPECT_EQ(F::CreateSnd("n", "Snd\\nothere.wav", 0, 0), -1);
    EXPECT_EQ(Traced("Erreur ( CSound \\ Load ) : fichier son <Snd\\nothere.wav> introuvable, <ogg\\nothere.ogg> "
                     "introuvable !"),
              1);
    EXPECT_EQ(F::CreateSnd("m", "Voice\\nothere.apc", 0, 1), -1);
    EXPECT_EQ(Traced("Erreur ( CSound \\ Load ) : fichier son <Voice\\nothere.apc> introuvable !"), 1);
    // A file that is there but holds no sound.
    WriteScript("bad.wav", "RIFF....WAVEjunk");
    EXPECT_EQ(F::CreateSnd("k", "bad.wav", 0, 0), -1);
    EXPECT_EQ(Traced("Erreur ( CSound \\ Load ) : fichier son <bad.wav> illisible !"), 1);

    FlushDebugTrace();
    host.system.debugCalls.clear();
    EXPECT_EQ(F::CreateStream("s", "Music\\nothere.ogg", 0, 2), 0);
    EXPECT_EQ(Traced("nothere"), 0) << "a stream's file is opened when it plays";
    EXPECT_EQ(F::PlaySnd("s", 1), -1);
    EXPECT_EQ(Traced("Erreur ( CSound \\ Play ) : fichier son <Music\\nothere.ogg> introuvable !"), 1);
}

TEST_F(SoundFunctionsTest, GettersHandTheManagersAnswerOver)
{
    ASSERT_EQ(F::SetPanSnd("a", 30), 0);
    EXPECT_EQ(F::GetPanSnd("a"), 30);
    EXPECT_EQ(F::GetVolumeSnd("a"), 100u);
    // The manager's -1 for a name it lacks reaches the script unsigned.
    EXPECT_EQ(F::GetVolumeSnd("zz"), 4294967295u);
    EXPECT_EQ(F::GetPanSnd("zz"), Own().GetSoundPanning("zz"));
    EXPECT_EQ(F::GetVolumeSnd(nullptr), 4294967295u);
    EXPECT_EQ(F::GetPanSnd(nullptr), -1);
}

TEST_F(SoundFunctionsTest, CategoryVolumesGoThroughTheCoreToEveryManager)
{
    CSoundManagerEx other;
    core->RegisterSoundManager(&other);
    ASSERT_TRUE(other.CreateSound("o", "b.wav", 1, false, true));
    EXPECT_EQ(F::SetVolumeVoice(50), 0);
    EXPECT_FLOAT_EQ(F::GetVolumeVoice(), 50.0f);
    EXPECT_FLOAT_EQ(other.GetVoiceVolume(), 50.0f);

    struct
    {
        i32 (*set)(i32);
        float (*get)();
    } categories[] = {{F::SetVolumeSfx, F::GetVolumeSfx},
                      {F::SetVolumeSfx3d, F::GetVolumeSfx3d},
                      {F::SetVolumeVoice, F::GetVolumeVoice},
                      {F::SetVolumeAmbient, F::GetVolumeAmbient}};
    for (const auto& category : categories)
    {
        EXPECT_EQ(category.set(100), 0);
        EXPECT_EQ(category.set(0), 0);
        EXPECT_EQ(category.set(101), -1);
        EXPECT_EQ(category.set(-1), -1);
        EXPECT_FLOAT_EQ(category.get(), 0.0f) << "the refused values changed nothing";
        EXPECT_EQ(category.set(25), 0);
        EXPECT_FLOAT_EQ(category.get(), 25.0f);
    }
    core->UnRegisterSoundManager(&other);
    other.ClearTable();
}

TEST_F(SoundFunctionsTest, ASoundOfAnotherManagerIsNotFound)
{
    // A scene's sounds live in the decor's own manager.
    CSoundManagerEx scene;
    core->RegisterSoundManager(&scene);
    ASSERT_TRUE(scene.CreateSound("s", "b.wav", 0, false, true));
    EXPECT_EQ(F::PlaySnd("s", 1), -1);
    EXPECT_FALSE(scene.IsSndPlaying("s"));
    EXPECT_EQ(F::SetVolumeSnd("s", 10), -1);
    EXPECT_EQ(scene.GetSoundVolume("s"), 100);
    core->UnRegisterSoundManager(&scene);
    scene.ClearTable();
}

// A nil name from a script is no name at all: it neither makes a sound
// named "" nor reaches one that is there, and nothing is traced.
TEST_F(SoundFunctionsTest, NilNamesFromScriptsCallNothing)
{
    ASSERT_TRUE(Own().CreateSound("", "b.wav", 0, false, true));
    const std::vector<std::string> before = Table(Own());
    const size_t traces = host.system.debugCalls.size();
    const char* const calls[] = {
        "CreateSnd(nil, 'b.wav', 0, 0)",
        "CreateStream(nil, 'b.wav', 0, 0)",
        "PlaySnd(nil, -1)",
        "PlaySnd3dEntity(nil, 1, 'Hero', 'Head')",
        "FadeInSnd(nil, 1000, 0, 80, -1)",
        "FadeOutSnd(nil, 1000, 100, 0)",
        "SetVolumeSnd(nil, 40)",
        "SetFrequencySnd(nil, 44100)",
        "SetPanSnd(nil, 30)",
        "PauseSound(nil)",
        "ResumeSnd(nil)",
        "StopSnd(nil)",
        "GetPanSnd(nil)",
        "DestroySnd(nil)",
    };
    lua_State* L = manager->m_LuaState;
    auto eval = [L](const std::string& code)
    {
        EXPECT_EQ(luaL_dostring(L, ("return " + code).c_str()), 0) << code;
        const double value = lua_tonumber(L, -1);
        lua_settop(L, 0);
        return value;
    };
    for (const char* call : calls)
        EXPECT_EQ(eval(call), -1.0) << call;
    EXPECT_EQ(eval("GetVolumeSnd(nil)"), 4294967295.0);
    EXPECT_EQ(host.system.debugCalls.size(), traces) << "nothing was called";
    Step(300);
    EXPECT_EQ(Table(Own()), before);
    EXPECT_TRUE(Own().m_Fades.empty());
}

TEST_F(SoundFunctionsTest, WithoutACoreSoundManagerOnlyTheCategorySettersWork)
{
    core->UnRegisterSoundManager(core->m_DefaultSoundManager);
    delete core->m_DefaultSoundManager;
    core->m_DefaultSoundManager = nullptr;
    const size_t traces = host.system.debugCalls.size();
    EXPECT_EQ(F::CreateSnd("n", "b.wav", 0, 0), -1);
    EXPECT_EQ(F::CreateStream("n", "b.wav", 0, 0), -1);
    EXPECT_EQ(F::PlaySnd("a", 1), -1);
    EXPECT_EQ(F::StopSnd("a"), -1);
    EXPECT_EQ(F::FadeInSnd("a", 10, 0, 50, 1), -1);
    EXPECT_EQ(F::SetFrequencySnd("a", 22050), -1);
    EXPECT_EQ(F::GetVolumeSnd("a"), 4294967295u);
    EXPECT_EQ(F::GetPanSnd("a"), -1);
    EXPECT_FLOAT_EQ(F::GetVolumeSfx(), -1.0f);
    EXPECT_FLOAT_EQ(F::GetVolumeAmbient(), -1.0f);
    EXPECT_EQ(F::SetVolumeSfx(40), 0);
    EXPECT_EQ(host.system.debugCalls.size(), traces) << "nothing was called";
}

// The samples of the sounds scripts create count against the scripts'
// memory cap: past it the sound is not kept and the call fails with the
// cap's trace; destroyed sounds give it back. Each sound here has a file
// of its own (sounds of one file share its samples: below).
TEST_F(SoundFunctionsTest, CreatedSoundsStopAtTheMemoryCap)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=4\n");
    ASSERT_TRUE(manager->Create(nullptr));
    for (int i = 1; i <= 12; ++i)
        WriteScript("long" + std::to_string(i) + ".wav", CoreSounds::Tone(220500)); // 10 s each
    const std::size_t before = g_ScriptEngineBytes;
    const std::string make = "for i = 1, 12 do CreateSnd('s' .. i, 'long' .. i .. '.wav', 1, 0) end";
    EXPECT_NE(lua_dobuffer(manager->m_LuaState, make.data(), make.size(), "Scp\\Sounds.scp"), 0);
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Sounds.scp: not enough memory"), 1) << host.system.DebugText();
    const std::size_t made = Own().m_Sounds.size() - 1; // "a" was there
    EXPECT_GT(made, 0u);
    EXPECT_LT(made, 12u);
    EXPECT_GT(g_ScriptEngineBytes, before);
    for (std::size_t i = 1; i <= made; ++i)
        EXPECT_EQ(CScriptFunction::DestroySnd(("s" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(g_ScriptEngineBytes, before);
}

// Sounds of one file hold its samples once, and the cap counts them once:
// forty sounds of a file that nine would fill the cap with are all made.
TEST_F(SoundFunctionsTest, SoundsOfOneFileAreChargedOnceAtTheMemoryCap)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=4\n");
    ASSERT_TRUE(manager->Create(nullptr));
    WriteScript("long.wav", CoreSounds::Tone(220500)); // 10 s
    const std::size_t before = g_ScriptEngineBytes;
    const std::string make = "for i = 1, 40 do CreateSnd('s' .. i, 'long.wav', 1, 0) end";
    EXPECT_EQ(lua_dobuffer(manager->m_LuaState, make.data(), make.size(), "Scp\\Sounds.scp"), 0)
        << host.system.DebugText();
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Sounds.scp: not enough memory"), 0);
    EXPECT_EQ(Own().m_Sounds.size(), 41u); // "a" was there
    for (int i = 40; i >= 1; --i)
        EXPECT_EQ(CScriptFunction::DestroySnd(("s" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(g_ScriptEngineBytes, before);
}

namespace
{
// A stream that a script plays holds its sound buffer, its staging block and
// its decoder until it stops: charged against the scripts' memory cap while
// it plays, so that a line playing a thousand streams stops at the cap with
// its trace (the stream named) instead of growing the process; what played
// is charged by its own sizes, stopped it gives everything back, and the
// process grew by about what was charged.
struct StreamCase
{
    const char* name;
    const char* file;
    std::string (*bytes)();
    std::size_t atLeast; // bytes each playing stream is charged at least
};

class StreamsAtTheCap : public SoundFunctionsTest, public ::testing::WithParamInterface<StreamCase>
{
};

TEST_P(StreamsAtTheCap, StopTheLineWithTheirTrace)
{
    const StreamCase& c = GetParam();
    WriteConfig("[OPTION]\nSCRIPTMEMORY=4\n");
    ASSERT_TRUE(manager->Create(nullptr));
    WriteScript(c.file, c.bytes());
    const std::size_t before = g_ScriptEngineBytes;
    const std::size_t held = HeapInUse();
    const std::string line = std::string("for i = 1, 1000 do CreateStream('m' .. i, '") + c.file +
                             "', 0, 2) if PlaySnd('m' .. i, 1) ~= 0 then break end end";
    EXPECT_NE(lua_dobuffer(manager->m_LuaState, line.data(), line.size(), "Scp\\Streams.scp"), 0);
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Streams.scp: not enough memory"), 1) << host.system.DebugText();
    EXPECT_EQ(
        Traced(std::string("Erreur ( CSound \\ Play ) : flux <") + c.file + "> refusé : mémoire des scripts"),
        1);
    std::size_t playing = 0;
    for (const auto& [name, sound] : Own().m_Sounds)
        if (sound->IsStream() && sound->IsPlaying())
        {
            ++playing;
            EXPECT_GE(sound->StreamChargeBytes(), c.atLeast) << name;
        }
    EXPECT_GT(playing, 0u);
    EXPECT_LT(playing, 100u);
    EXPECT_GT(g_ScriptEngineBytes, before + playing * c.atLeast);
    EXPECT_LT(HeapInUse(), held + (std::size_t{32} << 20)) << "the process grew past the cap";
    // They play: the device hears them as time goes.
    Step(100);
    EXPECT_TRUE(Own().IsSndPlaying("m1"));
    for (std::size_t i = 1; i <= playing + 1; ++i)
        CScriptFunction::StopSnd(("m" + std::to_string(i)).c_str());
    EXPECT_EQ(g_ScriptEngineBytes, before);
    // Room again: the next one plays.
    EXPECT_EQ(CScriptFunction::CreateStream("again", c.file, 0, 2), 0);
    EXPECT_EQ(CScriptFunction::PlaySnd("again", 1), 0);
    EXPECT_GT(g_ScriptEngineBytes, before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StreamsAtTheCap,
    ::testing::Values(StreamCase{"Wave", "long.wav", [] { return CoreSounds::Tone(220500); }, 44100},
                      StreamCase{"Vorbis", "long.ogg", [] { return EncodeOgg(220500, 22050, 1); },
                                 44100 + CSound::kVorbisDecoderBytes}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

namespace
{
// The Vorbis library does not check its allocations: at the end of the
// process's address space a stream opening or readying its decoder fails
// (traced, the play refused) instead of the decoder writing through a null
// pointer. Streams played one after another (the manager's own, outside the
// scripts' cap) under a limit a little above what the process holds, in a
// child process, until they have been refused at many points of an opening.
TEST_F(SoundFunctionsTest, StreamsAtTheEndOfTheAddressSpaceFailCleanly)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory takes the address space";
#endif
    WriteScript("long.ogg", EncodeOgg(220500, 22050, 1));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto playUntilRefused = [&]
    {
        std::size_t pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(f, "%zu", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{48} << 20);
        const rlimit space{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &space) != 0)
            std::_Exit(2);
        // Past the first refusal a few streams go and the next ones
        // come up against the limit again, each time at another
        // allocation of an opening.
        int refusals = 0;
        int made = 0;
        for (int tries = 0; refusals < 300 && tries < 20000; ++tries)
        {
            const std::string name = "m" + std::to_string(made);
            if (Own().CreateStream(name.c_str(), "long.ogg", 2, true) &&
                Own().PlaySound(name.c_str(), 1, false))
            {
                ++made;
                continue;
            }
            Own().DestroySound(name.c_str());
            ++refusals;
            for (int gone = 0; gone <= refusals % 3 && made > 0; ++gone)
                Own().DestroySound(("m" + std::to_string(--made)).c_str());
        }
        std::_Exit(refusals > 0 ? 0 : 3);
    };
    EXPECT_EXIT(playUntilRefused(), ::testing::ExitedWithCode(0), "");
}
} // namespace
