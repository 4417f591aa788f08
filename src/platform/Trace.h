#pragma once
// The debug trace and log. Every failure message of the engine goes through
// DebugTrace, which writes nothing unless the log flag is on; then each
// message goes to the debugger output and is appended to the log file
// (report.log beside the executable, opened once by OpenDebugLog and written
// at each message through that one descriptor).
#include <ostream>
#include <streambuf>
#include <string>

// The log flag: on when the engine setting LOG is "1". Off until set.
void SetDebugLogFlag(bool on);
bool GetDebugLogFlag();

// Opens the trace: empties the log file at `path` and writes the banner.
// A null path turns file output off. The file is never opened through a
// symbolic link, and only a plain file of one name is taken: anything else
// at `path` is left as it is, file output is off, the debugger output (on
// the real host, standard error) takes the trace, and a line after the
// banner says why. Returns true in every case; does nothing while the log
// flag is off.
bool OpenDebugLog(const char* path, bool fileOutput, bool debuggerOutput);

// printf-style; a message longer than its 65,536-byte buffer is cut. Pass
// outside text as an argument ("%s"), never as the format.
// A message that repeats the previous one back to back is not written
// again; when a different one comes, the trace is opened anew or turned off,
// at exit, or at FlushDebugTrace, one line follows it:
// "(ligne précédente répétée N fois de plus)".
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the count of the repeats not yet told; the next message is then
// written even if it repeats the last one (for readers of the trace that
// want every count now, as tests do).
void FlushDebugTrace();

// The log file's path for the running executable: its folder + "report.log".
std::string GetDefaultLogPath();

using DebugOutputHookFunction = void (*)(const char* text);
DebugOutputHookFunction GetDebugOutputHook();
DebugOutputHookFunction SetDebugOutputHook(DebugOutputHookFunction hook);
// Passes `text` to the debugger output.
void WriteDebugString(const char* text);
// Formats into a 512-byte buffer and passes the text to the hook.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A stream buffer whose lines go to the debugger output through the hook:
// a line is emitted at its line feed, a longer one in pieces of 1,023
// characters. Flushing emits nothing.
class CDebugOutputBuf : public virtual std::basic_streambuf<char>
{
public:
    CDebugOutputBuf();
    ~CDebugOutputBuf() override;
    CDebugOutputBuf(const CDebugOutputBuf&) = delete;
    CDebugOutputBuf& operator=(const CDebugOutputBuf&) = delete;

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    int sync() override;

private:
    void Emit();

    char* m_Buffer;
    char* m_Current;
    unsigned m_Size;
};

// The process-wide debug stream, built on first use and never destroyed, so
// that writers running during static initialisation or destruction find it.
std::ostream& GetDebugOut();
inline std::ostream& DebugOut = GetDebugOut();
