// The screen modules: the factory by name, and screens opened and closed
// over each other through the core's queue.
#include "game/GameTestUtil.h"
#include "script/api/ScriptFunction.h"

namespace
{
class GameModuleTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        game = new CMainInterface(1024, 768);
        app->m_SecondInterface = app->m_CurrentInterface = game;
    }
    // A module script and its interface's script whose Initialize records
    // the name (each script's table is named after its file, in capitals).
    void WriteScreen(const std::string& name, const std::string& interfaceName, const char* body = "")
    {
        for (const std::string& file : {name, interfaceName})
        {
            std::string table = file;
            for (char& c : table)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            WriteData("scp/" + file + ".scp", table + " = {}\nfunction " + table +
                                                  ".Initialize()\n opened = (opened or '') .. '" + file + ";'\n" +
                                                  (file == name ? body : "") + "\nend\n");
        }
    }
    // Runs the last queued module command, as the next frame does.
    void RunQueued()
    {
        ASSERT_FALSE(app->m_Commands.empty());
        ASSERT_EQ(app->m_Commands.back().m_Type, kCommandOpenModule);
        app->RunCommandNumber(static_cast<u32>(app->m_Commands.size() - 1));
    }
    std::string CurrentInterfaceName() const
    {
        return app->m_CurrentInterface ? app->m_CurrentInterface->GetName() : "(none)";
    }
    CMainInterface* game = nullptr;
};

TEST_F(GameModuleTest, TheSixNamesAreFoundIgnoringCase)
{
    const char* names[] = {"Profiles", "Menus", "Journal", "Credits", "MsgBox", "BaseDoc"};
    for (const char* name : names)
    {
        std::string lower(name);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        CScriptObject* module = app->CreateModule(lower.c_str());
        ASSERT_NE(module, nullptr) << name;
        EXPECT_EQ(module->GetName(), name);
    }
    EXPECT_EQ(app->m_PostedModules.size(), 6u);
    EXPECT_EQ(app->m_Commands.size(), 6u);
    EXPECT_FALSE(app->RequestModule("Inventory"));
    EXPECT_FALSE(app->RequestModule(nullptr));
    EXPECT_EQ(app->m_Commands.size(), 6u);
    EXPECT_TRUE(app->RequestModule("CREDITS"));
    // The number 0, which a failed allocation queues, opens nothing.
    app->PostCommandNumber(0);
    RunQueued();
    EXPECT_EQ(app->m_CurrentModule, nullptr);
    EXPECT_EQ(app->m_CurrentInterface, game);
}

// A script's StartPuzzle of a name outside the six screens is refused: it
// answers -1, the trace names what was asked and what there is, and nothing
// is queued; a screen's name still answers 0.
TEST_F(GameModuleTest, StartPuzzleOfANameOutsideTheSixScreensIsRefusedWithATrace)
{
    const std::size_t queued = app->m_Commands.size();
    EXPECT_EQ(CScriptFunction::StartPuzzle("Inventory"), -1);
    EXPECT_EQ(Traced("Erreur( CGameApp \\ StartPuzzle ) : pas d'écran \"Inventory\" (Profiles, Menus, Journal, "
                     "Credits, MsgBox, BaseDoc) !"),
              1);
    EXPECT_EQ(CScriptFunction::StartPuzzle(""), -1);
    EXPECT_EQ(app->m_Commands.size(), queued);
    EXPECT_EQ(CScriptFunction::StartPuzzle("journal"), 0);
    EXPECT_EQ(app->m_Commands.size(), queued + 1);
    EXPECT_EQ(Traced("StartPuzzle"), 2);
}

TEST_F(GameModuleTest, AMessageBoxOverTheMenusOverTheGameComesBackInOrder)
{
    Open();
    WriteScreen("Menus", "MenusInterface");
    WriteScreen("MsgBox", "MsgboxInterface");
    ASSERT_TRUE(app->RequestModule("Menus"));
    RunQueued();
    ASSERT_NE(app->m_CurrentModule, nullptr);
    EXPECT_EQ(app->m_CurrentModule->GetName(), "Menus");
    EXPECT_EQ(app->m_ModuleActive, 1) << host.system.DebugText();
    CInterface* menus = app->m_CurrentInterface;
    EXPECT_EQ(CurrentInterfaceName(), "Menus");
    EXPECT_EQ(static_cast<CGameModule*>(app->m_CurrentModule)->GetPreviousInterface(), game);

    EXPECT_EQ(Send("MsgBox", "1 0 0 0"), "1");
    RunQueued();
    EXPECT_EQ(app->m_CurrentModule->GetName(), "MsgBox");
    EXPECT_EQ(CurrentInterfaceName(), "MsgBox");
    EXPECT_EQ(static_cast<CGameModule*>(app->m_CurrentModule)->GetPreviousInterface(), menus);
    EXPECT_EQ(Global("opened"), "MenusInterface;Menus;MsgboxInterface;MsgBox;");

    app->CloseModule();
    EXPECT_EQ(app->m_CurrentModule->GetName(), "Menus");
    EXPECT_EQ(app->m_CurrentInterface, menus);
    app->CloseModule();
    EXPECT_EQ(app->m_CurrentModule, nullptr);
    EXPECT_EQ(app->m_CurrentInterface, game);
    EXPECT_EQ(app->m_ModuleActive, 0);
}

TEST_F(GameModuleTest, AScreenWhoseInitializeFailsIsClosedAgain)
{
    Open();
    WriteScreen("Credits", "CreditsInterface", "error('no credits')");
    ASSERT_TRUE(app->RequestModule("Credits"));
    RunQueued();
    EXPECT_EQ(Global("opened"), "CreditsInterface;Credits;"); // the interface first
    EXPECT_GE(Traced("no credits"), 1);
    // The core asks for the module's end at once.
    ASSERT_FALSE(app->m_Commands.empty());
    EXPECT_EQ(app->m_Commands.back().m_Type, kCommandCloseModule);
    app->CloseModule();
    EXPECT_EQ(app->m_CurrentModule, nullptr);
    EXPECT_EQ(app->m_CurrentInterface, game);
}

TEST_F(GameModuleTest, AModuleWithoutItsScriptDoesNotStart)
{
    Open();
    CGameModule module("Journal", "scp\\Journal.scp", "scp\\JournalInterface.scp");
    EXPECT_FALSE(module.Start());
    EXPECT_EQ(app->m_CurrentInterface, game);
    module.Destroy();
    module.Destroy();
    EXPECT_EQ(app->m_CurrentInterface, game);
}
} // namespace
