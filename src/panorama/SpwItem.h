#pragma once
// The sprite item (kind 11): an animated picture of a scene, either a sprite
// world drawn on the panorama's faces or a plain sprite drawn flat. It plays
// named animations frame by frame at a frame rate shared by all sprite items,
// keeps a 3D placement that may follow keyframe tracks by frame number, plays
// its animations' sounds at that placement and tells the scene's script of
// the mouse (SpriteNotify) and of animation phases (SpriteAnimNotify). The
// scenes list, sort, paint and find it and carry its animation from scene to
// scene; the paired animations drive it. Main thread only.
#include "core/Item.h"
#include "core/SpwPairedAnims.h"
#include "graphics/Frame.h"
#include "graphics/Vector.h"
#include "panorama/KeyframeTracks.h"
#include "panorama/SpriteObject.h"
#include "panorama/SpwObjectList.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDecor;
class CSoundManagerEx;

class CSpwData;
class CScene;

// One named animation of a sprite item: up to three phases over frame ranges
// of the item's picture (a start played once, a loop played a number of
// times or endlessly, an end played once), which phase ends the scene's
// script hears of, and the animation's sounds. Phase, frame and loop counter
// are the animation's running state.
struct SpwAnimation
{
    std::string name;
    bool isDefault = false; // may be chosen as the fallback animation
    bool hasStart = false;
    bool hasLoop = false;
    bool hasEnd = false;
    u32 startFirst = 0; // frame ranges, both ends included
    u32 startLast = 0;
    u32 loopFirst = 0;
    u32 loopLast = 0;
    i32 loopCount = 0; // passes of the loop; -1 endless
    u32 endFirst = 0;
    u32 endLast = 0;
    bool notifyStart = false;
    bool notifyLoop = false;
    bool notifyEnd = false;
    i32 phase = 0; // 0 none, 1 start, 2 loop, 3 end
    u32 frame = 0; // the picture's frame shown
    i32 loopCounter = 0;
    CSpwData* sounds = nullptr; // owned by the item's record; may be null
};

// A sprite item's record in a level file, after the item header (strings
// are an i32 length and that many bytes, flags true only when 1):
//   name, picture (".SPW" in any case: a sprite world, else a plain sprite),
//   u32 animation count N, u8 interactive, u32 behaviour,
//   N animations: name, u8 default, u8 has start, u8 has loop, u8 has end,
//     u32 start first, start last, loop first, loop last, loop count (all
//     bits: endless), end first, end last, u8 notify start, notify loop,
//     notify end, the sound block (CSpwData::Read), u32 transition count M,
//     M transitions: target string, u32 probability (percent), u32 interval
//     (ms),
//   default animation name.
// A repeated animation name keeps the later entry; the transitions of both
// stay. The items built from it keep pointers into it, so it outlives them.
struct SpwRecord
{
    SpwRecord() = default;
    ~SpwRecord();
    SpwRecord(const SpwRecord&) = delete;
    SpwRecord& operator=(const SpwRecord&) = delete;

    std::string name;
    std::string picture;
    bool interactive = false;
    u32 behaviour = 0;
    std::map<std::string, SpwAnimation> animations;
    // Going with the record, it takes the paired-animation entries that
    // point into it along.
    SpwTransitionList transitions;
    std::string defaultAnim;
    // Every sound set read, a replaced animation's among them.
    std::vector<std::unique_ptr<CSpwData>> soundSets;
};

class CSpwItem : public CItem
{
public:
    CSpwItem();
    // Destroy, then the picture, tracks and frame go.
    ~CSpwItem() override;

    // ---- the loader "CSpwItem"
    static bool RegisterLoader();
    // False, with a trace, for a record that does not fit its bytes (a count
    // or length beyond them or of 65,536 or more); the part read stays in
    // *record for the Destroyer.
    static bool ReadItemData(u32 fileHandle, void** record);
    // Null without a record, a scene or the scene's background item, and for
    // a picture that does not load.
    static CItem* Creater(void* record, CScene* scene);
    // The animations' sound sets, then the record.
    static void Destroyer(void* record, CScene* scene);
    // The record's fields for the level tools, as the engine holds them:
    // "itemName", "picture", "interactive", "behaviour", "animations" (each
    // with its phases, its "sounds" block and its "transitions") and
    // "defaultAnimation".
    static std::vector<std::pair<std::string, std::string>> Describer(const void* record);

    // ---- item operations
    void Destroy() override;
    void OnPaint() override;
    void Update(u32 timeMs) override;
    // Marks the frame's extent dirty on the software display's faces.
    void PrePaint() override;
    void SetPosition(float x, float y) override;
    void SetVisible(bool visible) override;

    // Loads the picture and creates the item's base; a one-frame picture
    // gets frame time 0.
    virtual bool LoadSprite(const char* name, const char* picture, u32 frameTime);
    // Whether the cursor at (x, y), screen pixels, is over the current frame.
    virtual bool HitTestSprite(i32 x, i32 y);
    // The animation keeps only that phase (0 none, which makes it a default).
    virtual bool SetAnimMode(const char* anim, i32 mode);
    virtual bool SetAnimFrame(const char* anim, i32 frame);

    // ---- animations. `mode` is the frame to start at (-1 or outside the
    // first phase: its first frame), `flag` resets the loop counter.
    virtual bool PlayAnim(const char* anim, i32 mode, i32 flag);
    // Starts the named animation keeping the animation time.
    virtual bool PlayAnimNoTimeReset(const char* anim, i32 mode, i32 flag);
    // Stops the current animation with its flagged notifications (start,
    // loop, end); the frame within its phase, 0 without one.
    virtual i32 StopAnim();
    // Stops the current animation without notifying the script.
    virtual void ResetAnim();
    // The current animation into the decor's animation states, under the
    // item's entity id (replacing an older entry), and back.
    virtual void SaveAnimState(CDecor* decor);
    virtual bool RestoreAnimState(CDecor* decor);

    // -1 without a current animation or in phase 0, else the frame minus the
    // first frame of the current phase.
    i32 GetCurrentAnimFrame() const;
    // First frame of phase 1, 2 or 3; the current frame for another phase;
    // 0 for a missing name.
    u32 GetPhaseFirstFrame(const char* anim, i32 phase) const;
    // The first frame of the animation's only phase; -1 for a missing name,
    // no phase, or (with a trace) several phases.
    i32 GetAnimStartIndex(const char* anim) const;

    bool SetWarp(CItem* background);
    bool SetScene(CScene* scene);
    // The placement from the decor's frame named by the character key, else
    // the tracks of the first animation of "db\<frames file><key>.db".
    bool LoadPlacement();

    // Null when the item has no animation of that name.
    SpwAnimation* FindAnimation(const char* name)
    {
        auto found = m_Animations.find(name ? name : "");
        return found == m_Animations.end() ? nullptr : &found->second;
    }
    // The placement frame, copied.
    C3DFrame GetFrameCopy() const { return m_Frame; }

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

    C3DVector m_Position; // the placement's world position, the sounds' position
    CSpwObjectList m_World;
    CSpriteObject m_Sprite;
    u32 m_FrameCount = 0;
    u32 m_FrameTime = 0;  // ms; 0 never steps
    i32 m_Countdown = -1; // ms to the next step; -1 starts a new count
    bool m_Interactive = false;
    u32 m_Behaviour = 0; // 1 takable, 2 examinable, 4 actionable, 8 talkable, 16
    bool m_HoldFirstFrame = true;
    // An endless loop of one frame shown (or none the picture has) holds
    // that frame: its pass ends at every step, and is told to the script
    // once a play, not at every frame.
    bool m_HoldTold = false;
    CKeyframeTracks m_Tracks;
    CScene* m_Scene = nullptr;
    bool m_ScreenPlaced = false;

    // Enables or disables every sprite item.
    static void EnableSprites(bool on) { s_SpritesEnabled = on; }
    static bool SpritesEnabled() { return s_SpritesEnabled; }
    // Frames per second of the items created afterwards.
    static void SetFPS(i8 framesPerSecond) { s_FrameRate = framesPerSecond; }
    static i8 GetFPS() { return s_FrameRate; }
    static std::map<std::string, SpwPairedEntry>& GetSharedTransitions() { return SpwPairedAnims(); }

private:
    // Phase and frame of the animation's first phase (phase 0 without one).
    static void StartAtFirstPhase(SpwAnimation& anim);
    bool PlayAnimFrom(const char* anim, i32 frame, bool resetLoop);
    void EvaluatePlacement(u32 frame);
    // One frame step of the current animation at time t.
    void Step(u32 t);
    void FallBack();
    // The first default animation in name order, or null.
    SpwAnimation* FirstDefault();
    void AnimNotify(const SpwAnimation& anim, bool start, bool loop, bool end);
    void SpriteNotify(const char* name, bool first, bool second);
    CSoundManagerEx* DecorSounds() const;
    void UpdateMouse();
    // A frame the picture has.
    bool DrawableFrame() const;

    inline static bool s_SpritesEnabled = true;
    inline static i8 s_FrameRate = 15;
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
