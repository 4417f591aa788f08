#pragma once
// The waveOut calls the video player makes: one output of 16-bit PCM (one or
// two channels) on the wave mapper, fed with headers that play in the order
// they were written and come back, one WOM_DONE each, in that order.
//
// An output is a voice of the current sound system's device 0 (the host's
// mixer: SDL's device, silent without one; or the null device of a test,
// whose Advance plays the headers). The voice plays a ring that the output
// keeps filled from the queued headers after every mix; a header is done
// once its last byte has passed the voice's cursor. The callback runs on the
// output's own thread, outside the mixer's lock, never on the caller's.
//
// Tests script failures and read what was played, the volume, the rate and
// the pause through host/WaveOut.null.h.
#include "host/DirectSound.h"
#include "host/Mmio.h"
#include "host/Threads.h"
#include "host/Win32Types.h"

#include <cstdint>

using MMRESULT = UINT;

constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMSYSERR_HANDLEBUSY = 12;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;

constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEHDR
{
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    std::uintptr_t dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    std::uintptr_t reserved;
};

class CWaveOutDevice;
using HWAVEOUT = CWaveOutDevice*;
// (output, message, instance data, first parameter (the header for
// WOM_DONE), second parameter).
using WaveOutProc = void (*)(HWAVEOUT device, UINT message, std::uintptr_t instance, std::uintptr_t param1,
                             std::uintptr_t param2);

// WAVE_MAPPER or device 0; PCM, 16 bits, 1 or 2 channels, a block align and
// byte rate that agree, 100 to 100000 samples a second (else
// WAVERR_BADFORMAT); CALLBACK_FUNCTION with a callback, or no callback at
// all. WOM_OPEN goes to the callback before the call returns.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, std::uintptr_t callback,
                     std::uintptr_t instance, DWORD flags);
// WAVERR_STILLPLAYING while headers are queued; MMSYSERR_HANDLEBUSY from
// inside one of the output's own callbacks (nothing is closed). Else the
// WOM_DONE of every header that finished goes out first, then WOM_CLOSE, the
// output's last message, and the output is gone. From the moment a close
// goes on, the output is no longer open to other calls (a second close is
// MMSYSERR_INVALHANDLE); the calls that began before it (any thread's) end
// first: every call holds its output for its whole length, and a write among
// them that reaches the queue once the close has gone on is refused with
// MMSYSERR_INVALHANDLE (its header is not queued). From inside a callback of
// another output whose thread waits for this output's own (its callback
// resetting or closing the caller's output): MMSYSERR_HANDLEBUSY, nothing
// closed, since the close would wait for ever.
MMRESULT waveOutClose(HWAVEOUT device);
// `size` must be sizeof(WAVEHDR); the data must be given.
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// WAVERR_STILLPLAYING for a header still queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// Queues a prepared header (WAVERR_UNPREPARED otherwise); a length that is
// not a whole number of blocks plays its whole blocks.
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
// Stops the output: every queued header is done (WOM_DONE each, in order),
// the ring falls silent, and the next header plays from the start. A pause
// stays. The WOM_DONE messages have gone out when it returns, but for a reset
// from inside a callback of another output whose thread waits for this
// output's own: they follow on the output's thread once the caller's
// callback has returned.
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
// The left level in the low word, the right one in the high word, 0 to
// 0xFFFF each (linear).
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
// 16.16 fixed point: 0x00010000 is the format's own rate.
MMRESULT waveOutSetPlaybackRate(HWAVEOUT device, DWORD rate);
