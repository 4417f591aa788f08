/*
 * Checks how a text table is parsed from bytes, merged over several loads, looked up by id, and
 * read from disk through the file manager. TableFile encodes the input, so the expected values
 * follow from the records listed in each test. The fixture loads those bytes from memory with
 * tracing on. The bad-file tests load a good table first, to show that a failed load leaves it
 * alone, then search the trace for a message.
 */
#include "files/TextTable.h"

#include "files/CodecStreamWriter.h"
#include "files/FileManager.h"
#include "files/TempFolder.h"
#include "host/Paths.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

namespace
{
// A text-table file written from the format's tables: records in the order
// given, strings for each distinct id in ascending order.
struct Record
{
    u32 id;
    std::string sound;
    std::string text;
    u32 value = 0;
};

// Layout: 12 signature bytes, the header value at 12, the record count at 16, then 16 bytes per
// record from 20, then the strings with no separators.
std::string TableFile(const std::vector<Record>& records, u32 header = 77)
{
    std::vector<u8> out;
    const std::string signature = "STRv02.00.00";
    out.insert(out.end(), signature.begin(), signature.end());
    CCodecStreamWriter::Put32(out, header);
    CCodecStreamWriter::Put32(out, static_cast<u32>(records.size()));
    // The map sorts by id and keeps the last record of a repeated one, so a replaced record has
    // lengths in the file but no strings.
    std::map<u32, const Record*> last;
    for (const Record& r : records)
    {
        CCodecStreamWriter::Put32(out, r.id);
        CCodecStreamWriter::Put32(out, static_cast<u32>(r.sound.size()));
        CCodecStreamWriter::Put32(out, static_cast<u32>(r.text.size()));
        CCodecStreamWriter::Put32(out, r.value);
        last[r.id] = &r;
    }
    for (const auto& [id, r] : last)
    {
        out.insert(out.end(), r->sound.begin(), r->sound.end());
        out.insert(out.end(), r->text.begin(), r->text.end());
    }
    return std::string(out.begin(), out.end());
}

class TextTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
    }
    void TearDown() override { SetDebugLogFlag(false); }
    bool Load(const std::string& bytes) { return table.LoadFromMemory(bytes.data(), bytes.size(), "t.str"); }

    CScopedNullHost host;
    CTextTable table;
};
} // namespace

TEST_F(TextTableTest, RecordsOutOfOrderTakeTheirStringsInIdOrder)
{
    // The strings lie in the file as ten, v20, twenty, v30.ogg, thirty. Handing them out in record
    // order would give id 30 the wrong bytes.
    ASSERT_TRUE(Load(TableFile({{30, "v30.ogg", "thirty", 3}, {10, "", "ten", 1}, {20, "v20", "twenty", 2}})));
    EXPECT_EQ(table.GetHeaderValue(), 77u);
    EXPECT_STREQ(table.GetText(10), "ten");
    EXPECT_STREQ(table.GetText(20), "twenty");
    EXPECT_STREQ(table.GetText(30), "thirty");
    std::string text, sound;
    ASSERT_TRUE(table.GetSoundFile(30, text, sound));
    EXPECT_EQ(text, "thirty");
    EXPECT_EQ(sound, "v30.ogg");
    EXPECT_TRUE(table.HasSoundFile(20));
    EXPECT_FALSE(table.HasSoundFile(10)); // empty after a longer string
    EXPECT_EQ(table.GetEntries().at(20).value, 2u);
}

TEST_F(TextTableTest, ARepeatedIdKeepsItsLastRecord)
{
    // The first record of id 5 claims 9 and 10 bytes that are not in the file. Counting them would
    // shift the text of id 6.
    ASSERT_TRUE(Load(TableFile({{5, "first.wav", "first text", 1}, {6, "", "six", 0}, {5, "s", "last", 9}})));
    ASSERT_EQ(table.GetEntries().size(), 2u);
    const CTextEntry& five = table.GetEntries().at(5);
    EXPECT_EQ(five.text, "last");
    EXPECT_EQ(five.sound, "s");
    EXPECT_EQ(five.value, 9u);
    EXPECT_EQ(five.textLength, 4u);
    EXPECT_STREQ(table.GetText(6), "six");
}

TEST_F(TextTableTest, MissingIdsGiveEmptyTexts)
{
    // Id 0 is stored with strings, so its empty text comes from the lookup and not from the file.
    ASSERT_TRUE(Load(TableFile({{0, "zero.wav", "zero", 0}, {1, "", "", 0}})));
    EXPECT_STREQ(table.GetText(0), ""); // id 0 is never looked up
    EXPECT_STREQ(table.GetText(1), "");
    ASSERT_NE(table.GetText(12345), nullptr);
    EXPECT_STREQ(table.GetText(12345), "");
    std::string text = "kept", sound = "kept";
    // A failed lookup leaves the text alone, while id 1, present with empty strings, succeeds and
    // overwrites it.
    EXPECT_FALSE(table.GetSoundFile(12345, text, sound));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(table.GetSoundFile(1, text, sound));
    EXPECT_EQ(text, "");
}

TEST_F(TextTableTest, AStringEndsAtItsFirstZeroByte)
{
    // The explicit lengths 3 and 11 keep the zero bytes in the strings. Id 2 reads correctly only
    // if the reader skips all 14 bytes, not just the part before each zero.
    ASSERT_TRUE(Load(TableFile({{1, std::string("a\0b", 3), std::string("text\0hidden", 11)}, {2, "", "next"}})));
    EXPECT_STREQ(table.GetText(1), "text");
    EXPECT_EQ(table.GetEntries().at(1).sound, "a");
    EXPECT_STREQ(table.GetText(2), "next");
}

TEST_F(TextTableTest, LoadingASecondFileAddsToTheFirst)
{
    ASSERT_TRUE(Load(TableFile({{1, "", "one"}, {2, "two.wav", "two"}})));
    // Id 2 is replaced as a whole: its sound goes too, since the new record has none. The header
    // value is that of the latest file.
    ASSERT_TRUE(Load(TableFile({{2, "", "deux", 5}, {3, "", "trois"}}, 8)));
    EXPECT_STREQ(table.GetText(1), "one");
    EXPECT_STREQ(table.GetText(2), "deux");
    EXPECT_FALSE(table.HasSoundFile(2));
    EXPECT_STREQ(table.GetText(3), "trois");
    EXPECT_EQ(table.GetHeaderValue(), 8u);
    table.Clear();
    EXPECT_TRUE(table.GetEntries().empty());
}

struct BadTable
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* label;
    std::string bytes;
};

class TextTableBadTest : public TextTableTest, public ::testing::WithParamInterface<BadTable>
{
};

TEST_P(TextTableBadTest, ABadFileFailsAndChangesNothing)
{
    ASSERT_TRUE(Load(TableFile({{1, "", "kept"}}, 3)));
    EXPECT_FALSE(Load(GetParam().bytes));
    EXPECT_EQ(table.GetEntries().size(), 1u);
    EXPECT_STREQ(table.GetText(1), "kept");
    EXPECT_EQ(table.GetHeaderValue(), 3u);
    EXPECT_NE(host.system.DebugText().find("CTextTable"), std::string::npos);
}

namespace
{
std::string Cut(std::string s, std::size_t n)
{
    s.resize(s.size() - n);
    return s;
}

// Rewrites the count, which sits after 12 signature and 4 header bytes, low byte first. 0x10000000
// records of 16 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic.
std::string WithCount(u32 count)
{
    std::string s = TableFile({{1, "", "x"}});
    for (int i = 0; i < 4; ++i)
        s[16 + static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
    return s;
}
} // namespace

// ShortStrings keeps 9 of its 11 string bytes; ShortRecords keeps 47 of 52 bytes, so its second
// record is incomplete. StringTooLong is a whole file, refused for the text's length alone.
INSTANTIATE_TEST_SUITE_P(
    Bad, TextTableBadTest,
    ::testing::Values(BadTable{"Signature", "STRv02.00.01" + TableFile({{1, "", "x"}}).substr(12)},
                      BadTable{"Empty", ""}, BadTable{"OnlySignature", "STRv02.00.00"},
                      BadTable{"ShortStrings", Cut(TableFile({{1, "snd", "text"}, {2, "", "more"}}), 2)},
                      BadTable{"ShortRecords", Cut(TableFile({{1, "", ""}, {2, "", ""}}), 5)},
                      BadTable{"CountPastTheEnd", WithCount(0x10000000)},
                      BadTable{"StringTooLong", TableFile({{1, "", std::string(70000, 'x')}})}),
    [](const ::testing::TestParamInfo<BadTable>& info) { return std::string(info.param.label); });

TEST_F(TextTableTest, LoadReadsThroughTheFileManager)
{
    CTempFolder temp;
    temp.Write("LOC/FR/MED/Text.str", TableFile({{4986, "", "Insérez le disque %d"}, {225, "", "Halcyte"}}));
    temp.Write("LOC/FR/MED/bad.str", "garbage that is not a table");
    EXPECT_FALSE(table.Load("Text.str")); // no file manager yet
    struct Dev : CFileManagerEngine
    {
        bool IsDevMode() const override { return true; }
        void SetGameVersion(i32, i32, i32) override {}
    } dev;
    CFileManager files;
    files.SetEngine(&dev);
    files.SetRootPath(temp.path.c_str());
    files.ReadInstallDescription(nullptr);
    HostClearPathCache();
    table.SetFileManager(&files);
    EXPECT_FALSE(table.Load(nullptr));
    EXPECT_FALSE(table.Load(""));
    EXPECT_FALSE(table.Load("missing.str"));
    EXPECT_FALSE(table.Load("bad.str"));
    // The file on disk is Text.str under LOC/FR/MED, so the lookup must ignore case and find the
    // folder from a bare name.
    ASSERT_TRUE(table.Load("text.STR"));
    EXPECT_STREQ(table.GetText(4986), "Insérez le disque %d");
    EXPECT_STREQ(table.GetText(225), "Halcyte");
}
