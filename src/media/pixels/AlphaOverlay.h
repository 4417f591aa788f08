#pragma once
// The video player's alpha-mask overlay and clipped frame copy.
//
// Alpha run stream (a frame's "AL" chunk): two-byte runs, byte 0 = run
// length - 1 (1 to 256 pixels), byte 1 = alpha (0 keeps the background, 31
// takes the picture, 1 to 30 blend). The runs cover width x height pixels in
// row order and may pass row ends: the picture's rows lie back to back, the
// background's are dstPitch pixels apart, and at every row end, between runs
// or inside one, of any alpha, the background moves on to its next row.
// - 32 bits: each byte, the fourth included, (d x (256 - f) + s x f) >> 8
//   with f = 8 x alpha.
// - 16 bits: (s + H[a][d >> 8] + L[a][d & 0xFF]) modulo 65536 with the
//   AlphaBlendTables: the background scaled by (31 - a) / 32 field by field,
//   the picture unweighted (a field of the sum may carry into the next, as
//   the tables make it). Before the tables are filled the result is the
//   picture pixel.
//
// BlendAlphaRuns16 and BlendAlphaRuns32MMX trust their stream to cover the
// picture exactly; the checked forms take the stream's byte count, for runs
// read from a file: they stop at the stream's end, cut a run to the pixels
// left (so the overlay ends at exactly width x height) and count an alpha
// above 31 as 31. They return false when the stream did not add up (short,
// overlong, or an alpha above 31); what was drawn stays drawn.
#include "host/Types.h"

#include <cstddef>

// 32 x 256 entries each, indexed by alpha and by the upper (H) or lower (L)
// byte of a 16-bit background pixel.
struct AlphaBlendTableSet
{
    u32 H[32][256];
    u32 L[32][256];
};

// One pair for the process, zero at start, filled when a player installs an
// alpha callback and otherwise only read.
extern AlphaBlendTableSet AlphaBlendTables;

// Fills both tables for 16-bit output of `depth` 15 (5-5-5) or 16 (5-6-5);
// red and blue scale with truncation, green's upper part to the nearest
// ((x + 16) >> 5, capped at 31 or 63) and its lower three bits with
// truncation. Any other depth leaves the tables as they are.
void FillAlphaBlendTables(u32 depth);

void BlendAlphaRuns16(const u16* src, u16* dst, const u8* runs, u32 width, u32 height, u32 dstPitch);
void BlendAlphaRuns32MMX(const u32* src, u32* dst, const u8* runs, u32 width, u32 height, u32 dstPitch);

bool BlendAlphaRuns16Checked(const u16* src, u16* dst, const u8* runs, std::size_t runBytes, u32 width, u32 height,
                             u32 dstPitch);
bool BlendAlphaRuns32Checked(const u32* src, u32* dst, const u8* runs, std::size_t runBytes, u32 width, u32 height,
                             u32 dstPitch);

// The clipped-copy record: the source picture (rows back to back, so its
// width is its pitch), the destination's pitch, the rectangle of the source
// to copy and the destination's writable area (right and bottom exclusive).
struct HnmBlitDesc
{
    const void* pixels;
    i32 sourceWidth;
    i32 sourceHeight;
    i32 destPitch;
    i32 sourceX;
    i32 sourceY;
    i32 width;
    i32 height;
    i32 clipLeft;
    i32 clipTop;
    i32 clipRight;
    i32 clipBottom;
};

// Copies the rectangle, clipped against the source picture and the clip
// area, so that its top-left pixel lands at column dstX, row dstY of the
// destination; whole rows, any width. The caller keeps the clip area inside
// the destination.
void CopyClippedRect32(const HnmBlitDesc& desc, i32 dstX, i32 dstY, void* dstPixels);
void CopyClippedRect16(const HnmBlitDesc& desc, i32 dstX, i32 dstY, void* dstPixels);
