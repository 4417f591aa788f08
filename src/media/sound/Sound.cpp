/*
 * Plays one named sound through a SoundManager, either as a sample decoded into m_Record by Load
 * or as a stream opened afresh into m_Stream at each play. A create call stores the path, category
 * and library; Play and Play3D then meet in Start, which picks the readers by extension and turns
 * a missing WAV into its Ogg twin. Volume, pan and frequency set while idle are kept for the next
 * Start. Streams given a charger are also counted against a memory cap. Loaded voices are cut into
 * runs of speech and silence, which UpdateVoiceCursor follows and IsReady consults.
 */
#include "media/sound/Sound.h"

#include "host/HeldBytes.h"
#include "media/sound/SoundFiles.h"
#include "media/sound/SoundPath.h"
#include "media/sound/SoundVolumes.h"
#include "platform/Trace.h"

#include <cctype>
#include <cmath>

namespace
{
// The length test comes first so that b[i] stays inside b. The casts are needed because tolower is
// undefined for a negative char.
bool SameExtension(const std::string& a, const char* b)
{
    if (a.size() != std::char_traits<char>::length(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The factor is read at each call, so a changed one reaches a sound when SetVolume next runs. An
// unlisted category clears `known` and leaves the volume unscaled.
float FactorOf(i32 category, bool* known)
{
    *known = true;
    switch (category)
    {
    case kSoundCategorySfx: return GetSfxFactor();
    case kSoundCategoryVoice: return GetVoiceFactor();
    case kSoundCategoryAmbient: return GetAmbientFactor();
    case kSoundCategorySfx3d: return GetSfx3dFactor();
    default: *known = false; return 1.0f;
    }
}

struct Readers
{
    SoundInfoProc open;
    SoundReadProc read;
    SoundPositionProc seek;
    SoundCloseProc close;
};

// Anything but WAV and APC falls to the Ogg readers, so callers must turn kSoundDecoderNone away
// first, as Load and Start do.
Readers SampleReaders(SoundDecoder decoder)
{
    switch (decoder)
    {
    case kSoundDecoderWav: return {&SoundWavOpen, &SoundWavRead, &SoundWavSeek, &SoundWavClose};
    case kSoundDecoderApc: return {&SoundApcOpenSample, &SoundApcReadSample, &SoundApcSeek, &SoundApcClose};
    default: return {&SoundOggOpen, &SoundOggRead, &SoundOggSeek, &SoundOggClose};
    }
}

// A sound whose file did not load, named as the caller gave it and, when
// the missing WAV gave way to its Ogg Vorbis twin, as it was last looked
// for: the script's author needs the file, not the sound's name.
void TraceUnloaded(const char* method, const std::string& given, const std::string& tried)
{
    // Opening the file once more tells the two failures apart: present but unusable, or missing.
    // The handle serves this test alone.
    u32 handle = 0;
    const bool found = sound_files::Open(&handle, tried.c_str());
    if (found)
        sound_files::Close(handle);
    // The paths differ only after ApplyOggFallback, which rewrites the path when the WAV could not
    // be opened, so the second message can call the given file missing without testing it.
    if (given == tried)
        DebugTrace("Erreur ( CSound \\ %s ) : fichier son <%s> %s !", method, given.c_str(),
                   found ? "illisible" : "introuvable");
    else
        DebugTrace("Erreur ( CSound \\ %s ) : fichier son <%s> introuvable, <%s> %s !", method, given.c_str(),
                   tried.c_str(), found ? "illisible" : "introuvable");
}

// Only APC opens and reads differently as a stream; its seek and close are shared with samples.
Readers StreamReaders(SoundDecoder decoder)
{
    Readers readers = SampleReaders(decoder);
    if (decoder == kSoundDecoderApc)
    {
        readers.open = &SoundApcOpenStream;
        readers.read = &SoundApcReadStream;
    }
    return readers;
}
} // namespace

CSound::CSound() = default;

CSound::~CSound()
{
    Release();
}

// Touches no file unless loadNow is set; otherwise Start loads the sample at its first play. The
// library is kept as a plain pointer and must outlive the sound, whose destructor still calls it.
bool CSound::CreateSample(const char* path, i32 category, bool autoDestroy, bool loadNow, SoundManager* library)
{
    if (!path)
        return false;
    m_Library = library;
    m_Path = path;
    m_AutoDestroy = autoDestroy;
    m_Category = category;
    m_IsStream = false;
    return loadNow ? Load() : true;
}

// Opens nothing, so true does not mean that the file exists: a missing one shows at the first
// play.
bool CSound::CreateStream(const char* path, i32 category, bool autoDestroy, SoundManager* library)
{
    if (!path)
        return false;
    m_Library = library;
    m_Path = path;
    m_AutoDestroy = autoDestroy;
    m_Category = category;
    m_IsStream = true;
    return true;
}

SoundDecoder CSound::IsADPCM(const std::string& path)
{
    const std::string extension = SplitSoundPath(path).extension;
    if (SameExtension(extension, ".wav"))
        return kSoundDecoderWav;
    if (SameExtension(extension, ".apc"))
        return kSoundDecoderApc;
    if (SameExtension(extension, ".ogg"))
        return kSoundDecoderOgg;
    DebugTrace(" Erreur ( CSound \\ IsADPCM ) : extension de son invalide (ni .wav ni .apc ni.ogg)!\n");
    return kSoundDecoderNone;
}

void CSound::ApplyOggFallback()
{
    if (m_Decoder != kSoundDecoderWav)
        return;
    u32 handle = 0;
    // The open is only a probe; the library is later given the path, not this handle.
    if (sound_files::Open(&handle, m_Path.c_str()))
    {
        sound_files::Close(handle);
        return;
    }
    // The new path and decoder are kept, so later loads and plays go straight to the Ogg file.
    m_Path = "ogg\\" + SplitSoundPath(m_Path).name + ".ogg";
    m_Decoder = kSoundDecoderOgg;
}

bool CSound::Load()
{
    if (!m_Library)
        return false;
    const SoundDecoder decoder = IsADPCM(m_Path);
    if (decoder == kSoundDecoderNone)
        return false;
    // Set before ApplyOggFallback, which acts on kSoundDecoderWav alone and may change it to Ogg;
    // the readers are therefore chosen after that call.
    m_Decoder = decoder;
    const std::string given = m_Path;
    ApplyOggFallback();
    const Readers readers = SampleReaders(m_Decoder);
    bool loaded = false;
    // The reader's context lives for this load only. The samples are shared
    // with the other sounds of the same file and bytes (never written after
    // their load, nor their buffers after their fill).
    if (m_Decoder == kSoundDecoderWav)
    {
        WavReaderContext context;
        loaded = m_Library->LoadSoundUser(m_Path.c_str(), &m_Record, readers.open, readers.read, readers.close,
                                          &context, kSoundShareSamples);
    }
    else if (m_Decoder == kSoundDecoderApc)
    {
        ApcReaderContext context;
        loaded = m_Library->LoadSoundUser(m_Path.c_str(), &m_Record, readers.open, readers.read, readers.close,
                                          &context, kSoundShareSamples);
    }
    else
    {
        OggReaderContext context;
        loaded = m_Library->LoadSoundUser(m_Path.c_str(), &m_Record, readers.open, readers.read, readers.close,
                                          &context, kSoundShareSamples);
    }
    if (!loaded)
    {
        TraceUnloaded("Load", given, m_Path);
        return false;
    }
    m_Loaded = true;
    if (m_Category == kSoundCategoryVoice)
        BuildVoiceRuns();
    return true;
}

bool CSound::Play(i32 repetitions, bool loop)
{
    return Start(nullptr, repetitions, loop);
}

bool CSound::Play3D(const Sound3DParams* params, i32 repetitions, bool loop)
{
    return Start(params, repetitions, loop);
}

// The order matters: halt the old play, hand over the stored settings, open or load, then set the
// volume. The setters only store their values while the sound is idle, so SetPlayDefaults must
// pass them on before the new play is made.
bool CSound::Start(const Sound3DParams* params, i32 repetitions, bool loop)
{
    // A replay keeps the stream's charge: it opens the same file again.
    if (m_Playing)
        Halt();
    // Counts the plays still due after this one: 3 gives 2 and 1 gives 0, while 0 and negatives
    // pass unchanged. So only a request of exactly -1 with `loop` set makes the library loop the
    // sound itself.
    m_RepetitionsLeft = repetitions > 0 ? repetitions - 1 : repetitions;
    const u32 flags = (m_RepetitionsLeft == -1 && loop ? kInstanceLoop : 0) | kInstanceDefaults;
    if (!m_Library)
        return false;
    if (!m_Library->SetPlayDefaults(m_Pan, static_cast<int>(m_Volume), static_cast<u32>(m_Frequency), 0))
        return false;
    if (m_IsStream)
    {
        const SoundDecoder decoder = IsADPCM(m_Path);
        if (decoder == kSoundDecoderNone)
            return false;
        m_Decoder = decoder;
        const std::string given = m_Path;
        ApplyOggFallback();
        const Readers readers = StreamReaders(m_Decoder);
        // Charged before it opens, so that past the scripts' cap nothing of
        // it is made; set to its own sizes once open.
        const bool charging = m_StreamCharger && m_StreamCharge.Bytes() == 0;
        // The estimate is 192000 + 6000 + 131072 = 329072 bytes. A replay still holds its charge,
        // so it skips both this step and the correction below.
        if (charging && !m_StreamCharger(m_StreamCharge, kStreamOpenBytes))
        {
            DebugTrace(
                "Erreur ( CSound \\ Play ) : flux <%s> refusé : mémoire des scripts pleine (%zu octets "
                "demandés) !",
                given.c_str(), kStreamOpenBytes);
            return false;
        }
        // Made before the open so that Grown(), read after it, covers the buffers made for this
        // stream.
        const CHostHeldBytesMeter buffers;
        // These contexts are members, unlike the local ones in Load, because the library goes on
        // reading through them after this method returns.
        void* context = m_Decoder == kSoundDecoderWav   ? static_cast<void*>(&m_WavContext)
                        : m_Decoder == kSoundDecoderApc ? static_cast<void*>(&m_ApcContext)
                                                        : static_cast<void*>(&m_OggContext);
        const bool opened =
            params ? m_Library->OpenStream3D(m_Path.c_str(), params, flags, &m_Stream, readers.open, readers.read,
                                             readers.seek, readers.close, context)
                   : m_Library->OpenStream(m_Path.c_str(), flags, &m_Stream, readers.open, readers.read, readers.seek,
                                           readers.close, context);
        if (!opened)
        {
            TraceUnloaded("Play", given, m_Path);
            m_Stream = nullptr;
            m_StreamCharge.Release();
            return false;
        }
        if (charging)
        {
            const std::size_t bytes = OpenStreamBytes(buffers.Grown());
            // The estimate is given back before the real size is asked for, so that the two do not
            // count together. If the real size is refused, the stream just opened has to be closed
            // again.
            m_StreamCharge.Release();
            if (!m_StreamCharger(m_StreamCharge, bytes))
            {
                DebugTrace("Erreur ( CSound \\ Play ) : flux <%s> refusé : mémoire des scripts pleine (%zu "
                           "octets) !",
                           given.c_str(), bytes);
                m_Library->CloseSound(m_Stream);
                m_Stream = nullptr;
                return false;
            }
        }
    }
    else
    {
        if (!m_Loaded)
            Load(); // a failed load shows in the play that follows
        const bool started = params ? m_Library->PlaySound3DReserved(&m_Record, params, flags, &m_Instance)
                                    : m_Library->PlaySound2DReserved(&m_Record, flags, &m_Instance);
        if (!started)
            return false;
        if (m_Category == kSoundCategoryVoice)
        {
            m_VoiceRunIndex = 0;
            m_FramesBeforeRun = 0;
        }
    }
    // Must come before SetVolume, which sends nothing while the sound is idle. SetPlayDefaults
    // passed the raw volume; this call replaces it with the one scaled by the category.
    m_Playing = true;
    SetVolume(m_Volume);
    return true;
}

// If the library refuses to stop, the stream still holds its memory, so the charge stays too.
bool CSound::Stop()
{
    const bool stopped = Halt();
    if (!m_Playing)
        m_StreamCharge.Release();
    return stopped;
}

// Meant for right after the open, when m_Stream and the reader's context are filled. Ogg adds a
// flat 131072 bytes for its decoder, APC the file it holds, and WAV nothing of its own.
std::size_t CSound::OpenStreamBytes(std::size_t buffers) const
{
    std::size_t bytes = buffers + sizeof(SoundHandle);
    if (m_Stream)
    {
        bytes += m_Stream->portionBytes;
        // A stream short enough is played whole, as a sample.
        if (m_Stream->sound && m_Stream->sound->data)
            bytes += std::size_t{m_Stream->sound->desc.dwBufferBytes} + 16;
    }
    if (m_Decoder == kSoundDecoderOgg)
        bytes += kVorbisDecoderBytes;
    else if (m_Decoder == kSoundDecoderApc && m_ApcContext.data)
        bytes += m_ApcContext.size; // the file, in memory until the stream closes
    return bytes;
}

// An idle sound counts as halted. On failure both flags stay as they were, so a later call can try
// again. A stream is closed as well, since the next Start opens a new handle; a sample gives up
// its instance but stays loaded.
bool CSound::Halt()
{
    if (!m_Playing)
        return true;
    if (!m_Library)
        return false;
    if (m_IsStream)
    {
        if (!m_Stream || !m_Library->Stop(m_Stream))
            return false;
        m_Library->CloseSound(m_Stream);
        m_Stream = nullptr;
    }
    else
    {
        if (!m_Library->StopSound(&m_Record))
            return false;
        m_Library->ReleaseInstanceIndex(m_Instance);
    }
    m_Playing = false;
    m_Paused = false;
    return true;
}

// m_Playing stays true during a pause, so Halt still works on a paused sound. Pausing twice
// returns false.
bool CSound::Pause()
{
    if (m_Paused || !m_Playing || !m_Library)
        return false;
    const bool done = m_IsStream ? m_Stream && m_Library->Pause(m_Stream) : m_Library->PauseSound(&m_Record);
    if (done)
        m_Paused = true;
    return done;
}

// m_Playing needs no test: m_Paused is set only while playing, and Halt and Release clear both
// together.
bool CSound::Resume()
{
    if (!m_Paused || !m_Library)
        return false;
    const bool done = m_IsStream ? m_Stream && m_Library->Resume(m_Stream) : m_Library->ResumeSound(&m_Record);
    if (done)
        m_Paused = false;
    return done;
}

bool CSound::Update3D(const Sound3DParams* params)
{
    if (!m_Playing)
        return true;
    if (!m_Library)
        return false;
    if (m_IsStream)
        return m_Stream && m_Library->Apply3D(m_Stream, params);
    return m_Library->Apply3DToSound(&m_Record, params);
}

// m_Volume keeps the unscaled value, so the factor is never applied twice. With a factor of 0.5, a
// volume of 81 gives 40.5 and is sent as 40; with a factor of 1, 100 is held to 99.
bool CSound::SetVolume(float volume)
{
    if (volume < 0.0f || volume > kMaxVolume)
        return false;
    m_Volume = volume;
    if (!m_Playing)
        return true;
    bool known = false;
    const float factor = FactorOf(m_Category, &known);
    float effective = known ? factor * volume : volume;
    effective = effective < 0.0f ? 0.0f : effective > 99.0f ? 99.0f : effective;
    const int sent = static_cast<int>(effective);
    if (!m_Library)
        return true;
    if (m_IsStream)
        return m_Stream && m_Library->SetVolume(m_Stream, sent);
    return m_Library->SetSoundVolume(&m_Record, sent);
}

bool CSound::SetPan(i32 pan)
{
    if (pan < -kMaxPan || pan > kMaxPan)
        return false;
    m_Pan = pan;
    if (!m_Playing)
        return true;
    if (!m_Library)
        return false;
    if (m_IsStream)
        return m_Stream && m_Library->SetPan(m_Stream, pan);
    return m_Library->SetSoundPan(&m_Record, pan);
}

u32 CSound::RecordRate() const
{
    if (m_IsStream || !m_Loaded || !m_Record.desc.lpwfxFormat)
        return 0;
    return m_Record.desc.lpwfxFormat->nSamplesPerSec;
}

// Starts from the record's own rate, not from m_Frequency, so repeated calls do not add up and 0
// brings the file's rate back. At +5 a 22050 Hz sample gives 22050 * 1.33484, cut to 29433 Hz.
bool CSound::SetPitch(i32 semitones)
{
    if (semitones < -kMaxSemitones || semitones > kMaxSemitones)
        return false;
    // A stream or an unloaded sample has no format to pitch from.
    const u32 rate = RecordRate();
    if (rate == 0)
        return false;
    m_Semitones = semitones;
    const double step = std::pow(2.0, 1.0 / 12.0);
    double frequency = rate;
    if (semitones > 0)
        frequency = rate * std::pow(step, semitones);
    else if (semitones < 0)
        frequency = rate / std::pow(step, -semitones);
    m_Frequency = static_cast<i32>(frequency);
    if (m_Playing && m_Library && !m_Library->SetSoundFrequency(&m_Record, static_cast<u32>(m_Frequency)))
        return false;
    return true;
}

// Leaves m_Semitones alone: whichever of this and SetPitch ran last decides m_Frequency. A playing
// stream gets the value at its next play.
bool CSound::SetFrequency(i32 frequency)
{
    if (frequency < 1 || frequency > 44100)
        return false;
    m_Frequency = frequency;
    if (m_Playing && !m_IsStream && m_Library)
        return m_Library->SetSoundFrequency(&m_Record, static_cast<u32>(frequency));
    return true;
}

bool CSound::SetPlayPosition(i32 milliseconds)
{
    if (m_IsStream)
        return true;
    if (!m_Loaded || !m_Record.desc.lpwfxFormat || !m_Library)
        return false;
    const WAVEFORMATEX& format = *m_Record.desc.lpwfxFormat;
    // For 16-bit stereo at 44100 Hz this is 2 * 2 * 44100 = 176400, so 500 ms becomes byte 88200.
    // The product below is taken in double because in 32 bits it would overflow past about 24
    // seconds.
    const u32 bytesPerSecond = (format.wBitsPerSample / 8u) * format.nChannels * format.nSamplesPerSec;
    const u32 position = static_cast<u32>(bytesPerSecond * static_cast<double>(milliseconds) * 0.001);
    return m_Library->SetSoundPosition(&m_Record, position);
}

void CSound::Release()
{
    // Runs first, while m_Library and m_IsStream still hold what Halt needs.
    Stop();
    if (!m_IsStream && m_Loaded && m_Library)
    {
        m_Library->UnloadSound(&m_Record);
        m_Loaded = false;
    }
    // The handle is still open here only if Stop failed, since Halt clears it on success.
    if (m_IsStream && m_Stream)
    {
        if (m_Library)
            m_Library->CloseSound(m_Stream);
        m_Stream = nullptr;
    }
    m_StreamCharge.Release();
    // The path, category, pitch, frequency and voice runs are not reset. With the library gone,
    // Load and Start fail until a create call sets one.
    m_AutoDestroy = true;
    m_Loaded = false;
    m_Playing = false;
    m_Paused = false;
    m_IsStream = false;
    m_Pan = 0;
    m_Volume = 100.0f;
    m_RepetitionsLeft = 0;
    m_Library = nullptr;
}

// Cuts the samples into alternating runs whose lengths add up to the frames read, with k the index
// of the last one. The list starts with an empty silent run, and a format refused below leaves
// just that.
void CSound::BuildVoiceRuns()
{
    m_VoiceRuns.assign(1, VoiceRun{0, 0});
    std::size_t k = 0;
    bool previousLoud = false;
    const WAVEFORMATEX* format = m_Record.desc.lpwfxFormat;
    if (!format || !m_Record.data)
        return;
    const u32 bytesPerSample = format->wBitsPerSample / 8u;
    const u32 channels = format->nChannels;
    if (bytesPerSample == 0 || channels == 0 || bytesPerSample > 2)
        return;
    const u32 frames = m_Record.desc.dwBufferBytes / (bytesPerSample * channels);
    const u8* data = m_Record.data;
    for (u32 frame = 0; frame < frames; ++frame)
    {
        // A single loud channel makes the whole frame loud.
        bool quiet = true;
        for (u32 c = 0; c < channels; ++c)
        {
            const u8* at = data + (static_cast<std::size_t>(frame) * channels + c) * bytesPerSample;
            if (bytesPerSample == 1)
            {
                // 8-bit PCM is unsigned: centred first.
                const int value = static_cast<int>(at[0]) - 128;
                quiet = quiet && value >= -4 && value <= 4;
            }
            else
            {
                // The low byte comes first: 0x18, 0xFC joins to 0xFC18, which is -1000 as a signed
                // value and still quiet.
                const int value = static_cast<i16>(static_cast<u16>(at[0] | (at[1] << 8)));
                quiet = quiet && value >= -1000 && value <= 1000;
            }
        }
        if (!quiet)
        {
            if (previousLoud)
                ++m_VoiceRuns[k].frames;
            else
            {
                // The length of the silence that ends here. From 800 frames on it stays a run of
                // its own. A shorter one at the very start is turned into speech: 300 quiet frames
                // and this loud one make run 0 {301, 1}.
                const u32 q = m_VoiceRuns[k].frames;
                if (q >= 800)
                {
                    m_VoiceRuns.push_back(VoiceRun{1, 1});
                    ++k;
                }
                else if (k > 0)
                {
                    // A short silence between speech joins it.
                    m_VoiceRuns[k - 1].frames += q + 1;
                    // Runs alternate, so k - 1 is speech. After 1000 loud and 200 quiet frames it
                    // now holds 1000 + 200 + 1 = 1201, and the silent run goes.
                    m_VoiceRuns.pop_back();
                    --k;
                }
                else
                    m_VoiceRuns[k] = VoiceRun{q + 1, 1};
            }
            previousLoud = true;
        }
        else
        {
            if (previousLoud)
            {
                // Silence gets its run at once and is joined only if speech returns, so a short
                // silence at the end stays separate.
                m_VoiceRuns.push_back(VoiceRun{1, 0});
                ++k;
            }
            else
                ++m_VoiceRuns[k].frames;
            previousLoud = false;
        }
    }
}

void CSound::UpdateVoiceCursor()
{
    if (m_Category != kSoundCategoryVoice || m_VoiceRuns.empty() || m_IsStream || !m_Library)
        return;
    const WAVEFORMATEX* format = m_Record.desc.lpwfxFormat;
    if (!format)
        return;
    const u32 frameBytes = (format->wBitsPerSample / 8u) * format->nChannels;
    u32 position = 0;
    if (frameBytes == 0 || !m_Library->GetPositionByIndex(m_Instance, &position))
        return;
    // Runs count frames, not bytes: byte 4800 of a 16-bit stereo voice is frame 1200.
    const u32 played = position / frameBytes;
    const std::size_t index = static_cast<std::size_t>(m_VoiceRunIndex);
    // With runs of 1201 and 900 frames, frame 1202 is past 0 + 1201, so the index becomes 1 and
    // m_FramesBeforeRun 1201. The last run is never left, which keeps the index inside the list.
    if (index + 1 < m_VoiceRuns.size() && played > m_FramesBeforeRun + m_VoiceRuns[index].frames)
    {
        m_FramesBeforeRun += m_VoiceRuns[index].frames;
        ++m_VoiceRunIndex;
    }
}

bool CSound::IsReady() const
{
    if (m_Category != kSoundCategoryVoice)
        return true;
    // With no runs cut, index 0 is already past the end and the voice counts as silent.
    const std::size_t index = static_cast<std::size_t>(m_VoiceRunIndex);
    if (index >= m_VoiceRuns.size())
        return true;
    return m_VoiceRuns[index].loud == 0;
}
