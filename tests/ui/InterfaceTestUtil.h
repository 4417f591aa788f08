#pragma once
// The interfaces' fixture: the picture items' core (loose files, a 100 x 100
// screen, the sprite library), the script manager open, and a journal that
// scripts and C++ doubles write to in one order. The scripts' notification
// functions write "TABLE:widget:event:item:extra"; Journal() takes the lines.
#include "PictureTestUtil.h"

#include "core/Spr.h"
#include "host/SpriteFiles.h"
#include "script/Lua40.h"
#include "ui/Interface.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"

#include <string>
#include <vector>

inline std::vector<std::string>& JournalLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline int NoteFromLua(lua_State* L)
{
    JournalLines().push_back(lua_tostring(L, 1) ? lua_tostring(L, 1) : "?");
    return 0;
}

// An interface whose widget events go to the journal as "C++:widget:code:param"
// (param "dragged" for the dragged item's address).
class JournalInterface : public CInterface
{
public:
    JournalInterface() : CInterface(100, 100) {}
    void OnWidgetEvent(CWidget* widget, int code, std::intptr_t param) override
    {
        std::string p = std::to_string(param);
        if (code == 0 && param == reinterpret_cast<std::intptr_t>(dropped))
            p = "dragged";
        JournalLines().push_back("C++:" + (widget ? widget->GetName() : std::string("-")) + ":" +
                                 std::to_string(code) + ":" + p);
        CInterface::OnWidgetEvent(widget, code, param);
    }
    // As the game's interfaces do for a widget showing an item it does not
    // own: the item's deletion leaves the widget without one.
    void ItemDeleted(CItem* item) override
    {
        if (borrower && borrower->GetItem() == item)
            borrower->SetItem(nullptr);
    }
    CItem* dropped = nullptr;
    CWidget* borrower = nullptr;
};

class InterfaceTest : public PictureTest
{
protected:
    void SetUp() override
    {
        PictureTest::SetUp();
        Screen(100, 100);
        core->m_TextureFormat = core->m_ScreenFormat;
        InitializeSprLib();
        JournalLines().clear();
        ASSERT_TRUE(core->m_ScriptManager.Create(nullptr));
        lua_register(core->m_ScriptManager.m_LuaState, "Note", &NoteFromLua);
    }
    void TearDown() override
    {
        core->SetInterface(nullptr);
        core->m_SecondInterface = nullptr;
        CMsgBox::Destroy();
        ReleaseSprLib();
        CSprItem::ClearSharedSprites();
        JournalLines().clear();
        PictureTest::TearDown();
    }

    // A script whose table journals every widget notification; `extra` is
    // Lua run inside WidgetNotify (w, e, i, x are its arguments).
    void WriteScript(const std::string& file, const std::string& table, const std::string& extra = "")
    {
        const std::string text = table + " = {}\n"
                                         "function " +
                                 table +
                                 ".WidgetNotify(w, e, i, x)\n"
                                 "  Note('" +
                                 table + ":' .. w .. ':' .. e .. ':' .. i .. ':' .. x)\n" + extra +
                                 "\nend\n"
                                 "function " +
                                 table + ".Initialize() Note('" + table + ":init') end\n";
        WriteFile(file, std::vector<u8>(text.begin(), text.end()));
    }
    std::vector<std::string> Journal()
    {
        std::vector<std::string> out;
        out.swap(JournalLines());
        return out;
    }
    void WriteSprite(const std::string& name, u32 w, u32 h)
    {
        const std::string bytes = sprite_files::Sprite({sprite_files::Solid(w, h, 0xFF808080)});
        WriteFile(name, std::vector<u8>(bytes.begin(), bytes.end()));
    }
    // The right button down now and, with `press`, up before.
    void Right(bool down, bool press)
    {
        core->m_MouseButtons[1] = down ? 1 : 0;
        core->m_MouseButtons[4] = (down && !press) ? 1 : 0;
    }
    // The left button up now and down before.
    void Release(i32 x, i32 y)
    {
        Mouse(x, y);
        core->m_MouseButtons[3] = 1;
    }
};
