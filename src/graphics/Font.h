#pragma once
// The built-in bitmap font: 256 glyphs of the IBM PC character set (code page
// 437), an 8-pixel-wide design of 14 rows drawn in a cell of 10 by 16 pixels.
#include "host/Types.h"

inline constexpr i32 kBitmapFontWidth = 10;
inline constexpr i32 kBitmapFontHeight = 16;
inline constexpr u32 kBitmapFontTableSize = 4096;

// Glyph c is the 16 bytes from 16 × c, one byte a row from the top. Bit k of
// a row lights the pixel k columns left of the cell's right edge, so bit 7 is
// the leftmost of the eight glyph columns and the cell's two left columns stay
// empty.
extern const u8 BitmapFontGlyphs[kBitmapFontTableSize];
