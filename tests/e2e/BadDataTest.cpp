// Bad data: a copy of the sample game with one damaged file of each kind
// (a level, a panorama, a picture, a sprite, a sound, a script, a save, a
// profile and an archive). The program traces each failed load and goes on:
// the damaged picture is drawn as a checkerboard, the damaged sound is
// silent, the damaged save is refused and its slot reads as empty; it never
// crashes and ends with the exit code 0 when its window is closed.
//
// Archives: the patch archive holds the garden's script, and a scene whose
// script does not load fails its whole level, so the damaged patch archive
// has a run of its own after the first. A data archive that does not open
// stops the file manager's search (it stops at the first archive of its
// search order that fails), so that a damaged language archive hides the
// common one behind it and the start fails, traced, with the exit code 1.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
namespace fs = std::filesystem;
using e2e::GameRun;

// Keeps the first `keep` bytes of the file and puts `tail` after them.
void Damage(const fs::path& file, std::size_t keep, const std::string& tail)
{
    ASSERT_TRUE(fs::exists(file)) << file;
    std::string bytes = GameRun::ReadFile(file);
    bytes.resize(std::min(keep, bytes.size()));
    GameRun::WriteFile(file, bytes + tail);
}

// Copies the tree of one of the sample's archives, lets `damage` change it
// and packs it into the game's copy in place of the archive.
template <typename F> void Repack(GameRun& run, const std::string& tree, bool compress, F damage)
{
    const fs::path copy = run.Root() / tree;
    fs::copy(fs::path(HALCYTE_SAMPLE_WORK_DIR) / tree, copy, fs::copy_options::recursive);
    damage(copy);
    const std::string command = std::string("'") + HALCYTE_HDATA + "' pack '" + copy.string() + "' '" +
                                (run.Game() / "cd1" / (tree + ".bf")).string() + "'" +
                                (compress ? " --compress" : "") + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class BadDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Scripts, levels and sprites: the second level cut after its
        // header, the key's sprite and the encyclopedia's script damaged.
        Repack(run, "cmn_cmn", false, [](const fs::path& tree) {
            Damage(tree / "Lvl" / "Tower.lvl", 40, "");
            Damage(tree / "Spr" / "key.spr", 12, std::string(64, '\xff'));
            Damage(tree / "Scp" / "Encyclopedia.scp", 1u << 20, "\nfunction ENCYCLOPEDIA.Broken(\n");
        });
        // The garden's panorama cut in its first face, the door's sound
        // without its header.
        Repack(run, "cmn_med", true, [](const fs::path& tree) {
            Damage(tree / "Pano" / "garden.jp6", 200, "");
            Damage(tree / "Snd" / "door.wav", 0, std::string(300, 'x'));
        });
        // The menus' background: the start of a JPEG, then nothing.
        Damage(run.Game() / "CMN" / "CMN" / "Jpg" / "Menu.jpg", 10, "");
        // The first player's profile with values out of every range, and
        // a save in slot 1 that is not one.
        GameRun::WriteFile(run.Users() / "Profile1" / "config.ini",
                           "[OPTIONS]\r\nbUse32=77\r\nnResolution=-9\r\nbUseHardware=zz\r\nnWarpSpeed=~\r\n"
                           "nVolume=99999999999\r\nbSubtitle=\x01\x02\r\n\xff\xfe[[[\r\n");
        GameRun::WriteFile(run.Users() / "Profile1" / "Save.001", "SAVE" + std::string(40, '\x7f'));
    }

    // A line of the trace holding each text.
    void ExpectTraced(const std::vector<std::string>& texts)
    {
        for (const std::string& text : texts)
            EXPECT_TRUE(run.LogHas(text)) << "not traced: " << text << "\n" << run.Describe();
    }

    GameRun run{"bad-data"};
};

// Each step reaches one damaged file.
const char* const kScript = R"(timeout 10000
player 1
wait 300
shot ../menus.ppm
lua UpdateTextSav("Profile1")
check IsEmptySav(1) == 1
check RestaureGameSav(1) == -1
check IsEmptySav(1) == 1
lua StopPuzzle() bInGame = 1 NewGame()
untillua GetCurSceneName() == "Hall_1"
wait 300
log bad: in game
lua Sound("Door", 1)
wait 100
lua SetStateLevel("Village", "Garden", "Warp_1", "")
wait 300
log bad: garden
lua GotoTower()
wait 500
check GetCurLevelName() == "Village"
log bad: done
close
frames 300
log still running
)";

// With the patch archive damaged as well: the new game's level fails.
const char* const kPatchScript = R"(timeout 10000
player 1
wait 300
lua StopPuzzle() bInGame = 1 NewGame()
wait 800
log bad: no level
close
frames 300
log still running
)";

TEST_F(BadDataTest, EachFailedLoadIsTracedAndTheGameGoesOn)
{
    ASSERT_EQ(run.Run(kScript), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: bad: done")) << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running"));
    const std::vector<std::string> traced = {
        // The picture: the JPEG background is not made, and so not drawn.
        "Erreur( CJpegItem \\ Create ) : Erreur lecture image de fond",
        "Erreur( CJpegItem \\ LoadImage ) : Fichier Jpg\\Menu.jpg illisible (header)",
        // The save: refused, its slot empty before and after.
        "Erreur ( CSaveManager \\ Load ) : sauvegarde ./../Users/Profile1/Save.001 invalide",
        // The sprite: the interface's key is not made, nor given to the
        // inventory.
        "Erreur( CSprItem \\ Create ) : Erreur creation sprite Key, fichier <Spr\\key.spr>",
        "Interface: no key sprite",
        "Erreur( CInterfaceFunctions \\ AddInventoryItem ) : item <Key> introuvable",
        // The script: the encyclopedia has no definition.
        "Erreur ( CScriptManager \\ CreateScript ) : Erreur de chargement du script 'Scp\\Encyclopedia.scp'",
        "Erreur ( CDataBase \\ Create ) : Erreur création script",
        // The sound: never made, its file named, so silent when played.
        "Erreur ( CSound \\ Load ) : fichier son <Snd\\door.wav> illisible",
        "Erreur( CSoundManagerEx \\ GetNameSnd ) : Son introuvable : <Door>",
        // The panorama: the garden has no view, its zones no surface.
        "Erreur( CJP6Loader \\ Open ) : face 0 hors du fichier",
        "Erreur( CWarpItem \\ Loadpanorama ) : Erreur ouverture fichier Pano\\garden.jp6",
        // The level: not loaded, the game stays in the first one.
        "Erreur( CCore \\ LoadLevel ) : Erreur lecture level Lvl\\Tower.lvl",
    };
    ExpectTraced(traced);
    // What follows from them, and nothing else.
    std::vector<std::string> expected = traced;
    for (const char* text : {
             "Erreur Lua : SCP\\ENCYCLOPEDIA.SCP:",
             "Erreur( CWarpItem \\ Create ) : Lecture panarama impossible",
             "Erreur( CWarpItem \\ Creater ) : Erreur création objet",
             "Erreur( CZoneItem \\ Creater ) : Erreur pas de warp ou de vue fixe pour la zone",
             "Erreur( CScene \\ PlayAnimSprite ):Erreur Animation introuvable (Bird Fly)",
             "Erreur( CScene \\ StopAnimSprite ):Erreur Animation introuvable",
             "Erreur( CDecor \\ Create ) : Nombre d'enregistrements invalide",
             "Erreur( CCore \\ SetCurLevel ) : Erreur Level Tower introuvable",
         })
        expected.push_back(text);
    const auto unexpected = e2e::UnexpectedFailures(run.Log(), expected);
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);

    // The menus' background did not load: the screen behind the buttons
    // stays black.
    e2e::Picture menus;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "menus.ppm", menus));
    ASSERT_EQ(menus.width, 640u);
    for (u32 y = 150; y < 300; y += 10)
        for (u32 x = 10; x < 200; x += 10)
            ASSERT_EQ(menus.pixels[y * menus.width + x], 0u) << x << ", " << y;

    // The patch archive damaged as well: the garden's script is in it, and
    // the new game's level fails with its scene; the program goes on.
    Damage(run.Game() / "LOC" / "UK" / "patch.bf", 0, std::string(64, '\x5a'));
    ASSERT_EQ(run.Run(kPatchScript), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: bad: no level")) << run.Describe();
    ExpectTraced({
        "Erreur( CBigFile \\ OpenArchive ) : ./LOC/UK/patch.bf n'est pas une archive",
        "Erreur ( CScriptManager \\ CreateScript ) : Erreur de chargement du script 'Scp\\Garden.scp'",
        "Erreur( CCore \\ LoadLevel ) : Erreur lecture level Lvl\\Village.lvl",
    });
}


// The tower's level damaged: after the travel video the garden stays, whole
// (its zones heard again, its visit counted), and the gate can be clicked
// again.
TEST(BadTowerTest, AfterTheTravelTheGardenStaysWholeWhenTheTowerDoesNotLoad)
{
    GameRun run("bad-tower");
    Repack(run, "cmn_cmn", false, [](const fs::path& tree) { Damage(tree / "Lvl" / "Tower.lvl", 40, ""); });
    const std::string face = "moveto 500 240\nframes 5\nmoveto 320 240\nframes 10\n";
    const std::string script = std::string("timeout 15000\nplayer 1\n") + e2e::kMenuReady +
                               e2e::Click(320, e2e::MenuRow(0)) +
                               "untillua GetCurSceneName() == \"Hall_1\"\nuntillua IsTransitionRunning() == 0\n"
                               "lua g_GateOpen = 1\n" +
                               face + R"(click
untillua GetCurSceneName() == "Warp_1"
untillua IsTransitionRunning() == 0
wait 300
)" + face + R"(click
untillua IsVideoPlaying() == 1
untillua IsVideoPlaying() == 0
wait 500
check GetCurLevelName() == "Village"
check GetCurSceneName() == "Warp_1"
check g_ToTower == 0
check g_Visits["Warp_1"] == 2
)" + face + R"(click
frames 3
check g_ToTower == 1
log bad tower: the gate heard again
quit
)";
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Erreur( CCore \\ LoadLevel ) : Erreur lecture level Lvl\\Tower.lvl")) << run.Describe();
}

// A scene's Update that never returns: the call is stopped when its budget
// is spent, with one traced error, and the game draws its next frames (the
// next Updates run).
TEST(EndlessScriptTest, ASceneUpdateThatNeverReturnsIsStoppedAndTheGameGoesOn)
{
    GameRun run("endless-update");
    const char* const script = R"(timeout 10000
player 1
budget 300
lua StopPuzzle() bInGame = 1 NewGame()
untillua GetCurSceneName() == "Hall_1"
lua e2e_updates = 0 HALL.Update = function(t) if e2e_looped == nil then e2e_looped = 1 while 1 do end end e2e_updates = e2e_updates + 1 return 1 end
until runs too long
untillua e2e_updates >= 10
frames 10
log endless: done
close
frames 300
log still running
)";
    ASSERT_EQ(run.Run(script), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: endless: done")) << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running"));
    const std::vector<std::string> stopped = run.LogLines("runs too long (more than 300 ms in one call)");
    ASSERT_EQ(stopped.size(), 1u) << run.Describe();
    EXPECT_NE(stopped[0].find("Erreur Lua : "), std::string::npos) << stopped[0];
}

TEST(BadArchiveTest, ADamagedDataArchiveFailsTheStartWithCodeOne)
{
    GameRun run("bad-archive");
    GameRun::WriteFile(run.Game() / "cd1" / "loc_UK_cmn.bf", std::string(64, '\x5a'));
    EXPECT_EQ(run.Run("frames 1\n"), 1) << run.Describe();
    EXPECT_TRUE(run.LogHas("./cd1/loc_UK_cmn.bf n'est pas une archive")) << run.Describe();
    EXPECT_TRUE(run.LogHas("Echec du démarrage du jeu")) << run.Describe();
}
} // namespace
