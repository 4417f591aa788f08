/*
 * Splits mesh vertices so that corners with clearly different normals or materials stop sharing
 * one. SplitVertices sorts the corners by vertex, gathers each vertex's corners into normal groups
 * subdivided by material, then walks the materials in order to number output vertices and normals.
 * The groups live only for the call; the numbering pass writes the results from them.
 * FaceMaterialsFromCounts prepares the per-face material input when only counts per material are
 * known.
 */
#include "assets3d/VertexSplit.h"

#include <map>

namespace
{
struct CNormalGroup
{
    // 0xFFFF means not numbered yet. It cannot clash with a real index: 21845 faces give at most
    // 65535 groups, numbered 0 to 65534.
    u16 normalIndex = 0xFFFF;
    C3DVector normal;
    // Material index -> the corners of that material in this group, in
    // visiting order.
    std::map<i32, std::vector<u16>> corners;
};
} // namespace

bool SameNormalGroup(const C3DVector& a, const C3DVector& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    const double squared = dx * dx + dy * dy + dz * dz;
    // A difference of 0.03 on one axis gives 0.0009 and matches; 0.04 gives 0.0016 and does not.
    return !(squared > kSplitNormalThreshold); // not a number matches
}

void SplitVertices(u32 vertexCount, u32 faceCount, const u16* cornerVertices, const C3DVector* cornerNormals,
                   const i32* faceMaterials, u32 materialCount, CVertexSplit* out)
{
    out->cornerOutputVertices.clear();
    out->materialOutputCounts.clear();
    out->outputSourceVertices.clear();
    out->outputNormalIndices.clear();
    out->normals.clear();
    if (faceCount > kSplitMaxFaces || vertexCount > 0x10000)
        return;
    const u32 cornerCount = 3 * faceCount;

    // Corner lists by vertex, in corner order: a counting sort.
    std::vector<u32> first(std::size_t(vertexCount) + 1, 0);
    // Counting one slot up makes first[v] and first[v + 1] the bounds of v's corners after the
    // running sum. Corner vertices {2, 0, 2} over three vertices count to {0, 1, 0, 2}, then sum
    // to {0, 1, 1, 3}.
    for (u32 c = 0; c < cornerCount; ++c)
        ++first[std::size_t(cornerVertices[c]) + 1];
    for (u32 v = 0; v < vertexCount; ++v)
        first[v + 1] += first[v];
    std::vector<u16> byVertex(cornerCount);
    {
        std::vector<u32> next(first.begin(), first.end() - 1);
        for (u32 c = 0; c < cornerCount; ++c)
            byVertex[next[cornerVertices[c]]++] = u16(c);
    }

    std::vector<std::vector<CNormalGroup>> groups(vertexCount);
    for (u32 v = 0; v < vertexCount; ++v)
    {
        for (u32 i = first[v]; i < first[v + 1]; ++i)
        {
            const u16 c = byVertex[i];
            const C3DVector& n = cornerNormals[c];
            CNormalGroup* group = nullptr;
            for (CNormalGroup& g : groups[v])
                if (SameNormalGroup(n, g.normal))
                {
                    group = &g;
                    break;
                }
            if (!group)
            {
                // Growing the vector may move its groups, so the pointer is taken afterwards and
                // not kept for the next corner.
                groups[v].emplace_back();
                group = &groups[v].back();
                group->normal = n;
            }
            // A material outside the range is stored too, but the numbering never looks it up, so
            // its corners keep output 0.
            group->corners[faceMaterials[c / 3]].push_back(c);
        }
    }

    out->cornerOutputVertices.assign(cornerCount, 0);
    u16 nextOutput = 0;
    u16 nextNormal = 0;
    for (u32 m = 0; m < materialCount; ++m)
    {
        u16 count = 0;
        for (u32 v = 0; v < vertexCount; ++v)
            for (CNormalGroup& g : groups[v])
            {
                const auto entry = g.corners.find(i32(m));
                if (entry == g.corners.end())
                    continue;
                ++count;
                if (g.normalIndex == 0xFFFF)
                {
                    g.normalIndex = nextNormal++;
                    out->normals.push_back(g.normal);
                }
                out->outputSourceVertices.push_back(u16(v));
                out->outputNormalIndices.push_back(g.normalIndex);
                for (u16 c : entry->second)
                    out->cornerOutputVertices[c] = nextOutput;
                ++nextOutput;
            }
        out->materialOutputCounts.push_back(count);
    }
}

std::vector<i32> FaceMaterialsFromCounts(const std::vector<u16>& counts, u32 faceCount)
{
    std::vector<i32> materials(faceCount, -1);
    u32 face = 0;
    // Counts that exceed the faces are cut short: {2, 3} over 4 faces gives 0, 0, 1, 1.
    for (std::size_t m = 0; m < counts.size() && face < faceCount; ++m)
        for (u32 i = 0; i < counts[m] && face < faceCount; ++i)
            materials[face++] = i32(m);
    return materials;
}
