#pragma once
// The shade table of 8-bit textures: 35 rows of 256 u16 colours in the
// target's layout, held directly in front of texel 0 as the plane of a
// CMipmapImage (CreateShadedTexture). Row 0 is the palette, rows 1 and 2
// repeat it, row 3 + f is the palette modulated at shade factor f (0 to 31)
// exactly as the 16-bit Gouraudmono spans modulate a texel. The
// processor-class Texture8 spans read it there; the C rows read the same
// rows through CRasterizer::SetPalette(&texture.GetPlane()). Build it again
// when the palette or the target's layout changes.
#include "graphics/PixelFormat.h"
#include "host/Types.h"

class CImage;
class CMipmapImage;
struct CRoutineRecord;

inline constexpr u32 kShadeTableRows = 35;
inline constexpr std::ptrdiff_t kShadeTableBytes = kShadeTableRows * 256 * 2;

// A 16-bit colour modulated by f (0 to 31), given the target's red-blue and
// green masks: each field (c f) >> 5, and on 5-5-5 red ((r >> 1) f) >> 4.
// Green: the field times f, cut to 16 bits. Red and blue: the channel pair
// (green in the high lane) shifted left by 5, each lane times f cut to 16
// bits, the whole shifted right by 10.
inline u32 ModulateColour(u32 mRB, u32 mG, u32 t, u32 f)
{
    const u32 g = ((((t & mG) * f) & 0xFFFFu) >> 5) & mG;
    const u32 pair = (((t & mG) << 16) | (t & mRB)) << 5;
    const u32 product = (((pair & 0xFFFFu) * f) & 0xFFFFu) | ((((pair >> 16) * f) & 0xFFFFu) << 16);
    return g | ((product >> 10) & 0xFFFFu & mRB);
}

// An 8-bit texture of width x height texels with the table's plane in
// front of it, the table black until BuildShadeTable (the texels undefined).
void CreateShadedTexture(CMipmapImage& texture, u32 width, u32 height);

// Fills the plane from 256 colours (0xAARRGGBB) for a 5-6-5 or 5-5-5
// target; false (nothing written) for another layout or a texture without
// the plane.
bool BuildShadeTable(CMipmapImage& texture, const u32* colours, const CPixelFormat& target);

// The texture holds a table of at least 35 rows ending at its texel 0.
bool HoldsShadeTable(const CImage& texture);

// The row's span reads the table in front of the texels.
bool ReadsShadeTable(const CRoutineRecord& row);
// The same for a row of these features drawn by this set-up.
bool ReadsShadeTable(u32 features, void (*setup)());
