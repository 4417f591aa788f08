#pragma once
// The base class of movies, as far as its default frame presenter reads it:
// the frame count, the scale mode and the current frame image. The movie
// class of the video player implements the rest and replaces the presenter.
#include "graphics/Image.h"
#include "graphics/Rect.h"
#include "host/Types.h"
#include "raster/MipmapImage.h"

class CMovie
{
public:
    virtual ~CMovie() = default;

    // The current frame: 32-bit pixels, null when there is none.
    virtual CImage* GetImage() = 0;

    // What the video item calls of a movie; the Hnm movie implements them
    // (here they answer as a movie that never opened). Open and SoundTrack
    // report their failures by throwing.
    virtual void SoundTrack(i32 track) { (void)track; }
    virtual i32 GetHeight() { return 0; }
    virtual i32 GetWidth() { return 0; }
    virtual void Open(const char* path) { (void)path; }
    virtual void Play() {}
    // 0 paused, 1 stopped, 2 playing.
    virtual i32 GetState() { return 1; }
    virtual void Stop() {}
    // The current frame into target at rect (inclusive edges, screen pixels).
    virtual void Draw(CImage* target, const CRect& rect, bool clearBorders) { DrawFrame(target, rect, clearBorders); }
    // Waits for the next picture; stops the movie at the end of the video.
    virtual void WaitFrame() {}
    // The current frame over the frame rate, in seconds.
    virtual float GetCurrentTime() { return 0.0f; }

    // Draws the current frame into target with its top-left pixel at
    // (rect.left, rect.top), converted to the target's pixels by the bit
    // count of its green mask (5 and 6 dithered, 8 copied opaque). With
    // fillBorders the screen outside rect is filled with opaque black
    // first. Only what lies inside both the frame and the target is drawn.
    virtual void DrawFrame(CImage* target, const CRect& rect, bool fillBorders);

    i32 m_FrameCount = 0;
    // 0 draws the frame at its own size; 800 and 1024 enlarge it to a screen
    // of that width.
    i32 m_ScaledWidth = 0;
    // Released by the video item when it stops above 640 x 480.
    CMipmapImage m_WorkImage;
};
