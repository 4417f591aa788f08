/*
 * Checks an ADPCM codec by encoding 16-bit samples to a file image and decoding them again, as a
 * whole and piece by piece. A separate decoder, written from the step table alone, provides the
 * expected samples, while a small file is checked byte by byte. The codec keeps its initialised
 * state for the whole program, so the test of calls before initialisation has to run first, and
 * the fixture initialises it again before its own tests. A table of calls then fixes which error
 * code each bad argument gives.
 */
#include "media/soundlib/Adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Runs first in this program: nothing has initialised the codec yet.
TEST(Adpcm, EveryCallWaitsForInit)
{
    u32 size = 0;
    char text[257];
    EXPECT_EQ(Adpcm_GetEncodedSize(4000, &size, false), kAdpcmNotInitialised);
    EXPECT_EQ(Adpcm_GetErrorText(0, text), kAdpcmNotInitialised);
    EXPECT_EQ(Adpcm_Init(181), kAdpcmWrongVersion);
    // Both pointers are null, yet the answer is still the missing initialisation: that check comes
    // first, and the refused version above has not initialised anything.
    EXPECT_EQ(Adpcm_Decode(nullptr, nullptr), kAdpcmNotInitialised);
    EXPECT_EQ(Adpcm_Init(kAdpcmVersion), kAdpcmOk);
    EXPECT_EQ(Adpcm_GetEncodedSize(4000, &size, false), kAdpcmOk);
}

class AdpcmTest : public ::testing::Test
{
protected:
    // Initialising again must succeed, since it happens before each test of this fixture in the
    // same process.
    void SetUp() override { ASSERT_EQ(Adpcm_Init(kAdpcmVersion), kAdpcmOk); }

    // Each sample becomes four bits, so the codes take a quarter of the PCM bytes after a 32-byte
    // header. The size asked for is bytes / 4 + 33: the extra byte holds the half-filled last byte
    // of an odd count, as with 3 samples, where 6 / 4 + 33 = 34. The encoder refuses any other
    // size.
    static std::vector<u8> Encode(const std::vector<i16>& pcm, bool stereo, u32 rate = 22050)
    {
        const u32 bytes = static_cast<u32>(pcm.size() * 2);
        // The fill is not zero, so a nibble that must be 0 shows that the encoder wrote it.
        std::vector<u8> out(bytes / 4 + 33, 0xEE);
        EXPECT_EQ(Adpcm_Encode(pcm.data(), bytes, out.data(), static_cast<u32>(out.size()), rate, stereo), kAdpcmOk);
        return out;
    }
};

// The IMA tables, written out again here, for an independent decoder that
// keeps the predictor in 64 bits: a sample the codec wraps would differ.
const int kSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
                        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
                        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
                        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
                        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
                        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
                        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Returns interleaved samples without clamping or narrowing them, so that a predictor leaving the
// 16-bit range stays visible to the caller. The file must hold at least the 32-byte header and
// enough codes for its frame count.
std::vector<long long> ReferenceDecode(const std::vector<u8>& file)
{
    // Reads little-endian. The top byte is cast before its shift, because shifting it by 24 as an
    // int could reach the sign bit.
    auto u32at = [&](std::size_t o) {
        return static_cast<u32>(file[o] | (file[o + 1] << 8) | (file[o + 2] << 16)) | (static_cast<u32>(file[o + 3]) << 24);
    };
    const u32 frames = u32at(12);
    const bool stereo = u32at(28) & 1;
    // The starting predictors are signed, one for each channel; the second is not used for mono.
    long long p[2] = {static_cast<i32>(u32at(20)), static_cast<i32>(u32at(24))};
    int index[2] = {0, 0};
    std::vector<int> codes;
    // The high nibble comes first. The last byte may give a code too many, which the frame count
    // below leaves unread.
    for (std::size_t i = 32; i < file.size(); ++i)
    {
        codes.push_back(file[i] >> 4);
        codes.push_back(file[i] & 15);
    }
    std::vector<long long> out;
    const int channels = stereo ? 2 : 1;
    for (u32 k = 0; k < frames * channels; ++k)
    {
        const int c = codes[k];
        // Stereo codes alternate between the channels, and each channel keeps its own predictor
        // and step index.
        const int ch = stereo ? static_cast<int>(k & 1) : 0;
        const int s = kSteps[index[ch]];
        // Bits 4, 2 and 1 add the step, its half and its quarter to a fixed eighth, each shifted
        // separately so that the rounding matches. Code 7 at step 7 gives 0 + 7 + 3 + 1 = 11; at
        // step 16 it gives 2 + 16 + 8 + 4 = 30.
        long long diff = (s >> 3) + ((c & 4) ? s : 0) + ((c & 2) ? s >> 1 : 0) + ((c & 1) ? s >> 2 : 0);
        p[ch] += (c & 8) ? -diff : diff;
        static const int adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
        // The new index applies from the channel's next sample; this one has already used its
        // step. Small codes lower it by one and large ones raise it by up to 8, so code 7 at index
        // 0 leads to index 8, step 16. The limits keep it inside the 89 entries.
        index[ch] = std::min(88, std::max(0, index[ch] + adjust[c & 7]));
        out.push_back(p[ch]);
    }
    return out;
}

TEST_F(AdpcmTest, SmallMonoFileIsCodedAsTheTablesSay)
{
    // 0 codes a difference of 0; 100 from 0 at step 7 is code 7 (to 11); 50
    // from 11 at step 16 is code 7 again (to 41).
    const auto file = Encode({0, 100, 50}, false, 11025);
    ASSERT_EQ(file.size(), 33u + 1u);
    // Eight bytes of identifier and four of version, checked here as one string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 12), "VELK_APC1.20");
    EXPECT_EQ(file[12], 3);
    EXPECT_EQ(file[16] | (file[17] << 8), 11025);
    EXPECT_EQ(file[28], 0);
    // The first sample's code, 0, is in the high nibble and the second's, 7, in the low one.
    EXPECT_EQ(file[32], 0x07);
    EXPECT_EQ(file[33], 0x70); // the odd last frame: low nibble 0
    std::vector<i16> pcm(3);
    ASSERT_EQ(Adpcm_Decode(file.data(), pcm.data()), kAdpcmOk);
    EXPECT_EQ(pcm, (std::vector<i16>{0, 11, 41}));
    // The start value 9 shows that the mono flag is really written as 0.
    u32 bytes = 0, rate = 0, stereo = 9;
    ASSERT_EQ(Adpcm_GetInfo(file.data(), &bytes, &rate, &stereo), kAdpcmOk);
    EXPECT_EQ(bytes, 6u);
    EXPECT_EQ(rate, 11025u);
    EXPECT_EQ(stereo, 0u);
}

TEST_F(AdpcmTest, FullScaleSquareNeverWrapsAndStereoFollowsTheReference)
{
    std::vector<i16> pcm;
    for (int i = 0; i < 4000; ++i)
    {
        // The left channel jumps across the whole range every 37 frames, which drives the step up
        // and puts the predictor at both limits, where an overshoot would wrap.
        const i16 square = (i / 37) % 2 ? 32767 : -32768;
        pcm.push_back(square);
        pcm.push_back(static_cast<i16>(20000 * std::sin(i * 0.05)));
    }
    const auto file = Encode(pcm, true);
    const auto reference = ReferenceDecode(file);
    std::vector<i16> decoded(pcm.size());
    ASSERT_EQ(Adpcm_Decode(file.data(), decoded.data()), kAdpcmOk);
    ASSERT_EQ(reference.size(), decoded.size());
    long long worst = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i)
    {
        // The range is checked on the wide values first; only then does equality with the 16-bit
        // output show that nothing wrapped.
        ASSERT_GE(reference[i], -32768) << i;
        ASSERT_LE(reference[i], 32767) << i;
        ASSERT_EQ(decoded[i], reference[i]) << i;
        // Odd positions are the right channel, the sine. Its first 100 frames are left out because
        // the step starts at 7 and needs time to grow.
        if (i % 2 == 1 && i > 200)
            worst = std::max(worst, std::llabs(decoded[i] - pcm[i]));
    }
    EXPECT_LT(worst, 2000); // the sine is followed closely once the step has grown
}

TEST_F(AdpcmTest, BlocksDecodeAsTheWholeFileAndStopAtTheEnd)
{
    std::vector<i16> pcm(1201);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<i16>(9000 * std::sin(i * 0.11) + 3000 * std::sin(i * 0.7));
    const auto file = Encode(pcm, false);
    std::vector<i16> whole(pcm.size());
    ASSERT_EQ(Adpcm_Decode(file.data(), whole.data()), kAdpcmOk);

    ApcStreamState state;
    ASSERT_EQ(Adpcm_DecodeInit(file.data(), &state), kAdpcmOk);
    // The eight spare samples hold a pattern that shows a write past the end.
    std::vector<i16> pieces(pcm.size() + 8, 0x5A5A);
    i16* out = pieces.data();
    u32 missing = 99;
    // Odd counts end a block in the middle of a byte, so the state must remember which nibble is
    // next. Together they take 601 of the 1201 frames and leave 600.
    for (u32 n : {1u, 2u, 3u, 595u})
    {
        ASSERT_EQ(Adpcm_DecodeBlock(&out, &state, n, &missing), kAdpcmOk);
        EXPECT_EQ(missing, 0u);
    }
    EXPECT_EQ(state.framesLeft, 600u);
    ASSERT_EQ(Adpcm_DecodeBlock(&out, &state, 1000, &missing), kAdpcmOk);
    // Asking for 1000 with 600 left still succeeds: 600 are written, the shortfall of 400 is
    // reported and the output pointer moves only by what was written.
    EXPECT_EQ(missing, 400u);
    EXPECT_EQ(state.framesLeft, 0u);
    EXPECT_EQ(out, pieces.data() + 1201);
    ASSERT_EQ(Adpcm_DecodeBlock(&out, &state, 10, &missing), kAdpcmOk); // nothing left: nothing written
    EXPECT_EQ(missing, 10u);
    EXPECT_EQ(out, pieces.data() + 1201);
    EXPECT_EQ(pieces[1201], 0x5A5A);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), pieces.begin()));
}

TEST_F(AdpcmTest, StreamEncodingMatchesTheWholeEncoderAndCodesOnce)
{
    std::vector<i16> pcm(301);
    // A rising ramp that falls from 9982 to -9921 at sample 207, so slow change and one large jump
    // are both coded.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<i16>(i * 97 % 20000 - 10000);
    const auto whole = Encode(pcm, false);
    std::vector<u8> streamed(whole.size(), 0xEE);
    ApcEncodeState state;
    // The size is in bytes: 301 samples of two bytes.
    ASSERT_EQ(Adpcm_EncodeInit(&state, pcm.data(), 602, streamed.data(), 22050, false), kAdpcmOk);
    ASSERT_EQ(Adpcm_EncodeStream(&state, pcm.data()), kAdpcmOk);
    const u8* end = state.out;
    ASSERT_EQ(Adpcm_EncodeStream(&state, pcm.data()), kAdpcmOk); // used up: writes nothing
    EXPECT_EQ(state.out, end);
    EXPECT_EQ(streamed, whole);
    // 301 codes fill 150 bytes and half of another, after the 32-byte header.
    EXPECT_EQ(end - streamed.data(), 32 + 151);
}

TEST_F(AdpcmTest, HeadersWithAnotherVersionAreRefusedButStillDecodeWhole)
{
    auto file = Encode({1, 2, 3, 4}, false);
    // The version follows the eight-byte identifier. Changing only these four bytes separates the
    // version check from the identifier check.
    std::memcpy(file.data() + 8, "1.21", 4);
    u32 a, b, c;
    ApcStreamState state;
    EXPECT_EQ(Adpcm_GetInfo(file.data(), &a, &b, &c), kAdpcmBadVersion);
    EXPECT_EQ(Adpcm_DecodeInit(file.data(), &state), kAdpcmBadVersion);
    std::vector<i16> pcm(4);
    EXPECT_EQ(Adpcm_Decode(file.data(), pcm.data()), kAdpcmOk);
    EXPECT_EQ(pcm[0], 1);
    // The version is still the wrong one, so this answer shows that the identifier is checked
    // before it.
    file[0] = 'X';
    EXPECT_EQ(Adpcm_GetInfo(file.data(), &a, &b, &c), kAdpcmNotApc);
    EXPECT_EQ(Adpcm_DecodeInit(file.data(), &state), kAdpcmNotApc);
}

// One call with its expected result. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct ArgumentCase
{
    const char* name;
    // A plain function pointer takes only lambdas without captures, which is why the buffers they
    // use are globals.
    int (*call)();
    int expected;
};

i16 g_Pcm[8];
u8 g_Apc[64];
u32 g_Out;
ApcStreamState g_State;
ApcEncodeState g_Encode;

// The inherited SetUp initialises the codec; without it these calls would report the missing
// initialisation instead of the bad argument.
class AdpcmArgumentTest : public AdpcmTest, public ::testing::WithParamInterface<ArgumentCase>
{
};

TEST_P(AdpcmArgumentTest, ChecksComeInOrderAndWriteNothing)
{
    // The buffer is shared by the cases, so it is filled anew for each; a refused call must leave
    // its first byte as it was.
    std::memset(g_Apc, 0xEE, sizeof g_Apc);
    EXPECT_EQ(GetParam().call(), GetParam().expected);
    if (GetParam().expected != 0)
    {
        EXPECT_EQ(g_Apc[0], 0xEE);
    }
}

// Some cases have several bad arguments and so fix the order of the checks: with null PCM, no
// bytes and a null output the PCM is reported, and with PCM given the byte count is next. For 16
// bytes the right size is 16 / 4 + 33 = 37, so 36 is refused. For 14 bytes 36 is right, and the
// stereo case fails only because 14 is not a multiple of the four-byte frame.
INSTANTIATE_TEST_SUITE_P(
    Arguments, AdpcmArgumentTest,
    ::testing::Values(
        ArgumentCase{"SizeOf4000", [] { return Adpcm_GetEncodedSize(4000, &g_Out, false) == 0 && g_Out == 1033 ? 0 : -1; }, 0},
        ArgumentCase{"SizeOfNothing", [] { return Adpcm_GetEncodedSize(0, &g_Out, false); }, 4},
        ArgumentCase{"SizeOfOddStereo", [] { return Adpcm_GetEncodedSize(4002, &g_Out, true); }, 3},
        ArgumentCase{"SizeNullOut", [] { return Adpcm_GetEncodedSize(4, nullptr, false); }, 9},
        ArgumentCase{"EncodeNullPcm", [] { return Adpcm_Encode(nullptr, 0, nullptr, 0, 1, false); }, 6},
        ArgumentCase{"EncodeNoBytes", [] { return Adpcm_Encode(g_Pcm, 0, nullptr, 0, 1, false); }, 4},
        ArgumentCase{"EncodeNullOut", [] { return Adpcm_Encode(g_Pcm, 16, nullptr, 0, 1, false); }, 10},
        ArgumentCase{"EncodeWrongSize", [] { return Adpcm_Encode(g_Pcm, 16, g_Apc, 36, 1, false); }, 8},
        ArgumentCase{"EncodeOddStereo", [] { return Adpcm_Encode(g_Pcm, 14, g_Apc, 36, 1, true); }, 3},
        ArgumentCase{"EncodeInitNullState", [] { return Adpcm_EncodeInit(nullptr, g_Pcm, 16, g_Apc, 1, false); }, 12},
        ArgumentCase{"StreamNullPcm", [] { return Adpcm_EncodeStream(&g_Encode, nullptr); }, 6},
        ArgumentCase{"InfoNullHeader", [] { return Adpcm_GetInfo(nullptr, &g_Out, &g_Out, &g_Out); }, 10},
        ArgumentCase{"InfoNullBytes", [] { return Adpcm_GetInfo(g_Apc, nullptr, &g_Out, &g_Out); }, 5},
        ArgumentCase{"InfoNullRate", [] { return Adpcm_GetInfo(g_Apc, &g_Out, nullptr, &g_Out); }, 7},
        ArgumentCase{"InfoNullStereo", [] { return Adpcm_GetInfo(g_Apc, &g_Out, &g_Out, nullptr); }, 11},
        ArgumentCase{"DecodeInitNullState", [] { return Adpcm_DecodeInit(g_Apc, nullptr); }, 12},
        ArgumentCase{"BlockNullOut", [] { return Adpcm_DecodeBlock(nullptr, &g_State, 1, &g_Out); }, 4},
        ArgumentCase{"BlockNullState", [] { i16* p = g_Pcm; return Adpcm_DecodeBlock(&p, nullptr, 1, &g_Out); }, 10},
        ArgumentCase{"DecodeNullFile", [] { return Adpcm_Decode(nullptr, g_Pcm); }, 4},
        ArgumentCase{"DecodeNullOut", [] { return Adpcm_Decode(g_Apc, nullptr); }, 10},
        ArgumentCase{"TextUnknownCode", [] { char t[257]; return Adpcm_GetErrorText(17, t); }, 15},
        ArgumentCase{"TextNegativeCode", [] { char t[257]; return Adpcm_GetErrorText(-1, t); }, 15},
        ArgumentCase{"TextNullOut", [] { return Adpcm_GetErrorText(3, nullptr); }, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// The prefix is put before the success text too, since code 0 is a known code; 17 and -1 are
// refused above.
TEST_F(AdpcmTest, ErrorTextsCarryThePrefix)
{
    char text[257];
    ASSERT_EQ(Adpcm_GetErrorText(13, text), kAdpcmOk);
    EXPECT_STREQ(text, "Adpcm Error : File is not a valid APC file.");
    ASSERT_EQ(Adpcm_GetErrorText(6, text), kAdpcmOk);
    EXPECT_STREQ(text, "Adpcm Error : PcmBuf parameter must not be NULL.");
    ASSERT_EQ(Adpcm_GetErrorText(0, text), kAdpcmOk);
    EXPECT_STREQ(text, "Adpcm Error : The request completed successfully.");
}
} // namespace
