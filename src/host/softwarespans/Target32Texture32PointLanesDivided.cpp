// The software device's spans of point-sampled 32-bit texels on 32-bit targets,
// each axis addressed in the lanes modulo its period through the reciprocal:
// the four-pixel spans that do not blend in the lanes (those that do:
// Target32Texture32PointLanesDividedBlended.cpp).
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_UNBLENDED, , 4, 4, false, kLanesDivided);
} // namespace SoftwareSpans
