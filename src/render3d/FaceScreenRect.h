#pragma once
// Where one face of the panorama cube lands on the screen.
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "graphics/Rect.h"

#include <utility>

// The face square (corners (±d, ±d, d) in the face frame's rotated space,
// around its position: the face that a camera turned like that frame sees
// whole) taken into the camera's space, clipped against its near plane,
// projected, bounded by whole pixels and cut to the camera's clip rectangle.
// out->second is true when some of it is visible; out->first is then the
// screen rectangle (inclusive edges), else an empty default rectangle.
std::pair<CRect, bool>* ComputeFaceScreenRect(std::pair<CRect, bool>* out, const C3DFrame* face,
                                              const C3DCamera* camera);
