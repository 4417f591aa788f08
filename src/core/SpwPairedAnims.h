#pragma once
// Paired animations of the sprite worlds. When a sprite world leaves an
// animation through a randomly chosen transition, the transition may name a
// partner of the same group and an animation for it: the partner switches
// to that animation at once and, when it ends, goes back to the animation
// the first sprite world was playing. The table of pending returns is one
// for the process; the sprite world's per-frame update calls the three
// operations below. Main thread only.
//
// Sprite worlds are grouped by their entity id: the first two characters of
// their sprite file's name part name the group, the fourth the member.
#include "host/Types.h"

#include <deque>
#include <map>
#include <string>

class CSpwItem;

// One transition of a sprite world.
struct SpwTransition
{
    // Character 0: the partner's member character; character 1 is not read;
    // the rest: the partner's animation.
    std::string target;
    // The animation of this sprite world during which it can fire.
    std::string from;
    i32 probability = 0; // percent, once the delay has passed
    u32 delay = 0;       // ms from the start of the wait
    i32 start = -1;      // engine ms at which the wait began; -1 not started
};

// The transitions of one sprite world's data, in list order. Elements keep
// their addresses as the list grows. When the list goes, the table's
// entries that point into it go too, so that no entry outlives its
// transition.
class SpwTransitionList
{
public:
    SpwTransitionList() = default;
    ~SpwTransitionList();
    SpwTransitionList(const SpwTransitionList&) = delete;
    SpwTransitionList& operator=(const SpwTransitionList&) = delete;

    std::deque<SpwTransition> items;
};

// A pending return: the transition that made it (not owned) and the
// animation the partner plays when its paired animation ends.
struct SpwPairedEntry
{
    SpwTransition* transition = nullptr;
    std::string returnAnim;
};

// Keyed by entity id followed by an animation name, compared exactly.
std::map<std::string, SpwPairedEntry>& SpwPairedAnims();

// False while the item plays a paired animation whose return is that very
// animation (the partner is held); true otherwise, and always for an item
// outside paired animations or without a current animation.
bool SpwAnimMayUpdate(CSpwItem* item);
// Tries the item's transitions for its current animation; true when one
// fired and started its partner in the current scene.
bool SpwAnimPickRandom(CSpwItem* item, u32 timeMs);
// Starts the return pending for the item's current animation; true when
// there was one, and for an item outside paired animations.
bool SpwAnimStart(CSpwItem* item, u32 timeMs);
// Empties the table (the game's re-initialisation).
void SpwAnimClear();
