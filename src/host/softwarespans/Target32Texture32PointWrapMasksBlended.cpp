// The software device's four-pixel spans that blend in the lanes, of
// point-sampled 32-bit texels on 32-bit targets, for textures that wrap at
// powers of two on both axes, through the masks.
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_BLENDED, , 4, 4, false, kWrapMasks);
} // namespace SoftwareSpans
