#include "host/Mbcs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Restores the process code page after each test.
class MbcsTest : public ::testing::Test
{
protected:
    void TearDown() override { _setmbcp(1252); }
};

const unsigned char* U(const char* s)
{
    return reinterpret_cast<const unsigned char*>(s);
}

// The byte offsets at which _mbsinc stops, from the start to the terminator.
std::vector<std::size_t> Steps(const char* text)
{
    std::vector<std::size_t> out;
    for (const unsigned char* p = U(text); *p; p = _mbsinc(p))
        out.push_back(static_cast<std::size_t>(p - U(text)));
    return out;
}

struct StepCase
{
    const char* name;
    int codePage;
    std::string text;
    std::vector<std::size_t> starts; // where each character begins
};

class MbcsSteps : public MbcsTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(MbcsSteps, StepForwardAndBackOnCharacters)
{
    const StepCase& c = GetParam();
    ASSERT_EQ(_setmbcp(c.codePage), 0);
    EXPECT_EQ(Steps(c.text.c_str()), c.starts);
    // Stepping back from the end meets the same starts in reverse.
    const unsigned char* start = U(c.text.c_str());
    std::vector<std::size_t> back;
    for (const unsigned char* p = start + c.text.size(); (p = _mbsdec(start, p));)
        back.insert(back.begin(), static_cast<std::size_t>(p - start));
    EXPECT_EQ(back, c.starts);
    EXPECT_EQ(_mbsnbcnt(start, c.starts.size()), c.text.size());
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, MbcsSteps,
    ::testing::Values(StepCase{"Western", 1252, "a\x82\xE9z", {0, 1, 2, 3}},
                      // 0x82 0xA0 is one character; 0x5C after a lead byte is its trail byte.
                      StepCase{"ShiftJis",
                               932,
                               "a\x82\xA0\x95\x5C"
                               "b",
                               {0, 1, 3, 5}},
                      // A lead byte right before the terminator is a character of one byte.
                      StepCase{"ShiftJisLeadAtEnd", 932, "ab\x82", {0, 1, 2}},
                      StepCase{"Gbk",
                               936,
                               "\xC4\xE3"
                               "a\xBA\xC3",
                               {0, 2, 3}},
                      StepCase{"Hangul",
                               949,
                               "\xB0\xA1"
                               "x",
                               {0, 2}},
                      StepCase{"Big5", 950, "x\xA4\x40", {0, 1}},
                      StepCase{"Johab", 1361, "\x88\x61" "a\xD9\x31", {0, 2, 3}},
                      // 0xE0 leads in 932 but not in 1251.
                      StepCase{"Cyrillic", 1251, "\xE0\xE1", {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MbcsTest, LeadBytesFollowTheCurrentCodePage)
{
    EXPECT_FALSE(_ismbblead(0x82));
    ASSERT_EQ(_setmbcp(932), 0);
    EXPECT_EQ(_getmbcp(), 932);
    EXPECT_TRUE(_ismbblead(0x82));
    EXPECT_TRUE(_ismbblead(0xE0));
    EXPECT_FALSE(_ismbblead(0xA0)); // half-width katakana are single bytes
    EXPECT_FALSE(_ismbblead(0x41));
    // An unknown code page changes nothing.
    EXPECT_EQ(_setmbcp(12345), -1);
    EXPECT_EQ(_getmbcp(), 932);
}

TEST_F(MbcsTest, CompareFoldsSingleBytesOnly)
{
    EXPECT_EQ(_mbsnbicmp(U("Hello"), U("hELLO"), 5), 0);
    EXPECT_EQ(_mbsnbicmp(U("abcX"), U("ABCy"), 3), 0);
    EXPECT_LT(_mbsnbicmp(U("abc"), U("abd"), 3), 0);
    ASSERT_EQ(_setmbcp(932), 0);
    // The trail byte 0x61 of a double-byte character is not folded to 0x41.
    EXPECT_NE(_mbsnbicmp(U("\x82\x61"), U("\x82\x41"), 2), 0);
    EXPECT_EQ(_mbsnbicmp(U("\x82\xA0"), U("\x82\xA0"), 2), 0);
}

TEST_F(MbcsTest, CodePagesOfCharacterSetsAndUnicode)
{
    EXPECT_EQ(HostCodePageOfCharSet(0), 1252u);
    EXPECT_EQ(HostCodePageOfCharSet(128), 932u);
    EXPECT_EQ(HostCodePageOfCharSet(204), 1251u);
    EXPECT_EQ(HostCodePageOfCharSet(238), 1250u);
    EXPECT_EQ(HostCodePageOfCharSet(1), 1252u); // DEFAULT_CHARSET: the current code page
    ASSERT_EQ(_setmbcp(932), 0);
    EXPECT_EQ(HostCodePageOfCharSet(1), 932u);

    EXPECT_EQ(HostCodeToUnicode(1252, 0xE9), U'\u00E9');
    EXPECT_EQ(HostCodeToUnicode(1252, 0x80), U'\u20AC');
    EXPECT_EQ(HostCodeToUnicode(1251, 0xE0), U'\u0430');
    EXPECT_EQ(HostCodeToUnicode(932, 0x82A0), U'\u3042');
    EXPECT_EQ(HostCodeToUnicode(932, 0x82), 0u);   // half a character
    EXPECT_EQ(HostCodeToUnicode(932, 0x41A0), 0u); // no lead byte
    EXPECT_EQ(HostCodeToUnicode(1255, 0xE0), U'\u05D0');
    EXPECT_EQ(HostCodeToUnicode(1258, 0xD2), U'\u0309');
    EXPECT_EQ(HostCodeToUnicode(1361, 0x8861), U'\uAC00');
    EXPECT_EQ(HostFromUnicode(932, u"\u3002\u300C"), "\x81\x42\x81\x75");
    EXPECT_EQ(HostFromUnicode(1252, u"a\u3002b"), "ab"); // what 1252 lacks is left out
}

// Texts of a code page as UTF-8, whatever the current code page: each
// character as HostCodeToUnicode reads it, pairs by the code page's lead
// bytes, what is no character left out.
struct Utf8Case
{
    const char* name;
    u32 codePage;
    std::string text;
    std::string utf8;
};

class MbcsUtf8 : public MbcsTest, public ::testing::WithParamInterface<Utf8Case>
{
};

TEST_P(MbcsUtf8, ConvertsEachCharacterOfTheCodePage)
{
    EXPECT_EQ(HostToUtf8(GetParam().codePage, GetParam().text), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, MbcsUtf8,
    ::testing::Values(
        Utf8Case{"Ansi", 1252, "l\x92\x9C\x80\x85\x93\xE9\x94!", "l\u2019\u0153\u20AC\u2026\u201C\u00E9\u201D!"},
        Utf8Case{"AnsiHole", 1252, "a\x81" "b", "ab"},
        Utf8Case{"EastEuropean", 1250, "\x8A\xE8\xF8", "\u0160\u010D\u0159"},
        Utf8Case{"Cyrillic", 1251, "\xCF\xF0\xE8 \xB8", "\u041F\u0440\u0438 \u0451"},
        Utf8Case{"ShiftJis", 932, "\x93\xFA\x96\x7B a\x5C\xB1", "\u65E5\u672C a\\\uFF71"},
        Utf8Case{"ShiftJisLeadAtTheEnd", 932, "x\x82", "x"},
        Utf8Case{"Big5", 950, "\xA4\xA4\xA4\xE5", "\u4E2D\u6587"},
        // Code pages that hold a letter back for a combining mark after it.
        Utf8Case{"Hebrew", 1255, "\xF9\xEC\xE5\xED", "\u05E9\u05DC\u05D5\u05DD"},
        Utf8Case{"Vietnamese", 1258, "Vi\xEA\xF2t \xE0", "Vi\u00EA\u0323t \u00E0"},
        Utf8Case{"Johab", 1361, "\x88\x61 \xD9\x31", "\uAC00 \u3000"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
