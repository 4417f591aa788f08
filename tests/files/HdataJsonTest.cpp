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
    EXPECT_EQ(v.text, "a\xc3\xa9\xc4\x80\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_FALSE(ParseJson("\"\\ud83d\\u0041\"", v, error, WideRules()));
    ASSERT_TRUE(ParseJson("{\"k\": 1, \"k\": 2}", v, error, WideRules())) << error;
    ASSERT_NE(v.Find("k"), nullptr);
    EXPECT_EQ(v.Find("k")->number, 1.0);
    EXPECT_TRUE(ParseJson(Nested(513), v, error, WideRules()));
    EXPECT_FALSE(ParseJson(Nested(514), v, error, WideRules()));
}
