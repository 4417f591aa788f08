// The IX encoder: block choices, copy searches, the intra blocks' forward
// transform and coefficient code, and the payload's five streams.
#include "media/ix/IxEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
constexpr int kBlock = 8;

// Bits of the tree and of far copies' modes: 32-bit words, each filled from
// its top bit.
struct BitWriter
{
    std::vector<u32> words;
    u32 current = 0;
    int used = 0;

    void Put(u32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            current = (current << 1) | ((value >> i) & 1u);
            if (++used == 32)
            {
                words.push_back(current);
                current = 0;
                used = 0;
            }
        }
    }
    void Flush()
    {
        if (used > 0)
            words.push_back(current << (32 - used));
        current = 0;
        used = 0;
    }
};

void PutLe(std::vector<u8>& out, u32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(u8(value >> (8 * i)));
}

inline int Red(u32 p)
{
    return int((p >> 16) & 0xFF);
}
inline int Green(u32 p)
{
    return int((p >> 8) & 0xFF);
}
inline int Blue(u32 p)
{
    return int(p & 0xFF);
}

inline u32 PixelError(u32 a, u32 b)
{
    const int dr = Red(a) - Red(b), dg = Green(a) - Green(b), db = Blue(a) - Blue(b);
    return u32(dr * dr + dg * dg + db * db);
}

// The source pixel (column a, row b of the source region) that copy mode
// `mode` puts at destination pixel (i, j) of a w x h part.
inline void ModeSource(int mode, int w, int h, int i, int j, int& a, int& b)
{
    switch (mode)
    {
    case 0:
        a = i, b = j;
        break;
    case 1:
        a = w - 1 - i, b = j;
        break;
    case 2:
        a = i, b = h - 1 - j;
        break;
    case 3:
        a = w - 1 - i, b = h - 1 - j;
        break;
    case 4:
        a = h - 1 - j, b = w - 1 - i;
        break;
    case 5:
        a = j, b = w - 1 - i;
        break;
    case 6:
        a = h - 1 - j, b = i;
        break;
    default:
        a = j, b = i;
        break;
    }
}

// The forward transform's cosines, c[u][n] = C(u) / 2 x cos((2n + 1) u pi / 16),
// C(0) = 1 / sqrt 2, so that F = c s c' has the JPEG scaling.
struct Cosines
{
    double c[8][8];
    Cosines()
    {
        const double pi = std::acos(-1.0);
        for (int u = 0; u < 8; ++u)
            for (int n = 0; n < 8; ++n)
                c[u][n] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2.0 * std::cos((2 * n + 1) * u * pi / 16.0);
    }
};

const Cosines& TheCosines()
{
    static const Cosines cosines;
    return cosines;
}

void ForwardTransform(const double (&s)[64], double (&f)[64])
{
    const auto& c = TheCosines().c;
    double t[64];
    for (int y = 0; y < 8; ++y)
        for (int v = 0; v < 8; ++v)
        {
            double sum = 0.0;
            for (int x = 0; x < 8; ++x)
                sum += c[v][x] * s[8 * y + x];
            t[8 * y + v] = sum;
        }
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v)
        {
            double sum = 0.0;
            for (int y = 0; y < 8; ++y)
                sum += c[u][y] * t[8 * y + v];
            f[8 * u + v] = sum;
        }
}

// The decoder's colour output from y = (Y >> 4) + 128, v = Cr >> 4 and
// w = Cb >> 3 (Y, Cr and Cb as the inverse transform leaves them, 16 times
// the samples): R = y + TR(v), G = y - (TR(v) >> 1) - TG(w >> 1),
// B = y + w, each clamped to 0..255.
inline int TR(int v)
{
    return (16 * v + 8) / 10;
}
inline int TG(int v)
{
    return v / 3;
}
inline int Clamp8(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The samples an intra block codes for one pixel, centred on 0 (Y) and in
// sample units (Cr, Cb): the decoder's transform is roughly Y = 0.3 R +
// 0.6 G + 0.1 B, Cr = (R - Y) / 1.6, Cb = (B - Y) / 2, but its tables and
// shifts round, so the nearest whole y, v and w around that answer are
// tried against the decoder's own output and the best is aimed at the
// middle of the range that the decoder's shifts bring to it.
struct ColourTarget
{
    double luma, cb, cr;
};

ColourTarget FitColour(u32 pixel)
{
    const int r = Red(pixel), g = Green(pixel), b = Blue(pixel);
    const double luma = 0.3 * r + 0.6 * g + 0.1 * b;
    const int v0 = int(std::floor((r - luma) / 1.6)), w0 = int(std::floor(b - luma));
    int bestError = 1 << 30, by = 0, bv = 0, bw = 0;
    for (int v = v0 - 1; v <= v0 + 1; ++v)
        for (int w = w0 - 1; w <= w0 + 1; ++w)
        {
            const int tr = TR(v), greenOff = (tr >> 1) + TG(w >> 1);
            const int centre = int(std::lround(double((r - tr) + (g + greenOff) + (b - w)) / 3.0));
            for (int y = centre - 1; y <= centre + 1; ++y)
            {
                const int dr = Clamp8(y + tr) - r, dg = Clamp8(y - greenOff) - g, db = Clamp8(y + w) - b;
                const int e = dr * dr + dg * dg + db * db;
                if (e < bestError)
                    bestError = e, by = y, bv = v, bw = w;
            }
        }
    return {by - 128 + 0.5, (bw + 0.5) / 2.0, bv + 0.5};
}

// The 4-bit codes of the small value sets: S2 = {1, 2, -2, -1}, S4 = 1..8 and -8..-1.
inline bool InS2(int v)
{
    return v == 1 || v == 2 || v == -1 || v == -2;
}
inline u8 S2Code(int v)
{
    return v == 1 ? 0 : v == 2 ? 1 : v == -2 ? 2 : 3;
}
inline bool InS4(int v)
{
    return v != 0 && v >= -8 && v <= 8;
}
inline u8 S4Code(int v)
{
    return u8(v > 0 ? v - 1 : v + 16);
}

// The coefficient code of one block (c in zig-zag order, each in -128..127)
// as nibbles, the shortest the tokens allow. Answers whether the block ends
// by reaching position 64 (no end token), when the decoder reads the next
// nibble ahead.
bool CodeBlock(const int (&c)[64], std::vector<u8>& out)
{
    const u8 dc = u8(i8(c[0]));
    out.push_back(u8(dc >> 4));
    out.push_back(u8(dc & 15));

    // zerosFrom[p]: c[p..63] are all 0.
    bool zerosFrom[65];
    zerosFrom[64] = true;
    for (int p = 63; p >= 0; --p)
        zerosFrom[p] = zerosFrom[p + 1] && c[p] == 0;
    auto zeros = [&](int p, int n)
    {
        for (int i = 0; i < n; ++i)
            if (p + i > 63 || c[p + i] != 0)
                return false;
        return true;
    };
    auto all = [&](int p, int n, bool (*in)(int))
    {
        for (int i = 0; i < n; ++i)
            if (p + i > 63 || !in(c[p + i]))
                return false;
        return true;
    };

    // cost[p]: nibbles from position p to the block's end; choice: token,
    // skip and count of values that reach it.
    struct Choice
    {
        u8 token, skip, count;
    };
    int cost[65];
    Choice choice[65];
    cost[64] = 0;
    for (int p = 63; p >= 1; --p)
    {
        int best = 1 << 20;
        Choice pick{0, 0, 0};
        auto consider = [&](int nibbles, int next, Choice ch)
        {
            if (next <= 64 && nibbles + cost[next] < best)
            {
                best = nibbles + cost[next];
                pick = ch;
            }
        };
        if (zerosFrom[p])
            consider(1, 64, {0, 0, 0});
        if (c[p] == 0 && p + 1 < 64)
            consider(1, p + 1, {14, 1, 0});
        if (zeros(p, 5) && p + 5 < 64)
            consider(1, p + 5, {1, 5, 0});
        for (int s = 1; s <= 3; ++s)
            if (zeros(p, s) && p + s <= 63 && (c[p + s] == 1 || c[p + s] == -1))
                consider(1, p + s + 1, {u8(2 * s + (c[p + s] < 0 ? 1 : 0)), u8(s), 1});
        for (int s = 1; s <= 4; ++s)
        {
            if (!zeros(p, s))
                break;
            for (int n = 2; n <= 5; ++n)
                if (all(p + s, n, InS2))
                    consider(3 + (n >= 3) + (n == 5), p + s + n, {8, u8(s), u8(n)});
            for (int n = 1; n <= 4; ++n)
                if (all(p + s, n, InS4))
                    consider(2 + n, p + s + n, {9, u8(s), u8(n)});
        }
        if (all(p, 2, InS2))
            consider(2, p + 2, {10, 0, 2});
        for (int n = 1; n <= 3; ++n)
            if (all(p, n, InS4))
                consider(1 + n, p + n, {u8(10 + n), 0, u8(n)});
        if (c[p] != 0)
            consider(3, p + 1, {15, 0, 1});
        cost[p] = best;
        choice[p] = pick;
    }

    int p = 1;
    while (p < 64)
    {
        const Choice ch = choice[p];
        out.push_back(ch.token);
        if (ch.token == 0)
            return false;
        const int v = p + ch.skip; // first value's position
        switch (ch.token)
        {
        case 8:
        {
            out.push_back(u8(((ch.skip - 1) << 2) | (ch.count - 2)));
            u8 codes[6] = {};
            for (int i = 0; i < ch.count; ++i)
                codes[i] = S2Code(c[v + i]);
            for (int i = 0; i < ch.count; i += 2)
                out.push_back(u8((codes[i] << 2) | codes[i + 1]));
            break;
        }
        case 9:
            out.push_back(u8(((ch.skip - 1) << 2) | (ch.count - 1)));
            for (int i = 0; i < ch.count; ++i)
                out.push_back(S4Code(c[v + i]));
            break;
        case 10:
            out.push_back(u8((S2Code(c[v]) << 2) | S2Code(c[v + 1])));
            break;
        case 11:
        case 12:
        case 13:
            for (int i = 0; i < ch.count; ++i)
                out.push_back(S4Code(c[v + i]));
            break;
        case 15:
        {
            const u8 b = u8(i8(c[v]));
            out.push_back(u8(b >> 4));
            out.push_back(u8(b & 15));
            break;
        }
        default:
            break; // 1, 2 to 7, 14: the token says it all
        }
        p = v + ch.count;
    }
    return true;
}
} // namespace

struct CIxEncoder::Copy
{
    const u32* base = nullptr; // the source picture
    i64 start = 0;             // its region's first pixel, as an index into it
    int mode = 0;
    u64 error = ~u64(0);
    u16 word = 0;      // far copies
    int index = 0;     // near copies
    IxOffset motion{}; // near copies' displacement
};

struct CIxEncoder::Frame
{
    const u32* picture = nullptr;
    const u32* previous = nullptr;
    u32* out = nullptr;
    int W = 0, H = 0;
    bool key = false;
    // Squared error (over red, green and blue) a copy may leave per pixel.
    u64 allowed = 0;
    BitWriter bits;
    std::vector<u16> words;
    std::vector<u16> indexes;
    std::vector<u8> nibbles;
    bool readAhead = false; // the last intra block ended at position 64
    // Blocks already coded, by the hash of their source pixels.
    std::unordered_map<u64, std::vector<i64>> coded;
    int bx = 0, by = 0; // the block being coded: pixels before it are final

    u64 Allowed(int pixels) const { return allowed * u64(pixels); }

    // The squared error of a copy into the part at (dx0, dy0), w x h; stops
    // counting once past `limit`.
    u64 CopyError(const u32* base, i64 start, int mode, int dx0, int dy0, int w, int h, u64 limit) const
    {
        u64 sum = 0;
        for (int j = 0; j < h; ++j)
        {
            const u32* target = picture + i64(dy0 + j) * W + dx0;
            for (int i = 0; i < w; ++i)
            {
                int a, b;
                ModeSource(mode, w, h, i, j, a, b);
                sum += PixelError(target[i], base[start + i64(b) * W + a]);
            }
            if (sum > limit)
                return sum;
        }
        return sum;
    }
    // Makes a copy from `base` at `start` the best when its error is lower.
    bool Better(Copy& best, const u32* base, i64 start, int mode, int dx0, int dy0, int w, int h) const
    {
        const u64 e = CopyError(base, start, mode, dx0, dy0, w, h, best.error);
        if (e >= best.error)
            return false;
        best.base = base;
        best.start = start;
        best.mode = mode;
        best.error = e;
        return true;
    }
    void ApplyCopy(const u32* base, i64 start, int mode, int dx0, int dy0, int w, int h) const
    {
        u32 part[64];
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
            {
                int a, b;
                ModeSource(mode, w, h, i, j, a, b);
                part[j * w + i] = base[start + i64(b) * W + a];
            }
        for (int j = 0; j < h; ++j)
            std::memcpy(out + i64(dy0 + j) * W + dx0, part + j * w, std::size_t(w) * 4);
    }
    // Whether a region of the picture being built is final before the block
    // at (bx, by): rows above it, and the rows of its block row left of it.
    bool Final(i64 start, int rw, int rh) const
    {
        if (start < 0 || start + i64(rh - 1) * W + rw > i64(W) * H)
            return false;
        for (int b = 0; b < rh; ++b)
            for (int a = 0; a < rw; ++a)
            {
                const i64 at = start + i64(b) * W + a;
                const i64 row = at / W, col = at % W;
                if (!(row < by || (row < by + kBlock && col < bx)))
                    return false;
            }
        return true;
    }
    // The word of a far copy to the region at column sx, row sy for the
    // block at (x, y), whose source row is y - dy + rowBase; false out of reach.
    bool FarWord(int x, int y, int sx, int sy, int rowBase, u16& word) const
    {
        const int dy = y + rowBase - sy;
        int dx = (x + 128 - sx) % W;
        if (dx < 0)
            dx += W;
        if (dy < 0 || dy > 127 || dx > 255)
            return false;
        word = u16((dx << 7) | dy);
        return true;
    }
};

namespace
{
// From the best displacement so far (best.motion), moves to the best of its
// eight neighbours at `step` while one is better, then at half the step,
// down to 1. tryAt(dx, dy) answers whether it made that one the best.
template <typename Copy, typename Try> void Descend(int step, const Copy& best, Try tryAt)
{
    for (; step >= 1 && best.base; step /= 2)
        for (int round = 0; round < 16 && best.error > 0; ++round)
        {
            const IxOffset at = best.motion;
            bool moved = false;
            for (int ny = -1; ny <= 1; ++ny)
                for (int nx = -1; nx <= 1; ++nx)
                    if (nx || ny)
                        moved |= tryAt(at.dx + nx * step, at.dy + ny * step);
            if (!moved)
                break;
        }
}

u64 HashBlock(const u32* pixels, i64 start, int W)
{
    u64 h = 1469598103934665603ull;
    for (int j = 0; j < kBlock; ++j)
        for (int i = 0; i < kBlock; ++i)
        {
            h ^= pixels[start + i64(j) * W + i];
            h *= 1099511628211ull;
        }
    return h;
}
} // namespace

CIxEncoder::CIxEncoder()
{
    m_spiralIndex.assign(64 * 64, 0);
    for (int i = 0; i < kIxSpiralSize; ++i)
    {
        const IxOffset o = IxSpiralOffset(i);
        m_spiralIndex[std::size_t((o.dy + 31) * 64 + o.dx + 31)] = u16(i);
    }
}

bool CIxEncoder::SetSize(int width, int height)
{
    m_width = m_height = 0;
    m_recon.clear();
    if (!m_decoder.SetOutput32(width, height))
        return false;
    m_width = width;
    m_height = height;
    m_recon.assign(std::size_t(width) * std::size_t(height), 0);
    m_motion.assign(std::size_t(width / kBlock) * std::size_t(height / kBlock), IxOffset{0, 0});
    return true;
}

u64 CIxEncoder::IntraBlock(Frame& f, int x, int y, std::vector<u8>& nibbles, bool& readAhead)
{
    double planes[3][64];
    for (int j = 0; j < kBlock; ++j)
        for (int i = 0; i < kBlock; ++i)
        {
            const ColourTarget t = FitColour(f.picture[i64(y + j) * f.W + x + i]);
            planes[0][8 * j + i] = t.luma;
            planes[1][8 * j + i] = t.cb;
            planes[2][8 * j + i] = t.cr;
        }
    nibbles.clear();
    bool full = false;
    for (int plane = 0; plane < 3; ++plane)
    {
        const std::array<i32, 64>& zq = plane == 0 ? m_decoder.Qy() : m_decoder.Qc();
        double coef[64];
        ForwardTransform(planes[plane], coef);
        int c[64];
        for (int i = 0; i < 64; ++i)
        {
            const int k = kIxZigZag[std::size_t(i)];
            // The decoder multiplies a value by its dequantiser, which holds
            // the transform's factor aan / 8192 already.
            const double v = coef[k] * double(kIxAan[std::size_t(k)]) / (8192.0 * double(zq[std::size_t(i)]));
            c[i] = std::clamp(int(std::lround(v)), -128, 127);
        }
        full = CodeBlock(c, nibbles);
    }
    // What the decoder makes of these nibbles, written where the block goes.
    std::vector<u8> bytes((nibbles.size() + 2) / 2, 0);
    for (std::size_t n = 0; n < nibbles.size(); ++n)
        bytes[n / 2] |= u8(nibbles[n] << (4 * (n & 1)));
    m_decoder.StartCoefficients(bytes.data(), bytes.size());
    u32* at = f.out + i64(y) * f.W + x;
    if (!m_decoder.DecodeIntraBlock(at))
        return ~u64(0);
    readAhead = full;
    u64 error = 0;
    for (int j = 0; j < kBlock; ++j)
        for (int i = 0; i < kBlock; ++i)
            error += PixelError(f.picture[i64(y + j) * f.W + x + i], at[i64(j) * f.W + i]);
    return error;
}

bool CIxEncoder::BestFarFromOutput(Frame& f, int x, int y, Copy& best)
{
    const int W = f.W;
    auto tryAt = [&](int sx, int sy)
    {
        if (sx < 0 || sy < 0 || sx + kBlock > W || sy + kBlock > f.H)
            return;
        u16 word;
        if (!f.FarWord(x, y, sx, sy, 0, word))
            return;
        const i64 start = i64(sy) * W + sx;
        if (!f.Final(start, kBlock, kBlock))
            return;
        for (int mode = 0; mode < 8; ++mode)
            if (f.Better(best, f.out, start, mode, x, y, kBlock, kBlock))
                best.word = word;
    };
    // The neighbouring blocks already coded.
    static constexpr int kNear[][2] = {{-1, 0}, {0, -1}, {-1, -1}, {1, -1}, {-2, 0}, {0, -2}};
    for (const auto& n : kNear)
        tryAt(x + kBlock * n[0], y + kBlock * n[1]);
    // Blocks whose source pixels, in one of the modes, are this block's.
    u32 turned[64];
    for (int mode = 0; mode < 8 && best.error > 0; ++mode)
    {
        for (int j = 0; j < kBlock; ++j)
            for (int i = 0; i < kBlock; ++i)
            {
                int a, b;
                ModeSource(mode, kBlock, kBlock, i, j, a, b);
                turned[b * kBlock + a] = f.picture[i64(y + j) * W + x + i];
            }
        const auto found = f.coded.find(HashBlock(turned, 0, kBlock));
        if (found == f.coded.end())
            continue;
        for (const i64 start : found->second)
            tryAt(int(start % W), int(start / W));
    }
    return best.base != nullptr;
}

bool CIxEncoder::BestNear(Frame& f, int x, int y, int px, int py, int w, int h, Copy& best)
{
    const int W = f.W, H = f.H;
    const int dx0 = x + px, dy0 = y + py;
    auto tryOffset = [&](int dx, int dy)
    {
        if (dx < -31 || dx > 32 || dy < -31 || dy > 32)
            return false;
        const int sx = dx0 + dx, sy = dy0 + dy;
        if (sx < 0 || sy < 0 || sx + w > W || sy + h > H)
            return false;
        if (!f.Better(best, f.previous, i64(sy) * W + sx, 0, dx0, dy0, w, h))
            return false;
        best.index = m_spiralIndex[std::size_t((dy + 31) * 64 + dx + 31)];
        best.motion = {dx, dy};
        return true;
    };
    // The displacements of the blocks around, then the spiral's centre, then
    // a coarse grid over its whole reach, then steps from the best so far.
    const int bx = x / kBlock, by = y / kBlock, bw = W / kBlock;
    if (bx > 0)
        tryOffset(m_motion[std::size_t(by * bw + bx - 1)].dx, m_motion[std::size_t(by * bw + bx - 1)].dy);
    if (by > 0)
    {
        tryOffset(m_motion[std::size_t((by - 1) * bw + bx)].dx, m_motion[std::size_t((by - 1) * bw + bx)].dy);
        if (bx + 1 < bw)
            tryOffset(m_motion[std::size_t((by - 1) * bw + bx + 1)].dx,
                      m_motion[std::size_t((by - 1) * bw + bx + 1)].dy);
    }
    // The previous frame's displacement here.
    tryOffset(m_motion[std::size_t(by * bw + bx)].dx, m_motion[std::size_t(by * bw + bx)].dy);
    for (int i = 0; i < 64 && best.error > 0; ++i)
    {
        const IxOffset o = IxSpiralOffset(i);
        tryOffset(o.dx, o.dy);
    }
    for (int dy = -28; dy <= 32 && best.error > 0; dy += 4)
        for (int dx = -28; dx <= 32; dx += 4)
            tryOffset(dx, dy);
    Descend(2, best, tryOffset);
    return best.base != nullptr;
}

bool CIxEncoder::BestFarFromPrevious(Frame& f, int x, int y, Copy& best)
{
    const int W = f.W, H = f.H;
    // best.motion holds the source's column and row offsets from the block.
    auto tryAt = [&](int rx, int ry)
    {
        // Source row y - dy + 64 with dy in 0..127; column by the wrap.
        if (ry < -63 || ry > 64 || rx < -127 || rx > 128)
            return false;
        const int sy = y + ry;
        const int sx = ((x + rx) % W + W) % W;
        if (sy < 0 || sy + kBlock > H || sx + kBlock > W)
            return false;
        u16 word;
        if (!f.FarWord(x, y, sx, sy, 64, word))
            return false;
        if (!f.Better(best, f.previous, i64(sy) * W + sx, 0, x, y, kBlock, kBlock))
            return false;
        best.word = word;
        best.motion = {rx, ry};
        return true;
    };
    for (int ry = -56; ry <= 64 && best.error > 0; ry += 8)
        for (int rx = -120; rx <= 128; rx += 8)
            if (std::abs(rx) > 32 || std::abs(ry) > 32)
                tryAt(rx, ry);
    Descend(4, best, tryAt);
    return best.base != nullptr;
}

void CIxEncoder::EncodeKeyBlock(Frame& f, int x, int y)
{
    const u64 allowed = f.Allowed(64);
    Copy far;
    const bool haveFar = BestFarFromOutput(f, x, y, far);
    auto takeFar = [&]
    {
        // 111 aa + word: the mode's low bit is the word's bit 15.
        f.bits.Put(0b111, 3);
        f.bits.Put(u32(far.mode >> 1), 2);
        f.words.push_back(u16(far.word | ((far.mode & 1) << 15)));
        f.ApplyCopy(far.base, far.start, far.mode, x, y, kBlock, kBlock);
    };
    if (haveFar && far.error <= allowed)
        return takeFar();
    std::vector<u8> nibbles;
    bool readAhead = false;
    const u64 intra = IntraBlock(f, x, y, nibbles, readAhead);
    // A copy costs a few bits where the intra block costs scores: it wins
    // unless clearly worse.
    if (haveFar && far.error <= intra + allowed / 2)
        return takeFar();
    f.bits.Put(0b110, 3);
    f.nibbles.insert(f.nibbles.end(), nibbles.begin(), nibbles.end());
    f.readAhead = readAhead;
}

void CIxEncoder::EncodeInterBlock(Frame& f, int x, int y)
{
    const int W = f.W;
    const u64 allowed = f.Allowed(64);
    IxOffset& motion = m_motion[std::size_t((y / kBlock) * (W / kBlock) + x / kBlock)];
    const i64 here = i64(y) * W + x;

    // The whole error (not cut short at the limit): the other choices are
    // measured against it.
    const u64 unchanged = f.CopyError(f.previous, here, 0, x, y, kBlock, kBlock, ~u64(0));
    if (unchanged <= allowed)
    {
        f.bits.Put(0b110, 3);
        f.ApplyCopy(f.previous, here, 0, x, y, kBlock, kBlock);
        motion = {0, 0};
        return;
    }

    // The best copy of the whole block: near, then far from either picture.
    Copy near;
    near.error = unchanged + 1;
    const bool haveNear = BestNear(f, x, y, 0, 0, kBlock, kBlock, near);
    Copy far;
    far.error = haveNear ? near.error : unchanged + 1;
    bool farFromOutput = false;
    if (far.error > allowed)
    {
        BestFarFromPrevious(f, x, y, far);
        Copy fromOutput;
        fromOutput.error = far.error;
        if (BestFarFromOutput(f, x, y, fromOutput))
        {
            far = fromOutput;
            farFromOutput = true;
        }
    }
    enum class Kind
    {
        Unchanged,
        Near,
        Far
    };
    Kind kind = Kind::Unchanged;
    u64 error = unchanged;
    if (haveNear && near.error < error)
        kind = Kind::Near, error = near.error;
    if (far.base && far.error < error)
        kind = Kind::Far, error = far.error;

    auto take = [&](Kind k)
    {
        switch (k)
        {
        case Kind::Unchanged:
            f.bits.Put(0b110, 3);
            f.ApplyCopy(f.previous, here, 0, x, y, kBlock, kBlock);
            motion = {0, 0};
            break;
        case Kind::Near:
            f.bits.Put(0b00, 2);
            f.indexes.push_back(u16(near.index));
            f.ApplyCopy(near.base, near.start, 0, x, y, kBlock, kBlock);
            motion = near.motion;
            break;
        case Kind::Far:
            // 010 mmm + word: bit 15 picks the picture being built.
            f.bits.Put(0b010, 3);
            f.bits.Put(u32(far.mode), 3);
            f.words.push_back(u16(far.word | (farFromOutput ? 0x8000 : 0)));
            f.ApplyCopy(far.base, far.start, far.mode, x, y, kBlock, kBlock);
            break;
        }
    };
    if (error <= allowed)
        return take(kind);

    // Four quarters, each unchanged or a near copy.
    {
        const u64 quarterAllowed = f.Allowed(16);
        Copy parts[4];
        bool same[4];
        bool ok = true;
        for (int q = 0; q < 4 && ok; ++q)
        {
            const int px = 4 * (q & 1), py = 4 * (q >> 1);
            const i64 at = i64(y + py) * W + x + px;
            const u64 e = f.CopyError(f.previous, at, 0, x + px, y + py, 4, 4, quarterAllowed);
            same[q] = e <= quarterAllowed;
            if (same[q])
                continue;
            parts[q].error = quarterAllowed + 1;
            ok = BestNear(f, x, y, px, py, 4, 4, parts[q]) && parts[q].error <= quarterAllowed;
        }
        if (ok)
        {
            f.bits.Put(0b1110, 4);
            for (int q = 0; q < 4; ++q)
            {
                const int px = 4 * (q & 1), py = 4 * (q >> 1);
                if (same[q])
                {
                    f.bits.Put(0b100, 3);
                    f.ApplyCopy(f.previous, i64(y + py) * W + x + px, 0, x + px, y + py, 4, 4);
                }
                else
                {
                    f.bits.Put(0b00, 2);
                    f.indexes.push_back(u16(parts[q].index));
                    f.ApplyCopy(f.previous, parts[q].start, 0, x + px, y + py, 4, 4);
                }
            }
            motion = {0, 0};
            return;
        }
    }

    std::vector<u8> nibbles;
    bool readAhead = false;
    const u64 intra = IntraBlock(f, x, y, nibbles, readAhead);
    if (error <= intra + allowed / 2)
        return take(kind);
    f.bits.Put(0b011, 3);
    f.nibbles.insert(f.nibbles.end(), nibbles.begin(), nibbles.end());
    f.readAhead = readAhead;
    motion = {0, 0};
}

bool CIxEncoder::EncodeFrame(const u32* picture, const u32* previous, int quality, bool key,
                             std::vector<u8>& payload)
{
    payload.clear();
    if (m_width == 0 || !picture || (!key && !previous))
        return false;
    quality = std::clamp(quality, 1, 100);
    m_decoder.SetQuality(quality);

    // A frame is rebuilt in a picture of its own, so that `previous` may be
    // the last Reconstruction().
    std::vector<u32> out(m_recon.size(), 0);
    Frame f;
    f.picture = picture;
    f.previous = previous;
    f.out = out.data();
    f.W = m_width;
    f.H = m_height;
    f.key = key;
    // The error per channel a copy may leave: 1 at quality 100, 3.5 at 75,
    // about 11 at 1.
    const double tolerance = 1.0 + double(100 - quality) / 10.0;
    f.allowed = u64(3.0 * tolerance * tolerance);

    for (int y = 0; y < m_height; y += kBlock)
        for (int x = 0; x < m_width; x += kBlock)
        {
            f.bx = x;
            f.by = y;
            if (key)
                EncodeKeyBlock(f, x, y);
            else
                EncodeInterBlock(f, x, y);
            const i64 at = i64(y) * m_width + x;
            std::vector<i64>& same = f.coded[HashBlock(picture, at, m_width)];
            if (same.size() == 4)
                same.erase(same.begin());
            same.push_back(at);
        }
    f.bits.Flush();

    // The decoder reads one nibble ahead of a block that ends at its last
    // position; the byte's other half pads an odd count.
    if (f.readAhead)
        f.nibbles.push_back(0);
    if (f.nibbles.size() & 1)
        f.nibbles.push_back(0);

    const u32 bitOffset = kIxHeaderSize;
    const u32 wordOffset = bitOffset + u32(f.bits.words.size()) * 4;
    const u32 indexOffset = wordOffset + u32(f.words.size()) * 2;
    const u32 coefOffset = indexOffset + u32((f.indexes.size() + 1) / 2) * 3;
    const u32 endOffset = coefOffset + u32(f.nibbles.size() / 2);
    payload.reserve(endOffset);
    PutLe(payload, u32(key ? -quality : quality), 4);
    PutLe(payload, bitOffset, 4);
    PutLe(payload, wordOffset, 4);
    PutLe(payload, indexOffset, 4);
    PutLe(payload, coefOffset, 4);
    PutLe(payload, endOffset, 4);
    for (const u32 w : f.bits.words)
        PutLe(payload, w, 4);
    for (const u16 w : f.words)
        PutLe(payload, w, 2);
    for (std::size_t i = 0; i < f.indexes.size(); i += 2)
    {
        const u32 second = i + 1 < f.indexes.size() ? f.indexes[i + 1] : 0;
        PutLe(payload, u32(f.indexes[i]) | (second << 12), 3);
    }
    for (std::size_t n = 0; n < f.nibbles.size(); n += 2)
        payload.push_back(u8(f.nibbles[n] | (f.nibbles[n + 1] << 4)));
    m_recon.swap(out);
    return true;
}

std::vector<u8> IxEncodeFrame(const IxPicture& picture, const IxPicture* previous, int quality, bool key)
{
    std::vector<u8> payload;
    if (previous && (previous->width != picture.width || previous->height != picture.height))
        return payload;
    CIxEncoder encoder;
    if (encoder.SetSize(picture.width, picture.height))
        encoder.EncodeFrame(picture.pixels, previous ? previous->pixels : nullptr, quality, key, payload);
    return payload;
}
