/*
 * Serves a hand-set state array and a map of replaced keys as a keyboard layout; scan codes
 * missing from the map fall through to the United States table.
 */
#include "host/Keyboard.null.h"

#include <cstring>

CNullHostKeyboard::CNullHostKeyboard()
{
    std::memset(state, 0, sizeof state);
}

void CNullHostKeyboard::SetKeyDown(BYTE virtualKey, bool down)
{
    // Bit 0x01, the toggle, is left alone here.
    auto set = [&](BYTE key) { state[key] = static_cast<BYTE>(down ? (state[key] | 0x80) : (state[key] & ~0x80)); };
    set(virtualKey);
    if (virtualKey == VK_LSHIFT || virtualKey == VK_RSHIFT)
        set(VK_SHIFT);
    else if (virtualKey == VK_LCONTROL || virtualKey == VK_RCONTROL)
        set(VK_CONTROL);
    else if (virtualKey == VK_LMENU || virtualKey == VK_RMENU)
        set(VK_MENU);
}

HostKey CNullHostKeyboard::GetKey(u32 scanCode)
{
    const auto it = keys.find(scanCode);
    return it != keys.end() ? it->second : GetUnitedStatesKey(scanCode);
}

bool CNullHostKeyboard::GetKeyboardState(BYTE* out)
{
    // The caller's buffer stays untouched when the state is marked unavailable.
    if (!stateAvailable)
        return false;
    std::memcpy(out, state, sizeof state);
    return true;
}
