// The SDL2 forms of the input stand-ins, on SDL's dummy video driver: events
// pushed into SDL's queue reach the DirectInput devices as the platform
// would deliver them.
#include "host/DirectInput.h"
#include "host/Keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Enumeration callback; context is the vector that gathers the devices. The instance is copied,
// since the pointer is good only during the call, and DIENUM_CONTINUE asks for the next one.
BOOL Collect(const DIDEVICEINSTANCEA* instance, void* context)
{
    static_cast<std::vector<DIDEVICEINSTANCEA>*>(context)->push_back(*instance);
    return DIENUM_CONTINUE;
}

// Gives each test a freshly created and acquired keyboard and mouse, while SDL's video subsystem
// and its event queue are shared by the whole suite.
class SdlInput : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // SDL reads this variable when video starts, so it must be set before the call below.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    void SetUp() override
    {
        // The call returns what was installed before, so a null result shows that no earlier test
        // left its own DirectInput behind.
        ASSERT_EQ(SetHostDirectInput(nullptr), nullptr) << "a null DirectInput was left installed";
        ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &input, nullptr), DI_OK);
        std::vector<DIDEVICEINSTANCEA> devices;
        ASSERT_EQ(input->EnumDevices(0, Collect, &devices, DIEDFL_ATTACHEDONLY), DI_OK);
        for (const DIDEVICEINSTANCEA& device : devices)
        {
            IDirectInputDeviceA* created = nullptr;
            ASSERT_EQ(input->CreateDevice(device.guidInstance, &created, nullptr), DI_OK);
            // The low byte of dwDevType is the kind of device; the higher bytes hold its subtype
            // and flags and must be masked off.
            if ((device.dwDevType & 0xFF) == DIDEVTYPE_KEYBOARD)
                keyboard = created;
            else if ((device.dwDevType & 0xFF) == DIDEVTYPE_MOUSE)
                mouse = created;
            else
                created->Release();
        }
        ASSERT_NE(keyboard, nullptr);
        ASSERT_NE(mouse, nullptr);
        ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(keyboard->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        // DirectInput keeps no key records until a buffer size is set, and the size cannot be
        // changed once the device is acquired, so this comes before Acquire. The 256 records match
        // the array in ReadKeys. The mouse gets no buffer, as the tests read only its state.
        DIPROPDWORD size{};
        size.diph.dwSize = sizeof size;
        size.diph.dwHeaderSize = sizeof size.diph;
        size.diph.dwHow = DIPH_DEVICE;
        size.dwData = 256;
        ASSERT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
        ASSERT_EQ(keyboard->Acquire(), DI_OK);
        ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        ASSERT_EQ(mouse->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
    }

    // Runs even when SetUp stopped halfway, hence the null checks. The queue outlives the test, so
    // events left in it are thrown away before they can reach the next one.
    void TearDown() override
    {
        for (IDirectInputDeviceA* device : {keyboard, mouse})
            if (device)
            {
                device->Unacquire();
                device->Release();
            }
        if (input)
            input->Release();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Queues a key event as SDL would. SDL copies the event, so a local one will do. The ASSERT
    // leaves only this function: the test is marked as failed but carries on.
    static void PushKey(SDL_Scancode scancode, bool down, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // count goes in as the room in the array and comes back as the number of records, to which the
    // vector is cut. The flags of 0 take the records out of the buffer, so a second call returns
    // only what is new.
    std::vector<DIDEVICEOBJECTDATA> ReadKeys(HRESULT& result)
    {
        std::vector<DIDEVICEOBJECTDATA> records(256);
        DWORD count = 256;
        result = keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records.data(), &count, 0);
        records.resize(count);
        return records;
    }

    IDirectInputA* input = nullptr;
    IDirectInputDeviceA* keyboard = nullptr;
    IDirectInputDeviceA* mouse = nullptr;
};
} // namespace

// Six events give five records, since the repeat is dropped. Keys of the extended set have 0x80
// added to their scan code: Up is 0x48 + 0x80 = 0xC8, right Ctrl 0x1D + 0x80 = 0x9D and keypad
// Enter 0x1C + 0x80 = 0x9C. In dwData, 0x80 marks a press and 0 a release.
TEST_F(SdlInput, KeyEventsArriveAsTheirScanCodes)
{
    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_A, true, true); // auto-repeat is not reported
    PushKey(SDL_SCANCODE_A, false);
    PushKey(SDL_SCANCODE_UP, true);
    PushKey(SDL_SCANCODE_RCTRL, true);
    PushKey(SDL_SCANCODE_KP_ENTER, true);

    HRESULT result;
    const auto records = ReadKeys(result);
    ASSERT_EQ(result, DI_OK);
    ASSERT_EQ(records.size(), 5u);
    const DWORD offsets[] = {0x1E, 0x1E, 0xC8, 0x9D, 0x9C};
    const DWORD data[] = {0x80, 0, 0x80, 0x80, 0x80};
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ(records[i].dwOfs, offsets[i]) << i;
        EXPECT_EQ(records[i].dwData, data[i]) << i;
    }
    // Taking the buffered records leaves the state alone. A went down and up before this read, yet
    // it reads as down once so that the tap is not missed; Up is still held and stays down in both
    // reads.
    u8 keys[256];
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[0x1E], 0x80); // pressed since the last state read
    EXPECT_EQ(keys[0xC8], 0x80);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[0x1E], 0); // its release
    EXPECT_EQ(keys[0xC8], 0x80);
    // Reading the state must not put records back in the buffer.
    EXPECT_TRUE(ReadKeys(result).empty());
}

// Movement adds up between reads: 5 + 2 = 7 across and -3 + 1 = -2 down. One wheel step counts
// 120, so -2 steps give -240. DirectInput orders the buttons left, right, middle, then the extra
// ones, so SDL's right button lands at index 1 and X1 at index 3.
TEST_F(SdlInput, MouseMotionArrivesAsItsDelta)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = 5;
    event.motion.yrel = -3;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    event.motion.xrel = 2;
    event.motion.yrel = 1;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&button), 1);
    button.button.button = SDL_BUTTON_X1;
    ASSERT_EQ(SDL_PushEvent(&button), 1);

    DIMOUSESTATE state{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 7);
    EXPECT_EQ(state.lY, -2);
    EXPECT_EQ(state.lZ, -240);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    EXPECT_EQ(state.rgbButtons[2], 0);
    EXPECT_EQ(state.rgbButtons[3], 0x80);

    // Axes are relative and start again from 0 after each read, while a held button stays down
    // until its release.
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0); // the motion was taken by the first read
    EXPECT_EQ(state.rgbButtons[1], 0x80);
}

// A touchpad tap: its press and release arrive together, before one read.
TEST_F(SdlInput, ATapBetweenTwoReadsIsOneClick)
{
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&button), 1);
    button.type = SDL_MOUSEBUTTONUP;
    button.button.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&button), 1);

    DIMOUSESTATE state{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    // The press is held for one read although the release has already come; the next read shows
    // the button up.
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[0], 0);
}

// The loss falls between two key presses. B, pressed before it, is discarded, and C, pressed after
// it, must not turn up once the keyboard is acquired again.
TEST_F(SdlInput, FocusLossLosesTheDevices)
{
    PushKey(SDL_SCANCODE_B, true);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&focus), 1);
    PushKey(SDL_SCANCODE_C, true);

    HRESULT result;
    // The first read after the loss reports DIERR_INPUTLOST, and later ones DIERR_NOTACQUIRED
    // until Acquire is called.
    EXPECT_TRUE(ReadKeys(result).empty());
    EXPECT_EQ(result, DIERR_INPUTLOST);
    ReadKeys(result);
    EXPECT_EQ(result, DIERR_NOTACQUIRED);
    DIMOUSESTATE state{};
    // Each device reports the loss for itself: the keyboard's reads have not used up the mouse's
    // first error.
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DIERR_INPUTLOST);

    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    PushKey(SDL_SCANCODE_D, true);
    const auto records = ReadKeys(result);
    ASSERT_EQ(result, DI_OK);
    // Only D, pushed after Acquire, is reported; 0x20 is its scan code.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].dwOfs, 0x20u);
}

TEST_F(SdlInput, UnknownDevicesAndEventsWhileUnacquiredAreRefused)
{
    IDirectInputDeviceA* device = nullptr;
    // A GUID that matches no device; the out pointer must stay null.
    const GUID other = {7, 7, 7, {7}};
    EXPECT_EQ(input->CreateDevice(other, &device, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(device, nullptr);

    // The key is pushed while the keyboard is released, so after Acquire the read succeeds but
    // finds nothing.
    ASSERT_EQ(keyboard->Unacquire(), DI_OK);
    PushKey(SDL_SCANCODE_E, true);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    HRESULT result;
    EXPECT_TRUE(ReadKeys(result).empty());
    EXPECT_EQ(result, DI_OK);
}

// Does not use the fixture, so it has to choose the dummy driver itself.
TEST(SdlKeyboard, LayoutComesFromSdlsKeymap)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SetHostKeyboard(nullptr), &GetHostKeyboard());
    // SDL's default keymap, which the dummy driver keeps, is the United
    // States one.
    EXPECT_EQ(MapVirtualKeyA(0x1E, MAPVK_VSC_TO_VK), UINT('A'));
    // The second key tells a true layout lookup from a lucky first match: scan code 0x10 is Q on
    // this layout.
    EXPECT_EQ(MapVirtualKeyA(0x10, MAPVK_VSC_TO_VK), UINT('Q'));
    BYTE state[256];
    ASSERT_TRUE(GetKeyboardState(state));
    WORD out = 0;
    ASSERT_EQ(ToAscii('A', 0x1E, state, &out, 0), 1);
    EXPECT_EQ(out, 'a');
    // The high bit of an entry means the key is down. ToAscii works from the array it is given, so
    // setting Shift here is enough to turn the 2 key into '@'.
    state[VK_SHIFT] = 0x80;
    ASSERT_EQ(ToAscii('2', 0x03, state, &out, 0), 1);
    EXPECT_EQ(out, '@');
}

// Shift+A typed quickly: all four events are in before the engine reads the
// keyboard state for the A, and Shift still reads as down in that read, so
// the A is a capital. Its release shows in the next read.
TEST_F(SdlInput, AShiftTappedSinceTheLastStateReadReadsAsDown)
{
    BYTE state[256];
    // A state read uses up earlier taps, so after this one only the events pushed below can count.
    ASSERT_EQ(GetKeyboardState(state), TRUE); // the reads before are done with
    PushKey(SDL_SCANCODE_LSHIFT, true);
    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_A, false);
    PushKey(SDL_SCANCODE_LSHIFT, false);
    ASSERT_EQ(GetKeyboardState(state), TRUE);
    // Both the general Shift entry and the left one must be set, since ToAscii and other callers
    // may look at either.
    EXPECT_EQ(state[VK_SHIFT] & 0x80, 0x80);
    EXPECT_EQ(state[VK_LSHIFT] & 0x80, 0x80);
    WORD typed = 0;
    ASSERT_EQ(ToAscii('A', 0x1E, state, &typed, 0), 1);
    EXPECT_EQ(typed, 'A');
    // With the taps used up, this read shows the real state: both keys are up.
    ASSERT_EQ(GetKeyboardState(state), TRUE);
    EXPECT_EQ(state[VK_SHIFT] & 0x80, 0);
    EXPECT_EQ(state['A'] & 0x80, 0);
}
