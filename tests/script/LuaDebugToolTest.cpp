// The debugger link over a real socket, with tools/luadebug as the client:
// a breakpoint hit, a value read and a resume.
#include "script/LuaDebuggerServer.h"

#include "DebuggerTestUtil.h"

#include "host/Display.null.h"
#include "host/MessageBox.null.h"
#include "script/Lua40.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Two processes take part: a forked child becomes the debugger client, fed from a command file and
// printing to an output file, while the parent plays the engine, with a window, a Lua state and
// the link. The parent runs the script between BeforeCall and AfterCall, sends the quit message,
// then waits for the child. Only after that does it compare the client's whole output and the
// script's own result, since the script must also finish normally after the stop.
TEST(LuaDebugTool, StopsAtABreakpointReadsAValueAndResumes)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("halcyte-luadebug-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "run");
    DebuggerTestRoot() = folder.string() + "/";
    std::ofstream(folder / "Dev.scp") << "function f()\n  local v = 'seen'\n  return v\nend\nr = f()\n";
    // The value is copied before setenv, which may invalidate the pointer; afterwards the pointer
    // only tells whether the variable was set, so the end can restore or unset it.
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    Lua40SetFileRoot(&DebuggerTestRootProvider);
    CScopedNullDisplay display;
    CScopedNullMessageBox boxes;
    WNDCLASSA c{};
    c.lpfnWndProc = &DebuggerTestWindow;
    c.lpszClassName = "Engine";
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND window =
        CreateWindowExA(0, "Engine", "engine", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);

    const std::string script = DebuggerTestRoot() + "Dev.scp";
    const std::string path = CLuaDebuggerServer::FullPath(script.c_str());
    const std::string commands = "break " + path + " 3\nget v\nrun\n";
    std::ofstream(folder / "commands") << commands;
    const std::string output = (folder / "output").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child leaves by _exit, so the test program's exit handlers and buffered output don't
        // run twice; codes 2 and 3 tell a failed redirection from a failed exec.
        if (!std::freopen((folder / "commands").c_str(), "r", stdin) || !std::freopen(output.c_str(), "w", stdout))
            _exit(2);
        execl(HALCYTE_LUADEBUG, HALCYTE_LUADEBUG, "--title", "my LuaDebug Client", static_cast<char*>(nullptr));
        _exit(3);
    }

    lua_State* L = lua_open(0x10000);
    lua_baselibopen(L);
    auto* link = new CLuaDebuggerServer(window);
    CLuaDebuggerServer::Instance() = link;
    const bool connected = link->Connect(L);
    if (connected)
    {
        link->BeforeCall(script.c_str());
        EXPECT_EQ(Lua40DoFileUnder(L, DebuggerTestRoot().c_str(), "Dev.scp", script.c_str()), 0);
        link->AfterCall();
    }
    link->SendAndWait(CLuaDebuggerServer::kMessageQuit, nullptr, 0);
    link->Disconnect();
    CLuaDebuggerServer::Instance() = nullptr;
    delete link;
    int status = 0;
    // The output file is complete only once the child has ended.
    waitpid(child, &status, 0);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream in(output);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process announced is this one, the engine's side, not the child.
    const std::string expected = "connect " + std::to_string(getpid()) + "\nfile " + path + "\nstopped at " + path +
                                 ":3\nvalue v = \"seen\"\nquit\n";
    EXPECT_EQ(printed, expected);
    lua_getglobal(L, "r");
    EXPECT_STREQ(lua_tostring(L, -1), "seen");
    lua_close(L);
    Lua40SetFileRoot(nullptr);
    HostResetWindows();
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(folder);
}
} // namespace
