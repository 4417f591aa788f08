/*
 * Checks key translation against a layout the test controls: while a CScopedNullKeyboard is alive,
 * MapVirtualKeyA, GetKeyboardState and ToAscii answer from its key table and key state. The table
 * is indexed by scan code, and an entry holds the virtual key, the plain character and the shifted
 * one. Tests therefore change the table or the state first and call afterwards. The scan code test
 * at the end uses no layout and checks the SDL mapping in both directions.
 */
#include "host/Keyboard.null.h"
#include "host/ScanCodes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

TEST(HostKeyboard, MapVirtualKeyFollowsTheLayout)
{
    CScopedNullKeyboard layout;
    EXPECT_EQ(MapVirtualKeyA(0x1E, MAPVK_VSC_TO_VK), UINT('A'));
    EXPECT_EQ(MapVirtualKeyA(0x0C, MAPVK_VSC_TO_VK), 0xBDu); // minus
    // Shift, Control and Alt lose their side.
    EXPECT_EQ(MapVirtualKeyA(0x2A, MAPVK_VSC_TO_VK), UINT(VK_SHIFT));
    // Both Shift positions give the same key in this direction, while the reverse lookup of
    // VK_RSHIFT below still finds 0x36.
    EXPECT_EQ(MapVirtualKeyA(0x36, MAPVK_VSC_TO_VK), UINT(VK_SHIFT));
    EXPECT_EQ(MapVirtualKeyA(0x1D, MAPVK_VSC_TO_VK), UINT(VK_CONTROL));
    // The keypad's scan codes name their navigation keys; extended codes
    // name nothing.
    EXPECT_EQ(MapVirtualKeyA(0x47, MAPVK_VSC_TO_VK), 0x24u);
    // 0xC8 is the up arrow, 0x48 with the extended bit 0x80 added. It must give 0, not the key of
    // 0x48.
    EXPECT_EQ(MapVirtualKeyA(0xC8, MAPVK_VSC_TO_VK), 0u);
    EXPECT_EQ(MapVirtualKeyA(0x7F, MAPVK_VSC_TO_VK), 0u);

    EXPECT_EQ(MapVirtualKeyA('A', MAPVK_VK_TO_VSC), 0x1Eu);
    EXPECT_EQ(MapVirtualKeyA(0x26, MAPVK_VK_TO_VSC), 0x48u);     // up: the keypad position first
    EXPECT_EQ(MapVirtualKeyA(VK_DIVIDE, MAPVK_VK_TO_VSC), 0x35u); // without its prefix
    // Position 0x47 is found from two virtual keys, 0x67 here and 0x24 for navigation, although
    // the forward lookup names only 0x24.
    EXPECT_EQ(MapVirtualKeyA(0x67, MAPVK_VK_TO_VSC), 0x47u);      // keypad seven
    EXPECT_EQ(MapVirtualKeyA(VK_RSHIFT, MAPVK_VK_TO_VSC), 0x36u);
    EXPECT_EQ(MapVirtualKeyA(0, MAPVK_VK_TO_VSC), 0u);
    // A map type other than the two used above gives 0.
    EXPECT_EQ(MapVirtualKeyA('A', 2), 0u);

    // A replaced key changes both directions.
    layout.keyboard.keys[0x10] = HostKey{'A', 'a', 'A'};
    // Both entries are exchanged, because leaving 'A' at 0x1E as well would give the reverse
    // lookup two matches.
    layout.keyboard.keys[0x1E] = HostKey{'Q', 'q', 'Q'};
    EXPECT_EQ(MapVirtualKeyA(0x10, MAPVK_VSC_TO_VK), UINT('A'));
    EXPECT_EQ(MapVirtualKeyA('A', MAPVK_VK_TO_VSC), 0x10u);
}

struct ToAsciiCase
{
    const char* name;
    UINT virtualKey;
    UINT scan;
    std::vector<BYTE> down; // virtual keys held
    bool capsLock;
    int count;
    // Compared only when count is not 0.
    WORD character;
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of its raw bytes.
void PrintTo(const ToAsciiCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostToAscii : public testing::TestWithParam<ToAsciiCase>
{
};

TEST_P(HostToAscii, TranslatesUnderTheModifiers)
{
    const ToAsciiCase& c = GetParam();
    CScopedNullKeyboard layout;
    layout.keyboard.keys[0x1A] = HostKey{0xDB, 0xE8, 0xC8}; // è and È in the bracket position
    for (BYTE key : c.down)
        layout.keyboard.SetKeyDown(key, true);
    // The low bit of a key's state byte is its toggle and the high bit means held, so 0x01 is Caps
    // Lock on with the key released.
    if (c.capsLock)
        layout.keyboard.state[VK_CAPITAL] = 0x01;
    BYTE state[256];
    ASSERT_TRUE(GetKeyboardState(state));
    // A marker no case expects, so a write made when nothing is typed would show.
    WORD out = 0xFFFF;
    EXPECT_EQ(ToAscii(c.virtualKey, c.scan, state, &out, 0), c.count);
    EXPECT_EQ(out, c.count ? c.character : WORD(0xFFFF)); // untouched when nothing is typed
}

// Caps Lock and Shift cancel out on a letter, and digits ignore Caps Lock. Control turns 'A'
// (0x41) into 0x01 but gives nothing for a digit, and Control with right Alt types nothing. Scan
// code 0x47 gives '7' with virtual key 0x67 and nothing with 0x24, so the virtual key decides
// there; 'Z' is found even with scan code 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostToAscii,
    testing::Values(ToAsciiCase{"Letter", 'A', 0x1E, {}, false, 1, 'a'},
                    ToAsciiCase{"LetterWithShift", 'A', 0x1E, {VK_LSHIFT}, false, 1, 'A'},
                    ToAsciiCase{"LetterWithCapsLock", 'A', 0x1E, {}, true, 1, 'A'},
                    ToAsciiCase{"LetterWithCapsLockAndShift", 'A', 0x1E, {VK_RSHIFT}, true, 1, 'a'},
                    ToAsciiCase{"DigitWithShift", '1', 0x02, {VK_SHIFT}, false, 1, '!'},
                    ToAsciiCase{"DigitIgnoresCapsLock", '1', 0x02, {}, true, 1, '1'},
                    ToAsciiCase{"ControlLetter", 'A', 0x1E, {VK_LCONTROL}, false, 1, 0x01},
                    ToAsciiCase{"ControlDigit", '1', 0x02, {VK_LCONTROL}, false, 0, 0},
                    ToAsciiCase{"AltGrTypesNothing", 'A', 0x1E, {VK_LCONTROL, VK_RMENU}, false, 0, 0},
                    ToAsciiCase{"Enter", VK_RETURN, 0x1C, {}, false, 1, 0x0D},
                    ToAsciiCase{"KeypadDigitByVirtualKey", 0x67, 0x47, {}, false, 1, '7'},
                    ToAsciiCase{"KeypadNavigationKey", 0x24, 0x47, {}, false, 0, 0},
                    ToAsciiCase{"FunctionKey", 0x70, 0x3B, {}, false, 0, 0},
                    ToAsciiCase{"NoVirtualKey", 0, 0xC8, {}, false, 0, 0},
                    ToAsciiCase{"FoundByVirtualKeyWithoutScan", 'Z', 0, {}, false, 1, 'z'},
                    ToAsciiCase{"AccentedLetter", 0xDB, 0x1A, {}, false, 1, 0xE8},
                    ToAsciiCase{"AccentedCapitalWithCapsLock", 0xDB, 0x1A, {}, true, 1, 0xC8}),
    [](const testing::TestParamInfo<ToAsciiCase>& info) { return std::string(info.param.name); });

TEST(HostKeyboard, KeyboardStateCanBeUnavailable)
{
    CScopedNullKeyboard layout;
    BYTE state[256];
    EXPECT_EQ(GetKeyboardState(nullptr), FALSE);
    layout.keyboard.stateAvailable = false;
    EXPECT_EQ(GetKeyboardState(state), FALSE);
    WORD out = 0;
    // Without a state array nothing is typed, so a caller whose GetKeyboardState failed gets a
    // count of 0.
    EXPECT_EQ(ToAscii('A', 0x1E, nullptr, &out, 0), 0);
}

TEST(HostScanCodes, SdlKeysMapToTheirSetOneCodes)
{
    // SDL scancode numbers are the USB usage ids: a 4, up 82, right Control
    // 228, keypad Enter 88, right Alt 230, left GUI 227.
    EXPECT_EQ(ScanCodeFromSdl(4), 0x1Eu);
    // Extended keys carry 0x80: up is 0x48 + 0x80 = 0xC8, and right Control is 0x1D + 0x80 = 0x9D.
    EXPECT_EQ(ScanCodeFromSdl(82), 0xC8u);
    EXPECT_EQ(ScanCodeFromSdl(228), 0x9Du);
    EXPECT_EQ(ScanCodeFromSdl(88), 0x9Cu);
    EXPECT_EQ(ScanCodeFromSdl(230), 0xB8u);
    EXPECT_EQ(ScanCodeFromSdl(227), 0xDBu);
    EXPECT_EQ(ScanCodeFromSdl(0), 0u);
    EXPECT_EQ(ScanCodeFromSdl(-1), 0u);
    // Negative and oversized numbers give 0, the same answer as for a key without a code.
    EXPECT_EQ(ScanCodeFromSdl(100000), 0u);
    EXPECT_EQ(SdlFromScanCode(0x1E), 4);
    EXPECT_EQ(SdlFromScanCode(0x2B), 49); // the backslash key, not the ISO one
    EXPECT_EQ(SdlFromScanCode(0x00), 0);
    EXPECT_EQ(SdlFromScanCode(0x1000), 0);
    // Every SDL key that has a code comes back from it, but for the ISO key
    // that shares the backslash position.
    for (int sdl = 1; sdl < 512; ++sdl)
    {
        // Keys 49 and 50 share code 0x2B, and the way back can name only one of them, 49; hence
        // the exception for 50.
        const u32 scan = ScanCodeFromSdl(sdl);
        if (scan != 0 && sdl != 50)
        {
            EXPECT_EQ(SdlFromScanCode(scan), sdl) << "SDL scancode " << sdl;
        }
    }
}
