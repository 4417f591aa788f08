#pragma once
// The input sequence recorder and player. It records the player's keyboard
// and mouse input as time-stamped events and plays such a list back by
// writing the input state that the rest of the program reads (the key
// states, the mouse motion and buttons and the cursor of the message pump,
// platform/Input.h). The core owns one, updated every frame (developer keys
// record, save and play; scripts play sequence files); the panorama owns a
// second one for its mouse-delay effect, in echo mode: it records the mouse
// and replays the motion after a delay.
//
// Modes: idle (recording 0, playing 0), recording (1, 0), playback of a
// loaded sequence (0, 1: ends by itself at the end event) and echo (1, 1).
// All times are timeGetTime milliseconds; every difference of times is
// taken unsigned, so the clock may wrap. Main thread only.
#include "host/Types.h"

#include <vector>

class CFileManager;

// Event types.
constexpr u8 kSequenceEnd = 0;
constexpr u8 kSequenceKey = 1;
constexpr u8 kSequenceMouse = 2;

// One event; in a sequence file 16 bytes, little-endian: type (u8), code
// (u8), two bytes written 0 and ignored on reading, a (i32), b (i32),
// time (u32, ms from the start of the recording). A file is a series of
// events ending with the first end event.
struct SequenceEvent
{
    u8 type = kSequenceEnd;
    // Key: the engine key code (0 to 123). Mouse: the low byte of
    // MouseButtons.
    u8 code = 0;
    // Key: the new state (1 down, 0 up). Mouse: the horizontal motion.
    i32 a = 0;
    // Key: 0. Mouse: the vertical motion.
    i32 b = 0;
    u32 time = 0;

    bool operator==(const SequenceEvent&) const = default;
};

constexpr u32 kSequenceEventSize = 16;

void EncodeSequenceEvent(const SequenceEvent& event, u8 (&bytes)[kSequenceEventSize]);
SequenceEvent DecodeSequenceEvent(const u8 (&bytes)[kSequenceEventSize]);

class CSequencer
{
public:
    // Sequence files are played from the file manager given (the core's);
    // without one, nothing plays. Recordings are saved to plain host paths.
    explicit CSequencer(CFileManager* files = nullptr) : m_Files(files) {}
    virtual ~CSequencer() = default;

    CSequencer(const CSequencer&) = delete;
    CSequencer& operator=(const CSequencer&) = delete;

    // Ignored while recording. Otherwise takes the snapshot of the input
    // state and starts recording (playing stops).
    void StartRecording(bool recordMotion);
    // Ends a recording and saves it, when a name is given, up to its first
    // end event. A file that cannot be created keeps the recording running
    // (with the end event already in the list). Playing stops in any case.
    void StopRecording(const char* fileName);
    // Ignored while playing. Otherwise stops recording and plays the file:
    // its events up to and including its first end event, an end event
    // added when the file ends first. A file that does not open plays
    // nothing.
    void Play(const char* fileName);
    // Ignored while both recording and playing. Otherwise takes the snapshot
    // and records while replaying the mouse events delayMs later.
    void StartEcho(bool recordMotion, u32 delayMs, bool keepLiveCursor);
    // Back to idle, nothing saved.
    void Stop();
    // One step, once per frame: the recording step, then playback or echo.
    void Update();

    u8 m_Playing = 0;
    u8 m_Recording = 0;
    u8 m_RecordMotion = 0;
    u8 m_KeepLiveCursor = 0;
    // By engine key code: 1 while down at the last recording step.
    u8 m_KeyStates[124] = {};
    u32 m_StartTime = 0;
    // Playback: the cursor being built. Recording: the last step's motion.
    i32 m_Position[2] = {};
    // Echo: the cursor last written by a replayed event.
    i32 m_EchoPosition[2] = {};
    u32 m_Buttons = 0;
    u32 m_PlayIndex = 0;
    u32 m_EchoDelay = 0;
    std::vector<SequenceEvent> m_Events;

private:
    void Snapshot(bool recordMotion);
    void RecordStep();
    void PlayStep();
    void EchoStep();
    // Moves `position` by the event's motion inside the cursor bounds and
    // writes buttons, cursor and motion.
    static void ApplyMouseEvent(const SequenceEvent& event, i32 (&position)[2]);

    CFileManager* m_Files;
};
