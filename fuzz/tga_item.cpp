// The TGA item's load on any bytes, through an in-memory stream, on the null
// host's memory display in a screen format chosen by the first byte: a
// picture or the 32 x 32 checkerboard comes out, in the screen's format,
// and drawing it at a place chosen by the second byte stays inside the
// screen.
#include "SeedCheck.h"
#include "core/Core.h"
#include "host/Display.null.h"
#include "host/System.null.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectXVersion.h"
#include "ui/TgaItem.h"

#include <sstream>
#include <string>

namespace
{
// Pictures beyond this many pixels are not read, to keep runs short.
constexpr std::size_t kMaxPixels = 512 * 512;

struct Host
{
    Host()
    {
        CCore::SetInstance(core);
        SetDirectXVersion(0x700, 2);
        CDirectDraw::ResetDrivers();
        CDirectDraw::Driver(*CDirectDraw::DriverBegin());
        DirectDrawObject->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        core->m_ScreenWidth = 64;
        core->m_ScreenHeight = 48;
    }
    CScopedNullHost host;
    CScopedNullDisplay display;
    CCore* core = new CCore();
    CDirectDrawSurface screen;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    static Host host;
    if (size < 2 + 18)
        return 0;
    // Width and height of the header: keep the pictures small.
    const std::size_t width = data[2 + 12] | (data[2 + 13] << 8), height = data[2 + 14] | (data[2 + 15] << 8);
    if (width * height > kMaxPixels)
        return 0;
    static const u32 formats[] = {kPixelFormatX8R8G8B8, kPixelFormatR5G6B5, kPixelFormatR5G5B5};
    CCore* core = host.core;
    core->m_ScreenFormat = CPixelFormat(formats[data[0] % 3]);
    host.screen.Initialize(64, 48, &core->m_ScreenFormat, kSurfaceSystemMemory);
    BackSurface.Initialize(host.screen.surface);

    CTgaItem item;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    const bool whole = item.LoadFromStream(in, "fuzz.tga");
    if (whole)
        FuzzInputRead();
    if (!item.m_Surface.surface || !(item.m_Surface.format == core->m_ScreenFormat))
        __builtin_trap();
    if (!whole && (item.m_Surface.width != 32 || item.m_Surface.height != 32))
        __builtin_trap();
    item.CreateBase("fuzz", static_cast<float>(static_cast<i8>(data[1])) / 64.0f,
                    static_cast<float>(data[1] & 0x0F) / 16.0f, 0.5f, 0.5f);
    item.m_Created = 1;
    item.OnPaint();
    item.Destroy();
    BackSurface.Release();
    host.screen.Release();
    return 0;
}
