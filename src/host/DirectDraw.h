#pragma once
// DirectDraw (the IDirectDraw4 generation) as the engine calls it: the
// DirectDraw object, surfaces with flipping chains, mip chains and attached
// z-buffers, palettes, clippers, the driver and mode enumerations, and the
// result codes.
//
// Every surface is memory. The primary surface is shown through the current
// display (host/Display.h): whatever changes its pixels (a blit onto it, a
// flip, an unlock) presents it. Full screen means the exclusive cooperative
// level with a display mode; the primary surface then has the mode's size and
// depth, otherwise the desktop's.
//
// Interfaces count references as in COM. Surfaces created as part of a
// complex surface (the back buffers of a flipping chain, the lower levels of
// a mip chain) live as long as the surface they were created with; their own
// AddRef and Release only count.
#include "host/Com.h"
#include "host/Gdi.h"
#include "host/Window.h"

constexpr HRESULT MakeDDResult(u32 code)
{
    return MakeHResult(0x88760000u + code);
}

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_ALREADYINITIALIZED = MakeDDResult(5);
constexpr HRESULT DDERR_CANNOTATTACHSURFACE = MakeDDResult(10);
constexpr HRESULT DDERR_CANNOTDETACHSURFACE = MakeDDResult(20);
constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = MakeDDResult(40);
constexpr HRESULT DDERR_EXCEPTION = MakeDDResult(55);
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_HEIGHTALIGN = MakeDDResult(90);
constexpr HRESULT DDERR_INCOMPATIBLEPRIMARY = MakeDDResult(95);
constexpr HRESULT DDERR_INVALIDCAPS = MakeDDResult(100);
constexpr HRESULT DDERR_INVALIDCLIPLIST = MakeDDResult(110);
constexpr HRESULT DDERR_INVALIDMODE = MakeDDResult(120);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDDResult(130);
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDDResult(145);
constexpr HRESULT DDERR_INVALIDRECT = MakeDDResult(150);
constexpr HRESULT DDERR_LOCKEDSURFACES = MakeDDResult(160);
constexpr HRESULT DDERR_NO3D = MakeDDResult(170);
constexpr HRESULT DDERR_NOALPHAHW = MakeDDResult(180);
constexpr HRESULT DDERR_NOCLIPLIST = MakeDDResult(205);
constexpr HRESULT DDERR_NOCOLORCONVHW = MakeDDResult(210);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MakeDDResult(212);
constexpr HRESULT DDERR_NOCOLORKEY = MakeDDResult(215);
constexpr HRESULT DDERR_NOCOLORKEYHW = MakeDDResult(220);
constexpr HRESULT DDERR_NODIRECTDRAWSUPPORT = MakeDDResult(222);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDDResult(225);
constexpr HRESULT DDERR_NOFLIPHW = MakeDDResult(230);
constexpr HRESULT DDERR_NOGDI = MakeDDResult(240);
constexpr HRESULT DDERR_NOMIRRORHW = MakeDDResult(250);
constexpr HRESULT DDERR_NOTFOUND = MakeDDResult(255);
constexpr HRESULT DDERR_NOOVERLAYHW = MakeDDResult(260);
constexpr HRESULT DDERR_OVERLAPPINGRECTS = MakeDDResult(270);
constexpr HRESULT DDERR_NORASTEROPHW = MakeDDResult(280);
constexpr HRESULT DDERR_NOROTATIONHW = MakeDDResult(290);
constexpr HRESULT DDERR_NOSTRETCHHW = MakeDDResult(310);
constexpr HRESULT DDERR_NOT4BITCOLOR = MakeDDResult(316);
constexpr HRESULT DDERR_NOT4BITCOLORINDEX = MakeDDResult(317);
constexpr HRESULT DDERR_NOT8BITCOLOR = MakeDDResult(320);
constexpr HRESULT DDERR_NOTEXTUREHW = MakeDDResult(330);
constexpr HRESULT DDERR_NOVSYNCHW = MakeDDResult(335);
constexpr HRESULT DDERR_NOZBUFFERHW = MakeDDResult(340);
constexpr HRESULT DDERR_NOZOVERLAYHW = MakeDDResult(350);
constexpr HRESULT DDERR_OUTOFCAPS = MakeDDResult(360);
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDDResult(380);
constexpr HRESULT DDERR_OVERLAYCANTCLIP = MakeDDResult(382);
constexpr HRESULT DDERR_OVERLAYCOLORKEYONLYONEACTIVE = MakeDDResult(384);
constexpr HRESULT DDERR_PALETTEBUSY = MakeDDResult(387);
constexpr HRESULT DDERR_COLORKEYNOTSET = MakeDDResult(400);
constexpr HRESULT DDERR_SURFACEALREADYATTACHED = MakeDDResult(410);
constexpr HRESULT DDERR_SURFACEALREADYDEPENDENT = MakeDDResult(420);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDDResult(430);
constexpr HRESULT DDERR_CANTLOCKSURFACE = MakeDDResult(435);
constexpr HRESULT DDERR_SURFACEISOBSCURED = MakeDDResult(440);
constexpr HRESULT DDERR_SURFACELOST = MakeDDResult(450);
constexpr HRESULT DDERR_SURFACENOTATTACHED = MakeDDResult(460);
constexpr HRESULT DDERR_TOOBIGHEIGHT = MakeDDResult(470);
constexpr HRESULT DDERR_TOOBIGSIZE = MakeDDResult(480);
constexpr HRESULT DDERR_TOOBIGWIDTH = MakeDDResult(490);
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_UNSUPPORTEDFORMAT = MakeDDResult(510);
constexpr HRESULT DDERR_UNSUPPORTEDMASK = MakeDDResult(520);
constexpr HRESULT DDERR_INVALIDSTREAM = MakeDDResult(521);
constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = MakeDDResult(537);
constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDDResult(540);
constexpr HRESULT DDERR_XALIGN = MakeDDResult(560);
constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = MakeDDResult(561);
constexpr HRESULT DDERR_DIRECTDRAWALREADYCREATED = MakeDDResult(562);
constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeDDResult(563);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDDResult(564);
constexpr HRESULT DDERR_NOEMULATION = MakeDDResult(565);
constexpr HRESULT DDERR_REGIONTOOSMALL = MakeDDResult(566);
constexpr HRESULT DDERR_CLIPPERISUSINGHWND = MakeDDResult(567);
constexpr HRESULT DDERR_NOCLIPPERATTACHED = MakeDDResult(568);
constexpr HRESULT DDERR_NOHWND = MakeDDResult(569);
constexpr HRESULT DDERR_HWNDSUBCLASSED = MakeDDResult(570);
constexpr HRESULT DDERR_HWNDALREADYSET = MakeDDResult(571);
constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDDResult(572);
constexpr HRESULT DDERR_NOPALETTEHW = MakeDDResult(573);
constexpr HRESULT DDERR_BLTFASTCANTCLIP = MakeDDResult(574);
constexpr HRESULT DDERR_NOBLTHW = MakeDDResult(575);
constexpr HRESULT DDERR_NODDROPSHW = MakeDDResult(576);
constexpr HRESULT DDERR_OVERLAYNOTVISIBLE = MakeDDResult(577);
constexpr HRESULT DDERR_NOOVERLAYDEST = MakeDDResult(578);
constexpr HRESULT DDERR_INVALIDPOSITION = MakeDDResult(579);
constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = MakeDDResult(580);
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeDDResult(581);
constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDDResult(582);
constexpr HRESULT DDERR_CANTDUPLICATE = MakeDDResult(583);
constexpr HRESULT DDERR_NOTLOCKED = MakeDDResult(584);
constexpr HRESULT DDERR_CANTCREATEDC = MakeDDResult(585);
constexpr HRESULT DDERR_NODC = MakeDDResult(586);
constexpr HRESULT DDERR_WRONGMODE = MakeDDResult(587);
constexpr HRESULT DDERR_IMPLICITLYCREATED = MakeDDResult(588);
constexpr HRESULT DDERR_NOTPALETTIZED = MakeDDResult(589);
constexpr HRESULT DDERR_UNSUPPORTEDMODE = MakeDDResult(590);
constexpr HRESULT DDERR_NOMIPMAPHW = MakeDDResult(591);
constexpr HRESULT DDERR_INVALIDSURFACETYPE = MakeDDResult(592);
constexpr HRESULT DDERR_NOOPTIMIZEHW = MakeDDResult(600);
constexpr HRESULT DDERR_NOTLOADED = MakeDDResult(601);
constexpr HRESULT DDERR_NOFOCUSWINDOW = MakeDDResult(602);
constexpr HRESULT DDERR_DCALREADYCREATED = MakeDDResult(620);
constexpr HRESULT DDERR_NONONLOCALVIDMEM = MakeDDResult(630);
constexpr HRESULT DDERR_CANTPAGELOCK = MakeDDResult(640);
constexpr HRESULT DDERR_CANTPAGEUNLOCK = MakeDDResult(660);
constexpr HRESULT DDERR_NOTPAGELOCKED = MakeDDResult(680);
constexpr HRESULT DDERR_MOREDATA = MakeDDResult(690);
constexpr HRESULT DDERR_EXPIRED = MakeDDResult(691);
constexpr HRESULT DDERR_VIDEONOTACTIVE = MakeDDResult(695);
constexpr HRESULT DDERR_DEVICEDOESNTOWNSURFACE = MakeDDResult(699);
constexpr HRESULT DDERR_NOTINITIALIZED = CO_E_NOTINITIALIZED;

// Capabilities (DDSCAPS2.dwCaps).
constexpr DWORD DDSCAPS_ALPHA = 0x00000002;
constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
constexpr DWORD DDSCAPS_FLIP = 0x00000010;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;
constexpr DWORD DDSCAPS_MIPMAP = 0x00400000;
constexpr DWORD DDSCAPS_ALLOCONLOAD = 0x04000000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;
// DDSCAPS2.dwCaps2.
constexpr DWORD DDSCAPS2_HINTDYNAMIC = 0x00000004;
constexpr DWORD DDSCAPS2_HINTSTATIC = 0x00000008;
constexpr DWORD DDSCAPS2_TEXTUREMANAGE = 0x00000010;
constexpr DWORD DDSCAPS2_OPAQUE = 0x00000080;

// Valid fields of a surface description.
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_MIPMAPCOUNT = 0x00020000;
constexpr DWORD DDSD_REFRESHRATE = 0x00040000;
constexpr DWORD DDSD_LINEARSIZE = 0x00080000;
constexpr DWORD DDSD_TEXTURESTAGE = 0x00100000;

// Pixel format flags.
constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
constexpr DWORD DDPF_ALPHA = 0x00000002;
constexpr DWORD DDPF_FOURCC = 0x00000004;
constexpr DWORD DDPF_PALETTEINDEXED4 = 0x00000008;
constexpr DWORD DDPF_PALETTEINDEXEDTO8 = 0x00000010;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr DWORD DDPF_RGB = 0x00000040;
constexpr DWORD DDPF_ZBUFFER = 0x00000400;
constexpr DWORD DDPF_PALETTEINDEXED1 = 0x00000800;
constexpr DWORD DDPF_PALETTEINDEXED2 = 0x00001000;
constexpr DWORD DDPF_ZPIXELS = 0x00002000;
constexpr DWORD DDPF_STENCILBUFFER = 0x00004000;
constexpr DWORD DDPF_LUMINANCE = 0x00020000;
constexpr DWORD DDPF_BUMPLUMINANCE = 0x00040000;
constexpr DWORD DDPF_BUMPDUDV = 0x00080000;

constexpr DWORD DDLOCK_WAIT = 0x00000001;
constexpr DWORD DDLOCK_READONLY = 0x00000010;
constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;

constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_KEYSRC = 0x00008000;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x00000000;
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x00000001;
constexpr DWORD DDBLTFAST_WAIT = 0x00000010;
constexpr DWORD DDFLIP_WAIT = 0x00000001;
constexpr DWORD DDFLIP_NOVSYNC = 0x00000008;
constexpr DWORD DDCKEY_SRCBLT = 0x00000008;
constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;
constexpr DWORD DDENUMSURFACES_ALL = 0x00000001;
constexpr DWORD DDENUMSURFACES_DOESEXIST = 0x00000010;

constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
constexpr DWORD DDSCL_FPUSETUP = 0x00000800;

constexpr DWORD DDPCAPS_4BIT = 0x00000001;
constexpr DWORD DDPCAPS_8BIT = 0x00000004;
constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;
constexpr DWORD DDPCAPS_1BIT = 0x00000100;
constexpr DWORD DDPCAPS_2BIT = 0x00000200;

// DDCAPS.dwCaps and dwCaps2.
constexpr DWORD DDCAPS_3D = 0x00000001;
constexpr DWORD DDCAPS_BLT = 0x00000040;
constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;
constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
constexpr DWORD DDCAPS2_CANRENDERWINDOWED = 0x00080000;

constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001;
constexpr DWORD DDENUM_DETACHEDSECONDARYDEVICES = 0x00000002;
constexpr DWORD DDENUM_NONDISPLAYDEVICES = 0x00000004;
constexpr DWORD DDEDM_REFRESHRATES = 0x00000001;
constexpr DWORD DDEDM_STANDARDVGAMODES = 0x00000002;
constexpr HRESULT DDENUMRET_CANCEL = 0;
constexpr HRESULT DDENUMRET_OK = 1;

// The sizes callers put in the size fields (the 32-bit Windows sizes; only
// stored, never checked).
constexpr DWORD kDDCapsSize = 380;
constexpr DWORD kDDSurfaceDescSize = 108;
constexpr DWORD kDDSurfaceDesc2Size = 124;
constexpr DWORD kDDPixelFormatSize = 32;

// The fields overlap as in DirectDraw: a depth format keeps its depth in the
// bit count, its depth mask in the green slot; a stencil format its stencil
// depth in the red slot and its stencil mask in the blue slot; luminance
// lives in the red slot.
struct DDPIXELFORMAT
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
        DWORD dwLuminanceBitCount;
    };
    union {
        DWORD dwRBitMask;
        DWORD dwStencilBitDepth;
        DWORD dwLuminanceBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwZBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwStencilBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwLuminanceAlphaBitMask;
        DWORD dwRGBZBitMask;
    };
};

struct DDSCAPS
{
    DWORD dwCaps;
};

struct DDSCAPS2
{
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

// The earlier description (DDSURFACEDESC), for the first interface only.
struct DDSURFACEDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwMipMapCount;
    void* lpSurface;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

struct DDSURFACEDESC2
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        LONG lPitch;
        DWORD dwLinearSize;
    };
    DWORD dwBackBufferCount;
    union {
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth;
    void* lpSurface;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};

struct DDCAPS
{
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
};

struct DDBLTFX
{
    DWORD dwSize;
    DWORD dwFillColor;
};

// A colour key: the lowest and highest pixel values (in the surface's own
// format) that count as transparent.
struct DDCOLORKEY
{
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

// A clip list: the header, then nCount rectangles.
constexpr DWORD RDH_RECTANGLES = 1;
struct RGNDATAHEADER
{
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};
struct RGNDATA
{
    RGNDATAHEADER rdh;
    RECT Buffer[1];
};

struct DDDEVICEIDENTIFIER
{
    char szDriver[512];
    char szDescription[512];
    DWORD dwVendorId;
    DWORD dwDeviceId;
    DWORD dwSubSysId;
    DWORD dwRevision;
    GUID guidDeviceIdentifier;
};

// A palette entry: red in the low byte.
struct PALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

extern const IID IID_IDirectDraw;
extern const IID IID_IDirectDraw2;
extern const IID IID_IDirectDraw4;
extern const IID IID_IDirectDraw7;
extern const IID IID_IDirectDrawSurface;
extern const IID IID_IDirectDrawSurface3;
extern const IID IID_IDirectDrawSurface4;

class IDirectDrawSurface4;
class IDirectDrawPalette;
class IDirectDrawClipper;

// The first interface: only what the version detection asks of it.
class IDirectDraw : public IUnknown
{
public:
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC* description, class IDirectDrawSurface** surface,
                                  IUnknown* outer) = 0;

protected:
    ~IDirectDraw() = default;
};

class IDirectDrawSurface : public IUnknown
{
protected:
    ~IDirectDrawSurface() = default;
};

// Interfaces the engine only asks for, to learn the DirectX generation.
class IDirectDraw2 : public IUnknown
{
protected:
    ~IDirectDraw2() = default;
};
class IDirectDraw7 : public IUnknown
{
protected:
    ~IDirectDraw7() = default;
};
class IDirectDrawSurface3 : public IUnknown
{
protected:
    ~IDirectDrawSurface3() = default;
};

using LPDDENUMMODESCALLBACK2 = HRESULT (*)(DDSURFACEDESC2* mode, void* context);
using LPDDENUMCALLBACKA = BOOL (*)(GUID* guid, LPSTR description, LPSTR name, void* context);
using LPDDENUMSURFACESCALLBACK2 = HRESULT (*)(IDirectDrawSurface4* surface, DDSURFACEDESC2* description,
                                               void* context);
using LPDDENUMCALLBACKEXA = BOOL (*)(GUID* guid, LPSTR description, LPSTR name, void* context, HMONITOR monitor);

class IDirectDraw4 : public IUnknown
{
public:
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
    virtual HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette,
                                  IUnknown* outer) = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC2* description, IDirectDrawSurface4** surface, IUnknown* outer) = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                                     LPDDENUMMODESCALLBACK2 callback) = 0;
    virtual HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation) = 0;
    virtual HRESULT GetDisplayMode(DDSURFACEDESC2* description) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                   DWORD flags) = 0;
    virtual HRESULT RestoreAllSurfaces() = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER* identifier, DWORD flags) = 0;
    // Every surface of this object (DDENUMSURFACES_ALL | DOESEXIST only),
    // each handed over with a reference the callback releases.
    virtual HRESULT EnumSurfaces(DWORD flags, DDSURFACEDESC2* description, void* context,
                                 LPDDENUMSURFACESCALLBACK2 callback) = 0;
    // The driver's video memory (host/Display.h) for caps that ask for it;
    // other memory has no limit here and reports 0.
    virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;
    // Returns at once: this port has no vertical blank to wait for.
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;

protected:
    ~IDirectDraw4() = default;
};

class IDirectDrawSurface4 : public IUnknown
{
public:
    virtual HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) = 0;
    virtual HRESULT Blt(RECT* destination, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags,
                        DDBLTFX* effects) = 0;
    virtual HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) = 0;
    virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** surface) = 0;
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* description) = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* description, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
    // A same-size copy of `sourceRect` (null: the whole source) to (x, y);
    // DDBLTFAST_SRCCOLORKEY skips the source key's pixels.
    virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags) = 0;
    // Only the source-blit key (DDCKEY_SRCBLT); a null key removes it.
    virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
    virtual HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
    // AddRef'd; DDERR_NOPALETTEATTACHED without one.
    virtual HRESULT GetPalette(IDirectDrawPalette** palette) = 0;

protected:
    ~IDirectDrawSurface4() = default;
};

class IDirectDrawPalette : public IUnknown
{
public:
    virtual HRESULT GetEntries(DWORD flags, DWORD first, DWORD count, PALETTEENTRY* entries) = 0;
    virtual HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, PALETTEENTRY* entries) = 0;

protected:
    ~IDirectDrawPalette() = default;
};

class IDirectDrawClipper : public IUnknown
{
public:
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT GetHWnd(HWND* window) = 0;
    // Kept, and cut to by blits onto a surface whose clipper has no window.
    virtual HRESULT SetClipList(RGNDATA* region, DWORD flags) = 0;

protected:
    ~IDirectDrawClipper() = default;
};

// Creates the DirectDraw object of a driver (null: the primary display).
HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** directDraw, IUnknown* outer);
// The same, answering the interface asked for (IID_IDirectDraw7 here).
HRESULT DirectDrawCreateEx(GUID* driver, void** directDraw, REFIID iid, IUnknown* outer);
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context);
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags);
HRESULT DirectDrawCreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer);
