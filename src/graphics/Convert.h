#pragma once
// Whole-image conversions between pixel formats. Every routine here expects
// its images locked (the locking entry points are in Blit.h) and works on the
// top-left w × h pixels, w and h the smaller of the two widths and heights;
// nothing else of either image is touched. A pair of formats that no rule
// covers leaves the destination as it was.
#include "graphics/Image.h"

// The dispatcher: same format (copied unchanged unless keyed), RGB to RGB,
// 8-bit indices through an RGB palette, or depth to depth.
void ConvertImage(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);

// The RGB family, one routine per pair of depths (8 to 8 is done by the
// dispatcher itself). For each pixel p: both
// formats with alpha move all four channels; a source without alpha moves red,
// green and blue and makes the pixel opaque in the destination (with keyed,
// p == key gives 0); a source with alpha into one without moves red, green and
// blue.
void ConvertRgb8To16(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb8To24(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb8To32(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb16To8(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb16To16(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb16To24(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb16To32(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb24To8(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb24To16(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb24To24(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb24To32(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb32To8(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb32To16(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb32To24(CImage* dst, const CImage* src, bool keyed, u32 key);
void ConvertRgb32To32(CImage* dst, const CImage* src, bool keyed, u32 key);

// The palette family (a 16-bit palette into 8 bits is done by the dispatcher
// itself): the source holds 8-bit indices into the palette image,
// whose pixels are the entries. An entry is copied raw when the palette's
// format is the destination's and keyed is false; otherwise index == key gives
// 0 (with keyed) and the other entries get their red, green and blue moved and
// are made opaque. Indices beyond the palette's entries give 0.
void ConvertPal16To16(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);
void ConvertPal16To24(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);
void ConvertPal16To32(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);
void ConvertPal24To8(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);
void ConvertPal24To16(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);
void ConvertPal24To24(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);
void ConvertPal24To32(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);
void ConvertPal32To8(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);
void ConvertPal32To16(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);
void ConvertPal32To24(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);
void ConvertPal32To32(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key);

// Depth buffers: 32-bit float depths (nominally 0.0 to 1.0) into integer
// depths (× 2^31 for 32 bits, × 65535 for 16 bits, truncated), or into the
// 16-bit float form: a 5-bit exponent over an 11-bit mantissa without its
// leading one, from the value × 2^31. Two integer formats, or an integer
// source into a float destination, give nothing.
void ConvertDepth(CImage* dst, const CImage* src);

// The number of palette entries an image holds: all its pixels when its rows
// follow each other without gaps, else its first row.
u32 GetPaletteEntryCount(const CImage* palette);
