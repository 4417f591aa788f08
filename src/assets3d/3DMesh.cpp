/*
 * Copies mesh records. The copy constructor takes the plain fields in its initialiser list and
 * then gives each array an allocation of its own through CopyExact; assignment builds on that
 * constructor and the defaulted move. A field added to C3DMesh must be added to the constructor
 * too, or copies lose it without a word.
 */
#include "assets3d/3DMesh.h"

#include <utility>

namespace
{
// A copy whose capacity is exactly its size; an empty source stays without
// an allocation. Keeps the array's allocator kind.
template <class Vector>
void CopyExact(Vector& to, const Vector& from)
{
    // The copy is built aside and swapped in, so the target takes over the reserved block and its
    // old contents go with the local.
    Vector copy;
    copy.reserve(from.size());
    copy.insert(copy.end(), from.begin(), from.end());
    to.swap(copy);
}
} // namespace

C3DMesh::C3DMesh(const C3DMesh& source)
    : name(source.name), header(source.header), flags(source.flags), clearedWord(source.clearedWord),
      vertexCount(source.vertexCount), faceCount(source.faceCount), cornerCount(source.cornerCount),
      outputVertexCount(source.outputVertexCount), normalCount(source.normalCount),
      materialSlotCount(source.materialSlotCount)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            boxColumns[row][column] = source.boxColumns[row][column];
            boxRows[row][column] = source.boxRows[row][column];
        }
    CopyExact(positions, source.positions);
    CopyExact(vertexFlags, source.vertexFlags);
    CopyExact(vertexFrames, source.vertexFrames);
    CopyExact(facesPerSlot, source.facesPerSlot);
    CopyExact(secondU32s, source.secondU32s);
    CopyExact(facePlanes, source.facePlanes);
    CopyExact(faceSlots, source.faceSlots);
    CopyExact(indices, source.indices);
    CopyExact(colourIndices, source.colourIndices);
    CopyExact(cornerNormals, source.cornerNormals);
    CopyExact(texCoords, source.texCoords);
    CopyExact(edgePlanes, source.edgePlanes);
    CopyExact(materialOutputCounts, source.materialOutputCounts);
    CopyExact(outputPositions, source.outputPositions);
    CopyExact(outputNormals, source.outputNormals);
    CopyExact(normals, source.normals);
    CopyExact(frameNames, source.frameNames);
    CopyExact(runLengths, source.runLengths);
    CopyExact(positionQuads, source.positionQuads);
    CopyExact(planeQuads, source.planeQuads);
}

C3DMesh& C3DMesh::operator=(const C3DMesh& source)
{
    if (this != &source)
    {
        // The copy is complete before this object changes, so a failed allocation leaves the old
        // mesh whole; the move then replaces the contents.
        C3DMesh copy(source);
        *this = std::move(copy);
    }
    return *this;
}
