// IX intra blocks: the quality tables, every coefficient token, the
// transform's order, the colour output and the nibble buffer's refills.
#include "host/ByteOrder.h"
#include "media/IxPayload.h"
#include "media/ix/Ix.h"
#include "media/ix/IxIntra.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{
// Checks CIxDecoder's intra path, from nibbles to pixels, against answers worked out here.
// IxPayload writes the streams. The expected picture comes from the same values times the
// dequantisers, sent through IxInverseTransformPlain and IxConvertBlockPlain. The plain transform
// is itself held to the 64-bit Line for its pass order, and the run forms to the plain ones. Tests
// that drive DecodeIntraBlock directly set output, quality and StartCoefficients first; whole
// frames bring their quality in the payload. A mask of used rows (high byte) and columns (low
// byte) goes with each block into the transform.
struct QualityCase
{
    const char* name;
    int quality;
    int index; // zig-zag position
    // The factors that turn a coded value at this position into a transform input, for Y and for
    // both colour differences.
    i32 qy, qc;
};

class IxQualityTest : public testing::TestWithParam<QualityCase>
{
};

TEST_P(IxQualityTest, BuildsTheDequantisers)
{
    const QualityCase& c = GetParam();
    CIxDecoder d;
    d.SetQuality(c.quality);
    // Both tables are indexed by zig-zag position, not by place in the 8 x 8 block.
    EXPECT_EQ(d.Qy()[std::size_t(c.index)], c.qy);
    EXPECT_EQ(d.Qc()[std::size_t(c.index)], c.qc);
}

// For position 0 of Y, quality 50 keeps the base 16 and gives 32; quality 25 doubles it and gives
// 64; quality 90 would leave about 3, which is raised to 8 and gives 16; quality 1 would multiply
// by 50, is held at 255 and gives 510. Position 1 has another scale: 11 * 22725 >> 13 is 30.
// Qualities outside 1 to 100 act as the nearer end.
INSTANTIATE_TEST_SUITE_P(
    Qualities, IxQualityTest,
    testing::Values(QualityCase{"Quality100ClampsTo8", 100, 0, 16, 16},
                    QualityCase{"Quality100LastPosition", 100, 63, 1, 1},
                    QualityCase{"Quality50StandardDc", 50, 0, 32, 34},
                    QualityCase{"Quality50StandardSecond", 50, 1, 30, 49},
                    QualityCase{"Quality50ZigZagThird", 50, 2, (12 * 22725) >> 13, (18 * 22725) >> 13},
                    QualityCase{"Quality90LowerBoundIs8", 90, 0, 16, 16},
                    QualityCase{"Quality25", 25, 0, 64, 68},
                    QualityCase{"Quality1CapsAt255", 1, 0, 510, 510},
                    QualityCase{"Quality0CountsAs1", 0, 0, 510, 510},
                    QualityCase{"Quality200CountsAs100", 200, 0, 16, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- tokens ----------------------------------------------------------------

struct TokenCase
{
    const char* name;
    // A block is a DC of two nibbles, high one first, then tokens until a token 0 or position 64.
    // So 15, 15, 0 is a DC of 0xFF, which is -1, and nothing else.
    std::vector<int> nibbles[3];                       // Y, Cb, Cr
    // The DC is listed even when it is 0, because its row and column still go into the test's
    // mask.
    std::vector<std::pair<int, int>> values[3];        // (zig-zag position, value) written
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

// The shortest block: a DC of 0 and the token 0 that ends it.
const std::vector<int> kEmpty = {0, 0, 0};
std::vector<int> Skips(std::initializer_list<int> tail)
{
    // DC 0, then twelve skips of 5 and one of 1: the next value lands at 62.
    std::vector<int> v = {0, 0};
    // The DC leaves the position at 1, and 1 + 12 * 5 + 1 = 62. The tails then run to position 64
    // or past it, where the block ends by itself, so they carry no closing 0.
    v.insert(v.end(), 12, 1);
    v.push_back(14);
    v.insert(v.end(), tail);
    return v;
}

// Tokens 2 to 7 skip, then write 1 or -1: after the DC the position is 1, token 2 skips one and
// writes at 2, and a token 4 coming at 5 skips two and writes at 7. Tokens 9 and 11 to 13 take a
// nibble n per value, n + 1 below 8 and n - 16 from 8 up, so 7 means 8 and 8 means -8. Tokens 8
// and 10 take two bits per value, high pair first: 00, 01, 10, 11 mean 1, 2, -2, -1.
std::vector<TokenCase> TokenCases()
{
    // After token 8 or 9 comes a nibble with the skip less one in its high two bits. Its low two
    // hold the count less two for token 8, less one for token 9: 8, 0b0100 skips two and reads two
    // values; 9, 0b1100 skips four and reads one. An odd count after token 8 leaves a spare pair,
    // as in 0b0111, which holds 2 and an unused 11. Token 15 reads a whole byte, high nibble
    // first: 8, 1 is -127.
    return {
        {"DcOnly", {{15, 15, 0}, kEmpty, kEmpty}, {{{0, -1}}, {{0, 0}}, {{0, 0}}}},
        {"DcMostNegative", {{8, 0, 0}, kEmpty, kEmpty}, {{{0, -128}}, {{0, 0}}, {{0, 0}}}},
        {"Token1SkipsFive", {{0, 0, 1, 2, 0}, kEmpty, kEmpty}, {{{0, 0}, {7, 1}}, {{0, 0}}, {{0, 0}}}},
        {"Tokens2To7", {{0, 0, 2, 3, 4, 5, 6, 7, 0}, kEmpty, kEmpty},
         {{{0, 0}, {2, 1}, {4, -1}, {7, 1}, {10, -1}, {14, 1}, {18, -1}}, {{0, 0}}, {{0, 0}}}},
        {"Token8TwoValues", {{0, 0, 8, 0b0100, 0b0110, 0}, kEmpty, kEmpty},
         {{{0, 0}, {3, 2}, {4, -2}}, {{0, 0}}, {{0, 0}}}},
        {"Token8ThreeValues", {{0, 0, 8, 0b0001, 0b1100, 0b0111, 0}, kEmpty, kEmpty},
         {{{0, 0}, {2, -1}, {3, 1}, {4, 2}}, {{0, 0}}, {{0, 0}}}},
        {"Token8FourValues", {{0, 0, 8, 0b1010, 0b0000, 0b1001, 0}, kEmpty, kEmpty},
         {{{0, 0}, {4, 1}, {5, 1}, {6, -2}, {7, 2}}, {{0, 0}}, {{0, 0}}}},
        {"Token8FiveValues", {{0, 0, 8, 0b1111, 0b0001, 0b1110, 0b0100, 0}, kEmpty, kEmpty},
         {{{0, 0}, {5, 1}, {6, 2}, {7, -1}, {8, -2}, {9, 2}}, {{0, 0}}, {{0, 0}}}},
        {"Token9FourValuesReadsSixNibbles", {{0, 0, 9, 0b0011, 0, 7, 8, 15, 0}, kEmpty, kEmpty},
         {{{0, 0}, {2, 1}, {3, 8}, {4, -8}, {5, -1}}, {{0, 0}}, {{0, 0}}}},
        {"Token9OneValueAfterFourSkips", {{0, 0, 9, 0b1100, 3, 0}, kEmpty, kEmpty},
         {{{0, 0}, {5, 4}}, {{0, 0}}, {{0, 0}}}},
        {"Token10", {{0, 0, 10, 0b1101, 0}, kEmpty, kEmpty}, {{{0, 0}, {1, -1}, {2, 2}}, {{0, 0}}, {{0, 0}}}},
        {"Tokens11To13", {{0, 0, 11, 4, 12, 9, 1, 13, 2, 14, 6, 0}, kEmpty, kEmpty},
         {{{0, 0}, {1, 5}, {2, -7}, {3, 2}, {4, 3}, {5, -2}, {6, 7}}, {{0, 0}}, {{0, 0}}}},
        {"Tokens14And15", {{0, 0, 14, 15, 8, 1, 0}, kEmpty, kEmpty}, {{{0, 0}, {2, -127}}, {{0, 0}}, {{0, 0}}}},
        {"EndsWhenThePositionReaches64", {Skips({2}), kEmpty, kEmpty}, {{{0, 0}, {63, 1}}, {{0, 0}}, {{0, 0}}}},
        {"ValuesPast63AreDroppedTheirNibblesRead", {Skips({13, 1, 2, 3}), kEmpty, kEmpty},
         {{{0, 0}, {62, 2}, {63, 3}}, {{0, 0}}, {{0, 0}}}},
        {"Token8SkippingPast63ReadsItsNibbles", {Skips({8, 0b1111, 5, 6, 7}), {0, 1, 0}, kEmpty},
         {{{0, 0}}, {{0, 1}}, {{0, 0}}}},
        {"ColourDifferencesInOrder", {kEmpty, {0, 0, 2, 0}, {0, 0, 4, 0}},
         {{{0, 0}}, {{0, 0}, {2, 1}}, {{0, 0}, {3, 1}}}},
    };
}

class IxTokenTest : public testing::TestWithParam<TokenCase>
{
};

// The coefficients are checked through the picture they make. The nibble count is checked on its
// own, because a surplus or missing nibble at the end would only upset the block that follows.
TEST_P(IxTokenTest, WritesTheCoefficientsAndReadsTheNibbles)
{
    const TokenCase& c = GetParam();
    CIxDecoder d;
    ASSERT_TRUE(d.SetOutput32(8, 8));
    // Quality 1 makes the DC factor 510, so even a value of 1 stands well clear of the four bits
    // that the colour step shifts away.
    d.SetQuality(1);
    IxPayload p;
    std::size_t total = 0;
    // Counted before the extra nibbles go in, so total is exactly what the three blocks should use
    // up.
    for (const auto& block : c.nibbles)
        for (int n : block)
            p.Nibble(u32(n)), ++total;
    p.Nibbles({0, 1, 0}); // the next block's first nibbles, not to be read
    const auto payload = p.Build(1, true);
    // The header holds the coefficient stream's offset at byte 16. Two of its four bytes are
    // enough for a payload this short, and the stream is the last one, so it runs to the payload's
    // end.
    const u32 coefficients = u32(payload[16]) | u32(payload[17]) << 8;
    d.StartCoefficients(payload.data() + coefficients, payload.size() - coefficients);

    alignas(16) i32 blocks[3][64] = {};
    u16 masks[3] = {};
    for (int b = 0; b < 3; ++b)
        for (const auto& [position, value] : c.values[b])
        {
            const int k = kIxZigZag[std::size_t(position)];
            // The value is stored at its natural place k but scaled by the factor of its zig-zag
            // position, the order the tables are in.
            blocks[b][k] = value * (b == 0 ? d.Qy() : d.Qc())[std::size_t(position)];
            // Bit 8 + row and bit column: k = 17 is row 2, column 1 and sets 0x0402.
            masks[b] = u16(masks[b] | (0x100 << (k >> 3)) | (1 << (k & 7)));
        }
    for (int b = 0; b < 3; ++b)
        IxInverseTransformPlain(blocks[b], masks[b]);
    IxPicture expect(8, 8, 4), out(8, 8, 4);
    // The pitch is in bytes: eight pixels of four.
    IxConvertBlockPlain(kIxFormat32, blocks[0], blocks[1], blocks[2], expect.bytes.data(), 32);

    ASSERT_TRUE(d.DecodeIntraBlock(out.bytes.data()));
    EXPECT_EQ(d.NibblesRead(), total);
    EXPECT_EQ(out.bytes, expect.bytes);
}

INSTANTIATE_TEST_SUITE_P(Tokens, IxTokenTest, testing::ValuesIn(TokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IxIntra, RunningDryWritesNothing)
{
    CIxDecoder d;
    ASSERT_TRUE(d.SetOutput32(8, 8));
    d.SetQuality(50);
    // The low nibble comes first, so 0x10 reads as 0, 1. Y gets a DC of 1 and its end, Cb a DC of
    // 0 and its end, Cr only its DC. Two of the three blocks are complete by then, and still no
    // pixel may be written.
    const u8 bytes[4] = {0x10, 0x00, 0x00, 0x00}; // eight nibbles: Cr's token 0 is missing
    d.StartCoefficients(bytes, sizeof bytes);
    std::vector<u8> out(256, 0x77);
    EXPECT_FALSE(d.DecodeIntraBlock(out.data()));
    EXPECT_EQ(out, std::vector<u8>(256, 0x77));
}

// ---- colour output -----------------------------------------------------------

struct ColourCase
{
    const char* name;
    int format;
    int quality;
    std::vector<int> nibbles; // a key frame's one intra block
    // One value for the whole picture, since a block with nothing but DCs comes out flat.
    u32 pixel;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class IxColourTest : public testing::TestWithParam<ColourCase>
{
};

TEST_P(IxColourTest, PacksThePixel)
{
    const ColourCase& c = GetParam();
    // The process-wide decoder, through the free functions.
    ASSERT_TRUE(c.format == kIxFormat555   ? IxSetOutput555(8, 8)
                : c.format == kIxFormat565 ? IxSetOutput565(8, 8)
                                           : IxSetOutput32(8, 8));
    IxPayload p;
    // The code of an intra block goes into the bit stream; the nibbles below go into the
    // coefficient stream, which the decoder reads separately.
    p.Bits("110");
    for (int n : c.nibbles)
        p.Nibble(u32(n));
    // Build marks a key frame by negating the quality in the header: 50 goes out as -50.
    const auto payload = p.Build(c.quality, true);
    IxPicture out(8, 8, c.format == kIxFormat32 ? 4 : 2);
    ASSERT_TRUE(IxDecodeFrame(payload.data(), payload.size(), nullptr, out.bytes.data()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(out.At(x, y), c.pixel) << x << ", " << y;
}

// Grey: Y's DC 1 x 32 at quality 50, so Y >> 4 = 2. Green: Cb -6 and Cr -3
// (x 510 at quality 1) take red and blue below 0 and green above 255. White:
// Y's DC 127 x 510.
const std::vector<int> kGrey = {0, 1, 0, 0, 0, 0, 0, 0, 0};
// The pairs are signed bytes: 15, 10 is 0xFA, or -6, and 15, 13 is 0xFD, or -3. Scaled, they reach
// -3060 and -1530.
const std::vector<int> kGreen = {0, 0, 0, 15, 10, 0, 15, 13, 0};
const std::vector<int> kWhite = {7, 15, 0, 0, 0, 0, 0, 0, 0};

// Luminance 130 is 128 + 2. In 555 each field gets 130 >> 3 = 16, which makes 0x4210; in 565 green
// gets 130 >> 2 = 32, which makes 0x8410. Green at its fullest stops one below the field's top, 30
// of 31 or 62 of 63, and does so in white too: 31, 30, 31 is 0x7FDF. The 32-bit form reaches 255.
INSTANTIATE_TEST_SUITE_P(
    Pixels, IxColourTest,
    testing::Values(ColourCase{"Luminance130In555", kIxFormat555, 50, kGrey, 0x4210},
                    ColourCase{"Luminance130In565", kIxFormat565, 50, kGrey, 0x8410},
                    ColourCase{"Luminance130In32", kIxFormat32, 50, kGrey, 0x828282},
                    ColourCase{"GreenStopsAt30In555", kIxFormat555, 1, kGreen, 0x03C0},
                    ColourCase{"GreenStopsAt62In565", kIxFormat565, 1, kGreen, 0x07C0},
                    ColourCase{"GreenIn32", kIxFormat32, 1, kGreen, 0x00FF00},
                    ColourCase{"WhiteIn555", kIxFormat555, 1, kWhite, 0x7FDF},
                    ColourCase{"WhiteIn565", kIxFormat565, 1, kWhite, 0xFFDF},
                    ColourCase{"WhiteIn32", kIxFormat32, 1, kWhite, 0xFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the transform ---------------------------------------------------------

// The 1-D transform as the format gives it, for the order checks.
void Line(i64* v, int stride)
{
    // The inputs are copied out first because the results go back over them.
    const i64 x0 = v[0], x1 = v[stride], x2 = v[2 * stride], x3 = v[3 * stride], x4 = v[4 * stride],
              x5 = v[5 * stride], x6 = v[6 * stride], x7 = v[7 * stride];
    // The shifts round down, also below zero: 3 * -777 = -2331 halves to -1166. That rounding
    // makes the transform not quite linear, so the order of the two passes can change the result.
    const i64 a = x0 + x4, b = x0 - x4, d = x2 + x6, c = ((3 * (x2 - x6)) >> 1) - d;
    const i64 e0 = a + d, e3 = a - d, e1 = b + c, e2 = b - c;
    const i64 z13 = x5 + x3, z10 = x5 - x3, z11 = x1 + x7, z12 = x1 - x7;
    // With x1 = 100 alone, z5 is 3000, t10 is -1300 >> 4 = -82 and t12 is 187; then t6 = 87, t5 =
    // 63 and t4 = -19. The line becomes 100, 87, 63, 19, -19, -63, -87, -100.
    const i64 t7 = z11 + z13, t11 = (3 * (z11 - z13)) >> 1, z5 = 30 * (z10 + z12);
    const i64 t10 = (17 * z12 - z5) >> 4, t12 = (z5 - 40 * z10) >> 4;
    const i64 t6 = t12 - t7, t5 = t11 - t6, t4 = t10 + t5;
    const i64 y[8] = {e0 + t7, e1 + t6, e2 + t5, e3 - t4, e3 + t4, e2 - t5, e1 - t6, e0 - t7};
    for (int i = 0; i < 8; ++i)
        v[i * stride] = y[i];
}

struct OrderCase
{
    const char* name;
    std::vector<std::pair<int, i32>> coefficients; // (natural position, value)
    bool columnsFirst;
};

class IxOrderTest : public testing::TestWithParam<OrderCase>
{
};

// Works out both possible answers with Line, then requires the plain and the run form to give the
// one the case names.
TEST_P(IxOrderTest, PicksThePassOrderFromTheMask)
{
    const OrderCase& c = GetParam();
    alignas(16) i32 block[64] = {};
    i64 columns[64] = {}, rows[64] = {};
    u16 mask = 0;
    for (const auto& [k, v] : c.coefficients)
    {
        block[k] = v;
        columns[k] = rows[k] = v;
        mask = u16(mask | (0x100 << (k >> 3)) | (1 << (k & 7)));
    }
    // Stride 8 goes down a column and stride 1 along a row. One array has its columns done here
    // and its rows in the next loop, the other the reverse. A direction must be finished for all
    // eight lines before the other begins, since each line of the second pass reads from all of
    // them.
    for (int i = 0; i < 8; ++i)
        Line(columns + i, 8), Line(rows + 8 * i, 1);
    for (int i = 0; i < 8; ++i)
        Line(columns + 8 * i, 1), Line(rows + i, 8);
    // Were both orders to give the same block, the case would pass whichever one the transform
    // chose and prove nothing.
    ASSERT_NE(std::vector<i64>(columns, columns + 64), std::vector<i64>(rows, rows + 64)) << "orders agree";
    const i64* expect = c.columnsFirst ? columns : rows;
    alignas(16) i32 plain[64];
    std::copy(block, block + 64, plain);
    IxInverseTransformPlain(plain, mask);
    IxInverseTransform(block, mask);
    for (int k = 0; k < 64; ++k)
    {
        ASSERT_EQ(plain[k], expect[k]) << k;
        ASSERT_EQ(block[k], expect[k]) << k;
    }
}

// Neither the larger byte nor the number of set bits decides. In the three unequal cases, the
// direction whose byte lacks the lowest bit where the two differ goes first: 81 against 03 and 05
// against 07 both differ at bit 1, which the rows lack, so rows lead. Equal bytes give columns
// first.
INSTANTIATE_TEST_SUITE_P(
    Masks, IxOrderTest,
    testing::Values(OrderCase{"Rows81Columns03RowsFirst", {{0, 100}, {57, 1001}, {1, -777}}, false},
                    OrderCase{"Rows03Columns81ColumnsFirst", {{0, 100}, {15, 1001}, {8, -777}}, true},
                    OrderCase{"EqualBytesColumnsFirst", {{0, 100}, {9, 1001}, {1, -777}, {8, 333}}, true},
                    OrderCase{"Rows05Columns07RowsFirst", {{0, 100}, {17, 1001}, {2, -777}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The run form (SSE2) against the plain one, on blocks small and hostile.
TEST(IxIntra, RunFormsMatchThePlainForms)
{
    std::mt19937 random(46);
    const i32 ranges[] = {64, 4096, 1 << 20, 1 << 28, 0x7FFFFFFF};
    for (int round = 0; round < 4000; ++round)
    {
        // The widest ranges carry sums beyond 32 bits, and the two forms have to agree there as
        // well.
        const i32 range = ranges[round % 5];
        std::uniform_int_distribution<i32> value(-range, range);
        alignas(16) i32 block[64] = {}, plain[64];
        u16 mask = 0;
        const int count = 1 + int(random() % 64);
        for (int n = 0; n < count; ++n)
        {
            // Each seventh round puts all its values on place 0, which leaves a block with only a
            // DC.
            const int k = round % 7 == 0 ? 0 : int(random() % 64);
            block[k] = value(random);
            // A place drawn twice keeps its last value, and a drawn 0 still sets its bits. The
            // mask may therefore name an empty row or column, but it does not miss one that is in
            // use.
            mask = u16(mask | (0x100 << (k >> 3)) | (1 << (k & 7)));
        }
        std::copy(block, block + 64, plain);
        IxInverseTransform(block, mask);
        IxInverseTransformPlain(plain, mask);
        ASSERT_TRUE(std::equal(block, block + 64, plain)) << "round " << round;

        alignas(16) i32 y[64], cb[64], cr[64];
        // The converter gets numbers of its own rather than the transform's results, so a mismatch
        // below belongs to the conversion alone.
        for (int k = 0; k < 64; ++k)
            y[k] = value(random), cb[k] = value(random), cr[k] = value(random);
        for (int format : {kIxFormat555, kIxFormat565, kIxFormat32})
        {
            u8 fast[256] = {}, slow[256] = {};
            // The 2-byte formats fill only half of each 32-byte row. Comparing all 256 bytes also
            // shows a write into the other half by just one of the forms.
            IxConvertBlock(format, y, cb, cr, fast, 32);
            IxConvertBlockPlain(format, y, cb, cr, slow, 32);
            ASSERT_EQ(0, std::memcmp(fast, slow, 256)) << "round " << round << " format " << format;
        }
    }
    // Every colour-table entry and the clamps on both sides.
    for (int v = -300; v < 560; v += 8)
    {
        alignas(16) i32 y[64], cb[64], cr[64];
        // Over the loop, v + k % 8 passes through the whole numbers from -300 to 563, with the row
        // number in the four bits below. Cr runs along the row the opposite way to Cb, so the two
        // meet in different pairs.
        for (int k = 0; k < 64; ++k)
            y[k] = (k % 5) * 700 - 1400, cb[k] = (v + k % 8) * 16 + k / 8, cr[k] = (v + 7 - k % 8) * 16 + k / 8;
        for (int format : {kIxFormat555, kIxFormat565, kIxFormat32})
        {
            u8 fast[256] = {}, slow[256] = {};
            IxConvertBlock(format, y, cb, cr, fast, 32);
            IxConvertBlockPlain(format, y, cb, cr, slow, 32);
            ASSERT_EQ(0, std::memcmp(fast, slow, 256)) << "v " << v << " format " << format;
        }
    }
}

// 64 intra blocks, most of them of the largest size (every value a token
// 15, 573 nibbles), 36,484 nibbles in all. The first block is smaller, so
// that a later block starts with 528 nibbles unpacked (no refill at its
// start) and needs more within itself.
TEST(IxIntra, CoefficientStreamPastTheNibbleBuffer)
{
    CIxDecoder d;
    ASSERT_TRUE(d.SetOutput32(64, 64));
    std::mt19937 random(7);
    IxPayload p;
    IxPicture expect(64, 64, 4);
    // Lends only its dequantisers; d has to find quality 75 in the payload.
    CIxDecoder tables;
    tables.SetQuality(75);
    for (int b = 0; b < 64; ++b)
    {
        p.Bits("110");
        alignas(16) i32 blocks[3][64] = {};
        u16 masks[3] = {};
        for (int c = 0; c < 3; ++c)
        {
            // A dense component takes 2 + 63 * 3 = 191 nibbles. Block 0 has a Cr of just a DC and
            // its end: 191 + 191 + 3 = 385.
            const bool dense = b > 0 || c < 2;
            const int last = dense ? 64 : 1;
            for (int position = 0; position < last; ++position)
            {
                const int v = int(random() % 256) - 128;
                if (position > 0)
                    p.Nibble(15);
                // High nibble first: -100 is 0x9C and goes out as 9, 12.
                p.Nibble(u32(v >> 4) & 15).Nibble(u32(v) & 15);
                const int k = kIxZigZag[std::size_t(position)];
                blocks[c][k] = v * (c == 0 ? tables.Qy() : tables.Qc())[std::size_t(position)];
                masks[c] = u16(masks[c] | (0x100 << (k >> 3)) | (1 << (k & 7)));
            }
            // A dense component ends by reaching position 64. A token 0 after it would be taken
            // for the next component's DC.
            if (!dense)
                p.Nibble(0);
            IxInverseTransformPlain(blocks[c], masks[c]);
        }
        // Eight blocks to a row: b = 9 starts at pixel 8 * 64 + 8 = 520, byte 2080.
        IxConvertBlockPlain(kIxFormat32, blocks[0], blocks[1], blocks[2],
                            expect.bytes.data() + (b / 8 * 8 * 64 + b % 8 * 8) * 4, 256);
    }
    // Where the refills fall depends on this total, so a change to the pattern above shows up
    // here.
    ASSERT_EQ(p.NibbleCount(), 385u + 63u * 573u);
    const auto payload = p.Build(75, true);
    IxPicture out(64, 64, 4);
    ASSERT_TRUE(d.DecodeFrame(payload.data(), payload.size(), nullptr, out.bytes.data()));
    EXPECT_EQ(out.bytes, expect.bytes);
}

// A key frame whose every coefficient block is the longest the code allows
// (194 nibbles, 582 an intra block), 640 x 640: the nibble buffer is refilled
// some two hundred times, and at block 5770 a block starts with 192 nibbles
// unpacked, fewer than it takes. Every block decodes from its own nibbles and
// the reader stops at the end of the bytes.
TEST(IxIntra, LongestBlocksThroughManyRefills)
{
    constexpr int kSide = 640, kBlocks = kSide / 8 * (kSide / 8);
    // Depends on its arguments alone, so the payload and the expected picture can each ask for a
    // value and get the same one. The result stays within -128 to 127, what a token 15 can carry.
    auto value = [](int b, int c, int k) {
        const u32 h = (u32(b) * 2654435761u) ^ (u32(c * 64 + k) * 40503u);
        return i32((h >> 13) & 255) - 128;
    };
    const std::vector<u8> payload = IxLongestBlocksKeyFrame(kBlocks, 60, value);
    const u32 coefficients = LoadLe32(&payload[16]), end = LoadLe32(&payload[20]);
    // 582 nibbles are 291 whole bytes a block, so no padding nibble is left over at the end of the
    // stream.
    ASSERT_EQ(std::size_t(end - coefficients), std::size_t(kBlocks) * 582 / 2);

    CIxDecoder tables;
    tables.SetQuality(60);
    IxPicture expect(kSide, kSide, 4);
    for (int b = 0; b < kBlocks; ++b)
    {
        alignas(16) i32 blocks[3][64] = {};
        u16 masks[3] = {};
        for (int c = 0; c < 3; ++c)
        {
            // Stops at 62: the token 9 at position 63 skips to 64 and its values are dropped, so
            // place 63 stays 0.
            for (int position = 0; position < 63; ++position)
            {
                const int k = kIxZigZag[std::size_t(position)];
                blocks[c][k] = value(b, c, position) * (c == 0 ? tables.Qy() : tables.Qc())[std::size_t(position)];
                masks[c] = u16(masks[c] | (0x100 << (k >> 3)) | (1 << (k & 7)));
            }
            IxInverseTransformPlain(blocks[c], masks[c]);
        }
        // b = 81 is the second block of the second row, at bx = 8, by = 8.
        const int bx = b % (kSide / 8) * 8, by = b / (kSide / 8) * 8;
        IxConvertBlockPlain(kIxFormat32, blocks[0], blocks[1], blocks[2],
                            expect.bytes.data() + (std::size_t(by) * kSide + std::size_t(bx)) * 4, kSide * 4);
    }
    auto d = std::make_unique<CIxDecoder>();
    ASSERT_TRUE(d->SetOutput32(kSide, kSide));
    IxPicture out(kSide, kSide, 4);
    // Built in one go at its final size, whereas payload grew byte by byte and may have spare room
    // behind its end.
    const std::vector<u8> exact(payload);
    ASSERT_TRUE(d->DecodeFrame(exact.data(), exact.size(), nullptr, out.bytes.data()));
    for (int by = 0; by < kSide; by += 8)
        for (int bx = 0; bx < kSide; bx += 8)
            ASSERT_TRUE(out.SameBlock(expect, bx, by)) << "block " << by / 8 * (kSide / 8) + bx / 8;

    // The reader itself: the nibbles of every block and no more.
    d->StartCoefficients(exact.data() + coefficients, end - coefficients);
    // A block is written as eight rows at the picture's pitch.
    std::vector<u8> block(d->Pitch() * 8);
    // One buffer takes all the blocks in turn. Only the reader's count matters here, as the pixels
    // were compared above.
    for (int b = 0; b < kBlocks; ++b)
        ASSERT_TRUE(d->DecodeIntraBlock(block.data())) << "block " << b;
    EXPECT_EQ(d->NibblesRead(), std::size_t(kBlocks) * 582);
    // With the nibbles used up, another block has to fail.
    EXPECT_FALSE(d->DecodeIntraBlock(block.data()));
}
} // namespace
