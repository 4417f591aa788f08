/*
 * Describes pixel formats and moves colours between them. A constant table ties ids, names and
 * field values together; the constructor and GetId translate between an id and the fields, and
 * DescribePixelFormat turns the fields into text. The colour functions reduce a channel mask to
 * its lowest bit and its width, line up the top bits of the source and target channels, and OR the
 * channels into one pixel. The table is never written, so it needs no set-up call.
 */
#include "graphics/PixelFormat.h"

#include <bit>
#include <cstdio>

namespace
{
// The first character goes into the lowest byte, so DXT1 becomes 0x31545844. The casts to u8 keep
// a negative char from spreading its sign over the higher bytes.
constexpr u32 FourCC(char a, char b, char c, char d)
{
    return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(u8(d)) << 24);
}

// {id, name, {bits, flags, fourCC, red, green, blue, alpha}}; constant data,
// ready before any static initialiser that builds a format from its id.
constexpr PixelFormatEntry s_Table[kPixelFormatCount] = {
    {0x80, "unknown", {0, 0x0, 0, 0, 0, 0, 0}},
    {0x81, "palette1", {1, 0x40, 0, 0, 0, 0, 0}},
    {0x82, "palette2", {2, 0x40, 0, 0, 0, 0, 0}},
    {0x83, "palette4", {4, 0x40, 0, 0, 0, 0, 0}},
    {0x84, "palette8", {8, 0x40, 0, 0, 0, 0, 0}},
    {0x85, "palette16", {16, 0x40, 0, 0, 0, 0, 0}},
    {0x86, "r3g3b2", {8, 0x1, 0, 0xE0, 0x1C, 0x03, 0}},
    {0x87, "b3g3r2", {8, 0x1, 0, 0x03, 0x1C, 0xE0, 0}},
    {0x88, "r5g5b5", {16, 0x1, 0, 0x7C00, 0x03E0, 0x001F, 0}},
    {0x89, "b5g5r5", {16, 0x1, 0, 0x001F, 0x03E0, 0x7C00, 0}},
    {0x8A, "r5g6b5", {16, 0x1, 0, 0xF800, 0x07E0, 0x001F, 0}},
    {0x8B, "b5g6r5", {16, 0x1, 0, 0x001F, 0x07E0, 0xF800, 0}},
    {0x8C, "a4r4g4b4", {16, 0x5, 0, 0x0F00, 0x00F0, 0x000F, 0xF000}},
    {0x8D, "r4g4b4a4", {16, 0x5, 0, 0xF000, 0x0F00, 0x00F0, 0x000F}},
    {0x8E, "a1r5g5b5", {16, 0x5, 0, 0x7C00, 0x03E0, 0x001F, 0x8000}},
    {0x94, "r8g8b8", {24, 0x1, 0, 0x00FF0000, 0x0000FF00, 0x000000FF, 0}},
    {0x95, "b8g8r8", {24, 0x1, 0, 0x000000FF, 0x0000FF00, 0x00FF0000, 0}},
    {0x96, "x8r8g8b8", {32, 0x1, 0, 0x00FF0000, 0x0000FF00, 0x000000FF, 0}},
    {0x97, "x8b8g8r8", {32, 0x1, 0, 0x000000FF, 0x0000FF00, 0x00FF0000, 0}},
    {0x98, "r8g8b8x8", {32, 0x1, 0, 0xFF000000, 0x00FF0000, 0x0000FF00, 0}},
    {0x99, "b8g8r8x8", {32, 0x1, 0, 0x0000FF00, 0x00FF0000, 0xFF000000, 0}},
    {0x9A, "a8r8g8b8", {32, 0x5, 0, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
    {0x9B, "a8b8g8r8", {32, 0x5, 0, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
    {0x9C, "r8g8b8a8", {32, 0x5, 0, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}},
    {0x9D, "b8g8r8a8", {32, 0x5, 0, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}},
    {0x9E, "l8", {8, 0x100, 0, 0, 0, 0x000000FF, 0}},
    {0x9F, "a8l8", {16, 0x104, 0, 0, 0, 0x000000FF, 0x0000FF00}},
    {0xA0, "l8a8", {16, 0x104, 0, 0, 0, 0x0000FF00, 0x000000FF}},
    {0xA1, "d16", {16, 0x8, 0, 0, 0, 0, 0x0000FFFF}},
    {0xA2, "d24", {24, 0x8, 0, 0, 0, 0, 0x00FFFFFF}},
    {0xA3, "d24x8", {32, 0x8, 0, 0, 0, 0, 0xFFFFFF00}},
    {0xA4, "x8d24", {32, 0x8, 0, 0, 0, 0, 0x00FFFFFF}},
    {0xA5, "d32", {32, 0x8, 0, 0, 0, 0, 0xFFFFFFFF}},
    {0xA6, "z16", {16, 0x808, 0, 0, 0, 0, 0x0000FFFF}},
    {0xA7, "z24", {24, 0x808, 0, 0, 0, 0, 0x00FFFFFF}},
    {0xA8, "z32", {32, 0x808, 0, 0, 0, 0, 0xFFFFFFFF}},
    {0xA9, "s8", {8, 0x200, 0, 0x000000FF, 0, 0, 0}},
    {0xAA, "s16", {16, 0x200, 0, 0x0000FFFF, 0, 0, 0}},
    {0xAB, "s24", {24, 0x200, 0, 0x00FFFFFF, 0, 0, 0}},
    {0xAC, "s32", {32, 0x200, 0, 0xFFFFFFFF, 0, 0, 0}},
    {0xAF, "d24s8", {32, 0x208, 0, 0x000000FF, 0, 0, 0xFFFFFF00}},
    {0xB0, "s8d24", {32, 0x208, 0, 0xFF000000, 0, 0, 0x00FFFFFF}},
    {0xAE, "s1d15", {16, 0x208, 0, 0x00008000, 0, 0, 0x00007FFF}},
    {0xAD, "d15s1", {16, 0x208, 0, 0x00000001, 0, 0, 0x0000FFFE}},
    {0xB1, "dxt1", {0, 0x20, FourCC('D', 'X', 'T', '1'), 0, 0, 0, 0}},
    {0xB2, "dxt2", {0, 0x20, FourCC('D', 'X', 'T', '2'), 0, 0, 0, 0}},
    {0xB3, "dxt3", {0, 0x20, FourCC('D', 'X', 'T', '3'), 0, 0, 0, 0}},
    {0xB4, "dxt4", {0, 0x20, FourCC('D', 'X', 'T', '4'), 0, 0, 0, 0}},
    {0xB5, "dxt5", {0, 0x20, FourCC('D', 'X', 'T', '5'), 0, 0, 0, 0}},
};

// A word's position is the number of its flag bit: alpha, at index 2, stands for 0x4 and stencil,
// at index 9, for 0x200. Reordering the words would mislabel the flags.
const char* const s_FlagWords[] = {"rgb",      "yuv",       "alpha",     "depth",   "compressed", "fourcc",
                                   "paletted", "intensity", "luminance", "stencil", "bump",       "integer"};

// One channel of PackColor: the colour byte (already masked in place) moved
// so that its top bit lands on the top bit of a channel of width w at s.
u32 PackChannel(u32 masked, u32 byteTop, u32 mask)
{
    // A format without this channel gets no bits from it.
    if (mask == 0)
        return 0;
    const u32 width = GetMaskBitCount(mask);
    const u32 shift = GetMaskShift(mask);
    // byteTop is one past the byte's highest bit. Red 0x00FF0000 with byteTop 24 and mask 0xF800
    // (width 5, shift 11) goes right by 19 to 0x1F, then left by 11 to 0xF800. Going down to bit 0
    // first cuts off the low bits that the channel can't hold.
    return ShiftBits(ShiftBits(masked, i32(byteTop) - i32(width)), -i32(shift));
}
} // namespace

// The array has no end marker; a caller walks it by kPixelFormatCount.
const PixelFormatEntry* GetPixelFormatTable()
{
    return s_Table;
}

// An id found in no row leaves the members as their own initialisers set them, and no error is
// reported.
CPixelFormat::CPixelFormat(u32 id)
{
    for (const PixelFormatEntry& row : s_Table)
    {
        if (row.id == id)
        {
            *this = row.format;
            return;
        }
    }
}

// The reverse of the constructor, by comparing formats instead of ids. The first equal row wins,
// so row order would matter if two rows ever held equal formats.
u32 CPixelFormat::GetId() const
{
    for (const PixelFormatEntry& row : s_Table)
        if (row.format == *this)
            return row.id;
    return kPixelFormatUnknownId;
}

// A format equal to a table row gives just that row's name; any other gets a text with its flags
// or its four characters, its depth in bits and its masks.
std::string CPixelFormat::DescribePixelFormat() const
{
    for (const PixelFormatEntry& row : s_Table)
        if (row.format == *this)
            return row.name;

    std::string words;
    for (u32 bit = 0; bit < std::size(s_FlagWords); ++bit)
    {
        if (flags & (1u << bit))
        {
            // Each word brings its own space, so flags 0x5 read "rgb alpha (5)" in the final text.
            words += s_FlagWords[bit];
            words += ' ';
        }
    }

    char text[1024];
    if (flags & kPixelFormatFourCC)
    {
        // The characters are taken from the low byte upwards, undoing FourCC. Row 0 supplies the
        // leading word here and in the other branch, so the "unknown" row must stay first.
        std::snprintf(text, sizeof text, "%s : bpp %d, fourCC %c%c%c%c, r %x, g %x, b %x, a %x",
                      s_Table[0].name, int(bitsPerPixel), char(fourCC & 0xFF), char((fourCC >> 8) & 0xFF),
                      char((fourCC >> 16) & 0xFF), char(fourCC >> 24), redMask, greenMask, blueMask,
                      alphaMask);
    }
    else
    {
        std::snprintf(text, sizeof text, "%s : %s(%x), bpp %d, r %x, g %x, b %x, a %x", s_Table[0].name,
                      words.c_str(), flags, int(bitsPerPixel), redMask, greenMask, blueMask, alphaMask);
    }
    return text;
}

u32 GetMaskBitCount(u32 mask)
{
    if (mask == 0)
        return 0;
    // Counts the unbroken run of ones from the lowest set bit: 0x07E0 moves down by 5 to 0x3F and
    // gives 6. Bits above a gap are not counted, so 0x0F0F gives 4.
    return u32(std::countr_one(mask >> GetMaskShift(mask)));
}

u32 GetMaskShift(u32 mask)
{
    // For an empty mask countr_zero would give 32, which is not a valid shift count for a u32; 0
    // is returned instead.
    return mask == 0 ? 0 : u32(std::countr_zero(mask));
}

// Positive n shifts right and negative n left, so a difference of two bit positions can be passed
// as it is. Distances of 32 or more give 0 here because the language leaves such shifts of a
// 32-bit value undefined.
u32 ShiftBits(u32 value, i32 n)
{
    if (n > 0)
        return n >= 32 ? 0 : value >> n;
    if (n < 0)
        return n <= -32 ? 0 : value << -n;
    return value;
}

u32 PackColor(const CPixelFormat* format, const CColor* colour)
{
    const u32 c = colour->value;
    // For a paletted format the value is passed through whole, with no channel split.
    if (format->Has(kPixelFormatPaletted))
        return c;
    // The table's depth formats keep their depth bits in the alpha mask, so without this test a
    // colour's alpha would end up in the depth bits.
    if (!format->Has(kPixelFormatRgb | kPixelFormatAlpha))
        return 0;
    // The second argument is the bit just above the channel's byte in 0xAARRGGBB. Colour
    // 0xFF8040C0 in r5g6b5 gives 0x8000 | 0x0200 | 0x0018 = 0x8218.
    return PackChannel(c & 0x00FF0000, 24, format->redMask) |
           PackChannel(c & 0x0000FF00, 16, format->greenMask) |
           PackChannel(c & 0x000000FF, 8, format->blueMask) |
           PackChannel(c & 0xFF000000, 32, format->alphaMask);
}

// The shift is the distance between the channels' top bits, positive when the source lies higher.
// Red from r5g6b5 to x8r8g8b8 gives 16 - 24 = -8; green gives -5 and blue -3, the same distances
// as in Rgb565To32Row. An empty mask counts as having its top at 0.
ChannelMove::ChannelMove(u32 srcMask_, u32 dstMask_) : srcMask(srcMask_), dstMask(dstMask_)
{
    const i32 srcTop = i32(GetMaskShift(srcMask) + GetMaskBitCount(srcMask));
    const i32 dstTop = i32(GetMaskShift(dstMask) + GetMaskBitCount(dstMask));
    shift = srcTop - dstTop;
}

// The target format comes first in the arguments. The four moves depend on the masks alone, so a
// loop over many pixels of one format pair can build them once and reuse them.
u32 ConvertPixel(const CPixelFormat* dst, const CPixelFormat* src, u32 pixel)
{
    return ChannelMove(src->redMask, dst->redMask).Apply(pixel) |
           ChannelMove(src->greenMask, dst->greenMask).Apply(pixel) |
           ChannelMove(src->blueMask, dst->blueMask).Apply(pixel) |
           ChannelMove(src->alphaMask, dst->alphaMask).Apply(pixel);
}
