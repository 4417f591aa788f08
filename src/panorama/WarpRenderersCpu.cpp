// The warp renderers of the processor classes, in portable C++ with the
// arithmetic of their instruction sets:
// - x87 (P5): the texel index steps by its integer part and by the carries
//   of the 8-bit fractions of U and V;
// - packed (MMX, PII, PIV): U and V doubled and cut to 16-bit lanes of 10
//   integer and 6 fraction bits, stepped by 16-bit additions, so coordinates
//   wrap every 1024 texels; a span of at most 32 pixels is one end piece, and
//   a longer one whose length is a multiple of 32 ends with a piece of 32;
//   bilinear weights have 6 bits;
// - 3DNow! (K6, K7): single-precision pairs, the 14-bit reciprocal without
//   refinement, the lanes of the packed family with the lane shift fixed at 6.
#include "panorama/WarpRendererCommon.h"

using namespace WarpDetail;

void WarpSetupX87()
{
    SetupPolygon<double, false, SortRule::TruncatedRows>();
}
void WarpScanX87()
{
    ScanTriangle<double, true, false>();
}
void WarpScanX87Region()
{
    ScanTriangle<double, true, true>();
}
void WarpSetupCmov()
{
    SetupPolygon<double, false, SortRule::MinMax>();
}
void WarpScanCmov()
{
    ScanTriangle<double, true, false>();
}
void WarpScanCmovRegion()
{
    ScanTriangle<double, true, true>();
}
void WarpSetup3DNow()
{
    SetupPolygon<float, true, SortRule::Float>();
}
void WarpScan3DNow()
{
    ScanTriangle<float, true, false>();
}
void WarpScan3DNowRegion()
{
    ScanTriangle<float, true, true>();
}

namespace
{
// Blocks and end piece of the x87 and packed spans.
struct PackedSplit
{
    explicit PackedSplit(i32 n)
    {
        if (n <= 32)
        {
            blocks = 0;
            rest = n;
            return;
        }
        blocks = n >> 5;
        rest = n & 31;
        if (!rest)
        {
            --blocks;
            rest = 32;
        }
    }
    i32 blocks;
    i32 rest;
};

// Keeps the samples start + k x step (k < count) of one block or end piece
// on the face, between lo and hi: a start outside is moved in, and a step
// that would carry the last sample out ends it at the limit instead. Blocks
// that stay on the face keep their values. The face drawing holds its
// coordinates only 1/512 inside the face, which on small faces or at a
// minified edge is less than the extrapolation to a span's end; without this
// a pixel could read outside the face.
inline void KeepSamples(i64& start, i64& step, i32 count, i64 lo, i64 hi)
{
    start = std::clamp(start, lo, hi);
    if (count <= 1)
        return;
    const i64 last = start + step * (count - 1);
    if (last > hi)
        step = (hi - start) / (count - 1);
    else if (last < lo)
        step = -((start - lo) / (count - 1));
}

// The limits of one span family in its coordinate units (`unit` per texel):
// from half a texel in to a quarter texel before the face's end, wide enough
// for the downward drift of the steps. An axis of 1024 texels or more is left
// to the packed lanes, which wrap inside it.
struct FaceLimits
{
    FaceLimits(i64 unit, bool wrapsAt1024)
    {
        const RasterStateRecord& s = RasterState;
        const i64 columns = i64(s.textureLastColumn) + 1;
        const i64 rows = s.texturePitch != 0 ? i64(s.textureLastRow[0] / s.texturePitch) + 1 : 1;
        keepU = !wrapsAt1024 || columns < 1024;
        keepV = !wrapsAt1024 || rows < 1024;
        lo = unit / 2;
        hiU = columns * unit - unit / 4;
        hiV = rows * unit - unit / 4;
    }
    bool keepU, keepV;
    i64 lo, hiU, hiV;
};

// ---- x87 -----------------------------------------------------------------

// From (u, v) with the steps (dU, dV): the texel index and the fractions.
void P5Pixels(u8*& p, const u8* texels, const FaceLimits& keep, i32 u, i32 v, i32 count, i32 dU, i32 dV,
              i32 bits, i32 pitch)
{
    i64 u64 = u, v64 = v, du = dU, dv = dV;
    KeepSamples(u64, du, count, keep.lo, keep.hiU);
    KeepSamples(v64, dv, count, keep.lo, keep.hiV);
    u = i32(u64);
    v = i32(v64);
    dU = i32(du);
    dV = i32(dv);
    const u32 mask = (1u << bits) - 1;
    std::ptrdiff_t index = std::ptrdiff_t(v >> bits) * pitch + (u >> bits);
    u32 fu = u32(u) & mask, fv = u32(v) & mask;
    const std::ptrdiff_t step = std::ptrdiff_t(dU >> bits) + std::ptrdiff_t(dV >> bits) * pitch;
    const std::ptrdiff_t steps[2] = {step, step + pitch}; // chosen by the carry of V
    const u32 stepU = u32(dU) & mask, stepV = u32(dV) & mask;
    for (i32 k = 0; k < count; ++k)
    {
        Store16(p, Load16(texels + index * 2));
        p += 2;
        fu += stepU;
        fv += stepV;
        const u32 carryU = fu >> bits, carryV = fv >> bits;
        fu &= mask;
        fv &= mask;
        index += steps[carryV] + std::ptrdiff_t(carryU);
    }
}
} // namespace

void warpP5()
{
    const RasterStateRecord& s = RasterState;
    const i32 bits = s.texelFractionBits, pitch = s.texturePitch;
    const SpanStart start = StartOfSpan();
    const PackedSplit split(start.count);
    float w = float(start.w), u = float(start.u), v = float(start.v);
    i32 U = Trunc(double(u) * (1.0 / double(w)));
    i32 V = Trunc(double(v) * (1.0 / double(w)));
    u8* p = s.targetLine + std::ptrdiff_t(start.first) * 2;
    const FaceLimits keep(i64(1) << bits, false);
    // The next block's division is started before this block is drawn; the
    // order changes no value.
    for (i32 block = 0; block < split.blocks; ++block)
    {
        w = float(double(w) + double(s.dwdx32));
        u = float(double(u) + double(s.dudx32));
        v = float(double(v) + double(s.dvdx32));
        const i32 nextU = Trunc(double(u) / double(w)), nextV = Trunc(double(v) / double(w));
        P5Pixels(p, s.textureData, keep, U, V, 32, Sub(nextU, U) >> 5, Sub(nextV, V) >> 5, bits, pitch);
        U = nextU;
        V = nextV;
    }
    // The end piece steps by the unrounded end values times 1/r.
    const double r = CountOf(split.rest), inverse = InverseOf(split.rest);
    const double endW = r * double(s.dwdx) + double(w);
    const double endU = (r * double(s.dudx) + double(u)) / endW;
    const double endV = (r * double(s.dvdx) + double(v)) / endW;
    P5Pixels(p, s.textureData, keep, U, V, split.rest, Trunc((endU - double(U)) * inverse),
             Trunc((endV - double(V)) * inverse), bits, pitch);
}

namespace
{
// ---- packed lanes ----------------------------------------------------------

// A coordinate pair in 16-bit lanes: the upper halves of U and V doubled.
struct Lanes
{
    u16 u;
    u16 v;
};

inline u16 LaneOf(i32 doubled)
{
    return u16(u32(doubled) >> 16);
}

struct LaneTexels
{
    explicit LaneTexels(u32 shift_)
    {
        const RasterStateRecord& s = RasterState;
        data = s.textureData;
        pitch = s.texturePitch;
        shift = shift_;
        lastColumn = s.textureLastColumn;
        lastRow = s.textureLastRow[1];
    }
    // One multiply-add of the lanes with the texel address word.
    std::ptrdiff_t Index(Lanes c) const
    {
        return std::ptrdiff_t(c.u >> shift) + std::ptrdiff_t(c.v >> shift) * pitch;
    }

    const u8* data;
    i32 pitch;
    u32 shift;
    i32 lastColumn;
    i32 lastRow; // offset of the last row, in texels
};

struct LaneCopy16 : LaneTexels
{
    using LaneTexels::LaneTexels;
    static constexpr i32 kBytes = 2;
    void operator()(u8* p, Lanes c) const { Store16(p, Load16(data + Index(c) * 2)); }
};
struct LaneCopy32 : LaneTexels
{
    using LaneTexels::LaneTexels;
    static constexpr i32 kBytes = 4;
    void operator()(u8* p, Lanes c) const { Store32(p, Load32(data + Index(c) * 4)); }
};
struct LaneCopy24 : LaneTexels
{
    using LaneTexels::LaneTexels;
    static constexpr i32 kBytes = 3;
    // A 16-bit word and a byte.
    void operator()(u8* p, Lanes c) const
    {
        const u32 t = Load32(data + Index(c) * 4);
        Store16(p, t);
        p[2] = u8(t >> 16);
    }
};

// The four texels of a lane pair with 6-bit weights (sum 4096); the right
// neighbour stays on the last column, the lower one on the last row.
template <i32 texelBytes> struct LaneNeighbours
{
    LaneNeighbours(const LaneTexels& face, Lanes c)
    {
        const i32 x = c.u >> face.shift, y = c.v >> face.shift;
        const i32 fx = c.u & 0x3F, fy = c.v & 0x3F;
        const std::ptrdiff_t row = std::ptrdiff_t(y) * face.pitch;
        const std::ptrdiff_t below = std::min<std::ptrdiff_t>(row + face.pitch, face.lastRow);
        const i32 x1 = std::min(x + 1, face.lastColumn);
        t[0] = face.data + (row + x) * texelBytes;
        t[1] = face.data + (row + x1) * texelBytes;
        t[2] = face.data + (below + x) * texelBytes;
        t[3] = face.data + (below + x1) * texelBytes;
        w[0] = u32((64 - fx) * (64 - fy));
        w[1] = u32(fx * (64 - fy));
        w[2] = u32((64 - fx) * fy);
        w[3] = u32(fx * fy);
    }
    const u8* t[4];
    u32 w[4];
};

struct LaneBilinear16 : LaneTexels
{
    explicit LaneBilinear16(u32 shift_) : LaneTexels(shift_)
    {
        const RasterStateRecord& s = RasterState;
        blue = s.blueMask & 0xFFFF;
        green = s.greenMask & 0xFFFF;
        redShift = s.redShift;
    }
    static constexpr i32 kBytes = 2;
    // Channels apart by the target's masks and red shift: 5-5-5 and 5-6-5.
    void operator()(u8* p, Lanes c) const
    {
        const LaneNeighbours<2> n(*this, c);
        u32 r = 0, g = 0, b = 0;
        for (int k = 0; k < 4; ++k)
        {
            const u32 t = Load16(n.t[k]);
            b += n.w[k] * (t & blue);
            g += n.w[k] * (t & green);
            r += n.w[k] * (t >> redShift);
        }
        Store16(p, ((b >> 12) & blue) | ((g >> 12) & green) | ((r >> 12) << redShift));
    }
    u32 blue, green, redShift;
};

template <i32 targetBytes> struct LaneBilinearBytes : LaneTexels
{
    using LaneTexels::LaneTexels;
    static constexpr i32 kBytes = targetBytes;
    void operator()(u8* p, Lanes c) const
    {
        const LaneNeighbours<4> n(*this, c);
        for (int k = 0; k < 3; ++k)
            p[k] =
                u8((n.w[0] * n.t[0][k] + n.w[1] * n.t[1][k] + n.w[2] * n.t[2][k] + n.w[3] * n.t[3][k]) >> 12);
        if constexpr (targetBytes == 4)
            p[3] = 0;
    }
};

inline i32 Doubled(i32 c)
{
    return i32(u32(c) << 1);
}

// Draws count pixels from (u, v) with the doubled per-pixel steps.
template <typename Pixel>
inline void LanePixels(const Pixel& pixel, const FaceLimits& keep, u8*& p, i32 u, i32 v, i32 stepU, i32 stepV,
                       i32 count)
{
    i32 u2 = Doubled(u), v2 = Doubled(v);
    if (keep.keepU)
    {
        i64 start = 2 * i64(u), step = stepU;
        KeepSamples(start, step, count, keep.lo, keep.hiU);
        u2 = i32(u32(start));
        stepU = i32(step);
    }
    if (keep.keepV)
    {
        i64 start = 2 * i64(v), step = stepV;
        KeepSamples(start, step, count, keep.lo, keep.hiV);
        v2 = i32(u32(start));
        stepV = i32(step);
    }
    Lanes c{LaneOf(u2), LaneOf(v2)};
    const u16 du = LaneOf(stepU), dv = LaneOf(stepV);
    for (i32 k = 0; k < count; ++k)
    {
        pixel(p, c);
        p += Pixel::kBytes;
        c.u = u16(c.u + du);
        c.v = u16(c.v + dv);
    }
}

template <typename Pixel> void SpanPacked()
{
    const RasterStateRecord& s = RasterState;
    const Pixel pixel(s.laneShift[0]);
    const FaceLimits keep(i64(1) << 22, true); // doubled coordinates, 2^22 a texel
    const SpanStart start = StartOfSpan();
    const PackedSplit split(start.count);
    float w = float(start.w), u = float(start.u), v = float(start.v);
    i32 U = Trunc(double(u) * (1.0 / double(w)));
    i32 V = Trunc(double(v) * (1.0 / double(w)));
    u8* p = s.targetLine + std::ptrdiff_t(start.first) * Pixel::kBytes;
    for (i32 block = 0; block < split.blocks; ++block)
    {
        w = float(double(w) + double(s.dwdx32));
        u = float(double(u) + double(s.dudx32));
        v = float(double(v) + double(s.dvdx32));
        const i32 nextU = Trunc(double(u) / double(w)), nextV = Trunc(double(v) / double(w));
        LanePixels(pixel, keep, p, U, V, Sub(Doubled(nextU), Doubled(U)) >> 5,
                   Sub(Doubled(nextV), Doubled(V)) >> 5, 32);
        U = nextU;
        V = nextV;
    }
    const double r = CountOf(split.rest), inverse = InverseOf(split.rest);
    const double f = 1.0 / (r * double(s.dwdx) + double(w));
    const i32 endU = Trunc((r * double(s.dudx) + double(u)) * f);
    const i32 endV = Trunc((r * double(s.dvdx) + double(v)) * f);
    LanePixels(pixel, keep, p, U, V, Trunc(double(Sub(Doubled(endU), Doubled(U))) * inverse),
               Trunc(double(Sub(Doubled(endV), Doubled(V))) * inverse), split.rest);
}

// ---- 3DNow! ----------------------------------------------------------------

template <typename Pixel> void Span3DNow()
{
    const RasterStateRecord& s = RasterState;
    const Pixel pixel(6);
    const FaceLimits keep(i64(1) << 22, true);
    const WarpEdge& l = *s.currentLeft;
    const i32 first = s.spanFirstX, n = s.spanEndX - s.spanFirstX;
    const float d = float(first + 1) - l.x;
    float w = l.w + d * s.dwdx;
    float u = l.u + d * s.dudx, v = l.v + d * s.dvdx;
    float rcp = Reciprocal14(w);
    i32 U = Trunc(u * rcp), V = Trunc(v * rcp);
    u8* p = s.targetLine + std::ptrdiff_t(first) * Pixel::kBytes;
    for (i32 block = n >> 5; block > 0; --block)
    {
        // Each block's end just before the block.
        w += s.dwdx32;
        u += s.dudx32;
        v += s.dvdx32;
        rcp = Reciprocal14(w);
        const i32 nextU = Trunc(u * rcp), nextV = Trunc(v * rcp);
        LanePixels(pixel, keep, p, U, V, Sub(Doubled(nextU), Doubled(U)) >> 5,
                   Sub(Doubled(nextV), Doubled(V)) >> 5, 32);
        U = nextU;
        V = nextV;
    }
    const i32 r = n & 31;
    if (!r)
        return;
    const float count = CountOf(r), inverse = InverseOf(r);
    rcp = Reciprocal14(w + count * s.dwdx);
    const i32 endU = Trunc((u + count * s.dudx) * rcp), endV = Trunc((v + count * s.dvdx) * rcp);
    LanePixels(pixel, keep, p, U, V, Trunc(float(Sub(Doubled(endU), Doubled(U))) * inverse),
               Trunc(float(Sub(Doubled(endV), Doubled(V))) * inverse), r);
}

// ---- depth -----------------------------------------------------------------

struct DepthWrite32
{
    static constexpr i32 kBytes = 4;
    static const float* Plane() { return RasterState.depthPlane32; }
    static void Write(u8* p, u32 t, i32 d) { Store32(p, u32(i32(t) >> 16) * u32(d)); }
};
struct DepthWrite16
{
    static constexpr i32 kBytes = 2;
    static const float* Plane() { return RasterState.depthPlane16; }
    static void Write(u8* p, u32 t, i32 d)
    {
        Store16(p, u32((u64(t >> 16) * u32(d)) >> 16) + u32(RasterState.depthOffset16));
    }
};
// The z-buffer texel as it stands, no depth plane.
struct DepthCopy32
{
    static constexpr i32 kBytes = 4;
    static const float* Plane() { return RasterState.depthPlane32; }
    static void Write(u8* p, u32 t, i32) { Store32(p, t); }
};

// Packed depth spans: the z-buffer addressed through lanes with its own lane
// shift, the depth stepped by blocks of 32 and an end piece. wide: the
// 128-bit integer form of the 16-bit span (same values).
template <typename Depth, bool wide> void SpanPackedDepth()
{
    const RasterStateRecord& s = RasterState;
    const u8* z = s.zbufferData;
    const i32 pitch = s.zbufferPitch;
    const u32 shift = s.zbufferLaneShift;
    const float* plane = Depth::Plane();
    const auto depthAt = [&](double uf, double vf)
    { return Trunc(1.0 / (double(plane[0]) * vf + double(plane[1]) * uf + double(plane[2]))); };
    const SpanStart start = StartOfSpan();
    const PackedSplit split(start.count);
    float w = float(start.w), u = float(start.u), v = float(start.v);
    double uf = double(u) * (1.0 / double(w)), vf = double(v) * (1.0 / double(w));
    i32 U = Trunc(uf), V = Trunc(vf), D = depthAt(uf, vf);
    u8* p = s.depthLine + std::ptrdiff_t(start.first) * Depth::kBytes;
    const auto pixels = [&](i32 stepU, i32 stepV, i32 stepD, i32 count)
    {
        Lanes c{LaneOf(Doubled(U)), LaneOf(Doubled(V))};
        const u16 du = LaneOf(stepU), dv = LaneOf(stepV);
        i32 depth = D;
        for (i32 k = 0; k < count; ++k)
        {
            const std::ptrdiff_t index = std::ptrdiff_t(c.u >> shift) + std::ptrdiff_t(c.v >> shift) * pitch;
            Depth::Write(p, Load32(z + index * 4), depth);
            p += Depth::kBytes;
            c.u = u16(c.u + du);
            c.v = u16(c.v + dv);
            depth = Add(depth, stepD);
        }
    };
    static_assert(!wide || Depth::kBytes == 2, "the 128-bit form is the 16-bit span");
    for (i32 block = 0; block < split.blocks; ++block)
    {
        w = float(double(w) + double(s.dwdx32));
        u = float(double(u) + double(s.dudx32));
        v = float(double(v) + double(s.dvdx32));
        uf = double(u) / double(w);
        vf = double(v) / double(w);
        const i32 nextU = Trunc(uf), nextV = Trunc(vf), nextD = depthAt(uf, vf);
        pixels(Sub(Doubled(nextU), Doubled(U)) >> 5, Sub(Doubled(nextV), Doubled(V)) >> 5, Sub(nextD, D) >> 5,
               32);
        U = nextU;
        V = nextV;
        D = nextD;
    }
    const double r = CountOf(split.rest), inverse = InverseOf(split.rest);
    const double f = 1.0 / (r * double(s.dwdx) + double(w));
    uf = (r * double(s.dudx) + double(u)) * f;
    vf = (r * double(s.dvdx) + double(v)) * f;
    const i32 endU = Trunc(uf), endV = Trunc(vf), endD = depthAt(uf, vf);
    pixels(Trunc(double(Sub(Doubled(endU), Doubled(U))) * inverse),
           Trunc(double(Sub(Doubled(endV), Doubled(V))) * inverse), Trunc(double(Sub(endD, D)) * inverse),
           split.rest);
}

// 3DNow! depth spans: the C depth span in single precision with the 14-bit
// reciprocals, the z-buffer addressed with its fraction bits.
template <typename Depth> void Span3DNowDepth()
{
    const RasterStateRecord& s = RasterState;
    const u8* z = s.zbufferData;
    const i32 pitch = s.zbufferPitch, bits = s.zbufferFractionBits;
    const float* plane = Depth::Plane();
    const auto depthAt = [&](float uf, float vf)
    { return Trunc(Reciprocal14(plane[0] * vf + plane[1] * uf + plane[2])); };
    const auto texel = [&](i32 cu, i32 cv)
    { return Load32(z + (std::ptrdiff_t(cv >> bits) * pitch + (cu >> bits)) * 4); };
    const WarpEdge& l = *s.currentLeft;
    const i32 first = s.spanFirstX, n = s.spanEndX - s.spanFirstX;
    const float d = float(first + 1) - l.x;
    float w = l.w + d * s.dwdx, u = l.u + d * s.dudx, v = l.v + d * s.dvdx;
    float rcp = Reciprocal14(w);
    float uf = u * rcp, vf = v * rcp;
    i32 U = Trunc(uf), V = Trunc(vf), D = depthAt(uf, vf);
    u8* p = s.depthLine + std::ptrdiff_t(first) * Depth::kBytes;
    const auto pixels = [&](i32 dU, i32 dV, i32 dD, i32 count)
    {
        for (i32 k = 0; k < count; ++k)
        {
            Depth::Write(p, texel(U, V), D);
            p += Depth::kBytes;
            U = Add(U, dU);
            V = Add(V, dV);
            D = Add(D, dD);
        }
    };
    for (i32 block = n >> 5; block > 0; --block)
    {
        w += s.dwdx32;
        u += s.dudx32;
        v += s.dvdx32;
        rcp = Reciprocal14(w);
        uf = u * rcp;
        vf = v * rcp;
        const i32 nextU = Trunc(uf), nextV = Trunc(vf), nextD = depthAt(uf, vf);
        pixels(Sub(nextU, U) >> 5, Sub(nextV, V) >> 5, Sub(nextD, D) >> 5, 32);
        U = nextU;
        V = nextV;
        D = nextD;
    }
    const i32 r = n & 31;
    if (!r)
        return;
    const float count = CountOf(r), inverse = InverseOf(r);
    rcp = Reciprocal14(w + count * s.dwdx);
    uf = (u + count * s.dudx) * rcp;
    vf = (v + count * s.dvdx) * rcp;
    const i32 endU = Trunc(uf), endV = Trunc(vf), endD = depthAt(uf, vf);
    pixels(Trunc(float(Sub(endU, U)) * inverse), Trunc(float(Sub(endV, V)) * inverse),
           Trunc(float(Sub(endD, D)) * inverse), r);
}
} // namespace

void warpMMX()
{
    SpanPacked<LaneCopy16>();
}
void WarpSpanMmx16Bilinear()
{
    SpanPacked<LaneBilinear16>();
}
void WarpSpanMmx24()
{
    SpanPacked<LaneCopy24>();
}
void WarpSpanMmx32()
{
    SpanPacked<LaneCopy32>();
}
void WarpSpanMmx24Bilinear()
{
    SpanPacked<LaneBilinearBytes<3>>();
}
void WarpSpanMmx32Bilinear()
{
    SpanPacked<LaneBilinearBytes<4>>();
}
void WarpSpan3DNow16()
{
    Span3DNow<LaneCopy16>();
}
void WarpSpan3DNow24()
{
    Span3DNow<LaneCopy24>();
}
void WarpSpan3DNow32()
{
    Span3DNow<LaneCopy32>();
}
void WarpSpanMmxDepth16()
{
    SpanPackedDepth<DepthWrite16, false>();
}
void WarpSpanMmxDepth32()
{
    SpanPackedDepth<DepthWrite32, false>();
}
void WarpSpanMmxDepth32Alt()
{
    SpanPackedDepth<DepthCopy32, false>();
}
void WarpSpanSse2Depth16()
{
    SpanPackedDepth<DepthWrite16, true>();
}
void WarpSpan3DNowDepth16()
{
    Span3DNowDepth<DepthWrite16>();
}
void WarpSpan3DNowDepth32()
{
    Span3DNowDepth<DepthWrite32>();
}
