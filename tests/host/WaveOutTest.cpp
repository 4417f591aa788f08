#include "common/ThreadState.h"
#include "host/DirectSound.null.h"
#include "host/WaveOut.h"
#include "host/WaveOut.null.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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
// call has ended (the call used it freed), and returns after it.
struct RacingCall
{
    const char* name;
    EWaveOutCall call;
    std::function<MMRESULT(HWAVEOUT)> make;
};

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
    EXPECT_EQ(callResult, MMSYSERR_NOERROR);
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
        RacingCall{"Reset", EWaveOutCall::Reset, [](HWAVEOUT d) { return waveOutReset(d); }}),
    [](const ::testing::TestParamInfo<RacingCall>& info) { return std::string(info.param.name); });

} // namespace
