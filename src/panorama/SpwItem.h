#pragma once
// The sprite-world item (kind 11), as far as the scenes of the engine core
// list, sort, paint and find it, carry its animation from scene to scene,
// and the paired animations drive it. Its sprites, animations and drawing
// belong to the panorama library, which implements the operations declared
// here.
#include "core/Item.h"
#include "core/SpwPairedAnims.h"
#include "graphics/Frame.h"

#include <map>
#include <string>

class CDecor;

// An animation of a sprite world, as the paired animations and the scenes
// see it.
struct SpwAnimation
{
    std::string name;
};

class CSpwItem : public CItem
{
public:
    virtual bool PlayAnim(const char* anim, i32 mode, i32 flag) = 0;
    // Starts the named animation keeping the animation time.
    virtual bool PlayAnimNoTimeReset(const char* anim, i32 mode, i32 flag) = 0;
    virtual i32 StopAnim() = 0;
    // Stops the current animation without notifying the script.
    virtual void ResetAnim() = 0;
    // The current animation into the decor's animation states, under the
    // item's entity id (replacing an older entry), and back.
    virtual void SaveAnimState(CDecor* decor) = 0;
    virtual bool RestoreAnimState(CDecor* decor) = 0;

    // Null when the item has no animation of that name.
    SpwAnimation* FindAnimation(const char* name)
    {
        auto found = m_Animations.find(name ? name : "");
        return found == m_Animations.end() ? nullptr : &found->second;
    }

    // 0: painted into the panorama faces on the software display; 1: over
    // the screen. It also chooses which of the two sprite files names the
    // sprite world.
    u32 m_Layer = 0;
    std::string m_SpriteFiles[2];
    u8 m_PairedAnims = 0;                       // takes part in paired animations
    SpwTransitionList* m_Transitions = nullptr; // owned by the sprite world's data
    std::map<std::string, SpwAnimation> m_Animations;
    SpwAnimation* m_CurrentAnim = nullptr; // one of m_Animations, or none
    // Its world position is the sprite world's position.
    C3DFrame m_Frame;
    u8 m_AnimPaused = 0;

    // Enables or disables every sprite item; the panorama library reads it.
    static void EnableSprites(bool on) { s_SpritesEnabled = on; }
    static bool SpritesEnabled() { return s_SpritesEnabled; }

protected:
    CSpwItem() : CItem(kItemSpw) {}

private:
    inline static bool s_SpritesEnabled = true;
};

// The character key of a sprite world: the base name of the sprite file its
// layer chooses (no folder, no extension) gives prefix = its first two
// characters and suffix = its fourth (empty for a shorter name). prefix +
// suffix is the entity id by which scenes and decors find sprite worlds.
inline void SplitSpriteFileName(const CSpwItem* item, std::string& prefix, std::string& suffix)
{
    const std::string& path = item->m_SpriteFiles[item->m_Layer ? 1 : 0];
    const std::size_t cut = path.find_last_of("\\/");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    prefix = name.substr(0, 2);
    suffix = name.size() > 3 ? name.substr(3, 1) : std::string();
}

inline std::string GetEntityId(const CSpwItem* item)
{
    std::string prefix, suffix;
    SplitSpriteFileName(item, prefix, suffix);
    return prefix + suffix;
}
