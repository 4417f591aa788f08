#include "render3d/SoftwareLoops.h"

u32 CSoftwareState::SetMaterialStateSw(CRasterizer* rasterizer, const CMaterial* material, u32, u32) const
{
    CRasterizerPort port(*rasterizer);
    return ApplyMaterialStateSw(*this, port, material);
}

void CSoftwareState::EndMaterial(CRasterizer* rasterizer, const CMaterial* material, u32) const
{
    CRasterizerPort port(*rasterizer);
    EndMaterialStateSw(port, material);
}
