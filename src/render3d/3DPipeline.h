#pragma once
// The transform and lighting pipeline of one render context. What is built
// here is its construction with the capacities the context asks for and its
// light list; the stages that transform, light and project meshes are not
// built yet.
#include "host/Types.h"

#include <vector>

class C3DLight;

class C3DPipeline
{
public:
    C3DPipeline(u32 maxVertices, u32 maxFaces, u32 maxLights);
    ~C3DPipeline();
    C3DPipeline(const C3DPipeline&) = delete;
    C3DPipeline& operator=(const C3DPipeline&) = delete;

    // The list keeps the pointer, not a copy.
    void AddLight(C3DLight* light) { lights.push_back(light); }
    void ClearLights() { lights.clear(); }

    u32 maxVertices;
    u32 maxFaces;
    u32 maxLights;
    std::vector<C3DLight*> lights; // not owned
};
