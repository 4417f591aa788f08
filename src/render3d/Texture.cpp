#include "render3d/Texture.h"

#include "core/Core.h"
#include "graphics/Blit.h"
#include "graphics/Draw.h"
#include "graphics/Tga.h"
#include "platform/DirectDrawSurface.h"
#include "render3d/3DRenderer.h"
#include "platform/Trace.h"

#include <cstring>

namespace
{
// Software-path textures are addressed with power-of-two sides and a pitch
// equal to the width; no side goes beyond this.
constexpr u32 kMaxSoftwareSide = 1u << 13;

u32 SoftwareSide(u32 side)
{
    u32 p = 1;
    while (p < side && p < kMaxSoftwareSide)
        p <<= 1;
    return p;
}

// Copies `from` into `to` (same format, any sizes), nearest texel. Both are
// locked by the caller.
void ScaleNearest(CImage& to, const CImage& from)
{
    const u32 bytes = from.format.BytesPerPixel();
    for (u32 y = 0; y < to.height; ++y)
    {
        const u32 sy = u32(u64(y) * from.height / to.height);
        for (u32 x = 0; x < to.width; ++x)
        {
            const u32 sx = u32(u64(x) * from.width / to.width);
            std::memcpy(to.PixelAddress(i32(x), i32(y)), from.PixelAddress(i32(sx), i32(sy)), bytes);
        }
    }
}

// Reads the picture into the surface; false when the file cannot be read,
// with one trace line: the TGA reader's own, or this one's for what the
// reader accepts and a texture cannot be.
bool ReadTexture(std::istream& in, const std::string& path, CDirectDrawSurface& surface)
{
    TgaHeader header;
    if (!TgaReadHeader(in, header))
        return false;
    auto refuse = [&](const char* why) {
        DebugTrace("Erreur( LoadTexture ) : %s : %s !", path.c_str(), why);
        return false;
    };
    if (header.width == 0 || header.height == 0)
        return refuse("image vide");
    // A run-length packet gives at most 128 pixels: a picture that the bytes
    // left cannot hold is refused before its image is allocated.
    const std::streampos start = in.tellg();
    in.seekg(0, std::ios_base::end);
    const std::streamoff left = in.tellg() - start;
    in.seekg(start);
    if (!in || left <= 0 || u64(header.width) * header.height > u64(left) * 128)
        return refuse("image tronquee");
    const CPixelFormat pictureFormat = TgaPixelFormat(header);
    // Paletted pictures come without a palette to convert them through.
    if (pictureFormat.bitsPerPixel == 0 || pictureFormat.Has(kPixelFormatPaletted))
        return refuse("format de pixels non lu");

    CPixelFormat format(kPixelFormatR5G6B5);
    u32 creation = kSurfaceSystemMemory;
    u32 width = SoftwareSide(header.width);
    u32 height = SoftwareSide(header.height);
    if (C3DRenderer::UseHardware())
    {
        width = header.width;
        height = header.height;
        format = GetMaskBitCount(pictureFormat.alphaMask) > 1 ? CPixelFormat(kPixelFormatA8R8G8B8)
                                                               : CCore::GetInstance()->m_TextureFormat;
        creation = kSurfaceTexture | kSurfaceManaged;
    }
    surface.Initialize(width, height, &format, creation);
    if (surface.pitch == 0)
        return false;

    CMipmapImage picture(header.width, header.height, &pictureFormat, 0, 1);
    picture.flags |= kImageLockRead | kImageLockWrite;
    picture.Lock(0);
    const bool read = TgaReadPixels(in, header, picture);
    // Another size is first brought to the surface's, in the picture's
    // format, then converted.
    CMipmapImage scaled;
    CImage* source = &picture;
    if (read && (width != header.width || height != header.height))
    {
        scaled.Create(width, height, &pictureFormat, 0, 1);
        scaled.flags |= kImageLockRead | kImageLockWrite;
        scaled.Lock(0);
        ScaleNearest(scaled, picture);
        source = &scaled;
    }
    surface.flags |= kImageLockWrite;
    surface.Lock(0);
    if (read)
        SoftwareBlit(&surface, source);
    surface.flags &= kImageUnlockMask;
    surface.Unlock();
    if (source == &scaled)
    {
        scaled.flags &= kImageUnlockMask;
        scaled.Unlock();
    }
    picture.flags &= kImageUnlockMask;
    picture.Unlock();
    if (!read)
        surface.Release();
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
            // A missing file stays silent; a damaged one is worth a line.
            const bool read = ReadTexture(*in, path, surface);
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
