// The depth-only spans of both classes' depth-only rows (the loops in
// DepthOnlyLoops.h).
#include "raster/ClassRoutines.h"
#include "raster/SetupState.h"
#include "raster/mmx/DepthOnlyLoops.h"

#include <cstddef>

namespace
{
// The depth value at the span's first pixel.
u32 FirstDepth()
{
    const CSetupState& ss = SetupState;
    const EdgeRecord& e = *ss.leftEdge;
    const double dx = (double(ss.spanLeft) + 1.0) - double(e.x);
    return u32(ClassTrunc(double(e.q) + double(RasterState.dwdx) * dx));
}

// The end of the current line's cells inside the clip, `bytes` a cell.
const u8* CellLimit(std::ptrdiff_t bytes)
{
    return SetupState.depthLine + std::ptrdiff_t(RasterState.clipRight1) * bytes;
}
} // namespace

void Zi32b32AsmMMX3()
{
    const CSetupState& ss = SetupState;
    DepthOnlyLoops::Cells32(ss.depthLine + std::ptrdiff_t(ss.spanLeft) * 4, ss.spanRight - ss.spanLeft, FirstDepth(),
                            u32(ss.dqdxFixed), CellLimit(4));
}

void Zi32b15AsmMMX3()
{
    const CSetupState& ss = SetupState;
    DepthOnlyLoops::Cells16(ss.depthLine + std::ptrdiff_t(ss.spanLeft) * 2, ss.spanRight - ss.spanLeft, FirstDepth(),
                            u32(ss.dqdxFixed), CellLimit(2));
}
