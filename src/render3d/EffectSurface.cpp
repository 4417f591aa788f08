/*
 * Brightens the whole screen by adding one constant colour, in software or through Direct3D.
 * Create stores the colour and, for software, prepares a screen-sized system-memory surface and
 * the 16-bit look-up tables. Draw chooses the path anew each time: software copies the back
 * surface into its own surface, adds the colour there and copies the result back, while Direct3D
 * blends a screen-sized quad over the picture and then ends the scene. The tables are shared by
 * all instances and rebuilt when the 16-bit layout changes.
 */
#include "render3d/EffectSurface.h"

#include "core/Core.h"
#include "platform/Direct3D.h"
#include "platform/DirectDrawWindow.h"
#include "render3d/3DRenderer.h"

#include <algorithm>
#include <emmintrin.h>

namespace
{
// Indexed [amount][index].
u32 g_addRed[32][256];
// Entries are already clamped and shifted to their place in the pixel, so a result is just the sum
// of three look-ups.
u32 g_addGreen[32][256];
u32 g_addBlue[32][256];
// The initial 0 matches neither layout, so tables not yet built are noticed at the first 16-bit
// draw.
int g_addTablesBits = 0; // the bits per pixel they were last built for

constexpr u32 kBlitWait = 0x1000000;

// Five green bits mean the 5-5-5 layout, called 15 here; anything else is treated as 5-6-5.
int SixteenBitKind(const CImage& back) { return GetMaskBitCount(back.format.greenMask) == 5 ? 15 : 16; }

C3DRenderer* Renderer()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_Renderer : nullptr;
}
} // namespace

// The second index is a raw byte cut from the pixel, which may include bits of a neighbouring
// channel; the masks and the shift s remove them here, once, instead of for each pixel. Depths
// other than 15 and 16 leave the tables as they were.
void BuildAddTables(int bitsPerPixel)
{
    if (bitsPerPixel != 16 && bitsPerPixel != 15)
        return;
    const bool six = bitsPerPixel == 16;
    const u32 gmax = six ? 63 : 31;
    const u32 s = six ? 3 : 2;
    const u32 rshift = six ? 11 : 10;
    for (u32 c = 0; c < 32; ++c)
    {
        // Amounts have 5 bits, so they are doubled for a 6-bit green channel.
        const u32 cg = six ? 2 * c : c;
        for (u32 i = 0; i < 256; ++i)
        {
            // Sums stop at the channel's maximum instead of carrying into the next channel: 20 +
            // 15 gives 31.
            g_addBlue[c][i] = std::min<u32>(31, c + (i & 31));
            g_addGreen[c][i] = std::min<u32>(gmax, cg + (i & gmax)) << 5;
            g_addRed[c][i] = std::min<u32>(31, c + ((i >> s) & 31)) << rshift;
        }
    }
    g_addTablesBits = bitsPerPixel;
}

// The pitch counts pixels, not bytes. With 5-6-5 tables and amounts of 4, pixel 0x8410 (16, 32,
// 16) becomes (20, 40, 20), which is 0xA514.
void AddColor16(u16* pixels, u8 r, u8 g, u8 b, int width, int height, int pitch)
{
    const u32* red = g_addRed[r & 31];
    const u32* green = g_addGreen[g & 31];
    const u32* blue = g_addBlue[b & 31];
    for (int y = 0; y < height; ++y, pixels += pitch)
        for (int x = 0; x < width; ++x)
        {
            const u32 p = pixels[x];
            pixels[x] = u16(blue[p & 0xff] + green[(p >> 5) & 0xff] + red[p >> 8]);
        }
}

void AddColor32Mmx(u32* pixels, u8 r, u8 g, u8 b, int width, int height, int pitch)
{
    // Scales the 5-bit amounts back to bytes, 31 becoming 248; an amount above 31 would wrap. The
    // top byte stays 0, so the pixel's top byte is unchanged.
    const u32 add = (u32(u8(r * 8)) << 16) | (u32(u8(g * 8)) << 8) | u32(u8(b * 8));
    const __m128i amount = _mm_set1_epi32(int(add));
    for (int y = 0; y < height; ++y, pixels += pitch)
    {
        int x = 0;
        for (; x + 4 <= width; x += 4)
        {
            auto* p = reinterpret_cast<__m128i*>(pixels + x);
            // Saturating byte addition: 200 + 100 gives 255. The unaligned load and store let rows
            // start anywhere, and the last one to three pixels are done singly below.
            _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), amount));
        }
        for (; x < width; ++x)
            pixels[x] = u32(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(pixels[x])), amount)));
    }
}

// Returns true on every path, even when no surface is made; DrawSoftware makes up for that when it
// finds a pitch of 0.
bool CEffectSurface::Create(const u32& value)
{
    Release();
    color = value;
    if (C3DRenderer::UseHardware())
        return true;
    const CCore* core = CCore::PeekInstance();
    if (!core)
        return true;
    surface.Initialize(core->m_ScreenWidth, core->m_ScreenHeight, &core->m_ScreenFormat, kSurfaceSystemMemory);
    BuildAddTables(GetMaskBitCount(core->m_ScreenFormat.greenMask) == 5 ? 15 : 16);
    return true;
}

void CEffectSurface::Release() { surface.Release(); }

void CEffectSurface::Draw()
{
    if (C3DRenderer::UseHardware())
        DrawDirect3D();
    else
        DrawSoftware();
}

void CEffectSurface::DrawSoftware()
{
    const CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    if (surface.pitch == 0)
        surface.Initialize(core->m_ScreenWidth, core->m_ScreenHeight, &core->m_ScreenFormat, kSurfaceSystemMemory);
    if (surface.pitch == 0)
        return;
    Blit(&surface, &BackSurface, kBlitWait);
    surface.flags |= kImageLockRead | kImageLockWrite;
    surface.Lock(0);
    // Reduces 8 bits to the 0..31 range of the tables: 255 becomes 31 and 128 becomes 16.
    const u8 r = u8(((color >> 16) & 0xff) * 32 / 256);
    const u8 g = u8(((color >> 8) & 0xff) * 32 / 256);
    const u8 b = u8((color & 0xff) * 32 / 256);
    // The surface may be smaller than the back surface (a display rebuilt
    // larger since): only the part it holds is brightened.
    const int width = int(std::min(BackSurface.width, surface.width));
    const int height = int(std::min(BackSurface.height, surface.height));
    const u32 bits = BackSurface.format.bitsPerPixel & ~7u;
    // The surface's own pixel size is checked as well as the back surface's, because the data is
    // about to be accessed through a pointer of that width.
    if (surface.data && bits == 16 && surface.format.BytesPerPixel() == 2)
    {
        const int kind = SixteenBitKind(BackSurface);
        if (g_addTablesBits != kind)
            BuildAddTables(kind);
        AddColor16(reinterpret_cast<u16*>(surface.data), r, g, b, width, height, surface.pitch);
    }
    else if (surface.data && bits == 32 && surface.format.BytesPerPixel() == 4)
        AddColor32Mmx(reinterpret_cast<u32*>(surface.data), r, g, b, width, height, surface.pitch);
    surface.flags &= kImageUnlockMask;
    // Must come before the copy back, since DirectDraw refuses to blit from a locked surface.
    surface.Unlock();
    Blit(&BackSurface, &surface, kBlitWait);
}

void CEffectSurface::DrawDirect3D()
{
    // Frees the software path's surface if the hardware setting was switched on after it was made.
    if (surface.surface || surface.pitch)
        surface.Release();
    C3DRenderer* renderer = Renderer();
    const CCore* core = CCore::PeekInstance();
    if (!renderer || !core)
        return;
    const CPixelFormat a4r4g4b4(kPixelFormatA4R4G4B4);
    // Two by two texels are enough for a constant white. White × vertex colour is the colour
    // itself, and one plus one blending adds that to the screen.
    CDirectDrawSurface white(2, 2, &a4r4g4b4, kSurfaceTexture | kSurfaceManaged);
    white.flags |= kImageLockWrite;
    white.Lock(0);
    Clear(&white, CColor(0xffffffff));
    white.flags &= kImageUnlockMask;
    white.Unlock();

    IDirect3DDevice3* device = Direct3DDevice;
    if (device)
    {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    }
    CVertexBatch& batch = renderer->batch;
    batch.useAlphaOnly = 1;
    batch.useColour = 1;
    batch.colour = color;
    batch.colourAlpha = color & 0xff000000;
    if (device)
        device->SetTexture(0, white.texture);
    batch.Begin();
    batch.BeginPrimitive(0x3f);
    const float w = float(core->m_ScreenWidth), h = float(core->m_ScreenHeight);
    // Each corner is x, y, depth and 1/z; equal 1/z values mean no perspective across the quad.
    const float corners[4][4] = {{0, 0, 0.5f, 0.5f}, {w, 0, 0.5f, 0.5f}, {w, h, 0.5f, 0.5f}, {0, h, 0.5f, 0.5f}};
    const C2DVector uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        batch.writePtr->diffuse = color;
        batch.SetTexCoord0(uv[i]);
        batch.AddVertex(corners[i]);
    }
    // The quad has to be sent before the scene ends, the states change back and the texture is
    // released.
    batch.Flush();
    if (device)
    {
        device->EndScene();
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    }
    white.Release();
}
