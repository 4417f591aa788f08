#include "platform/Trace.h"

#include "host/System.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
bool s_LogFlag = false;
char s_LogPath[260] = {};
bool s_FileOutput = true;
bool s_DebuggerOutput = true;
DebugOutputHookFunction s_Hook = &WriteDebugString;

constexpr std::size_t kTraceBufferSize = 65536;

void CallHook(const char* text)
{
    if (s_Hook)
        s_Hook(text);
    else
        OutputDebugStringA(text);
}
} // namespace

void SetDebugLogFlag(bool on)
{
    s_LogFlag = on;
}

bool GetDebugLogFlag()
{
    return s_LogFlag;
}

bool OpenDebugLog(const char* path, bool fileOutput, bool debuggerOutput)
{
    if (!s_LogFlag)
        return true;
    s_DebuggerOutput = debuggerOutput;
    if (!path)
    {
        s_FileOutput = false;
        return true;
    }
    if (std::FILE* f = std::fopen(path, "w"))
        std::fclose(f);
    std::snprintf(s_LogPath, sizeof s_LogPath, "%s", path);
    s_FileOutput = fileOutput;

    const char* separator = "//=========================================//";
    DebugTrace("%s", separator);
    std::string title = "// Orbix framework : Halcyte ";
    title.append(std::strlen(separator) - 2 - title.size(), '=');
    title += "//";
    DebugTrace("%s", title.c_str());
    DebugTrace("%s", separator);
    const std::time_t now = std::time(nullptr);
    char when[64] = {};
    if (const std::tm* local = std::localtime(&now))
        std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y\n", local); // the ctime form
    DebugTrace("// Debugging : %s", when);
    DebugTrace("%s", separator);
    return true;
}

void DebugTrace(const char* format, ...)
{
    if (!s_LogFlag || !format || !*format)
        return;
    thread_local char buffer[kTraceBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);

    const std::size_t length = std::strlen(buffer);
    const bool endsWithLineFeed = length > 0 && buffer[length - 1] == '\n';
    if (s_DebuggerOutput)
    {
        OutputDebugStringA(buffer);
        if (!endsWithLineFeed)
            OutputDebugStringA("\n");
    }
    if (s_FileOutput && s_LogPath[0])
    {
        if (std::FILE* f = std::fopen(s_LogPath, "a"))
        {
            std::fputs(buffer, f);
            if (!endsWithLineFeed)
                std::fputc('\n', f);
            std::fclose(f);
        }
    }
}

std::string GetDefaultLogPath()
{
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string path(module);
    const std::size_t slash = path.find_last_of('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return path + "report.log";
}

DebugOutputHookFunction GetDebugOutputHook()
{
    return s_Hook;
}

DebugOutputHookFunction SetDebugOutputHook(DebugOutputHookFunction hook)
{
    DebugOutputHookFunction previous = s_Hook;
    s_Hook = hook;
    return previous;
}

void WriteDebugString(const char* text)
{
    OutputDebugStringA(text);
}

void DebugPrintf(const char* format, ...)
{
    if (!format)
        return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    CallHook(buffer);
}

CDebugOutputBuf::CDebugOutputBuf() : m_Buffer(new char[1024]), m_Current(m_Buffer), m_Size(1024)
{
    setp(nullptr, nullptr); // every character reaches overflow
}

CDebugOutputBuf::~CDebugOutputBuf()
{
    delete[] m_Buffer;
}

void CDebugOutputBuf::Emit()
{
    *m_Current = '\0';
    m_Current = m_Buffer;
    CallHook(m_Buffer);
}

CDebugOutputBuf::int_type CDebugOutputBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
    {
        Emit();
        return 0;
    }
    *m_Current++ = traits_type::to_char_type(c);
    if (traits_type::to_char_type(c) == '\n' || static_cast<unsigned>(m_Current - m_Buffer) >= m_Size - 1)
        Emit();
    return 0;
}

CDebugOutputBuf::int_type CDebugOutputBuf::underflow()
{
    return 0;
}

int CDebugOutputBuf::sync()
{
    return 0;
}

std::ostream& GetDebugOut()
{
    // Built on first use and never destroyed, so that writers running during
    // static destruction still find it.
    static CDebugOutputBuf* s_Buffer = new CDebugOutputBuf;
    static std::ostream* s_Stream = new std::ostream(s_Buffer);
    return *s_Stream;
}
