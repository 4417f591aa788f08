// The sample game's folder as the sample_game target lays it out, read the
// way the program reads it: its install description through the file
// manager, its archives through the archive library, its text table.
#include "files/BigFile.h"
#include "files/FileManager.h"
#include "files/TextTable.h"
#include "host/Paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

const fs::path kGame = HALCYTE_SAMPLE_GAME_DIR;

// The settings of the sample's config.ini: LOC=UK (language 1) and
// dataset=1 (quality 2, "MED\").
constexpr i32 kLanguageUk = 1;
constexpr i32 kQualityMed = 2;

class SampleGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HostClearPathCache();
        manager.SetLanguageIndex(kLanguageUk);
        manager.SetQualityIndex(kQualityMed);
        manager.SetAskDiscCallback(&SampleGameTest::AskDisc, this);
        manager.SetDataPath("datas");
        manager.SetRootPath(kGame.c_str());
        ASSERT_TRUE(manager.ReadInstallDescription("INS\\Install.ins"));
    }
    // Every file of the game is on the hard disk: a disc request is a fault.
    static bool AskDisc(u8 location, void* context)
    {
        static_cast<SampleGameTest*>(context)->discsAsked.push_back(location);
        return false;
    }
    // The content of a file opened through the file manager, or "<none>".
    std::string Content(const std::string& name)
    {
        u32 h = 0;
        if (!manager.Open(&h, name.c_str(), "rb"))
        {
            manager.Close(h);
            return "<none>";
        }
        std::string out;
        char buffer[4096];
        while (u32 got = manager.Read(h, buffer, sizeof buffer))
            out.append(buffer, got);
        manager.Close(h);
        return out;
    }
    // The names of the description's file lines, in order.
    static std::vector<std::string> DescribedFiles()
    {
        std::ifstream in(kGame / "CMN/CMN/INS/Install.ins");
        std::vector<std::string> names;
        const std::regex line(R"re(AddFile\("([^"]+)",(\d+),(\d+)\))re");
        for (std::string text; std::getline(in, text);)
            if (std::smatch m; std::regex_search(text, m, line))
                names.push_back(m[1]);
        return names;
    }

    CFileManager manager;
    std::vector<u8> discsAsked;
};

TEST_F(SampleGameTest, TheFolderHoldsTheProgramItsSettingsAndItsData)
{
    for (const char* file : {"halcyte", "config.ini", "CMN/CMN/INS/Install.ins", "cd1/cmn_cmn.bf", "cd1/cmn_med.bf",
                             "cd1/loc_UK_cmn.bf", "LOC/UK/patch.bf", "LOC/UK/CMN/Txt/Ambrine.bin",
                             "LOC/UK/CMN/Voice/dlg_046.apc", "CMN/MED/Pic/desk.jpg", "CMN/CMN/Music/theme.ogg"})
    {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::is_regular_file(kGame / file));
        EXPECT_GT(fs::file_size(kGame / file), 0u);
    }
    EXPECT_NE(fs::status(kGame / "halcyte").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// Each archive opens through the archive library, the compressed ones
// hold compressed entries, and each entry reads whole.
TEST_F(SampleGameTest, EveryArchiveOpensAndReadsThroughTheArchiveLibrary)
{
    struct Archive
    {
        const char* path;
        bool compressed;
        const char* entry;
    };
    for (const Archive& a : {Archive{"cd1/cmn_cmn.bf", false, "SCP\\GLOBAL.SCP"},
                             Archive{"cd1/cmn_med.bf", true, "PANO\\HALL.JP6"},
                             Archive{"cd1/loc_UK_cmn.bf", true, "VOICE\\DLG_040.APC"},
                             Archive{"LOC/UK/patch.bf", false, "SCP\\GARDEN.SCP"}})
    {
        SCOPED_TRACE(a.path);
        CBigFile archive;
        ASSERT_TRUE(archive.Initialize(kBigFileVersion));
        ASSERT_TRUE(archive.OpenArchive((kGame / a.path).c_str(), 0)) << archive.GetLastErrorText();
        u32 files = 0, compressed = 0;
        std::vector<std::string> folders;
        BigFileIterator it;
        for (bool more = archive.FindFirst(it); more; more = archive.FindNext(it))
            if (!it.file)
                folders.push_back(it.entry->name);
        for (const std::string& folder : folders)
        {
            ASSERT_TRUE(archive.PushDirectory());
            ASSERT_TRUE(archive.EnterDirectory(folder.c_str()));
            for (bool more = archive.FindFirst(it); more; more = archive.FindNext(it))
                if (it.file)
                {
                    ++files;
                    compressed += it.file->compressedSize != 0 ? 1 : 0;
                }
            archive.PopDirectory();
        }
        EXPECT_GT(files, 0u);
        EXPECT_EQ(compressed > 0, a.compressed);

        u32 handle = 0;
        ASSERT_TRUE(archive.Open(a.entry, &handle, kBigFileModeBinary));
        const u32 size = archive.GetSize(handle);
        std::vector<char> bytes(size + 1);
        u32 got = 0;
        ASSERT_TRUE(archive.Read(handle, bytes.data(), size + 1, &got));
        EXPECT_EQ(got, size);
        archive.Close(handle);
    }
}

// Every file the install description lists opens through the file manager
// without a disc, and holds what its name says it is.
TEST_F(SampleGameTest, EveryDescribedFileOpensAndIsOfItsKind)
{
    const std::vector<std::pair<std::string, std::string>> signatures = {
        {".scp", "-- "},         {".lvl", ""},     {".spr", "HSPL"}, {".spw", "HSPL"}, {".jp6", "JP6"},
        {".wav", "RIFF"},        {".ogg", "OggS"}, {".apc", ""},     {".jpg", "\xFF\xD8"},
        {".bin", "STRv02.00.00"}, {".db", std::string("\xFF\0\0\0\x0B", 5)}, {".hnm", ""},
        {".srt", "1\n"}};
    const std::vector<std::string> names = DescribedFiles();
    ASSERT_GE(names.size(), 40u);
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const std::string content = Content(name);
        ASSERT_NE(content, "<none>");
        EXPECT_FALSE(content.empty());
        std::string extension = fs::path(name).extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool known = false;
        for (const auto& [ext, head] : signatures)
            if (ext == extension)
            {
                known = true;
                EXPECT_EQ(content.substr(0, head.size()), head);
            }
        EXPECT_TRUE(known) << "a kind of file the test does not know";
    }
    EXPECT_TRUE(discsAsked.empty());
}

// The patch archive gives its own garden script; the other scripts come
// from the common archive, whatever the case of their folder's name.
TEST_F(SampleGameTest, ThePatchArchiveOverridesTheGardenScript)
{
    EXPECT_NE(Content("Scp\\Garden.scp").find("Log(\"Garden: patched\")"), std::string::npos);
    EXPECT_NE(Content("scp\\BUILDMENU.scp").find("BUILDMENU = {}"), std::string::npos);
    EXPECT_NE(Content("Scp\\Global.scp").find("GLOBAL = {}"), std::string::npos);
}

// The text table loads from the language folder, and the voice of each
// spoken line opens: the greeting and the farewell name their APC file, the
// dialogue's retorts a sound the in-game interface plays as
// "OGG\<sound>.ogg".
TEST_F(SampleGameTest, TheTextTableLoadsAndItsVoicesOpen)
{
    CTextTable table;
    table.SetFileManager(&manager);
    ASSERT_TRUE(table.Load("Txt\\Ambrine.bin"));
    EXPECT_STREQ(table.GetText(10), "New game");
    EXPECT_STREQ(table.GetText(14), "Quit");
    // The display names of the levels and places.
    EXPECT_STREQ(table.GetText(4529), "The village");
    EXPECT_STREQ(table.GetText(4530), "The tower");
    for (u32 id = 4531; id <= 4534; ++id)
        EXPECT_STRNE(table.GetText(id), "") << id;
    for (u32 id : {40u, 42u, 44u, 46u})
    {
        SCOPED_TRACE(id);
        std::string text, sound;
        ASSERT_TRUE(table.GetSoundFile(id, text, sound));
        EXPECT_FALSE(text.empty());
        const bool retort = id == 42 || id == 44;
        const std::string file = retort ? "OGG\\" + sound + ".ogg" : sound;
        EXPECT_EQ(fs::path(sound).has_extension(), !retort) << sound;
        EXPECT_NE(Content(file), "<none>") << file;
    }
    std::string text, sound;
    ASSERT_TRUE(table.GetSoundFile(41, text, sound));
    EXPECT_EQ(sound, "") << "a subject is not spoken";
}
} // namespace
