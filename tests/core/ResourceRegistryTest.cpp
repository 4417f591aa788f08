/*
 * Checks the process-wide record of live items: when a record appears and goes, what a state
 * change stores, and how the collecting calls filter. Test items enter the registry as they are
 * built and leave it as they are destroyed, so scopes and destructor calls drive much of the
 * tests. The fixture empties the registry around each test, which the exact counts depend on.
 */
#include "core/ResourceRegistry.h"
#include "core/CoreTestUtil.h"

#include <new>

namespace
{
class ResourceRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { CResourceRegistry::Reset(); }
    void TearDown() override { CResourceRegistry::Reset(); }
    static u32 CountAll()
    {
        // A fresh vector each time, because Collect appends and its result counts what the vector
        // already held.
        std::vector<ResourceState*> out;
        return CResourceRegistry::Collect(out, kResourceStateAll, kItemKindAll);
    }
};

TEST_F(ResourceRegistryTest, EveryItemIsRecordedWhileItLives)
{
    {
        TestItem a(nullptr, kItemZone);
        TestItem b(nullptr, kItemSpw);
        EXPECT_EQ(CountAll(), 2u);
        const ResourceState* r = CResourceRegistry::Find(&a);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->item, &a);
        EXPECT_EQ(r->kind, kItemZone);
        EXPECT_EQ(r->state, kResourceUnknown);
        EXPECT_EQ(r->previousState, kResourceUnknown);
        EXPECT_EQ(r->changed, 0);
        CResourceRegistry::Register(&a); // already recorded: nothing changes
        CResourceRegistry::Register(nullptr);
        EXPECT_EQ(CountAll(), 2u);
    }
    EXPECT_EQ(CountAll(), 0u);
}

TEST_F(ResourceRegistryTest, AnItemBuiltWhereAnotherDiedGetsItsOwnRecord)
{
    // Both items are built in this buffer to force the same address. Records are found by address,
    // so one left by the first item would answer for the second with its old kind, name and state.
    alignas(TestItem) unsigned char storage[sizeof(TestItem)];
    auto* first = new (storage) TestItem(nullptr, kItemZone);
    first->m_Name = "Zone";
    CResourceRegistry::SetState(first, kResourceCreated);
    // Placement new needs the destructor called by hand; this is also what takes the first record
    // out.
    first->~TestItem();
    auto* second = new (storage) TestItem(nullptr, kItemTga);
    const ResourceState* r = CResourceRegistry::Find(second);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, kItemTga);
    EXPECT_EQ(r->name, "");
    EXPECT_EQ(r->state, kResourceUnknown);
    second->~TestItem();
}

TEST_F(ResourceRegistryTest, StatesAndGenerations)
{
    TestItem outsider;
    // Taken out by hand, so the item is alive but unrecorded: SetState must refuse it, and the
    // counts below cover only a and b.
    CResourceRegistry::Unregister(&outsider);
    EXPECT_FALSE(CResourceRegistry::SetState(&outsider, kResourceCreated));

    TestItem a(nullptr, kItemZone);
    TestItem b(nullptr, kItemSpw);
    a.m_Name = "Late name";
    ASSERT_TRUE(CResourceRegistry::SetState(&a, kResourceCreated)); // the name is taken again
    ASSERT_TRUE(CResourceRegistry::SetState(&a, kResourceRefreshed));
    const ResourceState* r = CResourceRegistry::Find(&a);
    EXPECT_EQ(r->name, "Late name");
    EXPECT_EQ(r->state, kResourceRefreshed);
    EXPECT_EQ(r->previousState, kResourceCreated);
    EXPECT_EQ(r->changed, 1);

    std::vector<ResourceState*> out;
    EXPECT_EQ(CResourceRegistry::CollectChanged(out, kItemKindAll), 1u);
    // The vector still holds a from the call before; b is added, and the result is the total of 2.
    EXPECT_EQ(CResourceRegistry::CollectUnchanged(out, kItemKindAll), 2u); // appends
    out.clear();
    EXPECT_EQ(CResourceRegistry::Collect(out, kResourceUnknown, kItemKindAll), 1u);
    EXPECT_EQ(out[0]->item, &b);
    out.clear();
    EXPECT_EQ(CResourceRegistry::Collect(out, kResourceStateAll, kItemSpw), 1u);
    out.clear();
    // The state fits a but the kind does not, and both must match for the mark to be cleared.
    CResourceRegistry::ClearChanged(kResourceRefreshed, kItemSpw); // filters do not match a
    EXPECT_EQ(CResourceRegistry::CollectChanged(out, kItemZone), 1u);
    out.clear();
    CResourceRegistry::ClearChanged(kResourceStateAll, kItemZone);
    EXPECT_EQ(CResourceRegistry::CollectChanged(out, kItemKindAll), 0u);

    CResourceRegistry::SetState(&b, kResourceDestroyed);
    CResourceRegistry::NewGeneration();
    EXPECT_EQ(CResourceRegistry::GetGeneration(), 1u);
    // b changed state just before, yet a new generation starts with nothing marked as changed.
    EXPECT_EQ(CResourceRegistry::CollectChanged(out, kItemKindAll), 0u);
    TestItem c(nullptr, kItemText);
    // The bound is inclusive: c was recorded in generation 1, a and b in generation 0, so 1 finds
    // c alone and 0 finds all three.
    EXPECT_EQ(CResourceRegistry::CollectSince(out, 1, kItemKindAll), 1u);
    EXPECT_EQ(out[0]->item, &c);
    out.clear();
    EXPECT_EQ(CResourceRegistry::CollectSince(out, 0, kItemKindAll), 3u);
}

TEST_F(ResourceRegistryTest, StateNames)
{
    const char* names[] = {"Unknown state", "Created", "Destroyed", "PreRefreshed",
                           "Refreshed",     "Deleted", "Instable",  "Unknown state"};
    // Runs one past each end of the named states 1 to 6; 0 and 7 share the fallback text, as does
    // the negative value below.
    for (i32 state = 0; state <= 7; ++state)
        EXPECT_STREQ(CResourceRegistry::GetStateName(state), names[state]) << state;
    EXPECT_STREQ(CResourceRegistry::GetStateName(-1), "Unknown state");
}
} // namespace
