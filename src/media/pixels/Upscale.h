#pragma once
// Frame enlargers: pictures 640 pixels wide, rows back to back, enlarged by
// fixed-ratio linear interpolation in both directions at once, 4 pixels and
// rows to 5 (to 800 wide, 480 rows to 600) or 5 to 8 (to 1024 wide, 480 rows
// to 768). Arguments: (source, destination, source rows, destination pitch
// in destination pixels); the frame forms fix the rows at 480.
//
// Each colour field is interpolated on its own value (5-bit blue and red,
// 5- or 6-bit green, 8-bit channels for 32- and 24-bit sources) with
// truncating shifts: the rows are enlarged horizontally first, the results
// stored truncated in their fields, then each output column is enlarged
// vertically from those stored values. The 5-to-8 weights of output 3 are
// 1 and 7 eighths for 16-bit outputs, 2 and 6 eighths for 32-bit ones.
//
// Rows come in groups of 4 (to 800) or 5 (to 1024): the rows past the last
// whole group are never read, and fewer rows than one group write nothing.
// Output row 5g + k (8g + k) of group g lands at dst + row x dstPitch; the
// pixels between the output width and dstPitch are left as they are. The
// callers guarantee the 640-pixel source rows (1,920 bytes for 24-bit), a
// destination of (output rows - 1) x dstPitch + output width pixels and no
// overlap. 32-bit outputs get 0 in their fourth byte; RGB555 sources are
// read without their bit 15, and 555 outputs have it clear.
//
// The 24-bit converters first reduce each pixel to the target format (555
// and 565 drop the low bits of each channel, 565 green keeps 6) and then
// enlarge as that format's routine does; the 32-bit ones enlarge the 8-bit
// channels as Upscale32To800MMX / Upscale32To1024MMX.
//
// No allocation and no shared scratch: every call works in its own stack
// area, so the video decoder and the movie's drawing may enlarge at once on
// two threads.
#include "host/Types.h"

void Upscale555To800MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Upscale565To800MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Upscale555To1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Upscale565To1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Upscale32To800MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Upscale32To1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch);

void Convert24To555W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Convert24To555W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Convert24To565W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Convert24To565W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Convert24To32W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Convert24To32W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch);

void Upscale555Frame800MMX(const void* src, void* dst, u32 dstPitch);
void Upscale565Frame800MMX(const void* src, void* dst, u32 dstPitch);
void Upscale555Frame1024MMX(const void* src, void* dst, u32 dstPitch);
void Upscale565Frame1024MMX(const void* src, void* dst, u32 dstPitch);

