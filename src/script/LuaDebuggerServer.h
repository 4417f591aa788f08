#pragma once
// The link to the external script debugger, a separate program whose window
// title contains "LuaDebug Client". The two sides exchange WM_COPYDATA
// messages (host/DebugLink.h carries them): the engine tells the client the
// file of every script run, stops at the client's breakpoints and after its
// steps, answers value requests and assignments, and says when it quits.
// The link has no thread: while it waits (for a reply, or to resume after a
// stop) it pumps the main thread's messages, so that the client's messages
// reach OnClientMessage through the engine's window procedure.
#include "host/DebugLink.h"
#include "host/Win32Types.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;
struct lua_Debug;

// Records exchanged with the client, field by field, little-endian.
constexpr u32 kLuaDebugBreakpointSize = 264; // path [260], line (signed 32)
constexpr u32 kLuaDebugPathField = 260;
constexpr u32 kLuaDebugValueSize = 4376; // type, name [268], size, data [4096], unused
constexpr u32 kLuaDebugNameOffset = 4;
constexpr u32 kLuaDebugNameField = 268;
constexpr u32 kLuaDebugSizeOffset = 272;
constexpr u32 kLuaDebugDataOffset = 276;
constexpr u32 kLuaDebugDataField = 4096;

class CLuaDebuggerServer
{
public:
    explicit CLuaDebuggerServer(HWND ownerWindow);
    // Releases the breakpoints and the stack; sends nothing, closes nothing.
    virtual ~CLuaDebuggerServer() = default;

    CLuaDebuggerServer(const CLuaDebuggerServer&) = delete;
    CLuaDebuggerServer& operator=(const CLuaDebuggerServer&) = delete;

    // Finds the client (the retry box while none answers) and announces the
    // engine; true when connected. Cancel leaves the link unconnected.
    bool Connect(lua_State* L);
    void Disconnect();
    // Around every script run that the engine starts: the hooks are set and
    // the client learns the file (message 4); AfterCall removes the hooks.
    void BeforeCall(const char* fileName);
    void AfterCall();
    // One message to the client, when connected.
    void Send(u32 code, const void* data, u32 size);
    // Sends and waits for the client's reply, at most 2000 ms of the host's
    // clock; unconnected, the box "no Lua Debugger client connection.".
    void SendAndWait(u32 code, const void* data, u32 size);
    // A WM_COPYDATA that reached the engine's window.
    void OnClientMessage(WPARAM wParam, const COPYDATASTRUCT* data);

    // The Lua hooks (one hook carries call, return and line events).
    static void CallHook(lua_State* L, lua_Debug* ar);
    static void LineHook(lua_State* L, lua_Debug* ar);

    bool IsConnected() const { return m_Connected; }
    // The count of a breakpoint (0 when absent); for tests and the client.
    int BreakpointCount(const std::string& path, int line) const;

    // The script path in the one form of message 4, the breakpoints and the
    // line hook: the resolved host path, upper-cased, at most 259 characters.
    static std::string FullPath(const char* name);

    // The one link of the process (the Lua hooks are plain functions); null
    // unless the script manager made one.
    static CLuaDebuggerServer*& Instance()
    {
        static CLuaDebuggerServer* instance = nullptr;
        return instance;
    }

    static constexpr u32 kMessageValueCopy = 1;
    static constexpr u32 kMessageConnect = 2;
    static constexpr u32 kMessageQuit = 3;
    static constexpr u32 kMessageFile = 4;
    static constexpr u32 kMessageStopped = 5;
    static constexpr u32 kMessageValue = 6;

private:
    // Pumps the main thread's messages until `event` is set, the link drops
    // or (with a limit) the time is up.
    void Wait(HANDLE event, bool limited);
    // The full path of a running chunk's source (after its "@"), resolved
    // once a run: the line hook needs it at every line.
    const std::string& SourcePath(const char* source);
    void AnswerValue(std::vector<u8>& record);
    void Assign(std::vector<u8>& record);
    void FillValue(std::vector<u8>& record);

    std::map<std::string, std::map<i32, i32>> m_Breakpoints;
    std::map<std::string, std::string, std::less<>> m_SourcePaths;
    bool m_Connected = false;
    HWND m_OwnerWindow;
    HANDLE m_ResumeEvent = nullptr;
    HANDLE m_ReplyEvent = nullptr;
    lua_State* m_LuaState = nullptr;
    bool m_Stop = false;
    bool m_StepInto = false;
    bool m_StepOver = false;
    std::vector<bool> m_SavedFlags;
    // Userdata are reported by a number of their own, never by address.
    std::map<const void*, u32> m_UserdataIds;
};
