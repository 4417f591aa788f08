#include "hdata/Hdata.h"

#include "TestArchive.h"
#include "common/FileSteps.h"
#include "files/BigFile.h"
#include "files/PlantedLinks.h"
#include "files/TempFolder.h"
#include "files/TextTable.h"
#include "hdata/TextTableSource.h"
#include "host/ChildProcess.h"
#include "host/System.null.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sstream>

namespace
{
class HdataTest : public ::testing::Test
{
protected:
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "hdata");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        out.str("");
        err.str("");
        return RunHdata(static_cast<int>(argv.size()), argv.data(), out, err);
    }
    std::string File(const std::string& relative)
    {
        std::ifstream in(temp.path / relative, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void MakeTree()
    {
        temp.Write("tree/Scp/Global.scp", "function Initialize() end\n");
        temp.Write("tree/LEVELS/Intro/Scene1.DAT", std::string(4000, 'x') + "tail");
        temp.Write("tree/readme.TXT", "hi");
        temp.Write("tree/empty.bin", "");
        std::filesystem::create_directories(temp.path / "tree/Empty Folder");
    }

    CScopedNullHost host;
    CTempFolder temp;
    std::ostringstream out, err;
};
} // namespace

TEST_F(HdataTest, PackListAndExtract)
{
    MakeTree();
    ASSERT_EQ(Run({"pack", temp / "tree", temp / "a.bf"}), 0) << err.str();
    ASSERT_EQ(Run({"list", temp / "a.bf"}), 0) << err.str();
    EXPECT_EQ(out.str(), "empty.bin\t0\t0\n"
                         "LEVELS\\Intro\\Scene1.DAT\t4004\t0\n"
                         "readme.TXT\t2\t0\n"
                         "Scp\\Global.scp\t26\t0\n");
    ASSERT_EQ(Run({"extract", temp / "a.bf", "levels/intro/SCENE1.dat", temp / "out.dat"}), 0) << err.str();
    EXPECT_EQ(File("out.dat"), std::string(4000, 'x') + "tail");
    ASSERT_EQ(Run({"extract", temp / "a.bf", "SCP\\global.SCP"}), 0);
    EXPECT_EQ(out.str(), "function Initialize() end\n");
    ASSERT_EQ(Run({"extract", temp / "a.bf", "empty.bin"}), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(Run({"extract", temp / "a.bf", "missing.txt"}), 1);
    EXPECT_NE(err.str().find("missing.txt"), std::string::npos);

    // The library sees the empty folder too.
    CBigFile archive;
    ASSERT_TRUE(archive.Initialize(kBigFileVersion));
    ASSERT_TRUE(archive.OpenArchive((temp / "a.bf").c_str(), 0));
    EXPECT_EQ(archive.GetFileCount(), 4u);
    EXPECT_EQ(archive.GetDirectoryCount(), 4u);
    EXPECT_TRUE(archive.ChangeDirectory("empty folder"));
}

// An entry that ends before its size leaves the output as it was: no empty
// or partial file where there was none, the previous file whole.
TEST_F(HdataTest, AnEntryThatEndsEarlyLeavesTheOutputAsItWas)
{
    CTestArchive a;
    // The entry says 100 bytes; its packed stream gives 10.
    a.root = {TestArchiveEntry::Packed("p.txt", std::string(100, 'x'),
                                       CCodecStreamWriter().Literals("0123456789").End().Stream(100))};
    a.Save(temp.path / "short.bf");
    temp.Write("keep.txt", "previous");
    EXPECT_EQ(Run({"extract", temp / "short.bf", "p.txt", temp / "keep.txt"}), 1);
    EXPECT_EQ(err.str(), "hdata: p.txt ended early\n");
    EXPECT_EQ(File("keep.txt"), "previous");
    EXPECT_EQ(Run({"extract", temp / "short.bf", "p.txt", temp / "new.txt"}), 1);
    EXPECT_FALSE(std::filesystem::exists(temp.path / "new.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path), std::filesystem::directory_iterator{}), 2)
        << "no temporary file is left";
}

TEST_F(HdataTest, PackCompressesWhatGetsSmaller)
{
    MakeTree();
    ASSERT_EQ(Run({"pack", temp / "tree", temp / "c.bf", "--compress"}), 0) << err.str();
    ASSERT_EQ(Run({"list", temp / "c.bf"}), 0);
    std::istringstream lines(out.str());
    std::string line;
    std::map<std::string, std::pair<u32, u32>> sizes;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string name;
        u32 size = 0, packed = 0;
        std::getline(fields, name, '\t');
        fields >> size >> packed;
        sizes[name] = {size, packed};
    }
    EXPECT_EQ(sizes["LEVELS\\Intro\\Scene1.DAT"].first, 4004u);
    EXPECT_GT(sizes["LEVELS\\Intro\\Scene1.DAT"].second, 0u);
    EXPECT_LT(sizes["LEVELS\\Intro\\Scene1.DAT"].second, 1000u);
    EXPECT_EQ(sizes["readme.TXT"].second, 0u); // two bytes do not get smaller
    ASSERT_EQ(Run({"extract", temp / "c.bf", "levels\\intro\\scene1.dat"}), 0);
    EXPECT_EQ(out.str(), std::string(4000, 'x') + "tail");
}

TEST_F(HdataTest, PackRefusesNamesThatDifferOnlyInCase)
{
    temp.Write("tree/a.txt", "1");
    temp.Write("tree/A.TXT", "2");
    EXPECT_EQ(Run({"pack", temp / "tree", temp / "a.bf"}), 1);
    EXPECT_NE(err.str().find("letter case"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temp.path / "a.bf"));
    EXPECT_EQ(Run({"pack", temp / "nothing", temp / "b.bf"}), 1);
}

// A link inside the tree stands for what it leads to, under its own name:
// no entry is named after the link's target (outside the tree), and what
// cannot be stored is named in a line each.
TEST_F(HdataTest, PackStoresLinksUnderTheirOwnNamesAndNamesWhatItSkips)
{
    namespace fs = std::filesystem;
    temp.Write("outside/secret.txt", "secret");
    temp.Write("outside/shared/Music.ogg", "ogg");
    temp.Write("tree/Scp/Global.scp", "g");
    fs::create_symlink(temp.path / "outside/secret.txt", temp.path / "tree/Scp/link.txt");
    fs::create_directory_symlink(temp.path / "outside/shared", temp.path / "tree/Sounds");
    fs::create_symlink(temp.path / "nowhere", temp.path / "tree/dangling.txt");
    fs::create_directory_symlink(temp.path / "tree", temp.path / "tree/Scp/loop");
    ASSERT_EQ(::mkfifo((temp.path / "tree/fifo").c_str(), 0600), 0);

    ASSERT_EQ(Run({"pack", temp / "tree", temp / "a.bf"}), 0) << err.str();
    EXPECT_EQ(err.str(), "hdata: skipped Scp/loop: a folder already being packed (a loop of links)\n"
                         "hdata: skipped dangling.txt: a link that leads nowhere\n"
                         "hdata: skipped fifo: not a file or a folder\n");
    ASSERT_EQ(Run({"list", temp / "a.bf"}), 0) << err.str();
    EXPECT_EQ(out.str(), "Scp\\Global.scp\t1\t0\n"
                         "Scp\\link.txt\t6\t0\n"
                         "Sounds\\Music.ogg\t3\t0\n");
    ASSERT_EQ(Run({"extract", temp / "a.bf", "scp\\link.txt"}), 0) << err.str();
    EXPECT_EQ(out.str(), "secret");
}

// A pack that fails on the way (here at the second of two names that
// differ only in case, or on a file it cannot read) keeps the archive
// already at OUT, as the other tools keep their outputs, and leaves no
// temporary file beside it.
TEST_F(HdataTest, APackThatFailsKeepsThePreviousArchive)
{
    MakeTree();
    ASSERT_EQ(Run({"pack", temp / "tree", temp / "a.bf"}), 0) << err.str();
    const std::string previous = File("a.bf");
    temp.Write("tree/zz/a.txt", "1");
    temp.Write("tree/zz/A.TXT", "2");
    EXPECT_EQ(Run({"pack", temp / "tree", temp / "a.bf"}), 1);
    EXPECT_NE(err.str().find("letter case"), std::string::npos) << err.str();
    EXPECT_EQ(File("a.bf"), previous);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 2u) << "a temporary file is left beside the archive";
}

// A pack that fails when it writes the archive's directory and header (a
// full disk; here a file size limit, in a child process, that the files'
// data fit and the directory does not) keeps the previous archive too.
TEST_F(HdataTest, APackThatFailsWritingItsDirectoryKeepsThePreviousArchive)
{
    constexpr std::size_t kData = 200000;
    std::string data(kData, '\0');
    for (std::size_t i = 0; i < kData; ++i)
        data[i] = static_cast<char>((i * 7919u) >> 3); // stored: never smaller compressed
    temp.Write("tree/data.bin", data);
    temp.Write("a.bf", "the previous archive");
    CChildProcess pack([&] {
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails (EFBIG) instead of killing
        const rlimit limit = {kBigFileHeaderSize + kData, kBigFileHeaderSize + kData};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        return Run({"pack", temp / "tree", temp / "a.bf"});
    });
    EXPECT_EQ(pack.Wait(), 1);
    const std::string archive = File("a.bf");
    EXPECT_TRUE(archive == "the previous archive") << "replaced by " << archive.size() << " bytes";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 2u) << "a temporary file is left beside the archive";
}

// The archive written into the tree it packs is not packed into itself,
// nor is the previous archive there.
TEST_F(HdataTest, PackLeavesOutTheArchiveInsideTheTree)
{
    temp.Write("tree/a.txt", "1");
    ASSERT_EQ(Run({"pack", temp / "tree", temp / "tree/a.bf"}), 0) << err.str();
    ASSERT_EQ(Run({"pack", temp / "tree", temp / "tree/a.bf"}), 0) << err.str();
    ASSERT_EQ(Run({"list", temp / "tree/a.bf"}), 0) << err.str();
    EXPECT_EQ(out.str(), "a.txt\t1\t0\n");
}

// Another user's links beside an output of hdata (OUT.part, OUT.tmp, OUT
// itself) are never written through.
TEST_F(HdataTest, LinksPlantedBesideTheOutputsAreNotWrittenThrough)
{
    MakeTree();
    temp.Write("text.txt", "225\t\tHalcyte\n");
    const std::vector<std::vector<std::string>> runs = {
        {"pack", temp / "tree", temp / "a.bf"},
        {"strings-build", temp / "text.txt", temp / "b.str"},
        {"extract", temp / "a.bf", "readme.txt", temp / "c.txt"},
    };
    for (const std::vector<std::string>& run : runs)
    {
        const CPlantedLinks links(run.back(), temp.path / "victim");
        ASSERT_EQ(Run(run), 0) << run[0] << ": " << err.str();
        links.ExpectUntouched();
    }
    EXPECT_EQ(File("c.txt"), "hi");
}

// Every output of hdata goes through the one replacement: its temporary
// synced, renamed into place, the folder synced; a sync that fails fails
// the command, the previous output kept.
TEST_F(HdataTest, EachOutputIsSyncedBeforeItsRenameAndAFailedSyncFailsTheCommand)
{
    MakeTree();
    temp.Write("text.txt", "225\t\tHalcyte\n");
    const std::string folder = temp.path.filename().string();
    const std::vector<std::vector<std::string>> runs = {
        {"pack", temp / "tree", temp / "a.bf"},
        {"strings-build", temp / "text.txt", temp / "b.str"},
        {"extract", temp / "a.bf", "readme.txt", temp / "c.txt"},
    };
    for (const std::vector<std::string>& run : runs)
    {
        const std::string name = std::filesystem::path(run.back()).filename().string();
        {
            CFileSteps steps;
            ASSERT_EQ(Run(run), 0) << run[0] << ": " << err.str();
            EXPECT_EQ(steps.Steps(), (std::vector<std::string>{"make ~", "sync file ~", "rename " + name,
                                                               "sync folder " + folder}))
                << run[0];
        }
        const std::string before = File(name);
        CFileSteps failing("sync file");
        EXPECT_EQ(Run(run), 1) << run[0] << ": an output not synced was answered for";
        EXPECT_EQ(File(name), before) << run[0];
    }
}

TEST_F(HdataTest, StringsBuildAndDump)
{
    temp.Write("text.txt", "225\t\tHalcyte\r\n"
                           "\n"
                           "4986\tvoice\\\\insert.ogg\tInsérez le disque %d\\nPuis cliquez\\tici\n"
                           "3\t\t\n"
                           "10\ts10.wav\tback\\\\slash");
    ASSERT_EQ(Run({"strings-build", temp / "text.txt", temp / "text.str"}), 0) << err.str();
    const std::string file = File("text.str");
    EXPECT_EQ(file.substr(0, 12), "STRv02.00.00");
    ASSERT_EQ(Run({"strings-dump", temp / "text.str"}), 0) << err.str();
    EXPECT_EQ(out.str(), "3\t\t\n"
                         "10\ts10.wav\tback\\\\slash\n"
                         "225\t\tHalcyte\n"
                         "4986\tvoice\\\\insert.ogg\tInsérez le disque %d\\nPuis cliquez\\tici\n");
    // The dump builds the same file again.
    temp.Write("again.txt", out.str());
    ASSERT_EQ(Run({"strings-build", temp / "again.txt", temp / "again.str"}), 0);
    EXPECT_EQ(File("again.str"), file);
}

TEST_F(HdataTest, AByteOrderMarkBeforeTheFirstLineIsReadPast)
{
    temp.Write("text.txt", "\xEF\xBB\xBF" "225\t\tHalcyte\r\n4986\t\tfin\r\n");
    ASSERT_EQ(Run({"strings-build", temp / "text.txt", temp / "text.str"}), 0) << err.str();
    ASSERT_EQ(Run({"strings-dump", temp / "text.str"}), 0) << err.str();
    EXPECT_EQ(out.str(), "225\t\tHalcyte\n4986\t\tfin\n");
}

// The game refuses a text table larger than CTextTable::kMaxFileSize and
// ends its start: the build refuses one and takes one of exactly that size;
// the dump refuses one too.
TEST_F(HdataTest, ATableLargerThanTheGameReadsIsRefused)
{
    const std::size_t limit = CTextTable::kMaxFileSize;
    const std::size_t count = limit / (16 + CTextTable::kMaxString) + 1;
    const std::size_t texts = limit - 20 - 16 * count; // the bytes of the texts at the limit
    auto source = [&](std::size_t extra)
    {
        std::string text;
        text.reserve(limit + count * 16);
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::size_t length = texts / count + (i < texts % count) + (i + 1 == count ? extra : 0);
            text += std::to_string(i + 1) + "\t\t" + std::string(length, 'a' + i % 26) + "\n";
        }
        return text;
    };
    // In memory: the tables are of 64 MiB.
    std::vector<u8> file;
    std::string error;
    std::istringstream over(source(1));
    EXPECT_FALSE(BuildTextTable(over, file, error));
    EXPECT_EQ(error, "the table would be " + std::to_string(limit + 1) + " bytes, more than the " +
                         std::to_string(limit) + " the game reads");
    EXPECT_TRUE(file.empty());
    std::istringstream at(source(0));
    ASSERT_TRUE(BuildTextTable(at, file, error)) << error;
    EXPECT_EQ(file.size(), limit);
    // One byte more than the game reads, made by hand: the dump says so.
    file.push_back(0);
    std::ostringstream dump;
    EXPECT_FALSE(DumpTextTable(file, dump, error));
    EXPECT_EQ(error, "a file of " + std::to_string(limit + 1) + " bytes, more than the " + std::to_string(limit) +
                         " the game reads as a text table");
    EXPECT_EQ(dump.str(), "");
}

struct BadSource
{
    const char* label;
    const char* text;
    const char* message;
};

class HdataBadSourceTest : public HdataTest, public ::testing::WithParamInterface<BadSource>
{
};

TEST_P(HdataBadSourceTest, ABadSourceIsRefusedWithItsLine)
{
    temp.Write("bad.txt", std::string("1\t\tfine\n") + GetParam().text);
    EXPECT_EQ(Run({"strings-build", temp / "bad.txt", temp / "bad.str"}), 1);
    EXPECT_NE(err.str().find("line 2"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(GetParam().message), std::string::npos) << err.str();
}

INSTANTIATE_TEST_SUITE_P(Sources, HdataBadSourceTest,
                         ::testing::Values(BadSource{"RepeatedId", "1\t\tagain\n", "twice"},
                                           BadSource{"MissingTab", "2\tonly one tab\n", "expected"},
                                           BadSource{"ExtraTab", "2\ta\tb\tc\n", "expected"},
                                           BadSource{"BadId", "x2\t\ttext\n", "id"},
                                           BadSource{"IdTooLarge", "4294967296\t\ttext\n", "id"},
                                           BadSource{"BadEscape", "2\t\tC:\\path\n", "backslash"},
                                           BadSource{"NotUtf8", "2\t\t\xE9t\xE9\n", "UTF-8"}),
                         [](const ::testing::TestParamInfo<BadSource>& info) { return std::string(info.param.label); });

TEST_F(HdataTest, UsageAndDamagedFiles)
{
    EXPECT_EQ(Run({}), 2);
    // The usage names every command the tool runs.
    for (const char* command : {"pack", "list", "extract", "strings-build", "strings-dump", "level-build",
                                "level-dump", "db-build", "db-dump", "db-import"})
        EXPECT_NE(err.str().find(std::string("  hdata ") + command + " "), std::string::npos) << command;
    EXPECT_EQ(Run({"frobnicate"}), 2);
    EXPECT_EQ(Run({"list"}), 2);
    EXPECT_EQ(Run({"pack", "a"}), 2);
    temp.Write("junk.bf", "this is not an archive, not at all, no");
    EXPECT_EQ(Run({"list", temp / "junk.bf"}), 1);
    EXPECT_NE(err.str().find("-5530"), std::string::npos) << err.str();
    EXPECT_EQ(Run({"strings-dump", temp / "junk.bf"}), 1);
    EXPECT_EQ(Run({"strings-dump", temp / "missing.str"}), 1);
}
