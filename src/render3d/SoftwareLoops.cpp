/*
 * Binds the software mesh loops, templates over a port, to the real rasterizer, and builds one
 * instance per mode for the render pass to call.
 */
#include "render3d/SoftwareLoops.h"

// Only a result of kMaterialDrawNow needs a matching EndMaterial, since a deferred material leaves
// nothing locked or bound.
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

template <u32 Mode> void DrawMeshesSw(C3DRenderContext& context, const C3DCamera& camera, const C3DMesh& mesh)
{
    // Both casts are unchecked: the context's target must be a CRasterizer and its state a
    // CSoftwareState.
    CRasterizerPort port(*static_cast<CRasterizer*>(context.target));
    DrawMeshesSwWith<Mode>(context, port, *static_cast<const CSoftwareState*>(context.state), camera, mesh,
                           [](C3DRenderContext& c, const C3DCamera& cam, const CMaterial* material, u32 key)
                           { ClipNearFarToDrawList<Mode>(c, &cam, const_cast<CMaterial*>(material), key); });
}

template <u32 Mode> void ClipFaceToRasterSw(C3DRenderContext& context, const C3DCamera& camera)
{
    CRasterizerPort port(*static_cast<CRasterizer*>(context.target));
    // Three arguments select the port template of the header, so this does not call itself.
    ClipFaceToRasterSw<Mode>(context, port, camera);
}

#define HALCYTE_MESH_LOOP_SW(mode)                                                                           \
    template void DrawMeshesSw<mode>(C3DRenderContext&, const C3DCamera&, const C3DMesh&);                   \
    template void ClipFaceToRasterSw<mode>(C3DRenderContext&, const C3DCamera&);
// The template bodies are visible only in this file, so a mode dispatched elsewhere but absent
// from this list fails at link time.
HALCYTE_MESH_LOOP_SW(0)
HALCYTE_MESH_LOOP_SW(0x20000)
HALCYTE_MESH_LOOP_SW(0x40000)
HALCYTE_MESH_LOOP_SW(0x60000)
HALCYTE_MESH_LOOP_SW(0x1)
HALCYTE_MESH_LOOP_SW(0x20001)
HALCYTE_MESH_LOOP_SW(0x40001)
HALCYTE_MESH_LOOP_SW(0x60001)
HALCYTE_MESH_LOOP_SW(0x3)
HALCYTE_MESH_LOOP_SW(0x20003)
HALCYTE_MESH_LOOP_SW(0x40003)
HALCYTE_MESH_LOOP_SW(0x60003)
#undef HALCYTE_MESH_LOOP_SW
