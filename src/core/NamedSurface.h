#pragma once
// A named work surface: the record of the core's square work surfaces (and of
// the 3D layer's textures). Destroying it destroys the software image, the
// surface and the name, in that order.
#include "host/Types.h"
#include "panorama/DualSurface.h"

#include <string>

struct CNamedSurface
{
    CNamedSurface() = default;
    // Takes the name and the value; the copy's images are new and empty
    // (the surfaces are owned, never shared).
    CNamedSurface(const CNamedSurface& source) : m_Name(source.m_Name), m_Value(source.m_Value) {}
    CNamedSurface& operator=(const CNamedSurface&) = delete;

    std::string m_Name;
    CDualSurface m_Surface;
    u32 m_Value = 0;
};
