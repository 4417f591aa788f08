/*
 * Builds collision trees over mesh faces and over boxes and checks their shape, boxes and index
 * lists. As a rule a split sends what lies behind the mean of the centres to the first child and
 * what lies at or in front of it to the second, and the expected lists follow from that. FacesAt
 * makes meshes with known centroids, and Collect flattens a subtree for comparison. Input past the
 * limits must give a null root and a trace line. The box tests also refit a finished tree after
 * one box has changed.
 */
#include "assets3d/CollisionTree.h"
#include "assets3d/DbScene.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <random>

namespace
{
// A mesh of one face per centroid: each face is a small triangle around its
// centroid (corners at c + (-1, -1, 0), c + (2, -1, 0), c + (-1, 2, 0), whose
// sum times 0.33333334 rounds back to c for these small integers).
CDbMesh FacesAt(const std::vector<C3DVector>& centroids)
{
    // Each face gets three positions of its own, so face i uses positions 3i to 3i + 2. The corner
    // numbers are u16, which is enough for up to 21845 faces.
    CDbMesh m;
    m.name = "faces";
    for (const C3DVector& c : centroids)
    {
        const u16 v = u16(m.positions.size());
        m.positions.push_back(c + C3DVector(-1, -1, 0));
        m.positions.push_back(c + C3DVector(2, -1, 0));
        m.positions.push_back(c + C3DVector(-1, 2, 0));
        m.cornerVertices.insert(m.cornerVertices.end(), {v, u16(v + 1), u16(v + 2)});
    }
    m.faceCount = u32(centroids.size());
    m.cornerCount = 3 * m.faceCount;
    m.vertexCount = u32(m.positions.size());
    return m;
}

const CCollisionTreeLeaf* Leaf(const CCollisionTreeNode* node)
{
    return dynamic_cast<const CCollisionTreeLeaf*>(node);
}

std::vector<u16> Indices(const CCollisionTreeNode* node)
{
    // For an inner node the result is a list that none of the small trees here contains, so a
    // comparison fails instead of reading through a null leaf.
    const CCollisionTreeLeaf* leaf = Leaf(node);
    return leaf ? leaf->indices : std::vector<u16>{0xDEAD};
}

bool Encloses(const CBoundingBox& outer, const C3DVector& p)
{
    return p.x >= outer.min.x && p.y >= outer.min.y && p.z >= outer.min.z && p.x <= outer.max.x &&
           p.y <= outer.max.y && p.z <= outer.max.z;
}

bool Encloses(const CBoundingBox& outer, const CBoundingBox& inner)
{
    return Encloses(outer, inner.min) && Encloses(outer, inner.max);
}

bool SameBox(const CBoundingBox& a, const CBoundingBox& b)
{
    // Exact comparison works because the boxes come from minimum and maximum, which return one of
    // their inputs unrounded.
    return a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z && a.max.x == b.max.x &&
           a.max.y == b.max.y && a.max.z == b.max.z;
}

struct CTree
{
    // Runs also when a failed ASSERT returns from the test early.
    ~CTree() { delete root; }
    CCollisionTreeNode* root = nullptr;
};

// ---------------------------------------------------------------- mesh trees

TEST(CollisionTree, OneFaceIsOneLeafWithTheBoxOfEveryPosition)
{
    CDbMesh m = FacesAt({{0, 0, 0}});
    m.positions.emplace_back(50, -60, 70); // used by no face
    CTree tree;
    BuildCollisionTree(&m, &tree.root, 1);
    ASSERT_NE(Leaf(tree.root), nullptr);
    EXPECT_EQ(Indices(tree.root), (std::vector<u16>{0}));
    // The root box comes from the whole position list, not from the face's corners: x runs from
    // the corner at -1 to the unused position at 50.
    EXPECT_EQ(tree.root->box.max.x, 50.0f);
    EXPECT_EQ(tree.root->box.min.y, -60.0f);
    EXPECT_EQ(tree.root->box.max.z, 70.0f);
    EXPECT_EQ(tree.root->box.min.x, -1.0f);
}

TEST(CollisionTree, NoFacesIsOneEmptyLeaf)
{
    CDbMesh m = FacesAt({{0, 0, 0}});
    // The three positions stay, so the leaf has no faces but still gets their box, with max x = 2.
    m.faceCount = 0;
    CTree tree;
    BuildCollisionTree(&m, &tree.root, 1);
    ASSERT_NE(Leaf(tree.root), nullptr);
    EXPECT_TRUE(Leaf(tree.root)->indices.empty());
    EXPECT_EQ(tree.root->box.max.x, 2.0f);

    CDbMesh empty;
    BuildCollisionTree(&empty, &tree.root, 1);
    ASSERT_NE(Leaf(tree.root), nullptr);
    EXPECT_EQ(tree.root->box.min.x, FLT_MAX); // the inverted box
    EXPECT_EQ(tree.root->box.max.x, -FLT_MAX);
}

struct SplitCase
{
    const char* name;
    std::vector<C3DVector> centroids;
    std::vector<u16> first, second; // the faces below each child
};

class CollisionTreeSplit : public testing::TestWithParam<SplitCase>
{
};

// The faces below a node, in tree order.
void Collect(const CCollisionTreeNode* node, std::vector<u16>& out)
{
    // The node must not be null: only a leaf ends the recursion, and both children of an inner
    // node are visited unchecked.
    if (const CCollisionTreeLeaf* leaf = Leaf(node))
    {
        out.insert(out.end(), leaf->indices.begin(), leaf->indices.end());
        return;
    }
    Collect(node->first, out);
    Collect(node->second, out);
}

TEST_P(CollisionTreeSplit, SendsEachFaceToItsSide)
{
    const SplitCase& c = GetParam();
    const CDbMesh m = FacesAt(c.centroids);
    CTree tree;
    BuildCollisionTree(&m, &tree.root, 1);
    ASSERT_NE(tree.root, nullptr);
    ASSERT_FALSE(tree.root->IsLeaf());
    std::vector<u16> first, second;
    Collect(tree.root->first, first);
    Collect(tree.root->second, second);
    // Deeper splits decide the order of the leaves, so both lists are sorted here, and the lists
    // in a SplitCase must be ascending.
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
}

// In OnALineAlongX the mean x is 0, so faces 1 and 3 at -2 and -1 go to the first child and faces
// 0 and 2 to the second. In AlongZ the mean z is 5/3: only face 1 at -6 lies behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollisionTreeSplit,
    testing::Values(
        // Every product 0: all front on the first direction, dealt by position.
        SplitCase{"CoincidentCentroids", {{1, 1, 1}, {1, 1, 1}}, {0}, {1}},
        // x has imbalance 0 and is kept against the later directions' 0.
        SplitCase{"OnALineAlongX", {{1, 5, 0}, {-2, 5, 0}, {2, 5, 0}, {-1, 5, 0}}, {1, 3}, {0, 2}},
        // The face at the mean counts as front.
        SplitCase{"AtTheMeanIsFront", {{0, 0, 0}, {-3, 0, 0}, {3, 0, 0}}, {1}, {0, 2}},
        // Along y only: x puts all in front, y splits them.
        SplitCase{"AlongY", {{0, 4, 0}, {0, -4, 0}}, {1}, {0}},
        // Along z, spread so that x and y see no offsets.
        SplitCase{"AlongZ", {{0, 0, 6}, {0, 0, -6}, {0, 0, 5}}, {1}, {0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollisionTree, ChildBoxesAreTheBoxesOfTheirCorners)
{
    const CDbMesh m = FacesAt({{10, 0, 0}, {-10, 0, 0}});
    CTree tree;
    BuildCollisionTree(&m, &tree.root, 1);
    ASSERT_FALSE(tree.root->IsLeaf());
    // Face 1 at x = -10 lies behind the mean 0 and becomes the first child, with corners from -10
    // - 1 = -11 to -10 + 2 = -8. Face 0 starts at 10 - 1 = 9.
    EXPECT_EQ(tree.root->first->box.min.x, -11.0f);
    EXPECT_EQ(tree.root->first->box.max.x, -8.0f);
    EXPECT_EQ(tree.root->second->box.min.x, 9.0f);
    EXPECT_EQ(tree.root->second->box.max.y, 2.0f);
}

// Leaf size 0 is taken as 1 (a single face would otherwise be split forever).
TEST(CollisionTree, LeafSizeZeroBuildsTheTreeOfLeafSizeOne)
{
    const CDbMesh m = FacesAt({{0, 0, 0}, {5, 0, 0}, {9, 1, 0}});
    CTree zero, one;
    BuildCollisionTree(&m, &zero.root, 0);
    BuildCollisionTree(&m, &one.root, 1);
    // A std::function lets the lambda call itself. ASSERT_EQ leaves only the current call, which
    // is enough to keep children from being read where the two trees differ in shape.
    std::function<void(const CCollisionTreeNode*, const CCollisionTreeNode*)> same =
        [&](const CCollisionTreeNode* a, const CCollisionTreeNode* b) {
            ASSERT_EQ(a->IsLeaf(), b->IsLeaf());
            EXPECT_TRUE(SameBox(a->box, b->box));
            if (a->IsLeaf())
                EXPECT_EQ(Indices(a), Indices(b));
            else
            {
                same(a->first, b->first);
                same(a->second, b->second);
            }
        };
    same(zero.root, one.root);
}

// The host member is built before the constructor's body runs and destroyed after the destructor's
// body, so the log is opened and switched off while the null host is in place.
struct CTraceCapture
{
    CTraceCapture()
    {
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
    }
    ~CTraceCapture() { SetDebugLogFlag(false); }
    bool Traced(const std::string& part) const
    {
        for (const std::string& l : host.system.debugCalls)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    CScopedNullHost host;
};

TEST(CollisionTree, AMeshPastTheLimitsGetsNoTreeAndATrace)
{
    struct Case
    {
        const char* name;
        void (*damage)(CDbMesh&);
        const char* trace;
    };
    // Each case breaks one limit. The mesh has positions 0 to 2, so corner 3 is the first one past
    // them; without its last corner it has 2 where one face needs 3. The last case supplies all 3
    // * 65536 corners, each a valid 0, so that only the face count is wrong.
    const Case cases[] = {
        {"corner past the positions", [](CDbMesh& m) { m.cornerVertices[2] = 3; }, "past the positions"},
        {"too few corners", [](CDbMesh& m) { m.cornerVertices.pop_back(); }, "fewer corners"},
        {"too many faces",
         [](CDbMesh& m) {
             m.faceCount = 65536;
             m.cornerVertices.assign(3 * 65536, 0);
         },
         "more than 65535 faces"},
    };
    for (const Case& c : cases)
    {
        CDbMesh m = FacesAt({{0, 0, 0}});
        c.damage(m);
        CTraceCapture capture;
        CTree tree;
        // The root starts non-null, so the check below shows that a refused mesh clears it rather
        // than leaving the old pointer.
        tree.root = new CCollisionTreeLeaf(CBoundingBox(), {});
        BuildCollisionTree(&m, &tree.root, 1);
        EXPECT_EQ(tree.root, nullptr) << c.name;
        EXPECT_TRUE(capture.Traced("Collision tree: mesh faces has no tree: ")) << c.name;
        EXPECT_TRUE(capture.Traced(c.trace)) << c.name;
    }
}

// Seeded meshes: every face in exactly one leaf, leaves within the leaf
// size, each leaf's list ascending (lists keep their parent's order), every
// box enclosing its children and its faces' corners, children both set.
TEST(CollisionTree, SeededMeshesKeepTheTreeInvariants)
{
    // The engine's sequence is fixed by the standard, but the distribution's results may differ
    // between libraries, so the test checks invariants and not exact trees. One engine serves all
    // three leaf sizes, so each size gets a different mesh.
    std::mt19937 random(108);
    std::uniform_real_distribution<float> coordinate(-100, 100);
    for (u32 leafSize : {1u, 3u, 8u})
    {
        CDbMesh m;
        m.name = "seeded";
        for (int v = 0; v < 300; ++v)
            m.positions.emplace_back(coordinate(random), coordinate(random), coordinate(random) * 0.1f);
        m.faceCount = 500;
        for (u32 c = 0; c < 3 * m.faceCount; ++c)
            m.cornerVertices.push_back(u16(random() % 300));
        CTree tree;
        BuildCollisionTree(&m, &tree.root, leafSize);
        std::vector<int> seen(m.faceCount, 0);
        std::function<void(const CCollisionTreeNode*)> check = [&](const CCollisionTreeNode* node) {
            if (const CCollisionTreeLeaf* leaf = Leaf(node))
            {
                EXPECT_EQ(node->second, nullptr);
                EXPECT_LE(leaf->indices.size(), leafSize);
                EXPECT_FALSE(leaf->indices.empty());
                EXPECT_TRUE(std::is_sorted(leaf->indices.begin(), leaf->indices.end()));
                for (u16 f : leaf->indices)
                {
                    ++seen[f];
                    for (u32 k = 0; k < 3; ++k)
                        EXPECT_TRUE(Encloses(node->box, m.positions[m.cornerVertices[3 * f + k]]));
                }
                return;
            }
            ASSERT_NE(node->second, nullptr);
            EXPECT_TRUE(Encloses(node->box, node->first->box));
            EXPECT_TRUE(Encloses(node->box, node->second->box));
            check(node->first);
            check(node->second);
        };
        check(tree.root);
        // All 500 counters must be exactly 1: a lost face leaves 0 and a face in two leaves gives
        // 2, and either lowers this count.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), i64(m.faceCount)) << leafSize;
    }
}

// ---------------------------------------------------------------- box trees

CBoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return CBoundingBox{C3DVector(x0, y0, z0), C3DVector(x1, y1, z1)};
}

TEST(BoxTree, NoBoxesIsOneEmptyLeafWithTheZeroBoxAndNothingToRefit)
{
    CTree tree;
    // Unlike a mesh without positions, an empty box list gives the zero box, not the inverted one.
    // The box pointer can be null because no leaf holds an index to look up.
    BuildBoxTree(nullptr, 0, &tree.root, 1);
    ASSERT_NE(Leaf(tree.root), nullptr);
    EXPECT_TRUE(Leaf(tree.root)->indices.empty());
    EXPECT_TRUE(SameBox(tree.root->box, CBoundingBox()));
    EXPECT_FALSE(RefitBoxTree(nullptr, &tree.root));
    CCollisionTreeNode* none = nullptr;
    EXPECT_FALSE(RefitBoxTree(nullptr, &none));
}

TEST(BoxTree, SplitsAtTheMeanOfTheCentresAndTheRootIsTheUnion)
{
    // Along y box 2 would stand alone, just as box 1 does along x. The two splits are equally
    // uneven, so the expected lists also show that the earlier direction is kept on a tie.
    const CBoundingBox boxes[] = {Box(4, 0, 0, 6, 1, 1), Box(-6, 0, 0, -4, 1, 1), Box(0, -9, 0, 1, -8, 1)};
    CTree tree;
    BuildBoxTree(boxes, 3, &tree.root, 1);
    EXPECT_TRUE(SameBox(tree.root->box, Box(-6, -9, 0, 6, 1, 1)));
    std::vector<u16> first, second;
    Collect(tree.root->first, first);
    Collect(tree.root->second, second);
    std::sort(second.begin(), second.end());
    // Centres x 5, -5, 0.5 about a mean of 0.1666: back {1}, front {0, 2}.
    EXPECT_EQ(first, (std::vector<u16>{1}));
    EXPECT_EQ(second, (std::vector<u16>{0, 2}));
    EXPECT_TRUE(SameBox(tree.root->second->box, Box(0, -9, 0, 6, 1, 1)));
}

TEST(BoxTree, RefitReportsChangesAlongThePathOnly)
{
    CBoundingBox boxes[] = {Box(-10, 0, 0, -9, 1, 1), Box(-8, 0, 0, -7, 1, 1), Box(7, 0, 0, 8, 1, 1),
                            Box(9, 0, 0, 10, 1, 1)};
    CTree tree;
    BuildBoxTree(boxes, 4, &tree.root, 1);
    EXPECT_FALSE(RefitBoxTree(boxes, &tree.root));
    EXPECT_TRUE(SameBox(tree.root->box, Box(-10, 0, 0, 10, 1, 1)));

    // Box 3 grows inside the root's union: the root recomputes all the same.
    boxes[3] = Box(9, 0, 0, 9.5f, 1, 1);
    // Box 3's largest x goes from 10 to 9.5. It sits with box 2 below the second child, so that
    // child and the root now end at 9.5, while the first child, with boxes 0 and 1, keeps its box.
    const CBoundingBox leftBefore = tree.root->first->box;
    EXPECT_TRUE(RefitBoxTree(boxes, &tree.root));
    EXPECT_TRUE(SameBox(tree.root->first->box, leftBefore));
    EXPECT_TRUE(SameBox(tree.root->second->box, Box(7, 0, 0, 9.5f, 1, 1)));
    EXPECT_TRUE(SameBox(tree.root->box, Box(-10, 0, 0, 9.5f, 1, 1)));
    EXPECT_FALSE(RefitBoxTree(boxes, &tree.root));
}

TEST(BoxTree, MergeAndComponentMinMax)
{
    const CBoundingBox a = Box(0, 5, -1, 1, 6, 3);
    const CBoundingBox b = Box(-2, 7, -4, 0.5f, 9, 2);
    CBoundingBox out;
    EXPECT_EQ(MergeBoxes(&out, &a, &b), &out);
    // Each axis is merged by itself: x takes -2 from b and 1 from a, y takes 5 from a and 9 from
    // b.
    EXPECT_TRUE(SameBox(out, Box(-2, 5, -4, 1, 9, 3)));
    C3DVector v;
    const C3DVector p(1, -2, 3), q(0, 4, 3);
    EXPECT_EQ(ComponentMin(&v, &p, &q), &v);
    EXPECT_TRUE(v.x == 0 && v.y == -2 && v.z == 3);
    ComponentMax(&v, &p, &q);
    EXPECT_TRUE(v.x == 1 && v.y == 4 && v.z == 3);
    const C3DVector half = C3DVector(3, -1, 1) / 2.0f;
    EXPECT_TRUE(half.x == 1.5f && half.y == -0.5f && half.z == 0.5f);
}

TEST(BoxTree, MoreThan65535BoxesGetNoTree)
{
    // 65536 boxes would need the indices 0 to 65535, which still fit a u16, so the refusal goes by
    // the count.
    std::vector<CBoundingBox> boxes(65536);
    CTraceCapture capture;
    CTree tree;
    BuildBoxTree(boxes.data(), 65536, &tree.root, 1);
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_TRUE(capture.Traced("65536 boxes, more than 65535: no tree"));
}
} // namespace
