#pragma once
// Direct3D of the display: the Direct3D object of the DirectDraw object, the
// devices of the driver, the device chosen for the display (the current
// device; none means no Direct3D), and the viewport. No instance: the state
// is process-wide. The z-buffer, device and viewport are created by
// CDirectDrawWindow::Open (CreateZBuffer, CreateD3DDevice, CreateViewport).
#include "graphics/Rect.h"
#include "platform/DirectX.h"

extern IDirect3D3* Direct3DObject;
extern IDirect3DDevice3* Direct3DDevice;
extern IDirect3DViewport3* Direct3DViewport;
// The last viewport set or read.
extern D3DVIEWPORT2 ViewportData;

class CDirect3D
{
public:
    // Obtains Direct3D from the DirectDraw object and lists its devices; the
    // enumeration stops at the null device (and at a device reported without
    // its GUID or descriptions). Failures raise Halcyte::CDirectDrawException
    // with "CDirect3D::Initialize".
    static void Initialize();
    // Makes the device current and lists its z-buffer formats.
    static void SetCurrentDevice(const Direct3DDeviceInfo* device);
    static const Direct3DDeviceInfo* GetCurrentDevice();
    // Releases Direct3D and forgets the current device.
    static void Release();
    // Releases the device.
    static void ReleaseDevice();
};

class CDirect3DViewport
{
public:
    // Sets the viewport to the rectangle (inclusive edges).
    static void Viewport(const CRect& rectangle);
    // Reads the viewport into the rectangle.
    static void Viewport(CRect* rectangle);
    static void Release();
};
