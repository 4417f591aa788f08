/*
 * Lists the attached input devices and opens the keyboard and the mouse through DirectInput. The
 * first DriverBegin creates the DirectInput object and fills a reference-counted list, which later
 * calls reuse until Reset or the last release. OpenKeyboardDevice and OpenMouseDevice search that
 * list, create the device and configure it before acquiring it.
 */
#include "platform/DirectInput.h"

#include "platform/Application.h"
#include "platform/DirectXErrors.h"
#include "platform/KeyTables.h"

namespace
{
int s_ListCount = 0;
std::list<DIDEVICEINSTANCEA>* s_List = nullptr;
IDirectInputA* s_DirectInput = nullptr;
bool s_Enumerated = false;

BOOL AppendDevice(const DIDEVICEINSTANCEA* instance, void*)
{
    // Stores a copy, because the structure belongs to DirectInput and is valid only during the
    // callback.
    if (instance)
        InputDeviceList().push_back(*instance);
    return DIENUM_CONTINUE;
}

void ReleaseDirectInputObject()
{
    if (s_DirectInput)
        s_DirectInput->Release();
    s_DirectInput = nullptr;
    // The next DriverBegin then creates the object and enumerates again.
    s_Enumerated = false;
}

// The first listed device of a type (the low byte of dwDevType), or null.
const DIDEVICEINSTANCEA* FindDevice(DWORD type)
{
    for (auto it = CDirectInput::DriverBegin(); it != CDirectInput::DriverEnd(); ++it)
        if ((it->dwDevType & 0xFF) == type)
            return &*it;
    return nullptr;
}
} // namespace

void InitInputDeviceList()
{
    if (s_ListCount++ == 0)
        s_List = new std::list<DIDEVICEINSTANCEA>;
}

void ReleaseInputDeviceList()
{
    // A release without a matching init is ignored, and only the last one frees the list and the
    // DirectInput object.
    if (s_ListCount == 0 || --s_ListCount != 0)
        return;
    delete s_List;
    s_List = nullptr;
    ReleaseDirectInputObject();
}

std::list<DIDEVICEINSTANCEA>& InputDeviceList()
{
    if (!s_List) // only reached after the last release, during exit
        InitInputDeviceList();
    return *s_List;
}

CDirectInput::Iterator CDirectInput::DriverBegin()
{
    if (!s_Enumerated)
    {
        if (!s_DirectInput)
        {
            const HRESULT result =
                DirectInputCreateA(GetApplicationInstance(), DIRECTINPUT_VERSION, &s_DirectInput, nullptr);
            if (result < 0)
            {
                s_DirectInput = nullptr;
                ReportDirectInputError("CDirectInput::DriverBegin", result);
            }
        }
        // The platform's answer of the enumeration is not looked at: an
        // empty list is what a failure leaves.
        s_DirectInput->EnumDevices(0, AppendDevice, nullptr, DIEDFL_ATTACHEDONLY);
        s_Enumerated = true;
    }
    return InputDeviceList().begin();
}

CDirectInput::Iterator CDirectInput::DriverEnd()
{
    return InputDeviceList().end();
}

IDirectInputA* CDirectInput::GetDirectInput()
{
    return s_DirectInput;
}

void CDirectInput::Reset()
{
    // The enumeration only appends, so old entries left here would appear twice after the next
    // one.
    InputDeviceList().clear();
    ReleaseDirectInputObject();
}

CDirectInputDevice::~CDirectInputDevice()
{
    Release();
}

void CDirectInputDevice::Release()
{
    if (!m_Device)
        return;
    m_Device->Unacquire();
    m_Device->Release();
    m_Device = nullptr;
}

void CDirectInputDevice::Driver(const DIDEVICEINSTANCEA& device)
{
    // This does not create the object; DriverBegin must have run first, as it has when the device
    // comes from the list.
    IDirectInputA* input = CDirectInput::GetDirectInput();
    if (!input)
        ReportDirectInputError("CDirectInputDevice::Driver", DIERR_NOTINITIALIZED);
    IDirectInputDeviceA* first = nullptr;
    HRESULT result = input->CreateDevice(device.guidInstance, &first, nullptr);
    if (result < 0)
        ReportDirectInputError("CDirectInputDevice::Driver", result);
    void* second = nullptr;
    result = first->QueryInterface(IID_IDirectInputDevice2A, &second);
    // Released before the result is checked, so a failed query does not leak the first interface.
    first->Release();
    if (result < 0)
        ReportDirectInputError("CDirectInputDevice::Driver", result);
    // Reached only once the new interface is in hand, so a failure above leaves the old device in
    // place.
    Release(); // a device held before is let go, not leaked
    m_Device = static_cast<IDirectInputDevice2A*>(second);
}

CDirectInputDevice Keyboard;
CDirectInputDevice Mouse;

void OpenKeyboardDevice(HWND window, u32)
{
    // A device already held keeps the window and settings of its first opening.
    if (Keyboard)
        return;
    const DIDEVICEINSTANCEA* device = FindDevice(DIDEVTYPE_KEYBOARD);
    if (!device)
        return;
    Keyboard.Driver(*device);
    // DirectInput accepts the data format and the buffer size only while the device is not
    // acquired, so Acquire comes after them.
    Keyboard->SetDataFormat(&c_dfDIKeyboard);
    Keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    DIPROPDWORD property{};
    property.diph.dwSize = sizeof property;
    property.diph.dwHeaderSize = sizeof property.diph;
    property.diph.dwObj = 0;
    property.diph.dwHow = DIPH_DEVICE;
    property.dwData = kKeyboardBufferSize;
    Keyboard->SetProperty(DIPROP_BUFFERSIZE, &property.diph);
    Keyboard->Acquire();
    SetKeyCodeMode(1);
}

void OpenMouseDevice(HWND window, u32 flags)
{
    if (Mouse)
        return;
    const DIDEVICEINSTANCEA* device = FindDevice(DIDEVTYPE_MOUSE);
    // Without a mouse the global stays empty, so its users test it before use.
    if (!device)
        return;
    Mouse.Driver(*device);
    Mouse->SetDataFormat(&c_dfDIMouse);
    const DWORD level = (flags & kOpenMouseNonExclusive) ? DISCL_NONEXCLUSIVE | DISCL_FOREGROUND
                                                          : DISCL_EXCLUSIVE | DISCL_FOREGROUND;
    Mouse->SetCooperativeLevel(window, level);
    Mouse->Acquire();
}
