// The mesh draw loops of the Direct3D path: one template over the mode word,
// whose traits fix the vertex attributes carried, so that the per-face and
// per-vertex work holds no attribute test. A loop walks a processed mesh
// group by group, binds each group's material and either adds the faces to
// the vertex batch (one DrawPrimitive per group) or queues them in the
// context's draw list, which is drawn sorted after the meshes.
#include "render3d/3DRenderer.h"

#include "graphics/Camera.h"
#include "graphics/PixelFormat.h"
#include "platform/Direct3D.h"
#include "render3d/MeshModeTraits.h"

#include <cassert>

namespace
{
// The key of a face queued whole: the sum of its three 1/z times this float
// (bits 0x3EAAAAAB), a product rather than a division by 3.
constexpr float kOneThird = 0.33333334f;

// A plane-crossing test of a vertex's clip code.
enum class ESide
{
    Inside,
    Near,
    Beyond,
};

ESide SideOf(u8 code)
{
    // A code with both bits counts as nearer than the near plane.
    if (code & kClipNear)
        return ESide::Near;
    if (code & kClipFar)
        return ESide::Beyond;
    return ESide::Inside;
}

// One face corner as a clip reads it: its vertex, its camera-space position
// and, as the mode carries them, its attributes on the float scale.
template <u32 Mode> struct CClipCorner
{
    using Traits = CMeshModeTraits<Mode>;

    u16 vertex = 0;
    u16 output = 0; // the colour arrays' index
    C3DVector view;
    C3DColor diffuse;
    C3DColor specular;
    C2DVector uv0;
    C2DVector uv1;

    void Load(const C3DRenderContext& c, u32 k)
    {
        vertex = c.indexCursor[k];
        const C3DViewPosition& p = c.viewPositions[vertex];
        view = C3DVector(p.x, p.y, p.z);
        if constexpr (Traits::kColourIndices)
            output = c.colourIndexCursor[k];
        if constexpr (Traits::kDiffuse)
            diffuse = ColorARGBToC3DColor(c.colourSource[output]);
        if constexpr (Traits::kSpecular)
            specular = ColorARGBToC3DColor(c.secondColourSource[output]);
        if constexpr (Traits::kTexCoords0)
            uv0 = c.texCoords0[k];
        if constexpr (Traits::kTexCoords1)
            uv1 = c.texCoords1[k];
    }
};

// The attributes a mode carries at the point `from + (to - from) × t`, into
// the batch vertex at the write pointer; the others get their defaults.
template <u32 Mode>
void StoreInterpolated(CVertexBatch& batch, const CClipCorner<Mode>& from, const CClipCorner<Mode>& to, float t)
{
    using Traits = CMeshModeTraits<Mode>;
    C3DTLVertex& v = *batch.writePtr;
    if constexpr (Traits::kDiffuse)
        batch.SetDiffuse(from.diffuse + (to.diffuse - from.diffuse).Scale(t));
    else
        v.diffuse = 0xFFFFFFFFu;
    if constexpr (Traits::kSpecular)
        batch.SetSpecular(from.specular + (to.specular - from.specular).Scale(t));
    else
        v.specular = 0;
    batch.SetTexCoord0(Traits::kTexCoords0 ? from.uv0 + (to.uv0 - from.uv0) * t : C2DVector(0.0f, 0.0f));
    batch.SetTexCoord1(Traits::kTexCoords1 ? from.uv1 + (to.uv1 - from.uv1) * t : C2DVector(0.0f, 0.0f));
}

// Corner k of the face at the cursors, as it stands, into the batch: its
// packed colours (a float round trip would give the same words), its pairs
// and its projected position.
template <u32 Mode> void AddCorner(CVertexBatch& batch, const C3DRenderContext& c, u32 k)
{
    using Traits = CMeshModeTraits<Mode>;
    C3DTLVertex& v = *batch.writePtr;
    if constexpr (Traits::kDiffuse)
        v.diffuse = c.colourSource[c.colourIndexCursor[k]];
    else
        v.diffuse = 0xFFFFFFFFu;
    if constexpr (Traits::kSpecular)
        v.specular = c.secondColourSource[c.colourIndexCursor[k]];
    else
        v.specular = 0;
    batch.SetTexCoord0(Traits::kTexCoords0 ? c.texCoords0[k] : C2DVector(0.0f, 0.0f));
    batch.SetTexCoord1(Traits::kTexCoords1 ? c.texCoords1[k] : C2DVector(0.0f, 0.0f));
    batch.AddVertex(&c.screenVertices[c.indexCursor[k]].x);
}

// Corner k of the face at the cursors into a new draw-list vertex.
template <u32 Mode> C3DDrawListVertex& QueueCorner(C3DRenderContext& c, u32 k)
{
    using Traits = CMeshModeTraits<Mode>;
    C3DDrawListVertex& v = c.drawListVertices.emplace_back();
    const C3DScreenVertex& s = c.screenVertices[c.indexCursor[k]];
    v.x = s.x;
    v.y = s.y;
    v.z = s.depth;
    v.rhw = s.rhw;
    if constexpr (Traits::kDiffuse)
        v.diffuse = c.colourSource[c.colourIndexCursor[k]];
    if constexpr (Traits::kSpecular)
        v.specular = c.secondColourSource[c.colourIndexCursor[k]];
    if constexpr (Traits::kTexCoords0)
    {
        v.tu0 = c.texCoords0[k].u;
        v.tv0 = c.texCoords0[k].v;
    }
    if constexpr (Traits::kTexCoords1)
    {
        v.tu1 = c.texCoords1[k].u;
        v.tv1 = c.texCoords1[k].v;
    }
    return v;
}

// The face at the cursors queued whole.
template <u32 Mode> void QueueFace(C3DRenderContext& c, u8 flags, CMaterial* material, u32 faceTag)
{
    C3DDrawListFace& face = c.drawListFaces.emplace_back();
    face.faceFlags = flags;
    face.attributes = CMeshModeTraits<Mode>::kAttributes;
    face.vertexCount = 3;
    face.material = material;
    face.faceTag = faceTag;
    face.firstVertex = static_cast<u32>(c.drawListVertices.size());
    face.drawTag = c.drawTag;
    const float r0 = QueueCorner<Mode>(c, 0).rhw;
    const float r1 = QueueCorner<Mode>(c, 1).rhw;
    const float r2 = QueueCorner<Mode>(c, 2).rhw;
    face.depthKey = ((r0 + r1) + r2) * kOneThird;
}
} // namespace

u32 CDeviceState::SetMaterialStateHw(CVertexBatch* batch, CMaterial* material, u32, u32)
{
    IDirect3DDevice3* device = Direct3DDevice;
    const auto renderState = [device](D3DRENDERSTATETYPE state, DWORD value)
    {
        if (device)
            device->SetRenderState(state, value);
    };
    const auto stageState = [device](D3DTEXTURESTAGESTATETYPE state, DWORD value)
    {
        if (device)
            device->SetTextureStageState(0, state, value);
    };

    if (!material)
    {
        debugColour += 0x102030;
        batch->SetColor(debugColour);
        batch->useColour = 1;
        stageState(D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        renderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        // A previous translucent group's blending would show through the
        // debug colour.
        renderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        return 1;
    }
    const u32 flags = material->flags;
    const bool queue = (capsFlags & kCapsDeferTranslucent) != 0;
    const bool blended = (flags & (kMaterialAdditive | kMaterialSubtractive)) != 0;
    if ((flags & kMaterialColoured) && !blended)
    {
        if (queue)
            return 2;
        ApplyMaterialRenderStates(batch, material, 0, 0);
    }
    CNamedSurface* texture = material->texture;
    if (!texture)
    {
        batch->useColour = 0;
        stageState(D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        renderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        // Without a texture there is no texel alpha to test: a previous
        // colour-keyed group's test would cut on the vertex alpha.
        renderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        return 1;
    }
    const CDirectDrawSurface& surface = texture->m_Surface.m_Surface;
    // A one-bit alpha is a colour key, not translucency.
    if (GetMaskBitCount(surface.format.alphaMask) > 1)
    {
        if (queue)
            return 2;
        ApplyMaterialRenderStates(batch, material, 0, 0);
    }
    if (device)
        device->SetTexture(0, surface.texture);
    const DWORD depthTest = zEnable ? zEnableValue : FALSE;
    if (blended)
    {
        // Additive wins over subtractive.
        if (flags & kMaterialColoured)
        {
            u32 tint = 0;
            C3DColorToARGB(&tint, material->colours[1]);
            batch->SetColor(tint);
            batch->useColour = 1;
            stageState(D3DTSS_COLOROP, D3DTOP_MODULATE2X);
        }
        else
        {
            batch->useColour = 0;
            stageState(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        }
        const bool additive = (flags & kMaterialAdditive) != 0;
        renderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        renderState(D3DRENDERSTATE_SRCBLEND, additive ? D3DBLEND_ONE : D3DBLEND_ZERO);
        renderState(D3DRENDERSTATE_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCCOLOR);
        renderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
        renderState(D3DRENDERSTATE_ZENABLE, depthTest);
        return 1;
    }
    renderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    renderState(D3DRENDERSTATE_ZWRITEENABLE, zEnable ? TRUE : FALSE);
    renderState(D3DRENDERSTATE_ZENABLE, depthTest);
    batch->useColour = 0;
    batch->useAlphaOnly = 0;
    stageState(D3DTSS_COLOROP, modulateTexture ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
    if (flags & kMaterialColourKey)
    {
        // Every vertex keeps its colour and takes alpha 255; the texel's
        // alpha decides.
        batch->useAlphaOnly = 1;
        batch->SetColor(0xFFFFFFFFu);
        renderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        stageState(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        renderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
        renderState(D3DRENDERSTATE_ALPHAREF, 1);
        renderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    else
        renderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
    return 1;
}

template <u32 Mode> void C3DRenderer::ClipFaceToBatchHw(const C3DCamera* camera)
{
    C3DRenderContext& c = hwContext;
    batch.BeginPrimitive(*c.faceFlagCursor);
    CClipCorner<Mode> corners[3];
    for (u32 k = 0; k < 3; ++k)
        corners[k].Load(c, k);
    // Each crossing is measured from the edge's previous corner P toward its
    // current corner C.
    const auto cross = [&](const CClipCorner<Mode>& P, const CClipCorner<Mode>& C, float plane)
    {
        const float t = (plane - P.view.z) / (C.view.z - P.view.z);
        const C3DVector point(P.view.x + (C.view.x - P.view.x) * t, P.view.y + (C.view.y - P.view.y) * t, plane);
        StoreInterpolated<Mode>(batch, P, C, t);
        float position[4];
        ProjectPoint(camera, &position[0], &position[1], &position[2], &position[3], &point);
        batch.AddVertex(position);
    };
    const auto planeOf = [camera](ESide side) { return side == ESide::Near ? camera->nearPlane : camera->farPlane; };
    u32 previous = 2;
    ESide previousSide = SideOf(c.vertexFlags[corners[2].vertex]);
    for (u32 k = 0; k < 3; ++k)
    {
        const ESide side = SideOf(c.vertexFlags[corners[k].vertex]);
        if (side != previousSide)
        {
            // Leaving the previous corner's outside, then entering the
            // current corner's: near before beyond on an edge that spans both.
            if (previousSide != ESide::Inside)
                cross(corners[previous], corners[k], planeOf(previousSide));
            if (side != ESide::Inside)
                cross(corners[previous], corners[k], planeOf(side));
        }
        if (side == ESide::Inside)
            AddCorner<Mode>(batch, c, k);
        previous = k;
        previousSide = side;
    }
}

template <u32 Mode> void QueueDrawListFace(C3DRenderContext& c, CMaterial* material, u32 faceTag)
{
    QueueFace<Mode>(c, *c.faceFlagCursor, material, faceTag);
}

template <u32 Mode> void C3DRenderer::ClipNearFarHw(const C3DCamera* camera, CMaterial* material, u32 faceTag)
{
    ClipNearFarToDrawList<Mode>(hwContext, camera, material, faceTag);
}

template <u32 Mode>
void ClipNearFarToDrawList(C3DRenderContext& c, const C3DCamera* camera, CMaterial* material, u32 faceTag)
{
    using Traits = CMeshModeTraits<Mode>;
    const u8 flags = *c.faceFlagCursor;
    // A face crossing both planes is cut at the near one only.
    const u8 outsideBit = (flags & kClipNear) ? kClipNear : kClipFar;
    const float plane = (flags & kClipNear) ? camera->nearPlane : camera->farPlane;

    const std::size_t faceIndex = c.drawListFaces.size();
    C3DDrawListFace& face = c.drawListFaces.emplace_back();
    face.faceFlags = flags;
    face.attributes = Traits::kAttributes;
    face.material = material;
    face.faceTag = faceTag;
    face.firstVertex = static_cast<u32>(c.drawListVertices.size());
    face.drawTag = c.drawTag;

    CClipCorner<Mode> corners[3];
    for (u32 k = 0; k < 3; ++k)
        corners[k].Load(c, k);
    // Measured from the inside end I toward the outside end O, so that two
    // faces sharing the edge get the same point.
    const auto cross = [&](const CClipCorner<Mode>& I, const CClipCorner<Mode>& O)
    {
        const float t = (plane - I.view.z) / (O.view.z - I.view.z);
        const C3DVector point((O.view.x - I.view.x) * t + I.view.x, (O.view.y - I.view.y) * t + I.view.y, plane);
        C3DDrawListVertex& v = c.drawListVertices.emplace_back();
        if constexpr (Traits::kDiffuse)
            C3DColorToARGB(&v.diffuse, (O.diffuse - I.diffuse).Scale(t) + I.diffuse);
        if constexpr (Traits::kSpecular)
            C3DColorToARGB(&v.specular, (O.specular - I.specular).Scale(t) + I.specular);
        if constexpr (Traits::kTexCoords0)
        {
            const C2DVector uv = (O.uv0 - I.uv0) * t + I.uv0;
            v.tu0 = uv.u;
            v.tv0 = uv.v;
        }
        if constexpr (Traits::kTexCoords1)
        {
            const C2DVector uv = (O.uv1 - I.uv1) * t + I.uv1;
            v.tu1 = uv.u;
            v.tv1 = uv.v;
        }
        ProjectPoint(camera, &v.x, &v.y, &v.z, &v.rhw, &point);
        ++face.vertexCount;
        face.depthKey += v.rhw;
    };
    u32 previous = 2;
    bool previousOut = (c.vertexFlags[corners[2].vertex] & outsideBit) != 0;
    for (u32 k = 0; k < 3; ++k)
    {
        const bool out = (c.vertexFlags[corners[k].vertex] & outsideBit) != 0;
        if (out && !previousOut)
            cross(corners[previous], corners[k]);
        else if (!out)
        {
            if (previousOut)
                cross(corners[k], corners[previous]);
            face.depthKey += QueueCorner<Mode>(c, k).rhw;
            ++face.vertexCount;
        }
        previous = k;
        previousOut = out;
    }
    if (face.vertexCount == 0)
    {
        // Wholly beyond the plane: nothing to draw, and no 0/0 key to sort.
        c.drawListFaces.resize(faceIndex);
        return;
    }
    face.depthKey /= static_cast<float>(face.vertexCount);
}

template <u32 Mode> void C3DRenderer::DrawMeshesHw(const C3DCamera* camera, const C3DMesh* mesh)
{
    using Traits = CMeshModeTraits<Mode>;
    C3DRenderContext& c = hwContext;
    c.indexCursor = mesh->indices.data();
    c.faceFlagCursor = c.faceFlagResult ? c.faceFlagResult : c.faceFlags.data();
    if constexpr (Traits::kColourIndices)
        c.colourIndexCursor = mesh->colourIndices.data();
    const u32 groups = mesh->materialSlotCount;
    if (groups == 0)
        return;
#ifndef NDEBUG
    u32 faces = 0;
    for (u32 g = 0; g < groups; ++g)
        faces += mesh->facesPerSlot[g];
    assert(faces <= mesh->faceCount && "the group face counts cover the mesh's faces");
#endif

    const u32* keyCursor = c.faceTags;
    for (u32 g = 0; g < groups; ++g)
    {
        // The draw list holds mutable material pointers, as the sprites'
        // faces need; the loops never write through them.
        CMaterial* material = g < c.slotMaterials.size() ? const_cast<CMaterial*>(c.slotMaterials[g]) : nullptr;
        const u32 count = mesh->facesPerSlot[g];
        // With per-face tags the group starts with its first face's, read only
        // when the group has a face.
        u32 key = (keyCursor && count) ? *keyCursor : c.faceTag;
        u32 code = deviceState.SetMaterialStateHw(&batch, material, key, c.drawTag);
        for (u32 i = 0; i < count; ++i)
        {
            if (keyCursor)
            {
                const u32 faceKey = *keyCursor++;
                if (faceKey != key)
                {
                    if (code & 1)
                        batch.Flush();
                    key = faceKey;
                    code = deviceState.SetMaterialStateHw(&batch, material, key, c.drawTag);
                }
            }
            const u8 flags = *c.faceFlagCursor;
            if (!(flags & kClipOutside))
            {
                const bool crosses = (flags & (kClipNear | kClipFar)) != 0;
                if (code & 1)
                {
                    if (crosses)
                        ClipFaceToBatchHw<Mode>(camera);
                    else
                    {
                        batch.BeginPrimitive(flags);
                        AddCorner<Mode>(batch, c, 0);
                        AddCorner<Mode>(batch, c, 1);
                        AddCorner<Mode>(batch, c, 2);
                    }
                }
                else if (crosses)
                    ClipNearFarHw<Mode>(camera, material, key);
                else
                    QueueFace<Mode>(c, flags, material, key);
            }
            c.indexCursor += 3;
            ++c.faceFlagCursor;
            if constexpr (Traits::kColourIndices)
                c.colourIndexCursor += 3;
            if constexpr (Traits::kTexCoords0)
                c.texCoords0 += 3;
            if constexpr (Traits::kTexCoords1)
                c.texCoords1 += 3;
        }
        if (code & 1)
            batch.Flush();
    }
}

#define HALCYTE_MESH_LOOP_HW(mode)                                                                                    \
    template void C3DRenderer::DrawMeshesHw<mode>(const C3DCamera*, const C3DMesh*);                                \
    template void C3DRenderer::ClipFaceToBatchHw<mode>(const C3DCamera*);                                           \
    template void C3DRenderer::ClipNearFarHw<mode>(const C3DCamera*, CMaterial*, u32);                              \
    template void QueueDrawListFace<mode>(C3DRenderContext&, CMaterial*, u32);                                      \
    template void ClipNearFarToDrawList<mode>(C3DRenderContext&, const C3DCamera*, CMaterial*, u32);
HALCYTE_MESH_LOOP_HW(0)
HALCYTE_MESH_LOOP_HW(0x20000)
HALCYTE_MESH_LOOP_HW(0x40000)
HALCYTE_MESH_LOOP_HW(0x60000)
HALCYTE_MESH_LOOP_HW(0x1)
HALCYTE_MESH_LOOP_HW(0x20001)
HALCYTE_MESH_LOOP_HW(0x40001)
HALCYTE_MESH_LOOP_HW(0x60001)
HALCYTE_MESH_LOOP_HW(0x3)
HALCYTE_MESH_LOOP_HW(0x20003)
HALCYTE_MESH_LOOP_HW(0x40003)
HALCYTE_MESH_LOOP_HW(0x60003)
#undef HALCYTE_MESH_LOOP_HW
