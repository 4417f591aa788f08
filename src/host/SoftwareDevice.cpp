#include "host/SoftwareDevice.h"

#include "host/Direct3DDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr u32 kStages = 2;
constexpr double kMaxCoordinate = 1.0e6; // pixels; farther vertices are pulled in
constexpr i32 kSubpixels = 16;

struct CColour
{
    i32 r = 0, g = 0, b = 0, a = 0;
};

i32 FloorToInt(double value)
{
    if (!(value > -1073741824.0 && value < 1073741823.0)) // NaN too
        return value > 0 ? 1073741823 : (value == value ? -1073741824 : 0);
    const i32 i = static_cast<i32>(value);
    return value < i ? i - 1 : i;
}

i32 RoundChannel(double value)
{
    if (!(value == value))
        return 0;
    return static_cast<i32>(std::clamp(value + 0.5, 0.0, 255.0));
}

struct CChannel
{
    u32 mask = 0;
    u32 shift = 0;
    u32 width = 0;

    void Set(u32 m)
    {
        mask = m;
        shift = 0;
        width = 0;
        if (!m)
            return;
        while (((m >> shift) & 1u) == 0)
            ++shift;
        for (u32 v = m >> shift; v & 1u; v >>= 1)
            ++width;
    }
    // 8 bits from the channel, the top bits repeated below.
    i32 Decode(u32 value) const
    {
        if (!width)
            return -1;
        u32 v = (value & mask) >> shift;
        if (width >= 8)
            return static_cast<i32>(v >> (width - 8));
        u32 out = 0;
        for (i32 filled = 0; filled < 8; filled += static_cast<i32>(width))
            out = (out << width) | v;
        return static_cast<i32>((out >> (((8 + width - 1) / width) * width - 8)) & 0xFF);
    }
    // The top bits of an 8-bit value.
    u32 Encode(i32 value8) const
    {
        if (!width)
            return 0;
        const u64 v = width >= 8 ? static_cast<u64>(value8) << (width - 8) : static_cast<u64>(value8) >> (8 - width);
        return static_cast<u32>((v << shift) & mask);
    }
};

struct CPixelCodec
{
    u32 bytes = 0;
    CChannel r, g, b, a;
    bool argb32 = false; // 8 bits a channel at 16, 8, 0 (and 24)

    explicit CPixelCodec(const DDPIXELFORMAT& f)
    {
        bytes = HostBitsPerPixel(f) / 8;
        r.Set(f.dwRBitMask);
        g.Set(f.dwGBitMask);
        b.Set(f.dwBBitMask);
        a.Set((f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0);
        argb32 = bytes == 4 && f.dwRBitMask == 0x00FF0000u && f.dwGBitMask == 0x0000FF00u &&
                 f.dwBBitMask == 0x000000FFu && (a.mask == 0 || a.mask == 0xFF000000u);
    }
    u32 Read(const u8* p) const
    {
        switch (bytes)
        {
        case 1:
            return *p;
        case 2:
        {
            u16 v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case 3:
            return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16);
        default:
        {
            u32 v;
            std::memcpy(&v, p, 4);
            return v;
        }
        }
    }
    void Write(u8* p, u32 v) const
    {
        switch (bytes)
        {
        case 1:
            *p = static_cast<u8>(v);
            break;
        case 2:
            std::memcpy(p, &v, 2);
            break;
        case 3:
            p[0] = static_cast<u8>(v);
            p[1] = static_cast<u8>(v >> 8);
            p[2] = static_cast<u8>(v >> 16);
            break;
        default:
            std::memcpy(p, &v, 4);
            break;
        }
    }
    CColour Unpack(u32 v) const
    {
        if (argb32)
            return CColour{static_cast<i32>((v >> 16) & 0xFF), static_cast<i32>((v >> 8) & 0xFF),
                           static_cast<i32>(v & 0xFF), a.mask ? static_cast<i32>(v >> 24) : 255};
        CColour c{std::max(0, r.Decode(v)), std::max(0, g.Decode(v)), std::max(0, b.Decode(v)), a.Decode(v)};
        if (c.a < 0)
            c.a = 255;
        return c;
    }
    u32 Pack(const CColour& c) const
    {
        if (argb32)
            return (static_cast<u32>(c.r) << 16) | (static_cast<u32>(c.g) << 8) | static_cast<u32>(c.b) |
                   (a.mask ? static_cast<u32>(c.a) << 24 : 0);
        return r.Encode(c.r) | g.Encode(c.g) | b.Encode(c.b) | a.Encode(c.a);
    }
};

i32 Address(i32 i, i32 n, DWORD mode)
{
    switch (mode)
    {
    case D3DTADDRESS_MIRROR:
    {
        const i32 period = 2 * n;
        i32 m = i % period;
        if (m < 0)
            m += period;
        return m < n ? m : period - 1 - m;
    }
    case D3DTADDRESS_CLAMP:
        return std::clamp(i, 0, n - 1);
    default:
    {
        if ((n & (n - 1)) == 0)
            return i & (n - 1);
        i32 m = i % n;
        return m < 0 ? m + n : m;
    }
    }
}

struct CTextureView
{
    const u8* pixels = nullptr;
    i32 pitch = 0;
    i32 width = 0;
    i32 height = 0;
    CPixelCodec codec{DDPIXELFORMAT{}};
    DWORD addressU = D3DTADDRESS_WRAP;
    DWORD addressV = D3DTADDRESS_WRAP;
    bool linear = false;

    CColour Texel(i32 x, i32 y) const
    {
        x = Address(x, width, addressU);
        y = Address(y, height, addressV);
        return codec.Unpack(codec.Read(pixels + static_cast<std::ptrdiff_t>(y) * pitch +
                                       static_cast<std::ptrdiff_t>(x) * codec.bytes));
    }
    // Texel centres lie at (i + 0.5) / size.
    CColour Sample(double u, double v) const
    {
        const double x = u * width, y = v * height;
        if (!linear)
            return Texel(FloorToInt(x), FloorToInt(y));
        const double fx = x - 0.5, fy = y - 0.5;
        const i32 x0 = FloorToInt(fx), y0 = FloorToInt(fy);
        const i32 wx = static_cast<i32>((fx - std::floor(fx)) * 256.0);
        const i32 wy = static_cast<i32>((fy - std::floor(fy)) * 256.0);
        const CColour c00 = Texel(x0, y0), c10 = Texel(x0 + 1, y0), c01 = Texel(x0, y0 + 1),
                      c11 = Texel(x0 + 1, y0 + 1);
        auto mix = [&](i32 a, i32 b, i32 c, i32 d) {
            const i32 top = a * (256 - wx) + b * wx;
            const i32 bottom = c * (256 - wx) + d * wx;
            return (top * (256 - wy) + bottom * wy + 32768) >> 16;
        };
        return CColour{mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
                       mix(c00.b, c10.b, c01.b, c11.b), mix(c00.a, c10.a, c01.a, c11.a)};
    }
};

struct CVertex
{
    double x, y, z, rhw;
    double colour[4];   // r, g, b, a in 0..255
    double specular[3]; // r, g, b
    double tex[8][2];
};

bool Compare(DWORD func, u32 value, u32 reference)
{
    switch (func)
    {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return value < reference;
    case D3DCMP_EQUAL:
        return value == reference;
    case D3DCMP_LESSEQUAL:
        return value <= reference;
    case D3DCMP_GREATER:
        return value > reference;
    case D3DCMP_NOTEQUAL:
        return value != reference;
    case D3DCMP_GREATEREQUAL:
        return value >= reference;
    default:
        return true;
    }
}

i32 Mul(i32 a, i32 b)
{
    return (a * b + 127) / 255;
}

// Attribute slots of the interpolator.
enum : u32
{
    kZ,
    kQ,
    kR,
    kG,
    kB,
    kA,
    kSR,
    kSG,
    kSB,
    kU0,
    kV0,
    kU1,
    kV1,
    kSlots
};

class CSoftwareDevice final : public CDirect3DDeviceBase
{
public:
    using CDirect3DDeviceBase::CDirect3DDeviceBase;

protected:
    void Draw(const u8* vertices, DWORD count, const CVertexLayout& layout) override;

private:
    struct CState
    {
        u8* target = nullptr;
        i32 targetPitch = 0;
        const CPixelCodec* targetCodec = nullptr;
        u8* depth = nullptr;
        i32 depthPitch = 0;
        const CPixelCodec* depthCodec = nullptr;
        u32 depthMask = 0, depthShift = 0;
        double depthTop = 0.0;
        bool zTest = false, zWrite = false;
        DWORD zFunc = D3DCMP_LESSEQUAL;
        bool perspective = true, flat = false, specular = false;
        bool alphaTest = false;
        DWORD alphaFunc = D3DCMP_ALWAYS;
        u32 alphaRef = 0;
        bool blend = false;
        DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;
        CColour factor;
        u32 stages = 0; // stages whose colour operation is not DISABLE
        DWORD colourOp[kStages]{}, colourArg1[kStages]{}, colourArg2[kStages]{};
        DWORD alphaOp[kStages]{}, alphaArg1[kStages]{}, alphaArg2[kStages]{};
        u32 texSet[kStages]{};
        bool hasTexture[kStages]{};
        CTextureView texture[kStages];
        RECT area{};
    };

    void Triangle(CState& state, const CVertex* v[3]);
};

CColour FromD3DColor(DWORD c)
{
    return CColour{static_cast<i32>((c >> 16) & 0xFF), static_cast<i32>((c >> 8) & 0xFF), static_cast<i32>(c & 0xFF),
                   static_cast<i32>(c >> 24)};
}

CColour Argument(DWORD arg, const CColour& diffuse, const CColour& current, const CColour& texture,
                 const CColour& factor, const CColour& specular)
{
    CColour c;
    switch (arg & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE:
        c = diffuse;
        break;
    case D3DTA_CURRENT:
        c = current;
        break;
    case D3DTA_TEXTURE:
        c = texture;
        break;
    case D3DTA_TFACTOR:
        c = factor;
        break;
    case D3DTA_SPECULAR:
        c = specular;
        break;
    default:
        c = current;
        break;
    }
    if (arg & D3DTA_COMPLEMENT)
        c = CColour{255 - c.r, 255 - c.g, 255 - c.b, 255 - c.a};
    if (arg & D3DTA_ALPHAREPLICATE)
        c = CColour{c.a, c.a, c.a, c.a};
    return c;
}

i32 Operate(DWORD op, i32 a, i32 b, i32 current)
{
    switch (op)
    {
    case D3DTOP_SELECTARG1:
        return a;
    case D3DTOP_SELECTARG2:
        return b;
    case D3DTOP_MODULATE:
        return Mul(a, b);
    case D3DTOP_MODULATE2X:
        return std::min(255, 2 * Mul(a, b));
    default:
        return current;
    }
}

i32 BlendFactor(DWORD blend, i32 srcChannel, i32 srcAlpha)
{
    switch (blend)
    {
    case D3DBLEND_ZERO:
        return 0;
    case D3DBLEND_SRCCOLOR:
        return srcChannel;
    case D3DBLEND_INVSRCCOLOR:
        return 255 - srcChannel;
    case D3DBLEND_SRCALPHA:
        return srcAlpha;
    case D3DBLEND_INVSRCALPHA:
        return 255 - srcAlpha;
    default:
        return 255;
    }
}

void CSoftwareDevice::Draw(const u8* vertices, DWORD count, const CVertexLayout& layout)
{
    CMemorySurface& target = Target();
    const CPixelCodec targetCodec(target.Format());
    if (targetCodec.bytes == 0)
        return;
    CState s;
    s.target = target.Pixels();
    s.targetPitch = target.Pitch();
    s.targetCodec = &targetCodec;
    s.area = DrawArea();
    if (s.area.left >= s.area.right || s.area.top >= s.area.bottom)
        return;

    CMemorySurface* depth = DepthBuffer();
    DDPIXELFORMAT depthFormat{};
    if (depth)
        depthFormat = depth->Format();
    const CPixelCodec depthCodec(depthFormat);
    if (depth && RenderState(D3DRENDERSTATE_ZENABLE) != D3DZB_FALSE && depthCodec.bytes &&
        depth->Width() >= target.Width() && depth->Height() >= target.Height())
    {
        s.depth = depth->Pixels();
        s.depthPitch = depth->Pitch();
        s.depthCodec = &depthCodec;
        CChannel z;
        z.Set(depthFormat.dwZBitMask);
        s.depthMask = z.mask;
        s.depthShift = z.shift;
        s.depthTop = static_cast<double>(z.mask >> z.shift);
        s.zTest = z.mask != 0;
        s.zWrite = s.zTest && RenderState(D3DRENDERSTATE_ZWRITEENABLE) != FALSE;
        s.zFunc = RenderState(D3DRENDERSTATE_ZFUNC);
    }
    s.perspective = RenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE) != FALSE;
    s.flat = RenderState(D3DRENDERSTATE_SHADEMODE) == D3DSHADE_FLAT;
    s.specular = RenderState(D3DRENDERSTATE_SPECULARENABLE) != FALSE && layout.specular >= 0;
    s.alphaTest = RenderState(D3DRENDERSTATE_ALPHATESTENABLE) != FALSE;
    s.alphaFunc = RenderState(D3DRENDERSTATE_ALPHAFUNC);
    s.alphaRef = RenderState(D3DRENDERSTATE_ALPHAREF) & 0xFF;
    s.blend = RenderState(D3DRENDERSTATE_ALPHABLENDENABLE) != FALSE;
    s.srcBlend = RenderState(D3DRENDERSTATE_SRCBLEND);
    s.destBlend = RenderState(D3DRENDERSTATE_DESTBLEND);
    if (s.srcBlend == D3DBLEND_BOTHSRCALPHA)
    {
        s.srcBlend = D3DBLEND_SRCALPHA;
        s.destBlend = D3DBLEND_INVSRCALPHA;
    }
    s.factor = FromD3DColor(RenderState(D3DRENDERSTATE_TEXTUREFACTOR));

    for (u32 stage = 0; stage < kStages; ++stage)
    {
        if (StageState(stage, D3DTSS_COLOROP) == D3DTOP_DISABLE)
            break;
        s.stages = stage + 1;
        s.colourOp[stage] = StageState(stage, D3DTSS_COLOROP);
        s.colourArg1[stage] = StageState(stage, D3DTSS_COLORARG1);
        s.colourArg2[stage] = StageState(stage, D3DTSS_COLORARG2);
        s.alphaOp[stage] = StageState(stage, D3DTSS_ALPHAOP);
        s.alphaArg1[stage] = StageState(stage, D3DTSS_ALPHAARG1);
        s.alphaArg2[stage] = StageState(stage, D3DTSS_ALPHAARG2);
        s.texSet[stage] = std::min<u32>(StageState(stage, D3DTSS_TEXCOORDINDEX) & 0xFFFF, 7);
        CMemorySurface* t = Texture(stage);
        if (t && !t->IsSurfaceLost() && !HostIsCompressed(t->Format()) && t->BitsPerPixel() >= 8 &&
            s.texSet[stage] < layout.texSets)
        {
            CTextureView& view = s.texture[stage];
            view.pixels = t->Pixels();
            view.pitch = t->Pitch();
            view.width = static_cast<i32>(t->Width());
            view.height = static_cast<i32>(t->Height());
            view.codec = CPixelCodec(t->Format());
            view.addressU = StageState(stage, D3DTSS_ADDRESSU);
            view.addressV = StageState(stage, D3DTSS_ADDRESSV);
            s.hasTexture[stage] = true;
        }
    }

    std::vector<CVertex> read(count);
    for (DWORD i = 0; i < count; ++i)
    {
        const u8* p = vertices + static_cast<std::size_t>(i) * layout.stride;
        float f[4];
        std::memcpy(f, p, sizeof f);
        CVertex& v = read[i];
        v.x = std::clamp(static_cast<double>(f[0]), -kMaxCoordinate, kMaxCoordinate);
        v.y = std::clamp(static_cast<double>(f[1]), -kMaxCoordinate, kMaxCoordinate);
        v.z = f[2];
        v.rhw = f[3];
        DWORD diffuse = 0xFFFFFFFFu, specular = 0;
        if (layout.diffuse >= 0)
            std::memcpy(&diffuse, p + layout.diffuse, 4);
        if (layout.specular >= 0)
            std::memcpy(&specular, p + layout.specular, 4);
        const CColour c = FromD3DColor(diffuse), sp = FromD3DColor(specular);
        v.colour[0] = c.r;
        v.colour[1] = c.g;
        v.colour[2] = c.b;
        v.colour[3] = c.a;
        v.specular[0] = sp.r;
        v.specular[1] = sp.g;
        v.specular[2] = sp.b;
        for (u32 set = 0; set < layout.texSets; ++set)
        {
            float uv[2];
            std::memcpy(uv, p + layout.texCoords + set * 8, sizeof uv);
            v.tex[set][0] = uv[0];
            v.tex[set][1] = uv[1];
        }
    }
    for (DWORD i = 0; i + 2 < count; i += 3)
    {
        const CVertex* tri[3] = {&read[i], &read[i + 1], &read[i + 2]};
        Triangle(s, tri);
    }
}

void CSoftwareDevice::Triangle(CState& s, const CVertex* v[3])
{
    for (u32 i = 0; i < 3; ++i)
        if (!(v[i]->x == v[i]->x) || !(v[i]->y == v[i]->y))
            return;
    // Positions in sixteenths of a pixel, so that the coverage test is exact.
    i64 X[3], Y[3];
    for (u32 i = 0; i < 3; ++i)
    {
        X[i] = static_cast<i64>(std::llround(v[i]->x * kSubpixels));
        Y[i] = static_cast<i64>(std::llround(v[i]->y * kSubpixels));
    }
    i64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return;
    // y grows downwards: a positive area is a clockwise triangle on screen.
    const DWORD cull = RenderState(D3DRENDERSTATE_CULLMODE);
    if ((cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0))
        return;
    const CVertex* first = v[0];
    if (area < 0)
    {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    // Bounding box in whole pixels, cut to the drawing area.
    auto floorDiv = [](i64 a) { return a >= 0 ? a / kSubpixels : -((-a + kSubpixels - 1) / kSubpixels); };
    const i64 minX = std::max<i64>(s.area.left, floorDiv(std::min({X[0], X[1], X[2]})));
    const i64 maxX = std::min<i64>(s.area.right - 1, floorDiv(std::max({X[0], X[1], X[2]})) + 1);
    const i64 minY = std::max<i64>(s.area.top, floorDiv(std::min({Y[0], Y[1], Y[2]})));
    const i64 maxY = std::min<i64>(s.area.bottom - 1, floorDiv(std::max({Y[0], Y[1], Y[2]})) + 1);
    if (minX > maxX || minY > maxY)
        return;

    // Edge k runs from vertex k to vertex k+1; a pixel on it belongs to the
    // triangle when it is a top edge (flat, going right) or a left edge
    // (going up).
    i64 A[3], B[3], C[3], bias[3];
    for (u32 k = 0; k < 3; ++k)
    {
        const u32 n = (k + 1) % 3;
        A[k] = -(Y[n] - Y[k]);
        B[k] = X[n] - X[k];
        C[k] = -(A[k] * X[k] + B[k] * Y[k]);
        const bool top = Y[n] == Y[k] && X[n] > X[k];
        const bool left = Y[n] < Y[k];
        bias[k] = (top || left) ? 0 : -1;
    }

    // Attribute planes: value = base + dx * (x - x0) + dy * (y - y0).
    const double x0 = static_cast<double>(X[0]) / kSubpixels, y0 = static_cast<double>(Y[0]) / kSubpixels;
    const double x1 = static_cast<double>(X[1]) / kSubpixels - x0, y1 = static_cast<double>(Y[1]) / kSubpixels - y0;
    const double x2 = static_cast<double>(X[2]) / kSubpixels - x0, y2 = static_cast<double>(Y[2]) / kSubpixels - y0;
    const double det = x1 * y2 - x2 * y1;
    double base[kSlots], ddx[kSlots], ddy[kSlots];
    auto plane = [&](u32 slot, double a0, double a1, double a2) {
        base[slot] = a0;
        ddx[slot] = ((a1 - a0) * y2 - (a2 - a0) * y1) / det;
        ddy[slot] = ((a2 - a0) * x1 - (a1 - a0) * x2) / det;
    };
    plane(kZ, v[0]->z, v[1]->z, v[2]->z);
    const bool perspective = s.perspective;
    const double q0 = perspective ? v[0]->rhw : 1.0, q1 = perspective ? v[1]->rhw : 1.0,
                 q2 = perspective ? v[2]->rhw : 1.0;
    plane(kQ, q0, q1, q2);
    for (u32 c = 0; c < 4; ++c)
        plane(kR + c, v[0]->colour[c], v[1]->colour[c], v[2]->colour[c]);
    for (u32 c = 0; c < 3; ++c)
        plane(kSR + c, v[0]->specular[c], v[1]->specular[c], v[2]->specular[c]);
    for (u32 stage = 0; stage < s.stages; ++stage)
    {
        if (!s.hasTexture[stage])
            continue;
        const u32 set = s.texSet[stage];
        plane(kU0 + 2 * stage, v[0]->tex[set][0] * q0, v[1]->tex[set][0] * q1, v[2]->tex[set][0] * q2);
        plane(kV0 + 2 * stage, v[0]->tex[set][1] * q0, v[1]->tex[set][1] * q1, v[2]->tex[set][1] * q2);
        // Minification when the triangle covers more texels than pixels.
        CTextureView& t = s.texture[stage];
        const double du1 = (v[1]->tex[set][0] - v[0]->tex[set][0]) * t.width,
                     dv1 = (v[1]->tex[set][1] - v[0]->tex[set][1]) * t.height;
        const double du2 = (v[2]->tex[set][0] - v[0]->tex[set][0]) * t.width,
                     dv2 = (v[2]->tex[set][1] - v[0]->tex[set][1]) * t.height;
        const bool minify = std::abs(du1 * dv2 - du2 * dv1) > std::abs(det);
        t.linear = minify ? StageState(stage, D3DTSS_MINFILTER) == D3DTFN_LINEAR
                          : StageState(stage, D3DTSS_MAGFILTER) == D3DTFG_LINEAR;
    }
    const CColour flatColour{RoundChannel(first->colour[0]), RoundChannel(first->colour[1]),
                             RoundChannel(first->colour[2]), RoundChannel(first->colour[3])};
    const CColour flatSpecular{RoundChannel(first->specular[0]), RoundChannel(first->specular[1]),
                               RoundChannel(first->specular[2]), 255};
    // Colours equal at the three vertices need no interpolation.
    auto constant = [&](u32 from, u32 to) {
        for (u32 slot = from; slot < to; ++slot)
            if (ddx[slot] != 0.0 || ddy[slot] != 0.0)
                return false;
        return true;
    };
    const bool flatDiffuse = s.flat || constant(kR, kA + 1);
    const bool flatSpecularColour = s.flat || constant(kSR, kSB + 1);
    const CColour fixedDiffuse = s.flat ? flatColour
                                        : CColour{RoundChannel(base[kR]), RoundChannel(base[kG]),
                                                  RoundChannel(base[kB]), RoundChannel(base[kA])};
    const CColour fixedSpecular =
        s.flat ? flatSpecular : CColour{RoundChannel(base[kSR]), RoundChannel(base[kSG]), RoundChannel(base[kSB]), 255};

    // The attributes this draw reads, stepped from pixel to pixel.
    u32 active[kSlots];
    u32 activeCount = 0;
    auto use = [&](u32 slot) { active[activeCount++] = slot; };
    if (s.zTest)
        use(kZ);
    use(kQ);
    if (!flatDiffuse)
        for (u32 slot = kR; slot <= kA; ++slot)
            use(slot);
    if (!flatSpecularColour)
        for (u32 slot = kSR; slot <= kSB; ++slot)
            use(slot);
    for (u32 stage = 0; stage < s.stages; ++stage)
        if (s.hasTexture[stage])
        {
            use(kU0 + 2 * stage);
            use(kV0 + 2 * stage);
        }

    const CPixelCodec& out = *s.targetCodec;
    const CColour white{255, 255, 255, 255};
    const i64 step[3] = {A[0] * kSubpixels, A[1] * kSubpixels, A[2] * kSubpixels};
    double at[kSlots] = {};
    for (i64 py = minY; py <= maxY; ++py)
    {
        const i64 sy = py * kSubpixels;
        i64 e[3];
        // The pixels of the row inside all three edges: [lo, hi].
        i64 lo = minX, hi = maxX;
        for (u32 k = 0; k < 3; ++k)
        {
            e[k] = A[k] * (minX * kSubpixels) + B[k] * sy + C[k] + bias[k];
            if (step[k] > 0)
            {
                if (e[k] < 0)
                    lo = std::max(lo, minX + (-e[k] + step[k] - 1) / step[k]);
            }
            else if (step[k] < 0)
            {
                if (e[k] < 0)
                    hi = minX - 1;
                else
                    hi = std::min(hi, minX + e[k] / -step[k]);
            }
            else if (e[k] < 0)
                hi = minX - 1;
        }
        if (lo > hi)
            continue;
        for (u32 k = 0; k < 3; ++k)
            e[k] += step[k] * (lo - minX);
        u8* row = s.target + static_cast<std::ptrdiff_t>(py) * s.targetPitch;
        u8* depthRow = s.depth ? s.depth + static_cast<std::ptrdiff_t>(py) * s.depthPitch : nullptr;
        const double ry = static_cast<double>(py) - y0;
        const double rx0 = static_cast<double>(lo) - x0;
        for (u32 i = 0; i < activeCount; ++i)
        {
            const u32 slot = active[i];
            at[slot] = base[slot] + ddx[slot] * rx0 + ddy[slot] * ry;
        }
        for (i64 px = lo; px <= hi; ++px, e[0] += step[0], e[1] += step[1], e[2] += step[2])
        {
            if (px != lo)
                for (u32 i = 0; i < activeCount; ++i)
                    at[active[i]] += ddx[active[i]];
            if ((e[0] | e[1] | e[2]) < 0)
                continue;

            u8* depthPixel = nullptr;
            u32 depthValue = 0;
            if (s.zTest)
            {
                depthPixel = depthRow + static_cast<std::ptrdiff_t>(px) * s.depthCodec->bytes;
                const double z = std::clamp(at[kZ], 0.0, 1.0);
                depthValue = static_cast<u32>(z * s.depthTop + 0.5);
                const u32 stored = (s.depthCodec->Read(depthPixel) & s.depthMask) >> s.depthShift;
                if (!Compare(s.zFunc, depthValue, stored))
                    continue;
            }

            const CColour diffuse = flatDiffuse ? fixedDiffuse
                                                : CColour{RoundChannel(at[kR]), RoundChannel(at[kG]),
                                                          RoundChannel(at[kB]), RoundChannel(at[kA])};
            const CColour specular =
                flatSpecularColour ? fixedSpecular
                                   : CColour{RoundChannel(at[kSR]), RoundChannel(at[kSG]), RoundChannel(at[kSB]), 255};
            const double q = at[kQ];
            const double invQ = q != 0.0 ? 1.0 / q : 0.0;
            CColour current = diffuse;
            for (u32 stage = 0; stage < s.stages; ++stage)
            {
                const CColour texel = s.hasTexture[stage] ? s.texture[stage].Sample(at[kU0 + 2 * stage] * invQ,
                                                                                    at[kV0 + 2 * stage] * invQ)
                                                          : white;
                const CColour a1 = Argument(s.colourArg1[stage], diffuse, current, texel, s.factor, specular);
                const CColour a2 = Argument(s.colourArg2[stage], diffuse, current, texel, s.factor, specular);
                CColour next;
                next.r = Operate(s.colourOp[stage], a1.r, a2.r, current.r);
                next.g = Operate(s.colourOp[stage], a1.g, a2.g, current.g);
                next.b = Operate(s.colourOp[stage], a1.b, a2.b, current.b);
                const CColour b1 = Argument(s.alphaArg1[stage], diffuse, current, texel, s.factor, specular);
                const CColour b2 = Argument(s.alphaArg2[stage], diffuse, current, texel, s.factor, specular);
                next.a = Operate(s.alphaOp[stage], b1.a, b2.a, current.a);
                current = next;
            }
            if (s.specular)
            {
                current.r = std::min(255, current.r + specular.r);
                current.g = std::min(255, current.g + specular.g);
                current.b = std::min(255, current.b + specular.b);
            }
            if (s.alphaTest && !Compare(s.alphaFunc, static_cast<u32>(current.a), s.alphaRef))
                continue;

            u8* pixel = row + static_cast<std::ptrdiff_t>(px) * out.bytes;
            if (s.blend)
            {
                const CColour dest = out.Unpack(out.Read(pixel));
                auto mix = [&](i32 src, i32 dst) {
                    const i32 f = BlendFactor(s.srcBlend, src, current.a);
                    const i32 g = BlendFactor(s.destBlend, src, current.a);
                    return std::min(255, (src * f + dst * g + 127) / 255);
                };
                current = CColour{mix(current.r, dest.r), mix(current.g, dest.g), mix(current.b, dest.b),
                                  mix(current.a, dest.a)};
            }
            out.Write(pixel, out.Pack(current));
            if (s.zWrite)
            {
                const u32 stored = s.depthCodec->Read(depthPixel);
                s.depthCodec->Write(depthPixel, (stored & ~s.depthMask) | ((depthValue << s.depthShift) & s.depthMask));
            }
        }
    }
}
} // namespace

HRESULT CreateSoftwareDevice(IDirectDrawSurface4* target, const CHostDevice& device, IDirect3DDevice3** created)
{
    if (!created)
        return DDERR_INVALIDPARAMS;
    *created = nullptr;
    if (!target)
        return DDERR_INVALIDPARAMS;
    *created = new (std::nothrow) CSoftwareDevice(*CMemorySurface::FromInterface(target), device);
    return *created ? 0 : DDERR_OUTOFMEMORY;
}
