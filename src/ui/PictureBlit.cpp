#include "ui/PictureBlit.h"

#include "core/Core.h"
#include "graphics/Draw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/Exception.h"

#include <algorithm>

void PictureReference(u32& width, u32& height)
{
    const CCore* core = CCore::GetInstance();
    width = height = 0;
    if (!core)
        return;
    const CRect& clip = core->m_InterfaceCamera.clipRect;
    if (clip == CRect() || clip.IsEmpty())
    {
        width = core->m_ScreenWidth;
        height = core->m_ScreenHeight;
        return;
    }
    width = static_cast<u32>(clip.GetWidth());
    height = static_cast<u32>(clip.GetHeight());
}

void BlitPicture(CImage* target, CDirectDrawSurface* picture, const CRect& rect)
{
    // A target that is not a DirectDraw surface gives null here and draws nothing.
    auto* destination = dynamic_cast<CDirectDrawSurface*>(target);
    if (!destination || !picture || !picture->surface || rect.IsEmpty())
        return;
    const i64 tw = destination->width, th = destination->height;
    if (rect.top > th - 1 || rect.bottom < 0 || rect.right < 0 || rect.left > tw - 1)
        return;
    const CRect cut(std::max(rect.left, 0), std::max(rect.top, 0), static_cast<i32>(std::min<i64>(rect.right, tw - 1)),
                    static_cast<i32>(std::min<i64>(rect.bottom, th - 1)));
    // The picture's part that falls in the cut rectangle, by the same share.
    const i64 pw = picture->width, ph = picture->height;
    // Edges are inclusive, hence the + 1, which also keeps the divisors below above zero.
    const i64 rw = i64(rect.right) - rect.left + 1, rh = i64(rect.bottom) - rect.top + 1;
    // A 100-pixel picture on columns -50 to 149 of a 100-pixel target is cut to 0 to 99. The
    // source runs from 50 * 100 / 200 = 25 to 99 - 50 * 100 / 200 = 74, so 50 pixels still cover
    // 100.
    const CRect source(static_cast<i32>((i64(cut.left) - rect.left) * pw / rw),
                       static_cast<i32>((i64(cut.top) - rect.top) * ph / rh),
                       static_cast<i32>(pw - 1 - (i64(rect.right) - cut.right) * pw / rw),
                       static_cast<i32>(ph - 1 - (i64(rect.bottom) - cut.bottom) * ph / rh));
    if (source.IsEmpty())
        return;
    Blit(destination, &cut, picture, &source, DDBLT_WAIT);
}

void MakeCheckerboard(CDirectDrawSurface& surface, u32 creationFlags)
{
    constexpr u32 kSize = 32, kCell = 2;
    surface.Release();
    const CCore* core = CCore::GetInstance();
    if (!core)
        return;
    try
    {
        surface.Initialize(kSize, kSize, &core->m_ScreenFormat, creationFlags);
    }
    catch (const Halcyte::CException&)
    {
        surface.Release();
    }
    if (!surface.surface)
        return;
    surface.flags |= kImageLockWrite;
    surface.Lock(0);
    DrawCheckerboard(&surface, kCell);
    surface.flags &= kImageUnlockMask;
    surface.Unlock();
}
