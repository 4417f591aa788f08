#pragma once
// The wireframe renderer: a mesh's kept faces drawn as outlines through a
// camera onto any image the 2D drawing handles (graphics/Draw.h). Nothing in
// the program draws through it; it exists for looking at meshes (imagedump's
// wireframe picture) and for tests.
//
// The mesh goes through the mesh pipeline of the static view below, with the
// camera's projection mode. Unless the pipeline rejects the whole mesh, each
// face it keeps is cut at the near and the far plane, projected, truncated
// toward zero and drawn as a closed outline with DrawLine in its explicit-clip
// form. The caller holds the image's lock. Main thread only.
#include "graphics/Camera.h"
#include "graphics/Draw.h"
#include "graphics/Frame.h"
#include "render3d/3DPipeline.h"

#include <span>

// The outline being drawn: where, how, and its points (a triangle cut by two
// planes has at most five; the record has room for 64).
struct CWireframePolygon
{
    static constexpr u32 kMaxPoints = 64;
    CImage* image = nullptr;
    CRect clip;
    CColor colour;
    u32 pointCount = 0;
    C2DPoint points[kMaxPoints];
};

// The wireframe renderer's pipeline: 2048 vertices, 2048 faces, no lights,
// and the polygon record that each render points at. It is built during
// static initialisation, so nothing here depends on another static's order.
class CWireframeView : public C3DPipeline
{
public:
    CWireframeView();

    CWireframePolygon* polygon = nullptr;
    void* second = nullptr; // no reader
};

// The process-wide view and polygon record.
CWireframeView& GetWireframeView();

// The seconds spent in RenderWireframe since the process started.
double GetWireframeTime();

// The mode word RenderWireframe hands the pipeline for a camera and a mesh.
u32 WireframeMode(const C3DCamera& camera, const C3DMesh& mesh);
// The mode word RenderWireframeReduced hands ProcessReduced: the positions
// are transformed into camera space by frames, so the camera-space bit is
// always set (the culling and projection stages read it).
u32 WireframeReducedMode(const C3DCamera& camera);

void RenderWireframe(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DMesh* mesh,
                     const CRect* clip, const CColor* colour);

// The same through the pipeline's reduced stages (positions grouped by the
// frames of the mesh's runLengths), untimed.
void RenderWireframeReduced(CImage* image, const C3DCamera* camera, std::span<const C3DFrame* const> frames,
                            const C3DMesh* mesh, const CRect* clip, const CColor* colour);
