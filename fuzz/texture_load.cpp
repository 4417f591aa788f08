// The 3D layer's texture loading on any bytes read as a TGA file, on both
// paths: a surface always comes out, the picture or the 32 x 32
// checkerboard; on the software path in r5g6b5 with power-of-two sides.
#include "SeedCheck.h"
#include "Scene3DFuzz.h"

#include "render3d/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    static scene3d_fuzz::Host host;
    host.Put("tga/fuzz.tga", data, size);
    for (u8 hardware : {0, 1})
    {
        host.core->m_HardwareDisplay = hardware;
        CDirectDrawSurface surface;
        LoadTexture("fuzz.tga", surface);
        if (!surface.surface || surface.width == 0 || surface.height == 0)
            __builtin_trap();
        const bool checkerboard = surface.width == 32 && surface.height == 32 &&
                                  surface.format == host.core->m_TextureFormat;
        if (!checkerboard)
            FuzzInputRead(); // the picture, not the stand-in for a refused one
        if (!hardware && !checkerboard)
        {
            if (surface.format.GetId() != u32(kPixelFormatR5G6B5) || (surface.width & (surface.width - 1)) ||
                (surface.height & (surface.height - 1)) || surface.width > 8192 || surface.height > 8192)
                __builtin_trap();
        }
        surface.Release();
    }
    return 0;
}
