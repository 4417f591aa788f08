#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e
{
namespace fs = std::filesystem;

namespace
{
constexpr const char* kRootPrefix = "halcyte-e2e-";

// What a failed run leaves for a look: the files at the top of its root
// (each run's trace, output and input script, the frames it shot, the
// sound it recorded: a few MB). The folders under it (the game's copy of
// some hundred MB, the players' folders, copies of the data's trees) go, so
// that a run of many failures cannot fill a disk.
void KeepOnlyTheLook(const fs::path& root)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error))
        if (entry.is_directory(error) && !entry.is_symlink(error))
            fs::remove_all(entry.path(), error);
}
} // namespace

void GameRun::SweepRootsOfEndedRuns(const fs::path& folder)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    {
        const std::string name = entry.path().filename().string();
        const auto dash = name.rfind('-');
        if (name.rfind(kRootPrefix, 0) != 0 || dash == std::string::npos || !entry.is_directory(error) ||
            entry.is_symlink(error))
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + dash + 1, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH)
            KeepOnlyTheLook(entry.path());
    }
}

GameRun::GameRun(const std::string& name)
{
    static const bool swept = (SweepRootsOfEndedRuns(fs::temp_directory_path()), true);
    (void)swept;
    m_Root = fs::temp_directory_path() / (kRootPrefix + name + "-" + std::to_string(getpid()));
    fs::remove_all(m_Root);
    fs::create_directories(m_Root);
    fs::copy(HALCYTE_SAMPLE_GAME_DIR, Game(), fs::copy_options::recursive);
    // Not what a game played in the built folder wrote there (its settings
    // gain the players' count, and a trace and a quick save appear): the
    // settings of the sources, no trace, no quick save.
    fs::copy_file(HALCYTE_SAMPLE_CONFIG, Game() / "config.ini", fs::copy_options::overwrite_existing);
    fs::remove(Game() / "report.log");
    fs::remove(Game() / "Save.tmp");
}

GameRun::~GameRun()
{
    // A failed test keeps its traces and frames for a look (Describe names
    // the folder); a passing one leaves nothing.
    std::error_code error;
    if (::testing::Test::HasFailure())
        KeepOnlyTheLook(m_Root);
    else
        fs::remove_all(m_Root, error);
}

namespace
{
// The screen's size that the copy's config.ini chooses (bScreenResolution,
// as the core reads it).
void ScreenSize(const std::string& settings, int& width, int& height)
{
    width = 640, height = 480;
    const auto at = settings.find("bScreenResolution=");
    if (at == std::string::npos)
        return;
    switch (std::atoi(settings.c_str() + at + std::strlen("bScreenResolution=")))
    {
    case 1:
        width = 800, height = 600;
        break;
    case 2:
        width = 1024, height = 768;
        break;
    case 3:
        width = 1280, height = 1024;
        break;
    default:
        break;
    }
}

// The players' screen's names, once its opening videos have played: rows of
// 0.1 of the screen's height from 0.358333, 0.083 high (the profiles
// screen's layout), near the middle of the screen's width; at 640 by 480,
// x 310 and y 192 for the first.
std::string ChoosePlayer(int player, int width, int height)
{
    const int x = width * 310 / 640;
    const int y = height * (192 + 48 * (player - 1)) / 480;
    return kOpeningVideosOver + std::string("untillua GetPuzzle() == \"Profiles\"\nwait 300\nmoveto ") +
           std::to_string(x) + " " +
           std::to_string(y) + "\nframes 5\nclick\nuntillua GetPuzzle() == \"Menus\"\n";
}

std::string ExpandPlayers(const std::string& script, int width, int height)
{
    std::istringstream lines(script);
    std::string line, out;
    while (std::getline(lines, line))
    {
        int player = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "player %d %c", &player, &rest) == 1 && player >= 1 && player <= 5)
            out += ChoosePlayer(player, width, height);
        else
            out += line + "\n";
    }
    return out;
}
} // namespace

int GameRun::Run(const std::string& script, int seconds)
{
#ifdef HALCYTE_E2E_TIME_SCALE
    seconds *= HALCYTE_E2E_TIME_SCALE;
#endif
    ++m_Runs;
    const fs::path input = m_Root / ("input" + std::to_string(m_Runs) + ".txt");
    int width = 0, height = 0;
    ScreenSize(ReadFile(Game() / "config.ini"), width, height);
    WriteFile(input, ExpandPlayers(script, width, height));
    const fs::path output = m_Root / ("output" + std::to_string(m_Runs) + ".txt");
    const std::string sound = m_SoundFile.empty()
                                  ? std::string("SDL_AUDIODRIVER=dummy")
                                  : "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + m_SoundFile.string() + "'";
    const std::string command = "cd '" + Game().string() + "' && SDL_VIDEODRIVER=dummy " + sound +
                                " HALCYTE_INPUT_SCRIPT='" + input.string() + "' timeout -k 2 " +
                                std::to_string(seconds) +
                                " ./halcyte >'" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    m_Output = ReadFile(output);
    m_Log = ReadFile(Game() / "report.log");
    WriteFile(m_Root / ("report" + std::to_string(m_Runs) + ".log"), m_Log);
    if (status == -1 || !WIFEXITED(status))
        return kKilled;
    const int code = WEXITSTATUS(status);
    return code == 124 || code == 137 ? kKilled : code;
}

void GameRun::MakeLoose(const std::string& file, const std::string& extra)
{
    const std::string base = file.substr(file.find('\\') + 1);
    const fs::path install = Game() / "CMN" / "CMN" / "INS" / "Install.ins";
    std::string list = ReadFile(install);
    const std::string packed = "AddFile(\"" + file + "\",0,1)";
    const auto at = list.find(packed);
    ASSERT_NE(at, std::string::npos) << file;
    list.replace(at, packed.size(), "AddFile(\"" + file + "\",255,0)");
    WriteFile(install, list);
    const std::string text = ReadFile(fs::path(HALCYTE_SAMPLE_SOURCE_DIR) / "Scp" / base);
    ASSERT_FALSE(text.empty()) << base;
    WriteFile(Game() / "CMN" / "CMN" / "Scp" / base, text + "\n" + extra + "\n");
}

std::string GameRun::Describe() const
{
    return "folder " + m_Root.string() + "\n--- trace\n" + m_Log + "--- output\n" + m_Output;
}

std::vector<std::string> GameRun::LogLines(const std::string& text) const
{
    std::vector<std::string> lines;
    std::istringstream in(m_Log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    return lines;
}

std::string GameRun::ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void GameRun::WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

bool ReadPpm(const fs::path& path, Picture& picture)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    u32 top = 0;
    if (!(in >> magic >> picture.width >> picture.height >> top) || magic != "P6" || top != 255)
        return false;
    in.get();
    const std::size_t count = std::size_t(picture.width) * picture.height;
    std::vector<unsigned char> bytes(count * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    picture.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        picture.pixels[i] = u32(bytes[3 * i]) << 16 | u32(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return true;
}

Picture Shrink(const Picture& picture, u32 factor)
{
    Picture small;
    small.width = picture.width / factor;
    small.height = picture.height / factor;
    small.pixels.resize(std::size_t(small.width) * small.height);
    for (u32 y = 0; y < small.height; ++y)
        for (u32 x = 0; x < small.width; ++x)
        {
            u32 sum[3] = {};
            for (u32 dy = 0; dy < factor; ++dy)
                for (u32 dx = 0; dx < factor; ++dx)
                {
                    const u32 p = picture.pixels[std::size_t(y * factor + dy) * picture.width + x * factor + dx];
                    sum[0] += (p >> 16) & 0xFF;
                    sum[1] += (p >> 8) & 0xFF;
                    sum[2] += p & 0xFF;
                }
            const u32 n = factor * factor;
            small.pixels[std::size_t(y) * small.width + x] = (sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n);
        }
    return small;
}
} // namespace e2e
