#include "core/Transition.h"

#include "core/Core.h"
#include "host/FloatConvert.h"
#include "media/pixels/BlendImages.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Exception.h"

#include <cstddef>

namespace
{
constexpr u32 kLockBoth = kImageLockRead | kImageLockWrite;

void UnlockPicture(CDirectDrawSurface& picture)
{
    picture.flags &= kImageUnlockMask;
    picture.Unlock();
}

bool LockPicture(CDirectDrawSurface& picture)
{
    if (!picture.surface)
        return false;
    picture.flags |= kLockBoth;
    try
    {
        picture.Lock(0);
    }
    catch (const Halcyte::CException&)
    {
        picture.flags &= kImageUnlockMask;
        return false;
    }
    return true;
}

// Locks both pictures for the blend. A picture that was never created (no
// DirectDraw object, a failed creation) or that refuses the lock leaves the
// frame without a blend: transitions report nothing.
bool LockPair(CDirectDrawSurface& a, CDirectDrawSurface& b)
{
    if (!a.surface || !b.surface || !LockPicture(a))
        return false;
    if (LockPicture(b))
        return true;
    UnlockPicture(a);
    return false;
}

void Copy(CDirectDrawSurface* destination, CDirectDrawSurface* source)
{
    try
    {
        Blit(destination, source, DDBLT_WAIT);
    }
    catch (const Halcyte::CException&)
    {
    }
}
} // namespace

// ---------------------------------------------------------------- CTransition

CTransition::CTransition()
{
    CreatePicture(m_Old);
    CreatePicture(m_New);
}

CTransition::~CTransition()
{
    m_New.Release();
    m_Old.Release();
}

void CTransition::CreatePicture(CDirectDrawSurface& picture)
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    try
    {
        picture.Initialize(core->m_ScreenWidth, core->m_ScreenHeight, &core->m_ScreenFormat, kSurfaceSystemMemory);
    }
    catch (const Halcyte::CException&)
    {
        picture.Release();
    }
}

void CTransition::Start()
{
    m_StartTime = -1;
    Copy(&m_Old, &BackSurface);
    SetRunning(false);
    m_Finished = 0;
}

void CTransition::Finish()
{
    if (m_Finished)
        return;
    m_Progress = 1.0f;
    m_Finished = 1;
}

void CTransition::Update(u32 timeMs)
{
    if (m_StartTime == -1)
    {
        SetRunning(true);
        m_StartTime = static_cast<i32>(timeMs);
    }
    if (!m_Running)
    {
        m_Progress = 0.0f;
        return;
    }
    // A zero duration is over at once (the division would give no number on
    // the first frame, and the transition would never end).
    if (m_Duration == 0)
    {
        m_Progress = 2.0f;
        return;
    }
    const u32 elapsed = timeMs - static_cast<u32>(m_StartTime);
    m_Progress = static_cast<float>(elapsed) / static_cast<float>(m_Duration);
}

void CTransition::SetParams(const i32* params, u32 count)
{
    if (params && count >= 1)
        m_Duration = static_cast<u32>(params[0]);
}

void CTransition::ReleaseSurfaces()
{
    m_New.Release();
    m_Old.Release();
}

void CTransition::CreateSurfaces()
{
    CreatePicture(m_Old);
    CreatePicture(m_New);
}

void CTransition::CaptureNew()
{
    Copy(&m_New, &BackSurface);
}

bool CTransition::CheckDone()
{
    const bool done = m_Progress > 1.0f || m_Progress < 0.0f;
    if (done && !m_Finished)
        Finish();
    return done;
}

u32 CTransition::Factor() const
{
    const i32 f = TruncateToInt32(static_cast<double>(m_Progress) * 255.0);
    return f < 0 ? 0u : (f > 255 ? 255u : static_cast<u32>(f));
}

void CTransition::Blend(CDirectDrawSurface& source, CDirectDrawSurface& destination, u32 factor)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !source.data || !destination.data)
        return;
    // The old picture gives the size and the pitch; both pictures are made
    // alike.
    const u32 width = m_Old.width;
    const u32 height = m_Old.height;
    const i32 pitch = m_Old.pitch;
    // The width of the green mask chooses; a 24-bit format (8 green bits in
    // three-byte pixels) would be overrun by the 32-bit routine and blends
    // nothing.
    const u32 green = GetMaskBitCount(core->m_ScreenFormat.greenMask);
    const u32 bytes = core->m_ScreenFormat.BytesPerPixel();
    using Routine16 = void (*)(const u16*, u16*, u32, u32, u32, u32);
    Routine16 blend16 = nullptr;
    switch ((green == 8 && bytes != 4) || (green != 8 && bytes != 2) ? 0 : green)
    {
    case 5:
        blend16 = BlendImages555MMX;
        break;
    case 6:
        blend16 = BlendImages565MMX;
        break;
    case 8:
        break;
    default:
        return; // other formats show the captured pictures unblended
    }
    // The routines take the source's rows back to back: a padded (or
    // bottom-up) pitch is blended row by row.
    const bool packed = pitch == static_cast<i32>(width);
    const u32 rows = packed ? 1 : height;
    for (u32 y = 0; y < rows; ++y)
    {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * pitch;
        const u32 h = packed ? height : 1;
        if (blend16)
            blend16(reinterpret_cast<const u16*>(source.data) + at, reinterpret_cast<u16*>(destination.data) + at,
                    factor, width, h, width);
        else
            BlendImages32MMX(reinterpret_cast<const u32*>(source.data) + at,
                             reinterpret_cast<u32*>(destination.data) + at, factor, width, h, width);
    }
}

void CTransition::DrawOverNew()
{
    CaptureNew();
    if (LockPair(m_Old, m_New))
    {
        // Old into new by 255 - f: the old picture at progress 0, the new
        // one untouched at progress 1.
        Blend(m_Old, m_New, 255 - Factor());
        UnlockPicture(m_New);
        UnlockPicture(m_Old);
    }
    Copy(&BackSurface, &m_New);
}

bool CTransition::Draw()
{
    const bool done = CheckDone();
    if (m_Running)
        DrawOverNew();
    if (done)
        ReleaseSurfaces();
    return done;
}

// ---------------------------------------------------------------- CFader

CFader::CFader()
{
    CreatePicture(m_OldCopy);
    m_CaptureCount = 0;
}

CFader::~CFader()
{
    m_OldCopy.Release();
}

void CFader::Start()
{
    m_StartTime = -1;
    CaptureOld();
    m_CaptureCount = 0;
    SetRunning(false);
    m_Finished = 0;
    m_Progress = 0.0f;
}

void CFader::CaptureOld()
{
    Copy(&m_Old, &BackSurface);
    Copy(&m_OldCopy, &BackSurface);
}

void CFader::CaptureNew()
{
    Copy(&m_New, &BackSurface);
}

void CFader::ReleaseSurfaces()
{
    CTransition::ReleaseSurfaces();
    m_OldCopy.Release();
}

void CFader::CreateSurfaces()
{
    CTransition::CreateSurfaces();
    CreatePicture(m_OldCopy);
}

bool CFader::Draw()
{
    const bool done = CheckDone();
    if (m_Running)
    {
        if (m_CaptureCount == 0)
        {
            CaptureNew();
            m_CaptureCount = 1;
        }
        if (LockPair(m_Old, m_New))
        {
            // New into old by f: the old picture moves toward the new one.
            Blend(m_New, m_Old, Factor());
            UnlockPicture(m_New);
            UnlockPicture(m_Old);
        }
        Copy(&BackSurface, &m_Old);
        // Every frame blends from the untouched old picture.
        Copy(&m_Old, &m_OldCopy);
    }
    if (done)
        ReleaseSurfaces();
    return done;
}

// ---------------------------------------------------------------- CFadeToBlack

void CFadeToBlack::SetParams(const i32* params, u32 count)
{
    CTransition::SetParams(params, count);
    if (params && count >= 2)
        m_ScriptHandle = params[1];
}

void CFadeToBlack::CaptureNew()
{
    try
    {
        Clear(&m_New, CColor(0));
    }
    catch (const Halcyte::CException&)
    {
    }
}

bool CFadeToBlack::Draw()
{
    const bool done = CheckDone();
    if (m_Running)
        DrawOverNew();
    // Its pictures stay until the object goes.
    if (m_Progress >= 1.0f && m_ScriptHandle != -1)
        if (CCore* core = CCore::PeekInstance())
            core->m_ScriptManager.PostActionNotify(m_ScriptHandle, "Fader", "Black", 0, 0);
    return done;
}
