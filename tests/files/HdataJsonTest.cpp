/*
 * Runs ParseJson under two sets of rules, the defaults of JsonRules and the wider set that
 * WideRules builds. The first tests pin what each set takes and refuses, with nesting checked on
 * both sides of its limit. A parameterized suite then feeds each malformed text to both sets and
 * compares the whole error, line number included. The last test covers a byte order mark at the
 * start.
 */
#include "hdata/Json.h"

#include <gtest/gtest.h>

namespace
{
JsonRules WideRules()
{
    JsonRules rules;
    rules.utf8Escapes = true;
    rules.maxDepth = 512;
    rules.repeatedKeys = true;
    return rules;
}

// Nested(2) gives "[[]]": depth arrays one inside the other, the innermost empty.
std::string Nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}
} // namespace

TEST(HdataJsonTest, TheDefaultRulesAreLevelBuildsOwn)
{
    JsonValue v;
    std::string error;
    ASSERT_TRUE(ParseJson("\"a\\u00e9\"", v, error));
    EXPECT_EQ(v.text, "a\xe9");
    EXPECT_FALSE(ParseJson("\"\\u0100\"", v, error));
    EXPECT_NE(error.find("above \\u00ff"), std::string::npos) << error;
    // Emptied so that the next check can only match a message from its own parse.
    error.clear();
    EXPECT_FALSE(ParseJson("{\"k\": 1, \"k\": 2}", v, error));
    EXPECT_NE(error.find("twice"), std::string::npos) << error;
    EXPECT_TRUE(ParseJson(Nested(65), v, error));
    EXPECT_FALSE(ParseJson(Nested(66), v, error));
}

TEST(HdataJsonTest, WiderRulesTakeAnyEscapeDeepNestingAndARepeatedKey)
{
    JsonValue v;
    std::string error;
    ASSERT_TRUE(ParseJson("\"a\\u00e9\\u0100\\u20ac\\ud83d\\ude00\"", v, error, WideRules())) << error;
    // The last two escapes are a surrogate pair, joined into U+1F600 and written as the four bytes
    // F0 9F 98 80.
    EXPECT_EQ(v.text, "a\xc3\xa9\xc4\x80\xe2\x82\xac\xf0\x9f\x98\x80");
    // A high surrogate must be followed by a low one, even under the wide rules.
    EXPECT_FALSE(ParseJson("\"\\ud83d\\u0041\"", v, error, WideRules()));
    ASSERT_TRUE(ParseJson("{\"k\": 1, \"k\": 2}", v, error, WideRules())) << error;
    ASSERT_NE(v.Find("k"), nullptr);
    // Find gives the first of the repeated members, 1 and not 2.
    EXPECT_EQ(v.Find("k")->number, 1.0);
    // A maxDepth of 512 takes 513 nested arrays; 514 is the first count refused.
    EXPECT_TRUE(ParseJson(Nested(513), v, error, WideRules()));
    EXPECT_FALSE(ParseJson(Nested(514), v, error, WideRules()));
}

namespace
{
struct RefusedText
{
    const char* label;
    // A std::string, since a plain C string would end at the zero bytes some cases hold.
    std::string text;
    const char* cause;
    int line;
};

class HdataJsonRefusedTest : public ::testing::TestWithParam<RefusedText>
{
};
} // namespace

// Whatever follows the value, and a zero byte anywhere, is refused with its
// line, under both rules; a value is no longer taken and the rest dropped.
TEST_P(HdataJsonRefusedTest, NamesTheLineAndTheCause)
{
    const RefusedText& c = GetParam();
    for (const JsonRules& rules : {JsonRules{}, WideRules()})
    {
        JsonValue v;
        std::string error;
        EXPECT_FALSE(ParseJson(c.text, v, error, rules)) << c.label;
        EXPECT_EQ(error, "line " + std::to_string(c.line) + ": " + c.cause) << c.label;
    }
}

// Texts with a zero byte pass their length explicitly, or the constructor would stop at it. "[1\0"
// and "2]" are separate literals because \02 would read as a single octal escape. A cut text
// reports the line where it ends, not where the open object began. Labels become test names, so
// they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Texts, HdataJsonRefusedTest,
    ::testing::Values(RefusedText{"ASecondObject", "{\"name\": \"L\"}\n{\"name\": \"M\"}\n", "text after the value", 2},
                      RefusedText{"Words", "[1, 2]\nand more words", "text after the value", 2},
                      RefusedText{"ASecondNumber", "1 2", "text after the value", 1},
                      RefusedText{"ZeroAfterTheValue", std::string("{}\0", 3), "a zero byte after the value", 1},
                      RefusedText{"ZeroBeforeTheValue", std::string("\0[1]", 4), "a zero byte where a value should be",
                                  1},
                      RefusedText{"ZeroBeforeAMember", std::string("{\"a\":\0 1}", 9),
                                  "a zero byte where a value should be", 1},
                      RefusedText{"ZeroInANumber", std::string("[1\0" "2]", 5), "',' or ']' expected", 1},
                      RefusedText{"ZeroBetweenMembers", std::string("{\"a\": 1\0, \"b\": 2}", 17),
                                  "',' or '}' expected", 1},
                      RefusedText{"AMarkNotAtTheStart", " \xEF\xBB\xBF{}",
                                  "a value expected (a number, a string, an array, an object, true, false or null)", 1},
                      RefusedText{"CutInAnObject", "{\"a\": [1,\n 2], \"b\": {\"c\": 1", "the text ends inside an object", 2},
                      RefusedText{"CutInAnArray", "[[1, 2]", "the text ends inside an array", 1},
                      RefusedText{"CutAfterAKey", "{\"a\"", "the text ends inside an object", 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HdataJsonTest, AByteOrderMarkBeforeTheTextIsReadPast)
{
    JsonValue v;
    std::string error;
    ASSERT_TRUE(ParseJson("\xEF\xBB\xBF{\"name\": \"L\"}\n", v, error)) << error;
    ASSERT_NE(v.Find("name"), nullptr);
    EXPECT_EQ(v.Find("name")->text, "L");
    // Blanks and the value after it still count their lines from it.
    EXPECT_FALSE(ParseJson("\xEF\xBB\xBF\n[1,\n 1x]", v, error));
    EXPECT_EQ(error, "line 3: ',' or ']' expected");
}
