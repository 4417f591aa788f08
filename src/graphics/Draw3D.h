#pragma once
// Debug drawing of 3D things through a camera onto any image that the 2D
// drawing handles (graphics/Draw.h): points, segments, boxes, outlines,
// spheres, text, frame axes, arrows, plane normals and another camera's view
// volume.
//
// Points are given in a frame's space. Each is taken to world space with the
// frame's world transform and into camera space with the inverse of the
// camera frame's world transform (both brought up to date first). A point
// nearer than the camera's near plane is skipped, and so is every segment
// with such an end: nothing is cut. What remains is projected with
// C3DCamera::Project, truncated toward zero and drawn with SetPixel,
// DrawLine or DrawText in their explicit-clip forms. The forms without a
// clip use the whole image. The caller holds the image's lock.
#include "graphics/Camera.h"
#include "graphics/Draw.h"
#include "graphics/Frame.h"

#include <vector>

// A point of the frame's space in the camera's space, as every member below
// takes it (both world transforms brought up to date first).
C3DVector FrameToCameraSpace(const C3DCamera* camera, const C3DFrame* frame, const C3DVector& point);

void DrawPoint3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* point,
                 const CRect* clip, const CColor* colour);
void DrawPoint3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* point,
                 const CColor* colour);

void DrawLine3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* from,
                const C3DVector* to, const CRect* clip, const CColor* colour);

// A segment from a point of frameA's space to a point of frameB's space.
void DrawLineBetweenFrames(CImage* image, const C3DCamera* camera, const C3DFrame* frameA,
                           const C3DVector* from, const C3DFrame* frameB, const C3DVector* to,
                           const CRect* clip, const CColor* colour);
void DrawLineBetweenFrames(CImage* image, const C3DCamera* camera, const C3DFrame* frameA,
                           const C3DVector* from, const C3DFrame* frameB, const C3DVector* to,
                           const CColor* colour);

// box: the minimum and the maximum corner. The twelve edges.
void DrawBox3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float box[6],
               const CRect* clip, const CColor* colour);
void DrawBox3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float box[6],
               const CColor* colour);

// box: a centre, a bounding radius, three axes and three half-extents (the
// layout of C3DCamera::ClassifyBox). The twelve edges.
void DrawOrientedBox3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float box[16],
                       const CRect* clip, const CColor* colour);
void DrawOrientedBox3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float box[16],
                       const CColor* colour);

// vertices: three floats a vertex. Each index list is drawn as a closed
// outline; an index past the vertex count leaves its list out.
void DrawPolygons3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float* vertices,
                    u32 vertexCount, const std::vector<std::vector<u32>>& polygons, const CRect* clip,
                    const CColor* colour);
void DrawPolygons3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float* vertices,
                    u32 vertexCount, const std::vector<std::vector<u32>>& polygons, const CColor* colour);

// The centre in opaque white, then the points centre + radius × (cos e cos a,
// cos e sin a, sin e) for azimuths a of 0 to 340 degrees and elevations e of
// 0 to 160 degrees in steps of 20, over the whole image.
void DrawSphere3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* centre,
                  float radius, const CColor* colour);

// The text with its pen at the projected point.
void DrawText3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* point,
                const char* text, const CRect* clip, const CColor* colour);
void DrawText3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* point,
                const char* text, const CColor* colour);

// The frame's x, y and z axes, 10 units from its origin, in opaque red,
// green and blue, and the label (may be null) in opaque white at the origin.
void DrawFrameAxes(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const char* label,
                   const CRect* clip);
void DrawFrameAxes(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const char* label);

// A shaft from origin to origin + 15 × direction and, when the direction is
// not zero, two head strokes from the tip back 5 units along the shaft and
// 2.5 units to either side, so that their ends lie 5 units apart.
void DrawArrow3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* direction,
                 const C3DVector* origin, const CRect* clip, const CColor* colour);
void DrawArrow3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* direction,
                 const C3DVector* origin, const CColor* colour);

// plane: a normal and a distance; an arrow along the normal from normal ×
// distance. The list form draws `count` planes of four floats.
void DrawPlaneNormal(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float plane[4],
                     const CRect* clip, const CColor* colour);
void DrawPlaneNormal(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float plane[4],
                     const CColor* colour);
void DrawPlaneNormals(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float* planes,
                      u32 count, const CRect* clip, const CColor* colour);
void DrawPlaneNormals(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float* planes,
                      u32 count, const CColor* colour);

// The view volume of `other` (perspective or orthographic; other modes draw
// nothing) as 33 segments in its frame: its near, middle and far rectangles
// (at the corners of its clip rectangle), the four side edges, the eye (its
// origin) to each near corner, the line of sight to the far centre, and the
// inner lines of a 4 by 4 grid on the near and the far rectangles.
void DrawFrustum(CImage* image, const C3DCamera* camera, const C3DCamera* other, const CRect* clip,
                 const CColor* colour);
void DrawFrustum(CImage* image, const C3DCamera* camera, const C3DCamera* other, const CColor* colour);
