// A 3D frame of the renderer on either path: its begin (the Direct3D scene
// opened with the default states, or the software images locked, the back
// surface copied into renderImage and the depth image cleared), and its end
// (the draw list drawn farthest first; the scene closed with z off, or
// renderImage presented on the back surface). The software draw list is
// drawn here too.
#include "render3d/3DRenderer.h"

#include "graphics/3DColor.h"
#include "graphics/Draw.h"
#include "graphics/PixelConvert.h"
#include "platform/Clock.h"
#include "platform/Direct3D.h"
#include "platform/DirectDrawWindow.h"
#include "raster/RasterState.h"
#include "render3d/SoftwareLoops.h"

#include <algorithm>

namespace
{
// The part of the back surface and renderImage that a software frame
// covers: the smaller of the two.
struct CFrameArea
{
    u32 width;
    u32 height;
};

CFrameArea SharedArea(const CImage& back, const CImage& render)
{
    return {std::min(back.width, render.width), std::min(back.height, render.height)};
}

// The display formats a software frame is shown on, by the width of the back
// surface's green mask.
enum class EBackFormat
{
    k555,
    k565,
    k8888,
    kNone,
};

EBackFormat BackFormat(const CImage& back)
{
    switch (GetMaskBitCount(back.format.greenMask))
    {
    case 5:
        return EBackFormat::k555;
    case 6:
        return EBackFormat::k565;
    case 8:
        return back.format.BytesPerPixel() == 4 ? EBackFormat::k8888 : EBackFormat::kNone;
    default:
        return EBackFormat::kNone;
    }
}

void Rows555To565(const u16* src, i32 srcPitch, u16* dst, i32 dstPitch, u32 width, u32 height)
{
    for (u32 y = 0; y < height; ++y, src += srcPitch, dst += dstPitch)
        for (u32 x = 0; x < width; ++x)
        {
            const u16 p = src[x];
            // Green's fifth bit repeats its top bit, so that full green stays full.
            dst[x] = u16(((p & 0x7FE0) << 1) | ((p >> 4) & 0x20) | (p & 0x1F));
        }
}

void Rows565To555(const u16* src, i32 srcPitch, u16* dst, i32 dstPitch, u32 width, u32 height)
{
    for (u32 y = 0; y < height; ++y, src += srcPitch, dst += dstPitch)
        for (u32 x = 0; x < width; ++x)
        {
            const u16 p = src[x];
            dst[x] = u16(((p >> 1) & 0x7FE0) | (p & 0x1F));
        }
}

void Rows16(const u16* src, i32 srcPitch, u16* dst, i32 dstPitch, u32 width, u32 height)
{
    for (u32 y = 0; y < height; ++y, src += srcPitch, dst += dstPitch)
        CopyPixels16Mmx(src, dst, width, 1, dstPitch);
}

// The back surface into renderImage (r5g6b5), over the shared area.
void CopyBackToRender(const CImage& back, CImage& render)
{
    const CFrameArea a = SharedArea(back, render);
    if (!back.data || !render.data || a.width == 0 || a.height == 0)
        return;
    auto* dst = reinterpret_cast<u16*>(render.data);
    switch (BackFormat(back))
    {
    case EBackFormat::k555:
        Rows555To565(reinterpret_cast<const u16*>(back.data), back.pitch, dst, render.pitch, a.width, a.height);
        break;
    case EBackFormat::k565:
        Rows16(reinterpret_cast<const u16*>(back.data), back.pitch, dst, render.pitch, a.width, a.height);
        break;
    case EBackFormat::k8888:
        // Four-row ordered dither.
        ConvertRgb32To565Rows(back.data, back.pitch * 4, dst, a.width, a.height, render.pitch);
        break;
    case EBackFormat::kNone:
        break;
    }
}

// renderImage back onto the back surface, over the shared area.
void CopyRenderToBack(const CImage& render, CImage& back)
{
    const CFrameArea a = SharedArea(back, render);
    if (!back.data || !render.data || a.width == 0 || a.height == 0)
        return;
    const auto* src = reinterpret_cast<const u16*>(render.data);
    switch (BackFormat(back))
    {
    case EBackFormat::k555:
        Rows565To555(src, render.pitch, reinterpret_cast<u16*>(back.data), back.pitch, a.width, a.height);
        break;
    case EBackFormat::k565:
        Rows16(src, render.pitch, reinterpret_cast<u16*>(back.data), back.pitch, a.width, a.height);
        break;
    case EBackFormat::k8888:
    {
        // Red and blue widened by shifting left 3, green by 2.
        auto* dst = reinterpret_cast<u32*>(back.data);
        for (u32 y = 0; y < a.height; ++y, src += render.pitch, dst += back.pitch)
            ConvertRgb565ToXrgb8888Mmx(src, dst, a.width, 1, back.pitch);
        break;
    }
    case EBackFormat::kNone:
        break;
    }
}

void LockImage(CImage& image, u32 bits)
{
    image.flags |= bits;
    image.Lock(0);
}

void UnlockImage(CImage& image)
{
    image.flags &= kImageUnlockMask;
    image.Unlock();
}

// The draw-list records in drawing order: farthest (smallest mean 1/z)
// first, equal keys in queueing order. A NaN key reads as 0.
void SortDrawList(C3DRenderContext& c)
{
    c.drawListOrder.clear();
    for (C3DDrawListFace& face : c.drawListFaces)
        c.drawListOrder.push_back(&face);
    std::stable_sort(c.drawListOrder.begin(), c.drawListOrder.end(),
                     [](const C3DDrawListFace* a, const C3DDrawListFace* b)
                     { return DrawListSortKey(*a) < DrawListSortKey(*b); });
}

// Binds a draw-list record's material to the rasterizer: flat for an
// untextured one, else its texture at the wanted level (and a palette
// texture's palette), keyed as the material says, perspective, shaded, and
// z-buffered with the state's zEnable. A null material binds nothing. A
// texture without a level or without pixels once locked binds untextured.
void BindQueueMaterial(CRasterizer& rasterizer, const CSoftwareState& state, const CMaterial* material)
{
    if (!material)
        return;
    CImage* image = material->texture ? &material->texture->m_Surface.m_Surface : nullptr;
    if (!image)
    {
        rasterizer.SelectRoutine(RF_FLAT);
        return;
    }
    const auto lock = [](CImage* i, u32 bit, u32 level)
    {
        if (i->levels == 0)
            return false;
        i->flags |= bit;
        i->Lock(level);
        if (i->data)
            return true;
        UnlockImage(*i);
        return false;
    };
    const u32 level = std::min<u32>(state.mipLevel, image->levels ? image->levels - 1 : 0);
    if (!lock(image, kImageLockRead, level))
    {
        rasterizer.SelectRoutine(RF_FLAT);
        return;
    }
    u32 wanted = RF_PERSPECTIVE | RF_TEXTURE | RF_DEPTH;
    if (image->format.Has(kPixelFormatPaletted))
    {
        CImage* palette = &material->texture->m_Surface.m_Surface.palette;
        if (!lock(palette, kImageLockWrite, 0))
        {
            UnlockImage(*image);
            rasterizer.SelectRoutine(RF_FLAT);
            return;
        }
        rasterizer.SetTexture(image);
        rasterizer.SetPalette(palette);
        wanted |= RF_PALETTE;
        if (material->flags & kMaterialColourKey)
        {
            rasterizer.SetTransparency(0);
            wanted |= RF_OPACITY;
        }
    }
    else
    {
        rasterizer.SetTexture(image);
        if (material->flags & kMaterialColourKey)
        {
            rasterizer.SetBlendColor(0xFF000000);
            wanted |= RF_OPACITY;
        }
    }
    wanted |= RF_VAR | RF_GOURAUDMONO;
    if (state.zEnable)
        wanted |= RF_ZBUFFER | RF_DEPTH;
    rasterizer.SelectRoutine(wanted);
}
} // namespace

void C3DRenderContext::DrawQueueSw()
{
    if (drawListFaces.empty() || !target || !state)
        return;
    SortDrawList(*this);
    drawStartTime = GetClockTime();
    auto& rasterizer = *static_cast<CRasterizer*>(target);
    const auto& software = *static_cast<const CSoftwareState*>(state);
    const CMaterial* material = nullptr;
    u32 tag = 0;
    constexpr float kByte = 1.0f / 255.0f;
    for (const C3DDrawListFace* face : drawListOrder)
    {
        // The rasterizer's vertex array holds 64 vertices; a record past the
        // list's end or over that is not one the loops wrote.
        if (face->vertexCount > kRasterVertexCount ||
            std::size_t(face->firstVertex) + face->vertexCount > drawListVertices.size())
            continue;
        if (face->material != material || face->faceTag != tag)
        {
            software.EndMaterial(&rasterizer, material, tag);
            material = face->material;
            tag = face->faceTag;
            BindQueueMaterial(rasterizer, software, material);
        }
        rasterizer.faceClipCode = face->faceFlags & 0x3f;
        ResetRasterVertices();
        for (u32 i = 0; i < face->vertexCount; ++i)
        {
            const C3DDrawListVertex& q = drawListVertices[face->firstVertex + i];
            if (face->attributes & kDrawListDiffuse)
                SetRasterVertexColor(C3DColor(float((q.diffuse >> 16) & 0xff), float((q.diffuse >> 8) & 0xff),
                                              float(q.diffuse & 0xff), float(q.diffuse >> 24))
                                         .Scale(kByte));
            if (face->attributes & kDrawListTexCoords0)
                SetRasterVertexTexCoords(C2DVector(q.tu0, q.tv0));
            AddRasterVertex(q.x, q.y, q.rhw);
        }
        if (RasterVertexCount() >= 3)
        {
            if (RasterState.currentFlags & RF_LINEARTWIN)
                rasterizer.DrawTriangle();
            else if (RasterState.setup)
                RasterState.setup();
        }
    }
    software.EndMaterial(&rasterizer, material, tag);
    drawTime += GetClockTime() - drawStartTime;
}

void C3DRenderer::BeginFrame()
{
    if (UseHardware())
    {
        CDirect3DViewport::Viewport(CRect(0, 0, i32(BackSurface.width) - 1, i32(BackSurface.height) - 1));
        deviceState.zEnable = 1;
        batch.Begin();
        deviceState.ResetStates();
        hwContext.drawListVertices.clear();
        hwContext.drawListFaces.clear();
        hwContext.materialCopies.clear();
        return;
    }
    const CFrameArea area = SharedArea(BackSurface, renderImage);
    rasterizer.SetClipRect(CRect(0, 0, i32(area.width) - 1, i32(area.height) - 1));
    rasterizer.SetTarget(&renderImage);
    rasterizer.SetDepthImage(&zBufferImage);
    softwareState.zEnable = 1;
    const CColor none(0);
    Fill(&zBufferImage, &none);
    LockImage(BackSurface, kImageLockRead | kImageLockWrite);
    LockImage(renderImage, kImageLockRead | kImageLockWrite);
    LockImage(zBufferImage, kImageLockWrite);
    CopyBackToRender(BackSurface, renderImage);
    rasterizer.Begin();
    softwareState.frameWord = 0xffff;
    swContext.drawListVertices.clear();
    swContext.drawListFaces.clear();
    swContext.materialCopies.clear();
}

void C3DRenderer::EndFrame()
{
    if (UseHardware())
    {
        hwContext.DrawQueueHw();
        batch.Flush();
        if (IDirect3DDevice3* device = Direct3DDevice)
        {
            device->EndScene();
            device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
            device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
        }
        return;
    }
    swContext.DrawQueueSw();
    rasterizer.Reset();
    CopyRenderToBack(renderImage, BackSurface);
    UnlockImage(BackSurface);
    UnlockImage(renderImage);
    UnlockImage(zBufferImage);
}
