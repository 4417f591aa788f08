/*
 * Shrinks depth buffers, builds a nearest/farthest pyramid over a square depth image and uses it
 * to reject screen rectangles hidden by what was drawn. Create allocates both images and caches
 * the address, pitch and shift of each level, which the builds and tests then index directly.
 * SetViewportSize needs the size Create stored, and the depths must be in place before
 * BuildDepthPyramid, whose result the tests read. A test converts its rectangle to texels, picks
 * the level where one texel covers it, and descends while the answer is undecided.
 */
#include "raster/OcclusionBuffer.h"

#include "graphics/Draw.h"
#include "host/FloatConvert.h"
#include "platform/Processor.h"
#include "platform/Trace.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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

// The plain kernels order depths as unsigned 16-bit numbers, the processor
// builds as signed ones (their packed minimum and maximum are signed).
struct UnsignedDepths
{
    static u32 Max(u32 a, u32 b) { return std::max(a, b); }
    static u32 Min(u32 a, u32 b) { return std::min(a, b); }
};

// Complements of depths 0 to 0x7FFF run from 0x8000 to 0xFFFF, all negative as i16, so a signed
// maximum still picks the largest complement.
struct SignedDepths
{
    static u32 Max(u32 a, u32 b) { return i16(a) >= i16(b) ? a : b; }
    static u32 Min(u32 a, u32 b) { return i16(a) <= i16(b) ? a : b; }
};

template <class Order> void BuildDepthPyramid(COcclusionBuffer* buffer)
{
    const u32 levels = buffer->GetLevelCount();
    if (levels < 2)
        return;
    CImageLockScope locks;
    locks.AddForReading(&buffer->depthImage);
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
                // Pitches count elements, hence the final factor of 2: with pitch 8, j = 1 and i =
                // 3 give element 22, which is row 2, column 6.
                const u8* p = depth + (2 * j * pitch + 2 * i) * 2;
                const u32 a = Load16(p), b = Load16(p + 2), c = Load16(p + pitch * 2),
                          d = Load16(p + pitch * 2 + 2);
                const u32 nearest = Order::Max(Order::Max(a, b), Order::Max(c, d));
                const u32 farthest = Order::Min(Order::Min(a, b), Order::Min(c, d));
                // Depths 100, 200, 300 and 400 store 400 in the low half and 65535 - 100 = 65435
                // in the high half.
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
                // The halves are merged separately because their maxima may come from different
                // texels; comparing whole words would let the high half decide for both.
                u32 low = t[0] & 0xFFFF, high = t[0] >> 16;
                for (u32 k = 1; k < 4; ++k)
                {
                    low = Order::Max(low, t[k] & 0xFFFF);
                    high = Order::Max(high, t[k] >> 16);
                }
                Store32(out + (std::size_t(j) * buffer->levelPitch[level] + i) * 4, low | (high << 16));
            }
        }
    }
}

// The processor clears write the depth image's bytes and nothing past them.
void ClearDepthImage(COcclusionBuffer* buffer)
{
    if (buffer->size == 0)
        return;
    CImageLockScope locks;
    locks.AddForReading(&buffer->depthImage);
    // One memset suffices because Create asks for pitch 0, meaning the width, so no gap separates
    // the rows.
    std::memset(buffer->depthImage.data, 0, std::size_t(buffer->size) * buffer->size * 2);
}

// The integer rectangle and depth of a visibility test.
struct DepthQuery
{
    i32 left, top, right, bottom;
    u32 depth;
    // False when the query tells nothing about the occluders: a rectangle
    // that misses the buffer, is inside out or holds NaN, or a NaN depth.
    bool valid;
};

DepthQuery MakeQuery(const COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float d)
{
    DepthQuery q{};
    const i32 n = i32(buffer->size);
    // NaN must be caught before the conversions, after which it could not be told from a real
    // coordinate.
    if (n == 0 || std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1) || std::isnan(d))
        return q;
    q.depth = u32(std::clamp(TruncateToInt32(double(d * 32768.0f)), 0, 0xFFFF));
    // With 256 texels across a viewport of 1024, x from 100 to 110 becomes columns 25 to 27, both
    // inclusive. Left is clamped only from below and right only from above, so a rectangle beyond
    // the right edge ends with left > right and is marked invalid.
    q.left = std::max(TruncateToInt32(double(x0 * buffer->scaleX)), 0);
    q.top = std::max(TruncateToInt32(double(y0 * buffer->scaleY)), 0);
    q.right = std::min(TruncateToInt32(double(x1 * buffer->scaleX)), n - 1);
    q.bottom = std::min(TruncateToInt32(double(y1 * buffer->scaleY)), n - 1);
    q.valid = q.left <= q.right && q.top <= q.bottom;
    return q;
}

// Only for levels 1 and up, whose elements are 32 bits. The shift replaces a multiplication, so
// pitches must be powers of two.
u32 Texel(const COcclusionBuffer* buffer, u32 level, i32 x, i32 y)
{
    return Load32(buffer->levelData[level] +
                  ((std::size_t(y) << buffer->levelShift[level]) + std::size_t(x)) * 4);
}

// K >= 1: the texel of level K over the whole rectangle, then the descent.
// The processor tests scan each row from right to left; the answer does not
// depend on the order.
template <bool rightToLeft> bool DescendPyramid(const COcclusionBuffer* buffer, const DepthQuery& q, u32 k)
{
    // The query lies behind the whole block when its depth is below the farthest one, that is,
    // when its complement exceeds the high half. Depth 16384 has complement 49151; a farthest
    // depth of 18000 is stored as 47535, so the rectangle is hidden.
    const u32 complement = 0xFFFF - q.depth;
    const u32 t = Texel(buffer, k, q.left >> k, q.top >> k);
    if (complement > (t >> 16))
        return false;
    if ((t & 0xFFFF) <= q.depth)
        return true;
    // Here k must be at least 1, or j would wrap around. For k = 1 the body never runs and the
    // undecided block counts as visible.
    for (u32 j = k - 1; j >= 1; --j)
    {
        bool found = false;
        for (i32 y = q.top >> j; y <= (q.bottom >> j) && !found; ++y)
        {
            const i32 first = q.left >> j, last = q.right >> j;
            for (i32 i = 0; i <= last - first; ++i)
            {
                const u32 v = Texel(buffer, j, rightToLeft ? last - i : first + i, y);
                // This texel does not wholly hide the query. If even its nearest depth is no
                // nearer, the rectangle is visible; otherwise the texel is mixed, and the scan can
                // stop because the next finer level covers the whole rectangle again.
                if ((v >> 16) >= complement)
                {
                    if ((v & 0xFFFF) <= q.depth)
                        return true;
                    found = true;
                    break;
                }
            }
        }
        // Each texel under the rectangle is nearer than the query throughout, so finer levels
        // could not change the answer.
        if (!found)
            return false;
    }
    // Still mixed at level 1: the depth image is not consulted, and the answer errs towards
    // visible.
    return true;
}

bool TestDepthPixel(const COcclusionBuffer* buffer, const DepthQuery& q)
{
    return Load16(buffer->levelData[0] + (std::size_t(q.top) * buffer->levelPitch[0] + q.left) * 2) <=
           q.depth;
}

// The processor tests find the level with one bit scan.
bool TestDepthPyramidScan(const COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float d)
{
    const DepthQuery q = MakeQuery(buffer, x0, y0, x1, y1, d);
    if (!q.valid)
        return true;
    // The highest bit in which the bounds differ gives the shift that makes them meet: 25 ^ 27 = 2
    // has bit width 2, and both bounds shifted by 2 are 6. The larger XOR serves both axes.
    const u32 k = u32(std::bit_width(std::max(u32(q.left ^ q.right), u32(q.top ^ q.bottom))));
    if (k >= buffer->GetLevelCount())
        return true;
    return k == 0 ? TestDepthPixel(buffer, q) : DescendPyramid<true>(buffer, q, k);
}

// A "z32" source in 4 × 4 blocks onto a square destination whose side is a
// multiple of 4, each value's top half saturated to 0x7FFF. False, writing
// nothing, for any other case.
bool ReduceDepthBlocks(CImage* dst, const CImage* src)
{
    const CPixelFormat z16(kPixelFormatZ16), z32(kPixelFormatZ32);
    if (!(dst->format == z16) || !(src->format == z32) || dst->width == 0 || dst->width != dst->height ||
        dst->width % 4 != 0 || src->width / 4 != dst->width || src->width % 4 != 0 ||
        src->height / 4 < dst->height)
        return false;
    for (u32 y = 0; y < dst->height; ++y)
    {
        for (u32 x = 0; x < dst->width; ++x)
        {
            // The starting value caps the result, so a top half of 0xC000 counts as 0x7FFF,
            // whereas ReduceDepthC would keep 0xC000.
            u32 least = 0x7FFF;
            for (u32 j = 0; j < 4; ++j)
            {
                const u8* row = src->PixelAddress(i32(x * 4), i32(y * 4 + j));
                for (u32 i = 0; i < 4; ++i)
                    least = std::min(least, std::min(Load32(row + 4 * i) >> 16, 0x7FFFu));
            }
            const u16 out = u16(least);
            std::memcpy(dst->PixelAddress(i32(x), i32(y)), &out, 2);
        }
    }
    return true;
}
} // namespace

COcclusionBuffer::COcclusionBuffer(u32 size_)
{
    Create(size_);
}

void COcclusionBuffer::Create(u32 size_)
{
    // Emptied first, so that a refused size leaves no level pointers into the blocks released
    // below.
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
    // A size of 256 gives 8 levels, from 128 × 128 down to 1 × 1; a size of 1 gives none.
    const u32 pyramidLevels = u32(std::countr_zero(size_));
    depthImage.Create(size_, size_, &depthFormat, 0, 1);
    pyramidImage.Create(size_ / 2, size_ / 2, &pyramidFormat, 0, pyramidLevels);

    // The addresses cached here are used after this scope ends, so reallocating either image
    // without refilling the tables would leave them dangling.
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
        // Levels are square, with pitch equal to width, and lie back to back. From a level of
        // pitch 128, 65536 bytes lead to the next, with pitch 64 and shift 6.
        levelData[n] = levelData[n - 1] + std::size_t(levelPitch[n - 1]) * levelPitch[n - 1] * 4;
        levelPitch[n] = levelPitch[n - 1] / 2;
        levelShift[n] = u8(std::bit_width(u32(levelPitch[n])) - 1);
    }
}

void COcclusionBuffer::SetViewportSize(u32 width, u32 height)
{
    scaleX = float(size) / float(width);
    scaleY = float(size) / float(height);
}

// The pyramid keeps its old contents, so it must be rebuilt before the tests reflect the clear.
void COcclusionBuffer::ClearDepth()
{
    if (ProcessorFeatures & kFeatureSse)
        ClearDepthSSE(this);
    else if (ProcessorFeatures & kFeatureMmxExt)
        ClearDepthMMXExt(this);
    else
    {
        const CColor black(0);
        Fill(&depthImage, &black);
    }
}

void COcclusionBuffer::BuildDepthPyramid()
{
    if (ProcessorFeatures & kFeatureMmxExt)
        BuildDepthPyramidMMXExt(this);
    else if (ProcessorFeatures & kFeatureMmx)
        BuildDepthPyramidMMX(this);
    else
        BuildDepthPyramidC(this);
}

bool COcclusionBuffer::DispatchByCpuFeature(float x0, float y0, float x1, float y1, float d)
{
    if (ProcessorFeatures & kFeatureSse)
        return TestDepthPyramidSSE(this, x0, y0, x1, y1, d);
    if (ProcessorFeatures & kFeature3DNow)
        return TestDepthPyramid3DNow(this, x0, y0, x1, y1, d);
    if (ProcessorFeatures & kFeatureCmov)
        return TestDepthPyramidCMOV(this, x0, y0, x1, y1, d);
    return TestDepthPyramidC(this, x0, y0, x1, y1, d);
}

void BuildDepthPyramidC(COcclusionBuffer* buffer)
{
    BuildDepthPyramid<UnsignedDepths>(buffer);
}

void BuildDepthPyramidMMX(COcclusionBuffer* buffer)
{
    BuildDepthPyramid<SignedDepths>(buffer);
}

void BuildDepthPyramidMMXExt(COcclusionBuffer* buffer)
{
    BuildDepthPyramid<SignedDepths>(buffer);
}

void ClearDepthMMXExt(COcclusionBuffer* buffer)
{
    ClearDepthImage(buffer);
}

void ClearDepthSSE(COcclusionBuffer* buffer)
{
    ClearDepthImage(buffer);
}

// The plain test finds the level by halving the bounds.
bool TestDepthPyramidC(COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float d)
{
    const DepthQuery q = MakeQuery(buffer, x0, y0, x1, y1, d);
    if (!q.valid)
        return true;
    u32 k = 0;
    // Clamped coordinates are below 32768, so this ends by k = 15. Bounds 25 and 27 become 12 and
    // 13 at k = 1 and meet as 6 at k = 2.
    while ((q.left >> k) != (q.right >> k) || (q.top >> k) != (q.bottom >> k))
        ++k;
    if (k >= buffer->GetLevelCount())
        return true;
    return k == 0 ? TestDepthPixel(buffer, q) : DescendPyramid<false>(buffer, q, k);
}

bool TestDepthPyramidCMOV(COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float d)
{
    return TestDepthPyramidScan(buffer, x0, y0, x1, y1, d);
}

bool TestDepthPyramid3DNow(COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float d)
{
    return TestDepthPyramidScan(buffer, x0, y0, x1, y1, d);
}

bool TestDepthPyramidSSE(COcclusionBuffer* buffer, float x0, float y0, float x1, float y1, float d)
{
    return TestDepthPyramidScan(buffer, x0, y0, x1, y1, d);
}

void ReduceDepthC(CImage* dst, const CImage* src)
{
    const CPixelFormat z16(kPixelFormatZ16), z32(kPixelFormatZ32), d32(kPixelFormatD32);
    if (!(dst->format == z16) || dst->width == 0 || dst->height == 0)
        return;
    const bool floats = src->format == d32;
    if (!floats && !(src->format == z32))
        return;
    // Integer division leaves surplus columns and rows unread: 10 columns onto 4 use blocks of 2
    // and skip the last 2.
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
                        // With this argument order a NaN fails the comparison and the previous
                        // minimum stays.
                        least = std::min(least, f);
                    }
                }
                value = u32(TruncateToInt32(double(least * 32768.0f))) & 0xFFFF;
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

void ReduceDepthMMX(CImage* dst, const CImage* src)
{
    // A refusal happens before anything is written, so the plain reduce starts from an untouched
    // destination.
    if (!ReduceDepthBlocks(dst, src))
        ReduceDepthC(dst, src);
}

void ReduceDepthMMXExt(CImage* dst, const CImage* src)
{
    if (!ReduceDepthBlocks(dst, src))
        ReduceDepthC(dst, src);
}

void ReduceDepth(CImage* dst, CImage* src)
{
    // The variants take no locks themselves, so both images are locked here until the chosen one
    // returns.
    CImageLockScope locks;
    locks.AddForWriting(dst);
    locks.AddForReading(src);
    if (ProcessorFeatures & kFeatureMmxExt)
        ReduceDepthMMXExt(dst, src);
    else if (ProcessorFeatures & kFeatureMmx)
        ReduceDepthMMX(dst, src);
    else
        ReduceDepthC(dst, src);
}
