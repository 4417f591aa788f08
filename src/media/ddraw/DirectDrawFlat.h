/*
 * Lets a caller drive a DirectDrawManager through free functions, most of them inline forwards
 * compiled into the caller and the rest defined in DirectDrawFlat.cpp. The pointer from DDM_Create
 * goes into the other calls and finally to DDM_Delete; the functions keep no state of their own.
 * Surfaces travel in two forms, as raw IDirectDrawSurface4 pointers or as CDDSURFACE records.
 * DDM_GetRecordSurface leads from a record to its surface, and DDM_FindSurfaceRecord takes a
 * surface and returns a record.
 */
#pragma once
// The DirectDraw library's flat interface, for users that hold the manager
// as an opaque pointer: DDM_ and an operation's name takes the manager, then
// the member's arguments in its order, and returns what the member returns;
// DDM_ ... Record takes surface records where the member's record form
// does. The functions add no check of their own: a null manager is the
// caller's error.
#include "media/ddraw/DirectDrawManager.h"

// clang-format off
inline u32 DDM_CheckVersion(DirectDrawManager* manager, i32 headerVersion, u32 checkDirectDrawVersion)
{
    // Calling a member needs the complete class, so the include above cannot shrink to a forward
    // declaration while these bodies stay inline.
    return manager->CheckVersion(headerVersion, checkDirectDrawVersion);
}
// mode is signed and flags unsigned, but C++ converts silently between them, so a call with the
// two swapped still compiles.
inline u32 DDM_Open(DirectDrawManager* manager, HWND window, DDDeviceRecord* device, i32 mode, u32 flags)
{
    return manager->Open(window, device, mode, flags);
}
// Returns the member's result, which DDM_Delete cannot do. A caller that must know how closing
// went calls this before deleting.
inline u32 DDM_Close(DirectDrawManager* manager)
{
    return manager->Close();
}
inline void DDM_SetRestoreFunction(DirectDrawManager* manager, DDRestorePolicy policy)
{
    manager->SetRestoreFunction(policy);
}
inline void DDM_SetSurfacesCreatedCallback(DirectDrawManager* manager, DDSurfacesCreatedCallback callback)
{
    manager->SetSurfacesCreatedCallback(callback);
}
// The four message arguments keep the order of a Win32 window procedure. LRESULT is the type such
// a procedure returns to Windows, so that value travels through result, apart from the u32
// returned here. Both output pointers are passed on untested.
inline u32 DDM_HandleWindowMessage(DirectDrawManager* manager, HWND window, u32 message, WPARAM wParam, LPARAM lParam, u32* callPrevious, LRESULT* result)
{
    return manager->HandleWindowMessage(window, message, wParam, lParam, callPrevious, result);
}
// DirectDraw itself refuses to create a surface until a cooperative level has been set, so the
// order of these calls matters.
inline u32 DDM_SetCooperativeLevel(DirectDrawManager* manager, HWND window, i32 mode)
{
    return manager->SetCooperativeLevel(window, mode);
}
// Four u32 values in a row leave order as the only guide: 640, 480, 16, 60 means width 640, height
// 480, 16 bits and a refresh rate of 60. The compiler cannot catch a swap.
inline u32 DDM_SetDisplayMode(DirectDrawManager* manager, u32 width, u32 height, u32 bitDepth, u32 refreshRate)
{
    return manager->SetDisplayMode(width, height, bitDepth, refreshRate);
}
// Only the size is passed; a caller that must choose the bit depth or refresh rate needs
// DDM_SetDisplayMode.
inline u32 DDM_SetDisplaySize(DirectDrawManager* manager, u32 width, u32 height)
{
    return manager->SetDisplaySize(width, height);
}
// Takes the same record type that DDM_GetDeviceMode returns, so a listed mode can be handed over
// directly. Check that pointer for null first, as nothing here does.
inline u32 DDM_SetDisplayModeFromRecord(DirectDrawManager* manager, DDModeRecord* mode)
{
    return manager->SetDisplayModeFromRecord(mode);
}
inline u32 DDM_ToggleFullScreen(DirectDrawManager* manager)
{
    return manager->ToggleFullScreen();
}
inline u32 DDM_GoWindowed(DirectDrawManager* manager)
{
    return manager->GoWindowed();
}
inline u32 DDM_GoFullScreen(DirectDrawManager* manager)
{
    return manager->GoFullScreen();
}
inline u32 DDM_EnumerateDisplayModes(DirectDrawManager* manager)
{
    return manager->EnumerateDisplayModes();
}
inline u32 DDM_GetWidth(DirectDrawManager* manager)
{
    return manager->GetWidth();
}
inline u32 DDM_GetHeight(DirectDrawManager* manager)
{
    return manager->GetHeight();
}
inline u32 DDM_GetBitDepth(DirectDrawManager* manager)
{
    return manager->GetBitDepth();
}
inline u32 DDM_GetRefreshRate(DirectDrawManager* manager)
{
    return manager->GetRefreshRate();
}
// Works from a pixel format description, not a surface. For a pixel read from a surface, get the
// description with DDM_GetPixelFormat first.
inline u32 DDM_PixelToColor(DirectDrawManager* manager, u32 pixel, const DDPixelFormatDesc* description, u32* red, u32* green, u32* blue, u32* alpha)
{
    return manager->PixelToColor(pixel, description, red, green, blue, alpha);
}
inline u32 DDM_Present(DirectDrawManager* manager)
{
    return manager->Present();
}
inline u32 DDM_SetPalette(DirectDrawManager* manager, IDirectDrawSurface4* surface, IDirectDrawPalette* palette)
{
    return manager->SetPalette(surface, palette);
}
inline u32 DDM_GetPalette(DirectDrawManager* manager, IDirectDrawSurface4* surface, IDirectDrawPalette** palette)
{
    return manager->GetPalette(surface, palette);
}
// The position comes before the source here, while DDM_DrawSurface puts it after. There is no
// destination argument.
inline u32 DDM_BltScaled(DirectDrawManager* manager, i32 x, i32 y, IDirectDrawSurface4* source, u32 widthPercent, u32 heightPercent, u32 useEffects)
{
    return manager->BltScaled(x, y, source, widthPercent, heightPercent, useEffects);
}
inline u32 DDM_ClearSurface(DirectDrawManager* manager, IDirectDrawSurface4* surface)
{
    return manager->ClearSurface(surface);
}
// A pixel value depends on the surface's format: full red is 0xF800 in a 5-6-5 format but 0x7C00
// in 5-5-5. Don't reuse a result on a surface of another format.
inline u32 DDM_ColorToPixel(DirectDrawManager* manager, IDirectDrawSurface4* surface, u32 red, u32 green, u32 blue, u32 alpha)
{
    return manager->ColorToPixel(surface, red, green, blue, alpha);
}
inline IDirectDrawSurface4* DDM_CreatePlainSurface(DirectDrawManager* manager, u32 width, u32 height, u32 caps)
{
    return manager->CreatePlainSurface(width, height, caps);
}
// A surface goes in and a surface comes back. Go on with the returned pointer, since nothing here
// promises that it equals the one passed in.
inline IDirectDrawSurface4* DDM_LoadBitmapSurface(DirectDrawManager* manager, IDirectDrawSurface4* surface, const char* name, u32 caps)
{
    return manager->LoadBitmapSurface(surface, name, caps);
}
// Only the bitmap's handle is passed by value; this function neither copies nor deletes the GDI
// bitmap itself.
inline u32 DDM_CopyBitmapToSurface(DirectDrawManager* manager, IDirectDrawSurface4* surface, HBITMAP bitmap, i32 x, i32 y, i32 width, i32 height)
{
    return manager->CopyBitmapToSurface(surface, bitmap, x, y, width, height);
}
inline u32 DDM_HasCaps(DirectDrawManager* manager, IDirectDrawSurface4* surface, u32 caps)
{
    return manager->HasCaps(surface, caps);
}
inline u32 DDM_GetPixelFormat(DirectDrawManager* manager, IDirectDrawSurface4* surface, DDPixelFormatDesc* description)
{
    return manager->GetPixelFormat(surface, description);
}
// second and fifth are named for their places in the member's own argument list: source, second,
// x, y, fifth. Counting the manager, they stand third and sixth here. As void pointers they accept
// any object pointer, so the compiler checks nothing about them.
inline u32 DDM_DrawSurface(DirectDrawManager* manager, IDirectDrawSurface4* source, void* second, i32 x, i32 y, void* fifth)
{
    return manager->DrawSurface(source, second, x, y, fifth);
}
// Source comes before destination in both pairs, the reverse of DirectDraw's own Blt, which is
// called on the destination and takes its rectangle first. Each pair shares one type, so a swap
// compiles and copies the wrong way.
inline u32 DDM_Blt(DirectDrawManager* manager, IDirectDrawSurface4* source, IDirectDrawSurface4* destination, RECT* sourceRect, RECT* destinationRect, u32 useEffects)
{
    return manager->Blt(source, destination, sourceRect, destinationRect, useEffects);
}
inline u32 DDM_GetColorKey(DirectDrawManager* manager, IDirectDrawSurface4* surface, DDCOLORKEY* key)
{
    return manager->GetColorKey(surface, key);
}
inline IDirectDrawSurface4* DDM_CreateSurfaceFromBitmap(DirectDrawManager* manager, IDirectDrawSurface4* surface, HBITMAP bitmap, u32 caps)
{
    return manager->CreateSurfaceFromBitmap(surface, bitmap, caps);
}
// Pair each successful lock with DDM_UnlockSurface. DirectDraw's pointer to the pixels, in the
// description, is valid only until the unlock.
inline u32 DDM_LockSurface(DirectDrawManager* manager, IDirectDrawSurface4* surface, RECT* rect, DDSURFACEDESC2* description, u32 flags)
{
    return manager->LockSurface(surface, rect, description, flags);
}
// IDirectDrawSurface4 expects the rectangle that was given to the lock, or null if the whole
// surface was locked with null.
inline u32 DDM_UnlockSurface(DirectDrawManager* manager, IDirectDrawSurface4* surface, RECT* rect)
{
    return manager->UnlockSurface(surface, rect);
}
inline u32 DDM_StretchCopy(DirectDrawManager* manager, IDirectDrawSurface4* source, IDirectDrawSurface4* destination)
{
    return manager->StretchCopy(source, destination);
}
// In DirectDraw the pitch is the distance in bytes between rows and may exceed the visible width.
// A 16-bit row of 635 pixels takes 1270 bytes, yet its pitch could be 1280, so step rows by pitch,
// not by width.
inline u32 DDM_GetSurfaceSize(DirectDrawManager* manager, IDirectDrawSurface4* surface, u32* width, u32* height, i32* pitch)
{
    return manager->GetSurfaceSize(surface, width, height, pitch);
}
// DirectDraw looks at dwFlags to learn which fields of a DDSURFACEDESC2 are valid; a field set
// without its flag bit is ignored.
inline IDirectDrawSurface4* DDM_CreateSurface(DirectDrawManager* manager, DDSURFACEDESC2* description)
{
    return manager->CreateSurface(description);
}
inline u32 DDM_LoadTexture(DirectDrawManager* manager, IDirectDrawSurface4* source, DDSURFACEDESC2* description, IDirectDrawSurface4** texture)
{
    return manager->LoadTexture(source, description, texture);
}
// The texture output sits in the middle here, ahead of device, while DDM_LoadTexture has it last.
inline u32 DDM_LoadTextureFromBitmap(DirectDrawManager* manager, const char* name, IDirectDrawSurface4** texture, DD3DDeviceRecord* device)
{
    return manager->LoadTextureFromBitmap(name, texture, device);
}
// A DDCOLORKEY holds a low and a high pixel value in the surface's own format, not color
// components. A single color has both equal, such as 0xF800 twice for full red in 5-6-5.
// DDM_SetColorKeyColor takes components instead.
inline u32 DDM_SetColorKey(DirectDrawManager* manager, IDirectDrawSurface4* surface, u32 flags, DDCOLORKEY* key)
{
    return manager->SetColorKey(surface, flags, key);
}
inline u32 DDM_SetColorKeyColor(DirectDrawManager* manager, IDirectDrawSurface4* surface, u32 flags, u32 red, u32 green, u32 blue, u32 alpha)
{
    return manager->SetColorKeyColor(surface, flags, red, green, blue, alpha);
}
// DirectDraw keeps a surface locked while its device context is out, so hand the same dc back
// through DDM_ReleaseSurfaceDC before blitting or locking.
inline u32 DDM_GetSurfaceDC(DirectDrawManager* manager, IDirectDrawSurface4* surface, HDC* dc)
{
    return manager->GetSurfaceDC(surface, dc);
}
inline u32 DDM_ReleaseSurfaceDC(DirectDrawManager* manager, IDirectDrawSurface4* surface, HDC dc)
{
    return manager->ReleaseSurfaceDC(surface, dc);
}
inline CDDSURFACE* DDM_CreateSurfaceRecord(DirectDrawManager* manager, u32 width, u32 height, u32 caps)
{
    return manager->CreateSurfaceRecord(width, height, caps);
}
inline CDDSURFACE* DDM_LoadBitmapRecord(DirectDrawManager* manager, CDDSURFACE* record, const char* name, u32 caps)
{
    return manager->LoadBitmapRecord(record, name, caps);
}
// Takes both a name and a bitmap handle, with the reload function between them;
// DDM_LoadBitmapRecord takes the name alone.
inline CDDSURFACE* DDM_CreateRecordFromBitmap(DirectDrawManager* manager, CDDSURFACE* record, const char* name, DDReloadFunction reload, HBITMAP bitmap, u32 caps)
{
    return manager->CreateRecordFromBitmap(record, name, reload, bitmap, caps);
}
inline CDDSURFACE* DDM_FindSurfaceRecord(DirectDrawManager* manager, IDirectDrawSurface4* surface)
{
    return manager->FindSurfaceRecord(surface);
}
inline u32 DDM_DeleteSurfaceRecord(DirectDrawManager* manager, CDDSURFACE* record)
{
    return manager->DeleteSurfaceRecord(record);
}
// Background precedes foreground, and both are COLORREF, so a swap compiles. A COLORREF keeps red
// in its low byte: pure red is 0x000000FF, not 0x00FF0000.
inline u32 DDM_DrawTextAt(DirectDrawManager* manager, const DDFontDescription* description, i32 x, i32 y, const char* text, COLORREF background, COLORREF foreground, u32 transparent, u32 widthPercent, u32 heightPercent, u32 caps)
{
    return manager->DrawTextAt(description, x, y, text, background, foreground, transparent, widthPercent, heightPercent, caps);
}
// The font description comes last here but first in DDM_DrawTextAt and DDM_CreateTextSurface.
inline u32 DDM_GetTextExtent(DirectDrawManager* manager, const char* text, u32* width, u32* height, const DDFontDescription* description)
{
    return manager->GetTextExtent(text, width, height, description);
}
// Has no font description argument, unlike the text functions around it.
inline u32 DDM_TextToSurface(DirectDrawManager* manager, IDirectDrawSurface4* surface, const char* text, u32 width, u32 height, COLORREF background, COLORREF foreground)
{
    return manager->TextToSurface(surface, text, width, height, background, foreground);
}
inline IDirectDrawSurface4* DDM_CreateTextSurface(DirectDrawManager* manager, const DDFontDescription* description, const char* text, COLORREF background, COLORREF foreground, u32 transparent, u32 caps)
{
    return manager->CreateTextSurface(description, text, background, foreground, transparent, caps);
}
inline i32 DDM_GetErrorCode(DirectDrawManager* manager)
{
    return manager->GetErrorCode();
}
// Code and detail are separate arguments: the failure noted below at DDM_ClearSurfaceRecord would
// be passed as -2360 and 1. DDM_GetErrorCode and DDM_GetErrorDetail return values of the matching
// types, the code signed and the detail unsigned.
inline const char* DDM_ErrorText(DirectDrawManager* manager, i32 code, u32 detail)
{
    return manager->ErrorText(code, detail);
}
inline const char* DDM_LastErrorText(DirectDrawManager* manager)
{
    return manager->LastErrorText();
}
inline u32 DDM_GetErrorDetail(DirectDrawManager* manager)
{
    return manager->GetErrorDetail();
}
inline void DDM_SetTrace(DirectDrawManager* manager, u32 on)
{
    manager->SetTrace(on);
}
inline const char* DDM_TraceBanner(DirectDrawManager* manager)
{
    return manager->TraceBanner();
}
inline i32 DDM_GetDeviceCount(DirectDrawManager* manager)
{
    return manager->GetDeviceCount();
}
inline DDDeviceRecord* DDM_GetDevice(DirectDrawManager* manager, i32 index)
{
    return manager->GetDevice(index);
}
inline u32 DDM_ReadDeviceCaps(DirectDrawManager* manager, DDDeviceRecord* device)
{
    return manager->ReadDeviceCaps(device);
}
inline u32 DDM_EnumerateDevices3D(DirectDrawManager* manager, DDDeviceRecord* device)
{
    return manager->EnumerateDevices3D(device);
}
inline i32 DDM_GetDeviceModeCount(DirectDrawManager* manager, DDDeviceRecord* device)
{
    return manager->GetDeviceModeCount(device);
}
// The index goes with the device passed beside it, so take the count from DDM_GetDeviceModeCount
// for that same device.
inline DDModeRecord* DDM_GetDeviceMode(DirectDrawManager* manager, DDDeviceRecord* device, i32 index)
{
    return manager->GetDeviceMode(device, index);
}
// No entry count is passed. DirectDraw derives the length from the flags, 256 entries for
// DDPCAPS_8BIT for instance, so the array must be that long.
inline u32 DDM_CreatePalette(DirectDrawManager* manager, u32 flags, PALETTEENTRY* entries, IDirectDrawPalette** palette)
{
    return manager->CreatePalette(flags, entries, palette);
}
// In DirectDraw's palette calls first is an index into the palette, not into the array: first 10
// and count 20 cover palette entries 10 to 29 and array elements 0 to 19.
inline u32 DDM_GetPaletteEntries(DirectDrawManager* manager, IDirectDrawPalette* palette, i32 first, i32 count, PALETTEENTRY* entries)
{
    return manager->GetPaletteEntries(palette, first, count, entries);
}
inline u32 DDM_SetPaletteEntries(DirectDrawManager* manager, IDirectDrawPalette* palette, i32 first, i32 count, PALETTEENTRY* entries)
{
    return manager->SetPaletteEntries(palette, first, count, entries);
}
inline u32 DDM_LoadPaletteFromBitmap(DirectDrawManager* manager, const char* name, IDirectDrawPalette** palette)
{
    return manager->LoadPaletteFromBitmap(name, palette);
}
// Searches an array, not a palette object, and takes its count ahead of the pointer. For a palette
// object, read the entries out with DDM_GetPaletteEntries first.
inline u32 DDM_FindPaletteEntry(DirectDrawManager* manager, i32 count, const PALETTEENTRY* entries, u32 red, u32 green, u32 blue)
{
    return manager->FindPaletteEntry(count, entries, red, green, blue);
}
inline u32 DDM_GetAvailableVideoMemory(DirectDrawManager* manager, u32 caps, u32* total, u32* free)
{
    return manager->GetAvailableVideoMemory(caps, total, free);
}
inline u32 DDM_GetFrameRate(DirectDrawManager* manager)
{
    return manager->GetFrameRate();
}
inline u32 DDM_SetBltFx(DirectDrawManager* manager, u32 flags, const DDBLTFX* effects)
{
    return manager->SetBltFx(flags, effects);
}
// Only the surface becomes a record in this form; the palette stays a plain DirectDraw pointer.
inline u32 DDM_SetPaletteRecord(DirectDrawManager* manager, CDDSURFACE* record, IDirectDrawPalette* palette)
{
    return manager->SetPaletteRecord(record, palette);
}
inline u32 DDM_GetPaletteRecord(DirectDrawManager* manager, CDDSURFACE* record, IDirectDrawPalette** palette)
{
    return manager->GetPaletteRecord(record, palette);
}
inline u32 DDM_BltScaledRecord(DirectDrawManager* manager, i32 x, i32 y, CDDSURFACE* source, u32 widthPercent, u32 heightPercent, u32 useEffects)
{
    return manager->BltScaledRecord(x, y, source, widthPercent, heightPercent, useEffects);
}
inline u32 DDM_ColorToPixelRecord(DirectDrawManager* manager, CDDSURFACE* record, u32 red, u32 green, u32 blue, u32 alpha)
{
    return manager->ColorToPixelRecord(record, red, green, blue, alpha);
}
inline u32 DDM_SetColorKeyColorRecord(DirectDrawManager* manager, CDDSURFACE* record, u32 flags, u32 red, u32 green, u32 blue, u32 alpha)
{
    return manager->SetColorKeyColorRecord(record, flags, red, green, blue, alpha);
}
inline u32 DDM_CopyBitmapToSurfaceRecord(DirectDrawManager* manager, CDDSURFACE* record, HBITMAP bitmap, i32 x, i32 y, i32 width, i32 height)
{
    return manager->CopyBitmapToSurfaceRecord(record, bitmap, x, y, width, height);
}
inline u32 DDM_HasCapsRecord(DirectDrawManager* manager, CDDSURFACE* record, u32 caps)
{
    return manager->HasCapsRecord(record, caps);
}
inline u32 DDM_GetPixelFormatRecord(DirectDrawManager* manager, CDDSURFACE* record, DDPixelFormatDesc* description)
{
    return manager->GetPixelFormatRecord(record, description);
}
// Both ends must be records. To mix a record with a raw surface, take the record's surface from
// DDM_GetRecordSurface, test it for null, and call DDM_Blt.
inline u32 DDM_BltRecord(DirectDrawManager* manager, CDDSURFACE* source, CDDSURFACE* destination, RECT* sourceRect, RECT* destinationRect, u32 useEffects)
{
    return manager->BltRecord(source, destination, sourceRect, destinationRect, useEffects);
}
inline u32 DDM_GetColorKeyRecord(DirectDrawManager* manager, CDDSURFACE* record, DDCOLORKEY* key)
{
    return manager->GetColorKeyRecord(record, key);
}
inline u32 DDM_LockSurfaceRecord(DirectDrawManager* manager, CDDSURFACE* record, RECT* rect, DDSURFACEDESC2* description, u32 flags)
{
    return manager->LockSurfaceRecord(record, rect, description, flags);
}
inline u32 DDM_UnlockSurfaceRecord(DirectDrawManager* manager, CDDSURFACE* record, RECT* rect)
{
    return manager->UnlockSurfaceRecord(record, rect);
}
inline u32 DDM_StretchCopyRecord(DirectDrawManager* manager, CDDSURFACE* source, CDDSURFACE* destination)
{
    return manager->StretchCopyRecord(source, destination);
}
inline u32 DDM_GetSurfaceSizeRecord(DirectDrawManager* manager, CDDSURFACE* record, u32* width, u32* height, i32* pitch)
{
    return manager->GetSurfaceSizeRecord(record, width, height, pitch);
}
inline u32 DDM_GetSurfaceDCRecord(DirectDrawManager* manager, CDDSURFACE* record, HDC* dc)
{
    return manager->GetSurfaceDCRecord(record, dc);
}
inline u32 DDM_ReleaseSurfaceDCRecord(DirectDrawManager* manager, CDDSURFACE* record, HDC dc)
{
    return manager->ReleaseSurfaceDCRecord(record, dc);
}
// clang-format on

DirectDrawManager* DDM_Create();
// Closes an open manager first; a null one is ignored.
void DDM_Delete(DirectDrawManager* manager);
// The bodies of these declarations are in DirectDrawFlat.cpp, so keep both signatures alike. A
// parameter list changed only here declares a new overload, and the mismatch shows up at link
// time.
const char* DDM_GetVersionText(DirectDrawManager* manager);
// The bare pointer carries no length, so the type does not tell a caller how many numbers may be
// read.
const u32* DDM_GetVersionNumbers(DirectDrawManager* manager);
// This function adds no COM reference of its own to the interface it passes back.
IDirectDraw4* DDM_GetDirectDraw(DirectDrawManager* manager);
HWND DDM_GetWindow(DirectDrawManager* manager);
void DDM_SetSubclassWindow(DirectDrawManager* manager, u32 on);
u32 DDM_GetWaitVerticalBlank(DirectDrawManager* manager);
void DDM_SetWaitVerticalBlank(DirectDrawManager* manager, u32 on);
u32 DDM_IsExclusive(DirectDrawManager* manager);
u32 DDM_IsForcedModeChange(DirectDrawManager* manager);
IDirectDrawSurface4* DDM_GetBackSurface(DirectDrawManager* manager);
IDirectDrawSurface4* DDM_GetPrimarySurface(DirectDrawManager* manager);
// A null record or one of another size records -2360 detail 1.
u32 DDM_ClearSurfaceRecord(DirectDrawManager* manager, CDDSURFACE* record);
// Null for a null record or one of another size, recording nothing.
IDirectDrawSurface4* DDM_GetRecordSurface(DirectDrawManager* manager, CDDSURFACE* record);
u32 DDM_IsApplicationActive(DirectDrawManager* manager);
u32 DDM_IsOpen(DirectDrawManager* manager);
i32 DDM_GetCurrentDevice(DirectDrawManager* manager);
