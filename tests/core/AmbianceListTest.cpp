// Ambiance lists: reading, the random draws of the update, and the registry
// that lets one list at a time drive a sound that several lists name.
#include "core/LevelTestUtil.h"
#include "core/Random.h"

namespace
{
CAmbianceList ListOf(std::initializer_list<CAmbianceSound> sounds)
{
    CAmbianceList list;
    u32 key = 0;
    for (const CAmbianceSound& sound : sounds)
        list.m_Sounds[key++] = sound;
    return list;
}

CAmbianceSound Sound(const char* name, i32 probability, i32 delay, i32 volume = 100)
{
    CAmbianceSound sound;
    sound.name = name;
    sound.probability = probability;
    sound.delay = delay;
    sound.volume = volume;
    return sound;
}

class AmbianceTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        for (const char* name : {"zed.wav", "sfx/wind.wav", "rain.wav", "s.wav", "wind.wav", "a.wav"})
            WriteData(name, CoreSounds::Tone());
    }
    void TearDown() override
    {
        manager.ClearTable();
        LevelTest::TearDown();
    }
    // Whether a list's update played the sound; stopped again, so that
    // every due chance is drawn.
    bool PlayedAndStopped(const char* name)
    {
        if (!manager.IsSndPlaying(name))
            return false;
        manager.StopSound(name);
        return true;
    }
    CSoundManagerEx manager;
};

TEST_F(AmbianceTest, ReadLowerCasesNamesAndKeepsFileOrder)
{
    const u32 handle = OpenData("amb.bin", Bytes()
                                               .I32(3)
                                               .Sound("Zed.WAV", 1, 2, 3, 4, 5)
                                               .Sound("sfx\\Wind.wav", -7, 8, 9, 10, 11)
                                               .Sound("zed.wav", 0, 0, 0, 0, 0)
                                               .data);
    CAmbianceList list = ListOf({Sound("old", 1, 1)});
    ASSERT_TRUE(list.Read(handle));
    core->m_FileManager.Close(handle);
    ASSERT_EQ(list.m_Sounds.size(), 3u);
    EXPECT_EQ(list.m_Sounds[0].name, "zed.wav");
    EXPECT_EQ(list.m_Sounds[0].delay, 5);
    EXPECT_EQ(list.m_Sounds[1].name, "sfx\\wind.wav");
    EXPECT_EQ(list.m_Sounds[1].volume, -7);
    EXPECT_EQ(list.m_Sounds[1].probability, 10);
    EXPECT_EQ(list.m_Sounds[2].name, "zed.wav"); // the same sound as the first

    list.Start(&manager);
    // Created once each as ambient samples, loaded, kept at their end; the
    // values of the last entry naming a sound are the ones it keeps.
    EXPECT_EQ(Describe(manager), std::vector<std::string>({"sfx\\wind.wav 2 0 1 100 8 0 0", "zed.wav 2 0 1 0 0 0 0"}));
    EXPECT_EQ(list.m_Sounds[0].created, 1);
    EXPECT_EQ(list.m_Sounds[2].created, 0);
    list.Stop(&manager);
}

TEST_F(AmbianceTest, AnEmptyListDoesNothingAndANullManagerIsIgnored)
{
    const u32 handle = OpenData("amb.bin", Bytes().I32(0).data);
    CAmbianceList list = ListOf({Sound("old", 1, 1)});
    ASSERT_TRUE(list.Read(handle));
    core->m_FileManager.Close(handle);
    EXPECT_TRUE(list.m_Sounds.empty());
    list.Start(&manager);
    list.Update(&manager, 0);
    list.Stop(&manager);
    CAmbianceList loud = ListOf({Sound("a.wav", 100, 0)});
    loud.Start(nullptr);
    loud.Update(nullptr, 0);
    loud.Stop(nullptr);
    EXPECT_TRUE(manager.m_Sounds.empty());
    EXPECT_TRUE(AmbianceUsers().empty());
}

TEST_F(AmbianceTest, ALoopingSoundStartsAtTheFirstUpdateAndNeverAgainWhilePlaying)
{
    CAmbianceList list = ListOf({Sound("rain.wav", 100, 0, 70)});
    list.Start(&manager);
    EXPECT_EQ(list.m_Sounds[0].created, 1);
    EXPECT_EQ(manager.GetSoundVolume("rain.wav"), 70);
    CSound* rain = manager.GetNameSnd("rain.wav");
    ASSERT_NE(rain, nullptr);
    for (u32 t : {5000u, 5016u, 90000u})
    {
        list.Update(&manager, t);
        EXPECT_TRUE(rain->IsPlaying());
        EXPECT_EQ(rain->GetRepetitionsLeft(), -1) << "looped by the library";
    }
    list.Stop(&manager);
    EXPECT_TRUE(manager.m_Sounds.empty());
    EXPECT_TRUE(AmbianceUsers().empty());
}

struct DrawCase
{
    const char* label;
    i32 probability;
    i32 delay;
};

class AmbianceDrawTest : public AmbianceTest, public ::testing::WithParamInterface<DrawCase>
{
};

// The sound never stays playing, so every due chance is drawn: the first
// wait begins at the first update, each later one at the update after a
// draw.
TEST_P(AmbianceDrawTest, OneDrawPerDelayOfSilencePlayedWhenAtMostTheProbability)
{
    const DrawCase& c = GetParam();
    const u32 delayMs = static_cast<u32>(c.delay) * 1000u;
    const std::vector<u32> times = {0,           delayMs - 1,     delayMs,         delayMs + 1,
                                    2 * delayMs, 2 * delayMs + 1, 3 * delayMs + 1, 3 * delayMs + 2};
    // Draws fall at delay (wait from 0) and 2 delay + 1 (wait from delay + 1);
    // after that the wait begins at 3 delay + 1 and nothing more is due.
    SeedEngineRandom(1234);
    int expected = 0;
    for (int draw = 0; draw < 2; ++draw)
        if (EngineRandom() % 101 <= c.probability)
            ++expected;
    const i32 next = EngineRandom();

    SeedEngineRandom(1234);
    CAmbianceList list = ListOf({Sound("s.wav", c.probability, c.delay)});
    list.Start(&manager);
    int played = 0;
    for (u32 t : times)
    {
        list.Update(&manager, t);
        if (manager.GetNameSnd("s.wav")->IsPlaying())
        {
            EXPECT_EQ(manager.GetNameSnd("s.wav")->GetRepetitionsLeft(), 0) << "played once";
        }
        played += PlayedAndStopped("s.wav");
    }
    EXPECT_EQ(played, expected);
    EXPECT_EQ(EngineRandom(), next); // exactly two draws were made
    list.Stop(&manager);
}

INSTANTIATE_TEST_SUITE_P(Chances, AmbianceDrawTest,
                         ::testing::Values(DrawCase{"Never", -1, 1}, DrawCase{"Rarely", 0, 1},
                                           DrawCase{"Half", 50, 10}, DrawCase{"AlwaysAfterADelay", 100, 3}),
                         [](const ::testing::TestParamInfo<DrawCase>& info)
                         { return std::string(info.param.label); });

TEST_F(AmbianceTest, OnlyTheListStartedLastDrivesASharedSound)
{
    CAmbianceList decor = ListOf({Sound("wind.wav", 100, 0, 40)});
    CAmbianceList scene = ListOf({Sound("wind.wav", 100, 0, 90)});
    decor.Start(&manager);
    EXPECT_EQ(manager.GetSoundVolume("wind.wav"), 40);
    scene.Start(&manager);
    EXPECT_EQ(decor.m_Sounds[0].created, 1); // made once, by the first list
    EXPECT_EQ(scene.m_Sounds[0].created, 0);
    EXPECT_EQ(manager.GetSoundVolume("wind.wav"), 90);
    decor.Update(&manager, 0);
    EXPECT_FALSE(manager.IsSndPlaying("wind.wav"));
    scene.Update(&manager, 0);
    EXPECT_TRUE(PlayedAndStopped("wind.wav"));

    scene.Stop(&manager);
    EXPECT_EQ(manager.m_Sounds.count("wind.wav"), 1u); // not the scene's to destroy
    decor.Update(&manager, 10);
    EXPECT_TRUE(manager.IsSndPlaying("wind.wav")); // the decor's list drives it again
    decor.Stop(&manager);
    EXPECT_TRUE(manager.m_Sounds.empty());
    EXPECT_TRUE(AmbianceUsers().empty());
}

TEST_F(AmbianceTest, StoppingOutOfOrderRemovesOnlyThatListsEntry)
{
    CAmbianceList first = ListOf({Sound("a.wav", 100, 0)});
    CAmbianceList second = ListOf({Sound("a.wav", 100, 0)});
    first.Start(&manager);
    second.Start(&manager);
    first.Stop(&manager);
    ASSERT_EQ(AmbianceUsers().count("a.wav"), 1u);
    EXPECT_EQ(*AmbianceUsers()["a.wav"], std::deque<CAmbianceList*>({&second}));
    // The first list made the sound, so its stop destroyed it: the second
    // one's update asks for it (traced) and plays nothing.
    EXPECT_EQ(manager.m_Sounds.count("a.wav"), 0u);
    second.Update(&manager, 0);
    EXPECT_EQ(Traced("Son introuvable : <a.wav>"), 2);
    second.Stop(&manager);
    EXPECT_TRUE(AmbianceUsers().empty());
}
} // namespace
