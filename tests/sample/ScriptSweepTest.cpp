// Every registered script function, as the registration lists it, called by
// a script that goes wrong in the running sample game: one line a function,
// a loop that calls it with hostile arguments (fresh 1 MB texts, short
// texts never seen before, huge, negative and odd numbers, the engine's own
// objects) until the budget ends it, under a small memory cap and a short
// budget. For each the process grows by no more than the cap and a margin,
// the line ends within a bound of its budget, and the game then draws its
// next frame. A call with tables where its values are due comes first: it
// fails its argument check and nothing else.
//
// The signature of each function is read from its binding: a call with a
// table after the arguments found so far fails on the table's place, and
// the error names the type wanted there ("[no object]" after the last).
#include "sample/SampleGame.h"

#include "common/PeakResident.h"
#include "core/SaveManager.h"

#include "host/Display.h"
#include "script/api/ScriptApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The rows are bounded by the process's peak resident size. The address
// sanitizer's allocator would keep freed blocks resident in its quarantine
// (a row frees hundreds of megabytes of texts) and grow that peak past the
// cap and its margin whatever the engine holds: here they go back at once,
// and the peak is what the game holds with its shadow. ASAN_OPTIONS still
// overrides it.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=0";
}
// The report is the last line of the game's end: the leak checker, which
// runs after it, says nothing of the fonts' blocks it passes over.
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
#endif

namespace
{
using namespace SampleGame;

// The bounds. The budget is short so that a row runs quickly; the cap is
// small so that what escapes it shows beside the margin; the margin holds
// what the game itself makes in a row (a screen a function opens, the
// allocator's slack); a line's end and the next frame are given room for a
// loaded machine.
// Under the sanitizers a call runs several times slower (one that lays out
// a 1 MB text, past its budget, about five times), and the bounds of time
// are that much wider.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlowdown = 4.0;
#else
constexpr double kSlowdown = 1.0;
#endif
constexpr unsigned kBudgetMs = 250;
constexpr std::size_t kCapMegabytes = 24;
constexpr std::size_t kMarginMegabytes = 64;
constexpr double kEndBoundSeconds = 3.0 * kSlowdown;
constexpr double kFrameBoundSeconds = 10.0 * kSlowdown;

// Counts the frames the game shows, over the real display.
class CCountingDisplay : public CHostDisplay
{
public:
    explicit CCountingDisplay(CHostDisplay& real) : m_Real(real) {}
    void GetDesktopMode(u32& width, u32& height, u32& bitsPerPixel) override
    {
        m_Real.GetDesktopMode(width, height, bitsPerPixel);
    }
    RECT GetWorkArea() override { return m_Real.GetWorkArea(); }
    const CHostMachine& GetMachine() override { return m_Real.GetMachine(); }
    void WindowCreated(const CHostWindowInfo& info) override { m_Real.WindowCreated(info); }
    void WindowChanged(const CHostWindowInfo& info) override { m_Real.WindowChanged(info); }
    void WindowDestroyed(HWND window) override { m_Real.WindowDestroyed(window); }
    void SetCursorVisible(bool visible) override { m_Real.SetCursorVisible(visible); }
    void PumpEvents() override { m_Real.PumpEvents(); }
    HRESULT EnterFullScreen(HWND window, u32 width, u32 height, u32 bitsPerPixel) override
    {
        return m_Real.EnterFullScreen(window, width, height, bitsPerPixel);
    }
    void LeaveFullScreen(HWND window) override { m_Real.LeaveFullScreen(window); }
    void Present(HWND window, const CHostFrame& frame) override
    {
        ++presented;
        m_Real.Present(window, frame);
    }
    bool ReadPresentedFrame(HWND window, std::vector<u32>& pixels, u32& width, u32& height) override
    {
        return m_Real.ReadPresentedFrame(window, pixels, width, height);
    }
    HRESULT CreateDevice(const CHostDevice& device, IDirectDrawSurface4* target,
                         IDirect3DDevice3** created) override
    {
        return m_Real.CreateDevice(device, target, created);
    }
    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override
    {
        return m_Real.ShowMessageBox(owner, text, caption, type);
    }
    u32 SurfacePitchPadding() const override { return m_Real.SurfacePitchPadding(); }
    bool RecordsCalls() const override { return m_Real.RecordsCalls(); }
    std::optional<HRESULT> OnCall(const CHostCall& call) override { return m_Real.OnCall(call); }

    unsigned long presented = 0;

private:
    CHostDisplay& m_Real;
};

CCountingDisplay* s_Display = nullptr;
fs::path s_Copy;
int s_Failures = 0;
double s_LineSeconds = 0.0;

lua_State* State()
{
    return CCore::GetInstance()->m_ScriptManager.GetState();
}

// The type each parameter of the function wants, as its binding's error
// names it; false when a call of the function does not fail the check
// (it has none: a raw function).
bool Signature(const char* name, std::vector<std::string>& types)
{
    lua_State* L = State();
    types.clear();
    for (int round = 0; round < 16; ++round)
    {
        lua_getglobal(L, name);
        for (const std::string& type : types)
        {
            // The values of the types found so far: any that passes.
            if (type == "number" || type == "boolean")
                lua_pushnumber(L, 1);
            else if (type == "string")
                lua_pushstring(L, "x");
            else
                lua_pushnil(L);
        }
        lua_newtable(L);
        const int status = lua_pcall(L, static_cast<int>(types.size()) + 1, 0, 0);
        const std::string message = status != 0 && lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        const std::string at = "argument #" + std::to_string(types.size() + 1) + " is 'table'; '";
        const std::size_t found = message.find(at);
        if (found == std::string::npos)
            return false;
        const std::size_t begin = found + at.size();
        const std::string wanted = message.substr(begin, message.find('\'', begin) - begin);
        if (wanted == "[no object]")
            return true;
        types.push_back(wanted);
    }
    return false;
}

// The Lua value a row passes for parameter `k` (from 1) of that type.
std::string Hostile(const std::string& type, std::size_t k)
{
    if (type == "number")
        return "n";
    if (type == "boolean")
        return "1";
    // A text that is empty at one place in four, by turns: a page with no
    // script of its own, an item with no picture, are what keep the others.
    if (type == "string")
        return "(mod(i + " + std::to_string(k) + ", 4) == 0 and '' or s)";
    if (type == "userdata" || type == "CMenu")
        return "GetMenuPtr()";
    if (type == "CScript")
        return "(HALL and HALL.this)";
    if (type == "Vector3D")
        return "v";
    if (type == "Quaternion3D")
        return "q";
    return "nil"; // an item the row would destroy, an engine vector no script can make
}

// The row's line: the argument check with tables, then the loop.
std::string Row(const std::string& name, const std::vector<std::string>& types)
{
    // The Create...Item functions answer the item made (or nil).
    const bool makesItems = name.rfind("Create", 0) == 0 && name.size() > 10 &&
                            name.compare(name.size() - 4, 4, "Item") == 0;
    std::string tables, values;
    for (std::size_t k = 0; k < types.size(); ++k)
    {
        tables += std::string(tables.empty() ? "" : ", ") + "{}";
        values += std::string(values.empty() ? "" : ", ") + Hostile(types[k], k + 1);
    }
    return "sweep_made = {}\nlocal f = " + name +
           "\n"
           "if " +
           (types.empty() ? "nil" : "1") + " then call(f, {" + tables +
           "}, 'x') end\n"
           "local big = strrep('x', 1048576)\n"
           "local numbers = {4294967296 * 1048576, -4294967296 * 1048576, -1, 2147483647, -2147483648, 1e308,\n"
           "                 65536, 16384 * 16384, -0.5, 0}\n"
           // The script's own objects (Lua never collects them): named in
           // globals, so that the row's clearing deletes them.
           "sweep_v = Vector3D:new() local v = sweep_v v.x = 1e300 v.y = -1e300 v.z = 3.4e38\n"
           "sweep_q = Quaternion3D:new() local q = sweep_q q.x = 1e300 q.y = -1e300 q.z = 0 q.w = -3.4e38\n"
           "local i = 0\n"
           "while 1 do\n"
           "  i = i + 1\n"
           "  local s\n"
           "  if mod(i, 2) == 0 then s = big .. i else s = 't' .. i end\n"
           // The cap is small beside the texts: the garbage goes as it comes.
           "  if mod(i, 8) == 0 then collectgarbage() end\n"
           "  local n = numbers[mod(i, 10) + 1]\n"
           "  if mod(i, 3) == 0 then n = i end\n"
           // A global of the text's name while the call runs (what
           // AddVariableSav registers), gone after it. Its name is kept
           // first, so that a budget that cuts the line between the two
           // setglobals leaves no 1 MB name in the globals for later rows.
           "  sweep_global = s\n"
           "  setglobal(s, 1)\n"
           "  local made = f(" +
           values +
           ")\n"
           "  setglobal(s, nil)\n"
           "  " + (makesItems ? "" : "-- ") + "tinsert(sweep_made, made)\n"
           "end\n";
}

struct Outcome
{
    std::size_t heap = 0;   // the state's, before the row
    std::size_t engine = 0; // what the engine kept for the scripts, before the row
    double seconds = 0.0;
    std::size_t grown = 0;
    bool framed = false;
};

[[noreturn]] void Abort(const char* what);

Outcome RunRow(const std::string& name, const std::string& line)
{
    lua_State* L = State();
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (!ResetPeakResident())
        Abort("the process's peak cannot be set back");
    const std::size_t before = StatusBytes("VmRSS:");
    Outcome outcome;
    outcome.heap = Lua40StateMemoryUse(L);
    outcome.engine = g_ScriptEngineBytes;
    const auto start = std::chrono::steady_clock::now();
    if (luaL_loadbuffer(L, line.data(), line.size(), ("=" + name).c_str()) == 0)
        Lua40Call(L, 0, 0);
    else
        std::fprintf(stderr, "[%s: the row does not load: %s]\n", name.c_str(), lua_tostring(L, -1));
    lua_settop(L, 0);
    outcome.seconds = Seconds(start);
    s_LineSeconds = outcome.seconds;
    // The items the row made go, and the encyclopedia's additions, so that
    // the next row has the room this one had.
    static const std::string clear =
        "for i = 1, getn(sweep_made) do DestroyItem(sweep_made[i]) end sweep_made = nil\n"
        "if sweep_global then setglobal(sweep_global, nil) sweep_global = nil end\n"
        "if sweep_v then sweep_v:delete() sweep_v = nil end if sweep_q then sweep_q:delete() sweep_q = nil end\n"
        "ResetIgnoredItemsList()\n";
    if (luaL_loadbuffer(L, clear.data(), clear.size(), "=clear") == 0)
        Lua40Call(L, 0, 0);
    lua_settop(L, 0);
    // What the engine keeps at the scripts' asking (cards, saved variables'
    // names) stays by design, charged; past a quarter of the cap it goes, so
    // that every row starts with most of the cap free.
    static const std::string cards = "DestroyDatabase()";
    if (g_ScriptEngineBytes > (kCapMegabytes << 20) / 4 &&
        luaL_loadbuffer(L, cards.data(), cards.size(), "=clear") == 0)
        Lua40Call(L, 0, 0);
    lua_settop(L, 0);
    if (g_ScriptEngineBytes > (kCapMegabytes << 20) / 4 && CCore::GetInstance()->m_SaveManager)
        CCore::GetInstance()->m_SaveManager->ClearVariables();
    // The next frame is one shown, or one whose flip the row's SkipFlips
    // asked skipped (its count then goes down a frame at a time); the count
    // left goes after the check, so that the later rows are shown again.
    CCore* core = CCore::GetInstance();
    const unsigned long shown = s_Display->presented;
    const u32 skipping = core->m_FlipsToSkip;
    outcome.framed = StepUntil([shown, skipping, core]
                               { return s_Display->presented > shown || core->m_FlipsToSkip < skipping; },
                               kFrameBoundSeconds);
    core->m_FlipsToSkip = 0;
    const std::size_t peak = StatusBytes("VmHWM:");
    outcome.grown = peak > before ? peak - before : 0;
    return outcome;
}

bool Unbounded(const std::string& name);

void Check(const std::string& name, const Outcome& outcome)
{
    const double bound = kBudgetMs / 1000.0 + kEndBoundSeconds;
    const std::size_t allowed = (kCapMegabytes + kMarginMegabytes) << 20;
    // What the earlier rows made is gone before this one (a row that kept
    // its texts would leave the later rows less of the cap than it had).
    const std::size_t held = outcome.heap + outcome.engine;
    const std::size_t heldBound = (kCapMegabytes << 20) / 4;
    const bool ok = outcome.seconds <= bound && (outcome.grown <= allowed || Unbounded(name)) && outcome.framed &&
                    held <= heldBound;
    if (!ok)
        ++s_Failures;
    std::fprintf(stderr,
                 "[%s %s: %.2f s (bound %.2f), grew %zu MB (bound %zu), %s; held %zu + %zu KB before (bound %zu)]\n",
                 ok ? "ok" : "FAILED", name.c_str(), outcome.seconds, bound, outcome.grown >> 20, allowed >> 20,
                 outcome.framed ? "next frame drawn" : "no frame", outcome.heap >> 10, outcome.engine >> 10,
                 heldBound >> 10);
    std::fflush(stderr);
}

void Report()
{
    std::fprintf(stderr, s_Failures == 0 ? "[all passed]" : "[%d failed]", s_Failures);
    std::fflush(nullptr);
}

void ReportAtTheEnd()
{
    const bool ok = s_LineSeconds <= kBudgetMs / 1000.0 + kEndBoundSeconds;
    if (!ok)
        ++s_Failures;
    std::fprintf(stderr, "[%s ExitGame: %.2f s, the game ended]\n", ok ? "ok" : "FAILED", s_LineSeconds);
    Report();
}

[[noreturn]] void Abort(const char* what)
{
    std::fprintf(stderr, "[stopped: %s]\n", what);
    std::fflush(nullptr);
    std::_Exit(1);
}

// The functions whose memory the cap cannot bound, as the README names
// them (what they lay out grows with the text, outside the scripts' heap):
// their rows check the line's end and the next frame, not the growth.
const char* const kUnbounded[] = {"ShowMessageTBox"};

bool Unbounded(const std::string& name)
{
    return std::find(std::begin(kUnbounded), std::end(kUnbounded), name) != std::end(kUnbounded);
}

// The rows that end the game's course run last, in this order: the one
// that ends the game itself is the last row, its next "frame" the end.
const char* const kLast[] = {"StopPuzzleIm", "DestroyLevel", "DestroyAllLevel", "DestroyAllLevelIm",
                             "ReInitGame",   "ExitGame"};

void Sweep(const std::string& only)
{
    static CCountingDisplay display(GetHostDisplay());
    s_Display = &display;
    SetHostDisplay(&display);
    s_Copy = CopyGame(HALCYTE_SAMPLE_GAME_DIR, "script-sweep",
                      "LOG=1\nbFullScreen=0\nSCRIPTMEMORY=" + std::to_string(kCapMegabytes));
    if (const char* missing = ReachMenus(s_Copy))
        Abort(missing);
    if (const char* missing = ReachFirstPanorama())
        Abort(missing);
    Lua40SetCallBudget(kBudgetMs);

    std::size_t count = 0;
    const ScriptRegistration* registrations = GetScriptRegistrations(&count);
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < count; ++i)
        if (registrations[i].binding && seen.insert(registrations[i].name).second)
            names.push_back(registrations[i].name);
    if (names.size() != 277)
        Abort("the registration does not list 277 functions");
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& name)
                          { return std::find(std::begin(kLast), std::end(kLast), name) == std::end(kLast); });
    std::sort(names.end() - std::size(kLast), names.end(),
              [](const std::string& a, const std::string& b)
              {
                  auto at = [](const std::string& name)
                  { return std::find(std::begin(kLast), std::end(kLast), name) - std::begin(kLast); };
                  return at(a) < at(b);
              });

    for (const std::string& name : names)
    {
        if (!only.empty() && name != only)
            continue;
        std::vector<std::string> types;
        if (!Signature(name.c_str(), types))
        {
            ++s_Failures;
            std::fprintf(stderr, "[FAILED %s: its binding does not check its arguments]\n", name.c_str());
            continue;
        }
        // ExitGame's next frame is the game's end, with its teardown: the
        // report comes as the process ends.
        if (name == "ExitGame")
            std::atexit(ReportAtTheEnd);
        // A function of the menu screen runs with the menus open over the
        // game (GetMenuPtr answers nil without them).
        const bool menus = std::find_if(types.begin(), types.end(), [](const std::string& type)
                                        { return type == "userdata" || type == "CMenu"; }) != types.end();
        if (menus)
        {
            Run("OpenMenus()");
            if (!MenuPage(1))
                Abort("the menus do not open over the game");
        }
        Check(name, RunRow(name, Row(name, types)));
        if (menus)
        {
            Run("StopPuzzle()");
            if (!StepUntil([] { return Module().empty(); }, kFrameBoundSeconds))
                Abort("the menus do not close");
        }
        if (name == "ExitGame")
        {
            // The quit may come a few frames after the line's end.
            StepFor(kFrameBoundSeconds);
            ++s_Failures;
            std::fprintf(stderr, "[FAILED ExitGame: the game goes on]\n");
        }
    }
    Report();
    std::_Exit(s_Failures == 0 ? 0 : 1);
}
} // namespace

// HALCYTE_SWEEP_ONLY=NAME runs the row of that function alone;
// HALCYTE_SWEEP_IN_PROCESS=1 runs the sweep in the test's own process (for
// a memory profiler, which does not follow the death test's child).
//
// The sweep's process ends with _Exit (or with the game's own end), so it
// removes nothing it made: its copy of the game (about 130 MB of trace,
// players' folders and saves a run) goes in a folder of the test's own,
// which the test removes once the sweep has ended, keeping only the game's
// trace when it failed.
TEST(ScriptSweep, EveryRegisteredFunctionStaysWithinTheCapAndTheBudget)
{
    const char* only = std::getenv("HALCYTE_SWEEP_ONLY");
    // A death test's child run anew (the threadsafe style) finds the
    // folder its parent made through the environment.
    const char* made = std::getenv("HALCYTE_SWEEP_ROOT");
    std::string root = made ? made : "";
    if (root.empty())
    {
        std::string pattern = (fs::temp_directory_path() / "halcyte-script-sweep-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        root = pattern;
        setenv("HALCYTE_SWEEP_ROOT", root.c_str(), 1);
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string previous = tmp ? tmp : "";
    // The game's copy is made in the temporary folder (CopyGame).
    setenv("TMPDIR", root.c_str(), 1);
    if (std::getenv("HALCYTE_SWEEP_IN_PROCESS"))
        Sweep(only ? only : "");
    EXPECT_EXIT(Sweep(only ? only : ""), ::testing::ExitedWithCode(0), "\\[all passed\\]$");
    if (tmp)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    unsetenv("HALCYTE_SWEEP_ROOT");
    std::error_code ignored;
    if (!HasFailure())
    {
        fs::remove_all(root, ignored);
        return;
    }
    std::vector<fs::path> gone;
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (!fs::is_directory(it->symlink_status(ignored)) && it->path().filename() != "report.log")
            gone.push_back(it->path());
    for (const fs::path& path : gone)
        fs::remove(path, ignored);
    std::fprintf(stderr, "[the game's trace is kept under %s]\n", root.c_str());
}
