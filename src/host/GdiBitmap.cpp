// Bitmaps from BMP files and from the bitmap resource table, their size, and
// text output by position.
#include "host/Paths.h"
#include "host/Print.h"
#include "host/System.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{
constexpr u32 kMaxSide = 16384;
// Both limits apply: a 16384 by 16384 picture passes the side limit but has 2^28 pixels, four
// times what is allowed.
constexpr u64 kMaxPixels = u64{1} << 26;
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

// Puts the value together lowest byte first, so the result does not depend on the machine's byte
// order and p needs no alignment.
u32 U32(const u8* p)
{
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
u16 U16(const u8* p)
{
    return static_cast<u16>(p[0] | (p[1] << 8));
}

struct CResources
{
    std::mutex lock;
    std::map<std::string, std::vector<u8>> bitmaps;
};
CResources& Resources()
{
    // Allocated once and never freed, so the table stays usable while other static objects are
    // destroyed at exit.
    static auto* s_Resources = new CResources;
    return *s_Resources;
}

// Folds ASCII letters alone, whatever the locale, which makes resource names match without regard
// to case. Null becomes the empty name.
std::string Upper(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Scales one masked colour field to 0..255. Fields of 8 bits or more keep their top 8 bits;
// narrower ones are stretched so that the full value gives 255: in a 5-bit field 31 becomes 255
// and 16 becomes 131. An empty mask gives 0.
u8 Expand(u32 value, u32 mask)
{
    u32 shift = 0, bits = 0;
    HostMaskShape(mask, shift, bits);
    if (!bits)
        return 0;
    const u32 v = (value & mask) >> shift;
    if (bits >= 8)
        return static_cast<u8>(v >> (bits - 8));
    return static_cast<u8>(v * 255u / ((1u << bits) - 1u));
}

// The bitmap of an information header at `info` (its colour table and
// masks after it) with pixels at `pixels`, all inside `bytes`..`end`.
HBITMAP ReadDib(const u8* bytes, std::size_t size, std::size_t info, std::size_t pixels)
{
    // Has to come before the header is read; it also keeps size - info below from wrapping around.
    if (info + kInfoHeader > size)
        return nullptr;
    const u8* h = bytes + info;
    const u32 headerSize = U32(h);
    const i32 width = static_cast<i32>(U32(h + 4));
    const i32 height = static_cast<i32>(U32(h + 8));
    const u16 planes = U16(h + 12);
    const u16 bits = U16(h + 14);
    const u32 compression = U32(h + 16);
    const u32 used = U32(h + 32);
    if (headerSize < kInfoHeader || headerSize > size - info || planes != 1)
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits == 16 || bits == 32)))
        return nullptr;
    // A negative height marks rows stored top-down. INT32_MIN is refused because its negation
    // below would overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return nullptr;
    const u32 w = static_cast<u32>(width);
    const u32 rows = static_cast<u32>(height < 0 ? -height : height);
    if (w > kMaxSide || rows > kMaxSide || static_cast<u64>(w) * rows > kMaxPixels)
        return nullptr;
    // Bounds the palette before its size is computed, and keeps an indexed picture from claiming
    // more colours than its indices can reach, such as 17 at 4 bits.
    if (used > 256 || (bits <= 8 && used > (1u << bits)))
        return nullptr;

    std::size_t table = info + headerSize;
    u32 masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32)
    {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    if (compression == BI_BITFIELDS)
    {
        // After a 40-byte header the masks follow it; larger headers hold them.
        const std::size_t at = headerSize == kInfoHeader ? table : info + kInfoHeader;
        if (at + 12 > size)
            return nullptr;
        for (int i = 0; i < 3; ++i)
            masks[i] = U32(bytes + at + 4 * static_cast<std::size_t>(i));
        if (headerSize == kInfoHeader)
            table += 12;
    }
    // A count of 0 means the full palette of the depth, 256 entries at 8 bits. Deeper pictures
    // read no palette, and a count they give is not used to skip one.
    const u32 colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
    if (table + static_cast<std::size_t>(colours) * 4 > size)
        return nullptr;
    const u8* palette = bytes + table;
    // Zero stands for pixels that follow directly after the masks and palette, as in a resource,
    // which has no file header to give an offset.
    if (pixels == 0)
        pixels = table + static_cast<std::size_t>(colours) * 4;
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, which round up to 128, so 16
    // bytes.
    const u64 stride = ((static_cast<u64>(w) * bits + 31) / 32) * 4;
    // The first test keeps the subtraction from wrapping, and the 64-bit product cannot overflow
    // within the side limits. The pixel loop relies on this and does no bounds checks on src.
    if (pixels > size || stride * rows > size - pixels)
        return nullptr;

    auto* bitmap = new CHostBitmap(w, rows, false);
    for (u32 r = 0; r < rows; ++r)
    {
        // File rows run bottom-up unless the height is negative.
        const u32 fromTop = height < 0 ? r : rows - 1 - r;
        const u8* src = bytes + pixels + stride * r;
        u8* out = bitmap->Row(fromTop);
        for (u32 x = 0; x < w; ++x)
        {
            u8 red = 0, green = 0, blue = 0;
            if (bits <= 8)
            {
                const u32 bitOffset = x * bits;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 3 gives
                // bit offset 12: byte 1, shift 0, the low half.
                const u32 index = (src[bitOffset / 8] >> (8 - bits - bitOffset % 8)) & ((1u << bits) - 1u);
                // An index beyond a shortened palette leaves the pixel black instead of reading
                // past the table.
                if (index < colours)
                {
                    blue = palette[index * 4];
                    green = palette[index * 4 + 1];
                    red = palette[index * 4 + 2];
                }
            }
            else if (bits == 24)
            {
                blue = src[x * 3];
                green = src[x * 3 + 1];
                red = src[x * 3 + 2];
            }
            else
            {
                const u32 value = bits == 16 ? U16(src + x * 2) : U32(src + x * 4);
                red = Expand(value, masks[0]);
                green = Expand(value, masks[1]);
                blue = Expand(value, masks[2]);
            }
            out[x * 3] = blue;
            out[x * 3 + 1] = green;
            out[x * 3 + 2] = red;
        }
    }
    return bitmap;
}
} // namespace

// Finds the lowest set bit and the length of the unbroken run from there: 0x07E0 gives shift 5 and
// 6 bits. The early return for 0 is needed, since the first loop ends only at a set bit.
void HostMaskShape(u32 mask, u32& shift, u32& bits)
{
    shift = bits = 0;
    if (!mask)
        return;
    while (!((mask >> shift) & 1u))
        ++shift;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u))
        ++bits;
}

HBITMAP HostReadBitmapFile(const u8* bytes, std::size_t size)
{
    if (!bytes || size < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    const u32 offset = U32(bytes + 10);
    // The pixels cannot start inside the two headers, so the offset is at least 54. This also
    // keeps 0 from reaching ReadDib, where it has another meaning.
    if (offset < kFileHeader + kInfoHeader || offset >= size)
        return nullptr;
    return ReadDib(bytes, size, kFileHeader, offset);
}

void SetHostBitmapResource(const char* name, const std::vector<u8>& bytes)
{
    CResources& r = Resources();
    std::lock_guard guard(r.lock);
    // Setting empty bytes removes the name, so a later lookup finds nothing rather than an empty
    // picture.
    if (bytes.empty())
        r.bitmaps.erase(Upper(name));
    else
        r.bitmaps[Upper(name)] = bytes;
}

const std::vector<u8>* HostFindBitmapResource(const char* name)
{
    if (!name)
        return nullptr;
    CResources& r = Resources();
    std::lock_guard guard(r.lock);
    auto found = r.bitmaps.find(Upper(name));
    // The pointer is used after the lock is released. Adding other names does not move a map's
    // entries, but setting the same name again replaces or erases the bytes behind it.
    return found == r.bitmaps.end() ? nullptr : &found->second;
}

HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int, int, UINT flags)
{
    if (!name || type != IMAGE_BITMAP)
        return nullptr;
    if (!(flags & LR_LOADFROMFILE))
    {
        const std::vector<u8>* resource = HostFindBitmapResource(name);
        // A resource begins at its information header, hence info 0, and its pixels follow the
        // palette, hence pixels 0.
        return resource ? ReadDib(resource->data(), resource->size(), 0, 0) : nullptr;
    }
    // A data name through the resolver; a host path as it stands.
    std::FILE* file = HostOpenFile(nullptr, name, "rb");
    if (!file && name[0] == '/')
        file = HostOpenPath(name, "rb");
    if (!file)
        return nullptr;
    std::vector<u8> bytes;
    u8 chunk[65536];
    std::size_t n = 0;
    // Files beyond the largest picture's size are refused unread.
    constexpr std::size_t kMaxFile = static_cast<std::size_t>(kMaxPixels) * 4 + 4096;
    // The limit is tested after each read, so bytes can end up to one chunk over it; the test
    // after fclose turns that into a refusal.
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() <= kMaxFile)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    if (bytes.size() > kMaxFile)
        return nullptr;
    HBITMAP bitmap = HostReadBitmapFile(bytes.data(), bytes.size());
    if (!bitmap)
    {
        char text[300];
        std::snprintf(text, sizeof text, "LoadImageA: bad bitmap file %s\n", name);
        OutputDebugStringA(text);
    }
    return bitmap;
}

int GetObjectA(HGDIOBJ object, int size, void* out)
{
    // The cast gives null for a null handle and for objects of another kind, such as fonts, and
    // both are answered with 0.
    auto* bitmap = dynamic_cast<HBITMAP>(object);
    if (!bitmap)
        return 0;
    // Without a buffer the call reports the size needed, whatever size was passed.
    if (!out)
        return static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    BITMAP b{};
    b.bmWidth = static_cast<LONG>(bitmap->width);
    b.bmHeight = static_cast<LONG>(bitmap->height);
    b.bmWidthBytes = static_cast<LONG>(bitmap->pitch);
    b.bmPlanes = 1;
    b.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
    b.bmBits = bitmap->bits.data();
    std::memcpy(out, &b, sizeof b);
    return static_cast<int>(sizeof b);
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count)
{
    // A negative count is refused here because the cast to UINT would turn it into a huge length.
    if (!text || count < 0)
        return FALSE;
    return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

UINT GetSystemPaletteEntries(HDC, UINT, UINT, PALETTEENTRY*)
{
    // Reports no palette entries and leaves the caller's array unwritten.
    return 0;
}
