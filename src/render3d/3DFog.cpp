// Vertex fog: a factor per render vertex in the alpha byte of the second
// colours (0xFF no fog, 0 full fog), on the 1/z scale of the screen vertices.
#include "raster/GeometryKernels.h"
#include "render3d/3DPipeline.h"
#include "render3d/3DPipelineStages.h"

#include <algorithm>

namespace
{

enum : u32
{
    kFogLinear = 1,
    kFogNone = 2, // every factor 0xFF
};

constexpr u32 kNoFog = 0xFF000000;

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
        for (u32 v = 0; v < count; ++v)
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
