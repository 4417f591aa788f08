// The Texture32 spans of the Pentium II rows: 32-bit texels on 32-bit
// targets (4 bytes a pixel) and 24-bit targets (bytes 0 to 2), one span
// per row.
#include "raster/ClassRoutines.h"
#include "raster/ClassSpanPipeline.h"

using namespace ClassSpanPipeline;

// Each function is one instantiation of the ClassSpan template with a CClassSpan value as its
// template argument, so every choice is fixed at compile time. The fields go by position: texel
// kind, bytes per target pixel, four flags, then the pixel operation. The flags follow the name
// parts in the order Zi32, FastPerspective, Opacity, Gouraudmono. As they are bare bools, two
// swapped flags would still compile and tie a name to another span.
void Texture32FastPerspective24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, false, true, false, false, EOp::Copy}>(); }
// The functions come in pairs that differ in the second field alone, 3 for the 24-bit target and 4
// for the 32-bit one.
void Texture32FastPerspective32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, false, true, false, false, EOp::Copy}>(); }
void Texture32FastPerspectiveGouraudmono24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, false, true, false, true, EOp::Copy}>(); }
void Texture32FastPerspectiveGouraudmono32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, false, true, false, true, EOp::Copy}>(); }
// Opacity is chosen by the fifth field and not by the operation, which stays EOp::Copy throughout
// these spans.
void Texture32FastPerspectiveOpacity24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, false, true, true, false, EOp::Copy}>(); }
void Texture32FastPerspectiveOpacity32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, false, true, true, false, EOp::Copy}>(); }
void Texture32FastPerspectiveOpacityGouraudmono24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, false, true, true, true, EOp::Copy}>(); }
void Texture32FastPerspectiveOpacityGouraudmono32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, false, true, true, true, EOp::Copy}>(); }
// Linear has no flag of its own: it is the fourth field left false. These eight repeat the eight
// above in the same order with that one change.
void Texture32Linear24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, false, false, false, false, EOp::Copy}>(); }
void Texture32Linear32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, false, false, false, false, EOp::Copy}>(); }
void Texture32LinearGouraudmono24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, false, false, false, true, EOp::Copy}>(); }
void Texture32LinearGouraudmono32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, false, false, false, true, EOp::Copy}>(); }
void Texture32LinearOpacity24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, false, false, true, false, EOp::Copy}>(); }
void Texture32LinearOpacity32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, false, false, true, false, EOp::Copy}>(); }
void Texture32LinearOpacityGouraudmono24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, false, false, true, true, EOp::Copy}>(); }
void Texture32LinearOpacityGouraudmono32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, false, false, true, true, EOp::Copy}>(); }
// From here on the third field is true. The sixteen functions repeat the sixteen before them in
// the same order, so a change to a plain span has its depth counterpart sixteen functions further
// down.
void Zi32Texture32FastPerspective24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, true, true, false, false, EOp::Copy}>(); }
void Zi32Texture32FastPerspective32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, true, true, false, false, EOp::Copy}>(); }
void Zi32Texture32FastPerspectiveGouraudmono24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, true, true, false, true, EOp::Copy}>(); }
void Zi32Texture32FastPerspectiveGouraudmono32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, true, true, false, true, EOp::Copy}>(); }
void Zi32Texture32FastPerspectiveOpacity24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, true, true, true, false, EOp::Copy}>(); }
void Zi32Texture32FastPerspectiveOpacity32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, true, true, true, false, EOp::Copy}>(); }
void Zi32Texture32FastPerspectiveOpacityGouraudmono24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, true, true, true, true, EOp::Copy}>(); }
void Zi32Texture32FastPerspectiveOpacityGouraudmono32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, true, true, true, true, EOp::Copy}>(); }
void Zi32Texture32Linear24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, true, false, false, false, EOp::Copy}>(); }
void Zi32Texture32Linear32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, true, false, false, false, EOp::Copy}>(); }
void Zi32Texture32LinearGouraudmono24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, true, false, false, true, EOp::Copy}>(); }
void Zi32Texture32LinearGouraudmono32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, true, false, false, true, EOp::Copy}>(); }
void Zi32Texture32LinearOpacity24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, true, false, true, false, EOp::Copy}>(); }
void Zi32Texture32LinearOpacity32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, true, false, true, false, EOp::Copy}>(); }
void Zi32Texture32LinearOpacityGouraudmono24AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 3, true, false, true, true, EOp::Copy}>(); }
// With this one the four flags have been through their sixteen combinations at two pixel sizes,
// which makes the thirty-two spans.
void Zi32Texture32LinearOpacityGouraudmono32AsmPII() { ClassSpan<CClassSpan{ETexel::Texel32, 4, true, false, true, true, EOp::Copy}>(); }
