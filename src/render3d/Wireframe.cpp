#include "render3d/Wireframe.h"

#include "host/FloatConvert.h"
#include "platform/Clock.h"

#include <cmath>

namespace
{

// Built during static initialisation: the pipeline's constructor reads only
// constant-initialised data.
CWireframeView s_View;
CWireframePolygon s_Polygon;
double s_TotalTime = 0.0;

constexpr u8 kVertexNear = 0x10;
constexpr u8 kVertexFar = 0x20;
constexpr u8 kFaceRejected = 0x40;

// The outline routines differ only in their projection: perspective (camera
// modes 1 and 8 through the camera's own rule), orthographic, oblique.
enum class EOutline
{
    Perspective,
    Orthographic,
    Oblique,
};

// Where the segment a -> b meets the plane z = plane.
C3DVector CutAt(const C3DVector& a, const C3DVector& b, float plane)
{
    const float t = (plane - a.z) / (b.z - a.z);
    return C3DVector(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, plane);
}

template <EOutline kind> C2DPoint ProjectOutlinePoint(const C3DCamera& camera, const C3DVector& p)
{
    float x = 0.0f, y = 0.0f;
    if constexpr (kind == EOutline::Orthographic)
    {
        x = p.x * camera.scaleX + camera.centerX;
        y = p.y * camera.scaleY + camera.centerY;
    }
    else if constexpr (kind == EOutline::Oblique)
    {
        // Where the line from the eye through p meets the plane z = 0.
        const float t = p.z / (p.z - camera.eyePoint.z);
        const float u = 1.0f - t;
        x = (camera.eyePoint.x * t + p.x * u) * camera.scaleX + camera.centerX;
        y = (camera.eyePoint.y * t + p.y * u) * camera.scaleY + camera.centerY;
    }
    else
    {
        C3DVector s;
        camera.Project(&s, &p);
        x = s.x;
        y = s.y;
    }
    // Truncation toward zero; what lies far off the image is left to the line
    // clipper, whose coordinates stay in int range.
    constexpr float kLimit = 1.0e9f;
    x = std::isnan(x) ? 0.0f : std::fmax(-kLimit, std::fmin(kLimit, x));
    y = std::isnan(y) ? 0.0f : std::fmax(-kLimit, std::fmin(kLimit, y));
    return C2DPoint(static_cast<i32>(x), static_cast<i32>(y));
}

void AddPoint(CWireframePolygon& polygon, const C2DPoint& p)
{
    if (polygon.pointCount < CWireframePolygon::kMaxPoints)
        polygon.points[polygon.pointCount++] = p;
}

// One face: its corners in camera space, cut against the near plane and then
// the far plane (each cut keeps the inside part of every edge and the point
// where an edge leaves or enters), then projected and closed.
template <EOutline kind>
void DrawFaceOutline(const C3DCamera& camera, CWireframePolygon& polygon, const C3DVector corners[3],
                     bool crossesNear, bool crossesFar)
{
    C3DVector a[8], b[8];
    u32 n = 3;
    for (u32 i = 0; i < 3; ++i)
        a[i] = corners[i];
    const auto cut = [](const C3DVector* in, u32 count, C3DVector* out, float plane, bool keepAbove) {
        u32 m = 0;
        for (u32 i = 0; i < count; ++i)
        {
            const C3DVector& p = in[i];
            const C3DVector& q = in[(i + 1) % count];
            const bool pIn = keepAbove ? p.z >= plane : p.z <= plane;
            const bool qIn = keepAbove ? q.z >= plane : q.z <= plane;
            if (pIn)
                out[m++] = p;
            if (pIn != qIn)
                out[m++] = CutAt(p, q, plane);
        }
        return m;
    };
    C3DVector* cur = a;
    C3DVector* other = b;
    if (crossesNear)
    {
        n = cut(cur, n, other, camera.nearPlane, true);
        std::swap(cur, other);
    }
    if (crossesFar && n > 0)
    {
        n = cut(cur, n, other, camera.farPlane, false);
        std::swap(cur, other);
    }
    if (n < 2)
        return;
    polygon.pointCount = 0;
    for (u32 i = 0; i < n; ++i)
        AddPoint(polygon, ProjectOutlinePoint<kind>(camera, cur[i]));
    for (u32 i = 0; i < polygon.pointCount; ++i)
    {
        const C2DPoint& from = polygon.points[i];
        const C2DPoint& to = polygon.points[(i + 1) % polygon.pointCount];
        DrawLine(polygon.image, &from, &to, &polygon.clip, &polygon.colour);
    }
}

// A mesh wholly inside the view volume (clip OR 0) needs no cut, and the
// processor paths project it straight from model space without leaving
// camera-space positions: its outlines come from the projected vertices.
void DrawProjectedFaces(const C3DPipeline& view, const C3DMesh& mesh)
{
    CWireframePolygon& polygon = *GetWireframeView().polygon;
    const u8* faceCodes = view.faceFlagResult;
    for (u32 f = 0; f < mesh.faceCount && 3 * std::size_t(f) + 2 < mesh.indices.size(); ++f)
    {
        if (faceCodes[f] & kFaceRejected)
            continue;
        polygon.pointCount = 0;
        for (u32 k = 0; k < 3; ++k)
        {
            const u32 v = mesh.indices[3 * f + k];
            if (v >= mesh.vertexCount || v >= view.screenVertices.size())
                break;
            const C3DScreenVertex& s = view.screenVertices[v];
            AddPoint(polygon, C2DPoint(TruncateToInt32(s.x), TruncateToInt32(s.y)));
        }
        if (polygon.pointCount != 3)
            continue;
        for (u32 i = 0; i < 3; ++i)
            DrawLine(polygon.image, &polygon.points[i], &polygon.points[(i + 1) % 3], &polygon.clip,
                     &polygon.colour);
    }
}

template <EOutline kind> void DrawKeptFaces(const C3DCamera& camera, const C3DPipeline& view, const C3DMesh& mesh)
{
    CWireframePolygon& polygon = *GetWireframeView().polygon;
    const u8* faceCodes = view.faceFlagResult;
    if (!faceCodes)
        return;
    if (view.clipOrCode == 0)
    {
        DrawProjectedFaces(view, mesh);
        return;
    }
    for (u32 f = 0; f < mesh.faceCount && 3 * f + 2 < mesh.indices.size(); ++f)
    {
        if (faceCodes[f] & kFaceRejected)
            continue;
        C3DVector corners[3];
        u8 codes = 0;
        bool valid = true;
        for (u32 k = 0; k < 3; ++k)
        {
            const u32 v = mesh.indices[3 * f + k];
            if (v >= mesh.vertexCount || v >= view.viewPositions.size())
            {
                valid = false;
                break;
            }
            const C3DViewPosition& p = view.viewPositions[v];
            corners[k] = C3DVector(p.x, p.y, p.z);
            codes |= view.vertexFlags[v];
        }
        if (!valid)
            continue;
        // The vertex codes say whether a plane is crossed; the corners' depths
        // say it again for faces whose codes a fast path left at 0.
        bool nearCut = (codes & kVertexNear) != 0;
        bool farCut = (codes & kVertexFar) != 0;
        for (const C3DVector& c : corners)
        {
            nearCut = nearCut || c.z < camera.nearPlane;
            farCut = farCut || c.z > camera.farPlane;
        }
        DrawFaceOutline<kind>(camera, polygon, corners, nearCut, farCut);
    }
}

void DrawOutlines(const C3DCamera& camera, const C3DPipeline& view, const C3DMesh& mesh)
{
    // A set outcode plane bit in the whole-mesh code: the mesh is rejected.
    if (view.clipAndCode & 0x3F)
        return;
    switch (camera.mode & 0xF)
    {
    case 2:
        DrawKeptFaces<EOutline::Orthographic>(camera, view, mesh);
        break;
    case 4:
        DrawKeptFaces<EOutline::Oblique>(camera, view, mesh);
        break;
    case 1:
    case 8:
        DrawKeptFaces<EOutline::Perspective>(camera, view, mesh);
        break;
    default:
        break;
    }
}

void SetPolygon(CImage* image, const CRect* clip, const CColor* colour)
{
    s_Polygon.image = image;
    s_Polygon.clip = clip ? *clip : CRect(0, 0, i32(image->width) - 1, i32(image->height) - 1);
    s_Polygon.colour = colour ? *colour : CColor(0xFFFFFFFF);
    s_Polygon.pointCount = 0;
    s_View.polygon = &s_Polygon;
}

} // namespace

CWireframeView::CWireframeView() : C3DPipeline(2048, 2048, 0) {}

CWireframeView& GetWireframeView() { return s_View; }

double GetWireframeTime() { return s_TotalTime; }

u32 WireframeMode(const C3DCamera& camera, const C3DMesh& mesh)
{
    u32 mode = ((static_cast<u32>(camera.mode) & 6) | 0x63000) << 8;
    if (mesh.flags & kMeshFollowsParent)
        mode |= kModeCameraSpace | kModeTwoFrames;
    return mode;
}

u32 WireframeReducedMode(const C3DCamera& camera)
{
    return ((static_cast<u32>(camera.mode) & 6) | 0x73000) << 8;
}

void RenderWireframe(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DMesh* mesh,
                     const CRect* clip, const CColor* colour)
{
    if (!image || !camera || !frame || !mesh)
        return;
    const double start = GetClockTime();
    SetPolygon(image, clip, colour);
    s_View.Process(*camera, *frame, *mesh, WireframeMode(*camera, *mesh));
    DrawOutlines(*camera, s_View, *mesh);
    s_TotalTime += GetClockTime() - start;
}

void RenderWireframeReduced(CImage* image, const C3DCamera* camera, std::span<const C3DFrame* const> frames,
                            const C3DMesh* mesh, const CRect* clip, const CColor* colour)
{
    if (!image || !camera || !mesh)
        return;
    SetPolygon(image, clip, colour);
    s_View.ProcessReduced(*camera, frames, *mesh, WireframeReducedMode(*camera));
    DrawOutlines(*camera, s_View, *mesh);
}
