#pragma once
// Pixel formats: seven 32-bit words that say how a pixel is laid out, a
// built-in table of 49 named formats by one-byte id, and the channel rule that
// every converter shares.
#include "host/Types.h"

#include <string>

// A 32-bit colour 0xAARRGGBB, 0 being transparent black. Drawing into a
// paletted image passes the palette index as the colour's value.
class CColor
{
public:
    constexpr CColor() = default;
    constexpr CColor(u32 argb) : value(argb) {}

    constexpr u32 Alpha() const { return value >> 24; }
    constexpr u32 Red() const { return (value >> 16) & 0xFF; }
    constexpr u32 Green() const { return (value >> 8) & 0xFF; }
    constexpr u32 Blue() const { return value & 0xFF; }

    constexpr bool operator==(const CColor&) const = default;

    u32 value = 0;
};

// Kind bits of CPixelFormat::flags, in the order of their words in
// DescribePixelFormat.
inline constexpr u32 kPixelFormatRgb = 0x1;
inline constexpr u32 kPixelFormatYuv = 0x2;
inline constexpr u32 kPixelFormatAlpha = 0x4;
inline constexpr u32 kPixelFormatDepth = 0x8;
inline constexpr u32 kPixelFormatCompressed = 0x10;
inline constexpr u32 kPixelFormatFourCC = 0x20;
inline constexpr u32 kPixelFormatPaletted = 0x40;
inline constexpr u32 kPixelFormatIntensity = 0x80;
inline constexpr u32 kPixelFormatLuminance = 0x100;
inline constexpr u32 kPixelFormatStencil = 0x200;
inline constexpr u32 kPixelFormatBump = 0x400;
inline constexpr u32 kPixelFormatInteger = 0x800; // depth stored as an integer, not a float

// Ids of the built-in table (0x8F to 0x93 are not used).
enum PixelFormatId : u32
{
    kPixelFormatUnknownId = 0x80,
    kPixelFormatPalette1 = 0x81,
    kPixelFormatPalette2 = 0x82,
    kPixelFormatPalette4 = 0x83,
    kPixelFormatPalette8 = 0x84,
    kPixelFormatPalette16 = 0x85,
    kPixelFormatR3G3B2 = 0x86,
    kPixelFormatB3G3R2 = 0x87,
    kPixelFormatR5G5B5 = 0x88,
    kPixelFormatB5G5R5 = 0x89,
    kPixelFormatR5G6B5 = 0x8A,
    kPixelFormatB5G6R5 = 0x8B,
    kPixelFormatA4R4G4B4 = 0x8C,
    kPixelFormatR4G4B4A4 = 0x8D,
    kPixelFormatA1R5G5B5 = 0x8E,
    kPixelFormatR8G8B8 = 0x94,
    kPixelFormatB8G8R8 = 0x95,
    kPixelFormatX8R8G8B8 = 0x96,
    kPixelFormatX8B8G8R8 = 0x97,
    kPixelFormatR8G8B8X8 = 0x98,
    kPixelFormatB8G8R8X8 = 0x99,
    kPixelFormatA8R8G8B8 = 0x9A,
    kPixelFormatA8B8G8R8 = 0x9B,
    kPixelFormatR8G8B8A8 = 0x9C,
    kPixelFormatB8G8R8A8 = 0x9D,
    kPixelFormatL8 = 0x9E,
    kPixelFormatA8L8 = 0x9F,
    kPixelFormatL8A8 = 0xA0,
    kPixelFormatD16 = 0xA1,
    kPixelFormatD24 = 0xA2,
    kPixelFormatD24X8 = 0xA3,
    kPixelFormatX8D24 = 0xA4,
    kPixelFormatD32 = 0xA5,
    kPixelFormatZ16 = 0xA6,
    kPixelFormatZ24 = 0xA7,
    kPixelFormatZ32 = 0xA8,
    kPixelFormatS8 = 0xA9,
    kPixelFormatS16 = 0xAA,
    kPixelFormatS24 = 0xAB,
    kPixelFormatS32 = 0xAC,
    kPixelFormatD15S1 = 0xAD,
    kPixelFormatS1D15 = 0xAE,
    kPixelFormatD24S8 = 0xAF,
    kPixelFormatS8D24 = 0xB0,
    kPixelFormatDxt1 = 0xB1,
    kPixelFormatDxt2 = 0xB2,
    kPixelFormatDxt3 = 0xB3,
    kPixelFormatDxt4 = 0xB4,
    kPixelFormatDxt5 = 0xB5,
};

// A value type; the all-zero descriptor is the format "unknown".
class CPixelFormat
{
public:
    constexpr CPixelFormat() = default;
    // The format of the first table row carrying the id; the all-zero
    // descriptor for an id that no row carries.
    explicit CPixelFormat(u32 id);
    // Note the order: the bit count comes before the flags.
    constexpr CPixelFormat(u32 bitsPerPixel_, u32 flags_, u32 fourCC_, u32 red, u32 green, u32 blue,
                           u32 alpha)
        : flags(flags_), bitsPerPixel(bitsPerPixel_), fourCC(fourCC_), redMask(red), greenMask(green),
          blueMask(blue), alphaMask(alpha)
    {
    }

    // The id of the first row, in table order, equal in all seven fields;
    // 0x80 when none is.
    u32 GetId() const;
    // The row's name, or a text of the flags, bit count and masks.
    std::string DescribePixelFormat() const;

    constexpr bool operator==(const CPixelFormat&) const = default;

    constexpr bool Has(u32 bits) const { return (flags & bits) != 0; }
    constexpr u32 BytesPerPixel() const { return bitsPerPixel / 8; }

    u32 flags = 0;
    u32 bitsPerPixel = 0; // 0 for block-compressed formats
    u32 fourCC = 0;       // first character in the lowest byte
    u32 redMask = 0;      // stencil bits for stencil formats
    u32 greenMask = 0;
    u32 blueMask = 0;  // luminance bits for luminance formats
    u32 alphaMask = 0; // depth bits for depth formats
};

// One row of the built-in table.
struct PixelFormatEntry
{
    u32 id;
    const char* name;
    CPixelFormat format;
};

inline constexpr u32 kPixelFormatCount = 49;
// The read-only table, in its row order (rows 40 to 43 are not in id order;
// every lookup follows the row order).
const PixelFormatEntry* GetPixelFormatTable();

// Number of consecutive set bits from the lowest set bit (only the lowest run
// counts); 0 for an empty mask.
u32 GetMaskBitCount(u32 mask);
// Index of the lowest set bit; 0 for an empty mask.
u32 GetMaskShift(u32 mask);
// Logical shift right by n when n > 0, left by -n when n < 0. Shifts of 32 or
// more bits give 0.
u32 ShiftBits(u32 value, i32 n);

// The pixel value of a colour in a format: the colour itself for paletted
// formats (callers pass the index in it), the channels reduced to their
// widths for rgb or alpha formats, 0 for any other format.
u32 PackColor(const CPixelFormat* format, const CColor* colour);
// The pixel re-expressed in dst by the channel rule, red, green, blue and
// alpha each.
u32 ConvertPixel(const CPixelFormat* dst, const CPixelFormat* src, u32 pixel);

// The channel rule for one channel, precomputed for a pair of masks: the top
// bits of the two channels line up, a narrower destination drops the low
// bits, a wider one gets zeros below the source bits.
struct ChannelMove
{
    ChannelMove() = default;
    ChannelMove(u32 srcMask_, u32 dstMask_);

    u32 Apply(u32 pixel) const { return ShiftBits(pixel & srcMask, shift) & dstMask; }

    u32 srcMask = 0;
    u32 dstMask = 0;
    i32 shift = 0; // right shift when positive, left when negative
};
