// The real message box where no display can show it: SDL's dummy video
// driver, and the null display. It must answer at once with the button that
// dismisses the box, its text on the debugger output.
#include "host/Display.null.h"
#include "host/MessageBox.h"
#include "host/System.null.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
struct StyleCase
{
    const char* name;
    UINT type;
    int answer;
    std::vector<int> buttons;
};

class HeadlessMessageBoxTest : public ::testing::TestWithParam<StyleCase>
{
};

TEST_P(HeadlessMessageBoxTest, AnswersTheCancellingButtonAndWritesTheText)
{
    const StyleCase& c = GetParam();
    std::vector<int> ids;
    for (const CMessageBoxButton& b : MessageBoxButtons(c.type))
        ids.push_back(b.id);
    EXPECT_EQ(ids, c.buttons);

    {
        // The real display on the dummy driver.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        CScopedNullHost host;
        EXPECT_EQ(MessageBoxA(nullptr, "Insert disc 2", "Game", c.type), c.answer);
        EXPECT_NE(host.system.DebugText().find("[Game] Insert disc 2"), std::string::npos) << host.system.DebugText();
    }
    {
        // A display that has no message boxes at all.
        CScopedNullHost host;
        CScopedNullDisplay display;
        EXPECT_EQ(MessageBoxA(nullptr, "text", nullptr, c.type), c.answer);
        EXPECT_NE(host.system.DebugText().find("[] text"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, HeadlessMessageBoxTest,
    ::testing::Values(StyleCase{"Ok", MB_OK | MB_ICONEXCLAMATION, IDOK, {IDOK}},
                      StyleCase{"OkCancel", MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL, {IDOK, IDCANCEL}},
                      StyleCase{"YesNo", MB_YESNO | MB_ICONQUESTION, IDNO, {IDYES, IDNO}},
                      StyleCase{"RetryCancel", MB_RETRYCANCEL | MB_ICONHAND, IDCANCEL, {IDRETRY, IDCANCEL}},
                      StyleCase{"OtherStylesShowOk", 0x3 /* yes, no, cancel */, IDOK, {IDOK}}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
