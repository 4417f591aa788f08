#pragma once
// The text library on the null font engine: boxes 8 pixels wide (the break
// character too), cells 16 high, drawn into a device context over memory,
// every ExtTextOutA recorded.
#include "host/Gdi.null.h"
#include "host/GdiTestUtil.h"
#include "host/Mbcs.h"
#include "ui/TextManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TextTest : public ::testing::Test
{
protected:
    void SetUp() override { fonts.engine.metrics.Boxes(16, 13, 8); }
    void TearDown() override
    {
        text.m_Font.renderer.reset();
        text.m_Font.breakRule.reset();
        for (HFONT f : made)
            DeleteObject(f);
        _setmbcp(1252);
    }
    HFONT Font(u8 charSet = ANSI_CHARSET)
    {
        text.m_Font.charSet = charSet;
        HFONT f = text.m_Font.CreateFontHandle();
        made.push_back(f);
        return f;
    }
    // Selects a font of the character set and lays `s` out in the frame.
    bool Show(const std::string& s, int width, int height = 1000, CRectList* lines = nullptr,
              TextBlock* block = nullptr, u8 charSet = ANSI_CHARSET)
    {
        if (!text.m_Font.font || text.m_Font.charSet != charSet)
            text.m_Font.Select(dc, Font(charSet));
        else
            text.m_Font.Select(dc, text.m_Font.font);
        owned = s;
        text.m_Text = owned.c_str();
        text.m_TextLength = static_cast<int>(owned.size());
        text.m_FrameLeft = 0;
        text.m_FrameTop = 0;
        text.m_FrameRight = width;
        text.m_FrameBottom = height;
        fonts.engine.textOuts.clear();
        return text.Display(dc, lines, block);
    }
    // The texts drawn, in order.
    std::vector<std::string> Drawn() const
    {
        std::vector<std::string> out;
        for (const CHostTextOut& t : fonts.engine.textOuts)
            out.push_back(t.text);
        return out;
    }
    std::vector<int> DrawnY() const
    {
        std::vector<int> out;
        for (const CHostTextOut& t : fonts.engine.textOuts)
            out.push_back(t.y);
        return out;
    }
    std::vector<int> DrawnX() const
    {
        std::vector<int> out;
        for (const CHostTextOut& t : fonts.engine.textOuts)
            out.push_back(t.x);
        return out;
    }
    static int Sum(const std::vector<int>& v)
    {
        int s = 0;
        for (int x : v)
            s += x;
        return s;
    }

    CScopedNullFontEngine fonts;
    GdiCanvas canvas{64, 64};
    HDC dc = &canvas.dc;
    TextManager text;
    std::vector<HFONT> made;
    std::string owned;
};
