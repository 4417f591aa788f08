#pragma once
// The widget items' fixture: a core over the null display with a small
// screen (its back surface a system-memory surface of the chosen format),
// the trace captured, and the core's fonts made on the null font engine:
// every character a box 8 pixels wide in a cell 16 high, one pixel between
// lines. Font 0 is the only font.
#include "core/DisplayCoreTest.h"
#include "host/Gdi.null.h"
#include "host/MessageBox.null.h"
#include "platform/Input.h"
#include "ui/FontManager.h"

#include <string>
#include <vector>

// One text drawn, with its place and colour.
struct Drawn
{
    std::string text;
    i32 x;
    i32 y;
    u32 colour; // 0x00BBGGRR, as GDI takes it
    bool operator==(const Drawn&) const = default;
};

class WidgetTest : public DisplayCoreTest
{
protected:
    void SetUp() override
    {
        DisplayCoreTest::SetUp();
        fonts.engine.metrics.Boxes(16, 13, 8);
        static const FontDescription table[] = {{"Arial", 16, 400, 0}};
        ASSERT_TRUE(core->m_FontManager.Create(1, table, ANSI_CHARSET));
        CursorX = CursorY = 0;
    }
    void TearDown() override
    {
        core->m_FontManager.ReleaseFonts();
        CursorX = CursorY = 0;
        DisplayCoreTest::TearDown();
    }

    // A screen cleared to `fill`.
    void Screen(u32 w, u32 h, u32 formatId = kPixelFormatX8R8G8B8, u32 fill = 0)
    {
        MakeScreen(w, h, formatId);
        Paint(BackSurface, fill);
    }
    // The cursor at a pixel; the left button down now (and up before, when
    // `press`).
    void Mouse(i32 x, i32 y, bool down = false, bool press = false)
    {
        CursorX = x;
        CursorY = y;
        core->m_MouseButtons[0] = down ? 1 : 0;
        core->m_MouseButtons[3] = (down && !press) ? 1 : 0;
    }
    // The queued action notifications as "item:action:a:b".
    std::vector<std::string> Posted() const
    {
        std::vector<std::string> out;
        for (const ActionNotifyRecord& r : core->m_ScriptManager.m_ActionQueue)
            out.push_back(r.itemName + ":" + r.actionName + ":" + std::to_string(r.value1) + ":" +
                          std::to_string(r.value2));
        return out;
    }
    // The texts drawn since the last call, with their place.
    std::vector<Drawn> TakeDrawn()
    {
        std::vector<Drawn> out;
        for (const CHostTextOut& t : fonts.engine.textOuts)
            out.push_back({t.text, t.x, t.y, t.textColor});
        fonts.engine.textOuts.clear();
        return out;
    }
    // The screen's pixels as packed values, row by row.
    std::vector<std::vector<u32>> Rows(CDirectDrawSurface& surface)
    {
        std::vector<std::vector<u32>> rows(surface.height, std::vector<u32>(surface.width));
        for (u32 y = 0; y < surface.height; ++y)
            for (u32 x = 0; x < surface.width; ++x)
                rows[y][x] = Pixel(surface, static_cast<i32>(x), static_cast<i32>(y));
        return rows;
    }

    // Repeats still untold are told first, so that a line traced again after
    // the clearing is written again.
    void ClearTrace()
    {
        FlushDebugTrace();
        host.system.debugCalls.clear();
    }

    CScopedNullMessageBox boxes;
    CScopedNullFontEngine fonts;
};

inline std::ostream& operator<<(std::ostream& out, const Drawn& d)
{
    return out << "{\"" << d.text << "\", " << d.x << ", " << d.y << ", 0x" << std::hex << d.colour << std::dec << "}";
}
