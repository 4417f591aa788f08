#pragma once
// The mesh draw loops of the software path and what they set on the span
// rasterizer for each material group.
//
// A loop takes a mesh that the software context's pipeline has transformed,
// culled, projected and clip-coded for one camera, and walks its faces slot
// by slot: a group's material state is set (CSoftwareState's rules), then
// each face not rejected (face flag 0x40) is either drawn at once, as a
// polygon of raster vertices handed to the rasterizer, or appended to the
// context's draw list for the sorted pass. A face touching the near or the
// far plane (face flags 0x10, 0x20) is clipped first: against both planes
// when drawn at once, against one plane when deferred.
//
// One instance per masked mode word (CMeshModeTraits): what travels with a
// vertex is fixed at build time. Raster vertices take the first pair
// (mode 0x1) and the diffuse colour (0x20000); the specular word and the
// second pair only reach the draw list. A raster field an instance does not
// carry gets its default (u, v 0; red, green, blue 1.0), never what an
// earlier polygon left there: the set-ups rewrite the entries in place.
//
// Everything here is written over a port: the rasterizer as the loops draw
// through it, and the images of the materials' textures. CRasterizerPort is
// the one the engine uses; tests give a recording port of the same shape.
// The rasterizer's vertex array and render state are process-wide: main
// thread only, one draw at a time.
#include "graphics/3DColor.h"
#include "graphics/Camera.h"
#include "graphics/Image.h"
#include "graphics/Vector.h"
#include "raster/RasterState.h"
#include "raster/Rasterizer.h"
#include "render3d/3DRenderer.h"
#include "render3d/MeshModeTraits.h"

// Face and vertex clip-code bits the loops test.
inline constexpr u8 kFaceRejected = 0x40;
inline constexpr u8 kFaceTouchesPlanes = 0x30; // near 0x10, far 0x20

// The routine feature words of the material rules (RF_* of the rasterizer).
inline constexpr u32 kSwWordTextured = RF_PERSPECTIVE | RF_TEXTURE | RF_DEPTH; // 0x20000A
inline constexpr u32 kSwWordZBuffer = RF_ZBUFFER | RF_DEPTH;                   // 0x6

// The results of setting a material's state.
inline constexpr u32 kMaterialDrawNow = 1;
inline constexpr u32 kMaterialDeferred = 2;

// The engine's port: the renderer's rasterizer, and the software images of a
// texture record (the system-memory surface and its palette table).
class CRasterizerPort
{
public:
    explicit CRasterizerPort(CRasterizer& rasterizer) : m_Rasterizer(rasterizer) {}

    void SetFlatColor(u32 colour) { m_Rasterizer.SetFlatColor(colour); }
    void SetBlendColor(u32 colour) { m_Rasterizer.SetBlendColor(colour); }
    void SetTransparency(u32 level) { m_Rasterizer.SetTransparency(level); }
    void SetVarColor(const C3DColor& c) { m_Rasterizer.SetVarColor(c.r, c.g, c.b, c.a); }
    void SetTexture(CImage* image) { m_Rasterizer.SetTexture(image); }
    void SetPalette(CImage* image) { m_Rasterizer.SetPalette(image); }
    void SelectRoutine(u32 word) { m_Rasterizer.SelectRoutine(word); }
    void SetFaceClipCode(u32 code) { m_Rasterizer.faceClipCode = code; }
    // The polygon of the vertex array (three or more entries, checked by the
    // caller): through DrawTriangle when the published word has the linear
    // twin bit, else the selected set-up directly.
    void DrawPolygon()
    {
        if (RasterState.currentFlags & RF_LINEARTWIN)
            m_Rasterizer.DrawTriangle();
        else if (RasterState.setup)
            RasterState.setup();
    }

    static CImage* TextureImage(CNamedSurface& texture) { return &texture.m_Surface.m_Surface; }
    static CImage* PaletteImage(CNamedSurface& texture) { return &texture.m_Surface.m_Surface.palette; }

private:
    CRasterizer& m_Rasterizer;
};

// ---- the raster vertex array

inline void ResetRasterVertices()
{
    RasterState.vertexEnd = RasterVertex;
}
inline u32 RasterVertexCount()
{
    return u32(RasterState.vertexEnd - RasterVertex);
}
// Red, green and blue of the entry under the write pointer, which stays.
inline void SetRasterVertexColor(const C3DColor& c)
{
    CRasterVertex& v = *RasterState.vertexEnd;
    v.c0 = c.r;
    v.c1 = c.g;
    v.c2 = c.b;
}
inline void SetRasterVertexTexCoords(const C2DVector& t)
{
    CRasterVertex& v = *RasterState.vertexEnd;
    v.u = t.u;
    v.v = t.v;
}
// Screen x, y and 1/z of the entry under the write pointer, which then moves
// on. The array end is not checked: a clipped triangle has at most five.
inline void AddRasterVertex(float x, float y, float rhw)
{
    CRasterVertex& v = *RasterState.vertexEnd++;
    v.x = x;
    v.y = y;
    v.w = rhw;
}
// Draws the array's polygon when it has three or more vertices.
template <class Port> void DrawRasterPolygon(Port& port)
{
    if (RasterVertexCount() >= 3)
        port.DrawPolygon();
}

// ---- material state

namespace SoftwareLoopsDetail
{
// Locks `image` for the draw: the lock bit, then the level. False, with the
// image as it was, when it has no level or no pixels once locked.
inline bool LockForDraw(CImage* image, u32 lockBit, u32 level)
{
    if (!image || image->levels == 0)
        return false;
    image->flags |= lockBit;
    image->Lock(level);
    if (image->data)
        return true;
    image->flags &= kImageUnlockMask;
    image->Unlock();
    return false;
}

inline void UnlockAfterDraw(CImage* image)
{
    image->flags &= kImageUnlockMask;
    image->Unlock();
}
} // namespace SoftwareLoopsDetail

// The rules of a material group's state; the result is kMaterialDrawNow or
// kMaterialDeferred.
//   - no material: flat white, word 0x1;
//   - a coloured material (0x2000000) that is neither additive nor
//     subtractive is deferred, nothing touched;
//   - else the flat colour is colours[0]; without a usable texture the word is
//     0x1 (0x100000 with shading), never z-buffered nor transparent;
//   - a texture is locked for reading at the mip byte's level (the last level
//     beyond it) and bound, then a paletted one (format flag 0x40) has its
//     palette locked for writing at 0 and bound: 0x20800A, keyed on index 0
//     (0x400000, transparency 0); else 0x20000A, keyed on opaque black
//     (0x400000, blend colour 0xFF000000, set after the texture is bound);
//     then 0x6 with the z-buffer byte, 0x10000000 and the Var colour
//     colours[1] for a coloured material, and additive 0x2000000 before
//     subtractive 0x8000000 before shading 0x100000.
// A texture with no level, or whose image (or palette) has no pixels once
// locked, is drawn untextured and left unlocked, so its end does nothing.
template <class Port>
u32 ApplyMaterialStateSw(const CSoftwareState& state, Port& port, const CMaterial* material)
{
    using namespace SoftwareLoopsDetail;
    if (!material)
    {
        port.SetFlatColor(0xFFFFFFFF);
        port.SelectRoutine(RF_FLAT);
        return kMaterialDrawNow;
    }
    const u32 flags = material->flags;
    const bool blended = (flags & (kMaterialAdditive | kMaterialSubtractive)) != 0;
    if ((flags & kMaterialColoured) && !blended)
        return kMaterialDeferred;
    u32 flat = 0;
    C3DColorToARGB(&flat, material->colours[0]);
    port.SetFlatColor(flat);

    CImage* image = material->texture ? port.TextureImage(*material->texture) : nullptr;
    bool textured = false;
    if (image && image->levels != 0)
    {
        const u32 level = state.mipLevel < image->levels ? state.mipLevel : image->levels - 1;
        textured = LockForDraw(image, kImageLockRead, level);
    }
    if (textured)
        port.SetTexture(image);
    const bool paletted = textured && image->format.Has(kPixelFormatPaletted);
    CImage* palette = paletted ? port.PaletteImage(*material->texture) : nullptr;
    if (paletted && !LockForDraw(palette, kImageLockWrite, 0))
    {
        UnlockAfterDraw(image);
        port.SetTexture(nullptr);
        textured = false;
    }
    if (!textured)
    {
        port.SelectRoutine(state.modulateTexture ? RF_GOURAUDMONO : RF_FLAT);
        return kMaterialDrawNow;
    }

    u32 word = kSwWordTextured;
    if (paletted)
    {
        port.SetPalette(palette);
        word |= RF_PALETTE;
        if (flags & kMaterialColourKey)
        {
            port.SetTransparency(0);
            word |= RF_OPACITY;
        }
    }
    else if (flags & kMaterialColourKey)
    {
        port.SetBlendColor(0xFF000000);
        word |= RF_OPACITY;
    }
    if (state.zEnable)
        word |= kSwWordZBuffer;
    if (flags & kMaterialColoured)
    {
        word |= RF_VAR;
        port.SetVarColor(material->colours[1]);
    }
    if (flags & kMaterialAdditive)
        word |= RF_ADD;
    else if (flags & kMaterialSubtractive)
        word |= RF_DESTSUBSRC;
    else if (state.modulateTexture)
        word |= RF_GOURAUDMONO;
    port.SelectRoutine(word);
    return kMaterialDrawNow;
}

// Ends a state set with kMaterialDrawNow: the texture's image (and a
// paletted one's palette) gets its lock bits cleared (0x40000000 stays) and
// is unlocked, and the rasterizer binds neither. Nothing for no material, no
// texture, or a texture the rules left unlocked.
template <class Port> void EndMaterialStateSw(Port& port, const CMaterial* material)
{
    using namespace SoftwareLoopsDetail;
    if (!material || !material->texture)
        return;
    CImage* image = port.TextureImage(*material->texture);
    if (!image || !image->IsLocked())
        return;
    const bool paletted = image->format.Has(kPixelFormatPaletted);
    UnlockAfterDraw(image);
    port.SetTexture(nullptr);
    if (paletted)
    {
        CImage* palette = port.PaletteImage(*material->texture);
        if (palette && palette->IsLocked())
            UnlockAfterDraw(palette);
        port.SetPalette(nullptr);
    }
}

// ---- faces drawn at once

namespace SoftwareLoopsDetail
{
// A corner's raster attributes in the instance's mode: its colour (1.0 when
// the mode has none) and its first pair (0, 0 when it has none).
struct CCornerAttributes
{
    C3DColor colour{1.0f, 1.0f, 1.0f, 1.0f};
    C2DVector pair;
};

template <u32 Mode> CCornerAttributes CornerAttributes(const C3DRenderContext& c, u32 corner)
{
    using T = CMeshModeTraits<Mode>;
    CCornerAttributes a;
    if constexpr (T::kDiffuse)
        a.colour = ColorARGBToC3DColor(c.colourSource[c.colourIndexCursor[corner]]);
    if constexpr (T::kTexCoords0)
        a.pair = c.texCoords0[corner];
    return a;
}

inline void WriteAttributes(const CCornerAttributes& a)
{
    SetRasterVertexColor(a.colour);
    SetRasterVertexTexCoords(a.pair);
}

// The crossing of the edge P -> C with the plane at camera depth d, t
// measured from P whichever corner survives.
template <u32 Mode>
void AddCrossing(const C3DRenderContext& c, const C3DCamera& camera, u32 p, u32 cur,
                 const CCornerAttributes& ap, const CCornerAttributes& ac, float d)
{
    using T = CMeshModeTraits<Mode>;
    const C3DViewPosition& P = c.viewPositions[p];
    const C3DViewPosition& C = c.viewPositions[cur];
    const float t = (d - P.z) / (C.z - P.z);
    CCornerAttributes a;
    if constexpr (T::kDiffuse)
        a.colour = ap.colour + (ac.colour - ap.colour).Scale(t);
    if constexpr (T::kTexCoords0)
        a.pair = ap.pair + (ac.pair - ap.pair) * t;
    WriteAttributes(a);
    const C3DVector point(P.x + (C.x - P.x) * t, P.y + (C.y - P.y) * t, d);
    float x, y, z, rhw;
    ProjectPoint(&camera, &x, &y, &z, &rhw, &point);
    AddRasterVertex(x, y, rhw);
}

inline void AddCorner(const C3DRenderContext& c, u32 vertex, const CCornerAttributes& a)
{
    WriteAttributes(a);
    const C3DScreenVertex& s = c.screenVertices[vertex];
    AddRasterVertex(s.x, s.y, s.rhw);
}

// 0 inside, 1 nearer than the near plane, 2 beyond the far plane; a vertex
// with both bits counts as nearer.
inline u32 CornerClass(u8 code)
{
    return (code & kClipNear) ? 1u : (code & kClipFar) ? 2u : 0u;
}
} // namespace SoftwareLoopsDetail

// The face under the context's cursors, needing no clipping, drawn at once.
template <u32 Mode, class Port> void DrawFaceSw(const C3DRenderContext& c, Port& port)
{
    using namespace SoftwareLoopsDetail;
    port.SetFaceClipCode(*c.faceFlagCursor & 0x3F);
    ResetRasterVertices();
    for (u32 k = 0; k < 3; ++k)
        AddCorner(c, c.indexCursor[k], CornerAttributes<Mode>(c, k));
    DrawRasterPolygon(port);
}

// The face under the context's cursors, touching the near or the far plane,
// clipped against both and drawn at once: edges (2, 0), (0, 1), (1, 2), from
// the previous corner P to the current one C; on an edge between a nearer and
// a farther-out corner the crossing on P's side comes first, and an inside C
// follows its crossing. 3 to 5 vertices, or none (nothing drawn). The cursors
// stay where they are.
template <u32 Mode, class Port>
void ClipFaceToRasterSw(const C3DRenderContext& c, Port& port, const C3DCamera& camera)
{
    using namespace SoftwareLoopsDetail;
    port.SetFaceClipCode(*c.faceFlagCursor & 0x3F);
    ResetRasterVertices();
    const u16* corners = c.indexCursor;
    const float nearD = camera.nearPlane;
    const float farD = camera.farPlane;
    u32 p = corners[2];
    CCornerAttributes ap = CornerAttributes<Mode>(c, 2);
    u32 classP = CornerClass(c.vertexFlags[p]);
    for (u32 k = 0; k < 3; ++k)
    {
        const u32 cur = corners[k];
        const CCornerAttributes ac = CornerAttributes<Mode>(c, k);
        const u32 classC = CornerClass(c.vertexFlags[cur]);
        if (classC != classP)
        {
            // P's plane first (when P is out), then C's (when C is out).
            if (classP == 1)
                AddCrossing<Mode>(c, camera, p, cur, ap, ac, nearD);
            else if (classP == 2)
                AddCrossing<Mode>(c, camera, p, cur, ap, ac, farD);
            if (classC == 1)
                AddCrossing<Mode>(c, camera, p, cur, ap, ac, nearD);
            else if (classC == 2)
                AddCrossing<Mode>(c, camera, p, cur, ap, ac, farD);
        }
        if (classC == 0)
            AddCorner(c, cur, ac);
        p = cur;
        ap = ac;
        classP = classC;
    }
    DrawRasterPolygon(port);
}

// ---- the loops

namespace SoftwareLoopsDetail
{
template <u32 Mode> void NextFace(C3DRenderContext& c)
{
    using T = CMeshModeTraits<Mode>;
    c.indexCursor += 3;
    ++c.faceFlagCursor;
    if constexpr (T::kColourIndices)
        c.colourIndexCursor += 3;
    if constexpr (T::kTexCoords0)
        c.texCoords0 += 3;
    if constexpr (T::kTexCoords1)
        c.texCoords1 += 3;
}

// One face of a group whose state answered `result`.
template <u32 Mode, class Port, class DeferredClip>
void DrawOrDeferFace(C3DRenderContext& c, Port& port, const C3DCamera& camera, const CMaterial* material,
                     u32 key, u32 result, DeferredClip& clipDeferred)
{
    const u8 flags = *c.faceFlagCursor;
    if (flags & kFaceRejected)
        return;
    if (result == kMaterialDrawNow)
    {
        if (flags & kFaceTouchesPlanes)
            ClipFaceToRasterSw<Mode>(c, port, camera);
        else
            DrawFaceSw<Mode>(c, port);
    }
    else if (flags & kFaceTouchesPlanes)
        clipDeferred(c, camera, material, key);
    else
        QueueDrawListFace<Mode>(c, const_cast<CMaterial*>(material), key);
}
} // namespace SoftwareLoopsDetail

// The loop of one instance over a processed mesh, slot by slot with the
// context's slot materials (a slot beyond them has none). Without per-face
// state keys (the context's faceTags) a group's state is set once, its faces
// drawn or deferred with the context's key (faceTag), and a group drawn now
// ended afterwards, an empty one too. With them, the state is set with the
// group's first key and set again, same material, where the key changes,
// ending it first when drawn now; the deferred faces carry their own keys.
// Every cursor moves on by one face after each face, whatever became of it.
// A deferred face is queued whole (QueueDrawListFace, shared with the
// Direct3D loops); one that touches a plane goes to `clipDeferred` (context,
// camera, material, key), the engine's being ClipNearFarToDrawList.
template <u32 Mode, class Port, class DeferredClip>
void DrawMeshesSwWith(C3DRenderContext& c, Port& port, const CSoftwareState& state, const C3DCamera& camera,
                      const C3DMesh& mesh, DeferredClip clipDeferred)
{
    using namespace SoftwareLoopsDetail;
    using T = CMeshModeTraits<Mode>;
    c.indexCursor = mesh.indices.data();
    c.faceFlagCursor = c.faceFlagResult ? c.faceFlagResult : c.faceFlags.data();
    if constexpr (T::kColourIndices)
        c.colourIndexCursor = mesh.colourIndices.data();
    const u32* keys = c.faceTags;
    for (u32 g = 0; g < mesh.materialSlotCount; ++g)
    {
        const CMaterial* material = g < c.slotMaterials.size() ? c.slotMaterials[g] : nullptr;
        const u32 n = mesh.facesPerSlot[g];
        if (!keys)
        {
            const u32 result = ApplyMaterialStateSw(state, port, material);
            for (u32 f = 0; f < n; ++f)
            {
                DrawOrDeferFace<Mode>(c, port, camera, material, c.faceTag, result, clipDeferred);
                NextFace<Mode>(c);
            }
            if (result == kMaterialDrawNow)
                EndMaterialStateSw(port, material);
            continue;
        }
        u32 key = n ? *keys : 0;
        u32 result = ApplyMaterialStateSw(state, port, material);
        for (u32 f = 0; f < n; ++f, ++keys)
        {
            if (*keys != key)
            {
                if (result == kMaterialDrawNow)
                    EndMaterialStateSw(port, material);
                key = *keys;
                result = ApplyMaterialStateSw(state, port, material);
            }
            DrawOrDeferFace<Mode>(c, port, camera, material, key, result, clipDeferred);
            NextFace<Mode>(c);
        }
        if (result == kMaterialDrawNow)
            EndMaterialStateSw(port, material);
    }
}

// The engine's instances, on a software context (its target the rasterizer,
// its state the CSoftwareState): mode 0 is the generic loop, the others the
// eleven of kMeshLoopModes. The render pass runs the one of its masked mode.
template <u32 Mode>
void DrawMeshesSw(C3DRenderContext& context, const C3DCamera& camera, const C3DMesh& mesh);
// The immediate clip of the face at a software context's cursors, over its
// rasterizer (the per-face-key path's clip-and-draw routine).
template <u32 Mode> void ClipFaceToRasterSw(C3DRenderContext& context, const C3DCamera& camera);
