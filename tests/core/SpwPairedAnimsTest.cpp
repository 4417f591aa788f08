#include "core/SpwPairedAnims.h"
#include "core/CoreTestUtil.h"
#include "core/Level.h"
#include "core/Random.h"

namespace
{
// A sprite world of the group "ab" with member `member`, layer 0, with the
// animations named.
std::unique_ptr<TestSpwItem> World(const char* name, char member, std::vector<std::string> anims,
                                   bool paired = true)
{
    auto world = std::make_unique<TestSpwItem>(name);
    world->m_SpriteFiles[0] = std::string("spw\\ab_") + member + "_guard.spw";
    world->m_SpriteFiles[1] = "spw\\zz_q_other.spw";
    world->m_PairedAnims = paired ? 1 : 0;
    for (const std::string& anim : anims)
        world->m_Animations[anim].name = anim;
    return world;
}

void Play(TestSpwItem& world, const char* anim)
{
    world.m_CurrentAnim = world.FindAnimation(anim);
}
} // namespace

class SpwPairedAnimsTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        SpwAnimClear();
        SeedEngineRandom(1);
        core = new CCore;
        CCore::SetInstance(core);
        scene = new TestScene();
        SetCurrentDecor(*core, scene);

        x = World("X", '1', {"idle", "wave"});
        partner = World("M", 'm', {"bow", "idle"});
        transitions = std::make_unique<SpwTransitionList>();
        transitions->items.push_back(SpwTransition{"m_bow", "idle", 100, 0, -1});
        x->m_Transitions = transitions.get();
        Play(*x, "idle");
        Play(*partner, "idle");
        scene->m_SpriteWorlds = {x.get(), partner.get()};
    }
    void TearDown() override
    {
        SpwAnimClear();
        CoreTest::TearDown();
    }

    CCore* core = nullptr;
    TestScene* scene = nullptr;
    std::unique_ptr<TestSpwItem> x;
    std::unique_ptr<TestSpwItem> partner;
    std::unique_ptr<SpwTransitionList> transitions;
};

TEST_F(SpwPairedAnimsTest, AFiredTransitionStartsThePartnerAndItsEndReturnsIt)
{
    ASSERT_TRUE(SpwAnimPickRandom(x.get(), 1000));
    EXPECT_EQ(partner->calls, (std::vector<std::string>{"reset", "play bow -1 1"}));
    ASSERT_EQ(SpwPairedAnims().count("abmbow"), 1u);
    EXPECT_EQ(SpwPairedAnims()["abmbow"].returnAnim, "idle");
    EXPECT_EQ(transitions->items[0].start, 1000);
    EXPECT_TRUE(SpwAnimMayUpdate(partner.get()));

    // The partner's bow ends: it plays what X was playing, and X's transition
    // waits its delay again from now.
    partner->calls.clear();
    EXPECT_TRUE(SpwAnimStart(partner.get(), 1700));
    EXPECT_EQ(partner->calls, (std::vector<std::string>{"reset", "play idle -1 0"}));
    EXPECT_EQ(transitions->items[0].start, 1700);
    EXPECT_TRUE(SpwPairedAnims().empty());
    EXPECT_FALSE(SpwAnimStart(partner.get(), 1800)); // nothing pending any more
}

TEST_F(SpwPairedAnimsTest, ItemsOutsidePairedAnimationsAreNeverHeld)
{
    auto loner = World("L", 'm', {"bow"}, false);
    Play(*loner, "bow");
    SpwPairedAnims()["abmbow"] = SpwPairedEntry{nullptr, "bow"};
    EXPECT_TRUE(SpwAnimMayUpdate(loner.get()));
    EXPECT_TRUE(SpwAnimStart(loner.get(), 5));
    EXPECT_TRUE(loner->calls.empty());
    EXPECT_EQ(SpwPairedAnims().size(), 1u);
}

TEST_F(SpwPairedAnimsTest, ATargetOfTheSameNameHoldsThePartnerWhileTheEntryLasts)
{
    transitions->items[0].target = "m?idle"; // the second character is never read
    ASSERT_TRUE(SpwAnimPickRandom(x.get(), 10));
    EXPECT_EQ(partner->calls, (std::vector<std::string>{"reset", "play idle -1 1"}));
    EXPECT_FALSE(SpwAnimMayUpdate(partner.get()));
    EXPECT_TRUE(SpwAnimMayUpdate(x.get()));
    SpwAnimClear();
    EXPECT_TRUE(SpwAnimMayUpdate(partner.get()));
}

TEST_F(SpwPairedAnimsTest, AnAbsentPartnerFiresNothingAndKeepsTheStart)
{
    transitions->items[0].target = "q_bow"; // no member q in the scene
    EXPECT_FALSE(SpwAnimPickRandom(x.get(), 300));
    EXPECT_EQ(transitions->items[0].start, 300);
    EXPECT_FALSE(SpwAnimPickRandom(x.get(), 900));
    EXPECT_EQ(transitions->items[0].start, 300);
    EXPECT_TRUE(SpwPairedAnims().empty());

    // A member without the animation is no partner either; nor is one of
    // another group, whatever its member character.
    transitions->items[0].target = "m_dance";
    EXPECT_FALSE(SpwAnimPickRandom(x.get(), 950));
    auto stranger = World("S", 'm', {"bow"});
    stranger->m_SpriteFiles[0] = "cd_m_x.spw";
    scene->m_SpriteWorlds = {x.get(), stranger.get()};
    transitions->items[0].target = "m_bow";
    EXPECT_FALSE(SpwAnimPickRandom(x.get(), 960));
    EXPECT_TRUE(stranger->calls.empty());
}

TEST_F(SpwPairedAnimsTest, TransitionsWaitTheirDelayAndOnlyTheirOwnAnimation)
{
    transitions->items[0] = SpwTransition{"m_bow", "idle", 100, 500, -1};
    transitions->items.push_back(SpwTransition{"m_bow", "wave", 100, 0, -1});
    EXPECT_FALSE(SpwAnimPickRandom(x.get(), 0xFFFFFF00u)); // the wait begins
    EXPECT_EQ(transitions->items[1].start, -1);            // not the current animation
    EXPECT_FALSE(SpwAnimPickRandom(x.get(), 0xFFFFFF00u + 499));
    // The difference is taken unsigned, across the clock's wrap.
    EXPECT_TRUE(SpwAnimPickRandom(x.get(), 0xFFFFFF00u + 500));

    // Probability 0 passes only a draw of 0, which the seeded generator
    // gives at no early call.
    SpwAnimClear();
    transitions->items[0] = SpwTransition{"m_bow", "idle", 0, 0, -1};
    SeedEngineRandom(7);
    int fired = 0;
    for (int i = 0; i < 20; ++i)
        fired += SpwAnimPickRandom(x.get(), 10) ? 1 : 0;
    EXPECT_LT(fired, 3);
}

TEST_F(SpwPairedAnimsTest, EntriesGoWithTheTransitionsTheyPointInto)
{
    ASSERT_TRUE(SpwAnimPickRandom(x.get(), 10));
    SpwTransitionList other;
    other.items.push_back(SpwTransition{"m_bow", "idle", 100, 0, -1});
    SpwPairedAnims()["ab1wave"] = SpwPairedEntry{&other.items[0], "idle"};
    x->m_Transitions = nullptr;
    transitions.reset(); // the sprite world's data is freed with its scene
    EXPECT_EQ(SpwPairedAnims().count("abmbow"), 0u);
    EXPECT_EQ(SpwPairedAnims().count("ab1wave"), 1u);
    // The partner's end finds nothing to return to and writes nowhere.
    Play(*partner, "bow");
    EXPECT_FALSE(SpwAnimStart(partner.get(), 20));
}

TEST(SpwSplitTest, TheLayerChoosesTheFileThatNamesTheEntity)
{
    TestSpwItem world("W");
    world.m_SpriteFiles[0] = "Spw\\Sub/abXq_rest.SPW";
    world.m_SpriteFiles[1] = "cd";
    std::string prefix;
    std::string suffix;
    SplitSpriteFileName(&world, prefix, suffix);
    EXPECT_EQ(prefix, "ab");
    EXPECT_EQ(suffix, "q");
    world.m_Layer = 1;
    SplitSpriteFileName(&world, prefix, suffix);
    EXPECT_EQ(prefix, "cd");
    EXPECT_EQ(suffix, "");
}
