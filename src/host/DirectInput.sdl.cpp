// DirectInput over SDL2: the system keyboard and mouse.
//
// The devices watch SDL's event stream (SDL_AddEventWatch) rather than take
// events from the queue, so the message loop still receives every event
// (the display's pump then drops the input events from the queue, which the
// watch has already seen): key presses and releases become records with their set-1 scan codes
// (auto-repeat is not reported, as on the platform), mouse motion and the
// wheel add up until the next read, buttons follow their events. The loss
// of the keyboard focus loses the foreground devices. An exclusive mouse
// puts SDL in relative mode while acquired, which hides and holds the
// pointer.
#include "host/DirectInputDevice.h"
#include "host/ScanCodes.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
constexpr i32 kWheelUnitsPerNotch = 120;

class CSdlInputDevice;

// The live devices, which the event watch feeds. Never destroyed: devices
// held by static objects are released during exit. The lock is recursive
// because SDL may report an event from inside a call that a watched event
// led to.
struct InputHub
{
    std::recursive_mutex lock;
    std::vector<CSdlInputDevice*> devices;
};
InputHub& Hub()
{
    static auto* hub = new InputHub;
    return *hub;
}

int WatchEvents(void*, SDL_Event* event);

// SDL stops its event loop, and drops its watches, when its last user
// quits: the watch is put back on each acquisition.
void RenewWatch()
{
    SDL_DelEventWatch(WatchEvents, nullptr);
    SDL_AddEventWatch(WatchEvents, nullptr);
}

class CSdlInputDevice final : public CHostInputDevice
{
public:
    explicit CSdlInputDevice(DWORD deviceType) : CHostInputDevice(deviceType)
    {
        std::lock_guard<std::recursive_mutex> lock(Hub().lock);
        Hub().devices.push_back(this);
    }

protected:
    ~CSdlInputDevice() override
    {
        if (m_Relative)
            SDL_SetRelativeMouseMode(SDL_FALSE);
        std::lock_guard<std::recursive_mutex> lock(Hub().lock);
        auto& devices = Hub().devices;
        devices.erase(std::remove(devices.begin(), devices.end(), this), devices.end());
    }

    void OnAcquisitionChanged(bool acquired) override
    {
        if (acquired)
            RenewWatch();
        if (GetDeviceType() != DIDEVTYPE_MOUSE)
            return;
        const bool relative = acquired && (GetCooperativeLevel() & DISCL_EXCLUSIVE);
        if (relative != m_Relative)
        {
            // Refused where the video driver cannot do it; motion is
            // relative in either mode.
            SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
            m_Relative = relative;
        }
    }

    // Lets SDL collect the system's pending events, which reach the watch.
    void BeforeRead() override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_PumpEvents();
    }

private:
    bool m_Relative = false;
};

i32 ButtonIndex(Uint8 button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        return -1;
    }
}

int WatchEvents(void*, SDL_Event* event)
{
    std::lock_guard<std::recursive_mutex> lock(Hub().lock);
    for (CSdlInputDevice* device : Hub().devices)
    {
        switch (event->type)
        {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!event->key.repeat)
                device->FeedKey(ScanCodeFromSdl(event->key.keysym.scancode), event->type == SDL_KEYDOWN,
                                event->key.timestamp);
            break;
        case SDL_MOUSEMOTION:
            device->FeedMotion(event->motion.xrel, event->motion.yrel, 0);
            break;
        case SDL_MOUSEWHEEL: {
            const i32 notches = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
            // Up the wheel is positive in both; clamp so that the product fits.
            device->FeedMotion(0, 0, std::clamp(notches, -1000000, 1000000) * kWheelUnitsPerNotch);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const i32 index = ButtonIndex(event->button.button);
            if (index >= 0)
                device->FeedButton(static_cast<u32>(index), event->type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_WINDOWEVENT:
            if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                device->LoseForeground();
            break;
        default:
            break;
        }
    }
    return 0;
}

struct SystemDevice
{
    const GUID* guid;
    DWORD type;
    const char* name;
};
const SystemDevice kSystemDevices[] = {
    {&GUID_SysMouse, DIDEVTYPE_MOUSE | (2u << 8), "Mouse"},
    {&GUID_SysKeyboard, DIDEVTYPE_KEYBOARD | (DIDEVTYPEKEYBOARD_PCENH << 8), "Keyboard"},
};

class CSdlDirectInput final : public IDirectInputA
{
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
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
    u32 AddRef() override { return ++m_References; }
    u32 Release() override
    {
        const u32 left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT Initialize(HINSTANCE, DWORD version) override
    {
        if (version > DIRECTINPUT_VERSION)
            return DIERR_OLDDIRECTINPUTVERSION;
        if (!m_Initialized)
        {
            if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
                return DIERR_GENERIC;
            m_Initialized = true;
        }
        return DI_OK;
    }

    HRESULT CreateDevice(REFGUID instance, IDirectInputDeviceA** device, void* outer) override
    {
        if (!device)
            return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (outer)
            return DIERR_NOAGGREGATION;
        if (!m_Initialized)
            return DIERR_NOTINITIALIZED;
        for (const SystemDevice& system : kSystemDevices)
            if (*system.guid == instance)
            {
                *device = new CSdlInputDevice(system.type);
                return DI_OK;
            }
        return DIERR_DEVICENOTREG;
    }

    HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD) override
    {
        if (!callback)
            return DIERR_INVALIDPARAM;
        if (!m_Initialized)
            return DIERR_NOTINITIALIZED;
        for (const SystemDevice& system : kSystemDevices)
        {
            if (deviceType != 0 && (system.type & 0xFF) != deviceType)
                continue;
            DIDEVICEINSTANCEA instance{};
            instance.dwSize = sizeof instance;
            instance.guidInstance = *system.guid;
            instance.guidProduct = *system.guid;
            instance.dwDevType = system.type;
            std::strncpy(instance.tszInstanceName, system.name, sizeof instance.tszInstanceName - 1);
            std::strncpy(instance.tszProductName, system.name, sizeof instance.tszProductName - 1);
            if (callback(&instance, context) == DIENUM_STOP)
                break;
        }
        return DI_OK;
    }

protected:
    ~CSdlDirectInput() override
    {
        if (m_Initialized)
            SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

private:
    u32 m_References = 1;
    bool m_Initialized = false;
};
} // namespace

IDirectInputA* CreateSdlDirectInput()
{
    return new CSdlDirectInput;
}
