/*
 * Writes what a named driver offers to the trace: its 16-bit display modes at one screen size, or
 * the z-buffer formats of one of its devices. Both reports follow the same path: version check,
 * search by name, driver made current, then a walk through the shared registries. The order
 * matters, because those registries describe the current driver and not the one asked for.
 */
#include "platform/DisplayReport.h"

#include "host/Window.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectXVersion.h"
#include "platform/Trace.h"

#include <cstdio>

namespace
{
DisplayReportScreenSource s_ScreenSource = nullptr;

// The pointer leads to the registry's own record, not to a copy, so it holds only while that
// record stays in the list.
DirectDrawDriverInfo* FindDriver(const std::string& name)
{
    for (auto it = CDirectDraw::DriverBegin(); it != CDirectDraw::DriverEnd(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}
} // namespace

void SetDisplayReportScreen(DisplayReportScreenSource source)
{
    s_ScreenSource = source;
}

bool ReportDisplayMode(const std::string& driverName)
{
    u32 width = 0, height = 0;
    if (s_ScreenSource)
        s_ScreenSource(width, height);
    else
    {
        width = static_cast<u32>(GetSystemMetrics(SM_CXSCREEN));
        height = static_cast<u32>(GetSystemMetrics(SM_CYSCREEN));
    }
    return ReportDisplayMode(driverName, width, height);
}

bool ReportDisplayMode(const std::string& driverName, u32 screenWidth, u32 screenHeight)
{
    // Must come before the test: until a detection has run, DirectXVersion is 0 and the report
    // would be refused.
    InitDirectXVersion();
    if (DirectXVersion < 0x700)
        return false;
    char resolution[256];
    std::snprintf(resolution, sizeof resolution, "Resolution : %d %d", static_cast<int>(screenWidth),
                  static_cast<int>(screenHeight));
    DirectDrawDriverInfo* driver = FindDriver(driverName);
    if (!driver)
        return false;
    CDirectDraw::Driver(*driver);
    for (const DisplayModeInfo& mode : DisplayModeList())
    {
        // There is one record per refresh rate, so a size and format offered at 60 and 75 Hz is
        // traced twice.
        if (mode.width != screenWidth || mode.height != screenHeight)
            continue;
        const char* text = nullptr;
        switch (mode.format.GetId())
        {
        case kPixelFormatR5G5B5:
            text = "Pixel format rgb555";
            break;
        case kPixelFormatB5G5R5:
            text = "Pixel format bgr555";
            break;
        case kPixelFormatR5G6B5:
            text = "Pixel format rgb565";
            break;
        case kPixelFormatB5G6R5:
            text = "Pixel format bgr565";
            break;
        default:
            break;
        }
        // Leaves before the resolution is traced, so a mode in another format writes neither line.
        if (!text)
            continue;
        DebugTrace("%s", resolution);
        DebugTrace("%s", text);
    }
    // True means that the driver was found, even when no mode matched and nothing was traced.
    return true;
}

bool ReportZBufferFormats(const std::string& driverName, const std::string& deviceName)
{
    InitDirectXVersion();
    if (DirectXVersion < 0x700)
        return false;
    DirectDrawDriverInfo* driver = FindDriver(driverName);
    if (!driver)
        return false;
    CDirectDraw::Driver(*driver);
    const Direct3DDeviceInfo* device = nullptr;
    for (const Direct3DDeviceInfo& d : DeviceList())
        if (d.name == deviceName)
        {
            device = &d;
            break;
        }
    // The driver chosen above stays current although the answer is false.
    if (!device)
        return false;
    DebugTrace("%s", device->description.c_str());
    DebugTrace("%s", device->name.c_str());
    // Done before the walk below, since the records of the z-buffer list do not say which device
    // they belong to.
    CDirect3D::SetCurrentDevice(device);
    DebugTrace("Formats disponibles pour le ZBuffer : ");
    for (const CPixelFormat& format : ZBufferFormatList())
    {
        DebugOut << format.DescribePixelFormat() << '\n';
        DebugOut.flush();
    }
    return true;
}
