// The event queue over SDL2: SDL_PushEvent runs the event watches (the input
// devices') and queues the event for the display's window events.
#include "host/EventQueue.h"

#include <SDL.h>

#include <cstring>

namespace
{
bool Running()
{
    return SDL_WasInit(SDL_INIT_EVENTS) != 0;
}

// The program's window: the first one open.
u32 WindowId()
{
    for (u32 id = 1; id < 256; ++id)
        if (SDL_GetWindowFromID(id))
            return id;
    return 0;
}

bool Push(SDL_Event& event)
{
    return Running() && SDL_PushEvent(&event) == 1;
}

// The key of exactly that name: SDL reads a name in any case, which would
// take "left" (meant as the mouse button) for the Left arrow.
SDL_Scancode KeyNamed(const char* name)
{
    const SDL_Scancode code = name ? SDL_GetScancodeFromName(name) : SDL_SCANCODE_UNKNOWN;
    return code != SDL_SCANCODE_UNKNOWN && std::strcmp(SDL_GetScancodeName(code), name) == 0 ? code
                                                                                             : SDL_SCANCODE_UNKNOWN;
}
} // namespace

bool HostKnowsKey(const char* name)
{
    return KeyNamed(name) != SDL_SCANCODE_UNKNOWN;
}

bool HostPostKey(const char* name, bool down)
{
    const SDL_Scancode code = KeyNamed(name);
    if (code == SDL_SCANCODE_UNKNOWN)
        return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = 0;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    return Push(e);
}

bool HostPostMouseMotion(i32 dx, i32 dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return Push(e);
}

bool HostPostMouseButton(u32 index, bool down)
{
    static const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    if (index >= 3)
        return false;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = buttons[index];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    return Push(e);
}

bool HostPostMouseWheel(i32 notches)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = WindowId();
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return Push(e);
}

bool HostPostWindowClose()
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = WindowId();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return e.window.windowID != 0 && Push(e);
}

bool HostPostQuit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return Push(e);
}
