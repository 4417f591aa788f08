#pragma once
// The engine's key codes and their translation to the keyboard's native
// codes.
//
// Key codes run from 1 to 123, each with a fixed name; 0 is no key. The
// input state (platform/Input.h) is indexed by native codes: DirectInput
// scan codes in scan-code mode (1), Windows virtual keys in virtual-key mode
// (0). Code that tests a key reads KeyState[KeyCodeToNative[code]]; code that
// asks which key was just pressed reads NativeToKeyCode[LastKey]. Opening the
// keyboard selects scan-code mode; until then virtual-key mode holds.
//
// In each reverse table the higher key code wins where two share a native
// code: scan code 0x1D gives 121 "control", not 29 "leftControl".
#include "host/Types.h"

#include <array>
#include <map>
#include <string>

constexpr u32 kKeyCodeCount = 124; // codes 0 to 123
constexpr u32 kNoVirtualKey = 0xFF;

// Key codes that the engine itself tests.
constexpr u32 kKeyCodeF4 = 62;
constexpr u32 kKeyCodeControl = 121;
constexpr u32 kKeyCodeAlt = 122;
constexpr u32 kKeyCodeShift = 123;

extern const std::array<u32, kKeyCodeCount> KeyCodeToScan;       // entry 0 is 0
extern const std::array<u32, 256> ScanToKeyCode;                 // 0 for no key
extern const std::array<u32, kKeyCodeCount> KeyCodeToVirtualKey; // kNoVirtualKey where none; entry 0 is 0
extern const std::array<u32, 256> VirtualKeyToKeyCode;           // 0 for no key

// The pair of the current mode.
extern const u32* KeyCodeToNative;
extern const u32* NativeToKeyCode;
// 0 virtual-key mode, 1 scan-code mode.
extern u32 KeyCodeMode;

// The 123 names both ways.
const std::map<std::string, u32>& KeyNameToCode();
const std::map<u32, std::string>& KeyCodeToName();

// Builds the name maps and selects virtual-key mode; only the first call
// does anything. Runs during static initialisation.
void InitKeyTables();
// 0 selects the virtual-key pair, 1 the scan-code pair; any other value
// changes nothing.
void SetKeyCodeMode(u32 mode);
// The character that the last key event types with the current layout and
// modifiers: 0x20 to 0xFF as a char, or 0 (no character, a control
// character, a dead key's two characters).
char GetLastKeyChar();
