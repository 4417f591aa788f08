#include "game/ApplicationHandlers.h"

#include "core/Core.h"
#include "game/GameApp.h"
#include "host/FileSystem.h"
#include "host/MessageBox.h"
#include "host/System.h"
#include "platform/Application.h"
#include "platform/Trace.h"
#include "script/Lua40.h"

#include <set>
#include <string>

namespace
{
// The lock file of the game folder that could not be taken (another user's
// 0600 file, a read-only folder): the start is not refused, and the trace
// says which file was not locked.
std::string g_UnclaimedLock;
} // namespace

void OnApplicationStart(CApplication& application)
{
    CoInitialize(nullptr);
    Sleep(1000);
    // Before the engine opens anything of the folder (its trace, its
    // settings): the first process's files stay as they are.
    if (!ClaimGameFolder())
    {
        DebugTrace("Erreur( CGameApp \\ InitGame ) : le jeu est déjà lancé depuis ce dossier !");
        MessageBoxA(nullptr, "Le jeu est déjà lancé depuis ce dossier.", "WARNING...", MB_OK | MB_ICONEXCLAMATION);
        application.QuitApplication(1);
        return;
    }
    const bool started = InitializeGame();
    // Told once the trace is open (the claim comes before it).
    if (!g_UnclaimedLock.empty())
        DebugTrace("Erreur( CGameApp \\ InitGame ) : verrou %s impossible à prendre, un second lancement depuis ce "
                   "dossier n'est pas refusé !",
                   g_UnclaimedLock.c_str());
    if (!started)
    {
        // A start that failed is not a success: the exit code says so.
        DebugTrace("Erreur( CGameApp \\ InitGame ) : Echec du démarrage du jeu !");
        application.QuitApplication(1);
    }
}

void OnApplicationStop(CApplication&)
{
    delete CCore::PeekInstance();
    Sleep(1000);
    CoUninitialize();
}

void OnApplicationError(std::exception& error)
{
    DebugTrace("%s", error.what());
    // Lua's panic left the script state half changed: the game cannot go
    // on, and its end is a failure, never a clean exit.
    if (dynamic_cast<const CLua40Panic*>(&error))
        HostExitProcess(1);
}

bool InitializeGame()
{
    return InitGame();
}

bool ClaimGameFolder()
{
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string folder(module);
    const std::size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    static std::set<std::string> s_Claimed;
    if (s_Claimed.count(folder))
        return true;
    CHostFileLock lock(folder + "halcyte.lock", false);
    if (lock.Busy())
        return false;
    if (lock.Held())
    {
        lock.KeepForProcess();
        s_Claimed.insert(folder);
    }
    else
        g_UnclaimedLock = folder + "halcyte.lock";
    return true;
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
