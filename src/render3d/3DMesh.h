#pragma once
// The renderer's two map records over the runtime mesh: a mesh to draw, with
// the material of each of its slots, and a collision mesh.
#include "assets3d/3DMesh.h"

#include <vector>

class CMaterial;

// A mesh of the renderer's mesh map. The slot materials live in the
// renderer's material map and are shared, never copied; a slot whose
// material the map did not hold is null (drawn with the debug colour).
struct C3DRenderMesh : C3DMesh
{
    std::vector<CMaterial*> materialSlots;
};

// A mesh of the renderer's collision map.
struct C3DCollisionMesh : C3DMesh
{
};
