#pragma once
// The display capability reports: they choose the DirectDraw driver and the
// Direct3D device by name (exactly, letter case included) and write what they
// find to the trace. Both do nothing and answer false before DirectX 7
// (DirectXVersion below 0x700).
#include "host/Types.h"

#include <string>

// The screen size whose modes ReportDisplayMode lists: the engine's screen,
// which the engine core hands over (SetDisplayReportScreen) before the
// display is created. Until then, the desktop's size.
using DisplayReportScreenSource = void (*)(u32& width, u32& height);
void SetDisplayReportScreen(DisplayReportScreenSource source);

// Makes the first driver of that name current and traces its display modes
// of the screen's size in the 16-bit formats. False without DirectX 7 or
// without such a driver.
bool ReportDisplayMode(const std::string& driverName);
bool ReportDisplayMode(const std::string& driverName, u32 screenWidth, u32 screenHeight);
// Makes the driver and the first device of those names current and writes
// the device's z-buffer formats to the debug stream. False without DirectX
// 7, without such a driver or without such a device.
bool ReportZBufferFormats(const std::string& driverName, const std::string& deviceName);
