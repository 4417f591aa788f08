#include "game/ApplicationHandlers.h"

#include "host/System.h"
#include "platform/Application.h"
#include "platform/Trace.h"

void OnApplicationStart(CApplication& application)
{
    CoInitialize(nullptr);
    Sleep(1000);
    if (!InitializeGame())
        application.QuitApplication(0);
}

void OnApplicationStop(CApplication&)
{
    // The engine singleton is deleted here once the game builds one.
    Sleep(1000);
    CoUninitialize();
}

void OnApplicationError(std::exception& error)
{
    DebugTrace("%s", error.what());
}

bool InitializeGame()
{
    // The application object, the permanent interface, the save manager and
    // the engine's start-up join here as their subsystems are built. Until
    // then there is nothing to build, so nothing can fail.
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
