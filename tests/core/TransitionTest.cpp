#include "DisplayCoreTest.h"

#include "core/Transition.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr u32 kWhite565 = 0xFFFF;
constexpr u32 kRed565 = 0xF800;
constexpr u32 kBlue565 = 0x001F;

class TransitionTest : public DisplayCoreTest
{
protected:
    void SetUp() override
    {
        DisplayCoreTest::SetUp();
        MakeScreen(4, 2, kPixelFormatR5G6B5);
    }
    // One frame: the content is drawn, then the transition is updated and
    // drawn over it.
    bool Frame(CTransition& t, u32 timeMs, u32 content)
    {
        Paint(BackSurface, content);
        t.Update(timeMs);
        return t.Draw();
    }
    static void SetDuration(CTransition& t, i32 ms)
    {
        const i32 params[] = {ms};
        t.SetParams(params, 1);
    }
};

// (d x (256 - f) + s x f) >> 8 for one channel; 5-6-5 green keeps 5 bits
// of precision (its low bit comes out 0).
u32 Mix(u32 s, u32 d, u32 f)
{
    return (d * (256 - f) + s * f) >> 8;
}
u32 Mix565(u32 s, u32 d, u32 f)
{
    const u32 green = ((((d >> 5) & 63) * (256 - f) + ((s >> 5) & 63) * f) >> 9) << 1;
    return Mix(s >> 11, d >> 11, f) << 11 | green << 5 | Mix(s & 31, d & 31, f);
}

TEST_F(TransitionTest, ProgressRunsFromTheFirstUpdateAndTheFramePastTheEndDrawsAtOne)
{
    CTransition t;
    SetDuration(t, 350);
    Paint(BackSurface, kWhite565);
    t.Start();
    EXPECT_EQ(t.m_Running, 0);
    struct Step
    {
        u32 time;
        float progress;
        bool done;
    };
    const Step steps[] = {{5000, 0.0f, false},
                          {5100, 100.0f / 350, false},
                          {5200, 200.0f / 350, false},
                          {5300, 300.0f / 350, false},
                          {5400, 1.0f, true}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.time);
        const bool done = Frame(t, s.time, 0x0000);
        EXPECT_EQ(done, s.done);
        EXPECT_NEAR(t.m_Progress, s.progress, 1e-6);
        if (done)
        {
            EXPECT_EQ(t.m_Progress, 1.0f);
            EXPECT_EQ(t.m_Finished, 1);
            // Exactly the new picture, and the pictures are given back.
            EXPECT_EQ(Pixel(BackSurface), 0x0000u);
            EXPECT_EQ(t.m_Old.surface, nullptr);
            EXPECT_EQ(t.m_New.surface, nullptr);
        }
        else
        {
            const u32 f = static_cast<u32>(std::trunc(static_cast<double>(s.progress) * 255.0));
            EXPECT_EQ(Pixel(BackSurface), Mix565(kWhite565, 0x0000, 255 - f));
        }
    }
}

TEST_F(TransitionTest, APausedTransitionReadsZeroDrawsNothingAndResumesFromItsFirstStart)
{
    CTransition t;
    SetDuration(t, 1000);
    Paint(BackSurface, kWhite565);
    t.Start();
    // Never updated: not running, nothing drawn.
    Paint(BackSurface, 0x1234);
    EXPECT_FALSE(t.Draw());
    EXPECT_EQ(Pixel(BackSurface), 0x1234u);

    t.Update(1000);
    t.SetRunning(false);
    EXPECT_FALSE(Frame(t, 1200, 0x1234));
    EXPECT_EQ(t.m_Progress, 0.0f);
    EXPECT_EQ(Pixel(BackSurface), 0x1234u);

    t.SetRunning(true);
    t.Update(1300);
    EXPECT_NEAR(t.m_Progress, 0.3f, 1e-6);
}

TEST_F(TransitionTest, AZeroDurationEndsOnItsFirstFrame)
{
    CTransition t;
    SetDuration(t, 0);
    t.Start();
    EXPECT_TRUE(Frame(t, 700, 0x0000));
    EXPECT_EQ(t.m_Progress, 1.0f);
}

TEST_F(TransitionTest, TheFaderHoldsTheFirstFrameDrawnAfterItsStart)
{
    CFader fader;
    SetDuration(fader, 300);
    Paint(BackSurface, kWhite565);
    fader.Start();
    EXPECT_EQ(fader.m_Progress, 0.0f);

    EXPECT_FALSE(Frame(fader, 0, kRed565));
    EXPECT_EQ(fader.m_CaptureCount, 1u);
    EXPECT_EQ(Pixel(BackSurface), Mix565(kRed565, kWhite565, 0));
    // Later frames differ; the fader still blends towards the first one, and
    // always from the untouched old picture.
    EXPECT_FALSE(Frame(fader, 150, kBlue565));
    const u32 f = static_cast<u32>(std::trunc(0.5 * 255.0));
    EXPECT_EQ(Pixel(BackSurface), Mix565(kRed565, kWhite565, f));
    EXPECT_EQ(Pixel(fader.m_Old), kWhite565);
    EXPECT_TRUE(Frame(fader, 400, kBlue565));
    EXPECT_EQ(Pixel(BackSurface), kRed565);
    EXPECT_EQ(fader.m_OldCopy.surface, nullptr);
}

TEST_F(TransitionTest, FadeToBlackTellsItsScriptOnceBlackIsReached)
{
    struct Case
    {
        const char* name;
        std::vector<i32> params;
        bool posts;
    };
    for (const Case& c : {Case{"WithAHandle", {700, 42}, true}, Case{"TheGamesOneValue", {700}, false}})
    {
        SCOPED_TRACE(c.name);
        core->m_ScriptManager.m_ActionQueue.clear();
        CFadeToBlack fade;
        fade.SetParams(c.params.data(), static_cast<u32>(c.params.size()));
        EXPECT_EQ(fade.m_Duration, 700u);
        Paint(BackSurface, kWhite565);
        fade.Start();
        EXPECT_FALSE(Frame(fade, 0, kRed565));
        EXPECT_FALSE(Frame(fade, 350, kRed565));
        EXPECT_TRUE(core->m_ScriptManager.m_ActionQueue.empty());
        // Halfway the old picture is darkened, whatever was drawn since.
        EXPECT_EQ(Pixel(BackSurface), Mix565(kWhite565, 0, 255 - 127));
        EXPECT_TRUE(Frame(fade, 800, kRed565));
        EXPECT_EQ(Pixel(BackSurface), 0u);
        const auto& queue = core->m_ScriptManager.m_ActionQueue;
        if (!c.posts)
        {
            EXPECT_TRUE(queue.empty());
            continue;
        }
        ASSERT_EQ(queue.size(), 1u);
        EXPECT_EQ(queue[0].handle, 42);
        EXPECT_EQ(queue[0].itemName, "Fader");
        EXPECT_EQ(queue[0].actionName, "Black");
        EXPECT_EQ(queue[0].value1, 0);
        EXPECT_EQ(queue[0].value2, 0);
    }
}

// The game's choice in small: 1 gives a fader of 300 ms; slot 30 keeps the
// object until the next slot 29, as the game does.
class TransitionCore : public CCore
{
public:
    CTransition* CreateTransition(i32 number) override
    {
        made.reset();
        if (number == 1)
        {
            made = std::make_unique<CFader>();
            const i32 params[] = {300};
            made->SetParams(params, 1);
        }
        return made.get();
    }
    void ReleaseTransition(CTransition* transition) override { released.push_back(transition); }
    std::unique_ptr<CTransition> made;
    std::vector<CTransition*> released;
};

class CoreTransitionTest : public TransitionTest
{
protected:
    CCore* NewCore() override { return new TransitionCore(); }
};

TEST_F(CoreTransitionTest, TheCoreRunsItsCurrentTransitionToItsEnd)
{
    auto* game = static_cast<TransitionCore*>(core);

    EXPECT_TRUE(game->SetStateTransition(false)); // nothing current: nothing changes
    game->StartTransition(20);                    // a number the game does not know
    EXPECT_FALSE(game->IsTransitionRunning());
    EXPECT_EQ(game->UpdateTransition(), 0);

    Paint(BackSurface, kWhite565);
    host.system.counter = 10'000'000; // 10 s
    game->StartTransition(1);
    ASSERT_TRUE(game->IsTransitionRunning());
    CTransition* fader = game->m_Transition;
    EXPECT_EQ(fader->m_Finished, 0);
    for (int frame = 0; frame < 3; ++frame)
    {
        Paint(BackSurface, kRed565);
        host.system.counter += 100'000;
        EXPECT_EQ(game->UpdateTransition(), 0);
        EXPECT_TRUE(game->IsTransitionRunning()) << frame;
    }
    // Paused: the clock does not run, the transition stays.
    EXPECT_TRUE(game->SetStateTransition(false));
    host.system.counter += 1'000'000;
    game->UpdateTransition();
    EXPECT_EQ(fader->m_Progress, 0.0f);
    EXPECT_TRUE(game->SetStateTransition(true));
    game->UpdateTransition();
    EXPECT_FALSE(game->IsTransitionRunning());
    EXPECT_EQ(game->released, std::vector<CTransition*>{fader});
    EXPECT_EQ(fader->m_Finished, 1);
    EXPECT_EQ(Pixel(BackSurface), kRed565);
}

TEST_F(TransitionTest, PaddedPicturesBlendRowByRow)
{
    // Surfaces three pixels wider than the screen: each row of the old
    // picture blends into the same row of the new one.
    display.pitchPadding = 3;
    MakeScreen(4, 3, kPixelFormatR5G6B5);
    CTransition t;
    Access(BackSurface, [](u8* p, u32) { p[0] = 0xFF, p[1] = 0xFF; });
    t.Start();
    Paint(BackSurface, 0);
    t.Update(0);
    t.Update(500);
    EXPECT_FALSE(t.Draw());
    for (i32 y = 0; y < 3; ++y)
        for (i32 x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(BackSurface, x, y), 0x7BCFu) << x << "," << y;
}

struct FormatCase
{
    const char* name;
    u32 format;
    u32 white;   // the old picture
    u32 halfway; // shown at progress 0.5 over a black frame
};

class TransitionFormatTest : public DisplayCoreTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(TransitionFormatTest, TheGreenMaskChoosesTheBlend)
{
    const FormatCase& c = GetParam();
    MakeScreen(4, 2, c.format);
    CTransition t;
    Paint(BackSurface, c.white);
    t.Start();
    Paint(BackSurface, 0);
    t.Update(0);
    t.Update(500);
    EXPECT_FALSE(t.Draw());
    EXPECT_EQ(Pixel(BackSurface, 3, 1), c.halfway);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TransitionFormatTest,
    ::testing::Values(FormatCase{"R5G5B5", kPixelFormatR5G5B5, 0x7FFF, 0x3DEF},
                      FormatCase{"R5G6B5", kPixelFormatR5G6B5, 0xFFFF, 0x7BCF},
                      FormatCase{"X8R8G8B8", kPixelFormatX8R8G8B8, 0x00FFFFFF, 0x007F7F7F},
                      // Four green bits: no routine, the new picture as drawn.
                      FormatCase{"A4R4G4B4Unblended", kPixelFormatA4R4G4B4, 0x0FFF, 0},
                      // Eight green bits in three-byte pixels: no routine either.
                      FormatCase{"R8G8B8Unblended", kPixelFormatR8G8B8, 0xFFFFFF, 0}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
