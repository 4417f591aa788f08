// The 3D rasterizer on any bytes: a fan of up to 64 vertices (raw floats, so
// NaN, infinities and huge values of a damaged mesh), the wanted features,
// the processor class, the target's format, the depth image, the texture,
// the clip rectangle and the shadow projection. Every image holds exactly
// its pixels, so the sanitizer sees any write outside the target and the
// depth image and any read outside the texture (for an 8-bit texture with
// its shade table, outside the one block of table and texels). The classes
// C, MMX (0x04), Pentium II (0x08), Pentium III (0x20) and 3DNow! reach
// every row of the table; the option bit of value 4 reads a key word and the Var amounts
// from the input.
#include "SeedCheck.h"
#include "host/Types.h"
#include "platform/Processor.h"
#include "raster/MipmapImage.h"
#include "raster/Rasterizer.h"
#include "raster/ShadeTable.h"

#include <cstring>
#include <vector>

namespace
{
// An image over a vector of exactly its bytes.
class CExactImage : public CImage
{
public:
    CExactImage(u32 w, u32 h, u32 formatId)
    {
        const CPixelFormat format(formatId);
        Initialize(w, h, &format, 0, 0, 1);
        bytes.assign(std::size_t(w) * h * format.BytesPerPixel(), 0x5A);
        data = bytes.data();
    }
    void Lock(u32) override {}
    void Unlock() override {}

    std::vector<u8> bytes;
};

class CReader
{
public:
    CReader(const u8* data, std::size_t size) : m_Data(data), m_Size(size) {}
    template <typename T> T Take()
    {
        T value{};
        if (m_Size >= sizeof value)
        {
            std::memcpy(&value, m_Data, sizeof value);
            m_Data += sizeof value;
            m_Size -= sizeof value;
        }
        return value;
    }
    std::size_t Left() const { return m_Size; }

private:
    const u8* m_Data;
    std::size_t m_Size;
};

constexpr u32 kTargets[] = {kPixelFormatR5G6B5,   kPixelFormatR5G5B5,  kPixelFormatA1R5G5B5,
                            kPixelFormatZ16,      kPixelFormatR8G8B8,  kPixelFormatX8R8G8B8,
                            kPixelFormatPalette8, kPixelFormatA4R4G4B4};
constexpr u32 kClasses[] = {0,
                            kFeatureFpu,
                            kFeatureFpu | kFeatureMmx,
                            kFeatureFpu | kFeatureMmx | kFeatureCmov,
                            kFeatureFpu | kFeatureMmx | kFeatureCmov | kFeatureSse,
                            kFeatureFpu | kFeatureMmx | kFeature3DNow};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    CReader in(data, size);
    const u8 targetChoice = in.Take<u8>();
    const u8 classChoice = in.Take<u8>();
    // Option bit 1 takes the wanted features from a row of the table, so
    // that every row (and its class twin) is reached, not only the words a
    // mutation happens to hit.
    const u32 word = in.Take<u32>();
    const i16 clip[4] = {in.Take<i16>(), in.Take<i16>(), in.Take<i16>(), in.Take<i16>()};
    const u8 depthChoice = in.Take<u8>();
    const u8 textureChoice = in.Take<u8>();
    const u8 options = in.Take<u8>();
    const u32 wanted = (options & 2) ? RoutineTable[word % kRoutineCount].features : word;

    ProcessorFeatures = kClasses[classChoice % std::size(kClasses)];
    CRasterizer r;
    CExactImage target(37, 29, kTargets[targetChoice % std::size(kTargets)]);
    CExactImage depth32(41, 23, kPixelFormatZ32), depth16(37, 29, kPixelFormatZ16);
    CExactImage texture(64, 32, kPixelFormatR5G6B5), shadowMap(19, 13, kPixelFormatZ16),
        texture32(16, 16, kPixelFormatA8R8G8B8), odd(50, 30, kPixelFormatR5G6B5);
    CExactImage indices(16, 8, kPixelFormatPalette8), palette(256, kShadeTableRows, kPixelFormatR5G6B5);
    // A 1 x 1 texture: a texel shift of 32.
    CExactImage oneTexel(1, 1, kPixelFormatR5G6B5);
    CMipmapImage shaded;
    CreateShadedTexture(shaded, 32, 16);
    std::memset(shaded.data, 0xA7, 32 * 16);
    CImage* depths[] = {nullptr, &depth32, &depth16};
    CImage* textures[] = {nullptr, &texture, &shadowMap, &texture32, &odd, &indices, &shaded, &oneTexel};

    r.SetClipRect(CRect(clip[0], clip[1], clip[2], clip[3]));
    r.SetFlatColor(0xFF808080u);
    r.SetTarget(&target);
    r.SetDepthImage(depths[depthChoice % std::size(depths)]);
    CImage* bound = textures[textureChoice % std::size(textures)];
    r.SetTexture(bound);
    if (bound == &shaded)
    {
        u32 colours[256];
        for (u32 e = 0; e < 256; ++e)
            colours[e] = e * 0x010203u;
        BuildShadeTable(shaded, colours, target.format);
        r.SetPalette(&shaded.GetPlane());
    }
    else if (bound == &indices)
        r.SetPalette(&palette);
    r.SetBlendColor(0xFF000000u);
    r.SetVarColor(0.5f, 1.0f, 0.25f, 0.0f);
    if (options & 4)
    {
        // Any key word (a 16-bit texel's key with upper bits set, an 8-bit
        // one of 256 or more) and any Var amounts (raw floats: negative,
        // above 1, NaN), which the spans read as their factors.
        const u32 key = in.Take<u32>();
        const float var[3] = {in.Take<float>(), in.Take<float>(), in.Take<float>()};
        RasterState.colorKey = key;
        r.SetVarColor(var[0], var[1], var[2], 0.0f);
    }
    r.Begin();
    if (options & 1)
    {
        RasterStateRecord& s = RasterState;
        for (float& m : s.shadowMatrix)
            m = in.Take<float>();
        for (float& b : s.shadowBounds)
            b = in.Take<float>();
        s.shadowOffsetU = in.Take<float>();
        s.shadowOffsetV = in.Take<float>();
        s.shadowBias = in.Take<i32>();
    }
    r.SelectRoutine(wanted);

    RasterState.vertexEnd = RasterVertex;
    while (in.Left() >= sizeof(CRasterVertex) && RasterState.vertexEnd < RasterVertex + kRasterVertexCount)
    {
        CRasterVertex v;
        v.x = in.Take<float>();
        v.y = in.Take<float>();
        v.w = in.Take<float>();
        v.u = in.Take<float>();
        v.v = in.Take<float>();
        v.c0 = in.Take<float>();
        v.c1 = in.Take<float>();
        v.c2 = in.Take<float>();
        v.c3 = in.Take<float>();
        *RasterState.vertexEnd++ = v;
    }
    if (RasterState.vertexEnd - RasterVertex >= 3 && ((RasterState.currentFlags & RF_LINEARTWIN) || RasterState.setup))
        FuzzInputRead(); // a fan drawn by a routine of the table
    if (RasterState.currentFlags & RF_LINEARTWIN)
        r.DrawTriangle();
    else if (RasterState.setup)
        RasterState.setup();
    r.Reset();
    RasterState = RasterStateRecord();
    return 0;
}
