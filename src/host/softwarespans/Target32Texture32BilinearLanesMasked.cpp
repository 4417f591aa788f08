// The software device's spans of bilinear 32-bit texels on 32-bit targets, each
// axis addressed in the lanes modulo a mask (a power of two, or CLAMP): the
// four-pixel spans that do not blend in the lanes (those that do:
// Target32Texture32BilinearLanesMaskedBlended.cpp).
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_UNBLENDED, , 4, 4, true, kLanesMasked);
} // namespace SoftwareSpans
