#include "game/ApplicationHandlers.h"

#include "core/Core.h"
#include "core/SaveManager.h"
#include "host/System.h"
#include "platform/Application.h"
#include "platform/Trace.h"
#include "ui/Interface.h"

#include <new>
#include <string>

namespace
{
// The game's twelve fonts, by font number.
const FontDescription kFonts[] = {
    {"Arial", 16, 700, 0}, {"Arial", 20, 700, 0}, {"Arial", 30, 700, 0}, {"Arial", 12, 700, 0},
    {"Arial", 16, 700, 0}, {"Arial", 14, 700, 0}, {"Arial", 14, 700, 0}, {"Arial", 15, 700, 0},
    {"Arial", 20, 700, 0}, {"Arial", 16, 700, 0}, {"Arial", 30, 700, 0}, {"Arial", 18, 700, 0},
};

// The executable's drive and folder with the developer data folder after it.
std::string DeveloperDataRoot()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    const std::size_t cut = folder.find_last_of("/\\");
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    return folder + "..\\..\\Datas";
}
} // namespace

void OnApplicationStart(CApplication& application)
{
    CoInitialize(nullptr);
    Sleep(1000);
    if (!InitializeGame())
        application.QuitApplication(0);
}

void OnApplicationStop(CApplication&)
{
    // Its destructor runs the teardown.
    CCore::SetInstance(nullptr);
    Sleep(1000);
    CoUninitialize();
}

void OnApplicationError(std::exception& error)
{
    DebugTrace("%s", error.what());
}

bool InitializeGame()
{
    CCore* core = new (std::nothrow) CCore();
    if (!core)
        return false;
    CCore::SetInstance(core);

    CInterface* interface = new (std::nothrow) CInterface(1024, 768);
    CSaveManager* saves = new (std::nothrow) CSaveManager();
    if (!interface || !saves)
    {
        delete interface;
        delete saves;
        return false;
    }

    static std::string root;
    root = DeveloperDataRoot();
    CoreInitRecord record;
    record.rootDataPath = root.c_str();
    record.interface = interface;
    record.saveStorage = saves;
    record.textTableFile = "Txt\\Ambrine.bin";
    record.fontCount = sizeof(kFonts) / sizeof(kFonts[0]);
    record.fonts = kFonts;
    record.pictureWidth = 256;
    record.pictureHeight = 192;
    // The core owns the interface from the start-up on, and the save
    // storage once the start-up reached it.
    const bool started = core->OnInitialize(&record);
    if (core->m_SaveManager != saves)
        delete saves;
    return started;
}

void RegisterApplicationHandlers()
{
    const CApplicationFunctionHandler start(&OnApplicationStart);
    const CApplicationFunctionHandler stop(&OnApplicationStop);
    const CErrorFunctionHandler error(&OnApplicationError);
    SetStartHandler(&start);
    SetStopHandler(&stop);
    SetErrorHandler(&error);
}
