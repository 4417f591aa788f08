// The software device's spans of bilinear 32-bit texels on 32-bit targets, for
// textures that wrap at powers of two on both axes, through the masks: the
// one-pixel span and the four-pixel spans that do not blend in the lanes (those
// that do: Target32Texture32BilinearWrapMasksBlended.cpp).
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_FAST_SPAN(, 4, 4, true);
HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_UNBLENDED, , 4, 4, true, kWrapMasks);
} // namespace SoftwareSpans
