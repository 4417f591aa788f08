#pragma once
// A square 16-bit depth image of the scene's occluders with a pyramid of
// coarser levels over it, answering whether a screen rectangle at a depth could
// be visible behind what was drawn. Depths are 16-bit integers, larger being
// nearer: a depth z in the unit range is stored as z × 32768, truncated; 0
// (the cleared state) hides nothing.
//
// A pyramid texel is 32 bits: the low half holds the largest (nearest) depth
// of its block, the high half 0xFFFF minus the smallest (farthest), so that a
// per-half maximum merges four texels.
#include "raster/MipmapImage.h"

class COcclusionBuffer
{
public:
    static constexpr u32 kMaxLevels = 16;

    // size: the side of the depth image, a power of two from 1 to 32768.
    explicit COcclusionBuffer(u32 size_);

    // Builds the depth image (size × size, "z16") and the pyramid (size/2 ×
    // size/2, "a8r8g8b8", one level per trailing zero bit of size) and the
    // level table. Any other size is refused with a trace and leaves an empty
    // buffer, for which every rectangle is visible.
    void Create(u32 size_);
    // Buffer texels per screen unit.
    void SetScreenScale(u32 screenWidth, u32 screenHeight);
    // Every depth becomes 0 (infinitely far).
    void Clear();
    // The pyramid from the depth image; run before the tests of a frame.
    void BuildPyramid();
    // The screen rectangle (x0 <= x1, y0 <= y1) at the reciprocal depth z in
    // (0, 1]: false only when every occluder over it is nearer.
    bool IsVisible(float x0, float y0, float x1, float y1, float z);

    // Number of levels in the table: the depth image and the pyramid levels.
    u32 GetLevelCount() const { return size == 0 ? 0 : pyramidImage.levels + 1; }

    float scaleX = 0.0f, scaleY = 0.0f;
    float extentX = 0.0f, extentY = 0.0f; // size - 1
    u32 size = 0;
    // Level 0 is the depth image, level i >= 1 the pyramid's level i - 1,
    // (size >> i) × (size >> i) elements.
    u8* levelData[kMaxLevels] = {};
    i32 levelPitch[kMaxLevels] = {};
    u8 levelShift[kMaxLevels] = {}; // log2 of the pitch
    u32 spare[4] = {};
    CMipmapImage depthImage;
    CMipmapImage pyramidImage;
};

// The plain kernels, which serve every processor.
void BuildDepthPyramidC(COcclusionBuffer* buffer);
bool TestDepthPyramidC(COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float z);
void ReduceDepthC(CImage* dst, const CImage* src);

// A full-size depth buffer into a "z16" image whose width and height divide
// the source's: each pixel the farthest (smallest) depth of its block. The
// source is "d32" (floats, × 32768 truncated) or "z32" (the top 16 bits);
// other pairs, or a source smaller than the destination, change nothing.
// Locks both images by the lock rule.
void ReduceDepthBuffer(CImage* dst, CImage* src);
