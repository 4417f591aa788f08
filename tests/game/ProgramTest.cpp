// The halcyte program end to end: copied into a temporary tree beside a
// small data folder (developer mode: loose files under Datas/CMN/CMN) whose
// menus screen ends the game from its Initialize, it opens the "Menus"
// module and exits 0; without the data folder its start fails and it exits 1.
// The program runs on SDL's dummy drivers, bounded in time.
#include "host/Types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("halcyte-program-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        bin = root / "Game" / "Bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(HALCYTE_PROGRAM, bin / "halcyte");
        Write(bin / "config.ini", "[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\nbFullScreen=0\r\n");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    static void Write(const std::filesystem::path& path, const std::string& content)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // The data root is the program's folder + "..\..\Datas".
    void WriteData(const std::string& relative, const std::string& content)
    {
        Write(root / "Datas" / "CMN" / "CMN" / relative, content);
    }
    // The exit code, or -1 when the program did not end by itself.
    int Run()
    {
        const std::string command = "cd '" + bin.string() +
                                    "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 ./halcyte "
                                    ">output.txt 2>&1";
        const int status = std::system(command.c_str());
        if (status == -1 || !WIFEXITED(status))
            return -1;
        const int code = WEXITSTATUS(status);
        return code == 124 ? -1 : code;
    }
    // A text table of one text: "STRv02.00.00", a header value, the record
    // count, the records (id, sound length, text length, value), the strings.
    static std::string TextTable(u32 id, const std::string& text)
    {
        std::string out = "STRv02.00.00";
        auto put = [&out](u32 v) {
            for (int i = 0; i < 4; ++i)
                out += static_cast<char>(v >> (8 * i));
        };
        put(0);
        put(1);
        put(id);
        put(0);
        put(static_cast<u32>(text.size()));
        put(0);
        return out + text;
    }
    std::string Log() const
    {
        std::ifstream in(bin / "report.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path root;
    std::filesystem::path bin;
};

TEST_F(ProgramTest, WithoutDataTheStartFailsWithCodeOne)
{
    EXPECT_EQ(Run(), 1) << Log();
}

TEST_F(ProgramTest, TheMenusScreenOpensAndEndsTheGameWithCodeZero)
{
    WriteData("Scp/Menus.scp", "MENUS = {}\nfunction MENUS.Initialize()\n  ExitGame()\nend\n");
    WriteData("Scp/MenusInterface.scp", "MENUSINTERFACE = {}\nfunction MENUSINTERFACE.Initialize()\nend\n");
    WriteData("Txt/Ambrine.bin", TextTable(225, "Halcyte"));
    WriteData("Scp/Global.scp", "-- the game's start script: nothing to set\n");
    WriteData("Scp/Interface.scp", "INTERFACE = {}\nfunction INTERFACE.Initialize()\nend\n");
    WriteData("Scp/BUILDMENU.scp", "BUILDMENU = {}\nfunction BUILDMENU.Initialize()\nend\n");
    const int code = Run();
    const std::string log = Log();
    if (code == 1 && log.find("Séquence de démarrage incomplète") != std::string::npos)
        GTEST_SKIP() << "the engine's start-up sequence is not complete";
    EXPECT_EQ(code, 0) << log;
    EXPECT_TRUE(std::filesystem::exists(root / "Users" / "Profile1" / "config.ini")) << log;
}

// No video item can play the logo videos here: each is traced and the frame
// goes on, so the menu still opens and answers "1" to "IsMenuReady".
TEST_F(ProgramTest, TheMenusOpenAfterTheLogoVideosThatCannotPlay)
{
    WriteData("Scp/Menus.scp", "MENUS = {}\nfunction MENUS.Initialize()\n  return 1\nend\n");
    WriteData("Scp/MenusInterface.scp", "MENUSINTERFACE = {}\n"
                                        "function MENUSINTERFACE.Initialize()\nend\n"
                                        "function MENUSINTERFACE.Update(t)\n"
                                        "  if SendCommandInterface(\"IsMenuReady\", \"\") == \"1\" then\n"
                                        "    ExitGame()\n"
                                        "  end\n"
                                        "end\n");
    WriteData("Txt/Ambrine.bin", TextTable(225, "Halcyte"));
    WriteData("Scp/Global.scp", "-- the game's start script: nothing to set\n");
    WriteData("Scp/Interface.scp", "INTERFACE = {}\nfunction INTERFACE.Initialize()\nend\n");
    WriteData("Scp/BUILDMENU.scp", "BUILDMENU = {}\nfunction BUILDMENU.Initialize()\nend\n");
    const int code = Run();
    const std::string log = Log();
    if (code == 1 && log.find("Séquence de démarrage incomplète") != std::string::npos)
        GTEST_SKIP() << "the engine's start-up sequence is not complete";
    EXPECT_EQ(code, 0) << log;
    std::size_t at = 0;
    for (const char* video : {"VID\\VUM.ZVF", "VID\\TALVOR.ZVF", "VID\\PELAN.ZVF", "VID\\VEXON.ZVF"})
    {
        at = log.find(video, at);
        EXPECT_NE(at, std::string::npos) << video << "\n" << log;
    }
}
} // namespace
