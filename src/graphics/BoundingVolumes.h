#pragma once
// Bounding volumes between frames and on screen: axis-aligned and oriented
// boxes carried from one frame's space to another's, a frame's point
// projected on a camera's screen, the screen rectangle (and nearest inverse
// depth) of an oriented box with near-plane clipping, and the angular size of
// a sphere seen from an eye point. Every operation brings the frames it reads
// up to date first.
//
// Carrying a half-extent or a radius between frames: a zero one counts as 1
// before it is multiplied by the scale, and a product that comes out 0 counts
// as 1 (the frames' own scale rule).
#include "graphics/BoundingBox.h"
#include "graphics/Camera.h"
#include "graphics/GeometryQueries.h"
#include "graphics/OrientedBox.h"
#include "graphics/Rect.h"

#include <utility>

class C3DFrame;

// A sphere: the layout of the first two fields of a COrientedBox.
struct CSphere
{
    C3DVector centre;
    float radius = 0.0f;
};

// A box's screen rectangle, the largest inverse depth of its visible corners
// and whether it shows.
struct CScreenExtent
{
    CRect rect;
    float depth = 0.0f;
    bool visible = false;
};

// The box of b's space given in a's space: the bounds of its eight carried
// corners.
CBoundingBox TransformBoundingBox(const C3DFrame* a, const C3DFrame* b, const CBoundingBox& box);
CBoundingBox BoundingBoxToWorld(const C3DFrame* frame, const CBoundingBox& box);
CBoundingBox BoundingBoxToLocal(const C3DFrame* frame, const CBoundingBox& box);

COrientedBox TransformOrientedBox(const C3DFrame* a, const C3DFrame* b, const COrientedBox& box);
COrientedBox OrientedBoxToWorld(const C3DFrame* frame, const COrientedBox& box);
COrientedBox OrientedBoxToLocal(const C3DFrame* frame, const COrientedBox& box);

// The point of frame's space projected through the camera (screen x, screen
// y, 1/z), or the point itself and false when it lies nearer than the near
// plane.
CPointResult ProjectFramePoint(const C3DCamera& camera, const C3DFrame* frame, const C3DVector& p);

// The screen rectangle that a box of frame's space covers, one pixel of
// margin each side; a box wholly outside the view volume gives the
// rectangle with all fields 0 and false. Corners nearer than the near plane
// are replaced by the crossings of their box edges with it.
std::pair<CRect, bool> ProjectBoxRect(const C3DCamera& camera, const C3DFrame* frame, const COrientedBox& box);
// The same with the largest inverse depth of the corners used: 1/near when
// the box crosses the near plane, -3.4028235e38 when it is rejected.
CScreenExtent ProjectBoxRectDepth(const C3DCamera& camera, const C3DFrame* frame, const COrientedBox& box);

// Widens the screen bounds {minX, maxX, minY, maxY} by the projection of
// the point where the edge from `behind` (nearer than the near plane) to
// `inFront` meets the near plane. Both points in camera space.
void ClipEdgeToNearPlane(const C3DCamera& camera, float bounds[4], const C3DVector& behind, const C3DVector& inFront);

// The cosine of the angle between the line of sight to the sphere's centre
// and a tangent to it, seen from the camera; 0 and false when the eye is
// inside or on the sphere.
std::pair<float, bool> SphereViewCosine(const C3DCamera& camera, const C3DFrame* frame, const CSphere& sphere);
std::pair<float, bool> SphereViewCosineAt(const C3DVector& eye, const C3DVector& centre, float radius);

// Sets the four fields to 0.
void ClearRect(CRect* rect);
