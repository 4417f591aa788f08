#pragma once
// What the DirectX wrapper classes share: the process-wide registries of
// DirectDraw drivers, display modes, Direct3D devices and pixel formats, and
// the shutdown that releases every live DirectX object in a fixed order.
#include "graphics/PixelFormat.h"
#include "host/Direct3D.h"

#include <list>
#include <optional>
#include <string>

// One DirectDraw driver, in enumeration order.
struct DirectDrawDriverInfo
{
    std::optional<GUID> guid; // none for the primary display driver
    std::string description;
    std::string name;            // "display" for the primary display driver
    DDCAPS hardwareCaps{};       // size field 380
    DDCAPS emulationCaps{};      // size field 380

    // The GUID to hand to DirectDraw: null for the primary display driver.
    GUID* Guid() { return guid ? &*guid : nullptr; }
};

// One display mode of the current driver (one record per refresh rate).
struct DisplayModeInfo
{
    u32 width = 0;
    u32 height = 0;
    CPixelFormat format;
};

// One Direct3D device of the current driver.
struct Direct3DDeviceInfo
{
    GUID guid{};
    std::string description;
    std::string name; // for example "Direct3D HAL"
    D3DDEVICEDESC hardwareDescription{};
    D3DDEVICEDESC softwareDescription{};

    // A hardware device has a non-zero flags word in its hardware description.
    bool IsHardware() const { return hardwareDescription.dwFlags != 0; }
    // The description that counts: the hardware one for a hardware device.
    const D3DDEVICEDESC& Description() const { return IsHardware() ? hardwareDescription : softwareDescription; }
};

std::list<DirectDrawDriverInfo>& DriverList();
std::list<DisplayModeInfo>& DisplayModeList();
std::list<Direct3DDeviceInfo>& DeviceList();
std::list<CPixelFormat>& TextureFormatList();
std::list<CPixelFormat>& ZBufferFormatList();

// Counted static initialisation: every file that includes this header takes
// part. The first count creates the five empty lists; the last release runs
// ShutdownDirectX and then frees the lists. Code that needs the registries to
// outlive a shutdown in progress takes a count around it.
void InitDirectXLists();
void ReleaseDirectXLists();

// Releases every live DirectX object of the wrapper, in this order: the
// Direct3D viewport, the Direct3D device, the display's surfaces (when the
// window exists), Direct3D (which forgets the current device), DirectDraw.
// The registries keep their contents; every interface pointer ends null.
// Input devices are not part of it.
void ShutdownDirectX();

namespace
{
struct CDirectXListsInit
{
    CDirectXListsInit() { InitDirectXLists(); }
    ~CDirectXListsInit() { ReleaseDirectXLists(); }
    CDirectXListsInit(const CDirectXListsInit&) = delete;
    CDirectXListsInit& operator=(const CDirectXListsInit&) = delete;
};
[[maybe_unused]] CDirectXListsInit s_DirectXListsInit;
} // namespace
