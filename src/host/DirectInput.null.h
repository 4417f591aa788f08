#pragma once
// DirectInput for tests: a keyboard and a mouse whose events the test
// injects, every call counted, and failures on request (a read that answers
// DIERR_INPUTLOST once, a device that cannot be acquired, a device that is
// not attached, a failed creation).
#include "host/DirectInputDevice.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class CNullDirectInputDevice final : public CHostInputDevice
{
public:
    CNullDirectInputDevice(DWORD deviceType, const GUID& instance, const char* name);
    ~CNullDirectInputDevice() override = default;

    DIDEVICEINSTANCEA instance{};
    bool attached = true; // listed by DIEDFL_ATTACHEDONLY

    // Answers injected before the device's own: each read (GetDeviceData or
    // GetDeviceState) takes the first one and returns it without touching
    // the device's data.
    std::deque<HRESULT> readFailures;
    // While negative, Acquire answers it and the device stays unacquired.
    HRESULT acquireResult = DI_OK;
    // What QueryInterface answers; a failure gives no interface.
    HRESULT queryInterfaceResult = DI_OK;

    int acquireCalls = 0;
    int unacquireCalls = 0;
    int readCalls = 0;

    // Injected events, seen only while the device is acquired.
    void PressKey(u32 scanCode) { FeedKey(scanCode, true, ++m_Time); }
    void ReleaseKey(u32 scanCode) { FeedKey(scanCode, false, ++m_Time); }
    void MoveMouse(i32 dx, i32 dy, i32 dz = 0) { FeedMotion(dx, dy, dz); }
    void SetButton(u32 index, bool down) { FeedButton(index, down); }
    // As on losing the foreground: the next read answers DIERR_INPUTLOST.
    void LoseInput() { LoseForeground(); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(DWORD size, void* data) override;
    HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) override;

protected:
    void OnFinalRelease() override {} // owned by the CNullDirectInput

private:
    bool TakeFailure(HRESULT& result);
    DWORD m_Time = 0;
};

class CNullDirectInput final : public IDirectInputA
{
public:
    CNullDirectInput(); // one keyboard and one mouse, attached, in that order
    ~CNullDirectInput() override = default;

    std::vector<std::unique_ptr<CNullDirectInputDevice>> devices;
    CNullDirectInputDevice& Keyboard(); // the first keyboard
    CNullDirectInputDevice& Mouse();    // the first mouse

    HRESULT initializeResult = DI_OK; // DirectInputCreateA's answer
    HRESULT enumResult = DI_OK;
    HRESULT createDeviceResult = DI_OK;

    DWORD version = 0; // as given to DirectInputCreateA
    int initializeCalls = 0;
    int enumCalls = 0;
    int createDeviceCalls = 0;
    u32 references = 0;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    u32 AddRef() override { return ++references; }
    u32 Release() override { return references ? --references : 0; } // owned by the test
    HRESULT Initialize(HINSTANCE instance, DWORD version) override;
    HRESULT CreateDevice(REFGUID instance, IDirectInputDeviceA** device, void* outer) override;
    HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) override;
};

// Installs a null DirectInput for the lifetime of the scope.
class CScopedNullDirectInput
{
public:
    CScopedNullDirectInput() : m_Previous(SetHostDirectInput(&input)) {}
    ~CScopedNullDirectInput() { SetHostDirectInput(m_Previous); }
    CScopedNullDirectInput(const CScopedNullDirectInput&) = delete;
    CScopedNullDirectInput& operator=(const CScopedNullDirectInput&) = delete;
    CNullDirectInput input;

private:
    IDirectInputA* m_Previous;
};
