// The item, menu, cursor and sprite script functions as scripts call them,
// over the real items on the interfaces' test core (100 x 100 screen).
#include "ScriptCallTestUtil.h"

#include "common/PeakResident.h"
#include "core/SaveManager.h"
#include "host/Jpeg.h"
#include "host/Jpeg.null.h"
#include "panorama/SpriteObject.h"
#include "panorama/WarpItem.h"
#include "script/ScriptMemory.h"
#include "script/api/ScriptFunction.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LinkTextItem.h"
#include "ui/LstBoxItem.h"
#include "ui/Menu.h"
#include "ui/Page.h"
#include "ui/TxtItem.h"
#include "ui/VerticalSliderItem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
std::vector<u8> Jpeg(u32 side)
{
    std::vector<u8> bgr(side * side * 3, 0x40);
    std::vector<u8> out;
    EXPECT_TRUE(HostEncodeJpeg(bgr.data(), side, side, 3, side * 3, 90, out));
    return out;
}

class ItemScriptTest : public ScriptCallTest
{
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        WriteSprite("spr\\knob.spr", 10, 10);
        WriteFile("Pic\\Back.jpg", Jpeg(16));
    }
    void TearDown() override
    {
        core->m_MenuScreen = nullptr;
        delete menu;
        ScriptCallTest::TearDown();
    }
    void MakeMenu()
    {
        menu = new CMenu();
        ASSERT_TRUE(menu->Create("Menu", "", "", 100.0f));
        core->m_MenuScreen = menu;
        const std::string build = "BUILD = {}\nfunction BUILD.Initialize() end\n";
        WriteFile("Scp\\Build.scp", std::vector<u8>(build.begin(), build.end()));
        ASSERT_EQ(Eval("CreatePageMenu(GetMenuPtr(), 'P', 'Pic\\\\Back.jpg', 'Scp\\\\Build.scp', '')"), "userdata");
    }
    template <typename T> T* Item(const char* name) { return dynamic_cast<T*>(core->FindItemPtr(name)); }

    CMenu* menu = nullptr;
};

TEST_F(ItemScriptTest, TextItemsTakeTheKeywordTableAndPackedColours)
{
    struct Case
    {
        const char* horizontal;
        const char* vertical;
        int across;
        int down;
    };
    const Case cases[] = {{"HA_DEFAULT", "VA_DEFAULT", 4, 0}, {"HA_LEFT", "VA_TOP", 0, 0},
                          {"HA_RIGHT", "VA_BOTTOM", 1, 1}, {"HA_CENTER", "VA_CENTER", 2, 2},
                          {"HA_JUSTIFY", "VA_JUSTIFY", 3, 3}};
    for (const Case& c : cases)
    {
        const std::string call = std::string("CreateTextItem('T', -1, 0, 0, 0, 0.5, 0.5, 256, 300, -1, '") +
                                 c.horizontal + "', '" + c.vertical + "')";
        ASSERT_EQ(Eval(call), "userdata") << call;
        CTxtItem* text = Item<CTxtItem>("T");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->m_HorizontalAlign, c.across) << c.horizontal;
        EXPECT_EQ(text->m_VerticalAlign, c.down) << c.vertical;
        EXPECT_STREQ(text->GetText(), " ");
        EXPECT_EQ(text->m_Color, 0xFF002CFFu); // 256 -> 0, 300 -> 44, -1 -> 255
        EXPECT_EQ(Eval("DestroyItemByName('T')"), "0");
    }
    // A keyword in another case, or unknown: nothing is made.
    EXPECT_EQ(Eval("CreateTextItem('T', -1, 0, 0, 0, 0.5, 0.5, 1, 2, 3, 'ha_left', 'VA_TOP')"), "nil");
    EXPECT_EQ(Eval("CreateTextItem('T', -1, 0, 0, 0, 0.5, 0.5, 1, 2, 3, 'HA_LEFT', 'VA_MIDDLE')"), "nil");
    EXPECT_TRUE(core->m_Items.empty());
}

TEST_F(ItemScriptTest, SpritesAreMadeOnceAgainstTheInterfaceSize)
{
    ASSERT_EQ(Eval("CreateSprItem('S', 'spr\\\\knob.spr', 0, 0.1, 0.1, 1)"), "userdata");
    CSprItem* first = Item<CSprItem>("S");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_RefWidth, 640);
    EXPECT_EQ(first->m_RefHeight, 480);
    // The name again (in another case): the same item, nothing new.
    ASSERT_TRUE(Lua("a = CreateSprItem('S', 'spr\\\\other.spr', 0, 0, 0, 0) b = CreateSprItem('s', 'x', 0, 0, 0, 0)"
                    " same = GetItemName(a) == GetItemName(b)"));
    EXPECT_EQ(core->m_Items.size(), 1u);
    EXPECT_EQ(Eval("GetItemName(a)"), "S");

    // The size the interface is designed for, not the screen's (100 x 100).
    CInterface ui(1024, 768);
    ui.m_Width = 100;
    ui.m_Height = 100;
    core->SetInterface(&ui);
    ASSERT_EQ(Eval("CreateSprItem('U', 'spr\\\\knob.spr', 0, 0.1, 0.1, 1)"), "userdata");
    EXPECT_EQ(Item<CSprItem>("U")->m_RefWidth, 1024);
    EXPECT_EQ(Item<CSprItem>("U")->m_RefHeight, 768);
    EXPECT_FLOAT_EQ(Item<CSprItem>("U")->GetWidth(), 10.0f / 1024);
    core->SetInterface(nullptr);

    // A sprite file that does not load leaves nothing behind.
    EXPECT_EQ(Eval("CreateSprItem('M', 'spr\\\\missing.spr', 0, 0, 0, 0)"), "nil");
    EXPECT_EQ(core->m_Items.size(), 2u);
}

TEST_F(ItemScriptTest, PagePicturesSwapToTheirSmallForm)
{
    MakeMenu();
    WriteFile("Pic\\Night_S.jpg", Jpeg(8));
    ASSERT_EQ(Eval("CreateJpegItem('J', 'Pic\\\\Back.jpg', 0.1, 0.2, 0, 5)"), "userdata");
    EXPECT_EQ(Eval("AddItemMenu(GetMenuPtr(), 'P', 'J')"), "0");
    CJpegItem* jpeg = Item<CJpegItem>("J");
    EXPECT_EQ(jpeg->m_PictureWidth, 16u); // its own size
    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'P', 'J', 'Pic\\\\Night.jpg', 1)"), "0");
    EXPECT_EQ(jpeg->m_File, "Pic\\Night_S.jpg");
    EXPECT_EQ(jpeg->m_PictureWidth, 8u);
    EXPECT_EQ(jpeg->GetName(), "J");
    EXPECT_FLOAT_EQ(jpeg->GetPosY(), 0.2f);
    // Small 2 takes the name as it is (which does not exist); the menu name
    // is exact; only a JPEG item is changed.
    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'P', 'J', 'Pic\\\\Night.jpg', 2)"), "-1");
    EXPECT_EQ(jpeg->m_File, "Pic\\Night.jpg");
    EXPECT_EQ(Eval("ChangeImageItem('menu', 'P', 'J', 'Pic\\\\Night.jpg', 1)"), "-1");
    ASSERT_EQ(Eval("CreateSprItem('Spr', 'spr\\\\knob.spr', 0, 0, 0, 0)"), "userdata");
    EXPECT_EQ(Eval("AddItemMenu(GetMenuPtr(), 'P', 'Spr')"), "0");
    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'P', 'Spr', 'Pic\\\\Night.jpg', 1)"), "-1");
    EXPECT_EQ(Item<CSprItem>("Spr")->m_FrameCount, 1); // untouched
    // A name no run-time item has leaves the page as it was.
    CPage* page = menu->FindPagePtr("P");
    EXPECT_EQ(Eval("AddItemMenu(GetMenuPtr(), 'P', 'Nobody')"), "-1");
    EXPECT_EQ(page->m_Items.size(), 2u);
    EXPECT_EQ(Eval("AddItemMenu(nil, 'P', 'J')"), "-1");
}

TEST_F(ItemScriptTest, SlidersAndLinkTextsOfAPage)
{
    MakeMenu();
    WriteScript("Scp\\Notes.scp", "NOTES");
    ASSERT_EQ(Eval("CreateVerticalSliderItem('V', 'spr\\\\knob.spr', 0.1, 0.1, 0.1, 0.5)"), "userdata");
    ASSERT_EQ(Eval("CreateLinkTextItem('L', 'plain', 0, 0, 0, 1, 1)"), "userdata");
    EXPECT_EQ(Eval("AddItemMenu(GetMenuPtr(), 'P', 'V')"), "0");
    EXPECT_EQ(Eval("AddItemMenu(GetMenuPtr(), 'P', 'L')"), "0");
    CVerticalSliderItem* slider = Item<CVerticalSliderItem>("V");
    slider->m_Maximum = 80.0f;
    slider->m_Minimum = 10.0f;
    slider->SetNotify(true, 7);
    slider->SetScript(5);
    const std::pair<const char*, float> levels[] = {{"95.5", 80.0f}, {"-3", 10.0f}, {"42.25", 42.25f}};
    for (const auto& [level, expected] : levels)
    {
        core->m_ScriptManager.m_ActionQueue.clear();
        EXPECT_EQ(Eval(std::string("SetSliderLevel(GetMenuPtr(), 'P', 'V', ") + level + ")"), "0");
        EXPECT_EQ(slider->m_Value, expected) << level;
        // "Scroll" with the notify value, clamped or not.
        ASSERT_EQ(core->m_ScriptManager.m_ActionQueue.size(), 1u) << level;
        const auto& scroll = core->m_ScriptManager.m_ActionQueue[0];
        EXPECT_EQ(scroll.handle, 5);
        EXPECT_EQ(scroll.itemName, "V");
        EXPECT_EQ(scroll.actionName, "Scroll");
        EXPECT_EQ(scroll.value1, 7);
        EXPECT_EQ(scroll.value2, 0);
    }
    EXPECT_EQ(Eval("GetSliderLevel(GetMenuPtr(), 'P', 'V')"), "42.25");
    EXPECT_EQ(Eval("GetSliderLevel(GetMenuPtr(), 'P', 'L')"), "-1"); // not a slider
    EXPECT_EQ(Eval("SetSliderLevel(nil, 'P', 'V', 1)"), "-1");

    CLinkTextItem* link = Item<CLinkTextItem>("L");
    link->m_LaidOutHeight = 300; // the item is 100 pixels high
    EXPECT_EQ(Eval("SetLinkTextLevel(GetMenuPtr(), 'P', 'L', 50)"), "0");
    EXPECT_EQ(link->m_ScrollOffset, 100);
    EXPECT_EQ(Eval("SetLinkTextLevel(GetMenuPtr(), 'P', 'V', 50)"), "-1");
}

// Positions and sizes that are no screen fractions (an infinity, nan,
// +-2^31) are refused with a trace before an item is laid out with them.
struct OffScreenCase
{
    const char* name;
    const char* call;
};

class ItemOffScreen : public ItemScriptTest, public ::testing::WithParamInterface<OffScreenCase>
{
};

TEST_P(ItemOffScreen, IsRefused)
{
    EXPECT_EQ(Eval(GetParam().call), "nil");
    EXPECT_NE(host.system.DebugText().find("position ou taille hors de l'écran"), std::string::npos);
    EXPECT_EQ(core->FindItemPtr("Z"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ItemOffScreen,
    ::testing::Values(
        OffScreenCase{"LinkTextOfTheLowestIntWidth", "CreateLinkTextItem('Z', 'plain', 0, 0, 0, -2147483648, 1)"},
        OffScreenCase{"LinkTextOfA2To31Width", "CreateLinkTextItem('Z', 'plain', 0, 0, 0, 2147483648, 1)"},
        OffScreenCase{"LinkTextOfAHugeWidth", "CreateLinkTextItem('Z', 'plain', 0, 0, 0, 1e300, 1)"},
        OffScreenCase{"LinkTextOfANanWidth", "CreateLinkTextItem('Z', 'plain', 0, 0, 0, 0/0, 1)"},
        OffScreenCase{"TextAtA2To31X",
                      "CreateTextItem('Z', -1, 0, 2147483648, 0, 0.5, 0.5, 1, 2, 3, 'HA_LEFT', 'VA_TOP')"},
        OffScreenCase{"TextAtTheLowestIntX",
                      "CreateTextItem('Z', -1, 0, -2147483648, 0, 0.5, 0.5, 1, 2, 3, 'HA_LEFT', 'VA_TOP')"},
        OffScreenCase{"ButtonAtA2To31X", "CreateButtonItem('Z', 'spr\\\\knob.spr', 0, 0, 0, 2147483648, 0.1, 0, 64, 48)"},
        OffScreenCase{"ButtonAtTheLowestIntX",
                      "CreateButtonItem('Z', 'spr\\\\knob.spr', 0, 0, 0, -2147483648, 0.1, 0, 64, 48)"},
        OffScreenCase{"ButtonOfAnInfiniteGap", "CreateButtonItem('Z', 'spr\\\\knob.spr', 0, 0, 1/0, 0, 0.1, 0, 64, 48)"},
        OffScreenCase{"ListBoxOfANanHeight", "CreateLstBoxItem('Z', 'spr\\\\knob.spr', 0, 0.1, 0.1, 0.5, 0/0)"},
        OffScreenCase{"JpegAtAHugeY", "CreateJpegItem('Z', 'Pic\\\\Back.jpg', 0.1, 1e300, 0, 0)"},
        OffScreenCase{"TgaAtA2To31X", "CreateTgaItem('Z', 'Pic\\\\Back.tga', 2147483648, 0, 1, 2, 3)"},
        OffScreenCase{"SpriteAtTheLowestIntY", "CreateSprItem('Z', 'spr\\\\knob.spr', 0, 0, -2147483648, 0)"},
        OffScreenCase{"SliderOfAHugeWidth", "CreateVerticalSliderItem('Z', 'spr\\\\knob.spr', 0.1, 0.1, 1e300, 0.5)"},
        OffScreenCase{"SaveAtANanX", "CreateSaveItem('Z', 0/0, 0)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemScriptTest, ItemsOffTheScreenWithinItsRangeAreMade)
{
    EXPECT_EQ(Eval("CreateTextItem('T', -1, 0, -1, 2, 3, 0.5, 1, 2, 3, 'HA_LEFT', 'VA_TOP')"), "userdata");
    EXPECT_EQ(Eval("CreateLinkTextItem('L', 'plain', 0, -64, 0, 64, 1)"), "userdata");
    EXPECT_EQ(host.system.DebugText().find("hors de l'écran"), std::string::npos);
}

TEST_F(ItemScriptTest, MenusByValueOrExactName)
{
    EXPECT_EQ(Eval("GetMenuPtr()"), "nil");
    MakeMenu();
    EXPECT_EQ(Eval("ActivatePage(GetMenuPtr(), 'P')"), "0");
    EXPECT_TRUE(menu->FindPagePtr("P")->IsShown());
    EXPECT_EQ(Eval("ActivatePage(GetMenuPtr(), 'Q')"), "-1");
    // A page name the menu has: nil, and the page there stays.
    CPage* page = menu->FindPagePtr("P");
    EXPECT_EQ(Eval("CreatePageMenu(GetMenuPtr(), 'P', 'Pic\\\\Back.jpg', '', '')"), "nil");
    EXPECT_EQ(menu->FindPagePtr("P"), page);
    EXPECT_EQ(menu->m_Pages.size(), 1u);

    ASSERT_EQ(Eval("CreateTextItem('T', -1, 0, 0, 0, 0.5, 0.5, 1, 2, 3, 'HA_LEFT', 'VA_TOP')"), "userdata");
    EXPECT_EQ(Eval("AddItemMenu(GetMenuPtr(), 'P', 'T')"), "0");
    EXPECT_EQ(Eval("SetTxtTxtItem('Menu', 'P', 'T', 'new')"), "0");
    EXPECT_STREQ(Item<CTxtItem>("T")->GetText(), "new");
    EXPECT_EQ(Eval("SetTxtTxtItem('MENU', 'P', 'T', 'other')"), "-1");
    EXPECT_EQ(Eval("EnableItemMenu('Menu', 'P', 'T', 2)"), "0");
    EXPECT_FALSE(Item<CTxtItem>("T")->m_Enabled);
    EXPECT_EQ(Eval("ShowItemMenu('Menu', 'P', 'T', 1)"), "0");
    EXPECT_TRUE(Item<CTxtItem>("T")->m_Visible);
    EXPECT_EQ(Eval("GetCurScript()"), std::to_string(menu->GetScriptHandle()));
    EXPECT_EQ(Eval("GetPuzzle()"), "");
}

// A page refers to the item it was given: once a script destroys the item,
// by value or by name, the page lists it no more, and an item made after it
// (perhaps where it lived) is not on the page unless added.
TEST_F(ItemScriptTest, AnItemDestroyedLeavesThePagesItWasOn)
{
    MakeMenu();
    const std::string text = "CreateTextItem('T', -1, 0, 0, 0, 0.5, 0.5, 1, 2, 3, 'HA_LEFT', 'VA_TOP')";
    for (const char* destroy : {"DestroyItem(t)", "DestroyItemByName('T')"})
    {
        SCOPED_TRACE(destroy);
        ASSERT_TRUE(Lua("t = " + text));
        const CItem* gone = core->FindItemPtr("T");
        ASSERT_NE(gone, nullptr);
        ASSERT_EQ(Eval("AddItemMenu(GetMenuPtr(), 'P', 'T')"), "0");
        EXPECT_EQ(Eval(destroy), "0");
        ASSERT_TRUE(Lua("t = nil"));
        EXPECT_EQ(core->FindItemPtr("T"), nullptr);
        const std::vector<CItem*>& listed = menu->FindPagePtr("P")->m_Items;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), gone), 0);
        EXPECT_EQ(Eval("SetTxtTxtItem('Menu', 'P', 'T', 'x')"), "-1");
        EXPECT_EQ(Eval("EnableItemMenu('Menu', 'P', 'T', 1)"), "-1");
        EXPECT_EQ(Eval("ShowItemMenu('Menu', 'P', 'T', 1)"), "-1");
        // A new item of the same name (perhaps where the old one lived) is
        // not on the page.
        ASSERT_EQ(Eval(text), "userdata");
        EXPECT_EQ(Eval("SetTxtTxtItem('Menu', 'P', 'T', 'x')"), "-1");
        EXPECT_EQ(std::count(listed.begin(), listed.end(), core->FindItemPtr("T")), 0);
        EXPECT_EQ(Eval("DestroyItemByName('T')"), "0");
    }
}

// A button needs a picture or a text: an empty sprite name is no picture,
// so with text -1 the script gets nil and no item is kept.
TEST_F(ItemScriptTest, AButtonWithNeitherPictureNorTextIsRefused)
{
    for (const char* sprite : {"nil", "''"})
    {
        SCOPED_TRACE(sprite);
        ClearTrace();
        EXPECT_EQ(Eval(std::string("CreateButtonItem('B', ") + sprite + ", -1, 0, 0, 0.1, 0.1, 0, 64, 48)"), "nil");
        EXPECT_EQ(core->FindItemPtr("B"), nullptr);
        EXPECT_EQ(Traced("Erreur( CButtonItem \\ Create ) : Erreur vous ne pouvez pas créer de bouton sans texte ni sprite !"), 1);
    }
    // A picture alone, or a text alone, makes a button.
    EXPECT_EQ(Eval("CreateButtonItem('B', 'spr\\\\knob.spr', -1, 0, 0, 0.1, 0.1, 0, 64, 48)"), "userdata");
    EXPECT_EQ(Eval("CreateButtonItem('C', '', 0, 0, 0, 0.1, 0.1, 0, 64, 48)"), "userdata");
}

TEST_F(ItemScriptTest, ItemPropertiesOnlyReachTheirClass)
{
    ASSERT_EQ(Eval("CreateLstBoxItem('List', 'spr\\\\knob.spr', 0, 0.1, 0.1, 0.5, 0.5)"), "userdata");
    ASSERT_EQ(Eval("CreateTextItem('T', -1, 0, 0, 0, 0.5, 0.5, 1, 2, 3, 'HA_LEFT', 'VA_TOP')"), "userdata");
    // The box's current line, lines or none: 0 from its creation and after a
    // clear, -1 only once a position has been set on the empty box.
    EXPECT_EQ(Eval("GetLstPos('List')"), "0");
    EXPECT_EQ(Eval("AddLstLine('List', 'one')"), "1");
    EXPECT_EQ(Eval("AddLstLine('list', 'two')"), "2");
    EXPECT_EQ(Eval("SetLstPos('List', 9)"), "0");
    EXPECT_EQ(Eval("GetLstPos('List')"), "1");
    EXPECT_EQ(Eval("ClearLstLines('List')"), "0");
    EXPECT_EQ(Item<CLstBoxItem>("List")->GetCount(), 0);
    EXPECT_EQ(Eval("GetLstPos('List')"), "0");
    EXPECT_EQ(Eval("SetLstPos('List', 0)"), "0");
    EXPECT_EQ(Eval("GetLstPos('List')"), "-1");
    EXPECT_EQ(Eval("GetLstPos('Nothing')"), "-1");
    // The text item is not a list box, a button, a link text or a sprite.
    for (const char* call : {"AddLstLine('T', 'x')", "ClearLstLines('T')", "GetLstPos('T')", "SetLstPos('T', 0)",
                             "SetColorTxtButtonItem('T', 1, 2, 3, 4, 5, 6, 7, 8, 9)",
                             "SetColorLinkTextItem('T', 1, 2, 3, 4, 5, 6, 7, 8, 9)",
                             "SetMemoSelectionLinkTextItem('T', 1)", "AnimSprite('T', 1)", "AnimPos('T', 0)",
                             "GetAnimNbFrames('T')", "GetAnimPos('T')"})
        EXPECT_EQ(Eval(call), "-1") << call;

    // On a button each colour goes to its own slot: normal, focus, disabled.
    ASSERT_EQ(Eval("CreateButtonItem('B', 'spr\\\\knob.spr', -1, 0, 0, 0.1, 0.1, 0, 640, 480)"), "userdata");
    EXPECT_EQ(Eval("SetColorTxtButtonItem('B', 1, 2, 3, 4, 5, 6, 7, 8, 9)"), "0");
    CButtonBase* button = Item<CButtonBase>("B");
    EXPECT_EQ(button->m_NormalColor, CScriptFunction::PackColour(1, 2, 3));
    EXPECT_EQ(button->m_FocusColor, CScriptFunction::PackColour(4, 5, 6));
    EXPECT_EQ(button->m_DisabledColor, CScriptFunction::PackColour(7, 8, 9));
    EXPECT_NE(button->m_FocusColor, button->m_DisabledColor);

    CTxtItem* text = Item<CTxtItem>("T");
    text->SetVisible(false);
    EXPECT_EQ(Eval("SetVisibleItemCond('T', 0)"), "0");
    EXPECT_EQ(Eval("IsVisibleItem('T')"), "0");
    EXPECT_EQ(Eval("SetVisibleItemCond('T', 5)"), "0");
    EXPECT_EQ(Eval("IsVisibleItem('T')"), "1");
    EXPECT_EQ(Eval("IsVisibleItem('None')"), "-1");
    EXPECT_EQ(Eval("SetItemLocDescr2('T', 1, 2, 3)"), "0");
    EXPECT_EQ(Eval("SetItemLocDescr('T', 4, 5)"), "0");
    EXPECT_EQ(text->m_Reserved[2], -1);
    EXPECT_EQ(Eval("GetItemLocDescr('T')"), "4");
    EXPECT_EQ(Eval("SetScriptItem('T', 12)"), "0");
    EXPECT_EQ(text->GetScript(), 12);

    MakeMenu();
    EXPECT_EQ(Eval("SetNotifyItem('T', GetMenuPtr(), 1)"), "0");
    EXPECT_EQ(text->m_Notify, 1);
    EXPECT_EQ(text->m_Owner, reinterpret_cast<std::uintptr_t>(menu));
    EXPECT_EQ(Eval("SetNotifyItem('T', GetMenuPtr(), 2)"), "0");
    EXPECT_EQ(text->m_Notify, 0);
    EXPECT_EQ(Eval("SetNotifyItem('T', nil, 1)"), "-1");
    EXPECT_EQ(Eval("SetNotifyZone('T', 1)"), "-1"); // no current scene

    EXPECT_EQ(Eval("DestroyItem(nil)"), "-1");
    ASSERT_TRUE(Lua("x = CreateTextItem('X', -1, 0, 0, 0, 0.5, 0.5, 1, 2, 3, 'HA_LEFT', 'VA_TOP')"));
    EXPECT_EQ(Eval("DestroyItem(x)"), "0");
    EXPECT_EQ(Eval("DestroyItem(x)"), "-1"); // gone
    EXPECT_EQ(Eval("GetItemName(x)"), "nil");
}

TEST_F(ItemScriptTest, ExtraScriptsStayLoadedWithoutOwner)
{
    const std::string text = "EXTRA = {}\nfunction EXTRA.Initialize() extra = 1 end\n";
    WriteFile("Scp\\Extra.scp", std::vector<u8>(text.begin(), text.end()));
    EXPECT_EQ(Eval("ExecuteScript('Scp\\\\Extra.scp')"), "0");
    EXPECT_EQ(Eval("extra"), "1");
    EXPECT_EQ(Eval("ExecuteScript('Scp\\\\Missing.scp')"), "-1");
}

TEST_F(ItemScriptTest, CursorMouseAndScreenRectangles)
{
    core->m_ScreenWidth = 1023;
    core->m_ScreenHeight = 767;
    EXPECT_EQ(Eval("CenterMouse()"), "0");
    EXPECT_EQ(CursorX, 511);
    EXPECT_EQ(CursorY, 383);
    EXPECT_EQ(Eval("SetMousePos(12, 34)"), "0");
    EXPECT_EQ(CursorX, 12);
    EXPECT_EQ(CursorY, 34);

    // ChangeCursor talks to the game's permanent interface, and needs a
    // current one.
    EXPECT_EQ(Eval("ChangeCursor(3)"), "-1");
    JournalInterface current;
    JournalInterface permanent;
    permanent.m_ScriptHandle = 77;
    core->SetInterface(&current);
    core->m_SecondInterface = &permanent;
    core->m_ScriptManager.m_ActionQueue.clear();
    EXPECT_EQ(Eval("ChangeCursor(3)"), "0");
    ASSERT_EQ(core->m_ScriptManager.m_ActionQueue.size(), 1u);
    const auto& record = core->m_ScriptManager.m_ActionQueue[0];
    EXPECT_EQ(record.handle, 77);
    EXPECT_EQ(record.itemName, "dummy");
    EXPECT_EQ(record.actionName, "SetCursor");
    EXPECT_EQ(record.value2, 3);

    float kept[4];
    std::copy(CWarpItem::s_CameraScreen, CWarpItem::s_CameraScreen + 4, kept);
    Eval("SetCameraScreen(0.1, 0.2, 0.3, 0.4)");
    EXPECT_EQ(std::vector<float>(CWarpItem::s_CameraScreen, CWarpItem::s_CameraScreen + 4),
              (std::vector<float>{0.1f, 0.3f, 0.2f, 0.4f}));
    CWarpItem::SetCameraScreen(kept);

    EXPECT_EQ(Eval("SetCurCamera(nil, 0, 0, 0, 1, 0, 0, 0, 1)"), "-1");
    EXPECT_FALSE(core->m_CameraTargetPending);
    EXPECT_EQ(Eval("CenterCameraOn('Bird')"), "-1"); // no scene
    EXPECT_EQ(Eval("SetCameraView(nil, 1)"), "-1");
}
} // namespace

namespace
{
// What scripts make the engine keep counts against the scripts' memory cap
// beside the state's heap: list lines of one long text, sprite items (each
// of a file of its own), until the cap refuses one with the cap's trace; the
// script's call then fails, what it made before stays, and once given back
// (lines cleared, items destroyed) the same calls go through again.
class ScriptKeptMemoryTest : public ItemScriptTest
{
protected:
    void SetUp() override
    {
        ItemScriptTest::SetUp();
        WriteConfig("[OPTION]\nSCRIPTMEMORY=4\n");
        ASSERT_TRUE(core->m_ScriptManager.Create(nullptr));
        opened = g_ScriptEngineBytes;
    }
    // Runs a chunk as a script file runs (its failure traced with its name).
    bool Run(const std::string& code, const char* name)
    {
        return lua_dobuffer(core->m_ScriptManager.m_LuaState, code.data(), code.size(), name) == 0;
    }
    std::size_t opened = 0;
};

TEST_F(ScriptKeptMemoryTest, ListLinesStopAtTheCap)
{
    ASSERT_EQ(Eval("CreateLstBoxItem('List', 'spr\\\\knob.spr', 0, 0.1, 0.1, 0.5, 0.5)"), "userdata");
    // 100 lines of 256 KB: 25 MB kept from a heap of one such text.
    EXPECT_FALSE(
        Run("s = strrep('x', 262144) for i = 1, 100 do AddLstLine('List', s) end", "Scp\\Lines.scp"));
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Lines.scp: not enough memory"), 1) << host.system.DebugText();
    const i32 kept = Item<CLstBoxItem>("List")->GetCount();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 16);
    EXPECT_GE(g_ScriptEngineBytes, opened + static_cast<std::size_t>(kept) * 262144);
    EXPECT_EQ(Eval("ClearLstLines('List')"), "0");
    EXPECT_LT(g_ScriptEngineBytes, opened + 262144);
    EXPECT_EQ(Eval("AddLstLine('List', s)"), "1");
}

TEST_F(ScriptKeptMemoryTest, ItemsStopAtTheCapAndGiveItBack)
{
    constexpr int kFiles = 100; // 64 KB of pixels each
    std::string names;
    for (int i = 0; i < kFiles; ++i)
        WriteSprite("spr\\big" + std::to_string(i) + ".spr", 128, 128);
    EXPECT_FALSE(
        Run("for i = 0, 99 do CreateSprItem('S' .. i, 'spr\\\\big' .. i .. '.spr', 0, 0.1, 0.1, 0) end",
            "Scp\\Items.scp"));
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Items.scp: not enough memory"), 1) << host.system.DebugText();
    const std::size_t made = core->m_Items.size();
    EXPECT_GT(made, 0u);
    EXPECT_LT(made, static_cast<std::size_t>(kFiles));
    EXPECT_GT(g_ScriptEngineBytes, opened + made * 128 * 128);
    ASSERT_TRUE(Run("for i = 0, 99 do DestroyItemByName('S' .. i) end", "Scp\\Gone.scp"));
    EXPECT_TRUE(core->m_Items.empty());
    EXPECT_EQ(g_ScriptEngineBytes, opened);
    EXPECT_EQ(Eval("CreateSprItem('Again', 'spr\\\\big99.spr', 0, 0.1, 0.1, 0)"), "userdata");
}
} // namespace

namespace
{
// Items of one sprite file hold its pixels once: each load that comes out
// the same takes the block already held. An item that changes its block
// (frame offsets cleared) takes a copy of its own first, and a file changed
// on disk loads as what it is now.
TEST_F(ItemScriptTest, ItemsOfOneFileShareItsPixels)
{
    const auto offsetSprite = [&](u32 argb)
    {
        const std::string bytes = sprite_files::Sprite({sprite_files::Solid(64, 64, argb, 3, 4)});
        WriteFile("spr\\shared.spr", std::vector<u8>(bytes.begin(), bytes.end()));
    };
    offsetSprite(0xFF808080);
    ASSERT_TRUE(Lua("for i = 1, 20 do CreateSprItem('S' .. i, 'spr\\\\shared.spr', 0, 0.1, 0.1, 0) end"));
    ASSERT_EQ(core->m_Items.size(), 20u);
    const u8* block = Item<CSprItem>("S1")->m_Sprite->m_Block.get();
    for (int i = 2; i <= 20; ++i)
        EXPECT_EQ(Item<CSprItem>(("S" + std::to_string(i)).c_str())->m_Sprite->m_Block.get(), block) << i;
    // What the scripts' cap counts: one block, not twenty.
    EXPECT_LT(g_ScriptEngineBytes, 4 * std::size_t{64 * 64 * 4});

    CSprItem* changed = Item<CSprItem>("S1");
    CSprItem* other = Item<CSprItem>("S2");
    const std::vector<u8> before(other->m_Sprite->m_Block.get(),
                                 other->m_Sprite->m_Block.get() + other->m_Sprite->m_BlockSize);
    changed->UseExportCoordinate(false);
    EXPECT_NE(changed->m_Sprite->m_Block.get(), other->m_Sprite->m_Block.get());
    EXPECT_EQ(std::vector<u8>(other->m_Sprite->m_Block.get(),
                              other->m_Sprite->m_Block.get() + other->m_Sprite->m_BlockSize),
              before);
    EXPECT_NE(std::vector<u8>(changed->m_Sprite->m_Block.get(),
                              changed->m_Sprite->m_Block.get() + changed->m_Sprite->m_BlockSize),
              before);

    // The same name and size, other pixels: a block of its own.
    offsetSprite(0xFF00FF00);
    ASSERT_EQ(Eval("CreateSprItem('New', 'spr\\\\shared.spr', 0, 0.1, 0.1, 0)"), "userdata");
    EXPECT_NE(Item<CSprItem>("New")->m_Sprite->m_Block.get(), block);
    EXPECT_NE(std::memcmp(Item<CSprItem>("New")->m_Sprite->m_Block.get(), block, other->m_Sprite->m_BlockSize), 0);
}
} // namespace

namespace
{
// Every kind of item a script makes is charged by its own sizes (its
// pixels, its sprite blocks, the texts it copies) while it lives: a line
// making them one after another stops at the cap with the cap's trace, what
// it made before stays, and destroyed they give everything back.
struct HolderCase
{
    const char* name;
    void (*prepare)(ScriptKeptMemoryTest&); // writes the files the items read
    const char* make;                       // Lua making the items I1 .. I60
    std::size_t atLeast;                    // bytes each item is charged at least
};

class HolderKinds : public ScriptKeptMemoryTest, public ::testing::WithParamInterface<HolderCase>
{
public:
    using ScriptKeptMemoryTest::MakeMenu;
    using ScriptKeptMemoryTest::WriteFile;
    using ScriptKeptMemoryTest::WriteSprite;
};

TEST_P(HolderKinds, StopAtTheCapByTheirOwnSizes)
{
    const HolderCase& c = GetParam();
    c.prepare(*this);
    opened = g_ScriptEngineBytes;
    EXPECT_FALSE(Run(c.make, "Scp\\Make.scp"));
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Make.scp: not enough memory"), 1) << host.system.DebugText();
    const std::size_t made = core->m_Items.size();
    EXPECT_GT(made, 0u);
    EXPECT_LT(made, 60u);
    EXPECT_GT(g_ScriptEngineBytes, opened + made * c.atLeast);
    ASSERT_TRUE(Run("for i = 1, 60 do DestroyItemByName('I' .. i) end", "Scp\\Gone.scp"));
    EXPECT_TRUE(core->m_Items.empty());
    EXPECT_EQ(g_ScriptEngineBytes, opened);
}

INSTANTIATE_TEST_SUITE_P(
    Items, HolderKinds,
    ::testing::Values(
        HolderCase{"Sprites",
                   [](ScriptKeptMemoryTest& t)
                   {
                       for (int i = 1; i <= 60; ++i)
                           static_cast<HolderKinds&>(t).WriteSprite("spr\\s" + std::to_string(i) + ".spr",
                                                                    160, 160);
                   },
                   "for i = 1, 60 do CreateSprItem('I' .. i, 'spr\\\\s' .. i .. '.spr', 0, 0.1, 0.1, 0) end",
                   160 * 160},
        HolderCase{
            "Buttons",
            [](ScriptKeptMemoryTest& t)
            {
                for (int i = 1; i <= 60; ++i)
                    static_cast<HolderKinds&>(t).WriteSprite("spr\\b" + std::to_string(i) + ".spr", 160, 160);
            },
            "for i = 1, 60 do CreateButtonItem('I' .. i, 'spr\\\\b' .. i .. '.spr', -1, 0, 0, 0.1, 0.1, 0, "
            "100, 100) end",
            160 * 160},
        HolderCase{"JpegPictures",
                   [](ScriptKeptMemoryTest& t)
                   { static_cast<HolderKinds&>(t).WriteFile("Pic\\Big.jpg", Jpeg(256)); },
                   "for i = 1, 60 do CreateJpegItem('I' .. i, 'Pic\\\\Big.jpg', 0, 0, 0, 0) end", 256 * 256},
        HolderCase{
            "TgaPictures",
            [](ScriptKeptMemoryTest& t)
            {
                static_cast<HolderKinds&>(t).WriteFile(
                    "Pic\\Big.tga", EncodeTga(TgaSpec{}, 256, 256, std::vector<u32>(256 * 256, 0xFF336699)));
            },
            "for i = 1, 60 do CreateTgaItem('I' .. i, 'Pic\\\\Big.tga', 0, 0, 1, 2, 3) end", 256 * 256},
        HolderCase{
            "LinkTexts", [](ScriptKeptMemoryTest& t) { static_cast<HolderKinds&>(t).MakeMenu(); },
            "s = strrep('plain ', 300) for i = 1, 60 do CreateLinkTextItem('I' .. i, s, 0, 0, 0, 1, 1) end",
            3 * 1800 + 100 * 100 * 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The texts the engine keeps for a script (a page's names, the ignored
// items, the saved variables' names, a queued request's names) are charged
// as they are kept and given back when they go: a loop keeping 256 KB texts
// stops at the cap (4 MB) with the memory error, whatever holds them.
struct KeptTextCase
{
    const char* name;
    const char* keep;    // Lua keeping the texts s .. 1 to s .. 100
    const char* release; // Lua letting them go; null when only the engine does
};

class KeptTexts : public ScriptKeptMemoryTest, public ::testing::WithParamInterface<KeptTextCase>
{
protected:
    CSaveManager saves;
};

TEST_P(KeptTexts, StopAtTheCapAndAreGivenBack)
{
    const KeptTextCase& c = GetParam();
    MakeMenu();
    core->m_SaveManager = &saves;
    opened = g_ScriptEngineBytes;
    ASSERT_TRUE(Run("s = strrep('x', 262144)", "Scp\\Text.scp"));
    EXPECT_FALSE(Run(std::string("for i = 1, 100 do ") + c.keep + " end", "Scp\\Keep.scp"));
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Keep.scp: not enough memory"), 1) << host.system.DebugText();
    EXPECT_GT(g_ScriptEngineBytes, opened + 262144);
    if (c.release)
    {
        ASSERT_TRUE(Run(c.release, "Scp\\Release.scp")) << host.system.DebugText();
        EXPECT_EQ(g_ScriptEngineBytes, opened);
    }
    core->m_SaveManager = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Holders, KeptTexts,
    ::testing::Values(
        KeptTextCase{"PageNames", "CreatePageMenu(GetMenuPtr(), s .. i, s, s, '')", nullptr},
        KeptTextCase{"IgnoredItems", "AddIgnoredItem(s .. i)", "ResetIgnoredItemsList()"},
        KeptTextCase{"SavedVariables", "local n = s .. i setglobal(n, 1) AddVariableSav(n) setglobal(n, nil)",
                     nullptr},
        KeptTextCase{"QueuedLevelLoads", "LoadLevel(s .. i)", nullptr},
        KeptTextCase{"QueuedSceneChanges", "SetStateLevel(s .. i, s, s, s)", nullptr},
        KeptTextCase{"QueuedVideos", "StartVideo(s .. i, s)", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The charge reads counters of the holders' own sizes, never the allocator's
// statistics, which walk every free block under its locks (after a million
// small blocks freed, about 16 ms a look, two looks an item): a line making
// a few hundred items after many frees ends well within a short budget.
TEST_F(ItemScriptTest, ManyItemsAfterManyFreesStayWithinAShortBudget)
{
    std::vector<void*> blocks(2000000);
    for (void*& block : blocks)
        block = std::malloc(32);
    for (std::size_t i = 0; i < blocks.size(); i += 2)
    {
        std::free(blocks[i]);
        blocks[i] = nullptr;
    }
    const unsigned budget = Lua40GetCallBudget();
    Lua40SetCallBudget(3000);
    const std::string line =
        "for i = 1, 400 do CreateTextItem('T' .. i, -1, 0, 0, 0, 0.5, 0.5, 1, 2, 3, 'HA_LEFT', "
        "'VA_TOP') end";
    const int status =
        lua_dobuffer(core->m_ScriptManager.m_LuaState, line.data(), line.size(), "Scp\\Many.scp");
    Lua40SetCallBudget(budget);
    for (void* block : blocks)
        std::free(block);
    EXPECT_EQ(status, 0) << host.system.DebugText();
    EXPECT_EQ(Traced("runs too long"), 0);
    EXPECT_EQ(core->m_Items.size(), 400u);
}
} // namespace

namespace
{
// A page picture a script made and then gave another picture is charged the
// new picture's pixels in place of the old ones, however often it changes.
TEST_F(ScriptKeptMemoryTest, AChangedPictureIsChargedItsNewPixels)
{
    MakeMenu();
    WriteFile("Pic\\Big.jpg", Jpeg(512));
    ASSERT_EQ(Eval("CreateJpegItem('J', 'Pic\\\\Back.jpg', 0, 0, 0, 0)"), "userdata");
    EXPECT_EQ(Eval("AddItemMenu(GetMenuPtr(), 'P', 'J')"), "0");
    CJpegItem* jpeg = Item<CJpegItem>("J");
    const std::size_t small = jpeg->m_ScriptCharge.Bytes();
    ASSERT_GT(small, 0u);
    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'P', 'J', 'Pic\\\\Big.jpg', 0)"), "0");
    const std::size_t big = jpeg->m_ScriptCharge.Bytes();
    EXPECT_GT(big, small + 512 * 512) << jpeg->m_PictureWidth;
    EXPECT_TRUE(
        Run("for i = 1, 20 do ChangeImageItem('Menu', 'P', 'J', 'Pic\\\\Big.jpg', 0) end", "Scp\\Swap.scp"))
        << host.system.DebugText();
    EXPECT_EQ(jpeg->m_ScriptCharge.Bytes(), big);
    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'P', 'J', 'Pic\\\\Back.jpg', 0)"), "0");
    EXPECT_EQ(jpeg->m_ScriptCharge.Bytes(), small);
}

// A picture that takes more than half of what the cap leaves is changed for
// another of its size: the old pixels' charge goes before the new ones are
// weighed, so the change goes through and the charge stays one picture's.
TEST_F(ScriptKeptMemoryTest, APictureNearTheCapIsChangedForAnotherOfItsSize)
{
    MakeMenu();
    WriteFile("Pic\\Big.jpg", Jpeg(700));
    WriteFile("Pic\\Two.jpg", Jpeg(700));
    ASSERT_EQ(Eval("CreateJpegItem('J', 'Pic\\\\Big.jpg', 0, 0, 0, 0)"), "userdata") << host.system.DebugText();
    EXPECT_EQ(Eval("AddItemMenu(GetMenuPtr(), 'P', 'J')"), "0");
    CJpegItem* jpeg = Item<CJpegItem>("J");
    const std::size_t one = jpeg->m_ScriptCharge.Bytes();
    ASSERT_GT(one, 0u);
    // The new picture's buffers (decoded rows and the surface, 7 bytes a
    // pixel: 3.4 MB at 700 x 700) fit the 4 MB cap alone, not beside the
    // 4 bytes a pixel that the old one holds.
    ASSERT_GT(g_ScriptEngineBytes + std::size_t{700} * 700 * 7, std::size_t{4} << 20) << one;
    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'P', 'J', 'Pic\\\\Two.jpg', 0)"), "0") << host.system.DebugText();
    EXPECT_EQ(jpeg->m_ScriptCharge.Bytes(), one);
}
} // namespace

namespace
{
// A picture's header is weighed before anything of it is decoded: a TGA of
// 4096 x 4096 in half a megabyte of runs, and a JPEG whose header says the
// same (the null library reports that size for any stream), each need some
// hundred megabytes of buffers. At a cap of 4 MB either is refused with its
// size traced, the line fails as at the cap, nothing stays charged, the
// process never holds the buffers, and the JPEG's pixels are never read.
std::vector<u8> RunLengthTga(u32 side)
{
    std::vector<u8> out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, u8(side), u8(side >> 8), u8(side), u8(side >> 8), 24,
                           0x20};
    for (u32 packets = side * side / 128; packets > 0; --packets)
        out.insert(out.end(), {0xFF, 0x99, 0x66, 0x33});
    return out;
}

struct HugePictureCase
{
    const char* name;
    const char* make;
    const char* traced;
};

class HugePicture : public ScriptKeptMemoryTest, public ::testing::WithParamInterface<HugePictureCase>
{
};

TEST_P(HugePicture, IsRefusedBeforeItIsDecoded)
{
    CScopedNullJpeg jpeg;
    jpeg.library.width = jpeg.library.height = 4096;
    WriteFile("Pic\\Huge.tga", RunLengthTga(4096));
    WriteFile("Pic\\Huge.jpg", Jpeg(16));
    const bool peakReset = ResetPeakResident();
    const std::size_t resident = StatusBytes("VmRSS:");
    EXPECT_FALSE(Run(GetParam().make, "Scp\\Huge.scp"));
    if (peakReset)
    {
        EXPECT_LT(StatusBytes("VmHWM:"), resident + (std::size_t{24} << 20)) << "the picture was decoded";
    }
    EXPECT_EQ(Traced(GetParam().traced), 1) << host.system.DebugText();
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Huge.scp: not enough memory"), 1);
    EXPECT_EQ(core->FindItemPtr("H"), nullptr);
    EXPECT_EQ(g_ScriptEngineBytes, opened);
    for (const std::string& call : jpeg.library.Names())
        EXPECT_NE(call, "read 3");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HugePicture,
    ::testing::Values(HugePictureCase{"Tga", "CreateTgaItem('H', 'Pic\\\\Huge.tga', 0, 0, 1, 2, 3)",
                                      "Fichier Pic\\Huge.tga trop grand pour la mémoire des scripts (4096 x 4096"},
                      HugePictureCase{"Jpeg", "CreateJpegItem('H', 'Pic\\\\Huge.jpg', 0, 0, 0, 0)",
                                      "Fichier Pic\\Huge.jpg trop grand pour la mémoire des scripts (4096 x 4096"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
