#pragma once
// The records of a render context's draw list: faces kept back for drawing
// sorted back to front after every mesh (translucent faces, the sprites'
// quads), and their vertices.
#include "host/Types.h"

class C3DCamera;
class C3DVector;
struct CMaterial;

// Attribute bits of a queued face: which vertex parts are meaningful.
inline constexpr u32 kDrawListDiffuse = 0x1;
inline constexpr u32 kDrawListSpecular = 0x2;
inline constexpr u32 kDrawListTexCoords0 = 0x4;
inline constexpr u32 kDrawListTexCoords1 = 0x8;

struct C3DDrawListVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rhw = 0.0f; // 1/z
    float tu0 = 0.0f;
    float tv0 = 0.0f;
    float tu1 = 0.0f;
    float tv1 = 0.0f;
    u32 diffuse = 0xFFFFFFFF; // opaque white
    u32 specular = 0;
};

struct C3DDrawListFace
{
    u32 faceFlags = 0;
    u32 attributes = 0;
    u32 vertexCount = 0;
    float depthKey = 0.0f; // mean of the vertices' rhw
    CMaterial* material = nullptr;
    u32 faceTag = 0;
    u32 firstVertex = 0; // index in the context's draw-list vertices
    u32 drawTag = 0;

    // The depth key summed over the vertices becomes their mean; a face that
    // clipping left without vertices gets 0 rather than 0/0.
    void FinishDepthKey() { depthKey = vertexCount ? depthKey / static_cast<float>(vertexCount) : 0.0f; }
};

// The key the draw list is sorted by, ascending: the depth key, a NaN as 0.
inline float DrawListSortKey(const C3DDrawListFace& face)
{
    return face.depthKey == face.depthKey ? face.depthKey : 0.0f;
}

// The screen position, depth and 1/z of a camera-space point:
// w = 1 / p.z, x = p.x × scale x × w + centre x, y likewise,
// z = A - B × w with the camera's depth constants, rhw = w. The point must lie
// in front of the near plane (callers drop polygons that reach behind it).
void ProjectPoint(const C3DCamera* camera, float* x, float* y, float* z, float* rhw, const C3DVector* p);
