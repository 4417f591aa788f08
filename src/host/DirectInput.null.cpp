/*
 * Simulates a keyboard and a mouse in memory. Acquisitions and reads are counted, then either
 * answer a failure the test has set or go on to CHostInputDevice, which does the device's work.
 * CNullDirectInput owns the devices, and CreateDevice hands out those same objects, so a test can
 * arrange failures or inspect counters around the code that uses them.
 */
#include "host/DirectInput.null.h"

#include <cstring>

CNullDirectInputDevice::CNullDirectInputDevice(DWORD deviceType, const GUID& guid, const char* name)
    : CHostInputDevice(deviceType, 0)
{
    instance.dwSize = sizeof instance;
    instance.guidInstance = guid;
    instance.guidProduct = guid;
    instance.dwDevType = deviceType;
    // Copying at most one byte less than the array keeps the zero from the instance initializer as
    // terminator, so a long name is cut.
    std::strncpy(instance.tszInstanceName, name, sizeof instance.tszInstanceName - 1);
    std::strncpy(instance.tszProductName, name, sizeof instance.tszProductName - 1);
}

HRESULT CNullDirectInputDevice::QueryInterface(REFIID iid, void** object)
{
    if (queryInterfaceResult < 0)
    {
        if (object)
            *object = nullptr;
        return queryInterfaceResult;
    }
    return CHostInputDevice::QueryInterface(iid, object);
}

HRESULT CNullDirectInputDevice::Acquire()
{
    ++acquireCalls;
    // Refused attempts are counted too. A positive value here is not returned; the base class then
    // decides the answer.
    if (acquireResult < 0)
        return acquireResult;
    return CHostInputDevice::Acquire();
}

HRESULT CNullDirectInputDevice::Unacquire()
{
    ++unacquireCalls;
    return CHostInputDevice::Unacquire();
}

// Both kinds of read draw on one queue, one entry per call: with a single DIERR_INPUTLOST queued
// on a fresh device, the first read fails, the second reaches the device, and readCalls is 2.
bool CNullDirectInputDevice::TakeFailure(HRESULT& result)
{
    ++readCalls;
    if (readFailures.empty())
        return false;
    result = readFailures.front();
    readFailures.pop_front();
    return true;
}

HRESULT CNullDirectInputDevice::GetDeviceState(DWORD size, void* data)
{
    HRESULT failure;
    if (TakeFailure(failure))
        return failure;
    return CHostInputDevice::GetDeviceState(size, data);
}

HRESULT CNullDirectInputDevice::GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* data, DWORD* count,
                                              DWORD flags)
{
    HRESULT failure;
    if (TakeFailure(failure))
    {
        // A caller that ignores the failure then finds no records instead of the room it passed
        // in.
        if (count)
            *count = 0;
        return failure;
    }
    return CHostInputDevice::GetDeviceData(recordSize, data, count, flags);
}

CNullDirectInput::CNullDirectInput()
{
    // The type is 3 | (4 << 8) = 0x0403, so lookups mask with 0xFF to compare the main type alone.
    devices.push_back(std::make_unique<CNullDirectInputDevice>(DIDEVTYPE_KEYBOARD | (DIDEVTYPEKEYBOARD_PCENH << 8),
                                                                GUID_SysKeyboard, "Keyboard"));
    devices.push_back(std::make_unique<CNullDirectInputDevice>(DIDEVTYPE_MOUSE, GUID_SysMouse, "Mouse"));
}

CNullDirectInputDevice& CNullDirectInput::Keyboard()
{
    for (auto& device : devices)
        if ((device->instance.dwDevType & 0xFF) == DIDEVTYPE_KEYBOARD)
            return *device;
    return *devices.front();
}

CNullDirectInputDevice& CNullDirectInput::Mouse()
{
    for (auto& device : devices)
        if ((device->instance.dwDevType & 0xFF) == DIDEVTYPE_MOUSE)
            return *device;
    return *devices.front();
}

HRESULT CNullDirectInput::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown))
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDirectInputA*>(this);
    return S_OK;
}

HRESULT CNullDirectInput::Initialize(HINSTANCE, DWORD requested)
{
    ++initializeCalls;
    version = requested;
    return initializeResult;
}

HRESULT CNullDirectInput::CreateDevice(REFGUID guid, IDirectInputDeviceA** device, void* outer)
{
    ++createDeviceCalls;
    if (!device)
        return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (outer)
        return DIERR_NOAGGREGATION;
    if (createDeviceResult < 0)
        return createDeviceResult;
    // A detached device is passed over like an unknown identifier. Creating the same device twice
    // gives the same object, state included.
    for (auto& candidate : devices)
        if (candidate->instance.guidInstance == guid && candidate->attached)
        {
            candidate->AddRef();
            *device = candidate.get();
            return DI_OK;
        }
    return DIERR_DEVICENOTREG;
}

HRESULT CNullDirectInput::EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, void* context,
                                      DWORD flags)
{
    ++enumCalls;
    if (!callback)
        return DIERR_INVALIDPARAM;
    if (enumResult < 0)
        return enumResult;
    for (auto& device : devices)
    {
        if ((flags & DIEDFL_ATTACHEDONLY) && !device->attached)
            continue;
        if (deviceType != 0 && (device->instance.dwDevType & 0xFF) != deviceType)
            continue;
        // Stopping early is still a success, so DI_OK follows either way.
        if (callback(&device->instance, context) == DIENUM_STOP)
            break;
    }
    return DI_OK;
}
