/*
 * Finds where one frame lies as seen from another by refreshing both world transforms, then taking
 * out the reference's rotation, position and scale.
 */
#include "graphics/ViewTransform.h"

#include "graphics/Frame.h"
#include "graphics/Quaternion.h"

C3DViewTransform* ComputeViewTransform(C3DViewTransform* out, const C3DFrame* reference,
                                       const C3DFrame* frame, u32 what)
{
    *out = C3DViewTransform{};
    reference->UpdateWorldTransform();
    frame->UpdateWorldTransform();
    if (what != kViewRotation && what != kViewFull)
        return out;

    // The conjugate of the reference's rotation undoes it, so equal world rotations leave the
    // identity.
    const CQuaternion relative = reference->worldRotation.ConjugateMultiply(frame->worldRotation);
    out->rotation = C3DMatrix(&relative);
    if (what == kViewRotation)
        return out;

    const float k = 1.0f / reference->worldScale;
    const C3DVector offset = (frame->worldPosition - reference->worldPosition) * k;
    QuaternionInverseRotate(&out->translation, &reference->worldRotation, &offset);
    const float factor = frame->worldScale * k;
    for (auto& row : out->rotation.m)
        for (float& element : row)
            element *= factor;
    // A frame of world scale 6 in a reference of 2 has k = 0.5 and a scale of 3; a frame scale of
    // 0 gives 0.5.
    const float scale = (frame->worldScale == 0.0f ? 1.0f : frame->worldScale) * k;
    out->scale = scale == 0.0f ? 1.0f : scale;
    return out;
}
