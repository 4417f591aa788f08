#pragma once
// The Win32 keyboard-layout calls the engine makes: GetKeyboardState,
// ToAscii and MapVirtualKeyA.
//
// A keyboard layout (CHostKeyboard) answers, per PC set-1 scan code, the
// key's virtual key and the characters it types, and gives the thread's
// keyboard state. The SDL2 layout (host/Keyboard.sdl.cpp) is current unless
// a test installed another with SetHostKeyboard (host/Keyboard.null.h). The
// three Win32 calls are written once, here, over the current layout.
#include "host/Win32Types.h"

// Virtual keys the translation looks at.
constexpr BYTE VK_LBUTTON = 0x01;
constexpr BYTE VK_RBUTTON = 0x02;
constexpr BYTE VK_MBUTTON = 0x04;
constexpr BYTE VK_BACK = 0x08;
constexpr BYTE VK_TAB = 0x09;
constexpr BYTE VK_RETURN = 0x0D;
constexpr BYTE VK_SHIFT = 0x10;
constexpr BYTE VK_CONTROL = 0x11;
constexpr BYTE VK_MENU = 0x12;
constexpr BYTE VK_CAPITAL = 0x14;
constexpr BYTE VK_ESCAPE = 0x1B;
constexpr BYTE VK_SPACE = 0x20;
constexpr BYTE VK_NUMPAD0 = 0x60;
constexpr BYTE VK_NUMPAD9 = 0x69;
constexpr BYTE VK_MULTIPLY = 0x6A;
constexpr BYTE VK_ADD = 0x6B;
constexpr BYTE VK_SUBTRACT = 0x6D;
constexpr BYTE VK_DECIMAL = 0x6E;
constexpr BYTE VK_DIVIDE = 0x6F;
constexpr BYTE VK_NUMLOCK = 0x90;
constexpr BYTE VK_LSHIFT = 0xA0;
constexpr BYTE VK_RSHIFT = 0xA1;
constexpr BYTE VK_LCONTROL = 0xA2;
constexpr BYTE VK_RCONTROL = 0xA3;
constexpr BYTE VK_LMENU = 0xA4;
constexpr BYTE VK_RMENU = 0xA5;

// MapVirtualKeyA map types.
constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;

// One key of a layout.
struct HostKey
{
    BYTE virtualKey = 0; // 0: the scan code names no key of the layout
    u16 normal = 0;      // the character typed without Shift (Latin-1), 0 for none
    u16 shifted = 0;     // the character typed with Shift, 0 for none
};

class CHostKeyboard
{
public:
    virtual ~CHostKeyboard() = default;
    // `scanCode` is a PC set-1 code with 0x80 added for the extended keys.
    virtual HostKey GetKey(u32 scanCode) = 0;
    // 256 bytes by virtual key: bit 0x80 while down, bit 0x01 toggled
    // (Caps Lock, Num Lock). False when the state cannot be read.
    virtual bool GetKeyboardState(BYTE* state) = 0;
};

// The United States layout, by scan code; every layout starts from it.
HostKey GetUnitedStatesKey(u32 scanCode);

// The current layout; the SDL2 one unless a test installed another.
CHostKeyboard& GetHostKeyboard();
// Installs `keyboard` (null restores the SDL2 one); returns the previous one.
CHostKeyboard* SetHostKeyboard(CHostKeyboard* keyboard);

BOOL GetKeyboardState(BYTE* state);
// Translates a key into the character it types under `state`: Shift (or
// Caps Lock for letters) selects the shifted character, Control alone turns
// a letter into its control character and any other character into none,
// Control with Alt (AltGr) types nothing. The key is found from the virtual
// key; `scanCode` picks among keys that share it. Returns the number of
// characters written to `out` (0 or 1).
int ToAscii(UINT virtualKey, UINT scanCode, const BYTE* state, WORD* out, UINT flags);
// MAPVK_VK_TO_VSC: the scan code of a virtual key (a key without an extended
// prefix first); MAPVK_VSC_TO_VK: the virtual key of a scan code below 0x80,
// Shift, Control and Alt without their side. 0 when there is none, and for
// other map types.
UINT MapVirtualKeyA(UINT code, UINT mapType);
