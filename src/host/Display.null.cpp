/*
 * Stands in for a screen by keeping everything in memory: window records, the full-screen state,
 * the last presented frame and the calls made. OnCall is the centre of the fault injection: it
 * records a call, asks the test's answer function, then looks through the rules that Fail and its
 * helpers have added. Present converts each frame to 0x00RRGGBB pixels through HostFramePixel, and
 * ReadPresentedFrame hands back that copy.
 */
#include "host/Display.null.h"

#include "host/Direct3DDevice.h"
#include "host/MemorySurface.h"
#include "host/SoftwareDevice.h"

#include <algorithm>

namespace
{
// Scales one colour channel to eight bits by repeating its bits, so full intensity becomes 255. A
// five-bit 16 is written twice to make the ten-bit 528, and dropping the lowest two bits leaves
// 132.
u32 Expand(u32 value, u32 mask)
{
    // Without this the search for the lowest set bit would never end. It also makes a palette
    // format, whose masks are zero, read as black.
    if (!mask)
        return 0;
    u32 shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    u32 width = 0;
    for (u32 m = mask >> shift; m & 1u; m >>= 1)
        ++width;
    const u32 v = (value & mask) >> shift;
    // Wider channels keep their top eight bits.
    if (width >= 8)
        return v >> (width - 8);
    u32 out = 0;
    for (u32 filled = 0; filled < 8; filled += width)
        out = (out << width) | v;
    return (out >> (((8 + width - 1) / width) * width - 8)) & 0xFF;
}
} // namespace

u32 HostFramePixel(const CHostFrame& frame, u32 x, u32 y)
{
    const u32 bytes = HostBitsPerPixel(frame.format) / 8;
    // The signed casts let a negative pitch step backwards; in unsigned arithmetic the offset
    // would wrap.
    const u8* p = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch + static_cast<std::ptrdiff_t>(x) * bytes;
    u32 value = 0;
    // Puts the bytes together lowest first, and stops at four so that the shift stays below 32.
    for (u32 i = 0; i < bytes && i < 4; ++i)
        value |= static_cast<u32>(p[i]) << (8 * i);
    return (Expand(value, frame.format.dwRBitMask) << 16) | (Expand(value, frame.format.dwGBitMask) << 8) |
           Expand(value, frame.format.dwBBitMask);
}

CNullHostDisplay::CNullHostDisplay()
{
    std::vector<CHostDisplayMode> modes;
    // Six modes result: the three sizes in 16 bits, then the same three in 32 bits.
    for (u32 bits : {16u, 32u})
        for (auto [w, h] : {std::pair{640u, 480u}, std::pair{800u, 600u}, std::pair{1024u, 768u}})
            modes.push_back(CHostDisplayMode{w, h, bits, 60});
    machine = MakeSoftwareMachine(modes);
}

std::vector<std::string> CNullHostDisplay::Methods(const std::string& method) const
{
    std::vector<std::string> out;
    // An empty name selects every call, which gives the whole sequence in order.
    for (const CHostCall& c : calls)
        if (method.empty() || c.method == method)
            out.push_back(c.object + "." + c.method);
    return out;
}

std::vector<CHostCall> CNullHostDisplay::CallsOf(const std::string& method) const
{
    std::vector<CHostCall> out;
    for (const CHostCall& c : calls)
        if (c.method == method)
            out.push_back(c);
    return out;
}

std::size_t CNullHostDisplay::Count(const std::string& method) const
{
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const CHostCall& c) { return c.method == method; }));
}

void CNullHostDisplay::Fail(const std::string& method, HRESULT result, int times, const std::string& objectPrefix,
                            std::function<bool(const CHostCall&)> when)
{
    // Rules are tried in the order they were added. A negative count never runs out, and a count
    // of zero never matches.
    m_Rules.push_back(CRule{method, objectPrefix, result, times, std::move(when)});
}

void CNullHostDisplay::RefuseBackBufferCount(u32 count, HRESULT result)
{
    // CreateSurface records the back buffer count as its sixth number.
    Fail("CreateSurface", result, -1, "",
         [count](const CHostCall& c) { return (c.Arg(1) & DDSCAPS_PRIMARYSURFACE) && c.Arg(5) == count; });
}

void CNullHostDisplay::LoseSurfaces()
{
    for (CMemoryDirectDraw* d : CMemoryDirectDraw::LiveObjects())
        d->LoseSurfaces();
}

void CNullHostDisplay::BusyLocks(int times, const std::string& objectPrefix)
{
    Fail("Lock", DDERR_SURFACEBUSY, times, objectPrefix);
}

void CNullHostDisplay::RefuseDirectTextureLocks()
{
    Fail("Lock", E_NOTIMPL, -1, "", [](const CHostCall& c) {
        // Matches textures outside system memory, so locks on system memory copies still go
        // through.
        return (c.Arg(2) & DDSCAPS_TEXTURE) && (c.Arg(2) & DDSCAPS_SYSTEMMEMORY) == 0;
    });
}

void CNullHostDisplay::GetDesktopMode(u32& width, u32& height, u32& bitsPerPixel)
{
    width = desktopWidth;
    height = desktopHeight;
    bitsPerPixel = desktopBits;
}

void CNullHostDisplay::WindowCreated(const CHostWindowInfo& info)
{
    windows.push_back(info);
}

void CNullHostDisplay::WindowChanged(const CHostWindowInfo& info)
{
    // A handle that has no record is ignored rather than added.
    for (CHostWindowInfo& w : windows)
        if (w.handle == info.handle)
            w = info;
}

void CNullHostDisplay::WindowDestroyed(HWND window)
{
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [&](const CHostWindowInfo& w) { return w.handle == window; }),
                  windows.end());
}

HRESULT CNullHostDisplay::EnterFullScreen(HWND, u32 width, u32 height, u32 bitsPerPixel)
{
    fullScreen = true;
    fullScreenWidth = width;
    fullScreenHeight = height;
    fullScreenBits = bitsPerPixel;
    return S_OK;
}

void CNullHostDisplay::LeaveFullScreen(HWND)
{
    // The size and depth stay as they were last set, so they can still be read afterwards.
    fullScreen = false;
}

void CNullHostDisplay::Present(HWND window, const CHostFrame& frame)
{
    ++presents;
    lastFrame.window = window;
    lastFrame.width = frame.width;
    lastFrame.height = frame.height;
    // The frame only points at its pixels, so they are converted and copied here, before the
    // surface can change.
    lastFrame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (u32 y = 0; y < frame.height; ++y)
        for (u32 x = 0; x < frame.width; ++x)
            lastFrame.pixels[static_cast<std::size_t>(y) * frame.width + x] = HostFramePixel(frame, x, y);
    ++presentCount;
}

bool CNullHostDisplay::ReadPresentedFrame(HWND window, std::vector<u32>& pixels, u32& width, u32& height)
{
    // One frame is kept for all windows, so presenting to a second window makes the first one's
    // frame unavailable.
    if (presents == 0 || lastFrame.window != window)
        return false;
    pixels = lastFrame.pixels;
    width = lastFrame.width;
    height = lastFrame.height;
    return true;
}

HRESULT CNullHostDisplay::CreateDevice(const CHostDevice& device, IDirectDrawSurface4* target,
                                       IDirect3DDevice3** created)
{
    if (softwareDevice)
        return CreateSoftwareDevice(target, device, created);
    *created = CreateRecordingDevice(target, device);
    return *created ? S_OK : DDERR_OUTOFMEMORY;
}

std::optional<HRESULT> CNullHostDisplay::OnCall(const CHostCall& call)
{
    // Recorded before any answer is chosen, so calls that are made to fail are listed as well.
    if (recordCalls)
        calls.push_back(call);
    // A result from here ends the call before the rules are reached, and uses up none of their
    // counts.
    if (answer)
        if (std::optional<HRESULT> r = answer(call))
            return r;
    for (CRule& rule : m_Rules)
    {
        if (rule.remaining == 0 || rule.method != call.method)
            continue;
        if (!rule.objectPrefix.empty() && call.object.compare(0, rule.objectPrefix.size(), rule.objectPrefix) != 0)
            continue;
        if (rule.when && !rule.when(call))
            continue;
        // Counted down only once every filter has passed. With a one-time Lock rule followed by an
        // endless one, the first Lock gets the first result and later ones get the second.
        if (rule.remaining > 0)
            --rule.remaining;
        return rule.result;
    }
    return std::nullopt;
}

CScopedNullDisplay::CScopedNullDisplay() : m_Previous(&GetHostDisplay())
{
    HostResetWindows(); // the windows of the previous display, told to it
    SetHostDisplay(&display);
}

CScopedNullDisplay::~CScopedNullDisplay()
{
    // Must come before the switch, so that the null display is still current when its windows are
    // reset.
    HostResetWindows();
    SetHostDisplay(m_Previous);
}
