#include "render3d/Texture.h"

#include "core/Core.h"
#include "graphics/Draw.h"
#include "platform/DirectDrawSurface.h"

void LoadTexture(const std::string& fileName, CDirectDrawSurface& surface)
{
    // The TGA pictures are not read by this build yet: every texture takes
    // the placeholder that a missing file gives.
    (void)fileName;
    CPixelFormat fallback(kPixelFormatA8R8G8B8);
    const CCore* core = CCore::PeekInstance();
    if (core && core->m_TextureFormat.bitsPerPixel)
        fallback = core->m_TextureFormat;
    surface.Initialize(32, 32, &fallback, kSurfaceTexture | kSurfaceManaged);
    if (surface.pitch == 0)
        return; // no surface could be made (no display)
    surface.flags |= kImageLockWrite;
    surface.Lock(0);
    DrawCheckerboard(&surface, 2);
    surface.flags &= kImageUnlockMask;
    surface.Unlock();
}
