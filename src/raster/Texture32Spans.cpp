// The Texture32 rows 102 to 133.
#include "raster/TextureSpans.h"

#include "raster/TexturePipeline.h"

using TexturePipeline::TextureSpan;
using TexturePipeline::Variant32;

// Variant32(target bytes, Zi32, FastPerspective, Opacity, Gouraudmono).
void Texture32Linear32C()
{
    // An unshaded texel is stored with all four bytes as they stand, so the target's byte 3 takes
    // the texel's byte 3.
    TextureSpan<Variant32(4, false, false, false, false)>();
}
// The key is compared with the whole 32-bit texel, so a texel with the key's colour but a
// different byte 3 is drawn.
void Texture32LinearOpacity32C()
{
    TextureSpan<Variant32(4, false, false, true, false)>();
}
// Shade32 multiplies bytes 0 and 2 together: 255 x 31 = 7905 fits in 16 bits, so byte 0 cannot
// carry into byte 2. Level 16 turns 255 into 4080 >> 5 = 127, and byte 3 is written as 0.
void Texture32LinearGouraudmono32C()
{
    TextureSpan<Variant32(4, false, false, false, true)>();
}
void Texture32LinearOpacityGouraudmono32C()
{
    TextureSpan<Variant32(4, false, false, true, true)>();
}
void Texture32FastPerspective32C()
{
    TextureSpan<Variant32(4, false, true, false, false)>();
}
void Texture32FastPerspectiveOpacity32C()
{
    TextureSpan<Variant32(4, false, true, true, false)>();
}
void Texture32FastPerspectiveGouraudmono32C()
{
    TextureSpan<Variant32(4, false, true, false, true)>();
}
void Texture32FastPerspectiveOpacityGouraudmono32C()
{
    TextureSpan<Variant32(4, false, true, true, true)>();
}
void Zi32Texture32Linear32C()
{
    TextureSpan<Variant32(4, true, false, false, false)>();
}
void Zi32Texture32LinearOpacity32C()
{
    TextureSpan<Variant32(4, true, false, true, false)>();
}
void Zi32Texture32LinearGouraudmono32C()
{
    TextureSpan<Variant32(4, true, false, false, true)>();
}
void Zi32Texture32LinearOpacityGouraudmono32C()
{
    TextureSpan<Variant32(4, true, false, true, true)>();
}
void Zi32Texture32FastPerspective32C()
{
    TextureSpan<Variant32(4, true, true, false, false)>();
}
void Zi32Texture32FastPerspectiveOpacity32C()
{
    TextureSpan<Variant32(4, true, true, true, false)>();
}
void Zi32Texture32FastPerspectiveGouraudmono32C()
{
    TextureSpan<Variant32(4, true, true, false, true)>();
}
void Zi32Texture32FastPerspectiveOpacityGouraudmono32C()
{
    TextureSpan<Variant32(4, true, true, true, true)>();
}
// Three bytes are copied per pixel, since a 4-byte store would overwrite the first byte of the
// next one. Column 10 starts at byte 30, and the pixels are written singly even within a group of
// four.
void Texture32Linear24C()
{
    TextureSpan<Variant32(3, false, false, false, false)>();
}
void Texture32LinearOpacity24C()
{
    TextureSpan<Variant32(3, false, false, true, false)>();
}
void Texture32LinearGouraudmono24C()
{
    TextureSpan<Variant32(3, false, false, false, true)>();
}
void Texture32LinearOpacityGouraudmono24C()
{
    TextureSpan<Variant32(3, false, false, true, true)>();
}
void Texture32FastPerspective24C()
{
    TextureSpan<Variant32(3, false, true, false, false)>();
}
void Texture32FastPerspectiveOpacity24C()
{
    TextureSpan<Variant32(3, false, true, true, false)>();
}
void Texture32FastPerspectiveGouraudmono24C()
{
    TextureSpan<Variant32(3, false, true, false, true)>();
}
void Texture32FastPerspectiveOpacityGouraudmono24C()
{
    TextureSpan<Variant32(3, false, true, true, true)>();
}
// Target and depth advance by different amounts, 3 and 4 bytes a pixel, so a group of four moves
// them 12 and 16 bytes. Both start from spanFirstX and stay on the same column.
void Zi32Texture32Linear24C()
{
    TextureSpan<Variant32(3, true, false, false, false)>();
}
void Zi32Texture32LinearOpacity24C()
{
    TextureSpan<Variant32(3, true, false, true, false)>();
}
void Zi32Texture32LinearGouraudmono24C()
{
    TextureSpan<Variant32(3, true, false, false, true)>();
}
void Zi32Texture32LinearOpacityGouraudmono24C()
{
    TextureSpan<Variant32(3, true, false, true, true)>();
}
void Zi32Texture32FastPerspective24C()
{
    TextureSpan<Variant32(3, true, true, false, false)>();
}
void Zi32Texture32FastPerspectiveOpacity24C()
{
    TextureSpan<Variant32(3, true, true, true, false)>();
}
void Zi32Texture32FastPerspectiveGouraudmono24C()
{
    TextureSpan<Variant32(3, true, true, false, true)>();
}
// The key test comes before the shade, so a key texel is skipped at any light level, and neither
// its colour nor its depth is stored.
void Zi32Texture32FastPerspectiveOpacityGouraudmono24C()
{
    TextureSpan<Variant32(3, true, true, true, true)>();
}
