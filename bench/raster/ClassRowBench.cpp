// The textured rows of the MMX (mx) and Pentium II (ii) classes beside their
// C twins (c) on the same seeded triangles (4 to 600 pixels, covering a
// 1024 x 768 frame about twice, 256 x 256 textures), in milliseconds per
// frame: ClassRow/<features>/<class>. Depth rows draw a second pass of the
// same triangles, half of them behind. AddTransparencyGouraudmono, which has
// no C row, is set beside the C AddTransparency row (its /c line draws that
// row). The class rows are timed by CPU time, steadier on a loaded machine:
// read class/C from the CPU column of one run, with --benchmark_repetitions=5
// its medians.
//
// K63DRow/<row>/<class>: the 3DNow! rows (k63d, the feature word forced)
// beside their C twins (c) on the same seeded triangles: the depth-only
// rows (a 16-bit depth image for Zi32b15), the shadow row over a depth
// image at 2^30 with a 256 x 256 "z16" map, and the 32 Texture32 rows on
// 32- and 24-bit targets.
#include "../PerspectiveQuad.h"

#include "platform/Processor.h"
#include "raster/MipmapImage.h"
#include "raster/Rasterizer.h"
#include "raster/ShadeTable.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using BenchQuad::kHeight;
using BenchQuad::kWidth;
constexpr u32 kClassMx = kFeatureFpu | kFeatureMmx, kClassII = kClassMx | kFeatureCmov;
constexpr u32 kClassK63D = kFeatureMmx | kFeature3DNow;

struct CTriangle
{
    CRasterVertex v[3];
};

const std::vector<CTriangle>& SeededTriangles()
{
    static const std::vector<CTriangle> triangles = []
    {
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<CTriangle> out;
        double area = 0;
        while (area < 2.0 * kWidth * kHeight)
        {
            // Legs of 3 to 35 pixels: 4 to 600 pixels a triangle.
            const float leg = 3.0f + 32.0f * unit(rng) * unit(rng);
            const float x = unit(rng) * (kWidth - leg - 1), y = unit(rng) * (kHeight - leg - 1);
            CTriangle t;
            const float corner[3][2] = {{0, 0}, {leg, unit(rng) * leg * 0.5f}, {unit(rng) * leg * 0.5f, leg}};
            for (int k = 0; k < 3; ++k)
                t.v[k] = CRasterVertex{x + corner[k][0], y + corner[k][1], 0.2f + 0.8f * unit(rng), unit(rng),
                                       unit(rng), 0.0f, 0.0f, unit(rng), 0.0f};
            area += 0.5 * leg * leg * 0.75;
            out.push_back(t);
        }
        return out;
    }();
    return triangles;
}

// The row of `wanted` under `classWord` on the seeded triangles; Texture32
// rows on a 32-bit target, or a 24-bit one when `bytes24`.
void ClassRow(benchmark::State& state, u32 wanted, u32 classWord, bool bytes24 = false)
{
    const bool wide = (wanted & 0xC000) == 0x4000, palette = (wanted & 0xC000) == 0x8000;
    const bool depthRow = (wanted & 0x100) != 0, shadow = (wanted & 0x10000) != 0;
    const u32 targetId = shadow ? kPixelFormatA1R5G5B5
                         : wide ? (bytes24 ? kPixelFormatR8G8B8 : kPixelFormatA8R8G8B8)
                                : kPixelFormatR5G6B5;
    const CPixelFormat targetFormat(targetId), depthFormat((wanted & 0x800) ? kPixelFormatZ16 : kPixelFormatZ32),
        texelFormat(shadow ? kPixelFormatZ16 : wide ? kPixelFormatA8R8G8B8 : kPixelFormatR5G6B5);
    CMipmapImage target(kWidth, kHeight, &targetFormat, 0, 1), depth(kWidth, kHeight, &depthFormat, 0, 1);
    CMipmapImage texture;
    if (palette)
        CreateShadedTexture(texture, 256, 256);
    else
        texture.Create(256, 256, &texelFormat, 0, 1);
    std::mt19937 rng(7);
    const std::size_t texelBytes = std::size_t(256) * 256 * texture.format.BytesPerPixel();
    for (std::size_t b = 0; b < texelBytes; ++b)
        texture.data[b] = u8(rng());
    std::memset(target.data, 0, std::size_t(kWidth) * kHeight * targetFormat.BytesPerPixel());
    CRasterizer r;
    r.SetCpuClass(classWord);
    r.SetClipRect(CRect(0, 0, i32(kWidth) - 1, i32(kHeight) - 1));
    r.SetTarget(&target);
    r.SetDepthImage(&depth);
    r.Begin();
    r.SetTexture(&texture);
    if (palette)
    {
        u32 colours[256];
        for (u32& c : colours)
            c = rng();
        BuildShadeTable(texture, colours, targetFormat);
        r.SetPalette(&texture.GetPlane());
    }
    r.SetVarColor(0.5f, 0.75f, 1.0f, 0.0f);
    r.SetBlendColor(0xFF000000u);
    const std::size_t depthBytes = std::size_t(kWidth) * kHeight * depthFormat.BytesPerPixel();
    if (shadow)
    {
        // The map seen through s = column, t = line: the depth at 2^30 is
        // 16383 in map units; half the cells occlude it.
        for (std::size_t k = 0; k < std::size_t(256) * 256; ++k)
        {
            const u16 t = (rng() & 1) ? 30000 : 0;
            std::memcpy(texture.data + 2 * k, &t, 2);
        }
        for (std::size_t k = 0; k < depthBytes; k += 4)
        {
            const u32 z = 1u << 30;
            std::memcpy(depth.data + k, &z, 4);
        }
        float m[16] = {};
        m[6] = 1.0f;
        m[3] = 1.0f;
        m[8] = 1.0f;
        r.SetShadowContext(m, 0.5f, 0.5f, 0);
    }
    r.SelectRoutine(wanted);
    const std::vector<CTriangle>& triangles = SeededTriangles();
    const auto pass = [&](bool second)
    {
        for (std::size_t i = 0; i < triangles.size(); ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                RasterVertex[k] = triangles[i].v[k];
                if (second && (i & 1))
                    RasterVertex[k].w *= 0.5f; // behind
            }
            RasterState.vertexEnd = RasterVertex + 3;
            RasterState.setup();
        }
    };
    const auto frame = [&]
    {
        if (depthRow && !shadow)
            std::memset(depth.data, 0, depthBytes);
        pass(false);
        if (depthRow)
            pass(true);
        benchmark::DoNotOptimize(target.data);
        benchmark::ClobberMemory();
    };
    frame();
    for (auto _ : state)
        frame();
    state.SetLabel(CRasterizer::DescribeRoutine(r.GetCurrentRecord()));
    r.Reset();
}

} // namespace

// Class rows beside their C twins: the features, then mx, ii and c.
#define HALCYTE_CLASS_ROW(name, wanted)                                                                          \
    BENCHMARK_CAPTURE(ClassRow, name/mx, wanted, kClassMx)->Unit(benchmark::kMillisecond);                     \
    BENCHMARK_CAPTURE(ClassRow, name/ii, wanted, kClassII)->Unit(benchmark::kMillisecond);                     \
    BENCHMARK_CAPTURE(ClassRow, name/c, wanted, kFeatureFpu)->Unit(benchmark::kMillisecond)
HALCYTE_CLASS_ROW(Zi32b32, 0x00000106u);
HALCYTE_CLASS_ROW(Texture16Linear, 0x00000008u);
HALCYTE_CLASS_ROW(Texture16FastPerspective, 0x0020000Au);
HALCYTE_CLASS_ROW(Texture16LinearOpacityGouraudmono, 0x00500008u);
HALCYTE_CLASS_ROW(Texture16LinearAddTransparency, 0x02000008u);
HALCYTE_CLASS_ROW(Texture16LinearVarTransparencyGouraudmono, 0x10100008u);
HALCYTE_CLASS_ROW(Zi32Texture16LinearGouraudmono, 0x0010010Eu);
HALCYTE_CLASS_ROW(Zi32Texture16FastPerspectiveGouraudmono, 0x0030010Eu);
HALCYTE_CLASS_ROW(Texture8LinearGouraudmono, 0x00108008u);
HALCYTE_CLASS_ROW(Zi32Texture8FastPerspective, 0x0020810Eu);
HALCYTE_CLASS_ROW(Texture32Linear32, 0x00004008u);
HALCYTE_CLASS_ROW(Zi32Texture32FastPerspectiveGouraudmono32, 0x0030410Eu);
// AddTransparencyGouraudmono beside the C AddTransparency row.
BENCHMARK_CAPTURE(ClassRow, Texture16LinearAddTransparencyGouraudmono/mx, 0x02100008u, kClassMx)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClassRow, Texture16LinearAddTransparencyGouraudmono/ii, 0x02100008u, kClassII)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClassRow, Texture16LinearAddTransparencyGouraudmono/c, 0x02000008u, kFeatureFpu)
    ->Unit(benchmark::kMillisecond);

// 3DNow! rows beside their C twins: the row name, its features, 24-bit.
#define HALCYTE_K63D_ROW(name, wanted, bytes24)                                                                  \
    BENCHMARK_CAPTURE(ClassRow, name/k63d, wanted, kClassK63D, bytes24)->Unit(benchmark::kMillisecond);         \
    BENCHMARK_CAPTURE(ClassRow, name/c, wanted, kFeatureFpu, bytes24)->Unit(benchmark::kMillisecond)
#define HALCYTE_K63D_TEXTURE32(name, wanted)                                                                     \
    HALCYTE_K63D_ROW(name##32, wanted, false);                                                                   \
    HALCYTE_K63D_ROW(name##24, wanted, true)
HALCYTE_K63D_ROW(Zi32b15AsmMMX3, 0x00000806u, false);
HALCYTE_K63D_ROW(Zi32b32AsmMMX3, 0x00000106u, false);
HALCYTE_K63D_ROW(ShadowFlatK63D, 0x00010117u, false);
HALCYTE_K63D_TEXTURE32(Texture32Linear, 0x00004008u);
HALCYTE_K63D_TEXTURE32(Texture32LinearOpacity, 0x00404008u);
HALCYTE_K63D_TEXTURE32(Texture32LinearGouraudmono, 0x00104008u);
HALCYTE_K63D_TEXTURE32(Texture32LinearOpacityGouraudmono, 0x00504008u);
HALCYTE_K63D_TEXTURE32(Texture32FastPerspective, 0x0020400Au);
HALCYTE_K63D_TEXTURE32(Texture32FastPerspectiveOpacity, 0x0060400Au);
HALCYTE_K63D_TEXTURE32(Texture32FastPerspectiveGouraudmono, 0x0030400Au);
HALCYTE_K63D_TEXTURE32(Texture32FastPerspectiveOpacityGouraudmono, 0x0070400Au);
HALCYTE_K63D_TEXTURE32(Zi32Texture32Linear, 0x0000410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32LinearOpacity, 0x0040410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32LinearGouraudmono, 0x0010410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32LinearOpacityGouraudmono, 0x0050410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32FastPerspective, 0x0020410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32FastPerspectiveOpacity, 0x0060410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32FastPerspectiveGouraudmono, 0x0030410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32FastPerspectiveOpacityGouraudmono, 0x0070410Eu);

BENCHMARK_MAIN();
