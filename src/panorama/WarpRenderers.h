#pragma once
// The panorama's warp renderers: polygon set-ups that split the polygon in
// RasterVertex into a fan of triangles around entry 0, triangle scans that
// walk the rows, and span routines that fill one row with perspective-correct
// texels of the bound face (one division per 32 pixels). They take no
// arguments: everything comes from RasterState as CWarpRasterizer published
// it, and they call one another through its routine pointers (set-up, then
// scan, then span per row).
//
// The C family is the reference. The processor families reproduce the
// routines of their class with their own arithmetic: the x87 family (P5)
// steps integer and fraction parts apart; the packed families keep texel
// coordinates as 16-bit lanes of 10 integer and 6 fraction bits (so they wrap
// every 1024 texels) and blend with 6-bit weights; the 3DNow! family works in
// single-precision pairs with the 14-bit reciprocal approximation. None of
// them changes the x87 control word or MXCSR: every float-to-integer
// conversion truncates through TruncateToInt32.
#include "raster/RasterState.h"

// One edge of a triangle, from its first row down to the row after its
// last; x at the centre of the current row, u and v as u x w and v x w. The
// warp renderers leave the intensity words.
using WarpEdge = CRasterEdge;

inline constexpr float kWarpEmptyEdge = 3.40282347e+38f; // 0x7F7FFFFF

// C family.
void WarpPolygonSetupC();
// Fills the edge between two vertices (either order); xOnly leaves w, u, v.
void WarpEdgeSetupC(const CRasterVertex& a, const CRasterVertex& b, WarpEdge& out, bool xOnly);
void WarpTriangleScanC();
void WarpSpanC16();
void WarpSpanC32();
void WarpSpanC24();
void WarpSpanC16Bilinear();
void WarpSpanC32Bilinear();
void WarpSpanC24Bilinear();
void WarpSpanCDepth16();
void WarpSpanCDepth32();

// Processor families: set-ups with their scans and region scans.
void WarpSetupX87();
void WarpScanX87();
void WarpScanX87Region();
void WarpSetupCmov();
void WarpScanCmov();
void WarpScanCmovRegion();
void WarpSetup3DNow();
void WarpScan3DNow();
void WarpScan3DNowRegion();

// Processor families: spans.
// The packed spans draw eight pixels at a time with AVX2 where the processor
// has it, with the pixels of the one-at-a-time loop; off: that loop alone
// (the tests compare both).
void SetWarpWideLanes(bool on);
void warpP5();
void warpMMX();
void WarpSpanMmx16Bilinear();
void WarpSpanMmx24();
void WarpSpanMmx32();
void WarpSpanMmx24Bilinear();
void WarpSpanMmx32Bilinear();
void WarpSpan3DNow16();
void WarpSpan3DNow24();
void WarpSpan3DNow32();
void WarpSpanMmxDepth16();
void WarpSpanMmxDepth32();
void WarpSpanMmxDepth32Alt();
void WarpSpanSse2Depth16();
void WarpSpan3DNowDepth16();
void WarpSpan3DNowDepth32();
