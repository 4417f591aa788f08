// Vertex fog: a factor per render vertex in the alpha byte of the second
// colours (0xFF no fog, 0 full fog), on the 1/z scale of the screen vertices.
// The SSE path takes four render vertices at a time, with the same words.
#include "raster/GeometryKernels.h"
#include "render3d/3DPipeline.h"
#include "platform/Processor.h"
#include "render3d/3DPipelineStages.h"

#include <algorithm>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace
{

enum : u32
{
    kFogLinear = 1,
    kFogNone = 2, // every factor 0xFF
};

constexpr u32 kNoFog = 0xFF000000;

// The linear factor of four render vertices at once, word for word the
// one-vertex rule below.
void FogFour(const u16* positions, const u8* codes, const C3DScreenVertex* screen, float start, float end,
             float scale, u32* out)
{
    __m128 w;
    if (positions[1] == positions[0] + 1 && positions[2] == positions[0] + 2 && positions[3] == positions[0] + 3)
    {
        const C3DScreenVertex* s = screen + positions[0];
        __m128 r0 = _mm_loadu_ps(&s[0].x), r1 = _mm_loadu_ps(&s[1].x), r2 = _mm_loadu_ps(&s[2].x),
               r3 = _mm_loadu_ps(&s[3].x);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        w = r3;
    }
    else
        w = _mm_setr_ps(screen[positions[0]].rhw, screen[positions[1]].rhw, screen[positions[2]].rhw,
                        screen[positions[3]].rhw);
    const __m128i code = _mm_setr_epi32(codes[positions[0]], codes[positions[1]], codes[positions[2]],
                                        codes[positions[3]]);
    const __m128i zero = _mm_setzero_si128();
    const __m128i nearCode = _mm_cmpeq_epi32(_mm_and_si128(code, _mm_set1_epi32(kOutcodeNear)), zero);
    const __m128i farCode = _mm_cmpeq_epi32(_mm_and_si128(code, _mm_set1_epi32(kOutcodeFar)), zero);
    // (end - w) × scale, truncated and held to a byte; not a number gives 0.
    const __m128 x = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(end), w), _mm_set1_ps(scale));
    const __m128i n = _mm_and_si128(_mm_cvttps_epi32(_mm_min_ps(x, _mm_set1_ps(255.0f))),
                                    _mm_castps_si128(_mm_cmpgt_ps(x, _mm_setzero_ps())));
    const __m128i between = _mm_slli_epi32(_mm_sub_epi32(_mm_set1_epi32(255), n), 24);
    const __m128i belowStart = _mm_castps_si128(_mm_cmplt_ps(w, _mm_set1_ps(start)));
    const __m128i belowEnd = _mm_castps_si128(_mm_cmplt_ps(w, _mm_set1_ps(end)));
    const __m128i noFog = _mm_set1_epi32(int(kNoFog));
    // below end: 0 below start, else the factor; at or past end (or not a
    // number): no fog. A far code gives 0, a near code no fog over all.
    __m128i word = _mm_or_si128(_mm_and_si128(belowEnd, _mm_andnot_si128(belowStart, between)),
                                _mm_andnot_si128(belowEnd, noFog));
    word = _mm_and_si128(word, farCode);
    word = _mm_or_si128(_mm_and_si128(nearCode, word), _mm_andnot_si128(nearCode, noFog));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), word);
}

} // namespace

u32 C3DPipeline::ComputeFog(const C3DCamera*, const C3DFrame*, const C3DMesh& mesh, u32)
{
    if (fogMode != kFogLinear && fogMode != kFogNone)
        return 0;
    EnsureCapacity(mesh);
    const u32 count = mesh.outputVertexCount;
    if (fogMode == kFogNone)
        std::fill_n(secondColours.begin(), count, 0xFFFFFFFFu);
    else
    {
        const float start = fogStart, end = fogEnd, scale = fogScale;
        u32 v = 0;
        if (SelectPipelinePath(ProcessorFeatures) == EPipelinePath::SSE)
            for (; v + 4 <= count; v += 4)
                FogFour(&mesh.outputPositions[v], vertexFlags.data(), screenVertices.data(), start, end, scale,
                        &secondColours[v]);
        for (; v < count; ++v)
        {
            const u16 position = mesh.outputPositions[v];
            const u8 code = vertexFlags[position];
            const float w = screenVertices[position].rhw;
            u32 word;
            if (code & kOutcodeNear)
                word = kNoFog;
            else if (code & kOutcodeFar)
                word = 0;
            else if (w < start)
                word = 0;
            else if (w < end)
            {
                // (end - w) × scale, truncated and held to a byte; not a number
                // gives 0.
                const u32 n = PipelineStages::PackChannel((end - w) * scale);
                word = (255 - n) << 24;
            }
            else
                word = kNoFog;
            secondColours[v] = word;
        }
    }
    secondColourSource = secondColours.data();
    return kModeSecondColours;
}
