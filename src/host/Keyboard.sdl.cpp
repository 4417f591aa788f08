// The keyboard layout over SDL2: the characters of each key come from SDL's
// keymap (the desktop's layout), its keyboard state from SDL's, which the
// message loop keeps up to date as it takes events from the queue. A key
// pressed since the last state read reads as down in that read even when it
// was let go before it: the engine reads the state while it works through a
// frame's key records, after SDL has taken all of them, so a quick Shift+A
// would otherwise type "a".
#include "host/Keyboard.h"
#include "host/ScanCodes.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

namespace
{
// The keys pressed since the last state read, by SDL scan code.
struct PressedKeys
{
    std::mutex lock;
    bool keys[SDL_NUM_SCANCODES] = {};
};
PressedKeys& Pressed()
{
    static auto* pressed = new PressedKeys; // the watch may outlive statics
    return *pressed;
}

int WatchKeyPresses(void*, SDL_Event* event)
{
    if (event->type == SDL_KEYDOWN && !event->key.repeat && event->key.keysym.scancode >= 0 &&
        event->key.keysym.scancode < SDL_NUM_SCANCODES)
    {
        std::lock_guard<std::mutex> hold(Pressed().lock);
        Pressed().keys[event->key.keysym.scancode] = true;
    }
    return 0;
}

// SDL drops its watches when its event loop stops: put back at each read.
void RenewKeyWatch()
{
    SDL_DelEventWatch(WatchKeyPresses, nullptr);
    SDL_AddEventWatch(WatchKeyPresses, nullptr);
}

bool IsLowerLetter(u32 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

class CSdlHostKeyboard final : public CHostKeyboard
{
public:
    CSdlHostKeyboard() { RenewKeyWatch(); }

    HostKey GetKey(u32 scanCode) override
    {
        HostKey key = GetUnitedStatesKey(scanCode);
        const int sdl = SdlFromScanCode(scanCode);
        const bool keypad = scanCode >= 0x47 && scanCode <= 0x53;
        if (sdl == SDL_SCANCODE_UNKNOWN || keypad || scanCode >= 0x80)
            return key; // the keypad and the extended keys type what their position says
        const SDL_Keycode code = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdl));
        if (code < 0x20 || code > 0xFF || code == 0x7F || static_cast<u32>(code) == key.normal)
            return key;
        // Another layout than the United States one at this position. SDL
        // names the unshifted character only: letters get their capital,
        // other characters type the same with Shift.
        const u32 c = static_cast<u32>(code);
        key.normal = static_cast<u16>(c);
        key.shifted = static_cast<u16>(IsLowerLetter(c) ? c - 0x20 : c);
        if (c >= 'a' && c <= 'z')
            key.virtualKey = static_cast<BYTE>(c - 0x20);
        else if (c >= '0' && c <= '9')
            key.virtualKey = static_cast<BYTE>(c);
        return key;
    }

    bool GetKeyboardState(BYTE* state) override
    {
        std::memset(state, 0, 256);
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        if (!keys)
            return false;
        bool pressed[SDL_NUM_SCANCODES];
        {
            std::lock_guard<std::mutex> hold(Pressed().lock);
            std::memcpy(pressed, Pressed().keys, sizeof pressed);
            std::memset(Pressed().keys, 0, sizeof Pressed().keys);
        }
        RenewKeyWatch();
        for (int sdl = 0; sdl < count; ++sdl)
        {
            if (!keys[sdl] && !(sdl < SDL_NUM_SCANCODES && pressed[sdl]))
                continue;
            const u32 scan = ScanCodeFromSdl(sdl);
            if (scan == 0)
                continue;
            const BYTE virtualKey = GetKey(scan).virtualKey;
            if (virtualKey)
                state[virtualKey] |= 0x80;
            switch (sdl)
            {
            case SDL_SCANCODE_LSHIFT:
                state[VK_LSHIFT] |= 0x80;
                break;
            case SDL_SCANCODE_RSHIFT:
                state[VK_RSHIFT] |= 0x80;
                break;
            case SDL_SCANCODE_LCTRL:
                state[VK_LCONTROL] |= 0x80;
                break;
            case SDL_SCANCODE_RCTRL:
                state[VK_RCONTROL] |= 0x80;
                break;
            case SDL_SCANCODE_LALT:
                state[VK_LMENU] |= 0x80;
                break;
            case SDL_SCANCODE_RALT:
                state[VK_RMENU] |= 0x80;
                break;
            default:
                break;
            }
        }
        const SDL_Keymod modifiers = SDL_GetModState();
        if (modifiers & KMOD_CAPS)
            state[VK_CAPITAL] |= 0x01;
        if (modifiers & KMOD_NUM)
            state[VK_NUMLOCK] |= 0x01;
        const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
        if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT))
            state[VK_LBUTTON] |= 0x80;
        if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT))
            state[VK_RBUTTON] |= 0x80;
        if (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE))
            state[VK_MBUTTON] |= 0x80;
        return true;
    }
};
} // namespace

CHostKeyboard& GetSdlHostKeyboard()
{
    static auto* keyboard = new CSdlHostKeyboard; // outlives every static user
    return *keyboard;
}
