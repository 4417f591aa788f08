#pragma once
// Integer screen bounds of projected points. Near a camera's near plane a
// projection can reach any size: a coordinate beyond 32 bits is held at the
// limit, so that a far edge keeps its side of the screen (the bare truncating
// conversion would turn it into 0x80000000, the far left); a NaN gets the
// conversion's 0x80000000. The one-pixel margins saturate at the limits.
#include "host/FloatConvert.h"
#include "host/Types.h"

#include <algorithm>
#include <limits>

inline i32 TruncateScreenCoordinate(double v)
{
    if (v >= 2147483647.0)
        return std::numeric_limits<i32>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<i32>::min();
    return TruncateToInt32(v);
}

inline i32 WidenSaturating(i32 v, i32 by)
{
    const i64 w = static_cast<i64>(v) + by;
    return static_cast<i32>(std::clamp<i64>(w, std::numeric_limits<i32>::min(), std::numeric_limits<i32>::max()));
}
