/*
 * Renders the playing voices into interleaved 16-bit stereo. Mix takes the lock, clears a float
 * sum and has MixVoice turn a voice's volume, pan and 3D placement into a left and a right gain,
 * with which MixFrames resamples it into the sum. The feeds are told next, and the master gain,
 * rounding and saturation come last. How far a play cursor moves during one mix decides which
 * notification events are set. The lists hold bare pointers, so an owner must remove its voice or
 * feed before destroying it.
 */
#include "host/SoundMixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// Atomic because the setter and getter below touch it without the mixer's lock. It is shared by
// all mixers in the process.
std::atomic<float> s_MasterGain{1.0f};

// Sample k (channel c) of a voice as a float in 16-bit units.
template <int Bits, int Channels>
inline float SampleAt(const u8* data, DWORD frame, int channel)
{
    if constexpr (Bits == 16)
    {
        const u8* p = data + (static_cast<std::size_t>(frame) * Channels + channel) * 2;
        return static_cast<float>(static_cast<i16>(static_cast<u16>(p[0] | (p[1] << 8))));
    }
    else
    {
        const u8* p = data + static_cast<std::size_t>(frame) * Channels + channel;
        // 8-bit samples are unsigned with their centre at 128: 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512, the same scale as 16-bit data.
        return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
    }
}

// Mixes frames of one voice into the sum; returns the frames rendered (fewer
// when a non-looping voice reaches its end) and updates the position.
template <int Bits, int Channels>
u32 MixFrames(const u8* data, DWORD count, bool looping, u64& position, u64 step, float left, float right,
              float* sum, u32 frames)
{
    // The count must not be 0, or the remainders below would divide by zero; MixVoice returns
    // early for an empty voice.
    const u64 end = static_cast<u64>(count) << 32;
    u32 i = 0;
    for (; i < frames; ++i)
    {
        if (position >= end)
        {
            if (!looping)
                break;
            position %= end;
        }
        const DWORD index = static_cast<DWORD>(position >> 32);
        // The last frame has no successor: a looping voice blends towards frame 0, a one-shot
        // voice holds its last sample.
        const DWORD next = index + 1 < count ? index + 1 : (looping ? 0 : index);
        // The low 32 bits are the fraction between the two frames: 0x80000000 gives 0.5.
        const float t = static_cast<float>(static_cast<u32>(position)) * (1.0f / 4294967296.0f);
        const float l0 = SampleAt<Bits, Channels>(data, index, 0);
        const float l1 = SampleAt<Bits, Channels>(data, next, 0);
        const float l = t == 0.0f ? l0 : l0 + (l1 - l0) * t;
        float r = l;
        if constexpr (Channels == 2)
        {
            const float r0 = SampleAt<Bits, Channels>(data, index, 1);
            const float r1 = SampleAt<Bits, Channels>(data, next, 1);
            r = t == 0.0f ? r0 : r0 + (r1 - r0) * t;
        }
        sum[2 * i] += l * left;
        sum[2 * i + 1] += r * right;
        position += step;
    }
    // Wrapping here as well keeps a looping voice's PlayCursor inside the buffer between mixes.
    if (looping && position >= end)
        position %= end;
    return i;
}

void SignalPassed(CMixVoice& voice, DWORD from, DWORD to, bool wrapped)
{
    for (const auto& n : voice.notify)
    {
        if (n.dwOffset == DSBPN_OFFSETSTOP)
            continue;
        // The start is excluded and the end included, so an offset the cursor lands on is
        // signalled by the mix that ends there and not again by the next. A wrapped move from 900
        // to 100 passes 950 and 50, but not 500.
        const bool passed = wrapped ? (n.dwOffset > from || n.dwOffset <= to) : (n.dwOffset > from && n.dwOffset <= to);
        if (passed)
            SetEvent(n.hEventNotify);
    }
}
} // namespace

void SetHostSoundMasterGain(float gain)
{
    s_MasterGain = std::clamp(gain, 0.0f, 1.0f);
}

float GetHostSoundMasterGain()
{
    return s_MasterGain;
}

LONG MixerPercentToHundredths(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == 0)
        return DSBVOLUME_MIN;
    if (percent == 100)
        return 0;
    // The cast cuts towards zero: 50 % gives -602.06 and so -602, and 1 % gives -4000.
    return static_cast<LONG>(-2000.0 * std::log10(100.0 / percent));
}

CSoundMixer::CSoundMixer(DWORD rate) : m_Rate(rate)
{
    listener.dwSize = sizeof(DS3DLISTENER);
    listener.vOrientFront = {0.0f, 0.0f, 1.0f};
    listener.vOrientTop = {0.0f, 1.0f, 0.0f};
    listener.flDistanceFactor = 1.0f;
    listener.flRolloffFactor = 1.0f;
    listener.flDopplerFactor = 1.0f;
    // The deferred copy starts out equal, so committing a change to one field leaves the others at
    // these defaults.
    deferredListener = listener;
}

void CSoundMixer::Add(CMixVoice* voice)
{
    std::lock_guard guard(m_Lock);
    m_Voices.push_back(voice);
}

void CSoundMixer::Remove(CMixVoice* voice)
{
    std::lock_guard guard(m_Lock);
    // Waits for a running Mix on another thread, so after the return no mix uses the voice. An
    // unknown pointer changes nothing.
    m_Voices.erase(std::remove(m_Voices.begin(), m_Voices.end(), voice), m_Voices.end());
}

void CSoundMixer::AddFeed(CMixFeed* feed)
{
    std::lock_guard guard(m_Lock);
    m_Feeds.push_back(feed);
}

void CSoundMixer::RemoveFeed(CMixFeed* feed)
{
    std::lock_guard guard(m_Lock);
    m_Feeds.erase(std::remove(m_Feeds.begin(), m_Feeds.end(), feed), m_Feeds.end());
}

void CSoundMixer::CommitDeferred()
{
    // One lock spans the listener and the voices, so a mix hears either none or all of the
    // deferred changes.
    std::lock_guard guard(m_Lock);
    if (hasDeferredListener)
        listener = deferredListener;
    hasDeferredListener = false;
    for (CMixVoice* voice : m_Voices)
        if (voice->hasDeferred)
        {
            voice->params = voice->deferred;
            voice->hasDeferred = false;
        }
}

float CSoundMixer::Gain(LONG hundredths)
{
    if (hundredths <= DSBVOLUME_MIN)
        return 0.0f;
    if (hundredths >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

CMixPlacement MixerPlace(const D3DVECTOR& at, const D3DVECTOR& front, const DS3DBUFFER& b)
{
    const float dx = b.vPosition.x - at.x;
    const float dy = b.vPosition.y - at.y;
    const float dz = b.vPosition.z - at.z;
    float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Keeps the divisions below finite; the pan is still 0 because dx and dz are 0.
    if (dist == 0.0f)
        dist = 0.00005f;
    float fx = front.x;
    const float fz = front.z;
    // A front pointing straight up or down has no horizontal direction, so the x axis stands in
    // and the length is not 0.
    if (fx == 0.0f && fz == 0.0f)
        fx = 1.0f;
    const float len = std::sqrt(fx * fx + fz * fz);
    // With the front along +z this is 100 * dx / distance: a source at (3, 0, 4) gets 60.
    const float pan = -100.0f * ((fx / len) * dz - (fz / len) * dx) / dist;
    const float behind = (front.x * -dx + fz * -dz) / (len * dist);
    float volume;
    // With a minimum of 10 and a maximum of 100, a source at 40 gets 25, and from 100 onwards it
    // stays at 10.
    if (dist < b.flMinDistance)
        volume = 100.0f;
    else if (dist < b.flMaxDistance)
        volume = b.flMinDistance * 100.0f / dist;
    else
        volume = b.flMaxDistance == 0.0f ? 0.0f : b.flMinDistance * 100.0f / b.flMaxDistance;
    if (behind > 0.0f)
        volume *= 0.95f;
    return CMixPlacement{volume, pan, dist};
}

CMix3DResult CSoundMixer::Place3D(const DS3DLISTENER& l, const DS3DBUFFER& b, bool muteAtMax)
{
    CMix3DResult result;
    if (b.dwMode == DS3DMODE_DISABLE)
        return result;
    D3DVECTOR at = l.vPosition;
    D3DVECTOR front = l.vOrientFront;
    // A head-relative position is already measured from the listener, so the listener is put at
    // the origin looking along +z.
    if (b.dwMode == DS3DMODE_HEADRELATIVE)
    {
        at = {0.0f, 0.0f, 0.0f};
        front = {0.0f, 0.0f, 1.0f};
    }
    const CMixPlacement placement = MixerPlace(at, front, b);
    const float volume = placement.volume;
    const float pan = placement.pan;
    const float dist = placement.distance;
    if (muteAtMax && dist > b.flMaxDistance)
        result.silent = true;
    const int v = static_cast<int>(volume);
    const int p = std::clamp(static_cast<int>(pan), -100, 100);
    result.volume = MixerPercentToHundredths(v);
    const int q = p + 100;
    // A pan of 60 makes q 160, and 40 % on the far side gives +795; a pan of -60 gives -795.
    if (q < 100)
        result.pan = MixerPercentToHundredths(q);
    else if (q > 100)
        result.pan = -MixerPercentToHundredths(200 - q);
    return result;
}

void CSoundMixer::StopVoice(CMixVoice& voice)
{
    const bool was = voice.playing;
    voice.playing = false;
    // Stopping a voice that is already stopped sets no events.
    if (was)
        for (const auto& n : voice.notify)
            if (n.dwOffset == DSBPN_OFFSETSTOP)
                SetEvent(n.hEventNotify);
}

void CSoundMixer::MixVoice(CMixVoice& voice, u32 frames)
{
    const DWORD count = voice.Frames();
    if (!voice.data || count == 0 || voice.lost)
    {
        StopVoice(voice);
        return;
    }
    LONG volume = voice.volume;
    LONG pan = voice.pan;
    bool silent = false;
    if (voice.flags & DSBCAPS_CTRL3D)
    {
        const CMix3DResult placed = Place3D(listener, voice.params, (voice.flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0);
        // Adding hundredths of a decibel multiplies the gains. The placement's pan, however,
        // replaces the voice's own.
        volume = std::max<LONG>(volume + placed.volume, DSBVOLUME_MIN);
        pan = placed.pan;
        silent = placed.silent;
    }
    // A silent voice is still mixed at zero gain, so its cursor advances and its notifications
    // fire on time.
    float gain = silent ? 0.0f : Gain(volume);
    float left = gain * (pan > 0 ? Gain(-pan) : 1.0f);
    float right = gain * (pan < 0 ? Gain(pan) : 1.0f);
    const DWORD rate = voice.frequency ? voice.frequency : voice.format.nSamplesPerSec;
    // Source frames per output frame: a 22050 voice on a 44100 device steps by 0x80000000, half a
    // frame.
    const u64 step = (static_cast<u64>(rate) << 32) / m_Rate;
    // Both starting points must be read before MixFrames, which moves voice.position.
    const DWORD before = voice.PlayCursor();
    const u64 startPosition = voice.position;
    const u8* data = voice.data->data();
    u32 done = 0;
    const bool loop = voice.looping;
    float* sum = m_Sum.data();
    if (voice.format.wBitsPerSample == 16)
        done = voice.format.nChannels == 2
                   ? MixFrames<16, 2>(data, count, loop, voice.position, step, left, right, sum, frames)
                   : MixFrames<16, 1>(data, count, loop, voice.position, step, left, right, sum, frames);
    else
        done = voice.format.nChannels == 2
                   ? MixFrames<8, 2>(data, count, loop, voice.position, step, left, right, sum, frames)
                   : MixFrames<8, 1>(data, count, loop, voice.position, step, left, right, sum, frames);
    if (done < frames)
    {
        // A buffer that is not looping ends where its samples end.
        // The cursor stays at the end until the buffer is set elsewhere.
        SignalPassed(voice, before, voice.Bytes(), false);
        // The last step may have overshot, so the position is set to exactly the end.
        voice.position = static_cast<u64>(count) << 32;
        StopVoice(voice);
        return;
    }
    const DWORD after = voice.PlayCursor();
    // The second test catches a mix that runs through the whole buffer and lands beyond its start:
    // 250 steps of one frame from frame 10 in a 100-frame loop end at 60.
    const bool wrapped = voice.position < startPosition || step * frames >= (static_cast<u64>(count) << 32);
    SignalPassed(voice, before, after, wrapped);
}

void CSoundMixer::Mix(i16* out, u32 frames)
{
    std::lock_guard guard(m_Lock);
    m_Sum.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
    for (CMixVoice* voice : m_Voices)
        if (voice->playing)
            MixVoice(*voice, frames);
    // Feeds run after the voices, so they see the advanced cursors. AfterMix may take the
    // recursive lock again but must not change the feed list, which this loop is walking.
    for (CMixFeed* feed : m_Feeds)
        feed->AfterMix(frames);
    const float master = s_MasterGain;
    for (std::size_t i = 0; i < m_Sum.size(); ++i)
    {
        const float v = std::nearbyint(m_Sum[i] * master);
        // Saturation is applied to the sum, not to single voices: two samples of 30000 give 32767
        // instead of wrapping.
        out[i] = static_cast<i16>(std::clamp(v, -32768.0f, 32767.0f));
    }
}
