#include "panorama/SpriteObject.h"

#include "core/Core.h"
#include "core/NamedSurface.h"
#include "core/Spr.h"
#include "graphics/Image.h"
#include "platform/Direct3D.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Exception.h"
#include "render3d/3DRenderer.h"

#include <algorithm>
#include <cstring>

namespace
{
// The edges of the core's square work surfaces that a frame part goes
// through: the first one larger than the part's larger side, else tiles of
// the largest.
constexpr i32 kSquareEdges[] = {16, 32, 64, 128};
constexpr i32 kTileEdge = 128;

// Corners are lifted at 1/z = 0.0001, deep inside every camera's range.
constexpr float kCornerRhw = 0.0001f;

// The material and the corner arrays that every sprite object's Direct3D
// drawing shares, built on first use.
struct CSpriteQuad
{
    CMaterial material;
    C3DVector corners[4];
    C2DVector texCoords[4];
};
CSpriteQuad& SharedQuad()
{
    static CSpriteQuad quad;
    return quad;
}

i32 Clamp32(i64 v)
{
    return static_cast<i32>(std::clamp<i64>(v, INT32_MIN, INT32_MAX));
}
} // namespace

bool LockWorkTexture(CImage& texture)
{
    try
    {
        texture.flags |= kImageLockWrite;
        texture.Lock(0);
        return true;
    }
    catch (const Halcyte::CException&)
    {
        texture.flags &= kImageUnlockMask;
        return false;
    }
}

void CSpriteObject::Release()
{
    m_Block.reset();
    m_BlockSize = 0;
    m_FileName[0] = '\0';
    m_FrameCount = 0;
}

bool CSpriteObject::Load(const char* name)
{
    if (!name || std::strlen(name) >= kNameSize)
        return false;
    const u32 length = GetSpriteFileSize(name);
    if (length == 0)
        return false;
    std::memmove(m_FileName, name, std::strlen(name) + 1); // the name may be m_FileName itself

    m_Block = MakeSpriteBlock(length);
    m_BlockSize = length;
    if (Spr_Load(m_FileName, m_Block.get(), m_BlockSize) != 0)
    {
        Release();
        return false;
    }
    PrepareSpriteTextures(m_Block.get());
    m_Block = ShareSpriteBlock(m_FileName, std::move(m_Block), m_BlockSize);
    m_FrameCount = std::max(Spr_GetNb(m_Block.get()), 0);
    m_Transparency = kOpaque;
    return true;
}

void CSpriteObject::OwnBlock()
{
    OwnSpriteBlock(m_Block, m_BlockSize);
}

void CSpriteObject::SetTransparency(i32 level)
{
    if (level >= 0 && level <= kOpaque)
        m_Transparency = level;
}

SprTarget CSpriteObject::ClippedTarget(void* pixels, i32 pitch, i32 width, i32 height) const
{
    SprTarget target{};
    target.pixels = pixels;
    target.pitch = pitch;
    // The clip rectangle as its fields say, then cut to the image, so that
    // a rectangle reaching past it never lets the library write outside.
    target.right = std::min(m_Clip[0] < 0 ? width : m_Clip[0], width);
    target.bottom = std::min(m_Clip[1] < 0 ? height : m_Clip[1], height);
    target.left = std::min(std::max(m_Clip[2], 0), width);
    target.top = std::min(std::max(m_Clip[3], 0), height);
    return target;
}

void CSpriteObject::Draw(CImage* target, i32 x, i32 y, i32 frame, bool alreadyLocked, u32)
{
    if (!HasFrame(frame) || !target)
        return;
    CCore* core = CCore::GetInstance();
    if (core->m_HardwareDisplay)
    {
        DrawDirect3D(target, x, y, frame);
        return;
    }
    if (!alreadyLocked)
    {
        target->flags |= kImageLockWrite;
        target->Lock(0);
    }
    // An image that is not locked has no pixels to draw into.
    if (target->data)
    {
        const SprTarget t = ClippedTarget(target->data, target->pitch, static_cast<i32>(target->width),
                                          static_cast<i32>(target->height));
        if (m_Transparency == kOpaque)
            Spr_Aff(m_Block.get(), &t, x, y, frame);
        else
            Spr_AffTrs(m_Block.get(), &t, x, y, frame, m_Transparency);
    }
    if (!alreadyLocked)
    {
        target->flags &= kImageUnlockMask;
        target->Unlock();
    }
}

void CSpriteObject::DrawCentred(CImage* target, i32 frame, bool alreadyLocked)
{
    if (!target)
        return;
    Draw(target, static_cast<i32>(target->width / 2), static_cast<i32>(target->height / 2), frame,
         alreadyLocked, 0);
}

void CSpriteObject::DrawToScreen(i32 x, i32 y, i32 frame, u32)
{
    if (!HasFrame(frame) || !PrimarySurface)
        return;
    DDSURFACEDESC2 description;
    std::memset(&description, 0, sizeof description);
    description.dwSize = kDDSurfaceDesc2Size;
    if (PrimarySurface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr) != DD_OK)
        return;
    // Only 15-, 16- and 32-bit displays have a pitch in whole pixels here,
    // and the library writes pixels of the layout it was given (the core's
    // texture format): a surface of another pixel size (a 16-bit display
    // under 32-bit Direct3D textures) would be written past its end.
    const DWORD bits = description.ddpfPixelFormat.dwRGBBitCount;
    const i32 bytesPerPixel = bits == 15 || bits == 16 ? 2 : bits == 32 ? 4 : 0;
    const i32 spriteBytes = static_cast<i32>(CCore::GetInstance()->m_TextureFormat.BytesPerPixel());
    if (bytesPerPixel && bytesPerPixel == spriteBytes && description.lpSurface)
    {
        const SprTarget t =
            ClippedTarget(description.lpSurface, description.lPitch / bytesPerPixel,
                          static_cast<i32>(description.dwWidth), static_cast<i32>(description.dwHeight));
        if (m_Transparency == kOpaque)
            Spr_Aff(m_Block.get(), &t, x, y, frame);
        else
            Spr_AffTrs(m_Block.get(), &t, x, y, frame, m_Transparency);
    }
    PrimarySurface->Unlock(nullptr);
}

void CSpriteObject::DrawDirect3D(CImage* target, i32 x, i32 y, i32 frame)
{
    CCore* core = CCore::GetInstance();
    // The position, the box and the clip are the screen's pixels, as in
    // memory drawing: a frame covers the same pixels on both paths.
    SprTarget whole{};
    whole.top = 0;
    whole.bottom = static_cast<i32>(target->height);
    whole.left = 0;
    whole.right = static_cast<i32>(target->width);
    SprBox box{};
    Spr_Getz(m_Block.get(), &whole, x, y, frame, &box);

    const i32 n = std::max(box.w, box.h);
    for (const i32 edge : kSquareEdges)
        if (n < edge)
        {
            DrawTextured(whole, frame, core->GetSquareSurface(edge), box, x, y);
            return;
        }

    CNamedSurface* surface = core->GetSquareSurface(kTileEdge);
    const i32 columns = (box.w + kTileEdge - 1) / kTileEdge;
    const i32 rows = (box.h + kTileEdge - 1) / kTileEdge;
    for (i32 i = 0; i < columns; ++i)
        for (i32 j = 0; j < rows; ++j)
        {
            SprBox tile;
            tile.x = box.x + kTileEdge * i;
            tile.y = box.y + kTileEdge * j;
            tile.w = std::min(box.w - kTileEdge * i, kTileEdge);
            tile.h = std::min(box.h - kTileEdge * j, kTileEdge);
            if (tile.w <= 0 || tile.h <= 0)
                continue;
            SprTarget clip = whole;
            clip.top = std::max(whole.top, tile.y);
            clip.bottom = std::min(whole.bottom, clip.top + kTileEdge);
            clip.left = std::max(whole.left, tile.x);
            clip.right = std::min(whole.right, clip.left + kTileEdge);
            DrawTextured(clip, frame, surface, tile, x, y);
        }
}

void CSpriteObject::DrawTextured(const SprTarget& clip, i32 frame, CNamedSurface* surface, const SprBox& box,
                                 i32 x, i32 y)
{
    CCore* core = CCore::GetInstance();
    C3DRenderer* renderer = core->m_Renderer;
    if (!surface || !renderer)
        return;
    CDirectDrawSurface& texture = surface->m_Surface.m_Surface;

    // The frame's part inside the clip, its top-left at texel (0, 0).
    // A texture that cannot be locked leaves this part undrawn.
    if (!LockWorkTexture(texture))
        return;
    if (texture.data)
    {
        SprTarget t = clip;
        t.pixels = texture.data;
        t.pitch = texture.pitch;
        Spr_AffTexture(m_Block.get(), &t, x, y, frame);
    }
    texture.flags &= kImageUnlockMask;
    texture.Unlock();

    CVertexBatch& batch = renderer->batch;
    C3DRenderContext& context = renderer->hwContext;
    batch.Begin();
    context.ClearDrawList();
    if (IDirect3DDevice3* device = Direct3DDevice)
    {
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    }

    CSpriteQuad& quad = SharedQuad();
    const float left = static_cast<float>(box.x), top = static_cast<float>(box.y);
    const float right = static_cast<float>(i64(box.x) + box.w),
                bottom = static_cast<float>(i64(box.y) + box.h);
    const float screen[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // Lifted through the camera that the draw list projects them with, so
    // that they come back on the box's own pixels (the interface camera has
    // the interface's design size, not the screen's: through it a frame
    // would be drawn at another size than in memory).
    const C3DCamera& camera = core->m_ScreenCamera;
    for (int k = 0; k < 4; ++k)
    {
        // Pixel centres lie half a pixel inside the box's edges.
        const C3DVector at(screen[k][0] - 0.5f, screen[k][1] - 0.5f, kCornerRhw);
        camera.Unproject(&quad.corners[k], &at);
    }
    const float u = static_cast<float>(box.w) / static_cast<float>(texture.width);
    const float v = static_cast<float>(box.h) / static_cast<float>(texture.height);
    quad.texCoords[0] = C2DVector(0.0f, 0.0f);
    quad.texCoords[1] = C2DVector(u, 0.0f);
    quad.texCoords[2] = C2DVector(u, v);
    quad.texCoords[3] = C2DVector(0.0f, v);

    ComputeViewTransform(&context.drawListView, &camera.frame, &camera.frame, kViewFull);
    context.drawListCamera = &core->m_ScreenCamera;

    CMaterial& material = quad.material;
    material.colours[0] = C3DColor(0.0f, 0.0f, 0.0f, 1.0f);
    material.texture = surface;
    material.flags = 0;
    if (core->m_SpriteColorFilter)
    {
        material.colours[1] = ColorARGBToC3DColor(core->m_SpriteColorFilterColour);
        material.flags = kMaterialAdditive | kMaterialColoured;
    }
    if (m_Transparency != kOpaque)
    {
        // The weight that translucent memory drawing uses as well.
        material.colours[1] = C3DColor(1.0f, 1.0f, 1.0f, static_cast<float>(m_Transparency * 8 + 7) / 255.0f);
        material.flags = kMaterialTranslucent;
    }
    context.drawListMaterial = &material;
    context.AddDrawListPolygon(quad.corners, quad.texCoords, 4,
                               kDrawListDiffuse | kDrawListSpecular | kDrawListTexCoords0 |
                                   kDrawListTexCoords1);

    context.DrawQueueHw();
    batch.End();
}

void CSpriteObject::GetFrameBox(CImage* target, i32 x, i32 y, i32 frame, SprBox* box)
{
    if (!HasFrame(frame) || !target || !box)
        return;
    SprExtent size{};
    Spr_Gett(m_Block.get(), frame, &size);
    SprTarget t{};
    const i64 width = target->width, height = target->height;
    t.top = Clamp32(-i64(size.h));
    t.bottom = Clamp32(height + size.h);
    t.left = Clamp32(-i64(size.w));
    t.right = Clamp32(width + size.w);
    if (CCore::GetInstance()->m_HardwareDisplay)
        Spr_Getz(m_Block.get(), &t, x, y, frame, box);
    else
        Spr_GetzMem(m_Block.get(), &t, x, y, frame, box);
}

bool CSpriteObject::Collision(CImage*, i32 px, i32 py, i32 x, i32 y, i32 frame)
{
    if (!HasFrame(frame))
        return false;
    const SprPoint point{px, py};
    return Spr_Collision(m_Block.get(), &point, x, y, frame) == 1;
}
