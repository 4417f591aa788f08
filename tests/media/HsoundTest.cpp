// hsound's commands on files of a temporary folder.
#include "OggFixture.h"
#include "SoundFixture.h"
#include "files/PlantedLinks.h"
#include "files/TempFolder.h"
#include "hsound/Hsound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
// Reads the whole file. A file that cannot be opened gives an empty string, so a missing output
// shows as a mismatch and not as a crash.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void Spit(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the command under test opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

TEST(HsoundTest, DecodesEveryFormatToSixteenBitWav)
{
    CTempFolder temp;
    std::vector<u8> pcm8;
    // 300 samples in steps of 7, wrapping at 256, take in each of the 256 byte values.
    for (int i = 0; i < 300; ++i)
        pcm8.push_back(static_cast<u8>(i * 7));
    Spit(temp / "a8.wav", WaveFile(pcm8, 11025, 8, 1));
    std::string error;
    ASSERT_EQ(HsoundDecode(temp / "a8.wav", temp / "out.wav", error), 0) << error;
    const std::string out = Slurp(temp / "out.wav");
    std::vector<u8> widened;
    for (u8 b : pcm8)
    {
        // 8-bit WAV samples are unsigned about 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512, each with a low byte of 0.
        const u16 v = static_cast<u16>(static_cast<i16>((b - 128) * 256));
        widened.push_back(static_cast<u8>(v));
        widened.push_back(static_cast<u8>(v >> 8));
    }
    EXPECT_EQ(out, WaveFile(widened, 11025, 16, 1));

    // A WAV coded as APC and back keeps its format and length.
    std::vector<u8> pcm16(4000);
    // Odd bytes are the high halves of the samples. The shift by 4 makes them climb slowly: 0, 2,
    // 4 for bytes 1, 3, 5.
    for (std::size_t i = 0; i < pcm16.size(); ++i)
        pcm16[i] = static_cast<u8>((i * 13) >> (i & 1 ? 4 : 0));
    Spit(temp / "b.wav", WaveFile(pcm16, 22050, 16, 2));
    ASSERT_EQ(HsoundEncodeApc(temp / "b.wav", temp / "b.apc", error), 0) << error;
    ASSERT_EQ(HsoundDecode(temp / "b.apc", temp / "b2.wav", error), 0) << error;
    // The comparison stops at the 44-byte header, which holds the channels, rate, sample width and
    // data length; the samples after it may differ.
    EXPECT_EQ(Slurp(temp / "b2.wav").substr(0, 44), WaveFile(pcm16, 22050, 16, 2).substr(0, 44));
    // ... and as Ogg Vorbis and back keeps them too.
    ASSERT_EQ(HsoundEncodeOgg(temp / "b.wav", temp / "b.ogg", error), 0) << error;
    ASSERT_EQ(HsoundDecode(temp / "b.ogg", temp / "b3.wav", error), 0) << error;
    EXPECT_EQ(Slurp(temp / "b3.wav").substr(0, 44), WaveFile(pcm16, 22050, 16, 2).substr(0, 44));

    Spit(temp / "c.oga", EncodeOgg(2205, 22050, 1));
    ASSERT_EQ(HsoundDecode(temp / "c.oga", temp / "c.wav", error), 0) << error;
    // 2205 mono samples of 2 bytes are 4410 bytes after the header.
    EXPECT_EQ(Slurp(temp / "c.wav").size(), 44u + 4410u);
}

TEST(HsoundTest, DamagedInputFailsWithOneLineAndNoOutput)
{
    CTempFolder temp;
    const std::string good = WaveFile(std::vector<u8>(400, 1), 22050, 16, 1);
    // The short WAV ends 4 bytes before its header does, so its data length is gone. The zeros
    // come from a counted string because a literal would end at the first of them.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {{"text", "hello"}, {"short wav", good.substr(0, 40)}, {"bad ogg", "OggS" + std::string(300, 'z')},
                 {"bad apc", "VELK_APC0.99" + std::string(40, '\0')}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Spit(temp / "in.bin", c.bytes);
        std::string error;
        EXPECT_EQ(HsoundDecode(temp / "in.bin", temp / "out.wav", error), 1);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(temp / "out.wav"));
    }
    std::string error;
    EXPECT_EQ(HsoundDecode(temp / "missing.wav", temp / "out.wav", error), 1);
    // in.bin still holds the last case, the bad APC, which is no WAV for the encoder to take.
    EXPECT_EQ(HsoundEncodeApc(temp / "in.bin", temp / "out.apc", error), 1);
    EXPECT_FALSE(std::filesystem::exists(temp / "out.apc"));
}

// An APC whose header names a rate that no sound can play (the WAV reader's
// bounds) is refused, not written as a WAV that hsound's own reader refuses.
TEST(HsoundTest, AnApcOfAnUnplayableRateIsRefused)
{
    CTempFolder temp;
    Spit(temp / "in.wav", WaveFile(std::vector<u8>(400, 1), 22050, 16, 1));
    std::string error;
    ASSERT_EQ(HsoundEncodeApc(temp / "in.wav", temp / "in.apc", error), 0) << error;
    const std::string apc = Slurp(temp / "in.apc");
    for (const u32 rate : {0u, 99u, 100001u})
    {
        SCOPED_TRACE(rate);
        std::string bytes = apc;
        // Bytes 16 to 19 take the rate, lowest byte first: 100001 goes in as A1 86 01 00. The rest
        // stays as the encoder wrote it, so the rate alone is at fault.
        for (int i = 0; i < 4; ++i)
            bytes[16 + i] = static_cast<char>(rate >> (8 * i));
        Spit(temp / "bad.apc", bytes);
        error.clear();
        EXPECT_EQ(HsoundDecode(temp / "bad.apc", temp / "out.wav", error), 1);
        EXPECT_NE(error.find("bad.apc"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(temp / "out.wav"));
    }
}

TEST(HsoundTest, TheEncodersTakeOnlySixteenBitWav)
{
    CTempFolder temp;
    Spit(temp / "a8.wav", WaveFile(std::vector<u8>(300, 9), 11025, 8, 1));
    Spit(temp / "c.oga", EncodeOgg(2205, 22050, 1));
    // One input is a WAV of the wrong sample width, the other a sound that is no WAV.
    for (const char* in : {"a8.wav", "c.oga"})
        for (auto encode : {&HsoundEncodeApc, &HsoundEncodeOgg})
        {
            SCOPED_TRACE(in);
            std::string error;
            EXPECT_EQ(encode(temp / in, temp / "out", error), 1);
            EXPECT_NE(error.find(in), std::string::npos) << error;
            EXPECT_FALSE(std::filesystem::exists(temp / "out"));
        }
}

// In a shared folder another user's links beside OUT (at OUT.part, OUT.tmp
// and OUT itself) are never written through: the output takes OUT's place.
TEST(HsoundTest, LinksPlantedBesideTheOutputAreNotWrittenThrough)
{
    CTempFolder temp;
    Spit(temp / "a.wav", WaveFile(std::vector<u8>(600, 0x40), 22050, 16, 1));
    const CPlantedLinks links(temp / "out.wav", temp.path / "victim");
    std::string error;
    ASSERT_EQ(HsoundDecode(temp / "a.wav", temp / "out.wav", error), 0) << error;
    links.ExpectUntouched();
    // The input is 16-bit already, so the decoded file must match it byte for byte.
    EXPECT_EQ(Slurp(temp / "out.wav"), WaveFile(std::vector<u8>(600, 0x40), 22050, 16, 1));
}
