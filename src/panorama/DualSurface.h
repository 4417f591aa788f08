#pragma once
// One picture held twice: as a DirectDraw surface (a texture on the Direct3D
// path) and as a software image in system memory (the software path). Both
// are built empty; only the part of the current display path is created, by
// the owner. The image goes before the surface when it is destroyed.
#include "platform/DirectDrawSurface.h"
#include "raster/MipmapImage.h"

class CDualSurface
{
public:
    CDirectDrawSurface m_Surface;
    CMipmapImage m_Image;
};
