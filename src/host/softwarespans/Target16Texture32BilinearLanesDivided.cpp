// The software device's spans of bilinear 32-bit texels on 16-bit targets, each
// axis addressed in the lanes modulo its period through the reciprocal: the
// four-pixel spans that do not blend in the lanes (those that do:
// Target16Texture32BilinearLanesDividedBlended.cpp).
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_UNBLENDED, , 2, 4, true, kLanesDivided);
} // namespace SoftwareSpans
