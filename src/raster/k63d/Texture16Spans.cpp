// The Texture16 spans of the 3DNow! rows: 16-bit texels in the target's
// layout on 15- and 16-bit targets, one span per row name (Spans1516.h).
#include "raster/k63d/Routines.h"
#include "raster/k63d/Spans1516.h"

namespace K63D
{
using Pixel1516::EOp;

// Copy with neither palette nor shade makes kLookupOnly true, so Pixels sends each pixel through
// Lookup and never builds a Group. For m = 5 it draws two pairs, then the odd pixel with u and v
// already 4 du and 4 dv further on.
void Texture16FastPerspective1516K63D() { Span1516<CSpan1516{false, false, true, false, false, EOp::Copy}>(); }
// An op other than Copy has to read the target, so the row runs in groups of four. With m = 7 the
// second group has count 3: LoadPart reads just 6 target bytes and the fourth lane of keep is 0,
// so nothing past the span is touched.
void Texture16FastPerspectiveAddTransparency1516K63D() { Span1516<CSpan1516{false, false, true, false, false, EOp::Add}>(); }
// With shade the texel is modulated before it is combined with the target. Lanes a = 1000, b =
// 1050 and step = 100 give the first four pixels 1000, 1050, 1100, 1150, and the next group starts
// at 1200.
void Texture16FastPerspectiveAddTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{false, false, true, false, true, EOp::Add}>(); }
void Texture16FastPerspectiveAddVarTransparency1516K63D() { Span1516<CSpan1516{false, false, true, false, false, EOp::AddVar}>(); }
void Texture16FastPerspectiveDestSubSrcTransparency1516K63D() { Span1516<CSpan1516{false, false, true, false, false, EOp::DestSubSrc}>(); }
void Texture16FastPerspectiveDestSubSrcVarTransparency1516K63D() { Span1516<CSpan1516{false, false, true, false, false, EOp::DestSubSrcVar}>(); }
// Copy alone doesn't select Lookup here: a shaded 16-bit texel needs Modulate, so kLookupOnly is
// false and the row takes the group path. It doesn't load the target, since Copy skips Combine.
void Texture16FastPerspectiveGouraudmono1516K63D() { Span1516<CSpan1516{false, false, true, false, true, EOp::Copy}>(); }
// The key is compared as a full 32-bit value with a zero-extended texel, so a key with a bit set
// above bit 15, such as 0x00011234, matches no texel and every pixel is drawn.
void Texture16FastPerspectiveOpacity1516K63D() { Span1516<CSpan1516{false, false, true, true, false, EOp::Copy}>(); }
// The key is tested on the texel as loaded, before Modulate, so the shade can neither turn a pixel
// into the key nor hide one that matches it.
void Texture16FastPerspectiveOpacityGouraudmono1516K63D() { Span1516<CSpan1516{false, false, true, true, true, EOp::Copy}>(); }
void Texture16FastPerspectiveSrcSubDestTransparency1516K63D() { Span1516<CSpan1516{false, false, true, false, false, EOp::SrcSubDest}>(); }
void Texture16FastPerspectiveSrcSubDestVarTransparency1516K63D() { Span1516<CSpan1516{false, false, true, false, false, EOp::SrcSubDestVar}>(); }
void Texture16FastPerspectiveVarTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{false, false, true, false, true, EOp::Blend}>(); }
void Texture16FastPerspectiveVarTransparencyOpacityGourdmon5K63D() { Span1516<CSpan1516{false, false, true, true, true, EOp::Blend}>(); }
// Lookup, Pixels and Group never test the perspective flag; it matters to Walk and, in shaded
// rows, to StartLanes. A change to the texel work therefore reaches the linear and perspective
// rows alike.
void Texture16Linear1516K63D() { Span1516<CSpan1516{false, false, false, false, false, EOp::Copy}>(); }
void Texture16LinearAddTransparency1516K63D() { Span1516<CSpan1516{false, false, false, false, false, EOp::Add}>(); }
void Texture16LinearAddTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{false, false, false, false, true, EOp::Add}>(); }
void Texture16LinearAddVarTransparency1516K63D() { Span1516<CSpan1516{false, false, false, false, false, EOp::AddVar}>(); }
void Texture16LinearDestSubSrcTransparency1516K63D() { Span1516<CSpan1516{false, false, false, false, false, EOp::DestSubSrc}>(); }
void Texture16LinearDestSubSrcVarTransparency1516K63D() { Span1516<CSpan1516{false, false, false, false, false, EOp::DestSubSrcVar}>(); }
void Texture16LinearGouraudmono1516K63D() { Span1516<CSpan1516{false, false, false, false, true, EOp::Copy}>(); }
void Texture16LinearGouraudmonoOpacity1516K63D() { Span1516<CSpan1516{false, false, false, true, true, EOp::Copy}>(); }
// The flags are positional: palette, depth, perspective, opacity, shade. Swapping the last two
// here would still compile, but would give the shaded row without a key.
void Texture16LinearOpacity1516K63D() { Span1516<CSpan1516{false, false, false, true, false, EOp::Copy}>(); }
void Texture16LinearSrcSubDestTransparency1516K63D() { Span1516<CSpan1516{false, false, false, false, false, EOp::SrcSubDest}>(); }
void Texture16LinearSrcSubDestVarTransparency1516K63D() { Span1516<CSpan1516{false, false, false, false, false, EOp::SrcSubDestVar}>(); }
void Texture16LinearVarTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{false, false, false, false, true, EOp::Blend}>(); }
void Texture16LinearVarTransparencyOpacityGouraudmono1516K63D() { Span1516<CSpan1516{false, false, false, true, true, EOp::Blend}>(); }
// Lookup tests depth before it forms the texel index, so a hidden pixel costs one cell read. A
// pixel equal to its cell passes, and colour and depth are then both stored.
void Zi32Texture16FastPerspective1516K63D() { Span1516<CSpan1516{false, true, true, false, false, EOp::Copy}>(); }
// Depth is tested but not stored, because Group writes cells under Copy alone. Overlapping spans
// of this row thus don't hide each other.
void Zi32Texture16FastPerspectiveAddTransparency1516K63D() { Span1516<CSpan1516{false, true, true, false, false, EOp::Add}>(); }
void Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516II() { Span1516<CSpan1516{false, true, true, false, true, EOp::Add}>(); }
void Zi32Texture16FastPerspectiveAddVarTransparency1516K63D() { Span1516<CSpan1516{false, true, true, false, false, EOp::AddVar}>(); }
void Zi32Texture16FastPerspectiveDestSubSrcTransparency1516K63D() { Span1516<CSpan1516{false, true, true, false, false, EOp::DestSubSrc}>(); }
void Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516K6() { Span1516<CSpan1516{false, true, true, false, false, EOp::DestSubSrcVar}>(); }
// Group depths are z, z + zStep and so on: z = 100 and zStep = 10 give 100 to 130, then 140 for
// the next group. If that one has 2 pixels, z ends at 160, ready for the next Pixels call.
void Zi32Texture16FastPerspectiveGouraudmono1516K63D() { Span1516<CSpan1516{false, true, true, false, true, EOp::Copy}>(); }
// A texel equal to the key returns before either store, so its depth cell keeps the old value and
// what lies behind can still be drawn there.
void Zi32Texture16FastPerspectiveOpacity1516K63D() { Span1516<CSpan1516{false, true, true, true, false, EOp::Copy}>(); }
void Zi32Texture16FastPerspectiveOpacityGouraudmono1516K63D() { Span1516<CSpan1516{false, true, true, true, true, EOp::Copy}>(); }
void Zi32Texture16FastPerspectiveSrcSubDestTransparency1516K63D() { Span1516<CSpan1516{false, true, true, false, false, EOp::SrcSubDest}>(); }
void Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516K6() { Span1516<CSpan1516{false, true, true, false, false, EOp::SrcSubDestVar}>(); }
void Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516K63D() { Span1516<CSpan1516{false, true, true, false, true, EOp::Blend}>(); }
// Group can leave early twice: after the depth test, before a texel is read, and after the key
// test, before Modulate and the target load. Both exits need all four lanes rejected.
void Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156K6() { Span1516<CSpan1516{false, true, true, true, true, EOp::Blend}>(); }
void Zi32Texture16Linear1516K63D() { Span1516<CSpan1516{false, true, false, false, false, EOp::Copy}>(); }
void Zi32Texture16LinearAddTransparency1516K63D() { Span1516<CSpan1516{false, true, false, false, false, EOp::Add}>(); }
void Zi32Texture16LinearAddTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{false, true, false, false, true, EOp::Add}>(); }
void Zi32Texture16LinearAddVarTransparency1516K63D() { Span1516<CSpan1516{false, true, false, false, false, EOp::AddVar}>(); }
void Zi32Texture16LinearDestSubSrcTransparency1516K63D() { Span1516<CSpan1516{false, true, false, false, false, EOp::DestSubSrc}>(); }
void Zi32Texture16LinearDestSubSrcVarTransparency1516K63D() { Span1516<CSpan1516{false, true, false, false, false, EOp::DestSubSrcVar}>(); }
void Zi32Texture16LinearGouraudmono1516K63D() { Span1516<CSpan1516{false, true, false, false, true, EOp::Copy}>(); }
void Zi32Texture16LinearOpacity1516K63D() { Span1516<CSpan1516{false, true, false, true, false, EOp::Copy}>(); }
void Zi32Texture16LinearOpacityGouraudmono1516K63D() { Span1516<CSpan1516{false, true, false, true, true, EOp::Copy}>(); }
void Zi32Texture16LinearSrcSubDestTransparency1516K63D() { Span1516<CSpan1516{false, true, false, false, false, EOp::SrcSubDest}>(); }
void Zi32Texture16LinearSrcSubDestVarTransparency1516K63D() { Span1516<CSpan1516{false, true, false, false, false, EOp::SrcSubDestVar}>(); }
void Zi32Texture16LinearVarTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{false, true, false, false, true, EOp::Blend}>(); }
// A lane that fails the depth test still loads texel 0, so textureData must be readable there even
// if no pixel maps to it. The keep mask then stops that lane's result from reaching the target.
void Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516II() { Span1516<CSpan1516{false, true, false, true, true, EOp::Blend}>(); }
} // namespace K63D
