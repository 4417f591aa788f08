// The software device's four-pixel spans that blend in the lanes, of
// point-sampled 32-bit texels on 32-bit targets, each axis addressed in the
// lanes modulo its period through the reciprocal.
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_BLENDED, , 4, 4, false, kLanesDivided);
} // namespace SoftwareSpans
