#pragma once
// The runtime mesh record that the mesh builder fills from a scene-file mesh
// and the mesh pipeline reads. Only the fields the pipeline reads are declared
// so far; the builder adds the rest beside them under their own names.
#include "graphics/AlignedAllocator.h"
#include "graphics/Vector.h"
#include "host/Types.h"

#include <string>
#include <vector>

// The mesh's oriented bounding box: 16 floats, the layout of
// C3DCamera::ClassifyBox's box.
struct C3DMeshBounds
{
    C3DVector centre;
    float radius = 0.0f; // of the bounding sphere
    C3DVector axes[3];   // unit
    float extents[3] = {0.0f, 0.0f, 0.0f}; // half-extents, one per axis
};
static_assert(sizeof(C3DMeshBounds) == 16 * sizeof(float));

// A face plane: unit normal and distance, n·p = d on the face, n·X - d > 0
// in front.
struct C3DMeshPlane
{
    float nx = 0.0f, ny = 0.0f, nz = 0.0f, d = 0.0f;
};

template <class T> using CAlignedVector = std::vector<T, CAlignedAllocator<T>>;

// Mesh flags.
inline constexpr u32 kMeshCollision = 0x1;
inline constexpr u32 kMeshDrawing = 0x2;
inline constexpr u32 kMeshFollowsParent = 0x10; // some positions follow the frame's parent
inline constexpr u32 kMeshOwnerLit = 0x20;      // output vertices exist: the owner lights and fogs it
inline constexpr u32 kMeshOwnTexCoords = 0x100;

// Index lists end with this value; plane lists with a plane whose first word
// has these bits.
inline constexpr u16 kMeshIndexSentinel = 0xFFFF;
inline constexpr u32 kMeshPlaneSentinel = 0xFFFFFFFF;

struct C3DMesh
{
    std::string name;
    C3DMeshBounds header;
    u32 flags = 0;
    u32 vertexCount = 0;
    u32 faceCount = 0;
    u32 cornerCount = 0;       // 3 per face
    u32 outputVertexCount = 0; // render vertices
    u32 normalCount = 0;
    u32 materialSlotCount = 0;
    // vertexCount entries, then a sentinel element.
    CAlignedVector<C3DVector> positions;
    // One byte per position; bit 0x01: the position follows the frame's parent.
    CAlignedVector<u8> vertexFlags;
    // faceCount planes, then the sentinel plane.
    CAlignedVector<C3DMeshPlane> facePlanes;
    // Three position indices per face, then kMeshIndexSentinel.
    CAlignedVector<u16> indices;
    // The number of positions of each frame of a frame list, in list order
    // (the reduced transform's groups).
    CAlignedVector<u16> runLengths;
};

// The renderer's two map values: a mesh to draw and a collision mesh.
struct C3DRenderMesh : C3DMesh
{
};

struct C3DCollisionMesh : C3DMesh
{
};
