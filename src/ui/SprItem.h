#pragma once
// The sprite item (kind 10), as far as the engine core uses it for cursors:
// its creation, its frame rectangle and the animation fields that the cursor
// drawing restarts. Decoding and drawing sprites belong to the interface
// toolkit; the cursor variant is made through NewCursor, which that toolkit
// (and tests) set; until one is set no cursor sprite can be made.
#include "core/Core.h"
#include "core/Item.h"

class CSprItem : public CItem
{
public:
    CSprItem() : CItem(kItemSprite) {}

    // Slot 19: (name, sprite file, flags, x, y, width, height, two values).
    // The base loads no sprite: false.
    virtual bool Create(const char* name, const char* file, u32 flags, i32 x, i32 y, i32 width, i32 height,
                        i32 a, i32 b)
    {
        (void)name, (void)file, (void)flags, (void)x, (void)y, (void)width, (void)height, (void)a, (void)b;
        return false;
    }
    // The frame rectangle in pixels: left, top, width, height, at the
    // item's position (a fraction of the screen) times the screen size.
    virtual void DrawFrame(i32 rect[4])
    {
        const CCore* core = CCore::PeekInstance();
        const float w = core ? static_cast<float>(core->m_ScreenWidth) : 0.0f;
        const float h = core ? static_cast<float>(core->m_ScreenHeight) : 0.0f;
        rect[0] = static_cast<i32>(m_X * w);
        rect[1] = static_cast<i32>(m_Y * h);
        rect[2] = static_cast<i32>(m_Width);
        rect[3] = static_cast<i32>(m_Height);
    }

    u32 m_FrameCount = 0;
    u32 m_CurrentFrame = 0;
    i32 m_FrameTime = -1; // the frame-time mark; -1 restarts the timing
    u8 m_Running = 0;
    u8 m_Loop = 1; // the animation starts again after its last frame

    using Maker = CSprItem* (*)();
    static Maker SetCursorMaker(Maker maker)
    {
        Maker old = s_CursorMaker;
        s_CursorMaker = maker;
        return old;
    }
    // A new cursor sprite item, or null.
    static CSprItem* NewCursor() { return s_CursorMaker ? s_CursorMaker() : nullptr; }

private:
    inline static Maker s_CursorMaker = nullptr;
};
