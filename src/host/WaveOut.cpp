#include "host/WaveOut.h"

#include "host/SoundMixer.h"
#include "host/WaveOut.null.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class CWaveOutDevice;

namespace
{
std::atomic<CWaveOutHooks*> g_Hooks{nullptr};

// The output whose callback this thread is running (null: none), so that a
// close from inside a callback is refused rather than joining its own thread.
thread_local const CWaveOutDevice* t_InCallback = nullptr;

// For each output whose thread, inside one of its callbacks, waits for
// another output's WOM_DONE messages to go out (a reset or a close from a
// callback): that other output. Two callbacks each waiting so for the other's
// output would wait for ever; the second wait is not made. Never destroyed,
// like the list of open outputs.
struct CCallbackWaits
{
    std::mutex lock;
    std::map<const CWaveOutDevice*, const CWaveOutDevice*> waitingFor;
};

CCallbackWaits& CallbackWaits()
{
    static auto* waits = new CCallbackWaits;
    return *waits;
}

// The ring a voice plays: four seconds at the format's rate, more than any
// one mix moves its cursor (the host's mixes are at most one second long).
constexpr u32 kRingSeconds = 4;

MMRESULT HookFault(EWaveOutCall call)
{
    CWaveOutHooks* hooks = g_Hooks.load();
    return hooks ? hooks->Fault(call) : MMSYSERR_NOERROR;
}

LONG LevelToHundredths(DWORD level)
{
    if (level == 0)
        return DSBVOLUME_MIN;
    const double db = 2000.0 * std::log10(double(level) / 65535.0);
    return std::max<LONG>(DSBVOLUME_MIN, LONG(std::lround(db)));
}
} // namespace

class CWaveOutDevice final : public CMixFeed
{
public:
    CWaveOutDevice(CHostSoundDevice* host, const WAVEFORMATEX& format, WaveOutProc callback, std::uintptr_t instance)
        : m_Host(host), m_Mixer(&host->Mixer()), m_Format(format), m_Callback(callback), m_Instance(instance)
    {
        const u32 block = format.nBlockAlign;
        m_RingBytes = std::max<u32>(block, format.nSamplesPerSec * kRingSeconds * block);
        m_Voice.data = std::make_shared<std::vector<u8>>(m_RingBytes, u8(0));
        m_Voice.format = format;
        m_Voice.looping = true;
        m_Voice.playing = true;
        m_Voice.volume = 0;
        m_KeepLog = g_Hooks.load() != nullptr;
        m_Thread = std::thread([this] { DeliverDone(); });
        m_Mixer->Add(&m_Voice);
        m_Mixer->AddFeed(this);
    }

    ~CWaveOutDevice() override
    {
        m_Mixer->RemoveFeed(this);
        m_Mixer->Remove(&m_Voice);
        {
            std::lock_guard guard(m_DoneLock);
            m_Stop = true;
        }
        m_DoneWake.notify_all();
        m_Thread.join();
    }

    void Send(UINT message, std::uintptr_t param1)
    {
        if (!m_Callback)
            return;
        const CWaveOutDevice* outer = t_InCallback;
        t_InCallback = this;
        m_Callback(this, message, m_Instance, param1, 0);
        t_InCallback = outer;
    }

    // With nothing queued, the output takes no header from here (a write
    // that passed its open check before the close is refused); false, and
    // nothing changed, while headers are queued.
    bool BeginClose()
    {
        std::lock_guard guard(m_Mixer->Lock());
        if (!m_Spans.empty() || !m_Queue.empty())
            return false;
        m_Closing = true;
        return true;
    }

    // Before WOM_CLOSE: every header that finished has had its WOM_DONE.
    void DeliverFinished() { Flush(EWaveOutCall::Close, false); }

    // Called from inside a callback of another output: that output's thread
    // is counted as waiting for this one's. False, and nothing counted, when
    // this output's thread waits (through others, maybe) for the caller's:
    // the wait would never end. True at once outside any callback.
    bool BeginWait() const
    {
        const CWaveOutDevice* self = t_InCallback;
        if (!self)
            return true;
        CCallbackWaits& waits = CallbackWaits();
        std::lock_guard guard(waits.lock);
        for (const CWaveOutDevice* at = this; at;)
        {
            if (at == self)
                return false;
            const auto next = waits.waitingFor.find(at);
            at = next == waits.waitingFor.end() ? nullptr : next->second;
        }
        waits.waitingFor[self] = this;
        return true;
    }
    static void EndWait()
    {
        if (const CWaveOutDevice* self = t_InCallback)
        {
            CCallbackWaits& waits = CallbackWaits();
            std::lock_guard guard(waits.lock);
            waits.waitingFor.erase(self);
        }
    }

    MMRESULT Write(WAVEHDR* header)
    {
        std::lock_guard guard(m_Mixer->Lock());
        if (m_Closing)
            return MMSYSERR_INVALHANDLE; // its WOM_DONE would never go out
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        m_Queue.push_back(header);
        ++m_Record.written;
        Refill();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Reset()
    {
        {
            std::lock_guard guard(m_Mixer->Lock());
            std::lock_guard done(m_DoneLock);
            // In queue order: the headers placed whole, then the rest.
            for (const Span& span : m_Spans)
                if (span.last)
                    Finish(span.header);
            for (WAVEHDR* header : m_Queue)
                Finish(header);
            m_Spans.clear();
            m_Queue.clear();
            m_QueueOffset = 0;
            std::fill(m_Voice.data->begin(), m_Voice.data->end(), u8(0));
            m_Written = m_Played;
            ++m_Record.resets;
        }
        m_DoneWake.notify_all();
        Flush(EWaveOutCall::Reset, true);
        return MMSYSERR_NOERROR;
    }

    void SetPaused(bool paused)
    {
        std::lock_guard guard(m_Mixer->Lock());
        m_Voice.playing = !paused;
        m_Record.paused = paused;
    }

    void SetVolume(DWORD volume)
    {
        std::lock_guard guard(m_Mixer->Lock());
        const LONG left = LevelToHundredths(volume & 0xFFFF);
        const LONG right = LevelToHundredths(volume >> 16);
        m_Voice.volume = std::max(left, right);
        // A positive pan takes the left side down by as many hundredths.
        m_Voice.pan = right - left;
        m_Record.volume = volume;
    }

    void SetRate(DWORD rate)
    {
        std::lock_guard guard(m_Mixer->Lock());
        const u64 frequency = (u64(m_Format.nSamplesPerSec) * rate) >> 16;
        m_Voice.frequency = DWORD(std::clamp<u64>(frequency, 1, 400000));
        m_Record.rate = rate;
    }

    void Inspect(CWaveOutRecord* out)
    {
        std::lock_guard guard(m_Mixer->Lock());
        std::lock_guard done(m_DoneLock);
        *out = m_Record;
    }

    CHostSoundDevice* Host() const { return m_Host; }

    // Under the mixer's lock: the cursor has moved; what it passed is played.
    void AfterMix(u32) override
    {
        const u32 block = m_Format.nBlockAlign;
        const u64 ringFrames = m_RingBytes / block;
        const u64 frame = (m_Voice.position >> 32) % ringFrames;
        const u64 moved = (frame + ringFrames - m_CursorFrame) % ringFrames;
        if (moved == 0)
            return;
        const u32 from = u32(m_CursorFrame * block);
        m_CursorFrame = frame;
        u64 bytes = moved * block;
        // The ring falls silent behind the cursor, so that a cursor that runs
        // past what was written plays silence, never old sound.
        ZeroRing(from, bytes);
        m_Played += bytes;
        bool finished = false;
        {
            std::lock_guard done(m_DoneLock);
            while (bytes > 0 && !m_Spans.empty())
            {
                Span& span = m_Spans.front();
                const u32 take = u32(std::min<u64>(bytes, span.bytes - span.consumed));
                if (m_KeepLog)
                {
                    const u8* data = reinterpret_cast<const u8*>(span.header->lpData) + span.offset + span.consumed;
                    m_Record.played.insert(m_Record.played.end(), data, data + take);
                }
                span.consumed += take;
                bytes -= take;
                if (span.consumed == span.bytes)
                {
                    if (span.last)
                    {
                        Finish(span.header);
                        finished = true;
                    }
                    m_Spans.pop_front();
                }
            }
        }
        if (m_Written < m_Played)
            m_Written = m_Played;
        Refill();
        if (finished)
            m_DoneWake.notify_all();
    }

private:
    struct Span
    {
        WAVEHDR* header;
        u32 offset;
        u32 bytes;
        u32 consumed;
        bool last;
    };

    // Under the mixer's lock: places queued header bytes in the free part
    // of the ring.
    void Refill()
    {
        const u32 block = m_Format.nBlockAlign;
        while (!m_Queue.empty())
        {
            WAVEHDR* header = m_Queue.front();
            const u32 length = header->dwBufferLength / block * block;
            const u64 free = m_RingBytes - (m_Written - m_Played);
            const u32 left = length - m_QueueOffset;
            const u32 take = u32(std::min<u64>(left, free));
            if (left > 0 && take == 0)
                return;
            CopyIntoRing(reinterpret_cast<const u8*>(header->lpData) + m_QueueOffset, take);
            const bool last = take == left;
            m_Spans.push_back(Span{header, m_QueueOffset, take, 0, last});
            if (!last)
            {
                m_QueueOffset += take;
                return;
            }
            m_Queue.pop_front();
            m_QueueOffset = 0;
        }
    }

    void CopyIntoRing(const u8* data, u32 bytes)
    {
        u8* ring = m_Voice.data->data();
        u32 at = u32(m_Written % m_RingBytes);
        const u32 first = std::min(bytes, m_RingBytes - at);
        std::memcpy(ring + at, data, first);
        std::memcpy(ring, data + first, bytes - first);
        m_Written += bytes;
    }

    void ZeroRing(u32 from, u64 bytes)
    {
        u8* ring = m_Voice.data->data();
        const u32 count = u32(std::min<u64>(bytes, m_RingBytes));
        const u32 first = std::min(count, m_RingBytes - from);
        std::memset(ring + from, 0, first);
        std::memset(ring, 0, count - first);
    }

    // Under the done lock: the header leaves the queue now; its WOM_DONE
    // follows on the output's thread.
    void Finish(WAVEHDR* header)
    {
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        m_Done.push_back(header);
    }

    // Waits until every finished header has had its WOM_DONE (at once when
    // called from the callback itself). `call` is the caller, for the hooks;
    // `count` counts the wait of a callback of another output here (a close
    // counts it for its whole length), and leaves it out when this output's
    // thread waits for the caller's: the WOM_DONE messages then follow on
    // this output's thread once the caller's callback has returned.
    void Flush(EWaveOutCall call, bool count)
    {
        if (std::this_thread::get_id() == m_Thread.get_id())
        {
            DeliverPending();
            return;
        }
        if (count && !BeginWait())
            return;
        auto flushed = [this] { return m_Done.empty() && m_Delivering == 0; };
        {
            std::unique_lock lock(m_DoneLock);
            if (!flushed())
            {
                if (CWaveOutHooks* hooks = g_Hooks.load(); hooks && hooks->onWait)
                {
                    lock.unlock(); // the hook may let the output's thread go on
                    hooks->onWait(call);
                    lock.lock();
                }
                m_Flushed.wait(lock, flushed);
            }
        }
        if (count)
            EndWait();
    }

    void DeliverPending()
    {
        std::unique_lock lock(m_DoneLock);
        while (!m_Done.empty())
        {
            WAVEHDR* header = m_Done.front();
            m_Done.pop_front();
            ++m_Record.done;
            ++m_Delivering;
            lock.unlock();
            Send(WOM_DONE, reinterpret_cast<std::uintptr_t>(header));
            lock.lock();
            --m_Delivering;
        }
        m_Flushed.notify_all();
    }

    void DeliverDone()
    {
        for (;;)
        {
            {
                std::unique_lock lock(m_DoneLock);
                m_DoneWake.wait(lock, [this] { return m_Stop || !m_Done.empty(); });
                if (m_Stop && m_Done.empty())
                    return;
            }
            DeliverPending();
        }
    }

    CHostSoundDevice* m_Host;
    CSoundMixer* m_Mixer;
    WAVEFORMATEX m_Format;
    WaveOutProc m_Callback;
    std::uintptr_t m_Instance;
    CMixVoice m_Voice;
    u32 m_RingBytes = 0;
    bool m_KeepLog = false;
    // Under the mixer's lock.
    u64 m_Written = 0, m_Played = 0; // bytes since the open
    u64 m_CursorFrame = 0;
    std::deque<Span> m_Spans;      // in the ring, not yet played, in order
    std::deque<WAVEHDR*> m_Queue;  // written, not yet wholly in the ring
    u32 m_QueueOffset = 0;         // bytes of the first one already placed
    bool m_Closing = false;        // no header is taken any more
    // Under the done lock (the record's played bytes too).
    std::mutex m_DoneLock;
    std::condition_variable m_DoneWake, m_Flushed;
    std::deque<WAVEHDR*> m_Done;
    bool m_Stop = false;
    // The WOM_DONE callbacks running: a callback that resets its own output
    // delivers the rest inside its own (nested) delivery.
    int m_Delivering = 0;
    CWaveOutRecord m_Record;
    std::thread m_Thread;
};

namespace
{
// The open outputs, and the calls in flight on each output that one of them
// was. Never destroyed: an output may be closed by the destructor of a
// static, after the statics built later are gone.
struct COpenOutputs
{
    std::mutex lock;
    std::condition_variable callEnded;
    std::set<CWaveOutDevice*> devices;
    std::map<CWaveOutDevice*, u32> calls;
};

COpenOutputs& OpenOutputs()
{
    static auto* outputs = new COpenOutputs;
    return *outputs;
}

// One call's hold on an output that is open as the call begins: a close
// frees the output only once every call holding it has ended, so that no
// call uses it freed (nor a later output given the same address).
class COutputCall
{
public:
    explicit COutputCall(HWAVEOUT device)
    {
        COpenOutputs& open = OpenOutputs();
        std::lock_guard guard(open.lock);
        if (device && open.devices.count(device) != 0)
        {
            ++open.calls[device];
            m_Device = device;
        }
    }
    ~COutputCall() { End(); }
    COutputCall(const COutputCall&) = delete;
    COutputCall& operator=(const COutputCall&) = delete;

    explicit operator bool() const { return m_Device != nullptr; }
    void End()
    {
        if (!m_Device)
            return;
        COpenOutputs& open = OpenOutputs();
        std::lock_guard guard(open.lock);
        auto it = open.calls.find(m_Device);
        if (--it->second == 0)
            open.calls.erase(it);
        open.callEnded.notify_all();
        m_Device = nullptr;
    }

private:
    HWAVEOUT m_Device = nullptr;
};

bool FormatAccepted(const WAVEFORMATEX* f)
{
    return f && f->wFormatTag == WAVE_FORMAT_PCM && f->wBitsPerSample == 16 && (f->nChannels == 1 || f->nChannels == 2) &&
           f->nBlockAlign == 2 * f->nChannels && f->nSamplesPerSec >= 100 && f->nSamplesPerSec <= 100000 &&
           f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign;
}
} // namespace

MMRESULT CWaveOutHooks::Fault(EWaveOutCall call)
{
    if (onCall)
        onCall(call); // outside the lock: it may wait on another thread's calls
    std::lock_guard guard(m_Lock);
    auto it = faults.find(call);
    if (it == faults.end() || it->second.empty())
        return MMSYSERR_NOERROR;
    const MMRESULT result = it->second.front();
    it->second.pop_front();
    return result;
}

CWaveOutHooks* SetWaveOutHooks(CWaveOutHooks* hooks)
{
    return g_Hooks.exchange(hooks);
}

bool WaveOutInspect(HWAVEOUT device, CWaveOutRecord* out)
{
    const COutputCall call(device);
    if (!call || !out)
        return false;
    device->Inspect(out);
    return true;
}

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, std::uintptr_t callback,
                     std::uintptr_t instance, DWORD flags)
{
    if (!device)
        return MMSYSERR_INVALPARAM;
    *device = nullptr;
    if (const MMRESULT fault = HookFault(EWaveOutCall::Open))
        return fault;
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    const DWORD kind = flags & CALLBACK_TYPEMASK;
    if ((kind != CALLBACK_FUNCTION && kind != 0) || (kind == CALLBACK_FUNCTION) != (callback != 0))
        return MMSYSERR_INVALFLAG;
    if (!FormatAccepted(format))
        return WAVERR_BADFORMAT;
    CHostSoundDevice* host = GetHostSoundSystem().Device(0);
    if (!host)
        return MMSYSERR_BADDEVICEID;
    if (host->Acquire() != DS_OK)
        return MMSYSERR_ERROR;
    auto* opened = new CWaveOutDevice(host, *format, reinterpret_cast<WaveOutProc>(callback), instance);
    {
        COpenOutputs& open = OpenOutputs();
        std::lock_guard guard(open.lock);
        open.devices.insert(opened);
    }
    if (CWaveOutHooks* hooks = g_Hooks.load())
    {
        hooks->lastOpened = opened;
        ++hooks->opened;
    }
    *device = opened;
    opened->Send(WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device)
{
    // Held over the checks: a second close that passed the first check too
    // cannot free the output under this one (nor let a new output take its
    // address before this one looks again).
    COutputCall call(device);
    if (!call)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT fault = HookFault(EWaveOutCall::Close))
        return fault;
    // Not from inside one of the output's own callbacks: the thread to end
    // may be this one, and the call that sent the message still uses the
    // output.
    if (t_InCallback == device)
        return MMSYSERR_HANDLEBUSY;
    // From a callback of another output whose thread this output's thread
    // waits for (its own callback resetting or closing that output): the
    // close would wait for ever for this output's WOM_DONE messages.
    if (!device->BeginWait())
        return MMSYSERR_HANDLEBUSY;
    {
        // The decision and the removal together: one close goes on; a second
        // one, and any call made while the last WOM_DONE go out, finds the
        // output closed. The calls that began before go on to their end.
        COpenOutputs& open = OpenOutputs();
        std::unique_lock guard(open.lock);
        if (open.devices.count(device) == 0 || !device->BeginClose())
        {
            CWaveOutDevice::EndWait();
            return open.devices.count(device) == 0 ? MMSYSERR_INVALHANDLE : WAVERR_STILLPLAYING;
        }
        open.devices.erase(device);
        open.callEnded.wait(guard, [&] { return open.calls[device] == 1; });
    }
    call.End();
    device->DeliverFinished();
    CWaveOutDevice::EndWait();
    CHostSoundDevice* host = device->Host();
    device->Send(WOM_CLOSE, 0);
    delete device;
    host->Unacquire();
    if (CWaveOutHooks* hooks = g_Hooks.load())
        ++hooks->closed;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size)
{
    const COutputCall call(device);
    if (!call)
        return MMSYSERR_INVALHANDLE;
    if (!header || !header->lpData || size != sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (const MMRESULT fault = HookFault(EWaveOutCall::PrepareHeader))
        return fault;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size)
{
    const COutputCall call(device);
    if (!call)
        return MMSYSERR_INVALHANDLE;
    if (!header || size != sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (const MMRESULT fault = HookFault(EWaveOutCall::UnprepareHeader))
        return fault;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size)
{
    const COutputCall call(device);
    if (!call)
        return MMSYSERR_INVALHANDLE;
    if (!header || size != sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (const MMRESULT fault = HookFault(EWaveOutCall::Write))
        return fault;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    return device->Write(header);
}

MMRESULT waveOutReset(HWAVEOUT device)
{
    const COutputCall call(device);
    if (!call)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT fault = HookFault(EWaveOutCall::Reset))
        return fault;
    return device->Reset();
}

MMRESULT waveOutPause(HWAVEOUT device)
{
    const COutputCall call(device);
    if (!call)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT fault = HookFault(EWaveOutCall::Pause))
        return fault;
    device->SetPaused(true);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT device)
{
    const COutputCall call(device);
    if (!call)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT fault = HookFault(EWaveOutCall::Restart))
        return fault;
    device->SetPaused(false);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume)
{
    const COutputCall call(device);
    if (!call)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT fault = HookFault(EWaveOutCall::SetVolume))
        return fault;
    device->SetVolume(volume);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetPlaybackRate(HWAVEOUT device, DWORD rate)
{
    const COutputCall call(device);
    if (!call)
        return MMSYSERR_INVALHANDLE;
    if (rate == 0)
        return MMSYSERR_INVALPARAM;
    if (const MMRESULT fault = HookFault(EWaveOutCall::SetPlaybackRate))
        return fault;
    device->SetRate(rate);
    return MMSYSERR_NOERROR;
}
