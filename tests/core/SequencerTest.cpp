/*
 * Drives the sequencer through recording, saving, playback and delayed echo by changing the global
 * input state and the null host's clock by hand. A test sets the time with At, sets keys, buttons
 * or mouse deltas, and calls Update for one frame; the assertions then read the event list, the
 * saved bytes or the input state that playback wrote. Files made by the tests go into a temporary
 * install folder, where the file manager finds them by name. Because keys, mouse and cursor are
 * globals, the fixture resets them around each test.
 */
#include "common/TestFolder.h"
#include "core/Sequencer.h"

#include "files/FileManager.h"
#include "host/System.null.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
class DevEngine : public CFileManagerEngine
{
public:
    bool IsDevMode() const override { return true; }
    void SetGameVersion(i32, i32, i32) override {}
};

// Gives the byte image of a sequence file: the encoded events one after another, with no header.
// The explicit length in append keeps the zero bytes, which would otherwise end the string early.
std::string Bytes(const std::vector<SequenceEvent>& events)
{
    std::string out;
    for (const SequenceEvent& e : events)
    {
        u8 b[kSequenceEventSize];
        EncodeSequenceEvent(e, b);
        out.append(reinterpret_cast<const char*>(b), sizeof b);
    }
    return out;
}

// Engine key codes with a key of their own in both modes.
constexpr u32 kKeyA = 30;
constexpr u32 kKeyB = 48;
} // namespace

class SequencerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestFolder("halcyte-seq");
        // A folder left by an interrupted run would otherwise offer its old files to this one.
        std::filesystem::remove_all(folder);
        data = folder / "CMN" / "CMN";
        std::filesystem::create_directories(data);
        ResetInputState();
        CursorBounds = CursorRect{0, 0, 639, 479};
        files.SetEngine(&engine);
        files.SetRootPath(folder.string().c_str());
        ASSERT_TRUE(files.ReadInstallDescription(nullptr));
        // The tests hold A while they change B, or check one alone, so the two must not share a
        // slot in KeyState.
        ASSERT_NE(KeyCodeToNative[kKeyA], KeyCodeToNative[kKeyB]);
    }
    void TearDown() override
    {
        ResetInputState();
        std::filesystem::remove_all(folder);
    }
    void At(u32 ms) { host.system.milliseconds = ms; }
    // KeyState is indexed by native code, so the engine code is translated first; the mask keeps
    // the index within 0 to 255.
    void Key(u32 code, bool down) { KeyState[KeyCodeToNative[code] & 0xFF] = down ? 1 : 0; }
    bool IsDown(u32 code) const { return KeyState[KeyCodeToNative[code] & 0xFF] != 0; }
    void WriteSequence(const std::string& name, const std::string& bytes)
    {
        std::ofstream(data / name, std::ios::binary) << bytes;
    }
    std::string ReadBack(const std::string& name)
    {
        std::ifstream in(data / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Members are built in this order and destroyed in reverse: the null host exists before the
    // file manager and the sequencer, and the sequencer goes before the file manager it points to.
    CScopedNullHost host;
    std::filesystem::path folder;
    std::filesystem::path data; // where the file manager finds loose files
    DevEngine engine;
    CFileManager files;
    CSequencer sequencer{&files};
};

TEST_F(SequencerTest, RecordSaveAndPlayBack)
{
    At(1000);
    CursorX = 100;
    CursorY = 100;
    sequencer.StartRecording(false);
    At(1010);
    Key(kKeyA, true);
    sequencer.Update();
    At(1020);
    // The change of button is what makes this frame an event; the motion of the same frame is
    // stored with it.
    MouseButtons = 1;
    MouseDeltaX = 5;
    MouseDeltaY = -3;
    sequencer.Update();
    // Motion alone records nothing while record motion is clear.
    At(1030);
    MouseDeltaX = 7;
    sequencer.Update();
    At(1040);
    Key(kKeyA, false);
    MouseButtons = 0;
    MouseDeltaX = MouseDeltaY = 0;
    sequencer.Update();
    // A press and release between two steps is never seen.
    Key(kKeyB, true);
    Key(kKeyB, false);
    At(1050);
    sequencer.Update();

    const std::string path = (data / "take.seq").string();
    sequencer.StopRecording(path.c_str());
    EXPECT_EQ(sequencer.m_Recording, 0);
    // Times count from the start of recording at 1000, so 1010 becomes 10. In the frame at 40 the
    // key event comes before the mouse event, and stopping adds the end event.
    const std::vector<SequenceEvent> expected = {{kSequenceKey, u8(kKeyA), 1, 0, 10},
                                                 {kSequenceMouse, 1, 5, -3, 20},
                                                 {kSequenceKey, u8(kKeyA), 0, 0, 40},
                                                 {kSequenceMouse, 0, 0, 0, 40},
                                                 {}};
    EXPECT_EQ(ReadBack("take.seq"), Bytes(expected));

    ResetInputState();
    CursorBounds = CursorRect{0, 0, 639, 479};
    CursorX = 300;
    CursorY = 200;
    At(5000);
    // The upper-case name must find take.seq, so the lookup does not depend on case.
    sequencer.Play("TAKE.SEQ");
    ASSERT_EQ(sequencer.m_Playing, 1);
    At(5009);
    sequencer.Update();
    EXPECT_FALSE(IsDown(kKeyA));
    // 25 ms have passed, so one Update plays both the key event due at 10 and the mouse event due
    // at 20: 300 + 5 and 200 - 3.
    At(5025);
    sequencer.Update();
    EXPECT_TRUE(IsDown(kKeyA));
    // The cursor moves from where it was when playback started.
    EXPECT_EQ(CursorX, 305);
    EXPECT_EQ(CursorY, 197);
    EXPECT_EQ(MouseButtons, 1u);
    EXPECT_EQ(sequencer.m_Playing, 1);
    // The two events due at 40 and the end event behind them are all handled in this step, so
    // playback is over at once.
    At(5040);
    sequencer.Update();
    EXPECT_FALSE(IsDown(kKeyA));
    EXPECT_EQ(MouseButtons, 0u);
    EXPECT_EQ(sequencer.m_Playing, 0);
}

TEST_F(SequencerTest, RecordMotionMakesAMouseEventOfEveryMovingFrame)
{
    At(0);
    sequencer.StartRecording(true);
    for (u32 t = 1; t <= 3; ++t)
    {
        At(t * 16);
        MouseDeltaX = i32(t);
        sequencer.Update();
    }
    // A frame without motion or a button change adds nothing even with record motion set, so the
    // list stays at three. The end event is not there yet, as recording is still on.
    MouseDeltaX = 0;
    At(64);
    sequencer.Update();
    ASSERT_EQ(sequencer.m_Events.size(), 3u);
    EXPECT_EQ(sequencer.m_Events[2], (SequenceEvent{kSequenceMouse, 0, 3, 0, 48}));
}

struct PlayCase
{
    const char* label;
    std::vector<SequenceEvent> events;
    std::string tail; // bytes after the events
    u32 playedEvents; // events in the list after loading
    i32 cursorX;
    bool keyA;
};

class SequencePlayTest : public SequencerTest, public ::testing::WithParamInterface<PlayCase>
{
};

TEST_P(SequencePlayTest, PlaysAFileToItsEnd)
{
    const PlayCase& c = GetParam();
    WriteSequence("s.seq", Bytes(c.events) + c.tail);
    CursorX = 600;
    CursorY = 10;
    // Elapsed time has to be an unsigned difference: 0xFFFFFFF0 + 20 wraps to 4, yet 4 -
    // 0xFFFFFFF0 is still 20.
    At(0xFFFFFFF0u); // the clock wraps during playback
    sequencer.Play("s.seq");
    ASSERT_EQ(sequencer.m_Playing, 1);
    EXPECT_EQ(sequencer.m_Events.size(), c.playedEvents);
    EXPECT_EQ(sequencer.m_Events.back().type, kSequenceEnd);
    // The limit of eight steps, up to 70 ms, turns a playback that never ends into a failure
    // instead of a hang.
    for (u32 step = 0; step < 8 && sequencer.m_Playing; ++step)
    {
        At(0xFFFFFFF0u + step * 10);
        sequencer.Update();
    }
    EXPECT_EQ(sequencer.m_Playing, 0);
    EXPECT_EQ(CursorX, c.cursorX);
    EXPECT_EQ(IsDown(kKeyA), c.keyA);
}

// The cursor starts at 600, so 100 to the right would be 700 and is held at 639, while -7 gives
// 593. Skipped events still count in the loaded list, which is why the last case expects four;
// events behind the first end are not loaded at all.
INSTANTIATE_TEST_SUITE_P(
    Files, SequencePlayTest,
    ::testing::Values(
        PlayCase{"OnlyTheEnd", {{}}, "", 1, 600, false},
        PlayCase{"EndAddedWhenTheFileEndsFirst", {{kSequenceKey, u8(kKeyA), 1, 0, 5}}, "", 2, 600, true},
        PlayCase{"ShortLastEventCountsAsTheEnd",
                 {{kSequenceKey, u8(kKeyA), 1, 0, 5}},
                 "\x01\x02\x03",
                 2,
                 600,
                 true},
        PlayCase{"NothingAfterTheFirstEnd",
                 {{kSequenceKey, u8(kKeyA), 1, 0, 5}, {}, {kSequenceMouse, 0, 9, 0, 6}},
                 "",
                 2,
                 600,
                 true},
        PlayCase{"CursorKeptInsideTheBounds", {{kSequenceMouse, 0, 100, 0, 10}, {}}, "", 2, 639, false},
        PlayCase{"CodesBeyondTheKeysAndUnknownTypesSkipped",
                 {{kSequenceKey, 200, 1, 0, 0}, {9, 0, 50, 50, 0}, {kSequenceMouse, 0, -7, 0, 30}, {}},
                 "",
                 4,
                 593,
                 false}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.label); });

TEST_F(SequencerTest, UnusedBytesAreWrittenZeroAndIgnoredOnReading)
{
    SequenceEvent e{kSequenceMouse, 0x0B, -2, 0x01020304, 0xA0B0C0D0};
    u8 b[kSequenceEventSize];
    EncodeSequenceEvent(e, b);
    // The layout is type, code, two unused bytes, then both deltas and the time as little-endian
    // 32-bit values: -2 becomes FE FF FF FF.
    const u8 expected[kSequenceEventSize] = {2, 0x0B, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,
                                             4, 3,    2, 1, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(std::memcmp(b, expected, sizeof b), 0);
    b[2] = 0x55;
    b[3] = 0xAA;
    EXPECT_EQ(DecodeSequenceEvent(b), e);
}

TEST_F(SequencerTest, AFileThatCannotBeCreatedKeepsTheRecordingGoing)
{
    At(0);
    sequencer.StartRecording(false);
    At(5);
    Key(kKeyA, true);
    sequencer.Update();
    // The folder "missing" is never made, so opening the file fails.
    const std::string blocked = (folder / "missing" / "x.seq").string();
    sequencer.StopRecording(blocked.c_str());
    EXPECT_EQ(sequencer.m_Recording, 1);
    At(9);
    Key(kKeyA, false);
    sequencer.Update();
    const std::string path = (data / "later.seq").string();
    sequencer.StopRecording(path.c_str());
    EXPECT_EQ(sequencer.m_Recording, 0);
    // Only up to the first end event, the one of the failed save.
    EXPECT_EQ(ReadBack("later.seq"), Bytes({{kSequenceKey, u8(kKeyA), 1, 0, 5}, {}}));
}

TEST_F(SequencerTest, EchoReplaysMouseEventsAfterTheDelay)
{
    CursorX = 200;
    CursorY = 100;
    At(1000);
    // An event recorded at 1010 is 10 ms into the echo and falls due at 1000 + 500 + 10 = 1510,
    // which is why the steps at 1509 and 1510 differ.
    sequencer.StartEcho(true, 500, false);
    At(1010);
    MouseDeltaX = 10;
    MouseDeltaY = 4;
    Key(kKeyA, true);
    sequencer.Update();
    // Until the delay has passed the cursor stays where the echo last put it.
    MouseDeltaX = MouseDeltaY = 0;
    CursorX = 260; // the pump moved the live cursor meanwhile
    At(1509);
    sequencer.Update();
    EXPECT_EQ(CursorX, 200);
    EXPECT_EQ(CursorY, 100);
    At(1510);
    sequencer.Update();
    EXPECT_EQ(CursorX, 210);
    EXPECT_EQ(CursorY, 104);
    EXPECT_EQ(MouseDeltaX, 10);
    // The key event was recorded and dropped, never replayed.
    Key(kKeyA, false);
    // Replay wrote 10 into MouseDeltaX; left there, it would be recorded as new motion in the next
    // frame.
    MouseDeltaX = MouseDeltaY = 0; // the pump's reading of the next frame
    At(1600);
    sequencer.Update();
    EXPECT_FALSE(IsDown(kKeyA));
    EXPECT_EQ(sequencer.m_Events.size(), 1u); // the release, waiting its turn
    EXPECT_EQ(sequencer.m_Playing, 1);
    EXPECT_EQ(sequencer.m_Recording, 1);

    // Starting again while echoing is ignored; Stop ends it.
    sequencer.StartEcho(true, 100, true);
    EXPECT_EQ(sequencer.m_EchoDelay, 500u);
    sequencer.Stop();
    EXPECT_EQ(sequencer.m_Playing + sequencer.m_Recording, 0);
}

// The replayed position is the echo's own, counted from the cursor at the start: 50 + 3 = 53, not
// 70 + 3. The live cursor shows only between events.
TEST_F(SequencerTest, EchoKeepingTheLiveCursorLeavesItBetweenEvents)
{
    CursorX = 50;
    At(0);
    sequencer.StartEcho(true, 100, true);
    At(10);
    MouseDeltaX = 3;
    sequencer.Update();
    CursorX = 70;
    MouseDeltaX = 0;
    At(50);
    sequencer.Update();
    EXPECT_EQ(CursorX, 70);
    At(110);
    sequencer.Update();
    EXPECT_EQ(CursorX, 53);
}

// Play ends a running recording even when its file cannot be found.
TEST_F(SequencerTest, PlayWithoutAFileChangesOnlyTheStartState)
{
    sequencer.StartRecording(false);
    sequencer.Play("absent.seq");
    EXPECT_EQ(sequencer.m_Recording, 0);
    EXPECT_EQ(sequencer.m_Playing, 0);
    sequencer.Play(nullptr);
    EXPECT_EQ(sequencer.m_Playing, 0);
    CSequencer orphan;
    // The file is present this time, so the file manager that orphan was never given is what stops
    // playback.
    WriteSequence("s.seq", Bytes({{}}));
    orphan.Play("s.seq");
    EXPECT_EQ(orphan.m_Playing, 0);
}
