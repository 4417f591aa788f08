/*
 * Wraps VisibleCameraRect, passing the face first so that the box comes back in face pixels.
 */
#include "render3d/FaceScreenRect.h"

#include "graphics/Geometry.h"

std::pair<CRect, bool>* ComputeFaceScreenRect(std::pair<CRect, bool>* out, const C3DCamera* face,
                                              const C3DCamera* camera)
{
    // Must come before both pointers are dereferenced below.
    if (!face || !camera)
    {
        *out = {CRect(0, 0, 0, 0), false};
        return out;
    }
    *out = VisibleCameraRect(*face, *camera);
    return out;
}
