/*
 * Holds the five registries behind pointers that start null and builds each list on first use, so
 * an accessor works whatever order the static objects of different files are constructed in. A
 * count tells the first initialisation, which makes the lists, from the last release. That release
 * runs the shutdown while the lists still exist, then frees them.
 */
#include "platform/DirectX.h"

#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawWindow.h"

namespace
{
int s_ListCount = 0;
std::list<DirectDrawDriverInfo>* s_Drivers = nullptr;
std::list<DisplayModeInfo>* s_Modes = nullptr;
std::list<Direct3DDeviceInfo>* s_Devices = nullptr;
std::list<CPixelFormat>* s_TextureFormats = nullptr;
std::list<CPixelFormat>* s_ZBufferFormats = nullptr;

template <typename T> std::list<T>& Ensure(std::list<T>*& list)
{
    // A use outside the counted lifetime (a static destructor running after
    // the last release) still finds a list.
    if (!list)
        list = new std::list<T>;
    return *list;
}

template <typename T> void Free(std::list<T>*& list)
{
    delete list;
    // Null again, so a later Ensure builds a new list instead of handing out the freed one.
    list = nullptr;
}
} // namespace

std::list<DirectDrawDriverInfo>& DriverList()
{
    return Ensure(s_Drivers);
}

std::list<DisplayModeInfo>& DisplayModeList()
{
    return Ensure(s_Modes);
}

std::list<Direct3DDeviceInfo>& DeviceList()
{
    return Ensure(s_Devices);
}

std::list<CPixelFormat>& TextureFormatList()
{
    return Ensure(s_TextureFormats);
}

std::list<CPixelFormat>& ZBufferFormatList()
{
    return Ensure(s_ZBufferFormats);
}

void InitDirectXLists()
{
    if (s_ListCount++ == 0)
    {
        Ensure(s_Drivers);
        Ensure(s_Modes);
        Ensure(s_Devices);
        Ensure(s_TextureFormats);
        Ensure(s_ZBufferFormats);
    }
}

void ReleaseDirectXLists()
{
    // A count of 2 drops to 1 and returns, then to 0 and goes on; a surplus release stops at the
    // first test.
    if (s_ListCount <= 0 || --s_ListCount > 0)
        return;
    ShutdownDirectX();
    Free(s_Drivers);
    Free(s_Modes);
    Free(s_Devices);
    Free(s_TextureFormats);
    Free(s_ZBufferFormats);
}

void ShutdownDirectX()
{
    CDirect3DViewport::Release();
    CDirect3D::ReleaseDevice();
    if (CDirectDrawWindow::GetInstance())
        CDirectDrawWindow::ReleaseSurfaces();
    CDirect3D::Release();
    CDirectDraw::Release();
}
