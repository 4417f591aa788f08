/*
 * Rewrites the mesh and animation records of a scene in place, deriving the data that the newest
 * form stores from what older records hold. A mesh is checked first, then its faces are sorted and
 * counted by material, its vertices split by normal and material, and the used vertices
 * renumbered, each step relying on the arrays the one before left consistent. Animations get
 * tangents computed from their TCB keys and may then be reduced to plain keys. The emptying of
 * source arrays and TCB tracks comes last, because the earlier steps read them.
 */
#include "assets3d/DbUpgrade.h"

#include "assets3d/DbFile.h"
#include "assets3d/VertexSplit.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// With at most 65535 vertices the highest index is 65534, which leaves 0xFFFF free as the "unused"
// mark in DropUnusedVertices.
constexpr u32 kMaxVertices = 65535;
constexpr u32 kMaxFaces = 21845; // 65535 corners

// Why the mesh cannot be upgraded, or null.
const char* MeshFault(const CDbMesh& m)
{
    if (m.vertexCount > kMaxVertices)
        return "more than 65535 vertices";
    if (m.faceCount > kMaxFaces)
        return "more than 21845 faces";
    // The face limit has been tested by now, so the product cannot wrap around in 32 bits and let
    // a huge face count through.
    if (m.cornerCount != 3 * m.faceCount)
        return "corner count is not three per face";
    if (m.positions.size() != m.vertexCount)
        return "positions disagree with the vertex count";
    if (m.cornerVertices.size() != m.cornerCount)
        return "corner vertices disagree with the corner count";
    if (!m.cornerNormals.empty() && m.cornerNormals.size() != m.cornerCount)
        return "corner normals disagree with the corner count";
    if (!m.faceMaterials.empty() && m.faceMaterials.size() != m.faceCount)
        return "face materials disagree with the face count";
    // A longer array is accepted: DropUnusedVertices copies entries below the vertex count only,
    // so the surplus disappears there.
    if (!m.vertexBytes.empty() && m.vertexBytes.size() < m.vertexCount)
        return "vertex bytes shorter than the vertices";
    // The later steps index per-vertex arrays with these values unchecked, so this loop and the
    // next are what keep them in bounds.
    for (u16 v : m.cornerVertices)
        if (v >= m.vertexCount)
            return "a corner names a vertex past the last";
    for (u16 v : m.outputSourceVertices)
        if (v >= m.vertexCount)
            return "an output vertex names a vertex past the last";
    return nullptr;
}

// An empty list counts as sorted, so ReorderFacesByMaterial, which reads one material per face, is
// not reached without face materials.
bool GroupedByMaterial(const std::vector<u8>& faceMaterials)
{
    return std::is_sorted(faceMaterials.begin(), faceMaterials.end());
}

template <class T> bool PerCorner(const std::vector<T>& a, u32 cornerCount)
{
    return a.empty() || a.size() == cornerCount;
}

// `order` holds old face numbers in their new sequence, and a non-empty array must hold perFace
// entries for each of them. With order {2, 0, 1} and perFace 3, the new face 0 takes the old
// entries 6, 7 and 8. Corners keep their order within a face, so its winding is unchanged.
template <class T> void ReorderPerFace(std::vector<T>& a, const std::vector<u32>& order, u32 perFace)
{
    if (a.empty())
        return;
    std::vector<T> moved;
    moved.reserve(a.size());
    for (u32 f : order)
        for (u32 k = 0; k < perFace; ++k)
            moved.push_back(a[std::size_t(f) * perFace + k]);
    a.swap(moved);
}

// Sorts the faces stably by material, every per-face and per-corner array
// with them. False (nothing moved) when one of those arrays has the wrong
// length to move.
bool ReorderFacesByMaterial(CDbMesh& m)
{
    const u32 corners = m.cornerCount;
    // Every length is tested before anything moves, so a refusal leaves the arrays still matching
    // each other. Face materials, corner vertices and corner normals are missing here because
    // MeshFault has tested them. Edge planes come three per face and so share the corner test.
    if (!PerCorner(m.cornerColours, corners) || !PerCorner(m.texCoords1, corners) ||
        !PerCorner(m.texCoords2, corners) || !PerCorner(m.texCoords3, corners) ||
        !PerCorner(m.cornerOutputVertices, corners) || !PerCorner(m.edgePlanes, corners) ||
        !(m.facePlanes.empty() || m.facePlanes.size() == m.faceCount))
        return false;
    std::vector<u32> order(m.faceCount);
    std::iota(order.begin(), order.end(), 0u);
    // The comparison looks materials up by old face number, so the order must be complete before
    // the face materials themselves move. Materials {1, 0, 1, 0} give the order {1, 3, 0, 2}.
    std::stable_sort(order.begin(), order.end(),
                     [&](u32 a, u32 b) { return m.faceMaterials[a] < m.faceMaterials[b]; });
    ReorderPerFace(m.faceMaterials, order, 1);
    ReorderPerFace(m.facePlanes, order, 1);
    ReorderPerFace(m.cornerVertices, order, 3);
    ReorderPerFace(m.cornerColours, order, 3);
    ReorderPerFace(m.cornerNormals, order, 3);
    ReorderPerFace(m.texCoords1, order, 3);
    ReorderPerFace(m.texCoords2, order, 3);
    ReorderPerFace(m.texCoords3, order, 3);
    ReorderPerFace(m.cornerOutputVertices, order, 3);
    ReorderPerFace(m.edgePlanes, order, 3);
    return true;
}

// Appends to the counts, so the list must be empty on entry. No count can exceed the 21845 faces
// MeshFault allows, so each fits 16 bits.
void CountMaterialFaces(CDbMesh& m)
{
    for (std::size_t material = 0; material < m.materialNames.size(); ++material)
        m.materialFaceCounts.push_back(
            u16(std::count(m.faceMaterials.begin(), m.faceMaterials.end(), u8(material))));
}

// Needs corner normals for every corner, which the caller's test for a non-empty array and
// MeshFault's length test give together.
void SplitMeshVertices(CDbMesh& m)
{
    std::vector<i32> faceMaterials;
    if (m.faceMaterials.empty())
        faceMaterials = FaceMaterialsFromCounts(m.materialFaceCounts, m.faceCount);
    else
        faceMaterials.assign(m.faceMaterials.begin(), m.faceMaterials.end());
    CVertexSplit split;
    SplitVertices(m.vertexCount, m.faceCount, m.cornerVertices.data(), m.cornerNormals.data(),
                  faceMaterials.data(), u32(m.materialFaceCounts.size()), &split);
    m.cornerOutputVertices = std::move(split.cornerOutputVertices);
    m.materialOutputCounts.insert(m.materialOutputCounts.end(), split.materialOutputCounts.begin(),
                                  split.materialOutputCounts.end());
    m.outputSourceVertices.insert(m.outputSourceVertices.end(), split.outputSourceVertices.begin(),
                                  split.outputSourceVertices.end());
    m.outputNormalIndices.insert(m.outputNormalIndices.end(), split.outputNormalIndices.begin(),
                                 split.outputNormalIndices.end());
    m.normals.insert(m.normals.end(), split.normals.begin(), split.normals.end());
    // From here a normal is reached through an output vertex's index into the normals list, no
    // longer per corner.
    m.cornerNormals.clear();
}

// The table first marks used vertices with 0 and the rest with 0xFFFF, then each 0 is replaced by
// the vertex's new number. For five vertices and corners {4, 1, 2}, vertices 1, 2 and 4 become 0,
// 1 and 2, and the corners become {2, 0, 1}.
void DropUnusedVertices(CDbMesh& m)
{
    std::vector<u16> remap(m.vertexCount, 0xFFFF);
    for (u16 v : m.cornerVertices)
        remap[v] = 0;
    std::vector<C3DVector> positions;
    std::vector<u8> vertexBytes;
    u16 kept = 0;
    for (u32 v = 0; v < m.vertexCount; ++v)
    {
        // Entry v still holds its mark here, since the loop has overwritten only entries before v.
        // A new number 0 therefore cannot be mistaken for a mark.
        if (remap[v] != 0)
            continue;
        positions.push_back(m.positions[v]);
        if (!m.vertexBytes.empty())
            vertexBytes.push_back(m.vertexBytes[v]);
        remap[v] = kept++;
    }
    for (u16& v : m.cornerVertices)
        v = remap[v];
    // The split recorded old vertex numbers, so they must go through the same table as the
    // corners.
    for (u16& v : m.outputSourceVertices)
        v = remap[v];
    m.positions.swap(positions);
    m.vertexBytes.swap(vertexBytes);
    m.vertexCount = kept;
}

// Kochanek-Bartels spacing factors of key i of n, times from `time`.
template <class Key> void SpacingFactors(const std::vector<Key>& keys, std::size_t i, float* a, float* b)
{
    const std::size_t n = keys.size();
    if (i == 0)
    {
        *a = 2.0f;
        *b = 0.0f;
        return;
    }
    if (i == n - 1)
    {
        *a = 0.0f;
        *b = 2.0f;
        return;
    }
    // Half the time between the two neighbours, so the factors of an inner key add up to 2. Times
    // 0, 10 and 40 give h = 20, a = 0.5 and b = 1.5. The 64-bit subtraction keeps distant times
    // from overflowing.
    const float h = 0.5f * float(i64(keys[i + 1].time) - keys[i - 1].time);
    if (h == 0.0f)
    {
        // Neighbours at one time: no spacing to measure, the even factors.
        *a = 1.0f;
        *b = 1.0f;
        return;
    }
    *a = float(i64(keys[i].time) - keys[i - 1].time) / h;
    *b = float(i64(keys[i + 1].time) - keys[i].time) / h;
}

// The logarithm of the rotation leading from one key to the other. The conjugate stands in for the
// inverse, which holds for unit quaternions only.
CQuaternion LogOfStep(const CQuaternion& from, const CQuaternion& to)
{
    CQuaternion step = Conjugate(from) * to;
    CQuaternion log;
    QuaternionLog(&log, &step);
    return log;
}

void RotationTangents(std::vector<CDbTcbRotationKey>& keys)
{
    const std::size_t n = keys.size();
    if (n < 2)
        return;
    // Every key's tangents come from the values of its neighbours only.
    for (std::size_t i = 0; i < n; ++i)
    {
        CDbTcbRotationKey& key = keys[i];
        CQuaternion gMinus;
        CQuaternion gPlus;
        if (i > 0)
            gMinus = LogOfStep(key.value, keys[i - 1].value);
        if (i < n - 1)
            gPlus = LogOfStep(key.value, keys[i + 1].value);
        // An end key lacks one neighbour and uses the logarithm of its other side for both. At
        // least two keys exist here, so one side is always set.
        if (i == 0)
            gMinus = gPlus;
        if (i == n - 1)
            gPlus = gMinus;

        float a, b;
        SpacingFactors(keys, i, &a, &b);
        const float C = key.params.continuity;
        const float B = key.params.bias;
        const float T = key.params.tension;
        const float k = std::fabs(C);
        // Continuity blends the spacing factor towards 1: |C| = 0 keeps a, |C| = 1 gives exactly
        // 1, and a = 0.5 with |C| = 0.5 gives 0.75.
        const float fa = a + k - k * a;
        const float fb = b + k - k * b;
        float s1 = 0.5f * (1.0f + B) * (1.0f - C) * (1.0f - T) * fa;
        const float s2 = 0.5f * (1.0f + C) * (1.0f - B) * (1.0f - T) * fa;
        float d1 = 0.5f * (1.0f - C) * (1.0f - B) * (1.0f - T) * fb;
        const float d2 = 0.5f * (1.0f + C) * (1.0f + B) * (1.0f - T) * fb;
        // With all parameters 0 and even spacing, an inner key's four weights are 0.5 each, so
        // both logarithms below come to -(gMinus + gPlus) / 4. At a steady rotation the two steps
        // cancel and the tangents equal the key value.
        if (i != 0 && i != n - 1)
        {
            s1 = 1.0f - s1;
            d1 = 1.0f - d1;
        }
        const float gm[4] = {gMinus.x, gMinus.y, gMinus.z, gMinus.w};
        const float gp[4] = {gPlus.x, gPlus.y, gPlus.z, gPlus.w};
        float in[4], out[4];
        for (int j = 0; j < 4; ++j)
        {
            in[j] = -0.5f * (s1 * gm[j] + s2 * gp[j]);
            out[j] = -0.5f * (d2 * gm[j] + d1 * gp[j]);
        }
        const CQuaternion inLog(in[0], in[1], in[2], in[3]);
        const CQuaternion outLog(out[0], out[1], out[2], out[3]);
        CQuaternion inExp, outExp;
        QuaternionExp(&inExp, &inLog);
        QuaternionExp(&outExp, &outLog);
        // Multiplying on the right undoes LogOfStep, which put the key's conjugate on the left,
        // and so brings the result back from key-relative terms.
        key.inTangent = key.value * inExp;
        key.outTangent = key.value * outExp;
    }
}

void PositionTangents(std::vector<CDbTcbPositionKey>& keys)
{
    const std::size_t n = keys.size();
    if (n < 2)
        return;
    for (std::size_t i = 0; i < n; ++i)
    {
        CDbTcbPositionKey& key = keys[i];
        const float C = key.params.continuity;
        const float B = key.params.bias;
        const float T = key.params.tension;
        const float k1 = (1.0f + B) * (1.0f - C) * (1.0f - T);
        const float k2 = (1.0f + C) * (1.0f - B) * (1.0f - T);
        const float k3 = (1.0f + C) * (1.0f + B) * (1.0f - T);
        const float k4 = (1.0f - C) * (1.0f - B) * (1.0f - T);
        const float ends = 2.0f - std::fabs(C);
        // Only the out tangent is written for the first key and only the in tangent for the last;
        // the other one keeps its earlier value.
        if (i == 0)
        {
            key.outTangent = (keys[1].value - keys[0].value) * k4 * ends;
            continue;
        }
        if (i == n - 1)
        {
            key.inTangent = (keys[n - 1].value - keys[n - 2].value) * k1 * ends;
            continue;
        }
        float a, b;
        SpacingFactors(keys, i, &a, &b);
        const float k = std::fabs(C);
        const float fa = a + k - k * a;
        const float fb = b + k - k * b;
        const C3DVector dMinus = key.value - keys[i - 1].value;
        const C3DVector dPlus = keys[i + 1].value - key.value;
        // With all parameters 0 and times 0, 10 and 40, the in tangent is 0.25 (P2 - P0) and the
        // out tangent 0.75 (P2 - P0), in the 1 to 3 ratio of the intervals.
        key.inTangent = (dMinus * k1 + dPlus * k2) * (0.5f * fa);
        key.outTangent = (dMinus * k3 + dPlus * k4) * (0.5f * fb);
    }
}
} // namespace

bool UpgradeDbMesh(CDbMesh& mesh)
{
    if (const char* fault = MeshFault(mesh))
    {
        DebugTrace("Upgrade: mesh %s left as it was: %s\n", mesh.name.c_str(), fault);
        return false;
    }
    // Existing counts are kept. This matters on a second pass, when the face materials they were
    // made from have been released.
    if (mesh.materialFaceCounts.empty())
    {
        if (!GroupedByMaterial(mesh.faceMaterials) && !ReorderFacesByMaterial(mesh))
        {
            DebugTrace("Upgrade: mesh %s left as it was: %s\n", mesh.name.c_str(),
                       "corner arrays disagree with the corner count");
            return false;
        }
        CountMaterialFaces(mesh);
    }
    if (mesh.cornerOutputVertices.empty() && !mesh.cornerNormals.empty())
        SplitMeshVertices(mesh);
    DropUnusedVertices(mesh);
    return true;
}

// Call this after UpgradeDbMesh has succeeded, since the counting and the split read these arrays.
// Afterwards a face's material follows from the material face counts and the grouped face order.
void ReleaseDbMeshSourceArrays(CDbMesh& mesh)
{
    mesh.faceMaterials.clear();
    mesh.cornerNormals.clear();
    mesh.facePlanes.clear();
    mesh.edgePlanes.clear();
}

void ComputeDbAnimationTangents(CDbAnimation& animation)
{
    RotationTangents(animation.tcbRotations);
    PositionTangents(animation.tcbPositions);
}

void ConvertDbAnimationToPlainKeys(CDbAnimation& animation)
{
    // The test covers the animation as a whole: one non-empty TCB track is enough for all three
    // plain tracks to be replaced. It also makes a second call harmless, as the first empties the
    // TCB tracks.
    if (animation.tcbRotations.empty() && animation.tcbPositions.empty() && animation.tcbScales.empty())
        return; // already plain: rebuilding from nothing would lose its keys
    animation.rotations.clear();
    for (const CDbTcbRotationKey& k : animation.tcbRotations)
        animation.rotations.push_back(CDbRotationKey{k.time, k.value});
    animation.positions.clear();
    for (const CDbTcbPositionKey& k : animation.tcbPositions)
        animation.positions.push_back(CDbPositionKey{k.time, k.value});
    animation.scales.clear();
    for (const CDbTcbScaleKey& k : animation.tcbScales)
        animation.scales.push_back(CDbScaleKey{k.time, k.value});
    animation.tcbRotations.clear();
    animation.tcbPositions.clear();
    animation.tcbScales.clear();
}

void CDbScene::Upgrade(u32 flags)
{
    // A refused mesh keeps its source arrays, because they have not been turned into the newer
    // ones.
    for (auto& [name, mesh] : meshes)
        if (UpgradeDbMesh(mesh))
            ReleaseDbMeshSourceArrays(mesh);
    // Tangents must come before the conversion, which empties the tracks they are computed from.
    for (auto& [name, animation] : animations)
        ComputeDbAnimationTangents(animation);
    if (flags & kDbUpgradePlainKeys)
        for (auto& [name, animation] : animations)
            ConvertDbAnimationToPlainKeys(animation);
    version = kDbNewestVersion;
}
