/*
 * Lists the machine's drivers on first demand and turns a chosen one into the process-wide
 * DirectDrawObject. The enumeration callbacks append to DriverList and DisplayModeList, so each
 * list is cleared before it is filled. Driver shuts the old DirectX state down first, then creates
 * the new object, reads its modes and starts Direct3D last, because Direct3D is obtained from that
 * object.
 */
#include "platform/DirectDraw.h"

#include "host/Module.h"
#include "host/System.h"
#include "platform/Direct3D.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectXErrors.h"

IDirectDraw4* DirectDrawObject = nullptr;

namespace
{
// Points at the record passed to Driver, not at a copy, so that record must stay alive while it is
// current.
const DirectDrawDriverInfo* s_CurrentDriver = nullptr;
// Kept apart from the list being empty: a machine where no driver could be listed is not
// enumerated again at each DriverBegin.
bool s_Enumerated = false;

using DirectDrawEnumerateExFunction = HRESULT (*)(LPDDENUMCALLBACKEXA, void*, DWORD);

BOOL DriverCallback(GUID* guid, LPSTR description, LPSTR name, void*, HMONITOR)
{
    IDirectDraw* first = nullptr;
    if (FAILED(DirectDrawCreate(guid, &first, nullptr)) || !first)
        return DDENUMRET_OK; // a driver that cannot be created is left out
    void* fourth = nullptr;
    if (SUCCEEDED(first->QueryInterface(IID_IDirectDraw4, &fourth)) && fourth)
    {
        auto* directDraw = static_cast<IDirectDraw4*>(fourth);
        DirectDrawDriverInfo info;
        // DirectDraw reports the primary display driver with a null GUID; info.guid then stays
        // unset, and Driver passes null on to DirectDrawCreate.
        if (guid)
            info.guid = *guid;
        info.description = description ? description : "";
        info.name = name ? name : "";
        // GetCaps checks dwSize to tell which layout it is given, so both sizes are set before the
        // call.
        info.hardwareCaps.dwSize = kDDCapsSize;
        info.emulationCaps.dwSize = kDDCapsSize;
        directDraw->GetCaps(&info.hardwareCaps, &info.emulationCaps);
        DriverList().push_back(info);
        directDraw->Release();
    }
    first->Release();
    return DDENUMRET_OK;
}

// DirectDrawEnumerateA passes no monitor handle, so this adapter supplies a null one.
BOOL DriverCallbackWithoutMonitor(GUID* guid, LPSTR description, LPSTR name, void* context)
{
    return DriverCallback(guid, description, name, context, nullptr);
}

HRESULT ModeCallback(DDSURFACEDESC2* mode, void*)
{
    if (mode)
        DisplayModeList().push_back(DisplayModeInfo{mode->dwWidth, mode->dwHeight, FromDDPixelFormat(mode->ddpfPixelFormat)});
    return DDENUMRET_OK;
}
} // namespace

CDirectDraw::Iterator CDirectDraw::DriverBegin()
{
    if (!s_Enumerated)
    {
        DriverList().clear();
        s_Enumerated = true;
        HMODULE module = GetModuleHandleA("DDRAW.DLL");
        auto enumerate = module ? reinterpret_cast<DirectDrawEnumerateExFunction>(
                                      GetProcAddress(module, "DirectDrawEnumerateExA"))
                                : nullptr;
        if (enumerate)
            enumerate(&DriverCallback, nullptr,
                      DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES);
        else
            DirectDrawEnumerateA(&DriverCallbackWithoutMonitor, nullptr);
    }
    return DriverList().begin();
}

CDirectDraw::Iterator CDirectDraw::DriverEnd()
{
    return DriverList().end();
}

void CDirectDraw::Driver(const DirectDrawDriverInfo& driver)
{
    InitDirectXLists();
    ShutdownDirectX();
    ReleaseDirectXLists();

    s_CurrentDriver = &driver;
    IDirectDraw* first = nullptr;
    // A local copy, since DirectDrawCreate takes a pointer to a non-const GUID.
    GUID guid{};
    if (driver.guid)
        guid = *driver.guid;
    HRESULT result = DirectDrawCreate(driver.guid ? &guid : nullptr, &first, nullptr);
    if (FAILED(result) || !first)
        ReportDirectDrawError("CDirectDraw::Driver", FAILED(result) ? result : DDERR_GENERIC);
    void* fourth = nullptr;
    result = first->QueryInterface(IID_IDirectDraw4, &fourth);
    // The IDirectDraw4 interface holds its own reference, so the first one is released before the
    // check and does not leak on failure.
    first->Release();
    if (FAILED(result) || !fourth)
        ReportDirectDrawError("CDirectDraw::Driver", FAILED(result) ? result : DDERR_GENERIC);
    DirectDrawObject = static_cast<IDirectDraw4*>(fourth);

    DisplayModeList().clear();
    DirectDrawObject->EnumDisplayModes(DDEDM_REFRESHRATES | DDEDM_STANDARDVGAMODES, nullptr, nullptr, &ModeCallback);
    CDirect3D::Initialize();
}

const DirectDrawDriverInfo* CDirectDraw::GetCurrentDriver()
{
    return s_CurrentDriver;
}

void CDirectDraw::Release()
{
    if (DirectDrawObject)
        DirectDrawObject->Release();
    DirectDrawObject = nullptr;
}

void CDirectDraw::ResetDrivers()
{
    // The current driver may be a record of this list, so its pointer is dropped together with the
    // records.
    s_Enumerated = false;
    s_CurrentDriver = nullptr;
    DriverList().clear();
}
