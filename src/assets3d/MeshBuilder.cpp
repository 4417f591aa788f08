// The runtime mesh builder: one scene-file mesh into a C3DMesh, with the
// arrays its build mode asks for, the vertex split by normal and material,
// the box frame and the four-wide blocks.
#include "assets3d/3DMesh.h"

#include "assets3d/DbScene.h"
#include "assets3d/VertexSplit.h"
#include "platform/Trace.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <ostream>

namespace
{
// The single-precision epsilon. A face whose cross product squared is
// above it keeps that product's direction, as it always has (stored scenes
// are drawn and collided as before). Under it, an absolute bound says
// nothing of a small face: every face of edges under about 0.0186 (a 110 x
// 110 grid over two units) took (0, 0, 1) and was culled from its front. So
// such a face is degenerate only when its cross product is also no longer
// than a few epsilons of the product of its two edges' lengths (the sine of
// its first corner's angle within rounding of 0).
constexpr float kDegenerateSquaredLength = 1.1920929e-7f;
constexpr double kEpsilon = 1.1920929e-7;
constexpr double kDegenerateSine = 4.0 * kEpsilon;
constexpr u32 kRedMark = 0x00FF0000;

C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Unguarded: a zero vector gives components that are not numbers.
C3DVector Normalized(const C3DVector& v)
{
    const float length = std::sqrt(v.SquaredLength());
    return C3DVector(v.x / length, v.y / length, v.z / length);
}

// The unit normal of the face with edges e1 and e2 from its first corner:
// e1 x e2 normalised, or (0, 0, 1) when the corners are collinear (to
// rounding) or a corner is not a number. The small face's squared lengths
// are taken in double precision, where they do not underflow.
C3DVector FaceNormal(const C3DVector& e1, const C3DVector& e2)
{
    const C3DVector n = Cross(e1, e2);
    if (n.SquaredLength() > kDegenerateSquaredLength)
        return Normalized(n);
    const auto squared = [](const C3DVector& v) {
        return double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
    };
    const double nn = squared(n);
    if (!(nn > kDegenerateSine * kDegenerateSine * squared(e1) * squared(e2)))
        return C3DVector(0.0f, 0.0f, 1.0f);
    if (n.SquaredLength() >= FLT_MIN)
        return Normalized(n);
    const double length = std::sqrt(nn);
    return C3DVector(float(n.x / length), float(n.y / length), float(n.z / length));
}

float SentinelFloat()
{
    float f;
    std::memcpy(&f, &kMeshPlaneSentinel, sizeof f);
    return f;
}

template <class Vector, class Source>
void CopyInto(Vector& to, const Source& from)
{
    to.clear();
    to.reserve(from.size());
    to.insert(to.end(), from.begin(), from.end());
}

// The position of a record corner; the origin for a corner or an index the
// record does not hold (a scene that fails its consistency check never gets
// here, so this only keeps a direct caller inside the arrays).
const C3DVector& CornerPosition(const C3DMesh& mesh, std::size_t corner)
{
    static const C3DVector origin;
    if (corner >= mesh.indices.size())
        return origin;
    const u16 index = mesh.indices[corner];
    return index < mesh.vertexCount && index < mesh.positions.size() ? mesh.positions[index] : origin;
}

// The material of each face: the per-face bytes (a byte past the material
// count numbers the face nowhere), else the faces grouped by the material
// face counts, -1 for a face beyond them.
std::vector<i32> FaceMaterials(const CDbMesh& source, u32 faceCount)
{
    if (source.faceMaterials.empty())
        return FaceMaterialsFromCounts(source.materialFaceCounts, faceCount);
    return std::vector<i32>(source.faceMaterials.begin(), source.faceMaterials.begin() + faceCount);
}

// The record's split arrays from a split held under the source's names (a
// stored one, or one just computed).
template <class Split>
void TakeSplit(const Split& split, C3DMesh& mesh)
{
    CopyInto(mesh.colourIndices, split.cornerOutputVertices);
    CopyInto(mesh.materialOutputCounts, split.materialOutputCounts);
    CopyInto(mesh.outputPositions, split.outputSourceVertices);
    CopyInto(mesh.outputNormals, split.outputNormalIndices);
    mesh.normals.clear();
    mesh.normals.reserve(split.normals.size());
    for (const C3DVector& n : split.normals)
        mesh.normals.push_back({n, 0.0f});
    mesh.outputVertexCount = u32(mesh.outputPositions.size());
}

void CopyStoredSplit(const CDbMesh& source, C3DMesh& mesh)
{
    TakeSplit(source, mesh);
    // Reported, not mended here: the index stays (the normals step gives
    // its output vertex (0, 0, 1)).
    for (u16 index : mesh.outputNormals)
        if (index >= mesh.normals.size())
            DebugOut << "Error" << std::endl;
}

void ComputeSplit(const CDbMesh& source, C3DMesh& mesh)
{
    const std::vector<i32> faceMaterials = FaceMaterials(source, mesh.faceCount);
    CVertexSplit split;
    SplitVertices(mesh.vertexCount, mesh.faceCount, source.cornerVertices.data(), source.cornerNormals.data(),
                  faceMaterials.data(), u32(mesh.facesPerSlot.size()), &split);
    TakeSplit(split, mesh);
}

// Null when the builder can read every array of the source within its
// bounds, else a few words naming the first fault.
const char* MeshSourceFault(const CDbMesh& m)
{
    const auto sized = [](std::size_t size, std::size_t wanted) { return size == 0 || size == wanted; };
    if (m.vertexCount > 0xFFFF || m.faceCount > 0xFFFF)
        return "trop de sommets ou de faces";
    if (m.positions.size() != m.vertexCount)
        return "positions";
    if (m.cornerCount != 3 * m.faceCount || m.cornerVertices.size() != m.cornerCount)
        return "coins";
    for (u16 v : m.cornerVertices)
        if (v >= m.vertexCount)
            return "sommet de coin";
    if (!sized(m.cornerColours.size(), m.cornerCount) || !sized(m.cornerNormals.size(), m.cornerCount) ||
        !sized(m.texCoords1.size(), m.cornerCount))
        return "tableau par coin";
    if (!sized(m.faceMaterials.size(), m.faceCount) || !sized(m.facePlanes.size(), m.faceCount))
        return "tableau par face";
    if (!m.vertexBytes.empty() && m.vertexBytes.size() < m.vertexCount)
        return "tableau par sommet";
    u32 faces = 0;
    for (u16 n : m.materialFaceCounts)
        faces += n;
    if (faces > m.faceCount)
        return "faces par materiau";
    if (!m.cornerOutputVertices.empty() && !m.normals.empty())
    {
        const std::size_t outputs = m.outputSourceVertices.size();
        if (m.cornerOutputVertices.size() != m.cornerCount || m.outputNormalIndices.size() != outputs)
            return "sommets de sortie";
        for (u16 o : m.cornerOutputVertices)
            if (o >= outputs)
                return "sommet de sortie de coin";
        for (u16 v : m.outputSourceVertices)
            if (v >= m.vertexCount)
                return "sommet source";
        std::size_t counted = 0;
        for (u16 n : m.materialOutputCounts)
            counted += n;
        if (counted > outputs)
            return "sommets par materiau";
    }
    return nullptr;
}

void BuildSplit(const CDbMesh& source, C3DMesh& mesh)
{
    if (!source.cornerOutputVertices.empty() && !source.normals.empty())
        CopyStoredSplit(source, mesh);
    else if (!source.cornerNormals.empty())
        ComputeSplit(source, mesh);
}
} // namespace

void C3DMesh::BuildFromDbMesh(const CDbMesh& source, u32 mode)
{
    // A source the steps below cannot read within its arrays leaves the
    // record default: drawn as nothing, colliding with nothing.
    if (const char* fault = MeshSourceFault(source))
    {
        DebugTrace("Erreur( C3DMesh \\ BuildFromDbMesh ) : maillage %s incoherent (%s) !", source.name.c_str(),
                   fault);
        *this = C3DMesh();
        return;
    }

    // 1. The fixed part.
    name = source.name;
    header.centre = source.box.centre;
    header.radius = source.box.radius;
    for (int i = 0; i < 3; ++i)
    {
        header.axes[i] = source.box.axis[i];
        header.extents[i] = source.box.halfExtent[i];
    }
    flags = 0;
    clearedWord = 0;
    vertexCount = source.vertexCount;
    faceCount = source.faceCount;
    cornerCount = source.cornerCount;
    outputVertexCount = 0;
    normalCount = 0;
    materialSlotCount = 0;

    // 2 to 4. Positions and corner indices with their end marks, the plain
    // u32 array.
    positions.clear();
    positions.reserve(source.positions.size() + 1);
    positions.insert(positions.end(), source.positions.begin(), source.positions.end());
    positions.push_back(C3DVector(SentinelFloat(), 0.0f, 0.0f));
    indices.clear();
    indices.reserve(source.cornerVertices.size() + 1);
    indices.insert(indices.end(), source.cornerVertices.begin(), source.cornerVertices.end());
    indices.push_back(kMeshIndexSentinel);
    secondU32s.assign(source.secondU32s.begin(), source.secondU32s.end());

    // 5. Face planes: the source's, else n = (p1 - p0) x (p2 - p0)
    // normalised, (0, 0, 1) when degenerate (FaceNormal), d = n . p0.
    facePlanes.clear();
    if (!source.facePlanes.empty())
    {
        facePlanes.reserve(source.facePlanes.size() + 1);
        for (const CDbPlane& p : source.facePlanes)
            facePlanes.push_back({p.normal.x, p.normal.y, p.normal.z, p.d});
    }
    else
    {
        facePlanes.reserve(std::size_t(faceCount) + 1);
        for (u32 f = 0; f < faceCount; ++f)
        {
            const C3DVector& p0 = CornerPosition(*this, 3 * std::size_t(f));
            const C3DVector& p1 = CornerPosition(*this, 3 * std::size_t(f) + 1);
            const C3DVector& p2 = CornerPosition(*this, 3 * std::size_t(f) + 2);
            const C3DVector n = FaceNormal(p1 - p0, p2 - p0);
            facePlanes.push_back({n.x, n.y, n.z, DotProduct(n, p0)});
        }
    }
    facePlanes.push_back({SentinelFloat(), 0.0f, 1.0f, 0.0f});

    // 6. Vertex marks: the vertices of corners coloured exactly 0x00FF0000.
    if ((mode & kMeshBuildVertexMarks) && !source.cornerColours.empty())
    {
        vertexFlags.assign(vertexCount, 0);
        for (u32 c = 0; c < cornerCount && c < source.cornerColours.size() && c < source.cornerVertices.size(); ++c)
            if (source.cornerColours[c].value == kRedMark && indices[c] < vertexFlags.size())
                vertexFlags[indices[c]] = 1;
    }

    // 7. Collision arrays.
    if (mode & kMeshBuildCollision)
    {
        flags |= kMeshCollision;
        faceSlots.clear();
        if (!source.faceMaterials.empty())
            faceSlots.insert(faceSlots.end(), source.faceMaterials.begin(), source.faceMaterials.end());
        else
            for (std::size_t m = 0; m < source.materialFaceCounts.size(); ++m)
                faceSlots.insert(faceSlots.end(), source.materialFaceCounts[m], u16(m));
        edgePlanes.clear();
        if (!source.edgePlanes.empty())
        {
            edgePlanes.reserve(source.edgePlanes.size());
            for (const CDbPlane& p : source.edgePlanes)
                edgePlanes.push_back({p.normal.x, p.normal.y, p.normal.z, p.d});
        }
        else
        {
            edgePlanes.reserve(cornerCount);
            for (u32 f = 0; f < faceCount; ++f)
            {
                const C3DMeshPlane& face = facePlanes[f];
                const C3DVector n(face.nx, face.ny, face.nz);
                const C3DVector p[3] = {CornerPosition(*this, 3 * std::size_t(f)),
                                        CornerPosition(*this, 3 * std::size_t(f) + 1),
                                        CornerPosition(*this, 3 * std::size_t(f) + 2)};
                for (int e = 0; e < 3; ++e)
                {
                    const C3DVector& a = p[e];
                    const C3DVector& b = p[(e + 1) % 3];
                    const C3DVector m = Normalized(Cross(n, b - a));
                    edgePlanes.push_back({m.x, m.y, m.z, DotProduct(m, a)});
                }
            }
        }
    }

    // 8. Drawing arrays.
    if (mode & kMeshBuildDrawing)
    {
        flags |= kMeshDrawing;
        CopyInto(texCoords, source.texCoords1);
        if (!texCoords.empty())
            flags |= kMeshOwnTexCoords;
        CopyInto(frameNames, source.nameList);
        CopyInto(vertexFrames, source.vertexBytes);
        facesPerSlot.clear();
        if (!source.materialFaceCounts.empty())
            CopyInto(facesPerSlot, source.materialFaceCounts);
        else
            for (std::size_t m = 0; m < source.materialNames.size(); ++m)
            {
                u16 count = 0;
                for (u8 material : source.faceMaterials)
                    if (material == m)
                        ++count;
                facesPerSlot.push_back(count);
            }
        BuildSplit(source, *this);
        if (outputVertexCount > 0)
        {
            flags |= kMeshOwnerLit;
            cornerNormals.clear();
            cornerNormals.reserve(std::size_t(cornerCount) + 1);
            for (u32 c = 0; c < cornerCount; ++c)
            {
                const u16 output = c < colourIndices.size() ? colourIndices[c] : 0;
                cornerNormals.push_back(output < outputNormals.size() ? outputNormals[output] : 0);
            }
            cornerNormals.push_back(kMeshIndexSentinel);
            // One normal slot per output vertex; an index past the normals
            // (a stored split's, already reported) takes (0, 0, 1).
            CAlignedVector<C3DMeshNormal> perOutput;
            perOutput.reserve(outputVertexCount);
            for (u32 i = 0; i < outputVertexCount; ++i)
            {
                const u16 index = outputNormals[i];
                perOutput.push_back(index < normals.size() ? normals[index] : C3DMeshNormal{C3DVector(0.0f, 0.0f, 1.0f), 0.0f});
            }
            normals.swap(perOutput);
            normalCount = u32(normals.size());
        }
    }

    // 9, 10.
    materialSlotCount = u32(facesPerSlot.size());
    ComputeBoxFrame();
    BuildPositionBlocks();
    BuildPlaneBlocks();
}

void C3DMesh::ComputeBoxFrame()
{
    const C3DVector scaled[3] = {header.axes[0] * header.extents[0], header.axes[1] * header.extents[1],
                                 header.axes[2] * header.extents[2]};
    const float centre[3] = {header.centre.x, header.centre.y, header.centre.z};
    for (int row = 0; row < 3; ++row)
    {
        boxColumns[row][0] = centre[row];
        for (int axis = 0; axis < 3; ++axis)
        {
            const C3DVector& a = scaled[axis];
            boxColumns[row][axis + 1] = row == 0 ? a.x : row == 1 ? a.y : a.z;
        }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        boxRows[axis][0] = scaled[axis].x;
        boxRows[axis][1] = scaled[axis].y;
        boxRows[axis][2] = scaled[axis].z;
    }
    boxRows[3][0] = header.centre.x;
    boxRows[3][1] = header.centre.y;
    boxRows[3][2] = header.centre.z;
}

void C3DMesh::BuildPositionBlocks()
{
    // Only the positions the record holds (never the end-mark entry).
    const std::size_t held = positions.empty() ? 0 : positions.size() - 1;
    const std::size_t count = std::min<std::size_t>(vertexCount, held);
    std::size_t blocks = (count + 3) / 4;
    const bool filler = blocks % 2 == 1;
    positionQuads.assign(blocks + (filler ? 1 : 0) + 1, C3DMeshPositionQuad{});
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t lane = 0; lane < 4; ++lane)
        {
            const C3DVector& p = positions[std::min(4 * b + lane, count - 1)];
            positionQuads[b].x[lane] = p.x;
            positionQuads[b].y[lane] = p.y;
            positionQuads[b].z[lane] = p.z;
        }
    if (filler)
    {
        for (std::size_t lane = 0; lane < 4; ++lane)
        {
            positionQuads[blocks].x[lane] = positions[0].x;
            positionQuads[blocks].y[lane] = positions[0].y;
            positionQuads[blocks].z[lane] = positions[0].z;
        }
        ++blocks;
    }
    positionQuads[blocks].x[0] = SentinelFloat();
}

void C3DMesh::BuildPlaneBlocks()
{
    const std::size_t held = facePlanes.empty() ? 0 : facePlanes.size() - 1;
    const std::size_t count = std::min<std::size_t>(faceCount, held);
    const std::size_t blocks = (count + 3) / 4;
    planeQuads.assign(blocks + 1, C3DMeshPlaneQuad{});
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t lane = 0; lane < 4; ++lane)
        {
            const std::size_t face = 4 * b + lane;
            const C3DMeshPlane& p = facePlanes[std::min(face, count - 1)];
            planeQuads[b].nx[lane] = p.nx;
            planeQuads[b].ny[lane] = p.ny;
            planeQuads[b].nz[lane] = p.nz;
            // A spare lane: no finite point lies in front of it.
            planeQuads[b].d[lane] = face < count ? p.d : FLT_MAX;
        }
    planeQuads[blocks].nx[0] = SentinelFloat();
}

void BuildCollisionMesh(const CDbMesh* source, C3DMesh* target, u32 mode)
{
    target->BuildFromDbMesh(*source, mode);
}

const char* CheckDbMesh(const CDbMesh& m)
{
    if (const char* fault = MeshSourceFault(m))
        return fault;
    // What the scene set-up needs beyond the builder: every per-face and
    // per-vertex array whole, every vertex frame named.
    const auto sized = [](std::size_t size, std::size_t wanted) { return size == 0 || size == wanted; };
    if (!sized(m.edgePlanes.size(), m.cornerCount))
        return "tableau par face";
    if (!sized(m.vertexBytes.size(), m.vertexCount))
        return "tableau par sommet";
    for (u8 frame : m.vertexBytes)
        if (frame >= m.nameList.size())
            return "repere de sommet";
    // Without a stored split the drawing build numbers one, in 16 bits.
    const bool storedSplit = !m.cornerOutputVertices.empty() && !m.normals.empty();
    if (!storedSplit && !m.cornerNormals.empty() && m.faceCount > kSplitMaxFaces)
        return "trop de faces sans sommets de sortie";
    return nullptr;
}
