#pragma once
// A tiny game folder and the null machine the engine starts on: the install
// description, a text table, the global and interface scripts, config.ini
// naming the folder as the install path; the null display, input, sound,
// fonts and locale. The program's end (QuitApplication) is thrown as CQuit.
#include "NullMachineTest.h"

#include "core/SaveManager.h"
#include "hdata/TextTableSource.h"
#include "host/DirectSound.null.h"
#include "host/Gdi.null.h"
#include "host/Locale.null.h"
#include "host/Mbcs.h"
#include "host/Mixer.null.h"
#include "host/Timers.null.h"
#include "media/sound/SoundDevice.h"

#include <sstream>

// A core whose window permission (slot 13) the test sets.
class StartupCore : public CCore
{
public:
    bool OnBeforeCreateWindow() override { return allowWindow; }
    bool allowWindow = true;
};

class StartupTest : public NullMachineTest
{
protected:
    void SetUp() override
    {
        NullMachineTest::SetUp();
        timers.timers.clock = &host.system;
        sound.system.Default().timers = &timers.timers;
        CCore::RecreateWindowFlag = 1;
    }
    void TearDown() override
    {
        CCore::SetInstance(nullptr); // deletes the core
        core = nullptr;
        CSoundManager::Close();
        ::KeyUpListener = nullptr;
        ActivationListener = nullptr;
        CCore::RecreateWindowFlag = 1;
        _setmbcp(1252);
        NullMachineTest::TearDown();
    }

    // A loose file of the game, where the file manager finds it.
    void WriteGameFile(const std::string& relative, const std::string& content)
    {
        const std::filesystem::path full = root / "CMN" / "CMN" / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        HostClearPathCache();
    }
    void RemoveInstall() { std::filesystem::remove(root / "CMN" / "CMN" / "INS" / "Install.ins"); }
    // The game folder; `options` go to config.ini's OPTION section.
    void
    WriteGame(const std::string& options, const std::string& globalScript = "started = 1\n",
              const std::string& interfaceScript = "INTERFACE = {}\n"
                                                   "function INTERFACE.Initialize() initialized = 1 end\n"
                                                   "function INTERFACE.UnInitialize() end\n")
    {
        // LOG=1: the trace stays on once the start-up reopens it.
        WriteConfig("[OPTION]\nLOG=1\n" + options + "\n[INSTALL]\nPATH=" + Folder() + "\n");
        WriteGameFile("INS/Install.ins", "SetGameVersion(1.0.0)\n"
                                         "AddFile(\"Txt\\Ambrine.bin\",255,0)\n"
                                         "AddFile(\"Scp\\Global.scp\",255,0)\n"
                                         "AddFile(\"Scp\\Interface.scp\",255,0)\n");
        std::istringstream source("225\t\tHalcyte\n");
        std::vector<u8> table;
        std::string error;
        ASSERT_TRUE(BuildTextTable(source, table, error)) << error;
        WriteGameFile("Txt/Ambrine.bin", std::string(table.begin(), table.end()));
        WriteGameFile("Scp/Global.scp", globalScript);
        WriteGameFile("Scp/Interface.scp", interfaceScript);
    }

    // Makes the core (it reads config.ini) and the record's objects.
    void MakeCore()
    {
        core = new StartupCore();
        CCore::SetInstance(core);
        interface = new TestInterface(&interfaceDeleted);
        record.rootDataPath = "";
        record.interface = interface;
        record.saveStorage = new CSaveManager();
        record.textTableFile = "Txt\\Ambrine.bin";
        record.fontCount = 1;
        record.fonts = fonts;
        record.pictureWidth = 256;
        record.pictureHeight = 192;
    }
    bool Start()
    {
        if (!core)
            MakeCore();
        return core->OnInitialize(&record);
    }

    CScopedNullSound sound;
    CScopedNullFontEngine fontEngine;
    CScopedNullLocale locale;
    CScopedNullTimers timers;
    CScopedNullMixer mixer;
    StartupCore* core = nullptr; // owned as the singleton
    TestInterface* interface = nullptr;
    int interfaceDeleted = 0;
    FontDescription fonts[1] = {{"Arial", 16, 700, 0}};
    CoreInitRecord record;
};
