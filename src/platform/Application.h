#pragma once
// The outermost frame of the process: the entry point, the application object
// that runs the start handler, the main loop and the stop handler, and the one
// quit function through which every orderly end passes.
#include "host/Win32Types.h"
#include "platform/Handler.h"

#include <exception>
#include <string>

class CApplication;

using CApplicationHandler = CHandler<CApplication&>;
using CApplicationFunctionHandler = CFunctionHandler<CApplication&>;
using CErrorHandler = CHandler<std::exception&>;
using CErrorFunctionHandler = CFunctionHandler<std::exception&>;

constexpr int kMaxArguments = 256;
// The longest command line that is split; the rest is cut.
constexpr std::size_t kMaxCommandLine = 32767;

class CApplication
{
public:
    // Runs start handler, main loop, stop handler, then ends the process with
    // code 0. An exception derived from std::exception goes to the error
    // handler and the process ends with code 0 without the stop handler.
    [[noreturn]] void Run(int count, char** table);
    // Runs the stop handler (when held) and ends the process with `code`.
    [[noreturn]] void QuitApplication(int code);
};

// The process entry point. `commandLine` is not read: the full command line
// comes from GetCommandLineA.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
// A second entry that runs with the arguments "toto", "biteapot.db", "biteapot.db".
int TestMain();

void SetStartHandler(const CApplicationHandler* handler);
void SetStopHandler(const CApplicationHandler* handler);
void SetErrorHandler(const CErrorHandler* handler);

// Splits `line` into at most `maxArguments` arguments. Each is copied, zero
// terminated, into `buffer`, which holds `bufferSize` bytes (the line's
// length plus one is always enough), and its start goes into `table`.
// Blanks are space and tab; a leading double quote takes everything up to the
// next one; quotes inside an unquoted argument are dropped. Arguments beyond
// the table's bound are not kept. Returns the count.
int SplitCommandLine(const char* line, char* buffer, std::size_t bufferSize, char** table, int maxArguments);

// Process values written by WinMain.
HINSTANCE GetApplicationInstance();
int GetApplicationShowCommand();

int GetArgumentCount();
// Index of the first stored argument equal to `argument` (case-sensitive), or -1.
int FindArgument(const std::string& argument);
// The argument at `index`, or "" when out of range.
std::string GetArgument(int index);
// The environment variable's value, or "" when unset.
std::string GetEnvironmentString(const std::string& name);
