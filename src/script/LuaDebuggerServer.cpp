#include "script/LuaDebuggerServer.h"

#include "host/MessageBox.h"
#include "host/Paths.h"
#include "host/System.h"
#include "host/Threads.h"
#include "platform/Trace.h"
#include "script/Lua40.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace
{
const char* const kBoxTitle = "Lua Debugger Server";
const char* const kClientTitle = "LuaDebug Client";
constexpr UINT kBoxStyle = MB_ICONEXCLAMATION | MB_SETFOREGROUND;
constexpr DWORD kReplyWaitMs = 2000;
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxAssignment = 255;
// Instructions an assignment may run before it is stopped: far more than a
// value typed in the client takes.
constexpr int kAssignmentBudget = 1'000'000;

void AssignmentOverBudget(lua_State* L, lua_Debug*)
{
    luaL_error(L, "assignment runs too long");
}

void PutLe32(u8* p, u32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<u8>(v >> (8 * i));
}

// A text field read only up to its end.
std::string Field(const u8* p, std::size_t field)
{
    const void* zero = std::memchr(p, 0, field);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const u8*>(zero) - p) : field;
    return std::string(reinterpret_cast<const char*>(p), n);
}

bool IsName(const std::string& text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A name or name.name: what the assignment may set.
bool IsAssignable(const std::string& name)
{
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return IsName(name);
    return IsName(name.substr(0, dot)) && IsName(name.substr(dot + 1));
}

// Whether the text compiles, as a chunk of its own (nothing runs).
bool Compiles(lua_State* L, const std::string& text)
{
    const int status = Lua40Load(L, text.data(), text.size(), "=set");
    lua_pop(L, 1);
    return status == 0;
}

// Whether `value` is one expression and nothing else. "return VALUE" takes
// a list of expressions with nothing after it (a statement after the value
// is refused there), and "(VALUE\n)" the same tokens as one expression
// alone; the line feed ends a line comment that the value ends with.
bool IsOneExpression(lua_State* L, const std::string& value)
{
    return Compiles(L, "return " + value) && Compiles(L, "return (" + value + "\n)");
}

void Hook(lua_State* L, lua_Debug* ar)
{
    if (ar->event == LUA_HOOKLINE)
        CLuaDebuggerServer::LineHook(L, ar);
    else if (ar->event == LUA_HOOKCALL || ar->event == LUA_HOOKRET || ar->event == LUA_HOOKTAILRET)
        CLuaDebuggerServer::CallHook(L, ar);
}
} // namespace

CLuaDebuggerServer::CLuaDebuggerServer(HWND ownerWindow) : m_OwnerWindow(ownerWindow) {}

std::string CLuaDebuggerServer::FullPath(const char* name)
{
    std::string text = name ? name : "";
    const std::string root = Lua40GetFileRoot();
    std::string rest = text;
    if (!root.empty() && text.compare(0, root.size(), root) == 0)
        rest = text.substr(root.size());
    std::string path;
    if (!rest.empty() && rest[0] == '/')
        path = rest;
    else if (root.empty() || HostResolvePath(root.c_str(), rest.c_str(), path) != EHostPath::Found)
        path = root + rest;
    std::replace(path.begin(), path.end(), '\\', '/');
    // A full path names the file once: "." and ".." segments are folded
    // (the development root is the executable's folder + "../../Datas"), so
    // that a breakpoint given as the script's real path matches the run.
    if (!path.empty() && path[0] == '/')
        path = std::filesystem::path(path).lexically_normal().generic_string();
    for (char& c : path)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (path.size() > kLuaDebugPathField - 1)
        path.resize(kLuaDebugPathField - 1);
    return path;
}

bool CLuaDebuggerServer::Connect(lua_State* L)
{
    while (!GetHostDebugLink().FindClient(m_OwnerWindow, kClientTitle))
        if (MessageBoxA(m_OwnerWindow, "Lua Debugger client cannot be found.", kBoxTitle, MB_RETRYCANCEL | kBoxStyle) ==
            IDCANCEL)
            return false;
    m_LuaState = L;
    m_Connected = true;
    m_ReplyEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_ResumeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The client learns the engine's process (the window handle's place).
    u8 id[4];
    PutLe32(id, static_cast<u32>(getpid()));
    SendAndWait(kMessageConnect, id, sizeof id);
    return m_Connected;
}

void CLuaDebuggerServer::Disconnect()
{
    if (!m_Connected)
        return;
    if (m_LuaState)
        Lua40SetHook(m_LuaState, nullptr, 0, 0);
    CloseHandle(m_ReplyEvent);
    CloseHandle(m_ResumeEvent);
    m_ReplyEvent = m_ResumeEvent = nullptr;
    m_Connected = false;
    m_LuaState = nullptr;
    GetHostDebugLink().Close();
}

void CLuaDebuggerServer::BeforeCall(const char* fileName)
{
    if (!m_Connected)
        return;
    Lua40SetHook(m_LuaState, &Hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0);
    // Each run resolves its files anew (they may have moved between runs).
    m_SourcePaths.clear();
    const std::string path = FullPath(fileName);
    SendAndWait(kMessageFile, path.c_str(), static_cast<u32>(path.size() + 1));
}

void CLuaDebuggerServer::AfterCall()
{
    if (m_Connected && m_LuaState)
        Lua40SetHook(m_LuaState, nullptr, 0, 0);
}

void CLuaDebuggerServer::Send(u32 code, const void* data, u32 size)
{
    if (m_Connected)
        GetHostDebugLink().Send(code, data, size);
}

void CLuaDebuggerServer::SendAndWait(u32 code, const void* data, u32 size)
{
    if (!m_Connected)
    {
        MessageBoxA(m_OwnerWindow, "no Lua Debugger client connection.", kBoxTitle, MB_OK | kBoxStyle);
        return;
    }
    // The time the client takes is not the running script's.
    const CLua40Hold hold(m_LuaState);
    ResetEvent(m_ReplyEvent);
    Send(code, data, size);
    Wait(m_ReplyEvent, true);
}

void CLuaDebuggerServer::Wait(HANDLE event, bool limited)
{
    const DWORD start = timeGetTime();
    // A dropped link (the client's closing message) ends every wait.
    while (m_Connected && WaitForSingleObject(event, 0) != WAIT_OBJECT_0)
    {
        if (limited && timeGetTime() - start >= kReplyWaitMs)
            return; // silent
        MSG msg{};
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (GetMessageA(&msg, nullptr, 0, 0) > 0)
            {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            else if (msg.message == WM_QUIT)
                PostQuitMessage(static_cast<int>(msg.wParam)); // left for the main loop
        }
        else
            Sleep(1);
    }
}

const std::string& CLuaDebuggerServer::SourcePath(const char* source)
{
    auto known = m_SourcePaths.find(std::string_view(source));
    if (known == m_SourcePaths.end())
        known = m_SourcePaths.emplace(source, FullPath(source)).first;
    return known->second;
}

int CLuaDebuggerServer::BreakpointCount(const std::string& path, int line) const
{
    auto file = m_Breakpoints.find(path);
    if (file == m_Breakpoints.end())
        return 0;
    auto at = file->second.find(line);
    return at == file->second.end() ? 0 : at->second;
}

void CLuaDebuggerServer::OnClientMessage(WPARAM wParam, const COPYDATASTRUCT* data)
{
    (void)wParam;
    if (!data || !m_Connected)
        return;
    const u8* bytes = static_cast<const u8*>(data->lpData);
    const u32 size = bytes ? data->cbData : 0;
    auto Sized = [&](u32 wanted) {
        if (size == wanted)
            return true;
        DebugTrace("Lua Debugger Server : message %u de %u octets ignoré", static_cast<unsigned>(data->dwData),
                   static_cast<unsigned>(size));
        return false;
    };
    switch (data->dwData)
    {
    case 1:
        SetEvent(m_ReplyEvent);
        break;
    case 2:
        MessageBoxA(m_OwnerWindow, "Lua Debugger client connection lost.", kBoxTitle, MB_OK | kBoxStyle);
        Disconnect();
        break;
    case 3:
    case 7:
    {
        if (!Sized(kLuaDebugBreakpointSize))
            break;
        const std::string path = Field(bytes, kLuaDebugPathField);
        const i32 line = static_cast<i32>(LoadLe32(bytes + kLuaDebugPathField));
        if (data->dwData == 3)
            ++m_Breakpoints[path][line];
        else
        {
            auto file = m_Breakpoints.find(path);
            if (file == m_Breakpoints.end())
                break;
            auto at = file->second.find(line);
            if (at == file->second.end())
                break;
            if (--at->second <= 0)
                file->second.erase(at);
            if (file->second.empty())
                m_Breakpoints.erase(file);
        }
        break;
    }
    case 5:
    case 6:
    {
        if (!Sized(kLuaDebugValueSize))
            break;
        std::vector<u8> record(bytes, bytes + size);
        if (data->dwData == 5)
            AnswerValue(record);
        else
            Assign(record);
        break;
    }
    case 8:
        m_Stop = m_StepOver = true;
        m_StepInto = false;
        SetEvent(m_ResumeEvent);
        break;
    case 9:
        m_Stop = m_StepOver = m_StepInto = true;
        SetEvent(m_ResumeEvent);
        break;
    case 10:
        m_Stop = m_StepOver = m_StepInto = false;
        SetEvent(m_ResumeEvent);
        break;
    default:
        break;
    }
}

void CLuaDebuggerServer::AnswerValue(std::vector<u8>& record)
{
    const std::string name = Field(record.data() + kLuaDebugNameOffset, kLuaDebugNameField);
    if (name.size() > kMaxName || !m_LuaState)
        return;
    FillValue(record);
    SendAndWait(kMessageValue, record.data(), kLuaDebugValueSize);
    Send(kMessageValueCopy, record.data(), kLuaDebugValueSize);
}

void CLuaDebuggerServer::Assign(std::vector<u8>& record)
{
    const std::string name = Field(record.data() + kLuaDebugNameOffset, kLuaDebugNameField);
    const std::string value = Field(record.data() + kLuaDebugDataOffset, kLuaDebugDataField);
    if (name.size() > kMaxName || !IsAssignable(name) || !m_LuaState)
        return;
    lua_State* L = m_LuaState;
    const int top = lua_gettop(L);
    // The text is read and runs on a thread of its own (a chunk that fails
    // to compile on the stopped thread would move its place back, and the
    // line it stopped at would be stopped at again), under an instruction
    // budget, so that a value that never ends (a call that loops) is
    // stopped even while the engine is stopped in a hook, where the state's
    // own hooks are off. The thread shares the globals and goes with the
    // stack. The thread is made under protection: at the scripts' memory cap
    // the assignment fails (traced) instead of reaching Lua's panic, the game
    // running or stopped.
    // The value is one expression: a text that would run statements after
    // it (or none, or more than one) is refused before anything runs and
    // traced; like any assignment that fails, it is not answered.
    int status = -1;
    bool refused = false;
    Lua40Protect(L, kBoxTitle,
                 [&](lua_State* S)
                 {
                     lua_State* run = lua_newthread(S);
                     if ((name + " = " + value).size() > kMaxAssignment || !IsOneExpression(run, value))
                     {
                         refused = true;
                         return;
                     }
                     const std::string text = name + " = (" + value + "\n)";
                     lua_sethook(run, &AssignmentOverBudget, LUA_MASKCOUNT, kAssignmentBudget);
                     status = lua_dostring(run, text.c_str());
                 });
    if (refused)
    {
        lua_settop(L, top);
        DebugTrace("Erreur ( CLuaDebuggerServer \\ Assign ) : valeur refusée pour %s, une expression seule est "
                   "attendue : %s",
                   name.c_str(), value.c_str());
        return;
    }
    lua_settop(L, top);
    if (status == 0)
        AnswerValue(record);
}

void CLuaDebuggerServer::FillValue(std::vector<u8>& record)
{
    lua_State* L = m_LuaState;
    const std::string name = Field(record.data() + kLuaDebugNameOffset, kLuaDebugNameField);
    // Only what the look-up pushes goes: the stopped function's stack stays.
    const int top = lua_gettop(L);
    bool found = false;
    lua_Debug ar{};
    if (lua_getstack(L, 0, &ar))
        for (int i = 1;; ++i)
        {
            const char* local = lua_getlocal(L, &ar, i);
            if (!local)
                break;
            if (name == local)
            {
                found = true;
                break;
            }
            lua_pop(L, 1);
        }
    // Reads the value on top of S into the record.
    auto Fill = [&](lua_State* S)
    {
        u8* type = record.data();
        u8* size = record.data() + kLuaDebugSizeOffset;
        u8* out = record.data() + kLuaDebugDataOffset;
        auto Number = [&](float v) {
            PutLe32(type, 4);
            PutLe32(size, 4);
            std::memcpy(out, &v, 4);
        };
        auto Nil = [&] {
            PutLe32(type, 6);
            PutLe32(size, 0);
        };
        switch (lua_type(S, -1))
        {
        case LUA_TNUMBER:
            Number(static_cast<float>(lua_tonumber(S, -1)));
            break;
        case LUA_TBOOLEAN:
            // As the scripts read it: true the number 1, false nil.
            if (lua_toboolean(S, -1))
                Number(1.0f);
            else
                Nil();
            break;
        case LUA_TSTRING:
        {
            std::size_t length = 0;
            const char* text = lua_tolstring(S, -1, &length);
            length = std::min<std::size_t>(length, kLuaDebugDataField);
            PutLe32(type, 5);
            PutLe32(size, static_cast<u32>(length));
            if (length == 0)
                out[0] = 0;
            else
                std::memcpy(out, text, length);
            break;
        }
        case LUA_TUSERDATA:
        case LUA_TLIGHTUSERDATA:
        {
            const void* p = lua_touserdata(S, -1);
            auto [at, added] = m_UserdataIds.emplace(p, static_cast<u32>(m_UserdataIds.size() + 1));
            (void)added;
            PutLe32(type, 7);
            PutLe32(size, 4);
            PutLe32(out, at->second);
            break;
        }
        case LUA_TNIL:
        case LUA_TNONE:
            Nil();
            break;
        default:
            break; // a table or a function: as the request had it
        }
    };
    if (found)
        Fill(L);
    else
        // The global's look-up makes the name's text: under protection, so
        // that at the scripts' memory cap it fails (traced, the record left
        // as the request had it) instead of reaching Lua's panic.
        Lua40Protect(L, kBoxTitle,
                     [&](lua_State* S)
                     {
                         const std::size_t dot = name.find('.');
                         lua_pushstring(S, name.substr(0, dot).c_str());
                         lua_rawget(S, LUA_GLOBALSINDEX);
                         if (dot != std::string::npos)
                         {
                             std::string field = name.substr(dot + 1);
                             field = field.substr(0, field.find('.')); // further parts are ignored
                             if (lua_istable(S, -1))
                             {
                                 lua_pushstring(S, field.c_str());
                                 lua_rawget(S, -2);
                             }
                             else
                                 lua_pushnil(S); // never raises inside the hook
                         }
                         Fill(S);
                     });
    lua_settop(L, top);
}

void CLuaDebuggerServer::CallHook(lua_State* L, lua_Debug* ar)
{
    (void)L;
    CLuaDebuggerServer* link = Instance();
    if (!link)
        return;
    if (ar->event == LUA_HOOKCALL)
    {
        link->m_SavedFlags.push_back(link->m_StepOver);
        link->m_Stop = link->m_StepInto;
    }
    else if (!link->m_SavedFlags.empty())
    {
        link->m_Stop = link->m_SavedFlags.back();
        link->m_SavedFlags.pop_back();
    }
    link->m_StepInto = false;
    link->m_StepOver = false;
}

void CLuaDebuggerServer::LineHook(lua_State* L, lua_Debug* ar)
{
    CLuaDebuggerServer* link = Instance();
    // It runs at every line: with no breakpoint and no step under way there
    // is nothing to look at.
    if (!link || !link->m_Connected || (!link->m_Stop && link->m_Breakpoints.empty()))
        return;
    if (!lua_getinfo(L, "S", ar) || !ar->source || ar->source[0] != '@')
        return;
    const std::string& path = link->SourcePath(ar->source + 1);
    if (link->BreakpointCount(path, ar->currentline) > 0)
        link->m_Stop = true;
    if (!link->m_Stop)
        return;
    link->m_Stop = link->m_StepInto = link->m_StepOver = false;
    u8 record[kLuaDebugBreakpointSize] = {};
    std::memcpy(record, path.data(), path.size());
    PutLe32(record + kLuaDebugPathField, static_cast<u32>(ar->currentline));
    const CLua40Hold hold(L);
    link->Send(kMessageStopped, record, sizeof record);
    ResetEvent(link->m_ResumeEvent);
    link->Wait(link->m_ResumeEvent, false);
}
