#pragma once
// The waveOut outputs of tests: scripted answers per call, and what each
// output has played (the header bytes in the order their last byte passed
// the cursor, silence left out), its volume, rate and pause. The headers play
// as the test advances the null sound device (host/DirectSound.null.h).
#include "host/WaveOut.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

enum class EWaveOutCall
{
    Open,
    Close,
    PrepareHeader,
    UnprepareHeader,
    Write,
    Reset,
    Pause,
    Restart,
    SetVolume,
    SetPlaybackRate,
};

struct CWaveOutRecord
{
    std::vector<u8> played;
    DWORD volume = 0xFFFFFFFFu;
    DWORD rate = 0x00010000;
    bool paused = false;
    u32 written = 0; // headers written
    u32 done = 0;    // WOM_DONE sent
    u32 resets = 0;
};

class CWaveOutHooks
{
public:
    // Each call's scripted answers, one per call, before the call does
    // anything.
    std::map<EWaveOutCall, std::deque<MMRESULT>> faults;
    // When set (before the calls it watches begin), runs on the calling
    // thread as each call begins, before its scripted answer is taken: a
    // test holds a call there until another thread has reached a state.
    std::function<void(EWaveOutCall)> onCall;
    // When set (likewise), runs on a calling thread that is about to wait for
    // the output's own thread: a close or a reset waiting for the WOM_DONE
    // messages still to go out.
    std::function<void(EWaveOutCall)> onWait;
    MMRESULT Fault(EWaveOutCall call);

    // The last output opened while the hooks were installed (null: none).
    HWAVEOUT lastOpened = nullptr;
    u32 opened = 0, closed = 0;

private:
    std::mutex m_Lock;
};

// Installs `hooks` (null: none, the program's case); returns the previous.
CWaveOutHooks* SetWaveOutHooks(CWaveOutHooks* hooks);

// What `device` has done so far; false for an output that is not open. The
// played bytes are kept only while hooks are installed.
bool WaveOutInspect(HWAVEOUT device, CWaveOutRecord* out);

class CScopedWaveOutHooks
{
public:
    CScopedWaveOutHooks() : m_Previous(SetWaveOutHooks(&hooks)) {}
    ~CScopedWaveOutHooks() { SetWaveOutHooks(m_Previous); }
    CScopedWaveOutHooks(const CScopedWaveOutHooks&) = delete;
    CScopedWaveOutHooks& operator=(const CScopedWaveOutHooks&) = delete;
    CWaveOutHooks hooks;

private:
    CWaveOutHooks* m_Previous;
};
