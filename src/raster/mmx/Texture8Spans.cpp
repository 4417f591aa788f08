// The Texture8 spans of the MMX and Pentium II rows for 15- and 16-bit
// targets: 8-bit indices into the shade table in front of the texels, one
// span per name, each serving its MMX and its Pentium II row.
#include "raster/ClassRoutines.h"
#include "raster/ClassSpanPipeline.h"

using namespace ClassSpanPipeline;

// Does for 8-bit indexed texels what Texture16Spans.cpp does for 16-bit ones: each name calls one
// ClassSpan instance, and the two lists match row for row except for Palette8 in place of Texel16.
// The pipeline is therefore shared, and the texel kind is just another compile-time value in the
// braces. The bools mean depth, perspective, opacity and intensity in that order, followed by the
// operation. A caller picks a span by name and passes nothing, so the line, the span's ends and
// the gradients have to be set beforehand.
void Texture8FastPerspective1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, false, false, EOp::Copy}>(); }
void Texture8FastPerspectiveAddTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, false, false, EOp::Add}>(); }
void Texture8FastPerspectiveAddTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, false, true, EOp::Add}>(); }
void Texture8FastPerspectiveAddVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, false, false, EOp::AddVar}>(); }
// The flags equal those of the plain Add row; the operation alone makes this a subtraction. The
// Var form in the next row is again a separate EOp value.
void Texture8FastPerspectiveDestSubSrcTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, false, false, EOp::DestSubSrc}>(); }
void Texture8FastPerspectiveDestSubSrcVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, false, false, EOp::DestSubSrcVar}>(); }
void Texture8FastPerspectiveGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, false, true, EOp::Copy}>(); }
// Opacity with Copy: the flags are false, true, true, false. The adding and subtracting operations
// have no row with the opacity bool set, so opacity is paired only with Copy and Var in this list.
void Texture8FastPerspectiveOpacity1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, true, false, EOp::Copy}>(); }
void Texture8FastPerspectiveOpacityGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, true, true, EOp::Copy}>(); }
void Texture8FastPerspectiveSrcSubDestTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, false, false, EOp::SrcSubDest}>(); }
void Texture8FastPerspectiveSrcSubDestVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, false, false, EOp::SrcSubDestVar}>(); }
// Var appears only with the intensity bool set, here without opacity and in the next row with it.
// There is no row for Var with intensity off.
void Texture8FastPerspectiveVarTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, false, true, EOp::Var}>(); }
void Texture8FastPerspectiveVarTransparencyOpacityGourdmon5MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, true, true, true, EOp::Var}>(); }
// Linear rows begin, with the second bool false. Being a template argument, that value gives these
// rows instances separate from the perspective ones.
void Texture8Linear1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, false, false, EOp::Copy}>(); }
void Texture8LinearAddTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, false, false, EOp::Add}>(); }
void Texture8LinearAddTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, false, true, EOp::Add}>(); }
void Texture8LinearAddVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, false, false, EOp::AddVar}>(); }
void Texture8LinearDestSubSrcTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, false, false, EOp::DestSubSrc}>(); }
void Texture8LinearDestSubSrcVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, false, false, EOp::DestSubSrcVar}>(); }
void Texture8LinearGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, false, true, EOp::Copy}>(); }
// The depth version of this combination, further down, is named OpacityGouraudmono. When matching
// rows between blocks, compare the braces and not the word order.
void Texture8LinearGouraudmonoOpacity1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, true, true, EOp::Copy}>(); }
void Texture8LinearOpacity1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, true, false, EOp::Copy}>(); }
void Texture8LinearSrcSubDestTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, false, false, EOp::SrcSubDest}>(); }
void Texture8LinearSrcSubDestVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, false, false, EOp::SrcSubDestVar}>(); }
void Texture8LinearVarTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, false, true, EOp::Var}>(); }
void Texture8LinearVarTransparencyOpacityGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, false, false, true, true, EOp::Var}>(); }
// Depth rows begin. The first bool becomes true and the rest repeats the opening block in the same
// order, so the row thirteen places on from any depthless perspective row is its linear form, and
// twenty-six places on is its depth form.
void Zi32Texture8FastPerspective1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, false, false, EOp::Copy}>(); }
void Zi32Texture8FastPerspectiveAddTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, false, false, EOp::Add}>(); }
void Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, false, true, EOp::Add}>(); }
void Zi32Texture8FastPerspectiveAddVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, false, false, EOp::AddVar}>(); }
void Zi32Texture8FastPerspectiveDestSubSrcTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, false, false, EOp::DestSubSrc}>(); }
void Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, false, false, EOp::DestSubSrcVar}>(); }
void Zi32Texture8FastPerspectiveGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, false, true, EOp::Copy}>(); }
// Depth, perspective and opacity are on and intensity is off. The Copy operation says nothing
// about the depth bool, which is given separately.
void Zi32Texture8FastPerspectiveOpacity1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, true, false, EOp::Copy}>(); }
void Zi32Texture8FastPerspectiveOpacityGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, true, true, EOp::Copy}>(); }
void Zi32Texture8FastPerspectiveSrcSubDestTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, false, false, EOp::SrcSubDest}>(); }
void Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, false, false, EOp::SrcSubDestVar}>(); }
void Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, false, true, EOp::Var}>(); }
// Every bool is true, with Var: depth, perspective, opacity and intensity in one instance. The
// shortened ending is part of the function's name, and any declaration or table entry that refers
// to it must use the same spelling.
void Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, true, true, true, EOp::Var}>(); }
// Last block: depth stays true and perspective goes back to false, giving true, false, false,
// false with Copy.
void Zi32Texture8Linear1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, false, false, EOp::Copy}>(); }
void Zi32Texture8LinearAddTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, false, false, EOp::Add}>(); }
void Zi32Texture8LinearAddTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, false, true, EOp::Add}>(); }
void Zi32Texture8LinearAddVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, false, false, EOp::AddVar}>(); }
void Zi32Texture8LinearDestSubSrcTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, false, false, EOp::DestSubSrc}>(); }
void Zi32Texture8LinearDestSubSrcVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, false, false, EOp::DestSubSrcVar}>(); }
// Only intensity is added to the plain depth copy, so the bools are true, false, false, true. This
// is the attribute set kDepth | kLinear | kIntensity of the matching set-up.
void Zi32Texture8LinearGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, false, true, EOp::Copy}>(); }
void Zi32Texture8LinearOpacity1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, true, false, EOp::Copy}>(); }
void Zi32Texture8LinearOpacityGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, true, true, EOp::Copy}>(); }
void Zi32Texture8LinearSrcSubDestTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, false, false, EOp::SrcSubDest}>(); }
void Zi32Texture8LinearSrcSubDestVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, false, false, EOp::SrcSubDestVar}>(); }
void Zi32Texture8LinearVarTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, false, true, EOp::Var}>(); }
// Differs from the row above by the opacity bool alone: true, false, false, true becomes true,
// false, true, true, and the operation stays Var.
void Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Palette8, 2, true, false, true, true, EOp::Var}>(); }
