#pragma once
// The game tests' fixture: the encyclopedia fixture (null host, captured
// trace, texts by id) with the game's application object installed as the
// singleton, its file manager rooted at a "Datas" folder of the test's own
// tree (so that the users folder is the tree's "Users"), loose files read
// from there, and the script state open.
#include "core/Transition.h"
#include "game/GameApp.h"
#include "game/GameModule.h"
#include "game/Journal.h"
#include "game/MainInterface.h"
#include "host/Print.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"
#include "ui/EncyclopediaTestUtil.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

class GameTest : public EncyclopediaTest
{
protected:
    void SetUp() override
    {
        EncyclopediaTest::SetUp();
        app = new CGameApp();
        CCore::SetInstance(app);
        core = app;
        manager = &app->m_ScriptManager;
        data = root / "Datas";
        std::filesystem::create_directories(data);
        app->m_FileManager.SetRootPath((data.string() + "/").c_str());
        app->m_DevMode = 1;
        app->m_FileManager.ReadInstallDescription(nullptr);
        app->m_DevMode = 0;
        ClearJournal();
        std::memset(KeyState, 0, sizeof KeyState);
        MouseButtons = 0;
    }
    void TearDown() override
    {
        std::memset(KeyState, 0, sizeof KeyState);
        MouseButtons = 0;
        ClearJournal();
        SetHostPrintFolder(""); // a selected profile's folder goes with the tree
        EncyclopediaTest::TearDown();
    }
    // A loose data file where the file manager finds it.
    void WriteData(const std::string& relative, const std::string& content)
    {
        std::filesystem::path full = data / "CMN" / "CMN" / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        HostClearPathCache();
    }
    std::string ReadFile(const std::filesystem::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void SetKey(u32 code, bool down) { KeyState[KeyCodeToNative[code] & 0xFF] = down ? 1 : 0; }
    // The command's answer as a text, "(null)" for none.
    std::string Send(const char* name, const char* argument = "")
    {
        const char* answer = app->CallGameScript(name, argument);
        return answer ? answer : "(null)";
    }

    CGameApp* app = nullptr;
    std::filesystem::path data;
};
