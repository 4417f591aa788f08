#include "script/Lua40.h"

#include "host/Paths.h"
#include "platform/Trace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <time.h>

namespace
{
Lua40RootProvider s_RootProvider = nullptr;
Lua40RootProvider s_SettingsProvider = nullptr;
// Set by a binding that caught a C++ exception, read by the Lua40Call that
// runs it (each call keeps its caller's flag, so nested calls do not mix).
bool s_PendingException = false;

// An error outside a protected run (a metamethod of a lookup the engine
// made) reaches the engine as an exception instead of ending the process.
int Panic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    throw CLua40Panic(message ? message : "erreur Lua hors appel protégé");
}

// The message handler of every protected call: the message and where it
// happened, innermost first.
int Traceback(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    std::string text = message ? message : "(objet d'erreur qui n'est pas un texte)";
    text += "\nstack traceback:";
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level)
    {
        if (level > 20)
        {
            text += "\n\t...";
            break;
        }
        lua_getinfo(L, "Snl", &ar);
        text += "\n\t";
        text += ar.short_src;
        if (ar.currentline > 0)
            text += ":" + std::to_string(ar.currentline);
        if (ar.namewhat && *ar.namewhat)
            text += std::string(" in function '") + (ar.name ? ar.name : "?") + "'";
        else if (*ar.what == 'm')
            text += " in main chunk";
        else if (*ar.what != 'C')
            text += " in function <" + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined) + ">";
    }
    lua_pushstring(L, text.c_str());
    return 1;
}

// ---- the call budget
using Clock = std::chrono::steady_clock;
unsigned s_CallBudgetMs = kLua40DefaultCallBudgetMs;
// Instructions between two looks at the clock (about a millisecond): the
// watchdog below stops a call at its deadline; this look only stands in for
// it when it could not start.
constexpr int kBudgetCheckCount = 100000;
// A watchdog that set a state's hook to stop it looks again this often
// until the hook has run (a write of the hook's count may be lost to the
// instruction that counts down at that moment).
constexpr auto kRearmPeriod = std::chrono::milliseconds(5);

// A state running engine calls: the hook the engine set on it (run beside
// the clock checks) and the running call's deadline.
struct CBudget
{
    int depth = 0;
    lua_Hook hook = nullptr;
    int mask = 0;
    int count = 0;
    Clock::time_point deadline{};
    // The time the engine's hook has held the calls on the state, in all:
    // a call ending under another hands its held time on to its caller.
    Clock::duration held{};
    // Past the deadline every instruction and every function call fails, so
    // that a protected call the script makes in its loop, or a C loop over
    // a function (foreach, gsub), cannot keep it going. Set by the watchdog
    // thread at the deadline as well as by the main thread.
    std::atomic<bool> overrun{false};
    // The time the script's own hook functions took (Lua40CallFromHook):
    // the script's work, so not part of what the engine's hook held.
    Clock::duration hookWork{};
    // The engine's holds under way (CLua40Hold; the outermost counts), when
    // the outermost began and the hook functions' time then.
    int holds = 0;
    Clock::time_point holdStart{};
    Clock::duration holdWorkBefore{};
    // What the watchdog sees, written under the watchdog's lock only: the
    // deadline and the engine's mask as last published, and whether the
    // engine's hook holds the state now (its time is not the script's).
    Clock::time_point watchDeadline{};
    int watchMask = 0;
    bool suspended = false;
    // The watchdog set the hook and the hook has not run since.
    bool fired = false;
};

// The watchdog: one thread that sleeps until the earliest deadline of the
// running calls and, once it has passed, marks the call overrun and sets the
// state's count hook to run at its next instruction and its call hook at
// its next function call (lua_sethook may be called asynchronously, as a
// signal handler would), so that a call stops at its deadline whatever each
// of its steps costs: a concatenation of a long text, a table's rehash, a
// full collection or a C loop calling a function. The map of budgets is
// changed under its lock only; the main thread reads it without.
struct CWatchdog
{
    std::mutex mutex;
    std::condition_variable wake;
    // When the thread wakes next (max: it waits for a notice).
    Clock::time_point next = Clock::time_point::max();
    bool running = false;
    std::map<lua_State*, CBudget> budgets;
};

// Made once, never destroyed: its thread is detached and may still wait on
// it while the process exits.
CWatchdog& Watchdog()
{
    static CWatchdog* watchdog = new CWatchdog;
    return *watchdog;
}

std::map<lua_State*, CBudget>& Budgets()
{
    return Watchdog().budgets;
}

void BudgetHook(lua_State* L, lua_Debug* ar);

constexpr int kOverrunMask = LUA_MASKCOUNT | LUA_MASKCALL;

void WatchdogRun(CWatchdog* w)
{
    std::unique_lock<std::mutex> lock(w->mutex);
    for (;;)
    {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (auto& [L, b] : w->budgets)
        {
            if (b.depth == 0 || b.suspended)
                continue;
            if (!b.fired && !b.overrun.load(std::memory_order_relaxed) && now < b.watchDeadline)
            {
                next = std::min(next, b.watchDeadline);
                continue;
            }
            if (!b.fired && b.overrun.load(std::memory_order_relaxed))
                continue; // the main thread's own doing: its hook is set
            b.overrun.store(true, std::memory_order_relaxed);
            b.fired = true;
            lua_sethook(L, BudgetHook, b.watchMask | kOverrunMask, 1);
            next = std::min(next, now + kRearmPeriod);
        }
        w->next = next;
        if (next == Clock::time_point::max())
            w->wake.wait(lock);
        else
            w->wake.wait_until(lock, next);
    }
}

// Starts the watchdog once; false when no thread could be made (the count
// hook's looks at the clock then stand in for it).
bool StartWatchdog(CWatchdog& w)
{
    if (w.running)
        return true;
    try
    {
        std::thread(WatchdogRun, &w).detach();
        w.running = true;
    }
    catch (const std::system_error&)
    {
    }
    return w.running;
}

// The time for the look at the budget that each engine function's return
// makes: the precise clock costs about 30 ns a read, a third of a cheap
// engine call, so a tight loop of them would pay it. The coarse one costs a
// quarter of that and runs up to a tick (a few ms) behind. Its offset from
// the precise clock is taken once, plus a tick, so that it is never behind
// the precise one (at most two ticks ahead): it only says that the deadline
// may have passed, and the precise clock then decides.
Clock::time_point CoarseNow()
{
#ifdef CLOCK_MONOTONIC_COARSE
    using Ns = std::chrono::nanoseconds;
    const auto since = [](const timespec& ts) { return std::chrono::seconds(ts.tv_sec) + Ns(ts.tv_nsec); };
    const auto read = [&since]
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        return since(ts);
    };
    static const Ns offset = [&]
    {
        timespec tick{};
        clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
        const Ns precise = std::chrono::duration_cast<Ns>(Clock::now().time_since_epoch());
        return precise - read() + since(tick);
    }();
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(read() + offset));
#else
    return Clock::now();
#endif
}

// The deadline and the mask the watchdog watches, and its wake-up when the
// deadline comes before it. Called with the watchdog's lock held.
void PublishLocked(CBudget& b)
{
    CWatchdog& w = Watchdog();
    b.watchDeadline = b.deadline;
    b.watchMask = b.mask;
    if (b.depth > 0 && !b.suspended && !b.overrun.load(std::memory_order_relaxed) && b.deadline < w.next &&
        StartWatchdog(w))
    {
        w.next = b.deadline;
        w.wake.notify_one();
    }
}

// The state's hook: the budget's beside the engine's while a call runs,
// the engine's alone otherwise; and what the watchdog watches. Called with
// the watchdog's lock held.
void ApplyHookLocked(lua_State* L, CBudget& b)
{
    b.fired = false;
    PublishLocked(b);
    if (b.depth == 0)
        lua_sethook(L, b.hook, b.mask, b.count);
    else if (b.overrun.load(std::memory_order_relaxed))
        lua_sethook(L, BudgetHook, b.mask | kOverrunMask, 1);
    else
        lua_sethook(L, BudgetHook, b.mask | LUA_MASKCOUNT,
                    (b.mask & LUA_MASKCOUNT) && b.count > 0 ? b.count : kBudgetCheckCount);
}

void ApplyHook(lua_State* L, CBudget& b)
{
    const std::lock_guard<std::mutex> lock(Watchdog().mutex);
    ApplyHookLocked(L, b);
}

// The budget is spent: from now on every instruction and every call of a C
// function fails (the hook the watchdog set runs no more once it has run).
void MarkOverrun(lua_State* L, CBudget& b)
{
    const std::lock_guard<std::mutex> lock(Watchdog().mutex);
    if (!b.overrun.load(std::memory_order_relaxed) || b.fired)
    {
        b.overrun.store(true, std::memory_order_relaxed);
        ApplyHookLocked(L, b);
    }
}

// The budget's own functions, which run on a spent budget too: the message
// handler of every call, the engine's protected edits and collector steps.
bool IsLayerFunction(lua_CFunction f);

[[noreturn]] void RaiseRunsTooLong(lua_State* L, const lua_Debug& ar)
{
    lua_pushfstring(L, "%s:%d: runs too long (more than %d ms in one call)", ar.short_src, ar.currentline,
                    static_cast<int>(s_CallBudgetMs));
    lua_error(L);
    throw std::logic_error("lua_error returned"); // not reached
}

[[noreturn]] void RunsTooLong(lua_State* L, lua_Debug* ar)
{
    lua_getinfo(L, "Sl", ar);
    RaiseRunsTooLong(L, *ar);
}

// Fails the call at the innermost Lua function's line (a C function has
// none).
[[noreturn]] void RunsTooLongAtScriptLine(lua_State* L)
{
    lua_Debug ar{};
    for (int level = 0; lua_getstack(L, level, &ar); ++level)
    {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0)
            RaiseRunsTooLong(L, ar);
    }
    std::snprintf(ar.short_src, sizeof ar.short_src, "?");
    ar.currentline = 0;
    RaiseRunsTooLong(L, ar);
}

// A spent budget's call hook: true when the function being called is a C
// function the script reached (a Lua function fails at its first
// instruction; the layer's own functions run on).
bool CallsScriptCFunction(lua_State* L, lua_Debug* ar)
{
    if (!lua_getinfo(L, "fS", ar))
        return false;
    const lua_CFunction f = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    return f && !IsLayerFunction(f);
}

void BudgetHook(lua_State* L, lua_Debug* ar)
{
    auto it = Budgets().find(L);
    if (it == Budgets().end())
        return;
    CBudget& b = it->second;
    if (ar->event == LUA_HOOKCOUNT)
    {
        if (b.overrun.load(std::memory_order_relaxed) || Clock::now() > b.deadline)
        {
            MarkOverrun(L, b);
            RunsTooLong(L, ar);
        }
        if ((b.mask & LUA_MASKCOUNT) && b.hook)
            b.hook(L, ar);
        return;
    }
    if (ar->event == LUA_HOOKCALL && b.overrun.load(std::memory_order_relaxed) && CallsScriptCFunction(L, ar))
        RunsTooLongAtScriptLine(L);
    const int event = ar->event == LUA_HOOKCALL    ? LUA_MASKCALL
                      : ar->event == LUA_HOOKLINE ? LUA_MASKLINE
                                                  : LUA_MASKRET;
    if (!(b.mask & event) || !b.hook)
        return;
    // The engine's hook runs on the call's time: only the waits it marks
    // (CLua40Hold) are held.
    const lua_Hook hook = b.hook;
    hook(L, ar);
}

// One engine call on the state: its deadline, restored when it ends.
class CBudgetScope
{
public:
    explicit CBudgetScope(lua_State* L) : m_L(L)
    {
        const std::lock_guard<std::mutex> lock(Watchdog().mutex);
        CBudget& b = Budgets()[L];
        if (b.depth == 0)
        {
            // The hook set outside a call (directly, or through
            // Lua40SetHook) is the engine's.
            b.hook = lua_gethook(L);
            b.mask = lua_gethookmask(L);
            b.count = lua_gethookcount(L);
        }
        m_Previous = b.deadline;
        m_HeldBefore = b.held;
        m_PreviousOverrun = b.overrun.load(std::memory_order_relaxed);
        // A call made under another (a protected call of the script's own)
        // ends by its caller's deadline at the latest.
        const Clock::time_point own = Clock::now() + std::chrono::milliseconds(s_CallBudgetMs);
        b.deadline = b.depth > 0 ? std::min(own, b.deadline) : own;
        ++b.depth;
        ApplyHookLocked(L, b);
    }
    ~CBudgetScope()
    {
        const std::lock_guard<std::mutex> lock(Watchdog().mutex);
        auto it = Budgets().find(m_L);
        if (it == Budgets().end())
            return;
        CBudget& b = it->second;
        // The caller's deadline, moved on by what the hook held meanwhile
        // (a debugger stopped in this call holds its caller too).
        b.deadline = m_Previous + (b.held - m_HeldBefore);
        --b.depth;
        // The caller's time may have run out meanwhile: its next
        // instruction fails.
        b.overrun.store(m_PreviousOverrun || (b.depth > 0 && Clock::now() > b.deadline), std::memory_order_relaxed);
        ApplyHookLocked(m_L, b);
        if (b.depth == 0)
            Budgets().erase(it);
    }
    CBudgetScope(const CBudgetScope&) = delete;
    CBudgetScope& operator=(const CBudgetScope&) = delete;

private:
    lua_State* m_L;
    Clock::time_point m_Previous;
    Clock::duration m_HeldBefore{};
    bool m_PreviousOverrun = false;
};

int RunLoaded(lua_State* L)
{
    const ELua40Status status = Lua40Call(L, 0, 0);
    if (status == kLua40Ok)
        return 0;
    return status == kLua40Exception ? kLua40ExceptionStatus : LUA_ERRRUN;
}

// A chunk's name as Lua shows it in messages: "=name" and "@file" without
// their mark, a text as [string "its first line"].
std::string ChunkShortName(const char* chunkName)
{
    const std::string name = chunkName ? chunkName : "?";
    if (!name.empty() && (name[0] == '=' || name[0] == '@'))
        return name.substr(1);
    const size_t line = name.find_first_of("\r\n");
    if (line == std::string::npos && name.size() <= 40)
        return "[string \"" + name + "\"]";
    return "[string \"" + name.substr(0, std::min<size_t>(line, 40)) + "...\"]";
}

// `text`, when given, holds the buffer: given back once the chunk is loaded.
int DoChunk(lua_State* L, const char* buffer, size_t size, const char* chunkName, CLua40Text* text = nullptr)
{
    if (!L)
        return LUA_ERRRUN;
    const int status = Lua40Load(L, buffer, size, chunkName);
    if (text)
        text->Drop();
    if (status != 0)
    {
        const char* message = lua_tostring(L, -1);
        // Lua's memory error carries no position: the chunk is named as a
        // refused call names it.
        if (status == LUA_ERRMEM)
            DebugTrace("Erreur Lua : %s: %s", ChunkShortName(chunkName).c_str(),
                       message ? message : "not enough memory");
        else
            DebugTrace("Erreur Lua : %s", message ? message : "?");
        lua_pop(L, 1);
        return status;
    }
    return RunLoaded(L);
}
} // namespace

namespace
{
// ---- the memory cap
size_t s_MemoryCap = kLua40DefaultMemoryCap;

// The allocation account of one state, its allocator's user data. It lives
// as long as the state's blocks: the last block freed (the state itself,
// which lua_close frees last) takes it along.
struct CMemoryAccount
{
    size_t cap = 0;
    size_t used = 0;
    // While lua_open makes the state: set when a failed opening freed the
    // account with its blocks.
    bool* released = nullptr;
    // The collector runs without pause (see PaceCollector).
    bool tight = false;
    // The next allocation is refused (Lua40RaiseMemoryError).
    bool refuseNext = false;
};

// What the state may still take: its cap less its heap and what the engine
// keeps for the scripts.
size_t Room(const CMemoryAccount& account)
{
    const size_t held = account.used + g_ScriptEngineBytes;
    return held < account.cap && held >= account.used ? account.cap - held : 0;
}

// Lua's allocator over the C library's, refusing to grow past the cap (Lua
// then raises its memory error). Shrinking and freeing always go through.
void* CappedAlloc(void* ud, void* block, size_t oldSize, size_t newSize)
{
    auto* account = static_cast<CMemoryAccount*>(ud);
    const size_t held = block ? oldSize : 0;
    if (newSize == 0)
    {
        std::free(block);
        account->used -= held;
        if (block && account->used == 0)
        {
            if (account->released)
                *account->released = true;
            delete account;
        }
        return nullptr;
    }
    if (account->refuseNext && newSize > held)
    {
        account->refuseNext = false;
        return nullptr;
    }
    if (newSize > held && newSize - held > Room(*account))
        return nullptr;
    void* grown = std::realloc(block, newSize);
    if (!grown)
        return nullptr;
    account->used = account->used - held + newSize;
    return grown;
}

CMemoryAccount* Account(lua_State* L)
{
    void* ud = nullptr;
    return L && lua_getallocf(L, &ud) == CappedAlloc ? static_cast<CMemoryAccount*>(ud) : nullptr;
}

int StepCollector(lua_State* L)
{
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}

// Lua 5.1 starts a collection when the state holds twice what it held after
// the last one, and never collects for an allocation it is refused: past
// half its cap, a state would be refused garbage that a collection frees.
// There the collector runs without pause (its cycle started at once, in a
// protected call: a finalizer may fail), below it with Lua's own pause.
void PaceCollector(lua_State* L)
{
    CMemoryAccount* account = Account(L);
    if (!account)
        return;
    // The heap's own room is the cap less what the engine keeps for the
    // scripts: past half of that the collector runs tight.
    const size_t engine = g_ScriptEngineBytes;
    const size_t heapCap = engine < account->cap ? account->cap - engine : 0;
    const bool tight = account->used > heapCap / 2;
    if (tight == account->tight)
        return;
    account->tight = tight;
    lua_gc(L, LUA_GCSETPAUSE, tight ? 100 : 200);
    if (tight && lua_cpcall(L, StepCollector, nullptr) != 0)
        lua_pop(L, 1);
}
} // namespace

namespace
{
void PushTraceback(lua_State* L);
int MakeTraceback(lua_State* L)
{
    PushTraceback(L);
    return 0;
}
} // namespace

lua_State* lua_open(int stackSize)
{
    // 5.1 grows its stack as calls need it; the 4.0 size is only a hint.
    (void)stackSize;
    auto* account = new CMemoryAccount;
    account->cap = s_MemoryCap;
    bool released = false;
    account->released = &released;
    lua_State* L = lua_newstate(CappedAlloc, account);
    if (!L)
    {
        // A state refused its first block leaves the account to us.
        if (!released)
            delete account;
        return nullptr;
    }
    account->released = nullptr;
    lua_atpanic(L, Panic);
    // Every call's message handler, made now, so that a call never
    // allocates before its protection (at the cap that would be a panic).
    if (lua_cpcall(L, MakeTraceback, nullptr) != 0)
    {
        lua_close(L);
        return nullptr;
    }
    return L;
}

void Lua40SetMemoryCap(size_t bytes)
{
    s_MemoryCap = bytes;
}

size_t Lua40StateMemoryCap(lua_State* L)
{
    const CMemoryAccount* account = Account(L);
    return account ? account->cap : SIZE_MAX;
}

size_t Lua40StateMemoryUse(lua_State* L)
{
    const CMemoryAccount* account = Account(L);
    return account ? account->used : 0;
}

namespace
{
bool s_ChargeRefused = false;
} // namespace

bool Lua40Charge(lua_State* L, CScriptMemoryCharge& charge, size_t bytes)
{
    const CMemoryAccount* account = Account(L);
    if (account && bytes > Room(*account))
    {
        s_ChargeRefused = true;
        return false;
    }
    charge.Take(bytes);
    // A call that keeps engine memory as it goes (items made in a loop)
    // narrows its own heap's room: the collector is paced for it at once.
    if (bytes > 0)
        PaceCollector(L);
    return true;
}

bool Lua40TakeRefusal()
{
    const bool refused = s_ChargeRefused;
    s_ChargeRefused = false;
    return refused;
}

void Lua40RaiseMemoryError(lua_State* L)
{
    // The state's own refusal, so that the call ends as any allocation past
    // the cap ends it (LUA_ERRMEM, traced by the protected call).
    if (CMemoryAccount* account = Account(L))
    {
        account->refuseNext = true;
        lua_newuserdata(L, 1);
        account->refuseNext = false;
    }
    luaL_error(L, "not enough memory");
    std::abort(); // luaL_error does not return
}

namespace
{
// `size` times `perByte`, saturating.
size_t Times(size_t size, size_t perByte)
{
    return size > SIZE_MAX / perByte ? SIZE_MAX : size * perByte;
}
} // namespace

size_t Lua40RewriteBound(const char* text, size_t size)
{
    size_t percents = 0;
    for (const char* p = text, *end = text + (text ? size : 0);
         p < end && (p = static_cast<const char*>(std::memchr(p, '%', static_cast<size_t>(end - p)))); ++p)
        ++percents;
    const size_t plain = Times(size, kLua40RewriteBytesPerPlainByte);
    const size_t dear = Times(percents, kLua40RewriteBytesPerPercent);
    return std::min(plain > SIZE_MAX - dear ? SIZE_MAX : plain + dear, Times(size, kLua40RewriteBytesPerByte));
}

bool Lua40IsPrecompiled(const char* buffer, size_t size)
{
    return buffer && size > 0 && buffer[0] == LUA_SIGNATURE[0];
}

int Lua40Load(lua_State* L, const char* buffer, size_t size, const char* chunkName)
{
    if (!buffer)
        size = 0;
    if (Lua40IsPrecompiled(buffer, size))
    {
        lua_pushfstring(L, "%s: bloc précompilé refusé", chunkName ? chunkName : "?");
        return LUA_ERRSYNTAX;
    }
    // The rewrite's output and working memory, on the C++ heap, count
    // against the cap while the chunk loads: refused before the rewrite
    // when they would not fit.
    const CMemoryAccount* account = Account(L);
    const size_t need = Lua40RewriteBound(buffer, size);
    CScriptMemoryCharge held;
    if (account && !Lua40Charge(L, held, need))
    {
        Lua40TakeRefusal(); // reported here, not by a binding
        DebugTrace(
            "Erreur Lua : %s: texte trop grand pour la mémoire des scripts (%zu octets, %zu nécessaires, "
            "%zu libres)",
            ChunkShortName(chunkName).c_str(), size, need, Room(*account));
        // Lua's own message, which is always there: at the cap a new one
        // could not be made.
        lua_pushliteral(L, "not enough memory");
        return LUA_ERRMEM;
    }
    const std::string text = Lua40Rewrite(buffer ? buffer : "", size, L);
    // From here on the output alone, within what was allowed.
    held.Release(need - std::min(text.capacity(), need));
    return luaL_loadbuffer(L, text.data(), text.size(), chunkName ? chunkName : "=?");
}

int lua_dobuffer(lua_State* L, const char* buffer, size_t size, const char* name)
{
    const std::string chunkName = name ? std::string("=") + name : std::string("=?");
    return DoChunk(L, buffer, size, chunkName.c_str());
}

int lua_dostring(lua_State* L, const char* text)
{
    if (!text)
        return LUA_ERRRUN;
    return DoChunk(L, text, std::char_traits<char>::length(text), text);
}

int lua_dofile(lua_State* L, const char* path)
{
    CLua40Text text;
    const int read = Lua40ReadForLoad(L, path, path, text);
    if (read != 0)
    {
        if (read == LUA_ERRFILE)
            DebugTrace("Erreur Lua : impossible d'ouvrir %s", path ? path : "(null)");
        return read;
    }
    const std::string chunkName = std::string("@") + path;
    return DoChunk(L, text.bytes.data(), text.bytes.size(), chunkName.c_str(), &text);
}

int Lua40DoFileUnder(lua_State* L, const char* root, const char* name, const char* chunkName)
{
    std::string path;
    CLua40Text text;
    const char* shown = chunkName ? chunkName : name ? name : "(null)";
    const int read = root && name && HostResolvePath(root, name, path) == EHostPath::Found
                         ? Lua40ReadForLoad(L, path.c_str(), shown, text)
                         : LUA_ERRFILE;
    if (read != 0)
    {
        if (read == LUA_ERRFILE)
            DebugTrace("Erreur Lua : impossible d'ouvrir %s", shown);
        return read;
    }
    const std::string chunk = std::string("@") + (chunkName ? chunkName : name);
    return DoChunk(L, text.bytes.data(), text.bytes.size(), chunk.c_str(), &text);
}

namespace
{
// Reads an open file to its end and closes it; false when it did not open.
bool ReadAndClose(std::FILE* file, std::string& bytes)
{
    bytes.clear();
    if (!file)
        return false;
    char block[4096];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, n);
    std::fclose(file);
    return true;
}
} // namespace

bool Lua40ReadHostFile(const char* path, std::string& bytes)
{
    return ReadAndClose(path ? HostOpenPath(path, "rb") : nullptr, bytes);
}

namespace
{
// Reads an open file for a load into L and closes it (see Lua40ReadForLoad).
int ReadForLoad(lua_State* L, std::FILE* file, const char* name, CLua40Text& text)
{
    text.Drop();
    if (!file)
        return LUA_ERRFILE;
    const CMemoryAccount* account = Account(L);
    // What the file may hold: it and its rewrite within what the cap has
    // left; a file the descriptor says is larger is refused unread. Its
    // text is not known yet: the rewrite of a text without upvalues is the
    // least it may need (its load weighs the text itself).
    const size_t room = account ? Room(*account) : SIZE_MAX;
    const size_t limit = room / (kLua40RewriteBytesPerPlainByte + 1);
    struct stat info
    {
    };
    const bool sized = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    const size_t size = sized && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    auto refuse = [&](size_t bytes)
    {
        std::fclose(file);
        text.Drop();
        DebugTrace(
            "Erreur Lua : %s: fichier trop grand pour la mémoire des scripts (%zu octets, %zu nécessaires, "
            "%zu libres)",
            name ? name : "?", bytes, Times(bytes, kLua40RewriteBytesPerPlainByte) + bytes, room);
        return LUA_ERRMEM;
    };
    if (size > limit)
        return refuse(size);
    try
    {
        if (account && !Lua40Charge(L, text.charge, size))
        {
            Lua40TakeRefusal();
            return refuse(size);
        }
        text.bytes.reserve(size);
        char block[4096];
        size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        {
            // A file that grew since (or one of no size: a device) is held
            // to the same limit as it is read.
            if (n > limit - text.bytes.size())
                return refuse(text.bytes.size() + n);
            if (text.bytes.size() + n > text.charge.Bytes() && account &&
                !Lua40Charge(L, text.charge, text.bytes.size() + n - text.charge.Bytes()))
            {
                Lua40TakeRefusal();
                return refuse(text.bytes.size() + n);
            }
            text.bytes.append(block, n);
        }
    }
    catch (const std::bad_alloc&)
    {
        return refuse(size);
    }
    std::fclose(file);
    return 0;
}
} // namespace

int Lua40ReadForLoad(lua_State* L, const char* path, const char* name, CLua40Text& text)
{
    return ReadForLoad(L, path ? HostOpenPath(path, "rb") : nullptr, name, text);
}

int Lua40ReadReachedForLoad(lua_State* L, const CHostReach& reach, const char* name, CLua40Text& text)
{
    return ReadForLoad(L, HostOpenReached(reach, "rb"), name, text);
}

namespace
{
// The message handler, made once per state and kept in its registry (a
// new closure for every call would cost an allocation each time).
char s_TracebackKey;
void PushTraceback(lua_State* L)
{
    lua_pushlightuserdata(L, &s_TracebackKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1))
        return;
    lua_pop(L, 1);
    lua_pushcfunction(L, Traceback);
    lua_pushlightuserdata(L, &s_TracebackKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}
} // namespace

namespace
{
char s_HookThreadKey;
bool s_HookThreadBusy = false;
// The states whose hook function runs now, each with the thread it runs
// on, innermost last (main thread only).
struct CHookRun
{
    lua_State* state;
    lua_State* thread;
};
std::vector<CHookRun>& HookRuns()
{
    static std::vector<CHookRun> runs;
    return runs;
}
lua_State* HookThreadOf(lua_State* L)
{
    const std::vector<CHookRun>& runs = HookRuns();
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (it->state == L)
            return it->thread;
    return nullptr;
}
} // namespace

ELua40Status Lua40Call(lua_State* L, int nargs, int nresults)
{
    // A call on a state whose hook function runs (the engine calling the
    // script back from a binding the hook function called): no hook runs on
    // that state, so the budget could not stop it there. It runs on the hook
    // function's thread instead, as a call under the hook function's.
    if (lua_State* thread = HookThreadOf(L); thread && thread != L)
    {
        if (!lua_checkstack(thread, nargs + 1 + LUA_MINSTACK))
        {
            DebugTrace("Erreur Lua : %s", "stack overflow");
            lua_pop(L, nargs + 1);
            for (int i = 0; i < nresults; ++i)
                lua_pushnil(L);
            return kLua40Error;
        }
        const int top = lua_gettop(thread);
        lua_xmove(L, thread, nargs + 1);
        const ELua40Status status = Lua40Call(thread, nargs, nresults);
        lua_xmove(thread, L, lua_gettop(thread) - top);
        return status;
    }
    const int function = lua_gettop(L) - nargs;
    // Lua's memory error carries no position: its trace names the chunk of
    // the function called.
    lua_Debug called{};
    std::snprintf(called.short_src, sizeof called.short_src, "?");
    if (lua_isfunction(L, function))
    {
        lua_pushvalue(L, function);
        lua_getinfo(L, ">S", &called);
    }
    PaceCollector(L);
    PushTraceback(L);
    lua_insert(L, function);
    const bool outer = s_PendingException;
    s_PendingException = false;
    int status = 0;
    {
        const CBudgetScope budget(L);
        status = lua_pcall(L, nargs, nresults, function);
    }
    // An exception that no binding caught ends the run with a status of
    // its own; it is reported like one that a binding caught.
    const bool exception =
        s_PendingException || (status != 0 && status != LUA_ERRRUN && status != LUA_ERRMEM &&
                               status != LUA_ERRERR && status != LUA_ERRSYNTAX);
    s_PendingException = outer;
    lua_remove(L, function);
    if (status == 0)
        return kLua40Ok;
    const char* message = lua_tostring(L, -1);
    if (status == LUA_ERRMEM && !exception)
        DebugTrace("Erreur Lua : %s: %s", called.short_src, message ? message : "not enough memory");
    else
        DebugTrace(exception ? "Exception C++ pendant un appel Lua : %s" : "Erreur Lua : %s",
                   message ? message : "(objet d'erreur qui n'est pas un texte)");
    lua_pop(L, 1);
    // What the refused script built is garbage now: collected at once, so
    // that the calls that follow find the state below its cap again (a
    // collection would otherwise wait for a threshold past the cap).
    if (status == LUA_ERRMEM)
        lua_gc(L, LUA_GCCOLLECT, 0);
    for (int i = 0; i < nresults; ++i)
        lua_pushnil(L);
    return exception ? kLua40Exception : kLua40Error;
}

ELua40Status Lua40CallFromHook(lua_State* L, int nargs, bool* overran)
{
    if (overran)
        *overran = false;
    // The thread shares the globals; it stays on L's stack, below the
    // function, until its work is done. One is kept for the next hook (a
    // line hook runs at every line); a call from a hook under this one
    // takes a new one.
    lua_pushlightuserdata(L, &s_HookThreadKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_State* run = lua_tothread(L, -1);
    if (!run || s_HookThreadBusy)
    {
        lua_pop(L, 1);
        run = lua_newthread(L);
        if (!s_HookThreadBusy)
        {
            lua_pushlightuserdata(L, &s_HookThreadKey);
            lua_pushvalue(L, -2);
            lua_rawset(L, LUA_REGISTRYINDEX);
        }
    }
    const bool kept = !s_HookThreadBusy;
    s_HookThreadBusy = true;
    lua_insert(L, -(nargs + 2));
    lua_xmove(L, run, nargs + 1);
    // It was made with L's hook (the budget's, over L's entry): its own
    // budget's alone.
    lua_sethook(run, nullptr, 0, 0);
    // The hook function's work is the interrupted call's: it ends by that
    // call's deadline, and its time is charged to it.
    const Clock::time_point start = Clock::now();
    auto caller = Budgets().find(L);
    const bool charged = caller != Budgets().end() && caller->second.depth > 0;
    int status = 0;
    HookRuns().push_back({L, run});
    {
        const CBudgetScope budget(run);
        auto it = Budgets().find(run);
        if (charged && it != Budgets().end())
        {
            CBudget& b = it->second;
            b.deadline = std::min(b.deadline, caller->second.deadline);
            // Out of time already: its first instruction fails.
            if (caller->second.overrun.load(std::memory_order_relaxed) || start >= b.deadline)
                b.overrun.store(true, std::memory_order_relaxed);
            ApplyHook(run, b);
        }
        status = lua_pcall(run, nargs, 0, 0);
        it = Budgets().find(run);
        if (overran && it != Budgets().end())
            *overran = it->second.overrun.load(std::memory_order_relaxed);
    }
    HookRuns().pop_back();
    if (charged)
        if (auto again = Budgets().find(L); again != Budgets().end())
            again->second.hookWork += Clock::now() - start;
    if (kept)
        s_HookThreadBusy = false;
    if (status == 0)
    {
        lua_pop(L, 1);
        return kLua40Ok;
    }
    lua_xmove(run, L, 1);
    lua_remove(L, -2);
    return kLua40Error;
}

void Lua40SetCallBudget(unsigned milliseconds)
{
    s_CallBudgetMs = milliseconds;
}

unsigned Lua40GetCallBudget()
{
    return s_CallBudgetMs;
}

namespace
{
struct CProtectedEdit
{
    void (*body)(lua_State*, void*);
    void* data;
    std::exception_ptr thrown;
};

int RunProtectedEdit(lua_State* L)
{
    auto* edit = static_cast<CProtectedEdit*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    // Lua's own errors are exceptions of another type: they pass, to end
    // the protected call.
    try
    {
        edit->body(L, edit->data);
    }
    catch (const std::exception&)
    {
        edit->thrown = std::current_exception();
    }
    return 0;
}
} // namespace

ELua40Status Lua40ProtectedEdit(lua_State* L, const char* script, void (*body)(lua_State*, void*), void* data)
{
    CProtectedEdit edit{body, data, nullptr};
    const int status = lua_cpcall(L, RunProtectedEdit, &edit);
    if (edit.thrown)
    {
        if (status != 0)
            lua_pop(L, 1);
        std::rethrow_exception(edit.thrown);
    }
    if (status == 0)
        return kLua40Ok;
    const char* message = lua_tostring(L, -1);
    DebugTrace("Erreur Lua : %s: %s", script && *script ? script : "?",
               message ? message : "(objet d'erreur qui n'est pas un texte)");
    lua_pop(L, 1);
    // What a refused edit made is garbage: collected at once, as after a
    // refused call.
    if (status == LUA_ERRMEM)
        lua_gc(L, LUA_GCCOLLECT, 0);
    return kLua40Error;
}

namespace
{
bool IsLayerFunction(lua_CFunction f)
{
    return f == Traceback || f == MakeTraceback || f == StepCollector || f == RunProtectedEdit;
}
} // namespace

bool Lua40BudgetSpent(lua_State* L)
{
    auto it = L ? Budgets().find(L) : Budgets().end();
    if (it == Budgets().end() || it->second.depth == 0)
        return false;
    CBudget& b = it->second;
    // The engine's hook holds the call (the debugger waiting for its
    // client): not the script's time. The watchdog marks a spent budget;
    // the clock stands in for it when it is late (a loaded machine) or
    // could not start.
    if (b.suspended)
        return false;
    if (!b.overrun.load(std::memory_order_relaxed) && (CoarseNow() <= b.deadline || Clock::now() <= b.deadline))
        return false;
    MarkOverrun(L, b);
    return true;
}

void Lua40CheckBudget(lua_State* L)
{
    if (Lua40BudgetSpent(L))
        RunsTooLongAtScriptLine(L);
}

struct CLua40BudgetScope::CScope : CBudgetScope
{
    using CBudgetScope::CBudgetScope;
};

CLua40BudgetScope::CLua40BudgetScope(lua_State* L) : m_Scope(L ? std::make_unique<CScope>(L) : nullptr) {}

CLua40BudgetScope::~CLua40BudgetScope() = default;

CLua40Hold::CLua40Hold(lua_State* L) : m_L(L)
{
    auto it = L ? Budgets().find(L) : Budgets().end();
    if (it == Budgets().end() || it->second.depth == 0)
        return;
    CBudget& b = it->second;
    const std::lock_guard<std::mutex> lock(Watchdog().mutex);
    m_Taken = true;
    if (b.holds++ > 0)
        return;
    b.suspended = true;
    b.holdStart = Clock::now();
    b.holdWorkBefore = b.hookWork;
}

CLua40Hold::~CLua40Hold()
{
    if (!m_Taken)
        return;
    auto it = Budgets().find(m_L);
    if (it == Budgets().end() || it->second.holds == 0)
        return;
    CBudget& b = it->second;
    const std::lock_guard<std::mutex> lock(Watchdog().mutex);
    if (--b.holds > 0)
        return;
    // A script's hook function run meanwhile worked on the call's time.
    const Clock::duration held = Clock::now() - b.holdStart - (b.hookWork - b.holdWorkBefore);
    b.deadline += held;
    b.held += held;
    b.suspended = false;
    PublishLocked(b);
}

void Lua40SetHook(lua_State* L, lua_Hook hook, int mask, int count)
{
    auto it = Budgets().find(L);
    if (it == Budgets().end())
    {
        lua_sethook(L, hook, mask, count);
        return;
    }
    it->second.hook = mask ? hook : nullptr;
    it->second.mask = hook ? mask : 0;
    it->second.count = count;
    ApplyHook(L, it->second);
}

void Lua40RaiseException(lua_State* L, const char* what)
{
    s_PendingException = true;
    luaL_error(L, "exception C++ : %s", what ? what : "?");
}

void Lua40SetFileRoot(Lua40RootProvider provider)
{
    s_RootProvider = provider;
}

std::string Lua40GetFileRoot()
{
    return s_RootProvider ? s_RootProvider() : std::string();
}

void Lua40SetSettingsFile(Lua40RootProvider provider)
{
    s_SettingsProvider = provider;
}

bool Lua40ReachFile(const char* name, size_t length, bool forCreate, CHostReach& reach)
{
    reach.Release();
    const std::string root = Lua40GetFileRoot();
    if (root.empty() || !name)
        return false;
    if (std::char_traits<char>::length(name) != length)
    {
        DebugTrace("Erreur ( Lua ) : nom de fichier refusé : %s\\0... (octet nul dans le nom)", name);
        return false;
    }
    // A name built on the root (BuildCmnPath gives the root + "CMN\CMN\" +
    // the file, and the root may be absolute or hold "..": developer mode's
    // is the program's folder + "..\..\Datas") stands for the data name
    // after it, which must then be one: no "..", no drive.
    std::string rest;
    const char* data = HostNameBeginsWithBase(root.c_str(), name, rest) ? rest.c_str() : name;
    EHostPath status = HostReachPath(root.c_str(), data, forCreate, reach);
    const std::string settings = s_SettingsProvider ? s_SettingsProvider() : std::string();
    if (status == EHostPath::Found && !settings.empty() && HostReachedIs(reach, settings.c_str()))
    {
        reach.Release();
        status = EHostPath::Refused;
    }
    if (status == EHostPath::Refused)
        DebugTrace("Erreur ( Lua ) : nom de fichier refusé : %s", name);
    return status == EHostPath::Found;
}
