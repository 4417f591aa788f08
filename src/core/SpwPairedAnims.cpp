/*
 * Lets one sprite world's random transition drive a partner and brings that partner back
 * afterwards. SpwAnimPickRandom chooses a transition, starts the partner and files the way back in
 * the process-wide table under the partner's id and new animation; SpwAnimStart later finds the
 * entry under that same key, removes it and plays the return. SpwAnimMayUpdate only looks. The
 * entries hold bare pointers into a SpwTransitionList, so its destructor must sweep the table.
 */
#include "core/SpwPairedAnims.h"

#include "core/Core.h"
#include "core/Random.h"
#include "core/Scene.h"
#include "panorama/SpwItem.h"

#include <vector>

namespace
{
std::string EntityId(CSpwItem* item)
{
    std::string prefix;
    std::string suffix;
    SplitSpriteFileName(item, prefix, suffix);
    return prefix + suffix;
}

// The animation a target names: from its third character on.
std::string TargetAnim(const std::string& target)
{
    return target.size() > 2 ? target.substr(2) : std::string();
}
} // namespace

std::map<std::string, SpwPairedEntry>& SpwPairedAnims()
{
    static std::map<std::string, SpwPairedEntry> table;
    return table;
}

SpwTransitionList::~SpwTransitionList()
{
    auto& table = SpwPairedAnims();
    for (auto it = table.begin(); it != table.end();)
    {
        bool ours = false;
        for (const SpwTransition& transition : items)
            ours = ours || it->second.transition == &transition;
        // erase hands back the next iterator; stepping on from an erased one would be invalid.
        it = ours ? table.erase(it) : std::next(it);
    }
}

bool SpwAnimMayUpdate(CSpwItem* item)
{
    if (!item->m_PairedAnims || !item->m_CurrentAnim)
        return true;
    const std::string& current = item->m_CurrentAnim->name;
    auto found = SpwPairedAnims().find(EntityId(item) + current);
    return found == SpwPairedAnims().end() || found->second.returnAnim != current;
}

bool SpwAnimPickRandom(CSpwItem* item, u32 timeMs)
{
    if (!item->m_Transitions || item->m_Transitions->items.empty() || !item->m_CurrentAnim)
        return false;
    const std::string current = item->m_CurrentAnim->name;
    std::vector<SpwTransition*> candidates;
    for (SpwTransition& transition : item->m_Transitions->items)
    {
        if (transition.from != current)
            continue;
        // The wait begins at the first try made during this animation and stands until
        // SpwAnimStart moves it.
        if (transition.start == -1)
            transition.start = static_cast<i32>(timeMs);
        // Unsigned subtraction keeps the elapsed time right when the clock wraps. The remainder is
        // at most 100, so a probability of 100 passes whatever is drawn.
        if (timeMs - static_cast<u32>(transition.start) >= transition.delay &&
            EngineRandom() % 101 <= transition.probability)
            candidates.push_back(&transition);
    }
    if (candidates.empty())
        return false;
    SpwTransition* chosen = candidates[static_cast<u32>(EngineRandom()) % candidates.size()];
    if (chosen->target.empty())
        return false;

    std::string group;
    std::string member;
    SplitSpriteFileName(item, group, member);
    const std::string partnerMember(1, chosen->target[0]);
    const std::string anim = TargetAnim(chosen->target);
    CScene* scene = CCore::GetInstance()->GetCurScenePtr();
    if (!scene)
        return false;
    CSpwItem* partner = nullptr;
    for (CSpwItem* world : scene->m_SpriteWorlds)
    {
        if (!world)
            continue;
        std::string worldGroup;
        std::string worldMember;
        SplitSpriteFileName(world, worldGroup, worldMember);
        if (worldGroup == group && worldMember == partnerMember && world->FindAnimation(anim.c_str()))
        {
            partner = world;
            break;
        }
    }
    if (!partner)
        return false;
    // Must equal the key SpwAnimStart builds for the partner: with group AB and target b_walk it
    // is ABbwalk. A second firing on the same key replaces the entry.
    SpwPairedAnims()[group + partnerMember + anim] = SpwPairedEntry{chosen, current};
    partner->ResetAnim();
    partner->PlayAnimNoTimeReset(anim.c_str(), -1, 1);
    return true;
}

bool SpwAnimStart(CSpwItem* item, u32 timeMs)
{
    if (!item->m_PairedAnims)
        return true;
    if (!item->m_CurrentAnim)
        return false;
    auto found = SpwPairedAnims().find(EntityId(item) + item->m_CurrentAnim->name);
    if (found == SpwPairedAnims().end())
        return false;
    // Copied first, since the erase destroys the entry it refers to.
    const SpwPairedEntry entry = found->second;
    SpwPairedAnims().erase(found);
    // The delay counts afresh from the return.
    if (entry.transition)
        entry.transition->start = static_cast<i32>(timeMs);
    item->ResetAnim();
    item->PlayAnimNoTimeReset(entry.returnAnim.c_str(), -1, 0);
    return true;
}

void SpwAnimClear()
{
    SpwPairedAnims().clear();
}
