#include "assets3d/DebugDraw.h"

#include "graphics/ImageTestUtil.h"
#include "host/GoldenImage.h"

#include <gtest/gtest.h>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr u32 kWidth = 48;
constexpr u32 kHeight = 36;

// A camera at the world's origin looking along +z over a 48 by 36 screen,
// 90 degrees across; the drawn things in a frame 40 units ahead.
struct CScene
{
    CScene()
    {
        const float centre[2] = {24.0f, 18.0f};
        camera.SetProjectionCenter(centre);
        const CRect clip(0, 0, kWidth - 1, kHeight - 1);
        camera.SetClipRect(&clip);
        camera.SetFieldOfView(kPi / 2, kWidth, kHeight, 4, 3);
        const C3DVector at(0.0f, 0.0f, 40.0f);
        frame.SetPosition(GetRootFrame(), &at);
    }

    u32 Count(u32 argb) const
    {
        u32 n = 0;
        for (u32 p : image.Pixels())
            n += p == (argb & 0xFFFFFF);
        return n;
    }

    C3DCamera camera;
    C3DFrame frame;
    CTestImage image{kWidth, kHeight, kPixelFormatX8R8G8B8};
};

// Two triangles of one square, the first counter-clockwise toward the camera
// (its front faces -z), the second wound the other way; every corner's normal
// points back at the camera.
C3DMesh MakeSquare()
{
    C3DMesh mesh;
    mesh.vertexCount = 4;
    mesh.positions = {C3DVector(-15, -10, 0), C3DVector(15, -10, 0), C3DVector(15, 10, 0), C3DVector(-15, 10, 0),
                      C3DVector()};
    mesh.faceCount = 2;
    mesh.indices = {0, 2, 1, 0, 2, 3, kMeshIndexSentinel};
    mesh.normals.assign(1, C3DMeshNormal{C3DVector(0.0f, 0.0f, -0.1f), 0.0f});
    mesh.cornerNormals = {0, 0, 0, 0, 0, 0};
    return mesh;
}
} // namespace

TEST(MeshFaceDrawing, AFaceTowardTheCameraDrawsItsEdgesAndEveryCornerItsNormal)
{
    const C3DMesh square = MakeSquare();
    const CColor yellow(0xFFFFFF00);
    CScene front, back;
    DrawMeshFace(&front.image, &front.camera, &front.frame, &square, 0, &yellow);
    DrawMeshFace(&back.image, &back.camera, &back.frame, &square, 1, &yellow);
    EXPECT_GT(front.Count(0xFFFFFF00), 20u);
    EXPECT_EQ(back.Count(0xFFFFFF00), 0u); // turned away: normals only
    // A normal 50 x 0.1 = 5 units toward the camera, drawn from each corner.
    EXPECT_GT(back.Count(0xFF808080), 0u);
    EXPECT_TRUE(front.image.GuardsIntact());
    EXPECT_TRUE(golden::Matches("mesh-face", front.image.Pixels(), kWidth, kHeight));

    // Past the count, or a corner past the positions: nothing.
    CScene none;
    DrawMeshFace(&none.image, &none.camera, &none.frame, &square, 2, &yellow);
    C3DMesh broken = MakeSquare();
    broken.indices[0] = 9;
    DrawMeshFace(&none.image, &none.camera, &none.frame, &broken, 0, &yellow);
    EXPECT_EQ(none.Count(0xFFFFFF00) + none.Count(0xFF808080), 0u);
}

TEST(BoxTreeDrawing, EachLeafIsARedBoxWithItsCountInWhite)
{
    // A root over two leaves of 1 and 2 entries, side by side.
    CCollisionTreeNode root(CBoundingBox{C3DVector(-20, -8, -4), C3DVector(20, 8, 4)});
    root.first = new CCollisionTreeLeaf(CBoundingBox{C3DVector(-20, -8, -4), C3DVector(-2, 8, 4)}, {7});
    root.second = new CCollisionTreeLeaf(CBoundingBox{C3DVector(2, -8, -4), C3DVector(20, 8, 4)}, {1, 2});
    CScene scene;
    const CColor ignored(0xFF00FF00);
    DrawBoxTree(&scene.image, &scene.camera, &scene.frame, &root, &ignored);
    EXPECT_GT(scene.Count(0xFFFF0000), 40u);
    EXPECT_GT(scene.Count(0xFFFFFFFF), 0u);
    EXPECT_EQ(scene.Count(0xFF00FF00), 0u);
    EXPECT_TRUE(golden::Matches("box-tree", scene.image.Pixels(), kWidth, kHeight));

    // The oriented tree of the same two leaves, as a first child and its
    // sibling under a root, draws the same picture.
    COrientedBoxTreeNode oriented;
    const auto leaf = [](float cx, std::vector<u16> indices) {
        auto node = std::make_unique<COrientedBoxTreeNode>();
        const float box[16] = {cx, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 9, 8, 4};
        std::copy(std::begin(box), std::end(box), node->box);
        node->indices = std::move(indices);
        return node;
    };
    oriented.firstChild = leaf(-11.0f, {7});
    oriented.firstChild->nextSibling = leaf(11.0f, {1, 2});
    CScene second;
    DrawOrientedBoxTree(&second.image, &second.camera, &second.frame, &oriented, &ignored);
    EXPECT_EQ(second.image.Pixels(), scene.image.Pixels());
}
