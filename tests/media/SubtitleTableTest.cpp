// Subtitle files: SubRip blocks and brace records read from bytes and from
// a game folder, and the text due at rising times.
#include "graphics/DirectFiles.h"
#include "host/System.null.h"
#include "media/video/SubtitleTable.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Expected
{
    float start, end;
    std::string text;
};

struct SrtCase
{
    const char* name;
    std::string data;
    float base;
    std::vector<Expected> records;
};

std::ostream& operator<<(std::ostream& out, const SrtCase& c)
{
    return out << c.name;
}

class SrtReading : public ::testing::TestWithParam<SrtCase>
{
};

TEST_P(SrtReading, GivesTheRecordsInFileOrder)
{
    const SrtCase& c = GetParam();
    CSrtSubtitleTable table;
    table.SetBaseTime(c.base);
    ASSERT_TRUE(table.LoadText(c.data.data(), c.data.size()));
    const auto& records = table.GetRecords();
    ASSERT_EQ(records.size(), c.records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_FLOAT_EQ(records[i].start, c.records[i].start) << i;
        EXPECT_FLOAT_EQ(records[i].end, c.records[i].end) << i;
        EXPECT_EQ(records[i].text, c.records[i].text) << i;
    }
    EXPECT_EQ(table.GetCursor(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SrtReading,
    ::testing::Values(
        SrtCase{"CrLfAtBase60",
                "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n\r\n"
                "2\r\n00:01:30,500 --> 00:01:31,000\r\nTwo\r\nlines\r\n\r\n",
                60.0f,
                {{1.0f, 2.5f, "Hello"}, {90.5f, 91.0f, "Two\r\nlines"}}},
        // The game's own unit: a minute counts 100.
        SrtCase{"DefaultBase100",
                "1\r\n00:01:30,500 --> 01:00:00,000\r\nA\r\n\r\n",
                100.0f,
                {{130.5f, 10000.0f, "A"}}},
        // Bare LF lines keep their last character.
        SrtCase{"LfOnly", "1\n00:00:01,000 --> 00:00:02,000\nabc\ndef\n\n", 60.0f, {{1.0f, 2.0f, "abc\r\ndef"}}},
        SrtCase{"NoFinalBlankLine", "1\n00:00:01,000 --> 00:00:02,000\nlast", 60.0f, {{1.0f, 2.0f, "last"}}},
        // The first text line is taken even when empty; only a blank line
        // after it ends the block.
        SrtCase{"EmptyFirstLine",
                "1\n00:00:01,000 --> 00:00:02,000\n\nnext\n\n", 60.0f, {{1.0f, 2.0f, "\r\nnext"}}},
        // Blank lines after the last block make no record.
        SrtCase{"TrailingBlankLines",
                "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n\r\n\r\n\r\n", 60.0f, {{1.0f, 2.0f, "x"}}},
        SrtCase{"Empty", "", 60.0f, {}},
        // A block whose time line is not a time is dropped; the blocks
        // before it stay.
        SrtCase{"GarbledTimeLine",
                "1\n00:00:03,000 --> 00:00:04,000\nkept\n\n2\nnot a time\nlost\n\n", 60.0f,
                {{3.0f, 4.0f, "kept"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubtitleTable, BraceRecordsTurnBarsIntoLineFeedsAndKeepTheirTimes)
{
    const std::string data = "{100}{250}a|b\n{300}{400}one\n";
    CSubtitleTable table;
    table.SetBaseTime(60.0f); // not used by brace records
    ASSERT_TRUE(table.LoadText(data.data(), data.size()));
    ASSERT_EQ(table.GetRecords().size(), 2u);
    EXPECT_FLOAT_EQ(table.GetRecords()[0].start, 100.0f);
    EXPECT_FLOAT_EQ(table.GetRecords()[0].end, 250.0f);
    EXPECT_EQ(table.GetRecords()[0].text, "a\nb");
    EXPECT_EQ(table.GetRecords()[1].text, "one");
}

TEST(SubtitleTable, ATextIsDueStrictlyInsideItsIntervalAndBackToBackRecordsTakeOneCallToStepOn)
{
    const std::string data = "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n"
                             "2\n00:00:02,000 --> 00:00:03,000\nsecond\n\n";
    CSrtSubtitleTable table;
    table.SetBaseTime(60.0f);
    ASSERT_TRUE(table.LoadText(data.data(), data.size()));
    EXPECT_STREQ(table.GetText(0.5f), "");
    EXPECT_STREQ(table.GetText(1.0f), ""); // the start itself
    EXPECT_STREQ(table.GetText(1.5f), "first");
    EXPECT_STREQ(table.GetText(2.0f), ""); // the end itself
    EXPECT_EQ(table.GetCursor(), 0u);
    // Past the first record: the cursor moves on, the second record is
    // answered from the next call.
    EXPECT_STREQ(table.GetText(2.5f), "");
    EXPECT_EQ(table.GetCursor(), 1u);
    EXPECT_STREQ(table.GetText(2.5f), "second");
    EXPECT_STREQ(table.GetText(9.0f), "");
    EXPECT_STREQ(table.GetText(9.5f), ""); // at the end of the records
    EXPECT_EQ(table.GetCursor(), 2u);
    table.Rewind();
    EXPECT_STREQ(table.GetText(1.5f), "first");
}

class SubtitleFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = SetHostSystem(&system);
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
        system.debugCalls.clear();
    }
    void TearDown() override
    {
        SetDebugLogFlag(false);
        SetHostSystem(previous);
    }
    void Put(const std::string& name, const std::string& text)
    {
        files.Put(name, std::vector<u8>(text.begin(), text.end()));
    }
    CNullHostSystem system;
    CHostSystem* previous = nullptr;
    CDirectFiles files;
};

TEST_F(SubtitleFiles, LoadReadsTheWholeFileThroughTheFileManager)
{
    Put("intro.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nBonjour\r\n\r\n");
    CSrtSubtitleTable table;
    table.SetBaseTime(60.0f);
    ASSERT_TRUE(table.Load(files.manager, "INTRO.SRT"));
    ASSERT_EQ(table.GetRecords().size(), 1u);
    EXPECT_EQ(table.GetRecords()[0].text, "Bonjour");
    EXPECT_EQ(system.DebugText(), "");
    // Loading again replaces the records; an empty file loads none.
    Put("empty.srt", "");
    EXPECT_TRUE(table.Load(files.manager, "empty.srt"));
    EXPECT_TRUE(table.GetRecords().empty());
}

TEST_F(SubtitleFiles, AFileThatCannotBeOpenedOrReadLeavesNoRecordsAndUsableTable)
{
    Put("intro.srt", "1\n00:00:01,000 --> 00:00:02,000\nx\n\n");
    CSrtSubtitleTable table;
    ASSERT_TRUE(table.Load(files.manager, "intro.srt"));
    EXPECT_FALSE(table.Load(files.manager, "missing.srt"));
    EXPECT_TRUE(table.GetRecords().empty());
    EXPECT_EQ(system.DebugText().find("Error reading Subtitle file"), std::string::npos);
    // A name that is a folder opens but gives no whole read.
    std::filesystem::create_directories(files.Path("folder.srt"));
    HostClearPathCache();
    EXPECT_FALSE(table.Load(files.manager, "folder.srt"));
    EXPECT_TRUE(table.GetRecords().empty());
    EXPECT_STREQ(table.GetText(1.5f), "");
}
} // namespace
