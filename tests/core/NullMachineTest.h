#pragma once
// The core's tests on the null machine: the null display and input, DirectX
// 7 reported, the drivers enumerated afresh, and the program's end
// (QuitApplication) thrown as CQuit. The teardown deletes the core before
// DirectX and the process-wide input go.
#include "CoreTestUtil.h"

#include "host/DirectInput.null.h"
#include "host/Display.null.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectInput.h"
#include "platform/DirectX.h"
#include "platform/DirectXVersion.h"
#include "platform/Input.h"

#include <stdexcept>

struct CQuit : std::runtime_error
{
    explicit CQuit(int c) : std::runtime_error("quit"), code(c) {}
    int code;
};

class NullMachineTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        SetDirectXVersion(0x700, 2);
        CDirectDraw::ResetDrivers();
        host.system.exitHook = [](int code) { throw CQuit(code); };
    }
    void TearDown() override
    {
        CCore::SetInstance(nullptr); // deletes the core
        ShutdownDirectX();
        CDirectDraw::ResetDrivers();
        // The input devices and the pump's event are process-wide.
        WindowEvent.Stop();
        Keyboard.Release();
        Mouse.Release();
        CDirectInput::Reset();
        ResetInputState();
        CoreTest::TearDown();
    }

    CScopedNullDisplay nullDisplay;
    CScopedNullDirectInput input;
};
