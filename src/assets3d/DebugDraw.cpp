/*
 * Draws mesh faces, their normals and the leaf boxes of two kinds of tree as lines and text on an
 * image. Points are passed to the 3D drawing calls in frame space; the facing test alone converts
 * corners to camera space here. The forms without a clip rectangle build one from the image size
 * and forward to the clipped forms.
 */
#include "assets3d/DebugDraw.h"

#include <cstdio>

namespace
{
// Right and bottom are the last column and row: a 640 by 480 image gives 0, 0, 639, 479.
CRect Bounds(const CImage* image) { return CRect(0, 0, i32(image->width) - 1, i32(image->height) - 1); }

const CColor kNormalGrey(0xFF808080);
const CColor kLeafRed(0xFFFF0000);
const CColor kCountWhite(0xFFFFFFFF);

C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Whether the triangle a b c (camera space, counter-clockwise seen from its
// front) shows its front to the camera.
bool FacesCamera(const C3DCamera* camera, const C3DVector& a, const C3DVector& b, const C3DVector& c)
{
    // The normal is left unnormalised because only a sign is used below. With the eye at the
    // origin, corners (0,0,10), (0,1,10) and (1,0,10) give n = (0,0,-1) and a product of -10, so
    // the front shows. An edge-on or collapsed triangle gives 0 and counts as facing away.
    const C3DVector n = Cross(b - a, c - a);
    const int mode = camera->mode & 0xF;
    if (mode == 2)
        return n.z < 0.0f;
    const C3DVector eye = (mode == 4 || mode == 8) ? camera->eyePoint : C3DVector();
    return DotProduct(n, a - eye) < 0.0f;
}

void DrawCount(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector& at, std::size_t n,
               const CRect* clip)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(n));
    DrawText3D(image, camera, frame, &at, text, clip, &kCountWhite);
}

void DrawBoxNode(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const CCollisionTreeNode* node,
                 const CRect* clip)
{
    // Lets the recursion pass children on without testing them, and makes an empty tree draw
    // nothing.
    if (!node)
        return;
    if (!node->IsLeaf())
    {
        DrawBoxNode(image, camera, frame, node->first, clip);
        DrawBoxNode(image, camera, frame, node->second, clip);
        return;
    }
    const float box[6] = {node->box.min.x, node->box.min.y, node->box.min.z,
                          node->box.max.x, node->box.max.y, node->box.max.z};
    DrawBox3D(image, camera, frame, box, clip, &kLeafRed);
    // The index list belongs to the leaf class, so a node that reports itself a leaf but is of
    // another class shows 0.
    const auto* leaf = dynamic_cast<const CCollisionTreeLeaf*>(node);
    DrawCount(image, camera, frame, (node->box.min + node->box.max) * 0.5f, leaf ? leaf->indices.size() : 0, clip);
}
} // namespace

void DrawMeshFace(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DMesh* mesh, u32 face,
                  const CRect* clip, const CColor* colour)
{
    // The index is computed in std::size_t so that a large face number cannot wrap around and pass
    // the test; the + 2 reaches the face's last corner.
    if (!mesh || face >= mesh->faceCount || 3 * std::size_t(face) + 2 >= mesh->indices.size())
        return;
    C3DVector corners[3];
    for (u32 k = 0; k < 3; ++k)
    {
        const u16 v = mesh->indices[3 * face + k];
        // All three corners are checked before any line is drawn, so a bad index leaves no partial
        // face.
        if (v >= mesh->vertexCount || v >= mesh->positions.size())
            return;
        corners[k] = mesh->positions[v];
    }
    const C3DVector a = FrameToCameraSpace(camera, frame, corners[0]);
    const C3DVector b = FrameToCameraSpace(camera, frame, corners[1]);
    const C3DVector c = FrameToCameraSpace(camera, frame, corners[2]);
    if (FacesCamera(camera, a, b, c))
        for (u32 k = 0; k < 3; ++k)
            DrawLine3D(image, camera, frame, &corners[k], &corners[(k + 1) % 3], clip, colour);
    // Stops at the end of a short or empty normal index array, while a bad index inside it skips
    // just that corner.
    for (u32 k = 0; k < 3 && 3 * std::size_t(face) + k < mesh->cornerNormals.size(); ++k)
    {
        const u16 n = mesh->cornerNormals[3 * face + k];
        if (n >= mesh->normals.size())
            continue;
        // The 50 units assume a unit normal; the line's length scales with the stored vector.
        const C3DVector tip = corners[k] + mesh->normals[n].v * 50.0f;
        DrawLine3D(image, camera, frame, &corners[k], &tip, clip, &kNormalGrey);
    }
}

void DrawMeshFace(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DMesh* mesh, u32 face,
                  const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawMeshFace(image, camera, frame, mesh, face, &bounds, colour);
}

// The colour parameter is unnamed because DrawBoxNode uses the fixed leaf colour.
void DrawBoxTree(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const CCollisionTreeNode* tree,
                 const CRect* clip, const CColor*)
{
    DrawBoxNode(image, camera, frame, tree, clip);
}

void DrawBoxTree(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const CCollisionTreeNode* tree,
                 const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawBoxTree(image, camera, frame, tree, &bounds, colour);
}

void DrawOrientedBoxTree(CImage* image, const C3DCamera* camera, const C3DFrame* frame,
                         const COrientedBoxTreeNode* tree, const CRect* clip, const CColor*)
{
    // Siblings by iteration, children by recursion: a long sibling chain
    // cannot exhaust the stack.
    for (const COrientedBoxTreeNode* node = tree; node; node = node->nextSibling.get())
    {
        // Only leaves are drawn. The siblings of the node passed in are visited too, so a call on
        // an inner node's first child covers all its children.
        if (node->firstChild)
        {
            DrawOrientedBoxTree(image, camera, frame, node->firstChild.get(), clip, nullptr);
            continue;
        }
        DrawOrientedBox3D(image, camera, frame, node->box, clip, &kLeafRed);
        // The first three floats of the box are its centre, where the count goes.
        DrawCount(image, camera, frame, C3DVector(node->box[0], node->box[1], node->box[2]), node->indices.size(),
                  clip);
    }
}

void DrawOrientedBoxTree(CImage* image, const C3DCamera* camera, const C3DFrame* frame,
                         const COrientedBoxTreeNode* tree, const CColor* colour)
{
    // The image is read here for its size, so it must not be null.
    const CRect bounds = Bounds(image);
    DrawOrientedBoxTree(image, camera, frame, tree, &bounds, colour);
}
