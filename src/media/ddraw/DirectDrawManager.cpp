// The manager: construction, the version check, devices and their modes and
// 3D devices, the ddraw.dll version, opening and closing, errors and trace.
#include "media/ddraw/DirectDrawManager.h"

#include "host/MessageBox.h"
#include "host/System.h"
#include "media/ddraw/FileVersionText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// An address in a trace's %x: its low 32 bits.
u32 Low32(const void* pointer)
{
    // The step through uintptr_t is needed because a reinterpret_cast straight from a pointer to a
    // narrower integer does not compile on a 64-bit target.
    return static_cast<u32>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Returns a malloc'ed copy that the caller releases with free. A null result means either null
// input or no memory, so callers that need to tell them apart pass "" instead of null.
char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    // Counts the terminator as well, so "abc" takes 4 bytes and the memcpy below brings the zero
    // along.
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// Null stays null and is meaningful: a device record with a null guid is later passed as such to
// DirectDrawCreate, which then opens the primary display driver. The copy is needed because the
// enumeration callbacks only borrow the GUID they receive.
GUID* CopyGuid(const GUID* guid)
{
    if (!guid)
        return nullptr;
    auto* copy = static_cast<GUID*>(std::malloc(sizeof(GUID)));
    if (copy)
        *copy = *guid;
    return copy;
}

// Grows a malloc'ed array by one zeroed element; null when it cannot (the
// array stays as it was).
template <typename T> T* GrowByOne(T*& array, i32& count)
{
    // The result goes into a separate variable first, because a failed realloc returns null while
    // the old block is still alive. The block may move, so pointers to earlier elements are stale
    // after a successful call. Elements are moved as raw bytes, so T has to be a plain structure.
    // With a null array and a count of 0 this acts as the first malloc.
    void* grown = std::realloc(array, sizeof(T) * static_cast<std::size_t>(count + 1));
    if (!grown)
        return nullptr;
    array = static_cast<T*>(grown);
    T* added = &array[count];
    // Callers rely on the zeroes: pointers they have not filled yet are null, which free accepts,
    // and counts start at 0.
    std::memset(static_cast<void*>(added), 0, sizeof(T));
    ++count;
    return added;
}

// Frees the strings and GUID of each record before the array that holds them, then leaves an empty
// list, so that Device3DCallback can fill it again or a second call does nothing.
void Free3DList(DDDeviceRecord& device)
{
    for (i32 i = 0; i < device.device3DCount; ++i)
    {
        std::free(device.devices3D[i].guid);
        std::free(device.devices3D[i].description);
        std::free(device.devices3D[i].name);
    }
    std::free(device.devices3D);
    device.devices3D = nullptr;
    device.device3DCount = 0;
}

// One error code with its printf format. The first conversion is a %s for the prefix and the
// optional second one a %x for the detail; ErrorText passes its arguments in that order.
struct CErrorFormat
{
    i32 code;
    const char* format;
};

// ErrorText searches this table linearly, so the order of the entries does not matter, but a code
// should appear only once: the last match would win. A code without an entry gets the "Undefined
// error." text.
constexpr CErrorFormat kErrorFormats[] = {
    {-2820, "%sCan't create font. (%x)"},
    {-2810, "%sCan't get monitor informations. (%x)"},
    {-2800, "%sCan't load texture. (%x)"},
    {-2790, "%sCan't get surface description. (%x)"},
    {-2780, "%sCan't enumerate 3D devices. (%x)"},
    {-2770, "%sCan't unlock surface. (%x)"},
    {-2760, "%sCan't lock surface. (%x)"},
    {-2750, "%sCan't release DC. (%x)"},
    {-2740, "%sCan't get DC. (%x)"},
    {-2730, "%sCan't lock resource. (%x)"},
    {-2720, "%sCan't get palette entries. (%x)"},
    {-2710, "%sCan't set palette entries. (%x)"},
    {-2700, "%sCan't get palette. (%x)"},
    {-2690, "%sCan't set palette. (%x)"},
    {-2680, "%sCan't create palette. (%x)"},
    {-2670, "%sCan't get available memory. (%x)"},
    {-2660, "%sGiven device id is invalid."},
    {-2640, "%sCan't enumerate surfaces. (%x)"},
    {-2630, "%sCan't get color key. (%x)"},
    {-2620, "%sCan't set color key. (%x)"},
    {-2610, "%sCan't set clip list. (%x)"},
    {-2600, "%sCan't set clipper. (%x)"},
    {-2590, "%sCan't assign window to clipper. (%x)"},
    {-2580, "%sCan't create clipper. (%x)"},
    {-2570, "%sCan't blit. (%x)"},
    {-2560, "%sCan't blitfast. (%x)"},
    {-2550, "%sCan't flip. (%x)"},
    {-2530, "%sCan't get interface. (%x)"},
    {-2520, "%sCan't get attached surface. (%x)"},
    {-2510, "%sCan't create surface. (%x)"},
    {-2500, "%sCan't set display mode. (%x)"},
    {-2440, "%sBad DirectDrawVersion detail (%x)."},
    {-2430, "%sNo DirectDraw Installed (%x)."},
    {-2420, "%sWindow error (%x)."},
    {-2410, "%sUnsupported DirectDraw Version (%x)."},
    {-2360, "%sBad parameter. (%x)"},
    {-2350, "%sDirectDraw has not been initialized."},
    {-2270, "%sCan't get device caps. (%x)"},
    {-2130, "%sFatal Error.(%x)"},
    {-2120, "%scannot allocate memory(%x)."},
    {-2080, "%sCan't enumerate devices. (%x)"},
    {-2060, "%sDirectDraw Manager is not open."},
    {-2040, "%sCan't set cooperative level. (%x)"},
    {-2030, "%sCan't create directdraw object."},
    {-2020, "%sCan't close not opened DirectDrawManager."},
    {-2010, "%sCan't Open DirectDrawManager twice."},
};

} // namespace

// Reset can run first because the member initialisers have already made the two surface lists
// null, so its free calls have nothing to release. The members set after it are those that Reset
// leaves alone, since they outlive a Close.
DirectDrawManager::DirectDrawManager()
{
    Reset();
    m_DeviceCount = 0;
    m_Devices = nullptr;
    m_VersionText = nullptr;
    m_VersionNumbers = nullptr;
}

// Close comes first as it gives back the DirectDraw objects and the window changes. The version
// data and the device list are freed here because neither Close nor Reset touches them.
DirectDrawManager::~DirectDrawManager()
{
    if (m_Open)
        Close();
    std::free(m_VersionText);
    std::free(m_VersionNumbers);
    m_VersionText = nullptr;
    m_VersionNumbers = nullptr;
    FreeDeviceLists();
    // Close has deleted the records; only the list itself is left.
    for (i32 i = 0; i < m_SurfaceRecordCount; ++i)
        FreeSurfaceRecord(m_SurfaceRecords[i]);
    std::free(m_SurfaceRecords);
    m_SurfaceRecords = nullptr;
    m_SurfaceRecordCount = 0;
    std::free(m_EnumeratedSurfaces);
}

// Each record owns its strings, GUID, monitor info, caps, modes and 3D list, so these go before
// the array. Afterwards the list is empty and every DDDeviceRecord pointer handed out by GetDevice
// is invalid.
void DirectDrawManager::FreeDeviceLists()
{
    for (i32 i = 0; i < m_DeviceCount; ++i)
    {
        DDDeviceRecord& d = m_Devices[i];
        std::free(d.guid);
        std::free(d.description);
        std::free(d.name);
        std::free(d.monitorInfo);
        std::free(d.hardwareCaps);
        std::free(d.emulationCaps);
        std::free(d.modes);
        Free3DList(d);
    }
    std::free(m_Devices);
    m_Devices = nullptr;
    m_DeviceCount = 0;
}

// Puts the state back to its defaults without releasing any interface, font or surface: the
// pointers are simply cleared, so Close has to release them beforehand. The device list, the
// version data, the window and the display size are not touched.
void DirectDrawManager::Reset()
{
    m_Open = 0;
    m_TraceEnabled = 0;
    m_LastErrorCode = 0;
    m_LastErrorDetail = 0;
    m_Exclusive = 0;
    m_SeparateBackSurface = 0;
    m_ApplicationActive = 0;
    m_Font = nullptr;
    m_DirectDraw = nullptr;
    m_DirectDraw4 = nullptr;
    m_PrimarySurface = nullptr;
    m_BackSurface = nullptr;
    m_BackClipper = nullptr;
    m_WindowClipper = nullptr;
    // Close has emptied both lists; a reset forgets them.
    std::free(m_EnumeratedSurfaces);
    m_EnumeratedSurfaces = nullptr;
    m_EnumeratedSurfaceCount = 0;
    std::free(m_SurfaceRecords);
    m_SurfaceRecords = nullptr;
    m_SurfaceRecordCount = 0;
    m_SurfacesCreated = nullptr;
    m_FrameCounter = 0;
    m_RatePeriodStart = 0;
    m_FrameRate = 0;
    m_ForcedModeChange = 0;
    m_ModeChangeBusy = 0;
    // -1 means no current device: GetDevice turns it into null, and the calls that fall back on
    // the current device then fail or answer 0.
    m_CurrentDevice = -1;
    m_WaitVerticalBlank = 1;
    m_BitDepthChanged = 1;
    m_SubclassWindow = 1;
    m_RestorePolicy = DefaultRestorePolicy;
}

// Returning true for the bad case lets callers chain several checks with ||. The chain stops at
// the first null, so the recorded number is that of the first missing argument in the chain.
bool DirectDrawManager::MissingArgument(const void* argument, u32 number)
{
    if (argument)
        return false;
    SetError(kDDErrBadParameter, number);
    return true;
}

u32 DirectDrawManager::Succeeded(HRESULT result, i32 code)
{
    // SUCCEEDED accepts any non-negative result, so S_FALSE (1) passes as well as DD_OK (0).
    if (SUCCEEDED(result))
        return 1;
    SetError(code, static_cast<u32>(result));
    return 0;
}

void DirectDrawManager::SetError(i32 code, u32 detail)
{
    m_LastErrorCode = code;
    m_LastErrorDetail = detail;
}

// Builds the text in the manager's own buffer, so the returned pointer is good only until the next
// call, and the caller must not free it. For example, code -2510 with detail 0x80004005 gives
// "Direct Draw Manager Error -2510", a tab, and "Can't create surface. (80004005)".
const char* DirectDrawManager::ErrorText(i32 code, u32 detail)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "Direct Draw Manager Error %4d\t", code);
    const char* format = "%sUndefined error.";
    for (const CErrorFormat& e : kErrorFormats)
        if (e.code == code)
            format = e.format;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    // The detail is passed even to formats that have only the %s; printf functions ignore surplus
    // arguments. The warnings are switched off around this call because the format comes from the
    // table.
    std::snprintf(m_ErrorText, sizeof m_ErrorText, format, prefix, detail);
#pragma GCC diagnostic pop
    return m_ErrorText;
}

// Costs only the flag test while tracing is off. The flag starts at 0 and Reset clears it, so
// tracing has to be turned on again after a Close.
void DirectDrawManager::Trace(const char* format, ...)
{
    if (!m_TraceEnabled)
        return;
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // Text beyond 4095 characters is cut. The line end is sent separately below, so a cut message
    // still ends its line.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    OutputDebugStringA(buffer);
    OutputDebugStringA("\n");
}

const char* DirectDrawManager::TraceBanner()
{
    Trace("%s", kDirectDrawLibraryBanner);
    return kDirectDrawLibraryBanner;
}

// A differing header version only brings up a warning box and the call goes on. The result is 0
// when the requested ddraw.dll check or the device enumeration fails. Callers need this call, or
// EnumerateDevices, before Open, which accepts only records from the device list.
u32 DirectDrawManager::CheckVersion(i32 headerVersion, u32 checkDirectDrawVersion)
{
    if (headerVersion != kDirectDrawLibraryVersion)
    {
        char text[256];
        std::snprintf(text, sizeof text,
                      "ZUDUDI.H reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for "
                      "updated library\nat technical direction offices.",
                      kDirectDrawLibraryVersion, headerVersion);
        MessageBoxA(nullptr, text, "WARNING...", MB_OK);
    }
    m_Banner = kDirectDrawLibraryBanner;
    if (checkDirectDrawVersion)
    {
        std::free(m_VersionText);
        std::free(m_VersionNumbers);
        // Cleared before the read because ReadDirectDrawVersion can fail before it stores
        // anything; the destructor would otherwise free the old blocks a second time.
        m_VersionText = nullptr;
        m_VersionNumbers = nullptr;
        if (!ReadDirectDrawVersion(&m_VersionText, &m_VersionNumbers))
            return 0;
        if (m_VersionNumbers[1] < 6)
        {
            SetError(kDDErrUnsupportedVersion, m_VersionNumbers[1]);
            return 0;
        }
    }
    return EnumerateDevices() ? 1 : 0;
}

// Runs once for each driver during DirectDrawEnumerateExA, with the manager as context. Returning
// 1 asks for the next driver, even when there was no memory to record this one.
i32 DirectDrawManager::DeviceCallback(GUID* guid, LPSTR description, LPSTR name, void* context, HMONITOR monitor)
{
    auto* self = static_cast<DirectDrawManager*>(context);
    DDDeviceRecord* d = GrowByOne(self->m_Devices, self->m_DeviceCount);
    if (!d)
        return 1;
    // The tag has to be set before ReadMonitorInfo is called below, which refuses a record without
    // it.
    d->size = kDDDeviceRecordTag;
    self->Trace("Found device %s, driver %s, lpguid %x", description ? description : "", name ? name : "",
                Low32(guid));
    d->guid = CopyGuid(guid);
    // An empty string stands in for a missing one, so a null description or name in a record can
    // only mean that memory ran out.
    d->description = CopyText(description ? description : "");
    d->name = CopyText(name ? name : "");
    d->monitor = monitor;
    d->monitorInfo = nullptr;
    if (monitor)
        self->ReadMonitorInfo(d);
    return 1;
}

// Works in two passes: the callback first collects the drivers, then each one is opened briefly to
// read its caps, display modes and 3D devices. The manager's own DirectDraw pointers serve as
// working variables and are null at the end, so this belongs before Open.
u32 DirectDrawManager::EnumerateDevices()
{
    const HRESULT result = DirectDrawEnumerateExA(
        &DeviceCallback, this, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES);
    if (FAILED(result))
    {
        SetError(kDDErrEnumerateDevices, static_cast<u32>(result));
        return 0;
    }
    // A device that cannot be opened, or has no IDirectDraw4, stays in the list with null caps and
    // no modes. The result is still 1, so a caller should not take it as proof that every record
    // is complete.
    for (i32 i = 0; i < m_DeviceCount; ++i)
    {
        if (SUCCEEDED(DirectDrawCreate(m_Devices[i].guid, &m_DirectDraw, nullptr)) && m_DirectDraw)
        {
            void* four = nullptr;
            if (SUCCEEDED(m_DirectDraw->QueryInterface(IID_IDirectDraw4, &four)) && four)
            {
                m_DirectDraw4 = static_cast<IDirectDraw4*>(four);
                ReadDeviceCaps(&m_Devices[i]);
                // Must precede the two enumerations below: their callbacks receive only the
                // manager and find the record to fill through this index. After the loop it names
                // the last device that opened with IDirectDraw4.
                m_CurrentDevice = i;
                EnumerateDisplayModes();
                EnumerateDevices3D(&m_Devices[i]);
                m_DirectDraw4->Release();
            }
            m_DirectDraw->Release();
        }
        // Cleared on every round, so a device that fails to open cannot be mixed up with the
        // interfaces already released for the one before.
        m_DirectDraw = nullptr;
        m_DirectDraw4 = nullptr;
    }
    return 1;
}

// Can be called again to refresh a record, as an existing MONITORINFO block is reused. A record
// without a monitor answers 0 without recording an error, since that is a normal state for a
// driver.
u32 DirectDrawManager::ReadMonitorInfo(DDDeviceRecord* device)
{
    if (!device || device->size != kDDDeviceRecordTag)
    {
        SetError(kDDErrBadParameter, 1);
        return 0;
    }
    if (!device->monitor)
        return 0;
    if (!device->monitorInfo)
    {
        device->monitorInfo = static_cast<MONITORINFO*>(std::calloc(1, sizeof(MONITORINFO)));
        if (!device->monitorInfo)
            return 0;
    }
    // GetMonitorInfoA requires the size to be filled in before the call and fails without it.
    device->monitorInfo->cbSize = sizeof(MONITORINFO);
    if (!GetMonitorInfoA(device->monitor, device->monitorInfo))
    {
        SetError(kDDErrMonitorInfo, 0);
        return 0;
    }
    return 1;
}

// Reads the caps of whatever device m_DirectDraw4 currently stands for, so the caller must pass
// the record that belongs to it. Existing blocks are reused; after a failed read both pointers are
// null, so a record never keeps just one of the two.
u32 DirectDrawManager::ReadDeviceCaps(DDDeviceRecord* device)
{
    if (!device || device->size != kDDDeviceRecordTag)
    {
        SetError(kDDErrBadParameter, 1);
        return 0;
    }
    if (!m_DirectDraw4)
    {
        SetError(kDDErrNotInitialized, 0);
        return 0;
    }
    if (!device->hardwareCaps)
        device->hardwareCaps = static_cast<DDCAPS*>(std::calloc(1, sizeof(DDCAPS)));
    if (!device->emulationCaps)
        device->emulationCaps = static_cast<DDCAPS*>(std::calloc(1, sizeof(DDCAPS)));
    // Starts as a failure so that a failed allocation takes the same clean-up path as a failed
    // GetCaps, with E_OUTOFMEMORY as the recorded detail.
    HRESULT result = E_OUTOFMEMORY;
    if (device->hardwareCaps && device->emulationCaps)
    {
        // DirectDraw checks dwSize on entry, so both structures need it before GetCaps.
        device->hardwareCaps->dwSize = kDDCapsSize;
        device->emulationCaps->dwSize = kDDCapsSize;
        result = m_DirectDraw4->GetCaps(device->hardwareCaps, device->emulationCaps);
    }
    if (FAILED(result))
    {
        std::free(device->hardwareCaps);
        std::free(device->emulationCaps);
        device->hardwareCaps = nullptr;
        device->emulationCaps = nullptr;
        SetError(kDDErrDeviceCaps, static_cast<u32>(result));
        return 0;
    }
    return 1;
}

// Appends to the current device's list, found through m_CurrentDevice. Returning 0 ends the
// enumeration, which happens when there is no record to fill; 1 goes on to the next 3D device.
HRESULT DirectDrawManager::Device3DCallback(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware,
                                            D3DDEVICEDESC* emulation, void* context)
{
    auto* self = static_cast<DirectDrawManager*>(context);
    DDDeviceRecord* device = self->GetDevice(self->m_CurrentDevice);
    if (!device)
        return 0;
    DD3DDeviceRecord* d = GrowByOne(device->devices3D, device->device3DCount);
    if (!d)
        return 1;
    d->size = kDD3DDeviceRecordTag;
    d->guid = CopyGuid(guid);
    d->description = CopyText(description ? description : "");
    d->name = CopyText(name ? name : "");
    // A missing description leaves that part of the record zeroed, as GrowByOne made it.
    if (hardware)
        d->hardware = *hardware;
    if (emulation)
        d->emulation = *emulation;
    self->Trace("Found 3D device %s, driver %s, lpguid %x", description ? description : "", name ? name : "",
                Low32(guid));
    return 1;
}

u32 DirectDrawManager::EnumerateDevices3D(DDDeviceRecord* device)
{
    // The callback fills the current device's list: a caller names that one
    // or none. Without a current device nothing can receive the records.
    DDDeviceRecord* current = GetDevice(m_CurrentDevice);
    if (!current || !m_DirectDraw4)
    {
        SetError(kDDErrBadParameter, 0);
        return 0;
    }
    if (device && device->size != kDDDeviceRecordTag)
    {
        SetError(kDDErrBadParameter, 1);
        return 0;
    }
    void* object = nullptr;
    HRESULT result = m_DirectDraw4->QueryInterface(IID_IDirect3D3, &object);
    if (SUCCEEDED(result) && object)
    {
        auto* direct3D = static_cast<IDirect3D3*>(object);
        // Emptied before the enumeration because the callback only appends; a repeated call would
        // otherwise list each 3D device twice.
        Free3DList(device ? *device : *current);
        result = direct3D->EnumDevices(&Device3DCallback, this);
        direct3D->Release();
    }
    if (FAILED(result))
    {
        SetError(kDDErrEnumerate3D, static_cast<u32>(result));
        return 0;
    }
    return 1;
}

// Adds one display mode to the current device's list. Like the 3D callback it stops with 0 when it
// has no record to fill, and skips a mode for which there is no memory.
HRESULT DirectDrawManager::ModeCallback(DDSURFACEDESC2* mode, void* context)
{
    auto* self = static_cast<DirectDrawManager*>(context);
    DDDeviceRecord* device = self->GetDevice(self->m_CurrentDevice);
    if (!device || !mode)
        return 0;
    DDModeRecord* m = GrowByOne(device->modes, device->modeCount);
    if (!m)
        return 1;
    *m = DDModeRecord{kDDModeRecordTag, mode->dwWidth, mode->dwHeight, mode->ddpfPixelFormat.dwRGBBitCount,
                      mode->dwRefreshRate};
    return 1;
}

// Replaces the current device's mode list, so pointers from GetDeviceMode are invalid afterwards.
// It needs a live m_DirectDraw4, which exists while a device is open or during EnumerateDevices.
u32 DirectDrawManager::EnumerateDisplayModes()
{
    DDDeviceRecord* device = GetDevice(m_CurrentDevice);
    if (!device || !m_DirectDraw4)
    {
        SetError(kDDErrBadParameter, 0);
        return 0;
    }
    std::free(device->modes);
    device->modes = nullptr;
    device->modeCount = 0;
    // DDEDM_REFRESHRATES reports each refresh rate as a mode of its own, so the same width, height
    // and depth can appear several times in the list.
    return Succeeded(m_DirectDraw4->EnumDisplayModes(DDEDM_REFRESHRATES | DDEDM_STANDARDVGAMODES, nullptr,
                                                     this, &ModeCallback),
                     kDDErrEnumerate);
}

// The pointer leads into the array itself, not to a copy, and stays good until the array grows or
// is freed.
DDDeviceRecord* DirectDrawManager::GetDevice(i32 index)
{
    return index >= 0 && index < m_DeviceCount ? &m_Devices[index] : nullptr;
}

// Compares addresses, not contents: a caller's own copy of a record is not found and gives -1,
// which Open reports as an invalid device id.
i32 DirectDrawManager::FindDeviceIndex(const DDDeviceRecord* device) const
{
    for (i32 i = 0; i < m_DeviceCount; ++i)
        if (&m_Devices[i] == device)
            return i;
    return -1;
}

// A null device means the current one. A count of 0 covers an empty list as well as a bad or
// missing record, and no error is recorded.
i32 DirectDrawManager::GetDeviceModeCount(DDDeviceRecord* device)
{
    if (!device)
        device = GetDevice(m_CurrentDevice);
    if (!device || device->size != kDDDeviceRecordTag)
        return 0;
    return device->modeCount;
}

// Takes null for the current device, as GetDeviceModeCount does. Valid indices run from 0 to the
// count minus 1; anything else gives null without a recorded error.
DDModeRecord* DirectDrawManager::GetDeviceMode(DDDeviceRecord* device, i32 index)
{
    if (!device)
        device = GetDevice(m_CurrentDevice);
    if (!device || device->size != kDDDeviceRecordTag || index < 0 || index >= device->modeCount)
        return nullptr;
    return &device->modes[index];
}

// On success the caller owns both the text and the numbers and releases them with free. When the
// file's version cannot be read, neither output is written; when only the parsing fails, the text
// has already been handed over and still has to be freed.
u32 DirectDrawManager::ReadDirectDrawVersion(char** text, u32** numbers)
{
    if (MissingArgument(text, 1) || MissingArgument(numbers, 2))
        return 0;
    char* copy = nullptr;
    switch (ReadFileVersionText("ddraw.dll", &copy))
    {
    case EFileVersionText::Read:
        break;
    case EFileVersionText::NoResource:
        SetError(kDDErrNoDirectDraw, 0);
        return 0;
    case EFileVersionText::Unreadable:
        SetError(kDDErrWindow, 0);
        return 0;
    case EFileVersionText::NoMemory:
        SetError(kDDErrMemory, 0);
        return 0;
    }
    *text = copy;
    return ParseVersion(copy, numbers);
}

// Splits a dotted version into four numbers: "4.06.03.0518" gives 4, 6, 3 and 518. Missing fields
// stay 0, and fields after the fourth are counted but not stored. Once allocated, the array
// belongs to the caller even when the result is 0 for too few fields.
u32 DirectDrawManager::ParseVersion(const char* text, u32** numbers)
{
    if (MissingArgument(text, 1) || MissingArgument(numbers, 2))
        return 0;
    *numbers = static_cast<u32*>(std::calloc(4, sizeof(u32)));
    if (!*numbers)
    {
        SetError(kDDErrMemory, 0);
        return 0;
    }
    u32 fields = 0;
    const char* p = text;
    while (true)
    {
        const char* dot = std::strchr(p, '.');
        const std::size_t n = dot ? static_cast<std::size_t>(dot - p) : std::strlen(p);
        // An empty field counts only when a dot follows it. "4..7" has three fields, 4, 0 and 7,
        // while "4." has just one and is rejected below.
        if (n > 0 || dot)
        {
            if (fields < 4)
            {
                // Decimal digits as atoi reads them, without its overflow:
                // the value saturates.
                u64 value = 0;
                // Reading stops at the first character that is not a digit, so "518b" gives 518
                // and "x" gives 0. Capping after every digit also keeps the next multiplication by
                // 10 well inside 64 bits.
                for (std::size_t i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
                    value = std::min<u64>(value * 10 + static_cast<u64>(p[i] - '0'), 0x7FFFFFFF);
                (*numbers)[fields] = static_cast<u32>(value);
            }
            ++fields;
        }
        if (!dot)
            break;
        p = dot + 1;
    }
    if (fields < 2)
    {
        SetError(kDDErrBadVersionDetail, fields);
        return 0;
    }
    return 1;
}

// Works only while m_DirectDraw4 exists. Both outputs are written together after success, so a
// failure leaves the caller's values as they were.
u32 DirectDrawManager::GetAvailableVideoMemory(u32 caps, u32* total, u32* free)
{
    if (MissingArgument(total, 2) || MissingArgument(free, 3) || MissingArgument(m_DirectDraw4, 0))
        return 0;
    DDSCAPS2 c{};
    c.dwCaps = caps;
    DWORD t = 0, f = 0;
    const HRESULT result = m_DirectDraw4->GetAvailableVidMem(&c, &t, &f);
    if (FAILED(result))
    {
        SetError(kDDErrVideoMemory, static_cast<u32>(result));
        return 0;
    }
    *total = t;
    *free = f;
    return 1;
}

// Checks its arguments before it changes anything, so the early returns need no undoing; from the
// subclassing on, every failure goes through `fail`. The order is create the object, get
// IDirectDraw4, find the device, then set the cooperative level and the display mode.
u32 DirectDrawManager::Open(HWND window, DDDeviceRecord* device, i32 mode, u32 flags)
{
    if (m_Open)
    {
        SetError(kDDErrOpenTwice, 0);
        return 0;
    }
    if (MissingArgument(window, 1))
        return 0;
    if (!device || device->size != kDDDeviceRecordTag)
    {
        SetError(kDDErrBadParameter, 2);
        return 0;
    }
    if (mode != kDDModeExclusive && mode != kDDModeWindow)
    {
        SetError(kDDErrBadParameter, 3);
        return 0;
    }
    if (m_SubclassWindow)
        SubclassWindow(window);
    Trace("Selected device = %s", device->description ? device->description : "");

    // Undoes whatever part of Open has been done, so each step tests for null. The recorded error
    // is that of the step that failed, as SetError runs before it.
    auto fail = [&] {
        if (m_DirectDraw4)
            m_DirectDraw4->Release();
        if (m_DirectDraw)
            m_DirectDraw->Release();
        m_DirectDraw4 = nullptr;
        m_DirectDraw = nullptr;
        // A failed exclusive Open leaves neither full-screen styles nor the
        // mode behind.
        RestoreWindowStyles();
        m_Exclusive = 0;
        UnsubclassWindow(m_SubclassedWindow);
        m_Window = nullptr;
        m_Open = 0;
        return 0u;
    };

    HRESULT result = DirectDrawCreate(device->guid, &m_DirectDraw, nullptr);
    if (FAILED(result) || !m_DirectDraw)
    {
        // Makes sure that `fail` does not call Release on a pointer from a failed creation.
        m_DirectDraw = nullptr;
        SetError(kDDErrCreateDirectDraw, static_cast<u32>(result));
        return fail();
    }
    void* four = nullptr;
    result = m_DirectDraw->QueryInterface(IID_IDirectDraw4, &four);
    if (FAILED(result) || !four)
    {
        SetError(kDDErrInterface, static_cast<u32>(result));
        return fail();
    }
    m_DirectDraw4 = static_cast<IDirectDraw4*>(four);
    const i32 index = FindDeviceIndex(device);
    if (index < 0)
    {
        SetError(kDDErrDeviceId, 0);
        return fail();
    }
    m_CurrentDevice = index;

    // The flags, the open mark and the window are stored before the two display calls, which are
    // members of this manager and run on its state.
    m_OpenFlags = flags;
    m_Open = 1;
    m_Window = window;
    if (!SetCooperativeLevel(window, mode))
        return fail();
    // The first mode is always 640 x 480 in 16 bits at the default rate.
    if (!SetDisplayMode(640, 480, 16, 0))
        return fail();
    // The window may have been opened behind another one, so the active state is taken from the
    // system and not assumed.
    m_ApplicationActive = GetForegroundWindow() == window ? 1 : 0;
    m_FrameRate = 0;
    m_FrameCounter = 0;
    m_RatePeriodStart = timeGetTime();
    return 1;
}

// Undoes Open from the display back to the DirectDraw object: cooperative level, font, surface
// records, display surfaces, then the interfaces that created them. The device list survives, so
// the same device record can be passed to Open again.
u32 DirectDrawManager::Close()
{
    SetCooperativeLevel(m_Window, kDDModeWindow);
    if (m_Font)
        DeleteObject(m_Font);
    m_Font = nullptr;
    m_FontDescription = DDFontDescription{};
    // Slots can be null, so each is tested. The records have to go before Reset, which frees only
    // the array of pointers and would leave the records themselves unreachable.
    for (i32 i = 0; i < m_SurfaceRecordCount; ++i)
        if (m_SurfaceRecords[i])
            DeleteSurfaceRecord(m_SurfaceRecords[i]);
    ReleaseDisplaySurfaces();
    if (m_DirectDraw4)
        m_DirectDraw4->Release();
    if (m_DirectDraw)
        m_DirectDraw->Release();
    m_DirectDraw4 = nullptr;
    m_DirectDraw = nullptr;
    // On the windows changed, not the window field: a WM_CLOSE may have
    // cleared it (the window living on), or the subclassing have been turned
    // off since Open.
    RestoreWindowStyles();
    UnsubclassWindow(m_SubclassedWindow);
    m_Open = 0;
    m_Window = nullptr;
    // The display mode goes with the surfaces: kept, it would make the next
    // Open's first mode look redundant and leave it without any surface.
    m_DisplayWidth = m_DisplayHeight = m_DisplayBitDepth = m_DisplayRefreshRate = 0;
    // Also drops the caller's settings: the restore policy and surfaces-created callback, tracing,
    // vertical blank waiting and the subclassing choice return to their defaults, and the last
    // error is cleared. Set them again before the next Open if they are needed.
    Reset();
    return 1;
}
