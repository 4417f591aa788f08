#pragma once
// The textured C spans of the 3D routine rows, one function per row under
// the row's name, entered with the span state that TriangleFillC publishes
// (see SpanContract.h) and reached through the routine table only. Each is
// an instance of the one pixel pipeline of TexturePipeline.h.

// Texture32: 32-bit texels into 32-bit targets (suffix 32C, the texel copied
// whole, byte 3 included) or 24-bit targets (24C, exactly three bytes per
// pixel); the key compares all 32 bits; shading scales bytes 0 to 2 by the
// level / 32 and clears byte 3.
void Texture32Linear32C();
void Texture32LinearOpacity32C();
void Texture32LinearGouraudmono32C();
void Texture32LinearOpacityGouraudmono32C();
void Texture32FastPerspective32C();
void Texture32FastPerspectiveOpacity32C();
void Texture32FastPerspectiveGouraudmono32C();
void Texture32FastPerspectiveOpacityGouraudmono32C();
void Zi32Texture32Linear32C();
void Zi32Texture32LinearOpacity32C();
void Zi32Texture32LinearGouraudmono32C();
void Zi32Texture32LinearOpacityGouraudmono32C();
void Zi32Texture32FastPerspective32C();
void Zi32Texture32FastPerspectiveOpacity32C();
void Zi32Texture32FastPerspectiveGouraudmono32C();
void Zi32Texture32FastPerspectiveOpacityGouraudmono32C();
void Texture32Linear24C();
void Texture32LinearOpacity24C();
void Texture32LinearGouraudmono24C();
void Texture32LinearOpacityGouraudmono24C();
void Texture32FastPerspective24C();
void Texture32FastPerspectiveOpacity24C();
void Texture32FastPerspectiveGouraudmono24C();
void Texture32FastPerspectiveOpacityGouraudmono24C();
void Zi32Texture32Linear24C();
void Zi32Texture32LinearOpacity24C();
void Zi32Texture32LinearGouraudmono24C();
void Zi32Texture32LinearOpacityGouraudmono24C();
void Zi32Texture32FastPerspective24C();
void Zi32Texture32FastPerspectiveOpacity24C();
void Zi32Texture32FastPerspectiveGouraudmono24C();
void Zi32Texture32FastPerspectiveOpacityGouraudmono24C();

// Texture1516: 16-bit texels in the target's own layout (5-6-5 or 5-5-5)
// into 16-bit targets; the key compares the raw texel. Four groups of twelve
// (no depth Linear, no depth FastPerspective, Zi32 Linear, Zi32
// FastPerspective), each: copy, Opacity, Gouraudmono, OpacityGouraudmono,
// Add, SrcSubDest, DestSubSrc, AddVar, SrcSubDestVar, DestSubSrcVar (these
// three do not shade despite their names), Var blend shaded, Var blend
// shaded with the key. Only the copy members store depth.
void Texture1516Linear1516C();
void Texture1516LinearOpacity1516C();
void Texture1516LinearGouraudmono1516C();
void Texture1516LinearOpacityGouraudmono1516C();
void Texture1516LinearAddTransparency1516C();
void Texture1516LinearSrcSubDestTransparency1516C();
void Texture1516LinearDestSubSrcTransparency1516C();
void Texture1516LinearAddVarTransparencyGouraudmono1516C();
void Texture1516LinearSrcSubDestVarTransparencyGouraudmono1516C();
void Texture1516LinearDestSubSrcVarTransparencyGouraudmono1516C();
void Texture1516LinearVarTransparencyGouraudmono1516C();
void Texture1516LinearVarTransparencyOpacityGouraudmono1516C();
void Texture1516FastPerspective1516C();
void Texture1516FastPerspectiveOpacity1516C();
void Texture1516FastPerspectiveGouraudmono1516C();
void Texture1516FastPerspectiveOpacityGouraudmono1516C();
void Texture1516FastPerspectiveAddTransparency1516C();
void Texture1516FastPerspectiveSrcSubDestTransparency1516C();
void Texture1516FastPerspectiveDestSubSrcTransparency1516C();
void Texture1516FastPerspectiveAddVarTransparencyGouraudmono1516C();
void Texture1516FastPerspectiveSrcSubDestVarTransparencyGouraudmono1516C();
void Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C();
void Texture1516FastPerspectiveVarTransparencyGouraudmono1516C();
void Texture1516FastPerspectiveVarTransparencyOpacityGouraudmono1516C();
void Zi32Texture1516Linear1516C();
void Zi32Texture1516LinearOpacity1516C();
void Zi32Texture1516LinearGouraudmono1516C();
void Zi32Texture1516LinearOpacityGouraudmono1516C();
void Zi32Texture1516LinearAddTransparency1516C();
void Zi32Texture1516LinearSrcSubDestTransparency1516C();
void Zi32Texture1516LinearDestSubSrcTransparency1516C();
void Zi32Texture1516LinearAddVarTransparencyGouraudmono1516C();
void Zi32Texture1516LinearSrcSubDestVarTransparencyGouraudmono1516C();
void Zi32Texture1516LinearDestSubSrcVarTransparencyGouraudmono1516C();
void Zi32Texture1516LinearVarTransparencyGouraudmono1516C();
void Zi32Texture1516LinearVarTransparencyOpacityGouraudmono1516C();
void Zi32Texture1516FastPerspective1516C();
void Zi32Texture1516FastPerspectiveOpacity1516C();
void Zi32Texture1516FastPerspectiveGouraudmono1516C();
void Zi32Texture1516FastPerspectiveOpacityGouraudmono1516C();
void Zi32Texture1516FastPerspectiveAddTransparency1516C();
void Zi32Texture1516FastPerspectiveSrcSubDestTransparency1516C();
void Zi32Texture1516FastPerspectiveDestSubSrcTransparency1516C();
void Zi32Texture1516FastPerspectiveAddVarTransparencyGouraudmono1516C();
void Zi32Texture1516FastPerspectiveSrcSubDestVarTransparencyGouraudmono1516C();
void Zi32Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C();
void Zi32Texture1516FastPerspectiveVarTransparencyGouraudmono1516C();
void Zi32Texture1516FastPerspectiveVarTransparencyOpacityGouraudmono1516C();

// Texture8: 8-bit texels, each an index into the palette table of u16
// colours in the target's layout, read as rows of 256: row 0 the plain
// colours, row level + 3 the colours at shade level 0 to 31 (rows 1 and 2
// never read), so a shading table holds 35 rows. The key is the texel index
// (a key above 255 matches nothing). Otherwise the members of Texture1516;
// the copy members write the table entry unchanged, bit 15 included. The
// Zi32 FastPerspective Var members carry the shorter names and shade.
void Texture8Linear1516C();
void Texture8LinearOpacity1516C();
void Texture8LinearGouraudmono1516C();
void Texture8LinearOpacityGouraudmono1516C();
void Texture8LinearAddTransparency1516C();
void Texture8LinearSrcSubDestTransparency1516C();
void Texture8LinearDestSubSrcTransparency1516C();
void Texture8LinearAddVarTransparency1516C();
void Texture8LinearSrcSubDestVarTransparency1516C();
void Texture8LinearDestSubSrcVarTransparency1516C();
void Texture8LinearVarTransparencyGouraudmono1516C();
void Texture8LinearVarTransparencyOpacityGouraudmono1516C();
void Texture8FastPerspective1516C();
void Texture8FastPerspectiveOpacity1516C();
void Texture8FastPerspectiveGouraudmono1516C();
void Texture8FastPerspectiveOpacityGouraudmono1516C();
void Texture8FastPerspectiveAddTransparency1516C();
void Texture8FastPerspectiveSrcSubDestTransparency1516C();
void Texture8FastPerspectiveDestSubSrcTransparency1516C();
void Texture8FastPerspectiveAddVarTransparency1516C();
void Texture8FastPerspectiveSrcSubDestVarTransparency1516C();
void Texture8FastPerspectiveDestSubSrcVarTransparency1516C();
void Texture8FastPerspectiveVarTransparencyGouraudmono1516C();
void Texture8FastPerspectiveVarTransparencyOpacityGouraudmono1516C();
void Zi32Texture8Linear1516C();
void Zi32Texture8LinearOpacity1516C();
void Zi32Texture8LinearGouraudmono1516C();
void Zi32Texture8LinearOpacityGouraudmono1516C();
void Zi32Texture8LinearAddTransparency1516C();
void Zi32Texture8LinearSrcSubDestTransparency1516C();
void Zi32Texture8LinearDestSubSrcTransparency1516C();
void Zi32Texture8LinearAddVarTransparency1516C();
void Zi32Texture8LinearSrcSubDestVarTransparency1516C();
void Zi32Texture8LinearDestSubSrcVarTransparency1516C();
void Zi32Texture8LinearVarTransparencyGouraudmono1516C();
void Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516C();
void Zi32Texture8FastPerspective1516C();
void Zi32Texture8FastPerspectiveOpacity1516C();
void Zi32Texture8FastPerspectiveGouraudmono1516C();
void Zi32Texture8FastPerspectiveOpacityGouraudmono1516C();
void Zi32Texture8FastPerspectiveAddTransparency1516C();
void Zi32Texture8FastPerspectiveSrcSubDestTransparency1516C();
void Zi32Texture8FastPerspectiveDestSubSrcTransparency1516C();
void Zi32Texture8FastPerspectiveAddVarTransparency1516C();
void Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516C();
void Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516C();
void Zi32Texture8FastPerspectiveVarTransparency1516C();
void Zi32Texture8FastPerspectiveVarTransparencyOpacity1516C();
