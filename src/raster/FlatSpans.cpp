/*
 * Processes one horizontal span of pixels, from spanFirstX up to but not including spanEndX, so an
 * empty span writes nothing. The functions take their line addresses, colour and shadow data from
 * the shared RasterState, which must be filled before the call. The depth writers step a start
 * depth from SpanContract across the span, while the shadow span works back from depth already
 * stored.
 */
#include "raster/FlatSpans.h"

#include "raster/SpanContract.h"

using SpanContract::Load16;
using SpanContract::Load32;
using SpanContract::Store16;
using SpanContract::Store32;

void FlatC()
{
    const RasterStateRecord& s = RasterState;
    // targetLine addresses column 0, so spanFirstX = 10 starts at byte 20 here and at byte 40 of a
    // 32-bit depth line.
    u8* p = s.targetLine + std::ptrdiff_t(s.spanFirstX) * 2;
    for (i32 x = s.spanFirstX; x < s.spanEndX; ++x, p += 2)
        Store16(p, s.flatColor);
}

void Zi32FlatC()
{
    const RasterStateRecord& s = RasterState;
    u32 z = SpanContract::LinearDepth(SpanContract::Distance());
    u8* p = s.targetLine + std::ptrdiff_t(s.spanFirstX) * 2;
    u8* q = s.depthLine + std::ptrdiff_t(s.spanFirstX) * 4;
    for (i32 x = s.spanFirstX; x < s.spanEndX; ++x, p += 2, q += 4)
    {
        if (z > Load32(q))
        {
            Store16(p, s.flatColor);
            Store32(q, z);
        }
        // The step stays outside the test: a hidden pixel must advance z too, or the pixels after
        // it would be compared at the wrong depth.
        z = SpanContract::StepDepth(z);
    }
}

void Zi32b32C()
{
    const RasterStateRecord& s = RasterState;
    u32 z = SpanContract::LinearDepth(SpanContract::Distance());
    u8* q = s.depthLine + std::ptrdiff_t(s.spanFirstX) * 4;
    for (i32 x = s.spanFirstX; x < s.spanEndX; ++x, q += 4)
    {
        if (z > Load32(q))
            Store32(q, z);
        z = SpanContract::StepDepth(z);
    }
}

void Zi32b15C()
{
    const RasterStateRecord& s = RasterState;
    u32 z = SpanContract::LinearDepth(SpanContract::Distance());
    u8* q = s.depthLine + std::ptrdiff_t(s.spanFirstX) * 2;
    for (i32 x = s.spanFirstX; x < s.spanEndX; ++x, q += 2)
    {
        // Depths that differ only in their low halves tie, and the stored one stays: 0x4000FFFF
        // does not replace 0x40008000, as both give 0x4000.
        const u32 h = z >> 16;
        if (h > Load16(q))
            Store16(q, h);
        z = SpanContract::StepDepth(z);
    }
}

void ShadowFlatC()
{
    const RasterStateRecord& s = RasterState;
    const float* m = s.shadowMatrix;
    const float* bound = s.shadowBounds;
    const float x0 = float(s.spanFirstX); // no bias here
    // a, b and c are linear in x, so they are evaluated once here and then advanced by one matrix
    // element per pixel, whether or not the pixel is drawn.
    float a = x0 * m[6] + s.shadowRowA;
    float b = x0 * m[7] + s.shadowRowB;
    float c = x0 * m[4] + s.shadowRowC;
    const u8* shadowMap = s.textureData;
    u8* p = s.targetLine + std::ptrdiff_t(s.spanFirstX) * 2;
    const u8* q = s.depthLine + std::ptrdiff_t(s.spanFirstX) * 4;
    for (i32 x = s.spanFirstX; x < s.spanEndX; ++x, p += 2, q += 4)
    {
        // The pixel's view depth from its stored 1/w (0 gives an infinity,
        // whose comparisons below fail).
        const float w = 1.0f / (float(Load32(q)) * 4.65661287e-10f); // 2^-31
        const float pp = w * c + m[12];
        const float qq = w * a + m[14];
        const float rr = w * b + m[15];
        // Written so that a NaN fails every comparison.
        if (bound[0] * pp < qq && qq < bound[1] * pp && bound[2] * pp < rr && rr < bound[3] * pp && shadowMap)
        {
            // Given bound[0] <= bound[1], the tests above cannot pass for a zero or negative pp,
            // so t is positive here.
            const float t = 1.0f / pp;
            const i32 row = TruncateToInt32(t * rr + s.shadowOffsetV);
            const i32 column = TruncateToInt32(t * qq + s.shadowOffsetU);
            // The bounds are the caller's; the map's size is the last guard.
            if (row >= 0 && column >= 0 && u32(row) < s.texHeight && u32(column) < s.texWidth)
            {
                // texturePitch counts texels, not bytes: pitch 256, row 2 and column 3 read byte
                // (512 + 3) * 2 = 1030.
                const u32 sm = Load16(shadowMap + (std::ptrdiff_t(row) * s.texturePitch + column) * 2);
                // A map value of 0 casts no shadow. For pp = 2 the pixel's own value is 16383.5,
                // so a stored 20000 is nearer by 3616 and shadows it if the bias is smaller.
                if (sm != 0 && TruncateToInt32(double(float(sm) - t * 32767.0f)) > s.shadowBias)
                    Store16(p, s.flatColor);
            }
        }
        a += m[6];
        b += m[7];
        c += m[4];
    }
}
