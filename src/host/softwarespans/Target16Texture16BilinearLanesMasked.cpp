// The software device's spans of bilinear 16-bit texels on 16-bit targets, each
// axis addressed in the lanes modulo a mask (a power of two, or CLAMP): the
// one-pixel span and the four-pixel spans that do not blend in the lanes (those
// that do: Target16Texture16BilinearLanesMaskedBlended.cpp).
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_FAST_SPAN(, 2, 2, true);
HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_UNBLENDED, , 2, 2, true, kLanesMasked);
} // namespace SoftwareSpans
