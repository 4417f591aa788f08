// The software device's spans without a texture on 16-bit targets.
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_UNTEXTURED_SPANS(, 2);
} // namespace SoftwareSpans
