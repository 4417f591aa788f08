#pragma once
// One named sound of a sound manager: a file, the reader of its format
// (chosen by the extension), and either a sample (decoded once into a sound
// record of the sound library) or a stream (opened by the library at every
// play and refilled from the file while it plays). It keeps its own volume
// (0..100), pan (-100..100), pitch (-5..5 semitones) and frequency, its play
// state, the repetitions still to play and its category. Operations return
// false on any failure and leave the sound as it was.
#include "media/sound/ApcOggReader.h"
#include "media/sound/WavReader.h"
#include "media/soundlib/SoundManager.h"
#include "script/ScriptMemory.h"

#include <string>
#include <vector>

// A run of sample frames of a voice, all speech or all silence.
struct VoiceRun
{
    u32 frames;
    u8 loud; // 1 speech, 0 silence
};

enum SoundDecoder
{
    kSoundDecoderNone = 0,
    kSoundDecoderWav = 1,
    kSoundDecoderApc = 2,
    kSoundDecoderOgg = 3,
};

class CSound
{
public:
    // What SetVolume, SetPan and SetPitch take; they refuse anything else.
    static constexpr float kMaxVolume = 100.0f; // percent, from 0
    static constexpr i32 kMaxPan = 100;         // -kMaxPan (left) to kMaxPan (right)
    static constexpr i32 kMaxSemitones = 5;     // -kMaxSemitones to kMaxSemitones

    CSound();
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    bool CreateSample(const char* path, i32 category, bool autoDestroy, bool loadNow, SoundManager* library);
    bool CreateStream(const char* path, i32 category, bool autoDestroy, SoundManager* library);
    // The decoder of the path's extension (".wav", ".apc", ".ogg", any case), or 0 with a trace.
    static SoundDecoder IsADPCM(const std::string& path);

    bool Load();
    bool Play(i32 repetitions, bool loop);
    bool Play3D(const Sound3DParams* params, i32 repetitions, bool loop);
    bool Stop();
    bool Pause();
    bool Resume();
    bool Update3D(const Sound3DParams* params);
    bool SetVolume(float volume);
    bool SetPan(i32 pan);
    bool SetPitch(i32 semitones);
    bool SetFrequency(i32 frequency);
    bool SetPlayPosition(i32 milliseconds);
    bool IsPlaying() const { return m_Playing; }
    void Release();

    // Voices (category 1) loaded as samples: whether the voice is silent at
    // the play position (true for any other sound), the cursor's advance of
    // at most one run per call, and the runs cut at load time.
    bool IsReady() const;
    void UpdateVoiceCursor();
    void BuildVoiceRuns();
    const std::vector<VoiceRun>& GetVoiceRuns() const { return m_VoiceRuns; }
    i32 GetVoiceRunIndex() const { return m_VoiceRunIndex; }

    const std::string& GetPath() const { return m_Path; }
    bool IsStream() const { return m_IsStream; }
    bool IsAutoDestroy() const { return m_AutoDestroy; }
    bool IsLoaded() const { return m_Loaded; }
    bool IsPaused() const { return m_Paused; }
    float GetVolume() const { return m_Volume; }
    i32 GetPan() const { return m_Pan; }
    i32 GetSemitones() const { return m_Semitones; }
    i32 GetFrequency() const { return m_Frequency; }
    i32 GetRepetitionsLeft() const { return m_RepetitionsLeft; }
    void SetRepetitionsLeft(i32 repetitions) { m_RepetitionsLeft = repetitions; }
    i32 GetCategory() const { return m_Category; }
    SoundDecoder GetDecoder() const { return m_Decoder; }
    SoundRecord* GetSoundRecord() { return &m_Record; }
    SoundHandle* GetStreamHandle() const { return m_Stream; }

    // What the sound kept when a script created it (its samples), counted
    // against the scripts' memory cap while it lives.
    CScriptMemoryCharge m_ScriptCharge;
    // A stream that a script created: what it holds while it plays (its
    // sound buffer, its staging block, its decoder) counts against the
    // scripts' memory cap through `decider`, taken before each play opens the
    // stream and given back when it stops. A refused play fails, traced.
    void ChargeStreamFor(ScriptChargeDecider decider) { m_StreamCharger = decider; }
    std::size_t StreamChargeBytes() const { return m_StreamCharge.Bytes(); }
    // What a stream is charged before it opens: a second of 48 kHz stereo
    // 16-bit samples (the buffer the sound library makes), its staging
    // block and a decoder; the charge is set to the stream's own sizes once
    // it is open.
    static constexpr std::size_t kStreamOpenBytes = 48000 * 4 + 48000 * 4 / 32 + (std::size_t{128} << 10);
    // A Vorbis decoder's own state (its code books and its blocks of
    // samples), which the library does not tell.
    static constexpr std::size_t kVorbisDecoderBytes = std::size_t{128} << 10;

private:
    // A WAV file that is missing plays from ogg\<name>.ogg.
    void ApplyOggFallback();
    bool Start(const Sound3DParams* params, i32 repetitions, bool loop);
    // Stop without giving the stream's charge back (a play starting again).
    bool Halt();
    // The open stream's own sizes, with `buffers` the sound buffers made for it.
    std::size_t OpenStreamBytes(std::size_t buffers) const;
    // The sample rate of the loaded record, 0 when there is none.
    u32 RecordRate() const;

    std::vector<VoiceRun> m_VoiceRuns;
    std::string m_Path;
    bool m_IsStream = false;
    bool m_AutoDestroy = true;
    bool m_Loaded = false;
    bool m_Playing = false;
    bool m_Paused = false;
    float m_Volume = 100.0f;
    i32 m_Pan = 0;
    i32 m_Semitones = 0;
    i32 m_Frequency = 0;
    i32 m_RepetitionsLeft = 0;
    SoundRecord m_Record{};
    int m_Instance = -1;
    i32 m_VoiceRunIndex = 0;
    u32 m_FramesBeforeRun = 0;
    SoundHandle* m_Stream = nullptr;
    ApcReaderContext m_ApcContext;
    WavReaderContext m_WavContext;
    OggReaderContext m_OggContext;
    i32 m_Category = 0;
    SoundManager* m_Library = nullptr;
    SoundDecoder m_Decoder = kSoundDecoderApc;
    ScriptChargeDecider m_StreamCharger = nullptr;
    CScriptMemoryCharge m_StreamCharge;
};
