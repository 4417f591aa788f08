// The software device's spans of point-sampled 32-bit texels on 16-bit targets,
// for textures that wrap at powers of two on both axes, through the masks: the
// one-pixel span and the four-pixel spans that do not blend in the lanes (those
// that do: Target16Texture32PointWrapMasksBlended.cpp).
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_FAST_SPAN(, 2, 4, false);
HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_UNBLENDED, , 2, 4, false, kWrapMasks);
} // namespace SoftwareSpans
