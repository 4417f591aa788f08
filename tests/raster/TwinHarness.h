#pragma once
// Draws one fan through the row that a processor class selects and, on a
// second canvas, through another class's row (its C twin, or the other
// class of a pair), so that a test compares the two images allowing only
// the differences that the row may have. Canvases own exactly their pixels;
// the fan is copied into the vertex array before each draw, since set-ups
// rewrite it.
#include "graphics/PixelFormat.h"
#include "platform/Processor.h"
#include "raster/Rasterizer.h"

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace TwinHarness
{
inline constexpr u32 kClassC = 0;
inline constexpr u32 kClassMmx = kFeatureFpu | kFeatureMmx;
inline constexpr u32 kClassPII = kClassMmx | kFeatureCmov;
inline constexpr u32 kClassPIII = kClassPII | kFeatureSse | kFeatureMmxExt;

// An image over a vector of exactly its bytes, filled with `fill`.
class COwnedImage : public CImage
{
public:
    COwnedImage(u32 w, u32 h, u32 formatId, u8 fill = 0)
    {
        const CPixelFormat format(formatId);
        Initialize(w, h, &format, 0, 0, 1);
        bytes.assign(std::size_t(w) * h * format.BytesPerPixel(), fill);
        data = bytes.data();
    }
    void Lock(u32) override {}
    void Unlock() override {}
    u32 At16(u32 x, u32 y) const
    {
        u16 v;
        std::memcpy(&v, bytes.data() + (std::size_t(y) * width + x) * 2, 2);
        return v;
    }
    u32 At32(u32 x, u32 y) const
    {
        u32 v;
        std::memcpy(&v, bytes.data() + (std::size_t(y) * width + x) * 4, 4);
        return v;
    }
    std::vector<u8> bytes;
};

struct CCanvas
{
    CCanvas(u32 w, u32 h, u32 targetFormat, u32 depthFormat)
        : target(w, h, targetFormat, 0x11), depth(w, h, depthFormat ? depthFormat : kPixelFormatZ32, 0)
    {
    }
    COwnedImage target;
    COwnedImage depth;
};

// Binds what a draw needs beyond target and depth image (texture, colours,
// the shadow projection), after Begin and before selection.
using Binder = std::function<void(CRasterizer&)>;

// Draws `fan` with the row that `classWord` selects for `wanted`; returns
// the row's name. The clip is the whole canvas unless `clip` is given.
inline std::string DrawFan(u32 classWord, u32 wanted, CCanvas& canvas, const std::vector<CRasterVertex>& fan,
                           const Binder& bind = {}, const CRect* clip = nullptr)
{
    CRasterizer r;
    r.SetCpuClass(classWord);
    r.SetClipRect(clip ? *clip : CRect(0, 0, i32(canvas.target.width) - 1, i32(canvas.target.height) - 1));
    r.SetTarget(&canvas.target);
    r.SetDepthImage(&canvas.depth);
    r.Begin();
    r.SetFlatColor(0xFF3060C0u);
    if (bind)
        bind(r);
    r.SelectRoutine(wanted);
    std::copy(fan.begin(), fan.end(), RasterVertex);
    RasterState.vertexEnd = RasterVertex + fan.size();
    if (RasterState.setup)
        RasterState.setup();
    const std::string name = r.GetCurrentRecord() ? r.GetCurrentRecord()->name : "";
    r.Reset();
    return name;
}

// A vertex: position, q, texture coordinates and intensity (blue).
inline CRasterVertex V(float x, float y, float q = 0.5f, float u = 0.0f, float v = 0.0f, float blue = 0.0f)
{
    CRasterVertex p{};
    p.x = x;
    p.y = y;
    p.w = q;
    p.u = u;
    p.v = v;
    p.c2 = blue;
    return p;
}

// Seeded fans of three to six vertices inside (and a little beyond) a
// w x h canvas, q in (0.05, 1), u, v in [0, 1], colours in [0, 1].
inline std::vector<std::vector<CRasterVertex>> SeededFans(u32 seed, int count, float w, float h)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(-8.0f, w + 8.0f), y(-8.0f, h + 8.0f), q(0.05f, 1.0f),
        unit(0.0f, 1.0f);
    std::vector<std::vector<CRasterVertex>> fans;
    for (int f = 0; f < count; ++f)
    {
        const int n = 3 + int(rng() % 4);
        // A convex fan: points on an ellipse in angular order.
        const float cx = x(rng), cy = y(rng), rx = 2.0f + unit(rng) * w / 2, ry = 2.0f + unit(rng) * h / 2;
        const float start = unit(rng) * 6.2831853f;
        std::vector<CRasterVertex> fan;
        for (int k = 0; k < n; ++k)
        {
            const float a = start + 6.2831853f * float(k) / float(n) + unit(rng) * 0.5f;
            CRasterVertex v{};
            v.x = cx + rx * std::cos(a);
            v.y = cy + ry * std::sin(a);
            v.w = q(rng);
            v.u = unit(rng);
            v.v = unit(rng);
            v.c0 = unit(rng);
            v.c1 = unit(rng);
            v.c2 = unit(rng);
            fan.push_back(v);
        }
        fans.push_back(fan);
    }
    return fans;
}
} // namespace TwinHarness
