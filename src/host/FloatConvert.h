#pragma once
// Float-to-integer conversion with the processor's defined answer: the value
// truncated toward zero when it fits in 32 bits, else 0x80000000 (what the
// x86 truncating conversion gives for an out-of-range value or a NaN). C++
// leaves those cases undefined; code that converts values it does not bound
// itself goes through here.
#include "host/Types.h"

#include <cmath>

inline i32 TruncateToInt32(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return static_cast<i32>(0x80000000u);
    return static_cast<i32>(value);
}
