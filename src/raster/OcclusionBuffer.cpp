#include "raster/OcclusionBuffer.h"

#include "graphics/Draw.h"
#include "platform/Processor.h"
#include "platform/Trace.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace
{
u32 Load16(const u8* p)
{
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

u32 Load32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(u8* p, u32 v)
{
    std::memcpy(p, &v, 4);
}

// Float to integer toward zero, with the processor's answer (the lowest
// 32-bit value) for NaN and values out of range.
i32 TruncateToI32(float v)
{
    if (!(v > -2147483904.0f && v < 2147483648.0f))
        return std::numeric_limits<i32>::min();
    return i32(v);
}

// The processor-specific kernels belong to the raster library and are chosen
// here by the feature word; until one exists for a processor it takes the
// plain kernel, which gives the same results.
using ClearKernel = void (*)(COcclusionBuffer*);
using BuildKernel = void (*)(COcclusionBuffer*);
using TestKernel = bool (*)(COcclusionBuffer*, float, float, float, float, float);
using ReduceKernel = void (*)(CImage*, const CImage*);

void ClearDepthC(COcclusionBuffer* buffer)
{
    const CColor black(0);
    Fill(&buffer->depthImage, &black);
}

ClearKernel SelectClear(u32)
{
    return ClearDepthC;
}
BuildKernel SelectBuild(u32)
{
    return BuildDepthPyramidC;
}
TestKernel SelectTest(u32)
{
    return TestDepthPyramidC;
}
ReduceKernel SelectReduce(u32)
{
    return ReduceDepthC;
}
} // namespace

COcclusionBuffer::COcclusionBuffer(u32 size_)
{
    Create(size_);
}

void COcclusionBuffer::Create(u32 size_)
{
    size = 0;
    std::fill(std::begin(levelData), std::end(levelData), nullptr);
    std::fill(std::begin(levelPitch), std::end(levelPitch), 0);
    std::fill(std::begin(levelShift), std::end(levelShift), 0);
    if (!std::has_single_bit(size_) || u32(std::countr_zero(size_)) >= kMaxLevels)
    {
        DebugTrace("COcclusionBuffer::Create: size %u is not a power of two from 1 to 32768\n", size_);
        depthImage.Release();
        pyramidImage.Release();
        return;
    }

    size = size_;
    extentX = extentY = float(size_) - 1.0f;
    const CPixelFormat depthFormat(kPixelFormatZ16), pyramidFormat(kPixelFormatA8R8G8B8);
    const u32 pyramidLevels = u32(std::countr_zero(size_));
    depthImage.Create(size_, size_, &depthFormat, 0, 1);
    pyramidImage.Create(size_ / 2, size_ / 2, &pyramidFormat, 0, pyramidLevels);

    CImageLockScope locks;
    locks.AddForWriting(&depthImage);
    locks.AddForWriting(&pyramidImage);
    levelData[0] = depthImage.data;
    levelPitch[0] = depthImage.pitch;
    levelShift[0] = u8(std::bit_width(u32(depthImage.pitch)) - 1);
    if (pyramidLevels == 0)
        return;
    levelData[1] = pyramidImage.data;
    levelPitch[1] = pyramidImage.pitch;
    levelShift[1] = u8(std::bit_width(u32(pyramidImage.pitch)) - 1);
    for (u32 n = 2; n <= pyramidLevels; ++n)
    {
        levelData[n] = levelData[n - 1] + std::size_t(levelPitch[n - 1]) * levelPitch[n - 1] * 4;
        levelPitch[n] = levelPitch[n - 1] / 2;
        levelShift[n] = u8(std::bit_width(u32(levelPitch[n])) - 1);
    }
}

void COcclusionBuffer::SetScreenScale(u32 screenWidth, u32 screenHeight)
{
    scaleX = float(size) / float(screenWidth);
    scaleY = float(size) / float(screenHeight);
}

void COcclusionBuffer::Clear()
{
    SelectClear(ProcessorFeatures)(this);
}

void COcclusionBuffer::BuildPyramid()
{
    SelectBuild(ProcessorFeatures)(this);
}

bool COcclusionBuffer::IsVisible(float x0, float y0, float x1, float y1, float z)
{
    return SelectTest(ProcessorFeatures)(this, x0, y0, x1, y1, z);
}

void BuildDepthPyramidC(COcclusionBuffer* buffer)
{
    const u32 levels = buffer->GetLevelCount();
    if (levels < 2)
        return;
    CImageLockScope locks;
    locks.AddForWriting(&buffer->depthImage);
    locks.AddForWriting(&buffer->pyramidImage);

    // Level 1 from 2 × 2 blocks of depths.
    {
        const u8* depth = buffer->levelData[0];
        const std::size_t pitch = std::size_t(buffer->levelPitch[0]);
        u8* out = buffer->levelData[1];
        const u32 n = buffer->size / 2;
        for (u32 j = 0; j < n; ++j)
        {
            for (u32 i = 0; i < n; ++i)
            {
                const u8* p = depth + (2 * j * pitch + 2 * i) * 2;
                const u32 a = Load16(p), b = Load16(p + 2), c = Load16(p + pitch * 2),
                          d = Load16(p + pitch * 2 + 2);
                const u32 nearest = std::max({a, b, c, d});
                const u32 farthest = std::min({a, b, c, d});
                Store32(out + (std::size_t(j) * buffer->levelPitch[1] + i) * 4,
                        nearest | ((0xFFFF - farthest) << 16));
            }
        }
    }
    // Each further level: the per-half maximum of four texels.
    for (u32 level = 2; level < levels; ++level)
    {
        const u8* in = buffer->levelData[level - 1];
        const std::size_t pitch = std::size_t(buffer->levelPitch[level - 1]);
        u8* out = buffer->levelData[level];
        const u32 n = buffer->size >> level;
        for (u32 j = 0; j < n; ++j)
        {
            for (u32 i = 0; i < n; ++i)
            {
                const u8* p = in + (2 * j * pitch + 2 * i) * 4;
                const u32 t[4] = {Load32(p), Load32(p + 4), Load32(p + pitch * 4), Load32(p + pitch * 4 + 4)};
                u32 low = 0, high = 0;
                for (u32 v : t)
                {
                    low = std::max(low, v & 0xFFFF);
                    high = std::max(high, v >> 16);
                }
                Store32(out + (std::size_t(j) * buffer->levelPitch[level] + i) * 4, low | (high << 16));
            }
        }
    }
}

bool TestDepthPyramidC(COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float z)
{
    const i32 n = i32(buffer->size);
    // An empty buffer hides nothing.
    if (n == 0)
        return true;

    const i32 depth = TruncateToI32(z * 32768.0f);
    const u32 d = u32(std::clamp<i32>(depth, 0, 0xFFFF));
    const u32 complement = 0xFFFF - d;

    const i32 left = std::max(TruncateToI32(x0 * buffer->scaleX), 0);
    const i32 top = std::max(TruncateToI32(y0 * buffer->scaleY), 0);
    const i32 right = std::min(TruncateToI32(x1 * buffer->scaleX), n - 1);
    const i32 bottom = std::min(TruncateToI32(y1 * buffer->scaleY), n - 1);
    // A rectangle that misses the buffer (or is turned inside out) tells
    // nothing about the occluders: it may be visible.
    if (left > right || top > bottom)
        return true;

    // The first level at which one element covers the whole rectangle.
    u32 k = 0;
    while ((left >> k) != (right >> k) || (top >> k) != (bottom >> k))
        ++k;

    if (k == 0)
        return Load16(buffer->levelData[0] + (std::size_t(top) * buffer->levelPitch[0] + left) * 2) <= d;

    auto texel = [&](u32 level, i32 x, i32 y)
    { return Load32(buffer->levelData[level] + (std::size_t(y) * buffer->levelPitch[level] + x) * 4); };

    const u32 t = texel(k, left >> k, top >> k);
    if (complement > (t >> 16))
        return false;
    if ((t & 0xFFFF) <= d)
        return true;

    for (u32 j = k - 1; j >= 1; --j)
    {
        bool found = false;
        for (i32 y = top >> j; y <= (bottom >> j) && !found; ++y)
        {
            for (i32 x = left >> j; x <= (right >> j); ++x)
            {
                const u32 v = texel(j, x, y);
                if ((v >> 16) >= complement)
                {
                    if ((v & 0xFFFF) <= d)
                        return true;
                    found = true;
                    break;
                }
            }
        }
        if (!found)
            return false;
    }
    return true;
}

void ReduceDepthC(CImage* dst, const CImage* src)
{
    const CPixelFormat z16(kPixelFormatZ16), z32(kPixelFormatZ32), d32(kPixelFormatD32);
    if (!(dst->format == z16) || dst->width == 0 || dst->height == 0)
        return;
    const bool floats = src->format == d32;
    if (!floats && !(src->format == z32))
        return;
    const u32 bw = src->width / dst->width;
    const u32 bh = src->height / dst->height;
    if (bw == 0 || bh == 0)
        return;

    for (u32 y = 0; y < dst->height; ++y)
    {
        for (u32 x = 0; x < dst->width; ++x)
        {
            u32 value;
            if (floats)
            {
                float least = 3.4028235e38f;
                for (u32 j = 0; j < bh; ++j)
                {
                    const u8* row = src->PixelAddress(i32(x * bw), i32(y * bh + j));
                    for (u32 i = 0; i < bw; ++i)
                    {
                        float f;
                        std::memcpy(&f, row + 4 * i, 4);
                        least = std::min(least, f);
                    }
                }
                value = u32(TruncateToI32(least * 32768.0f)) & 0xFFFF;
            }
            else
            {
                u32 least = 0xFFFFFFFF;
                for (u32 j = 0; j < bh; ++j)
                {
                    const u8* row = src->PixelAddress(i32(x * bw), i32(y * bh + j));
                    for (u32 i = 0; i < bw; ++i)
                        least = std::min(least, Load32(row + 4 * i));
                }
                value = least >> 16;
            }
            const u16 out = u16(value);
            std::memcpy(dst->PixelAddress(i32(x), i32(y)), &out, 2);
        }
    }
}

void ReduceDepthBuffer(CImage* dst, CImage* src)
{
    CImageLockScope locks;
    locks.AddForWriting(dst);
    locks.AddForReading(src);
    SelectReduce(ProcessorFeatures)(dst, src);
}
