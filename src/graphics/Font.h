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

// The font that DrawText draws with: the built-in glyphs and sizes until
// SetBitmapFont replaces them. Main thread only.
const u8* GetBitmapFontGlyphs();
i32 GetBitmapFontWidth();
i32 GetBitmapFontHeight();

// Copies a whole glyph table and the two sizes into the font; passing
// BitmapFontGlyphs, kBitmapFontWidth and kBitmapFontHeight restores the
// built-in font. The width is the pen's advance and the cell's width; a glyph
// has 8 columns and 16 rows of bits, so a larger cell adds empty columns and a
// height above 16 draws 16 rows.
void SetBitmapFont(const unsigned char glyphs[kBitmapFontTableSize], int width, int height);

// Reads the first 4,096 bytes of the file `name` (a host path, opened as an
// input byte stream) into `out`. A missing or shorter file fails with a trace
// line and leaves `out` as it was.
bool LoadBitmapFontFile(unsigned char out[kBitmapFontTableSize], const char* name);
