#include "common/TestFolder.h"
#include "hscript/Hscript.h"
#include "host/Paths.h"
#include "../files/TestArchive.h"
#include "script/Lua40.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class HscriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestFolder("halcyte-hscript");
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        HostClearPathCache();
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string Write(const std::string& relative, const std::string& content)
    {
        const std::filesystem::path full = root / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        HostClearPathCache();
        return full.string();
    }
    int Hscript(std::vector<std::string> args)
    {
        args.insert(args.begin(), "hscript");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        out.str("");
        err.str("");
        return RunHscript(static_cast<int>(argv.size()), argv.data(), out, err);
    }
    std::filesystem::path root;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(HscriptTest, CheckReportsTheFirstSyntaxErrorWithItsLine)
{
    const std::string good = Write("good.scp", "function f(s) %print(s) end\nfor k, v in {1} do end\n");
    const std::string bad = Write("bad.scp", "x = 1\n\ny = = 2\n");
    EXPECT_EQ(Hscript({"check", good}), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(Hscript({"check", good, bad}), 1);
    EXPECT_EQ(err.str().rfind(bad + ":3:", 0), 0u) << err.str();
    EXPECT_EQ(Hscript({"check", (root / "none.scp").string()}), 1);
    EXPECT_EQ(Hscript({"check"}), 2);
}

TEST_F(HscriptTest, RunLoadsTheScriptAndCallsItsInitialize)
{
    Write("CMN/CMN/Scp/Test.scp", "TEST = {}\nfunction TEST.Initialize() write('n=', 1/4) print(GetRotation3D('a').w) end\n"
                                  "function TEST.UnInitialize() end\n");
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Test.scp"}), 0) << err.str();
    EXPECT_EQ(out.str(), "n=0.251\n");

    Write("CMN/CMN/Scp/Fails.scp", "FAILS = {}\nfunction FAILS.Initialize() error('no') end\n");
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Fails.scp"}), 1);
    EXPECT_NE(err.str().find("SCP\\FAILS.SCP:2:"), std::string::npos) << err.str();
    // Why a script does not load: a name the folder lacks, or Lua's refusal.
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Missing.scp"}), 1);
    EXPECT_NE(err.str().find("Scp\\Missing.scp: the script does not load: no such file in the game folder"),
              std::string::npos)
        << err.str();
    Write("CMN/CMN/Scp/Bad.scp", "x = = 1\n");
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Bad.scp"}), 1);
    EXPECT_NE(err.str().find("SCP\\BAD.SCP:1:"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Scp\\Bad.scp: the script does not load: Lua refuses it"), std::string::npos)
        << err.str();
}
// A game folder as the game reads it: config.ini's language and data set,
// the install description in CMN\CMN\INS, the script inside an archive of
// the disc folder. Nothing is a loose file at the root.
TEST_F(HscriptTest, RunReadsAGameFolderThroughItsArchives)
{
    Write("config.ini", "[OPTION]\nLOC=UK\ndataset=1\n[INSTALL]\nPATH=.\\\n");
    Write("CMN/CMN/INS/Install.ins",
          "SetGameVersion(1.0.0)\r\nAddBigFile(\"cmn_cmn.bf\",0,1)\r\nAddFile(\"Scp\\Packed.scp\",0,1)\r\n");
    CTestArchive archive;
    archive.root = {TestArchiveEntry::Folder(
        "Scp", {TestArchiveEntry::File("Packed.scp", "PACKED = {}\nfunction PACKED.Initialize() write('packed') end\n"
                                                     "function PACKED.UnInitialize() end\n")})};
    std::filesystem::create_directories(root / "cd1");
    archive.Save(root / "cd1" / "cmn_cmn.bf");
    HostClearPathCache();
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Packed.scp"}), 0) << err.str();
    EXPECT_EQ(out.str(), "packed");
    // A name that neither the install description nor the folder holds.
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Other.scp"}), 1);
    EXPECT_NE(err.str().find("script SCP\\OTHER.SCP introuvable"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Scp\\Other.scp: the script does not load: no such file"), std::string::npos)
        << err.str();
}

// A script that never returns, in its Initialize, while it loads or in a
// line hook, is stopped when its call's budget is spent: exit 1 with the
// message.
TEST_F(HscriptTest, RunStopsAScriptThatLoopsForEver)
{
    Lua40SetCallBudget(50);
    Write("CMN/CMN/Scp/Loop.scp", "LOOP = {}\nfunction LOOP.Initialize()\n  while 1 do end\nend\n");
    Write("CMN/CMN/Scp/Load.scp", "LOAD = {}\nwhile 1 do end\n");
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Loop.scp"}), 1);
    EXPECT_NE(err.str().find("SCP\\LOOP.SCP:3: runs too long"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Scp\\Loop.scp: Initialize failed"), std::string::npos) << err.str();
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Load.scp"}), 1);
    EXPECT_NE(err.str().find("SCP\\LOAD.SCP:2: runs too long"), std::string::npos) << err.str();
    // A line hook's function is stopped by a budget of its own.
    Write("CMN/CMN/Scp/Hook.scp", "HOOK = {}\nfunction HOOK.Initialize()\n"
                                  "  setlinehook(function(l) local s = clock() while clock() - s < 0.5 do end end)\n"
                                  "  x = 1\nend\n");
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Hook.scp"}), 1);
    EXPECT_NE(err.str().find("SCP\\HOOK.SCP:3: runs too long"), std::string::npos) << err.str();
    Lua40SetCallBudget(kLua40DefaultCallBudgetMs);
}

// Nor does one that loops inside a coroutine run on: there is none to make.
TEST_F(HscriptTest, RunFailsAScriptThatReachesForACoroutine)
{
    Lua40SetCallBudget(50);
    Write("CMN/CMN/Scp/Co.scp",
          "CO = {}\nfunction CO.Initialize()\n  local s = clock()\n"
          "  coroutine.resume(coroutine.create(function() while clock() - %s < 0.5 do end end))\n"
          "end\n");
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Co.scp"}), 1);
    EXPECT_NE(err.str().find("SCP\\CO.SCP:4: attempt to index global 'coroutine'"), std::string::npos)
        << err.str();
    Lua40SetCallBudget(kLua40DefaultCallBudgetMs);
}

TEST_F(HscriptTest, RunOffersTheItemCommandSaveAndUtilityFamilies)
{
    // On the tool's bare core: no interface, scene, menu or save manager.
    Write("CMN/CMN/Scp/Fam.scp",
          "FAM = {}\nfunction FAM.Initialize()\n"
          " write(Or(4.9, 1), ' ', And(6, 3), ' ', tonumber('0x10'), ' ', tostring(-3.7), ' ', IsVisibleItem('x'),"
          " ' [', GetPuzzle(), '] ', ReInitGame(), ' ', QuickSaveSav(), ' ', AddVariableSav('x'), ' ',"
          " IsSpwInScene('x'), ' ', CenterCameraOn('x'), ' ', GetWidgetItem('x'), '|', AddInventoryItem('x'), ' ')\n"
          " print(CreateTextItem('T', -1, 0, 0, 0, 1, 1, 1, 2, 3, 'ha_left', 'VA_TOP') == nil and 1 or 0)\nend\n");
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Fam.scp"}), 0) << err.str();
    EXPECT_EQ(out.str(), "5 2 0 -3 -1 [] -1 -1 -1 -1 -1 |-1 1\n");
}

// Scp\Global.scp is not run before the script (its save calls would all
// fail on the tool's bare core): the usage tells how to run a script that
// needs its functions, and such a script fails as it did.
TEST_F(HscriptTest, RunDoesNotRunGlobalAndItsUsageSaysSo)
{
    Write("CMN/CMN/Scp/Global.scp", "function Greet() return 'hello' end\n");
    Write("CMN/CMN/Scp/Room.scp", "ROOM = {}\nfunction ROOM.Initialize() write(Greet()) end\n"
                                  "function ROOM.UnInitialize() end\n");
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Room.scp"}), 1);
    EXPECT_NE(err.str().find("Greet"), std::string::npos) << err.str();
    Write("CMN/CMN/Scp/Loads.scp", "dofile(\"CMN/CMN/Scp/Global.scp\")\nLOADS = {}\n"
                                   "function LOADS.Initialize() write(Greet()) end\nfunction LOADS.UnInitialize() end\n");
    EXPECT_EQ(Hscript({"run", root.string(), "Scp\\Loads.scp"}), 0) << err.str();
    EXPECT_EQ(out.str(), "hello");
    EXPECT_EQ(Hscript({"run"}), 2);
    EXPECT_NE(err.str().find("Scp\\Global.scp\nis not run first"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("dofile(\"CMN/CMN/Scp/Global.scp\")"), std::string::npos) << err.str();
}
} // namespace
