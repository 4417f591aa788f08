#include "assets3d/3DMesh.h"

#include "assets3d/DbScene.h"

#include <cmath>
#include <cstring>

namespace
{
// The single-precision epsilon: a face whose cross product is no longer than
// this (squared) is degenerate.
constexpr float kDegenerateSquaredLength = 1.1920929e-7f;

C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

C3DVector Normalized(const C3DVector& v)
{
    const float length = std::sqrt(v.SquaredLength());
    return C3DVector(v.x / length, v.y / length, v.z / length);
}

float SentinelFloat()
{
    float f;
    std::memcpy(&f, &kMeshPlaneSentinel, sizeof f);
    return f;
}

// A position index of the record's corners, bounded by the positions the
// record holds (a damaged source cannot reach past them).
const C3DVector& CornerPosition(const C3DMesh& mesh, std::size_t corner)
{
    static const C3DVector origin;
    if (corner >= mesh.indices.size())
        return origin;
    const u16 index = mesh.indices[corner];
    return index < mesh.vertexCount && index < mesh.positions.size() ? mesh.positions[index] : origin;
}
} // namespace

void C3DMesh::BuildFromDbMesh(const CDbMesh& source, u32 /*mode*/)
{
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

    positions.clear();
    positions.reserve(source.positions.size() + 1);
    positions.insert(positions.end(), source.positions.begin(), source.positions.end());
    positions.push_back(C3DVector(SentinelFloat(), 0.0f, 0.0f));

    indices.clear();
    indices.reserve(source.cornerVertices.size() + 1);
    indices.insert(indices.end(), source.cornerVertices.begin(), source.cornerVertices.end());
    indices.push_back(kMeshIndexSentinel);

    secondU32s.assign(source.secondU32s.begin(), source.secondU32s.end());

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
            C3DVector n = Cross(p1 - p0, p2 - p0);
            const float squared = n.SquaredLength();
            if (!(squared > kDegenerateSquaredLength))
                n = C3DVector(0.0f, 0.0f, 1.0f);
            n = Normalized(n);
            facePlanes.push_back({n.x, n.y, n.z, DotProduct(n, p0)});
        }
    }
    facePlanes.push_back({SentinelFloat(), 0.0f, 1.0f, 0.0f});

    materialSlotCount = u32(facesPerSlot.size());
}

void BuildCollisionMesh(const CDbMesh* source, C3DMesh* target, u32 mode)
{
    target->BuildFromDbMesh(*source, mode);
}
