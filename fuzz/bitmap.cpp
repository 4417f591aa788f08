// BMP files on any bytes: the reader behind LoadImageA gives null or a
// bitmap no larger than its limits whose rows hold exactly the picture, and
// the palette load's file road reads entries only from the bytes it has.
#include "SeedCheck.h"
#include "host/Gdi.h"
#include "host/Print.h"
#include "media/ddraw/DirectDrawManager.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (HBITMAP bitmap = HostReadBitmapFile(data, size))
    {
        FuzzInputRead();
        if (bitmap->width == 0 || bitmap->height == 0 || bitmap->width > 16384 || bitmap->height > 16384 ||
            bitmap->pitch < bitmap->width * 3 || bitmap->bits.size() < std::size_t(bitmap->pitch) * bitmap->height)
            __builtin_trap();
        BITMAP description{};
        if (GetObjectA(bitmap, sizeof description, &description) != int(sizeof description) ||
            u32(description.bmWidth) != bitmap->width || u32(description.bmHeight) != bitmap->height)
            __builtin_trap();
        DeleteObject(bitmap);
    }

    // The palette load reads at most this many bytes of the file.
    const std::size_t head = std::min(size, kDDPaletteFileBytes);
    PALETTEENTRY entries[256];
    for (PALETTEENTRY& e : entries)
        e = PALETTEENTRY{1, 2, 3, 0};
    DDReadBitmapFilePalette(data, head, entries);
    for (const PALETTEENTRY& e : entries)
        if (e.peFlags != 0)
            __builtin_trap();
    return 0;
}
