#pragma once
// The base class of movies, as far as its default frame presenter reads it:
// the frame count, the scale mode and the current frame image. The movie
// class of the video player implements the rest and replaces the presenter.
#include "graphics/Image.h"
#include "graphics/Rect.h"
#include "host/Types.h"

class CMovie
{
public:
    virtual ~CMovie() = default;

    // The current frame: 32-bit pixels, null when there is none.
    virtual CImage* GetImage() = 0;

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
};
