#pragma once
// A process-wide book of the items alive in the program: each item's name and
// kind, a life-cycle state with the state before it, the generation in which
// it was recorded and a changed flag. Every item records itself when it is
// constructed and is taken out again when it is deleted, so that the book
// never names a dead item and an item built later at the same address gets a
// record of its own. Main thread only.
#include "host/Types.h"

#include <string>
#include <vector>

class CItem;

// States; a state filter of kResourceStateAll matches every state.
enum : i32
{
    kResourceUnknown = 0, // recorded, no state yet
    kResourceCreated = 1,
    kResourceDestroyed = 2,
    kResourcePreRefreshed = 3,
    kResourceRefreshed = 4,
    kResourceDeleted = 5,
    kResourceInstable = 6,
    kResourceStateAll = 7,
};

struct ResourceState
{
    CItem* item = nullptr; // not owned
    std::string name;      // when recorded, or when last set to Created
    i32 kind = 0;
    i32 state = kResourceUnknown;
    i32 previousState = kResourceUnknown;
    u32 generation = 0;
    u8 changed = 0;
};

class CResourceRegistry
{
public:
    // Nothing for a null item or one already recorded.
    static void Register(CItem* item);
    // Takes the item's record out; nothing when it has none. The collect
    // operations' pointers to that record are no longer valid.
    static void Unregister(CItem* item);
    // False when the item is not recorded. State 1 takes the name again.
    static bool SetState(CItem* item, i32 state);
    static void NewGeneration();
    static void ClearChanged(i32 state, i32 kind);
    // Append pointers to the matching records, in address order; return the
    // vector's size afterwards.
    static u32 Collect(std::vector<ResourceState*>& out, i32 state, i32 kind);
    static u32 CollectChanged(std::vector<ResourceState*>& out, i32 kind);
    static u32 CollectUnchanged(std::vector<ResourceState*>& out, i32 kind);
    static u32 CollectSince(std::vector<ResourceState*>& out, u32 generation, i32 kind);
    static const char* GetStateName(i32 state);

    static u32 GetGeneration();
    static const ResourceState* Find(const CItem* item);
    // Forgets every record and sets the generation back to 0. For tests.
    static void Reset();
};
