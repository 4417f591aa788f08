/*
 * Holds the process-wide Direct3D object, device and viewport, and builds them on top of
 * DirectDraw. Initialize lists the devices, SetCurrentDevice selects one and lists its depth
 * formats, and the window's steps then create the depth buffer, the device and the viewport, in
 * that order. Failures go through ReportDirectDrawError; the code after a check uses its pointers
 * at once, so it relies on that call not returning.
 */
#include "platform/Direct3D.h"

#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectXErrors.h"

IDirect3D3* Direct3DObject = nullptr;
IDirect3DDevice3* Direct3DDevice = nullptr;
IDirect3DViewport3* Direct3DViewport = nullptr;
D3DVIEWPORT2 ViewportData{};

namespace
{
// Borrowed, not owned: the entry must stay alive while it is selected. An entry of DeviceList()
// does not survive Initialize, which empties that list.
const Direct3DDeviceInfo* s_CurrentDevice = nullptr;

HRESULT DeviceCallback(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* software,
                       void*)
{
    // Cancel ends the whole enumeration, so devices reported after the null device are not listed.
    if (!guid || !hardware || !software || *guid == IID_IDirect3DNullDevice)
        return D3DENUMRET_CANCEL;
    Direct3DDeviceInfo info;
    // Everything is copied, since the pointers are only lent for the duration of the callback.
    info.guid = *guid;
    info.description = description ? description : "";
    info.name = name ? name : "";
    info.hardwareDescription = *hardware;
    info.softwareDescription = *software;
    DeviceList().push_back(info);
    return D3DENUMRET_OK;
}

HRESULT FormatCallback(DDPIXELFORMAT* format, void* list)
{
    // Serves both depth and texture formats; the context pointer must therefore be a
    // std::list<CPixelFormat>. A null format is skipped and the enumeration goes on.
    if (format)
        static_cast<std::list<CPixelFormat>*>(list)->push_back(FromDDPixelFormat(*format));
    return D3DENUMRET_OK;
}

D3DVIEWPORT2 MakeViewport(u32 x, u32 y, u32 width, u32 height)
{
    D3DVIEWPORT2 v{};
    v.dwSize = kD3DViewport2Size;
    v.dwX = x;
    v.dwY = y;
    v.dwWidth = width;
    v.dwHeight = height;
    // The clip volume runs from -1 to 1 in x, from 1 at the top down to -1 in y, and from 0 to 1
    // in depth, so projected points must arrive in those ranges.
    v.dvClipX = -1.0f;
    v.dvClipY = 1.0f;
    v.dvClipWidth = 2.0f;
    v.dvClipHeight = 2.0f;
    v.dvMinZ = 0.0f;
    v.dvMaxZ = 1.0f;
    return v;
}

void Check(HRESULT result, const char* context)
{
    // Only failure codes are reported; success codes other than zero pass.
    if (FAILED(result))
        ReportDirectDrawError(context, result);
}
} // namespace

void CDirect3D::Initialize()
{
    if (!DirectDrawObject)
        ReportDirectDrawError("CDirect3D::Initialize", DDERR_NOTINITIALIZED);
    // QueryInterface adds a reference, which Release gives back.
    void* object = nullptr;
    Check(DirectDrawObject->QueryInterface(IID_IDirect3D3, &object), "CDirect3D::Initialize");
    Direct3DObject = static_cast<IDirect3D3*>(object);
    DeviceList().clear();
    Check(Direct3DObject->EnumDevices(&DeviceCallback, nullptr), "CDirect3D::Initialize");
}

void CDirect3D::SetCurrentDevice(const Direct3DDeviceInfo* device)
{
    s_CurrentDevice = device;
    // Depth formats belong to one device, so the old list is dropped first. A null device just
    // leaves it empty.
    ZBufferFormatList().clear();
    if (device && Direct3DObject)
        Direct3DObject->EnumZBufferFormats(device->guid, &FormatCallback, &ZBufferFormatList());
}

const Direct3DDeviceInfo* CDirect3D::GetCurrentDevice()
{
    return s_CurrentDevice;
}

void CDirect3D::Release()
{
    if (Direct3DObject)
        Direct3DObject->Release();
    Direct3DObject = nullptr;
    s_CurrentDevice = nullptr;
}

void CDirect3D::ReleaseDevice()
{
    if (Direct3DDevice)
        Direct3DDevice->Release();
    Direct3DDevice = nullptr;
}

void CDirect3DViewport::Viewport(const CRect& rectangle)
{
    // The rectangle includes its right and bottom pixels, hence the + 1: left 0 and right 639 give
    // a width of 640.
    ViewportData = MakeViewport(static_cast<u32>(rectangle.left), static_cast<u32>(rectangle.top),
                                static_cast<u32>(rectangle.right - rectangle.left + 1),
                                static_cast<u32>(rectangle.bottom - rectangle.top + 1));
    if (!Direct3DViewport)
        ReportDirectDrawError("CDirect3DViewport::Viewport", D3DERR_NOCURRENTVIEWPORT);
    Check(Direct3DViewport->SetViewport2(&ViewportData), "CDirect3DViewport::Viewport");
}

void CDirect3DViewport::Viewport(CRect* rectangle)
{
    if (!Direct3DViewport)
        ReportDirectDrawError("CDirect3DViewport::Viewport", D3DERR_NOCURRENTVIEWPORT);
    // The size must be filled in before the call, as Direct3D uses it to recognize the structure.
    ViewportData.dwSize = kD3DViewport2Size;
    Check(Direct3DViewport->GetViewport2(&ViewportData), "CDirect3DViewport::Viewport");
    if (rectangle)
    {
        rectangle->left = static_cast<i32>(ViewportData.dwX);
        rectangle->top = static_cast<i32>(ViewportData.dwY);
        // Undoes the + 1 of the setter: 0 + 640 - 1 = 639.
        rectangle->right = static_cast<i32>(ViewportData.dwX + ViewportData.dwWidth) - 1;
        rectangle->bottom = static_cast<i32>(ViewportData.dwY + ViewportData.dwHeight) - 1;
    }
}

void CDirect3DViewport::Release()
{
    if (Direct3DViewport)
        Direct3DViewport->Release();
    Direct3DViewport = nullptr;
}

// The Direct3D steps of opening the display window.

void CDirectDrawWindow::CreateZBuffer(u32 width, u32 height, const CPixelFormat* zBufferFormat)
{
    const Direct3DDeviceInfo* device = CDirect3D::GetCurrentDevice();
    if (!device || !zBufferFormat || !zBufferFormat->Has(kPixelFormatDepth | kPixelFormatStencil))
        return;
    // Such a device removes hidden surfaces without a depth buffer, so none is made.
    if (device->Description().dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR)
        return;
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.dwWidth = width;
    d.dwHeight = height;
    d.ddpfPixelFormat = ToDDPixelFormat(*zBufferFormat);
    // The depth buffer has to lie where the device can reach it: video memory for hardware, system
    // memory for a software device.
    d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | (device->IsHardware() ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    Check(DirectDrawObject->CreateSurface(&d, &ZBuffer, nullptr), "CDirectDrawWindow::CreateZBuffer");
    // Attached before CreateD3DDevice runs, because a device picks up the depth buffer of its
    // render target when it is created.
    Check(BackBuffer->AddAttachedSurface(ZBuffer), "CDirectDrawWindow::CreateZBuffer");
    ZBufferSurface.Initialize(ZBuffer);
}

void CDirectDrawWindow::CreateD3DDevice()
{
    const Direct3DDeviceInfo* device = CDirect3D::GetCurrentDevice();
    if (!device || !Direct3DObject)
        ReportDirectDrawError("CDirectDrawWindow::CreateD3DDevice", D3DERR_INVALID_DEVICE);
    Check(Direct3DObject->CreateDevice(device->guid, BackBuffer, &Direct3DDevice, nullptr),
          "CDirectDrawWindow::CreateD3DDevice");
    // Texture formats can only be asked of a live device. Clearing first keeps a reopened window
    // from listing them twice.
    TextureFormatList().clear();
    Check(Direct3DDevice->EnumTextureFormats(&FormatCallback, &TextureFormatList()),
          "CDirectDrawWindow::CreateD3DDevice");
}

void CDirectDrawWindow::CreateViewport(u32 width, u32 height)
{
    ViewportData = MakeViewport(0, 0, width, height);
    Check(Direct3DObject->CreateViewport(&Direct3DViewport, nullptr), "CDirectDrawWindow::CreateViewport");
    // The viewport must belong to the device before it can be made current or given its data, so
    // these three calls keep this order.
    Check(Direct3DDevice->AddViewport(Direct3DViewport), "CDirectDrawWindow::CreateViewport");
    Check(Direct3DDevice->SetCurrentViewport(Direct3DViewport), "CDirectDrawWindow::CreateViewport");
    Check(Direct3DViewport->SetViewport2(&ViewportData), "CDirectDrawWindow::CreateViewport");
}
