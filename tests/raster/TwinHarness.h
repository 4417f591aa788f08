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

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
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

// Gives `r` the class, the canvas's target and depth image and the clip (the
// whole canvas unless `clip` is given), and begins drawing.
inline void BeginOnCanvas(CRasterizer& r, u32 classWord, CCanvas& canvas, const CRect* clip = nullptr)
{
    r.SetCpuClass(classWord);
    r.SetClipRect(clip ? *clip : CRect(0, 0, i32(canvas.target.width) - 1, i32(canvas.target.height) - 1));
    r.SetTarget(&canvas.target);
    r.SetDepthImage(&canvas.depth);
    r.Begin();
}

// Draws `fan` with the row that `classWord` selects for `wanted`; returns
// the row's name. The clip is the whole canvas unless `clip` is given.
inline std::string DrawFan(u32 classWord, u32 wanted, CCanvas& canvas, const std::vector<CRasterVertex>& fan,
                           const Binder& bind = {}, const CRect* clip = nullptr)
{
    CRasterizer r;
    BeginOnCanvas(r, classWord, canvas, clip);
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

// `size` bytes that end where a page without access begins: a read or a
// write past the end faults. With `guardFront`, they begin where such a page
// ends instead: a read in front of them faults.
class CGuardedBytes
{
public:
    explicit CGuardedBytes(std::size_t size, bool guardFront = false)
    {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        m_Used = (size + page - 1) / page * page;
        m_Length = m_Used + page;
        m_Base = static_cast<u8*>(mmap(nullptr, m_Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (m_Base == MAP_FAILED || mprotect(guardFront ? m_Base : m_Base + m_Used, page, PROT_NONE) != 0)
            std::abort();
        m_Data = guardFront ? m_Base + page : m_Base + (m_Used - size);
    }
    ~CGuardedBytes() { munmap(m_Base, m_Length); }
    CGuardedBytes(const CGuardedBytes&) = delete;
    CGuardedBytes& operator=(const CGuardedBytes&) = delete;
    u8* Data() const { return m_Data; }

private:
    u8* m_Base = nullptr;
    u8* m_Data = nullptr;
    std::size_t m_Used = 0, m_Length = 0;
};

// A wedge over the last lines of a 48 x 40 canvas whose spans, 1 to 10
// pixels, end at the right clip; u, v and intensity vary along them.
inline std::vector<CRasterVertex> RightEdgeWedge()
{
    return {V(47.25f, 28.5f, 0.5f, 0.0f, 0.0f, 0.25f), V(200.5f, 28.5f, 0.5f, 1.0f, 0.25f, 0.75f),
            V(33.5f, 44.5f, 0.5f, 0.25f, 1.0f, 0.5f)};
}

// The wedge drawn by `row` on a 48 x 40 canvas whose target and depth image
// each end at a page without access (a read or write past a line's clip on
// the last line faults), against the same row on an ordinary canvas: the
// same pixels and depth, and the right edge drawn.
inline void ExpectSameOnGuardedImages(u32 classWord, u32 wanted, u32 targetFormat, u32 depthFormat,
                                      const Binder& bind, const std::string& row)
{
    CCanvas guarded(48, 40, targetFormat, depthFormat), plain(48, 40, targetFormat, depthFormat);
    CGuardedBytes target(guarded.target.bytes.size()), depth(guarded.depth.bytes.size());
    std::memcpy(target.Data(), guarded.target.bytes.data(), guarded.target.bytes.size());
    std::memcpy(depth.Data(), guarded.depth.bytes.data(), guarded.depth.bytes.size());
    guarded.target.data = target.Data();
    guarded.depth.data = depth.Data();
    EXPECT_EQ(DrawFan(classWord, wanted, guarded, RightEdgeWedge(), bind), row);
    EXPECT_EQ(DrawFan(classWord, wanted, plain, RightEdgeWedge(), bind), row);
    EXPECT_EQ(std::memcmp(target.Data(), plain.target.bytes.data(), plain.target.bytes.size()), 0) << row;
    EXPECT_EQ(std::memcmp(depth.Data(), plain.depth.bytes.data(), plain.depth.bytes.size()), 0) << row;
    const std::size_t targetBytes = plain.target.bytes.size() / (48 * 40), depthBytes = plain.depth.bytes.size() / (48 * 40);
    u32 edge = 0;
    for (std::size_t y = 29; y < 40; ++y)
    {
        const std::size_t x = 47;
        bool drawn = false;
        for (std::size_t b = 0; b < targetBytes; ++b)
            drawn = drawn || plain.target.bytes[(y * 48 + x) * targetBytes + b] != 0x11;
        for (std::size_t b = 0; b < depthBytes; ++b)
            drawn = drawn || plain.depth.bytes[(y * 48 + x) * depthBytes + b] != 0;
        edge += drawn;
    }
    EXPECT_GT(edge, 5u) << row;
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
