/*
 * Puts one frame of a sprite world onto the six faces of a panorama, face by face. On the software
 * display MarkDirty adds the frame's extents to the faces' dirty regions, and Draw renders the
 * sprite straight into the face images. On the hardware display Draw measures each face's extent,
 * has the pixels rendered into a square work surface and draws that as a polygon lying in the
 * face's direction from the viewer's eye. Both paths need the sprite data and a panorama given
 * through SetWarp, and do nothing without them.
 */
#include "panorama/SpwObjectList.h"

#include "core/Core.h"
#include "core/NamedSurface.h"
#include "graphics/Draw.h"
#include "graphics/Image.h"
#include "graphics/Quaternion.h"
#include "panorama/DirtyRegion.h"
#include "panorama/SpriteObject.h"
#include "panorama/WarpItem.h"
#include "platform/Direct3D.h"
#include "render3d/3DRenderer.h"
#include "graphics/ViewTransform.h"

#include <algorithm>
#include <memory>

namespace
{
// The square work surfaces, the first whose edge the extent is below, and
// the tiles larger extents are cut into (one texel of overlap each way).
constexpr i32 kSquareEdges[] = {16, 32, 64, 128};
constexpr i32 kTileSurface = 128;
// One less than the surface, which leaves a spare column and row: an extent of 128 is cut into
// tiles of 127 and 1.
constexpr i32 kTile = 127;

// Slightly more than a right angle, so that neighbouring faces overlap.
constexpr float kFaceFieldOfView = 3.14159265358979f * 0.50125557f;
// Corners are lifted at 1/z = 0.0001: depth 10,000.
constexpr float kCornerRhw = 0.0001f;
// Corners behind the near plane are cut this far in front of it.
constexpr float kNearMargin = 1.0f;

// The textured drawing's work data, made on first use and kept to the end.
struct CSpwQuad
{
    CMaterial material;
};
CSpwQuad& SharedQuad()
{
    // One material serves every quad, so DrawTextured fills it in again before each polygon; the
    // draw list holds only a pointer to it.
    static CSpwQuad* quad = new CSpwQuad();
    return *quad;
}

// The clip of the face's visible rectangle (bottom and right exclusive).
SprTarget VisibleTarget(const CRect& r)
{
    // Pixels and pitch stay zero here, which is enough for measuring; a caller that renders sets
    // them after locking. A rectangle from 0 to 511 becomes the clip 0 to 512.
    SprTarget target{};
    target.top = r.top;
    target.bottom = r.bottom + 1;
    target.left = r.left;
    target.right = r.right + 1;
    return target;
}

// p moved from the face camera's space into the view camera's.
C3DVector FaceToView(const C3DFrame& face, const C3DFrame& view, const C3DVector& p)
{
    // Both world transforms are brought up to date before their fields are read. The point is then
    // scaled, rotated and moved into the world, and the view's transform is undone in the opposite
    // order: move, rotate, scale.
    face.UpdateWorldTransform();
    view.UpdateWorldTransform();
    const C3DVector scaled(p.x * face.worldScale, p.y * face.worldScale, p.z * face.worldScale);
    C3DVector world;
    QuaternionRotate(&world, &face.worldRotation, &scaled);
    world = world + face.worldPosition;
    const C3DVector relative = world - view.worldPosition;
    C3DVector turned;
    QuaternionInverseRotate(&turned, &view.worldRotation, &relative);
    C3DVector out;
    ScaleByReciprocal(&out, &view.worldScale, &turned);
    return out;
}
} // namespace

i32 CSpwObjectList::FaceSize()
{
    // The edge of a face in pixels; without a core, or for a data set other than 2 and 3, it is
    // 512.
    const CCore* core = CCore::GetInstance();
    const i32 dataSet = core ? core->m_DataSet : 1;
    return dataSet == 2 ? 768 : dataSet == 3 ? 1024 : 512;
}

bool CSpwObjectList::SetWarp(CItem* warp)
{
    // Null or an item that is not a CWarpItem clears the panorama, after which MarkDirty and Draw
    // return at once. The result tells only whether an item was given.
    m_Panorama = dynamic_cast<CWarpItem*>(warp);
    return warp != nullptr;
}

// Callers check the data, the panorama and the frame number first. A hidden face leaves both
// outputs untouched; an empty extent also gives false, but with the outputs written.
bool CSpwObjectList::FaceExtent(i32 frame, i32 face, SprTarget* target, SprBox* extent) const
{
    const CWarpFaceRecord& record = m_Panorama->m_FaceRecords[face];
    if (!record.visible)
        return false;
    *target = VisibleTarget(record.rect);
    Spw_Getz(m_Data.get(), target, frame, face, extent);
    return extent->w != 0 && extent->h != 0;
}

void CSpwObjectList::MarkDirty(i32 frame)
{
    const CCore* core = CCore::GetInstance();
    if (!m_Data || !m_Panorama || (core && core->m_HardwareDisplay))
        return;
    if (frame < 0 || static_cast<u32>(frame) >= m_SpriteCount)
        return;
    for (i32 face = 0; face < 6; ++face)
    {
        SprTarget target{};
        SprBox extent{};
        // The extent is a position and a size while the dirty rectangle includes both ends: x 10
        // with width 5 covers 10 to 14.
        if (FaceExtent(frame, face, &target, &extent))
            m_Panorama->m_DirtyRegions[face].AddRect(
                CRect(extent.x, extent.y, extent.x + extent.w - 1, extent.y + extent.h - 1));
    }
}

void CSpwObjectList::Draw(CImage*, i32 frame, i32)
{
    CCore* core = CCore::GetInstance();
    if (!m_Data || !m_Panorama || !core)
        return;
    if (frame < 0 || static_cast<u32>(frame) >= m_SpriteCount)
        return;

    if (!core->m_HardwareDisplay)
    {
        for (i32 face = 0; face < 6; ++face)
        {
            const CWarpFaceRecord& record = m_Panorama->m_FaceRecords[face];
            CImage* image = CWarpItem::s_FaceTable.m_Faces[face];
            if (!record.visible || !image)
                continue;
            // Write access is asked for before the lock. The flag is cleared and the image
            // unlocked even when the lock gave no pixels.
            image->flags |= kImageLockWrite;
            image->Lock(0);
            if (image->data)
            {
                SprTarget target = VisibleTarget(record.rect);
                target.pixels = image->data;
                target.pitch = image->pitch;
                Spw_Aff(m_Data.get(), &target, frame, face);
            }
            image->flags &= kImageUnlockMask;
            image->Unlock();
        }
        return;
    }

    IDirect3DDevice3* device = Direct3DDevice;
    DWORD zWrite = 0;
    DWORD zEnable = 0;
    // The quads are painted in order without testing or writing depth, as their corners lie at a
    // far, made-up depth. The old states are put back after the loop, so a return added in between
    // would leave depth off for later drawing.
    if (device)
    {
        device->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zWrite);
        device->GetRenderState(D3DRENDERSTATE_ZENABLE, &zEnable);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    }
    for (i32 face = 0; face < 6; ++face)
    {
        SprTarget target{};
        SprBox extent{};
        if (!FaceExtent(frame, face, &target, &extent))
            continue;

        // The longer side picks the surface, and the comparison is strict so that a texel is left
        // for the colour 0 border: 20 by 90 takes edge 128, and 16 by 16 takes 32.
        const i32 s = std::max(extent.w, extent.h);
        bool drawn = false;
        for (const i32 edge : kSquareEdges)
            if (s < edge)
            {
                DrawTextured(m_Data.get(), &target, frame, face, core->GetSquareSurface(edge), &extent, 0, 0);
                drawn = true;
                break;
            }
        if (drawn)
            continue;
        CNamedSurface* surface = core->GetSquareSurface(kTileSurface);
        // An extent of 300 by 200 gives columns at 0, 127 and 254 and rows at 0 and 127: six
        // tiles, the last one 46 by 73.
        for (i32 column = 0; column < extent.w; column += kTile)
            for (i32 row = 0; row < extent.h; row += kTile)
            {
                SpwRect tile{extent.x + column, extent.y + row, std::min(kTile, extent.w - column),
                             std::min(kTile, extent.h - row)};
                if (tile.w == 0 || tile.h == 0)
                    continue;
                SprTarget tileTarget{};
                tileTarget.top = tile.y;
                tileTarget.bottom = tile.y + kTile;
                tileTarget.left = tile.x;
                tileTarget.right = tile.x + kTile;
                // The extra column and row are rendered but lie outside the quad, so at a seam the
                // linear filter meets the neighbouring tile's texels instead of the colour 0
                // border.
                DrawTextured(m_Data.get(), &tileTarget, frame, face, surface, &tile, 1, 1);
            }
    }
    if (device)
    {
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zWrite);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, zEnable);
    }
}

// Keeps a margin free along the face's edges, 1 pixel for faces of 512 and 768 and 2 for 1024.
// Rectangle and clip are cut by the same amounts, so the first texel still matches the quad's
// corner. On a 512 face, x 0 with width 100 becomes x 1 with width 99. The size can drop to zero
// or below, which the caller must check.
void ClipToFace(SprTarget* target, SpwRect* rect, i32 faceSize)
{
    const i32 m = faceSize / 512;
    if (rect->x < m)
    {
        const i32 shift = m - rect->x;
        rect->x = m;
        rect->w -= shift;
        target->left += shift;
    }
    if (rect->y < m)
    {
        const i32 shift = m - rect->y;
        rect->y = m;
        rect->h -= shift;
        target->top += shift;
    }
    if (rect->x + rect->w + m > faceSize)
    {
        const i32 excess = rect->x + rect->w + m - faceSize;
        rect->w -= excess;
        target->right -= excess;
    }
    if (rect->y + rect->h + m > faceSize)
    {
        const i32 excess = rect->y + rect->h + m - faceSize;
        rect->h -= excess;
        target->bottom -= excess;
    }
}

void CSpwObjectList::DrawTextured(const u8* world, const SprTarget* target, i32 frame, i32 face,
                                  CNamedSurface* surface, SpwRect* rect, i32 extendRight, i32 extendBottom)
{
    CCore* core = CCore::GetInstance();
    C3DRenderer* renderer = core ? core->m_Renderer : nullptr;
    CWarpFaceCameras* cameras = CWarpItem::s_FaceCameras;
    if (!surface || !renderer || !cameras || !world)
        return;
    const i32 faceSize = FaceSize();
    // The caller's target stays as it was, but its rectangle is narrowed in place.
    SprTarget copy = *target;
    ClipToFace(&copy, rect, faceSize);
    if (rect->w <= 0 || rect->h <= 0)
        return;
    // Added after the clipping and to the clip alone, so the quad's size and texture coordinates
    // leave the extra texels out.
    copy.right += extendRight;
    copy.bottom += extendBottom;

    // The part rendered with its top-left at texel (0, 0); the texels just
    // right of it and just below it are colour 0, so that the linear
    // filter fades the edges to nothing.
    CDirectDrawSurface& texture = surface->m_Surface.m_Surface;
    if (!LockWorkTexture(texture))
        return;
    if (texture.data)
    {
        copy.pixels = texture.data;
        copy.pitch = texture.pitch;
        const CColor none(0);
        const C2DPoint rightTop(rect->w, 0), corner(rect->w, rect->h), leftBottom(0, rect->h);
        // The border lines come before the sprite, so that a tile's extra column and row can be
        // rendered over them.
        DrawLine(&texture, &rightTop, &corner, &none);
        DrawLine(&texture, &leftBottom, &corner, &none);
        Spw_AffTexture(world, &copy, 0, 0, frame, face);
    }
    // The surface must be unlocked before the device can draw from it.
    texture.flags &= kImageUnlockMask;
    texture.Unlock();

    if (IDirect3DDevice3* device = Direct3DDevice)
    {
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    }
    CVertexBatch& batch = renderer->batch;
    C3DRenderContext& context = renderer->hwContext;
    batch.Begin();
    context.ClearDrawList();

    // Only the used part of the surface is mapped: a width of 100 in a 128 surface gives u =
    // 0.78125.
    const float u = static_cast<float>(rect->w) / static_cast<float>(texture.width);
    const float v = static_cast<float>(rect->h) / static_cast<float>(texture.height);
    const C2DVector texCoords[4] = {C2DVector(0.0f, 0.0f), C2DVector(u, 0.0f), C2DVector(u, v),
                                    C2DVector(0.0f, v)};

    C3DCamera& view = CWarpItem::s_Camera;
    C3DVector viewPosition;
    // The face cameras are moved to the viewer's eye. With a common eye only a corner's direction
    // matters on screen, so the depth chosen for lifting does not shift the picture against the
    // panorama.
    view.frame.GetPosition(&viewPosition, GetRootFrame());
    cameras->m_Camera.frame.SetPosition(GetRootFrame(), &viewPosition);

    const float x0 = static_cast<float>(rect->x), y0 = static_cast<float>(rect->y);
    const float x1 = static_cast<float>(rect->x + rect->w), y1 = static_cast<float>(rect->y + rect->h);
    const float pixels[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};

    const C3DCamera* faceCamera = SelectCachedMatrix(*cameras, face);
    // A copy, because the widened field of view is for this quad only and must not reach the
    // shared face camera.
    auto local = std::make_unique<C3DCamera>(*faceCamera);
    local->SetFieldOfView(kFaceFieldOfView, faceSize, faceSize, faceSize, faceSize);
    C3DVector corners[4];
    for (int k = 0; k < 4; ++k)
    {
        const C3DVector at(pixels[k][0], pixels[k][1], kCornerRhw);
        C3DVector lifted;
        local->Unproject(&lifted, &at);
        corners[k] = FaceToView(cameras->m_Camera.frame, view.frame, lifted);
    }

    // Near clipping: from the first corner in front, around the quad; an
    // edge that crosses the plane z = near + 1 is cut there.
    C3DVector points[5];
    // Five entries are enough: one plane cuts a quad into at most five corners, three kept and two
    // cut.
    C2DVector uvs[5];
    u32 count = 0;
    auto inFront = [&](int k) { return (view.GetClipCode(&corners[k]) & kClipNear) == 0; };
    const float cut = view.nearPlane + kNearMargin;
    auto crossing = [&](int from, int to)
    {
        const C3DVector& a = corners[from];
        const C3DVector& b = corners[to];
        // The share of the way from the front corner to the one behind. With depths 11 and -9 and
        // the cut at 6, t is 5 / 20 = 0.25, and the new depth is 11 - 0.25 * 20 = 6. The texture
        // coordinates use the same t, so the picture is cut and not squeezed.
        const float t = (a.z - cut) / (a.z - b.z);
        points[count] = C3DVector(a.x - t * (a.x - b.x), a.y - t * (a.y - b.y), a.z - t * (a.z - b.z));
        uvs[count] = C2DVector(texCoords[from].u - t * (texCoords[from].u - texCoords[to].u),
                               texCoords[from].v - t * (texCoords[from].v - texCoords[to].v));
        ++count;
    };
    // Stays -1 when all four corners are behind; no polygon is added then, but the batch is still
    // ended.
    int first = -1;
    for (int k = 0; k < 4 && first < 0; ++k)
        if (inFront(k))
            first = k;
    if (first >= 0)
    {
        points[count] = corners[first];
        uvs[count++] = texCoords[first];
        // A corner behind is replaced by the cuts on its edges to neighbours in front, previous
        // one first, which keeps the order around the polygon. With only corner 2 behind, the
        // points are 0, 1, the cut on 1-2, the cut on 3-2, then 3.
        for (int step = 1; step < 4; ++step)
        {
            const int k = (first + step) % 4;
            const int previous = (k + 3) % 4;
            const int next = (k + 1) % 4;
            if (inFront(k))
            {
                points[count] = corners[k];
                uvs[count++] = texCoords[k];
                continue;
            }
            if (inFront(previous))
                crossing(previous, k);
            if (inFront(next))
                crossing(next, k);
        }

        // The corners are already in the view camera's space, so the view's frame is both source
        // and destination.
        ComputeViewTransform(&context.drawListView, &view.frame, &view.frame, kViewFull);
        context.drawListCamera = &view;
        CMaterial& material = SharedQuad().material;
        material.texture = surface;
        material.colours[0] = C3DColor(0.0f, 1.0f, 0.0f, 1.0f);
        material.colours[1] = C3DColor(0.0f, 0.0f, 0.0f, 1.0f);
        material.flags = 0;
        context.drawListMaterial = &material;
        context.AddDrawListPolygon(points, uvs, count,
                                   kDrawListDiffuse | kDrawListSpecular | kDrawListTexCoords0 |
                                       kDrawListTexCoords1);
    }
    local.reset();
    // Each quad is drawn at once and not gathered, since the next tile or face may render into the
    // same work surface and uses the same material.
    context.DrawQueueHw();
    batch.End();
}

void FlushSpwCache()
{
    Spw_FlushComp();
}
