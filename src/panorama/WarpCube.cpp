/*
 * Draws the six faces of a textured cube as seen by a viewer at its centre, either through the
 * software rasterizer or through a Direct3D vertex batch. The shared mesh turns the corners into
 * camera space, marks those before the near plane, and cuts each face there into a screen polygon
 * of up to five vertices. Transform has to run first for a camera, since the face codes,
 * projections and clipping read what it leaves in the corner arrays. Both Draw methods then go
 * face by face: bind the image, clip, hand over the vertices, and undo the lock or the depth
 * states.
 */
#include "panorama/WarpCube.h"

#include "graphics/Matrix.h"
#include "graphics/Quaternion.h"
#include "panorama/WarpItem.h"
#include "panorama/WarpRasterizer.h"
#include "platform/Direct3D.h"
#include "platform/DirectDrawSurface.h"
#include "raster/MipmapImage.h"
#include "raster/RasterState.h"
#include "render3d/VertexBatch.h"

namespace
{
constexpr float kCorners[8][3] = {
    {-10, 10, 10},  {10, 10, 10},  {10, -10, 10},  {-10, -10, 10},
    {-10, 10, -10}, {10, 10, -10}, {10, -10, -10}, {-10, -10, -10},
};

// Each row walks around its face's outline, so neighbouring entries share an edge. ClipFace relies
// on this when it cuts edge by edge.
constexpr u16 kFaceCorners[6][4] = {
    {0, 1, 2, 3}, // z = +10
    {7, 6, 5, 4}, // z = -10
    {3, 2, 6, 7}, // y = -10
    {4, 5, 1, 0}, // y = +10
    {3, 7, 4, 0}, // x = -10
    {6, 2, 1, 5}, // x = +10
};

// Which corner of the texture each face corner takes: the first pattern
// runs (lo, hi), (hi, hi), (hi, lo), (lo, lo), the second the other way.
constexpr bool kFaceFlipped[6] = {false, true, false, false, true, true};

// Keeps texture coordinates off the border: one texel of a 512 texture, two of a 1024 one.
constexpr float kInset = 1.0f / 512.0f;
} // namespace

// Texture coordinates are stored per face corner, 6 x 4 = 24, because a cube corner belongs to
// three faces and may need different coordinates on each.
CWarpCubeMesh::CWarpCubeMesh()
    : m_Corners(8), m_CameraCorners(8), m_ProjectedCorners(8), m_Codes(8), m_TexCoords(24), m_Faces(24)
{
    SetGeometry(512);
}

// The size has no effect here: the inset is a fixed fraction of the texture.
void CWarpCubeMesh::SetGeometry(i32 /*faceSize*/)
{
    SetGeometry(kInset, 1.0f - kInset);
}

void CWarpCubeMesh::SetGeometry(float lo, float hi)
{
    for (u32 i = 0; i < 8; ++i)
        m_Corners[i] = C3DVector(kCorners[i][0], kCorners[i][1], kCorners[i][2]);
    const C2DVector straight[4] = {{lo, hi}, {hi, hi}, {hi, lo}, {lo, lo}};
    const C2DVector flipped[4] = {{hi, lo}, {lo, lo}, {lo, hi}, {hi, hi}};
    for (u32 f = 0; f < 6; ++f)
        for (u32 k = 0; k < 4; ++k)
        {
            m_Faces[f * 4 + k] = kFaceCorners[f][k];
            m_TexCoords[f * 4 + k] = kFaceFlipped[f] ? flipped[k] : straight[k];
        }
}

// Only the camera's rotation is applied, not its position, so the viewpoint stays at the centre of
// the cube.
void CWarpCubeMesh::Transform(const C3DCamera& camera)
{
    CQuaternion rotation;
    camera.frame.GetRotation(&rotation, GetRootFrame());
    const C3DMatrix r(&rotation);
    for (u32 i = 0; i < 8; ++i)
    {
        TransformVectorMatrix3(&m_CameraCorners[i], &r, &m_Corners[i]);
        // Assigning, rather than OR-ing, also clears the projected mark, so Projected cannot
        // return a point computed for the previous camera.
        m_Codes[i] = m_CameraCorners[i].z < kWarpNearPlane ? kWarpCodeBehind : 0;
    }
}

// A bit in the AND holds for all four corners, so the face can be skipped; a bit in the OR holds
// for at least one, so the face needs clipping.
void CWarpCubeMesh::FaceCodes(u32 face, u32* andCodes, u32* orCodes) const
{
    u32 a = ~0u, o = 0;
    for (u32 k = 0; k < 4; ++k)
    {
        // A neighbouring face drawn earlier may have marked a shared corner as projected, which
        // says nothing about where the corner lies.
        const u32 c = m_Codes[m_Faces[face * 4 + k]] & ~kWarpCodeProjected;
        a &= c;
        o |= c;
    }
    *andCodes = a;
    *orCodes = o;
}

// Projects a corner on first use and caches it for the other faces sharing it. The corner must not
// be behind the near plane, as z is divided by unchecked; ClipFace asks only for corners in front.
// The third component is 1/z, for example 0.1 at z = 10.
const C3DVector& CWarpCubeMesh::Projected(u32 corner, const C3DCamera& camera)
{
    if (!(m_Codes[corner] & kWarpCodeProjected))
    {
        const C3DVector& c = m_CameraCorners[corner];
        const float w = 1.0f / c.z;
        m_ProjectedCorners[corner] =
            C3DVector(c.x * camera.scaleX * w + camera.centerX, c.y * camera.scaleY * w + camera.centerY, w);
        m_Codes[corner] |= kWarpCodeProjected;
    }
    return m_ProjectedCorners[corner];
}

CWarpCubeMesh::Vertex CWarpCubeMesh::NearPoint(u32 front, u32 back, const C2DVector& uvFront,
                                               const C2DVector& uvBack, const C3DCamera& camera) const
{
    const C3DVector& a = m_CameraCorners[front];
    const C3DVector& b = m_CameraCorners[back];
    // The front corner is at or beyond the plane and the back one before it, so the divisor is
    // never zero. With the plane at 2, a.z = 10 and b.z = -10 give t = -8 / -20 = 0.4.
    const float t = (kWarpNearPlane - a.z) / (b.z - a.z);
    const float x = a.x + (b.x - a.x) * t;
    const float y = a.y + (b.y - a.y) * t;
    const C2DVector uv = uvFront + (uvBack - uvFront) * t;
    // 0.5 is 1/z at depth 2, so it must change together with kWarpNearPlane.
    return Vertex{x * camera.scaleX * 0.5f + camera.centerX, y * camera.scaleY * 0.5f + camera.centerY, 0.5f,
                  uv.u, uv.v};
}

// Cuts the face at the near plane and returns the vertex count: one corner behind gives 5, two
// neighbours 4, three 3. The codes must come from FaceCodes for the same face and camera.
u32 CWarpCubeMesh::ClipFace(u32 face, u32 orCodes, const C3DCamera& camera, Vertex out[5])
{
    const u16* corners = &m_Faces[face * 4];
    const C2DVector* uvs = &m_TexCoords[face * 4];
    const auto corner = [&](u32 k)
    {
        const C3DVector& p = Projected(corners[k], camera);
        return Vertex{p.x, p.y, p.z, uvs[k].u, uvs[k].v};
    };
    u32 n = 0;
    if (!(orCodes & kWarpCodeBehind))
    {
        for (u32 k = 0; k < 4; ++k)
            out[n++] = corner(k);
        return n;
    }
    // Starting with previous = 3 covers the closing edge from the last corner to the first.
    for (u32 k = 0, previous = 3; k < 4; previous = k++)
    {
        const bool currentBehind = (m_Codes[corners[k]] & kWarpCodeBehind) != 0;
        const bool previousBehind = (m_Codes[corners[previous]] & kWarpCodeBehind) != 0;
        if (!currentBehind)
        {
            // On an edge coming back into view, the crossing point goes out before the corner,
            // which keeps the outline in order.
            if (previousBehind)
                out[n++] = NearPoint(corners[k], corners[previous], uvs[k], uvs[previous], camera);
            out[n++] = corner(k);
        }
        else if (!previousBehind)
            out[n++] = NearPoint(corners[previous], corners[k], uvs[previous], uvs[k], camera);
    }
    return n;
}

CWarpCube::CWarpCube(CWarpRasterizer* renderer) : m_Renderer(renderer), m_Request(kWarpRequestFace) {}

void CWarpCube::Draw(const C3DCamera* camera, CWarpFaceTable* faces)
{
    if (!m_Renderer || !camera || !faces)
        return;
    Transform(*camera);
    for (u32 f = 0; f < 6; ++f)
    {
        CImage* image = faces->m_Faces[f];
        if (image)
        {
            if (auto* mipmap = dynamic_cast<CMipmapImage*>(image))
                mipmap->SetFlagsAndLevel(kImageLockWrite, 0);
            else
            {
                image->flags |= kImageLockWrite;
                image->Lock(0);
            }
        }
        m_Renderer->SetTexture(image);
        m_Renderer->SetZBuffer(nullptr);
        m_Renderer->SelectRenderer(m_Request);

        u32 andCodes = 0, orCodes = 0;
        FaceCodes(f, &andCodes, &orCodes);
        u32 count = 0;
        if (!(andCodes & 0x3F))
        {
            m_Renderer->m_ClipCodes = (orCodes & 0x30) | 0x0F;
            Vertex polygon[5];
            count = ClipFace(f, orCodes, *camera, polygon);
            for (u32 i = 0; i < count; ++i)
            {
                CRasterVertex& e = RasterVertex[i];
                e.x = polygon[i].x;
                e.y = polygon[i].y;
                e.w = polygon[i].w;
                e.u = polygon[i].u;
                e.v = polygon[i].v;
            }
            RasterState.vertexEnd = RasterVertex + count;
        }
        // A skipped face leaves count at 0, so the vertices of an earlier face still in the shared
        // array are not drawn again.
        if (count > 2 && RasterState.setup)
            RasterState.setup();

        if (image)
        {
            image->flags &= kImageUnlockMask;
            image->Unlock();
        }
    }
}

CWarpCubeD3D::CWarpCubeD3D(CVertexBatch* renderer) : m_Renderer(renderer ? renderer : &PanoramaBatch()) {}

CVertexBatch& CWarpCubeD3D::PanoramaBatch()
{
    // Held by pointer and never deleted, so no destructor runs at exit; every cube built without a
    // batch shares it.
    static CVertexBatch* const batch = new CVertexBatch(); // 2.6 MB, kept for the program's life
    return *batch;
}

void CWarpCubeD3D::SetGeometry(i32 textureSize, i32 faceSize)
{
    // The face may fill only part of its texture: 768 in 1024 gives 0.75 - 1/512, about 0.748.
    const float hi = textureSize > 0 ? float(faceSize) / float(textureSize) - kInset : 1.0f - kInset;
    CWarpCubeMesh::SetGeometry(kInset, hi);
}

void CWarpCubeD3D::Draw(const C3DCamera* camera, CWarpFaceTable* faces)
{
    if (!camera || !faces)
        return;
    IDirect3DDevice3* device = Direct3DDevice;
    CVertexBatch& batch = *m_Renderer;
    Transform(*camera);
    for (u32 f = 0; f < 6; ++f)
    {
        if (device)
        {
            // Null for an empty slot or another kind of image; the face is then drawn with no
            // texture bound.
            auto* surface = dynamic_cast<CDirectDrawSurface*>(faces->m_Faces[f]);
            DWORD zWrite = 0, zEnable = 0;
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
            device->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zWrite);
            device->GetRenderState(D3DRENDERSTATE_ZENABLE, &zEnable);
            // The caller's depth states are kept here until the face has been flushed.
            s_SavedStates[0] = zWrite;
            s_SavedStates[1] = zEnable;
            device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
            device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTexture(0, surface ? surface->texture : nullptr);
            device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
            // With the greater-or-equal test below, a reference of 1 rejects just the pixels whose
            // alpha is 0.
            device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
            device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        }

        u32 andCodes = 0, orCodes = 0;
        FaceCodes(f, &andCodes, &orCodes);
        if (!(andCodes & 0x3F))
        {
            batch.BeginPrimitive((orCodes & 0x7F) | 0x0F);
            Vertex polygon[5];
            const u32 count = ClipFace(f, orCodes, *camera, polygon);
            for (u32 i = 0; i < count; ++i)
            {
                batch.SetTexCoord0(C2DVector(polygon[i].u, polygon[i].v));
                // Depth is 1 - 1/z, growing with distance: 0.5 at depth 2, 0.9 at depth 10. The
                // last value, 1/z, serves perspective-correct texturing.
                const float position[4] = {polygon[i].x, polygon[i].y, 1.0f - polygon[i].w, polygon[i].w};
                batch.AddVertex(position);
            }
        }

        // Flushed per face, because the next face binds another texture and the depth states are
        // restored just below.
        batch.Flush();
        if (device)
        {
            device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, s_SavedStates[0]);
            device->SetRenderState(D3DRENDERSTATE_ZENABLE, s_SavedStates[1]);
        }
    }
}
