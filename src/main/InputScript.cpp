/*
 * Plays a text file of commands against the running program, a little on each scheduler tick. Load
 * turns the lines into a list. Step walks it by m_Index: RunCurrent either finishes a command at
 * once or marks it as waiting, and Wait is then asked on later ticks until it lets the list go on.
 * Input commands end the tick, so that the program reads their events before the next command
 * runs. Failures go through Fail, which does not return, and the code after a check counts on
 * that. One player object holds the state, and its event is started only after Load succeeded.
 */
#include "main/InputScript.h"

#include "core/Core.h"
#include "host/Display.h"
#include "host/EventQueue.h"
#include "host/System.h"
#include "platform/Application.h"
#include "platform/Input.h"
#include "platform/Scheduler.h"
#include "platform/Trace.h"
#include "script/Lua40.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kFailureExitCode = 3;
// A moveto that has not reached its point after this many steps fails (the
// motion is read only while the window is active).
constexpr int kMoveToSteps = 200;

// The commands, as InputScript.h gives them: named by the line that
// refuses an unknown one. RunCurrent and Wait read each of them.
constexpr const char* kCommandNames[] = {"frames",  "wait",      "timeout", "until",  "untillua", "key",
                                         "down",    "up",        "type",    "move",   "moveto",   "press",
                                         "release", "click",     "wheel",   "random", "close",    "quit",
                                         "lua",     "closemark", "budget",  "check",  "log",      "shot"};

std::string CommandList()
{
    std::string list;
    for (const char* name : kCommandNames)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// One line of the script. Commands that take numbers read words; those whose argument may hold
// blanks read rest, so "key Left Alt" has the words "Left" and "Alt" but the rest "Left Alt". The
// order of the fields matters: click builds its follow-up commands by position.
struct Command
{
    int line = 0;
    std::string name;
    std::vector<std::string> words; // after the name
    std::string rest;               // the text after the name, as written
};

using Clock = std::chrono::steady_clock;

// closemark's value: a userdata whose finalizer (the engine's, as no
// script may set one) writes its text when the state is closed.
int WriteCloseMark(lua_State* L)
{
    // The text is the closure's upvalue, so it lives as long as the finalizer does. It is written
    // by its size, not up to a zero byte, and flushed at once because the state may be closed just
    // before the process ends.
    size_t size = 0;
    const char* text = lua_tolstring(L, lua_upvalueindex(1), &size);
    if (text)
    {
        std::fwrite(text, 1, size, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}

// Leaves the Lua stack as it found it: the closure takes the text, lua_setfield the closure,
// lua_setmetatable the table and luaL_ref the userdata. The reference number is dropped, so
// nothing here releases the userdata before the state closes.
void LeaveCloseMark(lua_State* L, const std::string& text)
{
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_pushlstring(L, text.data(), text.size());
    lua_pushcclosure(L, WriteCloseMark, 1);
    // Set before the metatable is attached, since Lua may look for __gc at that moment to decide
    // whether the object gets finalized.
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    // Kept in the registry, where no script reaches it.
    luaL_ref(L, LUA_REGISTRYINDEX);
}

class CInputScript
{
public:
    bool Load(const std::string& path);
    void Step();

    CSchedulerEvent m_Event;

private:
    // Runs the current command: true when the next one may run in this
    // step, false when the rest waits for the next step (a wait began, or
    // the command pushed input that the program reads first).
    bool RunCurrent();
    // Callers write no return after it: Lua() relies on it to give no null state, Button to need
    // no value after its last test.
    [[noreturn]] void Fail(const std::string& why);
    void Next();

    bool Wait(); // the current waiting command: true while it still waits
    void ReadLog();
    lua_State* Lua();
    bool Evaluate(const std::string& expression, bool& truth, std::string& error);

    void PushKey(const std::string& name, bool down);
    u32 Button(const std::vector<std::string>& words);
    i32 Number(const std::string& word);
    void RandomStep();
    void RandomEnd();
    void Shot(const std::string& file);

    std::vector<Command> m_Commands;
    std::size_t m_Index = 0;
    const Command* m_Current = nullptr;
    bool m_Waiting = false;
    // Shared by frames and random; each sets it in RunCurrent before Wait counts it down.
    u64 m_StepsLeft = 0;
    // For wait the moment it ends, for until and untillua the moment they fail.
    Clock::time_point m_Until{};
    u32 m_TimeoutMs = 5000;
    i32 m_TargetX = 0, m_TargetY = 0;
    int m_MoveTries = 0;

    std::string m_Log;
    // Offset in m_Log just after the last match, so that a repeated until needs a new occurrence
    // of its text.
    std::size_t m_LogSearchFrom = 0;

    std::mt19937 m_Random;
    // Keys that RandomStep pressed and has yet to release. The pointers stay valid because they
    // name string literals.
    std::vector<const char*> m_KeysDown;
    // One bit per mouse button that random holds down, at the button's number: 1 left, 2 right.
    // Buttons held by press are not recorded here.
    u32 m_ButtonsDown = 0;
};

// Created on first use and not deleted, so no destructor runs for it while the program shuts down.
CInputScript& Player()
{
    static CInputScript* player = new CInputScript;
    return *player;
}

void Tick(CSchedulerEvent*)
{
    Player().Step();
}

// Only a file that does not open gives false. The commands are not checked here: an unknown name
// or a bad number fails when its turn comes. A file without commands loads too and ends at the
// first step.
bool CInputScript::Load(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line)
    {
        // A file with CRLF line ends would otherwise carry the carriage return into rest, where it
        // would spoil key names and searched texts.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::istringstream words(text);
        Command command;
        command.line = line;
        if (!(words >> command.name) || command.name[0] == '#')
            continue;
        for (std::string word; words >> word;)
            command.words.push_back(word);
        // Only blanks can stand before the name, so the first place it is found is the command
        // itself. Blanks after the argument stay in rest and count as part of it.
        const std::size_t start = text.find(command.name) + command.name.size();
        const std::size_t first = text.find_first_not_of(" \t", start);
        command.rest = first == std::string::npos ? std::string() : text.substr(first);
        m_Commands.push_back(std::move(command));
    }
    return true;
}

// Lets go of what random still holds before asking for the end, and traces first so that the
// reason stands in the log.
void CInputScript::Fail(const std::string& why)
{
    DebugTrace("Input script: line %d: %s", m_Current ? m_Current->line : 0, why.c_str());
    RandomEnd();
    CApplication().QuitApplication(kFailureExitCode);
}

void CInputScript::Next()
{
    m_Waiting = false;
    ++m_Index;
}

i32 CInputScript::Number(const std::string& word)
{
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    // The whole word must be a decimal number: "12x" stops at the x and fails, "-5" passes.
    if (word.empty() || *end)
        Fail("not a number: " + word);
    return static_cast<i32>(value);
}

// Runs commands until one has to wait. With the lines "log a", "key A", "key B", the first two run
// in one step and the third in the next. A wait that ends hands over to the following command
// within the same step.
void CInputScript::Step()
{
    while (m_Index < m_Commands.size())
    {
        m_Current = &m_Commands[m_Index];
        if (m_Waiting)
        {
            if (Wait())
                return;
            Next();
            continue;
        }
        if (!RunCurrent())
            return;
    }
    m_Current = nullptr;
    DebugTrace("Input script: end");
    m_Event.Stop();
}

void CInputScript::ReadLog()
{
    // Opened anew on each call and in binary mode, so that file offsets equal the bytes held in
    // m_Log. A log that cannot be opened is no failure: until goes on looking until its time runs
    // out.
    std::ifstream in(GetDefaultLogPath(), std::ios::binary);
    if (!in)
        return;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < static_cast<std::streamoff>(m_Log.size()))
    {
        // The log was opened anew: read it from its start.
        m_Log.clear();
        m_LogSearchFrom = 0;
    }
    in.seekg(static_cast<std::streamoff>(m_Log.size()));
    std::string more(static_cast<std::size_t>(size) - m_Log.size(), '\0');
    in.read(more.data(), static_cast<std::streamsize>(more.size()));
    // Keeps only the bytes really read. Filler left at the end would count as log text and shift
    // the place where the next read starts.
    more.resize(static_cast<std::size_t>(in.gcount()));
    m_Log += more;
}

lua_State* CInputScript::Lua()
{
    CCore* core = CCore::PeekInstance();
    lua_State* L = core ? core->m_ScriptManager.GetState() : nullptr;
    if (!L)
        Fail("the game has no script state");
    return L;
}

// False means the expression did not load or raised an error; its value comes back in truth. Both
// error paths pop the one value left on the stack, as the good path does.
bool CInputScript::Evaluate(const std::string& expression, bool& truth, std::string& error)
{
    lua_State* L = Lua();
    // The parentheses cut the result to one value and let the script give a bare expression.
    const std::string chunk = "return (" + expression + ")";
    if (Lua40Load(L, chunk.data(), chunk.size(), "=input script") != 0)
    {
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "the expression does not load";
        lua_pop(L, 1);
        return false;
    }
    if (Lua40Call(L, 0, 1) != kLua40Ok)
    {
        lua_pop(L, 1);
        error = "the expression raised an error";
        return false;
    }
    // Nil, false and the number 0 are false, other values true. The test for 0 is needed because
    // Lua itself takes 0 as true.
    truth = !lua_isnil(L, -1) && !(lua_isboolean(L, -1) && !lua_toboolean(L, -1)) &&
            !(lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == 0);
    lua_pop(L, 1);
    return true;
}

// Asked once a step, from the step after the command began. True ends the step; false lets Step
// move on at once.
bool CInputScript::Wait()
{
    const Command& c = *m_Current;
    // RunCurrent stored N - 1. For "frames 3" the count is 2, so the next two steps wait and the
    // third goes on. The last call takes the count below zero, which does not matter as its next
    // user sets it first.
    if (c.name == "frames")
        return m_StepsLeft-- > 0;
    if (c.name == "wait")
        return Clock::now() < m_Until;
    if (c.name == "until")
    {
        ReadLog();
        const std::size_t at = m_Log.find(c.rest, m_LogSearchFrom);
        if (at != std::string::npos)
        {
            m_LogSearchFrom = at + c.rest.size();
            return false;
        }
    }
    else if (c.name == "untillua")
    {
        bool truth = false;
        std::string error;
        if (!Evaluate(c.rest, truth, error))
            Fail(error);
        if (truth)
            return false;
    }
    else if (c.name == "moveto")
    {
        if (CursorX == m_TargetX && CursorY == m_TargetY)
            return false;
        // Each step posts the distance still missing, so a motion that lands short is corrected by
        // the next one. The bound counts steps, not time, so timeout has no effect here.
        if (++m_MoveTries > kMoveToSteps)
            Fail("the cursor stays at " + std::to_string(CursorX) + " " + std::to_string(CursorY));
        // The distance is divided by the mouse speed, which the program is expected to multiply
        // in: 200 pixels at speed 2 are posted as 100. A speed of zero counts as 1 to avoid the
        // division by zero.
        const float sx = MouseSpeedX != 0.0f ? MouseSpeedX : 1.0f;
        const float sy = MouseSpeedY != 0.0f ? MouseSpeedY : 1.0f;
        HostPostMouseMotion(static_cast<i32>(std::lround((m_TargetX - CursorX) / sx)),
                            static_cast<i32>(std::lround((m_TargetY - CursorY) / sy)));
        return true;
    }
    else if (c.name == "random")
    {
        // "random 3 SEED" acts in the three steps after the one that read it; the fourth releases
        // what is held and goes on with the script.
        if (m_StepsLeft == 0)
        {
            RandomEnd();
            return false;
        }
        --m_StepsLeft;
        RandomStep();
        return true;
    }
    // Reached only by until and untillua. The condition was tested first, so one that comes true
    // in the last step still passes.
    if (Clock::now() >= m_Until)
        Fail("timed out: " + c.name + " " + c.rest);
    return true;
}

bool CInputScript::RunCurrent()
{
    // A copy: a click adds commands, which moves the list.
    const Command c = *m_Current;
    const auto& w = c.words;
    // Checks for too few words only; more than needed are ignored.
    auto need = [&](std::size_t count) {
        if (w.size() < count)
            Fail(c.name + " wants " + std::to_string(count) + " words");
    };
    auto wait = [&]() {
        m_Waiting = true;
        m_Until = Clock::now() + std::chrono::milliseconds(m_TimeoutMs);
    };
    if (c.name == "frames")
    {
        need(1);
        const i32 steps = Number(w[0]);
        m_StepsLeft = steps > 0 ? static_cast<u64>(steps - 1) : 0;
        m_Waiting = true;
        return false;
    }
    if (c.name == "wait")
    {
        need(1);
        m_Waiting = true;
        m_Until = Clock::now() + std::chrono::milliseconds(Number(w[0]));
        return false;
    }
    if (c.name == "until" || c.name == "untillua")
    {
        // An empty text would be found at once in any log, so the wait would mean nothing.
        if (c.rest.empty())
            Fail(c.name + " wants a text");
        wait();
        return false;
    }
    if (c.name == "moveto")
    {
        need(2);
        m_TargetX = Number(w[0]);
        m_TargetY = Number(w[1]);
        m_MoveTries = 0;
        m_Waiting = true;
        return false;
    }
    if (c.name == "random")
    {
        need(2);
        m_StepsLeft = static_cast<u64>(Number(w[0]));
        m_Random.seed(static_cast<u32>(Number(w[1])));
        m_Waiting = true;
        return false;
    }
    if (c.name == "timeout")
    {
        need(1);
        m_TimeoutMs = static_cast<u32>(Number(w[0]));
    }
    else if (c.name == "key")
    {
        need(1);
        PushKey(c.rest, true);
        PushKey(c.rest, false);
    }
    else if (c.name == "down" || c.name == "up")
    {
        need(1);
        PushKey(c.rest, c.name == "down");
    }
    else if (c.name == "type")
    {
        // The whole text goes out in one step, each key down and up in turn: "ab 1" gives A, B,
        // Space, 1. The cast to unsigned char is needed because toupper is undefined for negative
        // values.
        for (char ch : c.rest)
        {
            // The keys of the letters are named in capitals.
            const std::string name = ch == ' ' ? std::string("Space")
                                               : std::string(1, char(std::toupper(static_cast<unsigned char>(ch))));
            PushKey(name, true);
            PushKey(name, false);
        }
    }
    else if (c.name == "move")
    {
        need(2);
        HostPostMouseMotion(Number(w[0]), Number(w[1]));
    }
    else if (c.name == "press" || c.name == "release")
        HostPostMouseButton(Button(w), c.name == "press");
    else if (c.name == "click")
    {
        // Down and up in one step would be read as no press at all: the
        // mouse's state is read once a step. The release waits a step.
        HostPostMouseButton(Button(w), true);
        // Both go in at the same place, so the later insertion comes first: click, frames 1,
        // release. A press in step 10 is released in step 12, with step 11 between them.
        m_Commands.insert(m_Commands.begin() + static_cast<std::ptrdiff_t>(m_Index) + 1,
                          Command{c.line, "release", w, c.rest});
        m_Commands.insert(m_Commands.begin() + static_cast<std::ptrdiff_t>(m_Index) + 1,
                          Command{c.line, "frames", {"1"}, "1"});
    }
    else if (c.name == "wheel")
    {
        need(1);
        HostPostMouseWheel(Number(w[0]));
    }
    else if (c.name == "close")
    {
        if (!HostPostWindowClose())
            Fail("no window to close");
    }
    else if (c.name == "quit")
        HostPostQuit();
    else if (c.name == "lua")
    {
        if (lua_dostring(Lua(), c.rest.c_str()) != 0)
            Fail("the chunk failed: " + c.rest);
    }
    else if (c.name == "closemark")
        LeaveCloseMark(Lua(), c.rest);
    else if (c.name == "budget")
    {
        need(1);
        Lua40SetCallBudget(static_cast<unsigned>(Number(w[0])));
    }
    else if (c.name == "check")
    {
        bool truth = false;
        std::string error;
        if (!Evaluate(c.rest, truth, error))
            Fail(error + ": " + c.rest);
        if (!truth)
            Fail("check failed: " + c.rest);
    }
    else if (c.name == "log")
        DebugTrace("Input script: %s", c.rest.c_str());
    else if (c.name == "shot")
    {
        need(1);
        Shot(w[0]);
    }
    else
        Fail("unknown command " + c.name + " (the commands: " + CommandList() + ")");
    // The commands that pushed events let the program read them before the
    // next one: one command of input a step.
    const bool input = c.name == "key" || c.name == "down" || c.name == "up" || c.name == "type" ||
                       c.name == "move" || c.name == "press" || c.name == "release" || c.name == "click" ||
                       c.name == "wheel" || c.name == "close" || c.name == "quit";
    // Reached only by commands that do not wait; for the others Step calls Next once Wait is done.
    Next();
    return !input;
}

void CInputScript::PushKey(const std::string& name, bool down)
{
    // Tested before posting, so that a misspelt name stops the script instead of being lost.
    if (!HostKnowsKey(name.c_str()))
        Fail("no key is named " + name +
             " (the desktop's names, in their case: \"A\", \"Escape\", \"Left\", \"Left Alt\", \"F4\" ...; the "
             "mouse buttons are press, release and click)");
    HostPostKey(name.c_str(), down);
}

u32 CInputScript::Button(const std::vector<std::string>& words)
{
    if (words.empty() || words[0] == "left")
        return 0;
    if (words[0] == "right")
        return 1;
    if (words[0] == "middle")
        return 2;
    Fail("no mouse button is named " + words[0]);
}

// One roll of 0 to 99 picks the action: below 50 a motion, 50 to 64 a button, 65 to 74 a key, 75
// and 76 the wheel, and from 77 nothing. The order of the draws and the length of the key table
// decide what a seed replays, so changing either changes existing runs.
void CInputScript::RandomStep()
{
    static const char* const keys[] = {"A",      "B",     "E",      "I",         "J",    "M",     "O",  "P",
                                       "S",      "T",     "Z",      "1",         "5",    "0",     "Space",
                                       "Return", "Escape", "Backspace", "Tab",    "Up",   "Down",  "Left",
                                       "Right",  "Delete", "Home",  "End",       "F1",   "F2",    "F5",
                                       "Left Shift"};
    std::uniform_int_distribution<int> percent(0, 99);
    // Keys let go one step after they went down.
    for (const char* name : m_KeysDown)
        HostPostKey(name, false);
    m_KeysDown.clear();
    const int roll = percent(m_Random);
    if (roll < 50)
    {
        std::uniform_int_distribution<int> motion(-40, 40);
        HostPostMouseMotion(motion(m_Random), motion(m_Random));
    }
    else if (roll < 65)
    {
        // Mostly the left button, the one that acts.
        const u32 button = std::uniform_int_distribution<int>(0, 3)(m_Random) == 3 ? 1 : 0;
        const u32 bit = 1u << button;
        // A button toggles: it stays down until a later roll picks it again or RandomEnd releases
        // it, which gives drags as well as clicks.
        if (m_ButtonsDown & bit)
        {
            HostPostMouseButton(button, false);
            m_ButtonsDown &= ~bit;
        }
        else
        {
            HostPostMouseButton(button, true);
            m_ButtonsDown |= bit;
        }
    }
    else if (roll < 75)
    {
        const char* name = keys[std::uniform_int_distribution<std::size_t>(0, std::size(keys) - 1)(m_Random)];
        HostPostKey(name, true);
        m_KeysDown.push_back(name);
    }
    else if (roll < 77)
        HostPostMouseWheel(std::uniform_int_distribution<int>(0, 1)(m_Random) ? 1 : -1);
}

// Called at the end of random and from Fail. The records are emptied, so a second call posts
// nothing.
void CInputScript::RandomEnd()
{
    for (const char* name : m_KeysDown)
        HostPostKey(name, false);
    m_KeysDown.clear();
    for (u32 button = 0; button < 3; ++button)
        if (m_ButtonsDown & (1u << button))
            HostPostMouseButton(button, false);
    m_ButtonsDown = 0;
}

void CInputScript::Shot(const std::string& file)
{
    CCore* core = CCore::PeekInstance();
    std::vector<u32> pixels;
    u32 width = 0, height = 0;
    if (!core || !GetHostDisplay().ReadPresentedFrame(core->m_WindowHandle, pixels, width, height))
        Fail("no frame to read");
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        Fail("cannot write " + file);
    std::fprintf(out, "P6\n%u %u\n255\n", width, height);
    for (u32 p : pixels)
    {
        // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x00FF8040
        // is written as FF 80 40. The top byte is dropped.
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
}
} // namespace

void StartInputScriptFromEnvironment()
{
    const char* path = std::getenv("HALCYTE_INPUT_SCRIPT");
    // An empty value counts as unset.
    if (!path || !*path)
        return;
    CInputScript& player = Player();
    if (!player.Load(path))
    {
        std::fprintf(stderr, "halcyte: the input script %s does not open\n", path);
        HostExitProcess(kFailureExitCode);
    }
    player.m_Event.OnTick = CSchedulerFunctionHandler(&Tick);
    player.m_Event.m_Period = 0.0;
    player.m_Event.Start();
}
