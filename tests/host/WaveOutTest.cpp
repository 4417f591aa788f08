#include "common/ThreadState.h"
#include "host/DirectSound.null.h"
#include "host/WaveOut.h"
#include "host/WaveOut.null.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
WAVEFORMATEX Pcm16(WORD channels, DWORD rate)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = WORD(2 * channels);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = 16;
    return f;
}

// What the callback saw, from the output's own thread.
struct Messages
{
    std::mutex lock;
    std::vector<UINT> messages;
    std::vector<WAVEHDR*> done;
    std::thread::id thread;

    static void Proc(HWAVEOUT, UINT message, std::uintptr_t instance, std::uintptr_t param1, std::uintptr_t)
    {
        auto* self = reinterpret_cast<Messages*>(instance);
        std::lock_guard guard(self->lock);
        self->messages.push_back(message);
        if (message == WOM_DONE)
        {
            self->done.push_back(reinterpret_cast<WAVEHDR*>(param1));
            self->thread = std::this_thread::get_id();
        }
    }
    std::size_t DoneCount()
    {
        std::lock_guard guard(lock);
        return done.size();
    }
};

bool WaitUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class WaveOutTest : public ::testing::Test
{
protected:
    MMRESULT Open(const WAVEFORMATEX& format)
    {
        return waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<std::uintptr_t>(&Messages::Proc),
                           reinterpret_cast<std::uintptr_t>(&messages), CALLBACK_FUNCTION);
    }
    void TearDown() override
    {
        if (device)
        {
            waveOutReset(device);
            for (auto& h : headers)
                waveOutUnprepareHeader(device, &h, sizeof(WAVEHDR));
            EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        }
    }
    // `count` headers of `bytes` each, byte i of header k being k * 31 + i.
    void Prepare(int count, u32 bytes)
    {
        data.assign(std::size_t(count), std::vector<u8>(bytes));
        headers.assign(std::size_t(count), WAVEHDR{});
        for (int k = 0; k < count; ++k)
        {
            for (u32 i = 0; i < bytes; ++i)
                data[k][i] = u8(k * 31 + i);
            headers[k].lpData = reinterpret_cast<char*>(data[k].data());
            headers[k].dwBufferLength = bytes;
            ASSERT_EQ(waveOutPrepareHeader(device, &headers[k], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    }
    CWaveOutRecord Record()
    {
        CWaveOutRecord r;
        EXPECT_TRUE(WaveOutInspect(device, &r));
        return r;
    }

    CScopedNullSound sound;
    CScopedWaveOutHooks hooks;
    Messages messages;
    HWAVEOUT device = nullptr;
    std::vector<std::vector<u8>> data;
    std::vector<WAVEHDR> headers;
};

TEST_F(WaveOutTest, HeadersPlayInOrderAsTheDeviceAdvancesAndComeBackInOrder)
{
    ASSERT_EQ(Open(Pcm16(1, 22050)), MMSYSERR_NOERROR);
    Prepare(3, 400);
    for (auto& h : headers)
        ASSERT_EQ(waveOutWrite(device, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_NE(headers[0].dwFlags & WHDR_INQUEUE, 0u);
    // 22050 frames a second: 44.1 bytes a millisecond; the first header's
    // 400 bytes take 9.1 ms, all 1200 bytes 27.2 ms. After 5 ms none is done
    // (after 10 the first was, and its WOM_DONE raced the check).
    sound.system.Default().Advance(5);
    EXPECT_EQ(messages.DoneCount(), 0u);
    sound.system.Default().Advance(35);
    ASSERT_TRUE(WaitUntil([&] { return messages.DoneCount() == 3; }));
    EXPECT_EQ(messages.done, (std::vector<WAVEHDR*>{&headers[0], &headers[1], &headers[2]}));
    EXPECT_NE(messages.thread, std::this_thread::get_id());
    EXPECT_EQ(messages.messages.front(), WOM_OPEN);
    for (auto& h : headers)
        EXPECT_EQ(h.dwFlags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_DONE | WHDR_PREPARED);

    const CWaveOutRecord r = Record();
    std::vector<u8> expected;
    for (auto& d : data)
        expected.insert(expected.end(), d.begin(), d.end());
    EXPECT_EQ(r.played, expected);
    EXPECT_EQ(r.written, 3u);
    EXPECT_EQ(r.done, 3u);
    // The mix carries the sound: the first samples reach the device.
    bool heard = false;
    for (i16 s : sound.system.Default().output)
        heard = heard || s != 0;
    EXPECT_TRUE(heard);
}

TEST_F(WaveOutTest, PauseHoldsTheCursorAndResetReturnsEveryQueuedHeader)
{
    ASSERT_EQ(Open(Pcm16(2, 11025)), MMSYSERR_NOERROR);
    Prepare(4, 4000);
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    for (auto& h : headers)
        ASSERT_EQ(waveOutWrite(device, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    sound.system.Default().Advance(200);
    EXPECT_TRUE(Record().played.empty());
    EXPECT_TRUE(Record().paused);
    // Still queued: neither unprepared nor closed.
    EXPECT_EQ(waveOutUnprepareHeader(device, &headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);

    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    // 44100 bytes a second: 4000 bytes take about 91 ms.
    sound.system.Default().Advance(100);
    ASSERT_TRUE(WaitUntil([&] { return messages.DoneCount() == 1; }));
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    // The reset returns before its WOM_DONE have all gone out.
    EXPECT_EQ(messages.DoneCount(), 4u);
    EXPECT_EQ(messages.done.back(), &headers[3]);
    const CWaveOutRecord r = Record();
    EXPECT_EQ(r.resets, 1u);
    // What had passed the cursor before the reset, in order.
    ASSERT_GE(r.played.size(), 4000u);
    EXPECT_TRUE(std::equal(data[0].begin(), data[0].end(), r.played.begin()));
    EXPECT_EQ(waveOutUnprepareHeader(device, &headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, VolumeRateAndTheirEffectOnTheVoice)
{
    ASSERT_EQ(Open(Pcm16(1, 22050)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutSetVolume(device, 0x7FEE7FEE), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutSetPlaybackRate(device, 0x00018000), MMSYSERR_NOERROR);
    CWaveOutRecord r = Record();
    EXPECT_EQ(r.volume, 0x7FEE7FEEu);
    EXPECT_EQ(r.rate, 0x00018000u);
    EXPECT_EQ(waveOutSetPlaybackRate(device, 0), MMSYSERR_INVALPARAM);

    // At 1.5 times the rate 400 bytes (200 frames at 33075 a second) take
    // about 6 ms, not 9.
    Prepare(1, 400);
    ASSERT_EQ(waveOutWrite(device, &headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    sound.system.Default().Advance(7);
    EXPECT_TRUE(WaitUntil([&] { return messages.DoneCount() == 1; }));
}

struct FormatCase
{
    const char* name;
    WORD tag, channels, bits;
    DWORD rate;
    MMRESULT expected;
};

class WaveOutFormatTest : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(WaveOutFormatTest, OpenChecksTheFormat)
{
    CScopedNullSound sound;
    const FormatCase& c = GetParam();
    WAVEFORMATEX f = Pcm16(c.channels, c.rate);
    f.wFormatTag = c.tag;
    f.wBitsPerSample = c.bits;
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, 0), c.expected);
    EXPECT_EQ(device != nullptr, c.expected == MMSYSERR_NOERROR);
    if (device)
    {
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WaveOutFormatTest,
    ::testing::Values(FormatCase{"Mono", 1, 1, 16, 22050, MMSYSERR_NOERROR},
                      FormatCase{"Stereo", 1, 2, 16, 44100, MMSYSERR_NOERROR},
                      FormatCase{"EightBits", 1, 1, 8, 22050, WAVERR_BADFORMAT},
                      FormatCase{"ThreeChannels", 1, 3, 16, 22050, WAVERR_BADFORMAT},
                      FormatCase{"NotPcm", 3, 2, 16, 22050, WAVERR_BADFORMAT},
                      FormatCase{"NoRate", 1, 2, 16, 0, WAVERR_BADFORMAT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveOutTest, ScriptedFailuresAndRefusedCalls)
{
    hooks.hooks.faults[EWaveOutCall::Open] = {MMSYSERR_ALLOCATED};
    EXPECT_EQ(Open(Pcm16(1, 22050)), MMSYSERR_ALLOCATED);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(Open(Pcm16(1, 22050)), MMSYSERR_NOERROR);
    EXPECT_EQ(hooks.hooks.lastOpened, device);

    WAVEHDR header{};
    std::vector<u8> bytes(64);
    EXPECT_EQ(waveOutPrepareHeader(device, &header, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM); // no data
    header.lpData = reinterpret_cast<char*>(bytes.data());
    header.dwBufferLength = 64;
    EXPECT_EQ(waveOutPrepareHeader(device, &header, 32), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutWrite(device, &header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    hooks.hooks.faults[EWaveOutCall::Write] = {MMSYSERR_ERROR};
    EXPECT_EQ(waveOutWrite(device, &header, sizeof(WAVEHDR)), MMSYSERR_ERROR);
    EXPECT_EQ(Record().written, 0u);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);

    HWAVEOUT other = nullptr;
    const WAVEFORMATEX f = Pcm16(1, 22050);
    EXPECT_EQ(waveOutOpen(&other, 3, &f, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&other, WAVE_MAPPER, &f, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALFLAG);
    EXPECT_EQ(waveOutPause(reinterpret_cast<HWAVEOUT>(&header)), MMSYSERR_INVALHANDLE);
}
// A callback that may hold the output's thread in its first WOM_DONE until
// the test lets it go, and may try to close the output from inside a
// message.
struct HeldCallback
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<UINT> messages;
    bool holdFirstDone = false, held = false, release = false;
    UINT closeOn = 0; // the message whose callback calls waveOutClose
    bool closeTried = false;
    MMRESULT closeResult = ~0u;

    static void Proc(HWAVEOUT device, UINT message, std::uintptr_t instance, std::uintptr_t, std::uintptr_t)
    {
        auto* self = reinterpret_cast<HeldCallback*>(instance);
        if (message == self->closeOn)
        {
            const MMRESULT result = waveOutClose(device);
            std::lock_guard guard(self->lock);
            self->closeTried = true;
            self->closeResult = result;
        }
        std::unique_lock guard(self->lock);
        self->messages.push_back(message);
        if (message == WOM_CLOSE)
            self->release = true; // a close that waits for nothing lets the held message go
        self->changed.notify_all();
        if (message == WOM_DONE && self->holdFirstDone && !self->held)
        {
            self->held = true;
            self->changed.notify_all();
            self->changed.wait_for(guard, std::chrono::seconds(20), [&] { return self->release; });
        }
    }
    void Release()
    {
        std::lock_guard guard(lock);
        release = true;
        changed.notify_all();
    }
    bool WaitFor(const std::function<bool()>& state)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), state);
    }
};

class WaveOutHeldTest : public WaveOutTest
{
protected:
    MMRESULT OpenHeld(const WAVEFORMATEX& format)
    {
        return waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<std::uintptr_t>(&HeldCallback::Proc),
                           reinterpret_cast<std::uintptr_t>(&held), CALLBACK_FUNCTION);
    }
    void Close()
    {
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        device = nullptr;
    }
    // Two headers pass the cursor (18 ms): the output's thread is held in
    // the first one's WOM_DONE, the second one's waits behind it.
    void HoldTwoFinishedHeaders()
    {
        held.holdFirstDone = true;
        ASSERT_EQ(OpenHeld(Pcm16(1, 22050)), MMSYSERR_NOERROR);
        Prepare(2, 400);
        for (auto& h : headers)
            ASSERT_EQ(waveOutWrite(device, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        sound.system.Default().Advance(40);
        ASSERT_TRUE(held.WaitFor([&] { return held.held; }));
        for (auto& h : headers)
            EXPECT_EQ(h.dwFlags & WHDR_INQUEUE, 0u);
    }
    HeldCallback held;
};

TEST_F(WaveOutHeldTest, CloseWaitsForTheDoneMessagesStillToGoOutSoThatCloseComesLast)
{
    hooks.hooks.onWait = [&](EWaveOutCall) { held.Release(); };
    ASSERT_NO_FATAL_FAILURE(HoldTwoFinishedHeaders());
    Close();
    std::lock_guard guard(held.lock);
    EXPECT_EQ(held.messages, (std::vector<UINT>{WOM_OPEN, WOM_DONE, WOM_DONE, WOM_CLOSE}));
}

TEST_F(WaveOutHeldTest, ASecondCloseWhileTheFirstWaitsForItsDoneMessagesIsRefused)
{
    MMRESULT second = ~0u;
    hooks.hooks.onWait = [&](EWaveOutCall)
    {
        second = waveOutClose(device); // another caller, while the first one waits
        held.Release();
    };
    ASSERT_NO_FATAL_FAILURE(HoldTwoFinishedHeaders());
    Close();
    EXPECT_EQ(second, MMSYSERR_INVALHANDLE);
    EXPECT_EQ(hooks.hooks.closed, 1u);
    std::lock_guard guard(held.lock);
    EXPECT_EQ(held.messages, (std::vector<UINT>{WOM_OPEN, WOM_DONE, WOM_DONE, WOM_CLOSE}));
}

class WaveOutCloseFromCallbackTest : public WaveOutHeldTest, public ::testing::WithParamInterface<UINT>
{
};

TEST_P(WaveOutCloseFromCallbackTest, IsRefusedAndClosesNothing)
{
    held.closeOn = GetParam();
    ASSERT_EQ(OpenHeld(Pcm16(1, 22050)), MMSYSERR_NOERROR);
    Prepare(1, 400);
    ASSERT_EQ(waveOutWrite(device, &headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    sound.system.Default().Advance(20);
    ASSERT_TRUE(held.WaitFor([&] { return held.closeTried; }));
    EXPECT_EQ(held.closeResult, MMSYSERR_HANDLEBUSY);
    CWaveOutRecord r;
    ASSERT_TRUE(WaveOutInspect(device, &r)); // still open
    ASSERT_TRUE(held.WaitFor([&] { return !held.messages.empty() && held.messages.back() == WOM_DONE; }));
    Close();
    std::lock_guard guard(held.lock);
    EXPECT_EQ(held.messages, (std::vector<UINT>{WOM_OPEN, WOM_DONE, WOM_CLOSE}));
}

INSTANTIATE_TEST_SUITE_P(Messages, WaveOutCloseFromCallbackTest, ::testing::Values(WOM_OPEN, WOM_DONE),
                         [](const ::testing::TestParamInfo<UINT>& info)
                         { return std::string(info.param == WOM_OPEN ? "Open" : "Done"); });

// The first WOM_DONE's callback resets its own output (the second header,
// still queued, has its WOM_DONE delivered inside that reset) and is then
// held. A close from another thread waits for that callback to return
// before WOM_CLOSE goes out: the inner delivery's end cleared the outer
// one's mark, and the close sent WOM_CLOSE and freed the output under the
// running callback.
struct ResetInDone
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<UINT> messages;
    HWAVEOUT device = nullptr;
    bool reset = false, held = false, release = false, closedWhileHeld = false;

    static void Proc(HWAVEOUT, UINT message, std::uintptr_t instance, std::uintptr_t, std::uintptr_t)
    {
        auto* self = reinterpret_cast<ResetInDone*>(instance);
        bool first = false;
        {
            std::lock_guard guard(self->lock);
            self->messages.push_back(message);
            if (message == WOM_CLOSE)
                self->release = true; // a close that waited for nothing lets the held callback go
            first = message == WOM_DONE && !self->reset;
            self->reset = self->reset || first;
            self->changed.notify_all();
        }
        if (!first)
            return;
        waveOutReset(self->device);
        std::unique_lock guard(self->lock);
        self->held = true;
        self->changed.notify_all();
        self->changed.wait_for(guard, std::chrono::seconds(20), [&] { return self->release; });
        self->closedWhileHeld =
            std::find(self->messages.begin(), self->messages.end(), UINT(WOM_CLOSE)) != self->messages.end();
    }
    void Release()
    {
        std::lock_guard guard(lock);
        release = true;
        changed.notify_all();
    }
};

TEST_F(WaveOutTest, ACloseBesideADoneCallbackThatResetItsOwnOutputWaitsForThatCallback)
{
    ResetInDone r;
    const WAVEFORMATEX format = Pcm16(1, 22050);
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<std::uintptr_t>(&ResetInDone::Proc),
                          reinterpret_cast<std::uintptr_t>(&r), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    r.device = device;
    Prepare(2, 4000); // about 90 ms each: the second is still queued as the first ends
    for (auto& h : headers)
        ASSERT_EQ(waveOutWrite(device, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    sound.system.Default().Advance(100);
    {
        std::unique_lock guard(r.lock);
        ASSERT_TRUE(r.changed.wait_for(guard, std::chrono::seconds(20), [&] { return r.held; }));
        EXPECT_EQ(r.messages, (std::vector<UINT>{WOM_OPEN, WOM_DONE, WOM_DONE}));
    }
    hooks.hooks.onWait = [&](EWaveOutCall) { r.Release(); };
    for (auto& h : headers)
        waveOutUnprepareHeader(device, &h, sizeof(WAVEHDR));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    device = nullptr;
    std::lock_guard guard(r.lock);
    EXPECT_FALSE(r.closedWhileHeld) << "WOM_CLOSE went out while a WOM_DONE callback still ran";
    EXPECT_EQ(r.messages, (std::vector<UINT>{WOM_OPEN, WOM_DONE, WOM_DONE, WOM_CLOSE}));
}

// Two closes of one output that both passed the open check (each held in
// its call until both are there): one closes, the other is refused, and
// neither hangs.
TEST_F(WaveOutTest, TwoClosesPastTheOpenCheckCloseOnce)
{
    ASSERT_EQ(Open(Pcm16(1, 22050)), MMSYSERR_NOERROR);
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    hooks.hooks.onCall = [&](EWaveOutCall call)
    {
        if (call != EWaveOutCall::Close)
            return;
        std::unique_lock guard(lock);
        ++inside;
        changed.notify_all();
        EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return inside == 2; }));
    };
    MMRESULT results[2] = {~0u, ~0u};
    std::thread first([&] { results[0] = waveOutClose(device); });
    std::thread second([&] { results[1] = waveOutClose(device); });
    first.join();
    second.join();
    hooks.hooks.onCall = nullptr;
    EXPECT_EQ(std::min(results[0], results[1]), MMSYSERR_NOERROR);
    EXPECT_EQ(std::max(results[0], results[1]), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(hooks.hooks.closed, 1u);
    device = nullptr;
}

// A call on an output held inside itself (past its open check) while
// another thread closes the output: the close frees the output only once the
// call has ended (the call used it freed), and returns after it. A write so
// held landed its header on the closing output, which answered NOERROR and
// never sent the header's WOM_DONE: once a close goes on the output takes no
// header, and the write is refused.
struct RacingCall
{
    const char* name;
    EWaveOutCall call;
    std::function<MMRESULT(HWAVEOUT)> make;
    MMRESULT expected = MMSYSERR_NOERROR;
};

// One header of silence, prepared on `device` and written to it.
MMRESULT WriteSilence(HWAVEOUT device)
{
    static std::vector<u8> data(400);
    static WAVEHDR header{};
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<char*>(data.data());
    header.dwBufferLength = DWORD(data.size());
    if (const MMRESULT prepared = waveOutPrepareHeader(device, &header, sizeof(WAVEHDR)))
        return prepared;
    const MMRESULT written = waveOutWrite(device, &header, sizeof(WAVEHDR));
    return (header.dwFlags & WHDR_INQUEUE) && written != MMSYSERR_NOERROR ? MMSYSERR_ERROR : written;
}

void PrintTo(const RacingCall& call, std::ostream* os)
{
    *os << call.name;
}

class WaveOutCallRacingACloseTest : public WaveOutTest, public ::testing::WithParamInterface<RacingCall>
{
};

TEST_P(WaveOutCallRacingACloseTest, TheCloseWaitsForTheCallInFlight)
{
    ASSERT_EQ(Open(Pcm16(2, 22050)), MMSYSERR_NOERROR);
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, release = false;
    const std::thread::id caller{};
    std::atomic<std::thread::id> callerThread{caller};
    hooks.hooks.onCall = [&](EWaveOutCall call)
    {
        if (call != GetParam().call || std::this_thread::get_id() != callerThread.load())
            return;
        std::unique_lock guard(lock);
        held = true;
        changed.notify_all();
        EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return release; }));
    };
    MMRESULT callResult = ~0u;
    std::thread call([&] {
        callerThread = std::this_thread::get_id();
        callResult = GetParam().make(device);
    });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return held; }));
    }
    std::atomic<pid_t> closer{0};
    std::atomic<bool> closed{false};
    std::thread close([&] {
        closer = KernelThreadId();
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        closed = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return closed.load() || (closer.load() != 0 && Blocked(closer.load())); }));
    EXPECT_FALSE(closed.load()) << "the close freed the output under the call";
    {
        std::lock_guard guard(lock);
        release = true;
        changed.notify_all();
    }
    call.join();
    close.join();
    hooks.hooks.onCall = nullptr;
    EXPECT_EQ(callResult, GetParam().expected);
    EXPECT_EQ(messages.DoneCount(), 0u);
    EXPECT_EQ(hooks.hooks.closed, 1u);
    device = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, WaveOutCallRacingACloseTest,
    ::testing::Values(
        RacingCall{"SetVolume", EWaveOutCall::SetVolume, [](HWAVEOUT d) { return waveOutSetVolume(d, 0x80008000u); }},
        RacingCall{"SetPlaybackRate", EWaveOutCall::SetPlaybackRate,
                   [](HWAVEOUT d) { return waveOutSetPlaybackRate(d, 0x00018000u); }},
        RacingCall{"Pause", EWaveOutCall::Pause, [](HWAVEOUT d) { return waveOutPause(d); }},
        RacingCall{"Restart", EWaveOutCall::Restart, [](HWAVEOUT d) { return waveOutRestart(d); }},
        RacingCall{"Reset", EWaveOutCall::Reset, [](HWAVEOUT d) { return waveOutReset(d); }},
        RacingCall{"Write", EWaveOutCall::Write, &WriteSilence, MMSYSERR_INVALHANDLE}),
    [](const ::testing::TestParamInfo<RacingCall>& info) { return std::string(info.param.name); });

// Seeded rounds of writes on one thread beside a close on another (a reset
// and a new try whenever the close answers WAVERR_STILLPLAYING): every write
// answered NOERROR has exactly one WOM_DONE, every other none, and no header
// is left queued.
TEST(WaveOutRoundsTest, WritesBesideACloseEachHaveOneDoneOrAreRefused)
{
    CScopedNullSound sound;
    CScopedWaveOutHooks hooks;
    // Each write lingers past its open check for a drawn number of yields,
    // so that the close comes inside one as often as beside.
    std::atomic<int> linger{0};
    hooks.hooks.onCall = [&](EWaveOutCall call)
    {
        if (call == EWaveOutCall::Write)
            for (int i = linger.load(); i > 0; --i)
                std::this_thread::yield();
    };
    constexpr int kRounds = 40, kHeaders = 6;
    for (int round = 0; round < kRounds; ++round)
    {
        const u32 seed = u32(round * 104729 + 3);
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        Messages messages;
        HWAVEOUT device = nullptr;
        const WAVEFORMATEX f = Pcm16(1, 22050);
        ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, reinterpret_cast<std::uintptr_t>(&Messages::Proc),
                              reinterpret_cast<std::uintptr_t>(&messages), CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        std::vector<u8> data(64);
        WAVEHDR headers[kHeaders] = {};
        MMRESULT results[kHeaders];
        for (WAVEHDR& h : headers)
        {
            h.lpData = reinterpret_cast<char*>(data.data());
            h.dwBufferLength = DWORD(data.size());
            ASSERT_EQ(waveOutPrepareHeader(device, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
        linger = int(random() % 40);
        const int writeDelay = int(random() % 100), closeDelay = int(random() % 300);
        std::thread writer([&] {
            for (int i = 0; i < writeDelay; ++i)
                std::this_thread::yield();
            for (int k = 0; k < kHeaders; ++k)
                results[k] = waveOutWrite(device, &headers[k], sizeof(WAVEHDR));
        });
        std::thread closer([&] {
            for (int i = 0; i < closeDelay; ++i)
                std::this_thread::yield();
            for (int tries = 0; tries < 1000; ++tries)
            {
                const MMRESULT closed = waveOutClose(device);
                if (closed != WAVERR_STILLPLAYING)
                {
                    EXPECT_EQ(closed, MMSYSERR_NOERROR);
                    return;
                }
                waveOutReset(device);
            }
            ADD_FAILURE() << "the close never went on";
        });
        writer.join();
        closer.join();
        u32 accepted = 0;
        for (int k = 0; k < kHeaders; ++k)
        {
            EXPECT_TRUE(results[k] == MMSYSERR_NOERROR || results[k] == MMSYSERR_INVALHANDLE) << results[k];
            const auto dones = std::count(messages.done.begin(), messages.done.end(), &headers[k]);
            EXPECT_EQ(dones, results[k] == MMSYSERR_NOERROR ? 1 : 0) << "header " << k;
            EXPECT_EQ(headers[k].dwFlags & WHDR_INQUEUE, 0u) << "header " << k;
            accepted += results[k] == MMSYSERR_NOERROR;
        }
        EXPECT_EQ(messages.done.size(), accepted);
        if (HasFailure())
            break;
    }
    hooks.hooks.onCall = nullptr;
}

// Two outputs whose first WOM_DONE callbacks, both running, each reset or
// close the other: each waited for the other's thread to finish its
// callback, for ever. The second of the two waits is not made: a reset
// returns with its WOM_DONE messages to follow, a close answers
// MMSYSERR_HANDLEBUSY and closes nothing.
struct CrossAction
{
    const char* name;
    bool close[2]; // what output i's callback does to the other: close, or reset
};

void PrintTo(const CrossAction& action, std::ostream* os)
{
    *os << action.name;
}

struct CrossOutputs
{
    HWAVEOUT device[2] = {};
    bool close[2] = {};
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    u32 done[2] = {}, closes[2] = {};
    bool acted[2] = {};
    MMRESULT result[2] = {~0u, ~0u};
};

template <int self>
void CrossProc(HWAVEOUT, UINT message, std::uintptr_t instance, std::uintptr_t, std::uintptr_t)
{
    auto& c = *reinterpret_cast<CrossOutputs*>(instance);
    std::unique_lock guard(c.lock);
    if (message == WOM_CLOSE)
        ++c.closes[self];
    if (message != WOM_DONE)
        return;
    if (c.done[self]++ != 0)
        return;
    // Both callbacks are running before either acts.
    ++c.arrived;
    c.changed.notify_all();
    if (!c.changed.wait_for(guard, std::chrono::seconds(20), [&] { return c.arrived == 2; }))
        return;
    const HWAVEOUT other = c.device[1 - self];
    const bool close = c.close[self];
    guard.unlock();
    const MMRESULT result = close ? waveOutClose(other) : waveOutReset(other);
    guard.lock();
    c.result[self] = result;
    c.acted[self] = true;
    c.changed.notify_all();
}

class WaveOutCrossTest : public ::testing::TestWithParam<CrossAction>
{
protected:
    CScopedNullSound sound;
};

TEST_P(WaveOutCrossTest, TwoOutputsCallbacksActingOnEachOtherDoNotHang)
{
    CrossOutputs c;
    c.close[0] = GetParam().close[0];
    c.close[1] = GetParam().close[1];
    const WAVEFORMATEX f = Pcm16(1, 22050);
    const WaveOutProc procs[2] = {&CrossProc<0>, &CrossProc<1>};
    std::vector<u8> data[2][2];
    WAVEHDR headers[2][2] = {};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(waveOutOpen(&c.device[i], WAVE_MAPPER, &f, reinterpret_cast<std::uintptr_t>(procs[i]),
                              reinterpret_cast<std::uintptr_t>(&c), CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
    // Two headers each: the first ends at once, the second stays queued
    // (a reset returns it).
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 2; ++k)
        {
            data[i][k].assign(k == 0 ? 40 : 40000, u8(i * 16 + k));
            headers[i][k].lpData = reinterpret_cast<char*>(data[i][k].data());
            headers[i][k].dwBufferLength = DWORD(data[i][k].size());
            ASSERT_EQ(waveOutPrepareHeader(c.device[i], &headers[i][k], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    // The close of an output still playing is refused: the second headers
    // are kept back when a callback closes.
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < (c.close[1 - i] ? 1 : 2); ++k)
            ASSERT_EQ(waveOutWrite(c.device[i], &headers[i][k], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    sound.system.Default().Advance(5);
    {
        std::unique_lock guard(c.lock);
        const bool ended = c.changed.wait_for(guard, std::chrono::seconds(20), [&] { return c.acted[0] && c.acted[1]; });
        if (!ended)
        {
            std::fprintf(stderr, "hung: two outputs' callbacks acting on each other\n");
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    u32 closedCount = 0;
    for (int i = 0; i < 2; ++i)
    {
        const int other = 1 - i;
        SCOPED_TRACE(i);
        if (c.close[i])
        {
            EXPECT_TRUE(c.result[i] == MMSYSERR_NOERROR || c.result[i] == MMSYSERR_HANDLEBUSY) << c.result[i];
            if (c.result[i] == MMSYSERR_NOERROR)
            {
                ++closedCount;
                c.device[other] = nullptr;
            }
        }
        else
            EXPECT_EQ(c.result[i], MMSYSERR_NOERROR);
    }
    if (c.close[0] && c.close[1])
    {
        EXPECT_EQ(closedCount, 1u) << "exactly one of the two closes goes on";
    }
    for (int i = 0; i < 2; ++i)
        if (c.device[i])
        {
            EXPECT_EQ(waveOutReset(c.device[i]), MMSYSERR_NOERROR);
            EXPECT_EQ(waveOutClose(c.device[i]), MMSYSERR_NOERROR);
        }
    std::lock_guard guard(c.lock);
    for (int i = 0; i < 2; ++i)
    {
        // One WOM_DONE for each header written, and one WOM_CLOSE each.
        const u32 written = c.close[1 - i] ? 1 : 2;
        EXPECT_EQ(c.done[i], written) << i;
        EXPECT_EQ(c.closes[i], 1u) << i;
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(headers[i][k].dwFlags & WHDR_INQUEUE, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cross, WaveOutCrossTest,
                         ::testing::Values(CrossAction{"ResetAndReset", {false, false}},
                                           CrossAction{"CloseAndClose", {true, true}},
                                           CrossAction{"ResetAndClose", {false, true}}),
                         [](const ::testing::TestParamInfo<CrossAction>& info) { return std::string(info.param.name); });

} // namespace
