// The display creation from the settings and the core's window procedure,
// on the null display (the software machine: driver "display", device
// "Direct3D HAL", a 32-bit desktop).
#include "NullMachineTest.h"

#include "host/DebugLink.h"
#include "host/DebugLink.null.h"
#include "host/DirectInput.null.h"
#include "host/Display.null.h"
#include "host/Window.h"
#include "platform/Clock.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectInput.h"
#include "platform/Input.h"
#include "platform/DirectX.h"
#include "platform/DirectXVersion.h"
#include "script/LuaDebuggerServer.h"

#include <cstring>
#include <stdexcept>

#include <lauxlib.h>
#include <lua.h>

namespace
{
// Checks how CCore builds its window and display from the settings file, and how its static window
// procedure treats messages. A test adjusts the null display or the DirectX version first if it
// needs to, then calls Make, then CreateWindow, since the settings and the machine must stand
// before the display is created. Results are read from the core's fields, the global surfaces and
// device, the calls recorded by the null display, the trace and the rewritten settings. Messages
// go straight to the procedure through Send, except in the debugger test, which pumps them through
// the window's queue.
class CoreWindowTest : public NullMachineTest
{
protected:
    void TearDown() override
    {
        // Only the pointer is dropped here, without a delete, because the singleton owns the core.
        core = nullptr;
        NullMachineTest::TearDown();
    }
    // Writes the settings and makes the core that reads them.
    void Make(const std::string& options)
    {
        WriteConfig("[OPTION]\n" + options);
        core = new CCore();
        // WindowProc is static and finds its core through the singleton, so a core that is not
        // registered here would get none of the messages.
        CCore::SetInstance(core);
    }
    // Calls the procedure directly rather than through the queue, so its result and its effects on
    // the core can be checked on return. CreateWindow must have run, as the handle comes from the
    // core.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam = 0)
    {
        return CCore::WindowProc(core->m_WindowHandle, message, wParam, lParam);
    }

    CCore* core = nullptr; // owned as the singleton
};

// One value of bScreenResolution and the screen it must give. Values 1 to 3 choose the larger
// sizes and set the high resolution flag; 4, -1 and an absent key all end at 640 x 480 with the
// flag at 0.
struct ResolutionCase
{
    const char* name;
    const char* setting; // null: absent
    u16 width, height;
    u8 highResolution;
};

class CoreWindowResolution : public CoreWindowTest, public ::testing::WithParamInterface<ResolutionCase>
{
};

TEST_P(CoreWindowResolution, ScreenSizeFollowsTheSetting)
{
    const ResolutionCase& c = GetParam();
    // A null setting leaves the whole key out, which is not the same as writing it with an empty
    // value.
    Make(c.setting ? std::string("bScreenResolution=") + c.setting + "\n" : std::string());
    ASSERT_TRUE(core->CreateWindow());
    EXPECT_EQ(core->m_ScreenWidth, c.width);
    EXPECT_EQ(core->m_ScreenHeight, c.height);
    EXPECT_EQ(core->m_HighResolution, c.highResolution);
    EXPECT_EQ(BackSurface.width, c.width);
    EXPECT_TRUE(core->m_Active);
}

INSTANTIATE_TEST_SUITE_P(Settings, CoreWindowResolution,
                         ::testing::Values(ResolutionCase{"One", "1", 800, 600, 1},
                                           ResolutionCase{"Two", "2", 1024, 768, 1},
                                           ResolutionCase{"Three", "3", 1280, 1024, 1},
                                           ResolutionCase{"Four", "4", 640, 480, 0},
                                           ResolutionCase{"Negative", "-1", 640, 480, 0},
                                           ResolutionCase{"Absent", nullptr, 640, 480, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreWindowTest, HardwarePathOpensTheDeviceWithItsFixedStates)
{
    Make("bUseHardware=1\nbUse32BitsScreen=1\n");
    ASSERT_TRUE(core->CreateWindow());
    EXPECT_TRUE(core->m_HardwareDisplay);
    EXPECT_NE(Direct3DDevice, nullptr);
    EXPECT_EQ(core->m_TextureFormat.GetId(), u32(kPixelFormatA8R8G8B8));
    EXPECT_EQ(core->m_SecondTextureFormat.GetId(), u32(kPixelFormatA8R8G8B8));
    EXPECT_EQ(core->m_ScreenFormat.bitsPerPixel, 32u);
    std::vector<std::string> states;
    // Render states and texture stage states are counted together, in whatever order they were
    // set; a state added to or taken from the device's opening changes the total of 8.
    for (const CHostCall& call : nullDisplay.display.calls)
        if (call.method == "SetRenderState" || call.method == "SetTextureStageState")
            states.push_back(call.method);
    EXPECT_EQ(states.size(), 8u);
}

TEST_F(CoreWindowTest, HardwareWithoutTheDeviceTakesTheSoftwarePath)
{
    // Must come before CreateWindow, which then finds no device although the setting asks for
    // hardware.
    nullDisplay.display.RemoveDevices();
    Make("bUseHardware=1\n");
    ASSERT_TRUE(core->CreateWindow());
    EXPECT_FALSE(core->m_HardwareDisplay);
    EXPECT_EQ(Direct3DDevice, nullptr);
    // The texture formats are the screen's on the software path.
    EXPECT_EQ(core->m_TextureFormat.GetId(), core->m_ScreenFormat.GetId());
}

TEST_F(CoreWindowTest, WindowedSettingFollowsTheDesktopDepth)
{
    nullDisplay.display.desktopBits = 16;
    // Both depths are offered at 640 x 480, so the 16 bits expected below come from the desktop
    // and not from a missing 32-bit mode.
    nullDisplay.display.machine = MakeSoftwareMachine({{640, 480, 16}, {640, 480, 32}});
    Make("bUse32BitsScreen=1\n");
    ASSERT_TRUE(core->CreateWindow());
    EXPECT_EQ(core->m_ScreenFormat.bitsPerPixel, 16u);
    // The depth really used is written back: the file asked for 1 and must now hold 0.
    EXPECT_NE(ReadConfig().find("bUse32BitsScreen=0"), std::string::npos) << ReadConfig();
}

TEST_F(CoreWindowTest, WithoutDirectDrawTheProgramEnds)
{
    SetDirectXVersion(0x600, 1);
    Make("");
    try
    {
        // The program's end arrives as a CQuit exception, so reaching the next line means that
        // CreateWindow returned.
        core->CreateWindow();
        FAIL() << "the program went on";
    }
    catch (const CQuit& quit)
    {
        EXPECT_EQ(quit.code, 0);
    }
    EXPECT_EQ(Traced("Erreur( CCore \\ CreateWindow ) : Erreur initialisation Direct Draw."), 1);
}

TEST_F(CoreWindowTest, FirstCallInstallsTheProcedureLaterCallsKeepIt)
{
    Make("");
    ASSERT_TRUE(core->CreateWindow());
    const LONG_PTR installed = GetWindowLongPtrA(core->m_WindowHandle, GWLP_WNDPROC);
    EXPECT_EQ(installed, reinterpret_cast<LONG_PTR>(&CCore::WindowProc));
    EXPECT_NE(core->m_PreviousWindowProc, nullptr);
    EXPECT_NE(core->m_Icon, nullptr);
    EXPECT_TRUE(static_cast<DWORD>(GetWindowLongA(core->m_WindowHandle, GWL_STYLE)) & WS_SYSMENU);
    // Were the procedure installed a second time, the saved one would become WindowProc itself and
    // the window's original procedure would be lost.
    void* previous = core->m_PreviousWindowProc;
    ASSERT_TRUE(core->CreateWindow());
    EXPECT_EQ(core->m_PreviousWindowProc, previous);
    EXPECT_EQ(GetWindowLongPtrA(core->m_WindowHandle, GWLP_WNDPROC), installed);
}

TEST_F(CoreWindowTest, EngineTimeStandsStillWhileInactive)
{
    Make("");
    ASSERT_TRUE(core->CreateWindow());
    host.system.counter = 10'000'000; // 10 s at the null counter's 1 MHz
    // The engine time is the clock less the base, plus the offset: 6 s + 1 s = 7 s, saved when the
    // window goes inactive.
    core->m_TimeBase = GetClockTime() - 6.0;
    core->m_TimeOffset = 1.0;
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(core->m_Active);
    EXPECT_DOUBLE_EQ(CCore::SavedEngineTime, 7.0);
    // 15 s pass while inactive. After the return the engine must still read 7000 ms, not 22000.
    host.system.counter += 15'000'000;
    Send(WM_ACTIVATEAPP, 1);
    EXPECT_TRUE(core->m_Active);
    EXPECT_EQ(core->UpdateEngineTime(), 7000u);
    // The saved time is static and would otherwise carry over into later tests.
    CCore::SavedEngineTime = 0.0;
}

TEST_F(CoreWindowTest, SystemMenuAndCursorMessagesAreKept)
{
    Make("");
    ASSERT_TRUE(core->CreateWindow());
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_KEYMENU), 0);
    // Set by hand, as the empty settings did not ask for full screen.
    core->m_FullScreen = 1;
    EXPECT_EQ(Send(WM_SETCURSOR, 0), 0);
}

struct CursorCase
{
    const char* name;
    const char* settings;
    bool systemCursorShown;
};

class CoreWindowCursor : public CoreWindowTest, public ::testing::WithParamInterface<CursorCase>
{
};

// Full screen hides the system's cursor and leaves the engine's own, which
// the engine draws, visible; the display's re-creation (a change of
// resolution from the options) does the same again.
TEST_P(CoreWindowCursor, FullScreenHidesTheSystemCursorNotTheEngines)
{
    const CursorCase& c = GetParam();
    Make(c.settings);
    // The second pass creates the display again on the same core, so a cursor state that toggles
    // instead of being set would show up there.
    for (int creation = 0; creation < 2; ++creation)
    {
        ASSERT_TRUE(core->CreateWindow());
        SetCursor(LoadCursorA(nullptr, IDC_ARROW)); // as the class cursor is set over the window
        EXPECT_EQ(HostIsCursorVisible(), c.systemCursorShown) << "creation " << creation;
        EXPECT_EQ(nullDisplay.display.cursorVisible, c.systemCursorShown) << "creation " << creation;
        EXPECT_EQ(core->m_CursorState.m_Visible, 1) << "creation " << creation;
        EXPECT_EQ(core->m_CursorState.m_Changed, 0) << "creation " << creation;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CoreWindowCursor,
                         ::testing::Values(CursorCase{"FullScreen", "bFullScreen=1\n", false},
                                           CursorCase{"Windowed", "bFullScreen=0\n", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreWindowTest, NoCoreGoesToTheDefaultProcedureAndMakesNone)
{
    // The menu key is not swallowed without a core, and none is made.
    EXPECT_EQ(CCore::WindowProc(nullptr, WM_SYSCOMMAND, SC_KEYMENU, 0),
              DefWindowProcA(nullptr, WM_SYSCOMMAND, SC_KEYMENU, 0));
    EXPECT_EQ(CCore::PeekInstance(), nullptr);
}

// A debugger message that the pump delivers to the window reaches the link
// only while the DEBUGGER setting is on.
TEST_F(CoreWindowTest, DebuggerMessagesReachTheLinkOnlyWithTheSetting)
{
    CScopedNullDebugLink scopedLink;
    CNullDebugLink& client = scopedLink.link;
    client.peers = {"LuaDebug Client"};
    // Answers code 2 with code 1 from inside the message handler, so the reply is already under
    // way while Connect waits for it.
    client.onMessage = [](CNullDebugLink& c, const CNullDebugLink::Message& m) {
        if (m.code == 2)
            c.ClientSend(1); // the reply the connection waits for
    };
    Make("DEBUGGER=1\n");
    ASSERT_TRUE(core->CreateWindow());
    ASSERT_EQ(core->m_Debugger, 1);
    lua_State* L = luaL_newstate();
    CLuaDebuggerServer link(core->m_WindowHandle);
    // The instance points at a local object, so it is cleared again before the test returns.
    CLuaDebuggerServer::Instance() = &link;
    ASSERT_TRUE(link.Connect(L)); // its reply came through the window procedure

    // Code 3 adds a breakpoint: path [260], line.
    u8 record[kLuaDebugBreakpointSize] = {};
    std::memcpy(record, "A.LUA", 5);
    // The line number 12 fits in the field's first byte; the rest of the record is zero, which
    // also ends the path.
    record[kLuaDebugPathField] = 12;
    // Sends the breakpoint record as the client, then empties the thread's message queue so that
    // it passes through the window procedure as in the running program.
    auto deliver = [&] {
        client.ClientSend(3, record, kLuaDebugBreakpointSize);
        client.Pump();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    };
    deliver();
    EXPECT_EQ(link.BreakpointCount("A.LUA", 12), 1);
    // The setting is switched off in the core alone, with the link still connected, so the
    // procedure's own check is what keeps the second record out.
    core->m_Debugger = 0;
    deliver();
    EXPECT_EQ(link.BreakpointCount("A.LUA", 12), 1);

    CLuaDebuggerServer::Instance() = nullptr;
    lua_close(L);
}

} // namespace
