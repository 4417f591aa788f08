#pragma once
// Pixels and depths read and written at any alignment, through memcpy (one
// move each once compiled): the span routines of the panorama and of the 3D
// rasterizer address rows by byte offsets.
#include "host/Types.h"

#include <cstring>

namespace UnalignedPixels
{
inline u16 Load16(const u8* p)
{
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
inline u32 Load32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store16(u8* p, u32 v)
{
    const u16 w = u16(v);
    std::memcpy(p, &w, 2);
}
inline void Store32(u8* p, u32 v)
{
    std::memcpy(p, &v, 4);
}
} // namespace UnalignedPixels
