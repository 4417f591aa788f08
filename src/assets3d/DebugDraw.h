#pragma once
// Debug drawing of runtime meshes and box trees through a camera onto any
// image the 2D drawing handles, beside graphics/Draw3D.h's shapes and with its
// rules (points in the frame's space, anything nearer than the near plane
// skipped, explicit-clip forms and whole-image twins). Nothing in the program
// calls them; they are for looking at meshes and trees while debugging.
#include "assets3d/3DMesh.h"
#include "assets3d/CollisionTree.h"
#include "graphics/Draw3D.h"

#include <memory>
#include <vector>

// A node of an oriented-box tree: an oriented box in the layout of
// C3DCamera::ClassifyBox (centre, radius, three axes, three half-extents),
// its first child, its next sibling and a list of 16-bit indices. A node
// without children is a leaf. Nothing builds these trees yet; a node owns its
// first child and its next sibling.
struct COrientedBoxTreeNode
{
    float box[16] = {};
    std::unique_ptr<COrientedBoxTreeNode> firstChild;
    std::unique_ptr<COrientedBoxTreeNode> nextSibling;
    std::vector<u16> indices;
};

// Face `face` of the mesh: its three edges in `colour` when it faces the
// camera (seen from the eye in perspective and eye-point modes, along +z in
// the orthographic one), then each corner's vertex normal, 50 units long from
// its corner, in grey (0xFF808080) whether the face is drawn or not. A face
// past the count, or corners or normals past their arrays, draw nothing.
void DrawMeshFace(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DMesh* mesh, u32 face,
                  const CRect* clip, const CColor* colour);
void DrawMeshFace(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DMesh* mesh, u32 face,
                  const CColor* colour);

// Each leaf's box in opaque red (0xFFFF0000) with the number of entries of
// its index list ("%d") in opaque white at the box's centre. The colour is
// not read: the leaves' colours are fixed. Inner nodes draw nothing.
void DrawBoxTree(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const CCollisionTreeNode* tree,
                 const CRect* clip, const CColor* colour);
void DrawBoxTree(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const CCollisionTreeNode* tree,
                 const CColor* colour);
void DrawOrientedBoxTree(CImage* image, const C3DCamera* camera, const C3DFrame* frame,
                         const COrientedBoxTreeNode* tree, const CRect* clip, const CColor* colour);
void DrawOrientedBoxTree(CImage* image, const C3DCamera* camera, const C3DFrame* frame,
                         const COrientedBoxTreeNode* tree, const CColor* colour);
