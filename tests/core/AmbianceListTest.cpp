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
    RecordingSoundManager manager;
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
    EXPECT_EQ(Logged("create"), std::vector<std::string>({"create zed.wav zed.wav 2 0 1",
                                                          "create sfx\\wind.wav sfx\\wind.wav 2 0 1"}));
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
    EXPECT_TRUE(CallLog().empty());
    EXPECT_TRUE(AmbianceUsers().empty());
}

TEST_F(AmbianceTest, ALoopingSoundStartsAtTheFirstUpdateAndNeverAgainWhilePlaying)
{
    CAmbianceList list = ListOf({Sound("rain.wav", 100, 0, 70)});
    list.Start(&manager);
    EXPECT_EQ(list.m_Sounds[0].created, 1);
    EXPECT_EQ(Logged("volume"), std::vector<std::string>({"volume rain.wav 70"}));
    for (u32 t : {5000u, 5016u, 90000u})
        list.Update(&manager, t);
    EXPECT_EQ(Logged("play"), std::vector<std::string>({"play rain.wav -1 1"}));
    list.Stop(&manager);
    EXPECT_EQ(Logged("destroy"), std::vector<std::string>({"destroy rain.wav"}));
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
    std::vector<std::string> expected;
    for (int draw = 0; draw < 2; ++draw)
        if (EngineRandom() % 101 <= c.probability)
            expected.push_back("play s.wav 1 0");
    const i32 next = EngineRandom();

    SeedEngineRandom(1234);
    CAmbianceList list = ListOf({Sound("s.wav", c.probability, c.delay)});
    list.Start(&manager);
    for (u32 t : times)
    {
        list.Update(&manager, t);
        manager.playing.clear();
    }
    EXPECT_EQ(Logged("play"), expected);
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
    scene.Start(&manager);
    EXPECT_EQ(Logged("create").size(), 1u); // made once, by the first list
    EXPECT_EQ(scene.m_Sounds[0].created, 0);
    EXPECT_EQ(Logged("volume"), std::vector<std::string>({"volume wind.wav 40", "volume wind.wav 90"}));
    decor.Update(&manager, 0);
    EXPECT_TRUE(Logged("play").empty());
    scene.Update(&manager, 0);
    EXPECT_EQ(Logged("play").size(), 1u);

    manager.playing.clear();
    scene.Stop(&manager);
    EXPECT_TRUE(Logged("destroy").empty()); // not the scene's to destroy
    decor.Update(&manager, 10);
    EXPECT_EQ(Logged("play").size(), 2u); // the decor's list drives it again
    decor.Stop(&manager);
    EXPECT_EQ(Logged("destroy"), std::vector<std::string>({"destroy wind.wav"}));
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
    second.Update(&manager, 0);
    EXPECT_EQ(Logged("play").size(), 1u);
    second.Stop(&manager);
    EXPECT_TRUE(AmbianceUsers().empty());
}
} // namespace
