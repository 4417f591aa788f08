#pragma once
// Widgets made of sprite items: the picture-test core with the sprite
// library open on a screen of the chosen size, solid-colour sprite files
// and the input layer's raw mouse state.
#include "PictureTestUtil.h"

#include "core/Spr.h"
#include "host/SpriteFiles.h"
#include "platform/Input.h"
#include "ui/SprItem.h"

class SpriteWidgetTest : public PictureTest
{
protected:
    void UseScreen(u32 w, u32 h)
    {
        ReleaseSprLib();
        Screen(w, h);
        core->m_TextureFormat = core->m_ScreenFormat;
        InitializeSprLib();
        core->m_CursorState.m_Visible = 1;
    }
    void TearDown() override
    {
        ReleaseSprLib();
        CSprItem::ClearSharedSprites();
        MouseButtons = 0;
        PictureTest::TearDown();
    }
    // A sprite file of `frames` frames of w x h; frame i is `colour` + i.
    std::string SpriteFile(const std::string& name, u32 frames, u32 w, u32 h, u32 colour)
    {
        std::vector<sprite_files::Picture> pictures;
        for (u32 i = 0; i < frames; ++i)
            pictures.push_back(sprite_files::Solid(w, h, colour + i));
        const std::string bytes = sprite_files::Sprite(pictures);
        WriteFile(name, std::vector<u8>(bytes.begin(), bytes.end()));
        return name;
    }
    // The cursor at a pixel and the raw left button.
    void RawMouse(i32 x, i32 y, bool down)
    {
        CursorX = x;
        CursorY = y;
        MouseButtons = down ? 1u : 0u;
    }
};
