#pragma once
// The collision tree over a mesh's faces: boxes, two children to every inner
// node. Deleting the root deletes the whole tree.
#include "host/Types.h"

struct CDbMesh;

class CCollisionTreeNode
{
public:
    CCollisionTreeNode() = default;
    CCollisionTreeNode(const CCollisionTreeNode&) = delete;
    CCollisionTreeNode& operator=(const CCollisionTreeNode&) = delete;
    // Deletes the first child, then the second.
    virtual ~CCollisionTreeNode();

    CCollisionTreeNode* first = nullptr;  // owned
    CCollisionTreeNode* second = nullptr; // owned
};

// Replaces the tree at *root (deleting the one there) by a tree over the
// source's faces, leafSize faces at most to a leaf.
void BuildCollisionTree(const CDbMesh* source, CCollisionTreeNode** root, u32 leafSize);
