/*
 * Checks the routines that enlarge a picture 640 pixels wide to 800 or 1024, turning each group of
 * 4 rows into 5 or of 5 rows into 8. A slow scalar model, built from weight tables, gives the
 * expected picture for random sources. Guard values around the target show stray writes, and
 * unreadable pages around the source stop the test on stray reads. Further tests compare the fixed
 * 480-row forms with the general ones and check small results worked out by hand, which do not
 * depend on the model.
 */
#include "media/pixels/Upscale.h"

#include "media/PixelForms.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
enum class Src
{
    Rgb565,
    Rgb555,
    Bgrx32,
    Bgr24
};
enum class Dst
{
    Rgb565,
    Rgb555,
    Bgrx32
};

// The interpolation weights, (wa, ia, wb, ib) per output, as the table of the
// enlargers gives them.
struct Weight
{
    // Initialisers run index, weight, index, weight: {0, 1, 1, 3} means 1 * s[0] + 3 * s[1]. The
    // indices count within one group of 4 or 5 samples.
    int ia, wa, ib, wb;
};
// The weights of a row add up to 4, except in the middle one, {1, 1, 2, 1}, where they add up to 2
// and Apply halves instead. Samples 0, 1, 2, 3 give 0, 3 >> 2 = 0, 3 >> 1 = 1, 9 >> 2 = 2 and 3.
const std::vector<Weight> k4To5 = {{0, 4, 0, 0}, {0, 1, 1, 3}, {1, 1, 2, 1}, {2, 3, 3, 1}, {3, 4, 3, 0}};
const std::vector<Weight> k5To8Sixteen = {{0, 8, 0, 0}, {0, 5, 1, 3}, {1, 8, 1, 0}, {1, 1, 2, 7},
                                          {2, 7, 3, 1}, {3, 8, 3, 0}, {3, 3, 4, 5}, {4, 8, 4, 0}};
// Differs from the 16-bit table in output 3 alone, which weighs samples 1 and 2 by 2 and 6 instead
// of 1 and 7. The expected values depend on keeping the two tables apart.
const std::vector<Weight> k5To8ThirtyTwo = {{0, 8, 0, 0}, {0, 5, 1, 3}, {1, 8, 1, 0}, {1, 2, 2, 6},
                                            {2, 7, 3, 1}, {3, 8, 3, 0}, {3, 3, 4, 5}, {4, 8, 4, 0}};

// Weighs two samples of one channel and drops the fraction; nothing is added for rounding. The
// parameter sum is the divisor, 4 or 8, and also tells which table w comes from.
int Apply(const Weight& w, const int* s, int sum)
{
    // (1 + 1) / 2 for the middle output of 4 to 5 is written (s1 + s2) >> 1.
    if (sum == 4 && w.wa == 1 && w.wb == 1)
        return (s[w.ia] + s[w.ib]) >> 1;
    return (w.wa * s[w.ia] + w.wb * s[w.ib]) >> (sum == 4 ? 2 : 3);
}

using Routine = void (*)(const void*, void*, u32, u32);

struct UpscaleCase
{
    const char* name;
    // Takes the source, the target, the number of source rows and the target pitch, which counts
    // pixels and not bytes.
    Routine routine;
    Src src;
    Dst dst;
    bool fiveToEight;
};

u32 SourceBytes(Src s)
{
    return s == Src::Bgr24 ? 3 : (s == Src::Bgrx32 ? 4 : 2);
}

u32 TargetBytes(Dst d)
{
    return d == Dst::Bgrx32 ? 4 : 2;
}

// The channels of one source pixel as the target's field values.
std::array<int, 3> Channels(const u8* p, Src s, Dst d)
{
    // A 16-bit source is paired with a target of the same layout in the cases below, so its fields
    // need no conversion and d is not looked at.
    if (s == Src::Rgb565 || s == Src::Rgb555)
    {
        const u32 v = p[0] | p[1] << 8;
        if (s == Src::Rgb565)
            return {int(v & 31), int((v >> 5) & 63), int(v >> 11)};
        return {int(v & 31), int((v >> 5) & 31), int((v >> 10) & 31)};
    }
    const int b = p[0], g = p[1], r = p[2];
    // Reducing here, before any weighting, changes results. Averaging blue 7 and 9 gives (0 + 1)
    // >> 1 = 0 this way, while averaging first would give 8 >> 3 = 1.
    if (d == Dst::Rgb565)
        return {b >> 3, g >> 2, r >> 3};
    if (d == Dst::Rgb555)
        return {b >> 3, g >> 3, r >> 3};
    return {b, g, r};
}

// Expects the order Channels returns, blue first, and values that already fit the target's fields,
// since nothing is masked. The top byte of a 32-bit pixel stays zero.
u32 Pack(const std::array<int, 3>& c, Dst d)
{
    if (d == Dst::Rgb565)
        return u32(c[0] | c[1] << 5 | c[2] << 11);
    if (d == Dst::Rgb555)
        return u32(c[0] | c[1] << 5 | c[2] << 10);
    return u32(c[0] | c[1] << 8 | c[2] << 16);
}

// The enlarged picture, written out plainly: every row of a group enlarged
// horizontally, then every column of the group vertically.
std::vector<u32> Reference(const std::vector<u8>& src, u32 rows, const UpscaleCase& c)
{
    // The target decides between the two 5 to 8 tables, not the source: a 24-bit picture uses the
    // 16-bit weights when it is enlarged to 5-6-5 and the other ones when it goes to 32 bits.
    const std::vector<Weight>& w =
        !c.fiveToEight ? k4To5 : (c.dst == Dst::Bgrx32 ? k5To8ThirtyTwo : k5To8Sixteen);
    const int in = c.fiveToEight ? 5 : 4, out = int(w.size()), sum = c.fiveToEight ? 8 : 4;
    // 640 / 4 * 5 = 800 and 640 / 5 * 8 = 1024. The division for groups drops rows that do not
    // fill a group, so 11 rows in fours make 2 groups.
    const u32 outWidth = 640 / in * out, groups = rows / in;
    std::vector<u32> result(std::size_t(groups) * out * outWidth);
    for (u32 g = 0; g < groups; ++g)
    {
        // Holds the group's source rows after the horizontal pass, with room for the wider output
        // of 1024 pixels.
        std::vector<std::array<std::array<int, 3>, 1024>> h(in);
        for (int r = 0; r < in; ++r)
        {
            const u8* row = src.data() + (std::size_t(g) * in + r) * 640 * SourceBytes(c.src);
            for (u32 j = 0; j < 640 / u32(in); ++j)
                for (int ch = 0; ch < 3; ++ch)
                {
                    int s[5];
                    for (int i = 0; i < in; ++i)
                        s[i] = Channels(row + (j * in + i) * SourceBytes(c.src), c.src, c.dst)[ch];
                    for (int k = 0; k < out; ++k)
                        h[r][j * out + k][ch] = Apply(w[k], s, sum);
                }
        }
        // The vertical pass works on values the horizontal pass has already truncated. Doing both
        // in one step, or in the other order, could change the low bit of a result.
        for (int k = 0; k < out; ++k)
            for (u32 x = 0; x < outWidth; ++x)
            {
                std::array<int, 3> v{};
                for (int ch = 0; ch < 3; ++ch)
                {
                    int s[5];
                    for (int i = 0; i < in; ++i)
                        s[i] = h[i][x][ch];
                    v[ch] = Apply(w[k], s, sum);
                }
                // The result has no padding: its rows are outWidth apart, whatever pitch the
                // routine under test is given.
                result[(std::size_t(g) * out + k) * outWidth + x] = Pack(v, c.dst);
            }
    }
    return result;
}

std::vector<u8> RandomPicture(u32 rows, Src s, u32 seed)
{
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::vector<u8> p(std::size_t(rows) * 640 * SourceBytes(s));
    for (u8& b : p)
        b = u8(rng());
    // Odd bytes are the high halves of little-endian pixels, so the mask clears bit 15. Channels
    // drops that bit, and the model's 5-5-5 output has it clear as well.
    if (s == Src::Rgb555) // 5-5-5 sources have bit 15 clear
        for (std::size_t i = 1; i < p.size(); i += 2)
            p[i] &= 0x7F;
    return p;
}

// The zeroed u32 leaves the upper half clear for a 2-byte pixel. The copy relies on little-endian
// order and on bytes being at most 4.
u32 Read(const std::vector<u8>& d, std::size_t pixel, u32 bytes)
{
    u32 v = 0;
    std::memcpy(&v, d.data() + pixel * bytes, bytes);
    return v;
}

// These sizes repeat what Reference works out from the same flag; the two have to agree, or the
// comparison would index the wrong pixels.
class UpscaleTest : public ::testing::TestWithParam<UpscaleCase>
{
protected:
    u32 In() const { return GetParam().fiveToEight ? 5 : 4; }
    u32 Out() const { return GetParam().fiveToEight ? 8 : 5; }
    u32 OutWidth() const { return GetParam().fiveToEight ? 1024 : 800; }
};

constexpr u8 kGuard = 0xA5;

TEST_P(UpscaleTest, MatchesTheWeightsOnRandomPicturesAndLeavesThePitchPadding)
{
    const UpscaleCase& c = GetParam();
    // 2 * 4 + 3 = 11 rows or 2 * 5 + 4 = 14, the longest remainder that still makes no further
    // group.
    const u32 groups = 2, rows = groups * In() + In() - 1; // and rows short of a third group
    const std::vector<u8> src = RandomPicture(rows, c.src, 7);
    const std::vector<u32> want = Reference(src, rows, c);
    // Three pixels of padding per row show whether a routine steps by the pitch and stops at the
    // output width.
    const u32 pitch = OutWidth() + 3, bytes = TargetBytes(c.dst);
    const u32 outRows = groups * Out();
    ForEachPixelForm([&] {
        // One spare row past the last output row must stay untouched too.
        std::vector<u8> dst(std::size_t(outRows + 1) * pitch * bytes, kGuard);
        c.routine(src.data(), dst.data(), rows, pitch);
        u32 wrong = 0;
        for (u32 y = 0; y <= outRows; ++y)
            for (u32 x = 0; x < pitch; ++x)
            {
                const u32 got = Read(dst, std::size_t(y) * pitch + x, bytes);
                const bool inside = y < outRows && x < OutWidth();
                // The model is indexed by the output width and the target by the pitch. Everywhere
                // else the guard byte must still be there, repeated over the 2 or 4 bytes of a
                // pixel.
                const u32 expected = inside ? want[std::size_t(y) * OutWidth() + x]
                                            : (bytes == 2 ? 0xA5A5u : 0xA5A5A5A5u);
                // Every mismatch is counted, but only the first five are printed, so that a broken
                // routine does not flood the log.
                if (got != expected && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " want " << expected;
            }
        EXPECT_EQ(wrong, 0u);
    });
}

TEST_P(UpscaleTest, LeftoverRowsAreNeverReadAndTooFewRowsWriteNothing)
{
    const UpscaleCase& c = GetParam();
    const u32 outRows = 480 / In() * Out();
    ForEachPixelForm([&] {
        std::vector<u8> src = RandomPicture(482, c.src, 11);
        const std::size_t bytes = TargetBytes(c.dst), frame = std::size_t(outRows) * OutWidth() * bytes;
        std::vector<u8> a(frame + OutWidth() * bytes, kGuard), b = a;
        c.routine(src.data(), a.data(), 480, OutWidth());
        // Two more rows, poisoned: 4-row groups give the same 600 rows, and
        // 5-row groups the same 768 (482 is short of a 97th group).
        for (std::size_t i = std::size_t(480) * 640 * SourceBytes(c.src); i < src.size(); ++i)
            src[i] = u8(~src[i]);
        c.routine(src.data(), b.data(), 482, OutWidth());
        EXPECT_EQ(a, b);
        EXPECT_EQ(a[frame], kGuard);
        // Shows that the last byte of the frame was written. In 5-6-5 a proper result could happen
        // to equal the guard, so the outcome depends on the fixed seed 11; the other targets keep
        // their top bit clear and can never give 0xA5 there.
        EXPECT_NE(a[frame - 1], kGuard);

        // One row short of a group must produce nothing. The buffer holds a whole output group, so
        // a routine that wrote one anyway would be caught inside it.
        std::vector<u8> none(std::size_t(Out()) * OutWidth() * bytes, kGuard);
        c.routine(src.data(), none.data(), In() - 1, OutWidth());
        EXPECT_EQ(none, std::vector<u8>(none.size(), kGuard));
    });
}

// The picture between pages that may not be read: once ending where one
// starts, once starting where one ends. A read outside it stops the test.
TEST_P(UpscaleTest, ReadsNothingOutsideThePicture)
{
    const UpscaleCase& c = GetParam();
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t size = std::size_t(In()) * 640 * SourceBytes(c.src);
    // Rounds the picture up to whole pages. With 4096-byte pages, 4 rows of 16-bit pixels take
    // 5120 bytes and get a span of 8192, between one closed page in front and one behind.
    const std::size_t span = (size + page - 1) / page * page;
    u8* area = static_cast<u8*>(mmap(nullptr, span + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(area + page + span, page, PROT_NONE), 0);
    const std::vector<u8> picture = RandomPicture(In(), c.src, 13);
    std::vector<u8> dst(std::size_t(Out()) * OutWidth() * TargetBytes(c.dst));
    ForEachPixelForm([&] {
        // The first place starts wherever the size puts it, 3072 bytes into the span in that
        // example, so it need not be page aligned. The two places can overlap, which is why the
        // picture is copied again for each.
        for (u8* at : {area + page + span - size, area + page})
        {
            std::memcpy(at, picture.data(), size);
            std::vector<u8> want(dst.size());
            c.routine(picture.data(), want.data(), In(), OutWidth());
            c.routine(at, dst.data(), In(), OutWidth());
            EXPECT_EQ(dst, want);
        }
    });
    munmap(area, span + 2 * page);
}

// The formats and the flag must describe the routine truthfully. They size the buffers, and the
// routine gets bare pointers with no lengths to check against.
INSTANTIATE_TEST_SUITE_P(
    Routines, UpscaleTest,
    ::testing::Values(UpscaleCase{"Upscale555To800", Upscale555To800MMX, Src::Rgb555, Dst::Rgb555, false},
                      UpscaleCase{"Upscale565To800", Upscale565To800MMX, Src::Rgb565, Dst::Rgb565, false},
                      UpscaleCase{"Upscale555To1024", Upscale555To1024MMX, Src::Rgb555, Dst::Rgb555, true},
                      UpscaleCase{"Upscale565To1024", Upscale565To1024MMX, Src::Rgb565, Dst::Rgb565, true},
                      UpscaleCase{"Upscale32To800", Upscale32To800MMX, Src::Bgrx32, Dst::Bgrx32, false},
                      UpscaleCase{"Upscale32To1024", Upscale32To1024MMX, Src::Bgrx32, Dst::Bgrx32, true},
                      UpscaleCase{"Convert24To555W800", Convert24To555W800MMX, Src::Bgr24, Dst::Rgb555, false},
                      UpscaleCase{"Convert24To555W1024", Convert24To555W1024MMX, Src::Bgr24, Dst::Rgb555, true},
                      UpscaleCase{"Convert24To565W800", Convert24To565W800MMX, Src::Bgr24, Dst::Rgb565, false},
                      UpscaleCase{"Convert24To565W1024", Convert24To565W1024MMX, Src::Bgr24, Dst::Rgb565, true},
                      UpscaleCase{"Convert24To32W800", Convert24To32W800MMX, Src::Bgr24, Dst::Bgrx32, false},
                      UpscaleCase{"Convert24To32W1024", Convert24To32W1024MMX, Src::Bgr24, Dst::Bgrx32, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame forms are the row forms with 480 rows.
struct FrameCase
{
    const char* name;
    void (*frame)(const void*, void*, u32);
    Routine rows;
    u32 outWidth, outRows, sourceBytes;
};

class UpscaleFrameTest : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(UpscaleFrameTest, IsTheRowFormWith480Rows)
{
    const FrameCase& c = GetParam();
    // Serves the 5-6-5 routines too: the pixels are also 2 bytes, and any 16-bit value is a valid
    // 5-6-5 pixel.
    const std::vector<u8> src = RandomPicture(480, Src::Rgb555, 3);
    const u32 pitch = c.outWidth + 1;
    // Both targets start from the same fill, so the comparison covers the padding as well. Two
    // routines that wrote nothing would also compare equal, which the check on a[0] rules out.
    std::vector<u16> a(std::size_t(c.outRows) * pitch, 0x1234), b = a;
    c.frame(src.data(), a.data(), pitch);
    c.rows(src.data(), b.data(), 480, pitch);
    EXPECT_EQ(a, b);
    EXPECT_NE(a[0], 0x1234);
    EXPECT_EQ(a[pitch - 1], 0x1234);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, UpscaleFrameTest,
    ::testing::Values(FrameCase{"Upscale555Frame800", Upscale555Frame800MMX, Upscale555To800MMX, 800, 600, 2},
                      FrameCase{"Upscale565Frame800", Upscale565Frame800MMX, Upscale565To800MMX, 800, 600, 2},
                      FrameCase{"Upscale555Frame1024", Upscale555Frame1024MMX, Upscale555To1024MMX, 1024, 768, 2},
                      FrameCase{"Upscale565Frame1024", Upscale565Frame1024MMX, Upscale565To1024MMX, 1024, 768, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Worked values on one channel, along a row and down a column.
struct WorkedCase
{
    const char* name;
    Routine routine;
    u32 sourceBytes, targetBytes;
    u32 shiftIn;   // the channel's place in the source pixel
    u32 widthIn;   // and its width
    u32 shiftOut;  // its place in the output pixel
    // One group of samples, repeated over the picture. Their number, 4 or 5, also chooses the
    // group size and output width, so it has to suit the routine.
    std::vector<u32> samples;
    // May be shorter than an output group; only the outputs listed are checked.
    std::vector<u32> want;
};

class UpscaleWorkedTest : public ::testing::TestWithParam<WorkedCase>
{
};

TEST_P(UpscaleWorkedTest, AlongARowAndDownAColumn)
{
    const WorkedCase& c = GetParam();
    const u32 in = u32(c.samples.size()), outWidth = in == 5 ? 1024 : 800;
    // Applied to the output only. Samples go in unmasked, which lets a case feed 255 into a 24-bit
    // source and read back a 5-bit field.
    const u32 mask = (1u << c.widthIn) - 1;
    ForEachPixelForm([&] {
        // The samples vary in one direction and are constant in the other. Weighting equal samples
        // gives the same value back, so each run tests one pass alone.
        for (bool down : {false, true})
        {
            SCOPED_TRACE(down ? "down a column" : "along a row");
            std::vector<u8> src(std::size_t(in) * 640 * c.sourceBytes);
            for (u32 y = 0; y < in; ++y)
                for (u32 x = 0; x < 640; ++x)
                {
                    const u32 v = c.samples[(down ? y : x) % in] << c.shiftIn;
                    std::memcpy(&src[(std::size_t(y) * 640 + x) * c.sourceBytes], &v, c.sourceBytes);
                }
            std::vector<u8> dst(std::size_t(in == 5 ? 8 : 5) * outWidth * c.targetBytes);
            c.routine(src.data(), dst.data(), in, outWidth);
            for (u32 i = 0; i < c.want.size(); ++i)
            {
                const std::size_t pixel = down ? std::size_t(i) * outWidth : i;
                u32 v = 0;
                std::memcpy(&v, &dst[pixel * c.targetBytes], c.targetBytes);
                EXPECT_EQ((v >> c.shiftOut) & mask, c.want[i]) << "output " << i;
            }
        }
    });
}

// In FiveToEightSixteenBit, output 1 is 5 * 31 = 155, and 155 >> 3 = 19; output 3 is 7 * 31 = 217,
// and 217 >> 3 = 27. GreenKeepsSixBits gives 5 * 63 = 315, and 315 >> 3 = 39. The 32-bit cases
// weigh output 3 by 6: 6 * 255 = 1530, and 1530 >> 3 = 191.
INSTANTIATE_TEST_SUITE_P(
    Values, UpscaleWorkedTest,
    ::testing::Values(
        WorkedCase{"FourToFiveTruncates", Upscale565To800MMX, 2, 2, 0, 5, 0, {0, 1, 2, 3}, {0, 0, 1, 2, 3}},
        WorkedCase{"FourToFiveRoundsDown", Upscale555To800MMX, 2, 2, 10, 5, 10, {0, 1, 1, 0}, {0, 0, 1, 0, 0}},
        WorkedCase{"FiveToEightSixteenBit",
                   Upscale555To1024MMX,
                   2,
                   2,
                   0,
                   5,
                   0,
                   {31, 0, 31, 0, 31},
                   {31, 19, 0, 27, 27, 0, 19, 31}},
        WorkedCase{"GreenKeepsSixBits", Upscale565To1024MMX, 2, 2, 5, 6, 5, {63, 0, 0, 0, 0}, {63, 39}},
        WorkedCase{"OutputThreeSixteenBit", Upscale565To1024MMX, 2, 2, 11, 5, 11, {0, 0, 31, 0, 0},
                   {0, 0, 0, 27}},
        WorkedCase{"OutputThreeThirtyTwoBit", Upscale32To1024MMX, 4, 4, 16, 8, 16, {0, 0, 255, 0, 0},
                   {0, 0, 0, 191}},
        WorkedCase{"OutputThreeFrom24Bit", Convert24To32W1024MMX, 3, 4, 8, 8, 8, {0, 0, 255, 0, 0},
                   {0, 0, 0, 191}},
        // 24 to 5-6-5 reduces first: 255 >> 3 = 31, and output 3 is 7 eighths.
        WorkedCase{"ReducedBeforeEnlarging", Convert24To565W1024MMX, 3, 2, 0, 5, 0, {0, 0, 255, 0, 0},
                   {0, 0, 0, 27}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpscaleWorked, OneColourStaysThatColourAndThe32BitFourthByteIsZero)
{
    ForEachPixelForm([] {
        std::vector<u32> src(640 * 5, 0xFF123456u);
        // The fill differs from the expected colour, so a pixel left unwritten would show up in
        // the comparison.
        std::vector<u32> dst(1024 * 8, 0xDEADBEEF);
        Upscale32To1024MMX(src.data(), dst.data(), 5, 1024);
        EXPECT_EQ(dst, std::vector<u32>(dst.size(), 0x00123456u));
        std::vector<u16> src16(640 * 4, 0x7BEF), dst16(800 * 5);
        Upscale565To800MMX(src16.data(), dst16.data(), 4, 800);
        EXPECT_EQ(dst16, std::vector<u16>(dst16.size(), 0x7BEF));
    });
}
} // namespace
