/*
 * Checks how locale names become Windows language identifiers and how the layout, clock and locale
 * calls use them. Most tests install a CScopedNullLocale, whose fields script the answers and
 * record the attempts; two run against the real environment and C library. Those two change
 * process-wide state, so they put it back before they end.
 */
#include "host/Locale.null.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

struct LocaleCase
{
    const char* label;
    const char* name;
    WORD language;
};

class LocaleNameTest : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P(LocaleNameTest, GivesTheWindowsLanguage)
{
    EXPECT_EQ(LanguageIdFromLocaleName(GetParam().name), GetParam().language);
}

// An identifier holds the language in its low ten bits and the variant above them: Belgium's
// 0x080C is variant 2 of French, 0x0C. Encoding and modifier suffixes do not count. An unknown
// territory falls back to variant 1 (0x040C), an unknown language to 0x0409.
INSTANTIATE_TEST_SUITE_P(
    Names, LocaleNameTest,
    ::testing::Values(
        LocaleCase{"France", "fr_FR.UTF-8", 0x040C}, LocaleCase{"Belgium", "fr_BE", 0x080C},
        LocaleCase{"Switzerland", "fr_CH.utf8@euro", 0x100C}, LocaleCase{"Luxembourg", "fr_LU", 0x140C},
        LocaleCase{"Monaco", "fr_MC", 0x180C}, LocaleCase{"Canada", "fr_CA", 0x0C0C},
        LocaleCase{"FrenchUnknownTerritory", "fr_SN", 0x040C}, LocaleCase{"LanguageAlone", "de", 0x0407},
        LocaleCase{"SwissGerman", "de_CH.UTF-8", 0x0807}, LocaleCase{"British", "en_GB", 0x0809},
        LocaleCase{"C", "C", 0x0409}, LocaleCase{"Posix", "POSIX", 0x0409}, LocaleCase{"Empty", "", 0x0409},
        LocaleCase{"Null", nullptr, 0x0409}, LocaleCase{"UnknownLanguage", "xx_YY", 0x0409}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.label); });

TEST(LocaleTest, TheNullLocaleAnswersWhatItIsSet)
{
    CScopedNullLocale scoped;
    scoped.locale.language = 0x080C;
    // The day of the week comes between month and day in SYSTEMTIME, so 1 is Monday and 31 is the
    // day.
    scoped.locale.time = SYSTEMTIME{2001, 12, 1, 31, 23, 59, 58, 7};
    const auto layout = reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(0));
    // Only the low word of the layout handle is the language, so the rest is masked off.
    EXPECT_EQ(layout & 0xFFFF, 0x080Cu);
    SYSTEMTIME t;
    GetLocalTime(&t);
    EXPECT_EQ(t.wYear, 2001);
    EXPECT_EQ(t.wMonth, 12);
    EXPECT_EQ(t.wDay, 31);
    EXPECT_EQ(t.wSecond, 58);
    GetLocalTime(nullptr); // harmless
}

TEST(LocaleTest, TheRealLocaleReadsTheEnvironmentAndTheClock)
{
    const char* saved = std::getenv("LC_ALL");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards saved only
    // tells whether the variable existed.
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "fr_CH.UTF-8", 1);
    // A failure here must not end the test, or LC_ALL would stay changed for later ones.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(0)) & 0xFFFF, 0x100Cu);
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
    SYSTEMTIME t;
    GetLocalTime(&t);
    EXPECT_GE(t.wYear, 2020);
    EXPECT_GE(t.wMonth, 1);
    EXPECT_LE(t.wMonth, 12);
    EXPECT_GE(t.wDay, 1);
}

TEST(HostSetLocale, AWindowsNameTriesItsGlibcNamesThenItself)
{
    CScopedNullLocale scoped;
    // Only the third candidate is installed, so the recorded calls show both the order and the
    // stop at the first success.
    scoped.locale.installed = {"de_DE"};
    EXPECT_STREQ(HostSetLocale("GERMAN"), "de_DE");
    EXPECT_EQ(scoped.locale.localeCalls, (std::vector<std::string>{"de_DE.UTF-8", "de_DE.utf8", "de_DE"}));
    EXPECT_EQ(scoped.locale.current, "de_DE");

    // A name without glibc names is tried as an alias; none installed is
    // tolerated and changes nothing.
    scoped.locale.localeCalls.clear();
    EXPECT_EQ(HostSetLocale("klingon"), nullptr);
    EXPECT_EQ(scoped.locale.localeCalls, (std::vector<std::string>{"klingon"}));
    EXPECT_EQ(HostSetLocale(""), nullptr);
    EXPECT_EQ(HostSetLocale(nullptr), nullptr);
    // Still the one attempt for "klingon": the two calls before this were turned away without
    // trying a name.
    EXPECT_EQ(scoped.locale.localeCalls.size(), 1u);
    EXPECT_EQ(scoped.locale.current, "de_DE");
}

TEST(HostSetLocale, NumbersKeepTheirPointUnderTheRealLocale)
{
    // Whichever candidate this machine has (often none), numbers are
    // written and read with a point afterwards.
    HostSetLocale("French");
    // snprintf and strtod follow the locale's decimal sign, so a French one would give "0,5" if it
    // covered numbers.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_STREQ(text, "0.5");
    EXPECT_DOUBLE_EQ(std::strtod("0.25", nullptr), 0.25);
    std::setlocale(LC_ALL, "C");
}
