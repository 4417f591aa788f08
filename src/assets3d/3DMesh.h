#pragma once
// The runtime mesh record that the mesh builder (C3DMesh::BuildFromDbMesh)
// fills from one scene-file mesh and that the mesh pipeline, the draw loops
// and the geometry queries read. Every numeric array but secondU32s starts on
// a 64-byte boundary (CAlignedAllocator). The fields are in the record's
// order; the renderer's two map records that wrap it are in render3d/3DMesh.h.
#include "graphics/AlignedAllocator.h"
#include "graphics/Vector.h"
#include "host/Types.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

class C3DFrame;
struct CDbMesh;

// One element of an ordered list of named frames, as the binding reads it:
// the frame and its name, both owned by the list (an instance list, the
// pipeline's frame list). The element's place in the list is its frame index.
struct C3DNamedFrame
{
    const C3DFrame* frame = nullptr;
    std::string_view name;
};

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

// A face or edge plane: unit normal and distance, n·p = d on the plane,
// n·X - d > 0 in front.
struct C3DMeshPlane
{
    float nx = 0.0f, ny = 0.0f, nz = 0.0f, d = 0.0f;
};

// A normal vector padded to four floats (the fourth is not read).
struct C3DMeshNormal
{
    C3DVector v;
    float w = 0.0f;
};

// Four consecutive positions, coordinate by coordinate (48 bytes).
struct C3DMeshPositionQuad
{
    float x[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float y[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float z[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(C3DMeshPositionQuad) == 48);

// Four consecutive face planes, component by component (64 bytes).
struct C3DMeshPlaneQuad
{
    float nx[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float ny[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float nz[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float d[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(C3DMeshPlaneQuad) == 64);

template <class T> using CAlignedVector = std::vector<T, CAlignedAllocator<T>>;

// Mesh flags.
inline constexpr u32 kMeshCollision = 0x1;
inline constexpr u32 kMeshDrawing = 0x2;
inline constexpr u32 kMeshFollowsParent = 0x10; // some positions follow the frame's parent
inline constexpr u32 kMeshOwnerLit = 0x20;      // output vertices exist: the owner lights and fogs it
inline constexpr u32 kMeshOwnTexCoords = 0x100;
inline constexpr u32 kMeshMovedToParent = 0x10000000; // MoveMarkedVerticesToParent has run

// Build modes of BuildCollisionMesh / C3DMesh::BuildFromDbMesh.
inline constexpr u32 kMeshBuildCollision = 0x1;
inline constexpr u32 kMeshBuildDrawing = 0x2;
inline constexpr u32 kMeshBuildVertexMarks = 0x10;

// Index lists end with this value; position and plane lists with an element
// whose first word has these bits.
inline constexpr u16 kMeshIndexSentinel = 0xFFFF;
inline constexpr u32 kMeshPlaneSentinel = 0xFFFFFFFF;

struct C3DMesh
{
    // Empty name and arrays, everything else zero.
    C3DMesh() = default;
    // Deep copy: every array into a fresh allocation of exactly its size.
    C3DMesh(const C3DMesh& source);
    C3DMesh& operator=(const C3DMesh& source);
    C3DMesh(C3DMesh&&) noexcept = default;
    C3DMesh& operator=(C3DMesh&&) noexcept = default;
    ~C3DMesh() = default;

    // Fills a freshly constructed record from a scene-file mesh; mode is
    // a set of kMeshBuild* bits. A record is built once.
    void BuildFromDbMesh(const CDbMesh& source, u32 mode);
    // boxColumns rows 0 to 2 and boxRows from the header.
    void ComputeBoxFrame();
    // positionQuads from the positions: a partial last group repeats the
    // last vertex, an odd number of groups gets one more of vertex 0, then
    // the end-mark group.
    void BuildPositionBlocks();
    // planeQuads from the face planes: the spare lanes of a partial last
    // group repeat the last normal with d = FLT_MAX, then the end-mark group.
    void BuildPlaneBlocks();

    // Attaches each vertex to a frame of `frames` (at most 256, the frame
    // index is a byte): its frame name's first namesake, element 0 when no
    // element or no name has it. Positions, taken in `reference`'s space,
    // move into their frame's space and are regrouped frame by frame in list
    // order (runLengths gets one count per element); indices and
    // outputPositions are renumbered, vertexFrames then hold list indices
    // and frameNames is emptied, so a second call does nothing. Positions
    // lose their end-mark entry; planes, blocks and box are not recomputed.
    // Nothing happens, traced, for fewer vertex frames than vertices or more
    // than 256 elements.
    void BindToFrames(std::span<const C3DNamedFrame> frames, const C3DFrame& reference);
    // Moves the positions marked in vertexFlags (bit 0x01) from `frame`'s
    // space into its parent's, once: sets kMeshFollowsParent and
    // kMeshMovedToParent, even with no vertex marked. Nothing without marks,
    // when already moved, or when the frame has no parent.
    void MoveMarkedVerticesToParent(const C3DFrame& frame);

    // 1
    std::string name;
    // 2: the source's box, copied as it stands.
    C3DMeshBounds header;
    // 3: kMesh* bits.
    u32 flags = 0;
    // 4: the box as three rows x, y, z: (centre, extent0 × axis0,
    // extent1 × axis1, extent2 × axis2) of that coordinate; row 3 stays zero.
    float boxColumns[4][4] = {};
    // 5: the box as extent0 × axis0, extent1 × axis1, extent2 × axis2 and the
    // centre, in the first three floats of each row.
    float boxRows[4][4] = {};
    // 6
    u32 clearedWord = 0;
    // 7 to 12
    u32 vertexCount = 0;
    u32 faceCount = 0;
    u32 cornerCount = 0;       // 3 per face
    u32 outputVertexCount = 0; // render vertices
    u32 normalCount = 0;       // entries of normals
    u32 materialSlotCount = 0; // entries of facesPerSlot
    // 13: vertexCount entries, then a sentinel element.
    CAlignedVector<C3DVector> positions;
    // 14: one byte per position; bit 0x01: the position follows the frame's
    // parent.
    CAlignedVector<u8> vertexFlags;
    // 15: per vertex, its index into frameNames.
    CAlignedVector<u8> vertexFrames;
    // 16: faces per material slot, in slot order.
    CAlignedVector<u16> facesPerSlot;
    // 17: copied from the source unchanged (the standard allocator).
    std::vector<u32> secondU32s;
    // 18: faceCount planes, then the sentinel plane.
    CAlignedVector<C3DMeshPlane> facePlanes;
    // 19: per face, its material slot (collision arrays).
    CAlignedVector<u16> faceSlots;
    // 20: three position indices per face, then kMeshIndexSentinel.
    CAlignedVector<u16> indices;
    // 21: per corner, the output vertex whose lit colours it takes.
    CAlignedVector<u16> colourIndices;
    // 22: per corner, the normal index of its output vertex, then the
    // sentinel.
    CAlignedVector<u16> cornerNormals;
    // 23: texture coordinates, per corner.
    CAlignedVector<C2DVector> texCoords;
    // 24: three inward planes per face (collision arrays), no sentinel.
    CAlignedVector<C3DMeshPlane> edgePlanes;
    // 25: per material slot, its number of output vertices.
    CAlignedVector<u16> materialOutputCounts;
    // 26, 27: per output vertex, its position index and its normal index.
    CAlignedVector<u16> outputPositions;
    CAlignedVector<u16> outputNormals;
    // 28
    CAlignedVector<C3DMeshNormal> normals;
    // 29: the frames that vertexFrames indexes (the standard allocator).
    std::vector<std::string> frameNames;
    // 30: the number of positions of each frame of a frame list, in list
    // order (the reduced transform's groups); not filled by the builder.
    CAlignedVector<u16> runLengths;
    // 31: positions four at a time.
    CAlignedVector<C3DMeshPositionQuad> positionQuads;
    // 32: face planes four at a time; a partial last group repeats its last
    // face; then one group whose first word is kMeshPlaneSentinel.
    CAlignedVector<C3DMeshPlaneQuad> planeQuads;
};

// Null when the scene-file mesh is one the builder and the pipeline can
// work on (counts within 16-bit indices and matching their arrays, every
// index inside what it indexes), else a few words naming the first fault.
// The builder itself refuses a subset of these faults (one trace line, a
// default record).
const char* CheckDbMesh(const CDbMesh& mesh);

// Runs target->BuildFromDbMesh(*source, mode).
void BuildCollisionMesh(const CDbMesh* source, C3DMesh* target, u32 mode);

// Runs mesh->BindToFrames(frames, *reference).
void BindMeshToFrames(C3DMesh* mesh, const C3DFrame* reference, std::span<const C3DNamedFrame> frames);
// Runs mesh->MoveMarkedVerticesToParent(*frame).
void MoveMarkedVerticesToParent(C3DMesh* mesh, const C3DFrame* frame);
