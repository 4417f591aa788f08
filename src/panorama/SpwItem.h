#pragma once
// The sprite-world item (kind 11), as far as the scenes of the engine core
// list and find it by name and the paired animations drive it. Its sprites,
// animations and drawing belong to the panorama library.
#include "core/Item.h"
#include "core/SpwPairedAnims.h"

#include <map>
#include <string>

// An animation of a sprite world, as the paired animations see it.
struct SpwAnimation
{
    std::string name;
};

class CSpwItem : public CItem
{
public:
    // Starts the named animation keeping the animation time.
    virtual bool PlayAnimNoTimeReset(const char* anim, i32 mode, i32 flag) = 0;
    // Stops the current animation without notifying the script.
    virtual void ResetAnim() = 0;

    // Null when the item has no animation of that name.
    SpwAnimation* FindAnimation(const char* name)
    {
        auto found = m_Animations.find(name ? name : "");
        return found == m_Animations.end() ? nullptr : &found->second;
    }

    // 0: painted into the panorama faces; 1: over the screen. It also
    // chooses which of the two sprite files names the sprite world.
    u32 m_Layer = 0;
    std::string m_SpriteFiles[2];
    u8 m_PairedAnims = 0;                       // takes part in paired animations
    SpwTransitionList* m_Transitions = nullptr; // owned by the sprite world's data
    std::map<std::string, SpwAnimation> m_Animations;
    SpwAnimation* m_CurrentAnim = nullptr; // one of m_Animations, or none

protected:
    CSpwItem() : CItem(kItemSpw) {}
};

// The first two characters of the name part of the item's sprite file (the
// one its layer chooses) and its fourth character: the group and the member
// of the item's entity id. Shorter names give what they have.
inline void SplitSpriteFileName(CSpwItem* item, std::string& prefix, std::string& suffix)
{
    const std::string& path = item->m_SpriteFiles[item->m_Layer ? 1 : 0];
    const std::size_t cut = path.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    prefix = name.substr(0, 2);
    suffix = name.size() > 3 ? name.substr(3, 1) : std::string();
}
