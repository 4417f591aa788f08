/*
 * Exercises CItem through small test doubles, then the static table that maps an item kind to its
 * load, create and destroy callbacks. The item tests build objects on the stack and read their
 * fields straight after each call, so they pin the stored state as well as the getters. The
 * notification test runs on CoreTest because the queue it reads belongs to the core's script
 * manager. The loader tests share the static table and g_Calls, so their fixture must empty both
 * before a test starts.
 */
#include "core/CoreTestUtil.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"

namespace
{
// Overrides the getter and leaves the width field alone, so a maximum width of 99 can come only
// from the virtual call.
class WideItem : public TestItem
{
public:
    float GetWidth() override { return 99.0f; }
};

TEST(Item, ConstructedWithItsDefaults)
{
    TestItem item(nullptr, kItemZone);
    EXPECT_EQ(item.m_LastUpdate, 0xFFFFFFFFu);
    EXPECT_EQ(item.m_Elapsed, 0u);
    EXPECT_EQ(item.m_Visible, 1);
    EXPECT_EQ(item.m_Enabled, 1);
    EXPECT_EQ(item.m_Notify, 0);
    EXPECT_EQ(item.GetScript(), -1);
    EXPECT_EQ(item.m_Owner, 0u);
    EXPECT_EQ(item.m_Reserved[0], -1);
    EXPECT_EQ(item.m_Reserved[2], -1);
    EXPECT_EQ(item.GetKind(), kItemZone);
    EXPECT_EQ(item.GetName(), "");
}

TEST(Item, GeometryKeepsTheRectangleInStep)
{
    TestItem item;
    ASSERT_TRUE(item.CreateBase("Zone", 10.0f, 20.0f, 30.0f, 40.0f));
    EXPECT_EQ(item.GetName(), "Zone");
    EXPECT_FLOAT_EQ(item.m_Left, 10.0f);
    // Right is left plus width, 10 + 30 = 40, and bottom is top plus height, 20 + 40 = 60.
    EXPECT_FLOAT_EQ(item.m_Right, 40.0f);
    EXPECT_FLOAT_EQ(item.m_Top, 20.0f);
    EXPECT_FLOAT_EQ(item.m_Bottom, 60.0f);
    EXPECT_EQ(item.m_Target, &BackSurface);
    item.SetPosition(1.0f, 2.0f);
    item.SetSize(5.0f, 6.0f); // left and top stay, right and bottom move
    EXPECT_FLOAT_EQ(item.m_Left, 1.0f);
    EXPECT_FLOAT_EQ(item.m_Top, 2.0f);
    EXPECT_FLOAT_EQ(item.m_Right, 6.0f);
    EXPECT_FLOAT_EQ(item.m_Bottom, 8.0f);
    EXPECT_FLOAT_EQ(item.GetPosX(), 1.0f);
    EXPECT_FLOAT_EQ(item.GetHeight(), 6.0f);
    EXPECT_FLOAT_EQ(item.GetMaxHeight(), 6.0f);

    item.Update(100);
    item.Destroy(); // geometry and times reset; name and rectangle stay
    // Update(100) had stored 100 here; Destroy puts back the value that stands for no update yet.
    EXPECT_EQ(item.m_LastUpdate, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(item.m_X, 0.0f);
    EXPECT_FLOAT_EQ(item.m_Width, 0.0f);
    EXPECT_FLOAT_EQ(item.m_Right, 6.0f);
    EXPECT_EQ(item.GetName(), "Zone");
    EXPECT_TRUE(item.CreateBase(nullptr, 0.0f, 0.0f, 1.0f, 1.0f));
    // A null name is accepted and leaves the earlier name in place.
    EXPECT_EQ(item.GetName(), "Zone");
}

TEST(Item, MaxSizeAsksTheVirtualSize)
{
    WideItem item;
    EXPECT_FLOAT_EQ(item.GetMaxWidth(), 99.0f);
}

TEST(Item, UpdateMeasuresUnsignedElapsedTime)
{
    TestItem item;
    item.Update(1000);
    // The first update has no earlier time to subtract. Plain unsigned arithmetic on the initial
    // 0xFFFFFFFF would give 1001 here instead of 0.
    EXPECT_EQ(item.m_Elapsed, 0u);
    EXPECT_EQ(item.m_LastUpdate, 1000u);
    item.Update(1040);
    EXPECT_EQ(item.m_Elapsed, 40u);
    item.Update(1000);
    // Time going back from 1040 to 1000 wraps modulo 2^32: -40 becomes 0xFFFFFFD8.
    EXPECT_EQ(item.m_Elapsed, 0xFFFFFFD8u);
}

struct HitCase
{
    // Becomes the generated test's name, so it must be unique in the suite and hold only
    // characters valid in an identifier.
    const char* label;
    float x, y;
    bool visible, enabled;
    bool hit;
};

class ItemHitTest : public ::testing::TestWithParam<HitCase>
{
};

TEST_P(ItemHitTest, EdgesAreInside)
{
    const HitCase& c = GetParam();
    TestItem item;
    item.CreateBase("i", 10.0f, 20.0f, 30.0f, 40.0f); // 10..40 by 20..60
    item.SetVisible(c.visible);
    item.SetEnable(c.enabled);
    EXPECT_EQ(item.HitTest(c.x, c.y), c.hit);
}

// The right and bottom borders count as inside: x = 40 hits and 40.001 misses. The last two cases
// reuse the inside point (20, 30), so only the cleared flag can explain the miss.
INSTANTIATE_TEST_SUITE_P(Cases, ItemHitTest,
                         ::testing::Values(HitCase{"Inside", 20, 30, true, true, true},
                                           HitCase{"TopLeftCorner", 10, 20, true, true, true},
                                           HitCase{"RightEdge", 40, 30, true, true, true},
                                           HitCase{"BottomEdge", 20, 60, true, true, true},
                                           HitCase{"BottomRightCorner", 40, 60, true, true, true},
                                           HitCase{"JustRight", 40.001f, 30, true, true, false},
                                           HitCase{"JustAbove", 20, 19.999f, true, true, false},
                                           HitCase{"Invisible", 20, 30, false, true, false},
                                           HitCase{"Disabled", 20, 30, true, false, false}),
                         [](const ::testing::TestParamInfo<HitCase>& info)
                         { return std::string(info.param.label); });

TEST(Item, KindNames)
{
    // Indexed by kind number, so the order matters, and the 21 entries must match the loop's bound
    // of 20.
    const char* names[] = {"Button",    "Button2",  "Flare", "JPEG",   "Keyboard Receiver",
                           "Link Text", "List Box", "Save",  "Scroll", "Slider",
                           "Sprite",    "Spw",      "Text",  "TGA",    "Vertical Slider",
                           "Video",     "View",     "Warp",  "Zone",   "FixedView",
                           "3D"};
    for (int kind = 0; kind <= 20; ++kind)
        EXPECT_STREQ(GetItemKindName(kind), names[kind]) << kind;
    EXPECT_STREQ(GetItemKindName(-1), "Unknown kind");
    EXPECT_STREQ(GetItemKindName(21), "Unknown kind");
}

TEST_F(CoreTest, NotifyScriptQueuesOnlyWithTheFlagSet)
{
    CCore* core = CCore::GetInstance();
    TestItem item("Zone7");
    item.SetScript(3);
    item.NotifyScript("Clic", 1, 2);
    // The flag is clear after construction, so this first call leaves nothing in the queue.
    EXPECT_TRUE(core->m_ScriptManager.m_ActionQueue.empty());
    item.SetNotify(true, 0x1234);
    EXPECT_EQ(item.m_Owner, 0x1234u);
    item.NotifyScript("Clic", 1, 2);
    TestItem unnamed;
    unnamed.SetNotify(true, 0);
    unnamed.NotifyScript("Focus", 0, 0);
    const auto& queue = core->m_ScriptManager.m_ActionQueue;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].handle, 3);
    EXPECT_EQ(queue[0].itemName, "Zone7");
    EXPECT_EQ(queue[0].actionName, "Clic");
    EXPECT_EQ(queue[0].value1, 1);
    EXPECT_EQ(queue[0].value2, 2);
    // Neither a script nor a name is required for queuing: the defaults -1 and "" are passed on as
    // they are.
    EXPECT_EQ(queue[1].handle, -1);
    EXPECT_EQ(queue[1].itemName, "");
}

// ---------------------------------------------------------------- loader registry

std::vector<std::string> g_Calls;

bool LoaderA(u32, void** record)
{
    g_Calls.push_back("loadA");
    *record = nullptr;
    return true;
}
// Differs from LoaderA so that the stored address shows which registration won.
bool LoaderB(u32, void**)
{
    g_Calls.push_back("loadB");
    return true;
}
CItem* CreaterA(void*, CScene*)
{
    return nullptr;
}
// Reads the record as a C string and notes whether a scene came with it, so one log line proves
// both arguments arrived.
void DestroyerA(void* record, CScene* scene)
{
    g_Calls.push_back(std::string("destroyA ") + static_cast<const char*>(record) + (scene ? " scene" : ""));
}

class LoaderTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The table is static and outlives a test; a kind left in it would make a later AddLoader
        // of the same name fail.
        CItem::ClearLoaders();
        g_Calls.clear();
    }
    void TearDown() override
    {
        CItem::ClearLoaders();
        CoreTest::TearDown();
    }
};

TEST_F(LoaderTest, ADuplicateKindIsRefusedAndTheFirstStays)
{
    EXPECT_TRUE(CItem::AddLoader("CWarpItem", &LoaderA, &CreaterA, &DestroyerA, 0x20));
    EXPECT_FALSE(CItem::AddLoader("CWarpItem", &LoaderB, nullptr, nullptr, 0x30));
    EXPECT_EQ(Traced("Erreur( CItem \\ AddLoader ) : Erreur loader item CWarpItem existant !"), 1);
    const ItemLoader* loader = CItem::FindLoader("CWarpItem");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->Loader, &LoaderA);
    EXPECT_EQ(loader->recordSize, 0x20u);
    EXPECT_EQ(CItem::FindLoader("cwarpitem"), nullptr); // case matters
    EXPECT_TRUE(CItem::AddLoader("cwarpitem", &LoaderB, nullptr, nullptr, 0));
}

TEST_F(LoaderTest, DestroyerFindsTheKindsDestroyer)
{
    CItem::AddLoader("CZoneItem", &LoaderA, &CreaterA, &DestroyerA, 0x94);
    CItem::AddLoader("CViewItem", &LoaderA, &CreaterA, nullptr, 0x30);
    TestScene scene;
    char record[] = "rec";
    CItem::Destroyer("CZoneItem", record, &scene);
    EXPECT_EQ(g_Calls, std::vector<std::string>{"destroyA rec scene"});
    // An unregistered kind and a registered kind with a null destroyer give different traces.
    // Neither reaches a callback, so the log still holds one call at the end.
    CItem::Destroyer("CSpwItem", record, &scene);
    EXPECT_EQ(Traced("Erreur( CItem \\ Destroyer ) : Erreur loader item CSpwItem introuvable !"), 1);
    CItem::Destroyer("CViewItem", record, &scene);
    EXPECT_EQ(Traced("Erreur( CItem \\ Destroyer ) : Erreur pointeur destroyer item CViewItem invalide !"),
              1);
    EXPECT_EQ(g_Calls.size(), 1u);
}
} // namespace
