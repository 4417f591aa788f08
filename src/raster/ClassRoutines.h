#pragma once
// The routines of the MMX and Pentium II rows of the routine table: each
// set-up draws the fan in RasterVertex with its own row walker
// (RasterState.scan) and span (RasterState.span), as the row publishes
// them; see ClassFrame.h for the frame and SetupState.h for the state. The
// set-ups leave MXCSR and the x87 control word as they found them.

// MMX set-ups and their row walkers.
void SetupLinearMX();
void RowWalkerLinearMX();
void SetupFastPerspectiveMX();
void RowWalkerFastPerspectiveMX();
void SetupLinearGouraudmonoMX();
void RowWalkerLinearGouraudmonoMX();
void SetupFastPerspectiveGouraudmonoMX();
void RowWalkerFastPerspectiveGouraudmonoMX();
void SetupZi32LinearMX();
void RowWalkerZi32LinearMX();
void SetupZi32FastPerspectiveMX();
void RowWalkerZi32FastPerspectiveMX();
void SetupZi32LinearGouraudmonoMX();
void RowWalkerZi32LinearGouraudmonoMX();
void SetupZi32FastPerspectiveGouraudmonoMX();
void RowWalkerZi32FastPerspectiveGouraudmonoMX();
void SetupZi32b15MX();
void RowWalkerZi32b15MX();

// Pentium II set-ups and their row walkers: the same values as their MMX
// forms (bar triangles whose deciding slopes or x are equal).
void SetupLinearII();
void RowWalkerLinearII();
void SetupFastPerspectiveII();
void RowWalkerFastPerspectiveII();
void SetupLinearGouraudmonoII();
void RowWalkerLinearGouraudmonoII();
void SetupFastPerspectiveGouraudmonoII();
void RowWalkerFastPerspectiveGouraudmonoII();
void SetupZi32LinearII();
void RowWalkerZi32LinearII();
void SetupZi32FastPerspectiveII();
void RowWalkerZi32FastPerspectiveII();
void SetupZi32LinearGouraudmonoII();
void RowWalkerZi32LinearGouraudmonoII();
void SetupZi32FastPerspectiveGouraudmonoII();
void RowWalkerZi32FastPerspectiveGouraudmonoII();
// Both depth-only rows ("Zi32b15AsmMMX3", "Zi32b32AsmMMX3").
void SetupZi32bII();
void RowWalkerZi32bII();
// Both shadow rows: x alone, and the shadow lanes of RasterState per row.
void SetupShadowFlatII();
void RowWalkerShadowFlatII();

// Depth-only spans of both classes: the depth value at the span's first
// pixel is trunc(q + dqdx ((spanLeft + 1) - x)), stepped by dqdxFixed; an
// entry at most that value (unsigned) takes it (the 16-bit pass compares and
// writes the top 16 bits). No target pixel is touched.
void Zi32b32AsmMMX3();
void Zi32b15AsmMMX3();
// The shadow test over pixels already drawn: each pixel's w from its 32-bit
// depth entry (read unsigned), projected into the bound "z16" map; the
// pixel takes the low half of the flat colour where the map is nearer to
// the light by more than the bias. PII: exact divisions at 53 bits; PIII
// (the row "ShadowFlatP!!!"): single precision with reciprocal estimates.
void ShadowFlatPII();
void ShadowFlatPIII();

// Texture16 spans of 15- and 16-bit targets: each serves the MMX row of its
// name and the Pentium II row of the same features (ClassSpanPipeline.h).
void Texture16FastPerspective1516MX();
void Texture16FastPerspectiveAddTransparency1516MX();
void Texture16FastPerspectiveAddTransparencyGouraudmono1516MX();
void Texture16FastPerspectiveAddVarTransparency1516MX();
void Texture16FastPerspectiveDestSubSrcTransparency1516MX();
void Texture16FastPerspectiveDestSubSrcVarTransparency1516MX();
void Texture16FastPerspectiveGouraudmono1516MX();
void Texture16FastPerspectiveOpacity1516MX();
void Texture16FastPerspectiveOpacityGouraudmono1516MX();
void Texture16FastPerspectiveSrcSubDestTransparency1516MX();
void Texture16FastPerspectiveSrcSubDestVarTransparency1516MX();
void Texture16FastPerspectiveVarTransparencyGouraudmono1516MX();
void Texture16FastPerspectiveVarTransparencyOpacityGourdmon5MX();
void Texture16Linear1516MX();
void Texture16LinearAddTransparency1516MX();
void Texture16LinearAddTransparencyGouraudmono1516MX();
void Texture16LinearAddVarTransparency1516MX();
void Texture16LinearDestSubSrcTransparency1516MX();
void Texture16LinearDestSubSrcVarTransparency1516MX();
void Texture16LinearGouraudmono1516MX();
void Texture16LinearGouraudmonoOpacity1516MX();
void Texture16LinearOpacity1516MX();
void Texture16LinearSrcSubDestTransparency1516MX();
void Texture16LinearSrcSubDestVarTransparency1516MX();
void Texture16LinearVarTransparencyGouraudmono1516MX();
void Texture16LinearVarTransparencyOpacityGouraudmono1516MX();
void Zi32Texture16FastPerspective1516MX();
void Zi32Texture16FastPerspectiveAddTransparency1516MX();
void Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516MX();
void Zi32Texture16FastPerspectiveAddVarTransparency1516MX();
void Zi32Texture16FastPerspectiveDestSubSrcTransparency1516MX();
void Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516MX();
void Zi32Texture16FastPerspectiveGouraudmono1516MX();
void Zi32Texture16FastPerspectiveOpacity1516MX();
void Zi32Texture16FastPerspectiveOpacityGouraudmono1516MX();
void Zi32Texture16FastPerspectiveSrcSubDestTransparency1516MX();
void Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516MX();
void Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516MX();
void Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156MX();
void Zi32Texture16Linear1516MX();
void Zi32Texture16LinearAddTransparency1516MX();
void Zi32Texture16LinearAddTransparencyGouraudmono1516MX();
void Zi32Texture16LinearAddVarTransparency1516MX();
void Zi32Texture16LinearDestSubSrcTransparency1516MX();
void Zi32Texture16LinearDestSubSrcVarTransparency1516MX();
void Zi32Texture16LinearGouraudmono1516MX();
void Zi32Texture16LinearOpacity1516MX();
void Zi32Texture16LinearOpacityGouraudmono1516MX();
void Zi32Texture16LinearSrcSubDestTransparency1516MX();
void Zi32Texture16LinearSrcSubDestVarTransparency1516MX();
void Zi32Texture16LinearVarTransparencyGouraudmono1516MX();
void Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516MX();

// Texture8 spans of 15- and 16-bit targets, likewise: their colours come from
// the shade table in front of texel 0, which such a row's texture must hold.
void Texture8FastPerspective1516MX();
void Texture8FastPerspectiveAddTransparency1516MX();
void Texture8FastPerspectiveAddTransparencyGouraudmono1516MX();
void Texture8FastPerspectiveAddVarTransparency1516MX();
void Texture8FastPerspectiveDestSubSrcTransparency1516MX();
void Texture8FastPerspectiveDestSubSrcVarTransparency1516MX();
void Texture8FastPerspectiveGouraudmono1516MX();
void Texture8FastPerspectiveOpacity1516MX();
void Texture8FastPerspectiveOpacityGouraudmono1516MX();
void Texture8FastPerspectiveSrcSubDestTransparency1516MX();
void Texture8FastPerspectiveSrcSubDestVarTransparency1516MX();
void Texture8FastPerspectiveVarTransparencyGouraudmono1516MX();
void Texture8FastPerspectiveVarTransparencyOpacityGourdmon5MX();
void Texture8Linear1516MX();
void Texture8LinearAddTransparency1516MX();
void Texture8LinearAddTransparencyGouraudmono1516MX();
void Texture8LinearAddVarTransparency1516MX();
void Texture8LinearDestSubSrcTransparency1516MX();
void Texture8LinearDestSubSrcVarTransparency1516MX();
void Texture8LinearGouraudmono1516MX();
void Texture8LinearGouraudmonoOpacity1516MX();
void Texture8LinearOpacity1516MX();
void Texture8LinearSrcSubDestTransparency1516MX();
void Texture8LinearSrcSubDestVarTransparency1516MX();
void Texture8LinearVarTransparencyGouraudmono1516MX();
void Texture8LinearVarTransparencyOpacityGouraudmono1516MX();
void Zi32Texture8FastPerspective1516MX();
void Zi32Texture8FastPerspectiveAddTransparency1516MX();
void Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516MX();
void Zi32Texture8FastPerspectiveAddVarTransparency1516MX();
void Zi32Texture8FastPerspectiveDestSubSrcTransparency1516MX();
void Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516MX();
void Zi32Texture8FastPerspectiveGouraudmono1516MX();
void Zi32Texture8FastPerspectiveOpacity1516MX();
void Zi32Texture8FastPerspectiveOpacityGouraudmono1516MX();
void Zi32Texture8FastPerspectiveSrcSubDestTransparency1516MX();
void Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516MX();
void Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516MX();
void Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156MX();
void Zi32Texture8Linear1516MX();
void Zi32Texture8LinearAddTransparency1516MX();
void Zi32Texture8LinearAddTransparencyGouraudmono1516MX();
void Zi32Texture8LinearAddVarTransparency1516MX();
void Zi32Texture8LinearDestSubSrcTransparency1516MX();
void Zi32Texture8LinearDestSubSrcVarTransparency1516MX();
void Zi32Texture8LinearGouraudmono1516MX();
void Zi32Texture8LinearOpacity1516MX();
void Zi32Texture8LinearOpacityGouraudmono1516MX();
void Zi32Texture8LinearSrcSubDestTransparency1516MX();
void Zi32Texture8LinearSrcSubDestVarTransparency1516MX();
void Zi32Texture8LinearVarTransparencyGouraudmono1516MX();
void Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516MX();

// Texture32 spans of the Pentium II rows, one per row: 32-bit texels on 32-
// and 24-bit targets; Gouraudmono scales all four bytes.
void Texture32FastPerspective24AsmPII();
void Texture32FastPerspective32AsmPII();
void Texture32FastPerspectiveGouraudmono24AsmPII();
void Texture32FastPerspectiveGouraudmono32AsmPII();
void Texture32FastPerspectiveOpacity24AsmPII();
void Texture32FastPerspectiveOpacity32AsmPII();
void Texture32FastPerspectiveOpacityGouraudmono24AsmPII();
void Texture32FastPerspectiveOpacityGouraudmono32AsmPII();
void Texture32Linear24AsmPII();
void Texture32Linear32AsmPII();
void Texture32LinearGouraudmono24AsmPII();
void Texture32LinearGouraudmono32AsmPII();
void Texture32LinearOpacity24AsmPII();
void Texture32LinearOpacity32AsmPII();
void Texture32LinearOpacityGouraudmono24AsmPII();
void Texture32LinearOpacityGouraudmono32AsmPII();
void Zi32Texture32FastPerspective24AsmPII();
void Zi32Texture32FastPerspective32AsmPII();
void Zi32Texture32FastPerspectiveGouraudmono24AsmPII();
void Zi32Texture32FastPerspectiveGouraudmono32AsmPII();
void Zi32Texture32FastPerspectiveOpacity24AsmPII();
void Zi32Texture32FastPerspectiveOpacity32AsmPII();
void Zi32Texture32FastPerspectiveOpacityGouraudmono24AsmPII();
void Zi32Texture32FastPerspectiveOpacityGouraudmono32AsmPII();
void Zi32Texture32Linear24AsmPII();
void Zi32Texture32Linear32AsmPII();
void Zi32Texture32LinearGouraudmono24AsmPII();
void Zi32Texture32LinearGouraudmono32AsmPII();
void Zi32Texture32LinearOpacity24AsmPII();
void Zi32Texture32LinearOpacity32AsmPII();
void Zi32Texture32LinearOpacityGouraudmono24AsmPII();
void Zi32Texture32LinearOpacityGouraudmono32AsmPII();
