/*
 * Checks the two display report functions against a simulated machine: what they trace, what they
 * return, and which driver or device they leave current. Each test adjusts the version, modes or
 * devices, calls a report function and compares the captured strings in order. The line break is
 * usually a captured entry of its own, so one reported mode makes four entries.
 */
#include "DisplayFixture.h"

#include "platform/DisplayReport.h"

namespace
{
class DisplayReportTest : public DisplayFixture
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        CaptureTrace();
    }
    std::vector<std::string> Lines() const { return host.system.debugCalls; }
};
} // namespace

TEST_F(DisplayReportTest, BeforeDirectX7NothingIsReported)
{
    SetDirectXVersion(0x601, 2);
    EXPECT_FALSE(ReportDisplayMode("display", 640, 480));
    EXPECT_FALSE(ReportZBufferFormats("display", "Direct3D HAL"));
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(DirectDrawObject, nullptr);
}

TEST_F(DisplayReportTest, SixteenBitModesOfTheScreenSizeAreTraced)
{
    // Three modes match in size and 16-bit depth and differ only in refresh rate, so the same four
    // entries appear three times. The 32-bit and the 800 x 600 modes are not traced but still
    // count in the mode list.
    display.machine.modes = {{640, 480, 32, 60}, {640, 480, 16, 60}, {640, 480, 16, 72}, {640, 480, 16, 85},
                             {800, 600, 16, 60}};
    ASSERT_TRUE(ReportDisplayMode("display", 640, 480));
    const std::vector<std::string> one = {"Resolution : 640 480", "\n", "Pixel format rgb565", "\n"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), one.begin(), one.end());
    EXPECT_EQ(Lines(), expected);
    EXPECT_NE(DirectDrawObject, nullptr); // the driver is current
    EXPECT_EQ(DisplayModeList().size(), 5u);
}

TEST_F(DisplayReportTest, OtherDepthsAddNothing)
{
    display.machine.modes = {{320, 200, 8, 60}, {320, 200, 16, 60}, {320, 200, 24, 60}, {320, 200, 32, 60}};
    ASSERT_TRUE(ReportDisplayMode("display", 320, 200));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Resolution : 320 200", "\n", "Pixel format rgb565", "\n"}));
    display.machine.modes = {{320, 200, 32, 60}};
    // Captured entries add up over calls, so the first report's are dropped before the second is
    // judged.
    host.system.debugCalls.clear();
    EXPECT_TRUE(ReportDisplayMode("display", 320, 200)); // true whatever the modes
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DisplayReportTest, DriverNamesAreComparedExactly)
{
    EXPECT_FALSE(ReportDisplayMode("Display", 640, 480));
    EXPECT_FALSE(ReportZBufferFormats("Display", "Direct3D HAL"));
    // Here the driver matches and only the device name differs in case; still no device becomes
    // current.
    EXPECT_FALSE(ReportZBufferFormats("display", "direct3d hal"));
    EXPECT_EQ(CDirect3D::GetCurrentDevice(), nullptr);
}

TEST_F(DisplayReportTest, ZBufferFormatsOfTheChosenDevice)
{
    ASSERT_TRUE(ReportZBufferFormats("display", "Direct3D HAL"));
    ASSERT_NE(CDirect3D::GetCurrentDevice(), nullptr);
    EXPECT_EQ(CDirect3D::GetCurrentDevice()->name, "Direct3D HAL");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Halcyte software rasterizer", "\n", "Direct3D HAL", "\n",
                                                 "Formats disponibles pour le ZBuffer : ", "\n", "d16\n", "d32\n"}));
}

TEST_F(DisplayReportTest, ADeviceWithoutZBufferFormatsStillReports)
{
    display.machine.devices[0].zBufferFormats.clear();
    display.machine.devices[0].description.clear();
    ASSERT_TRUE(ReportZBufferFormats("display", "Direct3D HAL"));
    // An empty description is an empty message.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"", "\n", "Direct3D HAL", "\n",
                                                 "Formats disponibles pour le ZBuffer : ", "\n"}));
}

TEST_F(DisplayReportTest, TheScreenSizeComesFromTheEngine)
{
    // The lambda captures nothing, so the sizes it hands out have static storage.
    static u32 s_Width = 800, s_Height = 600;
    SetDisplayReportScreen([](u32& w, u32& h) {
        w = s_Width;
        h = s_Height;
    });
    ASSERT_TRUE(ReportDisplayMode("display"));
    // Cleared before the next assertion, which would return early on failure and leave the
    // callback installed for later tests.
    SetDisplayReportScreen(nullptr);
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines()[0], "Resolution : 800 600");
}
