#pragma once
// The C set-up and fill of the 3D routine rows. TriangleSetupC draws the fan
// in RasterVertex up to RasterState.vertexEnd with the published routines:
// it biases each vertex by half a pixel and scales it for the published
// features (in place), splits the fan into triangles (0, 1, 2), (0, 2, 3),
// ..., builds each triangle's edges and calls the published fill, which
// derives the x gradients with one division per triangle, walks the rows
// and calls the published span once per non-empty span. An edge covers the
// rows r with trunc(top.y) <= r < trunc(bottom.y), cut to the clip rows; a
// span covers the columns trunc(left.x) <= c < trunc(right.x), cut to the
// clip columns. WireframeSetupC draws the outlines of the fan's triangles in
// white instead. None of them changes MXCSR or the x87 control word.
#include "raster/RasterState.h"

#include <cstddef>

void TriangleSetupC();
// The vertices of the fan, or none when vertexEnd lies outside the array.
std::ptrdiff_t FanCount();
// The published row writes what it was chosen for: a target of the mode's
// depth, and a depth image when its features have one. A caller that binds
// another target without selecting again draws nothing rather than pixels
// of the wrong width. Every set-up of every class asks this first.
bool CanDraw();
// Fills `edge` for the vertices a and b (either order): rows, x at the centre
// of the first row and its step; unless xOnly, w (with RF_DEPTH), u and v
// (RF_TEXTURE) and the intensity c2 (RF_GOURAUDMONO) with their steps.
void EdgeSetupC(const CRasterVertex& a, const CRasterVertex& b, CRasterEdge& edge, bool xOnly);
void TriangleFillC();
// Draws rows [first, end) between the two edges with the gradients already
// published.
void TriangleRowsC(i32 first, i32 end, CRasterEdge* left, CRasterEdge* right);
void WireframeSetupC();
