#pragma once
// A square 16-bit depth image of the scene's occluders with a pyramid of
// coarser levels over it, answering whether a screen rectangle at a depth could
// be visible behind what was drawn. Depths are 16-bit integers, larger being
// nearer: a reciprocal depth d in (0, 1] is stored as d × 32768, truncated; 0
// (the cleared state) hides nothing.
//
// A pyramid texel is 32 bits: the low half holds the largest (nearest) depth
// of its block, the high half the complement of the smallest (farthest), so
// that a per-half maximum merges four texels.
//
// Each operation has processor variants, chosen by ProcessorFeatures in the
// dispatchers below. The plain kernels compare depths as unsigned 16-bit
// numbers; the processor builds use signed 16-bit minimum and maximum, which
// agree for depths 0 to 0x7FFF, all that the processor reduces produce (a
// depth above 0x7FFF, which only the plain reduce writes, counts as farther
// than 0 there). The visibility tests all compare unsigned and give one answer.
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
    // Buffer texels per viewport unit.
    void SetViewportSize(u32 width, u32 height);
    // Every depth becomes 0 (infinitely far).
    void ClearDepth();
    // The pyramid from the depth image; run before the tests of a frame.
    void BuildDepthPyramid();
    // The visibility test of the viewport rectangle (x0 <= x1, y0 <= y1) at
    // the reciprocal depth d of its nearest point, in (0, 1]: false only when
    // every occluder over it is nearer. A rectangle that misses the buffer,
    // is inside out or holds NaN, and a NaN depth, answer true.
    bool DispatchByCpuFeature(float x0, float y0, float x1, float y1, float d);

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

// A full-size depth buffer into a "z16" image whose width and height divide
// the source's: each pixel the farthest (smallest) depth of its block. The
// source is "d32" (floats, × 32768 truncated) or "z32" (the top 16 bits; the
// processor reduces saturate them to 0x7FFF); other pairs, or a source smaller
// than the destination, change nothing. Locks each image that is not locked
// (the destination for writing, the source for reading) and unlocks only
// those.
void ReduceDepth(CImage* dst, CImage* src);

// The variants. Builds: every level from the one below. Clears: exactly the
// depth image's size × size × 2 bytes. Reduces: the processor ones take "z32"
// in 4 × 4 blocks and hand every other case (a "d32" source, a shape other
// than a 4 × 4 ratio onto a square destination whose side is a multiple of
// 4) to the plain reduce. Tests: see DispatchByCpuFeature.
void BuildDepthPyramidC(COcclusionBuffer* buffer);
void BuildDepthPyramidMMX(COcclusionBuffer* buffer);
void BuildDepthPyramidMMXExt(COcclusionBuffer* buffer);
void ClearDepthMMXExt(COcclusionBuffer* buffer);
void ClearDepthSSE(COcclusionBuffer* buffer);
void ReduceDepthC(CImage* dst, const CImage* src);
void ReduceDepthMMX(CImage* dst, const CImage* src);
void ReduceDepthMMXExt(CImage* dst, const CImage* src);
bool TestDepthPyramidC(COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float d);
bool TestDepthPyramidCMOV(COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float d);
bool TestDepthPyramid3DNow(COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float d);
bool TestDepthPyramidSSE(COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float d);
