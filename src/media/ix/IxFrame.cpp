// One IX frame: the header, the five streams, both block trees and the
// copies.
#include "media/ix/Ix.h"

#include <cstring>

namespace
{
inline u32 Le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// Copies a part of w x h pixels from the source region at `src` (modes 0-3
// read w x h, modes 4-7 h x w) to `dst`; both at `pitch` bytes a row. Mode 0
// goes row by row from the top, each row read before it is written; the
// other modes read the whole source before writing, so an overlap of source
// and destination within one picture has a defined result.
// One row of N bytes, read whole before it is written (memmove's rule).
template <std::size_t N> inline void MoveRow(const u8* src, u8* dst)
{
    u8 row[N];
    std::memcpy(row, src, N);
    std::memcpy(dst, row, N);
}

// Where the pixel (i, j) of a turned part is read in the gathered source
// (sw pixels a row): base + i di + j dj, by mode 1 to 7.
struct Walk
{
    int base, di, dj;
};

inline Walk WalkOf(int mode, int w, int h, int sw)
{
    switch (mode)
    {
    case 1: return {w - 1, -1, sw};                    // sx = w-1-i, sy = j
    case 2: return {(h - 1) * sw, 1, -sw};             // sx = i, sy = h-1-j
    case 3: return {(h - 1) * sw + w - 1, -1, -sw};    // sx = w-1-i, sy = h-1-j
    case 4: return {(w - 1) * sw + h - 1, -sw, -1};    // sx = h-1-j, sy = w-1-i
    case 5: return {(w - 1) * sw, -sw, 1};             // sx = j, sy = w-1-i
    case 6: return {h - 1, sw, -1};                    // sx = h-1-j, sy = i
    default: return {0, sw, 1};                        // sx = j, sy = i
    }
}

template <class Pixel>
void CopyPart(const u8* src, u8* dst, std::size_t pitch, int w, int h, int mode)
{
    constexpr std::size_t kSize = sizeof(Pixel);
    if (mode == 0)
    {
        // Blocks and their halves are 8 or 4 pixels wide: rows of a fixed
        // size the compiler moves in registers.
        if (w == 8)
            for (int j = 0; j < h; ++j)
                MoveRow<8 * kSize>(src + std::size_t(j) * pitch, dst + std::size_t(j) * pitch);
        else if (w == 4)
            for (int j = 0; j < h; ++j)
                MoveRow<4 * kSize>(src + std::size_t(j) * pitch, dst + std::size_t(j) * pitch);
        else
            for (int j = 0; j < h; ++j)
                std::memmove(dst + std::size_t(j) * pitch, src + std::size_t(j) * pitch, std::size_t(w) * kSize);
        return;
    }
    const int sw = mode < 4 ? w : h, sh = mode < 4 ? h : w;
    Pixel part[64];
    if (sw == 8)
        for (int sy = 0; sy < sh; ++sy)
            std::memcpy(part + sy * 8, src + std::size_t(sy) * pitch, 8 * kSize);
    else
        for (int sy = 0; sy < sh; ++sy)
            std::memcpy(part + sy * sw, src + std::size_t(sy) * pitch, std::size_t(sw) * kSize);
    const Walk walk = WalkOf(mode, w, h, sw);
    for (int j = 0; j < h; ++j)
    {
        Pixel* row = reinterpret_cast<Pixel*>(dst + std::size_t(j) * pitch);
        const Pixel* from = part + walk.base + j * walk.dj;
        for (int i = 0; i < w; ++i)
            std::memcpy(row + i, from + i * walk.di, kSize);
    }
}
} // namespace

// The state of one frame's decode; lives on the stack of DecodeFrame.
struct IxFrame
{
    CIxDecoder& d;
    const u8* data;
    std::size_t size;
    const u8* previous;
    u8* output;
    bool key;

    std::size_t bitPos = 0;
    u32 bitWord = 0;
    int bitsLeft = 0;
    std::size_t wordPos = 0;
    std::size_t indexPos = 0;
    u32 group = 0;
    bool secondPending = false;

    int width = 0;
    int bpp = 0;
    std::size_t pitch = 0;
    i64 area = 0; // pixels in a picture
    int bx = 0, by = 0;

    // ---- streams ----
    bool Bit(u32& b)
    {
        if (bitsLeft == 0)
        {
            if (size - bitPos < 4)
                return false;
            bitWord = Le32(data + bitPos);
            bitPos += 4;
            bitsLeft = 32;
        }
        --bitsLeft;
        b = (bitWord >> bitsLeft) & 1;
        return true;
    }
    bool Bits(int n, u32& v)
    {
        v = 0;
        for (int i = 0; i < n; ++i)
        {
            u32 b;
            if (!Bit(b))
                return false;
            v = (v << 1) | b;
        }
        return true;
    }
    bool Word(u32& w)
    {
        if (size - wordPos < 2)
            return false;
        w = u32(data[wordPos]) | u32(data[wordPos + 1]) << 8;
        wordPos += 2;
        return true;
    }
    bool Index(u32& index)
    {
        if (secondPending)
        {
            secondPending = false;
            index = (group >> 12) & 0xFFF;
            return true;
        }
        if (size - indexPos < 3)
            return false;
        group = u32(data[indexPos]) | u32(data[indexPos + 1]) << 8 | u32(data[indexPos + 2]) << 16;
        indexPos += 3;
        secondPending = true;
        index = group & 0xFFF;
        return true;
    }

    // ---- copies ----
    // A part (px, py, w, h) of the current block from the source region that
    // starts at pixel `start` (row-major, may be negative) of `picture`.
    bool Copy(const u8* picture, i64 start, int px, int py, int w, int h, int mode)
    {
        const int sw = mode < 4 ? w : h, sh = mode < 4 ? h : w;
        if (start < 0 || start + i64(sh - 1) * width + sw > area)
            return false;
        const u8* src = picture + std::size_t(start) * std::size_t(bpp);
        u8* dst = output + (std::size_t(by + py) * std::size_t(width) + std::size_t(bx + px)) * std::size_t(bpp);
        if (bpp == 4)
            CopyPart<u32>(src, dst, pitch, w, h, mode);
        else
            CopyPart<u16>(src, dst, pitch, w, h, mode);
        return true;
    }
    i64 At(int x, int y) const { return i64(y) * width + x; }

    bool Near(int px, int py, int w, int h)
    {
        u32 index;
        if (!Index(index))
            return false;
        const IxOffset o = IxSpiralOffset(int(index));
        return Copy(previous, At(bx + px + o.dx, by + py + o.dy), px, py, w, h, 0);
    }
    // `whole`: the part is the whole block (rows from O are y - dy, else
    // y - dy + 4). The source is placed from the block's corner, not the part's.
    bool Far(int px, int py, int w, int h, int mode, u32 word, bool whole)
    {
        const int dy = int(word & 0x7F), dx = int((word >> 7) & 0xFF);
        const int column = d.m_wrap[std::size_t(bx - dx + 255)];
        if (!key && !(word & 0x8000))
            return Copy(previous, At(column, by - dy + 64), px, py, w, h, mode);
        return Copy(output, At(column, by - dy + (whole ? 0 : 4)), px, py, w, h, mode);
    }
    bool FarInter(int px, int py, int w, int h, bool whole)
    {
        u32 mode, word;
        return Bits(3, mode) && Word(word) && Far(px, py, w, h, int(mode), word, whole);
    }
    bool FarKey(int px, int py, int w, int h, bool whole)
    {
        u32 aa, word;
        return Bits(2, aa) && Word(word) && Far(px, py, w, h, int(aa * 2 + (word >> 15)), word, whole);
    }
    bool Short(int px, int py, int w, int h)
    {
        u32 word;
        if (!Word(word))
            return false;
        const int mode = int((word >> 12) & 7);
        if (!key && !(word & 0x8000))
        {
            const IxOffset o = IxPreviousWindowOffset(int(word & 0xFFF));
            return Copy(previous, At(bx + o.dx, by + o.dy), px, py, w, h, mode);
        }
        const IxOffset o = IxBuildingWindowOffset(int(word & 0xFFF));
        return Copy(output, At(bx + o.dx, by + o.dy), px, py, w, h, mode);
    }
    bool Unchanged(int px, int py, int w, int h) { return Copy(previous, At(bx + px, by + py), px, py, w, h, 0); }

    // ---- part positions ----
    static int QuarterX(int q) { return 4 * (q & 1); }
    static int QuarterY(int q) { return 4 * (q >> 1); }
    static int SixteenthX(int s) { return QuarterX(s >> 2) + 2 * (s & 1); }
    static int SixteenthY(int s) { return QuarterY(s >> 2) + 2 * ((s >> 1) & 1); }
    // Eighth r = 2q + e: wide ones are 4 x 2 at (0, 2e) in quarter q, tall
    // ones 2 x 4 at (2e, 0).
    static int EighthX(bool wide, int r) { return QuarterX(r >> 1) + (wide ? 0 : 2 * (r & 1)); }
    static int EighthY(bool wide, int r) { return QuarterY(r >> 1) + (wide ? 2 * (r & 1) : 0); }
    // The sixteenths of eighth r: wide 2r and 2r + 1, tall 4q + v and 4q + v + 2.
    static int EighthSixteenth(bool wide, int r, int n) { return wide ? 2 * r + n : 4 * (r >> 1) + (r & 1) + 2 * n; }
    // The quarters of half k: wide 2k and 2k + 1, tall k and k + 2.
    static int HalfQuarter(bool wide, int k, int n) { return wide ? 2 * k + n : k + 2 * n; }

    // ---- inter frames ----
    bool InterBlock()
    {
        u32 b1, b2, b3, b4;
        if (!Bit(b1) || !Bit(b2))
            return false;
        if (!b1 && !b2)
            return Near(0, 0, 8, 8);
        if (!Bit(b3))
            return false;
        if (!b1)
        {
            if (!b3)
                return FarInter(0, 0, 8, 8, true);
            return d.DecodeIntraBlock(output + (std::size_t(by) * std::size_t(width) + std::size_t(bx)) * std::size_t(bpp));
        }
        if (!b2)
            return InterHalf(!b3, 0) && InterHalf(!b3, 1);
        if (!b3)
            return Unchanged(0, 0, 8, 8);
        if (!Bit(b4))
            return false;
        if (b4)
            return false; // 1111: not a code of the format
        for (int q = 0; q < 4; ++q)
            if (!InterQuarter(q))
                return false;
        return true;
    }
    bool InterHalf(bool wide, int k)
    {
        const int px = wide ? 0 : 4 * k, py = wide ? 4 * k : 0, w = wide ? 8 : 4, h = wide ? 4 : 8;
        u32 code;
        if (!Bits(2, code))
            return false;
        switch (code)
        {
        case 0: return Near(px, py, w, h);
        case 1: return FarInter(px, py, w, h, false);
        case 2: return InterQuarter(HalfQuarter(wide, k, 0)) && InterQuarter(HalfQuarter(wide, k, 1));
        default: return Unchanged(px, py, w, h);
        }
    }
    bool InterQuarter(int q)
    {
        const int px = QuarterX(q), py = QuarterY(q);
        u32 code;
        if (!Bits(2, code))
            return false;
        if (code == 0)
            return Near(px, py, 4, 4);
        if (code == 1)
            return FarInter(px, py, 4, 4, false);
        u32 b;
        if (!Bit(b))
            return false;
        if (code == 2 && !b)
            return Unchanged(px, py, 4, 4);
        if (code == 2 || !b)
        {
            const bool wide = code == 2; // 101 wide, 110 tall
            return InterEighth(wide, 2 * q) && InterEighth(wide, 2 * q + 1);
        }
        for (int s = 4 * q; s < 4 * q + 4; ++s)
            if (!InterSixteenth(s))
                return false;
        return true;
    }
    bool InterEighth(bool wide, int r)
    {
        const int px = EighthX(wide, r), py = EighthY(wide, r), w = wide ? 4 : 2, h = wide ? 2 : 4;
        u32 b;
        if (!Bit(b))
            return false;
        if (!b)
            return Near(px, py, w, h);
        if (!Bit(b))
            return false;
        if (!b)
            return Short(px, py, w, h);
        if (!Bit(b))
            return false;
        if (!b)
            return Unchanged(px, py, w, h);
        return InterSixteenth(EighthSixteenth(wide, r, 0)) && InterSixteenth(EighthSixteenth(wide, r, 1));
    }
    bool InterSixteenth(int s)
    {
        const int px = SixteenthX(s), py = SixteenthY(s);
        u32 b;
        if (!Bit(b))
            return false;
        if (!b)
            return Near(px, py, 2, 2);
        if (!Bit(b))
            return false;
        return b ? Unchanged(px, py, 2, 2) : Short(px, py, 2, 2);
    }

    // ---- key frames ----
    bool KeyBlock()
    {
        u32 code, b;
        if (!Bits(2, code))
            return false;
        switch (code)
        {
        case 0: return KeyHalf(true, 0) && KeyHalf(true, 1);
        case 1: return KeyHalf(false, 0) && KeyHalf(false, 1);
        case 2:
            for (int q = 0; q < 4; ++q)
                if (!KeyQuarter(q))
                    return false;
            return true;
        default:
            if (!Bit(b))
                return false;
            if (b)
                return FarKey(0, 0, 8, 8, true);
            return d.DecodeIntraBlock(output + (std::size_t(by) * std::size_t(width) + std::size_t(bx)) * std::size_t(bpp));
        }
    }
    bool KeyHalf(bool wide, int k)
    {
        u32 b;
        if (!Bit(b))
            return false;
        if (!b)
            return KeyQuarter(HalfQuarter(wide, k, 0)) && KeyQuarter(HalfQuarter(wide, k, 1));
        return FarKey(wide ? 0 : 4 * k, wide ? 4 * k : 0, wide ? 8 : 4, wide ? 4 : 8, false);
    }
    bool KeyQuarter(int q)
    {
        u32 code;
        if (!Bits(2, code))
            return false;
        switch (code)
        {
        case 0: return FarKey(QuarterX(q), QuarterY(q), 4, 4, false);
        case 1: return KeyEighth(true, 2 * q) && KeyEighth(true, 2 * q + 1);
        case 2: return KeyEighth(false, 2 * q) && KeyEighth(false, 2 * q + 1);
        default:
            for (int s = 4 * q; s < 4 * q + 4; ++s)
                if (!Short(SixteenthX(s), SixteenthY(s), 2, 2))
                    return false;
            return true;
        }
    }
    bool KeyEighth(bool wide, int r)
    {
        u32 b;
        if (!Bit(b))
            return false;
        if (!b)
            return Short(EighthX(wide, r), EighthY(wide, r), wide ? 4 : 2, wide ? 2 : 4);
        for (int n = 0; n < 2; ++n)
        {
            const int s = EighthSixteenth(wide, r, n);
            if (!Short(SixteenthX(s), SixteenthY(s), 2, 2))
                return false;
        }
        return true;
    }

    // Inter frames: the blocks from (bx, by) on come unchanged from P.
    void RestFromPrevious()
    {
        for (int y = by; y < d.m_height; y += 8)
        {
            const int from = y == by ? bx : 0;
            for (int row = y; row < y + 8; ++row)
            {
                const std::size_t at = std::size_t(row) * pitch + std::size_t(from) * std::size_t(bpp);
                std::memcpy(output + at, previous + at, pitch - std::size_t(from) * std::size_t(bpp));
            }
        }
    }
};

bool CIxDecoder::DecodeFrame(const u8* payload, std::size_t size, const void* previous, void* output)
{
    if (!Configured() || !output)
        return false;
    if (!payload)
        size = 0;
    const bool key = size >= 4 ? (Le32(payload) & 0x80000000u) != 0 : previous == nullptr;
    if (!key && !previous)
        return false;
    IxFrame f{*this, payload, size, static_cast<const u8*>(previous), static_cast<u8*>(output), key};
    f.width = m_width;
    f.bpp = m_bpp;
    f.pitch = Pitch();
    f.area = i64(m_width) * m_height;

    bool good = size >= std::size_t(kIxHeaderSize);
    if (good)
    {
        const i32 quality = i32(Le32(payload));
        const u32 bits = Le32(payload + 4), words = Le32(payload + 8), indexes = Le32(payload + 12);
        const u32 coef = Le32(payload + 16), end = Le32(payload + 20);
        good = bits <= size && words <= size && indexes <= size && coef <= end && end <= size;
        if (good)
        {
            // |INT_MIN| does not fit; it counts as the top quality as any
            // value past 100 does.
            SetQuality(quality == INT32_MIN ? 100 : quality < 0 ? -quality : quality);
            StartCoefficients(payload + coef, end - coef);
            f.bitPos = bits;
            f.wordPos = words;
            f.indexPos = indexes;
        }
    }
    auto blocks = [&] {
        for (f.by = 0; f.by < m_height; f.by += 8)
            for (f.bx = 0; f.bx < m_width; f.bx += 8)
                if (!(key ? f.KeyBlock() : f.InterBlock()))
                    return false;
        return true;
    };
    good = good && blocks();
    if (!good)
    {
        if (!key)
            f.RestFromPrevious();
        // The coefficient bytes belong to the caller's payload: let no
        // later intra block reach them.
        StartCoefficients(nullptr, 0);
        return false;
    }
    StartCoefficients(nullptr, 0);
    return true;
}
