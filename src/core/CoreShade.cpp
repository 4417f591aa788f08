// Rectangle shading on the back surface: the message box darkens the screen
// behind it, interfaces and text items shade the panels behind their text.
#include "core/Core.h"

#include "graphics/Draw.h"
#include "platform/Direct3D.h"
#include "platform/DirectDrawSurface.h"
#include "platform/Exception.h"
#include "render3d/3DRenderer.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace
{
constexpr float kShadeZ = 0.9f;
constexpr float kShadeRhw = 0.1f;

// The area of a rectangle whose right and bottom edges are exclusive, cut to
// the image: x0..x1-1 by y0..y1-1. False when nothing is left.
bool ExclusiveArea(const CImage& image, const CRect& rect, i32& x0, i32& y0, i32& x1, i32& y1)
{
    x0 = std::max(rect.left, 0);
    y0 = std::max(rect.top, 0);
    x1 = std::min<i64>(rect.right, image.width);
    y1 = std::min<i64>(rect.bottom, image.height);
    return x0 < x1 && y0 < y1;
}

// Each pixel becomes the average of itself and the colour, the lowest bit of
// each halved channel dropped: one shift, one mask and one add a pixel.
// Sixteen bytes at a time with SSE2, the same wrapping arithmetic lane by
// lane.
template <typename Pixel> void HalveRows(CImage& image, i32 x0, i32 y0, i32 x1, i32 y1, u32 mask, u32 packed)
{
    const Pixel c = static_cast<Pixel>((packed >> 1) & mask);
    constexpr i32 kLanes = 16 / sizeof(Pixel);
    const __m128i laneMask =
        sizeof(Pixel) == 2 ? _mm_set1_epi16(static_cast<i16>(mask)) : _mm_set1_epi32(i32(mask));
    const __m128i laneColour =
        sizeof(Pixel) == 2 ? _mm_set1_epi16(static_cast<i16>(c)) : _mm_set1_epi32(i32(c));
    for (i32 y = y0; y < y1; ++y)
    {
        Pixel* p = reinterpret_cast<Pixel*>(image.PixelAddress(x0, y));
        i32 x = x0;
        for (; x + kLanes <= x1; x += kLanes, p += kLanes)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i half = sizeof(Pixel) == 2 ? _mm_srli_epi16(v, 1) : _mm_srli_epi32(v, 1);
            const __m128i masked = _mm_and_si128(half, laneMask);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), sizeof(Pixel) == 2
                                                                ? _mm_add_epi16(masked, laneColour)
                                                                : _mm_add_epi32(masked, laneColour));
        }
        for (; x < x1; ++x, ++p)
            *p = static_cast<Pixel>(((*p >> 1) & mask) + c);
    }
}
} // namespace

void CCore::ShadeRectHardware(const CRect* rect, const u32* colour)
{
    if (!rect || !colour || !Direct3DDevice || !m_Renderer)
        return;
    // A 2 x 2 texture of the colour, managed by Direct3D, made for this call.
    CDirectDrawSurface texture;
    const CPixelFormat argb(kPixelFormatA8R8G8B8);
    try
    {
        texture.Initialize(2, 2, &argb, kSurfaceTexture | kSurfaceManaged);
        if (texture.surface)
        {
            texture.flags |= kImageLockWrite;
            texture.Lock(0);
            Clear(&texture, CColor(*colour));
            texture.flags &= kImageUnlockMask;
            texture.Unlock();
        }
    }
    catch (const Halcyte::CException&)
    {
        texture.flags &= kImageUnlockMask;
    }

    IDirect3DDevice3* device = Direct3DDevice;
    // colour + destination x (1 - alpha): black darkens to (255 - alpha) / 255.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);

    // Every vertex takes the colour, alpha included.
    CVertexBatch& batch = m_Renderer->batch;
    batch.useColour = 1;
    batch.useAlphaOnly = 1;
    batch.SetColor(*colour);
    device->SetTexture(0, texture.texture);
    batch.Begin();
    batch.BeginPrimitive(0);
    const float l = static_cast<float>(rect->left), t = static_cast<float>(rect->top);
    const float r = static_cast<float>(rect->right), b = static_cast<float>(rect->bottom);
    // A fan of four; the batch makes it two triangles.
    const float corners[4][4] = {
        {l, t, 0.0f, 0.0f}, {r, t, 1.0f, 0.0f}, {r, b, 1.0f, 1.0f}, {l, b, 0.0f, 1.0f}};
    for (const auto& corner : corners)
    {
        batch.SetTexCoord0(C2DVector{corner[2], corner[3]});
        const float position[4] = {corner[0], corner[1], kShadeZ, kShadeRhw};
        batch.AddVertex(position);
    }
    batch.End();

    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    device->SetTexture(0, nullptr);
    texture.Release();
}

void CCore::ShadeRect(CImage* target, const CRect* rect, const u32* colour)
{
    if (m_HardwareDisplay)
    {
        ShadeRectHardware(rect, colour);
        return;
    }
    if (!target || !rect || !colour)
        return;
    i32 x0, y0, x1, y1;
    if (!ExclusiveArea(*target, *rect, x0, y0, x1, y1))
        return;
    const bool lockHere = !target->IsLocked();
    if (lockHere)
    {
        target->flags |= kImageLockWrite;
        try
        {
            target->Lock(0);
        }
        catch (const Halcyte::CException&)
        {
            target->flags &= kImageUnlockMask;
            return;
        }
    }
    if (target->data)
    {
        const CColor c(*colour);
        const u32 packed = PackColor(&target->format, &c);
        const u32 bytes = target->format.BytesPerPixel();
        if (bytes == 4 && GetMaskBitCount(target->format.greenMask) == 8)
            HalveRows<u32>(*target, x0, y0, x1, y1, 0x7F7F7Fu, packed);
        else if (bytes == 2)
        {
            // 5-6-5 halves with 0x7BEF; 5-5-5 with 0x3DEF, which keeps each
            // halved channel inside its own bits.
            const u32 mask = GetMaskBitCount(target->format.greenMask) == 5 ? 0x3DEFu : 0x7BEFu;
            HalveRows<u16>(*target, x0, y0, x1, y1, mask, packed);
        }
    }
    if (lockHere)
    {
        target->flags &= kImageUnlockMask;
        target->Unlock();
    }
}

void CCore::FillRectClamped(const CRect* rect, u32 colour, CImage* image, bool relock)
{
    if (!rect || !image)
        return;
    // Each edge limited to the screen, and to the image.
    const i32 maxX = std::min<i32>(static_cast<i32>(m_ScreenWidth), static_cast<i32>(image->width)) - 1;
    const i32 maxY = std::min<i32>(static_cast<i32>(m_ScreenHeight), static_cast<i32>(image->height)) - 1;
    if (maxX < 0 || maxY < 0)
        return;
    const CRect limited(std::clamp(rect->left, 0, maxX), std::clamp(rect->top, 0, maxY),
                        std::clamp(rect->right, 0, maxX), std::clamp(rect->bottom, 0, maxY));
    if (relock)
    {
        image->flags &= kImageUnlockMask;
        image->Unlock();
    }
    const CColor c(colour);
    FillRect(image, &limited, &c);
    if (relock)
    {
        image->flags |= kImageLockWrite;
        image->Lock(0);
    }
}
