#include "game/ApplicationHandlers.h"

#include "core/Core.h"
#include "game/GameApp.h"
#include "host/System.h"
#include "platform/Application.h"
#include "platform/Trace.h"
#include "script/Lua40.h"

void OnApplicationStart(CApplication& application)
{
    CoInitialize(nullptr);
    Sleep(1000);
    if (!InitializeGame())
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

void RegisterApplicationHandlers()
{
    const CApplicationFunctionHandler start(&OnApplicationStart);
    const CApplicationFunctionHandler stop(&OnApplicationStop);
    const CErrorFunctionHandler error(&OnApplicationError);
    SetStartHandler(&start);
    SetStopHandler(&stop);
    SetErrorHandler(&error);
}
