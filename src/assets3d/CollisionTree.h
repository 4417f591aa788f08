#pragma once
// The collision tree: axis-aligned boxes, two children to every inner node,
// over the faces of a scene mesh or over an array of boxes. Every node's box
// encloses what lies below it; every leaf holds the indices (faces or boxes)
// of its part, in the order of the list it was built from. Deleting the root
// deletes the whole tree.
//
// A node is split at the mean of its primitives' centres (face centroids,
// or box centres) along the first of nine directions, (1, 0, 0), (0, 1, 0),
// (0, 0, 1), (1, 1, 0), (1, -1, 0), (1, 0, 1), (1, 0, -1), (0, 1, 1),
// (0, 1, -1), with the smallest imbalance between its back side (offset
// below 0) and its front side; when that leaves one side empty, the list
// is dealt out by position instead (even positions back, odd front). The
// back side becomes the first child and is built completely first. Every
// value of the centres and means is a single-precision float rounded as it
// is formed (a centroid is the corner sum, corner by corner, times
// 0.33333334; the mean the running sum times 1/n), so a tree is the same
// on every machine.
//
// Limits: indices are 16 bits, so a tree holds at most 65535 faces or boxes;
// a larger mesh or array, or a mesh whose corners name vertices it does not
// have, gets no tree (a null root) and a trace line. A leaf size of 0 is
// taken as 1.
#include "graphics/BoundingBox.h"
#include "host/Types.h"

#include <vector>

struct CDbMesh;

inline constexpr u32 kCollisionTreeMaxPrimitives = 65535;

class CCollisionTreeNode
{
public:
    CCollisionTreeNode() = default;
    explicit CCollisionTreeNode(const CBoundingBox& box_) : box(box_) {}
    CCollisionTreeNode(const CCollisionTreeNode&) = delete;
    CCollisionTreeNode& operator=(const CCollisionTreeNode&) = delete;
    // Deletes the first child, then the second.
    virtual ~CCollisionTreeNode();

    bool IsLeaf() const { return first == nullptr; }

    CBoundingBox box;
    CCollisionTreeNode* first = nullptr;  // owned: the back side of the split
    CCollisionTreeNode* second = nullptr; // owned: the front side
};

// A node without children and with its primitives.
class CCollisionTreeLeaf : public CCollisionTreeNode
{
public:
    CCollisionTreeLeaf(const CBoundingBox& box_, std::vector<u16> indices_)
        : CCollisionTreeNode(box_), indices(std::move(indices_))
    {
    }

    std::vector<u16> indices;
};

// Replaces the tree at *root (deleting the one there) by a tree over all the
// faces of the mesh, leafSize faces at most to a leaf. The root's box is the
// box of every position of the mesh, whether a face uses it or not.
void BuildCollisionTree(const CDbMesh* source, CCollisionTreeNode** root, u32 leafSize);
// One node over the listed faces, within `box`; owned by the caller. The
// mesh's corners must name its vertices (BuildCollisionTree checks them).
CCollisionTreeNode* BuildCollisionTreeNode(const CDbMesh* source, const CBoundingBox* box,
                                           const std::vector<u16>* indices, u32 leafSize);

// The same over `count` boxes; the root's box is their union, the all-zero
// box for none.
void BuildBoxTree(const CBoundingBox* boxes, u32 count, CCollisionTreeNode** root, u32 leafSize);
CCollisionTreeNode* BuildBoxTreeNode(const CBoundingBox* boxes, const CBoundingBox* box,
                                     const std::vector<u16>* indices, u32 leafSize);

// Brings the boxes of a box tree up to date with the array; true when any
// box of the tree changed. An inner node refits both children and, when
// either changed, takes their union; a leaf takes the union of its boxes
// and reports whether that differs from its own. A leaf without boxes (the
// tree over none) has nothing to refit: false. A null root: false.
bool RefitBoxTree(const CBoundingBox* boxes, CCollisionTreeNode** root);
bool RefitBoxTreeNode(const CBoundingBox* boxes, CCollisionTreeNode* node);

// out = the union of a and b; gives out.
CBoundingBox* MergeBoxes(CBoundingBox* out, const CBoundingBox* a, const CBoundingBox* b);
// Component by component, the smaller (larger) of a and b; gives out.
C3DVector* ComponentMin(C3DVector* out, const C3DVector* a, const C3DVector* b);
C3DVector* ComponentMax(C3DVector* out, const C3DVector* a, const C3DVector* b);
