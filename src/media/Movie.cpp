#include "media/Movie.h"

#include "core/Core.h"
#include "graphics/Draw.h"
#include "graphics/PixelConvert.h"
#include "media/pixels/Upscale.h"

#include <algorithm>

namespace
{
using Upscaler = void (*)(const void* src, void* dst, u32 rows, u32 dstPitch);

Upscaler ChooseUpscaler(u32 greenBits, i32 scaledWidth)
{
    const bool wide = scaledWidth == 1024;
    switch (greenBits)
    {
    case 5:
        return wide ? Convert24To555W1024MMX : Convert24To555W800MMX;
    case 6:
        return wide ? Convert24To565W1024MMX : Convert24To565W800MMX;
    case 8:
        return wide ? Convert24To32W1024MMX : Convert24To32W800MMX;
    default:
        return nullptr;
    }
}

// The bands of the screen around rect in opaque black: above, below, left
// and right.
void FillBorders(CImage* target, const CRect& rect)
{
    const CCore* core = CCore::GetInstance();
    const i32 w = core && core->m_ScreenWidth ? core->m_ScreenWidth : i32(target->width);
    const i32 h = core && core->m_ScreenHeight ? core->m_ScreenHeight : i32(target->height);
    const CColor black(0xFF000000);
    const CRect bands[4] = {
        CRect(0, 0, w - 1, rect.top - 1),
        CRect(0, rect.bottom + 1, w - 1, h - 1),
        CRect(0, rect.top, rect.left - 1, rect.bottom),
        CRect(rect.right + 1, rect.top, w - 1, rect.bottom),
    };
    for (const CRect& band : bands)
        if (!band.IsEmpty())
            FillRect(target, &band, &black);
}
} // namespace

void CMovie::DrawFrame(CImage* target, const CRect& rect, bool fillBorders)
{
    CImage* frame = GetImage();
    if (!frame || !frame->data || m_FrameCount <= 0 || !target || frame->format.BytesPerPixel() != 4)
        return;
    if (fillBorders)
        FillBorders(target, rect);

    target->flags |= kImageLockWrite;
    target->Lock(0);
    // The part of the frame that lands inside the target; a rectangle that
    // starts left of or above the target cuts the frame's first columns or
    // rows.
    const i32 sx = std::max(0, -rect.left);
    const i32 sy = std::max(0, -rect.top);
    const i32 dx = rect.left + sx;
    const i32 dy = rect.top + sy;
    const i64 w = std::min<i64>(i64(frame->width) - sx, i64(target->width) - dx);
    const i64 h = std::min<i64>(i64(frame->height) - sy, i64(target->height) - dy);
    const u32 greenBits = GetMaskBitCount(target->format.greenMask);
    const u32 bytes = target->format.BytesPerPixel();
    if (target->data && w > 0 && h > 0 && bytes == (greenBits == 8 ? 4u : 2u))
    {
        const u8* src = frame->PixelAddress(sx, sy);
        const i32 srcPitch = frame->pitch * 4;
        if (m_ScaledWidth == 0)
        {
            u8* dst = target->PixelAddress(dx, dy);
            if (greenBits == 5)
                ConvertRgb32To555Rows(src, srcPitch, dst, u32(w), u32(h), target->pitch);
            else if (greenBits == 6)
                ConvertRgb32To565Rows(src, srcPitch, dst, u32(w), u32(h), target->pitch);
            else if (greenBits == 8)
                // The copy stores a negative pitch bottom-up from its pointer:
                // hand it the last row so the frame lands upright.
                CopyPixels32Rows(src, srcPitch,
                                 target->pitch < 0 ? target->PixelAddress(dx, dy + i32(h) - 1) : dst, u32(w),
                                 u32(h), target->pitch);
        }
        else if ((m_ScaledWidth == 800 || m_ScaledWidth == 1024) && target->pitch > 0)
        {
            if (Upscaler upscale = ChooseUpscaler(greenBits, m_ScaledWidth))
                upscale(src, target->PixelAddress(dx, dy), u32(h), u32(target->pitch));
        }
    }
    target->flags &= kImageUnlockMask;
    target->Unlock();
}
