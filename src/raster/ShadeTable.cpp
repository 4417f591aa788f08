/*
 * Keeps 16-bit shaded palette colours directly before an 8-bit texture's texels.
 * CreateShadedTexture requests the room and zeroes it; BuildShadeTable fills it once
 * HoldsShadeTable accepts the texture. ReadsShadeTable tells from a routine's features and setup
 * whether it uses the table.
 */
#include "raster/ShadeTable.h"

#include "raster/MipmapImage.h"
#include "raster/Rasterizer.h"
#include "raster/TriangleSetup.h"

#include <cstring>

void CreateShadedTexture(CMipmapImage& texture, u32 width, u32 height)
{
    const CPixelFormat texels(kPixelFormatPalette8), table(kPixelFormatR5G6B5);
    texture.CreateWithPlane(width, height, &texels, 256, kShadeTableRows, &table);
    std::memset(texture.data - kShadeTableBytes, 0, std::size_t(kShadeTableBytes));
}

bool BuildShadeTable(CMipmapImage& texture, const u32* colours, const CPixelFormat& target)
{
    u32 mRB, mG;
    if (target == CPixelFormat(kPixelFormatR5G6B5))
        mRB = 0xF81F, mG = 0x07E0;
    else if (target == CPixelFormat(kPixelFormatR5G5B5))
        mRB = 0x7C1F, mG = 0x03E0;
    else
        return false;
    if (!HoldsShadeTable(texture))
        return false;
    u8* table = texture.data - kShadeTableBytes;
    u16 row0[256];
    for (u32 e = 0; e < 256; ++e)
    {
        const CColor c(colours[e]);
        row0[e] = u16(PackColor(&target, &c));
    }
    // Rows 0 to 2 repeat the unshaded colours, so factor f lands in row 3 + f: f = 31, e = 255
    // writes at 34 x 512 + 510 = 17918.
    for (u32 r = 0; r < 3; ++r)
        std::memcpy(table + r * 512, row0, sizeof row0);
    for (u32 f = 0; f < 32; ++f)
        for (u32 e = 0; e < 256; ++e)
        {
            const u16 shaded = u16(ModulateColour(mRB, mG, row0[e], f));
            std::memcpy(table + (3 + f) * 512 + e * 2, &shaded, 2);
        }
    return true;
}

bool HoldsShadeTable(const CImage& texture)
{
    const auto* mip = dynamic_cast<const CMipmapImage*>(&texture);
    if (!mip || !texture.data || texture.format.bitsPerPixel != 8)
        return false;
    const CBufferImage& plane = const_cast<CMipmapImage*>(mip)->GetPlane();
    const std::ptrdiff_t bytes = std::ptrdiff_t(plane.width) * plane.height * plane.format.BytesPerPixel();
    // The plane must end exactly where the texels begin, because the table is found by stepping
    // back from texture.data.
    return plane.data && bytes >= kShadeTableBytes && plane.data + bytes == texture.data;
}

bool ReadsShadeTable(const CRoutineRecord& row)
{
    return ReadsShadeTable(row.features, row.setup);
}

bool ReadsShadeTable(u32 features, void (*setup)())
{
    // Bits 15 and 3 must be set and bit 14 clear: 0x8008 passes, 0xC008 fails.
    return (features & 0xC008) == 0x8008 && setup && setup != &TriangleSetupC && setup != &WireframeSetupC;
}
