/*
 * Checks an in-memory DirectInput by feeding key and mouse events straight into its devices and
 * reading them back through the DirectInput calls. The devices demand an order: a data format
 * first, then a buffer size if records are wanted, then Acquire, and only then reads; format and
 * buffer size are fixed while a device is acquired. The same events feed two separate results, a
 * queue of records and an immediate state, so a full queue loses a record without the state
 * missing the key. Failures can be injected, and losing the foreground drops whatever was waiting.
 */
#include "host/DirectInput.null.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Builds the property that sets the buffer size, counted in records and not in bytes. DIPH_DEVICE
// applies it to the whole device, so no object is named. Callers pass the address of diph, the
// head of the structure, so the returned value must be kept in a variable for the call.
DIPROPDWORD BufferSize(DWORD records)
{
    DIPROPDWORD property{};
    property.diph.dwSize = sizeof property;
    property.diph.dwHeaderSize = sizeof property.diph;
    property.diph.dwHow = DIPH_DEVICE;
    property.dwData = records;
    return property;
}

// Copies the instance, since the pointer is only lent for the length of the callback.
BOOL Collect(const DIDEVICEINSTANCEA* instance, void* context)
{
    static_cast<std::vector<DIDEVICEINSTANCEA>*>(context)->push_back(*instance);
    return DIENUM_CONTINUE;
}

// Takes the waiting records out of the buffer with a single GetDeviceData call. The default room
// of 16 exceeds the buffer sizes used here, so one call empties it. The outcome goes to result and
// is not checked here, because many callers expect a failure.
std::vector<DIDEVICEOBJECTDATA> ReadAll(IDirectInputDeviceA& device, HRESULT& result, DWORD room = 16)
{
    std::vector<DIDEVICEOBJECTDATA> records(room);
    DWORD count = room;
    result = device.GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records.data(), &count, 0);
    // count went in as the room and comes back as the number of records delivered; without the
    // trim, blank records would follow the real ones.
    records.resize(count);
    return records;
}

// A keyboard opened as the engine opens it.
class NullKeyboard : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(keyboard.SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(keyboard.SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        // Four records are few enough for a test to overflow the buffer. The size must be set
        // before Acquire, as an acquired device refuses the change.
        const DIPROPDWORD size = BufferSize(4);
        ASSERT_EQ(keyboard.SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
        ASSERT_EQ(keyboard.Acquire(), DI_OK);
    }
    // Must stay above keyboard, which is a reference to a device inside it.
    CNullDirectInput input;
    CNullDirectInputDevice& keyboard = input.Keyboard();
};
} // namespace

TEST(HostDirectInput, CreateHandsOutTheInstalledObject)
{
    CScopedNullDirectInput scoped;
    IDirectInputA* object = nullptr;
    ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &object, nullptr), DI_OK);
    // The scoped object itself is handed out, not a copy. It is not destroyed when its count falls
    // to zero, so the test can go on reading its fields after Release.
    EXPECT_EQ(object, &scoped.input);
    EXPECT_EQ(scoped.input.references, 1u);
    EXPECT_EQ(scoped.input.version, 0x0700u);
    object->Release();
    EXPECT_EQ(scoped.input.references, 0u);

    scoped.input.initializeResult = DIERR_OLDDIRECTINPUTVERSION;
    EXPECT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &object, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    // object still held the pointer from the first creation, so null shows that a failed call
    // clears it.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(scoped.input.references, 0u); // the failed object was released
    EXPECT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, nullptr, nullptr), DIERR_INVALIDPARAM);
    // A pointer that is not null is enough to ask for aggregation, so the address of an int will
    // do.
    int outer = 0;
    EXPECT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &object, &outer), DIERR_NOAGGREGATION);
}

TEST(HostDirectInput, EnumerationListsAttachedDevicesOfTheType)
{
    CNullDirectInput input;
    std::vector<DIDEVICEINSTANCEA> found;
    // Type 0 asks for devices of all types. The checks below also fix the order, keyboard before
    // mouse.
    ASSERT_EQ(input.EnumDevices(0, Collect, &found, DIEDFL_ATTACHEDONLY), DI_OK);
    ASSERT_EQ(found.size(), 2u);
    // The low byte of dwDevType holds the device type and the byte above it a subtype, so the
    // subtype is masked off.
    EXPECT_EQ(found[0].dwDevType & 0xFF, DIDEVTYPE_KEYBOARD);
    EXPECT_EQ(found[1].dwDevType & 0xFF, DIDEVTYPE_MOUSE);
    EXPECT_EQ(found[0].dwSize, sizeof(DIDEVICEINSTANCEA));
    EXPECT_TRUE(found[0].guidInstance == GUID_SysKeyboard);

    found.clear();
    input.Keyboard().attached = false;
    input.EnumDevices(0, Collect, &found, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].dwDevType & 0xFF, DIDEVTYPE_MOUSE);
    found.clear();
    // DIEDFL_ALLDEVICES still lists the detached keyboard, which DIEDFL_ATTACHEDONLY left out just
    // before.
    input.EnumDevices(DIDEVTYPE_KEYBOARD, Collect, &found, DIEDFL_ALLDEVICES);
    EXPECT_EQ(found.size(), 1u);

    IDirectInputDeviceA* device = nullptr;
    // A detached device can be listed but not created.
    EXPECT_EQ(input.CreateDevice(GUID_SysKeyboard, &device, nullptr), DIERR_DEVICENOTREG);
    ASSERT_EQ(input.CreateDevice(GUID_SysMouse, &device, nullptr), DI_OK);
    void* second = nullptr;
    ASSERT_EQ(device->QueryInterface(IID_IDirectInputDevice2A, &second), DI_OK);
    // CreateDevice and QueryInterface each added a reference to the same mouse object.
    EXPECT_EQ(input.Mouse().GetReferenceCount(), 2u);
    device->Release();
    static_cast<IDirectInputDevice2A*>(second)->Release();
    EXPECT_EQ(input.Mouse().GetReferenceCount(), 0u);
    // The pointer can still be used at count zero, because the device belongs to input and does
    // not die with its last reference.
    EXPECT_EQ(device->QueryInterface(IID_IUnknown, &second), DI_OK);
    static_cast<IDirectInputDevice2A*>(second)->Release();
    const GUID other = {1, 2, 3, {4}};
    EXPECT_EQ(device->QueryInterface(other, &second), DIERR_NOINTERFACE);
    // second still held the mouse pointer, so null shows that a refused query clears it.
    EXPECT_EQ(second, nullptr);
}

TEST(HostDirectInput, DeviceRefusesWhatItCannotDo)
{
    CNullDirectInput input;
    CNullDirectInputDevice& keyboard = input.Keyboard();
    CNullDirectInputDevice& mouse = input.Mouse();
    EXPECT_EQ(keyboard.SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse.SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard.Acquire(), DIERR_INVALIDPARAM); // no data format yet
    // Exclusive and non-exclusive rule each other out. The next call fails for another reason: it
    // names neither foreground nor background.
    EXPECT_EQ(keyboard.SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard.SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE), DIERR_INVALIDPARAM);
    const DIPROPDWORD tooLarge = BufferSize(1u << 20);
    EXPECT_EQ(keyboard.SetProperty(DIPROP_BUFFERSIZE, &tooLarge.diph), DIERR_INVALIDPARAM);

    ASSERT_EQ(keyboard.SetDataFormat(&c_dfDIKeyboard), DI_OK);
    HRESULT result;
    ReadAll(keyboard, result);
    // The device has its format by now, so the missing Acquire is what the read reports.
    EXPECT_EQ(result, DIERR_NOTACQUIRED);
    ASSERT_EQ(keyboard.Acquire(), DI_OK);
    // A repeated Acquire is no error: DI_NOEFFECT is a success code, and the device stays
    // acquired.
    EXPECT_EQ(keyboard.Acquire(), DI_NOEFFECT);
    ReadAll(keyboard, result);
    // No buffer size was ever accepted, so there are no records to read even though the device is
    // acquired.
    EXPECT_EQ(result, DIERR_NOTBUFFERED);
    const DIPROPDWORD size = BufferSize(8);
    EXPECT_EQ(keyboard.SetProperty(DIPROP_BUFFERSIZE, &size.diph), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard.SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    u8 keys[256];
    // The size must match the data format exactly: the keyboard state takes 256 bytes, and 255 is
    // refused.
    EXPECT_EQ(keyboard.GetDeviceState(sizeof keys - 1, keys), DIERR_INVALIDPARAM);

    ASSERT_EQ(mouse.SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse.Acquire(), DI_OK);
    ReadAll(mouse, result);
    EXPECT_EQ(result, DIERR_UNSUPPORTED); // the mouse is read as immediate state
}

TEST_F(NullKeyboard, RecordsComeInOrderAndAFullBufferDropsTheNewest)
{
    keyboard.PressKey(0x1E);
    keyboard.ReleaseKey(0x1E);
    keyboard.PressKey(0xC8);
    // The fourth event fills the buffer of four records set in SetUp.
    keyboard.PressKey(0x2A);
    keyboard.PressKey(0x10); // a fifth event: dropped

    u8 keys[256];
    ASSERT_EQ(keyboard.GetDeviceState(sizeof keys, keys), DI_OK);
    // The key is already up again. A press that came and went between two reads is still reported
    // as down once, or a short tap would be missed.
    EXPECT_EQ(keys[0x1E], 0x80); // pressed since the last state read
    EXPECT_EQ(keys[0xC8], 0x80);
    EXPECT_EQ(keys[0x10], 0x80); // the key state still follows
    ASSERT_EQ(keyboard.GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[0x1E], 0); // its release shows in the next read
    EXPECT_EQ(keys[0xC8], 0x80);

    std::vector<DIDEVICEOBJECTDATA> peek(2);
    DWORD count = 2;
    // Peeking gives the two oldest records and the overflow notice but uses up neither, so the
    // full read below still gets all four records and the same notice.
    EXPECT_EQ(keyboard.GetDeviceData(sizeof(DIDEVICEOBJECTDATA), peek.data(), &count, DIGDD_PEEK),
              DI_BUFFEROVERFLOW);
    EXPECT_EQ(count, 2u);

    HRESULT result;
    const auto records = ReadAll(keyboard, result);
    EXPECT_EQ(result, DI_BUFFEROVERFLOW);
    ASSERT_EQ(records.size(), 4u);
    // The offsets are the key codes in the order of the events, with 0x80 for a press and 0 for a
    // release. The missing 0x10 shows that the newest event was dropped and not the oldest.
    const DWORD offsets[] = {0x1E, 0x1E, 0xC8, 0x2A};
    const DWORD data[] = {0x80, 0, 0x80, 0x80};
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(records[i].dwOfs, offsets[i]);
        EXPECT_EQ(records[i].dwData, data[i]);
        // The first record has no predecessor to compare with. The numbers only have to rise, not
        // to follow each other without gaps.
        if (i)
        {
            EXPECT_GT(records[i].dwSequence, records[i - 1].dwSequence);
        }
    }
    ReadAll(keyboard, result);
    EXPECT_EQ(result, DI_OK); // the overflow is told once
}

TEST_F(NullKeyboard, LosingTheForegroundAnswersInputLostOnceThenNotAcquired)
{
    keyboard.PressKey(0x1E);
    // Takes the acquisition away from a foreground device and throws out its buffered press. The
    // first read then answers DIERR_INPUTLOST, and later ones DIERR_NOTACQUIRED until Acquire is
    // called again.
    keyboard.LoseInput();
    keyboard.PressKey(0x1F); // not seen: the device is not acquired
    HRESULT result;
    EXPECT_TRUE(ReadAll(keyboard, result).empty());
    EXPECT_EQ(result, DIERR_INPUTLOST);
    ReadAll(keyboard, result);
    EXPECT_EQ(result, DIERR_NOTACQUIRED);
    ASSERT_EQ(keyboard.Acquire(), DI_OK);
    EXPECT_TRUE(ReadAll(keyboard, result).empty()); // what was buffered is gone
    EXPECT_EQ(result, DI_OK);

    // A background device keeps its acquisition.
    ASSERT_EQ(keyboard.Unacquire(), DI_OK);
    // The level is changed while the device is released; otherwise the steps are the same, so only
    // DISCL_BACKGROUND can explain the different outcome.
    ASSERT_EQ(keyboard.SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(keyboard.Acquire(), DI_OK);
    keyboard.LoseInput();
    EXPECT_TRUE(keyboard.IsAcquired());
}

TEST_F(NullKeyboard, InjectedFailuresComeBeforeTheData)
{
    keyboard.PressKey(0x01);
    // Each read takes one failure from the front of this list, and normal reads resume once it is
    // empty.
    keyboard.readFailures = {DIERR_INPUTLOST, DIERR_GENERIC};
    HRESULT result;
    ReadAll(keyboard, result);
    EXPECT_EQ(result, DIERR_INPUTLOST);
    ReadAll(keyboard, result);
    EXPECT_EQ(result, DIERR_GENERIC);
    // The press outlived both failed reads. No Acquire was needed either: an injected
    // DIERR_INPUTLOST is only an answer and does not release the device as LoseInput does.
    EXPECT_EQ(ReadAll(keyboard, result).size(), 1u);
    // Failed reads are counted too: two failures and one success.
    EXPECT_EQ(keyboard.readCalls, 3);

    keyboard.Unacquire();
    // Acquire answers with this value, and a failure leaves the device not acquired.
    keyboard.acquireResult = DIERR_OTHERAPPHASPRIO;
    EXPECT_EQ(keyboard.Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_FALSE(keyboard.IsAcquired());
}

TEST(HostDirectInput, MouseStateAddsMotionUntilRead)
{
    CNullDirectInput input;
    CNullDirectInputDevice& mouse = input.Mouse();
    mouse.MoveMouse(5, 5); // before acquisition: not seen
    ASSERT_EQ(mouse.SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse.SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(mouse.Acquire(), DI_OK);
    // Motion adds up until it is read: 3 + 4 gives 7, -2 + 1 gives -1, and the optional third
    // argument puts 120 on the wheel axis.
    mouse.MoveMouse(3, -2);
    mouse.MoveMouse(4, 1, 120);
    mouse.SetButton(1, true);
    mouse.SetButton(3, true);
    mouse.SetButton(3, false);
    mouse.SetButton(7, true); // no such button

    DIMOUSESTATE state{};
    ASSERT_EQ(mouse.GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 7);
    EXPECT_EQ(state.lY, -1);
    EXPECT_EQ(state.lZ, 120);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    EXPECT_EQ(state.rgbButtons[3], 0x80); // pressed since the last read

    // The read above set the sums back to zero. The second move would take the sum past 32 bits,
    // so it has to stop at the largest value.
    mouse.MoveMouse(INT32_MAX, 0);
    mouse.MoveMouse(INT32_MAX, 0);
    ASSERT_EQ(mouse.GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, INT32_MAX); // saturated, never wrapped
    // The -1 from before is gone, since a read uses up the motion.
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80); // buttons stay down across reads
    EXPECT_EQ(state.rgbButtons[3], 0);    // the short press's release
    EXPECT_EQ(mouse.GetDeviceState(sizeof state - 1, &state), DIERR_INVALIDPARAM);
}

namespace
{
// What happens to one key or button between two state reads.
struct ShortPressCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    bool heldBefore;          // down at the first read's start
    std::vector<bool> events; // presses (true) and releases between the reads
    bool firstRead;           // down in the read after the events
    bool secondRead;          // down in the read after that, with no event
};

class ShortPressDevices : public testing::Test
{
protected:
    // The key A of the keyboard and the left button of the mouse, each
    // opened for state reads.
    void SetUp() override
    {
        // No buffer size is set, because these tests read only the immediate state.
        for (CNullDirectInputDevice* device : {&keyboard, &mouse})
        {
            ASSERT_EQ(device->SetDataFormat(device == &keyboard ? &c_dfDIKeyboard : &c_dfDIMouse), DI_OK);
            ASSERT_EQ(device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
            ASSERT_EQ(device->Acquire(), DI_OK);
        }
    }
    // Sends one press or release to the given device. A device that is not the keyboard is taken
    // to be the mouse.
    void Feed(CNullDirectInputDevice& device, bool down)
    {
        if (&device == &keyboard)
            down ? keyboard.PressKey(kKey) : keyboard.ReleaseKey(kKey);
        else
            mouse.SetButton(0, down);
    }
    // Makes a real state read, which uses up a short press held for it. Two calls in a row can
    // therefore differ, and an extra call, even for debugging, changes what the next one gives.
    bool ReadDown(CNullDirectInputDevice& device)
    {
        if (&device == &keyboard)
        {
            u8 keys[256] = {};
            EXPECT_EQ(keyboard.GetDeviceState(sizeof keys, keys), DI_OK);
            return keys[kKey] == 0x80;
        }
        DIMOUSESTATE state{};
        EXPECT_EQ(mouse.GetDeviceState(sizeof state, &state), DI_OK);
        return state.rgbButtons[0] == 0x80;
    }

    static constexpr u32 kKey = 0x1E;
    CNullDirectInput input;
    CNullDirectInputDevice& keyboard = input.Keyboard();
    CNullDirectInputDevice& mouse = input.Mouse();
};

// Adds the parameter in a class of its own, so that the plain fixture stays usable with TEST_F.
class StateReadSeesShortPresses : public ShortPressDevices, public testing::WithParamInterface<ShortPressCase>
{
};

TEST_P(StateReadSeesShortPresses, APressSinceTheLastReadReadsAsDown)
{
    const ShortPressCase& c = GetParam();
    for (CNullDirectInputDevice* device : {&keyboard, &mouse})
    {
        // One test body runs both devices, so a failure has to say which one it came from.
        SCOPED_TRACE(device == &keyboard ? "keyboard" : "mouse");
        if (c.heldBefore)
        {
            Feed(*device, true);
            // This read also uses up the mark of the first press. Without it, the held key of
            // "ReleaseOfAHeldOne" would still read as down after its release.
            EXPECT_TRUE(ReadDown(*device));
        }
        for (bool down : c.events)
            Feed(*device, down);
        // For "TapBetweenReads" the key is up by now, but its press came after the last read, so
        // this read gives down. The next has no new press to report and gives up.
        EXPECT_EQ(ReadDown(*device), c.firstRead);
        EXPECT_EQ(ReadDown(*device), c.secondRead);
    }
}

// Two taps give the same answers as one: a read tells that a press happened, not how many, and
// none are saved for later reads. In "ReleasedAndPressedAgain" the release in between is not seen
// at all.
INSTANTIATE_TEST_SUITE_P(Cases, StateReadSeesShortPresses,
                         testing::Values(ShortPressCase{"TapBetweenReads", false, {true, false}, true, false},
                                         ShortPressCase{"TwoTapsBetweenReads", false, {true, false, true, false}, true,
                                                        false},
                                         ShortPressCase{"PressStaysDown", false, {true}, true, true},
                                         ShortPressCase{"ReleaseOfAHeldOne", true, {false}, false, false},
                                         ShortPressCase{"ReleasedAndPressedAgain", true, {false, true}, true, true},
                                         ShortPressCase{"NothingHappens", false, {}, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A press that the device lost with the foreground is forgotten with it.
TEST_F(ShortPressDevices, LosingTheDeviceForgetsAPressNotYetRead)
{
    for (CNullDirectInputDevice* device : {&keyboard, &mouse})
    {
        SCOPED_TRACE(device == &keyboard ? "keyboard" : "mouse");
        Feed(*device, true);
        Feed(*device, false);
        // The tap has not been read yet. Without the loss, the next read would report it as down,
        // as in "TapBetweenReads"; acquiring again must not bring it back.
        device->LoseInput();
        ASSERT_EQ(device->Acquire(), DI_OK);
        EXPECT_FALSE(ReadDown(*device));
    }
}
} // namespace
