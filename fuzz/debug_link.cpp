// Any bytes from the script debugger's peer, split into frames as the socket
// link splits them and handed to the link's message handler, connected to a
// client that answers every wait: no crash, no hang, nothing read past a
// record (each record is a heap block of exactly its size). The waits run on
// the null clock, so a reply that never comes costs no real time.
#include "SeedCheck.h"
#include "Silent.h"

#include "host/DebugLink.h"
#include "host/DebugLink.null.h"
#include "host/System.null.h"
#include "host/Window.h"
#include "script/Lua40.h"
#include "script/LuaDebuggerServer.h"

#include <vector>

namespace
{
LRESULT EngineWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA)
    {
        if (CLuaDebuggerServer* link = CLuaDebuggerServer::Instance())
            link->OnClientMessage(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Harness
{
    Harness()
    {
        InstallSilentMessageBox();
        WNDCLASSA c{};
        c.lpfnWndProc = &EngineWindow;
        c.lpszClassName = "Engine";
        RegisterClassA(&c);
        window = CreateWindowExA(0, "Engine", "engine", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 nullptr, nullptr);
        scopedLink.link.peers = {"LuaDebug Client"};
        scopedLink.link.onMessage = [](CNullDebugLink& client, const CNullDebugLink::Message& m)
        {
            if (m.code == 2 || m.code == 3 || m.code == 4 || m.code == 6)
                client.ClientSend(1);
        };
    }

    CScopedNullHost host;
    CScopedNullDebugLink scopedLink;
    HWND window = nullptr;
};

void Drain()
{
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    static Harness harness;
    // What the null host and client record is not looked at: kept short.
    harness.host.system.sleeps.clear();
    harness.host.system.debugCalls.clear();
    harness.scopedLink.link.sent.clear();
    lua_State* L = lua_open(0x10000);
    lua_baselibopen(L);
    lua_strlibopen(L);
    lua_dostring(L, "n = 5 s = 'text' t = { x = 1, y = 'two' }");

    CLuaDebuggerServer server(harness.window);
    CLuaDebuggerServer::Instance() = &server;
    if (!server.Connect(L))
        __builtin_trap();
    std::vector<u8> in(data, data + size);
    TakeDebugLinkFrames(in,
                        [&](u32 code, const u8* bytes, u32 n)
                        {
                            std::vector<u8> record(bytes, bytes + n);
                            COPYDATASTRUCT copy{code, n, n ? record.data() : nullptr};
                            server.OnClientMessage(4242, &copy);
                            FuzzInputRead(); // a message taken whole
                        });
    Drain();
    server.Disconnect();
    Drain();
    CLuaDebuggerServer::Instance() = nullptr;
    lua_close(L);
    return 0;
}
