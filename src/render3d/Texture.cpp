#include "render3d/Texture.h"

#include "core/Core.h"
#include "graphics/Blit.h"
#include "graphics/Draw.h"
#include "graphics/Tga.h"
#include "platform/DirectDrawSurface.h"
#include "render3d/3DRenderer.h"

namespace
{
// Reads the picture into the surface; false when the file cannot be read.
bool ReadTexture(std::istream& in, CDirectDrawSurface& surface)
{
    TgaHeader header;
    if (!TgaReadHeader(in, header) || header.width == 0 || header.height == 0)
        return false;
    const CPixelFormat pictureFormat = TgaPixelFormat(header);
    // Paletted pictures come without a palette to convert them through.
    if (pictureFormat.bitsPerPixel == 0 || pictureFormat.Has(kPixelFormatPaletted))
        return false;

    CPixelFormat format(kPixelFormatR5G6B5);
    u32 creation = kSurfaceSystemMemory;
    if (C3DRenderer::UseHardware())
    {
        format = GetMaskBitCount(pictureFormat.alphaMask) > 1 ? CPixelFormat(kPixelFormatA8R8G8B8)
                                                               : CCore::GetInstance()->m_TextureFormat;
        creation = kSurfaceTexture | kSurfaceManaged;
    }
    surface.Initialize(header.width, header.height, &format, creation);
    if (surface.pitch == 0)
        return false;

    CMipmapImage picture(header.width, header.height, &pictureFormat, 0, 1);
    picture.flags |= kImageLockRead | kImageLockWrite;
    picture.Lock(0);
    const bool read = TgaReadPixels(in, header, picture);
    surface.flags |= kImageLockWrite;
    surface.Lock(0);
    if (read)
        SoftwareBlit(&surface, &picture);
    surface.flags &= kImageUnlockMask;
    surface.Unlock();
    picture.flags &= kImageUnlockMask;
    picture.Unlock();
    return read;
}
} // namespace

void LoadTexture(const std::string& fileName, CDirectDrawSurface& surface)
{
    CPixelFormat fallback(kPixelFormatA8R8G8B8);
    const CCore* core = CCore::PeekInstance();
    if (core && core->m_TextureFormat.bitsPerPixel)
        fallback = core->m_TextureFormat;

    if (!fileName.empty())
    {
        const std::string path = "tga\\" + fileName;
        CFileManager& files = CCore::GetInstance()->m_FileManager;
        if (std::istream* in = files.OpenStream(path.c_str(), std::ios_base::in | std::ios_base::binary))
        {
            surface.Release();
            const bool read = ReadTexture(*in, surface);
            files.CloseStream(in);
            if (read)
                return;
        }
    }

    surface.Initialize(32, 32, &fallback, kSurfaceTexture | kSurfaceManaged);
    if (surface.pitch == 0)
        return; // no surface could be made (no display)
    surface.flags |= kImageLockWrite;
    surface.Lock(0);
    DrawCheckerboard(&surface, 2);
    surface.flags &= kImageUnlockMask;
    surface.Unlock();
}
