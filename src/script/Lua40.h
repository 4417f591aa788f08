#pragma once
// The Lua 4.0 layer. The game's scripts are written for Lua 4.0; the engine
// runs them on Lua 5.1 (built as C++, so that a Lua error unwinds C++ frames
// as an exception) and closes the differences here:
// - the state and its libraries are opened with the 4.0 calls (lua_open with
//   a stack size, lua_baselibopen ...), which give the scripts the 4.0
//   globals (tinsert, getn, strsub, sin in degrees, readfrom, write ...);
// - every chunk is read through Lua40Rewrite, which turns the two 4.0 forms
//   that 5.1 refuses (%name upvalues, `for k, v in t do`) and the two that it
//   reads otherwise (nested [[ ]], --[[ as a line comment) into 5.1 text
//   with every line where it was;
// - every engine-to-script call is protected (Lua40Call): an error is traced
//   with a traceback and the call then gives what a function that returned
//   nothing gives; a C++ exception thrown under a binding is caught there
//   (Lua40Guard), turned into a Lua error and reported as an exception, so it
//   never crosses a Lua frame;
// - the file functions reach only files under the game folder (the root that
//   Lua40SetFileRoot names), through the host's path resolver, never
//   through a symbolic link nor to the engine's settings file; os.execute,
//   io.popen, loadlib, package loading, tmpname and getenv are not offered;
//   exit posts the engine's quit message.
// Precompiled chunks are refused with a trace. 5.1's coroutines are not
// offered (4.0 has none, and a coroutine's work would run outside the budget
// of the call that resumed it). Main thread only.
#include "script/ScriptMemory.h"

#include <lua.hpp>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

class CHostReach;

// lua.h keeps a 5.0 macro of this name; the 4.0 call below takes its place.
#undef lua_open

// ---- the 4.0 entry points, call for call
// A new state whose stack can hold `stackSize` slots; null when that fails.
// Its memory is bounded by the cap set through Lua40SetMemoryCap when it is
// made: an allocation past it is refused, which Lua reports as its error
// "not enough memory" (traced by the protected call that it ends, with the
// called script's name).
lua_State* lua_open(int stackSize);
void lua_baselibopen(lua_State* L);
void lua_iolibopen(lua_State* L);
void lua_strlibopen(lua_State* L);
void lua_mathlibopen(lua_State* L);
void lua_dblibopen(lua_State* L);
// Run a chunk: 0 on success, else the error status (the error is traced):
// kLua40ExceptionStatus when a C++ exception ended it. lua_dofile takes a
// host path; the chunk is named after it, as the buffer's after its name.
constexpr int kLua40ExceptionStatus = 100;
int lua_dofile(lua_State* L, const char* path);
int lua_dobuffer(lua_State* L, const char* buffer, size_t size, const char* name);
int lua_dostring(lua_State* L, const char* text);

// ---- the rewrite
// Rewrites Lua 4.0 text into Lua 5.1 text with the same lines. Never fails:
// text that 4.0 would refuse stays text that 5.1 refuses. With `budgetOf`,
// the call running on that state fails as it goes once its budget is spent
// (Lua40CheckBudget).
std::string Lua40Rewrite(const char* text, size_t size, lua_State* budgetOf = nullptr);
// The most the rewrite holds at once for each byte of the text it reads: its
// output (a %name is written three times over, as a parameter, an argument
// and in its place), the output's copy with the functions' heads placed, and
// its own working memory (an entry of some 70 bytes for each name of each
// function) together. The rewrite keeps within it: its dearest texts, many
// functions of many one-letter upvalue names, reach about 46 bytes a byte.
constexpr size_t kLua40RewriteBytesPerByte = 64;
// What makes a text dear is its upvalues: without them the rewrite holds its
// output and the open blocks and functions, a few bytes a byte. So a text is
// weighed kLua40RewriteBytesPerPlainByte a byte and
// kLua40RewriteBytesPerPercent more for each '%' in it (in a string or not),
// and never more than kLua40RewriteBytesPerByte a byte: a data script of
// tables and texts loads at a quarter of the room that 64 bytes a byte gave.
constexpr size_t kLua40RewriteBytesPerPlainByte = 16;
constexpr size_t kLua40RewriteBytesPerPercent = 128;
// That bound for a text (saturating).
size_t Lua40RewriteBound(const char* text, size_t size);
// Loads a chunk (rewritten) without running it: 0 and the function on the
// stack, or the status and the message (a precompiled chunk is refused).
// What the rewrite holds counts against L's memory cap while the chunk
// loads: a text whose rewrite would not fit in what the cap has left
// (Lua40RewriteBound) is refused before the rewrite starts,
// traced "Erreur Lua : <chunk>: texte trop grand pour la mémoire des scripts
// (<size> octets, <need> nécessaires, <room> libres)", with LUA_ERRMEM and
// Lua's message "not enough memory".
int Lua40Load(lua_State* L, const char* buffer, size_t size, const char* chunkName);

// ---- protected calls
enum ELua40Status
{
    kLua40Ok = 0,
    kLua40Error = 1,     // a Lua error, traced
    kLua40Exception = 2, // a C++ exception under a binding, traced
};

// Calls the function below `nargs` arguments with `nresults` results (no
// LUA_MULTRET). On failure the stack holds `nresults` nils in their place.
// Each call has a time budget of its own (a nested call's time counts in
// its caller's too): past it the running script fails with the Lua error
// "<script>:<line>: runs too long (...)", traced as any error, so that a
// script that never returns cannot freeze the game. The time a hook set
// through Lua40SetHook holds the call (CLua40Hold: a debugger stopped on a
// breakpoint) is not counted. A watchdog thread ends the call at its
// deadline: from then on its next instruction fails, and so does its next
// call of a C function (one a C loop makes too), whatever each of its steps
// costs; a single C step under way (one collection, a binding's work) ends
// first.
ELua40Status Lua40Call(lua_State* L, int nargs, int nresults);

// The budget of one call, in milliseconds (kLua40DefaultCallBudgetMs at
// start); for tests, which need not wait that long.
constexpr unsigned kLua40DefaultCallBudgetMs = 10000;
void Lua40SetCallBudget(unsigned milliseconds);
unsigned Lua40GetCallBudget();
// lua_sethook for the engine's own hooks (the 4.0 debug library's, the
// debugger's): during a call they run beside the budget's clock checks
// instead of replacing them.
void Lua40SetHook(lua_State* L, lua_Hook hook, int mask, int count);
// Runs the engine calls made on L during its lifetime under one budget
// together (a frame's flush of notices, each a call of its own): each ends
// by the scope's deadline at the latest, and Lua40BudgetSpent tells once it
// has passed. Ended before L is closed.
class CLua40BudgetScope
{
public:
    explicit CLua40BudgetScope(lua_State* L);
    ~CLua40BudgetScope();
    CLua40BudgetScope(const CLua40BudgetScope&) = delete;
    CLua40BudgetScope& operator=(const CLua40BudgetScope&) = delete;

private:
    struct CScope;
    std::unique_ptr<CScope> m_Scope;
};

// Marks, for its lifetime, a wait of an engine hook for something outside
// the script (the debugger waiting for its client, stopped at a line) as
// held: the running call's deadline moves on by it and the watchdog waits
// meanwhile. Only such a wait is held: whatever else an engine hook does
// (its look at every line) is the call's time. Holds nest (the outermost
// counts); outside a call on L, or with L null, it does nothing.
class CLua40Hold
{
public:
    explicit CLua40Hold(lua_State* L);
    ~CLua40Hold();
    CLua40Hold(const CLua40Hold&) = delete;
    CLua40Hold& operator=(const CLua40Hold&) = delete;

private:
    lua_State* m_L;
    bool m_Taken = false;
};
// For a binding that loops in C without calling a function (the watchdog
// can only stop an instruction or a call): fails the running call with the
// same error when its budget is spent; nothing otherwise.
void Lua40CheckBudget(lua_State* L);
// The same look without the error, for engine work that must end cleanly
// first (a document aborted): true when the running call's budget is
// spent, and from then on the call fails at its next instruction, its next
// call of a function and its next look at the budget.
bool Lua40BudgetSpent(lua_State* L);

// Calls the function below `nargs` arguments on L's stack from inside a hook
// of L, where the host language runs no other hook, so that the budget's
// clock checks never reach it: on a thread of its own, as a call under the
// call the hook interrupted (it ends by that call's deadline, and its time is
// charged to it; with no call running, under a budget of its own). A
// Lua40Call on L made meanwhile (the engine calling the script back) runs on
// that thread too. kLua40Ok with nothing left on L's stack, or kLua40Error
// with the error message in place of the function (untraced); `overran` is
// set when the budget ended it.
ELua40Status Lua40CallFromHook(lua_State* L, int nargs, bool* overran);

// Runs `body(L)`, an edit of the state that the engine makes itself (its
// lookups, pushes and sets around a call, a global set from C++), under a
// protected call of its own, so that an error there (the memory cap refusing
// a block) fails the edit instead of reaching Lua's panic. The body runs in a
// frame of its own: what it pushes is dropped when it ends, so it hands its
// results back through C++ variables. kLua40Ok, or kLua40Error with the
// error traced as a refused call's is ("Erreur Lua : <script>: <message>",
// `script` naming the script whose edit it was). A C++ exception that the
// body throws is thrown again once the protected call is over, so it never
// crosses a Lua frame.
ELua40Status Lua40ProtectedEdit(lua_State* L, const char* script, void (*body)(lua_State*, void*), void* data);
template <class F> ELua40Status Lua40Protect(lua_State* L, const char* script, F&& body)
{
    return Lua40ProtectedEdit(
        L, script, [](lua_State* state, void* data) { (*static_cast<std::remove_reference_t<F>*>(data))(state); },
        &body);
}

// An error outside every protected run reached Lua's panic: the state may be
// left half changed. It reaches the engine as this exception (a
// std::runtime_error, so the engine's handlers of exceptions take it); one
// that reaches the application's error handler ends the game with a failure
// code, never as a clean exit.
struct CLua40Panic : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Runs `body` (a binding's work) and turns a C++ exception into a Lua error
// that Lua40Call reports as an exception. Lua's own errors pass through.
// The call budget is looked at when the work returns (see Lua40CheckBudget).
void Lua40RaiseException(lua_State* L, const char* what);
void Lua40CheckBudget(lua_State* L);
template <class F> int Lua40Guard(lua_State* L, F&& body)
{
    std::string what;
    try
    {
        const int results = body();
        Lua40CheckBudget(L);
        return results;
    }
    catch (const std::exception& e)
    {
        what = e.what();
    }
    Lua40RaiseException(L, what.c_str());
    return 0;
}

// ---- the memory cap
// The bytes a state made by lua_open may hold at most (kLua40DefaultMemoryCap
// at start); a state keeps the cap it was made with.
constexpr size_t kLua40DefaultMemoryCap = size_t{256} << 20;
void Lua40SetMemoryCap(size_t bytes);
// The cap of a state and the bytes it holds now (a state not made by
// lua_open: no cap, SIZE_MAX, and 0 held).
size_t Lua40StateMemoryCap(lua_State* L);
size_t Lua40StateMemoryUse(lua_State* L);

// ---- what the engine keeps for scripts (script/ScriptMemory.h)
// It counts against the cap beside the heap: the state's allocations are
// refused once the two reach it. Lua40Charge adds `bytes` to `charge` when
// the state L stays within its cap with them (a state without a cap, or
// none: always). Otherwise nothing is added and false: the refusal is noted,
// and the binding that ran the refused work then fails its call with Lua's
// memory error, traced as the cap's refusals are, with the called script's
// name ("Erreur Lua : <script>: not enough memory").
bool Lua40Charge(lua_State* L, CScriptMemoryCharge& charge, size_t bytes);
// True once after a refusal of Lua40Charge.
bool Lua40TakeRefusal();
// Fails the running call on L (L's own thread) with Lua's memory error.
[[noreturn]] void Lua40RaiseMemoryError(lua_State* L);
// ---- the sandbox and the engine's services
// The folder under which the file functions find files (the file manager's
// root folder); the provider is asked at every call. Without one, or with an
// empty answer, every file function fails.
using Lua40RootProvider = std::string (*)();
void Lua40SetFileRoot(Lua40RootProvider provider);
std::string Lua40GetFileRoot();
// Where write and print go (standard output unless set); the text is not
// terminated by a zero.
using Lua40OutputHook = void (*)(const char* text, size_t size);
void Lua40SetOutputHook(Lua40OutputHook hook);

// The engine's settings file (the provider is asked at every call; none,
// or an empty answer: no file is kept from the scripts). The file functions
// never read, write, remove or replace it, whatever the spelling of the
// name that reaches it, so that a script cannot change what the engine
// keeps from scripts (the debugger, the scripts' memory, the developer
// mode) for the next start.
void Lua40SetSettingsFile(Lua40RootProvider provider);

// The file functions' reach: `name`, of `length` bytes, under the root, as
// the host's path resolver finds it, reached without following a link
// (HostReachPath); false when it is not there, and false with the trace
// "nom de fichier refusé" when it is refused: a name holding a NUL byte (the
// C library would take the text before it), a name that leaves the root
// (absolute, a drive, "..", or a symbolic link on the way), or the engine's
// settings file. With forCreate the last component need not exist.
bool Lua40ReachFile(const char* name, size_t length, bool forCreate, CHostReach& reach);
// Runs the loose file `name` found under the host folder `root` as
// lua_dofile runs a file, the chunk named `chunkName`.
int Lua40DoFileUnder(lua_State* L, const char* root, const char* name, const char* chunkName);
// Reads a whole host file.
bool Lua40ReadHostFile(const char* path, std::string& bytes);
// A file's text read for a load into a state, held on the C++ heap until
// its chunk is loaded: its bytes count against that state's memory cap
// while it is held.
struct CLua40Text
{
    std::string bytes;
    CScriptMemoryCharge charge;
    void Drop()
    {
        std::string().swap(bytes);
        charge.Release();
    }
};
// Reads the file `path` names (or the one a reach names) for a load into L.
// A file that, with what its rewrite needs, would not fit in what L's cap
// has left is refused before it is read (its size taken from the open
// file; one that grows meanwhile is refused when it passes it), traced
// "Erreur Lua : <name>: fichier trop grand pour la mémoire des scripts
// (<size> octets, <need> nécessaires, <room> libres)". 0, LUA_ERRFILE when
// it does not open, LUA_ERRMEM when refused.
int Lua40ReadForLoad(lua_State* L, const char* path, const char* name, CLua40Text& text);
int Lua40ReadReachedForLoad(lua_State* L, const CHostReach& reach, const char* name, CLua40Text& text);

// Keeps the metatable at `index` (a userdata's: its __gc runs with the
// hooks off, beyond the call budget) out of the scripts' reach: getmetatable
// answers `name` in its place, and an __index that was the metatable itself
// becomes a table of its methods (its fields not starting with "__").
void Lua40LockMetatable(lua_State* L, int index, const char* name);

// True when the text is a precompiled chunk.
bool Lua40IsPrecompiled(const char* buffer, size_t size);
