// The software device's four-pixel spans that blend in the lanes, of bilinear
// 32-bit texels on 16-bit targets, each axis addressed in the lanes modulo a
// mask (a power of two, or CLAMP).
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_BLENDED, , 2, 4, true, kLanesMasked);
} // namespace SoftwareSpans
