#pragma once
// The software mixer behind the DirectSound stand-in. Every secondary buffer
// is a voice: PCM samples (8 or 16 bits, one or two channels, 100 to 100000
// samples per second), shared by a buffer and its duplicates, and per-buffer
// cursors, volume, pan, frequency and 3D placement. Mix sums the playing
// voices into 16-bit stereo at the device rate: each voice resampled
// linearly, scaled by its gains, the sum scaled by the master gain and
// saturated.
//
// Gains follow DirectSound's units: volume in hundredths of a decibel
// (-10000 is silence, 0 full level); pan attenuates one side by as many
// hundredths (positive pans the left side down). A 3D voice is placed by the
// listener and its position: its volume falls as minimum / distance beyond
// the minimum distance (to the maximum), it is pulled down 5 % behind the
// listener and panned by the sideways share of its direction, in whole
// percents turned to hundredths of a decibel as the sound library's own
// emulation does; past the maximum distance it is silent when it was created
// with DSBCAPS_MUTE3DATMAXDISTANCE. Cones, velocities and the listener's
// factors are kept, not rendered.
#include "host/DirectSound.h"

#include <memory>
#include <mutex>
#include <vector>

struct CMixVoice
{
    std::shared_ptr<std::vector<u8>> data;
    WAVEFORMATEX format{};
    DWORD flags = 0;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    u64 position = 0; // in sample frames, 32.32 fixed point
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0; // 0: the format's rate
    DS3DBUFFER params{};
    DS3DBUFFER deferred{};
    bool hasDeferred = false;
    std::vector<DSBPOSITIONNOTIFY> notify;

    DWORD Bytes() const { return data ? static_cast<DWORD>(data->size()) : 0; }
    DWORD Frames() const { return format.nBlockAlign ? Bytes() / format.nBlockAlign : 0; }
    DWORD PlayCursor() const { return static_cast<DWORD>(position >> 32) * format.nBlockAlign; }
};

// What a 3D voice's placement gives, in the units of the 2D controls.
struct CMix3DResult
{
    LONG volume = 0; // hundredths of a decibel
    LONG pan = 0;
    bool silent = false;
};

// Something that keeps a voice fed as it plays (the waveOut stand-in): told
// after each mix, under the mixer's lock, how many device frames passed.
class CMixFeed
{
public:
    virtual ~CMixFeed() = default;
    virtual void AfterMix(u32 deviceFrames) = 0;
};

class CSoundMixer
{
public:
    explicit CSoundMixer(DWORD rate = 44100);

    DWORD Rate() const { return m_Rate; }
    // Guards every voice, the listener and the lists; Mix holds it.
    std::recursive_mutex& Lock() { return m_Lock; }

    void Add(CMixVoice* voice);
    void Remove(CMixVoice* voice);
    void AddFeed(CMixFeed* feed);
    void RemoveFeed(CMixFeed* feed);
    template <typename F>
    void ForEachVoice(F visit)
    {
        std::lock_guard guard(m_Lock);
        for (CMixVoice* voice : m_Voices)
            visit(*voice);
    }
    std::size_t VoiceCount()
    {
        std::lock_guard guard(m_Lock);
        return m_Voices.size();
    }

    DS3DLISTENER listener{};
    DS3DLISTENER deferredListener{};
    bool hasDeferredListener = false;
    // Applies the deferred listener and every voice's deferred 3D settings.
    void CommitDeferred();

    // Adds `frames` stereo frames of the playing voices to `out` (which it
    // first clears). Notifications whose offsets the cursors pass are set.
    void Mix(i16* out, u32 frames);

    // Stops a voice as Stop does, with its stop notifications.
    static void StopVoice(CMixVoice& voice);

    static CMix3DResult Place3D(const DS3DLISTENER& listener, const DS3DBUFFER& params, bool muteAtMax);
    // 10^(hundredths / 2000); 0 at -10000 or below.
    static float Gain(LONG hundredths);

private:
    void MixVoice(CMixVoice& voice, u32 frames);

    DWORD m_Rate;
    std::recursive_mutex m_Lock;
    std::vector<CMixVoice*> m_Voices;
    std::vector<CMixFeed*> m_Feeds;
    std::vector<float> m_Sum;
};

// Where a source stands for a listener at `at` looking along `front`: the
// volume in percent (100 inside the minimum distance, minimum x 100 /
// distance to the maximum, minimum x 100 / maximum beyond, 0 when the maximum
// is 0; 5 % less behind the listener), the pan in percent (positive to the
// right of the front direction, taken in the horizontal plane) and the
// distance (0.00005 at the listener). The sound library's emulation of 3D
// places its 2D buffers by the same rule.
struct CMixPlacement
{
    float volume;
    float pan;
    float distance;
};
CMixPlacement MixerPlace(const D3DVECTOR& at, const D3DVECTOR& front, const DS3DBUFFER& params);

// The whole-percent to hundredths-of-a-decibel conversion of the 2D controls:
// -2000 x log10(100 / percent), -10000 at 0.
LONG MixerPercentToHundredths(int percent);
