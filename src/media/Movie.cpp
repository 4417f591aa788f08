/*
 * Puts a movie's current picture into a target image, at a rectangle's corner and in the target's
 * pixel format. Draw takes packed 24-bit pictures through Draw24; DrawFrame takes 32-bit ones and
 * can also enlarge them. Both fill the borders first, then lock the target, let Place cut the
 * picture to it, and unlock. The bit count of the green mask selects the conversion throughout.
 */
#include "media/Movie.h"

#include "core/Core.h"
#include "graphics/Draw.h"
#include "graphics/PixelConvert.h"
#include "media/pixels/Upscale.h"

#include <algorithm>
#include <vector>

namespace
{
using Upscaler = void (*)(const void* src, void* dst, u32 rows, u32 dstPitch);

// Widths other than 1024 get the 800 version, so the caller has to rule out other values. Null for
// a green mask that is not 5, 6 or 8 bits wide.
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
} // namespace

CMovie::~CMovie() = default;

// Fills up to four bands around rect. On an 800 x 600 screen with rect (80, 60, 719, 539) they are
// (0, 0, 799, 60), (0, 539, 799, 599), (0, 60, 80, 539) and (719, 60, 799, 539). They share their
// edge coordinates with rect, so the picture has to be drawn after them.
void CMovie::ClearBorders(CImage* target, const CRect& rect)
{
    const CCore* core = CCore::GetInstance();
    // The screen's size counts when the core knows it, else the target's own.
    const i32 w = core && core->m_ScreenWidth ? core->m_ScreenWidth : i32(target->width);
    const i32 h = core && core->m_ScreenHeight ? core->m_ScreenHeight : i32(target->height);
    const CColor black(0xFF000000);
    auto fill = [&](const CRect& band) { FillRect(target, &band, &black); };
    if (rect.top > 0)
        fill(CRect(0, 0, w - 1, rect.top));
    if (rect.bottom < h - 1)
        fill(CRect(0, rect.bottom, w - 1, h - 1));
    if (rect.left > 0)
        fill(CRect(0, rect.top, rect.left, rect.bottom));
    if (rect.right < w - 1)
        fill(CRect(rect.right, rect.top, w - 1, rect.bottom));
}

// Only the rectangle's left and top are read; its size does not scale the picture. sx and sy are
// the first visible column and row of the picture, dx and dy where they land.
CMovie::Placement CMovie::Place(const CImage* target, const CRect& rect, i32 width, i32 height)
{
    // A rectangle that starts left of or above the target cuts the
    // picture's first columns or rows.
    Placement p{};
    p.sx = std::max(0, -rect.left);
    p.sy = std::max(0, -rect.top);
    p.dx = rect.left + p.sx;
    p.dy = rect.top + p.sy;
    // A 640 wide picture at left -20 on an 800 wide target gives sx 20, dx 0 and width 620; at
    // left 500 it gives width 300. A picture wholly outside ends at 0, which the callers test for.
    // The sums are made in 64 bits so that extreme coordinates do not overflow.
    p.width = i32(std::clamp<i64>(std::min<i64>(i64(width) - p.sx, i64(target->width) - p.dx), 0, width));
    p.height = i32(std::clamp<i64>(std::min<i64>(i64(height) - p.sy, i64(target->height) - p.dy), 0, height));
    return p;
}

void CMovie::Draw24(const u8* picture, i32 width, i32 height, CImage* target, const CRect& rect)
{
    const PixelConverter convert = ChooseRgb24Converter(target->format);
    const Placement p = Place(target, rect, width, height);
    if (!convert || !target->data || p.width <= 0 || p.height <= 0)
        return;
    const u32 bytes = target->format.BytesPerPixel();
    // The converter follows the masks, but scratch and the copies are sized by the pixel's bytes,
    // so the two must agree: 4 bytes for 8 green bits, otherwise 2.
    if (bytes != (GetMaskBitCount(target->format.greenMask) == 8 ? 4u : 2u))
        return;
    // The converter writes rows of the full picture width, so it may write straight into the
    // target only when no column is cut. Missing rows at the bottom just lower the row count. A
    // target with a negative pitch takes the other path, where PixelAddress finds each row.
    if (p.sx == 0 && p.sy == 0 && p.width == width && target->pitch > 0)
    {
        convert(picture, target->PixelAddress(p.dx, p.dy), u32(width), u32(p.height), target->pitch);
        return;
    }
    // Cut: the rows that land, converted whole into scratch, then their
    // visible part copied.
    std::vector<u8> scratch(std::size_t(width) * p.height * bytes);
    // The source is packed, 3 bytes a pixel with no padding between rows. The last argument is a
    // pitch in pixels, so the scratch rows lie width pixels apart.
    convert(picture + std::size_t(p.sy) * width * 3, scratch.data(), u32(width), u32(p.height), width);
    for (i32 y = 0; y < p.height; ++y)
        std::copy_n(scratch.data() + (std::size_t(y) * width + p.sx) * bytes, std::size_t(p.width) * bytes,
                    target->PixelAddress(p.dx, p.dy + y));
}

void CMovie::Draw(CImage* target, const CRect& rect, bool clearBorders)
{
    CImage* frame = GetImage();
    if (!frame || !frame->data || !target || m_CurrentFrame <= 0)
        return;
    if (clearBorders)
        ClearBorders(target, rect);
    // The flag is set before Lock and taken off before Unlock. Draw24 reads the target's data and
    // pitch, so it is called between the two.
    target->flags |= kImageLockWrite;
    target->Lock(0);
    Draw24(frame->data, i32(frame->width), i32(frame->height), target, rect);
    target->flags &= kImageUnlockMask;
    target->Unlock();
}

void CMovie::DrawFrame(CImage* target, const CRect& rect, bool fillBorders)
{
    CImage* frame = GetImage();
    if (!frame || !frame->data || m_FrameCount <= 0 || !target || frame->format.BytesPerPixel() != 4)
        return;
    if (fillBorders)
        ClearBorders(target, rect);

    target->flags |= kImageLockWrite;
    target->Lock(0);
    const Placement p = Place(target, rect, i32(frame->width), i32(frame->height));
    const u32 greenBits = GetMaskBitCount(target->format.greenMask);
    const u32 bytes = target->format.BytesPerPixel();
    // Tested under the lock without an early return, so that the unlock below is reached in each
    // case.
    if (target->data && p.width > 0 && p.height > 0 && bytes == (greenBits == 8 ? 4u : 2u))
    {
        const u8* src = frame->PixelAddress(p.sx, p.sy);
        // The image's pitch counts pixels, while the row converters take the source's step in
        // bytes.
        const i32 srcPitch = frame->pitch * 4;
        const u32 w = u32(p.width), h = u32(p.height);
        if (m_ScaledWidth == 0)
        {
            u8* dst = target->PixelAddress(p.dx, p.dy);
            if (greenBits == 5)
                ConvertRgb32To555Rows(src, srcPitch, dst, w, h, target->pitch);
            else if (greenBits == 6)
                ConvertRgb32To565Rows(src, srcPitch, dst, w, h, target->pitch);
            else if (greenBits == 8)
                // The copy stores a negative pitch bottom-up from its pointer:
                // hand it the last row so the frame lands upright.
                CopyPixels32Rows(src, srcPitch,
                                 target->pitch < 0 ? target->PixelAddress(p.dx, p.dy + p.height - 1) : dst, w, h,
                                 target->pitch);
        }
        else if ((m_ScaledWidth == 800 || m_ScaledWidth == 1024) && target->pitch > 0)
        {
            // The upscaler is given rows but no width: that is fixed by the function chosen. Other
            // green depths give null and draw nothing.
            if (Upscaler upscale = ChooseUpscaler(greenBits, m_ScaledWidth))
                upscale(src, target->PixelAddress(p.dx, p.dy), h, u32(target->pitch));
        }
    }
    target->flags &= kImageUnlockMask;
    target->Unlock();
}
