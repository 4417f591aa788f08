// Re-expressing a built mesh's positions between frames: binding each vertex
// to a frame of a named list, and moving the marked vertices into a frame's
// parent.
#include "assets3d/3DMesh.h"

#include "graphics/Frame.h"
#include "graphics/Quaternion.h"
#include "platform/Trace.h"

#include <algorithm>

namespace
{
// A frame index is one byte.
constexpr std::size_t kMaxBoundFrames = 256;

// p, given in from's space, in to's space; both world transforms current.
C3DVector ChangeFrame(const C3DVector& p, const C3DFrame& from, const C3DFrame& to)
{
    // Scale, rotation and translation take p to world space, then the target's three are undone in
    // reverse order. Without rotation, from a source at x = 10 with scale 2 to a target at x = 2
    // with scale 4, x = 1 becomes 2, 12, 10 and last 2.5. The target's scale must not be zero.
    const C3DVector scaled = p * from.worldScale;
    C3DVector world;
    QuaternionRotate(&world, &from.worldRotation, &scaled);
    world = world + from.worldPosition;
    const C3DVector offset = world - to.worldPosition;
    C3DVector local;
    QuaternionInverseRotate(&local, &to.worldRotation, &offset);
    return local * (1.0f / to.worldScale);
}

void UpdateWorld(const C3DFrame& frame)
{
    if (!frame.worldValid)
        frame.UpdateWorldTransform();
}
} // namespace

// Each refusal comes before the first write, so a refused mesh keeps its arrays as they were. A
// completed bind empties frameNames, which makes a further call return at the first test instead
// of transforming the positions twice.
void C3DMesh::BindToFrames(std::span<const C3DNamedFrame> frames, const C3DFrame& reference)
{
    if (frames.empty() || vertexFrames.empty() || frameNames.empty())
        return;
    if (frames.size() > kMaxBoundFrames)
    {
        DebugTrace("Erreur( C3DMesh \\ BindToFrames ) : maillage %s : %zu reperes, 256 au plus !", name.c_str(),
                   frames.size());
        return;
    }
    const std::size_t count = vertexCount;
    if (vertexFrames.size() < count || positions.size() < count)
    {
        DebugTrace("Erreur( C3DMesh \\ BindToFrames ) : maillage %s : %zu reperes de sommet pour %zu sommets !",
                   name.c_str(), vertexFrames.size(), count);
        return;
    }
    for (const C3DNamedFrame& element : frames)
        if (!element.frame)
        {
            DebugTrace("Erreur( C3DMesh \\ BindToFrames ) : maillage %s : repere nul !", name.c_str());
            return;
        }

    // Frame name -> list index of its first namesake, 0 without one.
    std::vector<u8> table(frameNames.size(), 0);
    for (std::size_t i = 0; i < frameNames.size(); ++i)
        for (std::size_t e = 0; e < frames.size(); ++e)
            if (frames[e].name == frameNames[i])
            {
                // The cast loses nothing: the list has at most 256 elements, so the last index is
                // 255.
                table[i] = u8(e);
                break;
            }

    // ChangeFrame reads the world transforms as they stand, so all of them are refreshed before
    // the loop.
    UpdateWorld(reference);
    for (const C3DNamedFrame& element : frames)
        UpdateWorld(*element.frame);
    for (std::size_t v = 0; v < count; ++v)
    {
        // A vertex frame past the names binds to element 0.
        const u8 frame = vertexFrames[v] < table.size() ? table[vertexFrames[v]] : u8(0);
        // From here the byte is an index into frames, no longer into frameNames; the regrouping
        // below compares it with k.
        vertexFrames[v] = frame;
        positions[v] = ChangeFrame(positions[v], reference, *frames[frame].frame);
    }

    // Regrouped by frame in list order, each frame's vertices in their old
    // order.
    CAlignedVector<C3DVector> regrouped;
    // With vertexFrames {1, 0, 1} and two frames, vertex 1 comes first, then 0 and 2: newIndex is
    // {1, 0, 2} and the runs are 1 and 2.
    regrouped.reserve(count);
    std::vector<u16> newIndex(count, 0);
    CAlignedVector<u8> newFrames(count, 0);
    for (std::size_t k = 0; k < frames.size(); ++k)
    {
        u16 run = 0;
        for (std::size_t v = 0; v < count; ++v)
            if (vertexFrames[v] == k)
            {
                newIndex[v] = u16(regrouped.size());
                newFrames[regrouped.size()] = u8(k);
                regrouped.push_back(positions[v]);
                ++run;
            }
        runLengths.push_back(run);
    }
    positions.swap(regrouped);
    for (std::size_t c = 0; c < cornerCount && c < indices.size(); ++c)
        if (indices[c] < count)
            indices[c] = newIndex[indices[c]];
    // Output vertices name their position by index, so they follow the renumbering; their own
    // order stays.
    for (u16& source : outputPositions)
        if (source < count)
            source = newIndex[source];
    vertexFrames.swap(newFrames);
    frameNames.clear();
}

// Runs once per built mesh: a second pass would transform positions already in the parent's space,
// so the moved flag blocks it. Both flags are set even when no vertex turns out to be marked.
void C3DMesh::MoveMarkedVerticesToParent(const C3DFrame& frame)
{
    if (vertexFlags.empty() || (flags & kMeshMovedToParent) || !frame.parent)
        return;
    const C3DFrame& parent = *frame.parent;
    UpdateWorld(frame);
    UpdateWorld(parent);
    const std::size_t count = std::min<std::size_t>({vertexCount, vertexFlags.size(), positions.size()});
    for (std::size_t v = 0; v < count; ++v)
        if (vertexFlags[v] & 0x1)
            positions[v] = ChangeFrame(positions[v], frame, parent);
    flags |= kMeshMovedToParent | kMeshFollowsParent;
}

void BindMeshToFrames(C3DMesh* mesh, const C3DFrame* reference, std::span<const C3DNamedFrame> frames)
{
    mesh->BindToFrames(frames, *reference);
}

void MoveMarkedVerticesToParent(C3DMesh* mesh, const C3DFrame* frame)
{
    mesh->MoveMarkedVerticesToParent(*frame);
}
