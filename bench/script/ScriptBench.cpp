// CScriptManager::Notify with two arguments against a bare lua_pcall of the
// same function: the manager's cost is the handle lookup, the table and
// field lookups, the format and the protected call with its message handler.
#include "core/Core.h"
#include "host/Paths.h"
#include "host/System.null.h"
#include "script/Lua40.h"
#include "script/ScriptManager.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
const char* const kScript = "BENCH = {}\nfunction BENCH.Notify(a, b) return a + b end\n";

// A core over a game folder holding the one script.
struct Fixture
{
    Fixture()
    {
        root = std::filesystem::temp_directory_path() / ("halcyte-script-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "CMN" / "CMN" / "Scp");
        std::ofstream(root / "CMN" / "CMN" / "Scp" / "Bench.scp") << kScript;
        host.system.modulePath = (root / "halcyte").string();
        HostClearPathCache();
        CCore::SetInstance(nullptr);
        core = CCore::GetInstance();
        core->m_FileManager.SetRootPath((root.string() + "/").c_str());
        core->m_DevMode = 1;
        core->m_FileManager.ReadInstallDescription(nullptr);
        core->m_DevMode = 0;
        core->m_ScriptManager.Create(nullptr);
        handle = static_cast<i32>(CScriptManager::NewScriptHandle());
        core->m_ScriptManager.CreateScript(nullptr, handle, "Scp\\Bench.scp");
    }
    ~Fixture()
    {
        CCore::SetInstance(nullptr);
        std::filesystem::remove_all(root);
    }
    CScopedNullHost host;
    std::filesystem::path root;
    CCore* core = nullptr;
    i32 handle = -1;
};

void BM_BareLuaPcall(benchmark::State& state)
{
    Fixture f;
    lua_State* L = f.core->m_ScriptManager.m_LuaState;
    for (auto _ : state)
    {
        lua_getglobal(L, "BENCH");
        lua_getfield(L, -1, "Notify");
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 2);
        lua_pcall(L, 2, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_settop(L, 0);
    }
}
BENCHMARK(BM_BareLuaPcall);

void BM_ManagerNotify(benchmark::State& state)
{
    Fixture f;
    CScriptManager& manager = f.core->m_ScriptManager;
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.Notify(f.handle, "Notify", "ii", 1, 2));
}
BENCHMARK(BM_ManagerNotify);

// The layer's pattern functions, in a call under its budget (Lua40Call),
// against plain 5.1's in a bare protected call, on the same searches; the
// ratio of the two times of a search is what the layer costs.
const char* const kSearches[] = {
    // backtracking: each start tries every split of the run of a's
    "local s = S for i = 1, 3 do string.find(s, 'a*a*b') end",
    // a plain find, and one of a word among others
    "local s, f = W, string.find for i = 1, 1000 do f(s, 'needle') end",
    "local s = W for i = 1, 100 do for w in string.gmatch(s, '%a+') do end end",
};
const char* const kSubjects = "S = string.rep('a', 600) W = string.rep('hay ', 25) .. 'needle'";

void RunSearch(benchmark::State& state, bool layer)
{
    lua_State* L = nullptr;
    if (layer)
    {
        L = lua_open(0);
        lua_baselibopen(L);
        lua_strlibopen(L);
    }
    else
    {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    luaL_dostring(L, kSubjects);
    luaL_loadstring(L, kSearches[state.range(0)]);
    for (auto _ : state)
    {
        lua_pushvalue(L, -1);
        if (layer)
            Lua40Call(L, 0, 0);
        else
            lua_pcall(L, 0, 0, 0);
    }
    lua_close(L);
}

void BM_SearchLayer(benchmark::State& state)
{
    RunSearch(state, true);
}
BENCHMARK(BM_SearchLayer)->DenseRange(0, 2);

void BM_SearchPlain51(benchmark::State& state)
{
    RunSearch(state, false);
}
BENCHMARK(BM_SearchPlain51)->DenseRange(0, 2);
} // namespace

BENCHMARK_MAIN();
