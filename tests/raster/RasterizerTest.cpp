// The routine table, selection and the context's setters.
#include "panorama/WarpTestUtil.h"

#include "host/System.null.h"
#include "platform/Trace.h"
#include "raster/Rasterizer.h"
#include "raster/TriangleSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// The words build on one another, and the class test below relies on how they overlap: kPII and
// kPIII share MMX and CMOV, while kK63D has 3DNow! without CMOV. Adding a bit to kMmx therefore
// changes the three words after it.
constexpr u32 kFpuOnly = kFeatureFpu;
constexpr u32 kMmx = kFeatureFpu | kFeatureMmx;
constexpr u32 kPII = kMmx | kFeatureCmov;
constexpr u32 kPIII = kMmx | kFeatureCmov | kFeatureSse | kFeatureMmxExt;
constexpr u32 kK63D = kMmx | kFeature3DNow;

// Also valid for the pointer one past the last record, for which it gives kRoutineCount. The
// class-start test depends on that.
std::ptrdiff_t RowOf(const CRoutineRecord* record)
{
    return record - RoutineTable;
}

// An image that owns no pixels: what the setters read is its description.
struct CDescribedImage : CImage
{
    // The pixel pointer is set after Initialize so that the image does not look empty to setters
    // that refuse a null one. Only 16 bytes stand behind it whatever the size given, so an image
    // of this kind may be bound and begun on but not drawn to or sampled.
    CDescribedImage(u32 w, u32 h, u32 formatId, i32 pitch = 0)
    {
        const CPixelFormat format(formatId);
        Initialize(w, h, &format, pitch, 0, 1);
        data = storage;
    }
    void Lock(u32) override {}
    void Unlock() override {}
    u8 storage[16] = {};
};

// The feature word a row's name gives, written from the naming rule apart
// from the table, with the C rows that keep another word.
u32 FeaturesByName(std::size_t row, const std::string& n)
{
    // Keyed by row number and looked up before any test of the name, so inserting or moving a row
    // in front of these means renumbering the list.
    static const std::pair<std::size_t, u32> kExceptions[] = {
        {52, 0x1030810E}, {53, 0x1070810E}, {61, 0x12000008}, {62, 0x14000008}, {63, 0x18000008},
        {73, 0x1220000A}, {74, 0x1420000A}, {75, 0x1820000A}, {85, 0x1200010E}, {86, 0x1400010E},
        {87, 0x1800010E}, {97, 0x1220010E}, {98, 0x1420010E}, {99, 0x1820010E}};
    for (const auto& [r, f] : kExceptions)
        if (r == row)
            return f;
    const auto has = [&n](const char* part) { return n.find(part) != std::string::npos; };
    if (n == "wireframe")
        return 0x40000;
    // rfind with position 0 can match only at the start, which makes this a prefix test. These
    // rows return a complete word here because the composition below would add a texture bit to
    // names that have no texture.
    if (n.rfind("ShadowFlat", 0) == 0)
        return 0x10117;
    if (n == "Zi32FlatC")
        return 0x107;
    if (n == "FlatC")
        return 0x1;
    if (n.rfind("Zi32b15", 0) == 0)
        return 0x806;
    if (n.rfind("Zi32b32", 0) == 0)
        return 0x106;
    // The rest is composed part by part. Zi32Texture8LinearAddTransparencyGouraudmono1516K63D
    // gives 0x106 | 0x8008 = 0x810E, then 0x100000 for Gouraudmono and 0x2000000 for Add, so
    // 0x210810E. Transparency in a name adds no bit; only Opacit does.
    u32 f = has("Zi32") ? 0x106 : 0;
    f |= has("Texture32") ? 0x4008 : has("Texture8") ? 0x8008 : 0x8;
    // Perspective brings bit 0x2 along. A Zi32 name already has it from 0x106, but a name without
    // Zi32 gains it here: 0x8 becomes 0x20000A.
    if (has("FastPerspective"))
        f |= 0x200002;
    if (has("Opacit"))
        f |= 0x400000;
    // The table spells this part in three ways, and they mean the same bit. A row with a fourth
    // spelling would fail the feature comparison until it is listed here.
    if (has("Gouraudmono") || has("Goudm") || has("Gourdmon"))
        f |= 0x100000;
    if (has("Add"))
        f |= 0x2000000;
    if (has("SrcSubDest"))
        f |= 0x4000000;
    if (has("DestSubSrc"))
        f |= 0x8000000;
    // Var may stand alone, as a blend, or beside one of the three operations above, so it is
    // tested independently of them.
    if (has("Var"))
        f |= 0x10000000;
    return f;
}

// Saves and restores the global feature word around each test, because some tests assign it before
// constructing a rasterizer. TearDown also runs after a failed ASSERT, which a restore at the end
// of a test body would miss. RasterState is not put back.
class RasterizerTest : public ::testing::Test
{
protected:
    void SetUp() override { saved = ProcessorFeatures; }
    void TearDown() override { ProcessorFeatures = saved; }
    u32 saved = 0;
};
} // namespace

TEST_F(RasterizerTest, ConstructionPublishesTheWireframe)
{
    CRasterizer r;
    EXPECT_STREQ(RasterState.rendererName, "wireframe");
    // The mode word holds the processor class in its low byte and the target depth in the byte
    // above it: here class 0x01 and depth 0x02.
    EXPECT_EQ(RasterState.currentMode, 0x201u);
    EXPECT_EQ(RasterState.currentFlags, 0x40000u);
    EXPECT_EQ(RasterState.setup, &WireframeSetupC);
    EXPECT_EQ(RasterState.scan, nullptr);
    EXPECT_EQ(RasterState.span, nullptr);
    EXPECT_EQ(r.GetAllowedFeatures(), 0u);
    EXPECT_EQ(r.GetZFormatFlags(), 0x106u);
    EXPECT_EQ(*r.GetZBufferFormat(), CPixelFormat(kPixelFormatZ32));
}

TEST(RoutineTable, ClassStartsFeaturesAndTwins)
{
    CRasterizer r;
    // Pairs of a mask's low byte and the first row that has it. 0x28 is a byte of its own, with
    // both the 0x20 and 0x08 bits, for the shared rows that follow the first 0x20 row.
    const std::pair<u32, std::ptrdiff_t> starts[] = {{0x01, 0},   {0x10, 134}, {0x20, 273},
                                                     {0x28, 274}, {0x08, 276}, {0x04, 413}};
    for (u32 c = 0; c < 256; ++c)
    {
        // A class byte without rows, such as 0x02, starts at the end of the table, so a walk from
        // there finds nothing and has to fall back to the C rows.
        std::ptrdiff_t expected = kRoutineCount;
        for (const auto& [cls, row] : starts)
            if (cls == c)
                expected = row;
        EXPECT_EQ(RowOf(RasterState.classStart[c]), expected) << "class " << c;
    }
    u32 twins = 0;
    for (std::size_t i = 0; i < kRoutineCount; ++i)
    {
        const CRoutineRecord& row = RoutineTable[i];
        const std::string name = row.name;
        // The twin bit is masked out because a row's name does not show it; the block below checks
        // it separately.
        EXPECT_EQ(row.features & ~u32(RF_LINEARTWIN), FeaturesByName(i, name)) << i << " " << name;
        EXPECT_EQ(name.find(' '), std::string::npos) << i;
        if (row.features & RF_LINEARTWIN)
        {
            ++twins;
            // The linear twin is found by position alone: it is the row directly before. A row
            // inserted between the two would break the pairing.
            const CRoutineRecord& twin = RoutineTable[i - 1];
            // The twin's word is the row's own without the twin and perspective bits. The depth
            // bit goes too unless the row tests depth, since otherwise it was there only for
            // perspective. Row 232, selected as 0x4020000A, must thus follow a row with 0x8.
            u32 linear = row.features & ~u32(RF_LINEARTWIN | RF_PERSPECTIVE);
            if (!(row.features & RF_ZI32))
                linear &= ~u32(RF_DEPTH);
            EXPECT_EQ(twin.features, linear) << i;
            // Equal masks mean that the twin fits the same processor class and target depths, so
            // it can stand in for the row without another selection.
            EXPECT_EQ(twin.mask, row.mask) << i;
            EXPECT_NE((row.mask & 0xFF), 0x01u) << i;
            EXPECT_EQ(name.find("Texture32"), std::string::npos) << i;
        }
        const u32 c = row.mask & 0xFF;
        const u32 depth = row.mask & 0xFF00;
        // 0x600 joins the bits of the 5-5-5 and 5-6-5 targets, so one row serves both. 0x800 and
        // 0x1000 are the 24-bit and 32-bit targets. 0x2000, the 16-bit formats with alpha, belongs
        // to the shadow rows alone.
        EXPECT_TRUE(depth == 0x600 || depth == 0x800 || depth == 0x1000 || depth == 0x2000) << i;
        EXPECT_EQ(depth == 0x2000, name.rfind("ShadowFlat", 0) == 0) << i;
        if (c == 0x01 && i > 0)
        {
            // Every C row but the wireframe draws with the C set-up and fill.
            EXPECT_EQ(row.setup, &TriangleSetupC) << i;
            EXPECT_EQ(row.fill, &TriangleFillC) << i;
            EXPECT_NE(row.span, nullptr) << i;
        }
    }
    EXPECT_EQ(twins, 156u);
    EXPECT_EQ(RoutineTable[0].setup, &WireframeSetupC);
    EXPECT_EQ(RoutineTable[0].fill, nullptr);
    EXPECT_EQ(RoutineTable[0].span, nullptr);
    EXPECT_EQ(RoutineTable[0].mask, 0x601u);
}

// Until the processor classes get their own routines, a class row draws with
// the C row of its features (the twin bit aside) and target depth, or the
// wireframe when no C row draws them. The MMX and Pentium II depth-only and
// shadow rows have their own.
TEST(RoutineTable, ClassRowsDrawByReference)
{
    std::vector<std::string> byReference;
    u32 wireframe = 0;
    // The depth-only and shadow rows, and the Texture8 and Texture16 rows of
    // both classes (277-380 Pentium II, 414-517 MMX), the Pentium II
    // Texture32 rows (381-412), and every 3DNow! row (134-272).
    std::vector<std::size_t> ownRows = {273, 274, 275, 276, 413};
    for (std::size_t i = 134; i <= 272; ++i)
        ownRows.push_back(i);
    for (std::size_t i = 277; i <= 412; ++i)
        ownRows.push_back(i);
    for (std::size_t i = 414; i <= 517; ++i)
        ownRows.push_back(i);
    for (std::size_t i : ownRows)
    {
        // A row with its own routines is its own reference record, and its description is then the
        // bare name without a "drawn by" part.
        EXPECT_EQ(CRasterizer::GetReferenceRecord(&RoutineTable[i]), &RoutineTable[i]) << i;
        EXPECT_EQ(CRasterizer::DescribeRoutine(&RoutineTable[i]), RoutineTable[i].name) << i;
        EXPECT_NE(RoutineTable[i].setup, &TriangleSetupC) << i;
    }
    // The list covers 134 to 517 without a gap, so the checks after the continue apply to rows
    // beyond 517 and to those later taken off the list.
    for (std::size_t i = 134; i < kRoutineCount; ++i)
    {
        if (std::find(std::begin(ownRows), std::end(ownRows), i) != std::end(ownRows))
            continue;
        const CRoutineRecord* row = &RoutineTable[i];
        const CRoutineRecord* reference = CRasterizer::GetReferenceRecord(row);
        ASSERT_LT(RowOf(reference), 134) << i;
        EXPECT_EQ(row->setup, reference->setup);
        EXPECT_EQ(row->span, reference->span);
        const CRoutineRecord* twin = nullptr;
        // Finds the expected C row independently of GetReferenceRecord: the first one with the
        // same word, twin bit aside, and the same target depths. The search starts at 1 so that
        // the wireframe cannot count as a match.
        for (std::size_t c = 1; c < 134 && !twin; ++c)
            if (RoutineTable[c].features == (row->features & ~u32(RF_LINEARTWIN)) &&
                (RoutineTable[c].mask & 0xFF00) == (row->mask & 0xFF00) &&
                RoutineTable[c].setup == &TriangleSetupC)
                twin = &RoutineTable[c];
        if (reference == RoutineTable)
        {
            EXPECT_EQ(twin, nullptr) << i << " " << row->name;
            ++wireframe;
        }
        else
        {
            EXPECT_EQ(reference, twin) << i;
            byReference.push_back(std::to_string(i) + " " + CRasterizer::DescribeRoutine(row));
        }
    }
    const std::set<std::string> all(byReference.begin(), byReference.end());
    EXPECT_FALSE(all.count("241 Texture32Linear32AsmK63D (drawn by Texture32Linear32C)"));
    EXPECT_FALSE(all.count("240 Texture16FastPerspectiveDestSubSrcTransparency1516K63D "
                           "(drawn by Texture1516FastPerspectiveDestSubSrcTransparency1516C)"));
    // Every class row has its own spans now.
    EXPECT_EQ(byReference.size(), 0u);
    // The own rows number 5 + 139 + 136 + 104 = 384. With the 134 C rows that makes 518, so the
    // wireframe may stand in only for rows the table has beyond that count.
    EXPECT_EQ(wireframe, kRoutineCount - 134 - byReference.size() - ownRows.size());
    EXPECT_EQ(CRasterizer::DescribeRoutine(&RoutineTable[2]), "Zi32b32C");
    EXPECT_EQ(CRasterizer::DescribeRoutine(&RoutineTable[102]), "Texture32Linear32C");
    EXPECT_EQ(CRasterizer::DescribeRoutine(&RoutineTable[6]), "Texture8Linear1516C");
    EXPECT_EQ(CRasterizer::DescribeRoutine(&RoutineTable[151]), "Zi32Texture8LinearAddTransparencyGouraudmono1516K63D");
}

TEST_F(RasterizerTest, CpuClassOfTheFeatureWord)
{
    // The cases fix the precedence: 3DNow! wins over SSE, and SSE decides for 0x20 even without
    // CMOV. CMOV, MMX and the bare FPU follow in that order, and an empty word gives the C class.
    const std::pair<u32, u32> cases[] = {
        {kK63D | kFeatureSse, 0x10}, {kPIII, 0x20}, {kPII, 0x08}, {kMmx, 0x04}, {kFpuOnly, 0x02}, {0, 0x01},
        {kMmx | kFeatureSse, 0x20},
    };
    CRasterizer r;
    CDescribedImage target(8, 8, kPixelFormatR5G6B5);
    // Bound first so that the depth byte is 0x04. SetCpuClass must then replace the low byte only,
    // also when called repeatedly on one rasterizer.
    r.SetTarget(&target);
    for (const auto& [word, cls] : cases)
    {
        r.SetCpuClass(word);
        EXPECT_EQ(r.GetMode(), 0x400u | cls) << std::hex << word;
    }
}

namespace
{
struct SelectionCase
{
    // Becomes part of the generated test name, so it must be unique within the table and made of
    // letters and digits.
    const char* name;
    u32 cpu;
    u32 target; // pixel format id, 0 none
    u32 depth;  // depth image format id, 0 none
    u32 texture;
    u32 textureW, textureH;
    u32 wanted;
    std::ptrdiff_t row;
    // The low byte tells how the search ended. It is 0x01 once the walk went on to the C rows,
    // even if nothing there fitted (EightBitTarget, 0x101). It stays the processor's class where
    // the wireframe answers a word that is not allowed (PerspectiveWithoutDepthImage, 0x420).
    u32 mode;
    // The published word, which may differ from the wanted one: 6 comes out as 0x106 and 7 as
    // 0x107.
    u32 features;
};

class SelectionTest : public ::testing::TestWithParam<SelectionCase>
{
};

const SelectionCase kSelectionCases[] = {
    // Class 0x08 starts its walk at row 276 and never sees the shared rows.
    {"PIIDepthOnly565", kPII, kPixelFormatR5G6B5, kPixelFormatZ32, 0, 0, 0, 6, 2, 0x401, 0x106},
    {"PIIDepthOnly555", kPII, kPixelFormatR5G5B5, kPixelFormatZ32, 0, 0, 0, 6, 2, 0x201, 0x106},
    {"PIIIDepthOnly", kPIII, kPixelFormatR5G6B5, kPixelFormatZ32, 0, 0, 0, 6, 275, 0x420, 0x106},
    {"PIIIDepthOnly15", kPIII, kPixelFormatR5G6B5, kPixelFormatZ16, 0, 0, 0, 0x806, 274, 0x420, 0x806},
    {"P5FallsBackToC", kFpuOnly, kPixelFormatR5G6B5, kPixelFormatZ32, 0, 0, 0, 6, 2, 0x401, 0x106},
    {"PerspectiveWithoutDepthImage", kPIII, kPixelFormatR5G6B5, 0, kPixelFormatR5G6B5, 256, 256, 0x20000A, 0,
     0x420, 0x20000A},
    {"Texture32On24BitsMmx", kMmx, kPixelFormatR8G8B8, 0, kPixelFormatA8R8G8B8, 256, 256, 0x4008, 118, 0x801,
     0x4008},
    {"EightBitTarget", kPIII, kPixelFormatPalette8, 0, 0, 0, 0, RF_FLAT, 0, 0x101, RF_FLAT},
    {"TwinWantedK63D", kK63D, kPixelFormatR5G6B5, kPixelFormatZ32, kPixelFormatR5G6B5, 256, 256, 0x4020000A,
     232, 0x410, 0x4020000A},
    {"TwinNotWanted", kK63D, kPixelFormatR5G6B5, kPixelFormatZ32, kPixelFormatR5G6B5, 256, 256, 0x20000A, 232,
     0x410, 0x20000A},
    {"FlatOnA1R5G5B5", kPIII, kPixelFormatA1R5G5B5, 0, 0, 0, 0, RF_FLAT, 0, 0x2001, RF_FLAT},
    {"ShadowOnA1R5G5B5", kPIII, kPixelFormatA1R5G5B5, kPixelFormatZ32, kPixelFormatZ16, 64, 64, 0x10117, 273,
     0x2020, 0x10117},
    {"NeverAllowedBit", kPIII, kPixelFormatR5G6B5, kPixelFormatZ32, 0, 0, 0, 0x20, 0, 0x420, 0x20},
    {"FlatC", kPIII, kPixelFormatR5G6B5, 0, 0, 0, 0, RF_FLAT, 4, 0x401, RF_FLAT},
    {"Zi32FlatC", kPII, kPixelFormatR5G6B5, kPixelFormatZ32, 0, 0, 0, 7, 3, 0x401, 0x107},
    // A depth image narrower than the row's spans would be written past its
    // rows: the wireframe.
    {"DepthImageTooNarrow", kPIII, kPixelFormatR5G6B5, kPixelFormatZ16, 0, 0, 0, 6, 0, 0x420, 0x106},
    // A refused texture is not bound.
    {"TextureNotPowerOfTwo", kPIII, kPixelFormatR5G6B5, 0, kPixelFormatR5G6B5, 100, 64, 0x8, 0, 0x420, 0x8},
};

TEST_P(SelectionTest, PublishesTheRow)
{
    const SelectionCase& c = GetParam();
    const u32 saved = ProcessorFeatures;
    // The constructor takes its class from this global, so it is set just for the construction and
    // put back at once; this fixture has no TearDown that would do it.
    ProcessorFeatures = c.cpu;
    CRasterizer r;
    ProcessorFeatures = saved;
    CDescribedImage target(64, 64, c.target), depth(64, 64, c.depth),
        texture(c.textureW, c.textureH, c.texture);
    // The images are constructed even for format id 0, but such an image is not bound: null is
    // passed in its place.
    r.SetTarget(c.target ? &target : nullptr);
    r.SetDepthImage(c.depth ? &depth : nullptr);
    r.SetTexture(c.texture ? &texture : nullptr);
    r.SelectRoutine(c.wanted);
    EXPECT_EQ(RowOf(r.GetCurrentRecord()), c.row);
    // Compares addresses, not characters: the published name must be the table's own string.
    EXPECT_EQ(RasterState.rendererName, RoutineTable[c.row].name);
    EXPECT_EQ(RasterState.setup, RoutineTable[c.row].setup);
    EXPECT_EQ(RasterState.currentMode, c.mode);
    EXPECT_EQ(RasterState.currentFlags, c.features);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectionTest, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// Equal words return at once; wanted 6 is published as 0x106 and searched
// again; and equal words do not hold once the panorama has published its own
// choice (its face without renderer nulls the set-up and keeps the words).
TEST_F(RasterizerTest, EarlyExitOnlyForThePublishedRow)
{
    // Must precede the construction, which reads it.
    ProcessorFeatures = kPIII;
    CRasterizer r;
    CDescribedImage target(64, 64, kPixelFormatR5G6B5), depth(64, 64, kPixelFormatZ32);
    r.SetTarget(&target);
    r.SetDepthImage(&depth);
    // Written over the published name to reveal a second publication. If it survives
    // SelectRoutine, the call returned early; if the table's name is back, the row was published
    // again.
    const char* sentinel = "sentinel";

    r.SelectRoutine(0x106);
    ASSERT_STREQ(RasterState.rendererName, "Zi32b32AsmMMX3");
    RasterState.rendererName = sentinel;
    r.SelectRoutine(0x106);
    EXPECT_EQ(RasterState.rendererName, sentinel);

    r.SelectRoutine(6);
    RasterState.rendererName = sentinel;
    r.SelectRoutine(6);
    EXPECT_STREQ(RasterState.rendererName, "Zi32b32AsmMMX3");

    r.SelectRoutine(0x106);
    // Both words still match at this point, so only the changed set-up can tell SelectRoutine that
    // its row is no longer the published one.
    RasterState.setup = nullptr;
    r.SelectRoutine(0x106);
    EXPECT_EQ(RasterState.setup, RoutineTable[275].setup);
}

namespace
{
struct TwinCase
{
    const char* name;
    // The x positions of the fan's vertices. The cases place the limit between widths of 32.9 and
    // 33 pixels: 42.9 - 10 uses the twin and 43 - 10 does not, whichever vertex is the far one and
    // whichever side it lies on.
    float x0, x1, x2;
    bool twin;
};

class LinearTwinTest : public ::testing::TestWithParam<TwinCase>
{
};

const TwinCase kTwinCases[] = {
    {"Width32Point9", 10.0f, 42.9f, 20.0f, true},
    {"Width33", 10.0f, 43.0f, 20.0f, false},
    {"LeftwardWithin", 50.0f, 17.5f, 40.0f, true},
    {"ThirdVertexTooFar", 10.0f, 20.0f, 43.0f, false},
};

TEST_P(LinearTwinTest, DrawTriangleRepublishesTheRowItsOwnWords)
{
    const TwinCase& c = GetParam();
    const u32 saved = ProcessorFeatures;
    ProcessorFeatures = kK63D;
    CRasterizer r;
    ProcessorFeatures = saved;
    // Images with real pixels, unlike the described ones, because DrawTriangle writes to them.
    auto target = MakeImage(64, 64, kPixelFormatR5G6B5);
    auto depth = MakeImage(64, 64, kPixelFormatZ32);
    auto texture = MakeImage(256, 256, kPixelFormatR5G6B5);
    r.SetClipRect(CRect(0, 0, 63, 63));
    r.SetTarget(target.get());
    r.SetDepthImage(depth.get());
    r.SetTexture(texture.get());
    r.Begin();
    r.SelectRoutine(0x4020000A);
    ASSERT_EQ(RowOf(r.GetCurrentRecord()), 232);
    // An end pointer equal to the start of the vertex array is an empty fan.
    RasterState.vertexEnd = RasterVertex;
    EXPECT_FALSE(r.UsesLinearTwin()); // no fan yet
    RasterVertex[0] = CRasterVertex{c.x0, 5, 1, 0, 0};
    RasterVertex[1] = CRasterVertex{c.x1, 15, 1, 0, 0};
    RasterVertex[2] = CRasterVertex{c.x2, 25, 1, 0, 0};
    RasterState.vertexEnd = RasterVertex + 3;
    EXPECT_EQ(r.UsesLinearTwin(), c.twin);
    r.DrawTriangle();
    EXPECT_EQ(RowOf(r.GetCurrentRecord()), 232);
    EXPECT_STREQ(RasterState.rendererName, "Texture16FastPerspective1516K63D");
    EXPECT_EQ(RasterState.currentFlags, 0x4020000Au);
    // After the twin the row is published with its mask as the mode word.
    EXPECT_EQ(RasterState.currentMode, c.twin ? 0x610u : 0x410u);
    // Locals are destroyed in reverse order, so the images go before the rasterizer. Drawing is
    // ended here while they still exist.
    r.Reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, LinearTwinTest, ::testing::ValuesIn(kTwinCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

namespace
{
struct TargetCase
{
    const char* name;
    u32 format;
    u32 depthByte;
    // The saturation constants are the bits above a channel's field: for 5-6-5, red 0xF800 gives
    // 0xFFFF0000 and green 0x07E0 gives 0xFFFFF800. The spread constant of a 16-bit target has the
    // green mask in its upper half and the red and blue masks in its lower half.
    u32 redMask, greenMask, redSat, greenSat, spread, pack;
};

class TargetTest : public ::testing::TestWithParam<TargetCase>
{
};

constexpr u32 kKept = 0x5A5A5A5A; // what the constants held before

// Z16 as a target counts as 5-5-5. The formats with alpha and the palette format set a depth byte
// but leave the constants alone, and the 24-bit and 32-bit formats replace only the spread and
// pack pairs.
const TargetCase kTargetCases[] = {
    {"R5G6B5", kPixelFormatR5G6B5, 0x04, 0xF800, 0x07E0, 0xFFFF0000, 0xFFFFF800, 0x07E0F81F, 0xF80000E0},
    {"R5G5B5", kPixelFormatR5G5B5, 0x02, 0x7C00, 0x03E0, 0xFFFF8000, 0xFFFFFC00, 0x03E07C1F, 0xFC0080E0},
    {"Z16", kPixelFormatZ16, 0x02, 0x7C00, 0x03E0, 0xFFFF8000, 0xFFFFFC00, 0x03E07C1F, 0xFC0080E0},
    {"A1R5G5B5", kPixelFormatA1R5G5B5, 0x20, kKept, kKept, kKept, kKept, kKept, kKept},
    {"A4R4G4B4", kPixelFormatA4R4G4B4, 0x20, kKept, kKept, kKept, kKept, kKept, kKept},
    {"R8G8B8", kPixelFormatR8G8B8, 0x08, kKept, kKept, kKept, kKept, 0x00FF00FF, 0xF80000E0},
    {"X8R8G8B8", kPixelFormatX8R8G8B8, 0x10, kKept, kKept, kKept, kKept, 0x00FF00FF, 0xF80000E0},
    {"Palette8", kPixelFormatPalette8, 0x01, kKept, kKept, kKept, kKept, kKept, kKept},
};

TEST_P(TargetTest, DepthByteAndChannelConstants)
{
    const TargetCase& c = GetParam();
    CRasterizer r;
    RasterStateRecord& s = RasterState;
    // Filled beforehand so that a constant SetTarget leaves alone can be told from one it writes.
    s.redMask = s.greenMaskLow = s.redSat = s.greenSat = kKept;
    s.spreadMask64[0] = s.spreadMask64[1] = s.packMask64[0] = s.packMask64[1] = kKept;
    CDescribedImage target(16, 16, c.format);
    r.SetTarget(&target);
    EXPECT_EQ(r.GetMode() & 0xFF00, c.depthByte << 8);
    EXPECT_EQ(s.target, &target);
    EXPECT_EQ(s.redMask, c.redMask);
    EXPECT_EQ(s.greenMaskLow, c.greenMask);
    EXPECT_EQ(s.redSat, c.redSat);
    EXPECT_EQ(s.greenSat, c.greenSat);
    EXPECT_EQ(s.spreadMask64[0], c.spread);
    EXPECT_EQ(s.spreadMask64[1], c.spread);
    EXPECT_EQ(s.packMask64[0], c.pack);
    EXPECT_EQ(s.packMask64[1], c.pack);
    // Unbinding the target clears the depth byte, so a mode without a target matches no row's
    // depth bits.
    r.SetTarget(nullptr);
    EXPECT_EQ(r.GetMode() & 0xFF00, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, TargetTest, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

TEST_F(RasterizerTest, ColoursPackInTheirImagesFormats)
{
    CRasterizer r;
    // Set before an image is bound, the colour reads back as given. SetTarget then has to pack it:
    // red becomes 0xF800 in 5-6-5.
    r.SetFlatColor(0xFFFF0000);
    u32 colour = 0;
    r.GetFlatColor(&colour);
    EXPECT_EQ(colour, 0xFFFF0000u);
    CDescribedImage target(16, 16, kPixelFormatR5G6B5), texture(16, 16, kPixelFormatA4R4G4B4);
    r.SetBlendColor(0xFF00FF00);
    r.SetTarget(&target);
    EXPECT_EQ(RasterState.flatColor, 0xF800u);
    EXPECT_EQ(RasterState.colorKey, 0x07E0u);
    r.SetTexture(&texture);
    // With a texture bound, the key is packed in the texture's format instead of the target's:
    // blue with full alpha is 0xF00F in 4-4-4-4.
    r.SetBlendColor(0xFF0000FF);
    EXPECT_EQ(RasterState.colorKey, 0xF00Fu);
    r.SetTransparency(0x1FF);
    EXPECT_EQ(RasterState.colorKey, 0xFFu);
    r.GetBlendColor(&colour);
    EXPECT_EQ(colour, 0xFFFFFFFFu);

    // Components scale by 32, so 1.0 gives 32 and 0.5 gives 16. In the paired words red and green
    // sit in the upper 16 bits, which makes 32 into 0x00200000. The fourth component is not kept
    // and reads back as 0.
    r.SetVarColor(1.0f, 0.5f, 0.0f, 0.7f);
    EXPECT_EQ(RasterState.varRed, 32u);
    EXPECT_EQ(RasterState.varGreen, 16u);
    EXPECT_EQ(RasterState.varBlue, 0u);
    EXPECT_EQ(RasterState.varRedBlue64[0], 0x00200000u);
    EXPECT_EQ(RasterState.varRedBlue64[1], 0x00200000u);
    EXPECT_EQ(RasterState.varGreen64[0], 0x00100000u);
    EXPECT_EQ(RasterState.varGreen64[1], 0x00100000u);
    // Starts at 9 so that the zero expected in the fourth place proves it was written.
    float rgba[4] = {9, 9, 9, 9};
    r.GetVarColor(rgba);
    EXPECT_EQ(std::vector<float>(rgba, rgba + 4), (std::vector<float>{1.0f, 0.5f, 0.0f, 0.0f}));
}

namespace
{
struct TextureCase
{
    const char* name;
    u32 format, w, h;
    i32 pitch;
    bool bound;
    u32 allowed; // the texture bits allowed afterwards
    // A texel index is v's top bits followed by u's, so with lw and lh the base-two logarithms of
    // the size, uMask has 32 - lh bits and texShift is 32 - lw - lh. For 256x128 that is 25 bits,
    // 0x01FFFFFF, and 32 - 15 = 17. A Z16 map rounds its logarithms up: 100x60 counts as 7 and 6,
    // giving 19.
    u32 uMask, texShift;
    // vScale is 2^26 and uScale is 2^26 divided by the height: 524288 for 128 rows. Zero means
    // that the case does not check the scales.
    float uScale, vScale;
};

class TextureTest : public ::testing::TestWithParam<TextureCase>
{
};

const TextureCase kTextureCases[] = {
    {"Square256", kPixelFormatR5G6B5, 256, 256, 0, true, RF_TEXTURE, 0x00FFFFFF, 16, 262144.0f, 67108864.0f},
    {"Wide256x128", kPixelFormatR5G6B5, 256, 128, 0, true, RF_TEXTURE, 0x01FFFFFF, 17, 524288.0f,
     67108864.0f},
    {"Texels32", kPixelFormatA8R8G8B8, 64, 64, 0, true, RF_TEXTURE | RF_TEXEL32, 0x03FFFFFF, 20, 1048576.0f,
     67108864.0f},
    {"ShadowMap", kPixelFormatZ16, 100, 60, 0, true, RF_SHADOWMAP, 0x03FFFFFF, 19, 0, 0},
    {"DepthTexture", kPixelFormatZ32, 64, 64, 0, true, RF_DEPTHTEXTURE, 0x03FFFFFF, 20, 0, 0},
    {"NotPowerOfTwo", kPixelFormatR5G6B5, 100, 64, 0, false, 0, 0, 0, 0, 0},
    {"PitchNotWidth", kPixelFormatR5G6B5, 64, 64, 128, false, 0, 0, 0, 0, 0},
    // Index ((u & ~0) | (v & 0)) >> 32, with a 64-bit count: texel 0.
    {"OneTexel", kPixelFormatR5G6B5, 1, 1, 0, true, RF_TEXTURE, 0xFFFFFFFF, 32, 67108864.0f, 67108864.0f},
    {"OneTexel32", kPixelFormatA8R8G8B8, 1, 1, 0, true, RF_TEXTURE | RF_TEXEL32, 0xFFFFFFFF, 32, 67108864.0f,
     67108864.0f},
    {"Beyond26Bits", kPixelFormatPalette8, 16384, 8192, 0, false, 0, 0, 0, 0, 0},
};

TEST_P(TextureTest, AddressingOrRefusal)
{
    const TextureCase& c = GetParam();
    CRasterizer r;
    CScopedNullHost host;
    SetDebugLogFlag(true);
    OpenDebugLog(nullptr, false, true);
    // Cleared after the log is opened, so that what is collected comes from SetTexture and not
    // from the opening.
    host.system.debugCalls.clear();
    CDescribedImage texture(c.w, c.h, c.format, c.pitch);
    r.SetTexture(&texture);
    SetDebugLogFlag(false);
    std::string trace;
    for (const std::string& line : host.system.debugCalls)
        trace += line;
    EXPECT_EQ(r.GetAllowedFeatures(), c.allowed);
    EXPECT_EQ(r.GetTexture(), c.bound ? &texture : nullptr);
    // A refusal must leave a trace that names SetTexture, and an accepted texture must not.
    EXPECT_EQ(trace.find("SetTexture") != std::string::npos, !c.bound) << trace;
    if (!c.bound)
        return;
    EXPECT_EQ(RasterState.uMask[0], c.uMask);
    EXPECT_EQ(RasterState.uMask[1], c.uMask);
    EXPECT_EQ(RasterState.vMask[0], ~c.uMask);
    EXPECT_EQ(RasterState.vMask[1], ~c.uMask);
    EXPECT_EQ(RasterState.texShift, c.texShift);
    if (c.uScale != 0)
    {
        EXPECT_EQ(RasterState.uScale, c.uScale);
        EXPECT_EQ(RasterState.vScale, c.vScale);
    }
    EXPECT_EQ(RasterState.texWidthMask, ~(c.w - 1));
    EXPECT_EQ(RasterState.texHeightMask, ~(c.h - 1));
    // A null texture clears RF_TEXTURE only.
    r.SetTexture(nullptr);
    EXPECT_EQ(r.GetAllowedFeatures(), c.allowed & ~u32(RF_TEXTURE));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextureTest, ::testing::ValuesIn(kTextureCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// A depth image unbound since the last Begin leaves nothing published that
// points into it: a depth row write would land in an image no longer bound.
TEST_F(RasterizerTest, BeginWithoutADepthImageClearsTheDepthFields)
{
    CRasterizer r;
    CDescribedImage target(64, 32, kPixelFormatR5G6B5), depth(48, 40, kPixelFormatZ32);
    r.SetTarget(&target);
    r.SetDepthImage(&depth);
    // Publishes the depth pointer first; without that the null expected after the second Begin
    // would prove nothing.
    r.Begin();
    ASSERT_EQ(RasterState.depthData, depth.data);
    r.Reset();
    r.SetDepthImage(nullptr);
    r.Begin();
    EXPECT_EQ(RasterState.depthData, nullptr);
    EXPECT_EQ(RasterState.depthRowBytes, 0);
    EXPECT_EQ(RasterState.depthCellBytes, 0u);
    EXPECT_EQ(r.GetAllowedFeatures() & (RF_DEPTH | RF_ZBUFFER), 0u);
}

// Binding a texture replaces the permissions of the one bound before: a depth
// map after a colour texture (or the reverse) never keeps the other kind's
// bits, whose spans would read it with another texel size and addressing.
// A depth map whose rows cannot be addressed from data on is refused.
TEST_F(RasterizerTest, ATextureOfAnotherKindTakesThePermissionsOfItsOwn)
{
    CScopedNullHost host;
    CRasterizer r;
    CDescribedImage colour(64, 64, kPixelFormatA8R8G8B8), z16(100, 60, kPixelFormatZ16),
        z32(64, 64, kPixelFormatZ32), palette(64, 64, kPixelFormatPalette8);
    constexpr u32 kinds = RF_TEXTURE | RF_TEXEL32 | RF_SHADOWMAP | RF_DEPTHTEXTURE;
    r.SetTexture(&colour);
    ASSERT_EQ(r.GetAllowedFeatures() & kinds, RF_TEXTURE | RF_TEXEL32);
    r.SetTexture(&z16);
    EXPECT_EQ(r.GetAllowedFeatures() & kinds, u32(RF_SHADOWMAP));
    r.SetTexture(&z32);
    EXPECT_EQ(r.GetAllowedFeatures() & kinds, u32(RF_DEPTHTEXTURE));
    r.SetTexture(&palette);
    EXPECT_EQ(r.GetAllowedFeatures() & kinds, u32(RF_TEXTURE));

    struct Refused
    {
        const char* name;
        u32 w, h;
        i32 pitch;
        bool noData;
    };
    const Refused refused[] = {{"BottomUp", 64, 64, -64, false},
                               {"PitchNarrowerThanWidth", 64, 64, 32, false},
                               {"Empty", 0, 64, 0, false},
                               {"NoPixels", 64, 64, 0, true}};
    for (const Refused& c : refused)
        for (const u32 format : {kPixelFormatZ16, kPixelFormatZ32})
        {
            SCOPED_TRACE(c.name);
            // Gives the rasterizer permissions to lose. After an earlier refusal they are already
            // zero, and a refusal that failed to clear them would go unnoticed.
            r.SetTexture(&colour);
            CDescribedImage map(c.w, c.h, format, c.pitch);
            if (c.noData)
                map.data = nullptr;
            r.SetTexture(&map);
            EXPECT_EQ(r.GetTexture(), nullptr);
            EXPECT_EQ(r.GetAllowedFeatures() & kinds, 0u);
        }
}

// The clip is cut to the target and the depth image once they are bound and
// drawn on, whatever rectangle the caller gives.
TEST_F(RasterizerTest, BeginCutsTheClipToTheImages)
{
    CRasterizer r;
    CDescribedImage target(64, 32, kPixelFormatR5G6B5), depth(48, 40, kPixelFormatZ32);
    r.SetClipRect(CRect(-5, -7, 1000, 1000));
    // The rectangle's right and bottom edges are inclusive and the published ones exclusive, hence
    // 1000 + 1. With no image bound yet, nothing cuts them.
    EXPECT_EQ(RasterState.clipRight1, 1001);
    EXPECT_EQ(RasterState.clipBottom1, 1001);
    r.SetTarget(&target);
    r.SetDepthImage(&depth);
    r.Begin();
    // The caller's rectangle is kept as given; only the published limits are cut, so a later Begin
    // with larger images can use more of it.
    EXPECT_EQ(r.GetClipRect(), CRect(-5, -7, 1000, 1000));
    EXPECT_EQ(RasterState.clipTop, 0);
    EXPECT_EQ(RasterState.clipLeft, 0);
    EXPECT_EQ(RasterState.clipLeftF, 0.0f);
    // The two images limit different sides: the width comes from the depth image, min(64, 48), and
    // the height from the target, min(32, 40).
    EXPECT_EQ(RasterState.clipRight1, 48);
    EXPECT_EQ(RasterState.clipRight1F[1], 48.0f);
    EXPECT_EQ(RasterState.clipBottom1, 32);
    EXPECT_EQ(RasterState.clipBottom1F, 32.0f);
    EXPECT_EQ(RasterState.targetData, target.data);
    // Row sizes follow from each image's own width: 64 pixels of 2 bytes here and 48 depths of 4
    // bytes below.
    EXPECT_EQ(RasterState.targetRowBytes, 128);
    EXPECT_EQ(RasterState.depthRowBytes, 192);
    EXPECT_EQ(r.IsActive(), 1);
    r.Reset();
    EXPECT_EQ(r.IsActive(), 0);
}
