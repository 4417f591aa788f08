/*
 * Writes content through CPackedStream and checks that it comes back unchanged, first through the
 * stream's own reader and then as a compressed entry of an archive opened by CBigFile. The stream
 * is written behind a short prefix, so its size word and offsets are tested away from the start of
 * the file. Further tests damage a finished stream before putting it in an archive, and check that
 * reading is refused on a stream that is closed or open for writing.
 */
#include "files/PackedStream.h"

#include "files/BigFile.h"
#include "files/TempFolder.h"
#include "files/TestArchive.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// The text repeats after 37 lines, which gives the codec plenty to match; the loop overshoots and
// the final cut makes the size exact.
std::string Repetitive(std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; out.size() < size; ++i)
        out += "panorama " + std::to_string(i % 37) + " zone\r\n";
    out.resize(size);
    return out;
}

std::string Noise(std::size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes on every run; the cast below keeps the low eight bits of
    // each number.
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(rng());
    return out;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

i32 SizeWord(const std::string& bytes, std::size_t at)
{
    u32 v = 0;
    // The word is little-endian. Casting to u8 first stops a negative char from spreading ones
    // over the higher bits: F0 FF FF FF gives -16.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<u32>(static_cast<u8>(bytes[at + static_cast<std::size_t>(i)])) << (8 * i);
    return static_cast<i32>(v);
}

struct RoundTripCase
{
    const char* label;
    std::string content;
    // Has to be above zero, or the write loop would never advance.
    u32 chunk;   // bytes a Write call
    bool stored; // fewer than 17 bytes in the first write: kept as they are
};

class PackedStreamRoundTripTest : public ::testing::TestWithParam<RoundTripCase>
{
protected:
    CTempFolder temp;
};
} // namespace

// A stream written after a prefix of the file: the size word lands at the
// stream's start (not at the end of the file), the prefix is kept, and both
// the stream reader and an archive entry over the bytes give the content
// back.
TEST_P(PackedStreamRoundTripTest, WhatIsWrittenReadsBackByteForByte)
{
    const RoundTripCase& c = GetParam();
    const std::string prefix = "HEAD!";
    const std::filesystem::path path = temp.Write("packed.bin", prefix);
    // r+b keeps the prefix and still allows writing back at the stream's start; wb would truncate
    // the file and ab would push each write to the end.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, 0, SEEK_END), 0);

    CPackedStream writer;
    ASSERT_TRUE(writer.OpenWrite(file, path.c_str()));
    EXPECT_TRUE(writer.IsWriting());
    for (std::size_t at = 0; at < c.content.size(); at += c.chunk)
    {
        // The last piece may be shorter: 17 bytes in pieces of 5 go out as 5, 5, 5 and 2.
        const u32 n = static_cast<u32>(std::min<std::size_t>(c.chunk, c.content.size() - at));
        ASSERT_GE(writer.Write(c.content.data() + at, n), 0);
    }
    // The returned size includes the four-byte size word, so it is above zero even for empty
    // content: 4 there, 20 for the sixteen stored bytes.
    const i64 streamSize = writer.Close();
    ASSERT_GT(streamSize, 0);
    // The FILE stays the caller's to close; this also flushes its buffer before the path is read
    // back.
    std::fclose(file);

    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), prefix.size() + static_cast<std::size_t>(streamSize));
    EXPECT_EQ(bytes.substr(0, prefix.size()), prefix);
    const i32 word = SizeWord(bytes, prefix.size());
    // The sign tells the two forms apart: -16 for sixteen stored bytes, 17 for seventeen packed
    // ones.
    EXPECT_EQ(word, c.stored ? -static_cast<i32>(c.content.size()) : static_cast<i32>(c.content.size()));
    if (c.stored)
    {
        EXPECT_EQ(bytes.substr(prefix.size() + 4), c.content);
    }
    else if (c.content.size() > 1000 && c.label != std::string("Noise"))
    {
        EXPECT_LT(streamSize, static_cast<i64>(c.content.size())); // it did pack
    }

    // The stream reader, in reads of odd sizes.
    file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    CPackedStream reader;
    ASSERT_TRUE(reader.Open(file, path.c_str(), prefix.size(), static_cast<u32>(streamSize)));
    EXPECT_EQ(reader.GetLength(), static_cast<i32>(c.content.size()));
    std::string back(c.content.size(), '\0');
    // 777 differs from the write sizes, so reads cross the boundaries between writes; 100000 bytes
    // end with a read of 544.
    for (std::size_t at = 0; at < back.size(); at += 777)
    {
        const u32 n = static_cast<u32>(std::min<std::size_t>(777, back.size() - at));
        ASSERT_EQ(reader.Read(back.data() + at, n), 0) << "at " << at;
    }
    EXPECT_TRUE(back == c.content);
    EXPECT_EQ(reader.Close(), 0);
    std::fclose(file);

    // The same bytes as a compressed entry of an archive.
    CTestArchive archive;
    archive.root = {TestArchiveEntry::Packed(
        "entry.bin", c.content,
        std::vector<u8>(bytes.begin() + static_cast<long>(prefix.size()), bytes.end()))};
    archive.Save(temp.path / "a.bf");
    CBigFile big;
    ASSERT_TRUE(big.Initialize(kBigFileVersion));
    ASSERT_TRUE(big.OpenArchive((temp / "a.bf").c_str(), 0));
    u32 handle = 0;
    ASSERT_TRUE(big.Open("ENTRY.BIN", &handle, kBigFileModeBinary)) << big.GetLastErrorText();
    // Asks for ten bytes more than the entry holds, so the count returned must come from the
    // entry's end and not from the request.
    std::string entry(c.content.size() + 10, '\0');
    u32 got = 0;
    ASSERT_TRUE(big.Read(handle, entry.data(), static_cast<u32>(entry.size()), &got));
    entry.resize(got);
    EXPECT_TRUE(entry == c.content);
    EXPECT_TRUE(big.IsEof(handle));
}

INSTANTIATE_TEST_SUITE_P(
    Contents, PackedStreamRoundTripTest,
    ::testing::Values(RoundTripCase{"Empty", "", 1, true}, RoundTripCase{"OneByte", "x", 1, true},
                      RoundTripCase{"SixteenBytes", "0123456789abcdef", 16, true},
                      RoundTripCase{"SeventeenBytes", "0123456789abcdefg", 17, false},
                      // The first write decides: 17 bytes in pieces of 5 are kept as they are.
                      RoundTripCase{"SmallFirstWrite", "0123456789abcdefg", 5, true},
                      RoundTripCase{"RepetitiveInOneWrite", Repetitive(100000), 100000, false},
                      RoundTripCase{"RepetitiveInSmallWrites", Repetitive(40000), 333, false},
                      RoundTripCase{"Noise", Noise(50000, 7), 4096, false}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.label); });

// A written stream damaged afterwards fails as any damaged entry does: a size
// word that disagrees with the directory refuses the open, a stream cut short
// delivers what it holds and ends the entry, with a trace line each.
TEST(PackedStreamTest, AWrittenStreamDamagedAfterwardsFailsItsRead)
{
    CTempFolder temp;
    CScopedNullHost host;
    SetDebugLogFlag(true);
    OpenDebugLog(nullptr, false, true);
    const std::string content = Repetitive(30000) + Noise(2000, 3);
    const std::filesystem::path path = temp.Write("s.bin", "");
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    CPackedStream writer;
    ASSERT_TRUE(writer.OpenWrite(file, path.c_str()));
    ASSERT_GE(writer.Write(content.data(), static_cast<u32>(content.size())), 0);
    ASSERT_GT(writer.Close(), 0);
    std::fclose(file);
    const std::string stream = ReadFile(path);

    // The directory still describes the undamaged content, so a changed size word or a cut stream
    // disagrees with it. The caller supplies the CBigFile, which keeps the handle usable after the
    // lambda returns.
    auto open = [&](std::vector<u8> bytes, u32* handle, CBigFile& big)
    {
        CTestArchive archive;
        archive.root = {TestArchiveEntry::Packed("e", content, std::move(bytes))};
        archive.Save(temp.path / "d.bf");
        EXPECT_TRUE(big.Initialize(kBigFileVersion));
        EXPECT_TRUE(big.OpenArchive((temp / "d.bf").c_str(), 0));
        return big.Open("e", handle, kBigFileModeBinary);
    };

    std::vector<u8> wrongLength(stream.begin(), stream.end());
    // Flips the lowest bit of the size word: 32000 becomes 32001 and no longer matches the
    // directory.
    wrongLength[0] ^= 0x01;
    CBigFile first;
    u32 handle = 0;
    EXPECT_FALSE(open(wrongLength, &handle, first));
    EXPECT_EQ(first.GetError(), kBigFileErrorCodec);

    // The size word at the front survives the cut, so the open succeeds and the loss shows only
    // while reading.
    std::vector<u8> cut(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    CBigFile second;
    ASSERT_TRUE(open(cut, &handle, second));
    std::string back(content.size(), '\0');
    u32 got = 0;
    // Read still returns true on the truncated stream; the byte count is what reveals the loss.
    ASSERT_TRUE(second.Read(handle, back.data(), static_cast<u32>(back.size()), &got));
    EXPECT_LT(got, content.size());
    EXPECT_TRUE(second.IsEof(handle));
    EXPECT_NE(host.system.DebugText().find("flux compressé terminé"), std::string::npos);
    SetDebugLogFlag(false);
}

TEST(PackedStreamTest, EachDirectionRefusesTheOther)
{
    CTempFolder temp;
    const std::filesystem::path path = temp.Write("x.bin", "");
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    CPackedStream stream;
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), CStreamCodec::kErrorNotReading); // not open
    ASSERT_TRUE(stream.OpenWrite(file, path.c_str()));
    // A stream open for writing gives the same error as one that was not opened.
    EXPECT_EQ(stream.Read(&byte, 1), CStreamCodec::kErrorNotReading);
    stream.Close();
    std::fclose(file);
}
