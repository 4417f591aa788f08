#pragma once
// The scene upgrade pass and its per-record steps. Tool operations: the
// engine reads scenes as they are and never upgrades them.
#include "assets3d/DbScene.h"

// CDbScene::Upgrade's flag: rebuild plain key tracks from the TCB tracks.
inline constexpr u32 kDbUpgradePlainKeys = 0x1;

// The per-mesh work of the pass, in order:
//  1. when the material face counts are empty, one count per material name
//     of the faces that name it; faces not stored grouped by ascending
//     material are first reordered stably by material (their corner arrays
//     with them), so that the counts describe them;
//  2. when the mesh has corner normals and no corner output vertices, the
//     vertex split (VertexSplit.h), each face's material from the face
//     materials or, when those are empty, from the material face counts;
//     the corner normals are then emptied;
//  3. vertices that no corner uses are dropped and the corner vertices and
//     output source vertices renumbered.
// A mesh whose arrays disagree with its counts, whose indices point past
// its vertices, or beyond the 16-bit limits (65535 vertices, 21845 faces),
// is left as it was, with a trace line; the result says whether the mesh
// was upgraded.
bool UpgradeDbMesh(CDbMesh& mesh);

// Empties the face materials, corner normals, face planes and edge planes.
void ReleaseDbMeshSourceArrays(CDbMesh& mesh);

// Recomputes the in and out tangents of the TCB rotation and position keys
// (Kochanek-Bartels splines: rotations through the quaternion logarithm and
// exponential, positions on vectors) from the key values, times and each
// key's tension, continuity and bias; a track of fewer than two keys is left
// alone. The end keys of the position track get (2 - |C|) in place of the
// inner keys' spacing factor and no 0.5, so with all parameters 0 the first
// key's out tangent is 2 (P1 - P0). Nothing is normalised. Neighbours of
// equal time (no spacing) take both spacing factors as 1.
void ComputeDbAnimationTangents(CDbAnimation& animation);

// Rebuilds the plain rotation, position and scale tracks from the TCB
// tracks and empties the TCB tracks; morphs and events stay. An animation
// with no TCB keys at all keeps its plain tracks.
void ConvertDbAnimationToPlainKeys(CDbAnimation& animation);
