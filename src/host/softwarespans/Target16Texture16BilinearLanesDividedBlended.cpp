// The software device's four-pixel spans that blend in the lanes, of bilinear
// 16-bit texels on 16-bit targets, each axis addressed in the lanes modulo its
// period through the reciprocal.
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_BLENDED, , 2, 2, true, kLanesDivided);
} // namespace SoftwareSpans
