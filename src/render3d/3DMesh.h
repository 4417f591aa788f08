#pragma once
// The runtime meshes of the 3D layer, held by the renderer by mesh name: a
// drawable mesh and a collision mesh built from the same scene-file mesh.
// Their arrays are filled by the scene set-up, which this build does not run
// yet: for now they are the empty records the renderer's maps hold.

struct C3DRenderMesh
{
};

struct C3DCollisionMesh
{
};
