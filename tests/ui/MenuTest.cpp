/*
 * Drives the engine's menu screen through the same calls that game scripts use, and checks pages,
 * their items, their scripts and a menu's music. The fixture registers C++ functions in Lua,
 * writes small scripts and pictures, and builds one menu with pages A and B. A page's build script
 * makes its items, while its page script hears updates and sprite notifications. Scripts record
 * what ran through Note, and the tests compare those lines with Journal(), so the order of events
 * is checked as well as the result. Reading the journal also empties it, so each read covers what
 * happened since the last.
 */
#include "InterfaceTestUtil.h"

#include "core/CoreSounds.h"

#include "host/Jpeg.h"
#include "media/SoundManagerEx.h"
#include "ui/JpegItem.h"
#include "ui/Menu.h"
#include "ui/MenuFunctions.h"
#include "ui/Page.h"

namespace
{
using Lines = std::vector<std::string>;

std::vector<u8> GreyJpeg()
{
    // A 16 x 16 picture with three bytes a pixel is 768 bytes and each row takes 48, the stride
    // passed below. The check is EXPECT and not ASSERT because ASSERT returns without a value,
    // which a function with a result can't do.
    std::vector<u8> bgr(16 * 16 * 3, 0x80);
    std::vector<u8> out;
    EXPECT_TRUE(HostEncodeJpeg(bgr.data(), 16, 16, 3, 16 * 3, 90, out));
    return out;
}

std::string Arg(lua_State* L, int n)
{
    // lua_tostring gives null for a missing argument or one that is neither string nor number, and
    // a std::string must not be built from null. The copy also keeps the text valid once Lua drops
    // the value from its stack.
    return lua_tostring(L, n) ? lua_tostring(L, n) : "";
}

// The script functions the page scripts below use, over the engine's menu.
int MakeSprite(lua_State* L)
{
    auto* item = new CSprItem();
    if (!item->Create(Arg(L, 1).c_str(), "spr\\full.spr", 0, 0.0f, 0.0f, 100, 100, 1, 0))
    {
        // The core has not been given the item yet, so a sprite that failed to load is still ours
        // to delete. After AddItem below, this function no longer frees it.
        delete item;
        return 0;
    }
    // The second argument is a script handle: build script A passes its page's handle so that the
    // sprite's notifications reach PAGEA.SpriteNotify, and build script B passes -1 for no script.
    item->SetScript(static_cast<i32>(lua_tonumber(L, 2)));
    item->SetNotify(true, 0);
    CCore::GetInstance()->AddItem(item);
    return 0;
}

int AddItemMenu(lua_State* L)
{
    // The page finds the item by its name, so a build script has to call MakeSprite first; an
    // unknown name is still accepted and leaves a null entry.
    lua_pushnumber(L, CMenuFunctions::AddItemMenu(CMenuFunctions::GetMenuPtr(), Arg(L, 1).c_str(),
                                                  Arg(L, 2).c_str()));
    return 1;
}

int ActivatePage(lua_State* L)
{
    lua_pushnumber(L, CMenuFunctions::ActivatePage(CMenuFunctions::GetMenuPtr(), Arg(L, 1).c_str()));
    return 1;
}

int GetScriptPage(lua_State* L)
{
    lua_pushnumber(L, CMenuFunctions::GetScriptPage(CMenuFunctions::GetMenuPtr(), Arg(L, 1).c_str()));
    return 1;
}

int SupItemPage(lua_State* L)
{
    CMenu* menu = dynamic_cast<CMenu*>(CCore::GetInstance()->m_MenuScreen);
    // With no menu on the core, or no page of that name, the script gets false and nothing is
    // dereferenced.
    CPage* page = menu ? menu->FindPagePtr(Arg(L, 1).c_str()) : nullptr;
    lua_pushboolean(L, page && page->SupItem(Arg(L, 2).c_str()));
    return 1;
}

// The engine's menu with two pages: A (its build script makes the sprite
// "Go" over the whole screen, notifying A's page script, which activates B
// when asked) and B (its build script makes "Stay").
class MenuTest : public InterfaceTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it provides the core and its Lua state. The functions,
        // pictures and scripts must then be in place before the pages are created, since creating
        // a page already runs its page script's Initialize.
        InterfaceTest::SetUp();
        lua_State* L = core->m_ScriptManager.m_LuaState;
        lua_register(L, "MakeSprite", &MakeSprite);
        lua_register(L, "AddItemMenu", &AddItemMenu);
        lua_register(L, "ActivatePage", &ActivatePage);
        lua_register(L, "GetScriptPage", &GetScriptPage);
        lua_register(L, "SupItemPage", &SupItemPage);
        WriteFile("Pic\\A.jpg", GreyJpeg());
        WriteSprite("spr\\full.spr", 100, 100);
        Lua("Scp\\BuildA.scp", "BUILDA = {}\n"
                               "function BUILDA.Initialize()\n"
                               "  Note('build A')\n"
                               "  MakeSprite('Go', GetScriptPage('A'))\n"
                               "  AddItemMenu('A', 'Go')\n"
                               "end\n");
        Lua("Scp\\BuildB.scp", "BUILDB = {}\n"
                               "function BUILDB.Initialize()\n"
                               "  Note('build B')\n"
                               "  MakeSprite('Stay', -1)\n"
                               "  AddItemMenu('B', 'Stay')\n"
                               "end\n");
        // `go` and `sup` are nil until a test sets them, and nil counts as false in Lua, so
        // notifications do nothing by default. ActivatePage's number is joined to the text, so a
        // successful call is noted as "go 0".
        Lua("Scp\\PageA.scp", "PAGEA = {}\n"
                              "function PAGEA.Initialize() Note('page A') end\n"
                              "function PAGEA.Update(t) Note('update A') end\n"
                              "function PAGEA.SpriteNotify(s, a, b)\n"
                              "  if go then Note('go ' .. ActivatePage('B')) end\n"
                              "  if sup then Note(SupItemPage('A', s) and 'sup true' or 'sup false') end\n"
                              "end\n");
        menu = new CMenu();
        ASSERT_TRUE(menu->Create("Menu", "", "", 100.0f));
        // GetMenuPtr answers from the core's menu screen and would give 0 if it were asked before
        // this assignment.
        core->m_MenuScreen = menu;
        id = CMenuFunctions::GetMenuPtr();
        ASSERT_NE(CMenuFunctions::CreatePageMenu(id, "A", "Pic\\A.jpg", "Scp\\BuildA.scp", "Scp\\PageA.scp"),
                  nullptr);
        ASSERT_NE(CMenuFunctions::CreatePageMenu(id, "B", "Pic\\A.jpg", "Scp\\BuildB.scp", ""), nullptr);
        // Drops the "page A" line noted while the page was created, so that tests start from an
        // empty journal.
        Journal();
    }
    void TearDown() override
    {
        // The core must not keep a pointer to a deleted menu, and the menu has to go while the
        // core still exists, so the base is torn down last.
        core->m_MenuScreen = nullptr;
        delete menu;
        InterfaceTest::TearDown();
    }
    void Lua(const std::string& file, const std::string& text)
    {
        WriteFile(file, std::vector<u8>(text.begin(), text.end()));
    }
    // Switches one of the flags read by PAGEA.SpriteNotify. lua_setglobal pops the pushed value,
    // so the Lua stack stays level.
    void Set(const char* global, bool on)
    {
        lua_pushboolean(core->m_ScriptManager.m_LuaState, on);
        lua_setglobal(core->m_ScriptManager.m_LuaState, global);
    }

    CMenu* menu = nullptr;
    // What GetMenuPtr returned, passed back to the script functions to name the menu.
    std::intptr_t id = 0;
};

TEST_F(MenuTest, SwitchingPagesDestroysTheItemsAndRunsTheBuildScriptEveryTime)
{
    CPage* a = menu->FindPagePtr("A");
    CPage* b = menu->FindPagePtr("B");
    EXPECT_EQ(CMenuFunctions::ActivatePage(id, "A"), 0);
    EXPECT_TRUE(a->IsShown());
    EXPECT_NE(a->m_Background, nullptr);
    // The core and the page both hold this one pointer. It dangles once page B is active, which is
    // why the later checks look the item up by name.
    CItem* go = core->FindItemPtr("Go");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(a->FindItemPtr("Go"), go);
    EXPECT_EQ(core->m_ForcedCursorIndex, 14u);
    EXPECT_EQ(CMenuFunctions::ActivatePage(id, "B"), 0);
    EXPECT_FALSE(a->IsShown());
    EXPECT_EQ(a->m_Background, nullptr);
    EXPECT_TRUE(a->m_Items.empty());
    EXPECT_EQ(core->FindItemPtr("Go"), nullptr);
    EXPECT_NE(core->FindItemPtr("Stay"), nullptr);
    EXPECT_EQ(CMenuFunctions::ActivatePage(id, "A"), 0);
    EXPECT_EQ(CMenuFunctions::ActivatePage(id, "A"), 0) << "activating the active page rebuilds it";
    // Four successful activations give four builds, in order: A, B, A and A again. Nothing is kept
    // from an earlier showing.
    EXPECT_EQ(Journal(), (Lines{"build A", "build B", "build A", "build A"}));
    EXPECT_EQ(menu->GetActivePage(), a);
    EXPECT_EQ(core->FindItemPtr("Stay"), nullptr);
    EXPECT_FALSE(b->IsShown());

    // An unknown name is refused before anything is torn down, so page A stays active and shown.
    EXPECT_EQ(CMenuFunctions::ActivatePage(id, "C"), -1);
    EXPECT_EQ(Traced("Erreur( CMenu \\ ActivePage ) : Erreur page inexistant !"), 1);
    EXPECT_EQ(menu->GetActivePage(), a);
    EXPECT_TRUE(a->IsShown());
}

// Switching at once would destroy the sprite "Go" while its own notification is still running. The
// request is therefore only recorded, and the menu acts on it after the page's update.
TEST_F(MenuTest, ActivatePageFromASpriteNotifyIsCarriedOutOnceThePageHasUpdated)
{
    ASSERT_TRUE(menu->ActivePage("A"));
    Journal();
    Set("go", true);
    // The sprite covers the whole 100 x 100 screen, so this point is over it and the next update
    // notifies the page script.
    Mouse(50, 50);
    menu->Update(10);
    EXPECT_EQ(Journal(), (Lines{"go 0", "update A", "build B"})) << "answered at once, the page finishes first";
    EXPECT_EQ(menu->GetActivePage(), menu->FindPagePtr("B"));
    EXPECT_EQ(core->FindItemPtr("Go"), nullptr);
    Set("go", false);
    menu->Update(20);
    EXPECT_EQ(Journal(), Lines{}) << "page B has no script";
}

// The same delay applies to a single item: SupItem answers true straight away, but the sprite
// stays alive until the page's update is over. The page itself stays shown, now empty.
TEST_F(MenuTest, AnItemRemovedFromItsOwnNotificationGoesOnceThePageHasUpdated)
{
    ASSERT_TRUE(menu->ActivePage("A"));
    CPage* a = menu->GetActivePage();
    Journal();
    Set("sup", true);
    Mouse(50, 50);
    menu->Update(10);
    EXPECT_EQ(Journal(), (Lines{"sup true", "update A"}));
    EXPECT_TRUE(a->m_Items.empty());
    EXPECT_EQ(core->FindItemPtr("Go"), nullptr);
    EXPECT_TRUE(a->IsShown());
    Set("sup", false);
}

TEST_F(MenuTest, PageItemsAreFoundByExactNames)
{
    CPage* a = menu->FindPagePtr("A");
    // A local object that ends with the test body, before TearDown deletes the menu, so the page
    // must have let go of it by then.
    TestItem play("Play");
    EXPECT_TRUE(a->AddItem("Play", &play));
    // The name decides, not the pointer: a second "Play" is refused even with a null item, while
    // "play" in lower case counts as a different name and is accepted.
    EXPECT_FALSE(a->AddItem("Play", nullptr));
    EXPECT_EQ(Traced("Erreur( CPage \\ AddItem ) : Erreur item existant !"), 1);
    EXPECT_TRUE(a->AddItem("play", nullptr)) << "a null entry";
    EXPECT_EQ(a->FindItemPtr("Play"), &play);
    EXPECT_EQ(a->FindItemPtr("PLAY"), nullptr);
    EXPECT_EQ(Traced("Erreur( CPage \\ FindItemPtr ) : Erreur item PLAY introuvable !"), 1);
    EXPECT_FALSE(a->SupItem("PLAY"));
    EXPECT_EQ(Traced("Erreur( CPage \\ SupItem ) : Erreur item inexistant !"), 1);
    a->m_Items.clear(); // `play` is not the core's to destroy
}

TEST_F(MenuTest, ARefusedPageGoesWithItsScriptAndTheNameKeepsItsPage)
{
    CPage* a = menu->FindPagePtr("A");
    const std::size_t scripts = core->m_ScriptManager.m_Scripts.size();
    // The new page is fully made, and its script run, before the menu finds the name taken. The
    // caller then gets the existing page, and the script count shows that the refused page's
    // script was removed again.
    EXPECT_EQ(CMenuFunctions::CreatePageMenu(id, "A", "Pic\\A.jpg", "Scp\\BuildA.scp", "Scp\\PageA.scp"), a);
    EXPECT_EQ(core->m_ScriptManager.m_Scripts.size(), scripts);
    EXPECT_EQ(Traced("Erreur( CMenu \\ AddPage ) : Erreur page existant !"), 1);
    EXPECT_EQ(Journal(), (Lines{"page A"})) << "the refused page's script ran its initialisation";
    EXPECT_EQ(menu->m_Pages.size(), 2u);
    auto* own = new CPage();
    // A refused AddPage does not take the page over, so the caller still has to delete it.
    EXPECT_FALSE(menu->AddPage("B", own));
    delete own;
    EXPECT_EQ(CMenuFunctions::CreatePageMenu(id, "C", nullptr, "", ""), nullptr);
}

TEST_F(MenuTest, PageScriptsAreMadeAndChanged)
{
    CPage* a = menu->FindPagePtr("A");
    CPage* b = menu->FindPagePtr("B");
    EXPECT_EQ(b->GetScriptHandle(), -1);
    EXPECT_EQ(CMenuFunctions::GetScriptPage(id, "B"), -1);
    EXPECT_EQ(CMenuFunctions::GetScriptPage(id, "A"), a->GetScriptHandle());
    EXPECT_EQ(CMenuFunctions::ChangeScriptPage(id, "B", "Scp\\PageA.scp"), 0);
    EXPECT_NE(b->GetScriptHandle(), -1) << "a page without a handle draws one";
    // Both pages now use the same script file, but each has its own handle and so its own running
    // script.
    EXPECT_NE(b->GetScriptHandle(), a->GetScriptHandle());
    EXPECT_EQ(Journal(), (Lines{"page A"}));
    b->Update(5);
    EXPECT_EQ(Journal(), (Lines{"update A"}));
    // An empty path takes the script away: the handle returns to -1 and the next update notes
    // nothing.
    EXPECT_EQ(CMenuFunctions::ChangeScriptPage(id, "B", ""), 0);
    EXPECT_EQ(b->GetScriptHandle(), -1);
    b->Update(6);
    EXPECT_EQ(Journal(), Lines{});
    // Unlike RefreshPage below, this answers 0 for an unknown page, so only the trace tells that
    // nothing was changed.
    EXPECT_EQ(CMenuFunctions::ChangeScriptPage(id, "Z", "x"), 0);
    EXPECT_EQ(Traced("Erreur( CMenu \\ ChangeScriptPage ) : Erreur page inexistant !"), 1);

    // Saved first because the refresh replaces the handle. The page object itself stays, so `a`
    // can still be used afterwards.
    const i32 before = a->GetScriptHandle();
    EXPECT_EQ(CMenuFunctions::RefreshPage(id, "A"), 0);
    EXPECT_NE(a->GetScriptHandle(), before) << "Reload makes the page again";
    EXPECT_EQ(Journal(), (Lines{"page A"}));
    EXPECT_EQ(CMenuFunctions::RefreshPage(id, "Z"), -1);

    EXPECT_TRUE(menu->SupPage("B"));
    EXPECT_FALSE(menu->SupPage("B"));
    EXPECT_EQ(Traced("Erreur( CMenu \\ SupPage ) : Erreur page inexistant !"), 1);
}

TEST_F(MenuTest, TheMenuValueIsComparedNeverUsed)
{
    // A value that matches no menu. Each call must turn it down by comparison, because treating it
    // as a pointer would read arbitrary memory.
    const std::intptr_t stale = id + 1000;
    EXPECT_EQ(CMenuFunctions::CreatePageMenu(stale, "D", "Pic\\A.jpg", "", ""), nullptr);
    EXPECT_EQ(CMenuFunctions::ActivatePage(stale, "A"), -1);
    EXPECT_EQ(CMenuFunctions::AddItemMenu(stale, "A", "x"), -1);
    EXPECT_EQ(CMenuFunctions::ChangeScriptPage(stale, "A", ""), -1);
    EXPECT_EQ(CMenuFunctions::GetScriptPage(stale, "A"), -1);
    EXPECT_EQ(CMenuFunctions::RefreshPage(stale, "A"), -1);
    // With the right menu value, an unknown page is an error, but an unknown item on a known page
    // is not.
    EXPECT_EQ(CMenuFunctions::AddItemMenu(id, "Z", "x"), -1);
    EXPECT_EQ(CMenuFunctions::AddItemMenu(id, "A", "Nothing"), 0) << "a null entry";
    EXPECT_EQ(CMenuFunctions::PauseSoundMenu("Music"), 0);
    EXPECT_EQ(CMenuFunctions::DisplayMenu(1), 0);
    EXPECT_EQ(core->m_MenuShown, 1);
    EXPECT_EQ(core->m_ForcedCursor, 1);
    EXPECT_EQ(CMenuFunctions::DisplayMenu(2), 0);
    EXPECT_EQ(core->m_MenuShown, 0);

    // With no menu screen, even the value that was right a moment ago is refused. The sound calls
    // take no menu value and fail for the same reason.
    core->m_MenuScreen = nullptr;
    EXPECT_EQ(CMenuFunctions::GetMenuPtr(), 0);
    EXPECT_EQ(CMenuFunctions::ActivatePage(id, "A"), -1);
    EXPECT_EQ(CMenuFunctions::PauseSoundMenu("Music"), -1);
    EXPECT_EQ(CMenuFunctions::ResumeSoundMenu("Music"), -1);
    core->m_MenuScreen = menu;
}

TEST_F(MenuTest, AScreensMusicFadesInOverASecondAndPausesForVideos)
{
    CMenu silent;
    ASSERT_TRUE(silent.Create("Quiet", "", "", 100.0f));
    EXPECT_TRUE(silent.m_SoundManager->m_Sounds.empty());
    // Pausing a sound that the menu doesn't have must do no harm.
    silent.PauseSoundMenu("Music");
    EXPECT_EQ(core->m_SoundManagers.count(silent.m_SoundManager), 1u);

    CoreSounds device(host.system);
    const std::string tone = CoreSounds::Tone(22050);
    WriteFile("Snd\\theme.wav", std::vector<u8>(tone.begin(), tone.end()));
    CMenu music;
    ASSERT_TRUE(music.Create("Music", "", "Snd\\theme.wav", 100.0f));
    ASSERT_EQ(music.m_SoundManager->m_Sounds.count("Music"), 1u);
    ASSERT_EQ(music.m_SoundManager->m_Fades.size(), 1u);
    EXPECT_EQ(music.m_SoundManager->m_Fades[0].target, 100u);
    EXPECT_EQ(music.m_SoundManager->m_Fades[0].initial, 0u);
    // The rate is in volume units per second: going from 0 to 100 in 1000 ms gives 100.
    EXPECT_FLOAT_EQ(music.m_SoundManager->m_Fades[0].rate, 100.0f) << "100 volume units over 1000 ms";
    music.PauseSoundMenu("Music");
    EXPECT_FALSE(music.m_SoundManager->IsSndPlaying("Music"));
    music.ResumeSoundMenu("Music");
    EXPECT_TRUE(music.m_SoundManager->IsSndPlaying("Music"));
    // No update has advanced the fade here, yet the resumed music already reports its full volume.
    EXPECT_EQ(music.m_SoundManager->GetSoundVolume("Music"), 100);

    // Kept only as a key for the lookup after Destroy and not dereferenced there.
    CSoundManagerEx* manager = music.m_SoundManager;
    music.Destroy();
    EXPECT_EQ(core->m_SoundManagers.count(manager), 0u);
}
} // namespace
