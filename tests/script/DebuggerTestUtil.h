#pragma once
// What the debugger link's tests share: the game folder that the scripts'
// file functions reach, and the engine's window procedure, which hands the
// client's messages to the link as the core's does.
#include "script/LuaDebuggerServer.h"

#include <string>

inline std::string& DebuggerTestRoot()
{
    static std::string root;
    return root;
}

inline std::string DebuggerTestRootProvider()
{
    return DebuggerTestRoot();
}

inline LRESULT DebuggerTestWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA)
    {
        if (CLuaDebuggerServer* link = CLuaDebuggerServer::Instance())
            link->OnClientMessage(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
