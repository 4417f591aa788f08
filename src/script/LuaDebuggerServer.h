#pragma once
// The link to the external script debugger, declared with what the script
// manager calls of it. The link itself (the client's messages, breakpoints,
// stepping and the value exchange) comes with its own library; until then
// Connect finds no client and every other call has nothing to do.
#include "host/Win32Types.h"

#include <string>

struct lua_State;

class CLuaDebuggerServer
{
public:
    explicit CLuaDebuggerServer(HWND ownerWindow) : m_OwnerWindow(ownerWindow) {}
    virtual ~CLuaDebuggerServer() = default;

    CLuaDebuggerServer(const CLuaDebuggerServer&) = delete;
    CLuaDebuggerServer& operator=(const CLuaDebuggerServer&) = delete;

    // True when a client answered; the state is kept while connected.
    bool Connect(lua_State* L)
    {
        (void)L;
        return false;
    }
    void Disconnect() { m_Connected = false; }
    // Message code 3 (quit): told to the client, which answers.
    void SendAndWait(u32 code, const void* data, u32 size)
    {
        (void)code;
        (void)data;
        (void)size;
    }
    // Around every script run: the client learns the file about to run.
    void BeforeCall(const char* fileName) { (void)fileName; }
    void AfterCall() {}

    // The one link of the process (the Lua hooks are plain functions); null
    // unless the script manager made one.
    static CLuaDebuggerServer*& Instance()
    {
        static CLuaDebuggerServer* instance = nullptr;
        return instance;
    }

    static constexpr u32 kMessageQuit = 3;

private:
    HWND m_OwnerWindow;
    bool m_Connected = false;
};
