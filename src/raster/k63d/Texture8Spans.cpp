// The Texture8 spans of the 3DNow! rows: 8-bit indices into the shade table
// in front of the texels, on 15- and 16-bit targets, one span per row name
// (Spans1516.h).
#include "raster/k63d/Routines.h"
#include "raster/k63d/Spans1516.h"

namespace K63D
{
using Pixel1516::EOp;

// Gives each span of this family a plain function whose whole body is a call to one compile-time
// instance of Span1516. The braces hold five bools and a pixel operation. By position, the first
// bool is true throughout, the second in the Zi32 rows, the third in the FastPerspective rows, the
// fourth in the Opacity rows and the fifth in the Gouraudmono rows. The list is the same thirteen
// combinations four times: perspective, linear, then both again with the second bool set. No
// function takes an argument, so the state a span works from must be in place before the call.
void Texture8FastPerspective1516K63D() { Span1516<CSpan1516{true, false, true, false, false, EOp::Copy}>(); }
void Texture8FastPerspectiveAddTransparency1516K63D() { Span1516<CSpan1516{true, false, true, false, false, EOp::Add}>(); }
// Differs from the row above in the fifth bool alone. Of the adding and subtracting operations,
// only Add also comes with that bool set; AddVar and the four subtracting ones have it false in
// all four blocks.
void Texture8FastPerspectiveAddTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{true, false, true, false, true, EOp::Add}>(); }
void Texture8FastPerspectiveAddVarTransparency1516K63D() { Span1516<CSpan1516{true, false, true, false, false, EOp::AddVar}>(); }
// The operand order of a subtraction matters, so DestSubSrc and SrcSubDest are separate
// operations. Exchanging them between rows would still compile.
void Texture8FastPerspectiveDestSubSrcTransparency1516K63D() { Span1516<CSpan1516{true, false, true, false, false, EOp::DestSubSrc}>(); }
void Texture8FastPerspectiveDestSubSrcVarTransparency1516K63D() { Span1516<CSpan1516{true, false, true, false, false, EOp::DestSubSrcVar}>(); }
void Texture8FastPerspectiveGouraudmono1516K63D() { Span1516<CSpan1516{true, false, true, false, true, EOp::Copy}>(); }
// Opacity is carried by the fourth bool while the operation stays Copy, so the EOp value alone
// does not tell this row from the plain copy.
void Texture8FastPerspectiveOpacity1516K63D() { Span1516<CSpan1516{true, false, true, true, false, EOp::Copy}>(); }
void Texture8FastPerspectiveOpacityGouraudmono1516K63D() { Span1516<CSpan1516{true, false, true, true, true, EOp::Copy}>(); }
void Texture8FastPerspectiveSrcSubDestTransparency1516K63D() { Span1516<CSpan1516{true, false, true, false, false, EOp::SrcSubDest}>(); }
void Texture8FastPerspectiveSrcSubDestVarTransparency1516K63D() { Span1516<CSpan1516{true, false, true, false, false, EOp::SrcSubDestVar}>(); }
void Texture8FastPerspectiveVarTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{true, false, true, false, true, EOp::Blend}>(); }
// VarTransparency without Add or Sub in the name selects Blend, and the fifth bool is true
// wherever Blend is used here. This row sets the fourth as well.
void Texture8FastPerspectiveVarTransparencyOpacityGourdmon5K63D() { Span1516<CSpan1516{true, false, true, true, true, EOp::Blend}>(); }
// The linear block starts here: the third bool turns false and the thirteen combinations repeat.
void Texture8Linear1516K63D() { Span1516<CSpan1516{true, false, false, false, false, EOp::Copy}>(); }
void Texture8LinearAddTransparency1516K63D() { Span1516<CSpan1516{true, false, false, false, false, EOp::Add}>(); }
void Texture8LinearAddTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{true, false, false, false, true, EOp::Add}>(); }
void Texture8LinearAddVarTransparency1516K63D() { Span1516<CSpan1516{true, false, false, false, false, EOp::AddVar}>(); }
void Texture8LinearDestSubSrcTransparency1516K63D() { Span1516<CSpan1516{true, false, false, false, false, EOp::DestSubSrc}>(); }
void Texture8LinearDestSubSrcVarTransparency1516K63D() { Span1516<CSpan1516{true, false, false, false, false, EOp::DestSubSrcVar}>(); }
void Texture8LinearGouraudmono1516K63D() { Span1516<CSpan1516{true, false, false, false, true, EOp::Copy}>(); }
// The name puts Gouraudmono before Opacity, but the braces keep their fixed order, fourth then
// fifth. With five bools side by side the compiler cannot notice two that were swapped.
void Texture8LinearGouraudmonoOpacity1516K63D() { Span1516<CSpan1516{true, false, false, true, true, EOp::Copy}>(); }
void Texture8LinearOpacity1516K63D() { Span1516<CSpan1516{true, false, false, true, false, EOp::Copy}>(); }
void Texture8LinearSrcSubDestTransparency1516K63D() { Span1516<CSpan1516{true, false, false, false, false, EOp::SrcSubDest}>(); }
void Texture8LinearSrcSubDestVarTransparency1516K63D() { Span1516<CSpan1516{true, false, false, false, false, EOp::SrcSubDestVar}>(); }
void Texture8LinearVarTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{true, false, false, false, true, EOp::Blend}>(); }
void Texture8LinearVarTransparencyOpacityGouraudmono1516K63D() { Span1516<CSpan1516{true, false, false, true, true, EOp::Blend}>(); }
// From here to the end the second bool is true. This row is {true, true, true, false, false,
// Copy}, the first row of the list with that one change.
void Zi32Texture8FastPerspective1516K63D() { Span1516<CSpan1516{true, true, true, false, false, EOp::Copy}>(); }
void Zi32Texture8FastPerspectiveAddTransparency1516K63D() { Span1516<CSpan1516{true, true, true, false, false, EOp::Add}>(); }
void Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516K63D() { Span1516<CSpan1516{true, true, true, false, true, EOp::Add}>(); }
void Zi32Texture8FastPerspectiveAddVarTransparency1516K63D() { Span1516<CSpan1516{true, true, true, false, false, EOp::AddVar}>(); }
void Zi32Texture8FastPerspectiveDestSubSrcTransparency1516K63D() { Span1516<CSpan1516{true, true, true, false, false, EOp::DestSubSrc}>(); }
// The ending of this name differs from its neighbours, yet it runs the same Span1516 template from
// this namespace. Callers bind to the exact spelling.
void Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516II() { Span1516<CSpan1516{true, true, true, false, false, EOp::DestSubSrcVar}>(); }
void Zi32Texture8FastPerspectiveGouraudmono1516K63D() { Span1516<CSpan1516{true, true, true, false, true, EOp::Copy}>(); }
void Zi32Texture8FastPerspectiveOpacity1516K63D() { Span1516<CSpan1516{true, true, true, true, false, EOp::Copy}>(); }
void Zi32Texture8FastPerspectiveOpacityGouraudmono1516K63D() { Span1516<CSpan1516{true, true, true, true, true, EOp::Copy}>(); }
void Zi32Texture8FastPerspectiveSrcSubDestTransparency1516K63D() { Span1516<CSpan1516{true, true, true, false, false, EOp::SrcSubDest}>(); }
void Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II() { Span1516<CSpan1516{true, true, true, false, false, EOp::SrcSubDestVar}>(); }
void Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516K63D() { Span1516<CSpan1516{true, true, true, false, true, EOp::Blend}>(); }
// The fullest combination: all five bools true, with Blend.
void Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156K6() { Span1516<CSpan1516{true, true, true, true, true, EOp::Blend}>(); }
void Zi32Texture8Linear1516K63D() { Span1516<CSpan1516{true, true, false, false, false, EOp::Copy}>(); }
void Zi32Texture8LinearAddTransparency1516K63D() { Span1516<CSpan1516{true, true, false, false, false, EOp::Add}>(); }
void Zi32Texture8LinearAddTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{true, true, false, false, true, EOp::Add}>(); }
void Zi32Texture8LinearAddVarTransparency1516K63D() { Span1516<CSpan1516{true, true, false, false, false, EOp::AddVar}>(); }
void Zi32Texture8LinearDestSubSrcTransparency1516K63D() { Span1516<CSpan1516{true, true, false, false, false, EOp::DestSubSrc}>(); }
void Zi32Texture8LinearDestSubSrcVarTransparency1516K63D() { Span1516<CSpan1516{true, true, false, false, false, EOp::DestSubSrcVar}>(); }
void Zi32Texture8LinearGouraudmono1516K63D() { Span1516<CSpan1516{true, true, false, false, true, EOp::Copy}>(); }
void Zi32Texture8LinearOpacity1516K63D() { Span1516<CSpan1516{true, true, false, true, false, EOp::Copy}>(); }
void Zi32Texture8LinearOpacityGouraudmono1516K63D() { Span1516<CSpan1516{true, true, false, true, true, EOp::Copy}>(); }
void Zi32Texture8LinearSrcSubDestTransparency1516K63D() { Span1516<CSpan1516{true, true, false, false, false, EOp::SrcSubDest}>(); }
void Zi32Texture8LinearSrcSubDestVarTransparency1516K63D() { Span1516<CSpan1516{true, true, false, false, false, EOp::SrcSubDestVar}>(); }
void Zi32Texture8LinearVarTransparencyGouraudmono1516K63D() { Span1516<CSpan1516{true, true, false, false, true, EOp::Blend}>(); }
// Read by position: second bool true for Zi32, third false for linear, fourth and fifth true for
// opacity and Gouraudmono, then Blend.
void Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516K63D() { Span1516<CSpan1516{true, true, false, true, true, EOp::Blend}>(); }
} // namespace K63D
