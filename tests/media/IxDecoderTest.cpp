// The IX decoder against payloads built by the tests' own writer.
#include "media/IxPayload.h"
#include "media/ix/Ix.h"
#include "media/ix/IxIntra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{
// Checks CIxDecoder by writing payloads code by code and comparing the decoded pixels with
// pictures worked out beside it. The decoding tests set an output size and format first, since
// DecodeFrame refuses to work without one, then fill a previous picture P and an output O
// differently so that the source of a copy can be told from the result. Inter frames are built
// from P and from O as far as it is decoded; key frames use O alone, so what O held before the
// call matters. Tables of cases cover the block trees, wrapped copies, turned copies and damaged
// payloads, and single tests cover overlap, index groups, offset tables, refused sizes and cut
// payloads.
int BytesPerPixel(int format) { return format == kIxFormat32 ? 4 : 2; }

// Pass only the three format constants: another value would be set up as 32 bits here but counted
// as 2 bytes a pixel by BytesPerPixel. Check the result, because a refused size leaves the decoder
// unconfigured.
bool Configure(CIxDecoder& d, int format, int w, int h)
{
    switch (format)
    {
    case kIxFormat555: return d.SetOutput555(w, h);
    case kIxFormat565: return d.SetOutput565(w, h);
    default: return d.SetOutput32(w, h);
    }
}

// Grey 130 in each format: luminance 2 x 16 over the centre, no colour.
u32 Grey130(int format)
{
    switch (format)
    {
    // A five-bit channel holds 130 >> 3 = 16, and 16 << 10 | 16 << 5 | 16 is 0x4210.
    case kIxFormat555: return 0x4210;
    // Green keeps six bits, 130 >> 2 = 32, so the value is 16 << 11 | 32 << 5 | 16.
    case kIxFormat565: return 0x8410;
    default: return 0x828282;
    }
}

// An intra block of grey 130 at quality 50 (DC dequantiser 32): Y's DC 1,
// Cb's and Cr's 0, each block ended by token 0.
void GreyIntra(IxPayload& p) { p.Nibbles({0, 1, 0, 0, 0, 0, 0, 0, 0}); }

// Building-window indexes: (dx, dy) = (-10, -6) and (8, 0); previous-window
// index for (-5, 3) and (0, 0).
constexpr u32 kUpLeft = 1609;
// The window has 128 columns: 823 = 6 x 128 + 55 gives dx = 63 - 55 = 8 and dy = 6 - 6 = 0.
// Likewise 1609 = 12 x 128 + 73 gives (-10, -6).
constexpr u32 kRight = 823;
// This window has 64 columns: 1828 = 28 x 64 + 36 gives dx = 31 - 36 = -5 and dy = 31 - 28 = 3.
constexpr u32 kPrevLeftDown = 1828;
// 2015 = 31 x 64 + 31, the one index with no displacement.
constexpr u32 kPrevHere = 2015;

// Far-copy words: from P 120 left (wrapped) and 40 up, + 64 rows; from O 8
// left and 16 up.
constexpr u32 kFarP = (120u << 7) | 40u;
// Bits 7 to 14 count columns to the left and bits 0 to 6 rows up, so the block at (24, 24) reads
// (16, 8). Bit 15 picks O in an inter frame; in a key frame, which has no P to choose, it is the
// lowest bit of the mode.
constexpr u32 kFarO = 0x8000u | (8u << 7) | 16u;

// ---- the block trees -------------------------------------------------------

enum class Src
{
    // The previous picture, which stays constant during a frame.
    P,
    // The output being built, so its contents depend on how many blocks are already decoded.
    O,
    Grey
};

// Part (px, py) w x h of the tested block comes from the region of `src` at
// (sx, sy) with `mode`.
struct Region
{
    // The corner is relative to the tested block, in pixels, unlike sx and sy below.
    int px, py, w, h;
    Src src;
    // The source corner is in picture coordinates, with the displacement already applied. The
    // mode, 0 to 7, says how the region is mirrored or turned on its way.
    int sx, sy, mode;
};

struct TreeCase
{
    const char* name;
    // Selects the codes of the surrounding blocks, the kind of payload built and whether P is
    // handed to the decoder, so it must agree with the codes written below.
    bool key;
    // Must write exactly one whole block: a bit too many or too few would shift the codes of the
    // blocks after it.
    std::function<void(IxPayload&)> code;
    // Should cover all 8 x 8 pixels; a part left out is expected to hold P in an inter frame and
    // the first contents in a key frame.
    std::vector<Region> expect;
};

// GoogleTest finds this by its argument type and prints the name on a failure instead of the bytes
// of the struct.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

// A 64 x 64 frame; the tested block at (24, 24). The other blocks are
// unchanged (inter) or copy themselves from O (key: 111, aa 00, word 0), so
// O before the tested block holds P's values in the blocks above and to the
// left in an inter frame, and the first contents everywhere else.
constexpr int kSide = 64;
// Far enough from the edges for the offsets used: the largest one, (32, 32), taken from the part
// at (28, 24), ends exactly at column 63 and row 63.
constexpr int kX = 24, kY = 24;

// The source corners follow three rules. A near copy counts from the corner of the part itself;
// far and short copies count from the corner of the 8 x 8 block, wherever the part lies. A far
// copy from O for a part smaller than the block also reads four rows lower, so kFarO gives (16, 8)
// for a whole block but (16, 12) for a half or a quarter. Far copies from P have no such shift.
std::vector<TreeCase> TreeCases()
{
    // The code 00 serves blocks, halves and quarters. Eighths and sixteenths mark a near copy with
    // a single 0, so the cases write that out themselves.
    const auto near = [](IxPayload& p, u32 index) { p.Bits("00").Index(index); };
    return {
        {"InterNearCopy", false, [=](IxPayload& p) { near(p, 4); }, {{0, 0, 8, 8, Src::P, 26, 25, 0}}},
        {"InterFarCopyFromP", false, [](IxPayload& p) { p.Bits("010011").Word(kFarP); },
         {{0, 0, 8, 8, Src::P, 32, 48, 3}}},
        {"InterFarCopyFromOWholeBlock", false, [](IxPayload& p) { p.Bits("010000").Word(kFarO); },
         {{0, 0, 8, 8, Src::O, 16, 8, 0}}},
        {"InterIntra", false, [](IxPayload& p) { GreyIntra(p.Bits("011")); }, {{0, 0, 8, 8, Src::Grey, 0, 0, 0}}},
        {"InterWideHalves", false, [=](IxPayload& p) { near(p.Bits("100"), 0), p.Bits("11"); },
         {{0, 0, 8, 4, Src::P, 25, 24, 0}, {0, 4, 8, 4, Src::P, 24, 28, 0}}},
        {"InterTallHalvesFarAndNear", false,
         [=](IxPayload& p) { p.Bits("101").Bits("01001").Word(kFarP), near(p, 4095); },
         {{0, 0, 4, 8, Src::P, 32, 48, 1}, {4, 0, 4, 8, Src::P, 60, 56, 0}}},
        {"InterHalfFarCopyFromOFourRowsLower", false, [](IxPayload& p) { p.Bits("100").Bits("01000").Word(kFarO).Bits("11"); },
         {{0, 0, 8, 4, Src::O, 16, 12, 0}, {0, 4, 8, 4, Src::P, 24, 28, 0}}},
        {"InterWideHalfQuarters", false,
         [=](IxPayload& p) {
             // A half coded 10 gives two quarters, and a wide half lists the left one first. Index
             // 2 is (0, 1), so the quarter at (28, 24) reads (28, 25).
             p.Bits("100").Bits("10"), near(p, 0), near(p, 2);
             p.Bits("10"), near(p, 3), p.Bits("100");
         },
         {{0, 0, 4, 4, Src::P, 25, 24, 0},
          {4, 0, 4, 4, Src::P, 28, 25, 0},
          {0, 4, 4, 4, Src::P, 25, 29, 0},
          {4, 4, 4, 4, Src::P, 28, 28, 0}}},
        {"InterTallHalfQuarters", false,
         [=](IxPayload& p) {
             // A tall half lists its upper quarter first, so the second index belongs to part (0,
             // 4), not to (4, 0).
             p.Bits("101").Bits("10"), near(p, 0), near(p, 2);
             p.Bits("10"), near(p, 3), near(p, 4);
         },
         {{0, 0, 4, 4, Src::P, 25, 24, 0},
          {0, 4, 4, 4, Src::P, 24, 29, 0},
          {4, 0, 4, 4, Src::P, 29, 25, 0},
          {4, 4, 4, 4, Src::P, 30, 29, 0}}},
        {"InterUnchanged", false, [](IxPayload& p) { p.Bits("110"); }, {{0, 0, 8, 8, Src::P, 24, 24, 0}}},
        {"InterQuarterFarCopiesFromTheBlockCorner", false,
         [](IxPayload& p) { p.Bits("1110").Bits("01101").Word(kFarP).Bits("01000").Word(kFarO).Bits("100100"); },
         {{0, 0, 4, 4, Src::P, 32, 48, 5},
          {4, 0, 4, 4, Src::O, 16, 12, 0},
          {0, 4, 4, 4, Src::P, 24, 28, 0},
          {4, 4, 4, 4, Src::P, 28, 28, 0}}},
        {"InterQuarterWideEighths", false,
         [](IxPayload& p) { p.Bits("1110").Bits("100").Bits("101").Bits("0").Index(0).Bits("110").Bits("100100"); },
         {{0, 0, 4, 4, Src::P, 24, 24, 0},
          {4, 0, 4, 2, Src::P, 29, 24, 0},
          {4, 2, 4, 2, Src::P, 28, 26, 0},
          {0, 4, 8, 4, Src::P, 24, 28, 0}}},
        {"InterQuarterTallEighthsShortCopyFromP", false,
         [](IxPayload& p) {
             // The code 110 splits the third quarter into tall eighths. A short-copy word keeps
             // the mode in bits 12 to 14 and the window index in the low 12 bits; here (-5, 3)
             // from the block corner gives (19, 27).
             p.Bits("1110").Bits("100100").Bits("110").Bits("10").Word((2u << 12) | kPrevLeftDown);
             p.Bits("0").Index(2).Bits("100");
         },
         {{0, 0, 8, 4, Src::P, 24, 24, 0},
          {0, 4, 2, 4, Src::P, 19, 27, 2},
          {2, 4, 2, 4, Src::P, 26, 29, 0},
          {4, 4, 4, 4, Src::P, 28, 28, 0}}},
        {"InterQuarterSixteenths", false,
         [](IxPayload& p) {
             // The code 111 splits a quarter into sixteenths. Bit 15 of the second word picks O,
             // and its source (24 - 10, 24 - 6) = (14, 18) ignores that the part lies at (30, 28).
             // A sixteenth coded 11 is unchanged.
             p.Bits("1110").Bits("100100100").Bits("111");
             p.Bits("0").Index(4).Bits("10").Word(0x8000u | (7u << 12) | kUpLeft).Bits("11").Bits("0").Index(2);
         },
         {{0, 0, 8, 4, Src::P, 24, 24, 0},
          {0, 4, 4, 4, Src::P, 24, 28, 0},
          {4, 4, 2, 2, Src::P, 30, 29, 0},
          {6, 4, 2, 2, Src::O, 14, 18, 7},
          {4, 6, 2, 2, Src::P, 28, 30, 0},
          {6, 6, 2, 2, Src::P, 30, 31, 0}}},
        {"InterTallEighthSixteenths", false,
         [](IxPayload& p) {
             // An eighth coded 111 becomes two sixteenths, for a tall eighth the upper and then
             // the lower. Index 2 therefore lands at part (0, 2) and reads (24, 27).
             p.Bits("1110").Bits("110").Bits("111").Bits("0").Index(0).Bits("0").Index(2);
             p.Bits("111").Bits("0").Index(3).Bits("0").Index(4).Bits("100100100");
         },
         {{0, 0, 2, 2, Src::P, 25, 24, 0},
          {0, 2, 2, 2, Src::P, 24, 27, 0},
          {2, 0, 2, 2, Src::P, 27, 25, 0},
          {2, 2, 2, 2, Src::P, 28, 27, 0},
          {4, 0, 4, 8, Src::P, 28, 24, 0},
          {0, 4, 4, 4, Src::P, 24, 28, 0}}},
        {"InterWideEighthSixteenths", false,
         [](IxPayload& p) {
             // A wide eighth lists its sixteenths from left to right. The last one lies at (26,
             // 26) but reads (24, 24), since kPrevHere counts from the block corner.
             p.Bits("1110").Bits("101").Bits("111").Bits("0").Index(0).Bits("0").Index(2);
             p.Bits("111").Bits("0").Index(3).Bits("10").Word(kPrevHere).Bits("100100100");
         },
         {{0, 0, 2, 2, Src::P, 25, 24, 0},
          {2, 0, 2, 2, Src::P, 26, 25, 0},
          {0, 2, 2, 2, Src::P, 25, 27, 0},
          {2, 2, 2, 2, Src::P, 24, 24, 0},
          {4, 0, 4, 8, Src::P, 28, 24, 0},
          {0, 4, 4, 4, Src::P, 24, 28, 0}}},
        {"KeyWideHalves", true,
         [](IxPayload& p) {
             // Key frames have a tree of their own: 00 is two wide halves, and a half coded 1 is a
             // far copy. Its two bits are the upper part of the mode and bit 15 of the word the
             // lowest, so 01 with kFarO is 1 x 2 + 1 = 3.
             p.Bits("00").Bits("1").Bits("01").Word(kFarO);
             // A half coded 0 is two quarters. Word 0 moves nothing, but the four rows added for a
             // part give (24, 28); bits 10 with bit 15 clear make mode 4.
             p.Bits("0").Bits("00").Bits("10").Word(0);
             // Quarter code 11 is followed by no more bits, just four words for the sixteenths,
             // row by row.
             p.Bits("11").Word(kUpLeft | (1u << 12)).Word(kRight).Word(kRight | (4u << 12)).Word(kUpLeft);
         },
         {{0, 0, 8, 4, Src::O, 16, 12, 3},
          {0, 4, 4, 4, Src::O, 24, 28, 4},
          {4, 4, 2, 2, Src::O, 14, 18, 1},
          {6, 4, 2, 2, Src::O, 32, 24, 0},
          {4, 6, 2, 2, Src::O, 32, 24, 4},
          {6, 6, 2, 2, Src::O, 14, 18, 0}}},
        {"KeyTallHalves", true,
         [](IxPayload& p) {
             p.Bits("01").Bits("0");
             // Quarter code 01 is two wide eighths, each a 0 with one word or a 1 with a word for
             // each of its two sixteenths. In a key frame bit 15 does not touch a short copy:
             // 0x8000 with kUpLeft still expects mode 0 from O.
             p.Bits("01").Bits("0").Word(kUpLeft).Bits("1").Word((2u << 12) | kRight).Word(0x8000u | kUpLeft);
             // Quarter code 10 is the same with tall eighths.
             p.Bits("10").Bits("0").Word((5u << 12) | kUpLeft).Bits("1").Word(kRight).Word(kUpLeft);
             // The same word as kFarO. Bits 11 and the set bit 15 make mode 3 x 2 + 1 = 7.
             p.Bits("1").Bits("11").Word(0x8000u | (8u << 7) | 16u);
         },
         {{0, 0, 4, 2, Src::O, 14, 18, 0},
          {0, 2, 2, 2, Src::O, 32, 24, 2},
          {2, 2, 2, 2, Src::O, 14, 18, 0},
          {0, 4, 2, 4, Src::O, 14, 18, 5},
          {2, 4, 2, 2, Src::O, 32, 24, 0},
          {2, 6, 2, 2, Src::O, 14, 18, 0},
          {4, 0, 4, 8, Src::O, 16, 12, 7}}},
        {"KeyQuarters", true,
         [](IxPayload& p) {
             // Block code 10 is four quarters, each with a code of its own. Mode bits 00 still
             // give mode 1 here, because kFarO has bit 15 set.
             p.Bits("10").Bits("00").Bits("00").Word(kFarO);
             p.Bits("11").Word(kUpLeft).Word(kRight).Word(kUpLeft | (3u << 12)).Word(kRight | (6u << 12));
             p.Bits("00").Bits("11").Word(0);
             p.Bits("10").Bits("0").Word(kRight).Bits("0").Word(kUpLeft);
         },
         {{0, 0, 4, 4, Src::O, 16, 12, 1},
          {4, 0, 2, 2, Src::O, 14, 18, 0},
          {6, 0, 2, 2, Src::O, 32, 24, 0},
          {4, 2, 2, 2, Src::O, 14, 18, 3},
          {6, 2, 2, 2, Src::O, 32, 24, 6},
          {0, 4, 4, 4, Src::O, 24, 28, 6},
          {4, 4, 2, 4, Src::O, 32, 24, 0},
          {6, 4, 2, 4, Src::O, 14, 18, 0}}},
        {"KeyIntra", true, [](IxPayload& p) { GreyIntra(p.Bits("110")); }, {{0, 0, 8, 8, Src::Grey, 0, 0, 0}}},
        {"KeyFarCopyModeFromBit15", true, [](IxPayload& p) { p.Bits("111").Bits("10").Word(kFarO); },
         {{0, 0, 8, 8, Src::O, 16, 8, 5}}},
    };
}

class IxTreeTest : public testing::TestWithParam<std::tuple<TreeCase, int>>
{
};

TEST_P(IxTreeTest, DecodesTheTestedBlockAndNothingElse)
{
    const TreeCase& c = std::get<0>(GetParam());
    const int format = std::get<1>(GetParam());
    const int bpp = BytesPerPixel(format);
    CIxDecoder d;
    ASSERT_TRUE(Configure(d, format, kSide, kSide));

    IxPayload p;
    // Codes go out in the order the decoder takes the blocks, row by row from the top left.
    for (int by = 0; by < kSide; by += 8)
        for (int bx = 0; bx < kSide; bx += 8)
            if (bx == kX && by == kY)
                c.code(p);
            else if (c.key)
                p.Bits("11100").Word(0);
            else
                p.Bits("110");
    // Quality 50 is what makes GreyIntra come out as 130; another value would change the DC step.
    const std::vector<u8> payload = p.Build(50, c.key);

    IxPicture prev(kSide, kSide, bpp), out(kSide, kSide, bpp);
    prev.Fill(1);
    out.Fill(2);
    const IxPicture first = out;
    // O as the tested block finds it.
    IxPicture before = first;
    // There are 8 blocks to a row, so the tested block is number 3 x 8 + 3 = 27 and blocks 0 to 26
    // are done.
    if (!c.key)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (y / 8 * 8 + x / 8 < kY / 8 * 8 + kX / 8)
                    before.Set(x, y, prev.At(x, y));

    // A key frame gets a null P, which shows that it decodes without one.
    ASSERT_TRUE(d.DecodeFrame(payload.data(), payload.size(), c.key ? nullptr : prev.bytes.data(), out.bytes.data()));

    // Starting from the whole picture lets the comparison below also catch a write outside the
    // tested block.
    IxPicture expect = c.key ? first : prev;
    for (const Region& r : c.expect)
        for (int j = 0; j < r.h; ++j)
            for (int i = 0; i < r.w; ++i)
            {
                u32 v = Grey130(format);
                if (r.src != Src::Grey)
                {
                    int sx, sy;
                    // Answers which pixel inside the source region ends up at (i, j) of the part.
                    IxModeSource(r.mode, i, j, r.w, r.h, sx, sy);
                    // A single running pixel number, not a clamped x and y, so a source past the
                    // right edge goes on in the next row, as the decoder's own copies do.
                    const long at = long(r.sy) * kSide + r.sx + long(sy) * kSide + sx;
                    v = (r.src == Src::P ? prev : before).At(at);
                }
                expect.Set(kX + r.px + i, kY + r.py + j, v);
            }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            ASSERT_EQ(out.At(x, y), expect.At(x, y)) << "pixel (" << x << ", " << y << ")";
}

INSTANTIATE_TEST_SUITE_P(Codes, IxTreeTest, testing::Combine(testing::ValuesIn(TreeCases()), testing::Values(kIxFormat565, kIxFormat32)),
                         [](const auto& info) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // and each case runs in both pixel sizes, hence the suffix.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == kIxFormat32 ? "_32" : "_16");
                         });

// ---- copies ----------------------------------------------------------------

struct FarCase
{
    const char* name;
    int width, height, bx, by;
    u32 word;
    // Already wrapped into the picture's width.
    int sx, sy; // the source region's first pixel in P
};

void PrintTo(const FarCase& c, std::ostream* os) { *os << c.name; }

class IxFarCopyTest : public testing::TestWithParam<FarCase>
{
};

// The source is x = bx - dx + 128, moved by whole widths until it is inside, and y = by - dy + 64.
// Word 0 at (48, 8) in a picture 160 wide gives 176 - 160 = 16 and 72. With width 48 and dx = 255,
// 0 - 255 + 128 = -127 needs three widths to reach 17.
TEST_P(IxFarCopyTest, ReadsTheWrappedRegionOfP)
{
    const FarCase& c = GetParam();
    CIxDecoder d;
    ASSERT_TRUE(d.SetOutput32(c.width, c.height));
    IxPayload p;
    for (int by = 0; by < c.height; by += 8)
        for (int bx = 0; bx < c.width; bx += 8)
            if (bx == c.bx && by == c.by)
                p.Bits("010000").Word(c.word);
            else
                p.Bits("110");
    const auto payload = p.Build(75, false);
    IxPicture prev(c.width, c.height, 4), out(c.width, c.height, 4);
    prev.Fill(1);
    out.Fill(2);
    ASSERT_TRUE(d.DecodeFrame(payload.data(), payload.size(), prev.bytes.data(), out.bytes.data()));
    // The wrap applies to the region's start alone. From column 60 of a picture 64 wide, pixels 4
    // to 7 of each row come from columns 0 to 3 of the next row.
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(out.At(c.bx + i, c.by + j), prev.At(long(c.sy + j) * c.width + c.sx + i)) << i << ", " << j;
}

INSTANTIATE_TEST_SUITE_P(
    Words, IxFarCopyTest,
    testing::Values(FarCase{"Word0Reads128RightAnd64Down", 160, 80, 48, 8, 0, 16, 72},
                    FarCase{"Word0WrapsPastTheRightEdge", 160, 80, 144, 0, 0, 112, 64},
                    FarCase{"NarrowPictureWrapsByMoreThanOneWidth", 48, 80, 0, 8, 255u << 7, 17, 72},
                    FarCase{"WidePicture", 1280, 72, 1272, 0, (100u << 7) | 60, 20, 4},
                    FarCase{"PastTheRightEdgeGoesOnAtTheNextRow", 64, 32, 24, 0, (92u << 7) | 41, 60, 23}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModeCase
{
    int mode;
    // Mode 5, "cadb", is a quarter turn clockwise; mode 7, "acbd", swaps rows and columns.
    const char* expect; // the 2 x 2 result of the source a b / c d, row by row
};

class IxModeTest : public testing::TestWithParam<ModeCase>
{
};

TEST_P(IxModeTest, TurnsA2x2Source)
{
    const ModeCase& c = GetParam();
    CIxDecoder d;
    ASSERT_TRUE(d.SetOutput32(24, 24));
    // Block (8, 8), sixteenth 0: a short copy from P at (8 - 5, 8 + 3).
    IxPayload p;
    // Block 4 is the middle of the 3 x 3 blocks, and its first sixteenth is just 2 x 2, so four
    // pixels tell all eight modes apart. The remaining codes leave the other sixteenths and
    // quarters unchanged.
    for (int b = 0; b < 9; ++b)
        if (b == 4)
            p.Bits("1110").Bits("111").Bits("10").Word(u32(c.mode) << 12 | kPrevLeftDown).Bits("111111").Bits("100100100");
        else
            p.Bits("110");
    const auto payload = p.Build(75, false);
    IxPicture prev(24, 24, 4), out(24, 24, 4);
    prev.Fill(1);
    // Letters a to d in reading order, so a letter minus 'a' indexes this array.
    const u32 letters[4] = {prev.At(3, 11), prev.At(4, 11), prev.At(3, 12), prev.At(4, 12)};
    ASSERT_TRUE(d.DecodeFrame(payload.data(), payload.size(), prev.bytes.data(), out.bytes.data()));
    const u32 got[4] = {out.At(8, 8), out.At(9, 8), out.At(8, 9), out.At(9, 9)};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(got[k], letters[c.expect[k] - 'a']) << "pixel " << k;
}

INSTANTIATE_TEST_SUITE_P(Modes, IxModeTest,
                         testing::Values(ModeCase{0, "abcd"}, ModeCase{1, "badc"}, ModeCase{2, "cdab"},
                                         ModeCase{3, "dcba"}, ModeCase{4, "dbca"}, ModeCase{5, "cadb"},
                                         ModeCase{6, "bdac"}, ModeCase{7, "acbd"}),
                         [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

// A key-frame block that copies from O two rows up, over itself.
TEST(IxCopy, OverlapMode0GoesRowByRowOtherModesReadFirst)
{
    // The two mode bits hold mode / 2, and bit 15 of the word, clear here, is the low bit, so this
    // payload can express even modes only.
    for (int mode : {0, 2})
    {
        CIxDecoder d;
        ASSERT_TRUE(d.SetOutput32(8, 16));
        IxPayload p;
        // Block 0 copies itself, which leaves rows 0 to 7 as they were for block 1 to read.
        p.Bits("11100").Word(0);
        p.Bits("111").Bits(u32(mode / 2), 2).Word(2);
        const auto payload = p.Build(75, true);
        IxPicture out(8, 16, 4);
        out.Fill(2);
        const IxPicture first = out;
        ASSERT_TRUE(d.DecodeFrame(payload.data(), payload.size(), nullptr, out.bytes.data()));
        for (int j = 0; j < 8; ++j)
        {
            // Mode 0 writes row 8 from row 6 and row 9 from row 7, then reads row 8 again with its
            // new contents, so rows 6 and 7 alternate. Mode 2 takes rows 6 to 13 before writing
            // and flips them: row 8 gets row 13.
            const int row = mode == 0 ? 6 + j % 2 : 6 + 7 - j;
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(out.At(i, 8 + j), first.At(i, row)) << "mode " << mode << " row " << j;
        }
    }
}

// Block 1 copies block 2, not decoded yet; block 2 copies block 0, decoded.
TEST(IxCopy, KeyFrameCopyFromUndecodedBlocksTakesWhatTheOutputHeld)
{
    CIxDecoder d;
    ASSERT_TRUE(d.SetOutput32(24, 8));
    IxPayload p;
    GreyIntra(p.Bits("110"));
    // 8 - 120 = -112 wraps by 128 to column 16, where block 2 starts and still holds its first
    // contents.
    p.Bits("11100").Word(120u << 7);
    p.Bits("11100").Word(0);
    const auto payload = p.Build(50, true);
    IxPicture out(24, 8, 4);
    out.Fill(2);
    const IxPicture first = out;
    ASSERT_TRUE(d.DecodeFrame(payload.data(), payload.size(), nullptr, out.bytes.data()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            ASSERT_EQ(out.At(x, y), Grey130(kIxFormat32));
            ASSERT_EQ(out.At(8 + x, y), first.At(16 + x, y));
            ASSERT_EQ(out.At(16 + x, y), Grey130(kIxFormat32));
        }
}

TEST(IxCopy, AllUnchangedFrameIsThePreviousPictureAtThreeBitsABlock)
{
    CIxDecoder d;
    ASSERT_TRUE(d.SetOutput555(32, 32));
    IxPayload p;
    for (int b = 0; b < 16; ++b)
        p.Bits("110");
    // 16 blocks at 3 bits need a second 32-bit word, which the payload size below counts in full.
    ASSERT_EQ(p.BitCount(), 48u);
    const auto payload = p.Build(75, false);
    ASSERT_EQ(payload.size(), 24u + 8u); // two bit words, no other stream
    IxPicture prev(32, 32, 2), out(32, 32, 2);
    prev.Fill(1);
    out.Fill(0);
    EXPECT_TRUE(d.DecodeFrame(payload.data(), payload.size(), prev.bytes.data(), out.bytes.data()));
    EXPECT_EQ(out.bytes, prev.bytes);
}

TEST(IxCopy, NearCopiesUseBothIndexesOfAGroupThenANewGroupAndRestartEachFrame)
{
    CIxDecoder d;
    ASSERT_TRUE(d.SetOutput32(32, 16));
    IxPicture prev(32, 16, 4), out(32, 16, 4);
    prev.Fill(1);
    // Spiral 0 (1, 0), 2 (0, 1), 3 (1, 1): the first two in one group, the
    // third alone in the next.
    IxPayload p;
    // Indexes have 12 bits and travel in pairs of three bytes. The third one takes a whole group,
    // so the payload is a 24-byte header, one bit word and 6 index bytes.
    p.Bits("000000").Index(0).Index(2).Index(3);
    for (int b = 3; b < 8; ++b)
        p.Bits("110");
    auto payload = p.Build(75, false);
    ASSERT_EQ(payload.size(), 24u + 4u + 6u);
    ASSERT_TRUE(d.DecodeFrame(payload.data(), payload.size(), prev.bytes.data(), out.bytes.data()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            ASSERT_EQ(out.At(x, y), prev.At(x + 1, y));
            ASSERT_EQ(out.At(8 + x, y), prev.At(8 + x, y + 1));
            ASSERT_EQ(out.At(16 + x, y), prev.At(16 + x + 1, y + 1));
        }
    // The next frame starts a group of its own: its one near copy takes (1, 1).
    IxPayload next;
    // The frame before ended with half a group unread; if the decoder kept that half, this copy
    // would take a stale index.
    next.Bits("00").Index(3);
    for (int b = 1; b < 8; ++b)
        next.Bits("110");
    payload = next.Build(75, false);
    ASSERT_TRUE(d.DecodeFrame(payload.data(), payload.size(), prev.bytes.data(), out.bytes.data()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(out.At(x, y), prev.At(x + 1, y + 1));
}

TEST(IxTables, SpiralWindowsAndScaleFactors)
{
    const std::pair<int, IxOffset> spiral[] = {{0, {1, 0}}, {1, {0, 0}}, {2, {0, 1}}, {3, {1, 1}},
                                               {4, {2, 1}}, {5, {2, 0}}, {6, {2, -1}}, {4095, {32, 32}}};
    for (const auto& [index, o] : spiral)
    {
        EXPECT_EQ(IxSpiralOffset(index).dx, o.dx) << index;
        EXPECT_EQ(IxSpiralOffset(index).dy, o.dy) << index;
    }
    // Every offset of -31..32 once.
    std::vector<int> seen(64 * 64);
    for (int i = 0; i < kIxSpiralSize; ++i)
    {
        const IxOffset o = IxSpiralOffset(i);
        // Must stay an ASSERT, since an offset out of range would index outside the array in the
        // next step.
        ASSERT_TRUE(o.dx >= -31 && o.dx <= 32 && o.dy >= -31 && o.dy <= 32) << i;
        ++seen[std::size_t((o.dy + 31) * 64 + o.dx + 31)];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 4096);
    EXPECT_EQ(IxPreviousWindowOffset(0).dx, 31);
    EXPECT_EQ(IxPreviousWindowOffset(4095).dy, -32);
    EXPECT_EQ(IxBuildingWindowOffset(kUpLeft).dx, -10);
    EXPECT_EQ(IxBuildingWindowOffset(kUpLeft).dy, -6);
    EXPECT_EQ(IxBuildingWindowOffset(kRight).dx, 8);
    EXPECT_EQ(IxBuildingWindowOffset(kRight).dy, 0);
    EXPECT_EQ(IxPreviousWindowOffset(kPrevLeftDown).dx, -5);
    EXPECT_EQ(IxPreviousWindowOffset(kPrevLeftDown).dy, 3);

    // Zig-zag by walking the anti-diagonals; scale factors from their formula.
    std::vector<int> zigzag;
    // Odd diagonals run down from the top and even ones up from the left: s = 1 gives 1, 8 and s =
    // 2 gives 16, 9, 2. Past s = 7 the walk leaves the 8 x 8 square, and those places are skipped.
    for (int s = 0; s < 15; ++s)
        for (int k = 0; k <= s; ++k)
        {
            const int row = s % 2 ? k : s - k, column = s - row;
            if (row < 8 && column < 8)
                zigzag.push_back(8 * row + column);
        }
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(kIxZigZag[std::size_t(i)], zigzag[std::size_t(i)]) << i;
        // The factor for k = 1 is about 1.38704, so entry 1 is 16384 x 1.38704, rounded to 22725.
        const auto s = [](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16); };
        EXPECT_EQ(kIxAan[std::size_t(i)], std::lround(16384 * s(i / 8) * s(i % 8))) << i;
    }
}

// ---- bad payloads ----------------------------------------------------------

// 32 x 32 frames. Inter: block 0 a near copy (1, 0), then unchanged blocks
// up to the failing one. Key: block 0 grey, then blocks that copy
// themselves. What the failing block and the rest hold is checked.
struct BadCase
{
    const char* name;
    bool key;
    // 0 means that not even block 0 is decoded, so no pixel of the expected picture differs from P
    // or the first contents.
    int failBlock;
    // Runs before the payload is built, so it can leave out a word or write an impossible code.
    std::function<void(IxPayload&)> failing; // the failing block's code, or nothing
    // Runs on the finished bytes, for faults in the header that the writer would not produce.
    std::function<void(std::vector<u8>&)> damage;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Stores the low byte first. All four bytes must already exist in the vector.
void Put32(std::vector<u8>& v, std::size_t at, u32 value)
{
    for (int i = 0; i < 4; ++i)
        v[at + std::size_t(i)] = u8(value >> (8 * i));
}

class IxBadPayloadTest : public testing::TestWithParam<BadCase>
{
};

// A false answer does not mean an untouched output: in an inter frame the failing block and all
// later ones are expected to hold P, even when the header is what fails. A key frame leaves them
// as they were.
TEST_P(IxBadPayloadTest, AnswersFalseAndKeepsTheRestOfThePicture)
{
    const BadCase& c = GetParam();
    CIxDecoder d;
    ASSERT_TRUE(d.SetOutput32(32, 32));
    IxPayload p;
    if (c.key)
        GreyIntra(p.Bits("110"));
    else
        p.Bits("00").Index(0);
    // No codes are written for blocks behind the failing one, because decoding stops there.
    for (int b = 1; b < c.failBlock; ++b)
        c.key ? (void)p.Bits("11100").Word(0) : (void)p.Bits("110");
    if (c.failing)
        c.failing(p);
    std::vector<u8> payload = p.Build(50, c.key);
    if (c.damage)
        c.damage(payload);
    IxPicture prev(32, 32, 4), out(32, 32, 4);
    prev.Fill(1);
    out.Fill(2);
    const IxPicture first = out;
    EXPECT_FALSE(d.DecodeFrame(payload.data(), payload.size(), c.key ? nullptr : prev.bytes.data(), out.bytes.data()));
    IxPicture expect = c.key ? first : prev;
    // Block 0 was decoded before the failure and must keep its result, a grey block or the copy
    // from one pixel to the right.
    if (c.failBlock > 0)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                expect.Set(x, y, c.key ? Grey130(kIxFormat32) : prev.At(x + 1, y));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(out.At(x, y), expect.At(x, y)) << "pixel (" << x << ", " << y << ")";
}

std::vector<BadCase> BadCases()
{
    // Reads just the low three bytes of the field, enough for payloads this small, and writes all
    // four back.
    const auto field = [](std::size_t at, i64 delta) {
        return [=](std::vector<u8>& v) {
            Put32(v, at, u32(i64(u32(v[at]) | u32(v[at + 1]) << 8 | u32(v[at + 2]) << 16) + delta));
        };
    };
    const auto endPast = [](std::vector<u8>& v) { Put32(v, 20, u32(v.size() + 1)); };
    // Some numbers behind the cases, with block 1 at (8, 0): FarCopyPastTheLastPixel starts at (8
    // - 108 + 128, 0 - 40 + 64) = (28, 24), so its eighth row, 31, would run four pixels past the
    // end. Index 4063 = 63 x 64 + 31 means 32 rows up. KeyBitStreamRunsDry uses 3 + 5 x 5 = 28
    // bits, which leaves block 6 only four.
    std::vector<BadCase> cases = {
        {"HeaderCutShort", false, 0, nullptr, [](std::vector<u8>& v) { v.resize(23); }},
        {"KeyHeaderCutShort", true, 0, nullptr, [](std::vector<u8>& v) { v.resize(23); }},
        {"BitOffsetPastThePayload", false, 0, nullptr, [](std::vector<u8>& v) { Put32(v, 4, u32(v.size() + 1)); }},
        {"WordOffsetPastThePayload", false, 0, nullptr, [](std::vector<u8>& v) { Put32(v, 8, 0xFFFFFFFFu); }},
        {"IndexOffsetPastThePayload", false, 0, nullptr, [](std::vector<u8>& v) { Put32(v, 12, u32(v.size() + 3)); }},
        {"CoefficientsEndBeforeTheyStart", true, 0, nullptr, field(20, -1)},
        {"CoefficientEndPastThePayload", true, 0, nullptr, endPast},
        // 2 + 10 x 3 bits fill the first word: block 11 finds no bits.
        {"BitStreamRunsDry", false, 11, nullptr, nullptr},
        {"WordStreamRunsDry", false, 1, [](IxPayload& p) { p.Bits("010000"); }, nullptr},
        {"IndexStreamRunsDry", false, 0, nullptr, [](std::vector<u8>& v) { Put32(v, 12, u32(v.size())); }},
        {"NibblesRunDry", false, 1, [](IxPayload& p) { p.Bits("011").Nibbles({0, 1, 0}); }, nullptr},
        {"Code1111", false, 1, [](IxPayload& p) { p.Bits("1111").Bits("110110"); }, nullptr},
        {"NearCopyAboveThePicture", false, 1, [](IxPayload& p) { p.Bits("00").Index(6).Bits("110"); }, nullptr},
        {"NearCopyBelowThePicture", false, 1, [](IxPayload& p) { p.Bits("00").Index(4095); }, nullptr},
        {"FarCopyFromPBelowThePicture", false, 1, [](IxPayload& p) { p.Bits("010000").Word(0); }, nullptr},
        {"FarCopyFromOAboveThePicture", false, 1, [](IxPayload& p) { p.Bits("010000").Word(0x8008); }, nullptr},
        {"FarCopyPastTheLastPixel", false, 1, [](IxPayload& p) { p.Bits("010000").Word((108u << 7) | 40u); }, nullptr},
        {"ShortCopyAboveThePicture", false, 1,
         [](IxPayload& p) { p.Bits("1110").Bits("111").Bits("10").Word(4063); }, nullptr},
        {"KeyBitStreamRunsDry", true, 6, nullptr, nullptr},
        {"KeyFarCopyAboveThePicture", true, 1, [](IxPayload& p) { p.Bits("11100").Word(8); }, nullptr},
        {"KeyWordStreamRunsDry", true, 1, [](IxPayload& p) { p.Bits("11100"); }, nullptr},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Payloads, IxBadPayloadTest, testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IxBadInput, UnconfiguredOrWithoutAPreviousPictureWritesNothing)
{
    IxPayload p;
    for (int b = 0; b < 4; ++b)
        p.Bits("110");
    const auto payload = p.Build(75, false);
    IxPicture prev(16, 16, 4), out(16, 16, 4);
    prev.Fill(1);
    out.Fill(2);
    const IxPicture first = out;
    // Zero, negative, not a multiple of 8 in either direction, and too wide.
    const std::pair<int, int> sides[] = {{0, 16}, {16, 0}, {12, 16}, {16, 20}, {-8, 16}, {65536, 8}};
    for (const auto& [w, h] : sides)
    {
        CIxDecoder d;
        EXPECT_FALSE(d.SetOutput32(w, h)) << w << " x " << h;
        EXPECT_FALSE(d.Configured());
        EXPECT_FALSE(d.DecodeFrame(payload.data(), payload.size(), prev.bytes.data(), out.bytes.data()));
        EXPECT_EQ(out.bytes, first.bytes);
    }
    // A good size then a bad one leaves it unconfigured.
    CIxDecoder d;
    ASSERT_TRUE(d.SetOutput565(16, 16));
    // The refused call also drops the 16 x 16 setup made before it.
    EXPECT_FALSE(d.SetOutput565(16, 15));
    EXPECT_FALSE(d.DecodeFrame(payload.data(), payload.size(), prev.bytes.data(), out.bytes.data()));
    EXPECT_EQ(out.bytes, first.bytes);
    ASSERT_TRUE(d.SetOutput32(16, 16));
    // The decoder is configured now, so the null P alone must stop this inter frame, without a
    // pixel written.
    EXPECT_FALSE(d.DecodeFrame(payload.data(), payload.size(), nullptr, out.bytes.data()));
    EXPECT_EQ(out.bytes, first.bytes);
}

// Frames of every kind of code, cut at every length: what decodes before the
// cut is the whole frame's, the rest comes from P (inter) or stays (key).
std::vector<u8> RichFrame(bool key)
{
    IxPayload p;
    if (!key)
    {
        p.Bits("00").Index(0);
        // Block 1 reads from 8 - 100 + 128 = 36, wrapped to column 4, and from row 64 - 50 = 14,
        // inside the 32 x 32 picture.
        p.Bits("010011").Word((100u << 7) | 50u);
        p.Bits("011").Nibbles({0, 5, 8, 0b0111, 0b0110, 0b1100, 0b0100, 9, 0b0011, 1, 2, 3, 4, 15, 7, 7, 0, 0, 2, 0, 15, 2, 0});
        p.Bits("1110").Bits("00").Index(2).Bits("01001").Word(0x8000u | (8u << 7));
        p.Bits("101").Bits("0").Index(3).Bits("110");
        p.Bits("111").Bits("0").Index(4).Bits("10").Word(kPrevHere).Bits("11").Bits("10").Word(0x8000u | (6u * 128 + 73));
        p.Bits("100").Bits("10").Bits("100").Bits("111").Bits("10").Word(kPrevLeftDown).Bits("11").Bits("0").Index(1).Bits("11");
        p.Bits("11");
        for (int b = 4; b < 16; ++b)
            p.Bits(b % 3 ? "110" : "00"), b % 3 ? (void)0 : (void)p.Index(1);
    }
    else
    {
        p.Bits("110").Nibbles({0, 5, 8, 0b0111, 0b0110, 0b1100, 0b0100, 15, 3, 3, 0, 0, 2, 0, 1, 0, 0});
        p.Bits("11100").Word(0);
        // The index is chosen for a block in the top row, where a negative dy would leave the
        // picture: dx = 63 - 60 and dy = 6 - 2.
        const u32 inside = 2 * 128 + 60; // (dx, dy) = (3, 4)
        p.Bits("00").Bits("1").Bits("01").Word(0x8000u);
        p.Bits("0").Bits("11").Word(inside).Word(inside | 0x3000).Word(inside).Word(inside);
        p.Bits("10").Bits("1").Word(inside).Word(inside | 0x5000).Bits("0").Word(inside | 0x7000);
        for (int b = 3; b < 16; ++b)
            p.Bits("11100").Word(0);
    }
    return p.Build(60, key);
}

TEST(IxBadInput, TruncationAtEveryLength)
{
    for (bool key : {false, true})
    {
        CIxDecoder d;
        ASSERT_TRUE(d.SetOutput565(32, 32));
        const std::vector<u8> whole = RichFrame(key);
        IxPicture prev(32, 32, 2), first(32, 32, 2), ref(32, 32, 2);
        prev.Fill(1);
        first.Fill(0);
        ref = first;
        // The whole frame must decode first, since its picture is the reference for each cut.
        ASSERT_TRUE(d.DecodeFrame(whole.data(), whole.size(), prev.bytes.data(), ref.bytes.data()))
            << (key ? "key" : "inter");
        for (std::size_t length = 0; length < whole.size(); ++length)
        {
            // Exactly `length` bytes on the heap: a read past them is seen
            // under the sanitizers.
            std::vector<u8> cut(whole.begin(), whole.begin() + long(length));
            IxPicture out = first;
            const bool good = d.DecodeFrame(cut.data(), cut.size(), key ? nullptr : prev.bytes.data(), out.bytes.data());
            // 16 stands for no difference. Blocks whose coded result equals P or the first
            // contents look right even behind the cut, which does no harm, as the check below
            // expects the same pixels there.
            int firstBad = 16;
            for (int b = 0; b < 16 && firstBad == 16; ++b)
                if (!out.SameBlock(ref, b % 4 * 8, b / 4 * 8))
                    firstBad = b;
            // A cut can still succeed if it only removes bytes that no block needs, and then the
            // picture must be complete.
            if (good)
            {
                EXPECT_EQ(firstBad, 16) << "length " << length;
            }
            // In a key frame the block where decoding stopped may be partly written, so the check
            // starts one block later. In an inter frame that block must be all P as well.
            for (int b = key ? firstBad + 1 : firstBad; b < 16; ++b)
                ASSERT_TRUE(out.SameBlock(key ? first : prev, b % 4 * 8, b / 4 * 8))
                    << (key ? "key" : "inter") << " length " << length << " block " << b;
        }
    }
}
} // namespace
