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
} // namespace K63D
