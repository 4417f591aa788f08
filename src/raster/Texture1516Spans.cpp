// The Texture1516 rows 54 to 101.
#include "raster/TextureSpans.h"

#include "raster/TexturePipeline.h"

using TexturePipeline::ETexel;
using TexturePipeline::TextureSpan;
using TexturePipeline::Variant16;

// Variant16(texel, Zi32, FastPerspective, variant 1 to 12).
void Texture1516Linear1516C()
{
    // With no key, shade or depth test, Run loads four texels at a time and writes them with one
    // 8-byte store. A 10-pixel span takes two such groups and then two single pixels.
    TextureSpan<Variant16(ETexel::Texel16, false, false, 1)>();
}
void Texture1516LinearOpacity1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 2)>();
}
// Each field becomes (field x level) >> 5 with level = i >> 10, so even the top level darkens: a
// blue of 31 at level 31 gives 961 >> 5 = 30, and at level 16 gives 496 >> 5 = 15.
void Texture1516LinearGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 3)>();
}
void Texture1516LinearOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 4)>();
}
void Texture1516LinearAddTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 5)>();
}
// The operand order separates variants 6 and 7: a blue source of 20 over a target of 12 gives 8
// here, and 0 in variant 7, where the negative difference is floored.
void Texture1516LinearSrcSubDestTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 6)>();
}
void Texture1516LinearDestSubSrcTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 7)>();
}
// Variant 8 has its shade flag off, so no intensity is read and the source is scaled by the Var
// amounts alone, (field x amount) >> 4. Amount 16 leaves a field as it is, and 32 doubles it
// before the saturating add.
void Texture1516LinearAddVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 8)>();
}
void Texture1516LinearSrcSubDestVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 9)>();
}
void Texture1516LinearDestSubSrcVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 10)>();
}
// The blend takes the shaded texel: amount 0 keeps the target and 32 gives the source. The
// arithmetic shift rounds down, so blue 10 over 21 at amount 16 is -176 >> 5 = -6, which gives 15.
void Texture1516LinearVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 11)>();
}
void Texture1516LinearVarTransparencyOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, false, 12)>();
}
// A span of 70 pixels is walked as two blocks of 32 and a tail of 6, with five divisions: one at
// the start, one per block and two for the tail.
void Texture1516FastPerspective1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 1)>();
}
void Texture1516FastPerspectiveOpacity1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 2)>();
}
// The intensity range is judged once for the whole span, before it is cut into blocks, so the
// blocks and the tail share one choice of clamped or unclamped levels.
void Texture1516FastPerspectiveGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 3)>();
}
void Texture1516FastPerspectiveOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 4)>();
}
void Texture1516FastPerspectiveAddTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 5)>();
}
void Texture1516FastPerspectiveSrcSubDestTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 6)>();
}
void Texture1516FastPerspectiveDestSubSrcTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 7)>();
}
void Texture1516FastPerspectiveAddVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 8)>();
}
void Texture1516FastPerspectiveSrcSubDestVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 9)>();
}
void Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 10)>();
}
void Texture1516FastPerspectiveVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 11)>();
}
void Texture1516FastPerspectiveVarTransparencyOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, false, true, 12)>();
}
// When four pixels pass the depth test together, their colours take one store and their depths
// another. If some fail, the others are written singly; if all four fail, only the stepping is
// done.
void Zi32Texture1516Linear1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 1)>();
}
void Zi32Texture1516LinearOpacity1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 2)>();
}
void Zi32Texture1516LinearGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 3)>();
}
void Zi32Texture1516LinearOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 4)>();
}
// Depth is tested but not stored, because the combination is not Copy. A surface drawn later is
// therefore compared with the depth that was there before this one.
void Zi32Texture1516LinearAddTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 5)>();
}
void Zi32Texture1516LinearSrcSubDestTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 6)>();
}
void Zi32Texture1516LinearDestSubSrcTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 7)>();
}
void Zi32Texture1516LinearAddVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 8)>();
}
void Zi32Texture1516LinearSrcSubDestVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 9)>();
}
void Zi32Texture1516LinearDestSubSrcVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 10)>();
}
void Zi32Texture1516LinearVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 11)>();
}
void Zi32Texture1516LinearVarTransparencyOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, false, 12)>();
}
void Zi32Texture1516FastPerspective1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 1)>();
}
void Zi32Texture1516FastPerspectiveOpacity1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 2)>();
}
void Zi32Texture1516FastPerspectiveGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 3)>();
}
void Zi32Texture1516FastPerspectiveOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 4)>();
}
void Zi32Texture1516FastPerspectiveAddTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 5)>();
}
void Zi32Texture1516FastPerspectiveSrcSubDestTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 6)>();
}
void Zi32Texture1516FastPerspectiveDestSubSrcTransparency1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 7)>();
}
void Zi32Texture1516FastPerspectiveAddVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 8)>();
}
void Zi32Texture1516FastPerspectiveSrcSubDestVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 9)>();
}
void Zi32Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 10)>();
}
void Zi32Texture1516FastPerspectiveVarTransparencyGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 11)>();
}
// The key is tested against the unshaded texel, and only what remains is shaded and blended. A
// skipped pixel still steps z and i, which the cursor carries into the next block.
void Zi32Texture1516FastPerspectiveVarTransparencyOpacityGouraudmono1516C()
{
    TextureSpan<Variant16(ETexel::Texel16, true, true, 12)>();
}
