/*
 * Answers the Win32 keyboard calls from whichever layout is current, and holds the United States
 * table that layouts fall back on. MapVirtualKeyA and ToAscii ask the layout key by key through
 * GetKey, and search its scan codes in rising order when only a virtual key is known. The keypad
 * digits are missing from that table, so both consult a separate keypad list before searching.
 * ToAscii works from the state array its caller passes, not from the layout's own state.
 */
#include "host/Keyboard.h"

#include <array>

CHostKeyboard& GetSdlHostKeyboard(); // Keyboard.sdl.cpp

namespace
{
// Null means the SDL layout. The pointer is not owned, so an installed layout must stay alive
// until another is set.
CHostKeyboard* s_Current = nullptr;

struct LayoutRow
{
    u8 scan;
    u8 virtualKey;
    u16 normal;
    u16 shifted;
};

// The United States layout. Shift, Control and Alt carry their sideless
// virtual keys. The keypad's digit keys carry their navigation keys, as the
// scan-code mapping of the platform does; their digits come from the keypad
// virtual keys alone.
constexpr LayoutRow kUnitedStates[] = {
    {0x01, VK_ESCAPE, 0x1B, 0x1B},
    {0x02, '1', '1', '!'},
    {0x03, '2', '2', '@'},
    {0x04, '3', '3', '#'},
    {0x05, '4', '4', '$'},
    {0x06, '5', '5', '%'},
    {0x07, '6', '6', '^'},
    {0x08, '7', '7', '&'},
    {0x09, '8', '8', '*'},
    {0x0A, '9', '9', '('},
    {0x0B, '0', '0', ')'},
    {0x0C, 0xBD, '-', '_'},
    {0x0D, 0xBB, '=', '+'},
    {0x0E, VK_BACK, 0x08, 0x08},
    {0x0F, VK_TAB, 0x09, 0x09},
    {0x10, 'Q', 'q', 'Q'},
    {0x11, 'W', 'w', 'W'},
    {0x12, 'E', 'e', 'E'},
    {0x13, 'R', 'r', 'R'},
    {0x14, 'T', 't', 'T'},
    {0x15, 'Y', 'y', 'Y'},
    {0x16, 'U', 'u', 'U'},
    {0x17, 'I', 'i', 'I'},
    {0x18, 'O', 'o', 'O'},
    {0x19, 'P', 'p', 'P'},
    {0x1A, 0xDB, '[', '{'},
    {0x1B, 0xDD, ']', '}'},
    {0x1C, VK_RETURN, 0x0D, 0x0D},
    {0x1D, VK_CONTROL, 0, 0},
    {0x1E, 'A', 'a', 'A'},
    {0x1F, 'S', 's', 'S'},
    {0x20, 'D', 'd', 'D'},
    {0x21, 'F', 'f', 'F'},
    {0x22, 'G', 'g', 'G'},
    {0x23, 'H', 'h', 'H'},
    {0x24, 'J', 'j', 'J'},
    {0x25, 'K', 'k', 'K'},
    {0x26, 'L', 'l', 'L'},
    {0x27, 0xBA, ';', ':'},
    {0x28, 0xDE, '\'', '"'},
    {0x29, 0xC0, '`', '~'},
    {0x2A, VK_SHIFT, 0, 0},
    {0x2B, 0xDC, '\\', '|'},
    {0x2C, 'Z', 'z', 'Z'},
    {0x2D, 'X', 'x', 'X'},
    {0x2E, 'C', 'c', 'C'},
    {0x2F, 'V', 'v', 'V'},
    {0x30, 'B', 'b', 'B'},
    {0x31, 'N', 'n', 'N'},
    {0x32, 'M', 'm', 'M'},
    {0x33, 0xBC, ',', '<'},
    {0x34, 0xBE, '.', '>'},
    {0x35, 0xBF, '/', '?'},
    {0x36, VK_SHIFT, 0, 0},
    {0x37, VK_MULTIPLY, '*', '*'},
    {0x38, VK_MENU, 0, 0},
    {0x39, VK_SPACE, ' ', ' '},
    {0x3A, VK_CAPITAL, 0, 0},
    {0x3B, 0x70, 0, 0},
    {0x3C, 0x71, 0, 0},
    {0x3D, 0x72, 0, 0},
    {0x3E, 0x73, 0, 0},
    {0x3F, 0x74, 0, 0},
    {0x40, 0x75, 0, 0},
    {0x41, 0x76, 0, 0},
    {0x42, 0x77, 0, 0},
    {0x43, 0x78, 0, 0},
    {0x44, 0x79, 0, 0},
    {0x45, VK_NUMLOCK, 0, 0},
    {0x46, 0x91, 0, 0},
    {0x47, 0x24, 0, 0},
    {0x48, 0x26, 0, 0},
    {0x49, 0x21, 0, 0},
    {0x4A, VK_SUBTRACT, '-', '-'},
    {0x4B, 0x25, 0, 0},
    {0x4C, 0x0C, 0, 0},
    {0x4D, 0x27, 0, 0},
    {0x4E, VK_ADD, '+', '+'},
    {0x4F, 0x23, 0, 0},
    {0x50, 0x28, 0, 0},
    {0x51, 0x22, 0, 0},
    {0x52, 0x2D, 0, 0},
    {0x53, 0x2E, 0, 0},
    {0x56, 0xE2, '\\', '|'},
    {0x57, 0x7A, 0, 0},
    {0x58, 0x7B, 0, 0},
    {0x64, 0x7C, 0, 0},
    {0x65, 0x7D, 0, 0},
    {0x66, 0x7E, 0, 0},
    {0x9C, VK_RETURN, 0x0D, 0x0D},
    {0x9D, VK_CONTROL, 0, 0},
    {0xB5, VK_DIVIDE, '/', '/'},
    {0xB7, 0x2C, 0, 0},
    {0xB8, VK_MENU, 0, 0},
    {0xC5, 0x13, 0, 0},
    {0xC7, 0x24, 0, 0},
    {0xC8, 0x26, 0, 0},
    {0xC9, 0x21, 0, 0},
    {0xCB, 0x25, 0, 0},
    {0xCD, 0x27, 0, 0},
    {0xCF, 0x23, 0, 0},
    {0xD0, 0x28, 0, 0},
    {0xD1, 0x22, 0, 0},
    {0xD2, 0x2D, 0, 0},
    {0xD3, 0x2E, 0, 0},
    {0xDB, 0x5B, 0, 0},
    {0xDC, 0x5C, 0, 0},
    {0xDD, 0x5D, 0, 0},
};

const std::array<HostKey, 256>& UnitedStatesTable()
{
    // Built once, on the first call. Scan codes without a row keep a zero virtual key, which the
    // searches below read as no key.
    static const std::array<HostKey, 256> table = [] {
        std::array<HostKey, 256> t{};
        for (const LayoutRow& row : kUnitedStates)
            t[row.scan] = HostKey{row.virtualKey, row.normal, row.shifted};
        return t;
    }();
    return table;
}

// The keypad keys by virtual key (Num Lock on): their character and scan code.
struct KeypadKey
{
    u8 virtualKey;
    u8 character;
    u8 scan;
};
// Kept apart because no row above has these virtual keys: scan code 0x47 gives 0x24 there, while
// 0x67 here leads back to 0x47.
constexpr KeypadKey kKeypad[] = {
    {0x60, '0', 0x52}, {0x61, '1', 0x4F}, {0x62, '2', 0x50}, {0x63, '3', 0x51}, {0x64, '4', 0x4B},
    {0x65, '5', 0x4C}, {0x66, '6', 0x4D}, {0x67, '7', 0x47}, {0x68, '8', 0x48}, {0x69, '9', 0x49},
    {VK_DECIMAL, '.', 0x53},
};

const KeypadKey* FindKeypadKey(UINT virtualKey)
{
    for (const KeypadKey& key : kKeypad)
        if (key.virtualKey == virtualKey)
            return &key;
    return nullptr;
}

bool IsDown(const BYTE* state, BYTE key)
{
    return (state[key] & 0x80) != 0;
}

// Latin-1 case: a-z and 0xE0-0xFE (without 0xF7) have their capital 0x20 below.
bool IsLowerLetter(u16 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}
} // namespace

HostKey GetUnitedStatesKey(u32 scanCode)
{
    return scanCode < 256 ? UnitedStatesTable()[scanCode] : HostKey{};
}

CHostKeyboard& GetHostKeyboard()
{
    return s_Current ? *s_Current : GetSdlHostKeyboard();
}

CHostKeyboard* SetHostKeyboard(CHostKeyboard* keyboard)
{
    // Read before the replacement, and never null: with nothing installed it is the SDL layout, so
    // the result can be passed back later to restore it.
    CHostKeyboard* previous = &GetHostKeyboard();
    s_Current = keyboard;
    return previous;
}

BOOL GetKeyboardState(BYTE* state)
{
    if (!state)
        return FALSE;
    return GetHostKeyboard().GetKeyboardState(state) ? TRUE : FALSE;
}

UINT MapVirtualKeyA(UINT code, UINT mapType)
{
    CHostKeyboard& layout = GetHostKeyboard();
    // Extended codes are refused here although the table has them: 0x1C gives VK_RETURN, 0x9C
    // gives 0.
    if (mapType == MAPVK_VSC_TO_VK)
        return code < 0x80 ? layout.GetKey(code).virtualKey : 0;
    // Zero must be stopped here, since it would match the first scan code without a key, 0x54 in
    // the United States table.
    if (mapType != MAPVK_VK_TO_VSC || code == 0 || code > 0xFF)
        return 0;
    // The United States rows carry only sideless modifiers, so the search below would not find
    // these.
    switch (code)
    {
    case VK_LSHIFT:
        return 0x2A;
    case VK_RSHIFT:
        return 0x36;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return 0x1D;
    case VK_LMENU:
    case VK_RMENU:
        return 0x38;
    default:
        break;
    }
    if (const KeypadKey* keypad = FindKeypadKey(code))
        return keypad->scan;
    // The rising order makes a plain key win over its extended twin: 0x24 stops at 0x47 before
    // reaching 0xC7. VK_DIVIDE has only the row 0xB5 and comes out as 0x35.
    for (u32 scan = 1; scan < 256; ++scan)
        if (layout.GetKey(scan).virtualKey == code)
            return scan & 0x7F; // the extended prefix is not part of the answer
    return 0;
}

int ToAscii(UINT virtualKey, UINT scanCode, const BYTE* state, WORD* out, UINT)
{
    if (!state || !out || virtualKey == 0 || virtualKey > 0xFF)
        return 0;
    const bool control = IsDown(state, VK_CONTROL) || IsDown(state, VK_LCONTROL) || IsDown(state, VK_RCONTROL);
    const bool alt = IsDown(state, VK_MENU) || IsDown(state, VK_LMENU) || IsDown(state, VK_RMENU);
    const bool shift = IsDown(state, VK_SHIFT) || IsDown(state, VK_LSHIFT) || IsDown(state, VK_RSHIFT);
    const bool capsLock = (state[VK_CAPITAL] & 0x01) != 0;
    if (control && alt)
        return 0;

    // Taken before the layout lookup, because the United States table has no row for these keys.
    // Shift and Caps Lock do not matter here.
    if (const KeypadKey* keypad = FindKeypadKey(virtualKey))
    {
        if (control)
            return 0;
        *out = keypad->character;
        return 1;
    }

    CHostKeyboard& layout = GetHostKeyboard();
    const u32 scan = scanCode & 0xFF;
    // The scan code is only a hint: it counts when its key has the requested virtual key,
    // otherwise the loop below takes the lowest scan code that does. Zero goes straight to that
    // search.
    HostKey key = scan ? layout.GetKey(scan) : HostKey{};
    if (key.virtualKey != virtualKey)
    {
        key = HostKey{};
        for (u32 s = 1; s < 256 && key.virtualKey == 0; ++s)
        {
            const HostKey candidate = layout.GetKey(s);
            if (candidate.virtualKey == virtualKey)
                key = candidate;
        }
    }
    if (key.virtualKey == 0 || key.normal == 0)
        return 0;

    // A letter is a pair exactly 0x20 apart, such as 0xE9 and 0xC9. Checking both halves keeps
    // Caps Lock off keys whose shifted character is something else.
    const bool letter = IsLowerLetter(key.normal) && key.shifted == key.normal - 0x20;
    if (control)
    {
        // Only a-z have control characters: 'c' is 0x63, and 0x63 & 0x1F gives 3. An accented
        // letter passes the letter test but types nothing with Control.
        if (!letter || key.normal > 'z')
            return 0;
        *out = static_cast<WORD>(key.normal & 0x1F);
        return 1;
    }
    // Shift and Caps Lock cancel out on letters, so both together type 'a'; on '1' Caps Lock is
    // ignored.
    const bool upper = letter ? (shift != capsLock) : shift;
    const u16 character = upper ? key.shifted : key.normal;
    if (character == 0)
        return 0;
    *out = character;
    return 1;
}
