#pragma once
// The built sample game run in this process, as the halcyte program runs it
// but stepped by the caller: a copy of the game folder (links to its files,
// a config.ini of its own, the players' folder beside it, all under a
// temporary folder), the real host but for the executable's path (the
// engine reads config.ini beside it), the game's initialisation, then the
// main loop stepped one scheduler step at a time. One game per process.
#include "core/Core.h"
#include "core/ScriptObject.h"
#include "game/ApplicationHandlers.h"
#include "game/Menus.h"
#include "game/ProfilesScreen.h"
#include "host/System.h"
#include "host/Window.h"
#include "platform/Scheduler.h"
#include "script/Lua40.h"
#include "script/ScriptManager.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace SampleGame
{
namespace fs = std::filesystem;

class CGameFolderSystem : public CHostSystem
{
public:
    CGameFolderSystem(CHostSystem& real, std::string module) : m_Real(real), m_Module(std::move(module)) {}
    DWORD TimeGetTime() override { return m_Real.TimeGetTime(); }
    bool QueryPerformanceCounter(i64& count) override { return m_Real.QueryPerformanceCounter(count); }
    bool QueryPerformanceFrequency(i64& frequency) override { return m_Real.QueryPerformanceFrequency(frequency); }
    void Sleep(DWORD milliseconds) override { m_Real.Sleep(milliseconds); }
    [[noreturn]] void ExitProcess(int code) override
    {
        m_Real.ExitProcess(code);
        std::_Exit(code); // not reached: the real one ends the process
    }
    void OutputDebugString(const char* text) override { m_Real.OutputDebugString(text); }
    const char* GetModulePath() override { return m_Module.c_str(); }
    const char* GetCommandLine() override { return m_Real.GetCommandLine(); }
    bool IsCpuidSupported() override { return m_Real.IsCpuidSupported(); }
    CpuidRegisters Cpuid(u32 leaf) override { return m_Real.Cpuid(leaf); }
    u64 Rdtsc() override { return m_Real.Rdtsc(); }
    bool OsSupportsSse() override { return m_Real.OsSupportsSse(); }

private:
    CHostSystem& m_Real;
    std::string m_Module;
};

// The game folder's config.ini with `options` ("key=value" lines) in
// place of the OPTION keys of the same names.
inline std::string Settings(const fs::path& original, const std::string& options)
{
    auto key = [](const std::string& line) { return line.substr(0, line.find('=')); };
    std::set<std::string> replaced;
    std::istringstream given(options);
    std::string line;
    while (std::getline(given, line))
        replaced.insert(key(line));
    std::ifstream in(original);
    std::ostringstream out;
    while (std::getline(in, line))
    {
        if (line.find('=') != std::string::npos && replaced.count(key(line)))
            continue;
        out << line << "\n";
        if (line == "[OPTION]")
            out << options << "\n";
    }
    return out.str();
}

// The copy's top folder: the game folder "game" and the players' "Users".
inline fs::path TopFolder(const char* purpose)
{
    return fs::temp_directory_path() / (std::string("halcyte-") + purpose + "-" + std::to_string(getpid()));
}

inline fs::path CopyGame(const fs::path& game, const char* purpose, const std::string& options)
{
    const fs::path top = TopFolder(purpose);
    fs::remove_all(top);
    const fs::path copy = top / "game";
    fs::create_directories(copy);
    // What the game writes into its folder when it is played there (its
    // settings and their lock file, the folder's lock, the trace, the quick
    // save) is not taken; the settings are those of the sources when the
    // build names them.
    for (const fs::directory_entry& entry : fs::directory_iterator(game))
    {
        const std::string name = entry.path().filename().string();
        if (name != "config.ini" && name != "config.ini.lock" && name != "halcyte.lock" && name != "report.log" &&
            name != "Save.tmp")
            fs::create_symlink(fs::absolute(entry.path()), copy / name);
    }
#ifdef HALCYTE_SAMPLE_CONFIG
    const fs::path settings = HALCYTE_SAMPLE_CONFIG;
#else
    const fs::path settings = game / "config.ini";
#endif
    std::ofstream(copy / "config.ini") << Settings(settings, options);
    return copy;
}

// Runs a chunk in the game's script state; false when it does not run.
inline bool Run(const std::string& chunk)
{
    CCore* core = CCore::PeekInstance();
    lua_State* L = core ? core->m_ScriptManager.GetState() : nullptr;
    return L && lua_dobuffer(L, chunk.c_str(), chunk.size(), "sample") == 0;
}

// The script global's number; `fallback` when it is not a number.
inline float Number(const char* name, float fallback = -1.0f)
{
    CCore* core = CCore::PeekInstance();
    u32 type = 0;
    CScriptValue value{};
    if (!core || !core->m_ScriptManager.GetValueWithName(name, &type, &value) || type != 1)
        return fallback;
    return value.number;
}

// The expression's value as a number (a true comparison is 1, false 0).
inline float Evaluate(const std::string& expression)
{
    if (!Run("t_sample_value = (" + expression + ") if t_sample_value == 1 then t_sample_value = 1 end "
             "if t_sample_value == nil then t_sample_value = 0 end"))
        return -1.0f;
    return Number("t_sample_value");
}

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline void StepFor(double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    while (Seconds(start) < seconds)
        StepScheduler();
}

// Steps until `done` answers true or `seconds` of real time have gone by.
inline bool StepUntil(const std::function<bool()>& done, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    while (Seconds(start) < seconds)
    {
        StepScheduler();
        if (done())
            return true;
    }
    return false;
}

// Starts the game in the copy, made active; false when it does not start.
inline bool Start(const fs::path& copy)
{
    static CGameFolderSystem system(GetHostSystem(), (copy / "halcyte").string());
    SetHostSystem(&system);
    if (chdir(copy.c_str()) != 0 || !InitializeGame())
        return false;
    HostSetApplicationActive(true);
    return true;
}

// The name of the running screen module, empty when none runs.
inline std::string Module()
{
    CCore* core = CCore::PeekInstance();
    return core && core->m_CurrentModule ? core->m_CurrentModule->GetName() : std::string();
}

inline CMenuInterface* Menu()
{
    return dynamic_cast<CMenuInterface*>(CCore::GetInstance()->m_CurrentInterface);
}

// The menus open on that page, their buttons opened.
inline bool MenuPage(i32 page)
{
    return StepUntil([page] { return Menu() && Menu()->m_nMenu == page && Menu()->m_bOpened; }, 10.0);
}

// The game started in the copy on its menus: it opens on the players'
// screen over them, where the first player is chosen. Null, or what did
// not come.
inline const char* ReachMenus(const fs::path& copy)
{
    if (!Start(copy))
        return "the game does not start";
    if (!StepUntil([] { return Module() == "Profiles"; }, 10.0))
        return "the players' screen does not open";
    // Its two opening videos played, as a player waits for its names.
    CCore* core = CCore::GetInstance();
    if (!StepUntil([core] {
            auto* profiles = dynamic_cast<CProfiles*>(core->m_CurrentModule);
            return profiles && profiles->m_VideoCountdown < 0 && !core->m_VideoPlaying;
        }, 10.0))
        return "the players' screen's opening videos do not end";
    Run("PROFILESINTERFACE.ActionNotify(\"Profile1\", \"Profile\", 0, 0)");
    return MenuPage(1) ? nullptr : "the menus do not open";
}

// A new game from the menus (their button's answer, as a click gives it),
// in the first panorama. Null, or what did not come.
inline const char* ReachFirstPanorama()
{
    Run("MENUSINTERFACE.ActionNotify(\"BNewGame\", \"Clic\", 0, 0)");
    CCore* core = CCore::GetInstance();
    return StepUntil([core] { return core->GetCurScenePtr() && Module().empty() && !core->IsTransitionRunning(); },
                     20.0)
               ? nullptr
               : "no first panorama";
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
} // namespace SampleGame
