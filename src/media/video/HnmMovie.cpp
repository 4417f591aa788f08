#include "media/video/HnmMovie.h"

#include "graphics/PixelConvert.h"
#include "graphics/PixelFormat.h"
#include "host/System.h"
#include "host/Threads.h"
#include "media/pixels/JpegYcc.h"
#include "media/pixels/Yuv420.h"
#include "media/sound/SoundDevice.h"
#include "media/video/HnmPlayer.h"
#include "platform/Exception.h"

#include <xvid.h>

#include <algorithm>
#include <cstring>

namespace
{
// The interface version the movie offers the player: not the player's, so
// that Init refuses it and changes nothing (the sound stays on waveOut).
constexpr i32 kMovieInitVersion = 10000;
// WaitFrame's slices: the wait re-checks the player between them, so that a
// player that stops producing frames cannot hold the main thread.
constexpr DWORD kWaitSliceMs = 50;

// The smallest power of two not below n (1 for n of 1 or less).
float PowerOfTwo(i32 n)
{
    u32 p = 1;
    while (i64(p) < n)
        p <<= 1;
    return float(p);
}
} // namespace

CHnmMovie::CHnmMovie()
{
    Reset();
}

CHnmMovie::~CHnmMovie()
{
    Close();
}

void CHnmMovie::Reset()
{
    m_Flags = 0;
    m_FrameRate = 0;
    m_Volume = 1.0f;
    m_Open = 0;
    m_FrameCount = 0;
    m_CurrentFrame = 0;
    m_State = kMovieStopped;
    m_FrameEvent = nullptr;
    m_NewFrame = 0;
}

void CHnmMovie::SoundTrack(i32 track)
{
    m_SoundTrack = track;
    m_Flags &= 4;
    throw Halcyte::CHnmMovieException("CHnmMovie::SoundTrack : not supported");
}

void CHnmMovie::SetVolume(float volume)
{
    m_Volume = volume;
    if (m_Player)
        m_Player->SetVolume(i32(volume * 100.0));
}

CImage* CHnmMovie::GetImage()
{
    return m_FrameImage.get();
}

void CHnmMovie::Open(const char* path)
{
    if (m_Open)
        Close();
    m_Player = std::make_unique<CHnmPlayer>();
    // Refused by the player's version check, as intended: the result is not
    // looked at.
    m_Player->Init(kMovieInitVersion, 0, CSoundManager::GetLibrary(), nullptr);
    // At 32 bits: "IX" pictures need an output depth to decode into.
    if (m_Player->Open(path, 32) != 0)
    {
        // A player whose file failed is not kept.
        m_Player.reset();
        throw Halcyte::CHnmMovieException("CHnmMovie::Open : error opening Hnm file");
    }
    m_Height = i32(m_Player->GetHeight());
    m_Width = i32(m_Player->GetWidth());
    m_FrameCount = m_Player->GetFrameCount();
    m_FrameRate = m_Player->GetFrameRate();
    const CPixelFormat format(kPixelFormatA8R8G8B8);
    m_FrameImage = std::make_unique<CMipmapImage>(u32(m_Width), u32(m_Height), &format, 0, 1);
    m_FrameImage->flags |= kImageLockWrite;
    m_FrameImage->Lock(0);
    m_NewFrame = 0;
    m_Open = 1;
}

void CHnmMovie::Close()
{
    if (!m_Open)
        return;
    if (m_Player)
    {
        m_Player->Close();
        m_Player->Destroy();
        m_Player.reset();
    }
    if (m_FrameImage)
    {
        m_FrameImage->flags &= kImageUnlockMask;
        m_FrameImage->Unlock();
        m_FrameImage.reset();
    }
    Reset();
}

void CHnmMovie::Play()
{
    if (!m_Player || !m_FrameImage)
        return;
    // A Play while the player already plays keeps that playback: the player
    // refuses a second start and hands out no new frame event then, and the
    // movie's wait would be left with none (spinning to the video's end, or
    // for ever behind a paused player). A paused one resumes.
    if (m_Player->IsPlaying())
    {
        if (m_State == kMoviePaused)
            Pause(false);
        return;
    }
    m_TexLeft = m_TexTop = 0;
    m_TexRight = float(m_Width) / PowerOfTwo(m_Width);
    m_TexBottom = float(m_Height) / PowerOfTwo(m_Height);
    m_FrameEvent = m_Player->CreateFrameEvent();
    // JPEG pictures stay in their planes until they are drawn: converted
    // straight into the target, in one pass.
    m_Player->SetJpegPlanes(true);
    // The result is not looked at: a player that cannot play plays nothing.
    m_Player->Play(m_FrameImage->data, kHnmOutputMemory, 0, 16);
    m_State = kMoviePlaying;
}

void CHnmMovie::Pause(bool pause)
{
    if (pause)
    {
        if (m_Player)
            m_Player->Pause();
        m_State = kMoviePaused;
    }
    else
    {
        if (m_Player)
            m_Player->Resume();
        m_State = kMoviePlaying;
    }
}

void CHnmMovie::Stop()
{
    if (m_State == kMovieStopped)
        return;
    m_State = kMovieStopped;
    if (m_Player)
        m_Player->Close();
}

void CHnmMovie::WaitFrame()
{
    if (m_State == kMoviePlaying && m_Player)
    {
        bool signalled = false;
        while (m_Player->IsPlaying() && !signalled)
            signalled = m_FrameEvent && WaitForSingleObject(m_FrameEvent, kWaitSliceMs) == WAIT_OBJECT_0;
        // The last frame is handed over as the playback ends: one decoded
        // since the last wait is still drawn, and the next wait sees the end.
        if (!signalled && m_Player->GetCurrentFrame() > m_CurrentFrame)
        {
            if (m_FrameEvent)
                WaitForSingleObject(m_FrameEvent, 0);
            signalled = true;
        }
        if (signalled)
        {
            m_NewFrame = 1;
            m_CurrentFrame = m_Player->GetCurrentFrame();
        }
        else
        {
            // The video has ended, or its pacing has (a writer thread ended on
            // a failure ends the playback too).
            Stop();
        }
    }
    Sleep(0);
}

// The player's planes converted straight into the target, or through scratch
// when the picture is cut. 32-bit pixels come from the player's own
// converter, the same values as xvidcore's (whose converter, called from
// outside the decoding, takes more than twice the time of the decoder's own
// output); 16-bit ones from xvidcore's converter.
void CHnmMovie::DrawXvid(CImage* target, const CRect& rect)
{
    const xvid_image_t& image = m_Player->GetXvidImage();
    if (!image.plane[0] || !target->data)
        return;
    const u32 greenBits = GetMaskBitCount(target->format.greenMask);
    const int csp = greenBits == 8 ? XVID_CSP_BGRA : greenBits == 6 ? XVID_CSP_RGB565 : greenBits == 5 ? XVID_CSP_RGB555 : 0;
    const u32 bytes = greenBits == 8 ? 4 : 2;
    if (!csp || target->format.BytesPerPixel() != bytes)
        return;
    const Placement p = Place(target, rect, m_Width, m_Height);
    if (p.width <= 0 || p.height <= 0)
        return;
    // The picture's first `rows` rows into `out`, `stride` bytes a row.
    auto convert = [&](u8* out, int stride, int rows) {
        if (bytes == 4)
        {
            ConvertYuv420ToBgra(static_cast<const u8*>(image.plane[0]), image.stride[0],
                                static_cast<const u8*>(image.plane[1]), static_cast<const u8*>(image.plane[2]),
                                image.stride[1], out, stride, m_Width, rows);
            return true;
        }
        xvid_gbl_convert_t request{};
        request.version = XVID_VERSION;
        // This xvidcore's converter takes 4:2:0 planes by the internal colour
        // space's name.
        request.input.csp = XVID_CSP_INTERNAL;
        for (int k = 0; k < 3; ++k)
        {
            request.input.plane[k] = image.plane[k];
            request.input.stride[k] = image.stride[k];
        }
        request.output.csp = csp;
        request.output.plane[0] = out;
        request.output.stride[0] = stride;
        request.width = m_Width;
        request.height = rows;
        return xvid_global(nullptr, XVID_GBL_CONVERT, &request, nullptr) >= 0;
    };
    if (p.sx == 0 && p.sy == 0 && p.width == m_Width && target->pitch > 0)
    {
        convert(target->PixelAddress(p.dx, p.dy), target->pitch * int(bytes), p.height);
        return;
    }
    m_Scratch.resize(std::size_t(m_Width) * m_Height * bytes);
    if (!convert(m_Scratch.data(), m_Width * int(bytes), m_Height))
        return;
    for (i32 y = 0; y < p.height; ++y)
        std::copy_n(m_Scratch.data() + (std::size_t(p.sy + y) * m_Width + p.sx) * bytes, std::size_t(p.width) * bytes,
                    target->PixelAddress(p.dx, p.dy + y));
}

// The player's JPEG planes converted into the target: 32-bit pixels straight
// into it, or through scratch when the picture is cut; 16-bit ones from the
// library's 3-byte pixels, through the same converters as the 3-byte road.
void CHnmMovie::DrawJpegPlanes(CImage* target, const CRect& rect)
{
    const CHnmPlayer& player = *m_Player;
    const bool swap = player.GetJpegColourOrder() != 0;
    auto convert = [&](u8* out, std::ptrdiff_t stride, u32 pixelBytes, i32 rows) {
        ConvertJpegYcc420(player.GetJpegPlane(0), player.GetJpegPlaneStride(0), player.GetJpegPlane(1),
                          player.GetJpegPlane(2), player.GetJpegPlaneStride(1), u32(m_Width), u32(m_Height),
                          u32(rows), out, stride, pixelBytes, swap);
    };
    const u32 bytes = target->format.BytesPerPixel();
    if (!target->data || !ChooseRgb24Converter(target->format))
        return;
    if (bytes != 4)
    {
        m_Scratch.resize(std::size_t(m_Width) * m_Height * 3);
        convert(m_Scratch.data(), std::ptrdiff_t(m_Width) * 3, 3, m_Height);
        Draw24(m_Scratch.data(), m_Width, m_Height, target, rect);
        return;
    }
    const Placement p = Place(target, rect, m_Width, m_Height);
    if (p.width <= 0 || p.height <= 0)
        return;
    if (p.sx == 0 && p.sy == 0 && p.width == m_Width && target->pitch > 0)
    {
        convert(target->PixelAddress(p.dx, p.dy), std::ptrdiff_t(target->pitch) * 4, 4, p.height);
        return;
    }
    m_Scratch.resize(std::size_t(m_Width) * m_Height * 4);
    convert(m_Scratch.data(), std::ptrdiff_t(m_Width) * 4, 4, m_Height);
    for (i32 y = 0; y < p.height; ++y)
        std::copy_n(m_Scratch.data() + (std::size_t(p.sy + y) * m_Width + p.sx) * 4, std::size_t(p.width) * 4,
                    target->PixelAddress(p.dx, p.dy + y));
}

void CHnmMovie::Draw(CImage* target, const CRect& rect, bool clearBorders)
{
    if (!m_FrameImage || m_CurrentFrame <= 0 || !m_NewFrame || !target || !m_Player)
        return;
    if (clearBorders)
        ClearBorders(target, rect);
    target->flags |= kImageLockWrite;
    target->Lock(0);
    {
        // The frame step writes the frame image and the planes on its own
        // thread: the drawing reads them whole.
        std::lock_guard guard(m_Player->PictureLock());
        switch (m_Player->GetLastPicture())
        {
        case CHnmPlayer::EPicture::Xvid:
            DrawXvid(target, rect);
            break;
        case CHnmPlayer::EPicture::Ix:
        {
            // 32-bit pixels, drawn as DrawFrame draws them.
            target->flags &= kImageUnlockMask;
            target->Unlock();
            DrawFrame(target, rect, false);
            target->flags |= kImageLockWrite;
            target->Lock(0);
            break;
        }
        case CHnmPlayer::EPicture::Jpeg:
            Draw24(m_FrameImage->data, m_Width, m_Height, target, rect);
            break;
        case CHnmPlayer::EPicture::JpegPlanes:
            DrawJpegPlanes(target, rect);
            break;
        case CHnmPlayer::EPicture::None:
            break;
        }
    }
    target->flags &= kImageUnlockMask;
    target->Unlock();
    m_NewFrame = 0;
}
