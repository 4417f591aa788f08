#pragma once
// Fitting a tight oriented box around a set of points: a surface
// triangulation of the points by an incremental Delaunay tetrahedralisation,
// the area-weighted covariance of its triangles, the covariance's
// eigenvectors (cyclic Jacobi) as the box axes and the points' projections
// as its extents; the axis-aligned box wins when its volume is strictly
// smaller. The only part of the geometry library that allocates: each call
// builds and frees its own working arrays.
#include "graphics/OrientedBox.h"
#include "host/Types.h"

#include <array>
#include <vector>

// Eigenvalues (unsorted) and their unit eigenvectors, vector k being column
// k of the accumulated rotation.
struct CEigenSystem
{
    std::vector<float> values;
    std::vector<C3DVector> vectors;
};

// The cyclic Jacobi method on a symmetric 3 by 3 matrix (nine floats row by
// row): up to 50 sweeps; after 50 without convergence the current values.
CEigenSystem ComputeEigenSystem(const float matrix[9]);

// The faces of the Delaunay tetrahedralisation's hull, with the face opposite
// the first corner of each inner tetrahedron, as index triples into points.
// The points are jittered by at most 5e-6 of the bounding box's largest size
// by a generator of this function's own, seeded alike on every call (the
// engine's generator is untouched), so two calls on the same points agree
// bit for bit. A cavity of more than 450 faces abandons the triangulation:
// the list is then empty.
std::vector<std::array<u32, 3>> BuildHullTriangles(const std::vector<C3DVector>& points);

// The box along the eigenvectors of the hull's covariance. Without a
// triangle of non-zero area (too few points, a flat or degenerate set, an
// abandoned triangulation) the axis-aligned box.
COrientedBox FitOrientedBox(const std::vector<C3DVector>& points);
// The box along the coordinate axes.
COrientedBox FitAxisAlignedBox(const std::vector<C3DVector>& points);
// The fitted box, or the axis-aligned one when its volume is strictly
// smaller. No point gives the cleared box.
COrientedBox ComputeOrientedBox(const std::vector<C3DVector>& points);
