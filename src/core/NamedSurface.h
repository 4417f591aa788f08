#pragma once
// A named work surface: the record of the core's square work surfaces (and of
// the 3D layer's textures). Destroying it destroys the software image, the
// surface and the name, in that order.
#include "host/Types.h"
#include "panorama/DualSurface.h"

#include <string>

struct CNamedSurface
{
    std::string m_Name;
    CDualSurface m_Surface;
    u32 m_Value = 0;
};
