#pragma once
// The renderer's two map records over the runtime mesh: a mesh to draw, with
// the material of each of its slots, and a collision mesh.
#include "assets3d/3DMesh.h"
#include "assets3d/CollisionTree.h"

#include <vector>

class CMaterial;

// A mesh of the renderer's mesh map. The slot materials live in the
// renderer's material map and are shared, never copied; a slot whose
// material the map did not hold is null (drawn with the debug colour).
struct C3DRenderMesh : C3DMesh
{
    std::vector<CMaterial*> materialSlots;
};

// A mesh of the renderer's collision map; it owns its collision tree.
struct C3DCollisionMesh : C3DMesh
{
    C3DCollisionMesh() = default;
    // The copy never shares the source's tree (two owners would delete it
    // twice): it starts without one. The map's insertion copies records that
    // have none yet.
    C3DCollisionMesh(const C3DCollisionMesh& source) : C3DMesh(source) {}
    C3DCollisionMesh& operator=(const C3DCollisionMesh&) = delete;
    ~C3DCollisionMesh() { delete tree; }

    CCollisionTreeNode* tree = nullptr;
};
