#pragma once
// The rectangle of pixels passed around by surfaces, blitters, drawing, the
// viewport and the cameras. Edges are inclusive: a rectangle names its first
// and last column and its first and last row.
#include "host/Types.h"
#include "host/Win32Types.h"

#include <utility>

class CRect
{
public:
    CRect() = default;
    // Arguments come left, top, right, bottom; the fields are kept in the
    // order top, bottom, right, left, which code that hands a rectangle on
    // by address relies on.
    CRect(i32 left_, i32 top_, i32 right_, i32 bottom_) : top(top_), bottom(bottom_), right(right_), left(left_) {}

    i32 GetWidth() const { return right - left + 1; }
    i32 GetHeight() const { return bottom - top + 1; }
    bool IsEmpty() const { return right < left || bottom < top; }
    // The Windows form has exclusive right and bottom edges.
    RECT ToWin32Rect() const { return RECT{left, top, right + 1, bottom + 1}; }

    bool operator==(const CRect&) const = default;

    i32 top = 0;
    i32 bottom = 0;
    i32 right = 0;
    i32 left = 0;
};

// Clips r against clip. When they overlap (touching edges count, since edges
// are inclusive) the result is their intersection and true; otherwise it is
// clip unchanged and false, and callers look only at the flag. An empty r
// or clip never gives true.
std::pair<CRect, bool> ClipRect(const CRect& r, const CRect& clip);
