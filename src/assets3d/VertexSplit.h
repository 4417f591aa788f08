#pragma once
// The vertex split: one output vertex per (normal group, material) pair at
// each source vertex, so that a corner's output vertex carries one normal
// and belongs to one material. Shared by the scene upgrade pass, which
// stores the result in the scene mesh, and the runtime mesh builder.
//
// Grouping: the corners of each vertex are visited in corner order; a corner
// joins the first group of its vertex (in creation order) whose normal (the
// normal of the group's first corner, never averaged) lies within a squared
// distance of 0.001 of its own, the squared length of the single-precision
// difference taken unrounded; a squared length that is not a number counts
// as a match. Otherwise it opens a new group.
//
// Numbering: output vertices come material by material (material 0 first),
// within a material by ascending source vertex, within a vertex by group
// creation order; normals are numbered in order of first use, and the output
// vertices of one group share its normal index.
#include "graphics/Vector.h"
#include "host/Types.h"

#include <vector>

// The squared distance under which two corner normals share a group.
inline constexpr double kSplitNormalThreshold = 0.001;

// The most faces a split numbers: its corner indexes are 16 bits (65535
// corners).
inline constexpr u32 kSplitMaxFaces = 21845;

struct CVertexSplit
{
    std::vector<u16> cornerOutputVertices; // per corner; 0 for a corner of a face without material
    std::vector<u16> materialOutputCounts; // per material: its output vertices
    std::vector<u16> outputSourceVertices; // per output vertex
    std::vector<u16> outputNormalIndices;  // per output vertex: index into normals
    std::vector<C3DVector> normals;
};

// Splits the corners of faceCount faces. cornerVertices and cornerNormals
// hold 3 × faceCount entries, faceMaterials faceCount entries: a value from
// 0 to materialCount - 1 names the face's material, any other value (a
// negative one, or one past the count) leaves its corners out of every output
// vertex. Every corner vertex must be below vertexCount; vertexCount at most
// 65536 and faceCount at most kSplitMaxFaces (indices are 16 bits). Fills
// `out` (replacing what it held); past those bounds `out` is left empty
// rather than numbered wrong.
void SplitVertices(u32 vertexCount, u32 faceCount, const u16* cornerVertices, const C3DVector* cornerNormals,
                   const i32* faceMaterials, u32 materialCount, CVertexSplit* out);

// The material of each face when the faces are stored grouped by material:
// the first counts[0] faces have material 0, the next counts[1] material 1,
// and so on; faces past the sum of the counts get -1 (no material).
std::vector<i32> FaceMaterialsFromCounts(const std::vector<u16>& counts, u32 faceCount);

// True when a and b fall into one normal group.
bool SameNormalGroup(const C3DVector& a, const C3DVector& b);
