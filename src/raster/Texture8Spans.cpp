// The Texture8 rows 6 to 53.
#include "raster/TextureSpans.h"

#include "raster/TexturePipeline.h"

using TexturePipeline::ETexel;
using TexturePipeline::TextureSpan;
using TexturePipeline::Variant16;

// Variant16(texel, Zi32, FastPerspective, variant 1 to 12).
void Texture8Linear1516C()
{
    // The texel is an index, and the colour is the 16-bit entry it selects in row 0 of the table:
    // index 5 reads bytes 10 and 11.
    TextureSpan<Variant16(ETexel::Palette8, false, false, 1)>();
}
// The key is compared with the index, not the colour, so another index holding the same palette
// colour is still drawn.
void Texture8LinearOpacity1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 2)>();
}
// No multiplication of colours happens here; the level picks a table row. Intensity 16384 is level
// 16 and row 19, so index 5 reads entry 19 x 256 + 5 = 4869. Level 31 reads row 34, the last of
// 35, which is why a larger level must not get through.
void Texture8LinearGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 3)>();
}
void Texture8LinearOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 4)>();
}
// Each channel's sum stops at its mask: blue 10 + 15 gives 25, while 20 + 15 carries through the
// saturation bits and gives 31. Without that stop, masking would leave 3.
void Texture8LinearAddTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 5)>();
}
void Texture8LinearSrcSubDestTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 6)>();
}
void Texture8LinearDestSubSrcTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 7)>();
}
void Texture8LinearAddVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 8)>();
}
// The scaled source is capped before the target is subtracted: blue 20 at amount 32 is 40, cut to
// 31, and a target of 10 leaves 21, not 30.
void Texture8LinearSrcSubDestVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 9)>();
}
// The scaled source needs no cap here, since an excess only makes the difference negative: blue 31
// minus 20 at amount 32 is 31 - 40, floored to 0.
void Texture8LinearDestSubSrcVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 10)>();
}
void Texture8LinearVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 11)>();
}
void Texture8LinearVarTransparencyOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, false, 12)>();
}
// The step within a block is the 32-pixel difference shifted right by 5: a difference of 100 gives
// 3 and reaches 96. The next block starts from the divided value again, so the missing 4 does not
// add up along the span.
void Texture8FastPerspective1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 1)>();
}
void Texture8FastPerspectiveOpacity1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 2)>();
}
void Texture8FastPerspectiveGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 3)>();
}
void Texture8FastPerspectiveOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 4)>();
}
void Texture8FastPerspectiveAddTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 5)>();
}
void Texture8FastPerspectiveSrcSubDestTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 6)>();
}
void Texture8FastPerspectiveDestSubSrcTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 7)>();
}
void Texture8FastPerspectiveAddVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 8)>();
}
void Texture8FastPerspectiveSrcSubDestVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 9)>();
}
void Texture8FastPerspectiveDestSubSrcVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 10)>();
}
void Texture8FastPerspectiveVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 11)>();
}
void Texture8FastPerspectiveVarTransparencyOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, false, true, 12)>();
}
void Zi32Texture8Linear1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 1)>();
}
void Zi32Texture8LinearOpacity1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 2)>();
}
void Zi32Texture8LinearGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 3)>();
}
void Zi32Texture8LinearOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 4)>();
}
void Zi32Texture8LinearAddTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 5)>();
}
void Zi32Texture8LinearSrcSubDestTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 6)>();
}
void Zi32Texture8LinearDestSubSrcTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 7)>();
}
void Zi32Texture8LinearAddVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 8)>();
}
void Zi32Texture8LinearSrcSubDestVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 9)>();
}
void Zi32Texture8LinearDestSubSrcVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 10)>();
}
// An intensity end out of range also takes the depth test out of the groups of four: starting at
// 32000 with step 10, the last of 100 pixels is at 32990, so each pixel is tested and clamped
// singly.
void Zi32Texture8LinearVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 11)>();
}
void Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, false, 12)>();
}
void Zi32Texture8FastPerspective1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 1)>();
}
void Zi32Texture8FastPerspectiveOpacity1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 2)>();
}
// Perspective correction applies to u and v only. Intensity and depth keep their constant steps
// through the cursor, so they do not jump where one block ends and the next begins.
void Zi32Texture8FastPerspectiveGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 3)>();
}
void Zi32Texture8FastPerspectiveOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 4)>();
}
void Zi32Texture8FastPerspectiveAddTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 5)>();
}
void Zi32Texture8FastPerspectiveSrcSubDestTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 6)>();
}
void Zi32Texture8FastPerspectiveDestSubSrcTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 7)>();
}
void Zi32Texture8FastPerspectiveAddVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 8)>();
}
void Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 9)>();
}
void Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 10)>();
}
// Variant 11 shades, so this row reads the intensity and the table rows from 3 up before it
// blends; currentLeft->i and didx must be set for it.
void Zi32Texture8FastPerspectiveVarTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 11)>();
}
// The key index is dropped before the table is read. The remaining pixels are shaded and blended
// with the target, and the stored depth stays as it was for them too.
void Zi32Texture8FastPerspectiveVarTransparencyOpacity1516C()
{
    TextureSpan<Variant16(ETexel::Palette8, true, true, 12)>();
}
