// Intra blocks: the coefficient code, the inverse transform and the colour
// output.
#include "media/ix/IxIntra.h"
#include "media/ix/Ix.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The transform's arithmetic is 32-bit with wrap-around: values that a
// hostile stream drives past the range keep defined results, the same in
// both forms (SSE2 lanes wrap too). Shifts are arithmetic.
inline i32 Add(i32 a, i32 b) { return i32(u32(a) + u32(b)); }
inline i32 Sub(i32 a, i32 b) { return i32(u32(a) - u32(b)); }
inline i32 Mul(i32 a, u32 k) { return i32(u32(a) * k); }

// Runs one in-place pass over eight values spaced `stride` apart: stride 8 walks a column of the
// block, stride 1 a row. The eight inputs are copied out first, so the stores at the end can
// overwrite them. Even inputs form e0 to e3, odd inputs form t4 to t7, and each output pair, such
// as 0 and 7, is the sum and difference of one of each.
void Transform1D(i32* v, int stride)
{
    const i32 x0 = v[0], x1 = v[stride], x2 = v[2 * stride], x3 = v[3 * stride];
    const i32 x4 = v[4 * stride], x5 = v[5 * stride], x6 = v[6 * stride], x7 = v[7 * stride];
    const i32 a = Add(x0, x4), b = Sub(x0, x4), d = Add(x2, x6);
    // Times 3, then an arithmetic shift, makes a factor of 3 / 2 that rounds down: a difference of
    // -5 gives -15 >> 1 = -8. Vertical has to shift at the same point, or the two forms part by
    // one.
    const i32 c = Sub(Mul(Sub(x2, x6), 3) >> 1, d);
    const i32 e0 = Add(a, d), e3 = Sub(a, d), e1 = Add(b, c), e2 = Sub(b, c);
    const i32 z13 = Add(x5, x3), z10 = Sub(x5, x3), z11 = Add(x1, x7), z12 = Sub(x1, x7);
    const i32 t7 = Add(z11, z13);
    const i32 t11 = Mul(Sub(z11, z13), 3) >> 1;
    const i32 z5 = Mul(Add(z10, z12), 30);
    // The products are subtracted at full precision and shifted once. Shifting each product on its
    // own would round twice and could change the result by one.
    const i32 t10 = Sub(Mul(z12, 17), z5) >> 4;
    const i32 t12 = Sub(z5, Mul(z10, 40)) >> 4;
    const i32 t6 = Sub(t12, t7), t5 = Sub(t11, t6), t4 = Add(t10, t5);
    v[0] = Add(e0, t7);
    v[7 * stride] = Sub(e0, t7);
    v[stride] = Add(e1, t6);
    v[6 * stride] = Sub(e1, t6);
    v[2 * stride] = Add(e2, t5);
    v[5 * stride] = Sub(e2, t5);
    v[4 * stride] = Add(e3, t4);
    v[3 * stride] = Sub(e3, t4);
}

// Columns first when the row byte, as a signed byte, is not less than the
// column byte.
inline bool ColumnsFirst(u16 mask) { return i8(u8(mask >> 8)) >= i8(u8(mask & 0xFF)); }

// Row 0 and column 0 alone, which is the bit pair of coefficient 0. DecodeBlock writes that
// coefficient first, so every block it finishes has at least these two bits, even when the value
// is zero.
constexpr u16 kDcOnly = 0x0101;

struct ColourTables
{
    // TR(v) = (16v + 8) / 10 and TG(v) = v / 3 for v in -256..511, at v + 256.
    i32 tr[768];
    i32 tg[768];
    ColourTables()
    {
        for (int v = -256; v < 512; ++v)
        {
            // Integer division truncates toward zero, so small negative values collapse: v = -1
            // gives -8 / 10 = 0 and v = -2 gives -24 / 10 = -2. The largest entry is 8184 / 10 =
            // 818, at v = 511.
            tr[v + 256] = (16 * v + 8) / 10;
            tg[v + 256] = v / 3;
        }
    }
};
const ColourTables kColour;

// Clamps before adding the offset, so the index stays within 0..767 for every input: 600 becomes
// 511 and reads entry 767.
inline int ColourIndex(i32 v) { return (v < -256 ? -256 : v > 511 ? 511 : v) + 256; }
inline int Clamp255(i32 v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

inline u32 Pack(int format, int r, int g, int b)
{
    switch (format)
    {
    case kIxFormat555: {
        // Green's top step is folded into the one below, so its five bits never reach 31. White
        // therefore packs to 0x7FDF, not 0x7FFF, and in the 565 case to 0xFFDF.
        u32 g5 = u32(g) & 0xF8;
        if (g5 == 0xF8)
            g5 = 0xF0;
        return ((u32(r) & 0xF8) << 7) | (g5 << 2) | ((u32(b) & 0xF8) >> 3);
    }
    case kIxFormat565: {
        u32 g6 = u32(g) & 0xFC;
        if (g6 == 0xFC)
            g6 = 0xF8;
        return ((u32(r) & 0xF8) << 8) | (g6 << 3) | ((u32(b) & 0xF8) >> 3);
    }
    default:
        return (u32(r) << 16) | (u32(g) << 8) | u32(b);
    }
}
} // namespace

void IxInverseTransformPlain(i32* block, u16 mask)
{
    if (mask == kDcOnly)
    {
        // A lone first coefficient passes through Transform1D unchanged into all eight outputs, in
        // both passes, so copying it gives exactly the result of the full transform.
        for (int i = 1; i < 64; ++i)
            block[i] = block[0];
        return;
    }
    // The shifts round, so the order of the two passes can change the pixels and has to match in
    // both forms. Row bit 7 makes its byte negative: mask 0x8101 compares -127 with 1 and takes
    // the rows first, while 0x0301 compares 3 with 1 and takes the columns first.
    if (ColumnsFirst(mask))
    {
        for (int c = 0; c < 8; ++c)
            Transform1D(block + c, 8);
        for (int r = 0; r < 8; ++r)
            Transform1D(block + 8 * r, 1);
    }
    else
    {
        for (int r = 0; r < 8; ++r)
            Transform1D(block + 8 * r, 1);
        for (int c = 0; c < 8; ++c)
            Transform1D(block + c, 8);
    }
}

void IxConvertBlockPlain(int format, const i32* y, const i32* cb, const i32* cr, u8* destination,
                         std::size_t pitch)
{
    for (int r = 0; r < 8; ++r)
    {
        u8* row = destination + std::size_t(r) * pitch;
        for (int c = 0; c < 8; ++c)
        {
            const int k = 8 * r + c;
            // For y = 320, cb = 48 and cr = 160, luma is 20 + 128 = 148, tr is 168 / 10 = 16 and
            // tg is 3 / 3 = 1. That gives R = 164, G = 148 - 8 - 1 = 139 and B = 148 + 6 = 154.
            const i32 luma = (y[k] >> 4) + 128;
            const i32 tr = kColour.tr[ColourIndex(cr[k] >> 4)];
            const i32 tg = kColour.tg[ColourIndex(cb[k] >> 4)];
            const int R = Clamp255(luma + tr);
            const int G = Clamp255(luma - (tr >> 1) - tg);
            // Cb is shifted by 3 here, not 4, so blue gets twice the value that indexes the green
            // table. It bypasses the table's clamp and is limited only by Clamp255.
            const int B = Clamp255(luma + (cb[k] >> 3));
            const u32 pixel = Pack(format, R, G, B);
            if (format == kIxFormat32)
                std::memcpy(row + 4 * c, &pixel, 4);
            else
            {
                const u16 p16 = u16(pixel);
                std::memcpy(row + 2 * c, &p16, 2);
            }
        }
    }
}

#if defined(__SSE2__)
namespace
{
// One block as 8 rows of two 4-lane halves: v[2 r] columns 0-3, v[2 r + 1]
// columns 4-7.
struct Rows
{
    __m128i v[16];
};

// SSE2 has no instruction for the low half of a 32-bit lane product, so the constant factors are
// built from shifts and adds. These wrap modulo 2^32 just as Mul does.
inline __m128i Times3(__m128i a) { return _mm_add_epi32(a, _mm_slli_epi32(a, 1)); }
inline __m128i Times17(__m128i a) { return _mm_add_epi32(_mm_slli_epi32(a, 4), a); }
inline __m128i Times30(__m128i a) { return _mm_sub_epi32(_mm_slli_epi32(a, 5), _mm_slli_epi32(a, 1)); }
inline __m128i Times40(__m128i a) { return _mm_add_epi32(_mm_slli_epi32(a, 5), _mm_slli_epi32(a, 3)); }

// The 1-D transform down the eight rows of one 4-column half.
inline void Vertical(__m128i* v)
{
    // Steps by two because the halves are interleaved in Rows: m.v reaches columns 0-3 and m.v + 1
    // columns 4-7. The arithmetic follows Transform1D step by step, and a change to one needs the
    // same change in the other.
    const __m128i x0 = v[0], x1 = v[2], x2 = v[4], x3 = v[6], x4 = v[8], x5 = v[10], x6 = v[12],
                  x7 = v[14];
    const __m128i a = _mm_add_epi32(x0, x4), b = _mm_sub_epi32(x0, x4), d = _mm_add_epi32(x2, x6);
    const __m128i c = _mm_sub_epi32(_mm_srai_epi32(Times3(_mm_sub_epi32(x2, x6)), 1), d);
    const __m128i e0 = _mm_add_epi32(a, d), e3 = _mm_sub_epi32(a, d);
    const __m128i e1 = _mm_add_epi32(b, c), e2 = _mm_sub_epi32(b, c);
    const __m128i z13 = _mm_add_epi32(x5, x3), z10 = _mm_sub_epi32(x5, x3);
    const __m128i z11 = _mm_add_epi32(x1, x7), z12 = _mm_sub_epi32(x1, x7);
    const __m128i t7 = _mm_add_epi32(z11, z13);
    const __m128i t11 = _mm_srai_epi32(Times3(_mm_sub_epi32(z11, z13)), 1);
    const __m128i z5 = Times30(_mm_add_epi32(z10, z12));
    const __m128i t10 = _mm_srai_epi32(_mm_sub_epi32(Times17(z12), z5), 4);
    const __m128i t12 = _mm_srai_epi32(_mm_sub_epi32(z5, Times40(z10)), 4);
    const __m128i t6 = _mm_sub_epi32(t12, t7), t5 = _mm_sub_epi32(t11, t6), t4 = _mm_add_epi32(t10, t5);
    v[0] = _mm_add_epi32(e0, t7);
    v[14] = _mm_sub_epi32(e0, t7);
    v[2] = _mm_add_epi32(e1, t6);
    v[12] = _mm_sub_epi32(e1, t6);
    v[4] = _mm_add_epi32(e2, t5);
    v[10] = _mm_sub_epi32(e2, t5);
    v[8] = _mm_add_epi32(e3, t4);
    v[6] = _mm_sub_epi32(e3, t4);
}

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    // Pairs the lanes in two rounds: a and b give a0 b0 a1 b1, c and d give c0 d0 c1 d1, and
    // joining the low halves leaves a0 b0 c0 d0 in a.
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
    const __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t2);
    b = _mm_unpackhi_epi64(t0, t2);
    c = _mm_unpacklo_epi64(t1, t3);
    d = _mm_unpackhi_epi64(t1, t3);
}

inline void Transpose(Rows& m)
{
    __m128i* v = m.v;
    // Top-left and bottom-right 4x4 quadrants in place, the other two swapped.
    Transpose4(v[0], v[2], v[4], v[6]);
    Transpose4(v[9], v[11], v[13], v[15]);
    Transpose4(v[1], v[3], v[5], v[7]);
    Transpose4(v[8], v[10], v[12], v[14]);
    for (int i = 0; i < 4; ++i)
    {
        // The top-right quadrant sits at the odd indices 1 to 7 and the bottom-left at the even
        // indices 8 to 14, so 1 swaps with 8, 3 with 10 and so on.
        const __m128i t = v[2 * i + 1];
        v[2 * i + 1] = v[2 * i + 8];
        v[2 * i + 8] = t;
    }
}

inline void Load(Rows& m, const i32* block)
{
    // These are aligned loads, so the block must start on a 16-byte boundary. Store and Load16
    // need the same, whereas the plain forms do not.
    for (int i = 0; i < 16; ++i)
        m.v[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block) + i);
}

inline void Store(const Rows& m, i32* block)
{
    for (int i = 0; i < 16; ++i)
        _mm_store_si128(reinterpret_cast<__m128i*>(block) + i, m.v[i]);
}

// (16 v + 8) / 10 and v / 3 truncating toward zero, for v already within
// -256..511 in 16-bit lanes.
inline __m128i ColourTr(__m128i v)
{
    // With v within -256..511, n runs from -4088 to 8184 and fits a signed 16-bit lane. Without
    // the caller's clamp the shift by 4 could overflow.
    const __m128i n = _mm_add_epi16(_mm_slli_epi16(v, 4), _mm_set1_epi16(8));
    // 26215 / 2^18 is just over 1 / 10, so the high product shifted by 2 is n / 10 rounded down.
    // Subtracting the sign, -1 for negative n, turns that into truncation: v = -2 gives n = -24, q
    // = -3 and the result -2, as in ColourTables.
    const __m128i q = _mm_srai_epi16(_mm_mulhi_epi16(n, _mm_set1_epi16(26215)), 2);
    return _mm_sub_epi16(q, _mm_srai_epi16(n, 15));
}
inline __m128i ColourTg(__m128i v)
{
    // 21846 / 65536 is just over 1 / 3. For v = -3 the high product is -2, and taking away the
    // sign of -1 gives -1.
    const __m128i q = _mm_mulhi_epi16(v, _mm_set1_epi16(21846));
    return _mm_sub_epi16(q, _mm_srai_epi16(v, 15));
}

inline __m128i Load16(const i32* p, int shift)
{
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(p) + 1);
    // The pack saturates instead of cutting off high bits, so a value far outside 16 bits keeps
    // its side and the following clamp to -256..511 picks the same entry as ColourIndex.
    return _mm_packs_epi32(_mm_srai_epi32(lo, shift), _mm_srai_epi32(hi, shift));
}
} // namespace

void IxInverseTransform(i32* block, u16 mask)
{
    if (mask == kDcOnly)
    {
        const __m128i dc = _mm_set1_epi32(block[0]);
        for (int i = 0; i < 16; ++i)
            _mm_store_si128(reinterpret_cast<__m128i*>(block) + i, dc);
        return;
    }
    Rows m;
    Load(m, block);
    // The first pass leaves a half whose coefficients were all left unwritten
    // (zero) at zero: it is skipped. Columns 0-3 and 4-7 when the columns go
    // first, else rows 0-3 and 4-7.
    if (ColumnsFirst(mask))
    {
        if (mask & 0x0F)
            Vertical(m.v);
        if (mask & 0xF0)
            Vertical(m.v + 1);
        Transpose(m);
        // Nothing is skipped in the second pass: the first one can spread a single coefficient
        // along its whole column, so after the transpose both halves may hold values.
        Vertical(m.v);
        Vertical(m.v + 1);
        Transpose(m);
    }
    else
    {
        // Vertical works only down the rows, so the block is turned to bring rows 0-3 into the
        // first half and rows 4-7 into the second. The transpose after the pass restores natural
        // order for the column pass.
        Transpose(m);
        if (mask & 0x0F00)
            Vertical(m.v);
        if (mask & 0xF000)
            Vertical(m.v + 1);
        Transpose(m);
        Vertical(m.v);
        Vertical(m.v + 1);
    }
    Store(m, block);
}

void IxConvertBlock(int format, const i32* y, const i32* cb, const i32* cr, u8* destination,
                    std::size_t pitch)
{
    const __m128i lowest = _mm_set1_epi16(-256), highest = _mm_set1_epi16(511);
    const __m128i bias = _mm_set1_epi32(128);
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r)
    {
        const i32* yr = y + 8 * r;
        const i32* cbr = cb + 8 * r;
        const __m128i ylo = _mm_add_epi32(_mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(yr)), 4), bias);
        const __m128i yhi =
            _mm_add_epi32(_mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(yr) + 1), 4), bias);
        // Blue in 32 bits: luminance and Cb >> 3 may both lie far outside the
        // 16-bit range with a sum inside it.
        const __m128i blo =
            _mm_add_epi32(ylo, _mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(cbr)), 3));
        const __m128i bhi =
            _mm_add_epi32(yhi, _mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(cbr) + 1), 3));
        // Past 16 bits the saturated luminance stays beyond 0..255 whatever
        // the colour terms (at most 818) add.
        const __m128i luma = _mm_packs_epi32(ylo, yhi);
        const __m128i tr = ColourTr(_mm_min_epi16(_mm_max_epi16(Load16(cr + 8 * r, 4), lowest), highest));
        const __m128i tg = ColourTg(_mm_min_epi16(_mm_max_epi16(Load16(cbr, 4), lowest), highest));
        // Saturating adds are needed here: luma may already be at 32767, and a wrapping add of tr
        // would turn it negative and the pixel's red to 0 instead of 255.
        const __m128i red = _mm_adds_epi16(luma, tr);
        const __m128i green = _mm_subs_epi16(_mm_subs_epi16(luma, _mm_srai_epi16(tr, 1)), tg);
        const __m128i blue = _mm_packs_epi32(blo, bhi);
        u8* row = destination + std::size_t(r) * pitch;
        if (format == kIxFormat32)
        {
            const __m128i bytesR = _mm_packus_epi16(red, zero);
            const __m128i bytesG = _mm_packus_epi16(green, zero);
            const __m128i bytesB = _mm_packus_epi16(blue, zero);
            // Interleaving blue with green, then those pairs with red and zero, lays out each
            // pixel in memory as B, G, R, 0, the little-endian form of the value Pack returns.
            const __m128i bg = _mm_unpacklo_epi8(bytesB, bytesG);
            const __m128i r0 = _mm_unpacklo_epi8(bytesR, zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_unpacklo_epi16(bg, r0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row) + 1, _mm_unpackhi_epi16(bg, r0));
            continue;
        }
        // 0..255 in 16-bit lanes.
        const __m128i R = _mm_unpacklo_epi8(_mm_packus_epi16(red, zero), zero);
        const __m128i G = _mm_unpacklo_epi8(_mm_packus_epi16(green, zero), zero);
        const __m128i B = _mm_unpacklo_epi8(_mm_packus_epi16(blue, zero), zero);
        const __m128i top5 = _mm_set1_epi16(0xF8);
        const __m128i blue5 = _mm_srli_epi16(_mm_and_si128(B, top5), 3);
        __m128i pixel;
        if (format == kIxFormat555)
        {
            // After the mask, 0xF8 is the only value above 0xF0, so the minimum does the work of
            // the comparison in Pack. The 565 case does the same with 0xFC and 0xF8.
            const __m128i g5 = _mm_min_epi16(_mm_and_si128(G, top5), _mm_set1_epi16(0xF0));
            pixel = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(R, top5), 7), _mm_slli_epi16(g5, 2)),
                                 blue5);
        }
        else
        {
            const __m128i g6 = _mm_min_epi16(_mm_and_si128(G, _mm_set1_epi16(0xFC)), _mm_set1_epi16(0xF8));
            pixel = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(R, top5), 8), _mm_slli_epi16(g6, 3)),
                                 blue5);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row), pixel);
    }
}
#else
void IxInverseTransform(i32* block, u16 mask) { IxInverseTransformPlain(block, mask); }
void IxConvertBlock(int format, const i32* y, const i32* cb, const i32* cr, u8* destination,
                    std::size_t pitch)
{
    IxConvertBlockPlain(format, y, cb, cr, destination, pitch);
}
#endif

// ---- The coefficient nibbles ---------------------------------------------

bool CIxDecoder::RefillNibbles()
{
    // Move the unread rest to the front and unpack up to 8192 more bytes. A
    // position past the end counts as the end: nothing is left to move, and
    // the count of nibbles read stops at the end.
    if (m_nibblePos > m_nibbleEnd)
        m_nibblePos = m_nibbleEnd;
    // With position 100 and end 130, the 30 unread nibbles move to the front, m_nibbleBase grows
    // by 100 and new nibbles start at index 30. Base plus position is thus unchanged by a refill.
    // The move has to come before the position is reset.
    const int rest = m_nibbleEnd - m_nibblePos;
    if (rest > 0 && m_nibblePos > 0)
        std::memmove(m_nibbles.data(), m_nibbles.data() + m_nibblePos, std::size_t(rest));
    m_nibbleBase += std::size_t(m_nibblePos);
    m_nibblePos = 0;
    m_nibbleEnd = rest;
    // Unsigned, so m_coefNext must not exceed m_coefSize. The two limits below only lower the
    // count, which keeps that true after the advance.
    std::size_t bytes = m_coefSize - m_coefNext;
    const std::size_t room = (m_nibbles.size() - std::size_t(rest)) / 2;
    if (bytes > kIxNibbleBuffer / 2)
        bytes = kIxNibbleBuffer / 2;
    if (bytes > room)
        bytes = room;
    const u8* from = m_coefSource + m_coefNext;
    u8* to = m_nibbles.data() + rest;
    for (std::size_t i = 0; i < bytes; ++i)
    {
        // The low nibble comes first: byte 0x2F is read as 15, then 2.
        to[2 * i] = from[i] & 0x0F;
        to[2 * i + 1] = from[i] >> 4;
    }
    m_coefNext += bytes;
    m_nibbleEnd += int(2 * bytes);
    // False means that no byte was added, not that the buffer is empty: unread nibbles may remain.
    return bytes > 0;
}

inline bool CIxDecoder::NextNibble(u32& n)
{
    // An intra block can take more than the refill margin (up to 582
    // nibbles), so the reader refills again when it meets the end of what it
    // unpacked, and only runs dry at the end of the coefficient bytes.
    if (m_nibblePos >= m_nibbleEnd && !RefillNibbles())
        return false;
    n = m_nibbles[std::size_t(m_nibblePos++)];
    return true;
}

namespace
{
constexpr i32 kS2[4] = {1, 2, -2, -1};
inline i32 S4(u32 n) { return n < 8 ? i32(n) + 1 : i32(n) - 16; }
inline i32 S8(u32 h, u32 l) { return i32(i8(u8(h * 16 + l))); }
} // namespace

namespace
{
// The mask bits of each zig-zag position: row bit 8 + r, column bit c.
struct MaskBits
{
    u16 bits[64];
    MaskBits()
    {
        for (int p = 0; p < 64; ++p)
        {
            // kIxZigZag is defined in another source file, but its initialiser is constant, so it
            // is filled before this constructor runs, whatever order the files are initialised in.
            const int k = kIxZigZag[std::size_t(p)];
            bits[p] = u16((0x100u << (k >> 3)) | (1u << (k & 7)));
        }
    }
};
const MaskBits kMaskBits;

// Decodes one block from any source of nibbles. It returns false as soon as `next` does, with the
// values read so far left in `block` and `mask`. The caller supplies a zeroed block and mask,
// since skipped positions are never written.
template <class Reader>
bool DecodeBlock(Reader&& next, i32* block, const std::array<i32, 64>& quant, u16& mask)
{
    int p = 0;
    // Values that would land at p >= 64 are dropped; their nibbles are
    // still read.
    auto put = [&](i32 v) {
        if (p < 64)
        {
            // The two arrays use different orders: `quant` is indexed by zig-zag position, `block`
            // by natural order.
            block[kIxZigZag[std::size_t(p)]] = v * quant[std::size_t(p)];
            mask = u16(mask | kMaskBits.bits[p]);
        }
        ++p;
    };
    u32 a, b, c, d;
    if (!next(a) || !next(b))
        return false;
    put(S8(a, b));
    // The block ends with token 0 or once p reaches 64, so one that fills or skips past position
    // 63 carries no end token.
    while (p < 64)
    {
        u32 t;
        if (!next(t))
            return false;
        switch (t)
        {
        case 0:
            return true;
        case 1:
            p += 5;
            break;
        case 2:
        case 3:
            p += 1;
            put(t == 2 ? 1 : -1);
            break;
        case 4:
        case 5:
            p += 2;
            put(t == 4 ? 1 : -1);
            break;
        case 6:
        case 7:
            p += 3;
            put(t == 6 ? 1 : -1);
            break;
        case 8:
            if (!next(a) || !next(b))
                return false;
            // The upper two bits of a skip 1 to 4 positions and the lower two ask for 2 to 5
            // values, two per nibble. Nibbles 8, 5, 1, 8 skip two positions and store 1, 2 and -2;
            // the spare low bits of the last nibble are ignored.
            p += int((a >> 2) & 3) + 1;
            put(kS2[b >> 2]);
            put(kS2[b & 3]);
            if ((a & 3) >= 1)
            {
                if (!next(c))
                    return false;
                put(kS2[c >> 2]);
                if ((a & 3) >= 2)
                    put(kS2[c & 3]);
                if ((a & 3) == 3)
                {
                    if (!next(d))
                        return false;
                    put(kS2[d >> 2]);
                }
            }
            break;
        case 9: {
            if (!next(a))
                return false;
            // Same split as token 8, but with 1 to 4 values of a full nibble each: a = 6 skips two
            // positions and reads three values.
            p += int((a >> 2) & 3) + 1;
            for (u32 n = 0; n <= (a & 3); ++n)
            {
                if (!next(b))
                    return false;
                put(S4(b));
            }
            break;
        }
        case 10:
            if (!next(b))
                return false;
            put(kS2[b >> 2]);
            put(kS2[b & 3]);
            break;
        case 11:
        case 12:
        case 13:
            // Tokens 11, 12 and 13 carry one, two and three S4 values with no skip before them.
            for (u32 n = 10; n < t; ++n)
            {
                if (!next(b))
                    return false;
                put(S4(b));
            }
            break;
        case 14:
            p += 1;
            break;
        default: // 15
            if (!next(a) || !next(b))
                return false;
            put(S8(a, b));
            break;
        }
    }
    return true;
}

} // namespace

// One coefficient block takes at most 194 nibbles: the DC's two, a token 15
// for each of positions 1 to 62 (186) and, at position 63, a token 9 that
// reads four values (six, the values past 63 dropped). With that many
// unpacked, it is read without a check per nibble.
constexpr int kLargestBlock = 2 + 62 * 3 + 6;

bool CIxDecoder::DecodeCoefficients(i32* block, const std::array<i32, 64>& quant, u16& mask)
{
    // With enough nibbles unpacked for the longest block, the reader needs no bounds check and
    // cannot fail. It counts in a local position that is stored back afterwards. Near the end of
    // the data the checked reader takes over, which can refill in mid-block.
    if (m_nibbleEnd - m_nibblePos >= kLargestBlock)
    {
        const u8* nibbles = m_nibbles.data();
        int pos = m_nibblePos;
        const bool done = DecodeBlock([&](u32& n) { n = nibbles[pos++]; return true; }, block, quant, mask);
        m_nibblePos = pos;
        return done;
    }
    return DecodeBlock([this](u32& n) { return NextNibble(n); }, block, quant, mask);
}

bool CIxDecoder::DecodeIntraBlock(void* destination)
{
    if (!Configured() || !destination)
        return false;
    // The result is ignored on purpose: at the end of the data the nibbles still in the buffer may
    // be enough, and NextNibble reports a real shortage.
    if (m_nibbleEnd - m_nibblePos < kIxNibbleRefill)
        RefillNibbles();
    std::memset(m_coef, 0, sizeof m_coef);
    u16 mask[3] = {0, 0, 0};
    // Y, Cb and Cr follow one another in the nibble stream, so the order of these calls is fixed.
    // A failure returns before any pixel is written, though the nibbles already read stay
    // consumed.
    if (!DecodeCoefficients(m_coef[0], m_qy, mask[0]) || !DecodeCoefficients(m_coef[1], m_qc, mask[1]) ||
        !DecodeCoefficients(m_coef[2], m_qc, mask[2]))
        return false;
    for (int i = 0; i < 3; ++i)
        IxInverseTransform(m_coef[i], mask[i]);
    IxConvertBlock(m_format, m_coef[0], m_coef[1], m_coef[2], static_cast<u8*>(destination), Pitch());
    return true;
}
