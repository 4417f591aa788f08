// The players' profiles on a temporary tree: <root>/Datas is the data root,
// so <root>/Users is the users folder.
#include "common/FileSteps.h"
#include "game/GameTestUtil.h"
#include "host/ChildProcess.h"
#include "host/Profile.h"
#include "panorama/WarpItem.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <set>

namespace
{
class GameProfilesTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ui = new CMainInterface(1024, 768);
        app->m_SecondInterface = app->m_CurrentInterface = ui;
    }
    std::filesystem::path Users() const { return root / "Users"; }
    std::string Setting(const char* profile, const char* key)
    {
        char buffer[64] = {};
        const std::string file = (Users() / profile / "config.ini").string();
        GetPrivateProfileStringA("OPTIONS", key, "(none)", buffer, sizeof buffer, file.c_str());
        return buffer;
    }
    void WriteSetting(const char* profile, const char* key, const char* value)
    {
        const std::string file = (Users() / profile / "config.ini").string();
        WritePrivateProfileStringA("OPTIONS", key, value, file.c_str());
    }
    std::string Option(const char* key)
    {
        std::string value = "(none)";
        app->GetOption(key, value);
        return value;
    }
    CMainInterface* ui = nullptr;
};

TEST_F(GameProfilesTest, TheFirstStartMakesTheUsersFolderAndTheSecondChangesNothing)
{
    WriteConfig("[OPTION]\nbUse32BitsScreen=1\nbUseHardware=0\nbScreenResolution=2\n");
    EXPECT_EQ(app->GetUsersFolder(), Users().string());
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    EXPECT_TRUE(std::filesystem::is_directory(Users() / "Profile1"));
    // The six keys, in their order.
    EXPECT_EQ(ReadFile(Users() / "Profile1" / "config.ini"),
              "[OPTIONS]\r\nbSubtitle=1\r\nbUseHardware=0\r\nbUse32=1\r\nnWarpSpeed=2\r\nnResolution=2\r\n"
              "nVolume=100\r\n");
    EXPECT_EQ(Option("nProfiles"), "1");
    EXPECT_EQ(app->GetProfileCount(), 1);

    WriteSetting("Profile1", "nVolume", "40");
    EXPECT_FALSE(app->CreateProfile("Profile1"));
    EXPECT_FALSE(app->CreateProfile("profile1")); // the folder is found ignoring case
    EXPECT_EQ(Setting("Profile1", "nVolume"), "40");
    EXPECT_EQ(Option("nProfiles"), "1");
    ASSERT_TRUE(app->CreateProfile("Profile2"));
    EXPECT_EQ(Option("nProfiles"), "2");
}

// config.ini still counts players whose folders are gone (Users deleted to
// start afresh, a played folder copied without it): the next player's
// folder and its defaults are written all the same.
TEST_F(GameProfilesTest, AUsersFolderThatIsGoneIsMadeAgainForTheNextPlayer)
{
    WriteConfig("[OPTION]\nbUse32BitsScreen=1\nbUseHardware=0\nbScreenResolution=2\nnProfiles=2\n");
    ASSERT_FALSE(std::filesystem::exists(Users()));
    FlushDebugTrace();
    host.system.debugCalls.clear();
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    EXPECT_TRUE(std::filesystem::is_directory(Users() / "Profile1"));
    EXPECT_EQ(Setting("Profile1", "nWarpSpeed"), "2");
    EXPECT_EQ(Setting("Profile1", "bSubtitle"), "1");
    EXPECT_EQ(Option("nProfiles"), "3");
    EXPECT_EQ(Traced("Erreur"), 0);

    // A users folder that cannot be made is told, and no player is counted.
    std::filesystem::remove_all(Users());
    std::ofstream(Users(), std::ios::binary) << "not a folder";
    HostClearPathCache();
    EXPECT_FALSE(app->CreateProfile("Profile2"));
    EXPECT_EQ(Traced("Erreur( CGameApp \\ CreateProfile ) : dossier des joueurs"), 1);
    EXPECT_EQ(Option("nProfiles"), "3");
}

// The count of profiles made is read as a number held at the limits of an
// int: past the largest it stays there (2147483647 + 1 stopped the
// sanitizer build and wrote -2147483648 elsewhere).
TEST_F(GameProfilesTest, TheProfileCountNeverOverflows)
{
    const std::pair<const char*, const char*> cases[] = {{"2147483646", "2147483647"},
                                                         {"2147483647", "2147483647"},
                                                         {"99999999999", "2147483647"},
                                                         {"-99999999999", "-2147483647"}};
    std::filesystem::create_directories(Users());
    int made = 0;
    for (const auto& [stored, written] : cases)
    {
        WriteConfig(std::string("[OPTION]\nnProfiles=") + stored + "\n");
        const std::string name = "Player" + std::to_string(++made);
        ASSERT_TRUE(app->CreateProfile(name.c_str())) << stored;
        EXPECT_TRUE(std::filesystem::is_directory(Users() / name)) << stored;
        EXPECT_EQ(Option("nProfiles"), written) << stored;
    }
}

TEST_F(GameProfilesTest, SelectingAppliesTheDisplaySoundSpeedAndSubtitles)
{
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    WriteSetting("Profile1", "bUse32", "1");
    WriteSetting("Profile1", "bUseHardware", "1");
    WriteSetting("Profile1", "nResolution", "1024"); // read as three characters
    WriteSetting("Profile1", "nWarpSpeed", "3");
    WriteSetting("Profile1", "bSubtitle", "0");
    app->m_Commands.clear();
    EXPECT_TRUE(app->SetProfile("Profile1"));
    EXPECT_EQ(app->GetProfileName(), "Profile1");
    EXPECT_EQ(Option("bUse32BitsScreen"), "1");
    EXPECT_EQ(Option("bUse32BitsSprites"), "1");
    EXPECT_EQ(Option("bUseHardware"), "1");
    EXPECT_EQ(Option("bScreenResolution"), "102");
    ASSERT_FALSE(app->m_Commands.empty());
    EXPECT_EQ(app->m_Commands.back().m_Type, kCommandRecreateDisplay);
    EXPECT_FLOAT_EQ(CWarpItem::s_Speed, 1.5f);
    EXPECT_FLOAT_EQ(CWarpItem::GetMouseVelocity(), 2.5f);
    EXPECT_EQ(ui->m_Subtitles, 0);
}

TEST_F(GameProfilesTest, ThePlayerPrintsIntoTheirOwnFolder)
{
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    ASSERT_TRUE(app->CreateProfile("Profile2"));
    app->SetProfile("Profile2");
    EXPECT_EQ(GetHostPrintFolder(), (Users() / "Profile2").string());
    // The folder is the player's as it exists, whatever the case asked.
    app->SetProfile("profile1");
    EXPECT_EQ(GetHostPrintFolder(), (Users() / "Profile1").string());
    app->SetProfile("../Datas");
    EXPECT_EQ(GetHostPrintFolder(), (Users() / "Profile1").string());
}

TEST_F(GameProfilesTest, OddValuesKeepWhatTheyWouldChange)
{
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    WriteSetting("Profile1", "nWarpSpeed", "7");
    WriteSetting("Profile1", "bSubtitle", nullptr);
    CWarpItem::SetSpeed(0.5f);
    CWarpItem::SetMouseVelocity(1.5f);
    ui->m_Subtitles = 0;
    app->SetProfile("Profile1");
    EXPECT_FLOAT_EQ(CWarpItem::s_Speed, 0.5f);
    EXPECT_FLOAT_EQ(CWarpItem::GetMouseVelocity(), 1.5f);
    EXPECT_EQ(ui->m_Subtitles, 0);
    WriteSetting("Profile1", "bSubtitle", "yes");
    app->SetProfile("Profile1");
    EXPECT_EQ(ui->m_Subtitles, 0);
    WriteSetting("Profile1", "bSubtitle", "1");
    app->SetProfile("Profile1");
    EXPECT_EQ(ui->m_Subtitles, 1);
}

TEST_F(GameProfilesTest, NamesOutsideTheProfileAlphabetAreRefused)
{
    for (const char* name : {"", " Lead", "Trail ", "..", "a/b", "a\\b", "C:x", "semi;colon", "dot.dot"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(app->CreateProfile(name));
    }
    EXPECT_FALSE(app->CreateProfile(std::string(65, 'p').c_str()));
    EXPECT_TRUE(app->CreateProfile(std::string(64, 'p').c_str()));
    EXPECT_TRUE(app->CreateProfile("Mary Ann_2-b"));
    // Nothing was made outside the users folder.
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        entries.insert(entry.path().filename().string());
    // The settings, their writers' lock file, the data and the users.
    EXPECT_EQ(entries, (std::set<std::string>{"config.ini", "config.ini.lock", "Datas", "Users"}));
    app->SetProfile("Mary Ann_2-b");
    app->SetProfile("../Datas");
    EXPECT_EQ(app->GetProfileName(), "Mary Ann_2-b");
    EXPECT_GE(Traced("nom de profil refusé"), 11);
}

TEST_F(GameProfilesTest, SettingsOfScriptsGoThroughTheCurrentProfile)
{
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    app->SetProfile("Profile1");
    Send("SetProfileVar", "nDifficulty 3 and more");
    EXPECT_EQ(Setting("Profile1", "nDifficulty"), "3");
    EXPECT_EQ(Send("GetProfileVar", "nDifficulty"), "3");
    EXPECT_EQ(Send("GetProfileVar", "nMissing"), "");
    Send("SetProfileVar", "nNoValue");
    EXPECT_EQ(Setting("Profile1", "nNoValue"), "(none)");
    EXPECT_EQ(Traced("argument sans valeur"), 1);
    std::string out = "kept";
    EXPECT_FALSE(app->GetProfileVar("Profile1", "nMissing", out));
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(app->GetProfileVar("../Users", "nDifficulty", out));
}

TEST_F(GameProfilesTest, MediaSeenAreListedOnceAndExactly)
{
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    app->MediaView("avi\\Intro.avi"); // no current profile yet: nothing
    EXPECT_FALSE(std::filesystem::exists(Users() / "Profile1" / "Media.ini"));
    app->SetProfile("Profile1");
    EXPECT_EQ(Send("MediaView", "avi\\Intro.avi"), "1");
    Send("MediaView", "avi\\Intro.avi");
    Send("MediaView", "AVI\\INTRO.AVI");
    EXPECT_EQ(ReadFile(Users() / "Profile1" / "Media.ini"), "avi\\Intro.avi\nAVI\\INTRO.AVI\n");
    Send("MediaView", "two\nlines");
    Send("MediaView", std::string(255, 'm').c_str());
    EXPECT_EQ(Traced("nom de média refusé"), 2);
    Send("MediaView", std::string(254, 'm').c_str());
    Send("MediaView", std::string(254, 'm').c_str());
    EXPECT_EQ(ReadFile(Users() / "Profile1" / "Media.ini"),
              "avi\\Intro.avi\nAVI\\INTRO.AVI\n" + std::string(254, 'm') + "\n");
}

// Two game processes noting media into one player's list at once: every
// name of both is listed at the end, none lost to the other's copy.
TEST_F(GameProfilesTest, TwoProcessesNotingMediaKeepEachOthersNames)
{
    constexpr int kNames = 100;
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    app->SetProfile("Profile1");
    auto noting = [&](char who)
    {
        return [&, who]
        {
            for (int i = 0; i < kNames; ++i)
                app->MediaView((std::string(1, who) + std::to_string(i) + ".hnm").c_str());
            return 0;
        };
    };
    CChildProcess a(noting('a')), b(noting('b'));
    a.Start();
    b.Start();
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    const std::string list = "\n" + ReadFile(Users() / "Profile1" / "Media.ini");
    int missing = 0;
    for (char who : {'a', 'b'})
        for (int i = 0; i < kNames; ++i)
            if (list.find("\n" + std::string(1, who) + std::to_string(i) + ".hnm\n") == std::string::npos)
                ++missing;
    EXPECT_EQ(missing, 0) << "names lost of " << 2 * kNames;
}

// A player's setting or the media list that cannot be written (a full or
// read-only Users folder: the temporary's sync fails) is traced, as a save
// that cannot be written is, and the file is left as it was.
TEST_F(GameProfilesTest, ASettingOrAMediaNameThatCannotBeWrittenIsTraced)
{
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    app->SetProfile("Profile1");
    EXPECT_EQ(Send("MediaView", "avi\\Intro.avi"), "1");
    const std::string settings = ReadFile(Users() / "Profile1" / "config.ini");
    FlushDebugTrace();
    host.system.debugCalls.clear();
    {
        CFileSteps full("sync file ~");
        Send("SetProfileVar", "nDifficulty 2");
        Send("MediaView", "avi\\Outro.avi");
        Send("SetProfile", "Profile2"); // a new player, whose defaults are not written
    }
    EXPECT_EQ(Traced("Erreur( CGameApp \\ SetProfileVar ) : écriture de nDifficulty dans"), 1);
    EXPECT_EQ(Traced("Erreur( CGameApp \\ MediaView ) : écriture de"), 1);
    EXPECT_GE(Traced("Erreur( CGameApp \\ CreateProfile ) : écriture de"), 1);
    EXPECT_EQ(ReadFile(Users() / "Profile1" / "config.ini"), settings);
    EXPECT_EQ(ReadFile(Users() / "Profile1" / "Media.ini"), "avi\\Intro.avi\n");
}

// A player's settings or media list temporary that a killed write left
// behind ("~config.ini.XXXXXX", older than the file it was for) is removed
// when the player is chosen; the player's own config.ini.backup and names of
// the earlier form config.ini.XXXXXX stay.
TEST_F(GameProfilesTest, ChoosingAPlayerRemovesTheirStaleSettingsTemporaries)
{
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    const std::filesystem::path player = Users() / "Profile1";
    const std::vector<std::string> stale = {"~config.ini.Ab12Cd", "~Media.ini.Xy34Zw"};
    const std::vector<std::string> kept = {"config.ini.backup", "config.ini.Ab12Cd", "Media.ini.Xy34Zw"};
    for (const std::string& name : stale)
        std::ofstream(player / name) << "[OPTIONS]\r\n";
    for (const std::string& name : kept)
        std::ofstream(player / name) << "[OPTIONS]\r\n";
    const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    for (const std::string& name : stale)
        ASSERT_EQ(utimensat(AT_FDCWD, (player / name).c_str(), old, 0), 0);
    std::ofstream(player / "Media.ini") << "a.hnm\n";
    app->SetProfile("Profile1");
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(player / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(player / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(player / "Media.ini"));
    EXPECT_EQ(Setting("Profile1", "nVolume"), "100");
}
} // namespace

// A player chosen on the profiles screen for the first time gets their
// folder: their settings are written there. A player who has one keeps it.
TEST_F(GameProfilesTest, ChoosingANewPlayerMakesTheirProfile)
{
    ASSERT_TRUE(app->CreateProfile("Profile1"));
    WriteSetting("Profile1", "nVolume", "40");
    Send("SetProfile", "Profile2");
    EXPECT_TRUE(std::filesystem::is_directory(Users() / "Profile2"));
    EXPECT_EQ(Send("GetProfile"), "Profile2");
    Send("SetProfileVar", "nDifficulty 2");
    EXPECT_EQ(Setting("Profile2", "nDifficulty"), "2");
    EXPECT_EQ(app->GetProfileCount(), 2);
    Send("SetProfile", "Profile1");
    EXPECT_EQ(Setting("Profile1", "nVolume"), "40");
    EXPECT_EQ(app->GetProfileCount(), 2);
    Send("SetProfile", "../Datas"); // refused: nothing made, the player unchanged
    EXPECT_EQ(app->GetProfileCount(), 2);
    EXPECT_EQ(Send("GetProfile"), "Profile1");
}
