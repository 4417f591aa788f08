#pragma once
// The routines of the 3DNow! rows of the routine table (class byte 0x10):
// set-ups and scan loops by kind, and the spans under their row names. They
// take no arguments: a set-up draws the fan in RasterVertex and reaches its
// scan loop and span only through RasterState.scan and RasterState.span;
// the scan loop's and the span's arguments travel in SetupState (leftEdge,
// rightEdge, partEndRow; spanLeft, spanRight). Only a 3DNow! processor
// selects these rows; elsewhere they run with the feature word forced.
namespace K63D
{
void SetupLinearK63D();
void ScanLinearK63D();
void SetupGouraudK63D();
void ScanGouraudK63D();
void SetupPerspectiveK63D();
void ScanPerspectiveK63D();
void SetupPerspectiveGouraudK63D();
void ScanPerspectiveGouraudK63D();
void SetupLinearDepthK63D();
void ScanLinearDepthK63D();
void SetupGouraudDepthK63D();
void ScanGouraudDepthK63D();
void SetupPerspectiveDepthK63D();
void ScanPerspectiveDepthK63D();
void SetupPerspectiveGouraudDepthK63D();
void ScanPerspectiveGouraudDepthK63D();
void SetupShadowK63D();
void ScanShadowK63D();
void SetupDepthOnlyK63D();
void ScanDepthOnlyK63D();

// The shadow test over pixels already drawn with a 32-bit depth buffer: the
// pixel's w from its depth cell (unsigned; 0 is skipped), projected into
// the bound 16-bit map, painted with the flat colour's low half where the
// map is nearer to the light by more than the bias.
void ShadowFlatK63D();
// Depth-only spans: the cell takes z (32-bit) or z >> 16 (16-bit) where that
// value is at least the cell's, unsigned. No target pixel is touched.
void Zi32b32AsmMMX3();
void Zi32b15AsmMMX3();

// Texture32 spans: 32-bit texels on 32-bit targets (4 bytes a pixel) and
// 24-bit targets (bytes 0 to 2). Gouraudmono scales all four bytes by
// (lane >> 10) / 32; the Zi32 spans test depth (unsigned, equal passes) and
// write it for every pixel they draw.
void Texture32Linear32AsmK63D();
void Texture32Linear24AsmK63D();
void Texture32LinearOpacity32AsmK63D();
void Texture32LinearOpacity24AsmK63D();
void Texture32LinearGouraudmono32AsmK63D();
void Texture32LinearGouraudmono24AsmK63D();
void Texture32LinearOpacityGouraudmono32AsmK63D();
void Texture32LinearOpacityGouraudmono24AsmK63D();
void Texture32FastPerspective32AsmK63D();
void Texture32FastPerspective24AsmK63D();
void Texture32FastPerspectiveOpacity32AsmK63D();
void Texture32FastPerspectiveOpacity24AsmK63D();
void Texture32FastPerspectiveGouraudmono32AsmK63D();
void Texture32FastPerspectiveGouraudmono24AsmK63D();
void Texture32FastPerspectiveOpacityGouraudmono32AsmK63D();
void Texture32FastPerspectiveOpacityGouraudmono24AsmK63D();
void Zi32Texture32Linear32AsmK63D();
void Zi32Texture32Linear24AsmK63D();
void Zi32Texture32LinearOpacity32AsmK63D();
void Zi32Texture32LinearOpacity24AsmK63D();
void Zi32Texture32LinearGouraudmono32AsmK63D();
void Zi32Texture32LinearGouraudmono24AsmK63D();
void Zi32Texture32LinearOpacityGouraudmono32AsmK63D();
void Zi32Texture32LinearOpacityGouraudmono24AsmK63D();
void Zi32Texture32FastPerspective32AsmK63D();
void Zi32Texture32FastPerspective24AsmK63D();
void Zi32Texture32FastPerspectiveOpacity32AsmK63D();
void Zi32Texture32FastPerspectiveOpacity24AsmK63D();
void Zi32Texture32FastPerspectiveGouraudmono32AsmK63D();
void Zi32Texture32FastPerspectiveGouraudmono24AsmK63D();
void Zi32Texture32FastPerspectiveOpacityGouraudmono32AsmK63D();
void Zi32Texture32FastPerspectiveOpacityGouraudmono24AsmK63D();

// Texture16 spans on 15- and 16-bit targets (both layouts, through the
// target's masks): 16-bit texels in the target's layout, copied, keyed,
// modulated by the intensity lane or combined with the target pixel; the
// Zi32 spans test depth (unsigned, equal passes) and only the copy members
// write it.
void Texture16FastPerspective1516K63D();
void Texture16FastPerspectiveAddTransparency1516K63D();
void Texture16FastPerspectiveAddTransparencyGouraudmono1516K63D();
void Texture16FastPerspectiveAddVarTransparency1516K63D();
void Texture16FastPerspectiveDestSubSrcTransparency1516K63D();
void Texture16FastPerspectiveDestSubSrcVarTransparency1516K63D();
void Texture16FastPerspectiveGouraudmono1516K63D();
void Texture16FastPerspectiveOpacity1516K63D();
void Texture16FastPerspectiveOpacityGouraudmono1516K63D();
void Texture16FastPerspectiveSrcSubDestTransparency1516K63D();
void Texture16FastPerspectiveSrcSubDestVarTransparency1516K63D();
void Texture16FastPerspectiveVarTransparencyGouraudmono1516K63D();
void Texture16FastPerspectiveVarTransparencyOpacityGourdmon5K63D();
void Texture16Linear1516K63D();
void Texture16LinearAddTransparency1516K63D();
void Texture16LinearAddTransparencyGouraudmono1516K63D();
void Texture16LinearAddVarTransparency1516K63D();
void Texture16LinearDestSubSrcTransparency1516K63D();
void Texture16LinearDestSubSrcVarTransparency1516K63D();
void Texture16LinearGouraudmono1516K63D();
void Texture16LinearGouraudmonoOpacity1516K63D();
void Texture16LinearOpacity1516K63D();
void Texture16LinearSrcSubDestTransparency1516K63D();
void Texture16LinearSrcSubDestVarTransparency1516K63D();
void Texture16LinearVarTransparencyGouraudmono1516K63D();
void Texture16LinearVarTransparencyOpacityGouraudmono1516K63D();
void Zi32Texture16FastPerspective1516K63D();
void Zi32Texture16FastPerspectiveAddTransparency1516K63D();
void Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516II();
void Zi32Texture16FastPerspectiveAddVarTransparency1516K63D();
void Zi32Texture16FastPerspectiveDestSubSrcTransparency1516K63D();
void Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516K6();
void Zi32Texture16FastPerspectiveGouraudmono1516K63D();
void Zi32Texture16FastPerspectiveOpacity1516K63D();
void Zi32Texture16FastPerspectiveOpacityGouraudmono1516K63D();
void Zi32Texture16FastPerspectiveSrcSubDestTransparency1516K63D();
void Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516K6();
void Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516K63D();
void Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156K6();
void Zi32Texture16Linear1516K63D();
void Zi32Texture16LinearAddTransparency1516K63D();
void Zi32Texture16LinearAddTransparencyGouraudmono1516K63D();
void Zi32Texture16LinearAddVarTransparency1516K63D();
void Zi32Texture16LinearDestSubSrcTransparency1516K63D();
void Zi32Texture16LinearDestSubSrcVarTransparency1516K63D();
void Zi32Texture16LinearGouraudmono1516K63D();
void Zi32Texture16LinearOpacity1516K63D();
void Zi32Texture16LinearOpacityGouraudmono1516K63D();
void Zi32Texture16LinearSrcSubDestTransparency1516K63D();
void Zi32Texture16LinearSrcSubDestVarTransparency1516K63D();
void Zi32Texture16LinearVarTransparencyGouraudmono1516K63D();
void Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516II();

// Texture8 spans likewise: the texel byte picks a finished pixel from the
// shade table in front of texel 0 (level 0, or 3 + bits 10 to 14 of the
// lane in the Gouraudmono members); the key is compared with the byte.
void Texture8FastPerspective1516K63D();
void Texture8FastPerspectiveAddTransparency1516K63D();
void Texture8FastPerspectiveAddTransparencyGouraudmono1516K63D();
void Texture8FastPerspectiveAddVarTransparency1516K63D();
void Texture8FastPerspectiveDestSubSrcTransparency1516K63D();
void Texture8FastPerspectiveDestSubSrcVarTransparency1516K63D();
void Texture8FastPerspectiveGouraudmono1516K63D();
void Texture8FastPerspectiveOpacity1516K63D();
void Texture8FastPerspectiveOpacityGouraudmono1516K63D();
void Texture8FastPerspectiveSrcSubDestTransparency1516K63D();
void Texture8FastPerspectiveSrcSubDestVarTransparency1516K63D();
void Texture8FastPerspectiveVarTransparencyGouraudmono1516K63D();
void Texture8FastPerspectiveVarTransparencyOpacityGourdmon5K63D();
void Texture8Linear1516K63D();
void Texture8LinearAddTransparency1516K63D();
void Texture8LinearAddTransparencyGouraudmono1516K63D();
void Texture8LinearAddVarTransparency1516K63D();
void Texture8LinearDestSubSrcTransparency1516K63D();
void Texture8LinearDestSubSrcVarTransparency1516K63D();
void Texture8LinearGouraudmono1516K63D();
void Texture8LinearGouraudmonoOpacity1516K63D();
void Texture8LinearOpacity1516K63D();
void Texture8LinearSrcSubDestTransparency1516K63D();
void Texture8LinearSrcSubDestVarTransparency1516K63D();
void Texture8LinearVarTransparencyGouraudmono1516K63D();
void Texture8LinearVarTransparencyOpacityGouraudmono1516K63D();
void Zi32Texture8FastPerspective1516K63D();
void Zi32Texture8FastPerspectiveAddTransparency1516K63D();
void Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516K63D();
void Zi32Texture8FastPerspectiveAddVarTransparency1516K63D();
void Zi32Texture8FastPerspectiveDestSubSrcTransparency1516K63D();
void Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516II();
void Zi32Texture8FastPerspectiveGouraudmono1516K63D();
void Zi32Texture8FastPerspectiveOpacity1516K63D();
void Zi32Texture8FastPerspectiveOpacityGouraudmono1516K63D();
void Zi32Texture8FastPerspectiveSrcSubDestTransparency1516K63D();
void Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II();
void Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516K63D();
void Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156K6();
void Zi32Texture8Linear1516K63D();
void Zi32Texture8LinearAddTransparency1516K63D();
void Zi32Texture8LinearAddTransparencyGouraudmono1516K63D();
void Zi32Texture8LinearAddVarTransparency1516K63D();
void Zi32Texture8LinearDestSubSrcTransparency1516K63D();
void Zi32Texture8LinearDestSubSrcVarTransparency1516K63D();
void Zi32Texture8LinearGouraudmono1516K63D();
void Zi32Texture8LinearOpacity1516K63D();
void Zi32Texture8LinearOpacityGouraudmono1516K63D();
void Zi32Texture8LinearSrcSubDestTransparency1516K63D();
void Zi32Texture8LinearSrcSubDestVarTransparency1516K63D();
void Zi32Texture8LinearVarTransparencyGouraudmono1516K63D();
void Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516K63D();
} // namespace K63D
