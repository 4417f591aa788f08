// The software device's spans without a texture on 32-bit targets.
#include "host/SoftwareSpans.h"

namespace SoftwareSpans
{
HALCYTE_UNTEXTURED_SPANS(, 4);
} // namespace SoftwareSpans
