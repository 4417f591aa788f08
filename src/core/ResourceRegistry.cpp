/*
 * Keeps one record per item in a map keyed by the item's address, and answers queries by walking
 * it. Register adds a record stamped with the current generation, SetState moves it through its
 * states and raises its changed flag, and Unregister erases it. The Collect functions share
 * CollectIf and differ just in their test. They hand out pointers into the map, which stay good
 * while other records come and go but end with their own record or a Reset.
 */
#include "core/ResourceRegistry.h"

#include "core/Item.h"

#include <functional>
#include <map>

namespace
{
struct Registry
{
    std::map<const CItem*, ResourceState, std::less<>> records;
    u32 generation = 0;
};

// Built on first use and never destroyed, so that items of static storage
// find it while they are built and destroyed.
Registry& TheRegistry()
{
    static auto* registry = new Registry();
    return *registry;
}

bool KindMatches(const ResourceState& r, i32 kind)
{
    return kind == kItemKindAll || r.kind == kind;
}

bool StateMatches(const ResourceState& r, i32 state)
{
    return state == kResourceStateAll || r.state == state;
}

template <typename Test> u32 CollectIf(std::vector<ResourceState*>& out, Test test)
{
    // The vector is not cleared first, so the returned size also counts entries the caller already
    // had in it.
    for (auto& [item, record] : TheRegistry().records)
        if (test(record))
            out.push_back(&record);
    return static_cast<u32>(out.size());
}
} // namespace

void CResourceRegistry::Register(CItem* item)
{
    if (!item)
        return;
    ResourceState record;
    record.item = item;
    // The name is a copy: a later rename of the item does not show here until its state is set to
    // Created.
    record.name = item->GetName();
    record.kind = item->GetKind();
    record.generation = TheRegistry().generation;
    // emplace leaves an existing record as it is, so registering twice keeps the first state and
    // generation.
    TheRegistry().records.emplace(item, std::move(record));
}

void CResourceRegistry::Unregister(CItem* item)
{
    TheRegistry().records.erase(item);
}

bool CResourceRegistry::SetState(CItem* item, i32 state)
{
    auto it = TheRegistry().records.find(item);
    if (it == TheRegistry().records.end())
        return false;
    ResourceState& r = it->second;
    if (state == kResourceCreated)
        r.name = item->GetName();
    // Saved before the state is overwritten. Setting the same state again makes both equal and
    // still counts as a change.
    r.previousState = r.state;
    r.state = state;
    r.changed = 1;
    return true;
}

void CResourceRegistry::NewGeneration()
{
    // Existing records keep the generation they were registered in. An item recorded in generation
    // 0 is no longer found by CollectSince from 1 after this call.
    ++TheRegistry().generation;
    for (auto& [item, record] : TheRegistry().records)
        record.changed = 0;
}

void CResourceRegistry::ClearChanged(i32 state, i32 kind)
{
    for (auto& [item, record] : TheRegistry().records)
        if (StateMatches(record, state) && KindMatches(record, kind))
            record.changed = 0;
}

u32 CResourceRegistry::Collect(std::vector<ResourceState*>& out, i32 state, i32 kind)
{
    return CollectIf(out,
                     [&](const ResourceState& r) { return StateMatches(r, state) && KindMatches(r, kind); });
}

u32 CResourceRegistry::CollectChanged(std::vector<ResourceState*>& out, i32 kind)
{
    return CollectIf(out, [&](const ResourceState& r) { return r.changed && KindMatches(r, kind); });
}

u32 CResourceRegistry::CollectUnchanged(std::vector<ResourceState*>& out, i32 kind)
{
    // Includes items that were registered but never given a state, since their flag starts at 0.
    return CollectIf(out, [&](const ResourceState& r) { return !r.changed && KindMatches(r, kind); });
}

u32 CResourceRegistry::CollectSince(std::vector<ResourceState*>& out, u32 generation, i32 kind)
{
    return CollectIf(out, [&](const ResourceState& r)
                     { return r.generation >= generation && KindMatches(r, kind); });
}

const char* CResourceRegistry::GetStateName(i32 state)
{
    switch (state)
    {
    case kResourceCreated:
        return "Created";
    case kResourceDestroyed:
        return "Destroyed";
    case kResourcePreRefreshed:
        return "PreRefreshed";
    case kResourceRefreshed:
        return "Refreshed";
    case kResourceDeleted:
        return "Deleted";
    case kResourceInstable:
        return "Instable";
    default:
        return "Unknown state";
    }
}

u32 CResourceRegistry::GetGeneration()
{
    return TheRegistry().generation;
}

const ResourceState* CResourceRegistry::Find(const CItem* item)
{
    auto it = TheRegistry().records.find(item);
    return it == TheRegistry().records.end() ? nullptr : &it->second;
}

void CResourceRegistry::Reset()
{
    TheRegistry().records.clear();
    TheRegistry().generation = 0;
}
