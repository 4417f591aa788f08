#include "graphics/Rect.h"

#include <algorithm>

std::pair<CRect, bool> ClipRect(const CRect& r, const CRect& clip)
{
    // An empty r (right < left or bottom < top) can pass the overlap test and
    // would give an empty result flagged as drawable; it is refused here.
    const bool overlap = !r.IsEmpty() && !clip.IsEmpty() &&
        r.top <= clip.bottom && r.bottom >= clip.top && r.right >= clip.left && r.left <= clip.right;
    if (!overlap)
        return {clip, false};
    CRect result;
    result.top = std::max(r.top, clip.top);
    result.bottom = std::min(r.bottom, clip.bottom);
    result.right = std::min(r.right, clip.right);
    result.left = std::max(r.left, clip.left);
    return {result, true};
}
