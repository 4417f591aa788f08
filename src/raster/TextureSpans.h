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
