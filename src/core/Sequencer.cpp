/*
 * Turns polled input into a list of timed events and writes such events back into the same input
 * globals. Two flags, recording and playing, select the mode, and Update runs the matching steps
 * once per frame. Recording comes first, so an echo captures the live motion before it overwrites
 * it. Files hold the same events in a fixed 16-byte form.
 */
#include "core/Sequencer.h"

#include "files/FileManager.h"
#include "host/Paths.h"
#include "host/System.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Lowest byte first whatever the host's byte order: 0x01020304 is written as 04 03 02 01.
void PutU32(u8* out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<u8>(value >> (8 * i));
}

u32 GetU32(const u8* in)
{
    // Each byte is widened to u32 before shifting, so a top byte of 0x80 or more does not run into
    // the sign bit of an int.
    return u32(in[0]) | u32(in[1]) << 8 | u32(in[2]) << 16 | u32(in[3]) << 24;
}

bool KeyDown(u32 keyCode)
{
    return KeyState[KeyCodeToNative[keyCode] & 0xFF] != 0;
}

// An upside-down range collapses to low, because std::clamp needs low <= high: limits 0 and -1
// give 0.
i32 Clamp(i64 value, i32 low, i32 high)
{
    if (high < low)
        high = low;
    return static_cast<i32>(std::clamp<i64>(value, low, high));
}
} // namespace

void EncodeSequenceEvent(const SequenceEvent& event, u8 (&bytes)[kSequenceEventSize])
{
    bytes[0] = event.type;
    bytes[1] = event.code;
    bytes[2] = 0;
    bytes[3] = 0;
    PutU32(bytes + 4, static_cast<u32>(event.a));
    PutU32(bytes + 8, static_cast<u32>(event.b));
    PutU32(bytes + 12, event.time);
}

SequenceEvent DecodeSequenceEvent(const u8 (&bytes)[kSequenceEventSize])
{
    SequenceEvent event;
    event.type = bytes[0];
    event.code = bytes[1];
    event.a = static_cast<i32>(GetU32(bytes + 4));
    event.b = static_cast<i32>(GetU32(bytes + 8));
    event.time = GetU32(bytes + 12);
    return event;
}

// Takes the current input as the baseline, so a key or button already held yields no event until
// it changes. Clearing the list drops the events of the previous mode.
void CSequencer::Snapshot(bool recordMotion)
{
    for (u32 k = 0; k < kKeyCodeCount; ++k)
        m_KeyStates[k] = KeyDown(k) ? 1 : 0;
    m_Position[0] = m_EchoPosition[0] = CursorX;
    m_Position[1] = m_EchoPosition[1] = CursorY;
    m_Buttons = MouseButtons;
    m_RecordMotion = recordMotion ? 1 : 0;
    m_Events.clear();
    m_StartTime = timeGetTime();
}

void CSequencer::StartRecording(bool recordMotion)
{
    if (m_Recording)
        return;
    Snapshot(recordMotion);
    m_Recording = 1;
    m_Playing = 0;
}

void CSequencer::StartEcho(bool recordMotion, u32 delayMs, bool keepLiveCursor)
{
    if (m_Recording && m_Playing)
        return;
    Snapshot(recordMotion);
    m_Recording = 1;
    m_Playing = 1;
    m_KeepLiveCursor = keepLiveCursor ? 1 : 0;
    m_PlayIndex = 0;
    m_EchoDelay = delayMs;
}

void CSequencer::Play(const char* fileName)
{
    if (m_Playing)
        return;
    // Recording ends before the file is tried, so a name that does not open leaves the sequencer
    // idle with its old events still in the list.
    m_Recording = 0;
    m_PlayIndex = 0;
    m_Position[0] = CursorX;
    m_Position[1] = CursorY;
    u32 handle = 0;
    if (!fileName || !m_Files || !m_Files->Open(&handle, fileName, "rb"))
        return;
    m_Events.clear();
    for (;;)
    {
        u8 bytes[kSequenceEventSize];
        // A partial event at the end of the file is dropped and an end event put in its place. Its
        // time is 0, so it is due as soon as playback reaches it.
        if (m_Files->Read(handle, bytes, kSequenceEventSize) != kSequenceEventSize)
        {
            m_Events.push_back(SequenceEvent{});
            break;
        }
        m_Events.push_back(DecodeSequenceEvent(bytes));
        if (m_Events.back().type == kSequenceEnd)
            break;
    }
    m_Files->Close(handle);
    // Started after loading, so the time spent reading the file does not count against the first
    // events.
    m_StartTime = timeGetTime();
    m_Playing = 1;
}

void CSequencer::StopRecording(const char* fileName)
{
    if (m_Recording)
    {
        m_Events.push_back(SequenceEvent{});
        if (fileName)
        {
            std::FILE* file = HostOpenPath(fileName, "wb");
            if (!file)
                return;
            for (const SequenceEvent& event : m_Events)
            {
                u8 bytes[kSequenceEventSize];
                EncodeSequenceEvent(event, bytes);
                std::fwrite(bytes, 1, sizeof bytes, file);
                if (event.type == kSequenceEnd)
                    break;
            }
            std::fclose(file);
        }
        m_Recording = 0;
    }
    m_Playing = 0;
}

void CSequencer::Stop()
{
    m_Recording = 0;
    m_Playing = 0;
}

void CSequencer::Update()
{
    if (m_Recording)
        RecordStep();
    if (!m_Playing)
        return;
    if (m_Recording)
        EchoStep();
    else
        PlayStep();
}

// Stores changes between two steps, not states; a key pressed and released between two calls
// leaves no event.
void CSequencer::RecordStep()
{
    for (u32 k = 0; k < kKeyCodeCount; ++k)
    {
        const u8 state = KeyDown(k) ? 1 : 0;
        if (state == m_KeyStates[k])
            continue;
        m_KeyStates[k] = state;
        m_Events.push_back(
            SequenceEvent{kSequenceKey, static_cast<u8>(k), state, 0, timeGetTime() - m_StartTime});
    }
    // With motion recording off, movement alone makes no event, but a button change still stores
    // that step's motion with it.
    bool changed = m_RecordMotion && (MouseDeltaX != 0 || MouseDeltaY != 0);
    m_Position[0] = MouseDeltaX;
    m_Position[1] = MouseDeltaY;
    if (MouseButtons != m_Buttons)
        changed = true;
    m_Buttons = MouseButtons;
    if (changed)
        m_Events.push_back(SequenceEvent{kSequenceMouse, static_cast<u8>(m_Buttons & 0xFF), MouseDeltaX,
                                         MouseDeltaY, timeGetTime() - m_StartTime});
}

void CSequencer::PlayStep()
{
    while (m_PlayIndex < m_Events.size())
    {
        const SequenceEvent& event = m_Events[m_PlayIndex];
        // The index stays put, so the same event is tested again next frame; a late frame catches
        // up by running every due event in one call.
        if (timeGetTime() - m_StartTime < event.time)
            return;
        switch (event.type)
        {
        case kSequenceEnd:
            m_Playing = 0;
            return;
        case kSequenceKey:
            // The code comes from a file byte and can reach 255, so it is checked before it
            // indexes the key table.
            if (event.code < kKeyCodeCount)
                KeyState[KeyCodeToNative[event.code] & 0xFF] = event.a != 0 ? 1 : 0;
            break;
        case kSequenceMouse:
            ApplyMouseEvent(event, m_Position);
            break;
        default: // a type of no known meaning is passed over
            break;
        }
        ++m_PlayIndex;
    }
    // Only a list without its end event gets here (never one read by Play).
    m_Playing = 0;
}

void CSequencer::EchoStep()
{
    if (!m_KeepLiveCursor)
    {
        // Puts the cursor back where the echo left it, hiding the live motion until a delayed
        // event is due.
        CursorX = m_EchoPosition[0];
        CursorY = m_EchoPosition[1];
        MouseDeltaX = 0;
        MouseDeltaY = 0;
    }
    // The replayed motion moves the cursor the echo last wrote, so that the
    // delayed cursor follows the recorded path (the recording step keeps the
    // live motion in m_Position, which is no cursor position).
    std::size_t done = 0;
    // With a delay of 200, an event stamped 50 is replayed once 250 ms have passed. Events are in
    // time order, so the first one not due ends the scan.
    while (done < m_Events.size() && timeGetTime() - m_StartTime >= m_EchoDelay + m_Events[done].time)
    {
        // Key events are consumed without effect here; only the mouse is delayed.
        if (m_Events[done].type == kSequenceMouse)
            ApplyMouseEvent(m_Events[done], m_EchoPosition);
        ++done;
    }
    // Dropping replayed events keeps a long-running echo from growing its list without end.
    m_Events.erase(m_Events.begin(), m_Events.begin() + static_cast<std::ptrdiff_t>(done));
}

void CSequencer::ApplyMouseEvent(const SequenceEvent& event, i32 (&position)[2])
{
    MouseButtons = event.code;
    // The sum is made in 64 bits, so a huge motion from a file cannot overflow before it is
    // clamped. With a right bound of 639, 630 plus 20 gives 639.
    position[0] = Clamp(i64(position[0]) + event.a, CursorBounds.left, CursorBounds.right);
    position[1] = Clamp(i64(position[1]) + event.b, CursorBounds.top, CursorBounds.bottom);
    CursorX = position[0];
    CursorY = position[1];
    MouseDeltaX = event.a;
    MouseDeltaY = event.b;
}
