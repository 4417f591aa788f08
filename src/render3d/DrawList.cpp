// The draw list of a render context on the Direct3D path: polygons queued in
// screen space during a scene, drawn farthest first through the renderer's
// vertex batch with the states of their materials.
#include "render3d/DrawList.h"

#include "graphics/Camera.h"
#include "graphics/PixelFormat.h"
#include "platform/Clock.h"
#include "platform/Direct3D.h"
#include "render3d/3DRenderer.h"

#include <algorithm>

namespace
{
// The alpha test that the translucent materials take from their flags.
void SetAlphaTest(IDirect3DDevice3* device, u32 flags)
{
    // A reference of 1 with greater-or-equal drops just the texels whose alpha is 0. The other
    // branch switches the test off explicitly, or a colour-keyed material drawn earlier would
    // leave it on.
    if (flags & kMaterialColourKey)
    {
        device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
        device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    else
        device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
}

// Stage 0 takes its colour and alpha from arg1 `op` arg2; stages 1 and 2 are
// off.
void SetSingleStage(IDirect3DDevice3* device, DWORD op, DWORD arg2)
{
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, op);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, arg2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, arg2);
    for (DWORD stage = 1; stage <= 2; ++stage)
    {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

// The frame buffer receives new colour × source + old colour × destination.
void SetBlend(IDirect3DDevice3* device, DWORD source, DWORD destination)
{
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, source);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, destination);
}
} // namespace

// A point (2, 1, 4) with scale x 400 and centre x 320 gives w = 0.25 and x = 2 × 400 × 0.25 + 320
// = 520. There is no check of p->z here; AddDrawListPolygon tests the near plane before it calls.
void ProjectPoint(const C3DCamera* camera, float* x, float* y, float* z, float* rhw, const C3DVector* p)
{
    const float w = 1.0f / p->z;
    *x = p->x * camera->scaleX * w + camera->centerX;
    *y = p->y * camera->scaleY * w + camera->centerY;
    *z = camera->depthA - camera->depthB * w;
    *rhw = w;
}

// The cases are tried in a fixed order and the first match returns, so a material flagged both
// additive and translucent is drawn as additive. The batch's colour settings are made even without
// a device. Vertices already batched must be flushed before the call, or they would be drawn with
// the new states.
void CDeviceState::ApplyMaterialRenderStates(CVertexBatch* batch, CMaterial* material, u32, u32)
{
    IDirect3DDevice3* device = Direct3DDevice;
    if (!material)
    {
        // Each call without a material moves the colour on, so successive groups can be told
        // apart: from 0 it goes to 0x102030, then 0x204060.
        debugColour += 0x102030;
        batch->SetColor(debugColour);
        batch->useColour = 1;
        if (device)
        {
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        }
        return;
    }
    CNamedSurface* texture = material->texture;
    if (!texture)
    {
        if (device)
        {
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        }
        return;
    }

    const CDirectDrawSurface& surface = texture->m_Surface.m_Surface;
    const u32 flags = material->flags;
    u32 packed = 0;
    C3DColorToARGB(&packed, material->colours[1]);
    if (flags & kMaterialAdditive)
    {
        // Modulate2X doubles texture × colour, so a colour channel of 0x80 leaves the texture
        // about as bright as it is; without the flag the texture is taken alone. One plus one
        // blending adds the result to the picture, so black texels change nothing. Depth writes
        // are off so that these polygons do not hide what is drawn behind them later.
        const bool coloured = (flags & kMaterialColoured) != 0;
        if (coloured)
            batch->SetColor(packed);
        batch->useColour = coloured ? 1 : 0;
        if (device)
        {
            device->SetTexture(0, surface.texture);
            device->SetTextureStageState(0, D3DTSS_COLOROP, coloured ? D3DTOP_MODULATE2X : D3DTOP_SELECTARG1);
            SetBlend(device, D3DBLEND_ONE, D3DBLEND_ONE);
            device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
        }
        return;
    }
    if (flags & kMaterialTranslucent)
    {
        // The material colour travels in the texture factor here, not in the vertices, so the
        // batch's colour settings are left alone.
        if (device)
        {
            device->SetTexture(0, surface.texture);
            SetSingleStage(device, D3DTOP_MODULATE, D3DTA_TFACTOR);
            device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, packed);
            SetBlend(device, D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA);
            SetAlphaTest(device, flags);
        }
        return;
    }
    // Needs at least two alpha bits: a 4-bit alpha channel comes here, while a 1-bit one falls
    // through to the last case with the opaque formats.
    if (GetMaskBitCount(surface.format.alphaMask) >= 2)
    {
        // Textures with an alpha channel hold premultiplied colours.
        batch->useColour = 0;
        batch->useAlphaOnly = 0;
        if (device)
        {
            device->SetTexture(0, surface.texture);
            SetSingleStage(device, D3DTOP_SELECTARG1, D3DTA_CURRENT);
            // The source factor is one because the colours already contain their alpha; a
            // source-alpha factor would darken them twice.
            SetBlend(device, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA);
        }
        return;
    }
    // Colour is texture × diffuse, but alpha comes from the second argument alone, so the
    // texture's own alpha does not affect the blend.
    batch->SetColor(packed);
    batch->useAlphaOnly = 1;
    batch->useColour = 0;
    if (device)
    {
        device->SetTexture(0, surface.texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        SetAlphaTest(device, flags);
    }
}

// The lists are emptied together because faces refer to vertices by index. The pointers in
// drawListOrder go stale here, which does no harm: DrawQueueHw clears that list before using it.
void C3DRenderContext::ClearDrawList()
{
    drawListVertices.clear();
    drawListFaces.clear();
    drawListNames.clear();
}

// Takes corners in the space that drawListView maps to camera space; the view, camera and material
// must be set beforehand. A polygon with any corner behind the near plane is refused whole with
// false, not cut, because the projection divides by z.
bool C3DRenderContext::AddDrawListPolygon(const C3DVector* corners, const C2DVector* texCoords, u32 count,
                                          u32 attributes)
{
    C3DDrawListFace face;
    face.attributes = attributes;
    face.material = drawListMaterial;
    // An index and not a pointer, since push_back may move the vertices.
    face.firstVertex = static_cast<u32>(drawListVertices.size());
    for (u32 i = 0; i < count; ++i)
    {
        const C3DVector p = drawListView.Apply(corners[i]);
        const u32 code = drawListCamera->GetClipCode(&p);
        // Corners already queued stay in the vertex list, unreferenced.
        if (code & kClipNear)
            return false;
        // The staging vertex is a member, so its colours and second coordinate pair keep what was
        // last put there, and every corner of the polygon gets the same values.
        C3DDrawListVertex& v = drawListStaging;
        ProjectPoint(drawListCamera, &v.x, &v.y, &v.z, &v.rhw, &p);
        v.tu0 = texCoords[i].u;
        v.tv0 = texCoords[i].v;
        drawListVertices.push_back(v);
        // The union of the corners' clip codes; DrawQueueHw hands it to BeginPrimitive.
        face.faceFlags |= code;
        face.depthKey += v.rhw;
        ++face.vertexCount;
    }
    // Corners at z = 2, 4 and 4 sum to 0.5 + 0.25 + 0.25 = 1, so the key is 1/3, as for a point at
    // depth 3.
    face.FinishDepthKey();
    drawListFaces.push_back(face);
    return true;
}

// Draws the queue but does not empty it; ClearDrawList does that. Without a target or a state it
// returns with the queue untouched.
void C3DRenderContext::DrawQueueHw()
{
    if (drawListFaces.empty() || !target || !state)
        return;
    // The pointers lead into drawListFaces, so no face may be added between here and the end of
    // the drawing loop.
    drawListOrder.clear();
    for (C3DDrawListFace& face : drawListFaces)
        drawListOrder.push_back(&face);
    // Ascending 1/z means farthest first: a face at depth 10 (0.1) precedes one at depth 2 (0.5).
    // The stable sort keeps faces of equal depth in queue order, so layers in the same plane do
    // not swap between frames.
    std::stable_sort(drawListOrder.begin(), drawListOrder.end(),
                     [](const C3DDrawListFace* a, const C3DDrawListFace* b)
                     { return DrawListSortKey(*a) < DrawListSortKey(*b); });

    drawStartTime = GetClockTime();
    // These casts are unchecked: the target must be a C3DRenderer and the state a CDeviceState.
    CVertexBatch& batch = static_cast<C3DRenderer*>(target)->batch;
    CDeviceState& device = *static_cast<CDeviceState*>(state);
    CMaterial* material = nullptr;
    u32 tag = 0;
    for (const C3DDrawListFace* face : drawListOrder)
    {
        // Neighbours in depth order that share material and tag go out in one batch. The flush
        // must precede the state change, or waiting vertices would take the next material's look.
        if (face->material != material || face->faceTag != tag)
        {
            batch.Flush();
            material = face->material;
            tag = face->faceTag;
            device.ApplyMaterialRenderStates(&batch, material, tag, face->drawTag);
        }
        batch.BeginPrimitive(face->faceFlags);
        // The end is clamped to the vertex list, so a face's range cannot read past it.
        const u32 end =
            std::min<u32>(face->firstVertex + face->vertexCount, static_cast<u32>(drawListVertices.size()));
        for (u32 i = face->firstVertex; i < end; ++i)
        {
            const C3DDrawListVertex& q = drawListVertices[i];
            if (face->attributes & kDrawListDiffuse)
                batch.writePtr->diffuse = q.diffuse;
            if (face->attributes & kDrawListSpecular)
                batch.writePtr->specular = q.specular;
            if (face->attributes & kDrawListTexCoords0)
                batch.SetTexCoord0(C2DVector(q.tu0, q.tv0));
            if (face->attributes & kDrawListTexCoords1)
                batch.SetTexCoord1(C2DVector(q.tu1, q.tv1));
            const float position[4] = {q.x, q.y, q.z, q.rhw};
            // Comes after the attributes, so that what was written through writePtr belongs to
            // this vertex.
            batch.AddVertex(position);
        }
    }
    // Sends the last group, which no change of material follows.
    batch.Flush();
    drawTime += GetClockTime() - drawStartTime;
}
