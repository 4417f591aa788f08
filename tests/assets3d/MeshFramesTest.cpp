/*
 * Checks how a small built mesh is tied to a list of named frames, and how its marked vertices are
 * moved into a parent frame. Helpers build a one-triangle mesh; the tests then bind or move it and
 * compare positions, indices, run lengths and flags with hand-worked values. Binding consumes the
 * mesh's frame names and moving sets flags, so each operation takes effect once and every scenario
 * starts from a freshly built mesh. Both operations are called through free functions in some
 * places and through members in others.
 */
#include "assets3d/3DMesh.h"
#include "assets3d/DbScene.h"
#include "graphics/Frame.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace
{
// A built triangle over vertices (0, 0, 0), (1, 0, 0), (0, 1, 0) with frame
// names "a" and "b" and the given vertex frames.
C3DMesh BoundTriangle(std::vector<u8> vertexFrames, std::vector<std::string> names = {"a", "b"})
{
    CDbMesh source;
    source.name = "tri";
    source.vertexCount = 3;
    source.faceCount = 1;
    source.cornerCount = 3;
    source.positions = {C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0)};
    // Corner i uses vertex i, so the built index list starts as 0, 1, 2 and any later change in it
    // comes from binding.
    source.cornerVertices = {0, 1, 2};
    source.materialNames = {"m"};
    source.faceMaterials = {0};
    source.cornerNormals.assign(3, C3DVector(0, 0, 1));
    source.nameList = std::move(names);
    // One byte per vertex, each an index into the name list: {1, 0, 1} puts vertices 0 and 2 in
    // "b" and vertex 1 in "a".
    source.vertexBytes = std::move(vertexFrames);
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildDrawing | kMeshBuildCollision);
    return mesh;
}

// Widens the elements to int, so arrays of different integer types compare with one expected type
// and byte values print as numbers in a failure message.
template <class Array> std::vector<int> Ints(const Array& a)
{
    return std::vector<int>(a.begin(), a.end());
}

void ExpectNear(const C3DVector& got, const C3DVector& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// Identity frames named in order; the list views them without copies.
class FrameList
{
public:
    explicit FrameList(std::vector<std::string> names_) : names(std::move(names_))
    {
        // The frames must all exist before the loop takes their addresses. The view points into
        // this object, so a copy of a FrameList would still refer to the frames of the original.
        frames.resize(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            view.push_back({&frames[i], names[i]});
    }
    std::deque<C3DFrame> frames;
    std::vector<std::string> names;
    std::vector<C3DNamedFrame> view;
};

TEST(MeshFrames, BindingRegroupsVerticesFrameByFrameAndRenumbersTheirUsers)
{
    C3DMesh mesh = BoundTriangle({1, 0, 1});
    ASSERT_EQ(Ints(mesh.outputPositions), (std::vector<int>{0, 1, 2}));
    // Copies, not references: they keep the values from before the binding for the comparison
    // below.
    const CAlignedVector<C3DMeshPlane> planes = mesh.facePlanes;
    const CAlignedVector<C3DMeshPositionQuad> blocks = mesh.positionQuads;
    FrameList list({"a", "b"});
    BindMeshToFrames(&mesh, GetRootFrame(), list.view);
    // New order: vertex 1 (frame "a"), then vertices 0 and 2 (frame "b").
    ASSERT_EQ(mesh.positions.size(), 3u); // the end-mark entry is gone
    ExpectNear(mesh.positions[0], C3DVector(1, 0, 0));
    ExpectNear(mesh.positions[1], C3DVector(0, 0, 0));
    ExpectNear(mesh.positions[2], C3DVector(0, 1, 0));
    // One run per list element, in list order: one vertex for "a", then two for "b".
    EXPECT_EQ(Ints(mesh.runLengths), (std::vector<int>{1, 2}));
    // Old vertices 0, 1, 2 now sit at 1, 0, 2, so the corners are renumbered to match. The closing
    // 0xFFFF is no vertex number and passes through unchanged.
    EXPECT_EQ(Ints(mesh.indices), (std::vector<int>{1, 0, 2, 0xFFFF}));
    EXPECT_EQ(Ints(mesh.outputPositions), (std::vector<int>{1, 0, 2}));
    // These now index the bound list and follow the new vertex order, which is why {1, 0, 1} reads
    // {0, 1, 1}.
    EXPECT_EQ(Ints(mesh.vertexFrames), (std::vector<int>{0, 1, 1}));
    EXPECT_TRUE(mesh.frameNames.empty());
    // Planes and blocks keep their old order and values.
    ASSERT_EQ(mesh.facePlanes.size(), planes.size());
    EXPECT_EQ(mesh.facePlanes[0].nz, planes[0].nz);
    EXPECT_EQ(mesh.positionQuads[0].x[1], blocks[0].x[1]);

    // A second binding does nothing: the names are gone.
    BindMeshToFrames(&mesh, GetRootFrame(), list.view);
    EXPECT_EQ(Ints(mesh.runLengths), (std::vector<int>{1, 2}));
    EXPECT_EQ(Ints(mesh.indices), (std::vector<int>{1, 0, 2, 0xFFFF}));
}

TEST(MeshFrames, UnknownNamesAndVertexFramesPastTheNamesBindToTheFirstElement)
{
    struct Case
    {
        const char* name;
        std::vector<u8> vertexFrames;
        std::vector<std::string> names;
    };
    // Each case must end at element 0 by its own route: a name missing from the list, vertex
    // frames 7 and 200 with only one name to index, and a name that the list holds twice, at 0 and
    // 2.
    const Case cases[] = {
        {"UnknownName", {0, 0, 0}, {"zz"}},
        {"FramePastTheNames", {7, 0, 200}, {"a"}},
        {"FirstNamesake", {0, 0, 0}, {"a"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        C3DMesh mesh = BoundTriangle(c.vertexFrames, c.names);
        FrameList list({"a", "b", "a"});
        mesh.BindToFrames(list.view, *GetRootFrame());
        EXPECT_EQ(Ints(mesh.vertexFrames), (std::vector<int>{0, 0, 0}));
        // Elements without vertices still get a run of length 0, so the runs stay parallel to the
        // list.
        EXPECT_EQ(Ints(mesh.runLengths), (std::vector<int>{3, 0, 0}));
        EXPECT_EQ(Ints(mesh.indices), (std::vector<int>{0, 1, 2, 0xFFFF}));
    }
}

TEST(MeshFrames, PositionsMoveFromTheReferenceIntoTheirFrame)
{
    C3DMesh mesh = BoundTriangle({0, 0, 1});
    // Overwrites the built positions with coordinates given in the reference frame.
    mesh.positions[0] = C3DVector(10, 0, 0);
    mesh.positions[1] = C3DVector(12, 0, 0);
    mesh.positions[2] = C3DVector(3, 4, 5);
    const C3DVector at(10, 0, 0);
    const CQuaternion identity;
    const float two = 2.0f;
    C3DFrame scaled(nullptr, &at, &identity, &two);
    // Element "b" is the reference itself: its vertex stays where it is.
    C3DFrame reference;
    std::vector<C3DNamedFrame> list = {{&scaled, "a"}, {&reference, "b"}};
    mesh.BindToFrames(list, reference);
    // Moving into the frame undoes its offset and then its scale: x = 12 becomes (12 - 10) / 2 =
    // 1, and x = 10 becomes 0.
    ExpectNear(mesh.positions[0], C3DVector(0, 0, 0));
    ExpectNear(mesh.positions[1], C3DVector(1, 0, 0));
    ExpectNear(mesh.positions[2], C3DVector(3, 4, 5));
    EXPECT_EQ(Ints(mesh.runLengths), (std::vector<int>{2, 1}));
}

TEST(MeshFrames, BindingRefusesWhatItCannotAddress)
{
    struct Case
    {
        const char* name;
        void (*damage)(C3DMesh&, std::vector<C3DNamedFrame>&);
        // Whether the refusal must leave the mesh name in the debug log. An empty list and a mesh
        // without names or vertex frames are passed over silently.
        bool traced;
    };
    // Static, so the lambdas below can use it without a capture; a capturing lambda would not
    // convert to the plain function pointer in Case.
    static C3DFrame frame;
    const Case cases[] = {
        {"FewerVertexFramesThanVertices", [](C3DMesh& m, std::vector<C3DNamedFrame>&) { m.vertexFrames.resize(2); },
         true},
        {"MoreThan256Elements",
         [](C3DMesh&, std::vector<C3DNamedFrame>& l) { l.resize(257, C3DNamedFrame{&frame, "x"}); }, true},
        {"NullFrame", [](C3DMesh&, std::vector<C3DNamedFrame>& l) { l[1].frame = nullptr; }, true},
        {"NoFrames", [](C3DMesh&, std::vector<C3DNamedFrame>& l) { l.clear(); }, false},
        {"BuiltWithoutRenderData",
         [](C3DMesh& m, std::vector<C3DNamedFrame>&) {
             m.frameNames.clear();
             m.vertexFrames.clear();
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The host and the log are set up before the binding so that its trace can be read back
        // through DebugText.
        CScopedNullHost host;
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
        C3DMesh mesh = BoundTriangle({1, 0, 1});
        std::vector<C3DNamedFrame> list = {{&frame, "a"}, {&frame, "b"}};
        c.damage(mesh, list);
        // Taken after the damage, since a case may already have shortened or emptied the array;
        // the binding itself must not alter it.
        const std::vector<int> frames = Ints(mesh.vertexFrames);
        mesh.BindToFrames(list, *GetRootFrame());
        SetDebugLogFlag(false);
        EXPECT_TRUE(mesh.runLengths.empty());
        EXPECT_EQ(mesh.positions.size(), 4u); // the end mark stays: nothing moved
        EXPECT_EQ(Ints(mesh.indices), (std::vector<int>{0, 1, 2, 0xFFFF}));
        EXPECT_EQ(Ints(mesh.vertexFrames), frames);
        EXPECT_EQ(host.system.DebugText().find("tri") != std::string::npos, c.traced) << host.system.DebugText();
    }
}

// A parent at (5, 0, 0) and its child one unit further along x.
struct ParentAndChild
{
    C3DVector parentAt{5, 0, 0};
    C3DVector childAt{1, 0, 0};
    CQuaternion identity;
    float one = 1.0f;
    C3DFrame parent{nullptr, &parentAt, &identity, &one};
    C3DFrame child{&parent, &childAt, &identity, &one};
};

// Builds a mesh with vertex marks from corner colours. Corner i is vertex i, so colour i decides
// the mark of vertex i: 0x00FF0000 sets it, 0 leaves it clear, and an empty list gives a mesh
// without marks.
C3DMesh MarkedTriangle(std::vector<CColor> colours)
{
    CDbMesh source;
    source.vertexCount = 3;
    source.faceCount = 1;
    source.cornerCount = 3;
    source.positions = {C3DVector(0, 0, 0), C3DVector(0, 2, 0), C3DVector(0, 0, 3)};
    source.cornerVertices = {0, 1, 2};
    source.cornerColours = std::move(colours);
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildVertexMarks);
    return mesh;
}

TEST(MeshFrames, MarkedVerticesMoveIntoTheParentOnce)
{
    ParentAndChild frames;
    C3DMesh mesh = MarkedTriangle({CColor(0x00FF0000), CColor(0), CColor(0x00FF0000)});
    MoveMarkedVerticesToParent(&mesh, &frames.child);
    // The repeat must change nothing; a second move would put vertex 0 at x = 2.
    MoveMarkedVerticesToParent(&mesh, &frames.child);
    // Only the child's own offset of 1 is added. With the parent's 5 included, x would be 6, which
    // is world space and not the parent's space.
    ExpectNear(mesh.positions[0], C3DVector(1, 0, 0));
    ExpectNear(mesh.positions[1], C3DVector(0, 2, 0)); // not marked
    ExpectNear(mesh.positions[2], C3DVector(1, 0, 3));
    EXPECT_EQ(mesh.flags, kMeshFollowsParent | kMeshMovedToParent);

    // Marks present but none set: the flags all the same.
    C3DMesh unmarked = MarkedTriangle({CColor(0), CColor(0), CColor(0)});
    unmarked.MoveMarkedVerticesToParent(frames.child);
    EXPECT_EQ(unmarked.flags, kMeshFollowsParent | kMeshMovedToParent);
    ExpectNear(unmarked.positions[0], C3DVector(0, 0, 0));
}

TEST(MeshFrames, MovingNeedsMarksAndAParent)
{
    ParentAndChild frames;
    // No marks at all differs from marks that are all clear: here the flags stay 0 as well.
    C3DMesh withoutMarks = MarkedTriangle({});
    withoutMarks.MoveMarkedVerticesToParent(frames.child);
    EXPECT_EQ(withoutMarks.flags, 0u);

    C3DMesh orphan = MarkedTriangle({CColor(0x00FF0000), CColor(0), CColor(0)});
    orphan.MoveMarkedVerticesToParent(*GetRootFrame()); // the root has no parent
    EXPECT_EQ(orphan.flags, 0u);
    ExpectNear(orphan.positions[0], C3DVector(0, 0, 0));

    // Marks shorter than the vertex count are read within their length.
    C3DMesh shortMarks = MarkedTriangle({CColor(0), CColor(0), CColor(0x00FF0000)});
    // Drops the set mark of vertex 2 and keeps only the clear one of vertex 0, so no vertex moves,
    // yet the flags are set because marks are present.
    shortMarks.vertexFlags.resize(1);
    shortMarks.MoveMarkedVerticesToParent(frames.child);
    ExpectNear(shortMarks.positions[2], C3DVector(0, 0, 3));
    EXPECT_EQ(shortMarks.flags, kMeshFollowsParent | kMeshMovedToParent);
}
} // namespace
