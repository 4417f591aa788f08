#pragma once
// The untextured C spans of the 3D routine rows, entered with the span
// state that TriangleFillC publishes (see SpanContract.h). Depth values are
// 1/w in unsigned 1.31 fixed point: larger is nearer, 0 is empty; the depth
// tests are strictly greater.
//   FlatC        16-bit target: the low half of the flat colour.
//   Zi32FlatC    16-bit target and 32-bit depth: flat colour where nearer.
//   Zi32b32C     32-bit depth only, where nearer; the target is untouched.
//   Zi32b15C     16-bit depth of the top half of z only, where nearer.
//   ShadowFlatC  16-bit target, 32-bit depth read: the flat colour where the
//                shadow map bound as the texture shows the pixel occluded.
void FlatC();
void Zi32FlatC();
void Zi32b32C();
void Zi32b15C();
void ShadowFlatC();
