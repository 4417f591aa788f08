/*
 * Starts the process, splits its command line, and runs the start handler, the scheduler and the
 * stop handler in turn. WinMain fills static storage and passes it to Run, which publishes the
 * table and count that the argument queries read. Until Run has begun, those queries find nothing.
 */
#include "platform/Application.h"

#include "host/EventQueue.h"
#include "host/System.h"
#include "platform/Scheduler.h"
#include "platform/StopSignals.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
HINSTANCE s_Instance = nullptr;
int s_ShowCommand = 0;

// Owns the characters that the table's entries point to, so it must stay unchanged as long as
// arguments are read.
std::unique_ptr<char[]> s_ArgumentText;
char* s_ArgumentTable[kMaxArguments] = {};

int s_ArgumentCount = 0;
char** s_Arguments = nullptr;

// Created on first use and never deleted, like the two holders below, so a handler can be set
// during static initialization and the holder is still there while the process shuts down.
CHandlerHolder<CApplication&>& StartHolder()
{
    static auto* holder = new CHandlerHolder<CApplication&>;
    return *holder;
}
CHandlerHolder<CApplication&>& StopHolder()
{
    static auto* holder = new CHandlerHolder<CApplication&>;
    return *holder;
}
CHandlerHolder<std::exception&>& ErrorHolder()
{
    static auto* holder = new CHandlerHolder<std::exception&>;
    return *holder;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

// For example, "a b" c"d gives the two arguments a b and cd.
int SplitCommandLine(const char* line, char* buffer, std::size_t bufferSize, char** table, int maxArguments)
{
    if (!line || !buffer || bufferSize == 0 || !table)
        return 0;
    char* out = buffer;
    char* const last = buffer + bufferSize - 1; // room for one terminator
    int count = 0;
    const char* p = line;
    while (IsBlank(*p))
        ++p;
    while (*p)
    {
        char* start = out;
        if (*p == '"')
        {
            ++p;
            // An unclosed quote takes the rest of the line. A closing one ends the argument at
            // once, so "a"b becomes two arguments, a and b.
            while (*p && *p != '"')
            {
                if (out < last)
                    *out++ = *p;
                ++p;
            }
            if (*p == '"')
                ++p;
        }
        else
        {
            while (*p && !IsBlank(*p))
            {
                if (*p != '"' && out < last)
                    *out++ = *p;
                ++p;
            }
        }
        if (out <= last)
            *out++ = '\0';
        else
            *last = '\0';
        // Arguments beyond the table's bound still use up buffer space; only their start is not
        // recorded.
        if (count < maxArguments)
            table[count++] = start;
        while (IsBlank(*p))
            ++p;
        // With 4 bytes and the word abcdef, abc and its terminator fill the buffer, out passes
        // last and the loop ends.
        if (out > last)
            break; // the buffer is full: nothing more can be kept
    }
    return count;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    // Before the desktop's layer starts, which then leaves them to us: a
    // stuck main thread cannot take the first signal's quit request.
    InstallStopSignals(HostPostQuit);
    s_Instance = instance;
    s_ShowCommand = showCommand;

    std::string line = GetCommandLineA() ? GetCommandLineA() : "";
    if (line.size() > kMaxCommandLine)
        line.resize(kMaxCommandLine);
    s_ArgumentText.reset(new char[line.size() + 1]);
    const int count = SplitCommandLine(line.c_str(), s_ArgumentText.get(), line.size() + 1, s_ArgumentTable,
                                       kMaxArguments);

    CApplication application;
    application.Run(count, s_ArgumentTable);
}

int TestMain()
{
    // Static, because Run keeps the table's address for later queries.
    static char toto[] = "toto";
    static char db1[] = "biteapot.db";
    static char db2[] = "biteapot.db";
    static char* table[] = {toto, db1, db2};
    CApplication application;
    application.Run(3, table);
}

void CApplication::Run(int count, char** table)
{
    // Published before the start handler runs, so that handler can already look up arguments.
    s_Arguments = table;
    s_ArgumentCount = count;
    try
    {
        StartHolder().Invoke(*this);
        RunScheduler();
        StopHolder().Invoke(*this);
        HostExitProcess(0);
    }
    catch (std::exception& error)
    {
        ErrorHolder().Invoke(error);
    }
    HostExitProcess(0);
}

void CApplication::QuitApplication(int code)
{
    // Neither this call nor Run returns, so quitting from inside the scheduler does not run the
    // stop handler a second time through Run.
    StopHolder().Invoke(*this);
    HostExitProcess(code);
}

void SetStartHandler(const CApplicationHandler* handler)
{
    StartHolder() = handler;
}

void SetStopHandler(const CApplicationHandler* handler)
{
    StopHolder() = handler;
}

void SetErrorHandler(const CErrorHandler* handler)
{
    ErrorHolder() = handler;
}

HINSTANCE GetApplicationInstance()
{
    return s_Instance;
}

int GetApplicationShowCommand()
{
    return s_ShowCommand;
}

int GetArgumentCount()
{
    return s_ArgumentCount;
}

int FindArgument(const std::string& argument)
{
    for (int i = 0; i < s_ArgumentCount; ++i)
        if (s_Arguments && s_Arguments[i] && argument == s_Arguments[i])
            return i;
    return -1;
}

std::string GetArgument(int index)
{
    if (index < 0 || index >= s_ArgumentCount || !s_Arguments || !s_Arguments[index])
        return {};
    return s_Arguments[index];
}

std::string GetEnvironmentString(const std::string& name)
{
    // A variable that is set but empty gives the same result as an unset one.
    const char* value = std::getenv(name.c_str());
    return value ? value : std::string();
}
