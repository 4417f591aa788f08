/*
 * Derives the lookups between key codes, native codes and names from one table of 123 rows. The
 * four arrays are computed by constexpr functions, while the two name maps are built on first use
 * and then stay unchanged. A key event travels from LastKey through NativeToKeyCode to a key code,
 * and from there through KeyCodeToName to a name; a name from a script takes the opposite way
 * through KeyNameToCode and KeyCodeToNative. The two native pointers and KeyCodeMode are shared
 * state that must change together, which SetKeyCodeMode sees to.
 */
#include "platform/KeyTables.h"

#include "host/Keyboard.h"
#include "platform/Input.h"

namespace
{
// The code must lie between 1 and 123, and both native codes below 256, because the builders below
// use them as array indexes without a check of their own.
struct KeyRow
{
    u32 code;
    const char* name;
    u32 scan;
    u32 virtualKey;
};

// Names as the scripts and the game know them, "numapdDecimal" included.
constexpr KeyRow kKeys[] = {
    {1, "escape", 0x01, 0x1B},
    {2, "one", 0x02, 0x31},
    {3, "two", 0x03, 0x32},
    {4, "three", 0x04, 0x33},
    {5, "four", 0x05, 0x34},
    {6, "five", 0x06, 0x35},
    {7, "six", 0x07, 0x36},
    {8, "seven", 0x08, 0x37},
    {9, "eight", 0x09, 0x38},
    {10, "nine", 0x0A, 0x39},
    {11, "zero", 0x0B, 0x30},
    {12, "minus", 0x0C, kNoVirtualKey},
    {13, "equals", 0x0D, kNoVirtualKey},
    {14, "backspace", 0x0E, 0x08},
    {15, "tab", 0x0F, 0x09},
    {16, "q", 0x10, 0x51},
    {17, "w", 0x11, 0x57},
    {18, "e", 0x12, 0x45},
    {19, "r", 0x13, 0x52},
    {20, "t", 0x14, 0x54},
    {21, "y", 0x15, 0x59},
    {22, "u", 0x16, 0x55},
    {23, "i", 0x17, 0x49},
    {24, "o", 0x18, 0x4F},
    {25, "p", 0x19, 0x50},
    {26, "leftBracket", 0x1A, kNoVirtualKey},
    {27, "rightBracket", 0x1B, kNoVirtualKey},
    {28, "enter", 0x1C, 0x0D},
    {29, "leftControl", 0x1D, 0xA2},
    {30, "a", 0x1E, 0x41},
    {31, "s", 0x1F, 0x53},
    {32, "d", 0x20, 0x44},
    {33, "f", 0x21, 0x46},
    {34, "g", 0x22, 0x47},
    {35, "h", 0x23, 0x48},
    {36, "j", 0x24, 0x4A},
    {37, "k", 0x25, 0x4B},
    {38, "l", 0x26, 0x4C},
    {39, "semicolon", 0x27, kNoVirtualKey},
    {40, "apostrophe", 0x28, kNoVirtualKey},
    {41, "grave", 0x29, kNoVirtualKey},
    {42, "leftShift", 0x2A, 0xA0},
    {43, "backslash", 0x2B, kNoVirtualKey},
    {44, "z", 0x2C, 0x5A},
    {45, "x", 0x2D, 0x58},
    {46, "c", 0x2E, 0x43},
    {47, "v", 0x2F, 0x56},
    {48, "b", 0x30, 0x42},
    {49, "n", 0x31, 0x4E},
    {50, "m", 0x32, 0x4D},
    {51, "comma", 0x33, kNoVirtualKey},
    {52, "period", 0x34, kNoVirtualKey},
    {53, "slash", 0x35, kNoVirtualKey},
    {54, "rightShift", 0x36, 0xA1},
    {55, "numpadMultiply", 0x37, 0x6A},
    {56, "leftAlt", 0x38, 0xA4},
    {57, "space", 0x39, 0x20},
    {58, "capital", 0x3A, 0x14},
    {59, "f1", 0x3B, 0x70},
    {60, "f2", 0x3C, 0x71},
    {61, "f3", 0x3D, 0x72},
    {62, "f4", 0x3E, 0x73},
    {63, "f5", 0x3F, 0x74},
    {64, "f6", 0x40, 0x75},
    {65, "f7", 0x41, 0x76},
    {66, "f8", 0x42, 0x77},
    {67, "f9", 0x43, 0x78},
    {68, "f10", 0x44, 0x79},
    {69, "numLock", 0x45, 0x90},
    {70, "scrollLock", 0x46, 0x91},
    {71, "numpadSeven", 0x47, 0x67},
    {72, "numpadEight", 0x48, 0x68},
    {73, "numpadNine", 0x49, 0x69},
    {74, "numpadSubtract", 0x4A, 0x6D},
    {75, "numpadFour", 0x4B, 0x64},
    {76, "numpadFive", 0x4C, 0x65},
    {77, "numpadSix", 0x4D, 0x66},
    {78, "numpadAdd", 0x4E, 0x6B},
    {79, "numpadOne", 0x4F, 0x61},
    {80, "numpadTwo", 0x50, 0x62},
    {81, "numpadThree", 0x51, 0x63},
    {82, "numpadZero", 0x52, 0x60},
    {83, "numapdDecimal", 0x53, 0x6E},
    {84, "f11", 0x57, 0x7A},
    {85, "f12", 0x58, 0x7B},
    {86, "f13", 0x64, 0x7C},
    {87, "f14", 0x65, 0x7D},
    {88, "f15", 0x66, 0x7E},
    {89, "kana", 0x70, kNoVirtualKey},
    {90, "convert", 0x79, kNoVirtualKey},
    {91, "noConvert", 0x7B, kNoVirtualKey},
    {92, "yen", 0x7D, kNoVirtualKey},
    {93, "numpadEquals", 0x8D, kNoVirtualKey},
    {94, "circumflex", 0x90, kNoVirtualKey},
    {95, "at", 0x91, kNoVirtualKey},
    {96, "colon", 0x92, kNoVirtualKey},
    {97, "underline", 0x93, kNoVirtualKey},
    {98, "kanji", 0x94, kNoVirtualKey},
    {99, "stop", 0x95, kNoVirtualKey},
    {100, "ax", 0x96, kNoVirtualKey},
    {101, "unlabeled", 0x97, kNoVirtualKey},
    {102, "numpadEnter", 0x9C, 0x6C},
    {103, "rightControl", 0x9D, 0xA3},
    {104, "numpadComma", 0xB3, 0x6E},
    {105, "numpadDivide", 0xB5, 0x6F},
    {106, "sysrq", 0xB7, kNoVirtualKey},
    {107, "rightAlt", 0xB8, 0xA5},
    {108, "home", 0xC7, 0x24},
    {109, "up", 0xC8, 0x26},
    {110, "pageUp", 0xC9, 0x21},
    {111, "left", 0xCB, 0x25},
    {112, "right", 0xCD, 0x27},
    {113, "end", 0xCF, 0x23},
    {114, "down", 0xD0, 0x28},
    {115, "pageDown", 0xD1, 0x22},
    {116, "insert", 0xD2, 0x2D},
    {117, "erase", 0xD3, 0x2E},
    {118, "leftWindows", 0xDB, 0x5B},
    {119, "rightWindows", 0xDC, 0x5C},
    {120, "appMenu", 0xDD, 0x5D},
    {121, "control", 0x1D, 0x11},
    {122, "alt", 0x38, 0x12},
    {123, "shift", 0x2A, 0x10},
};
// Counts rows only: 123 of them for codes 1 to 123. A code used twice passes unnoticed and leaves
// the entry of some other code at 0.
static_assert(sizeof kKeys / sizeof kKeys[0] == kKeyCodeCount - 1);

// Each row is stored at its own code, so the order of the rows does not matter. Code 62, for
// example, gets 0x3E from the scan column and 0x73 from the virtual-key column.
constexpr std::array<u32, kKeyCodeCount> BuildForward(bool scan)
{
    // Zeroed first, since code 0 has no row and its entry must read 0.
    std::array<u32, kKeyCodeCount> table{};
    for (const KeyRow& row : kKeys)
        table[row.code] = scan ? row.scan : row.virtualKey;
    return table;
}

// One pass over codes 0 to 123 in increasing order: the higher code wins.
constexpr std::array<u32, 256> BuildReverse(const std::array<u32, kKeyCodeCount>& forward)
{
    // Native codes that belong to no row keep this 0, which callers read as no key.
    std::array<u32, 256> table{};
    // Code 0 maps to native 0 and so writes 0 there. Keys without a virtual key all share 0xFF, so
    // that entry ends as 106 "sysrq", the highest of them; likewise 0x6E gives 104 "numpadComma",
    // not 83.
    for (u32 code = 0; code < kKeyCodeCount; ++code)
        table[forward[code]] = code;
    return table;
}

// Initialised from a constant, so the flag is already valid if another file's static initialiser
// calls InitKeyTables first.
bool s_Built = false;

struct KeyTablesInit
{
    KeyTablesInit() { InitKeyTables(); }
};
} // namespace

// A const at namespace scope is private to its file by default; the extern declarations in the
// header are what make these four arrays visible elsewhere.
const std::array<u32, kKeyCodeCount> KeyCodeToScan = BuildForward(true);
const std::array<u32, 256> ScanToKeyCode = BuildReverse(BuildForward(true));
const std::array<u32, kKeyCodeCount> KeyCodeToVirtualKey = BuildForward(false);
const std::array<u32, 256> VirtualKeyToKeyCode = BuildReverse(BuildForward(false));

// Constant-initialised to virtual-key mode, so that the mode holds before
// any dynamic initialisation.
const u32* KeyCodeToNative = KeyCodeToVirtualKey.data();
const u32* NativeToKeyCode = VirtualKeyToKeyCode.data();
u32 KeyCodeMode = 0;

// A function-local static, so the map exists as soon as somebody asks for it, even during the
// static initialisation of another file.
const std::map<std::string, u32>& KeyNameToCode()
{
    static const std::map<std::string, u32> map = [] {
        std::map<std::string, u32> m;
        // emplace keeps the first entry of a repeated key, so a second row with the same name
        // would be dropped silently.
        for (const KeyRow& row : kKeys)
            m.emplace(row.name, row.code);
        return m;
    }();
    return map;
}

const std::map<u32, std::string>& KeyCodeToName()
{
    static const std::map<u32, std::string> map = [] {
        std::map<u32, std::string> m;
        for (const KeyRow& row : kKeys)
            m.emplace(row.code, row.name);
        return m;
    }();
    return map;
}

void InitKeyTables()
{
    // Besides saving work, this keeps a late call from switching the keyboard back to virtual-key
    // mode after scan-code mode was selected.
    if (s_Built)
        return;
    s_Built = true;
    KeyNameToCode();
    KeyCodeToName();
    SetKeyCodeMode(0);
}

namespace
{
// Its constructor makes the call at program start; if another initialiser was earlier, it finds
// s_Built set and does nothing.
[[maybe_unused]] KeyTablesInit s_KeyTablesInit;
}

// Only the lookups change here. LastKey and KeyState keep codes of the old mode: scan code 0x1E is
// "a" in mode 1, but read in mode 0 it gives 0. A table pointer that a caller has saved also stays
// with the old mode.
void SetKeyCodeMode(u32 mode)
{
    if (mode == 0)
    {
        KeyCodeToNative = KeyCodeToVirtualKey.data();
        NativeToKeyCode = VirtualKeyToKeyCode.data();
    }
    else if (mode == 1)
    {
        KeyCodeToNative = KeyCodeToScan.data();
        NativeToKeyCode = ScanToKeyCode.data();
    }
    else
    {
        return;
    }
    // Reached only for 0 and 1, so the mode always names the pair just selected.
    KeyCodeMode = mode;
}

char GetLastKeyChar()
{
    BYTE state[256] = {}; // an unreadable state reads as no key down
    GetKeyboardState(state);
    // Starts at 0 because the return values of ToAscii are ignored: a call that writes nothing
    // then ends as no character.
    WORD buffer = 0;
    // ToAscii wants both the virtual key and the scan code. LastKey holds one of them, depending
    // on the mode, and MapVirtualKeyA supplies the other.
    if (KeyCodeMode == 0)
        ToAscii(LastKey, MapVirtualKeyA(LastKey, MAPVK_VK_TO_VSC), state, &buffer, 0);
    else if (KeyCodeMode == 1)
        ToAscii(MapVirtualKeyA(LastKey, MAPVK_VSC_TO_VK), LastKey, state, &buffer, 0);
    // One character fills only the low byte, while a second one lands in the high byte and pushes
    // the value above 0xFF. So "a", 0x61, is returned, but Enter, 0x0D, and any pair give 0.
    if (buffer >= 0x20 && buffer <= 0xFF)
        return static_cast<char>(static_cast<u8>(buffer));
    return 0;
}
