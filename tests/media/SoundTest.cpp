// One sound over the sound library on the null host, its files in a
// temporary game folder.
#include "OggFixture.h"
#include "SoundFixture.h"
#include "graphics/DirectFiles.h"
#include "media/sound/Sound.h"
#include "media/sound/SoundFiles.h"
#include "media/sound/SoundVolumes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Makes 16-bit PCM, low byte first, from a sawtooth that climbs 53 a sample and wraps within
// -8000..7999: sample 0 is -8000, sample 301 is 7953 and sample 302 drops to -7994. The ramp runs
// over the interleaved samples, so with two channels neighbouring steps land in different
// channels.
std::vector<u8> Tone(u32 frames, u32 channels = 1)
{
    std::vector<u8> out;
    for (u32 i = 0; i < frames * channels; ++i)
    {
        // The step through i16 keeps the sign, and the step to u16 makes the shift below work on
        // the plain bit pattern.
        const u16 v = static_cast<u16>(static_cast<i16>((static_cast<int>(i) * 53) % 16000 - 8000));
        out.push_back(static_cast<u8>(v));
        out.push_back(static_cast<u8>(v >> 8));
    }
    return out;
}

class SoundTest : public SoundFixture
{
protected:
    // The file manager is set before any sound is created, as names are looked up through it.
    // click.wav is one second of mono at 22050 Hz, 44100 bytes of samples; the pitch test relies
    // on that rate.
    void SetUp() override
    {
        SoundFixture::SetUp();
        SetSoundFileManager(&files.manager);
        Open(kSoundOpen2D);
        Put("click.wav", WaveFile(Tone(22050), 22050, 16, 1));
    }
    void TearDown() override
    {
        // A case may have lowered a factor; back at 1 it cannot scale the volumes of a later test.
        SetAmbientFactor(1.0f);
        SetSfxFactor(1.0f);
        sounds.clear(); // before the library goes
        SoundFixture::TearDown();
        // The manager belongs to `files`, which dies with the fixture, so the pointer to it is
        // dropped here.
        SetSoundFileManager(nullptr);
    }
    // Makes the parent folders first, so a name such as ogg/theme.ogg works in a fresh game
    // folder. A second call with the same name replaces the content, which the test of a changed
    // file needs.
    void Put(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(files.Path(name).parent_path());
        files.Put(name, std::vector<u8>(bytes.begin(), bytes.end()));
    }
    // The sounds are held by pointer, so a reference handed out earlier stays valid when the
    // vector grows. They live until TearDown, which lets one test keep several loaded at once.
    CSound& New()
    {
        sounds.push_back(std::make_unique<CSound>());
        return *sounds.back();
    }
    LONG PlayedVolume(CSound& sound) { return Volume(LastInstanceOf(sound)); }
    // The argument is not looked at: the answer is the latest instance of the whole library. Ask
    // right after the Play of the sound that is meant, before another one starts.
    SoundBufferRecord* LastInstanceOf(CSound&) { return LastInstance(); }

    CDirectFiles files;
    std::vector<std::unique_ptr<CSound>> sounds;
};
} // namespace

TEST_F(SoundTest, ASampleLoadsAtItsFirstPlayAndStops)
{
    CSound& sound = New();
    // With false as the fourth argument the samples wait for the first Play or Load; the tests
    // that pass true find them there at once.
    ASSERT_TRUE(sound.CreateSample("click.wav", kSoundCategorySfx, true, false, manager));
    EXPECT_FALSE(sound.IsLoaded());
    ASSERT_TRUE(sound.Play(3, false));
    EXPECT_TRUE(sound.IsLoaded());
    EXPECT_TRUE(sound.IsPlaying());
    // The play just begun is already taken off the count: 3 asked leaves 2.
    EXPECT_EQ(sound.GetRepetitionsLeft(), 2);
    EXPECT_EQ(sound.GetDecoder(), kSoundDecoderWav);
    EXPECT_TRUE(sound.Pause());
    EXPECT_FALSE(sound.Pause()) << "already paused";
    EXPECT_TRUE(sound.Resume());
    EXPECT_TRUE(sound.Stop());
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_TRUE(sound.Stop()) << "not playing: nothing to do";
    // Stop leaves the sound loaded, so a position is still accepted; it is Release that unloads.
    EXPECT_TRUE(sound.SetPlayPosition(500));
    sound.Release();
    EXPECT_FALSE(sound.IsLoaded());
    EXPECT_FALSE(sound.Play(1, false)) << "no library after release";
}

TEST_F(SoundTest, RepetitionsAndTheLoopFlag)
{
    struct Case
    {
        const char* name;
        i32 repetitions;
        bool loop;
        i32 left;
        bool libraryLoops;
    };
    // The library's own loop is used just where -1 and the flag come together. With a finite count
    // the flag changes nothing: 3 still counts down from 2, and 0 plays like 1, with nothing left.
    const Case cases[] = {{"once", 1, false, 0, false},
                          {"none asked", 0, true, 0, false},
                          {"endless looped by the library", -1, true, -1, true},
                          {"endless without the flag", -1, false, -1, false},
                          {"three with the flag", 3, true, 2, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSound& sound = New();
        ASSERT_TRUE(sound.CreateSample("click.wav", kSoundCategorySfx, true, true, manager));
        ASSERT_TRUE(sound.Play(c.repetitions, c.loop));
        EXPECT_EQ(sound.GetRepetitionsLeft(), c.left);
        // The sounds of the earlier rows are still held, so this relies on the Play above having
        // made the latest instance.
        EXPECT_EQ((LastInstance()->flags & kInstanceLoop) != 0, c.libraryLoops);
    }
}

TEST_F(SoundTest, AMissingWavPlaysFromTheOggFolder)
{
    Put("ogg/theme.ogg", EncodeOgg(4410, 22050, 1));
    CSound& sample = New();
    // Neither music\theme.wav nor its folder exists. The fallback drops the folder, keeps the bare
    // name and changes the extension, which gives ogg\theme.ogg and with it the Ogg decoder.
    ASSERT_TRUE(sample.CreateSample("music\\theme.wav", kSoundCategoryAmbient, true, true, manager));
    EXPECT_EQ(sample.GetPath(), "ogg\\theme.ogg");
    EXPECT_EQ(sample.GetDecoder(), kSoundDecoderOgg);
    EXPECT_TRUE(sample.Play(1, false));
    // Pitch 0 stands for the file's own rate, so the frequency read next shows that 22050 came
    // through the decoder.
    EXPECT_TRUE(sample.SetPitch(0));
    EXPECT_EQ(sample.GetFrequency(), 22050);

    CSound& stream = New();
    ASSERT_TRUE(stream.CreateStream("theme.wav", kSoundCategoryAmbient, true, manager));
    ASSERT_TRUE(stream.Play(1, false));
    EXPECT_EQ(stream.GetPath(), "ogg\\theme.ogg");
    // A stream has a handle from Play until Stop, unlike a sample, which stays loaded after it is
    // stopped.
    EXPECT_NE(stream.GetStreamHandle(), nullptr);
    EXPECT_TRUE(stream.Stop());
    EXPECT_EQ(stream.GetStreamHandle(), nullptr);

    CSound& mp3 = New();
    // An mp3 name is refused at creation, even with ogg/theme.ogg in place.
    EXPECT_FALSE(mp3.CreateSample("theme.mp3", kSoundCategorySfx, true, true, manager));
    // The decoder is told from the extension alone, in any letter case; no files of these names
    // were put in the folder.
    EXPECT_EQ(CSound::IsADPCM("A.WaV"), kSoundDecoderWav);
    EXPECT_EQ(CSound::IsADPCM("b.APC"), kSoundDecoderApc);
    EXPECT_EQ(CSound::IsADPCM("noextension"), kSoundDecoderNone);
}

TEST_F(SoundTest, AnApcStreamPlaysAndKeepsItsSettingsForTheNextPlay)
{
    Adpcm_Init(kAdpcmVersion);
    // 11025 stereo frames at 22050 Hz make half a second. The codec calls take the size in bytes,
    // here 11025 * 2 * 2 = 44100, and the output size is asked for first so that the buffer fits.
    const std::vector<u8> pcm = Tone(11025, 2);
    u32 size = 0;
    ASSERT_EQ(Adpcm_GetEncodedSize(static_cast<u32>(pcm.size()), &size, true), kAdpcmOk);
    std::vector<u8> apc(size);
    ASSERT_EQ(Adpcm_Encode(reinterpret_cast<const i16*>(pcm.data()), static_cast<u32>(pcm.size()), apc.data(), size,
                           22050, true),
              kAdpcmOk);
    Put("voice.apc", std::string(apc.begin(), apc.end()));
    CSound& stream = New();
    ASSERT_TRUE(stream.CreateStream("voice.apc", kSoundCategorySfx, false, manager));
    // Set before there is a playing stream, so the sound itself has to hold the value until Play.
    EXPECT_TRUE(stream.SetFrequency(11025));
    EXPECT_FALSE(stream.SetFrequency(44101));
    EXPECT_FALSE(stream.SetPitch(2)) << "a stream has no format to pitch from";
    ASSERT_TRUE(stream.Play(1, false));
    EXPECT_TRUE(stream.IsPlaying());
    EXPECT_TRUE(stream.SetPlayPosition(100)) << "a stream ignores it";
    Advance(50);
    EXPECT_TRUE(stream.Pause());
    EXPECT_TRUE(stream.Resume());
    EXPECT_TRUE(stream.SetPan(-100));
    EXPECT_FALSE(stream.SetPan(101));
    // The refused 101 has left the earlier pan in place.
    EXPECT_EQ(stream.GetPan(), -100);
    EXPECT_TRUE(stream.Stop());
}

TEST_F(SoundTest, PitchIsRefusedOutsideFiveSemitones)
{
    CSound& sound = New();
    ASSERT_TRUE(sound.CreateSample("click.wav", kSoundCategorySfx, true, false, manager));
    EXPECT_FALSE(sound.SetPitch(1)) << "not loaded yet";
    ASSERT_TRUE(sound.Load());
    // A semitone is a factor of 2^(1/12) on the file's rate: 22050 * 2^(5/12) = 29433.2, cut to
    // 29433.
    EXPECT_TRUE(sound.SetPitch(5));
    EXPECT_EQ(sound.GetFrequency(), 29433);
    EXPECT_TRUE(sound.SetPitch(-5));
    // 16518.8 is cut, not rounded. It is worked out from the file's 22050 and not from the 29433
    // set before, so pitches do not add up.
    EXPECT_EQ(sound.GetFrequency(), 16518);
    EXPECT_FALSE(sound.SetPitch(6));
    EXPECT_FALSE(sound.SetPitch(-12));
    EXPECT_EQ(sound.GetSemitones(), -5);
}

// One row of the volume test: `sent` is volume times factor with the fraction cut off and 99 as
// the top. It is written out by hand, so that the test does not repeat the sum it checks.
struct VolumeCase
{
    const char* name;
    i32 category;
    float factor;
    float volume;
    int sent; // what the library gets, 0..99
};

class SoundVolumeTest : public SoundTest, public ::testing::WithParamInterface<VolumeCase>
{
};

TEST_P(SoundVolumeTest, TheCategoryFactorScalesTheVolumeSent)
{
    const VolumeCase& c = GetParam();
    // A sound of no category at the expected volume is the reference.
    CSound& reference = New();
    ASSERT_TRUE(reference.CreateSample("click.wav", 7, true, true, manager));
    ASSERT_TRUE(reference.Play(1, false));
    ASSERT_TRUE(reference.SetVolume(static_cast<float>(c.sent)));
    // Read before the second sound plays, because PlayedVolume sees just the latest instance.
    // Comparing two played volumes spares the test from knowing the library's own volume scale.
    const LONG expected = PlayedVolume(reference);

    SetAmbientFactor(c.category == kSoundCategoryAmbient ? c.factor : 1.0f);
    SetSfxFactor(c.category == kSoundCategorySfx ? c.factor : 1.0f);
    CSound& sound = New();
    ASSERT_TRUE(sound.CreateSample("click.wav", c.category, true, true, manager));
    // Set before Play here but after Play for the reference, so both orders have to end at the
    // same volume.
    ASSERT_TRUE(sound.SetVolume(c.volume));
    ASSERT_TRUE(sound.Play(1, false));
    // The sound reports the volume it was given, not the scaled one: 50 at factor 0.4 still reads
    // 50 while 20 is sent.
    EXPECT_EQ(sound.GetVolume(), c.volume);
    EXPECT_EQ(PlayedVolume(sound), expected);
}

// In numbers: 50 * 0.4 = 20, 33 * 0.5 = 16.5 sent as 16, and 100 sent as 99.
INSTANTIATE_TEST_SUITE_P(Cases, SoundVolumeTest,
                         ::testing::Values(VolumeCase{"AmbientFull", kSoundCategoryAmbient, 1.0f, 50.0f, 50},
                                           VolumeCase{"AmbientAt40", kSoundCategoryAmbient, 0.4f, 50.0f, 20},
                                           VolumeCase{"FullIsSentAs99", kSoundCategorySfx, 1.0f, 100.0f, 99},
                                           VolumeCase{"Truncated", kSoundCategorySfx, 0.5f, 33.0f, 16},
                                           VolumeCase{"NoCategoryHasNoFactor", 9, 0.1f, 70.0f, 70}),
                         [](const auto& info) { return std::string(info.param.name); });

// The range is 0 to 100 with 100 itself allowed. A refused value is not clamped: after 100.5 and
// -1 the volume is still 60.
TEST_F(SoundTest, OutOfRangeVolumesAreRefusedWithoutChange)
{
    CSound& sound = New();
    ASSERT_TRUE(sound.CreateSample("click.wav", kSoundCategorySfx, true, true, manager));
    EXPECT_TRUE(sound.SetVolume(60.0f));
    EXPECT_FALSE(sound.SetVolume(100.5f));
    EXPECT_FALSE(sound.SetVolume(-1.0f));
    EXPECT_EQ(sound.GetVolume(), 60.0f);
    EXPECT_TRUE(sound.SetVolume(100.0f));
    EXPECT_EQ(sound.GetVolume(), 100.0f);
}

namespace
{
// A 16-bit voice of `channels` from (frames, level) pieces.
std::vector<u8> Voice(const std::vector<std::pair<u32, int>>& pieces, u32 channels = 1, int otherLevel = 0)
{
    std::vector<u8> out;
    for (const auto& [frames, level] : pieces)
        for (u32 i = 0; i < frames; ++i)
            for (u32 c = 0; c < channels; ++c)
            {
                // The first channel takes the level of the piece and the others `otherLevel`, so
                // one channel can be silent while another speaks.
                const u16 v = static_cast<u16>(static_cast<i16>(c == 0 ? level : otherLevel));
                out.push_back(static_cast<u8>(v));
                out.push_back(static_cast<u8>(v >> 8));
            }
    return out;
}

struct VoiceCase
{
    const char* name;
    std::vector<u8> pcm;
    u16 bits;
    u16 channels;
    std::vector<std::pair<u32, int>> runs; // frames, loud
};

// The 8-bit counterpart of Voice, for one channel. Such samples are unsigned around 128, so level
// 60 is stored as 188 and silence as 128.
std::vector<u8> Voice8(const std::vector<std::pair<u32, int>>& pieces)
{
    std::vector<u8> out;
    for (const auto& [frames, level] : pieces)
        out.insert(out.end(), frames, static_cast<u8>(128 + level));
    return out;
}

// Silence shorter than 800 frames is joined to the speech around it: 100 + 799 + 100 gives one run
// of 999, while 800 stays apart. At the end even 10 quiet frames stay a run. Loudness goes by
// magnitude, so -5000 is loud; 1000 still counts as quiet and 2000 as loud.
const VoiceCase kVoices[] = {
    {"ShortSilenceAtTheStartJoins", Voice({{500, 300}, {1000, 5000}}), 16, 1, {{1500, 1}}},
    {"Silence799Joins", Voice({{100, 5000}, {799, 0}, {100, 5000}}), 16, 1, {{999, 1}}},
    {"Silence800Stays", Voice({{100, 5000}, {800, 0}, {100, 5000}}), 16, 1, {{100, 1}, {800, 0}, {100, 1}}},
    {"FinalSilenceStays", Voice({{100, -5000}, {10, 0}}), 16, 1, {{100, 1}, {10, 0}}},
    {"OneLoudChannelIsLoud", Voice({{1000, 0}}, 2, 2000), 16, 2, {{1000, 1}}},
    {"AllQuiet", Voice({{900, 1000}}), 16, 1, {{900, 0}}},
    {"EightBitCentred", Voice8({{900, 0}, {50, 60}, {900, 3}}), 8, 1, {{900, 0}, {50, 1}, {900, 0}}},
};
} // namespace

class VoiceRunTest : public SoundTest, public ::testing::WithParamInterface<VoiceCase>
{
};

TEST_P(VoiceRunTest, RunsOfSpeechAndSilence)
{
    const VoiceCase& c = GetParam();
    Put("voice.wav", WaveFile(c.pcm, 22050, c.bits, c.channels));
    CSound& voice = New();
    ASSERT_TRUE(voice.CreateSample("voice.wav", kSoundCategoryVoice, false, true, manager));
    // Copied into pairs so that the runs can be compared with the table in one go.
    std::vector<std::pair<u32, int>> runs;
    for (const VoiceRun& run : voice.GetVoiceRuns())
        runs.emplace_back(run.frames, run.loud);
    EXPECT_EQ(runs, c.runs);
    // Before any Play the cursor is at the first run, and a voice is ready while its run is a
    // silent one.
    EXPECT_EQ(voice.IsReady(), c.runs.front().second == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceRunTest, ::testing::ValuesIn(kVoices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, TheVoiceCursorFollowsThePlayPosition)
{
    // Speech, silence, speech, a tenth of a second each. The silence is 2205 frames, well over the
    // 800 needed to stay a run of its own.
    Put("voice.wav", WaveFile(Voice({{2205, 5000}, {2205, 0}, {2205, 5000}}), 22050, 16, 1));
    CSound& voice = New();
    ASSERT_TRUE(voice.CreateSample("voice.wav", kSoundCategoryVoice, false, true, manager));
    ASSERT_EQ(voice.GetVoiceRuns().size(), 3u);
    CSound& effect = New();
    ASSERT_TRUE(effect.CreateSample("click.wav", kSoundCategorySfx, true, true, manager));
    // A sound that is not a voice has no runs to wait for and is ready at once.
    EXPECT_TRUE(effect.IsReady());
    // The second round starts without a Stop, with the cursor left on the last run, so Play itself
    // has to set it back to 0.
    for (int play = 0; play < 2; ++play)
    {
        SCOPED_TRACE(play);
        ASSERT_TRUE(voice.Play(1, false));
        EXPECT_EQ(voice.GetVoiceRunIndex(), 0);
        EXPECT_FALSE(voice.IsReady());
        std::vector<i32> seen;
        // The index is noted just when it changes, so a skipped or repeated run would show in
        // `seen`. The limit of 40 steps ends the loop if the cursor gets stuck.
        for (int step = 0; step < 40 && seen.size() < 3; ++step)
        {
            Advance(10);
            voice.UpdateVoiceCursor();
            if (seen.empty() || seen.back() != voice.GetVoiceRunIndex())
                seen.push_back(voice.GetVoiceRunIndex());
        }
        EXPECT_EQ(seen, (std::vector<i32>{0, 1, 2}));
        EXPECT_FALSE(voice.IsReady());
    }
}

namespace
{
// Sounds of one file share its samples and, where the library duplicates
// buffers (software mixing), one buffer's memory.
struct SharedSoundCase
{
    const char* name;
    u32 openFlags;
    // Also sets how many sounds are made. It must name each index from 0 once, and at least three
    // of them, since the test uses sounds[1] and instances[2] directly.
    std::vector<int> releaseOrder;
};
// GoogleTest finds this by the argument's type and prints the case name instead of raw bytes.
void PrintTo(const SharedSoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class SharedSoundTest : public SoundTest, public ::testing::WithParamInterface<SharedSoundCase>
{
protected:
    // Calls SoundFixture directly and not SoundTest, whose SetUp would open the library with fixed
    // flags; here they come from the case. TearDown is inherited and undoes the same steps.
    void SetUp() override
    {
        SoundFixture::SetUp();
        SetSoundFileManager(&files.manager);
        Open(GetParam().openFlags);
        Put("click.wav", WaveFile(Tone(22050), 22050, 16, 1));
    }
    bool Software() const { return (GetParam().openFlags & kSoundOpenSoftware) != 0; }
    static bool Audible(const std::vector<i16>& output)
    {
        for (const i16 v : output)
            if (v != 0)
                return true;
        return false;
    }
};

TEST_P(SharedSoundTest, SoundsOfOneFileHoldItsSamplesOnceEachPlayingOnItsOwn)
{
    const SharedSoundCase& c = GetParam();
    const std::size_t count = c.releaseOrder.size();
    // The first sound's volume, pan and pitch are changed while it plays
    // before the others are made: each buffer keeps its own.
    std::vector<SoundBufferRecord*> instances;
    LONG volume = 0, pan = 0;
    DWORD frequency = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        CSound& sound = New();
        ASSERT_TRUE(sound.CreateSample("click.wav", kSoundCategorySfx, true, true, manager));
        // Endless and looped, so no sound runs out before the checks on IsPlaying further down.
        ASSERT_TRUE(sound.Play(-1, true));
        EXPECT_TRUE(sound.IsPlaying());
        instances.push_back(LastInstance());
        ASSERT_NE(instances.back(), nullptr);
        if (i > 0)
            continue;
        // The untouched values are noted first; the later sounds are compared with these and not
        // with the changed ones.
        volume = Volume(instances[0]);
        pan = Pan(instances[0]);
        ASSERT_EQ(instances[0]->buffer->GetFrequency(&frequency), DS_OK);
        ASSERT_TRUE(sound.SetVolume(20.0f));
        ASSERT_TRUE(sound.SetPan(-100));
        ASSERT_TRUE(sound.SetPitch(3));
    }
    DWORD changed = 0;
    ASSERT_EQ(instances[0]->buffer->GetFrequency(&changed), DS_OK);
    EXPECT_NE(Volume(instances[0]), volume);
    EXPECT_NE(Pan(instances[0]), pan);
    EXPECT_NE(changed, frequency);
    for (std::size_t i = 1; i < count; ++i)
    {
        SCOPED_TRACE(i);
        DWORD own = 0;
        ASSERT_EQ(instances[i]->buffer->GetFrequency(&own), DS_OK);
        EXPECT_EQ(Volume(instances[i]), volume);
        EXPECT_EQ(Pan(instances[i]), pan);
        EXPECT_EQ(own, frequency);
        EXPECT_EQ(instances[i]->duplicate, Software()) << "a duplicate of the first's buffer";
    }
    // The address of the samples is what shows sharing: equal content in two blocks would not
    // pass.
    const u8* block = sounds[0]->GetSoundRecord()->data;
    ASSERT_NE(block, nullptr);
    for (auto& sound : sounds)
    {
        EXPECT_EQ(sound->GetSoundRecord()->data, block) << "one samples block";
        EXPECT_EQ(manager->GetSampleUsers(sound->GetSoundRecord()), count);
    }
    const u32 bytes = sounds[0]->GetSoundRecord()->desc.dwBufferBytes;
    // Duplicated buffers count once, separate ones each time: with 44100 bytes a buffer, three
    // sounds take 44100 in software mixing and 132300 otherwise.
    EXPECT_EQ(manager->GetBufferMemory(), Software() ? bytes : bytes * count);
    ASSERT_TRUE(sounds[1]->SetVolume(50.0f));
    EXPECT_EQ(Volume(instances[2]), volume) << "nor does a duplicate change another";

    // Released in any order: the others play on from the block until the last goes.
    std::size_t left = count;
    for (const int index : c.releaseOrder)
    {
        SCOPED_TRACE(index);
        // The user count has to fall by one with each release. In the case that starts with sound
        // 0, the buffer the others were duplicated from goes first, and they must still be heard.
        sounds[index]->Release();
        --left;
        for (auto& sound : sounds)
        {
            if (sound->IsLoaded())
            {
                EXPECT_EQ(manager->GetSampleUsers(sound->GetSoundRecord()), left);
                EXPECT_TRUE(sound->IsPlaying());
            }
        }
        if (left > 0)
        {
            EXPECT_TRUE(Audible(Render(256))) << "the sounds left still play";
        }
    }
    EXPECT_EQ(manager->GetBufferMemory(), 0u);
    CSound& again = New();
    ASSERT_TRUE(again.CreateSample("click.wav", kSoundCategorySfx, true, true, manager));
    // One user, not more, shows that no count was left over from the released sounds.
    EXPECT_EQ(manager->GetSampleUsers(again.GetSoundRecord()), 1u) << "the block went with the last sound";
}

// The software cases release the duplicated sound first, last and in the middle; the last case has
// a separate buffer for each sound.
INSTANTIATE_TEST_SUITE_P(Sharing, SharedSoundTest,
                         ::testing::Values(SharedSoundCase{"software_first_first", kSoundOpen2D | kSoundOpenSoftware,
                                                           {0, 1, 2}},
                                           SharedSoundCase{"software_last_first", kSoundOpen2D | kSoundOpenSoftware,
                                                           {2, 1, 0}},
                                           SharedSoundCase{"software_middle_first",
                                                           kSoundOpen2D | kSoundOpenSoftware,
                                                           {1, 0, 2}},
                                           SharedSoundCase{"hardware_first_first", kSoundOpen2D, {0, 2, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// Sharing needs both the same name and the same content. The first sound stays loaded throughout,
// so its block is there to be taken by mistake.
TEST_F(SoundTest, AFileChangedBetweenTwoLoadsOrAnotherNameGetsItsOwnSamples)
{
    CSound& first = New();
    ASSERT_TRUE(first.CreateSample("click.wav", kSoundCategorySfx, true, true, manager));
    std::vector<u8> rewritten = Tone(22050);
    // Byte 1000 is the low byte of sample 500, so the value moves by one and neither size nor
    // format can give the change away.
    rewritten[1000] ^= 1; // the same size and format, one sample other
    Put("click.wav", WaveFile(rewritten, 22050, 16, 1));
    CSound& changed = New();
    ASSERT_TRUE(changed.CreateSample("click.wav", kSoundCategorySfx, true, true, manager));
    EXPECT_NE(changed.GetSoundRecord()->data, first.GetSoundRecord()->data);
    EXPECT_EQ(manager->GetSampleUsers(first.GetSoundRecord()), 1u);
    EXPECT_EQ(manager->GetSampleUsers(changed.GetSoundRecord()), 1u);
    Put("other.wav", WaveFile(Tone(22050), 22050, 16, 1)); // the first's bytes, another name
    CSound& other = New();
    ASSERT_TRUE(other.CreateSample("other.wav", kSoundCategorySfx, true, true, manager));
    EXPECT_NE(other.GetSoundRecord()->data, first.GetSoundRecord()->data);
    ASSERT_TRUE(first.Play(1, false));
    ASSERT_TRUE(changed.Play(1, false));
    EXPECT_FALSE(LastInstance()->duplicate) << "no buffer of other samples is taken";
}
