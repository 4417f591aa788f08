/*
 * Builds, frees and refits binary trees of boxes over mesh faces or over an array of boxes. One
 * template, BuildNode, splits a list for both kinds; a small source struct supplies the centres,
 * the side boxes and the recursive call, which passes through the public node functions back into
 * BuildNode. The two entry functions drop the old tree, check the limits and start with the list
 * of all indices. Refitting walks an existing box tree from the leaves up and changes boxes only,
 * never the split.
 */
#include "assets3d/CollisionTree.h"

#include "assets3d/DbScene.h"
#include "platform/Trace.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace
{
// Not normalised: the products only need their signs.
const C3DVector kSplitDirections[9] = {
    {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, -1, 0}, {1, 0, 1}, {1, 0, -1}, {0, 1, 1}, {0, 1, -1},
};

// The face side of BuildNode: list entries are face numbers, and face f owns corners 3f to 3f + 2,
// so face 2 reads corners 6, 7 and 8.
struct CMeshSource
{
    const CDbMesh* mesh;

    // The corner sum, corner by corner, times 0.33333334.
    C3DVector Centre(u16 face) const
    {
        const u16* c = &mesh->cornerVertices[std::size_t(face) * 3];
        const std::vector<C3DVector>& p = mesh->positions;
        C3DVector sum = p[c[0]] + p[c[1]];
        sum = sum + p[c[2]];
        return sum * 0.33333334f;
    }
    // The box of the corners of the listed faces.
    CBoundingBox SideBox(const std::vector<u16>& faces) const
    {
        // A vertex shared by several faces is entered once per corner; repeats cost space but do
        // not alter the box.
        std::vector<C3DVector> points;
        points.reserve(faces.size() * 3);
        for (u16 f : faces)
            for (u32 k = 0; k < 3; ++k)
                points.push_back(mesh->positions[mesh->cornerVertices[std::size_t(f) * 3 + k]]);
        return ComputeBoundingBox(points);
    }
    CCollisionTreeNode* Build(const CBoundingBox& box, const std::vector<u16>& list, u32 leafSize) const
    {
        return BuildCollisionTreeNode(mesh, &box, &list, leafSize);
    }
};

// The union of the listed boxes: the first merged in order with each
// further one; the all-zero box for none.
CBoundingBox UnionOf(const CBoundingBox* boxes, const std::vector<u16>& list)
{
    CBoundingBox u;
    if (list.empty())
        return u;
    // Starting from the first box, not the zero box, keeps the origin out of the union: boxes
    // spanning 5 to 6 and 8 to 9 on x give 5 to 9, not 0 to 9.
    u = boxes[list[0]];
    for (std::size_t i = 1; i < list.size(); ++i)
        MergeBoxes(&u, &u, &boxes[list[i]]);
    return u;
}

struct CBoxSource
{
    const CBoundingBox* boxes;

    C3DVector Centre(u16 index) const { return (boxes[index].min + boxes[index].max) / 2.0f; }
    CBoundingBox SideBox(const std::vector<u16>& list) const { return UnionOf(boxes, list); }
    CCollisionTreeNode* Build(const CBoundingBox& box, const std::vector<u16>& list, u32 leafSize) const
    {
        return BuildBoxTreeNode(boxes, &box, &list, leafSize);
    }
};

template <class Source>
CCollisionTreeNode* BuildNode(const Source& source, const CBoundingBox& box, const std::vector<u16>& list,
                              u32 leafSize)
{
    // With a leaf size of 0 a single entry would be dealt to the back side again and again, and
    // the recursion would not end.
    if (leafSize == 0)
        leafSize = 1;
    // An empty list ends here too, so the division by the list size below never meets zero.
    if (list.size() <= leafSize)
        return new CCollisionTreeLeaf(box, list);

    // Offsets of the centres from their mean, each float rounded as formed.
    std::vector<C3DVector> offsets;
    offsets.reserve(list.size());
    C3DVector sum;
    for (u16 i : list)
    {
        // Kept in list order: offsets[i] belongs to list[i], which the partition below relies on.
        offsets.push_back(source.Centre(i));
        sum = sum + offsets.back();
    }
    const float inverse = 1.0f / float(list.size());
    const C3DVector mean = sum * inverse;
    for (C3DVector& o : offsets)
        o = o - mean;

    // The first direction of strictly smallest imbalance.
    i64 best = INT_MAX;
    const C3DVector* chosen = &kSplitDirections[0];
    i64 chosenBack = 0;
    i64 chosenFront = 0;
    for (const C3DVector& direction : kSplitDirections)
    {
        i64 back = 0;
        // An offset of exactly 0 counts as front. Centres at x = 0, 1, 2 and 9 have mean 3 and
        // offsets -3, -2, -1 and 6: three back, one front, imbalance 2.
        for (const C3DVector& o : offsets)
            back += DotProduct(o, direction) < 0.0f;
        const i64 front = i64(offsets.size()) - back;
        const i64 imbalance = std::llabs(back - front);
        // Strictly smaller, so on a tie the earlier direction stays.
        if (imbalance < best)
        {
            best = imbalance;
            chosen = &direction;
            chosenBack = back;
            chosenFront = front;
        }
    }

    std::vector<u16> backList;
    std::vector<u16> frontList;
    // An empty side has the largest imbalance there is, the list size, so this happens only when
    // no direction separates the centres, as when they all coincide. The list has at least two
    // entries here, so dealing by position fills both sides, each shorter than the list, and the
    // recursion ends. Five entries give positions 0, 2, 4 back and 1, 3 front.
    const bool byPosition = chosenBack == 0 || chosenFront == 0;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const bool toBack = byPosition ? i % 2 == 0 : DotProduct(offsets[i], *chosen) < 0.0f;
        (toBack ? backList : frontList).push_back(list[i]);
    }
    offsets = {};

    // Held by a unique_ptr while the children are built: if a build throws, the node goes and
    // takes a finished first child with it.
    std::unique_ptr<CCollisionTreeNode> node(new CCollisionTreeNode(box));
    node->first = source.Build(source.SideBox(backList), backList, leafSize);
    node->second = source.Build(source.SideBox(frontList), frontList, leafSize);
    return node.release();
}

std::vector<u16> AllIndices(u32 count)
{
    // Callers cap the count at 65535, so the largest index is 65534 and the cast loses nothing.
    std::vector<u16> list(count);
    for (u32 i = 0; i < count; ++i)
        list[i] = u16(i);
    return list;
}

// Why the mesh gets no tree, or null.
const char* TreeFault(const CDbMesh& mesh)
{
    if (mesh.faceCount > kCollisionTreeMaxPrimitives)
        return "more than 65535 faces";
    // Must come before the loop, which reads three corners for each face without a bound of its
    // own.
    if (mesh.cornerVertices.size() < std::size_t(mesh.faceCount) * 3)
        return "fewer corners than three per face";
    for (std::size_t c = 0; c < std::size_t(mesh.faceCount) * 3; ++c)
        if (mesh.cornerVertices[c] >= mesh.positions.size())
            return "a corner names a vertex past the positions";
    return nullptr;
}
} // namespace

CCollisionTreeNode::~CCollisionTreeNode()
{
    delete first;
    delete second;
}

void BuildCollisionTree(const CDbMesh* source, CCollisionTreeNode** root, u32 leafSize)
{
    // The old tree goes before the checks, so a refused mesh leaves a null root, not the previous
    // tree. On entry *root must therefore be null or a tree that may be deleted.
    delete *root;
    *root = nullptr;
    if (const char* fault = TreeFault(*source))
    {
        DebugTrace("Collision tree: mesh %s has no tree: %s\n", source->name.c_str(), fault);
        return;
    }
    const std::vector<u16> list = AllIndices(source->faceCount);
    const CBoundingBox box = ComputeBoundingBox(source->positions);
    *root = BuildCollisionTreeNode(source, &box, &list, leafSize);
}

CCollisionTreeNode* BuildCollisionTreeNode(const CDbMesh* source, const CBoundingBox* box,
                                           const std::vector<u16>* indices, u32 leafSize)
{
    return BuildNode(CMeshSource{source}, *box, *indices, leafSize);
}

void BuildBoxTree(const CBoundingBox* boxes, u32 count, CCollisionTreeNode** root, u32 leafSize)
{
    delete *root;
    *root = nullptr;
    if (count > kCollisionTreeMaxPrimitives)
    {
        DebugTrace("Collision tree: %u boxes, more than 65535: no tree\n", count);
        return;
    }
    const std::vector<u16> list = AllIndices(count);
    const CBoundingBox box = UnionOf(boxes, list);
    *root = BuildBoxTreeNode(boxes, &box, &list, leafSize);
}

CCollisionTreeNode* BuildBoxTreeNode(const CBoundingBox* boxes, const CBoundingBox* box,
                                     const std::vector<u16>* indices, u32 leafSize)
{
    return BuildNode(CBoxSource{boxes}, *box, *indices, leafSize);
}

bool RefitBoxTree(const CBoundingBox* boxes, CCollisionTreeNode** root)
{
    return *root ? RefitBoxTreeNode(boxes, *root) : false;
}

bool RefitBoxTreeNode(const CBoundingBox* boxes, CCollisionTreeNode* node)
{
    if (!node->IsLeaf())
    {
        // Both children are refitted before either result is tested; joining the calls with ||
        // would skip the second child whenever the first changed and leave its boxes stale.
        const bool firstChanged = RefitBoxTreeNode(boxes, node->first);
        const bool secondChanged = RefitBoxTreeNode(boxes, node->second);
        if (!firstChanged && !secondChanged)
            return false;
        MergeBoxes(&node->box, &node->first->box, &node->second->box);
        return true;
    }
    // A childless node need not be a CCollisionTreeLeaf; a plain one has no indices and reports no
    // change.
    const auto* leaf = dynamic_cast<const CCollisionTreeLeaf*>(node);
    if (!leaf || leaf->indices.empty())
        return false;
    const CBoundingBox u = UnionOf(boxes, leaf->indices);
    const CBoundingBox& b = node->box;
    // Compared exactly, without a tolerance, so any movement that alters a bound reaches the
    // parents.
    if (u.min.x == b.min.x && u.min.y == b.min.y && u.min.z == b.min.z && u.max.x == b.max.x &&
        u.max.y == b.max.y && u.max.z == b.max.z)
        return false;
    node->box = u;
    return true;
}

CBoundingBox* MergeBoxes(CBoundingBox* out, const CBoundingBox* a, const CBoundingBox* b)
{
    // Both corners are formed before out is written, so out may be a or b, as in UnionOf.
    C3DVector min, max;
    ComponentMin(&min, &a->min, &b->min);
    ComponentMax(&max, &a->max, &b->max);
    out->min = min;
    out->max = max;
    return out;
}

C3DVector* ComponentMin(C3DVector* out, const C3DVector* a, const C3DVector* b)
{
    *out = C3DVector(a->x < b->x ? a->x : b->x, a->y < b->y ? a->y : b->y, a->z < b->z ? a->z : b->z);
    return out;
}

C3DVector* ComponentMax(C3DVector* out, const C3DVector* a, const C3DVector* b)
{
    *out = C3DVector(a->x > b->x ? a->x : b->x, a->y > b->y ? a->y : b->y, a->z > b->z ? a->z : b->z);
    return out;
}
