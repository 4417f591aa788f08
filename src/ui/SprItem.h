#pragma once
// The sprite item (kind 10): one sprite file shown at a position in
// fractions of the screen, with a current frame that can step at a fixed
// period (looping, or stopping on the last frame; forwards or backwards).
// Its size is the current frame's size over the reference size the sprite
// was drawn for. With a script and its notify flag it calls the script's
// SpriteNotify at once: (name, 1, click) on every update while the cursor
// is over it, (name, 0, 0) once when the cursor leaves.
//
// Clones share their source's sprite object by reference count, so either
// may go first. Around a display re-creation the sprites are released and
// loaded again; a process-wide registry, emptied by CCore::Create, lets a
// clone take its source's new sprite. The core's cursors are the cursor
// variant below. Main thread only.
#include "core/Item.h"

#include <memory>
#include <string>

class CSpriteObject;

class CSprItem : public CItem
{
public:
    CSprItem();
    ~CSprItem() override;

    // Slot 2: drops the sprite (the last holder frees it), then the base's.
    void Destroy() override;
    void OnPaint() override;
    // The animation, the bounds from the frame rectangle, the notification.
    void Update(u32 timeMs) override;
    // Inside the bounds, and with the pixel-precise flag over a pixel the
    // frame hits.
    bool HitTest(float x, float y) override;
    void SetPosition(float x, float y) override;
    // The current frame's size, and the largest frame's, over the reference
    // size; 0 without a sprite.
    float GetWidth() override;
    float GetHeight() override;
    float GetMaxWidth() override;
    float GetMaxHeight() override;
    void PreRefresh() override;
    void Refresh() override;
    // Slot 19. A period of 1 or more animates a sprite of two frames or
    // more; with drawnBounds the bounds follow the drawn frame rectangle
    // after Create and SetPosition. False, traced, when the file does not
    // load or the base fails.
    virtual bool Create(const char* name, const char* spriteFile, i32 period, float x, float y, i32 refWidth,
                        i32 refHeight, u8 ignored, u8 drawnBounds);

    // A new item sharing this item's sprite, at this item's position; null,
    // traced, when it cannot be made.
    CSprItem* Clone(const char* name, float x, float y);
    // Only an item with a period animates.
    void SetAnimated(bool on);
    // 0 to 31, 31 opaque.
    void SetTransparency(i32 level);
    // With false every frame's offset becomes (0, 0): frames are drawn with
    // their top-left corner at the item's position.
    void UseExportCoordinate(bool use);
    // The pixels (left, top, width, height) the current frame covers drawn
    // at the item's position; untouched without a sprite. Virtual for the
    // cursor drawing's tests.
    virtual void GetFrameRect(i32 rect[4]);

    // The registry of sprites made at the last display re-creation.
    static void ClearSharedSprites();

    // A new cursor sprite item, the cursor variant unless a test installed
    // its own maker.
    using Maker = CSprItem* (*)();
    static Maker SetCursorMaker(Maker maker)
    {
        Maker old = s_CursorMaker;
        s_CursorMaker = maker;
        return old;
    }
    static CSprItem* NewCursor();

    std::shared_ptr<CSpriteObject> m_Sprite;
    u8 m_Shared = 0;
    u8 m_DrawnBounds = 0;
    i32 m_Period = 0;  // ms; 0 when not animated
    i32 m_FrameCount = 0;
    i32 m_CurrentFrame = 0;
    i32 m_Countdown = 0; // ms to the next frame; -1 starts a period at the next update
    u8 m_Animate = 1;
    u8 m_PixelHit = 0;
    u8 m_Loop = 1;
    i32 m_RefWidth = 0;
    i32 m_RefHeight = 0;
    std::string m_File;
    u8 m_Hover = 0;
    u8 m_Reverse = 0;

protected:
    // The frame's pixel size from the library; 0, 0 without one.
    void FrameSize(i32 frame, i32& width, i32& height) const;
    // The widest and the tallest frame's sizes.
    void LargestFrame(i32& width, i32& height) const;
    void BoundsFromFrame();
    void Step();
    // A new sprite object loaded from the file; the item keeps it even when
    // the load fails (it then draws nothing).
    bool LoadOwnSprite();

private:
    // The key of the sprite this item shares in the registry: its own for
    // an owner, its source's for a clone.
    u64 m_SpriteKey;

    inline static Maker s_CursorMaker = nullptr;
};

// The core's cursors: the sprite item with its own creation (the frame's
// rectangle as bounds), painting (nothing before a frame is known) and
// refresh (always a sprite of its own: cursors are never cloned).
class CCursorSprItem : public CSprItem
{
public:
    void OnPaint() override;
    void Refresh() override;
    bool Create(const char* name, const char* spriteFile, i32 period, float x, float y, i32 refWidth,
                i32 refHeight, u8 ignored, u8 drawnBounds) override;
};
