#include "render3d/3DPipeline.h"

C3DPipeline::C3DPipeline(u32 maxVertices_, u32 maxFaces_, u32 maxLights_)
    : maxVertices(maxVertices_), maxFaces(maxFaces_), maxLights(maxLights_)
{
    lights.reserve(maxLights);
}

C3DPipeline::~C3DPipeline() = default;
