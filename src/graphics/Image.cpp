/*
 * Fills in the description of an image, holds locks on a group of images for the length of a
 * scope, and keeps two process-wide settings for the pixel loops. Initialize attaches no pixels:
 * data stays null. CImageLockScope records the images it locks, and its destructor unlocks exactly
 * those.
 */
#include "graphics/Image.h"

CImage::CImage(u32 width_, u32 height_, const CPixelFormat* format_, i32 pitch_, u32 flags_, u32 levels_)
{
    Initialize(width_, height_, format_, pitch_, flags_, levels_);
}

// Abstract, but derived destructors reach it.
CImage::~CImage() = default;

void CImage::Initialize(u32 width_, u32 height_, const CPixelFormat* format_, i32 pitch_, u32 flags_,
                        u32 levels_)
{
    flags = flags_;
    levels = levels_;
    width = width_;
    height = height_;
    format = format_ ? *format_ : CPixelFormat();
    // With several levels a given pitch is ignored: width 64 and pitch 80 give 80 for one level
    // but 64 for three.
    pitch = (levels_ > 1 || pitch_ == 0) ? i32(width_) : pitch_;
    data = nullptr;
}

void CImage::Reset()
{
    data = nullptr;
    pitch = 0;
    flags = 0;
}

CImageLockScope::~CImageLockScope()
{
    for (u32 i = 0; i < m_Count; ++i)
    {
        m_Locked[i]->flags &= kImageUnlockMask;
        m_Locked[i]->Unlock();
    }
}

void CImageLockScope::Add(CImage* image, u32 lockBit)
{
    // A skipped image is not recorded, so a lock already held on it outlasts this scope.
    if (image == nullptr || image->IsLocked() || m_Count == std::size(m_Locked))
        return;
    // Set before the call, so the flags already carry the lock bit when Lock runs.
    image->flags |= lockBit;
    image->Lock(0);
    m_Locked[m_Count++] = image;
}

// Sources are const in the routines' signatures, but locking one for reading
// changes only its lock bits and the level description it exposes.
void CImageLockScope::AddForReading(const CImage* image)
{
    Add(const_cast<CImage*>(image), kImageLockRead);
}

namespace
{
bool s_WidePixelLoops = true;
EPlainPixelLoops s_PlainPixelLoops = EPlainPixelLoops::kFastest;
} // namespace

void SetWidePixelLoops(bool on)
{
    s_WidePixelLoops = on;
}

bool UseWidePixelLoops()
{
    return s_WidePixelLoops;
}

void SetPlainPixelLoops(EPlainPixelLoops loops)
{
    s_PlainPixelLoops = loops;
}

EPlainPixelLoops GetPlainPixelLoops()
{
    return s_PlainPixelLoops;
}
