// The textured rows of the MMX (mx) and Pentium II (ii) classes beside their
// C twins (c) on the same seeded triangles (4 to 600 pixels, covering a
// 1024 x 768 frame about twice, 256 x 256 textures), in milliseconds per
// frame: ClassRow/<features>/<class>. Depth rows draw a second pass of the
// same triangles, half of them behind. AddTransparencyGouraudmono, which has
// no C row, is set beside the C AddTransparency row (its /c line draws that
// row). The class rows are timed by CPU time, steadier on a loaded machine:
// read class/C from the CPU column of one run, with --benchmark_repetitions=5
// its medians. Under a load that comes and goes, add
// --benchmark_enable_random_interleaving=true and take each line's least
// time: interleaved, a burst falls on the class and the C line alike, and
// the least time is the least disturbed.
//
// ClassRow/<row>/k63d: the 3DNow! rows (the feature word forced) beside
// their C twins (c) on the same seeded triangles: the depth-only
// rows (a 16-bit depth image for Zi32b15), the shadow row over a depth
// image at 2^30 with a 256 x 256 "z16" map, and the 32 Texture32 rows on
// 32- and 24-bit targets, and the 104 Texture16 and Texture8 rows on a
// 5-6-5 target.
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
// Each class word adds to the one before it: mx is the FPU with MMX, and ii is mx with conditional
// moves. The C twins are asked for with kFeatureFpu alone.
constexpr u32 kClassMx = kFeatureFpu | kFeatureMmx, kClassII = kClassMx | kFeatureCmov;
constexpr u32 kClassK63D = kFeatureMmx | kFeature3DNow;

struct CTriangle
{
    CRasterVertex v[3];
};

const std::vector<CTriangle>& SeededTriangles()
{
    // Made once from a fixed seed and then shared, so a class row and its C twin draw the same
    // triangles in the same order.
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
            // No corner lies further than leg from (x, y), so the triangle stays inside the frame
            // and the clip rectangle cuts nothing: with leg = 35, x is below 988 and the right
            // edge below 1023.
            const float x = unit(rng) * (kWidth - leg - 1), y = unit(rng) * (kHeight - leg - 1);
            CTriangle t;
            // The corners are (0, 0), (leg, a) and (b, leg) with a and b up to leg / 2. The values
            // in braces are evaluated from left to right, which fixes the order of the random
            // draws.
            const float corner[3][2] = {{0, 0}, {leg, unit(rng) * leg * 0.5f}, {unit(rng) * leg * 0.5f, leg}};
            for (int k = 0; k < 3; ++k)
                t.v[k] = CRasterVertex{x + corner[k][0], y + corner[k][1], 0.2f + 0.8f * unit(rng), unit(rng),
                                       unit(rng), 0.0f, 0.0f, unit(rng), 0.0f};
            // Counts the least area such a triangle can have, (leg * leg - a * b) / 2 with a = b =
            // leg / 2. For leg = 10 that is 37.5, while the real area lies between 37.5 and 50, so
            // the loop ends with at least two frames' worth of pixels and usually nearer two and a
            // half.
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
    // The two bits 0xC000 of the feature word give the texture kind: 0x4000 for 32-bit texels,
    // 0x8000 for palette indices, and 0 for 16-bit texels or no texture. 0x0010810E, for instance,
    // has 0x8000 and takes the palette path.
    const bool wide = (wanted & 0xC000) == 0x4000, palette = (wanted & 0xC000) == 0x8000;
    // 0x100 marks the rows that get a second pass. The shadow row's word, 0x00010117, carries it
    // as well as 0x10000, so both flags are true there and the code below has to tell the two
    // apart.
    const bool depthRow = (wanted & 0x100) != 0, shadow = (wanted & 0x10000) != 0;
    const u32 targetId = shadow ? kPixelFormatA1R5G5B5
                         : wide ? (bytes24 ? kPixelFormatR8G8B8 : kPixelFormatA8R8G8B8)
                                : kPixelFormatR5G6B5;
    // The bit 0x800 asks for a 16-bit depth image; without it the depth image has 32 bits, even
    // for rows that don't use one.
    const CPixelFormat targetFormat(targetId), depthFormat((wanted & 0x800) ? kPixelFormatZ16 : kPixelFormatZ32),
        texelFormat(shadow ? kPixelFormatZ16 : wide ? kPixelFormatA8R8G8B8 : kPixelFormatR5G6B5);
    CMipmapImage target(kWidth, kHeight, &targetFormat, 0, 1), depth(kWidth, kHeight, &depthFormat, 0, 1);
    // Left empty at first, because a palette texture is created by another call, which the shade
    // table built further down relies on.
    CMipmapImage texture;
    if (palette)
        CreateShadedTexture(texture, 256, 256);
    else
        texture.Create(256, 256, &texelFormat, 0, 1);
    // Seeded anew in each call, so the texels and palette colours come out the same for a class
    // row and its twin.
    std::mt19937 rng(7);
    const std::size_t texelBytes = std::size_t(256) * 256 * texture.format.BytesPerPixel();
    for (std::size_t b = 0; b < texelBytes; ++b)
        texture.data[b] = u8(rng());
    // The target is cleared here and not between frames, so the blending rows keep working on what
    // earlier frames left in it.
    std::memset(target.data, 0, std::size_t(kWidth) * kHeight * targetFormat.BytesPerPixel());
    CRasterizer r;
    // The class word is set before SelectRoutine, since it is what separates the lines of one row:
    // the same features are asked for under mx, ii, k63d or the plain FPU.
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
        // The shade table is built for the target's pixel format, so it has to follow the choice
        // of target. It lies in the texture, whose plane is then handed over as the palette.
        BuildShadeTable(texture, colours, targetFormat);
        r.SetPalette(&texture.GetPlane());
    }
    // Both constant colours are set for every row, whether or not its routine reads them, so that
    // the set-up is the same for all.
    r.SetVarColor(0.5f, 0.75f, 1.0f, 0.0f);
    r.SetBlendColor(0xFF000000u);
    const std::size_t depthBytes = std::size_t(kWidth) * kHeight * depthFormat.BytesPerPixel();
    if (shadow)
    {
        // The map seen through s = column, t = line: the depth at 2^30 is
        // 16383 in map units; half the cells occlude it.
        for (std::size_t k = 0; k < std::size_t(256) * 256; ++k)
        {
            // A random choice per cell replaces the random texels written above: 30000 lies over
            // 16383 and 0 under it, so neighbouring pixels differ in outcome with no pattern.
            const u16 t = (rng() & 1) ? 30000 : 0;
            std::memcpy(texture.data + 2 * k, &t, 2);
        }
        // Steps by four bytes, which holds because the shadow row's word lacks 0x800 and so gets a
        // 32-bit depth image. This plane is written once and must last through all frames.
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
    // Chosen after the class, images, texture and colours are in place and before the first pass,
    // which calls RasterState.setup directly.
    r.SelectRoutine(wanted);
    const std::vector<CTriangle>& triangles = SeededTriangles();
    // Draws the whole triangle list once. With second set, the odd triangles are moved back and
    // the even ones return at their first depth, so a depth row meets both cases.
    const auto pass = [&](bool second)
    {
        for (std::size_t i = 0; i < triangles.size(); ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                // The vertices are copied into the global slots each time, because the second pass
                // changes w there and the shared list must stay as it was for later frames and
                // rows.
                RasterVertex[k] = triangles[i].v[k];
                if (second && (i & 1))
                    RasterVertex[k].w *= 0.5f; // behind
            }
            // vertexEnd points one past the last vertex, so three slots make a triangle. setup
            // takes no arguments and finds its input in these globals.
            RasterState.vertexEnd = RasterVertex + 3;
            RasterState.setup();
        }
    };
    const auto frame = [&]
    {
        // Zero is the farthest depth here, as a smaller w lies behind. Without the clear, every
        // frame after the first would be tested against its predecessor's depths and do different
        // work. The shadow row is left out because this would wipe its plane at 2^30. The clear is
        // part of the timed frame, for the class and the C line alike.
        if (depthRow && !shadow)
            std::memset(depth.data, 0, depthBytes);
        pass(false);
        // The shadow row comes through here too, so its frame also has two passes.
        if (depthRow)
            pass(true);
        benchmark::DoNotOptimize(target.data);
        benchmark::ClobberMemory();
    };
    // One frame is drawn untimed, so that the first timed one finds the images' pages mapped and
    // the caches warm.
    frame();
    for (auto _ : state)
        frame();
    // The label names the record that was really selected, which shows what a line timed. It is
    // read before Reset.
    state.SetLabel(CRasterizer::DescribeRoutine(r.GetCurrentRecord()));
    r.Reset();
}

// The features of the C row set beside a class row: AddTransparencyGouraudmono
// has no C row, AddTransparency stands in.
constexpr u32 TwinWanted(u32 wanted)
{
    // The mask keeps the blend bits 0x1E000000 and the Gouraudmono bit 0x00100000, and only plain
    // AddTransparency with Gouraudmono matches: 0x0230010E becomes 0x0220010E. AddVarTransparency,
    // 0x12000008, also has the 0x02000000 bit, but 0x10000000 is in the mask too, so it passes
    // unchanged.
    return (wanted & 0x1E100000u) == 0x02100000u ? wanted & ~0x00100000u : wanted;
}
} // namespace

// Class rows beside their C twins: the features, then mx, ii and c.
#define HALCYTE_CLASS_ROW(name, wanted)                                                                          \
    BENCHMARK_CAPTURE(ClassRow, name/mx, wanted, kClassMx)->Unit(benchmark::kMillisecond);                     \
    BENCHMARK_CAPTURE(ClassRow, name/ii, wanted, kClassII)->Unit(benchmark::kMillisecond);                     \
    BENCHMARK_CAPTURE(ClassRow, name/c, wanted, kFeatureFpu)->Unit(benchmark::kMillisecond)
// Each use registers three benchmarks, here ClassRow/Zi32b32/mx, /ii and /c. The library only
// turns the name into text, so the slash is never compiled as a division.
HALCYTE_CLASS_ROW(Zi32b32, 0x00000106u);
HALCYTE_CLASS_ROW(Texture16Linear, 0x00000008u);
// FastPerspective adds 0x00200000 and ends in A where Linear ends in 8.
HALCYTE_CLASS_ROW(Texture16FastPerspective, 0x0020000Au);
// Opacity adds 0x00400000 and Gouraudmono 0x00100000, together the 5 in this word.
HALCYTE_CLASS_ROW(Texture16LinearOpacityGouraudmono, 0x00500008u);
HALCYTE_CLASS_ROW(Texture16LinearAddTransparency, 0x02000008u);
HALCYTE_CLASS_ROW(Texture16LinearVarTransparencyGouraudmono, 0x10100008u);
// A depth row is the plain word with 0x106 set, which turns a final 8 or A into E; only 0x00200000
// then tells FastPerspective from Linear.
HALCYTE_CLASS_ROW(Zi32Texture16LinearGouraudmono, 0x0010010Eu);
HALCYTE_CLASS_ROW(Zi32Texture16FastPerspectiveGouraudmono, 0x0030010Eu);
HALCYTE_CLASS_ROW(Texture8LinearGouraudmono, 0x00108008u);
HALCYTE_CLASS_ROW(Zi32Texture8FastPerspective, 0x0020810Eu);
// The last 32 of the name is the target's depth: bytes24 is left at its default, false.
HALCYTE_CLASS_ROW(Texture32Linear32, 0x00004008u);
HALCYTE_CLASS_ROW(Zi32Texture32FastPerspectiveGouraudmono32, 0x0030410Eu);
// AddTransparencyGouraudmono beside the C AddTransparency row.
BENCHMARK_CAPTURE(ClassRow, Texture16LinearAddTransparencyGouraudmono/mx, 0x02100008u, kClassMx)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClassRow, Texture16LinearAddTransparencyGouraudmono/ii, 0x02100008u, kClassII)
    ->Unit(benchmark::kMillisecond);
// The C line is given the word without 0x00100000, the same one TwinWanted would return for
// 0x02100008.
BENCHMARK_CAPTURE(ClassRow, Texture16LinearAddTransparencyGouraudmono/c, 0x02000008u, kFeatureFpu)
    ->Unit(benchmark::kMillisecond);

// 3DNow! rows beside their C twins: the row name, its features, 24-bit.
#define HALCYTE_K63D_ROW(name, wanted, bytes24)                                                                  \
    BENCHMARK_CAPTURE(ClassRow, name/k63d, wanted, kClassK63D, bytes24)->Unit(benchmark::kMillisecond);         \
    BENCHMARK_CAPTURE(ClassRow, name/c, wanted, kFeatureFpu, bytes24)->Unit(benchmark::kMillisecond)
// Each use registers four benchmarks. The suffix pasted onto the name tells the targets apart:
// Texture32Linear becomes Texture32Linear32 and Texture32Linear24, with equal features and only
// bytes24 changed.
#define HALCYTE_K63D_TEXTURE32(name, wanted)                                                                     \
    HALCYTE_K63D_ROW(name##32, wanted, false);                                                                   \
    HALCYTE_K63D_ROW(name##24, wanted, true)
HALCYTE_K63D_ROW(Zi32b15AsmMMX3, 0x00000806u, false);
HALCYTE_K63D_ROW(Zi32b32AsmMMX3, 0x00000106u, false);
// This word alone has 0x10000, which brings the 1-5-5-5 target, the Z16 map and the filled depth
// plane.
HALCYTE_K63D_ROW(ShadowFlatK63D, 0x00010117u, false);
HALCYTE_K63D_TEXTURE32(Texture32Linear, 0x00004008u);
HALCYTE_K63D_TEXTURE32(Texture32LinearOpacity, 0x00404008u);
HALCYTE_K63D_TEXTURE32(Texture32LinearGouraudmono, 0x00104008u);
HALCYTE_K63D_TEXTURE32(Texture32LinearOpacityGouraudmono, 0x00504008u);
HALCYTE_K63D_TEXTURE32(Texture32FastPerspective, 0x0020400Au);
HALCYTE_K63D_TEXTURE32(Texture32FastPerspectiveOpacity, 0x0060400Au);
HALCYTE_K63D_TEXTURE32(Texture32FastPerspectiveGouraudmono, 0x0030400Au);
HALCYTE_K63D_TEXTURE32(Texture32FastPerspectiveOpacityGouraudmono, 0x0070400Au);
// The eight words above with 0x106 set: 0x0020400A becomes 0x0020410E. These frames clear the
// depth image and draw the triangles twice, so their times don't compare directly with those of
// the eight rows without depth.
HALCYTE_K63D_TEXTURE32(Zi32Texture32Linear, 0x0000410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32LinearOpacity, 0x0040410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32LinearGouraudmono, 0x0010410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32LinearOpacityGouraudmono, 0x0050410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32FastPerspective, 0x0020410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32FastPerspectiveOpacity, 0x0060410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32FastPerspectiveGouraudmono, 0x0030410Eu);
HALCYTE_K63D_TEXTURE32(Zi32Texture32FastPerspectiveOpacityGouraudmono, 0x0070410Eu);

// The 104 Texture16 and Texture8 rows (137-240) on a 5-6-5 target beside
// their C twins; the rows of AddTransparencyGouraudmono, which have none,
// beside the C AddTransparency row of their kind.
#define HALCYTE_K63D_1516(name, wanted)                                                                          \
    BENCHMARK_CAPTURE(ClassRow, name/k63d, wanted, kClassK63D)->Unit(benchmark::kMillisecond);                  \
    BENCHMARK_CAPTURE(ClassRow, name/c, TwinWanted(wanted), kFeatureFpu)->Unit(benchmark::kMillisecond)
// The four groups that follow have 26 rows each: Texture8 with and without depth, then Texture16
// with and without. Here 0x8000 selects the palette texture and 0x10E the depth test with its
// second pass.
HALCYTE_K63D_1516(Zi32Texture8LinearGouraudmono1516K63D, 0x0010810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveGouraudmono1516K63D, 0x0030810Eu);
HALCYTE_K63D_1516(Zi32Texture8LinearOpacityGouraudmono1516K63D, 0x0050810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveOpacityGouraudmono1516K63D, 0x0070810Eu);
HALCYTE_K63D_1516(Zi32Texture8LinearAddTransparency1516K63D, 0x0200810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveAddTransparency1516K63D, 0x0220810Eu);
// VarTransparency is 0x10000000 with no other blend bit, so despite Gouraudmono TwinWanted leaves
// the word alone and the row meets its own C twin.
HALCYTE_K63D_1516(Zi32Texture8LinearVarTransparencyGouraudmono1516K63D, 0x1010810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516K63D, 0x1030810Eu);
HALCYTE_K63D_1516(Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516K63D, 0x1050810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156K6, 0x1070810Eu);
HALCYTE_K63D_1516(Zi32Texture8Linear1516K63D, 0x0000810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspective1516K63D, 0x0020810Eu);
HALCYTE_K63D_1516(Zi32Texture8LinearOpacity1516K63D, 0x0040810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveOpacity1516K63D, 0x0060810Eu);
// TwinWanted turns this into 0x0200810E, so its C line times the same routine as that of the
// LinearAddTransparency row above.
HALCYTE_K63D_1516(Zi32Texture8LinearAddTransparencyGouraudmono1516K63D, 0x0210810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516K63D, 0x0230810Eu);
// SrcSubDest is 0x04000000 and DestSubSrc 0x08000000; the Var forms below add 0x10000000, giving
// 0x14000000 and 0x18000000.
HALCYTE_K63D_1516(Zi32Texture8LinearSrcSubDestTransparency1516K63D, 0x0400810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveSrcSubDestTransparency1516K63D, 0x0420810Eu);
HALCYTE_K63D_1516(Zi32Texture8LinearDestSubSrcTransparency1516K63D, 0x0800810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveDestSubSrcTransparency1516K63D, 0x0820810Eu);
HALCYTE_K63D_1516(Zi32Texture8LinearAddVarTransparency1516K63D, 0x1200810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveAddVarTransparency1516K63D, 0x1220810Eu);
HALCYTE_K63D_1516(Zi32Texture8LinearSrcSubDestVarTransparency1516K63D, 0x1400810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II, 0x1420810Eu);
HALCYTE_K63D_1516(Zi32Texture8LinearDestSubSrcVarTransparency1516K63D, 0x1800810Eu);
HALCYTE_K63D_1516(Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516II, 0x1820810Eu);
// From here the depth bits are gone, so a frame is one pass with no depth clear, and the last
// digit is again 8 for Linear and A for FastPerspective.
HALCYTE_K63D_1516(Texture8LinearAddVarTransparency1516K63D, 0x12008008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveAddVarTransparency1516K63D, 0x1220800Au);
HALCYTE_K63D_1516(Texture8LinearSrcSubDestVarTransparency1516K63D, 0x14008008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveSrcSubDestVarTransparency1516K63D, 0x1420800Au);
HALCYTE_K63D_1516(Texture8LinearDestSubSrcVarTransparency1516K63D, 0x18008008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveDestSubSrcVarTransparency1516K63D, 0x1820800Au);
HALCYTE_K63D_1516(Texture8LinearGouraudmono1516K63D, 0x00108008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveGouraudmono1516K63D, 0x0030800Au);
HALCYTE_K63D_1516(Texture8LinearGouraudmonoOpacity1516K63D, 0x00508008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveOpacityGouraudmono1516K63D, 0x0070800Au);
HALCYTE_K63D_1516(Texture8LinearAddTransparency1516K63D, 0x02008008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveAddTransparency1516K63D, 0x0220800Au);
HALCYTE_K63D_1516(Texture8LinearVarTransparencyGouraudmono1516K63D, 0x10108008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveVarTransparencyGouraudmono1516K63D, 0x1030800Au);
HALCYTE_K63D_1516(Texture8LinearVarTransparencyOpacityGouraudmono1516K63D, 0x10508008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveVarTransparencyOpacityGourdmon5K63D, 0x1070800Au);
HALCYTE_K63D_1516(Texture8Linear1516K63D, 0x00008008u);
HALCYTE_K63D_1516(Texture8FastPerspective1516K63D, 0x0020800Au);
HALCYTE_K63D_1516(Texture8LinearOpacity1516K63D, 0x00408008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveOpacity1516K63D, 0x0060800Au);
// As in the depth group, the C line drops Gouraudmono: 0x02108008 becomes 0x02008008.
HALCYTE_K63D_1516(Texture8LinearAddTransparencyGouraudmono1516K63D, 0x02108008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveAddTransparencyGouraudmono1516K63D, 0x0230800Au);
HALCYTE_K63D_1516(Texture8LinearSrcSubDestTransparency1516K63D, 0x04008008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveSrcSubDestTransparency1516K63D, 0x0420800Au);
HALCYTE_K63D_1516(Texture8LinearDestSubSrcTransparency1516K63D, 0x08008008u);
HALCYTE_K63D_1516(Texture8FastPerspectiveDestSubSrcTransparency1516K63D, 0x0820800Au);
// With neither 0x4000 nor 0x8000 set the texture is 5-6-5 with random texels, and no shade table
// is built.
HALCYTE_K63D_1516(Zi32Texture16LinearGouraudmono1516K63D, 0x0010010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveGouraudmono1516K63D, 0x0030010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearOpacityGouraudmono1516K63D, 0x0050010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveOpacityGouraudmono1516K63D, 0x0070010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearAddTransparency1516K63D, 0x0200010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveAddTransparency1516K63D, 0x0220010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearVarTransparencyGouraudmono1516K63D, 0x1010010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516K63D, 0x1030010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516II, 0x1050010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156K6, 0x1070010Eu);
HALCYTE_K63D_1516(Zi32Texture16Linear1516K63D, 0x0000010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspective1516K63D, 0x0020010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearOpacity1516K63D, 0x0040010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveOpacity1516K63D, 0x0060010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearAddTransparencyGouraudmono1516K63D, 0x0210010Eu);
// The C line runs 0x0220010E, the word of the FastPerspectiveAddTransparency row of this group.
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516II, 0x0230010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearSrcSubDestTransparency1516K63D, 0x0400010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveSrcSubDestTransparency1516K63D, 0x0420010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearDestSubSrcTransparency1516K63D, 0x0800010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveDestSubSrcTransparency1516K63D, 0x0820010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearAddVarTransparency1516K63D, 0x1200010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveAddVarTransparency1516K63D, 0x1220010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearSrcSubDestVarTransparency1516K63D, 0x1400010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516K6, 0x1420010Eu);
HALCYTE_K63D_1516(Zi32Texture16LinearDestSubSrcVarTransparency1516K63D, 0x1800010Eu);
HALCYTE_K63D_1516(Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516K6, 0x1820010Eu);
// The last group has neither depth nor palette, which leaves the texture's own cost and the blend
// as the difference between rows.
HALCYTE_K63D_1516(Texture16LinearAddVarTransparency1516K63D, 0x12000008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveAddVarTransparency1516K63D, 0x1220000Au);
HALCYTE_K63D_1516(Texture16LinearSrcSubDestVarTransparency1516K63D, 0x14000008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveSrcSubDestVarTransparency1516K63D, 0x1420000Au);
HALCYTE_K63D_1516(Texture16LinearDestSubSrcVarTransparency1516K63D, 0x18000008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveDestSubSrcVarTransparency1516K63D, 0x1820000Au);
HALCYTE_K63D_1516(Texture16LinearGouraudmono1516K63D, 0x00100008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveGouraudmono1516K63D, 0x0030000Au);
HALCYTE_K63D_1516(Texture16LinearGouraudmonoOpacity1516K63D, 0x00500008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveOpacityGouraudmono1516K63D, 0x0070000Au);
HALCYTE_K63D_1516(Texture16LinearAddTransparency1516K63D, 0x02000008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveAddTransparency1516K63D, 0x0220000Au);
HALCYTE_K63D_1516(Texture16LinearVarTransparencyGouraudmono1516K63D, 0x10100008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveVarTransparencyGouraudmono1516K63D, 0x1030000Au);
HALCYTE_K63D_1516(Texture16LinearVarTransparencyOpacityGouraudmono1516K63D, 0x10500008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveVarTransparencyOpacityGourdmon5K63D, 0x1070000Au);
// The same word as Texture16Linear in the class rows above, so the k63d line can be set beside the
// mx and ii lines of one run.
HALCYTE_K63D_1516(Texture16Linear1516K63D, 0x00000008u);
HALCYTE_K63D_1516(Texture16FastPerspective1516K63D, 0x0020000Au);
HALCYTE_K63D_1516(Texture16LinearOpacity1516K63D, 0x00400008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveOpacity1516K63D, 0x0060000Au);
// Its C twin becomes 0x02000008, the word written out by hand for the mx and ii lines of this
// blend.
HALCYTE_K63D_1516(Texture16LinearAddTransparencyGouraudmono1516K63D, 0x02100008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveAddTransparencyGouraudmono1516K63D, 0x0230000Au);
HALCYTE_K63D_1516(Texture16LinearSrcSubDestTransparency1516K63D, 0x04000008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveSrcSubDestTransparency1516K63D, 0x0420000Au);
HALCYTE_K63D_1516(Texture16LinearDestSubSrcTransparency1516K63D, 0x08000008u);
HALCYTE_K63D_1516(Texture16FastPerspectiveDestSubSrcTransparency1516K63D, 0x0820000Au);

// The library's main reads the command line; --benchmark_filter takes a regular expression, so
// ClassRow/Zi32Texture8 runs only the depth rows with a palette texture.
BENCHMARK_MAIN();
