/*
 * Tests for reading and writing HNM files: the header, the chunks inside a frame, the cutting of
 * sound across frames and the duration field. Header tests build a file with CHnmWriter and parse
 * or index its bytes, while chunk tests use RawFrame to lay out bytes by hand, so that malformed
 * lengths and pad bytes can be tried too. The sound test encodes a generated wave and compares the
 * pieces with the encoded stream.
 */
#include "host/ByteOrder.h"
#include "media/soundlib/Adpcm.h"
#include "media/video/HnmFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct RateCase
{
    const char* name;
    // Counted in 1/200 second, so 8 gives 200 / 8 = 25 frames a second; 0 stands for 15.
    u16 duration;
    float fps;
};

class HnmHeaderRateTest : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(HnmHeaderRateTest, TheDurationFieldGivesTheRate)
{
    CHnmWriter writer;
    writer.header.frameDuration = GetParam().duration;
    const std::vector<u8> file = writer.Bytes();
    EXPECT_FLOAT_EQ(HnmFileHeader::Parse(file.data()).FrameRate(), GetParam().fps);
}

// The lambda makes each case name part of the test name, so names must be unique and hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Hnm, HnmHeaderRateTest,
                         ::testing::Values(RateCase{"ZeroKeepsFifteen", 0, 15.0f}, RateCase{"Eight", 8, 25.0f},
                                           RateCase{"Ten", 10, 20.0f}, RateCase{"Sixteen", 16, 12.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HnmFile, HeaderFieldsAtTheirOffsetsAndZerosElsewhere)
{
    CHnmWriter writer;
    writer.header.jpegColourOrder = 1;
    writer.header.soundStreams = 0;
    writer.header.hasSound = 1;
    writer.header.width = 640;
    // The two bytes differ, so the checks on bytes 10 and 11 prove the low byte comes first.
    writer.header.height = 0x1E0;
    writer.header.frameDuration = 0x0102;
    const u8 data[3] = {1, 2, 3};
    // The test leaves header.frameCount unset; the 3 expected below comes from the frames written
    // here.
    for (int f = 0; f < 3; ++f)
    {
        writer.BeginFrame();
        writer.AddChunk("IX", 0, data, sizeof data);
        writer.EndFrame();
    }
    const std::vector<u8> file = writer.Bytes();
    ASSERT_GE(file.size(), kHnmHeaderSize);
    const HnmFileHeader h = HnmFileHeader::Parse(file.data());
    EXPECT_EQ(h.jpegColourOrder, 1);
    EXPECT_EQ(h.hasSound, 1);
    EXPECT_EQ(h.StreamCount(), 1u); // 0 counts as one stream
    EXPECT_EQ(h.width, 640);
    EXPECT_EQ(file[10], 0xE0);
    EXPECT_EQ(file[11], 0x01);
    EXPECT_EQ(h.frameCount, 3);
    EXPECT_EQ(file[24], 0x02);
    EXPECT_EQ(file[25], 0x01);
    for (int unread : {0, 1, 2, 3, 7, 12, 13, 14, 15, 18, 23, 26, 40, 63})
        EXPECT_EQ(file[unread], 0) << unread;
    // Each frame: its length word (4 + a padded chunk of 8 + 3 -> 12), then the chunk.
    EXPECT_EQ(LoadLe32(&file[64]), 16u);
    // The chunk's own length word counts its 8 header bytes and 3 data bytes but not the pad,
    // unlike the frame's word.
    EXPECT_EQ(LoadLe32(&file[68]), 11u);
    EXPECT_EQ(file[75], 1); // the pad count stored
    EXPECT_EQ(file[79], 0); // the pad byte itself zero
    EXPECT_EQ(file.size(), kHnmHeaderSize + 3 * 16);
}

// A frame's chunk data built by hand, so that the lengths and pad bytes can
// be anything a file may hold.
struct RawChunk
{
    // Written as given and not checked against stored, which lets a case claim more or less than
    // the chunk occupies.
    u32 length;
    std::string tag;
    u8 stream;
    u8 pad;
    u32 stored; // bytes the chunk occupies (its padded size)
};

// Needs stored to be at least 8 and tag to have two characters, since the 8 header bytes are
// written without a check.
std::vector<u8> RawFrame(const std::vector<RawChunk>& chunks)
{
    std::vector<u8> out;
    for (const RawChunk& c : chunks)
    {
        const std::size_t at = out.size();
        // Data and pad bytes get a nonzero fill, so they can't pass for zeroed memory.
        out.resize(at + c.stored, 0xAB);
        for (int i = 0; i < 4; ++i)
            out[at + i] = u8(c.length >> (8 * i));
        out[at + 4] = u8(c.tag[0]);
        out[at + 5] = u8(c.tag[1]);
        out[at + 6] = c.stream;
        out[at + 7] = c.pad;
    }
    return out;
}

struct ChunkCase
{
    const char* name;
    std::vector<RawChunk> chunks;
    const char* tag;
    u8 stream;
    int found; // index of the chunk found, -1 none
    u32 dataSize;
};

class HnmFindChunkTest : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P(HnmFindChunkTest, FindsTheFirstMatchWithItsSize)
{
    const ChunkCase& c = GetParam();
    std::vector<u8> frame = RawFrame(c.chunks);
    // A start value that no case expects, so a call that finds the chunk but leaves size unset
    // fails.
    u32 size = 0xDEAD;
    const u8* data = HnmFindChunk(frame.data(), u32(frame.size()), c.tag, c.stream, &size);
    if (c.found < 0)
    {
        EXPECT_EQ(data, nullptr);
        return;
    }
    // Chunks before the match are stepped over by their stored size, and 8 more bytes skip the
    // match's own header.
    std::size_t at = 0;
    for (int i = 0; i < c.found; ++i)
        at += c.chunks[i].stored;
    EXPECT_EQ(data, frame.data() + at + 8);
    EXPECT_EQ(size, c.dataSize);
}

// For a length that is a multiple of 4, the low two bits of the pad byte are taken off: 20 - 8 - 2
// = 10, and 0xFE also gives 2. Otherwise the pad follows from the length, so 13 holds 5 bytes and
// occupies 16. A bad chunk ends the walk and hides later ones: length 8 with pad 3 would leave a
// negative size, and 0xFFFFFFFE rounded up to a multiple of 4 wraps to 0 in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Hnm, HnmFindChunkTest,
    ::testing::Values(
        ChunkCase{"MultipleOfFourUsesTheStoredPad", {{20, "IX", 0, 2, 20}}, "IX", 0, 0, 10},
        ChunkCase{"StoredPadKeepsTwoLowBits", {{20, "IX", 0, 0xFE, 20}}, "IX", 0, 0, 10},
        ChunkCase{"ThirteenIsFiveWhateverThePadByte", {{13, "IX", 0, 0, 16}}, "IX", 0, 0, 5},
        ChunkCase{"AnotherStreamIsSkipped", {{12, "AA", 1, 0, 12}, {13, "AA", 0, 0, 16}}, "AA", 0, 1, 5},
        ChunkCase{"TheFirstOfTwoMatches", {{12, "XV", 0, 0, 12}, {16, "XV", 0, 0, 16}}, "XV", 0, 0, 4},
        ChunkCase{"NotInTheFrame", {{12, "IX", 0, 0, 12}}, "JP", 0, -1, 0},
        ChunkCase{"ALengthBelowEightEndsTheWalk", {{0, "ZZ", 0, 0, 8}, {12, "IX", 0, 0, 12}}, "IX", 0, -1, 0},
        ChunkCase{"AChunkPassingTheFrameEndsTheWalk", {{12, "ZZ", 0, 0, 8}}, "ZZ", 0, -1, 0},
        ChunkCase{"EightWithAPadIsNoChunk", {{8, "ZZ", 0, 3, 8}, {12, "IX", 0, 0, 12}}, "IX", 0, -1, 0},
        ChunkCase{"AHugeLengthEndsTheWalk", {{0xFFFFFFFEu, "ZZ", 0, 0, 8}}, "ZZ", 0, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HnmFile, TheWalkWritesThePadBackAndYieldsChunksInOrder)
{
    // The chunks start at 0, 16 and 28. Lengths 13 and 9 both need 3 pad bytes, though 0 is
    // stored; 12 keeps its pad of 1, leaving 12 - 8 - 1 = 3 data bytes.
    std::vector<u8> frame = RawFrame({{13, "IX", 0, 0, 16}, {12, "ZZ", 4, 1, 12}, {9, "AA", 0, 0, 12}});
    CHnmChunkWalk walk(frame.data(), u32(frame.size()));
    HnmChunk chunk;
    std::string tags;
    std::vector<u32> sizes;
    while (walk.Next(chunk))
    {
        tags += std::string(chunk.tag, 2) + char('0' + chunk.stream);
        sizes.push_back(chunk.dataSize);
    }
    EXPECT_EQ(tags, "IX0ZZ4AA0");
    EXPECT_EQ(sizes, (std::vector<u32>{5, 3, 1}));
    EXPECT_EQ(frame[7], 3);      // written back
    EXPECT_EQ(frame[16 + 7], 1); // a multiple of 4 keeps its stored pad
    EXPECT_EQ(frame[28 + 7], 3);
}

TEST(HnmFile, SoundIsCutAsHeaderAndThirtyTwoBuffersThenOneAFrame)
{
    ASSERT_EQ(Adpcm_Init(kAdpcmVersion), kAdpcmOk);
    const u32 frames = 4, framesPerBuffer = 20; // mono: 10 ADPCM bytes a buffer
    std::vector<i16> pcm((frames + 31) * framesPerBuffer);
    // For remainders below 10000 the unsigned subtraction wraps, and the cast to i16 brings back
    // the negative value: i = 0 gives -10000.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = i16((i * 397) % 20000 - 10000);
    const u32 bytes = u32(pcm.size() * 2);
    u32 size = 0;
    ASSERT_EQ(Adpcm_GetEncodedSize(bytes, &size, false), kAdpcmOk);
    std::vector<u8> apc(size);
    ASSERT_EQ(Adpcm_Encode(pcm.data(), bytes, apc.data(), size, 22050, false), kAdpcmOk);
    ASSERT_GE(apc.size(), kApcHeaderSize + 35 * 10);

    std::vector<std::vector<u8>> perFrame;
    ASSERT_TRUE(HnmCutApcSound(apc, frames, 10, perFrame));
    ASSERT_EQ(perFrame.size(), frames);
    ASSERT_EQ(perFrame[0].size(), kApcHeaderSize + 32 * 10);
    EXPECT_EQ((perFrame[0].size() - 32) / 32, 10u); // the player's buffer size
    EXPECT_EQ(std::memcmp(perFrame[0].data(), apc.data(), perFrame[0].size()), 0);
    // Frame 0 takes buffers 0 to 31, so frame f takes buffer f + 31. Frame 1 starts at 32 + 320 =
    // 352, just where frame 0 ends, and frame 3 ends at 382.
    for (u32 f = 1; f < frames; ++f)
    {
        ASSERT_EQ(perFrame[f].size(), 10u);
        EXPECT_EQ(std::memcmp(perFrame[f].data(), apc.data() + 32 + (f + 31) * 10, 10), 0) << f;
    }
    // A stream shorter than frames + 31 buffers is refused.
    apc.resize(kApcHeaderSize + 35 * 10 - 1);
    // 381 bytes is one short of the 382 that 4 frames need, so this pins the exact limit.
    EXPECT_FALSE(HnmCutApcSound(apc, frames, 10, perFrame));
}

// The field is 200 / rate rounded to the nearest whole number: 200 / 30 = 6.67 gives 7. A rate of
// 0 has no quotient, and 0.001 would need 200000, too large for 16 bits; both give 0, the value
// for 15 frames a second.
TEST(HnmFile, DurationFieldForARate)
{
    EXPECT_EQ(HnmFrameDurationForRate(15.0), 0);
    EXPECT_EQ(HnmFrameDurationForRate(25.0), 8);
    EXPECT_EQ(HnmFrameDurationForRate(30.0), 7); // 200 / 7: 28.57 frames a second
    EXPECT_EQ(HnmFrameDurationForRate(200.0), 1);
    EXPECT_EQ(HnmFrameDurationForRate(0.0), 0);
    EXPECT_EQ(HnmFrameDurationForRate(0.001), 0);
}
} // namespace
