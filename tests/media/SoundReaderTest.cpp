// The WAV, APC and Ogg Vorbis readers over the file manager, on loose files
// of a temporary game folder.
#include "OggFixture.h"
#include "SoundFixture.h"
#include "graphics/DirectFiles.h"
#include "media/sound/ApcOggReader.h"
#include "media/sound/SoundFiles.h"
#include "media/sound/WavReader.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace
{
std::vector<u8> Bytes(const std::string& s)
{
    return std::vector<u8>(s.begin(), s.end());
}

// Gives little-endian 16-bit samples that rise by 37 and wrap within -10000..9999. Sample 0 is
// -10000, or 0xD8F0, stored as F0 D8. Neighbours differ, so a dropped or shifted sample shows up
// when buffers are compared.
std::vector<u8> Ramp16(u32 samples)
{
    std::vector<u8> out;
    for (u32 i = 0; i < samples; ++i)
    {
        const u16 v = static_cast<u16>(static_cast<i16>((static_cast<int>(i) * 37) % 20000 - 10000));
        out.push_back(static_cast<u8>(v));
        out.push_back(static_cast<u8>(v >> 8));
    }
    return out;
}

// Sizes go in as bytes, not samples. The checks are EXPECT and not ASSERT because a fatal
// assertion needs a function returning void; after a failure the caller still gets a vector.
std::vector<u8> EncodeApc(const std::vector<u8>& pcm, bool stereo, u32 rate)
{
    Adpcm_Init(kAdpcmVersion);
    u32 size = 0;
    EXPECT_EQ(Adpcm_GetEncodedSize(static_cast<u32>(pcm.size()), &size, stereo), kAdpcmOk);
    std::vector<u8> out(size);
    EXPECT_EQ(Adpcm_Encode(reinterpret_cast<const i16*>(pcm.data()), static_cast<u32>(pcm.size()), out.data(), size,
                           rate, stereo),
              kAdpcmOk);
    return out;
}

struct Format
{
    u32 size = 0, rate = 0, bits = 0, channels = 0;
};

class SoundReaderTest : public ::testing::Test
{
protected:
    // The readers reach files through one global pointer. The constructor body runs after the
    // member files exists, and the destructor body runs before it is destroyed, so the pointer
    // doesn't outlive the manager.
    SoundReaderTest() { SetSoundFileManager(&files.manager); }
    ~SoundReaderTest() override { SetSoundFileManager(nullptr); }
    CDirectFiles files;
};
} // namespace

TEST_F(SoundReaderTest, WavOpensThroughTheFastProcedureAndReadsItsData)
{
    const std::vector<u8> pcm = Ramp16(500);
    files.Put("choixmenu.wav", Bytes(WaveFile(pcm, 22050, 16, 1, 18)));
    EXPECT_EQ(MakeFastName("WAV\\choixmenu.wav"), "WAV\\choixmenu.FAST+wav");
    {
        // Constructing a context takes one use of the fast procedure and destroying it gives the
        // use back. The inner block exists so that the count can be checked after the destructor
        // has run.
        WavReaderContext context;
        EXPECT_EQ(GetFastIOProcUses(), 1);
        Format f;
        ASSERT_EQ(SoundWavOpen("choixmenu.wav", &f.size, &f.rate, &f.bits, &f.channels, &context), 1);
        EXPECT_EQ(f.size, 1000u);
        EXPECT_EQ(f.rate, 22050u);
        EXPECT_EQ(f.bits, 16u);
        EXPECT_EQ(f.channels, 1u);
        // Mode 2 with offset 0 gives the current file position, which right after the open is the
        // start of the samples. It is greater than 0 because the RIFF headers come first.
        const i32 dataAt = SoundWavSeek(0, 2, &context);
        EXPECT_GT(dataAt, 0);
        std::vector<u8> got(1000);
        ASSERT_EQ(SoundWavRead(got.data(), 1000, &context), 1);
        EXPECT_EQ(got, pcm);
        EXPECT_EQ(SoundWavRead(got.data(), 2, &context), 0) << "past the data";
        // Mode 1 takes a position counted from the start of the file, not of the data, so a rewind
        // must pass the position saved after the open; 0 would land on the RIFF header.
        EXPECT_EQ(SoundWavSeek(dataAt, 1, &context), dataAt);
        ASSERT_EQ(SoundWavRead(got.data(), 4, &context), 1);
        EXPECT_EQ(got[0], pcm[0]);
        EXPECT_EQ(SoundWavSeek(0, 3, &context), -1);
        EXPECT_EQ(SoundWavClose(&context), 1);
        {
            WavReaderContext second;
            // The count reaches 2 although the first context was already closed: SoundWavClose
            // closes the file but keeps the use until the context is destroyed.
            EXPECT_EQ(GetFastIOProcUses(), 2);
        }
        EXPECT_EQ(GetFastIOProcUses(), 1);
    }
    EXPECT_EQ(GetFastIOProcUses(), 0);
    // A null context is answered with 0 by open, seek and close alike, which differs from the -1
    // for an unknown seek mode.
    EXPECT_EQ(SoundWavOpen("choixmenu.wav", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(SoundWavSeek(0, 1, nullptr), 0);
    EXPECT_EQ(SoundWavClose(nullptr), 0);
}

struct BadWav
{
    const char* name;
    std::string bytes;
};

class BadWavTest : public SoundReaderTest, public ::testing::WithParamInterface<BadWav>
{
};

TEST_P(BadWavTest, OpenRefusesAndClosesTheFile)
{
    files.Put("bad.wav", Bytes(GetParam().bytes));
    WavReaderContext context;
    Format f;
    EXPECT_EQ(SoundWavOpen("bad.wav", &f.size, &f.rate, &f.bits, &f.channels, &context), 0);
    // After a refusal the context holds no file, so the caller has nothing to close.
    EXPECT_EQ(context.file, nullptr);
}

namespace
{
// Overwrites two bytes in little-endian order, as RIFF stores its fields. The string is taken by
// value, so kGood stays intact for the other cases. Both at and at + 1 must lie inside the string.
std::string Patched(std::string s, std::size_t at, u16 value)
{
    s[at] = static_cast<char>(value);
    s[at + 1] = static_cast<char>(value >> 8);
    return s;
}
const std::vector<u8> kPcm = Ramp16(64);
// Has to follow kPcm: objects at namespace scope in one source file are initialized in the order
// of their definitions.
const std::string kGood = WaveFile(kPcm, 22050, 16, 2);
} // namespace

// The offsets follow the plain RIFF layout: 12 bytes of file header, 8 of chunk header, then the
// format fields from 20 on, with the format tag at 20, channels at 22, rate at 24 and bits at 34.
// NoData keeps 12 + 8 + 16 = 36 bytes and so ends just before the data chunk, while Truncated
// stops inside the format chunk. The rate is 32 bits wide, so RateTooLow patches both halves: 99
// at 24 and 0 at 26.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadWavTest,
    ::testing::Values(BadWav{"NoData", kGood.substr(0, 12 + 8 + 16)}, BadWav{"EmptyData", WaveFile({}, 22050, 16, 1)},
                      BadWav{"DataBeyondFile", WaveFile(kPcm, 22050, 16, 1, 16, 4096)},
                      BadWav{"FormatOver32Bytes", WaveFile(kPcm, 22050, 16, 1, 34)},
                      BadWav{"NotRiff", "RIFX" + kGood.substr(4)}, BadWav{"NotPcm", Patched(kGood, 20, 3)},
                      BadWav{"ThreeChannels", Patched(kGood, 22, 3)}, BadWav{"Bits24", Patched(kGood, 34, 24)},
                      BadWav{"RateTooLow", Patched(Patched(kGood, 24, 99), 26, 0)},
                      BadWav{"Truncated", kGood.substr(0, 30)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundReaderTest, MissingFilesAreRefusedByEveryReader)
{
    Format f;
    WavReaderContext wav;
    ApcReaderContext apc;
    OggReaderContext ogg;
    EXPECT_EQ(SoundWavOpen("none.wav", &f.size, &f.rate, &f.bits, &f.channels, &wav), 0);
    EXPECT_EQ(SoundApcOpenSample("none.apc", &f.size, &f.rate, &f.bits, &f.channels, &apc), 0);
    EXPECT_EQ(SoundApcOpenStream("none.apc", &f.size, &f.rate, &f.bits, &f.channels, &apc), 0);
    EXPECT_EQ(SoundOggOpen("none.ogg", &f.size, &f.rate, &f.bits, &f.channels, &ogg), 0);
}

TEST_F(SoundReaderTest, ApcSampleAndStreamDecodeAsTheCodec)
{
    for (const bool stereo : {false, true})
    {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        // Both rounds hold 1000 frames: 1000 samples or 2000 bytes in mono, 2000 samples or 4000
        // bytes in stereo.
        const std::vector<u8> pcm = Ramp16(stereo ? 2000 : 1000);
        const std::vector<u8> apc = EncodeApc(pcm, stereo, 11025);
        files.Put("voice.apc", apc);
        std::vector<u8> expected(pcm.size());
        // ADPCM loses detail, so the reader is compared with the codec's own decoding and not with
        // the original samples.
        ASSERT_EQ(Adpcm_Decode(apc.data(), reinterpret_cast<i16*>(expected.data())), kAdpcmOk);

        ApcReaderContext sample;
        Format f;
        ASSERT_EQ(SoundApcOpenSample("voice.apc", &f.size, &f.rate, &f.bits, &f.channels, &sample), 1);
        EXPECT_EQ(f.size, 2000u * (stereo ? 2 : 1));
        EXPECT_EQ(f.rate, 11025u);
        EXPECT_EQ(f.bits, 16u);
        EXPECT_EQ(f.channels, stereo ? 2u : 1u);
        std::vector<u8> got(f.size);
        ASSERT_EQ(SoundApcReadSample(got.data(), f.size, &sample), 1);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(SoundApcClose(&sample), 1);

        // The stream in blocks of 400 bytes, then again after a rewind.
        ApcReaderContext stream;
        ASSERT_EQ(SoundApcOpenStream("voice.apc", &f.size, &f.rate, &f.bits, &f.channels, &stream), 1);
        for (int pass = 0; pass < 2; ++pass)
        {
            std::vector<u8> streamed(f.size);
            // The block size must divide the decoded size, or the last read would write past the
            // vector: 2000 bytes make 5 blocks and 4000 make 10.
            for (u32 at = 0; at < f.size; at += 400)
                ASSERT_EQ(SoundApcReadStream(streamed.data() + at, 400, &stream), 1) << at;
            EXPECT_EQ(streamed, expected) << "pass " << pass;
            EXPECT_EQ(stream.firstBlock, 1);
            // Goes back to the first coded byte after the header. ADPCM predicts each sample from
            // earlier ones, so the decoder state has to start afresh too, or the second pass would
            // differ from expected.
            EXPECT_EQ(SoundApcSeek(kApcHeaderSize, 1, &stream), 1);
        }
        // Here 1 means success and is not a position, unlike the WAV reader's answer to mode 2.
        EXPECT_EQ(SoundApcSeek(0, 2, &stream), 1);
        EXPECT_EQ(SoundApcSeek(0, 3, &stream), -1);
        EXPECT_EQ(SoundApcClose(&stream), 1);
        EXPECT_EQ(SoundApcSeek(0, 1, nullptr), 0);
    }
}

TEST_F(SoundReaderTest, DamagedApcFilesAreRefused)
{
    const std::vector<u8> apc = EncodeApc(Ramp16(1000), false, 22050);
    struct Case
    {
        const char* name;
        std::vector<u8> bytes;
    };
    std::vector<u8> wrongMagic = apc, framesBeyond = apc, hugeFrames = apc, oddFlags = apc;
    // Flipping all bits of the byte guarantees a change, whatever its value was.
    wrongMagic[0] ^= 0xFF;
    // The frame count is little-endian at offset 12, so 00 10 reads as 0x1000 = 4096. The file
    // really holds 1000 mono samples at 4 bits each.
    framesBeyond[12] = 0x00, framesBeyond[13] = 0x10; // 4096 frames in 500 bytes
    hugeFrames[12] = hugeFrames[13] = hugeFrames[14] = 0xFF, hugeFrames[15] = 0x7F;
    // The flags word at 28 is 0 for mono and 1 for stereo; 2 is neither.
    oddFlags[28] = 2;
    const Case cases[] = {{"wrong magic", wrongMagic},
                          {"frames beyond the data", framesBeyond},
                          {"decoded size over 32 bits", hugeFrames},
                          {"flags word neither mono nor stereo", oddFlags},
                          {"header only in part", std::vector<u8>(apc.begin(), apc.begin() + 20)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        files.Put("bad.apc", c.bytes);
        // One context serves both opens, so the second also shows that a refused open leaves it
        // fit for another try.
        ApcReaderContext context;
        Format f;
        EXPECT_EQ(SoundApcOpenSample("bad.apc", &f.size, &f.rate, &f.bits, &f.channels, &context), 0);
        EXPECT_EQ(context.data, nullptr);
        EXPECT_EQ(SoundApcOpenStream("bad.apc", &f.size, &f.rate, &f.bits, &f.channels, &context), 0);
    }
}

// The sample rate of an APC header within the WAV reader's bounds, or
// refused at open with one trace line that names the file.
struct ApcRateCase
{
    u32 rate;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ApcRateCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ApcRateCase& c, std::ostream* os)
{
    *os << c.rate << " Hz";
}

class ApcRateTest : public SoundReaderTest, public ::testing::WithParamInterface<ApcRateCase>
{
protected:
    void SetUp() override
    {
        // The host system is swapped before the log is opened, so that trace lines land in
        // system.debugCalls. TearDown must put the old one back, because system dies with the
        // fixture.
        previous = SetHostSystem(&system);
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
    }
    void TearDown() override
    {
        SetDebugLogFlag(false);
        SetHostSystem(previous);
    }
    // The trace lines of one open.
    template <typename F>
    std::vector<std::string> Traced(F open)
    {
        // Anything still pending goes out before the list is cleared, so that it isn't counted
        // among the lines of open().
        FlushDebugTrace();
        system.debugCalls.clear();
        open();
        return system.debugCalls;
    }
    CNullHostSystem system;
    CHostSystem* previous = nullptr;
};

TEST_P(ApcRateTest, OpensOnlyAPlayableRate)
{
    std::vector<u8> apc = EncodeApc(Ramp16(1000), false, 22050);
    // Writes the rate over the header's little-endian field at 16..19; 100000 = 0x186A0 becomes A0
    // 86 01 00.
    for (int i = 0; i < 4; ++i)
        apc[16 + i] = static_cast<u8>(GetParam().rate >> (8 * i));
    files.Put("rate.apc", apc);
    const int expected = GetParam().accepted ? 1 : 0;
    for (const auto open : {&SoundApcOpenSample, &SoundApcOpenStream})
    {
        ApcReaderContext context;
        Format f;
        // Starts at a value that is neither success nor refusal, so an answer that was not set
        // can't pass.
        int answer = -1;
        const auto lines = Traced([&] { answer = open("rate.apc", &f.size, &f.rate, &f.bits, &f.channels, &context); });
        EXPECT_EQ(answer, expected);
        if (GetParam().accepted)
        {
            EXPECT_EQ(f.rate, GetParam().rate);
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(SoundApcClose(&context), 1);
            continue;
        }
        EXPECT_FALSE(context.open);
        EXPECT_EQ(context.data, nullptr);
        // Fatal, since lines[0] is read next and an empty list would be indexed out of range.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("rate.apc"), std::string::npos) << lines[0];
    }
}

// Takes both sides of each inclusive bound, 100 and 100000. 0xFFFFFFFF would be -1 in a signed
// comparison and slip under the upper bound.
INSTANTIATE_TEST_SUITE_P(Bounds, ApcRateTest,
                         ::testing::Values(ApcRateCase{0, false}, ApcRateCase{99, false}, ApcRateCase{100, true},
                                           ApcRateCase{100000, true}, ApcRateCase{100001, false},
                                           ApcRateCase{0xFFFFFFFFu, false}));

TEST_F(SoundReaderTest, OggDecodesAsVorbisfileOnTheSameFile)
{
    const std::string ogg = EncodeOgg(44100, 44100, 2);
    ASSERT_FALSE(ogg.empty());
    files.Put("theme.ogg", Bytes(ogg));

    std::vector<char> expected;
    {
        OggVorbis_File vf;
        ASSERT_EQ(ov_fopen(files.Path("theme.ogg").string().c_str(), &vf), 0);
        char buffer[4096];
        int section = 0;
        long got = 0;
        // ov_read returns short pieces, hence the loop. The arguments 0, 2, 1 ask for
        // little-endian, 16-bit, signed samples. A negative result also ends the loop, and the
        // size check further down then catches the missing bytes.
        while ((got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0)
            expected.insert(expected.end(), buffer, buffer + got);
        ov_clear(&vf);
    }

    OggReaderContext context;
    Format f;
    ASSERT_EQ(SoundOggOpen("theme.ogg", &f.size, &f.rate, &f.bits, &f.channels, &context), 1);
    // 44100 frames of 2 channels with 2 bytes each: 44100 * 4 = 176400.
    EXPECT_EQ(f.size, 176400u);
    EXPECT_EQ(f.rate, 44100u);
    EXPECT_EQ(f.bits, 16u);
    EXPECT_EQ(f.channels, 2u);
    ASSERT_EQ(expected.size(), f.size);
    std::vector<char> got(f.size);
    ASSERT_EQ(SoundOggRead(got.data(), f.size, &context), 1);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(SoundOggRead(got.data(), 4, &context), 0) << "past the end";
    // This reader refuses mode 2, which the WAV and APC readers accept.
    EXPECT_EQ(SoundOggSeek(0, 2, &context), -1);
    EXPECT_EQ(SoundOggSeek(0, 1, &context), 0);
    ASSERT_EQ(SoundOggRead(got.data(), 4096, &context), 1);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4096, expected.begin()));

    // The end of the file is end of data (errno 0), not a read error.
    const u32 handle = context.file;
    EXPECT_EQ(OggFileSeek(&context, 0, SEEK_END), 0);
    char byte = 0;
    // vorbisfile takes a read of zero bytes with errno set as a read error. A stale value is
    // planted here to prove that OggFileRead clears it.
    errno = 5;
    EXPECT_EQ(OggFileRead(&byte, 1, 1, &context), 0u);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(SoundOggClose(&context), 1);
    EXPECT_EQ(files.manager.GetFileRecord(handle), nullptr) << "closed once, through vorbisfile";
    // A second close still answers 1, though the file is gone; only a null context gets 0.
    EXPECT_EQ(SoundOggClose(&context), 1);
    EXPECT_EQ(SoundOggClose(nullptr), 0);
}

TEST_F(SoundReaderTest, NotAnOggFileIsRefusedAndClosed)
{
    files.Put("noise.ogg", Bytes(std::string(5000, 'x')));
    OggReaderContext context;
    Format f;
    EXPECT_EQ(SoundOggOpen("noise.ogg", &f.size, &f.rate, &f.bits, &f.channels, &context), 0);
    // 0 stands for no file here, where the WAV context uses a null pointer.
    EXPECT_EQ(context.file, 0u);
    EXPECT_FALSE(context.held);
}
