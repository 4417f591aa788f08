// The warp renderers written for any processor, the reference of every
// family: exact divisions once per 32 pixels, texel coordinates stepped as
// integers with the fraction bits that the texture binding chose.
#include "panorama/WarpRendererCommon.h"

using namespace WarpDetail;

void WarpEdgeSetupC(const CRasterVertex& a, const CRasterVertex& b, WarpEdge& out, bool xOnly)
{
    EdgeSetup<double, false>(a, b, out, xOnly);
}

void WarpPolygonSetupC()
{
    SetupPolygon<double, false, SortRule::Float>();
}

void WarpTriangleScanC()
{
    ScanTriangle<double, false, false>();
}

namespace
{
// The face texture as the C spans address it. Coordinates are kept inside
// the face: with the 2^21 scales of the packed classes a face wider than
// 1024 texels overflows 32 bits, and no read may leave the face.
struct FaceTexels
{
    FaceTexels()
    {
        const RasterStateRecord& s = RasterState;
        data = s.textureData;
        pitch = s.texturePitch;
        bits = s.texelFractionBits;
        lastColumn = s.textureLastColumn;
        lastRow = pitch != 0 ? s.textureLastRow[0] / pitch : 0;
    }

    i32 Column(i32 u) const { return std::clamp(u >> bits, 0, lastColumn); }
    i32 Row(i32 v) const { return std::clamp(v >> bits, 0, lastRow); }
    // The 8-bit fraction of a coordinate.
    i32 Fraction(i32 c) const { return bits >= 8 ? (c >> (bits - 8)) & 255 : (c << (8 - bits)) & 255; }
    std::ptrdiff_t Index(i32 x, i32 y) const { return std::ptrdiff_t(y) * pitch + x; }

    const u8* data;
    i32 pitch;
    i32 bits;
    i32 lastColumn;
    i32 lastRow;
};

struct Copy16 : FaceTexels
{
    static constexpr i32 kBytes = 2;
    void operator()(u8* p, i32 u, i32 v) const { Store16(p, Load16(data + Index(Column(u), Row(v)) * 2)); }
};

struct Copy32 : FaceTexels
{
    static constexpr i32 kBytes = 4;
    void operator()(u8* p, i32 u, i32 v) const { Store32(p, Load32(data + Index(Column(u), Row(v)) * 4)); }
};

struct Copy24 : FaceTexels
{
    static constexpr i32 kBytes = 3;
    void operator()(u8* p, i32 u, i32 v) const { Store24(p, Load32(data + Index(Column(u), Row(v)) * 4)); }
};

// The four texels around (u, v), the right and lower ones kept on the face's
// last column and row, and their 8-bit weights (sum 65536).
template <i32 texelBytes> struct Neighbours
{
    template <typename Face> Neighbours(const Face& face, i32 u, i32 v)
    {
        const i32 x = face.Column(u), y = face.Row(v);
        const i32 x1 = std::min(x + 1, face.lastColumn), y1 = std::min(y + 1, face.lastRow);
        const i32 fx = face.Fraction(u), fy = face.Fraction(v);
        const u8* base = face.data;
        t[0] = base + face.Index(x, y) * texelBytes;
        t[1] = base + face.Index(x1, y) * texelBytes;
        t[2] = base + face.Index(x, y1) * texelBytes;
        t[3] = base + face.Index(x1, y1) * texelBytes;
        w[0] = u32((256 - fx) * (256 - fy));
        w[1] = u32(fx * (256 - fy));
        w[2] = u32((256 - fx) * fy);
        w[3] = u32(fx * fy);
    }

    u32 Byte(int k) const
    {
        return (w[0] * t[0][k] + w[1] * t[1][k] + w[2] * t[2][k] + w[3] * t[3][k]) >> 16;
    }

    const u8* t[4];
    u32 w[4];
};

struct Bilinear16 : FaceTexels
{
    static constexpr i32 kBytes = 2;
    // 5-6-5 texels; red keeps its top four bits only, so 31 comes out as 30.
    void operator()(u8* p, i32 u, i32 v) const
    {
        const Neighbours<2> n(*this, u, v);
        u32 r = 0, g = 0, b = 0;
        for (int k = 0; k < 4; ++k)
        {
            const u32 t = Load16(n.t[k]);
            r += n.w[k] * ((t >> 11) & 0x1E);
            g += n.w[k] * ((t >> 5) & 63);
            b += n.w[k] * (t & 31);
        }
        Store16(p, ((((r >> 5) & 0xF81F) | (g >> 11)) & 0xFFE0) | (b >> 16));
    }
};

struct Bilinear32 : FaceTexels
{
    static constexpr i32 kBytes = 4;
    void operator()(u8* p, i32 u, i32 v) const
    {
        const Neighbours<4> n(*this, u, v);
        Store32(p, n.Byte(0) | n.Byte(1) << 8 | n.Byte(2) << 16);
    }
};

struct Bilinear24 : FaceTexels
{
    static constexpr i32 kBytes = 3;
    void operator()(u8* p, i32 u, i32 v) const
    {
        const Neighbours<4> n(*this, u, v);
        p[0] = u8(n.Byte(0));
        p[1] = u8(n.Byte(1));
        p[2] = u8(n.Byte(2));
    }
};

// One division per block of 32 pixels at its end, exact there; the pixels
// between step linearly; the remainder divides its step by its length.
template <typename Pixel> void SpanC()
{
    const RasterStateRecord& s = RasterState;
    const Pixel pixel;
    const SpanStart start = StartOfSpan();
    float w = float(start.w), u = float(start.u), v = float(start.v);
    i32 U = Trunc(double(u) * (1.0 / double(w)));
    i32 V = Trunc(double(v) * (1.0 / double(w)));
    u8* p = s.targetLine + std::ptrdiff_t(start.first) * Pixel::kBytes;
    for (i32 block = start.count >> 5; block > 0; --block)
    {
        StepBlock(w, u, v);
        const i32 nextU = Trunc(double(u) / double(w));
        const i32 nextV = Trunc(double(v) / double(w));
        const i32 dU = Sub(nextU, U) >> 5, dV = Sub(nextV, V) >> 5;
        for (int k = 0; k < 32; ++k)
        {
            pixel(p, U, V);
            p += Pixel::kBytes;
            U = Add(U, dU);
            V = Add(V, dV);
        }
        U = nextU;
        V = nextV;
    }
    const i32 r = start.count & 31;
    if (!r)
        return;
    const double f = 1.0 / (double(r) * double(s.dwdx) + double(w));
    const double g = 1.0 / double(r);
    const i32 endU = Trunc((double(r) * double(s.dudx) + double(u)) * f);
    const i32 endV = Trunc((double(r) * double(s.dvdx) + double(v)) * f);
    const i32 dU = Trunc(double(Sub(endU, U)) * g), dV = Trunc(double(Sub(endV, V)) * g);
    for (i32 k = 0; k < r; ++k)
    {
        pixel(p, U, V);
        p += Pixel::kBytes;
        U = Add(U, dU);
        V = Add(V, dV);
    }
}

// The depth spans: the z-buffer texel at (U, V) scaled by the depth D of the
// chosen depth plane, written to the depth line.
struct DepthTexels
{
    DepthTexels()
    {
        const RasterStateRecord& s = RasterState;
        data = s.zbufferData;
        pitch = s.zbufferPitch;
        bits = s.zbufferFractionBits;
    }
    u32 At(i32 u, i32 v) const
    {
        return Load32(data + (std::ptrdiff_t(v >> bits) * pitch + (u >> bits)) * 4);
    }

    const u8* data;
    i32 pitch;
    i32 bits;
};

template <typename Depth> void SpanCDepth()
{
    const RasterStateRecord& s = RasterState;
    const DepthTexels z;
    const float* plane = Depth::Plane();
    const auto depthAt = [&](double uf, double vf) { return DepthAt(plane, uf, vf); };
    const SpanStart start = StartOfSpan();
    float w = float(start.w), u = float(start.u), v = float(start.v);
    double uf = double(u) * (1.0 / double(w)), vf = double(v) * (1.0 / double(w));
    i32 U = Trunc(uf), V = Trunc(vf), D = depthAt(uf, vf);
    u8* p = s.depthLine + std::ptrdiff_t(start.first) * Depth::kBytes;
    for (i32 block = start.count >> 5; block > 0; --block)
    {
        StepBlock(w, u, v);
        uf = double(u) / double(w);
        vf = double(v) / double(w);
        const i32 nextU = Trunc(uf), nextV = Trunc(vf), nextD = depthAt(uf, vf);
        const i32 dU = Sub(nextU, U) >> 5, dV = Sub(nextV, V) >> 5, dD = Sub(nextD, D) >> 5;
        for (int k = 0; k < 32; ++k)
        {
            Depth::Write(p, z.At(U, V), D);
            p += Depth::kBytes;
            U = Add(U, dU);
            V = Add(V, dV);
            D = Add(D, dD);
        }
        U = nextU;
        V = nextV;
        D = nextD;
    }
    const i32 r = start.count & 31;
    if (!r)
        return;
    const double f = 1.0 / (double(r) * double(s.dwdx) + double(w));
    const double g = 1.0 / double(r);
    uf = (double(r) * double(s.dudx) + double(u)) * f;
    vf = (double(r) * double(s.dvdx) + double(v)) * f;
    const i32 endU = Trunc(uf), endV = Trunc(vf), endD = depthAt(uf, vf);
    const i32 dU = Trunc(double(Sub(endU, U)) * g), dV = Trunc(double(Sub(endV, V)) * g);
    const i32 dD = Trunc(double(Sub(endD, D)) * g);
    for (i32 k = 0; k < r; ++k)
    {
        Depth::Write(p, z.At(U, V), D);
        p += Depth::kBytes;
        U = Add(U, dU);
        V = Add(V, dV);
        D = Add(D, dD);
    }
}
} // namespace

void WarpSpanC16()
{
    SpanC<Copy16>();
}
void WarpSpanC32()
{
    SpanC<Copy32>();
}
void WarpSpanC24()
{
    SpanC<Copy24>();
}
void WarpSpanC16Bilinear()
{
    SpanC<Bilinear16>();
}
void WarpSpanC32Bilinear()
{
    SpanC<Bilinear32>();
}
void WarpSpanC24Bilinear()
{
    SpanC<Bilinear24>();
}
void WarpSpanCDepth16()
{
    SpanCDepth<DepthWrite16>();
}
void WarpSpanCDepth32()
{
    SpanCDepth<DepthWrite32>();
}
