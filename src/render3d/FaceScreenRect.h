#pragma once
// The part of one panorama cube face that the view shows.
#include "graphics/Camera.h"
#include "graphics/Rect.h"

#include <utility>

// `face` is the face camera turned to the face (a square camera whose clip
// rectangle is the face's pixels, at the view's position); `camera` is the
// view camera. out->first is the box of face pixels that the view shows,
// inclusive and within the face camera's clip rectangle (0 at the face's
// top left corner), the rectangle the sprite worlds draw and mark in;
// out->second is true when some of the face shows. A face that does not
// show, or a missing camera, gives the rectangle with all fields 0 and
// false.
std::pair<CRect, bool>* ComputeFaceScreenRect(std::pair<CRect, bool>* out, const C3DCamera* face,
                                              const C3DCamera* camera);
