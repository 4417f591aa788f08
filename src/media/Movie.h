#pragma once
// The engine's interface of a playable movie. The video item creates one,
// opens it on a file and then, on the main thread, once per engine frame,
// waits for the next picture (WaitFrame) and draws it into the screen image
// (Draw). The one implementation plays Hnm files (media/video/HnmMovie.h).
//
// The virtual operations keep their order: destructor, GetFlags, AddFlags,
// SoundTrack, GetSoundTrack, GetVolume, SetVolume, GetFrameCount,
// GetCurrentFrame, GetCurrentTime, GetDuration, GetFrameRate, GetHeight,
// GetWidth, GetImage, GetTexCoords, Open, Close, Play, Pause, GetState,
// Stop, Draw, WaitFrame, and one that takes a word and does nothing. The
// accessors read the fields below; the rest belong to the implementation.
// DrawFrame, the presenter of a 32-bit current frame, stays for its callers.
#include "graphics/Image.h"
#include "graphics/Rect.h"
#include "host/Types.h"
#include "raster/MipmapImage.h"

enum : i32
{
    kMoviePaused = 0,
    kMovieStopped = 1,
    kMoviePlaying = 2,
};

class CMovie
{
public:
    virtual ~CMovie();

    virtual u32 GetFlags() { return m_Flags; }
    virtual void AddFlags(u32 bits) { m_Flags |= bits; }
    virtual void SoundTrack(i32 track) = 0;
    virtual i32 GetSoundTrack() { return m_SoundTrack; }
    virtual float GetVolume() { return m_Volume; }
    // Volume 0 to 1.
    virtual void SetVolume(float volume) = 0;
    virtual i32 GetFrameCount() { return m_FrameCount; }
    virtual i32 GetCurrentFrame() { return m_CurrentFrame; }
    // Seconds: the current frame, and the frame count, over the frame rate.
    virtual float GetCurrentTime() { return m_FrameRate != 0 ? float(m_CurrentFrame) / m_FrameRate : 0.0f; }
    virtual float GetDuration() { return m_FrameRate != 0 ? float(m_FrameCount) / m_FrameRate : 0.0f; }
    virtual float GetFrameRate() { return m_FrameRate; }
    virtual i32 GetHeight() { return m_Height; }
    virtual i32 GetWidth() { return m_Width; }
    // The current frame image, null when there is none.
    virtual CImage* GetImage() = 0;
    // Left, top, right, bottom of the picture inside a power-of-two texture.
    virtual void GetTexCoords(float* out)
    {
        out[0] = m_TexLeft, out[1] = m_TexTop, out[2] = m_TexRight, out[3] = m_TexBottom;
    }
    virtual void Open(const char* path) = 0;
    virtual void Close() = 0;
    virtual void Play() = 0;
    virtual void Pause(bool pause) = 0;
    virtual i32 GetState() { return m_State; }
    virtual void Stop() = 0;
    // Draws the current frame, a picture of 3-byte pixels (blue, green, red),
    // into `target` with its top-left pixel at (rect.left, rect.top),
    // converted by the bit count of the target's green mask (8 opaque 32-bit,
    // 6 565, 5 555; others draw nothing). Nothing while the current frame is
    // 0 or less. With clearBorders the screen's bands around rect are opaque
    // black first. Only what lies inside the target is drawn.
    virtual void Draw(CImage* target, const CRect& rect, bool clearBorders);
    // Blocks until the next picture has been decoded.
    virtual void WaitFrame() = 0;
    virtual void Reserved(u32) {}

    // Draws the current frame, 32-bit pixels, into target with its top-left
    // pixel at (rect.left, rect.top), converted to the target's pixels by
    // the bit count of its green mask (5 and 6 dithered, 8 copied opaque).
    // With fillBorders the screen outside rect is filled with opaque black
    // first. Only what lies inside both the frame and the target is drawn.
    virtual void DrawFrame(CImage* target, const CRect& rect, bool fillBorders);

    // The work image: empty after construction, not drawn here; the video
    // item releases its pixel block when it stops a video.
    CMipmapImage m_WorkImage;
    float m_TexLeft = 0, m_TexTop = 0, m_TexRight = 0, m_TexBottom = 0;
    i32 m_SoundTrack = 0;
    i32 m_Height = 0, m_Width = 0;
    u32 m_Flags = 0;
    float m_FrameRate = 0;
    float m_Volume = 1.0f;
    u8 m_Open = 0;
    i32 m_FrameCount = 0;
    i32 m_CurrentFrame = 0;
    i32 m_State = kMovieStopped;
    // 0 draws the frame at its own size; 800 and 1024 enlarge it to a screen
    // of that width.
    i32 m_ScaledWidth = 0;

protected:
    // The bands of the screen (W x H, from the engine core, else the
    // target's size) around rect in opaque black: rows 0 to rect.top and
    // rect.bottom to H - 1 across, then columns 0 to rect.left and
    // rect.right to W - 1 on the picture's rows; each band only when the
    // picture does not reach that edge.
    static void ClearBorders(CImage* target, const CRect& rect);
    // The part of a width x height picture placed at (rect.left, rect.top)
    // that lands inside the target: its first column and row, where they
    // land, and the size (0 when nothing does).
    struct Placement
    {
        i32 sx, sy, dx, dy;
        i32 width, height;
    };
    static Placement Place(const CImage* target, const CRect& rect, i32 width, i32 height);
    // The 3-byte picture (rows back to back) converted into the locked
    // target.
    static void Draw24(const u8* picture, i32 width, i32 height, CImage* target, const CRect& rect);
};
