#pragma once
// The DirectDraw library: the video player's own small layer over DirectDraw
// (the IDirectDraw4 generation). One manager object holds everything: the
// enumerated devices with their display modes and 3D devices, the opened
// device, the display (cooperative level, display mode, primary and back
// surfaces, clippers, presentation), the user's surface records and the
// restore of lost surfaces.
//
// Every failing operation records a code (negative, with a text from
// ErrorText) and a detail (a DirectDraw result, the 1-based number of a bad
// argument, or another value) and returns 0 or null; successful operations
// leave the recorded pair alone. Records are checked by their leading size
// field, which holds the record's tag (kDDDeviceRecordTag, ...), whatever
// the structure's size in memory.
//
// No lock and no thread of its own: callers serialise their calls.
#include "host/Direct3D.h"
#include "host/DirectDraw.h"
#include "host/Gdi.h"
#include "host/Print.h"
#include "host/Window.h"

#include <cstdarg>

// The version number a caller's header declares; CheckVersion compares it.
constexpr i32 kDirectDrawLibraryVersion = 102026;
constexpr const char* kDirectDrawLibraryBanner = "Velk DirectDraw Library Version 1.02.2 DX6";

constexpr u32 kDDDeviceRecordTag = 48;
constexpr u32 kDDModeRecordTag = 20;
constexpr u32 kDD3DDeviceRecordTag = 520;
constexpr u32 kDDSurfaceRecordTag = 40;
constexpr u32 kDDPixelFormatDescTag = 56;
constexpr u32 kDDFontDescriptionTag = 60;

// How much of a BMP file the palette load reads: the file and information
// headers and a colour table of 256 entries.
constexpr std::size_t kDDPaletteFileBytes = 14 + 40 + 1024;
// The colour table of a BMP file's first `size` bytes into `entries` (256);
// entries that the bytes do not hold, or all for a file of more than 8 bits
// a pixel or a bad header, keep what they had.
void DDReadBitmapFilePalette(const u8* bytes, std::size_t size, PALETTEENTRY* entries);

// Open modes and flags.
constexpr i32 kDDModeExclusive = 1;
constexpr i32 kDDModeWindow = 2;
constexpr u32 kDDOpen3D = 0x1;             // FPU set-up, one back buffer
constexpr u32 kDDOpenRenderTarget = 0x2;   // with kDDOpen3D: 3D-device surfaces

// Error codes (texts in ErrorText).
enum : i32
{
    kDDErrFont = -2820,
    kDDErrMonitorInfo = -2810,
    kDDErrTexture = -2800,
    kDDErrSurfaceDesc = -2790,
    kDDErrEnumerate3D = -2780,
    kDDErrUnlock = -2770,
    kDDErrLock = -2760,
    kDDErrReleaseDC = -2750,
    kDDErrGetDC = -2740,
    kDDErrLockResource = -2730,
    kDDErrGetPaletteEntries = -2720,
    kDDErrSetPaletteEntries = -2710,
    kDDErrGetPalette = -2700,
    kDDErrSetPalette = -2690,
    kDDErrCreatePalette = -2680,
    kDDErrVideoMemory = -2670,
    kDDErrDeviceId = -2660,
    kDDErrEnumerate = -2640,
    kDDErrGetColorKey = -2630,
    kDDErrSetColorKey = -2620,
    kDDErrClipList = -2610,
    kDDErrSetClipper = -2600,
    kDDErrClipperWindow = -2590,
    kDDErrCreateClipper = -2580,
    kDDErrBlt = -2570,
    kDDErrBltFast = -2560,
    kDDErrFlip = -2550,
    kDDErrInterface = -2530,
    kDDErrAttachedSurface = -2520,
    kDDErrCreateSurface = -2510,
    kDDErrDisplayMode = -2500,
    kDDErrBadVersionDetail = -2440,
    kDDErrNoDirectDraw = -2430,
    kDDErrWindow = -2420,
    kDDErrUnsupportedVersion = -2410,
    kDDErrBadParameter = -2360,
    kDDErrNotInitialized = -2350,
    kDDErrDeviceCaps = -2270,
    kDDErrFatal = -2130,
    kDDErrMemory = -2120,
    kDDErrEnumerateDevices = -2080,
    kDDErrNotOpen = -2060,
    kDDErrCooperativeLevel = -2040,
    kDDErrCreateDirectDraw = -2030,
    kDDErrCloseNotOpen = -2020,
    kDDErrOpenTwice = -2010,
};

struct DDModeRecord
{
    u32 size; // kDDModeRecordTag
    u32 width;
    u32 height;
    u32 bitDepth; // the pixel format's RGB bit count
    u32 refreshRate;
};

struct DD3DDeviceRecord
{
    u32 size; // kDD3DDeviceRecordTag
    GUID* guid;
    char* description;
    char* name;
    D3DDEVICEDESC hardware;
    D3DDEVICEDESC emulation;
};

struct DDDeviceRecord
{
    u32 size;   // kDDDeviceRecordTag
    GUID* guid; // null for the primary display driver
    char* description;
    char* name;
    HMONITOR monitor;
    MONITORINFO* monitorInfo;
    DDCAPS* hardwareCaps;
    DDCAPS* emulationCaps;
    i32 modeCount;
    DDModeRecord* modes;
    i32 device3DCount;
    DD3DDeviceRecord* devices3D;
};

class DirectDrawManager;
struct CDDSURFACE;

// Reason 1: refill the restored surface of `record`; reason 2: create and
// fill a new surface and return it (record null).
using DDReloadFunction = IDirectDrawSurface4* (*)(DirectDrawManager* manager, CDDSURFACE* record, const char* name,
                                                  u32 reason, u32 caps);
// For a lost surface without a record; `needs` is a sum of kDDNeeds...
using DDRestorePolicy = u32 (*)(DirectDrawManager* manager, IDirectDrawSurface4* surface, u32 needs);
using DDSurfacesCreatedCallback = void (*)(DirectDrawManager* manager);

constexpr u32 kDDNeedsReload = 1;
constexpr u32 kDDNeedsRecreate = 2;
constexpr u32 kDDNeedsColorKey = 4;
constexpr u32 kDDNeedsColorKeyIfAny = 8;
constexpr u32 kDDNeedsWrongMode = 16;

struct CDDSURFACE
{
    u32 size; // kDDSurfaceRecordTag
    IDirectDrawSurface4* surface;
    char* bitmapName;
    DDReloadFunction reload;
    u32 colorKeyDefined;
    u32 keyRed;
    u32 keyGreen;
    u32 keyBlue;
    u32 keyAlpha;
    u32 caps; // 0: default placement
};

// Filled by GetPixelFormat; the caller sets size to kDDPixelFormatDescTag.
struct DDPixelFormatDesc
{
    u32 size;
    u32 rgbBitCount;
    u32 redMask, greenMask, blueMask, alphaMask;
    u32 redShift, greenShift, blueShift, alphaShift;
    u32 redBits, greenBits, blueBits, alphaBits;
};

// The arguments of CreateFontA after the size tag; two descriptions are the
// same when every field is (the face by its pointer).
struct DDFontDescription
{
    u32 size; // kDDFontDescriptionTag
    i32 height, width, escapement, orientation, weight;
    u32 italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
    const char* face;
};

// Traces what it would have to do; restores nothing.
u32 DefaultRestorePolicy(DirectDrawManager* manager, IDirectDrawSurface4* surface, u32 needs);

class DirectDrawManager
{
public:
    DirectDrawManager();
    ~DirectDrawManager();
    DirectDrawManager(const DirectDrawManager&) = delete;
    DirectDrawManager& operator=(const DirectDrawManager&) = delete;

    void Reset();
    u32 CheckVersion(i32 headerVersion, u32 checkDirectDrawVersion);
    u32 Open(HWND window, DDDeviceRecord* device, i32 mode, u32 flags);
    u32 Close();

    // Devices.
    u32 EnumerateDevices();
    u32 ReadMonitorInfo(DDDeviceRecord* device);
    u32 ReadDeviceCaps(DDDeviceRecord* device);
    u32 EnumerateDevices3D(DDDeviceRecord* device);
    u32 EnumerateDisplayModes();
    i32 GetDeviceCount() const { return m_DeviceCount; }
    DDDeviceRecord* GetDevice(i32 index);
    i32 FindDeviceIndex(const DDDeviceRecord* device) const;
    i32 GetDeviceModeCount(DDDeviceRecord* device);
    DDModeRecord* GetDeviceMode(DDDeviceRecord* device, i32 index);
    u32 ReadDirectDrawVersion(char** text, u32** numbers);
    u32 ParseVersion(const char* text, u32** numbers);
    u32 GetAvailableVideoMemory(u32 caps, u32* total, u32* free);

    // Errors and trace.
    void SetError(i32 code, u32 detail);
    // 1 for a successful DirectDraw result; else records `code` with the
    // result as detail and answers 0.
    u32 Succeeded(HRESULT result, i32 code);
    // True, with the bad parameter code and `number` recorded, when
    // `argument` is null: an argument's 1-based number, or 0 for an object
    // of the manager that the call needs.
    bool MissingArgument(const void* argument, u32 number);
    // Loads `target` from the filled `staging` surface (both textures) and
    // releases the staging surface; a failure releases `target` when
    // `created` and records kDDErrTexture. Success stores it in `texture`.
    u32 LoadStagedTexture(IDirectDrawSurface4* staging, IDirectDrawSurface4* target, bool created,
                          IDirectDrawSurface4** texture);
    i32 GetErrorCode() const { return m_LastErrorCode; }
    u32 GetErrorDetail() const { return m_LastErrorDetail; }
    const char* ErrorText(i32 code, u32 detail);
    const char* LastErrorText() { return ErrorText(m_LastErrorCode, m_LastErrorDetail); }
    void SetTrace(u32 on) { m_TraceEnabled = on; }
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* TraceBanner();

    // The display.
    u32 SetCooperativeLevel(HWND window, i32 mode);
    u32 SetDisplayMode(u32 width, u32 height, u32 bitDepth, u32 refreshRate);
    u32 SetDisplayModeFromRecord(DDModeRecord* mode);
    u32 SetDisplaySize(u32 width, u32 height);
    u32 Resize(u32 width, u32 height);
    u32 FindDisplayMode(u32 width, u32 height, u32 bitDepth, u32* widthOut, u32* heightOut, u32* bitDepthOut);
    u32 CreateDisplaySurfaces();
    u32 ReleaseDisplaySurfaces();
    u32 CreateClippers(HWND window);
    u32 ReleaseClippers();
    u32 Present();
    HRESULT WaitVerticalBlank();
    u32 GoFullScreen();
    u32 GoWindowed();
    u32 ToggleFullScreen();
    u32 FitWindow(HWND window, u32 width, u32 height);
    u32 HandleWindowMessage(HWND window, u32 message, WPARAM wParam, LPARAM lParam, u32* callPrevious,
                            LRESULT* result);
    void SubclassWindow(HWND window);
    void UnsubclassWindow(HWND window);
    static LRESULT SubclassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    u32 GetWidth() const { return m_DisplayWidth; }
    u32 GetHeight() const { return m_DisplayHeight; }
    u32 GetBitDepth() const { return m_DisplayBitDepth; }
    u32 GetRefreshRate() const { return m_DisplayRefreshRate; }
    u32 GetFrameRate() const { return m_FrameRate; }
    void SetSurfacesCreatedCallback(DDSurfacesCreatedCallback callback) { m_SurfacesCreated = callback; }

    // Surfaces.
    IDirectDrawSurface4* CreateSurface(DDSURFACEDESC2* description);
    IDirectDrawSurface4* CreatePlainSurface(u32 width, u32 height, u32 caps);
    CDDSURFACE* CreateSurfaceRecord(u32 width, u32 height, u32 caps);
    u32 DeleteSurfaceRecord(CDDSURFACE* record);
    u32 FreeSurfaceRecord(CDDSURFACE* record);
    CDDSURFACE* FindSurfaceRecord(IDirectDrawSurface4* surface);
    i32 FindSurfaceRecordIndex(IDirectDrawSurface4* surface);
    i32 FindFreeRecordSlot();
    u32 Blt(IDirectDrawSurface4* source, IDirectDrawSurface4* destination, RECT* sourceRect, RECT* destinationRect,
            u32 useEffects);
    u32 BltScaled(i32 x, i32 y, IDirectDrawSurface4* source, u32 widthPercent, u32 heightPercent, u32 useEffects);
    u32 DrawSurface(IDirectDrawSurface4* source, void* second, i32 x, i32 y, void* fifth);
    u32 ClearSurface(IDirectDrawSurface4* surface);
    u32 GetSurfaceSize(IDirectDrawSurface4* surface, u32* width, u32* height, i32* pitch);
    u32 HasCaps(IDirectDrawSurface4* surface, u32 caps);
    u32 GetPixelFormat(IDirectDrawSurface4* surface, DDPixelFormatDesc* description);
    u32 PixelToColor(u32 pixel, const DDPixelFormatDesc* description, u32* red, u32* green, u32* blue, u32* alpha);
    u32 ColorToPixel(IDirectDrawSurface4* surface, u32 red, u32 green, u32 blue, u32 alpha);
    u32 FindPaletteEntry(i32 count, const PALETTEENTRY* entries, u32 red, u32 green, u32 blue);
    u32 SetColorKey(IDirectDrawSurface4* surface, u32 flags, DDCOLORKEY* key);
    u32 SetColorKeyColor(IDirectDrawSurface4* surface, u32 flags, u32 red, u32 green, u32 blue, u32 alpha);
    u32 GetColorKey(IDirectDrawSurface4* surface, DDCOLORKEY* key);
    u32 LockSurface(IDirectDrawSurface4* surface, RECT* rect, DDSURFACEDESC2* description, u32 flags);
    u32 UnlockSurface(IDirectDrawSurface4* surface, RECT* rect);
    u32 GetSurfaceDC(IDirectDrawSurface4* surface, HDC* dc);
    u32 ReleaseSurfaceDC(IDirectDrawSurface4* surface, HDC dc);
    u32 CreatePalette(u32 flags, PALETTEENTRY* entries, IDirectDrawPalette** palette);
    u32 SetPalette(IDirectDrawSurface4* surface, IDirectDrawPalette* palette);
    u32 GetPalette(IDirectDrawSurface4* surface, IDirectDrawPalette** palette);
    u32 GetPaletteEntries(IDirectDrawPalette* palette, i32 first, i32 count, PALETTEENTRY* entries);
    u32 SetPaletteEntries(IDirectDrawPalette* palette, i32 first, i32 count, PALETTEENTRY* entries);
    u32 StretchCopy(IDirectDrawSurface4* source, IDirectDrawSurface4* destination);
    u32 RestoreSurface(IDirectDrawSurface4* surface);
    u32 RestoreAllSurfaces();
    void SetRestoreFunction(DDRestorePolicy policy) { m_RestorePolicy = policy ? policy : DefaultRestorePolicy; }
    u32 SetBltFx(u32 flags, const DDBLTFX* effects);

    // Bitmaps, text, palettes and textures.
    u32 CopyBitmapToSurface(IDirectDrawSurface4* surface, HBITMAP bitmap, i32 x, i32 y, i32 width, i32 height);
    u32 CopyBitmapToSurfaceRecord(CDDSURFACE* record, HBITMAP bitmap, i32 x, i32 y, i32 width, i32 height);
    IDirectDrawSurface4* CreateSurfaceFromBitmap(IDirectDrawSurface4* surface, HBITMAP bitmap, u32 caps);
    IDirectDrawSurface4* LoadBitmapSurface(IDirectDrawSurface4* surface, const char* name, u32 caps);
    CDDSURFACE* CreateRecordFromBitmap(CDDSURFACE* record, const char* name, DDReloadFunction reload, HBITMAP bitmap,
                                       u32 caps);
    CDDSURFACE* LoadBitmapRecord(CDDSURFACE* record, const char* name, u32 caps);
    u32 SetFont(const DDFontDescription* description);
    u32 GetTextExtent(const char* text, u32* width, u32* height, const DDFontDescription* description);
    u32 TextToSurface(IDirectDrawSurface4* surface, const char* text, u32 width, u32 height, COLORREF background,
                      COLORREF foreground);
    IDirectDrawSurface4* CreateTextSurface(const DDFontDescription* description, const char* text,
                                           COLORREF background, COLORREF foreground, u32 transparent, u32 caps);
    u32 DrawTextAt(const DDFontDescription* description, i32 x, i32 y, const char* text, COLORREF background,
                   COLORREF foreground, u32 transparent, u32 widthPercent, u32 heightPercent, u32 caps);
    u32 LoadPaletteFromBitmap(const char* name, IDirectDrawPalette** palette);
    u32 LoadTexture(IDirectDrawSurface4* source, DDSURFACEDESC2* description, IDirectDrawSurface4** texture);
    u32 LoadTextureFromBitmap(const char* name, IDirectDrawSurface4** texture, DD3DDeviceRecord* device);

    // Record forms: the record is checked (null or a wrong size: -2360 with
    // its argument number), then the interface form runs on its surface.
    u32 BltRecord(CDDSURFACE* source, CDDSURFACE* destination, RECT* sourceRect, RECT* destinationRect,
                  u32 useEffects);
    u32 BltScaledRecord(i32 x, i32 y, CDDSURFACE* source, u32 widthPercent, u32 heightPercent, u32 useEffects);
    u32 ColorToPixelRecord(CDDSURFACE* record, u32 red, u32 green, u32 blue, u32 alpha);
    u32 SetColorKeyColorRecord(CDDSURFACE* record, u32 flags, u32 red, u32 green, u32 blue, u32 alpha);
    u32 GetColorKeyRecord(CDDSURFACE* record, DDCOLORKEY* key);
    u32 HasCapsRecord(CDDSURFACE* record, u32 caps);
    u32 GetPixelFormatRecord(CDDSURFACE* record, DDPixelFormatDesc* description);
    u32 GetSurfaceSizeRecord(CDDSURFACE* record, u32* width, u32* height, i32* pitch);
    u32 StretchCopyRecord(CDDSURFACE* source, CDDSURFACE* destination);
    u32 LockSurfaceRecord(CDDSURFACE* record, RECT* rect, DDSURFACEDESC2* description, u32 flags);
    u32 UnlockSurfaceRecord(CDDSURFACE* record, RECT* rect);
    u32 GetSurfaceDCRecord(CDDSURFACE* record, HDC* dc);
    u32 ReleaseSurfaceDCRecord(CDDSURFACE* record, HDC dc);
    u32 SetPaletteRecord(CDDSURFACE* record, IDirectDrawPalette* palette);
    u32 GetPaletteRecord(CDDSURFACE* record, IDirectDrawPalette** palette);
    u32 ClearSurfaceRecord(CDDSURFACE* record);

    // State the flat interface reads and sets.
    const char* GetVersionText() const { return m_VersionText; }
    const u32* GetVersionNumbers() const { return m_VersionNumbers; }
    IDirectDraw4* GetDirectDraw() const { return m_DirectDraw4; }
    HWND GetWindow() const { return m_Window; }
    void SetSubclassWindow(u32 on) { m_SubclassWindow = on; }
    u32 GetWaitVerticalBlank() const { return m_WaitVerticalBlank; }
    void SetWaitVerticalBlank(u32 on) { m_WaitVerticalBlank = on; }
    u32 IsExclusive() const { return m_Exclusive; }
    u32 IsForcedModeChange() const { return m_ForcedModeChange; }
    u32 IsModeChangeBusy() const { return m_ModeChangeBusy; }
    u32 IsBitDepthChanged() const { return m_BitDepthChanged; }
    u32 HasSeparateBackSurface() const { return m_SeparateBackSurface; }
    IDirectDrawSurface4* GetBackSurface() const { return m_BackSurface; }
    IDirectDrawSurface4* GetPrimarySurface() const { return m_PrimarySurface; }
    u32 IsApplicationActive() const { return m_ApplicationActive; }
    u32 IsOpen() const { return m_Open; }
    i32 GetCurrentDevice() const { return m_CurrentDevice; }
    i32 GetSurfaceRecordCount() const { return m_SurfaceRecordCount; }
    CDDSURFACE* GetSurfaceRecordSlot(i32 index) const
    {
        return index >= 0 && index < m_SurfaceRecordCount ? m_SurfaceRecords[index] : nullptr;
    }

private:
    bool BadRecord(const CDDSURFACE* record, u32 argument);
    // Puts the styles saved on entering exclusive mode back on the window
    // that took the full-screen styles, whatever became of the window field.
    void RestoreWindowStyles();
    bool Closed();
    // GoFullScreen and GoWindowed: 0 when already in `mode`.
    u32 SwitchMode(i32 mode);
    void FreeDeviceLists();
    u32 RebuildRecord(CDDSURFACE* record, IDirectDrawSurface4* old, u32 caps);
    void SetColorKeyFromRecord(CDDSURFACE* record);

    static i32 DeviceCallback(GUID* guid, LPSTR description, LPSTR name, void* context, HMONITOR monitor);
    static HRESULT Device3DCallback(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware,
                                    D3DDEVICEDESC* emulation, void* context);
    static HRESULT ModeCallback(DDSURFACEDESC2* mode, void* context);
    static HRESULT SurfaceCallback(IDirectDrawSurface4* surface, DDSURFACEDESC2* description, void* context);

    // In declaration order as the library keeps them; pointer-sized where
    // they hold an address.
    const char* m_Banner = nullptr;
    char* m_VersionText = nullptr;
    u32* m_VersionNumbers = nullptr;
    u32 m_FrameCounter = 0;
    u32 m_RatePeriodStart = 0;
    u32 m_FrameRate = 0;
    u32 m_BltFxFlags = 0;
    DDBLTFX m_BltFx{};
    u32 m_ApplicationActive = 0;
    u32 m_Open = 0;
    u32 m_TraceEnabled = 0;
    i32 m_LastErrorCode = 0;
    u32 m_LastErrorDetail = 0;
    u32 m_OpenFlags = 0;
    u32 m_SubclassWindow = 1;
    DDRestorePolicy m_RestorePolicy = DefaultRestorePolicy;
    DDSurfacesCreatedCallback m_SurfacesCreated = nullptr;
    u32 m_BitDepthChanged = 1;
    u32 m_DisplayWidth = 0;
    u32 m_DisplayHeight = 0;
    u32 m_DisplayBitDepth = 0;
    u32 m_DisplayRefreshRate = 0;
    u32 m_Exclusive = 0;
    u32 m_SeparateBackSurface = 0;
    u32 m_WaitVerticalBlank = 1;
    u32 m_ForcedModeChange = 0;
    u32 m_ModeChangeBusy = 0;
    RGNDATA m_ClipRegion{};
    HFONT m_Font = nullptr;
    DDFontDescription m_FontDescription{};
    IDirectDraw* m_DirectDraw = nullptr;
    IDirectDraw4* m_DirectDraw4 = nullptr;
    IDirectDrawSurface4* m_PrimarySurface = nullptr;
    IDirectDrawSurface4* m_BackSurface = nullptr;
    IDirectDrawClipper* m_BackClipper = nullptr;
    IDirectDrawClipper* m_WindowClipper = nullptr;
    i32 m_EnumeratedSurfaceCount = 0;
    IDirectDrawSurface4** m_EnumeratedSurfaces = nullptr;
    i32 m_SurfaceRecordCount = 0;
    CDDSURFACE** m_SurfaceRecords = nullptr;
    HWND m_Window = nullptr;
    u32 m_SavedStyle = 0;
    u32 m_SavedExStyle = 0;
    i32 m_CurrentDevice = -1;
    i32 m_DeviceCount = 0;
    DDDeviceRecord* m_Devices = nullptr;
    LONG_PTR m_PreviousWindowProc = 0;
    LONG_PTR m_PreviousUserData = 0;
    // The windows whose procedure and styles the manager changed, apart from
    // the window field (a WM_CLOSE clears that, and a user may turn the
    // subclassing off while open): Close and a failed Open undo the changes
    // on these.
    HWND m_SubclassedWindow = nullptr;
    HWND m_StyledWindow = nullptr;

    char m_ErrorText[512] = {};
};
