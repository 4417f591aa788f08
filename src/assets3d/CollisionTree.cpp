#include "assets3d/CollisionTree.h"

CCollisionTreeNode::~CCollisionTreeNode()
{
    delete first;
    delete second;
}

void BuildCollisionTree(const CDbMesh* /*source*/, CCollisionTreeNode** root, u32 /*leafSize*/)
{
    // The tree builder comes with the scene-file geometry work; until then a
    // mesh has no tree (no collision query reads one yet).
    delete *root;
    *root = nullptr;
}
