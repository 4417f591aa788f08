// The Texture16 spans of the MMX and Pentium II rows for 15- and 16-bit
// targets: 16-bit texels in the target's layout, one span per name, each
// serving its MMX and its Pentium II row.
#include "raster/ClassRoutines.h"
#include "raster/ClassSpanPipeline.h"

using namespace ClassSpanPipeline;

// Binds each 16-bit-texel span name to one compile-time instance of ClassSpan, so the choice of
// features is made when the program is built and not per span. The texel kind and the 2 are the
// same in every row. The four bools that follow are, in order, true for the Zi32, FastPerspective,
// Opacity and Gouraudmono names, and the last value is the pixel operation. Thirteen combinations
// are repeated for perspective and linear, without and then with depth. The functions have no
// parameters, so a span's inputs must already be in shared state when one is called.
void Texture16FastPerspective1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, false, false, EOp::Copy}>(); }
void Texture16FastPerspectiveAddTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, false, false, EOp::Add}>(); }
// The fourth bool is the only change from the plain Add row above. It stands for the same
// attribute that the Gouraudmono set-ups request with kIntensity.
void Texture16FastPerspectiveAddTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, false, true, EOp::Add}>(); }
// AddVar is an operation of its own and not Add with another bool: both rows have identical flags,
// and only the last value separates them.
void Texture16FastPerspectiveAddVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, false, false, EOp::AddVar}>(); }
void Texture16FastPerspectiveDestSubSrcTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, false, false, EOp::DestSubSrc}>(); }
void Texture16FastPerspectiveDestSubSrcVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, false, false, EOp::DestSubSrcVar}>(); }
void Texture16FastPerspectiveGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, false, true, EOp::Copy}>(); }
void Texture16FastPerspectiveOpacity1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, true, false, EOp::Copy}>(); }
void Texture16FastPerspectiveOpacityGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, true, true, EOp::Copy}>(); }
void Texture16FastPerspectiveSrcSubDestTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, false, false, EOp::SrcSubDest}>(); }
void Texture16FastPerspectiveSrcSubDestVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, false, false, EOp::SrcSubDestVar}>(); }
// The operation is called Var here, while the 3DNow! rows of the same name pass Blend from their
// own EOp. The two enumerations are not interchangeable.
void Texture16FastPerspectiveVarTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, false, true, EOp::Var}>(); }
void Texture16FastPerspectiveVarTransparencyOpacityGourdmon5MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, true, true, true, EOp::Var}>(); }
// The linear block begins: the second bool is false from here until the Zi32 rows, as the linear
// masks in SetupsMX.cpp leave out kPerspective.
void Texture16Linear1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, false, false, EOp::Copy}>(); }
void Texture16LinearAddTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, false, false, EOp::Add}>(); }
void Texture16LinearAddTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, false, true, EOp::Add}>(); }
void Texture16LinearAddVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, false, false, EOp::AddVar}>(); }
void Texture16LinearDestSubSrcTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, false, false, EOp::DestSubSrc}>(); }
void Texture16LinearDestSubSrcVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, false, false, EOp::DestSubSrcVar}>(); }
void Texture16LinearGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, false, true, EOp::Copy}>(); }
// Opacity and Gouraudmono are both on, as in the perspective row OpacityGouraudmono; only the
// order of the words in the name differs. The braces always give opacity first.
void Texture16LinearGouraudmonoOpacity1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, true, true, EOp::Copy}>(); }
void Texture16LinearOpacity1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, true, false, EOp::Copy}>(); }
void Texture16LinearSrcSubDestTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, false, false, EOp::SrcSubDest}>(); }
void Texture16LinearSrcSubDestVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, false, false, EOp::SrcSubDestVar}>(); }
void Texture16LinearVarTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, false, true, EOp::Var}>(); }
void Texture16LinearVarTransparencyOpacityGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, false, false, true, true, EOp::Var}>(); }
// The first bool is true from here to the end of the list, so each row is an earlier one with
// depth added. This one is {Texel16, 2, true, true, false, false, Copy}, against false, true,
// false, false in the first row.
void Zi32Texture16FastPerspective1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, false, false, EOp::Copy}>(); }
void Zi32Texture16FastPerspectiveAddTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, false, false, EOp::Add}>(); }
void Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, false, true, EOp::Add}>(); }
void Zi32Texture16FastPerspectiveAddVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, false, false, EOp::AddVar}>(); }
void Zi32Texture16FastPerspectiveDestSubSrcTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, false, false, EOp::DestSubSrc}>(); }
void Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, false, false, EOp::DestSubSrcVar}>(); }
void Zi32Texture16FastPerspectiveGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, false, true, EOp::Copy}>(); }
void Zi32Texture16FastPerspectiveOpacity1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, true, false, EOp::Copy}>(); }
void Zi32Texture16FastPerspectiveOpacityGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, true, true, EOp::Copy}>(); }
void Zi32Texture16FastPerspectiveSrcSubDestTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, false, false, EOp::SrcSubDest}>(); }
void Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, false, false, EOp::SrcSubDestVar}>(); }
void Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, false, true, EOp::Var}>(); }
// All four bools are true here. The name is spelled unlike its linear counterpart at the end of
// the list, so a search for the full word Gouraudmono misses it.
void Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, true, true, true, EOp::Var}>(); }
// Depth without perspective: the bools read true, false, false, false. It matches the mask kDepth
// | kLinear used by the Zi32Linear set-up.
void Zi32Texture16Linear1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, false, false, EOp::Copy}>(); }
void Zi32Texture16LinearAddTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, false, false, EOp::Add}>(); }
void Zi32Texture16LinearAddTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, false, true, EOp::Add}>(); }
void Zi32Texture16LinearAddVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, false, false, EOp::AddVar}>(); }
void Zi32Texture16LinearDestSubSrcTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, false, false, EOp::DestSubSrc}>(); }
void Zi32Texture16LinearDestSubSrcVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, false, false, EOp::DestSubSrcVar}>(); }
void Zi32Texture16LinearGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, false, true, EOp::Copy}>(); }
void Zi32Texture16LinearOpacity1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, true, false, EOp::Copy}>(); }
void Zi32Texture16LinearOpacityGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, true, true, EOp::Copy}>(); }
void Zi32Texture16LinearSrcSubDestTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, false, false, EOp::SrcSubDest}>(); }
void Zi32Texture16LinearSrcSubDestVarTransparency1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, false, false, EOp::SrcSubDestVar}>(); }
void Zi32Texture16LinearVarTransparencyGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, false, true, EOp::Var}>(); }
// Worked by position: Zi32 gives true, Linear gives false, Opacity and Gouraudmono give true and
// true, and VarTransparency gives Var. A new row has to follow the same order, since a misplaced
// bool still compiles.
void Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516MX() { ClassSpan<CClassSpan{ETexel::Texel16, 2, true, false, true, true, EOp::Var}>(); }
