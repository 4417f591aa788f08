// Save files of the game on any bytes, through the game's save manager over
// a live script state: the input is a profile's Save.001 and Save.002, the
// quick save and a temporary save; the profile is scanned, its slots are
// selected and tested, their user numbers read, and the numbered, quick
// and temporary saves loaded. The engine core, its script manager and the
// game's inventory, journal and dialogue persist from one input to the
// next, as in a game that loads one save after another.
//
// A load that succeeds leaves a game state (journal, inventory list,
// subjects told, card states) that saves and loads back whole.
#include "SeedCheck.h"
#include "FuzzFolder.h"
#include "core/Core.h"
#include "game/Dialog.h"
#include "game/GameModule.h"
#include "game/Journal.h"
#include "game/MainInterface.h"
#include "game/SaveGameManager.h"
#include "host/Paths.h"
#include "host/System.null.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

struct Game
{
    fs::path root = FuzzProcessFolder("save-file") / "root";
    CScopedNullHost host;
    CCore* core = nullptr;
    CModuleInterface* ui = nullptr;
    CSaveGameManager saves;

    Game()
    {
        fs::remove_all(root);
        fs::create_directories(root / "game");
        fs::create_directories(root / "install");
        fs::create_directories(root / "Users" / "P");
        host.system.modulePath = (root / "halcyte").string();
        core = new CCore;
        CCore::SetInstance(core);
        core->m_FileManager.SetRootPath((root / "game").string().c_str());
        core->m_InstallPath = (root / "install").string() + "/";
        core->m_ScreenWidth = 640;
        core->m_ScreenHeight = 480;
        if (!core->m_ScriptManager.Create(nullptr))
            std::abort();
        ui = new CModuleInterface(1024, 768);
        core->m_SecondInterface = ui;
        saves.CreatePictureSurfaces(0, 4, 3);
    }
};

void Write(const fs::path& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Game game;
    const fs::path player = game.root / "Users" / "P";
    for (const char* name : {"Save.001", "Save.002", "Save002.tmp", "Save003_07.tmp"})
        Write(player / name, data, size);
    Write(game.root / "install" / "Save.tmp", data, size);
    HostClearPathCache();

    CSaveGameManager& saves = game.saves;
    saves.ScanSaves("P");
    for (u32 index = 0; index < 4; ++index)
        saves.SelectSave(index);
    for (i32 slot = -3; slot < 4; ++slot)
        saves.IsSlotEmpty(slot);
    i32 number = 0;
    for (i32 slot = 0; slot < 4; ++slot)
        saves.GetUserNumber(slot, &number);

    for (const auto& [slot, user] : {std::pair<i32, i32>{1, 0}, {-1, 0}, {-3, 7}})
    {
        if (!saves.Load(slot, user))
            continue;
        FuzzInputRead();
        // What was loaded is a game state like any other.
        if (!saves.Save(-4, "fuzz", 1) || !saves.Load(-4, 1))
            std::abort();
    }
    return 0;
}
