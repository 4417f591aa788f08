/*
 * Checks the tables that translate the engine's key codes to and from scan codes, virtual keys,
 * names and SDL keys, and the lookup of the character typed by the last key. SetKeyCodeMode points
 * KeyCodeToNative and NativeToKeyCode at the virtual-key tables (mode 0) or the scan-code tables
 * (mode 1), and GetLastKeyChar reads LastKey in that same mode. Mode and LastKey are globals, so a
 * fixture puts both back after each test. Two parameterised suites run rows of cases through the
 * reverse lookup and the character lookup.
 */
#include "host/Keyboard.null.h"
#include "host/ScanCodes.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace
{
class KeyTables : public testing::Test
{
protected:
    // The first test expects to start in mode 0, so a mode left behind by one test would change
    // the result of another.
    void TearDown() override
    {
        SetKeyCodeMode(0);
        LastKey = 0;
    }
};
} // namespace

TEST_F(KeyTables, StartInVirtualKeyMode)
{
    EXPECT_EQ(KeyCodeMode, 0u);
    EXPECT_EQ(KeyCodeToNative, KeyCodeToVirtualKey.data());
    EXPECT_EQ(NativeToKeyCode, VirtualKeyToKeyCode.data());
    InitKeyTables(); // a second call changes nothing
    SetKeyCodeMode(1);
    InitKeyTables();
    EXPECT_EQ(KeyCodeMode, 1u);
}

TEST_F(KeyTables, ForwardTablesHoldTheKeyTable)
{
    EXPECT_EQ(KeyCodeToScan[0], 0u);
    EXPECT_EQ(KeyCodeToVirtualKey[0], 0u);
    EXPECT_EQ(KeyCodeToScan[1], 0x01u);
    EXPECT_EQ(KeyCodeToScan[kKeyCodeF4], 0x3Eu);
    EXPECT_EQ(KeyCodeToScan[83], 0x53u);
    EXPECT_EQ(KeyCodeToScan[84], 0x57u); // from here on the codes are dense
    EXPECT_EQ(KeyCodeToScan[120], 0xDDu);
    EXPECT_EQ(KeyCodeToScan[kKeyCodeShift], 0x2Au);
    EXPECT_EQ(KeyCodeToVirtualKey[12], kNoVirtualKey); // "minus" has none
    EXPECT_EQ(KeyCodeToVirtualKey[102], 0x6Cu);
    EXPECT_EQ(KeyCodeToVirtualKey[kKeyCodeAlt], 0x12u);
    // Codes 1 to 83 are the scan codes themselves.
    for (u32 code = 1; code <= 83; ++code)
        EXPECT_EQ(KeyCodeToScan[code], code);
}

// Every key comes back from its own scan code and virtual key, but for the
// few that share one with a higher code; so no two keys of the table share a
// native code by mistake.
TEST_F(KeyTables, EveryKeyComesBackFromItsNativeCodes)
{
    int withoutVirtualKey = 0;
    for (u32 code = 1; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyCodeToName().at(code);
        const u32 scan = KeyCodeToScan[code];
        ASSERT_NE(scan, 0u) << name;
        u32 scanOwner = code;
        // Two codes can carry one scan code, but the reverse table has one entry for it. Code 29
        // has scan code 0x1D, as has 121, and ScanToKeyCode[0x1D] gives 121; 56 and 42 give way to
        // 122 and 123 in the same way.
        if (code == 29)
            scanOwner = kKeyCodeControl;
        else if (code == 56)
            scanOwner = kKeyCodeAlt;
        else if (code == 42)
            scanOwner = kKeyCodeShift;
        EXPECT_EQ(ScanToKeyCode[scan], scanOwner) << name;

        const u32 virtualKey = KeyCodeToVirtualKey[code];
        ASSERT_NE(virtualKey, 0u) << name;
        // The codes without a virtual key share this one marker, so its reverse entry can name at
        // most one of them and the round trip is not checked here.
        if (virtualKey == kNoVirtualKey)
        {
            ++withoutVirtualKey;
            continue;
        }
        // Codes 83 and 104 share virtual key 0x6E, and the higher one holds the reverse entry.
        EXPECT_EQ(VirtualKeyToKeyCode[virtualKey], code == 83 ? 104u : code) << name;
    }
    EXPECT_EQ(withoutVirtualKey, 25);
    // And the reverse tables name no other key.
    for (u32 native = 0; native < 256; ++native)
    {
        if (const u32 code = ScanToKeyCode[native])
        {
            EXPECT_EQ(KeyCodeToScan[code], native) << native;
        }
        if (const u32 code = VirtualKeyToKeyCode[native])
        {
            EXPECT_EQ(KeyCodeToVirtualKey[code], native) << native;
        }
    }
}

struct ReverseCase
{
    const char* name;
    u32 mode;
    u32 native;
    u32 code;
};

void PrintTo(const ReverseCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyTablesReverse : public KeyTables, public testing::WithParamInterface<ReverseCase>
{
};

TEST_P(KeyTablesReverse, HigherCodeWins)
{
    const ReverseCase& c = GetParam();
    SetKeyCodeMode(c.mode);
    EXPECT_EQ(NativeToKeyCode[c.native], c.code);
    EXPECT_EQ((c.mode == 1 ? ScanToKeyCode : VirtualKeyToKeyCode)[c.native], c.code);
}

// The name of a case becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, KeyTablesReverse,
                         testing::Values(ReverseCase{"LeftControlScanIsControl", 1, 0x1D, 121},
                                         ReverseCase{"LeftAltScanIsAlt", 1, 0x38, 122},
                                         ReverseCase{"LeftShiftScanIsShift", 1, 0x2A, 123},
                                         ReverseCase{"RightShiftKeepsItsCode", 1, 0x36, 54},
                                         ReverseCase{"RightControlKeepsItsCode", 1, 0x9D, 103},
                                         ReverseCase{"RightAltKeepsItsCode", 1, 0xB8, 107},
                                         ReverseCase{"Escape", 1, 0x01, 1},
                                         ReverseCase{"ScanOfNoKey", 1, 0x54, 0},
                                         ReverseCase{"DecimalVirtualKeyIsNumpadComma", 0, 0x6E, 104},
                                         ReverseCase{"NoVirtualKeyIsSysrq", 0, 0xFF, 106},
                                         ReverseCase{"LeftControlVirtualKey", 0, 0xA2, 29},
                                         ReverseCase{"ControlVirtualKey", 0, 0x11, 121},
                                         ReverseCase{"LetterVirtualKey", 0, 'A', 30},
                                         ReverseCase{"VirtualKeyOfNoKey", 0, 0xBD, 0}),
                         [](const testing::TestParamInfo<ReverseCase>& info) { return std::string(info.param.name); });

TEST_F(KeyTables, LeftAndGenericKeysShareTheirStateInScanCodeMode)
{
    // With scan codes, 29 and the generic control key both map to 0x1D, so a state array indexed
    // by native code has one slot for the two. Right control, code 103, has 0x9D and stays apart.
    SetKeyCodeMode(1);
    EXPECT_EQ(KeyCodeToNative[29], KeyCodeToNative[kKeyCodeControl]);
    EXPECT_EQ(KeyCodeToNative[56], KeyCodeToNative[kKeyCodeAlt]);
    EXPECT_EQ(KeyCodeToNative[42], KeyCodeToNative[kKeyCodeShift]);
    EXPECT_NE(KeyCodeToNative[103], KeyCodeToNative[kKeyCodeControl]);
    // In virtual-key mode the generic keys have their own virtual keys.
    SetKeyCodeMode(0);
    EXPECT_NE(KeyCodeToNative[29], KeyCodeToNative[kKeyCodeControl]);
}

TEST_F(KeyTables, OtherModesChangeNothing)
{
    // Starts from mode 1, since an unknown mode treated as 0 would go unseen if the mode were
    // already 0.
    SetKeyCodeMode(1);
    SetKeyCodeMode(2);
    EXPECT_EQ(KeyCodeMode, 1u);
    EXPECT_EQ(KeyCodeToNative, KeyCodeToScan.data());
    EXPECT_EQ(NativeToKeyCode, ScanToKeyCode.data());
    SetKeyCodeMode(0xFFFFFFFFu);
    EXPECT_EQ(KeyCodeMode, 1u);
    SetKeyCodeMode(0);
    EXPECT_EQ(KeyCodeToNative, KeyCodeToVirtualKey.data());
}

TEST_F(KeyTables, NameMapsHoldTheSameOneHundredAndTwentyThreePairs)
{
    const auto& byName = KeyNameToCode();
    const auto& byCode = KeyCodeToName();
    EXPECT_EQ(byName.size(), 123u);
    EXPECT_EQ(byCode.size(), 123u);
    EXPECT_EQ(byName.at("escape"), 1u);
    EXPECT_EQ(byName.at("numapdDecimal"), 83u); // the stored spelling
    EXPECT_EQ(byName.count("numpadDecimal"), 0u);
    EXPECT_EQ(byName.count("Escape"), 0u);
    EXPECT_EQ(byName.at("numpadEnter"), 102u);
    EXPECT_EQ(byCode.at(123), "shift");
    EXPECT_EQ(byCode.at(117), "erase");
    EXPECT_EQ(byCode.count(0), 0u);
    // Both maps have 123 entries, so if each code's name leads back to that code, no two codes
    // share a name and neither map holds a pair the other lacks.
    for (const auto& [code, name] : byCode)
        EXPECT_EQ(byName.at(name), code);
}

TEST_F(KeyTables, EngineKeysHaveSdlKeysWhereSdlKnowsThem)
{
    // The keys of Japanese and NEC keyboards that SDL does not name.
    const std::vector<u32> withoutSdlKey = {94, 95, 96, 97, 98, 100, 101};
    for (u32 code = 1; code < kKeyCodeCount; ++code)
    {
        const bool expected = std::find(withoutSdlKey.begin(), withoutSdlKey.end(), code) == withoutSdlKey.end();
        EXPECT_EQ(SdlFromScanCode(KeyCodeToScan[code]) != 0, expected) << KeyCodeToName().at(code);
    }
}

// One typed key: `lastKey` is a scan code in mode 1 and a virtual key in mode 0, `down` lists the
// virtual keys held meanwhile, and 0 in `expected` means no character.
struct LastKeyCase
{
    const char* name;
    u32 mode;
    u32 lastKey;
    std::vector<u8> down;
    bool capsLock;
    int expected; // the char widened as a signed char
};

void PrintTo(const LastKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class LastKeyChar : public KeyTables, public testing::WithParamInterface<LastKeyCase>
{
};

TEST_P(LastKeyChar, TypesTheCharacterOfTheLastKey)
{
    const LastKeyCase& c = GetParam();
    CScopedNullKeyboard layout;
    layout.keyboard.keys[0x1A] = HostKey{0xDB, 0xE8, 0xC8}; // è in the bracket position
    for (u8 key : c.down)
        layout.keyboard.SetKeyDown(key, true);
    // Caps Lock counts by its toggle, the low bit of the state byte, and not by being held, so the
    // bit is written directly instead of through SetKeyDown.
    if (c.capsLock)
        layout.keyboard.state[VK_CAPITAL] = 0x01;
    SetKeyCodeMode(c.mode);
    LastKey = c.lastKey;
    // Whether plain char is signed depends on the platform. Going through signed char makes 0xE8
    // come out as 232 - 256 = -24 everywhere.
    EXPECT_EQ(static_cast<int>(static_cast<signed char>(GetLastKeyChar())), c.expected);
}

// Control characters count as no character: Enter gives 13 and Ctrl+A gives 1 in the usual Windows
// translation, yet both cases expect 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LastKeyChar,
    testing::Values(LastKeyCase{"Letter", 1, 0x1E, {}, false, 'a'},
                    LastKeyCase{"CapitalWithShift", 1, 0x1E, {VK_LSHIFT}, false, 'A'},
                    LastKeyCase{"CapitalWithCapsLock", 1, 0x1E, {}, true, 'A'},
                    LastKeyCase{"Space", 1, 0x39, {}, false, ' '},
                    LastKeyCase{"SymbolWithShift", 1, 0x0D, {VK_RSHIFT}, false, '+'},
                    LastKeyCase{"EnterIsAControlCharacter", 1, 0x1C, {}, false, 0},
                    LastKeyCase{"ControlLetterIsAControlCharacter", 1, 0x1E, {VK_LCONTROL}, false, 0},
                    LastKeyCase{"AccentedLetterIsNegative", 1, 0x1A, {}, false, -24},
                    LastKeyCase{"ExtendedKeyTypesNothing", 1, 0xB5, {}, false, 0},
                    LastKeyCase{"NoKey", 1, 0, {}, false, 0},
                    LastKeyCase{"VirtualKeyMode", 0, 'A', {}, false, 'a'},
                    LastKeyCase{"VirtualKeyModeDigit", 0, '7', {VK_SHIFT}, false, '&'}),
    [](const testing::TestParamInfo<LastKeyCase>& info) { return std::string(info.param.name); });

TEST_F(KeyTables, UnreadableKeyboardStateReadsAsNoModifier)
{
    CScopedNullKeyboard layout;
    layout.keyboard.SetKeyDown(VK_SHIFT, true);
    // With shift held, a readable state would give 'A' for this key, so the 'a' below shows that
    // the held key was not seen.
    layout.keyboard.stateAvailable = false;
    SetKeyCodeMode(1);
    LastKey = 0x1E;
    EXPECT_EQ(GetLastKeyChar(), 'a');
}
