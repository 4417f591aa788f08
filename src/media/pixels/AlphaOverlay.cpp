/*
 * Lays a run-length coded picture with alpha over a 16-bit or 32-bit background, and copies
 * clipped rectangles of pixels. The run forms share WalkRuns, which decodes the runs, steps
 * through picture and background together and hands just the partly transparent stretches to a
 * blend functor. The 16-bit functor reads the process-wide tables, so FillAlphaBlendTables has to
 * run for the output's depth first; the 32-bit one borrows the cross-fade and needs no setup. The
 * clipped copy uses neither runs nor tables.
 */
#include "media/pixels/AlphaOverlay.h"

#include "media/pixels/BlendImages.h"

#include <algorithm>
#include <cstring>
#include <limits>

AlphaBlendTableSet AlphaBlendTables = {};

void FillAlphaBlendTables(u32 depth)
{
    if (depth != 15 && depth != 16)
        return;
    const auto trunc = [](u32 x) { return x >> 5; };
    const auto nearest = [](u32 x) { return (x + 16) >> 5; };
    for (u32 a = 0; a < 32; ++a)
    {
        // The background's weight in 32nds. At a = 16 it is 15, so a full red field of 31 becomes
        // (31 x 15) >> 5 = 14; at a = 31 it is 0 and the entries are zero.
        const u32 k = 31 - a;
        for (u32 b = 0; b < 256; ++b)
        {
            // The lower byte is alike in both formats: green bits 0-2 at
            // bits 5-7, blue at bits 0-4.
            AlphaBlendTables.L[a][b] = (trunc(((b >> 5) & 7) * k) << 5) + trunc((b & 31) * k);
            // Green straddles the two bytes: its upper bits are scaled here at their place within
            // the field (hence << 3), its lower three in L, and Blend16's sum joins the two parts
            // again.
            if (depth == 16)
                AlphaBlendTables.H[a][b] =
                    (trunc(((b >> 3) & 31) * k) << 11) + (std::min(63u, nearest(((b & 7) << 3) * k)) << 5);
            else
                AlphaBlendTables.H[a][b] =
                    (trunc(((b >> 2) & 31) * k) << 10) + (std::min(31u, nearest(((b & 3) << 3) * k)) << 5);
        }
    }
}

namespace
{
struct Blend16
{
    void operator()(const u16* s, u16* d, u32 count, u32 a) const
    {
        const u32(&h)[256] = AlphaBlendTables.H[a];
        const u32(&l)[256] = AlphaBlendTables.L[a];
        for (u32 i = 0; i < count; ++i)
            d[i] = u16(s[i] + h[d[i] >> 8] + l[d[i] & 0xFF]);
    }
};

struct Blend32
{
    void operator()(const u32* s, u32* d, u32 count, u32 a) const
    {
        // The cross-fade's rule with the factor 8 x alpha, on one row.
        BlendImages32MMX(s, d, 8 * a, count, 1, count);
    }
};

// Walks the runs; returns whether they covered the picture exactly with
// alphas of 0 to 31.
template <typename Pixel, typename Blend>
bool WalkRuns(const Pixel* src, Pixel* dst, const u8* runs, std::size_t runBytes, u32 width, u32 height,
              u32 dstPitch, Blend blend)
{
    // In 64 bits, since width x height can pass 32 bits. An empty picture starts at 0 and skips
    // the loop, which also keeps a width of 0 out of the inner loop, where take would stay 0
    // forever.
    u64 remaining = u64(width) * height;
    bool sound = true;
    std::size_t row = 0; // offset of the current background row
    u32 column = 0;
    std::size_t pos = 0;
    // The position moves by 2 only when two bytes are left, so the subtraction cannot wrap. A lone
    // last byte stays unread and makes the result false.
    while (remaining != 0 && runBytes - pos >= 2)
    {
        u64 n = u64(runs[pos]) + 1;
        u32 a = runs[pos + 1];
        pos += 2;
        if (a > 31)
            a = 31, sound = false;
        if (n > remaining)
            n = remaining, sound = false;
        remaining -= n;
        while (n != 0)
        {
            // Cuts the run at the row end: with width 4, a run of 6 from column 3 goes out as 1, 4
            // and 1 pixels.
            const u32 take = u32(std::min<u64>(n, width - column));
            Pixel* d = dst + row + column;
            if (a == 31)
                std::memcpy(d, src, std::size_t(take) * sizeof(Pixel));
            else if (a != 0)
                blend(src, d, take, a);
            // The picture advances under alpha 0 too, since it holds a pixel even where the
            // background is kept.
            src += take;
            n -= take;
            column += take;
            if (column == width)
                column = 0, row += dstPitch;
        }
    }
    return sound && remaining == 0 && pos == runBytes;
}

// Stands in for an unknown stream length: the pixel count alone then ends the walk, and the result
// means nothing, so those callers drop it.
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
} // namespace

void BlendAlphaRuns16(const u16* src, u16* dst, const u8* runs, u32 width, u32 height, u32 dstPitch)
{
    WalkRuns(src, dst, runs, kUnbounded, width, height, dstPitch, Blend16{});
}

void BlendAlphaRuns32MMX(const u32* src, u32* dst, const u8* runs, u32 width, u32 height, u32 dstPitch)
{
    WalkRuns(src, dst, runs, kUnbounded, width, height, dstPitch, Blend32{});
}

bool BlendAlphaRuns16Checked(const u16* src, u16* dst, const u8* runs, std::size_t runBytes, u32 width, u32 height,
                             u32 dstPitch)
{
    return WalkRuns(src, dst, runs, runBytes, width, height, dstPitch, Blend16{});
}

bool BlendAlphaRuns32Checked(const u32* src, u32* dst, const u8* runs, std::size_t runBytes, u32 width, u32 height,
                             u32 dstPitch)
{
    return WalkRuns(src, dst, runs, runBytes, width, height, dstPitch, Blend32{});
}

namespace
{
template <typename Pixel>
void CopyClipped(const HnmBlitDesc& desc, i32 dstX, i32 dstY, void* dstPixels)
{
    // Working values in 64 bits, so that no sum of the record's fields
    // overflows.
    i64 sx = desc.sourceX, sy = desc.sourceY, w = desc.width, h = desc.height;
    i64 x = dstX, y = dstY;
    if (h == 0)
        return;
    // Trimming the top moves the target down by as much: sy = -3, h = 10, y = 5 become sy = 0, h =
    // 7, y = 8.
    if (sy < 0)
    {
        h += sy;
        if (h <= 0)
            return;
        y -= sy;
        sy = 0;
    }
    if (sy + h >= desc.sourceHeight)
    {
        h = desc.sourceHeight - sy;
        if (h <= 0)
            return;
    }
    if (w == 0)
        return;
    if (sx < 0)
    {
        w += sx;
        if (w <= 0)
            return;
        x -= sx;
        sx = 0;
    }
    if (sx + w >= desc.sourceWidth)
    {
        w = desc.sourceWidth - sx;
        if (w <= 0)
            return;
    }
    // The near edges come before the far ones, because the far trims measure from the final x and
    // y. What is cut here is skipped in the source as well.
    if (y < desc.clipTop)
    {
        h -= desc.clipTop - y;
        if (h <= 0)
            return;
        sy += desc.clipTop - y;
        y = desc.clipTop;
    }
    if (x < desc.clipLeft)
    {
        w -= desc.clipLeft - x;
        if (w <= 0)
            return;
        sx += desc.clipLeft - x;
        x = desc.clipLeft;
    }
    if (y + h >= desc.clipBottom)
    {
        h = desc.clipBottom - y;
        if (h <= 0)
            return;
    }
    if (x + w >= desc.clipRight)
    {
        w = desc.clipRight - x;
        if (w <= 0)
            return;
    }
    const Pixel* from = static_cast<const Pixel*>(desc.pixels);
    Pixel* to = static_cast<Pixel*>(dstPixels);
    // Both pitches count pixels, not bytes. The memcpy needs source and destination rows that do
    // not overlap.
    for (i64 r = 0; r < h; ++r)
        std::memcpy(to + (y + r) * desc.destPitch + x, from + (sy + r) * desc.sourceWidth + sx,
                    std::size_t(w) * sizeof(Pixel));
}
} // namespace

void CopyClippedRect32(const HnmBlitDesc& desc, i32 dstX, i32 dstY, void* dstPixels)
{
    CopyClipped<u32>(desc, dstX, dstY, dstPixels);
}

void CopyClippedRect16(const HnmBlitDesc& desc, i32 dstX, i32 dstY, void* dstPixels)
{
    CopyClipped<u16>(desc, dstX, dstY, dstPixels);
}
