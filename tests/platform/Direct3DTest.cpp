/*
 * Drives the driver, mode, device and viewport handling on a recording DirectX host: a test edits
 * the fake machine, lets the code list or choose from it, then reads the globals it filled and the
 * calls that reached the host. The machine has to be edited first, because the lists are filled
 * when drivers are listed or chosen. Choose(false) takes a driver but leaves the current device
 * null, while Choose() also gives the device that a Direct3D window needs.
 */
#include "DisplayFixture.h"

#include "host/Module.h"
#include "platform/DirectXErrors.h"

namespace
{
// A device with the null device's GUID; placed in the machine's list, it marks where the listing
// stops.
CHostDevice NullDevice()
{
    CHostDevice d;
    d.guid = IID_IDirect3DNullDevice;
    d.name = "Null device";
    return d;
}
} // namespace

TEST_F(DisplayFixture, ShutdownWithNothingOpenDoesNothing)
{
    // Called twice to show that shutting down can be repeated and makes no host call when nothing
    // exists.
    EXPECT_NO_THROW(ShutdownDirectX());
    EXPECT_NO_THROW(ShutdownDirectX());
    EXPECT_TRUE(display.calls.empty());
}

TEST_F(DisplayFixture, ThePrimaryDriverHasNoGuidAndIsListedOnce)
{
    CHostDriver broken;
    broken.hasGuid = true;
    broken.guid = GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    broken.name = "broken";
    broken.creatable = false;
    CHostDriver second = display.machine.drivers[0];
    second.hasGuid = true;
    second.guid = GUID{9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
    second.name = "second";
    second.hardware.dwCaps2 = 0;
    display.machine.drivers.push_back(broken);
    display.machine.drivers.push_back(second);

    auto first = CDirectDraw::DriverBegin();
    ASSERT_EQ(DriverList().size(), 2u); // the driver that cannot be created is left out
    EXPECT_FALSE(first->guid.has_value());
    EXPECT_EQ(first->name, "display");
    EXPECT_EQ(first->hardwareCaps.dwSize, kDDCapsSize);
    EXPECT_TRUE(first->hardwareCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    EXPECT_EQ(std::next(first)->name, "second");
    ASSERT_TRUE(std::next(first)->guid.has_value());
    EXPECT_EQ(std::next(first)->guid->Data1, 9u);
    EXPECT_EQ(display.Count("DirectDrawEnumerateExA"), 1u);
    CDirectDraw::DriverBegin();
    EXPECT_EQ(display.Count("DirectDrawEnumerateExA"), 1u) << "listed once";

    display.ClearCalls();
    CDirectDraw::Driver(*first);
    ASSERT_NE(DirectDrawObject, nullptr);
    // The current driver is the list element itself, not a copy, so the element has to stay in
    // place while it is current.
    EXPECT_EQ(CDirectDraw::GetCurrentDriver(), &*first);
    const auto creates = display.CallsOf("DirectDrawCreate");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].Arg(0), 0u); // the primary display
    // The host records a number taken from the GUID: 9 here, as against 0 for the primary driver
    // above.
    CDirectDraw::Driver(*std::next(first));
    EXPECT_EQ(display.CallsOf("DirectDrawCreate").back().Arg(0), 9u);
}

TEST_F(DisplayFixture, WithoutTheExtendedEnumerationTheOldOneIsUsed)
{
    SetHostExportHidden("DDRAW.DLL", "DirectDrawEnumerateExA", true);
    CDirectDraw::DriverBegin();
    // Shown again before the checks, so that the hidden export does not outlast the call that
    // needs it.
    SetHostExportHidden("DDRAW.DLL", "DirectDrawEnumerateExA", false);
    EXPECT_EQ(display.Count("DirectDrawEnumerateExA"), 0u);
    EXPECT_EQ(display.Count("DirectDrawEnumerateA"), 1u);
    EXPECT_EQ(DriverList().size(), 1u);
}

TEST_F(DisplayFixture, AModeAtThreeRefreshRatesIsListedThrice)
{
    display.machine.modes = {{640, 480, 16, 60}, {640, 480, 16, 72}, {640, 480, 16, 85}, {800, 600, 32, 60}};
    Choose();
    ASSERT_EQ(DisplayModeList().size(), 4u);
    for (auto it = DisplayModeList().begin(); it != std::prev(DisplayModeList().end()); ++it)
    {
        EXPECT_EQ(it->width, 640u);
        EXPECT_EQ(it->format, CPixelFormat(kPixelFormatR5G6B5));
    }
    EXPECT_EQ(DisplayModeList().back().format, CPixelFormat(kPixelFormatX8R8G8B8));
    const CHostCall enumerate = display.CallsOf("EnumDisplayModes").front();
    // DDEDM_REFRESHRATES is what makes DirectDraw report a mode once per rate; without it 640x480
    // at 16 bits would come once, not three times.
    EXPECT_EQ(enumerate.Arg(0), static_cast<u64>(DDEDM_REFRESHRATES | DDEDM_STANDARDVGAMODES));
}

TEST_F(DisplayFixture, AFailureToCreateTheChosenDriverIsReported)
{
    auto driver = CDirectDraw::DriverBegin();
    // Set once the list is built, because the listing leaves out a driver that cannot be created
    // and there would then be nothing to choose.
    display.Fail("DirectDrawCreate", DDERR_NODIRECTDRAWHW);
    try
    {
        CDirectDraw::Driver(*driver);
        FAIL();
    }
    catch (const Halcyte::CDirectDrawException& e)
    {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_NODIRECTDRAWHW) : CDirectDraw::Driver\n");
    }
    EXPECT_EQ(DirectDrawObject, nullptr);
}

TEST_F(DisplayFixture, ChoosingADriverWhileTheDisplayIsOpenReleasesItsSurfaces)
{
    Choose();
    const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
    Window().Open(640, 480, &screen, kWindowDirect3D, &depth, "Halcyte");
    ASSERT_NE(Direct3DDevice, nullptr);
    // Choosing a driver, even the same one, drops the device, the surfaces and the old DirectDraw
    // object, so pointers taken before this call are dead after it.
    CDirectDraw::Driver(*CDirectDraw::DriverBegin());
    EXPECT_EQ(PrimarySurface, nullptr);
    EXPECT_EQ(BackBuffer, nullptr);
    EXPECT_EQ(ZBuffer, nullptr);
    EXPECT_EQ(BackSurface.surface, nullptr);
    EXPECT_EQ(ZBufferSurface.surface, nullptr);
    EXPECT_EQ(Direct3DDevice, nullptr);
    EXPECT_EQ(Direct3DViewport, nullptr);
    EXPECT_EQ(CDirect3D::GetCurrentDevice(), nullptr);
    EXPECT_NE(DirectDrawObject, nullptr);
    EXPECT_EQ(CMemoryDirectDraw::LiveObjects().size(), 1u); // only the new one
}

TEST_F(DisplayFixture, DevicesAreListedUntilTheNullDevice)
{
    CHostDevice other = display.machine.devices[0];
    other.name = "Direct3D T&L HAL";
    display.machine.devices.push_back(NullDevice());
    display.machine.devices.push_back(other);
    Choose(false);
    ASSERT_EQ(DeviceList().size(), 1u);
    EXPECT_EQ(DeviceList().front().name, "Direct3D HAL");
    EXPECT_EQ(DeviceList().front().description, "Halcyte software rasterizer");
    EXPECT_TRUE(DeviceList().front().IsHardware());
    EXPECT_EQ(CDirect3D::GetCurrentDevice(), nullptr);

    // With the null device in front nothing precedes it, and the second choice rebuilds the list
    // instead of adding to the entry found before.
    display.machine.devices.insert(display.machine.devices.begin(), NullDevice());
    Choose(false);
    EXPECT_TRUE(DeviceList().empty());
}

TEST_F(DisplayFixture, TheCurrentDeviceListsItsZBufferFormats)
{
    Choose(false);
    CDirect3D::SetCurrentDevice(&DeviceList().front());
    std::vector<u32> ids;
    for (const CPixelFormat& f : ZBufferFormatList())
        ids.push_back(f.GetId());
    EXPECT_EQ(ids, (std::vector<u32>{kPixelFormatD16, kPixelFormatD32}));
    // Taking the device away empties the format list too, so no formats of the former device
    // remain.
    CDirect3D::SetCurrentDevice(nullptr);
    EXPECT_TRUE(ZBufferFormatList().empty());
}

TEST_F(DisplayFixture, TheDeviceListsItsTextureFormats)
{
    Choose();
    const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
    Window().Open(640, 480, &screen, kWindowDirect3D, &depth, "Halcyte");
    std::vector<u32> ids;
    for (const CPixelFormat& f : TextureFormatList())
        ids.push_back(f.GetId());
    EXPECT_EQ(ids, (std::vector<u32>{kPixelFormatA8R8G8B8, kPixelFormatX8R8G8B8, kPixelFormatR5G6B5,
                                     kPixelFormatA1R5G5B5, kPixelFormatA4R4G4B4, kPixelFormatR5G5B5}));
    EXPECT_EQ(ZBufferSurface.format, CPixelFormat(kPixelFormatD16));
    EXPECT_EQ(ZBufferSurface.flags, 0u); // described, not owned
}

TEST_F(DisplayFixture, WithoutACurrentDeviceNoZBufferIsCreated)
{
    Choose(false);
    const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
    Window().Open(640, 480, &screen, kWindowDirect3D, &depth, "Halcyte");
    display.ClearCalls();
    // Open was given the flag, yet with no current device this makes no surface and the window
    // ends up without kWindowDirect3D.
    Window().CreateZBuffer(640, 480, &depth);
    EXPECT_EQ(display.Count("CreateSurface"), 0u);
    EXPECT_EQ(ZBuffer, nullptr);
    EXPECT_FALSE(Window().GetFlags() & kWindowDirect3D);
}

TEST_F(DisplayFixture, ANonDepthFormatGivesNoZBuffer)
{
    Choose();
    const CPixelFormat screen(kPixelFormatR5G6B5), none;
    Window().Open(640, 480, &screen, kWindowDirect3D, &none, "Halcyte");
    EXPECT_EQ(ZBuffer, nullptr);
    EXPECT_NE(Direct3DDevice, nullptr);
    display.ClearCalls();
    Window().Clear(CColor(0), false);
    ASSERT_EQ(display.Count("Clear2"), 1u);
    EXPECT_EQ(display.CallsOf("Clear2")[0].Arg(1), static_cast<u64>(D3DCLEAR_TARGET));
    // True asks for the depth alone; there is none, so no Clear2 is sent and the count stays at
    // one.
    Window().Clear(CColor(0), true);
    EXPECT_EQ(display.Count("Clear2"), 1u) << "nothing to clear";
}

TEST_F(DisplayFixture, TheViewportReadsBackAsItWasSet)
{
    Choose();
    const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
    Window().Open(640, 480, &screen, kWindowDirect3D, &depth, "Halcyte");
    CRect back;
    CDirect3DViewport::Viewport(&back);
    EXPECT_EQ(back, CRect(0, 0, 639, 479));
    CDirect3DViewport::Viewport(CRect(10, 20, 109, 69));
    // CRect includes its right and bottom edges: 109 - 10 + 1 = 100 wide and 69 - 20 + 1 = 50
    // high.
    EXPECT_EQ(ViewportData.dwWidth, 100u);
    EXPECT_EQ(ViewportData.dwHeight, 50u);
    EXPECT_EQ(ViewportData.dvClipX, -1.0f);
    EXPECT_EQ(ViewportData.dvMaxZ, 1.0f);
    // Wiped so that the rectangle read back next has to come from the viewport and not from this
    // copy.
    ViewportData = D3DVIEWPORT2{};
    CDirect3DViewport::Viewport(&back);
    EXPECT_EQ(back, CRect(10, 20, 109, 69));
    display.Fail("SetViewport2", DDERR_INVALIDPARAMS);
    EXPECT_THROW(CDirect3DViewport::Viewport(CRect(0, 0, 1, 1)), Halcyte::CDirectDrawException);
}
