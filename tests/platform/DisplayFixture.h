#pragma once
// The display classes on the null display, the null DirectInput and the null
// process services, with DirectX 7 detected; every DirectX object is released
// at the end, and the test fails if one is left alive.
#include "host/DirectInput.null.h"
#include "host/Display.null.h"
#include "host/MemorySurface.h"
#include "host/System.null.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectInput.h"
#include "platform/DirectXVersion.h"
#include "platform/Input.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class DisplayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDirectXVersion(0x700, 2);
        CDirectDraw::ResetDrivers();
        ResetInputState();
    }

    void TearDown() override
    {
        window.reset();
        ShutdownDirectX();
        CDirectDraw::ResetDrivers();
        ActivationListener = static_cast<const CWindowListener*>(nullptr);
        DisplayChangeListener = static_cast<const CWindowListener*>(nullptr);
        WindowEvent.Stop();
        Keyboard.Release();
        Mouse.Release();
        CDirectInput::Reset();
        ResetInputState();
        SetDebugLogFlag(false);
        EXPECT_TRUE(CMemoryDirectDraw::LiveObjects().empty()) << "a DirectDraw object or surface was not released";
    }

    // Chooses the primary display driver, and its device when asked.
    void Choose(bool device = true)
    {
        CDirectDraw::Driver(*CDirectDraw::DriverBegin());
        if (device)
            CDirect3D::SetCurrentDevice(&DeviceList().front());
    }

    CDirectDrawWindow& Window()
    {
        if (!window)
            window = std::make_unique<CDirectDrawWindow>();
        return *window;
    }

    // The recorded calls as "Object.Method" without the objects' numbers,
    // keeping only the methods named.
    std::vector<std::string> Calls(const std::vector<std::string>& methods) const
    {
        std::vector<std::string> out;
        for (const CHostCall& c : display.calls)
        {
            bool wanted = false;
            for (const std::string& m : methods)
                wanted = wanted || m == c.method;
            if (!wanted)
                continue;
            std::string object = c.object.substr(0, c.object.find('#'));
            out.push_back(object + "." + c.method);
        }
        return out;
    }

    // Captures the trace and the debug stream.
    void CaptureTrace()
    {
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
        host.system.debugCalls.clear();
    }

    CScopedNullHost host;
    CScopedNullDirectInput input;
    CScopedNullDisplay scoped;
    CNullHostDisplay& display = scoped.display;
    std::unique_ptr<CDirectDrawWindow> window;
};
