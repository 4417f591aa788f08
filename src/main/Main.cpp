// The halcyte program: hands the process to the platform's entry point.
#include "game/ApplicationHandlers.h"
#include "host/System.h"
#include "main/InputScript.h"
#include "platform/Application.h"

namespace
{
// The game's callbacks are in place before main runs.
const bool s_HandlersRegistered = (RegisterApplicationHandlers(), true);
} // namespace

int main(int argc, char** argv)
{
    (void)s_HandlersRegistered;
    SetHostCommandLine(argc, argv);
    // The end-to-end tests' input, only when HALCYTE_INPUT_SCRIPT is set.
    StartInputScriptFromEnvironment();
    return WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
}
