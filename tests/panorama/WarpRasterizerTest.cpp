// The software path's rasterizer context: what it publishes for each binding
// and which renderer it chooses.
#include "WarpTestUtil.h"

#include "panorama/WarpRasterizer.h"
#include "panorama/WarpRenderers.h"
#include "raster/RasterState.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each class here is a single power of two up to 128, so it fits the low byte of the mode and
// leaves the bits above it for the target's depth. The newest feature bit does not decide alone:
// MMX with SSE2 gives just 4.
TEST(WarpRasterizerTest, ProcessorClassesFromTheFeatureWord)
{
    EXPECT_EQ(CWarpRasterizer::CpuClassOf(kClass1Features), 1u);
    EXPECT_EQ(CWarpRasterizer::CpuClassOf(kClass2Features), 2u);
    EXPECT_EQ(CWarpRasterizer::CpuClassOf(kClass4Features), 4u);
    EXPECT_EQ(CWarpRasterizer::CpuClassOf(kClass8Features), 8u);
    EXPECT_EQ(CWarpRasterizer::CpuClassOf(kClass16Features), 16u);
    EXPECT_EQ(CWarpRasterizer::CpuClassOf(kClass64Features), 64u);
    EXPECT_EQ(CWarpRasterizer::CpuClassOf(kClass128Features), 128u);
    // 3DNow! decides before MMX; SSE2 without CMOV is still class 4.
    EXPECT_EQ(CWarpRasterizer::CpuClassOf(kFeature3DNow), 16u);
    EXPECT_EQ(CWarpRasterizer::CpuClassOf(kFeatureMmx | kFeatureSse2), 4u);

    // RasterState is global and outlives a test, so both words are zeroed first. Without this, all
    // ones left by an earlier context would hide a constructor that did not write them.
    RasterState.currentFlags = RasterState.currentMode = 0;
    CWarpRasterizer context;
    EXPECT_EQ(RasterState.currentFlags, 0xFFFFFFFFu);
    EXPECT_EQ(RasterState.currentMode, 0xFFFFFFFFu);
    // The whole mode is compared, so a new context holds the running processor's class and no
    // depth bits until a target is bound.
    EXPECT_EQ(context.GetMode(), CWarpRasterizer::CpuClassOf(ProcessorFeatures));
    EXPECT_EQ(context.GetFeatureFlags(), 0u);
    EXPECT_EQ(*context.GetClipRect(), CRect(0, 0, 0, 0));

    // The class replaces the low byte only.
    context.m_Mode = 0x1234;
    // The low byte 0x34 gives way to 64, which is 0x40, and the 0x12 above it stays: 0x1234
    // becomes 0x1240. The depth bits live in that upper part, so a change of class must not
    // disturb a bound target.
    context.SetCpuClass(kClass64Features);
    EXPECT_EQ(context.GetMode(), 0x1240u);
}

// One context takes the targets in turn, which also shows that a new binding replaces the depth
// bits of the last one instead of adding to them. The bits are 0x100 for palette, 0x200 for
// 15-bit, 0x400 for r5g6b5, 0x800 for 24-bit and 0x1000 for 32-bit.
TEST(WarpRasterizerTest, TargetsPublishTheirDepthMasksAndRedShift)
{
    CWarpRasterizer context;
    context.SetCpuClass(kClass128Features);
    // The rows are 8 pixels apart although the picture is 4 wide, so the row bytes checked at the
    // draw can tell the pitch from the width.
    auto r565 = MakeImage(4, 2, kPixelFormatR5G6B5, 8);
    auto r555 = MakeImage(4, 2, kPixelFormatR5G5B5);
    auto b565 = MakeImage(4, 2, kPixelFormatB5G6R5);
    auto rgb24 = MakeImage(4, 2, kPixelFormatR8G8B8);
    auto rgb32 = MakeImage(4, 2, kPixelFormatX8R8G8B8);
    auto pal8 = MakeImage(4, 2, kPixelFormatPalette8);

    context.SetTarget(r565.get());
    EXPECT_EQ(context.GetMode() & kWarpDepthBits, 0x400u);
    // The masks hold the channel twice, once in each 16-bit half, so that two pixels can be masked
    // together. For r5g6b5 blue is 0x001F and green 0x07E0, and red starts above their 5 + 6 bits,
    // at bit 11.
    EXPECT_EQ(RasterState.blueMask, 0x001F001Fu);
    EXPECT_EQ(RasterState.greenMask, 0x07E007E0u);
    EXPECT_EQ(RasterState.redShift, 11u);
    EXPECT_EQ(context.GetTarget(), r565.get());
    EXPECT_EQ(context.GetFeatureFlags(), kWarpFlagTarget);

    context.SetTarget(r555.get());
    EXPECT_EQ(context.GetMode() & kWarpDepthBits, 0x200u);
    EXPECT_EQ(RasterState.greenMask, 0x03E003E0u);
    EXPECT_EQ(RasterState.redShift, 10u);
    // Only r5g6b5 itself counts as 16-bit.
    context.SetTarget(b565.get());
    EXPECT_EQ(context.GetMode() & kWarpDepthBits, 0x200u);

    context.SetTarget(rgb24.get());
    EXPECT_EQ(context.GetMode() & kWarpDepthBits, 0x800u);
    EXPECT_EQ(RasterState.blueMask, 0x00FF00FFu);
    EXPECT_EQ(RasterState.greenMask, 0x00FF00FFu);
    context.SetTarget(pal8.get());
    EXPECT_EQ(context.GetMode() & kWarpDepthBits, 0x100u);
    context.SetTarget(rgb32.get());
    // Comparing the full mode here shows that five changes of target left the class byte at 128
    // and that no earlier depth bit remains beside 0x1000.
    EXPECT_EQ(context.GetMode(), 0x1000u | 128u);

    // Null clears the flag and keeps the depth bits.
    context.SetTarget(nullptr);
    EXPECT_EQ(context.GetFeatureFlags(), 0u);
    EXPECT_EQ(context.GetMode() & kWarpDepthBits, 0x1000u);
    EXPECT_EQ(context.GetTarget(), nullptr);

    // The draw publishes row bytes and data.
    context.SetTarget(r565.get());
    context.BeginDraw();
    EXPECT_EQ(context.m_InDraw, 1);
    // 8 pixels of pitch at 2 bytes each make 16. The width of 4 would have given 8, and the
    // targets bound in between must leave no trace.
    EXPECT_EQ(RasterState.targetRowBytes, 16);
    EXPECT_EQ(RasterState.targetData, r565->data);
    context.EndDraw();
    EXPECT_EQ(context.m_InDraw, 0);
}

// The scales turn a texture coordinate from 0 to 1 into fixed point, and the number of fraction
// bits depends on the class. The class is therefore set before the texture is bound, and the same
// face is bound again after the class changes.
TEST(WarpRasterizerTest, TexturesPublishTheirScalesByClass)
{
    CWarpRasterizer context;
    // Width and pitch differ on purpose: the scales must come from the 1000 visible columns, the
    // row steps from the 1032 texels between rows.
    auto face16 = MakeImage(1000, 4, kPixelFormatR5G6B5, 1032);
    auto face32 = MakeImage(1024, 8, kPixelFormatX8R8G8B8);

    context.SetCpuClass(kClass2Features);
    context.SetTexture(face16.get());
    EXPECT_EQ(context.GetFeatureFlags(), kWarpFlagTexture);
    EXPECT_EQ(RasterState.texturePitch, 1032);
    EXPECT_EQ(RasterState.textureData, face16->data);
    // The last of the 4 rows starts 3 pitches in, at 3096. The unit is texels, not bytes, although
    // each texel here takes two.
    EXPECT_EQ(RasterState.textureLastRow[0], 3 * 1032);
    EXPECT_EQ(RasterState.uScale, 1000.0f * 256);
    EXPECT_EQ(RasterState.vScale, 4.0f * 256);
    // The pitch sits in the high half and 1 in the low half, the two weights of a texel's offset:
    // row * 1032 + column * 1. Row 2, column 5 would be 2064 + 5 = 2069.
    EXPECT_EQ(RasterState.texelAddress[0], (1032u << 16) | 1);
    EXPECT_EQ(RasterState.texelFractionBits, 8);
    EXPECT_EQ(context.GetTexelShift(), 8);

    context.SetCpuClass(kClass8Features);
    context.SetTexture(face16.get());
    // 2097152 is 2^21, so this class keeps 21 fraction bits where class 2 keeps 8. The full width
    // then scales to 2097152000, still below 2^31.
    EXPECT_EQ(RasterState.uScale, 1000.0f * 2097152.0f);
    EXPECT_EQ(RasterState.vScale, 4.0f * 2097152.0f);
    EXPECT_EQ(RasterState.laneShift[0], 6u);
    EXPECT_EQ(RasterState.laneShift[1], 0u);
    EXPECT_EQ(RasterState.textureLastRow[1], 3 * 1032);
    EXPECT_EQ(RasterState.texelFractionBits, 21);
    // Columns up to 1023 need 10 bits. Taking them from the 31 bits below the sign leaves 21 for
    // the fraction, the same count as texelFractionBits.
    EXPECT_EQ(context.GetTexelShift(), 31 - 10);

    // Wide texels set 0x4000, which stays until the flags are rebuilt.
    context.SetTexture(face32.get());
    EXPECT_EQ(context.GetFeatureFlags(), kWarpFlagTexture | kWarpFlagWideTexels);
    context.SetTexture(face16.get());
    EXPECT_EQ(context.GetFeatureFlags(), kWarpFlagTexture | kWarpFlagWideTexels);
    context.SetTexture(nullptr);
    EXPECT_EQ(context.GetFeatureFlags(), kWarpFlagWideTexels);
    EXPECT_EQ(context.GetTexture(), nullptr);

    // Depth textures: 16-bit texels and wide ones, null clears both.
    auto z16 = MakeImage(64, 32, kPixelFormatR5G6B5);
    auto z32 = MakeImage(64, 32, kPixelFormatX8R8G8B8);
    // The wide texel flag is still set from face32, and unbinding the texture does not remove it.
    // Clearing the word by hand lets the depth checks compare the flags exactly.
    context.m_FeatureFlags = 0;
    context.SetZBuffer(z16.get());
    EXPECT_EQ(context.GetFeatureFlags(), kWarpFlagZBuffer16);
    context.SetZBuffer(z32.get());
    // Equality, not a bit test: binding the wide depth texture must also drop the 16-bit flag that
    // z16 set.
    EXPECT_EQ(context.GetFeatureFlags(), kWarpFlagZBufferWide);
    EXPECT_EQ(RasterState.zbufferData, z32->data);
    // The factors follow the size so that a full edge reaches 2^31: 64 * 2^25 across and 32 * 2^26
    // down. These are the same uScale and vScale that SetTexture writes, so the later of the two
    // bindings decides what they hold.
    EXPECT_EQ(RasterState.uScale, 64.0f * float(1 << 25));
    EXPECT_EQ(RasterState.vScale, 32.0f * float(1 << 26));
    EXPECT_EQ(RasterState.zbufferLaneShift, 10u);
    context.SetZBuffer(nullptr);
    EXPECT_EQ(context.GetFeatureFlags(), 0u);
}

TEST(WarpRasterizerTest, ClipRectanglePublishesItsValues)
{
    CWarpRasterizer context;
    // Region mode is switched on by hand so that the check after SetClipRect shows the rectangle
    // switching it off.
    context.m_RegionMode = 1;
    context.SetClipRect(CRect(3, 5, 639, 479));
    EXPECT_FALSE(context.InRegionMode());
    EXPECT_EQ(*context.GetClipRect(), CRect(3, 5, 639, 479));
    // The rectangle includes its right and bottom edges, while the published limits lie one past
    // them: 639 becomes 640 and 479 becomes 480. Left and top are passed on unchanged, and the
    // float copies must agree with the integers.
    EXPECT_EQ(RasterState.clipTop, 5);
    EXPECT_EQ(RasterState.clipBottom1, 480);
    EXPECT_EQ(RasterState.clipLeft, 3);
    EXPECT_EQ(RasterState.clipLeftF, 3.0f);
    EXPECT_EQ(RasterState.minusClipLeftF, -3.0f);
    EXPECT_EQ(RasterState.clipRight1, 640);
    EXPECT_EQ(RasterState.clipRight1F[0], 640.0f);
    EXPECT_EQ(RasterState.clipRight1F[1], 640.0f);
    EXPECT_EQ(RasterState.clipBottom1F, 480.0f);
    // The bits are compared because 0x7F7FFFFF is exactly the largest finite single-precision
    // value; the next pattern up is infinity.
    EXPECT_EQ(std::bit_cast<u32>(RasterState.largestFloat), 0x7F7FFFFFu);
}

TEST(WarpRasterizerTest, ClipRegionPublishesItsBoundsAndBlocks)
{
    CWarpRasterizer context;
    CDirtyRegion region;
    region.Create(1024, 1024);
    region.AddRect(CRect(40, 7, 47, 9));
    region.AddRect(CRect(100, 8, 130, 20));
    context.SetClipRegion(region);
    EXPECT_TRUE(context.InRegionMode());
    // The bounds enclose both rectangles: rows 7 to 20 and columns 40 to 130, with the bottom and
    // right limits again one past the end.
    EXPECT_EQ(RasterState.clipTop, 7);
    EXPECT_EQ(RasterState.clipBottom1, 21);
    EXPECT_EQ(RasterState.clipLeft, 40);
    EXPECT_EQ(RasterState.clipRight1, 131);
    // The context draws from its own copy of the masks.
    ASSERT_NE(RasterState.regionMasks, nullptr);
    EXPECT_NE(RasterState.regionMasks, region.m_RowMasks.data());
    // Row 7 belongs to the first rectangle alone. Its columns 40 to 47 all fall in block 2 of 16
    // pixels, and blocks count from the top bit down, so bit 63 - 2 = 61 is set.
    EXPECT_EQ(RasterState.regionMasks[7], 0x2000000000000000ull);
    // Clearing the caller's region after the binding must leave the published row as it was. A
    // pointer into the region would read the cleared mask here.
    region.Reset();
    EXPECT_EQ(RasterState.regionMasks[7], 0x2000000000000000ull);
    // One 64-bit mask covers a row of 64 blocks of 16 pixels, 1024 in all, and half of that is
    // 512. The shift and the mask below serve the same blocks: column 47 & ~15 is 32, and 47 >> 4
    // is block 2.
    EXPECT_EQ(RasterState.regionHalfWidth, 64u * 16 / 2);
    EXPECT_EQ(RasterState.regionBlockShift, 4u);
    EXPECT_EQ(RasterState.regionBlockMask, ~15u);

    // An empty region clips everything away without overflowing.
    context.SetClipRegion(CDirtyRegion());
    // With no rectangle added, the top is the largest integer and the bottom the smallest. Adding
    // one to the bottom gives 0x80000001, still far below the top, so no row lies between them.
    EXPECT_EQ(RasterState.clipTop, 0x7FFFFFFF);
    EXPECT_EQ(RasterState.clipBottom1, i32(0x80000001));
    context.SetClipRect(CRect(0, 0, 9, 9));
    EXPECT_FALSE(context.InRegionMode());
}

// Which images a case binds before the choice. The depth case runs without a colour target, as the
// depth renderers do in the table.
enum class Bound
{
    Texture16,
    Texture32,
    Depth,
    TextureAndDepth,
};

// One row of the decision: the processor, the bindings, the target's format and the request go in,
// a name and three routines come out. Where the name is null the routines are not compared; the
// test expects a null setup instead.
struct ChoiceCase
{
    const char* label;
    u32 features;
    Bound bound;
    u32 targetFormat; // the screen, or the depth target for Bound::Depth
    u32 request;
    const char* name; // null: nothing is drawn
    RasterRoutine setup;
    RasterRoutine scan;
    RasterRoutine span;
};

class WarpChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{
};

// Each case builds its own context, so the lasting wide texel flag of one cannot change the choice
// of the next. What the cases do share is RasterState, which is why it is reset just before the
// choice.
TEST_P(WarpChoiceTest, PublishesTheRenderer)
{
    const ChoiceCase& c = GetParam();
    CWarpRasterizer context;
    context.SetCpuClass(c.features);
    auto target = MakeImage(8, 8, c.targetFormat);
    auto face16 = MakeImage(8, 8, kPixelFormatR5G6B5);
    auto face32 = MakeImage(8, 8, kPixelFormatX8R8G8B8);
    // The depth source is 32 bits wide in each depth case, so the 16-bit and 32-bit depth spans
    // are told apart by the target's format, as MmxDepth16 and MmxDepth32 show.
    auto zbuffer = MakeImage(8, 8, kPixelFormatX8R8G8B8);
    switch (c.bound)
    {
    case Bound::Texture16:
        context.SetTarget(target.get());
        context.SetTexture(face16.get());
        break;
    case Bound::Texture32:
        context.SetTarget(target.get());
        context.SetTexture(face32.get());
        break;
    case Bound::Depth:
        context.SetTarget(nullptr);
        context.SetDepthTarget(target.get());
        context.SetZBuffer(zbuffer.get());
        break;
    case Bound::TextureAndDepth:
        context.SetTarget(target.get());
        context.SetTexture(face16.get());
        context.SetDepthTarget(target.get());
        break;
    }
    RasterState.setup = WarpSetupX87; // anything: the choice must overwrite it
    // All ones matches neither the flags nor the mode of a case. The checks afterwards can thus
    // tell whether SelectRenderer recorded its choice or left the words alone.
    RasterState.currentFlags = RasterState.currentMode = 0xFFFFFFFFu;
    context.SelectRenderer(c.request);
    if (!c.name)
    {
        // A refused combination must clear the old setup routine, or a leftover one could be run
        // with these bindings. The flags stay at all ones, so the refusal is not recorded as a
        // current choice.
        EXPECT_EQ(RasterState.setup, nullptr);
        EXPECT_EQ(RasterState.currentFlags, 0xFFFFFFFFu);
        return;
    }
    EXPECT_STREQ(RasterState.rendererName, c.name);
    EXPECT_EQ(RasterState.setup, c.setup);
    EXPECT_EQ(RasterState.scan, c.scan);
    EXPECT_EQ(RasterState.span, c.span);
    EXPECT_EQ(RasterState.currentFlags, context.GetFeatureFlags());
    EXPECT_EQ(RasterState.currentMode, context.GetMode());
}

// The request does not always change the outcome: class 4 with 16-bit faces takes warpMMX with or
// without it, while class 8 moves from warp16PII to warp16BFPII.
constexpr u32 kBil = kWarpRequestBilinear;
// In the table this selects another span for 32-bit depth on classes 8 and 128. Class 1 keeps
// WarpSpanCDepth32 with it, and class 8 keeps its usual span for 16-bit depth.
constexpr u32 kAlt = kWarpRequestDepthAlt;
constexpr u32 k565 = kPixelFormatR5G6B5;
constexpr u32 k555 = kPixelFormatR5G5B5;
constexpr u32 k24 = kPixelFormatR8G8B8;
constexpr u32 k32 = kPixelFormatX8R8G8B8;
constexpr u32 kZ16 = kPixelFormatD16;
constexpr u32 kZ32 = kPixelFormatD32;
// Each of these macros fills two members, setup and scan, in that order. A row using one therefore
// shows eight entries for the nine members of ChoiceCase.
#define C_FAMILY WarpPolygonSetupC, WarpTriangleScanC
#define X87_FAMILY WarpSetupX87, WarpScanX87
#define CMOV_FAMILY WarpSetupCmov, WarpScanCmov
#define AMD_FAMILY WarpSetup3DNow, WarpScan3DNow

// Every name of the table, with the routines it stands for.
const ChoiceCase kChoices[] = {
    {"C16", kClass1Features, Bound::Texture16, k565, 0, "warpC", C_FAMILY, WarpSpanC16},
    {"C16Bilinear", kClass1Features, Bound::Texture16, k565, kBil, "warpC", C_FAMILY, WarpSpanC16Bilinear},
    {"C32", kClass1Features, Bound::Texture32, k32, 0, "warp32C", C_FAMILY, WarpSpanC32},
    {"C24", kClass1Features, Bound::Texture32, k24, 0, "warp24C", C_FAMILY, WarpSpanC24},
    {"C24Bilinear", kClass1Features, Bound::Texture32, k24, kBil, "warp24BFC", C_FAMILY, WarpSpanC24Bilinear},
    {"C32Bilinear", kClass1Features, Bound::Texture32, k32, kBil, "warp32BFC", C_FAMILY, WarpSpanC32Bilinear},
    {"CDepth16", kClass1Features, Bound::Depth, kZ16, 0, "warpZC", C_FAMILY, WarpSpanCDepth16},
    {"CDepth32", kClass1Features, Bound::Depth, kZ32, kAlt, "warpZC", C_FAMILY, WarpSpanCDepth32},
    {"P5", kClass2Features, Bound::Texture16, k555, 0, "warpP5", X87_FAMILY, warpP5},
    {"P5Bilinear", kClass2Features, Bound::Texture16, k565, kBil, "warpP5", X87_FAMILY, warpP5},
    {"P5Faces32", kClass2Features, Bound::Texture32, k32, 0, "warp32C", C_FAMILY, WarpSpanC32},
    {"P5Depth", kClass2Features, Bound::Depth, kZ32, 0, "warpZC", C_FAMILY, WarpSpanCDepth32},
    {"Mmx", kClass4Features, Bound::Texture16, k565, 0, "warpMMX", X87_FAMILY, warpMMX},
    {"MmxBilinear", kClass4Features, Bound::Texture16, k565, kBil, "warpMMX", X87_FAMILY, warpMMX},
    {"MmxFaces32", kClass4Features, Bound::Texture32, k32, 0, "warp32C", C_FAMILY, WarpSpanC32},
    {"MmxFaces32To24", kClass4Features, Bound::Texture32, k24, 0, "warp24C", C_FAMILY, WarpSpanC24},
    {"MmxFaces32Bilinear", kClass4Features, Bound::Texture32, k32, kBil, "warp32BFC", C_FAMILY,
     WarpSpanC32Bilinear},
    {"MmxDepth16", kClass4Features, Bound::Depth, kZ16, 0, "warpZMMX", X87_FAMILY, WarpSpanMmxDepth16},
    {"MmxDepth32", kClass4Features, Bound::Depth, kZ32, 0, "warpZMMX", X87_FAMILY, WarpSpanMmxDepth32},
    {"PII16", kClass8Features, Bound::Texture16, k565, 0, "warp16PII", CMOV_FAMILY, warpMMX},
    {"PII16Face", kClass8Features, Bound::Texture16, k565, kWarpRequestFace, "warp16PII", CMOV_FAMILY,
     warpMMX},
    {"PII16Bilinear", kClass8Features, Bound::Texture16, k555, kBil, "warp16BFPII", CMOV_FAMILY,
     WarpSpanMmx16Bilinear},
    {"PII24", kClass8Features, Bound::Texture32, k24, 0, "warp24PII", CMOV_FAMILY, WarpSpanMmx24},
    {"PII32", kClass8Features, Bound::Texture32, k32, 0, "warp32PII", CMOV_FAMILY, WarpSpanMmx32},
    {"PII24Bilinear", kClass8Features, Bound::Texture32, k24, kBil, "warp24BFPII", CMOV_FAMILY,
     WarpSpanMmx24Bilinear},
    {"PII32Bilinear", kClass8Features, Bound::Texture32, k32, kBil, "warp32BFPII", CMOV_FAMILY,
     WarpSpanMmx32Bilinear},
    {"PIIDepth16", kClass8Features, Bound::Depth, kZ16, kAlt, "warpZPII", CMOV_FAMILY, WarpSpanMmxDepth16},
    {"PIIDepth32", kClass8Features, Bound::Depth, kZ32, 0, "warpZPII", CMOV_FAMILY, WarpSpanMmxDepth32},
    {"PIIDepth32Alt", kClass8Features, Bound::Depth, kZ32, kAlt, "warpZPII", CMOV_FAMILY,
     WarpSpanMmxDepth32Alt},
    {"K63D", kClass16Features, Bound::Texture16, k565, 0, "warpK63D", AMD_FAMILY, WarpSpan3DNow16},
    {"K63DBilinear", kClass16Features, Bound::Texture16, k565, kBil, "warpK63D", AMD_FAMILY, WarpSpan3DNow16},
    {"K63D24", kClass16Features, Bound::Texture32, k24, kBil, "warp24K63D", AMD_FAMILY, WarpSpan3DNow24},
    {"K63D32", kClass16Features, Bound::Texture32, k32, 0, "warp32K63D", AMD_FAMILY, WarpSpan3DNow32},
    {"K63DDepth16", kClass16Features, Bound::Depth, kZ16, 0, "warpZK63D", AMD_FAMILY, WarpSpan3DNowDepth16},
    {"K63DDepth32", kClass16Features, Bound::Depth, kZ32, kAlt, "warpZK63D", AMD_FAMILY,
     WarpSpan3DNowDepth32},
    {"K7", kClass64Features, Bound::Texture16, k565, 0, "warpK63D", AMD_FAMILY, WarpSpan3DNow16},
    {"K7Bilinear", kClass64Features, Bound::Texture16, k565, kBil, "warpBFPII(OnK7)", CMOV_FAMILY,
     WarpSpanMmx16Bilinear},
    {"K7Faces32", kClass64Features, Bound::Texture32, k32, 0, "warp32K63D", AMD_FAMILY, WarpSpan3DNow32},
    {"K7Faces32Bilinear", kClass64Features, Bound::Texture32, k32, kBil, "warp32BFPII", CMOV_FAMILY,
     WarpSpanMmx32Bilinear},
    {"K7Faces32To24Bilinear", kClass64Features, Bound::Texture32, k24, kBil, "warp24BFPII", CMOV_FAMILY,
     WarpSpanMmx24Bilinear},
    {"K7Depth", kClass64Features, Bound::Depth, kZ16, 0, "warpZK63D", AMD_FAMILY, WarpSpan3DNowDepth16},
    {"PIV", kClass128Features, Bound::Texture16, k565, 0, "warpPII", CMOV_FAMILY, warpMMX},
    {"PIVBilinear", kClass128Features, Bound::Texture16, k565, kBil, "warpBFPII", CMOV_FAMILY,
     WarpSpanMmx16Bilinear},
    {"PIV32", kClass128Features, Bound::Texture32, k32, 0, "warp32PII", CMOV_FAMILY, WarpSpanMmx32},
    {"PIV32Bilinear", kClass128Features, Bound::Texture32, k32, kBil, "warp32BFPII", CMOV_FAMILY,
     WarpSpanMmx32Bilinear},
    {"PIVDepth16", kClass128Features, Bound::Depth, kZ16, 0, "warpZPIV", CMOV_FAMILY, WarpSpanSse2Depth16},
    {"PIVDepth32", kClass128Features, Bound::Depth, kZ32, 0, "warpZPII", CMOV_FAMILY, WarpSpanMmxDepth32},
    {"PIVDepth32Alt", kClass128Features, Bound::Depth, kZ32, kAlt, "warpZPII", CMOV_FAMILY,
     WarpSpanMmxDepth32Alt},
    // A texture with a depth target (F = 0x2E) has no renderer.
    {"TextureAndDepthTarget", kClass128Features, Bound::TextureAndDepth, k565, 0, nullptr, nullptr, nullptr,
     nullptr},
    // Spans that would write past a narrower target's rows are not chosen.
    {"Faces16OnA32BitTarget", kClass128Features, Bound::Texture16, k32, 0, nullptr, nullptr, nullptr,
     nullptr},
    {"Faces32OnA16BitTarget", kClass1Features, Bound::Texture32, k565, 0, nullptr, nullptr, nullptr, nullptr},
};

// The test names come from the label because GoogleTest wants them unique and free of punctuation.
// Renderer names repeat between rows, and one contains brackets.
INSTANTIATE_TEST_SUITE_P(Table, WarpChoiceTest, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.label); });

// This checks the table, not the context: it fails when the last row for a renderer name is
// removed, which the parameterised test alone would not notice.
TEST(WarpRasterizerTest, EveryNameOfTheTableIsChosenSomewhere)
{
    const char* const names[] = {
        "warpC",           "warp32C",   "warp24BFC", "warp32BFC",  "warpP5",      "warpZC",
        "warp24C",         "warpMMX",   "warpZMMX",  "warpPII",    "warpBFPII",   "warpZPIV",
        "warpBFPII(OnK7)", "warpZK63D", "warpK63D",  "warp24K63D", "warp32K63D",  "warp16PII",
        "warp16BFPII",     "warpZPII",  "warp24PII", "warp32PII",  "warp24BFPII", "warp32BFPII",
    };
    for (const char* name : names)
    {
        bool found = false;
        // The null check comes first because some rows have no name, and building a std::string
        // from a null pointer is undefined.
        for (const ChoiceCase& c : kChoices)
            found = found || (c.name && std::string(c.name) == name);
        EXPECT_TRUE(found) << name;
    }
}

TEST(WarpRasterizerTest, UnknownClassBytesAndRegionModeChooseTheirScans)
{
    CWarpRasterizer context;
    auto target = MakeImage(8, 8, kPixelFormatR5G6B5);
    auto face = MakeImage(8, 8, kPixelFormatR5G6B5);
    context.SetTarget(target.get());
    context.SetTexture(face.get());
    // 3 is not one of the class values, so it is written straight into the low byte. The depth
    // bits above are kept, since the choice still needs the r5g6b5 target, and the C family
    // answers for the unknown class.
    context.m_Mode = (context.m_Mode & ~0xFFu) | 3;
    context.SelectRenderer(0);
    EXPECT_STREQ(RasterState.rendererName, "warpC");
    EXPECT_EQ(RasterState.span, WarpSpanC16);

    // In region mode the depth renderers scan by the region's runs; the
    // C family has one scan for both.
    auto depth = MakeImage(8, 8, kPixelFormatD16);
    auto zbuffer = MakeImage(8, 8, kPixelFormatX8R8G8B8);
    // The texture and the screen are unbound before the depth images go in, because a texture
    // together with a depth target has no renderer.
    context.SetTexture(nullptr);
    context.SetTarget(nullptr);
    context.SetDepthTarget(depth.get());
    context.SetZBuffer(zbuffer.get());
    // The mode is set without publishing a region, which is enough here: the test looks at the
    // chosen scan and draws nothing.
    context.m_RegionMode = 1;
    const std::pair<u32, RasterRoutine> scans[] = {{kClass4Features, WarpScanX87Region},
                                                   {kClass8Features, WarpScanCmovRegion},
                                                   {kClass16Features, WarpScan3DNowRegion},
                                                   {kClass1Features, WarpTriangleScanC}};
    for (const auto& [features, scan] : scans)
    {
        // Changing the class replaces the low byte alone, so the depth bindings and region mode
        // hold through the loop without being set again.
        context.SetCpuClass(features);
        context.SelectRenderer(0);
        EXPECT_EQ(RasterState.scan, scan) << features;
    }
    // Textures never scan by region.
    context.SetDepthTarget(nullptr);
    context.SetZBuffer(nullptr);
    context.SetTarget(target.get());
    context.SetTexture(face.get());
    context.SetCpuClass(kClass8Features);
    context.SelectRenderer(0);
    // m_RegionMode is still 1 at this point. The plain scan, where the depth pass on the same
    // class took WarpScanCmovRegion, therefore comes from the change of bindings alone.
    EXPECT_EQ(RasterState.scan, WarpScanCmov);
}
} // namespace
