// The memory DirectDraw: objects, surfaces, palettes and clippers over plain
// memory, presented through the current display.
#include "host/MemorySurface.h"

#include "host/HeldBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

// Emulates DirectDraw in ordinary memory: an exported create call picks a driver of the host
// machine and builds a CMemoryDirectDraw, which then creates surfaces, palettes and clippers. Many
// of the calls go through HostHook first, which can record them and answer in their place. A
// cooperative level must be set before a primary surface exists, and exclusive mode before a
// display mode or a flipping chain. Blits, flips, unlocks and released device contexts end in
// Changed, which shows the primary through the host display. Root surfaces keep their DirectDraw
// object referenced and own their back buffers or mip levels, so a whole chain is destroyed
// together.
const IID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const IID IID_IDirectDraw4 = {0x48616C01, 0x0004, 0x0000, {'H', 'a', 'l', 'c', 'y', 't', 'e', 0x01}};
const IID IID_IDirectDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};
const IID IID_IDirectDrawSurface = {0x48616C02, 0x0001, 0x0000, {'H', 'a', 'l', 'c', 'y', 't', 'e', 0x02}};
const IID IID_IDirectDrawSurface3 = {0xDA044E00, 0x69B2, 0x11D0, {0xA1, 0xD5, 0x00, 0xAA, 0x00, 0xB8, 0xDF, 0xBB}};
const IID IID_IDirectDrawSurface4 = {0x0B2B8630, 0xAD35, 0x11D0, {0x8E, 0xA6, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

// Direct3D.cpp: the Direct3D object of a DirectDraw object.
IDirect3D3* CreateHostDirect3D(CMemoryDirectDraw& directDraw);

namespace
{
// Shared by surfaces, palettes and clippers, so the number after the "#" in a name is unique
// across these kinds until ResetHostObjectSerial starts it again.
u32 s_Serial = 0;

// Never destroyed: DirectDraw objects may be released by static destructors.
std::vector<CMemoryDirectDraw*>& LiveDirectDraws()
{
    static auto* s_Live = new std::vector<CMemoryDirectDraw*>;
    return *s_Live;
}

// The largest surface side this port creates.
constexpr u32 kMaxSurfaceSide = 16384;
// A flipping primary must ask for 1 to 3 back buffers; CreateSurface answers other counts with
// DDERR_INVALIDCAPS.
constexpr u32 kMaxBackBuffers = 3;

// Finishes a QueryInterface call. T must be the exact interface asked for, because self is stored
// through a void pointer and the caller reads it back as that interface without any adjustment. On
// success the caller owns one new reference; an unknown interface leaves null in the result.
template <typename T> HRESULT Answer(T* self, REFIID, void** object, bool known)
{
    if (!object)
        return E_POINTER;
    if (!known)
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    self->AddRef();
    *object = self;
    return S_OK;
}

// Gives the position of the top set bit counted from 1, so 0xF800 gives 16 and an empty mask gives
// 0. Gaps in the mask do not matter, as only the number of shifts until zero is counted.
u32 HighestBit(u32 mask)
{
    u32 bits = 0;
    while (mask)
    {
        ++bits;
        mask >>= 1;
    }
    return bits;
}

// Empty and inverted rectangles fail as well as those that reach outside. The sign tests come
// first: once left >= 0 and left < right hold, right is positive and its cast to unsigned keeps
// its value.
bool InsideSurface(const RECT& r, u32 width, u32 height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<u32>(r.right) <= width &&
           static_cast<u32>(r.bottom) <= height;
}

// Rectangles that do not meet give a result with left >= right or top >= bottom, so callers must
// test for that before they use it.
RECT Intersect(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}


// A null guid means the default driver: the first one without a guid, or the first in the list if
// all have one. A guid that matches nothing gives null, with no fallback to the default.
const CHostDriver* FindDriver(const GUID* guid)
{
    const CHostMachine& machine = GetHostDisplay().GetMachine();
    if (!guid)
    {
        // Lists that mark their display driver by the absence of a guid are served here, wherever
        // that driver stands in the list.
        for (const CHostDriver& d : machine.drivers)
            if (!d.hasGuid)
                return &d;
        return machine.drivers.empty() ? nullptr : &machine.drivers.front();
    }
    for (const CHostDriver& d : machine.drivers)
        if (d.hasGuid && d.guid == *guid)
            return &d;
    return nullptr;
}

// The error tells the two lookup failures apart: a guid that was given but not found is an invalid
// guid, while no driver for a null guid means no DirectDraw hardware. On success the caller owns
// the object's first reference.
HRESULT CreateDirectDraw(GUID* guid, CMemoryDirectDraw** created)
{
    *created = nullptr;
    const CHostDriver* driver = FindDriver(guid);
    if (!driver)
        return guid ? DDERR_INVALIDDIRECTDRAWGUID : DDERR_NODIRECTDRAWHW;
    if (!driver->creatable)
        return DDERR_NODIRECTDRAWHW;
    *created = new (std::nothrow) CMemoryDirectDraw(*driver);
    return *created ? DD_OK : DDERR_OUTOFMEMORY;
}

} // namespace

// Arguments are written in hexadecimal, so the values 16 and 0 give "object.method(0x10, 0x0)".
std::string CHostCall::ToString() const
{
    std::string text = object + "." + method + "(";
    // The longest piece is ", 0x" and 16 digits, 20 characters and the terminator, so 32 bytes
    // hold any 64-bit argument.
    char buffer[32];
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        std::snprintf(buffer, sizeof buffer, "%s0x%llx", i ? ", " : "", static_cast<unsigned long long>(args[i]));
        text += buffer;
    }
    return text + ")";
}

// The gate at the head of the emulated calls. An empty result means the caller carries on with its
// own work; a value is returned by the caller at once, so the emulated effect does not happen.
// Callers clear their output pointers before or right after this where they return an object.
std::optional<HRESULT> HostHook(const std::string& object, const char* method, std::initializer_list<u64> args,
                                const void* data, std::size_t size)
{
    CHostDisplay& display = GetHostDisplay();
    // Tested before the record is built, so that a display which does not record pays for no
    // strings or copies here.
    if (!display.RecordsCalls())
        return std::nullopt;
    CHostCall call;
    call.object = object;
    call.method = method;
    // The arguments and data are copied into the record, so it does not depend on the caller's
    // buffers once the call is over.
    call.args.assign(args.begin(), args.end());
    if (data && size)
        call.data.assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
    return display.OnCall(call);
}

// Counts up before it returns, so the first object after a start or a reset gets number 1.
u32 NextHostObjectSerial()
{
    return ++s_Serial;
}

// Later objects are numbered from 1 again, so names repeat those of objects created before the
// reset that are still alive.
void ResetHostObjectSerial()
{
    s_Serial = 0;
}

// The result is the storage size of a pixel, not its count of useful bits. Block-compressed
// formats have no per-pixel size and give 0, which callers must handle before they divide or index
// by it.
u32 HostBitsPerPixel(const DDPIXELFORMAT& format)
{
    if (format.dwFlags & DDPF_FOURCC)
        return 0;
    if (format.dwFlags & DDPF_ZBUFFER)
    {
        // The bit count of a depth format is its depth; the storage also
        // holds the stencil bits.
        u32 mask = format.dwZBitMask;
        if (format.dwFlags & DDPF_STENCILBUFFER)
            mask |= format.dwStencilBitMask;
        // The larger of the two wins, so a format that fills in only its masks or only its depth
        // still gets a size. With a depth mask of 0x00FFFFFF and a stencil mask of 0xFF000000 the
        // top bit is 32 and the result is 32 bits.
        const u32 bits = std::max(HighestBit(mask), format.dwZBufferBitDepth);
        // Rounds up to whole bytes: a 15-bit depth buffer gives (15 + 7) / 8 * 8 = 16.
        return (bits + 7) / 8 * 8;
    }
    return format.dwRGBBitCount;
}

// Blits and texture loads copy pixels without converting them, so they need the flags, the code,
// the bit count and each mask to agree. The dwSize field is left out because it says nothing about
// the pixels.
bool HostSameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b)
{
    return a.dwFlags == b.dwFlags && a.dwFourCC == b.dwFourCC && a.dwRGBBitCount == b.dwRGBBitCount &&
           a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask && a.dwBBitMask == b.dwBBitMask &&
           a.dwRGBAlphaBitMask == b.dwRGBAlphaBitMask;
}

bool HostIsCompressed(const DDPIXELFORMAT& format)
{
    return (format.dwFlags & DDPF_FOURCC) != 0;
}

namespace
{
// Writes the low bytes of value, lowest first. memcpy is used for 2 and 4 bytes because p need not
// be aligned for a wider write, and it relies on a little-endian machine to agree with the byte
// order of the 3-byte case.
void StorePixel(u8* p, u32 bytes, u32 value)
{
    switch (bytes)
    {
    case 1:
        *p = static_cast<u8>(value);
        break;
    case 2:
        std::memcpy(p, &value, 2);
        break;
    case 3:
        p[0] = static_cast<u8>(value);
        p[1] = static_cast<u8>(value >> 8);
        p[2] = static_cast<u8>(value >> 16);
        break;
    default:
        std::memcpy(p, &value, 4);
        break;
    }
}
} // namespace

// The counterpart of StorePixel: the bytes come back lowest first and the unused high bits are
// zero, so the result can be compared directly with a colour key.
static u32 LoadPixel(const u8* p, u32 bytes)
{
    switch (bytes)
    {
    case 1:
        return *p;
    case 2:
        return static_cast<u32>(p[0] | (p[1] << 8));
    case 3:
        return static_cast<u32>(p[0] | (p[1] << 8) | (p[2] << 16));
    default:
    {
        u32 value = 0;
        std::memcpy(&value, p, 4);
        return value;
    }
    }
}

// The area is not checked against the surface here, so the caller must pass one that lies inside;
// DoBlt hands over a rectangle it has already cut or tested. Formats under 8 bits per pixel and
// compressed ones have no whole bytes per pixel and are left untouched.
void HostFillSurface(CMemorySurface& surface, const RECT& area, u32 value)
{
    const u32 bytes = surface.BitsPerPixel() / 8;
    if (bytes == 0 || area.left >= area.right || area.top >= area.bottom)
        return;
    // The area's first row pixel by pixel only for its first pixel, then by
    // doubling copies of what it holds (whole pixels each time); the other
    // rows are copies of it. A frame's clear is a few memory-speed copies.
    const std::size_t span = static_cast<std::size_t>(area.right - area.left) * bytes;
    u8* first = surface.Pixels() + static_cast<std::ptrdiff_t>(area.top) * surface.Pitch() +
                static_cast<std::ptrdiff_t>(area.left) * bytes;
    StorePixel(first, bytes, value);
    // Each step copies at most what is already filled, so source and target never overlap. For ten
    // 2-byte pixels the span is 20 bytes and done runs 2, 4, 8, 16, 20, the last step copying only
    // the 4 bytes left.
    for (std::size_t done = bytes; done < span;)
    {
        const std::size_t n = std::min(done, span - done);
        std::memcpy(first + done, first, n);
        done += n;
    }
    for (LONG y = area.top + 1; y < area.bottom; ++y)
        std::memcpy(first + static_cast<std::ptrdiff_t>(y - area.top) * surface.Pitch(), first, span);
}

// ---------------------------------------------------------------------------
// The DirectDraw object

CMemoryDirectDraw::CMemoryDirectDraw(const CHostDriver& driver) : m_Driver(driver)
{
    LiveDirectDraws().push_back(this);
}

// Root surfaces hold a reference on this object, so normally none is left by now. The full-screen
// mode is given up first, while m_Window still names the window that entered it.
CMemoryDirectDraw::~CMemoryDirectDraw()
{
    LeaveFullScreen();
    auto& live = LiveDirectDraws();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

const std::vector<CMemoryDirectDraw*>& CMemoryDirectDraw::LiveObjects()
{
    return LiveDirectDraws();
}

// When the hook answers, the result is null even if the code it gives is a success, so callers
// cannot pick up a stale pointer.
HRESULT CMemoryDirectDraw::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (auto r = HostHook(m_Name, "QueryInterface", {iid.Data1}))
    {
        *object = nullptr;
        return *r;
    }
    // The Direct3D object is a separate one made for each query, not a face of this object, so it
    // does not go through Answer.
    if (iid == IID_IDirect3D3)
    {
        *object = CreateHostDirect3D(*this);
        return *object ? S_OK : E_OUTOFMEMORY;
    }
    // The versions are separate member objects with their own layouts. The casts select the right
    // one before Answer turns it into a void pointer; handing out this instead would make the
    // caller use the wrong method table.
    if (iid == IID_IDirectDraw)
        return Answer(static_cast<IDirectDraw*>(&m_First), iid, object, true);
    if (iid == IID_IDirectDraw2)
        return Answer(static_cast<IDirectDraw2*>(&m_Second), iid, object, true);
    if (iid == IID_IDirectDraw7)
        return Answer(static_cast<IDirectDraw7*>(&m_Seventh), iid, object, true);
    return Answer(this, iid, object, iid == IID_IUnknown || iid == IID_IDirectDraw4);
}

u32 CMemoryDirectDraw::AddRef()
{
    return ++m_Count;
}

// A call with the count already at zero is ignored. The new count is kept in a local because the
// member is gone after delete this.
u32 CMemoryDirectDraw::Release()
{
    if (m_Count == 0)
        return 0;
    const u32 count = --m_Count;
    if (count == 0)
        delete this;
    return count;
}

HRESULT CMemoryDirectDraw::CFirstInterface::SetCooperativeLevel(HWND window, DWORD flags)
{
    return m_Owner.SetCooperativeLevel(window, flags);
}

// Translates the older description into a DDSURFACEDESC2 and lets the owner do the work, so both
// versions obey the same rules.
HRESULT CMemoryDirectDraw::CFirstInterface::CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface,
                                                         IUnknown* outer)
{
    if (!description || !surface)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    // Copied field by field because the two structures differ in layout. The flags go along
    // unchanged, so CreateSurface still ignores the fields the caller did not mark as set; dwCaps2
    // has no older counterpart and stays 0.
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    d.dwFlags = description->dwFlags;
    d.dwWidth = description->dwWidth;
    d.dwHeight = description->dwHeight;
    d.dwBackBufferCount = description->dwBackBufferCount;
    d.dwMipMapCount = description->dwMipMapCount;
    d.ddpfPixelFormat = description->ddpfPixelFormat;
    d.ddsCaps.dwCaps = description->ddsCaps.dwCaps;
    IDirectDrawSurface4* created = nullptr;
    const HRESULT result = m_Owner.CreateSurface(&d, &created, outer);
    if (FAILED(result))
        return result;
    *surface = CMemorySurface::FromInterface(created)->FirstInterface();
    return result;
}

HRESULT CMemoryDirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer)
{
    return DirectDrawCreateClipper(flags, clipper, outer);
}

// The table size follows from the first matching bit-depth flag, smallest first, and is 2, 4, 16
// or 256. That many entries are read from the caller's array, so it must be at least that long.
HRESULT CMemoryDirectDraw::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette,
                                         IUnknown* outer)
{
    if (!palette)
        return DDERR_INVALIDPARAMS;
    *palette = nullptr;
    if (auto r = HostHook(m_Name, "CreatePalette", {flags}))
        return *r;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    u32 count = 0;
    if (flags & DDPCAPS_1BIT)
        count = 2;
    else if (flags & DDPCAPS_2BIT)
        count = 4;
    else if (flags & DDPCAPS_4BIT)
        count = 16;
    else if (flags & DDPCAPS_8BIT)
        count = 256;
    if (count == 0 || !entries)
        return DDERR_INVALIDPARAMS;
    *palette = new (std::nothrow) CMemoryPalette(flags, entries, count);
    return *palette ? DD_OK : DDERR_OUTOFMEMORY;
}

// Decides the size and format of the primary, and the format of surfaces created without one. A
// mode set through this object wins; otherwise the desktop's current mode is asked for on each
// call.
void CMemoryDirectDraw::GetScreen(u32& width, u32& height, DDPIXELFORMAT& format)
{
    if (m_ModeSet)
    {
        width = m_Mode.width;
        height = m_Mode.height;
        format = HostPixelFormat(m_Mode.bitsPerPixel);
        return;
    }
    u32 bits = 32;
    GetHostDisplay().GetDesktopMode(width, height, bits);
    format = HostPixelFormat(bits);
}

HRESULT CMemoryDirectDraw::CreateSurface(DDSURFACEDESC2* description, IDirectDrawSurface4** surface,
                                         IUnknown* outer)
{
    if (!description || !surface)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    // A field of the description counts only if its flag is set. Both the record and the code
    // below use neutral values for unmarked fields, since callers may leave them uninitialised.
    const DWORD flags = description->dwFlags;
    const DWORD caps = (flags & DDSD_CAPS) ? description->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    if (auto r = HostHook(m_Name, "CreateSurface",
                          {flags, caps, (flags & DDSD_CAPS) ? description->ddsCaps.dwCaps2 : 0,
                           (flags & DDSD_WIDTH) ? description->dwWidth : 0,
                           (flags & DDSD_HEIGHT) ? description->dwHeight : 0,
                           (flags & DDSD_BACKBUFFERCOUNT) ? description->dwBackBufferCount : 0,
                           (flags & DDSD_MIPMAPCOUNT) ? description->dwMipMapCount : 0,
                           (flags & DDSD_PIXELFORMAT) ? HostBitsPerPixel(description->ddpfPixelFormat) : 0}))
        return *r;
    if (outer)
        return CLASS_E_NOAGGREGATION;

    // A fresh description is built rather than copying the caller's, so that only fields examined
    // here end up in the surface and are later reported by Describe.
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    d.ddsCaps.dwCaps = caps;
    d.ddsCaps.dwCaps2 = (flags & DDSD_CAPS) ? description->ddsCaps.dwCaps2 : 0;
    d.dwTextureStage = (flags & DDSD_TEXTURESTAGE) ? description->dwTextureStage : 0;
    // A surface that names no memory and is not managed is reported as local video memory, because
    // callers read the caps back to learn where it was put. The pixels are in plain memory in
    // either case.
    if ((caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)) == 0 && (d.ddsCaps.dwCaps2 & DDSCAPS2_TEXTUREMANAGE) == 0)
        d.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;

    if (caps & DDSCAPS_PRIMARYSURFACE)
    {
        // One primary per object. RemoveSurface clears m_Primary when it is destroyed, after which
        // a new one can be made.
        if (m_Primary)
            return DDERR_PRIMARYSURFACEALREADYEXISTS;
        // SetCooperativeLevel accepts no flag set without DDSCL_NORMAL or DDSCL_EXCLUSIVE, so zero
        // can only mean that it has not yet succeeded.
        if (m_Flags == 0)
            return DDERR_NOCOOPERATIVELEVELSET;
        u32 backBuffers = 0;
        if (caps & DDSCAPS_FLIP)
        {
            backBuffers = (flags & DDSD_BACKBUFFERCOUNT) ? description->dwBackBufferCount : 0;
            if ((caps & DDSCAPS_COMPLEX) == 0 || backBuffers == 0 || backBuffers > kMaxBackBuffers)
                return DDERR_INVALIDCAPS;
            if (!IsExclusive())
                return DDERR_NOEXCLUSIVEMODE;
        }
        // A primary always has the screen's size and format; a width, height or format in the
        // caller's description is not used.
        GetScreen(d.dwWidth, d.dwHeight, d.ddpfPixelFormat);
        DDSURFACEDESC2 front = d;
        if (backBuffers)
            front.ddsCaps.dwCaps |= DDSCAPS_FRONTBUFFER;
        auto* primary = new (std::nothrow) CMemorySurface(*this, "Primary#" + std::to_string(NextHostObjectSerial()),
                                                          front, nullptr);
        // The constructor reports a failed allocation by leaving m_Memory empty, so both a null
        // pointer and an empty buffer mean out of memory.
        if (!primary || primary->m_Memory.empty())
        {
            // Released rather than deleted, because a root also holds a reference on this object
            // which Destroy gives back.
            if (primary)
                primary->Release();
            return DDERR_OUTOFMEMORY;
        }
        CMemorySurface* previous = primary;
        for (u32 i = 0; i < backBuffers; ++i)
        {
            DDSURFACEDESC2 back = d;
            // The back buffers copy the primary's description, so this bit must go; Changed and
            // FindAttached would otherwise take them for the primary. Only the first one gets the
            // BACKBUFFER cap, which makes a search for that cap find it.
            back.ddsCaps.dwCaps &= ~DDSCAPS_PRIMARYSURFACE;
            if (i == 0)
                back.ddsCaps.dwCaps |= DDSCAPS_BACKBUFFER;
            auto* member = new (std::nothrow)
                CMemorySurface(*this, "Back#" + std::to_string(NextHostObjectSerial()), back, primary);
            if (!member || member->m_Memory.empty())
            {
                // This member is not yet in the root's list and members hold no reference on the
                // owner, so a plain delete is right. The release of the primary then destroys the
                // members that were already added.
                delete member;
                primary->Release();
                return DDERR_OUTOFVIDEOMEMORY;
            }
            // Two separate links: AddMember gives the root ownership and the order used by Flip,
            // SetNext gives the chain walked by FindAttached. With two back buffers the chain is
            // primary, first back, second back, and it ends there instead of returning to the
            // front.
            primary->AddMember(member);
            previous->SetNext(member);
            previous = member;
        }
        // Recorded only when the whole chain exists, so a failure part way leaves the object free
        // to try again.
        m_Primary = primary;
        *surface = primary;
        return DD_OK;
    }

    // Outside the primary, width and height must both be marked as set and be non-zero.
    if ((flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) || description->dwWidth == 0 ||
        description->dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    if (description->dwWidth > kMaxSurfaceSide || description->dwHeight > kMaxSurfaceSide)
        return DDERR_TOOBIGSIZE;
    d.dwWidth = description->dwWidth;
    d.dwHeight = description->dwHeight;
    // Without a format an ordinary surface takes the screen's, but a depth buffer cannot use a
    // colour format and is refused.
    if (flags & DDSD_PIXELFORMAT)
        d.ddpfPixelFormat = description->ddpfPixelFormat;
    else if (caps & DDSCAPS_ZBUFFER)
        return DDERR_INVALIDPIXELFORMAT;
    else
    {
        u32 w = 0, h = 0;
        GetScreen(w, h, d.ddpfPixelFormat);
    }
    d.ddpfPixelFormat.dwSize = kDDPixelFormatSize;
    const u32 bits = HostBitsPerPixel(d.ddpfPixelFormat);
    // Compressed formats report 0 bits, so they are let through before the list of sizes is
    // tested.
    if (!HostIsCompressed(d.ddpfPixelFormat) && bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 &&
        bits != 24 && bits != 32)
        return DDERR_INVALIDPIXELFORMAT;

    u32 levels = 1;
    if (caps & DDSCAPS_MIPMAP)
    {
        if ((caps & (DDSCAPS_COMPLEX | DDSCAPS_TEXTURE)) != (DDSCAPS_COMPLEX | DDSCAPS_TEXTURE))
            return DDERR_INVALIDCAPS;
        // Counts the levels down to 1x1 along the longer side: for 256x64 the side halves 8 times,
        // which gives 9 levels. A caller may ask for fewer, but not for more or for zero.
        u32 full = 1;
        for (u32 side = std::max(d.dwWidth, d.dwHeight); side > 1; side >>= 1)
            ++full;
        levels = (flags & DDSD_MIPMAPCOUNT) ? description->dwMipMapCount : full;
        if (levels == 0 || levels > full)
            return DDERR_INVALIDPARAMS;
        d.dwMipMapCount = levels;
    }

    const char* role = (caps & DDSCAPS_ZBUFFER) ? "ZBuffer#" : (caps & DDSCAPS_TEXTURE) ? "Texture#" : "Surface#";
    // The first level is the root and the only one that references the DirectDraw object; the
    // others are members it owns.
    auto* root = new (std::nothrow) CMemorySurface(*this, role + std::to_string(NextHostObjectSerial()), d, nullptr);
    if (!root || root->m_Memory.empty())
    {
        if (root)
            root->Release();
        return DDERR_OUTOFMEMORY;
    }
    CMemorySurface* previous = root;
    for (u32 level = 1; level < levels; ++level)
    {
        DDSURFACEDESC2 m = d;
        // The shorter side reaches 1 first and must stay there. For 256x64, level 7 is 2 wide and
        // 64 >> 7 = 0 high, which is raised to 1.
        m.dwWidth = std::max(1u, d.dwWidth >> level);
        m.dwHeight = std::max(1u, d.dwHeight >> level);
        // Each level reports the levels from itself downwards, so with 9 in all level 1 says 8 and
        // the last says 1.
        m.dwMipMapCount = levels - level;
        m.ddsCaps.dwCaps &= ~DDSCAPS_COMPLEX;
        auto* member = new (std::nothrow) CMemorySurface(*this, "Mip#" + std::to_string(NextHostObjectSerial()), m, root);
        if (!member || member->m_Memory.empty())
        {
            delete member;
            // Releasing the root also deletes the levels made so far and gives back its reference
            // on the DirectDraw object.
            root->Release();
            return DDERR_OUTOFMEMORY;
        }
        root->AddMember(member);
        previous->SetNext(member);
        previous = member;
    }
    *surface = root;
    return DD_OK;
}

// Only width and height in the filter are honoured, and only when their flags are set. A callback
// that returns DDENUMRET_CANCEL ends the listing, which still counts as success.
HRESULT CMemoryDirectDraw::EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                                            LPDDENUMMODESCALLBACK2 callback)
{
    if (auto r = HostHook(m_Name, "EnumDisplayModes", {flags}))
        return *r;
    if (!callback)
        return DDERR_INVALIDPARAMS;
    std::vector<CHostDisplayMode> listed;
    for (const CHostDisplayMode& mode : GetHostDisplay().GetMachine().modes)
    {
        if (filter && (filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != mode.width)
            continue;
        if (filter && (filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != mode.height)
            continue;
        CHostDisplayMode shown = mode;
        if ((flags & DDEDM_REFRESHRATES) == 0)
        {
            // Unless refresh rates were asked for, modes that differ only in rate are merged:
            // 640x480x16 at 60 and at 75 is reported once, with rate 0. The rate is cleared before
            // the mode is listed, so what is reported does not depend on which of them came first.
            shown.refreshRate = 0;
            const bool seen = std::any_of(listed.begin(), listed.end(), [&](const CHostDisplayMode& m) {
                return m.width == shown.width && m.height == shown.height && m.bitsPerPixel == shown.bitsPerPixel;
            });
            if (seen)
                continue;
        }
        listed.push_back(shown);
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
        d.dwWidth = shown.width;
        d.dwHeight = shown.height;
        d.ddpfPixelFormat = HostPixelFormat(shown.bitsPerPixel);
        // Bytes per row without padding: 640 pixels of 16 bits give 1280.
        d.lPitch = static_cast<LONG>(shown.width * shown.bitsPerPixel / 8);
        d.dwRefreshRate = shown.refreshRate;
        if (callback(&d, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

// Either pointer may be null, but not both.
HRESULT CMemoryDirectDraw::GetCaps(DDCAPS* hardware, DDCAPS* emulation)
{
    if (auto r = HostHook(m_Name, "GetCaps", {HostArg(hardware), HostArg(emulation)}))
        return *r;
    if (!hardware && !emulation)
        return DDERR_INVALIDPARAMS;
    if (hardware)
    {
        // The whole structure is overwritten below, so the size the caller stated is kept aside
        // and put back; the driver's stored value is not passed on.
        const DWORD size = hardware->dwSize;
        *hardware = m_Driver.hardware;
        hardware->dwSize = size;
    }
    if (emulation)
    {
        const DWORD size = emulation->dwSize;
        *emulation = m_Driver.emulation;
        emulation->dwSize = size;
    }
    return DD_OK;
}

HRESULT CMemoryDirectDraw::GetDisplayMode(DDSURFACEDESC2* description)
{
    if (!description)
        return DDERR_INVALIDPARAMS;
    *description = DDSURFACEDESC2{};
    description->dwSize = kDDSurfaceDesc2Size;
    description->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    GetScreen(description->dwWidth, description->dwHeight, description->ddpfPixelFormat);
    description->lPitch = static_cast<LONG>(description->dwWidth * HostBitsPerPixel(description->ddpfPixelFormat) / 8);
    return DD_OK;
}

// Does nothing unless a mode is set, so the destructor, RestoreDisplayMode and SetCooperativeLevel
// can all call it without checking.
void CMemoryDirectDraw::LeaveFullScreen()
{
    if (!m_ModeSet)
        return;
    m_ModeSet = false;
    GetHostDisplay().LeaveFullScreen(m_Window);
    HostRestoreScreenMode();
}

HRESULT CMemoryDirectDraw::RestoreDisplayMode()
{
    if (auto r = HostHook(m_Name, "RestoreDisplayMode", {}))
        return *r;
    LeaveFullScreen();
    return DD_OK;
}

// Nothing is stored until the flags and the window have passed, so a refused call leaves the
// previous level in force.
HRESULT CMemoryDirectDraw::SetCooperativeLevel(HWND window, DWORD flags)
{
    if (auto r = HostHook(m_Name, "SetCooperativeLevel", {HostArg(window), flags}))
        return *r;
    const bool fullScreen = (flags & DDSCL_FULLSCREEN) != 0;
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    const bool normal = (flags & DDSCL_NORMAL) != 0;
    // Leaves two valid choices: FULLSCREEN together with EXCLUSIVE, or NORMAL without them. Zero
    // flags fail because normal and exclusive are then equal, which is why a stored m_Flags is
    // never zero after a success.
    if (fullScreen != exclusive || normal == exclusive)
        return DDERR_INVALIDPARAMS;
    if (exclusive && (!window || !IsWindow(window)))
        return DDERR_INVALIDPARAMS;
    // Must come before m_Window is replaced, since LeaveFullScreen has to name the window that
    // went full screen.
    if (!exclusive)
        LeaveFullScreen();
    m_Window = window;
    m_Flags = flags;
    return DD_OK;
}

// Accepts only modes in the machine's list and needs exclusive mode. A refresh rate of 0 matches
// any rate, so 640x480x16 with rate 0 is found whether the list has it at 60 or 75.
HRESULT CMemoryDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD)
{
    if (auto r = HostHook(m_Name, "SetDisplayMode", {width, height, bitsPerPixel, refreshRate}))
        return *r;
    if (!IsExclusive())
        return DDERR_NOEXCLUSIVEMODE;
    const auto& modes = GetHostDisplay().GetMachine().modes;
    const bool known = std::any_of(modes.begin(), modes.end(), [&](const CHostDisplayMode& m) {
        return m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel &&
               (refreshRate == 0 || m.refreshRate == refreshRate);
    });
    if (!known)
        return DDERR_INVALIDMODE;
    // The mode is stored only after the display has accepted it; a failure leaves m_ModeSet and
    // m_Mode as they were, and GetScreen goes on giving the old answer.
    const HRESULT result = GetHostDisplay().EnterFullScreen(m_Window, width, height, bitsPerPixel);
    if (FAILED(result))
        return result;
    m_ModeSet = true;
    m_Mode = CHostDisplayMode{width, height, bitsPerPixel, refreshRate};
    HostSetScreenMode(m_Window, width, height);
    return DD_OK;
}

HRESULT CMemoryDirectDraw::RestoreAllSurfaces()
{
    if (auto r = HostHook(m_Name, "RestoreAllSurfaces", {}))
        return *r;
    for (CMemorySurface* s : m_Surfaces)
        s->SetLost(false);
    return DD_OK;
}

// Only an exclusive object can fail here, when the application is not the active one; in normal
// mode the answer is always DD_OK unless the hook gives another.
HRESULT CMemoryDirectDraw::TestCooperativeLevel()
{
    if (auto r = HostHook(m_Name, "TestCooperativeLevel", {}))
        return *r;
    if (IsExclusive() && !HostIsApplicationActive())
        return DDERR_NOEXCLUSIVEMODE;
    return DD_OK;
}

HRESULT CMemoryDirectDraw::GetDeviceIdentifier(DDDEVICEIDENTIFIER* identifier, DWORD flags)
{
    if (auto r = HostHook(m_Name, "GetDeviceIdentifier", {flags}))
        return *r;
    if (!identifier)
        return DDERR_INVALIDPARAMS;
    const CHostMachine& machine = GetHostDisplay().GetMachine();
    *identifier = DDDEVICEIDENTIFIER{};
    // snprintf cuts a long name to the field's size and still ends it with a zero, which a plain
    // copy would not.
    std::snprintf(identifier->szDriver, sizeof identifier->szDriver, "%s", m_Driver.name.c_str());
    std::snprintf(identifier->szDescription, sizeof identifier->szDescription, "%s",
                  machine.adapterDescription.c_str());
    identifier->dwVendorId = machine.vendorId;
    identifier->dwDeviceId = machine.deviceId;
    return DD_OK;
}

// Only the request for all existing surfaces, without a description to match, is supported. The
// caller's callback receives one reference per surface.
HRESULT CMemoryDirectDraw::EnumSurfaces(DWORD flags, DDSURFACEDESC2* description, void* context,
                                        LPDDENUMSURFACESCALLBACK2 callback)
{
    if (auto r = HostHook(m_Name, "EnumSurfaces", {flags}))
        return *r;
    if (!callback || flags != (DDENUMSURFACES_ALL | DDENUMSURFACES_DOESEXIST) || description)
        return DDERR_INVALIDPARAMS;
    // A copy: the callback may release what it is given. Members of complex
    // surfaces are reached through their roots, as in DirectDraw.
    std::vector<CMemorySurface*> roots;
    for (CMemorySurface* s : m_Surfaces)
        if (!s->m_Root)
            roots.push_back(s);
    for (CMemorySurface* s : roots)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        s->Describe(&d);
        // The reference belongs to the callback, which must release it; one that does not keeps
        // the surface, and with it this object, alive.
        s->AddRef();
        if (callback(s, &d, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

// The figures come from the driver's description and are not worked out from the surfaces that
// exist. Caps that name none of the listed kinds, such as plain system memory, give 0. One of the
// two outputs may be null.
HRESULT CMemoryDirectDraw::GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free)
{
    if (auto r = HostHook(m_Name, "GetAvailableVidMem", {caps ? caps->dwCaps : 0}))
        return *r;
    if (!caps || (!total && !free))
        return DDERR_INVALIDPARAMS;
    const bool video = (caps->dwCaps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM |
                                        DDSCAPS_TEXTURE | DDSCAPS_OFFSCREENPLAIN)) != 0;
    if (total)
        *total = video ? m_Driver.videoMemoryTotal : 0;
    if (free)
        *free = video ? m_Driver.videoMemoryFree : 0;
    return DD_OK;
}

// There is no blank to wait for, so this returns at once and cannot be used to pace a loop.
HRESULT CMemoryDirectDraw::WaitForVerticalBlank(DWORD flags, HANDLE)
{
    if (auto r = HostHook(m_Name, "WaitForVerticalBlank", {flags}))
        return *r;
    return DD_OK;
}

// Called by CMemorySurface::Changed. The clipper's window is preferred to the one from
// SetCooperativeLevel, and without a valid window nothing is shown.
void CMemoryDirectDraw::Present(CMemorySurface& primary)
{
    HWND window = primary.m_Clipper ? primary.m_Clipper->Window() : m_Window;
    if (!window || !IsWindow(window))
        return;
    RECT area{0, 0, static_cast<LONG>(primary.Width()), static_cast<LONG>(primary.Height())};
    // Outside full screen the primary stands for the whole desktop, so its pixel coordinates are
    // screen coordinates and only the part under the window's client area is shown. A client area
    // from (100, 50) to (740, 530) gives a 640x480 frame that starts at row 50, column 100.
    if (!(IsExclusive() && m_ModeSet))
    {
        RECT client{};
        GetClientRect(window, &client);
        POINT a{client.left, client.top}, b{client.right, client.bottom};
        ClientToScreen(window, &a);
        ClientToScreen(window, &b);
        area = Intersect(area, RECT{a.x, a.y, b.x, b.y});
    }
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    CHostFrame frame;
    frame.pitch = primary.Pitch();
    // The frame points into the surface's own memory and is not a copy. Its pitch stays that of
    // the whole primary, even where the frame is narrower, so that each step lands on the next
    // row.
    frame.pixels = primary.Pixels() + static_cast<std::ptrdiff_t>(area.top) * frame.pitch +
                   static_cast<std::ptrdiff_t>(area.left) * (primary.BitsPerPixel() / 8);
    frame.width = static_cast<u32>(area.right - area.left);
    frame.height = static_cast<u32>(area.bottom - area.top);
    frame.format = primary.Format();
    GetHostDisplay().Present(window, frame);
}

void CMemoryDirectDraw::AddSurface(CMemorySurface* surface)
{
    m_Surfaces.push_back(surface);
}

// Run by the surface destructor for roots and members alike; it keeps m_Surfaces and m_Primary
// free of pointers to destroyed surfaces.
void CMemoryDirectDraw::RemoveSurface(CMemorySurface* surface)
{
    m_Surfaces.erase(std::remove(m_Surfaces.begin(), m_Surfaces.end(), surface), m_Surfaces.end());
    if (m_Primary == surface)
        m_Primary = nullptr;
}

// Marks each surface of this object, members included. Blits, locks, flips and device contexts
// then answer DDERR_SURFACELOST until Restore or RestoreAllSurfaces clears the mark.
void CMemoryDirectDraw::LoseSurfaces()
{
    for (CMemorySurface* s : m_Surfaces)
        s->SetLost(true);
}

// ---------------------------------------------------------------------------
// Surfaces

CMemorySurface::CMemorySurface(CMemoryDirectDraw& owner, const std::string& name, const DDSURFACEDESC2& description,
                               CMemorySurface* root)
    : m_Owner(owner), m_Name(name), m_Description(description), m_Root(root)
{
    const DDPIXELFORMAT& f = m_Description.ddpfPixelFormat;
    std::size_t bytes = 0;
    if (HostIsCompressed(f))
    {
        // Compressed data is stored in blocks of 4x4 pixels, and a partly covered block still
        // takes full space. A 5x5 surface has 2 x 2 blocks, so with 8-byte blocks it needs 32
        // bytes.
        const u32 blocks = std::max(1u, (Width() + 3) / 4) * std::max(1u, (Height() + 3) / 4);
        const u32 blockBytes = f.dwFourCC == 0x31545844u /* "DXT1" */ ? 8 : 16;
        bytes = static_cast<std::size_t>(blocks) * blockBytes;
        m_Description.dwLinearSize = static_cast<DWORD>(bytes);
    }
    else
    {
        const u32 bits = BitsPerPixel();
        // The display can ask for extra pixels at the end of each row, which makes the pitch
        // larger than the visible width. Code that walks rows must therefore step by lPitch and
        // never by width times pixel size.
        const u32 padding = (bits >= 8) ? GetHostDisplay().SurfacePitchPadding() : 0;
        // Rounds up to whole bytes for formats under 8 bits: 5 pixels of 1 bit take (5 + 7) / 8 =
        // 1 byte.
        const u32 rowBytes = ((Width() + padding) * bits + 7) / 8;
        m_Description.lPitch = static_cast<LONG>(rowBytes);
        bytes = static_cast<std::size_t>(rowBytes) * Height();
    }
    try
    {
        m_Memory.assign(bytes, 0);
    }
    catch (const std::bad_alloc&)
    {
        // No exception leaves the constructor; the empty buffer is the sign CreateSurface looks
        // for.
        m_Memory.clear();
    }
    // The size is remembered so that the destructor returns exactly what was counted here,
    // whatever has happened to m_Memory since, as Flip moves the buffers between surfaces.
    m_HeldBytes = m_Memory.size();
    HostHoldBytes(m_HeldBytes);
    m_Owner.AddSurface(this);
    // Only roots count as users of the DirectDraw object. Members live and die with their root, so
    // a reference of their own would have to be given back separately.
    if (!m_Root)
        m_Owner.AddRef();
}

CMemorySurface::~CMemorySurface()
{
    HostFreeBytes(m_HeldBytes);
    m_Owner.RemoveSurface(this);
}

// Gives the member to this root, which deletes it in Destroy; the order of the calls is the order
// in which Flip rotates the buffers.
void CMemorySurface::AddMember(CMemorySurface* member)
{
    m_Members.push_back(member);
}

HRESULT CMemorySurface::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (auto r = HostHook(m_Name, "QueryInterface", {iid.Data1}))
    {
        *object = nullptr;
        return *r;
    }
    // Only surfaces created with the TEXTURE cap have a texture interface; for others the query
    // fails with E_NOINTERFACE.
    if (iid == IID_IDirect3DTexture2)
        return Answer(static_cast<IDirect3DTexture2*>(&m_Texture), iid, object, (Caps() & DDSCAPS_TEXTURE) != 0);
    if (iid == IID_IDirectDrawSurface)
        return Answer(static_cast<IDirectDrawSurface*>(&m_First), iid, object, true);
    if (iid == IID_IDirectDrawSurface3)
        return Answer(static_cast<IDirectDrawSurface3*>(&m_Third), iid, object, true);
    return Answer(this, iid, object, iid == IID_IUnknown || iid == IID_IDirectDrawSurface4);
}

u32 CMemorySurface::AddRef()
{
    return ++m_Count;
}

// A member whose count falls to zero is not destroyed, because its root still owns it and can hand
// it out again through GetAttachedSurface. Only a root's last release ends the chain, and that
// takes its members along whatever their counts are.
u32 CMemorySurface::Release()
{
    if (m_Count == 0)
        return 0;
    const u32 count = --m_Count;
    if (count == 0 && !m_Root)
        Destroy();
    return count;
}

// Ends a root together with its members. Attached surfaces, palettes and clippers are released for
// the whole chain before the first member is deleted.
void CMemorySurface::Destroy()
{
    // Bound before delete this, after which m_Owner can no longer be read.
    CMemoryDirectDraw& owner = m_Owner;
    std::vector<CMemorySurface*> all{this};
    all.insert(all.end(), m_Members.begin(), m_Members.end());
    for (CMemorySurface* s : all)
    {
        for (CMemorySurface* a : s->m_Attached)
            a->Release();
        s->m_Attached.clear();
        if (s->m_Palette)
            s->m_Palette->Release();
        if (s->m_Clipper)
            s->m_Clipper->Release();
        s->m_Palette = nullptr;
        s->m_Clipper = nullptr;
    }
    for (CMemorySurface* member : m_Members)
        delete member;
    delete this;
    // Must be last: it may destroy the DirectDraw object, which the surface destructors above
    // still call to take themselves off its list.
    owner.Release();
}

HRESULT CMemorySurface::CheckUsable() const
{
    return m_Lost ? DDERR_SURFACELOST : DD_OK;
}

// To be called after each change to the pixels. Only an unlocked root primary is shown; while it
// is locked the picture waits, and Unlock and ReleaseDC clear m_Locked before they call this.
void CMemorySurface::Changed()
{
    if ((Caps() & DDSCAPS_PRIMARYSURFACE) && !m_Root && !m_Locked)
        m_Owner.Present(*this);
}

// A candidate must have all the requested bits, though it may have more. The next surface of the
// chain is tried before the attached ones, and only one step is looked at, so callers walk a mip
// chain by asking each level in turn.
CMemorySurface* CMemorySurface::FindAttached(DWORD caps)
{
    if (m_Next && (m_Next->Caps() & caps) == caps)
        return m_Next;
    for (CMemorySurface* a : m_Attached)
        if ((a->Caps() & caps) == caps)
            return a;
    return nullptr;
}

// Only depth buffers of exactly this surface's size can be attached. The reference taken here is
// held until the chain is destroyed.
HRESULT CMemorySurface::AddAttachedSurface(IDirectDrawSurface4* surface)
{
    if (auto r = HostHook(m_Name, "AddAttachedSurface", {HostArg(surface)}))
        return *r;
    if (!surface || surface == this)
        return DDERR_INVALIDPARAMS;
    CMemorySurface* other = FromInterface(surface);
    if ((other->Caps() & DDSCAPS_ZBUFFER) == 0 || other->Width() != Width() || other->Height() != Height())
        return DDERR_CANNOTATTACHSURFACE;
    if (std::find(m_Attached.begin(), m_Attached.end(), other) != m_Attached.end())
        return DDERR_SURFACEALREADYATTACHED;
    other->AddRef();
    m_Attached.push_back(other);
    return DD_OK;
}

HRESULT CMemorySurface::Blt(RECT* destination, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags,
                            DDBLTFX* effects)
{
    // A null rectangle means the whole surface. It is resolved before the hook, so the record has
    // real coordinates instead of a null.
    RECT d = destination ? *destination : RECT{0, 0, static_cast<LONG>(Width()), static_cast<LONG>(Height())};
    if (auto r = HostHook(m_Name, "Blt",
                          {static_cast<u64>(static_cast<u32>(d.left)), static_cast<u64>(static_cast<u32>(d.top)),
                           static_cast<u64>(static_cast<u32>(d.right)), static_cast<u64>(static_cast<u32>(d.bottom)),
                           HostArg(source), flags, (effects && (flags & DDBLT_COLORFILL)) ? effects->dwFillColor : 0}))
        return *r;
    return DoBlt(d, source, sourceRect, flags, effects);
}

// The copy behind both Blt and BltFast, without a hook of its own so that a call is recorded once.
// Both surfaces must be unlocked and not lost, and no pixel is written before all checks have
// passed.
HRESULT CMemorySurface::DoBlt(RECT d, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags, DDBLTFX* effects)
{
    if (HRESULT usable = CheckUsable(); FAILED(usable))
        return usable;
    if (m_Locked)
        return DDERR_SURFACEBUSY;
    if (HostIsCompressed(Format()))
        return DDERR_UNSUPPORTED;

    // The destination area: inside the clipper's window for a clipped
    // surface, which the blit is cut to; otherwise it must lie inside.
    RECT area = d;
    const RECT bounds{0, 0, static_cast<LONG>(Width()), static_cast<LONG>(Height())};
    // With a clipper on a window, the destination is in screen coordinates and may reach outside
    // the surface; it is cut to the client area and the surface.
    if (m_Clipper && m_Clipper->Window() && IsWindow(m_Clipper->Window()))
    {
        RECT client{};
        GetClientRect(m_Clipper->Window(), &client);
        POINT a{client.left, client.top}, b{client.right, client.bottom};
        ClientToScreen(m_Clipper->Window(), &a);
        ClientToScreen(m_Clipper->Window(), &b);
        area = Intersect(Intersect(area, bounds), RECT{a.x, a.y, b.x, b.y});
        // InsideSurface is not reached on this path, so empty rectangles are refused here. That
        // also keeps the divisions by dw and dh below from dividing by zero.
        if (d.left >= d.right || d.top >= d.bottom)
            return DDERR_INVALIDRECT;
        if (area.left >= area.right || area.top >= area.bottom)
            return DD_OK; // wholly clipped
    }
    else if (RECT clip{}; m_Clipper && m_Clipper->ClipBounds(clip))
    {
        if (d.left >= d.right || d.top >= d.bottom)
            return DDERR_INVALIDRECT;
        area = Intersect(Intersect(area, bounds), clip);
        if (area.left >= area.right || area.top >= area.bottom)
            return DD_OK; // wholly clipped
    }
    else if (!InsideSurface(d, Width(), Height()))
        return DDERR_INVALIDRECT;

    const u32 bytes = BitsPerPixel() / 8;
    // Formats of 1, 2 or 4 bits have no whole byte per pixel and cannot be filled or copied here.
    if (bytes == 0)
        return DDERR_UNSUPPORTED;
    if (flags & DDBLT_COLORFILL)
    {
        if (!effects)
            return DDERR_INVALIDPARAMS;
        HostFillSurface(*this, area, effects->dwFillColor);
        Changed();
        return DD_OK;
    }
    if (!source)
        return DDERR_INVALIDPARAMS;
    CMemorySurface* src = FromInterface(source);
    if (HRESULT usable = src->CheckUsable(); FAILED(usable))
        return usable;
    if (src->m_Locked)
        return DDERR_SURFACEBUSY;
    RECT s = sourceRect ? *sourceRect
                        : RECT{0, 0, static_cast<LONG>(src->Width()), static_cast<LONG>(src->Height())};
    // The source is never clipped, so a rectangle that sticks out is an error even where the
    // destination may be cut.
    if (!InsideSurface(s, src->Width(), src->Height()))
        return DDERR_INVALIDRECT;
    if (!HostSameFormat(src->Format(), Format()) || src->BitsPerPixel() != BitsPerPixel())
        return DDERR_INVALIDPIXELFORMAT;

    // Nearest-pixel mapping from the requested destination rectangle to the
    // source one; clipping only removes destination pixels.
    const i64 dw = d.right - d.left, dh = d.bottom - d.top;
    const i64 sw = s.right - s.left, sh = s.bottom - s.top;
    std::vector<u8> copy;
    const u8* sourcePixels = src->Pixels();
    // A surface copied onto itself is read from a snapshot, since rows written earlier could
    // otherwise be read again as source where the rectangles overlap.
    if (src == this)
    {
        copy = m_Memory;
        sourcePixels = copy.data();
    }
    const bool keyed = (flags & DDBLT_KEYSRC) != 0;
    if (keyed && !src->m_HasSourceKey)
        return DDERR_NOCOLORKEY;
    const DDCOLORKEY key = src->m_SourceKey;
    // Without scaling or a key each row can be copied in one piece; a key needs a decision for
    // each pixel.
    const bool sameSize = dw == sw && dh == sh && !keyed;
    for (LONG y = area.top; y < area.bottom; ++y)
    {
        // The area lies within d, so y - d.top runs from 0 to dh - 1 and the result stays inside
        // the source rectangle. The 64-bit type keeps the product from overflowing.
        const i64 sy = s.top + (y - d.top) * sh / dh;
        const u8* srow = sourcePixels + sy * src->Pitch();
        u8* drow = Pixels() + static_cast<std::ptrdiff_t>(y) * Pitch();
        if (keyed)
        {
            for (LONG x = area.left; x < area.right; ++x)
            {
                const i64 sx = s.left + (x - d.left) * sw / dw;
                const u32 value = LoadPixel(srow + sx * bytes, bytes);
                // Pixels whose value lies in the key range, both ends included, are skipped and
                // the destination shows through. The whole stored value is compared as one number,
                // not channel by channel.
                if (value < key.dwColorSpaceLowValue || value > key.dwColorSpaceHighValue)
                    StorePixel(drow + static_cast<std::ptrdiff_t>(x) * bytes, bytes, value);
            }
            continue;
        }
        if (sameSize)
        {
            // Clipping on the left moves the start in the source by the same number of pixels: if
            // 10 columns are cut off, the copy begins 10 pixels into the source rectangle.
            const i64 sx = s.left + (area.left - d.left);
            std::memcpy(drow + static_cast<std::ptrdiff_t>(area.left) * bytes, srow + sx * bytes,
                        static_cast<std::size_t>(area.right - area.left) * bytes);
            continue;
        }
        for (LONG x = area.left; x < area.right; ++x)
        {
            const i64 sx = s.left + (x - d.left) * sw / dw;
            std::memcpy(drow + static_cast<std::ptrdiff_t>(x) * bytes, srow + sx * bytes, bytes);
        }
    }
    Changed();
    return DD_OK;
}

// Only the root of a flipping chain can be flipped. Surface objects keep their identity and only
// their buffers change places.
HRESULT CMemorySurface::Flip(IDirectDrawSurface4* target, DWORD flags)
{
    if (auto r = HostHook(m_Name, "Flip", {HostArg(target), flags}))
        return *r;
    if (m_Root || (Caps() & DDSCAPS_FLIP) == 0 || m_Members.empty())
        return DDERR_NOTFLIPPABLE;
    if (HRESULT usable = CheckUsable(); FAILED(usable))
        return usable;
    // A lock or device context holds a raw pointer into a buffer, which after the flip would
    // belong to another surface, so one locked member blocks the whole chain.
    if (m_Locked || std::any_of(m_Members.begin(), m_Members.end(), [](CMemorySurface* s) { return s->m_Locked; }))
        return DDERR_SURFACEBUSY;
    if ((Caps() & DDSCAPS_PRIMARYSURFACE) && !m_Owner.IsExclusive())
        return DDERR_NOEXCLUSIVEMODE;
    // The front takes the first back buffer's pixels, each back buffer the
    // next one's, and the last back buffer the old front's.
    std::vector<u8> front = std::move(m_Memory);
    // The vectors are moved, so no pixels are copied. This works because the chain was made from
    // one description and all buffers have the same size and pitch. With buffers A, B and C the
    // order becomes B, C, A.
    m_Memory = std::move(m_Members.front()->m_Memory);
    for (std::size_t i = 0; i + 1 < m_Members.size(); ++i)
        m_Members[i]->m_Memory = std::move(m_Members[i + 1]->m_Memory);
    m_Members.back()->m_Memory = std::move(front);
    Changed();
    return DD_OK;
}

// The caller gets a reference of its own and must release it. For a member this only changes the
// count, as the root decides its lifetime.
HRESULT CMemorySurface::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** surface)
{
    if (!caps || !surface)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (auto r = HostHook(m_Name, "GetAttachedSurface", {caps->dwCaps}))
        return *r;
    CMemorySurface* found = FindAttached(caps->dwCaps);
    if (!found)
        return DDERR_NOTFOUND;
    found->AddRef();
    *surface = found;
    return DD_OK;
}

HRESULT CMemorySurface::GetDC(HDC* dc)
{
    if (!dc)
        return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    if (auto r = HostHook(m_Name, "GetDC", {}))
        return *r;
    if (HRESULT usable = CheckUsable(); FAILED(usable))
        return usable;
    // Tested before m_Locked, which GetDC also sets; in the other order a second GetDC would be
    // reported as a busy surface.
    if (m_HasDC)
        return DDERR_DCALREADYCREATED;
    if (m_Locked)
        return DDERR_SURFACEBUSY;
    if (HostIsCompressed(Format()) || BitsPerPixel() < 8)
        return DDERR_CANTCREATEDC;
    // The context describes the surface's live memory, so drawing through it changes the pixels
    // directly. The handle given out is the address of m_DC, which ReleaseDC compares against.
    m_DC = CHostDeviceContext{Pixels(),        Width(),           Height(),          Pitch(), BitsPerPixel(),
                              Format().dwRBitMask, Format().dwGBitMask, Format().dwBBitMask};
    m_HasDC = true;
    // Counts as a lock, so Lock, blits and flips are refused until ReleaseDC.
    m_Locked = true;
    *dc = &m_DC;
    return DD_OK;
}

HRESULT CMemorySurface::ReleaseDC(HDC dc)
{
    if (auto r = HostHook(m_Name, "ReleaseDC", {}))
        return *r;
    if (!m_HasDC)
        return DDERR_NODC;
    if (dc != &m_DC)
        return DDERR_INVALIDPARAMS;
    m_HasDC = false;
    m_Locked = false;
    Changed();
    return DD_OK;
}

HRESULT CMemorySurface::GetSurfaceDesc(DDSURFACEDESC2* description)
{
    if (!description)
        return DDERR_INVALIDPARAMS;
    if (auto r = HostHook(m_Name, "GetSurfaceDesc", {}))
        return *r;
    Describe(description);
    return DD_OK;
}

// Fills the caller's structure from the stored description but keeps its dwSize. No pixel address
// is given out; Lock adds it afterwards, and its flag, once the surface is held.
void CMemorySurface::Describe(DDSURFACEDESC2* description) const
{
    const DWORD size = description->dwSize;
    *description = m_Description;
    description->dwSize = size;
    description->lpSurface = nullptr;
    // The flags are built from what the surface is, not from those of the create call. Compressed
    // surfaces report their total size where others report a pitch.
    description->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT |
                           (HostIsCompressed(Format()) ? DDSD_LINEARSIZE : DDSD_PITCH);
    if (Caps() & DDSCAPS_MIPMAP)
        description->dwFlags |= DDSD_MIPMAPCOUNT;
    // Mip roots have members too, so the FLIP cap is needed to tell back buffers from levels.
    if (!m_Members.empty() && (Caps() & DDSCAPS_FLIP))
    {
        description->dwFlags |= DDSD_BACKBUFFERCOUNT;
        description->dwBackBufferCount = static_cast<DWORD>(m_Members.size());
    }
    if (Caps() & DDSCAPS_TEXTURE)
        description->dwFlags |= DDSD_TEXTURESTAGE;
}

HRESULT CMemorySurface::IsLost()
{
    if (auto r = HostHook(m_Name, "IsLost", {}))
        return *r;
    return CheckUsable();
}

// Gives direct access to the pixels until Unlock. Only one lock at a time is possible for the
// whole surface, even if the rectangles would not meet.
HRESULT CMemorySurface::Lock(RECT* rect, DDSURFACEDESC2* description, DWORD flags, HANDLE)
{
    if (!description)
        return DDERR_INVALIDPARAMS;
    // The record carries the surface's caps after the arguments.
    if (auto r = HostHook(m_Name, "Lock", {HostArg(rect), flags, Caps()}))
        return *r;
    if (HRESULT usable = CheckUsable(); FAILED(usable))
        return usable;
    if (m_Locked)
        return DDERR_SURFACEBUSY;
    // A part of a compressed surface cannot be locked, since a pixel inside a block has no address
    // of its own.
    if (rect && (!InsideSurface(*rect, Width(), Height()) || HostIsCompressed(Format())))
        return DDERR_INVALIDRECT;
    Describe(description);
    u8* pixels = Pixels();
    // The pointer moves to the rectangle's corner while the pitch stays that of the surface. At 16
    // bits with a pitch of 1280, corner (10, 2) is 2 * 1280 + 10 * 2 = 2580 bytes in.
    if (rect)
        pixels += static_cast<std::ptrdiff_t>(rect->top) * Pitch() +
                  static_cast<std::ptrdiff_t>(rect->left) * (BitsPerPixel() / 8);
    description->lpSurface = pixels;
    description->dwFlags |= DDSD_LPSURFACE;
    m_Locked = true;
    return DD_OK;
}

HRESULT CMemorySurface::Unlock(RECT* rect)
{
    if (auto r = HostHook(m_Name, "Unlock", {HostArg(rect)}))
        return *r;
    // A surface held by GetDC is also marked as locked, but only ReleaseDC may end that, so it is
    // refused here.
    if (!m_Locked || m_HasDC)
        return DDERR_NOTLOCKED;
    m_Locked = false;
    Changed();
    return DD_OK;
}

// Clears the lost mark of this surface alone; members keep theirs, unlike with RestoreAllSurfaces,
// which clears it on each surface of the object.
HRESULT CMemorySurface::Restore()
{
    if (auto r = HostHook(m_Name, "Restore", {}))
        return *r;
    m_Lost = false;
    return DD_OK;
}

// Null takes the clipper off. The surface keeps one reference on the clipper it uses until it is
// replaced or the surface is destroyed.
HRESULT CMemorySurface::SetClipper(IDirectDrawClipper* clipper)
{
    if (auto r = HostHook(m_Name, "SetClipper", {HostArg(clipper)}))
        return *r;
    auto* next = static_cast<CMemoryClipper*>(clipper);
    // Referenced before the old one is released: when the same clipper is set again and the
    // surface holds its last reference, the other order would destroy it.
    if (next)
        next->AddRef();
    if (m_Clipper)
        m_Clipper->Release();
    m_Clipper = next;
    return DD_OK;
}

// Palettes fit only indexed formats, but null is accepted for any format and detaches the current
// one. References are swapped in the same order as in SetClipper.
HRESULT CMemorySurface::SetPalette(IDirectDrawPalette* palette)
{
    if (auto r = HostHook(m_Name, "SetPalette", {HostArg(palette)}))
        return *r;
    if (palette && (Format().dwFlags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 |
                                        DDPF_PALETTEINDEXED8)) == 0)
        return DDERR_NOTPALETTIZED;
    auto* next = static_cast<CMemoryPalette*>(palette);
    if (next)
        next->AddRef();
    if (m_Palette)
        m_Palette->Release();
    m_Palette = next;
    return DD_OK;
}

// Places the source rectangle unscaled with its corner at (x, y). The destination has the source's
// size, so DoBlt takes its path for equal sizes unless a colour key is used.
HRESULT CMemorySurface::BltFast(DWORD x, DWORD y, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags)
{
    if (auto r = HostHook(m_Name, "BltFast", {x, y, HostArg(source), flags}))
        return *r;
    if (!source)
        return DDERR_INVALIDPARAMS;
    CMemorySurface* src = FromInterface(source);
    RECT s = sourceRect ? *sourceRect
                        : RECT{0, 0, static_cast<LONG>(src->Width()), static_cast<LONG>(src->Height())};
    if (!InsideSurface(s, src->Width(), src->Height()))
        return DDERR_INVALIDRECT;
    // The same copy as Blt without a clipper: the destination must lie inside.
    RECT d{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + (s.right - s.left),
           static_cast<LONG>(y) + (s.bottom - s.top)};
    if (x > kMaxSurfaceSide || y > kMaxSurfaceSide || !InsideSurface(d, Width(), Height()))
        return DDERR_INVALIDRECT;
    // Taken off for the copy so that DoBlt demands a destination inside the surface instead of
    // cutting it. The reference count is not touched, because the same pointer is put back below.
    CMemoryClipper* clipper = m_Clipper;
    m_Clipper = nullptr;
    const DWORD bltFlags = (flags & DDBLTFAST_SRCCOLORKEY) ? DDBLT_KEYSRC : 0;
    const HRESULT result = DoBlt(d, source, &s, bltFlags, nullptr);
    m_Clipper = clipper;
    return result;
}

// Only keys for the source of a blit are supported. A null key removes the current one, after
// which a keyed blit from this surface fails with DDERR_NOCOLORKEY.
HRESULT CMemorySurface::SetColorKey(DWORD flags, DDCOLORKEY* key)
{
    if (auto r = HostHook(m_Name, "SetColorKey",
                          {flags, key ? key->dwColorSpaceLowValue : 0, key ? key->dwColorSpaceHighValue : 0}))
        return *r;
    if (flags != DDCKEY_SRCBLT)
        return DDERR_UNSUPPORTED;
    m_HasSourceKey = key != nullptr;
    if (key)
        m_SourceKey = *key;
    return DD_OK;
}

HRESULT CMemorySurface::GetColorKey(DWORD flags, DDCOLORKEY* key)
{
    if (!key)
        return DDERR_INVALIDPARAMS;
    if (auto r = HostHook(m_Name, "GetColorKey", {flags}))
        return *r;
    if (flags != DDCKEY_SRCBLT)
        return DDERR_UNSUPPORTED;
    if (!m_HasSourceKey)
        return DDERR_NOCOLORKEY;
    *key = m_SourceKey;
    return DD_OK;
}

HRESULT CMemorySurface::GetPalette(IDirectDrawPalette** palette)
{
    // The output is cleared only after its own check, and the palette handed out carries a new
    // reference for the caller.
    if (!palette)
        return DDERR_INVALIDPARAMS;
    *palette = nullptr;
    if (auto r = HostHook(m_Name, "GetPalette", {}))
        return *r;
    if (!m_Palette)
        return DDERR_NOPALETTEATTACHED;
    m_Palette->AddRef();
    *palette = m_Palette;
    return DD_OK;
}

// The texture must be the CTexture part of one of these surfaces, since the cast is not checked.
// No reference is added.
CMemorySurface* CMemorySurface::FromTexture(IDirect3DTexture2* texture)
{
    return texture ? &static_cast<CTexture*>(texture)->Owner() : nullptr;
}

// Copies the source's pixels into this texture without scaling or conversion. Each pair of levels
// is checked just before it is copied, so an error further down leaves the upper levels already
// loaded.
HRESULT CMemorySurface::CTexture::Load(IDirect3DTexture2* source)
{
    if (auto r = HostHook(m_Owner.m_Name, "Load", {HostArg(source)}))
        return *r;
    if (!source)
        return DDERR_INVALIDPARAMS;
    CMemorySurface* from = FromTexture(source);
    if (from == &m_Owner)
        return DD_OK;
    // Level by level from the top of both chains, while both have one.
    CMemorySurface* to = &m_Owner;
    while (from && to)
    {
        if (from->m_Locked || to->m_Locked)
            return DDERR_SURFACEBUSY;
        if (from->m_Lost || to->m_Lost)
            return DDERR_SURFACELOST;
        if (!HostSameFormat(from->Format(), to->Format()) || from->BitsPerPixel() != to->BitsPerPixel())
            return D3DERR_TEXTURE_LOAD_FAILED;
        if (HostIsCompressed(to->Format()))
            std::memcpy(to->Pixels(), from->Pixels(), std::min(to->m_Memory.size(), from->m_Memory.size()));
        else
        {
            // When the sizes differ only the common top left part is copied. Each side steps by
            // its own pitch, as the two may be padded differently.
            const u32 rows = std::min(from->Height(), to->Height());
            const std::size_t bytes =
                std::min<std::size_t>(static_cast<std::size_t>(std::min(from->Width(), to->Width())) *
                                          to->BitsPerPixel() / 8,
                                      static_cast<std::size_t>(to->Pitch()));
            for (u32 y = 0; y < rows; ++y)
                std::memcpy(to->Pixels() + static_cast<std::ptrdiff_t>(y) * to->Pitch(),
                            from->Pixels() + static_cast<std::ptrdiff_t>(y) * from->Pitch(), bytes);
        }
        // Stops at the shorter chain: from 9 levels into 5, the first 5 are loaded and the others
        // ignored.
        from = from->m_Next;
        to = to->m_Next;
    }
    return DD_OK;
}

// ---------------------------------------------------------------------------
// Palettes and clippers

CMemoryPalette::CMemoryPalette(DWORD, const PALETTEENTRY* entries, u32 count)
    : m_Name("Palette#" + std::to_string(NextHostObjectSerial())), m_Entries(entries, entries + count)
{
}

// Only IUnknown is answered here; other identifiers give E_NOINTERFACE and null.
HRESULT CMemoryPalette::QueryInterface(REFIID iid, void** object)
{
    return Answer(this, iid, object, iid == IID_IUnknown);
}

u32 CMemoryPalette::AddRef()
{
    return ++m_Count;
}

u32 CMemoryPalette::Release()
{
    const u32 count = m_Count ? --m_Count : 0;
    if (count == 0)
        delete this;
    return count;
}

HRESULT CMemoryPalette::GetEntries(DWORD, DWORD first, DWORD count, PALETTEENTRY* entries)
{
    // The range test is written as a subtraction so that first + count cannot overflow, and first
    // is tested beforehand so that the subtraction cannot wrap. With 256 entries and first = 250,
    // a count of 6 passes and 7 fails.
    if (!entries || first > m_Entries.size() || count > m_Entries.size() - first)
        return DDERR_INVALIDPARAMS;
    std::copy_n(m_Entries.begin() + first, count, entries);
    return DD_OK;
}

// The record carries the colours themselves, not just their range. Entries outside the range keep
// their values.
HRESULT CMemoryPalette::SetEntries(DWORD flags, DWORD first, DWORD count, PALETTEENTRY* entries)
{
    if (auto r = HostHook(m_Name, "SetEntries", {flags, first, count}, entries,
                          entries ? static_cast<std::size_t>(count) * sizeof(PALETTEENTRY) : 0))
        return *r;
    if (!entries || first > m_Entries.size() || count > m_Entries.size() - first)
        return DDERR_INVALIDPARAMS;
    std::copy_n(entries, count, m_Entries.begin() + first);
    return DD_OK;
}

CMemoryClipper::CMemoryClipper() : m_Name("Clipper#" + std::to_string(NextHostObjectSerial()))
{
}

HRESULT CMemoryClipper::QueryInterface(REFIID iid, void** object)
{
    return Answer(this, iid, object, iid == IID_IUnknown);
}

u32 CMemoryClipper::AddRef()
{
    return ++m_Count;
}

u32 CMemoryClipper::Release()
{
    const u32 count = m_Count ? --m_Count : 0;
    if (count == 0)
        delete this;
    return count;
}

// A null window detaches the clipper from its window; any other must exist at the time of the
// call. DoBlt tests it again at each blit, since it may be closed later.
HRESULT CMemoryClipper::SetHWnd(DWORD flags, HWND window)
{
    if (auto r = HostHook(m_Name, "SetHWnd", {flags, HostArg(window)}))
        return *r;
    if (window && !IsWindow(window))
        return DDERR_INVALIDPARAMS;
    m_Window = window;
    return DD_OK;
}

// Only the bounding rectangle of the region is kept, so a list of several rectangles clips like
// the one box around them. Null removes the list and is accepted even while a window is set.
HRESULT CMemoryClipper::SetClipList(RGNDATA* region, DWORD flags)
{
    if (auto r = HostHook(m_Name, "SetClipList", {HostArg(region), flags}))
        return *r;
    if (!region)
    {
        m_HasClipList = false;
        return DD_OK;
    }
    // Window and list exclude each other in this order: while a window is set, a new list is
    // refused.
    if (m_Window)
        return DDERR_CLIPPERISUSINGHWND;
    if (region->rdh.iType != RDH_RECTANGLES || region->rdh.nCount == 0)
        return DDERR_INVALIDCLIPLIST;
    m_ClipBounds = region->rdh.rcBound;
    m_HasClipList = true;
    return DD_OK;
}

HRESULT CMemoryClipper::GetHWnd(HWND* window)
{
    if (!window)
        return DDERR_INVALIDPARAMS;
    *window = m_Window;
    return DD_OK;
}

// ---------------------------------------------------------------------------
// The exported functions

HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** directDraw, IUnknown* outer)
{
    if (!directDraw)
        return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (auto r = HostHook("ddraw", "DirectDrawCreate", {driver ? driver->Data1 : 0}))
        return *r;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The object starts with a reference of its own. QueryInterface adds one for the caller and
    // the release drops the first, so the caller ends up with the only one.
    CMemoryDirectDraw* created = nullptr;
    const HRESULT result = CreateDirectDraw(driver, &created);
    if (FAILED(result))
        return result;
    void* first = nullptr;
    created->QueryInterface(IID_IDirectDraw, &first);
    created->Release();
    *directDraw = static_cast<IDirectDraw*>(first);
    return DD_OK;
}

// Accepts only the IDirectDraw7 identifier. The result of the query is passed on, and if it fails,
// the release that follows destroys the new object.
HRESULT DirectDrawCreateEx(GUID* driver, void** directDraw, REFIID iid, IUnknown* outer)
{
    if (!directDraw)
        return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (auto r = HostHook("ddraw", "DirectDrawCreateEx", {driver ? driver->Data1 : 0, iid.Data1}))
        return *r;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!(iid == IID_IDirectDraw7))
        return DDERR_INVALIDPARAMS;
    CMemoryDirectDraw* created = nullptr;
    const HRESULT result = CreateDirectDraw(driver, &created);
    if (FAILED(result))
        return result;
    const HRESULT answered = created->QueryInterface(iid, directDraw);
    created->Release();
    return answered;
}

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags)
{
    if (auto r = HostHook("ddraw", "DirectDrawEnumerateExA", {flags}))
        return *r;
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // A copy: the callback may create DirectDraw objects.
    const std::vector<CHostDriver> drivers = GetHostDisplay().GetMachine().drivers;
    for (const CHostDriver& d : drivers)
    {
        // Local copies, because the callback takes writable pointers; what it changes does not
        // reach the list, and the pointers are valid only during the call.
        GUID guid = d.guid;
        std::string description = d.description, name = d.name;
        auto* monitor = reinterpret_cast<HMONITOR>(d.monitor);
        // A driver without a guid is announced with null, the same value that selects it by
        // default in DirectDrawCreate. A zero return from the callback ends the listing.
        if (!callback(d.hasGuid ? &guid : nullptr, description.data(), name.data(), context, monitor))
            break;
    }
    return DD_OK;
}

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context)
{
    if (auto r = HostHook("ddraw", "DirectDrawEnumerateA", {}))
        return *r;
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // Copied for the same reason as in DirectDrawEnumerateExA; this version differs only in that
    // it passes no monitor and takes no flags.
    const std::vector<CHostDriver> drivers = GetHostDisplay().GetMachine().drivers;
    for (const CHostDriver& d : drivers)
    {
        GUID guid = d.guid;
        std::string description = d.description, name = d.name;
        if (!callback(d.hasGuid ? &guid : nullptr, description.data(), name.data(), context))
            break;
    }
    return DD_OK;
}

// Clippers belong to no DirectDraw object and keep none alive; CMemoryDirectDraw::CreateClipper
// simply comes here, so its call is recorded under the "ddraw" name.
HRESULT DirectDrawCreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer)
{
    if (!clipper)
        return DDERR_INVALIDPARAMS;
    *clipper = nullptr;
    if (auto r = HostHook("ddraw", "DirectDrawCreateClipper", {flags}))
        return *r;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    *clipper = new (std::nothrow) CMemoryClipper;
    return *clipper ? DD_OK : DDERR_OUTOFMEMORY;
}
