#pragma once
// The DirectInput side of the platform layer: the list of attached input
// devices (CDirectInput), the device wrapper, the program's keyboard and
// mouse, and their opening by the display window.
#include "host/DirectInput.h"

#include <list>

class CDirectInput
{
public:
    using Iterator = std::list<DIDEVICEINSTANCEA>::iterator;

    // The first attached device. The first call creates the DirectInput
    // object (version 0x0700) and lists the attached devices in their
    // order; a failure raises Halcyte::CDirectInputException with
    // "CDirectInput::DriverBegin".
    static Iterator DriverBegin();
    static Iterator DriverEnd();
    // The DirectInput object, null before the first DriverBegin.
    static IDirectInputA* GetDirectInput();
    // Releases the object and forgets the list, as the last release of the
    // list does: for tests.
    static void Reset();
};

// Counted static initialisation of the device list, as the DirectX
// registries have: the first count creates the empty list, the last release
// frees it and releases the DirectInput object.
void InitInputDeviceList();
void ReleaseInputDeviceList();
std::list<DIDEVICEINSTANCEA>& InputDeviceList();

namespace
{
struct CInputDeviceListInit
{
    CInputDeviceListInit() { InitInputDeviceList(); }
    ~CInputDeviceListInit() { ReleaseInputDeviceList(); }
    CInputDeviceListInit(const CInputDeviceListInit&) = delete;
    CInputDeviceListInit& operator=(const CInputDeviceListInit&) = delete;
};
[[maybe_unused]] CInputDeviceListInit s_InputDeviceListInit;
} // namespace

class CDirectInputDevice
{
public:
    CDirectInputDevice() = default;
    // Unacquires and releases the interface, when there is one.
    ~CDirectInputDevice();
    CDirectInputDevice(const CDirectInputDevice&) = delete;
    CDirectInputDevice& operator=(const CDirectInputDevice&) = delete;

    // Creates the interface for `device` (CreateDevice, then QueryInterface
    // for IDirectInputDevice2A, then the first interface released). A
    // failure raises Halcyte::CDirectInputException with
    // "CDirectInputDevice::Driver".
    void Driver(const DIDEVICEINSTANCEA& device);
    // Unacquires and releases the interface (what the destructor does).
    void Release();

    IDirectInputDevice2A* GetInterface() const { return m_Device; }
    IDirectInputDevice2A* operator->() const { return m_Device; }
    explicit operator bool() const { return m_Device != nullptr; }

private:
    IDirectInputDevice2A* m_Device = nullptr;
};

// The program's two devices; they live until the process ends.
extern CDirectInputDevice Keyboard;
extern CDirectInputDevice Mouse;

// The input steps of opening the display window. Each does nothing once its
// device exists (a second opening keeps the devices). The keyboard: the
// first keyboard device, its data format, non-exclusive foreground level,
// a buffer of 256 records, acquired, then scan-code key tables. The mouse:
// the first mouse device, its data format, non-exclusive foreground level
// when `flags` has 0x4 and exclusive foreground otherwise, acquired. The
// answers of the set-up calls are not looked at. Without a device of the
// kind, nothing is opened and the message pump reads nothing from it.
void OpenKeyboardDevice(HWND window, u32 flags);
void OpenMouseDevice(HWND window, u32 flags);

constexpr u32 kKeyboardBufferSize = 256;
constexpr u32 kOpenMouseNonExclusive = 0x4;
