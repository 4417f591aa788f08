#include "platform/Trace.h"

#include "host/FileSystem.h"
#include "host/System.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool s_LogFlag = false;
char s_LogPath[260] = {};
// The log file, opened once by OpenDebugLog; -1 when there is none.
int s_LogFile = -1;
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

// A message that repeats the one before it back to back is written once;
// how many times it came again is written when another message comes, when
// the trace is opened anew or turned off, and at exit (one failing call
// made every frame would otherwise write gigabytes).
struct RepeatState
{
    std::mutex lock;
    std::string last; // the last message written, with its line feed
    unsigned long long again = 0;
};
RepeatState& Repeats()
{
    // Never destroyed: messages may come during static destruction.
    static RepeatState* s_State = new RepeatState;
    return *s_State;
}

// Each message reaches the file at once, with no buffer of ours: a crash
// loses none that was traced.
void WriteMessage(const char* text, bool debugger)
{
    if (debugger && s_DebuggerOutput)
        OutputDebugStringA(text);
    if (!s_FileOutput || s_LogFile < 0)
        return;
    std::size_t left = std::strlen(text);
    while (left > 0)
    {
        const ssize_t n = write(s_LogFile, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Opens the log for the whole run: created or emptied, never through a link
// (one shipped in a game folder or planted there would have its target
// emptied and filled with the trace), and only when it is a plain file of
// one name (a folder, a FIFO or a device is no log; a file with other names
// is another file too). -1, with the reason for a refusal in `why` (empty
// when the file cannot be made at all).
int OpenLogFile(const char* path, std::string& why)
{
    why.clear();
    // O_NONBLOCK: a FIFO without a reader must not hold the start.
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (file < 0)
    {
        if (errno == ELOOP)
            why = "lien symbolique";
        else if (errno == EISDIR || errno == ENXIO)
            why = "pas un fichier ordinaire";
        return -1;
    }
    struct stat st{};
    if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode))
        why = "pas un fichier ordinaire";
    else if (st.st_nlink > 1)
        why = "fichier à plusieurs noms";
    if (!why.empty() || ftruncate(file, 0) != 0)
    {
        close(file);
        return -1;
    }
    fcntl(file, F_SETFL, O_WRONLY | O_APPEND);
    return file;
}

// Writes the count of repeats pending, if any; the caller holds the lock.
void WriteRepeatCount(RepeatState& state, bool debugger)
{
    if (state.again > 0)
    {
        char line[96];
        std::snprintf(line, sizeof line, "(ligne précédente répétée %llu fois de plus)\n", state.again);
        WriteMessage(line, debugger);
    }
    state.again = 0;
    state.last.clear();
}

// At exit the count goes to the file only: the debugger output may be gone.
struct CRepeatsAtExit
{
    ~CRepeatsAtExit()
    {
        RepeatState& state = Repeats();
        std::lock_guard<std::mutex> guard(state.lock);
        if (s_LogFlag)
            WriteRepeatCount(state, false);
    }
} s_RepeatsAtExit;
} // namespace

void FlushDebugTrace()
{
    RepeatState& state = Repeats();
    std::lock_guard<std::mutex> guard(state.lock);
    if (s_LogFlag)
        WriteRepeatCount(state, true);
    else
        state.last.clear();
}

void SetDebugLogFlag(bool on)
{
    if (s_LogFlag && !on)
    {
        RepeatState& state = Repeats();
        std::lock_guard<std::mutex> guard(state.lock);
        WriteRepeatCount(state, true);
    }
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
    {
        RepeatState& state = Repeats();
        std::lock_guard<std::mutex> guard(state.lock);
        WriteRepeatCount(state, true);
    }
    s_DebuggerOutput = debuggerOutput;
    std::string refused;
    {
        const int file = path ? OpenLogFile(path, refused) : -1;
        RepeatState& state = Repeats();
        std::lock_guard<std::mutex> guard(state.lock);
        if (s_LogFile >= 0)
            close(s_LogFile);
        s_LogFile = file;
    }
    if (!path)
    {
        s_FileOutput = false;
        return true;
    }
    std::snprintf(s_LogPath, sizeof s_LogPath, "%s", path);
    s_FileOutput = fileOutput;
    // A refused log leaves the trace to the debugger output (standard
    // error), which then takes it even when asked for the file alone.
    if (!refused.empty())
    {
        s_FileOutput = false;
        s_DebuggerOutput = true;
    }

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
    if (!refused.empty())
        DebugTrace("Erreur( OpenDebugLog ) : %s refusé (%s) : la trace ne va que sur la sortie d'erreur", path,
                   refused.c_str());
    return true;
}

namespace
{
// The file layer's failure messages (a lock that could not be taken, a file
// refused for its type) are this trace's, as the engine's own are.
void TraceFileLayer(const char* text)
{
    DebugTrace("%s", text);
}
[[maybe_unused]] const bool s_FileLayerTraced = (HostSetFileTrace(&TraceFileLayer), true);
} // namespace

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
    RepeatState& state = Repeats();
    std::lock_guard<std::mutex> guard(state.lock);
    // The same line with or without its line feed is the same line.
    if (!state.last.empty() && state.last.size() == length + (endsWithLineFeed ? 0 : 1) &&
        state.last.compare(0, length, buffer, length) == 0)
    {
        ++state.again;
        return;
    }
    WriteRepeatCount(state, true);
    state.last.assign(buffer, length);
    if (!endsWithLineFeed)
        state.last += '\n';
    if (s_DebuggerOutput)
    {
        OutputDebugStringA(buffer);
        if (!endsWithLineFeed)
            OutputDebugStringA("\n");
    }
    WriteMessage(state.last.c_str(), false);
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
