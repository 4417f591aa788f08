#pragma once
// Shared pieces of the geometry kernel tests: a camera over a 640 × 480
// viewport and the processor control words that no kernel may change.
#include "graphics/Camera.h"
#include "raster/GeometryKernels.h"

#include <xmmintrin.h>

inline u16 ReadX87Control()
{
    u16 word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline u32 ReadMxcsr()
{
    return _mm_getcsr();
}

// Field of view 1.2 rad over 640 × 480 on a 4 × 3 display, centre (320, 240),
// clip rectangle the whole viewport, near 1, far 1000.
inline void SetUpTestCamera(C3DCamera& camera)
{
    camera.SetFieldOfView(1.2f, 640, 480, 4, 3);
    const float centre[2] = {320.0f, 240.0f};
    camera.SetProjectionCenter(centre);
    const CRect clip(0, 0, 639, 479);
    camera.SetClipRect(&clip);
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(1000.0f);
}

// A new mesh for the kernels: what the pipeline's start hooks do.
inline void ResetKernelCache()
{
    KernelCache.state = 0;
}
