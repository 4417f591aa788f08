// The Lua 4.0 global libraries over Lua 5.1's: the 4.0 names with their 4.0
// behaviour (table sizes by getn and the field n, trigonometry in degrees,
// numbers written with 16 digits, the io functions on _INPUT and _OUTPUT),
// and the sandbox of the file functions.
#include "core/Random.h"
#include "host/Paths.h"
#include "host/Window.h"
#include "platform/Trace.h"
#include "script/Lua40.h"
#include "script/Lua40Pattern.h"
#include "script/Lua40Sort.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
Lua40OutputHook s_Output = nullptr;

// Registry keys (their addresses).
char s_StdoutKey;
char s_LineHookKey;
char s_CallHookKey;
char s_HookedStateKey; // the state that setlinehook and setcallhook hook

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

void Output(const char* text, size_t size)
{
    if (s_Output)
        s_Output(text, size);
    else
        std::fwrite(text, 1, size, stdout);
}

void OpenStandard(lua_State* L, lua_CFunction open, const char* name)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

void SetGlobalFunction(lua_State* L, const char* name, lua_CFunction f)
{
    lua_pushcfunction(L, f);
    lua_setglobal(L, name);
}

// Sets global `name` to a closure of `f` over the field `field` of the table
// `table` (null: the global `field`) as it is now: the 5.1 function that the
// 4.0 one stands on.
void SetGlobalOver(lua_State* L, const char* name, lua_CFunction f, const char* table, const char* field)
{
    if (table)
    {
        lua_getglobal(L, table);
        lua_getfield(L, -1, field);
        lua_remove(L, -2);
    }
    else
        lua_getglobal(L, field);
    lua_pushcclosure(L, f, 1);
    lua_setglobal(L, name);
}

// Replaces table.field with a closure of `f` over its old value.
void WrapField(lua_State* L, const char* table, const char* field, lua_CFunction f)
{
    lua_getglobal(L, table);
    lua_getfield(L, -1, field);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, field);
    lua_pop(L, 1);
}

void ClearField(lua_State* L, const char* table, const char* field)
{
    lua_getglobal(L, table);
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        lua_setfield(L, -2, field);
    }
    lua_pop(L, 1);
}

void AliasGlobal(lua_State* L, const char* name, const char* table, const char* field)
{
    lua_getglobal(L, table);
    lua_getfield(L, -1, field);
    lua_setglobal(L, name);
    lua_pop(L, 1);
}

// 4.0's size of a table: its field n when that is a number, else its
// largest numeric key with a value. A size that is not a number within int
// (the field n, or the largest key) is an argument error of the table's
// argument; a negative field n counts as 0.
int GetN(lua_State* L, int index)
{
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    lua_getfield(L, index, "n");
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        const lua_Number n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (!(n > -2147483649.0 && n < 2147483648.0))
            luaL_argerror(L, index, "field n is not a number within int");
        return n < 0 ? 0 : static_cast<int>(n);
    }
    lua_pop(L, 1);
    double largest = 0;
    lua_pushnil(L);
    while (lua_next(L, index))
    {
        if (lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) > largest)
            largest = lua_tonumber(L, -2);
        lua_pop(L, 1);
    }
    if (!(largest < 2147483648.0))
        luaL_argerror(L, index, "largest index is not a number within int");
    return static_cast<int>(largest);
}

// Calls `f` with each whole-number key from `first` to `last` that holds a
// value in the table at `index`, in no order: one walk of the table, so that
// a range that the table barely fills (a size n of a billion on a few
// elements) costs what the table holds, not what n says.
template <class F> void ForEachHeldIndex(lua_State* L, int index, int first, int last, F f)
{
    lua_pushnil(L);
    while (lua_next(L, index))
    {
        if (lua_type(L, -2) == LUA_TNUMBER)
        {
            const lua_Number k = lua_tonumber(L, -2);
            if (k >= first && k <= last && k == std::floor(k))
                f(static_cast<int>(k));
        }
        lua_pop(L, 1);
    }
}

std::vector<int> HeldIndices(lua_State* L, int index, int first, int last)
{
    std::vector<int> held;
    ForEachHeldIndex(L, index, first, last, [&](int k) { held.push_back(k); });
    return held;
}

// The last element of 1 .. n that holds a value (0 for none): past it every
// element is nil, so a loop over 1 .. n can stop there.
int LastHeld(lua_State* L, int index, int n)
{
    int last = 0;
    ForEachHeldIndex(L, index, 1, n, [&](int k) { last = std::max(last, k); });
    return last;
}

// The position argument `arg` (`fallback` when it is absent), which must
// lie from `low` to `high` once truncated as 4.0 truncated it.
int CheckPosition(lua_State* L, int arg, int fallback, int low, int high)
{
    const lua_Number position = std::trunc(luaL_optnumber(L, arg, fallback));
    luaL_argcheck(L, position >= low && position <= high, arg, "position out of bounds");
    return static_cast<int>(position);
}

// Ranges of at most this many elements are moved element by element; a
// longer one moves only the elements that hold a value.
constexpr int kDenseSpan = 256;

void PushNumberText(lua_State* L, lua_Number n)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.16g", n);
    lua_pushstring(L, text);
}

// ---------------------------------------------------------------- base

int B_getn(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushnumber(L, GetN(L, 1));
    return 1;
}

// tinsert(t, [pos,] v): pos from 1 to n + 1; the elements pos .. n move up
// by one, holes included.
int B_tinsert(lua_State* L)
{
    const int v = lua_gettop(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    const int n = GetN(L, 1);
    luaL_argcheck(L, n < INT_MAX, 1, "table too large to grow");
    if (v != 2)
        luaL_checknumber(L, 2);
    const int pos = v == 2 ? n + 1 : CheckPosition(L, 2, n + 1, 1, n + 1);
    lua_pushnumber(L, n + 1);
    lua_setfield(L, 1, "n");
    if (n - pos < kDenseSpan)
        for (int i = n; i >= pos; --i)
        {
            lua_rawgeti(L, 1, i);
            lua_rawseti(L, 1, i + 1);
        }
    else
    {
        // From the top down, each element that holds a value moves up and
        // leaves a hole, which the one below it fills if it holds a value.
        std::vector<int> held = HeldIndices(L, 1, pos, n);
        std::sort(held.begin(), held.end(), [](int a, int b) { return a > b; });
        for (const int i : held)
        {
            lua_rawgeti(L, 1, i);
            lua_rawseti(L, 1, i + 1);
            lua_pushnil(L);
            lua_rawseti(L, 1, i);
        }
    }
    lua_pushvalue(L, v);
    lua_rawseti(L, 1, pos);
    return 0;
}

// tremove(t [, pos]): pos from 1 to n (n by default); the elements after it
// move down by one, holes included. Nothing on an empty table.
int B_tremove(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const int n = GetN(L, 1);
    luaL_optnumber(L, 2, 0);
    if (n <= 0)
        return 0;
    const int pos = CheckPosition(L, 2, n, 1, n);
    lua_rawgeti(L, 1, pos);
    if (n - pos < kDenseSpan)
        for (int i = pos; i < n; ++i)
        {
            lua_rawgeti(L, 1, i + 1);
            lua_rawseti(L, 1, i);
        }
    else
    {
        // From the bottom up, each element that holds a value moves down
        // and leaves a hole, which the one above it fills if it holds one.
        lua_pushnil(L);
        lua_rawseti(L, 1, pos);
        std::vector<int> held = HeldIndices(L, 1, pos + 1, n);
        std::sort(held.begin(), held.end());
        for (const int i : held)
        {
            lua_rawgeti(L, 1, i);
            lua_rawseti(L, 1, i - 1);
            lua_pushnil(L);
            lua_rawseti(L, 1, i);
        }
    }
    lua_pushnumber(L, n - 1);
    lua_setfield(L, 1, "n");
    lua_pushnil(L);
    lua_rawseti(L, 1, n);
    return 1;
}

int B_foreach(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushnil(L);
    while (lua_next(L, 1))
    {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 2);
    }
    return 0;
}

int B_foreachi(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    // The elements 1 .. n up to the last that holds a value.
    // A C function called for each index (a sparse table's huge last one)
    // runs no Lua instruction: the loop looks at the call budget itself.
    const int n = LastHeld(L, 1, GetN(L, 1));
    for (int i = 1; i <= n; ++i)
    {
        if ((i & 4095) == 0)
            Lua40CheckBudget(L);
        lua_pushvalue(L, 2);
        lua_pushnumber(L, i);
        lua_rawgeti(L, 1, i);
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 1);
    }
    return 0;
}

// sort(t [, comp]) over the elements 1 to getn(t); upvalue: table.sort (the
// layer's, Lua40Sort.h).
// The elements past the last that holds a value are nil before and after:
// they are neither copied nor written back.
int B_sort(lua_State* L)
{
    lua_settop(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    const int n = LastHeld(L, 1, GetN(L, 1));
    lua_createtable(L, n, 0);
    const int copy = lua_gettop(L);
    for (int i = 1; i <= n; ++i)
    {
        lua_rawgeti(L, 1, i);
        lua_rawseti(L, copy, i);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, copy);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 0);
    for (int i = 1; i <= n; ++i)
    {
        lua_rawgeti(L, copy, i);
        lua_rawseti(L, 1, i);
    }
    return 0;
}

// call(f, args [, mode [, handler]]): f with args[1] .. args[getn(args)];
// with "x" in mode an error gives nil. Errors are traced by the layer, so a
// handler given as the fourth argument is not called.
int B_call(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TTABLE);
    const char* options = luaL_optstring(L, 3, "");
    const int n = GetN(L, 2);
    const int oldTop = lua_gettop(L);
    // The stack's own bound (a few thousand slots) refuses a large n.
    luaL_checkstack(L, n < INT_MAX ? n + 1 : n, "too many arguments");
    lua_pushvalue(L, 1);
    for (int i = 1; i <= n; ++i)
        lua_rawgeti(L, 2, i);
    if (!std::strchr(options, 'x'))
    {
        lua_call(L, n, LUA_MULTRET);
        return lua_gettop(L) - oldTop;
    }
    if (Lua40Call(L, n, LUA_MULTRET) != kLua40Ok)
    {
        lua_settop(L, oldTop);
        lua_pushnil(L);
        return 1;
    }
    return lua_gettop(L) - oldTop;
}

// 4.0's results of dostring and dofile: the chunk's results, or a non-nil
// value when it returned none; nil and the error's name on a failure.
int PassResults(lua_State* L, int status, int oldTop)
{
    static const char* const names[] = {"ok",           "run-time error", "file error",
                                        "syntax error", "memory error",   "error in error handling"};
    if (status == 0)
    {
        if (lua_gettop(L) > oldTop)
            return lua_gettop(L) - oldTop;
        lua_pushlightuserdata(L, nullptr);
        return 1;
    }
    lua_settop(L, oldTop);
    lua_pushnil(L);
    lua_pushstring(L, status >= 0 && status <= 5 ? names[status] : names[1]);
    return 2;
}

// `text`, when given, holds the buffer: given back once the chunk is loaded.
int RunChunk(lua_State* L, const char* buffer, size_t size, const char* chunkName, CLua40Text* text = nullptr)
{
    const int oldTop = lua_gettop(L);
    const int status = Lua40Load(L, buffer, size, chunkName);
    if (text)
        text->Drop();
    if (status != 0)
    {
        const char* message = lua_tostring(L, -1);
        DebugTrace("Erreur Lua : %s", message ? message : "?");
        return PassResults(L, status, oldTop);
    }
    return PassResults(L, Lua40Call(L, 0, LUA_MULTRET) == kLua40Ok ? 0 : LUA_ERRRUN, oldTop);
}

int B_dostring(lua_State* L)
{
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const char* name = luaL_optstring(L, 2, text);
    return RunChunk(L, text, size, name);
}

int B_dofile(lua_State* L)
{
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    CHostReach reach;
    CLua40Text text;
    const int read = Lua40ReachFile(name, length, false, reach)
                         ? Lua40ReadReachedForLoad(L, reach, name, text)
                         : LUA_ERRFILE;
    if (read != 0)
    {
        if (read == LUA_ERRFILE)
            DebugTrace("Erreur Lua : impossible d'ouvrir %s", name);
        const int oldTop = lua_gettop(L);
        return PassResults(L, read, oldTop);
    }
    const std::string chunkName = std::string("@") + name;
    return RunChunk(L, text.bytes.data(), text.bytes.size(), chunkName.c_str(), &text);
}

// loadstring through the rewrite (precompiled text refused).
int B_loadstring(lua_State* L)
{
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const char* name = luaL_optstring(L, 2, text);
    if (Lua40Load(L, text, size, name) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int B_getglobal(lua_State* L)
{
    lua_getglobal(L, luaL_checkstring(L, 1));
    return 1;
}

int B_setglobal(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 2);
    lua_setglobal(L, name);
    return 0;
}

int B_globals(lua_State* L)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    if (!lua_isnone(L, 1))
    {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_pushvalue(L, 1);
        lua_replace(L, LUA_GLOBALSINDEX);
    }
    return 1;
}

int B_alert(lua_State* L)
{
    DebugTrace("%s", luaL_checkstring(L, 1));
    return 0;
}

// tostring with 4.0's 16 digits for numbers; upvalue: 5.1's tostring.
int B_tostring(lua_State* L)
{
    luaL_checkany(L, 1);
    if (lua_type(L, 1) == LUA_TNUMBER)
    {
        PushNumberText(L, lua_tonumber(L, 1));
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

int B_print(lua_State* L)
{
    const int n = lua_gettop(L);
    std::string line;
    for (int i = 1; i <= n; ++i)
    {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* s = lua_tostring(L, -1);
        if (!s)
            return luaL_error(L, "`tostring' must return a string to `print'");
        if (i > 1)
            line += '\t';
        line += s;
        lua_pop(L, 1);
    }
    line += '\n';
    Output(line.data(), line.size());
    return 0;
}

int CallUpvalue(lua_State* L, int nargs);

// unpack(t [, i [, j]]): 5.1's (upvalue 1), once the range is known to hold
// at most int's largest number of elements. 5.1's counts them in int, and a
// longer range (-2147483647 to 2147483647) passes its check and writes past
// the stack. The bounds are read as 5.1 reads them.
int B_unpack(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const long long first = static_cast<int>(luaL_optinteger(L, 2, 1));
    const long long last = lua_isnoneornil(L, 3) ? static_cast<int>(lua_objlen(L, 1))
                                                  : static_cast<int>(luaL_checkinteger(L, 3));
    if (first <= last && last - first + 1 > INT_MAX)
        return luaL_error(L, "too many results to unpack");
    return CallUpvalue(L, lua_gettop(L));
}

int B_collectgarbage(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    // 4.0's form takes a threshold: a full collection stands for it.
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

// The rewrite's `for k, v in EXPLIST do`: a table is walked with next, as
// 4.0 walked the first value of the list (`for k, v in f() do` where f
// returns a table and more values); anything else (an iterator and its
// state) is passed on. A table with a __call followed by more values is
// taken as such an iterator; alone it is still walked. Upvalue: next.
int B_iter(lua_State* L)
{
    const int count = lua_gettop(L);
    bool walk = count >= 1 && lua_istable(L, 1);
    if (walk && count > 1 && luaL_getmetafield(L, 1, "__call"))
    {
        lua_pop(L, 1);
        walk = false;
    }
    if (walk)
    {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_pushvalue(L, 1);
        lua_pushnil(L);
        return 3;
    }
    return lua_gettop(L);
}

// ---------------------------------------------------------------- io

// The 5.1 function is upvalue 1 in each wrapper below.
int CallUpvalue(lua_State* L, int nargs)
{
    const int base = lua_gettop(L) - nargs;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, base + 1);
    lua_call(L, nargs, LUA_MULTRET);
    return lua_gettop(L) - base;
}

int Refuse(lua_State* L, const char* name)
{
    lua_pushnil(L);
    lua_pushfstring(L, "%s: fichier introuvable ou hors du dossier du jeu", name);
    lua_pushnumber(L, 2);
    return 3;
}

bool Writes(const char* mode)
{
    return mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'));
}

// A failed open or removal as the 5.1 functions answer it: nil, the name
// and the system's message, and the error number.
int FailedCall(lua_State* L, const char* name, int error)
{
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", name, std::strerror(error));
    lua_pushinteger(L, error);
    return 3;
}

// Opens the file that a script names, with a C library mode, onto a file
// handle of the io library pushed on the stack (the handle io.open makes:
// its metatable, and the library's environment, whose __close closes it;
// `ioFunction` is any function of the library). The handle is made first,
// so that a memory error leaves no file open. Null (the handle stays, and
// closes nothing) when the name is not reached (refused, or not there) or
// the file does not open; `refused` tells the first, errno the second.
std::FILE* OpenOntoHandle(lua_State* L, int ioFunction, int nameIndex, const char* mode, bool& refused)
{
    size_t length = 0;
    const char* name = luaL_checklstring(L, nameIndex, &length);
    auto** slot = static_cast<std::FILE**>(lua_newuserdata(L, sizeof(std::FILE*)));
    *slot = nullptr;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_setmetatable(L, -2);
    lua_getfenv(L, ioFunction);
    lua_setfenv(L, -2);
    CHostReach reach;
    refused = !Lua40ReachFile(name, length, Writes(mode), reach);
    if (refused)
        return nullptr;
    *slot = HostOpenReached(reach, mode);
    return *slot;
}

// io.open(name [, mode]) under the game folder.
int IO_open(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* mode = luaL_optstring(L, 2, "r");
    bool refused = false;
    if (OpenOntoHandle(L, lua_upvalueindex(1), 1, mode, refused))
        return 1;
    const int error = errno;
    return refused ? Refuse(L, name) : FailedCall(L, name, error);
}

// io.lines(name)'s iterator: the lines of the handle (upvalue 2) through
// its own iterator (upvalue 1); the file is closed at its end, as 5.1's
// io.lines closes the file it opened.
int IO_linesStep(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1))
    {
        auto** slot = static_cast<std::FILE**>(lua_touserdata(L, lua_upvalueindex(2)));
        if (slot && *slot)
        {
            lua_getfield(L, lua_upvalueindex(2), "close");
            lua_pushvalue(L, lua_upvalueindex(2));
            lua_call(L, 1, 0);
        }
    }
    return 1;
}

// io.lines, io.input, io.output: a name is opened here (as io.open opens
// it) and its handle passed on.
int OpenFirstAndCall(lua_State* L, const char* mode)
{
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        const std::string name = lua_tostring(L, 1);
        bool refused = false;
        if (!OpenOntoHandle(L, lua_upvalueindex(1), 1, mode, refused))
        {
            if (refused)
                return luaL_error(L, "%s: fichier introuvable ou hors du dossier du jeu", name.c_str());
            return luaL_error(L, "%s: %s", name.c_str(), std::strerror(errno));
        }
        lua_replace(L, 1);
    }
    return CallUpvalue(L, lua_gettop(L));
}

int IO_lines(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
        return CallUpvalue(L, lua_gettop(L));
    lua_settop(L, 1);
    const std::string name = lua_tostring(L, 1);
    bool refused = false;
    if (!OpenOntoHandle(L, lua_upvalueindex(1), 1, "r", refused))
    {
        if (refused)
            return luaL_error(L, "%s: fichier introuvable ou hors du dossier du jeu", name.c_str());
        return luaL_error(L, "%s: %s", name.c_str(), std::strerror(errno));
    }
    const int file = lua_gettop(L);
    lua_getfield(L, file, "lines");
    lua_pushvalue(L, file);
    lua_call(L, 1, 1);
    lua_pushvalue(L, file);
    lua_pushcclosure(L, IO_linesStep, 2);
    return 1;
}
int IO_input(lua_State* L)
{
    return OpenFirstAndCall(L, "r");
}
int IO_output(lua_State* L)
{
    return OpenFirstAndCall(L, "w");
}

int OS_remove(lua_State* L)
{
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    CHostReach reach;
    if (!Lua40ReachFile(name, length, false, reach))
        return Refuse(L, name);
    if (!HostRemoveReached(reach))
        return FailedCall(L, name, errno);
    lua_pushboolean(L, 1);
    return 1;
}

int OS_rename(lua_State* L)
{
    size_t fromLength = 0;
    size_t toLength = 0;
    const char* from = luaL_checklstring(L, 1, &fromLength);
    const char* to = luaL_checklstring(L, 2, &toLength);
    CHostReach fromReach;
    CHostReach toReach;
    if (!Lua40ReachFile(from, fromLength, false, fromReach))
        return Refuse(L, from);
    if (!Lua40ReachFile(to, toLength, true, toReach))
        return Refuse(L, to);
    if (!HostRenameReached(fromReach, toReach))
        return FailedCall(L, from, errno);
    lua_pushboolean(L, 1);
    return 1;
}

// exit ends the game the engine's way: the quit message, seen by the main
// loop at its next message pump.
int OS_exit(lua_State* L)
{
    (void)L;
    PostQuitMessage(0);
    return 0;
}

bool IsFile(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return false;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// Calls the method `name` of the file at `file` with the values from
// `first` to the top; returns the number of results.
int CallFileMethod(lua_State* L, int file, const char* name, int first)
{
    const int top = lua_gettop(L);
    lua_getfield(L, file, name);
    lua_pushvalue(L, file);
    for (int i = first; i <= top; ++i)
        lua_pushvalue(L, i);
    lua_call(L, top - first + 2, LUA_MULTRET);
    return lua_gettop(L) - top;
}

// openfile(name, mode)
int IO40_openfile(lua_State* L)
{
    lua_getglobal(L, "io");
    lua_getfield(L, -1, "open");
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 2);
    return 2;
}

int IO40_closefile(lua_State* L)
{
    if (!IsFile(L, 1))
        return luaL_argerror(L, 1, "file expected");
    return CallFileMethod(L, 1, "close", 2);
}

// readfrom, writeto, appendto: the default file `slot` (_INPUT, _OUTPUT)
// becomes the named file, or the standard one again without a name.
int SwitchDefault(lua_State* L, const char* slot, const char* standard, const char* mode)
{
    if (lua_isnoneornil(L, 1))
    {
        lua_getglobal(L, slot);
        lua_getglobal(L, standard);
        if (IsFile(L, -2) && !lua_rawequal(L, -1, -2))
        {
            const int file = lua_gettop(L) - 1;
            CallFileMethod(L, file, "close", lua_gettop(L) + 1);
        }
        lua_getglobal(L, standard);
        lua_setglobal(L, slot);
        lua_pushnumber(L, 1);
        return 1;
    }
    lua_getglobal(L, "io");
    lua_getfield(L, -1, "open");
    lua_pushvalue(L, 1);
    lua_pushstring(L, mode);
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2))
        return 2;
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_setglobal(L, slot);
    return 1;
}

int IO40_readfrom(lua_State* L)
{
    return SwitchDefault(L, "_INPUT", "_STDIN", "r");
}
int IO40_writeto(lua_State* L)
{
    return SwitchDefault(L, "_OUTPUT", "_STDOUT", "w");
}
int IO40_appendto(lua_State* L)
{
    return SwitchDefault(L, "_OUTPUT", "_STDOUT", "a");
}

// read([file,] formats...): from _INPUT unless a file comes first.
int IO40_read(lua_State* L)
{
    if (IsFile(L, 1))
        return CallFileMethod(L, 1, "read", 2);
    lua_getglobal(L, "_INPUT");
    lua_insert(L, 1);
    if (!IsFile(L, 1))
        return luaL_error(L, "_INPUT is not a file");
    return CallFileMethod(L, 1, "read", 2);
}

// write([file,] values...): numbers with 16 digits; the standard output
// goes through the output hook.
int IO40_write(lua_State* L)
{
    int first = 1;
    if (IsFile(L, 1))
        first = 2;
    else
    {
        lua_getglobal(L, "_OUTPUT");
        lua_insert(L, 1);
        first = 2;
        if (!IsFile(L, 1))
            return luaL_error(L, "_OUTPUT is not a file");
    }
    lua_pushlightuserdata(L, &s_StdoutKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool standard = lua_rawequal(L, 1, -1) != 0;
    lua_pop(L, 1);
    const int top = lua_gettop(L);
    for (int i = first; i <= top; ++i)
    {
        size_t size = 0;
        const char* text = nullptr;
        std::string number;
        if (lua_type(L, i) == LUA_TNUMBER)
        {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.16g", lua_tonumber(L, i));
            number = buffer;
            text = number.c_str();
            size = number.size();
        }
        else
            text = luaL_checklstring(L, i, &size);
        if (standard)
            Output(text, size);
        else
        {
            lua_getfield(L, 1, "write");
            lua_pushvalue(L, 1);
            lua_pushlstring(L, text, size);
            lua_call(L, 2, 1);
            if (lua_isnil(L, -1))
                return 1;
            lua_pop(L, 1);
        }
    }
    lua_pushnumber(L, 1);
    return 1;
}

int IO40_seek(lua_State* L)
{
    if (!IsFile(L, 1))
        return luaL_argerror(L, 1, "file expected");
    return CallFileMethod(L, 1, "seek", 2);
}

int IO40_flush(lua_State* L)
{
    if (!IsFile(L, 1))
    {
        lua_getglobal(L, "_OUTPUT");
        lua_insert(L, 1);
    }
    if (!IsFile(L, 1))
        return 0;
    return CallFileMethod(L, 1, "flush", lua_gettop(L) + 1);
}

// ---------------------------------------------------------------- table

// table.insert(t, [pos,] v): 5.1's (upvalue 1) with its position from 1 to
// int's largest; 5.1's moves the elements down to a position below 1 one by
// one (about 2^31 of them for int's lowest) before it stores anything.
int T_insert(lua_State* L)
{
    if (lua_gettop(L) == 3)
        CheckPosition(L, 2, 0, 1, INT_MAX);
    return CallUpvalue(L, lua_gettop(L));
}

// ---------------------------------------------------------------- string

} // namespace

// The size of a text the state may build: its memory cap.
double Lua40TextLimit(lua_State* L)
{
    return static_cast<double>(Lua40StateMemoryCap(L));
}

// Raises Lua's memory error for a text of `bytes` bytes, at the script's
// line (the innermost Lua function on the stack).
int Lua40TextTooLong(lua_State* L, const char* function, double bytes)
{
    lua_Debug ar;
    bool placed = false;
    for (int level = 1; !placed && lua_getstack(L, level, &ar); ++level)
    {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0)
        {
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            placed = true;
        }
    }
    if (!placed)
        lua_pushliteral(L, "");
    lua_pushfstring(L, "not enough memory (%s: a text of %f bytes)", function, static_cast<lua_Number>(bytes));
    lua_concat(L, 2);
    return lua_error(L);
}

namespace
{
// strrep(s, n): 5.1's (upvalue 1) once the result's length is known to fit
// the state's memory cap; an n below 1 or an empty s gives "" at once.
int S_rep(lua_State* L)
{
    size_t size = 0;
    luaL_checklstring(L, 1, &size);
    const lua_Number times = std::trunc(luaL_checknumber(L, 2));
    if (size == 0 || !(times >= 1))
    {
        lua_pushliteral(L, "");
        return 1;
    }
    const double bytes = static_cast<double>(size) * times;
    if (bytes > Lua40TextLimit(L) || times > INT_MAX)
        return Lua40TextTooLong(L, "strrep", bytes);
    lua_settop(L, 1);
    lua_pushnumber(L, times);
    return CallUpvalue(L, 2);
}

// ---------------------------------------------------------------- math

int M_sin(lua_State* L)
{
    lua_pushnumber(L, std::sin(luaL_checknumber(L, 1) * kRadiansPerDegree));
    return 1;
}
int M_cos(lua_State* L)
{
    lua_pushnumber(L, std::cos(luaL_checknumber(L, 1) * kRadiansPerDegree));
    return 1;
}
int M_tan(lua_State* L)
{
    lua_pushnumber(L, std::tan(luaL_checknumber(L, 1) * kRadiansPerDegree));
    return 1;
}
int M_asin(lua_State* L)
{
    lua_pushnumber(L, std::asin(luaL_checknumber(L, 1)) / kRadiansPerDegree);
    return 1;
}
int M_acos(lua_State* L)
{
    lua_pushnumber(L, std::acos(luaL_checknumber(L, 1)) / kRadiansPerDegree);
    return 1;
}
int M_atan(lua_State* L)
{
    lua_pushnumber(L, std::atan(luaL_checknumber(L, 1)) / kRadiansPerDegree);
    return 1;
}
int M_atan2(lua_State* L)
{
    lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)) / kRadiansPerDegree);
    return 1;
}
int M_mod(lua_State* L)
{
    lua_pushnumber(L, std::fmod(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

// random, random(m), random(l, u) over the engine's 15-bit generator, so
// that the scripts and the engine's Random draw from one sequence.
int M_random(lua_State* L)
{
    const double r =
        static_cast<double>(EngineRandom() % kEngineRandMax) / static_cast<double>(kEngineRandMax);
    switch (lua_gettop(L))
    {
    case 0:
        lua_pushnumber(L, r);
        break;
    case 1:
    {
        const int m = luaL_checkint(L, 1);
        luaL_argcheck(L, m >= 1, 1, "interval is empty");
        lua_pushnumber(L, static_cast<int>(r * m) + 1);
        break;
    }
    default:
    {
        const int l = luaL_checkint(L, 1);
        const int u = luaL_checkint(L, 2);
        luaL_argcheck(L, l <= u, 2, "interval is empty");
        // The interval's width may pass int (from INT_MIN to INT_MAX).
        const double width = static_cast<double>(u) - static_cast<double>(l) + 1.0;
        lua_pushnumber(L, std::floor(r * width) + l);
        break;
    }
    }
    return 1;
}

int M_randomseed(lua_State* L)
{
    SeedEngineRandom(static_cast<u32>(luaL_checkint(L, 1)));
    return 0;
}

// ---------------------------------------------------------------- debug

void UpdateHookMask(lua_State* L);

void Hook(lua_State* L, lua_Debug* ar)
{
    const bool line = ar->event == LUA_HOOKLINE;
    lua_pushlightuserdata(L, line ? &s_LineHookKey : &s_CallHookKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    if (line)
        lua_pushnumber(L, ar->currentline);
    else
        lua_pushstring(L, ar->event == LUA_HOOKCALL ? "call" : "return");
    // Inside a hook no other hook runs, so the call's budget cannot stop
    // the script's function: it runs under a budget of its own. Its error
    // is the interrupted call's, as it always was; one that ran over its
    // budget is also taken off, or every line after it would wait as long.
    bool overran = false;
    if (Lua40CallFromHook(L, 1, &overran) == kLua40Ok)
        return;
    if (overran)
    {
        lua_pushlightuserdata(L, line ? &s_LineHookKey : &s_CallHookKey);
        lua_pushnil(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
        UpdateHookMask(L);
    }
    lua_error(L);
}

// The hooks are set on the state the library was opened on, also when the
// script's hook function (on a thread of its own) sets them.
lua_State* HookedState(lua_State* L)
{
    lua_pushlightuserdata(L, &s_HookedStateKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_State* hooked = static_cast<lua_State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return hooked ? hooked : L;
}

void UpdateHookMask(lua_State* L)
{
    int mask = 0;
    lua_pushlightuserdata(L, &s_LineHookKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1))
        mask |= LUA_MASKLINE;
    lua_pop(L, 1);
    lua_pushlightuserdata(L, &s_CallHookKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1))
        mask |= LUA_MASKCALL | LUA_MASKRET;
    lua_pop(L, 1);
    Lua40SetHook(HookedState(L), mask ? Hook : nullptr, mask, 0);
}

// setlinehook(f), setcallhook(f): the old hook back; nil removes it.
int SetHook(lua_State* L, char* key)
{
    lua_settop(L, 1);
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    UpdateHookMask(L);
    return 1;
}

// getlocal(level, n) and setlocal(level, n, value) reach, as 4.0's did,
// the named locals of Lua functions only. 5.1's also reach a C function's
// stack slots and the temporaries of any frame (a table under construction,
// the function about to be called), which the interpreter trusts: writing
// there from a sort comparator or a called function brings the process
// down. At a C function's level, in a slot without a name, and at a level
// lost to a tail call they answer nil and touch nothing.
bool FindLocal(lua_State* L, lua_Debug& ar)
{
    if (!lua_getstack(L, luaL_checkint(L, 1), &ar))
        luaL_argerror(L, 1, "level out of range");
    lua_getinfo(L, "S", &ar);
    return std::strcmp(ar.what, "Lua") == 0 || std::strcmp(ar.what, "main") == 0;
}

bool IsNamedLocal(const char* name)
{
    return name && std::strncmp(name, "(*", 2) != 0;
}

int D_getlocal(lua_State* L)
{
    lua_Debug ar;
    const bool reachable = FindLocal(L, ar);
    const int n = luaL_checkint(L, 2);
    if (reachable)
    {
        const char* name = lua_getlocal(L, &ar, n);
        if (IsNamedLocal(name))
        {
            lua_pushstring(L, name);
            lua_insert(L, -2);
            return 2;
        }
        if (name)
            lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}

int D_setlocal(lua_State* L)
{
    lua_Debug ar;
    const bool reachable = FindLocal(L, ar);
    const int n = luaL_checkint(L, 2);
    luaL_checkany(L, 3);
    if (reachable)
    {
        // The name is read first, so that only a named local is written.
        const char* name = lua_getlocal(L, &ar, n);
        if (name)
            lua_pop(L, 1);
        if (IsNamedLocal(name))
        {
            lua_settop(L, 3);
            lua_pushstring(L, lua_setlocal(L, &ar, n));
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int D_setlinehook(lua_State* L)
{
    return SetHook(L, &s_LineHookKey);
}
int D_setcallhook(lua_State* L)
{
    return SetHook(L, &s_CallHookKey);
}
} // namespace

void Lua40LockMetatable(lua_State* L, int index, const char* name)
{
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    lua_pushliteral(L, "__index");
    lua_rawget(L, index);
    if (lua_rawequal(L, -1, index))
    {
        lua_newtable(L);
        lua_pushnil(L);
        while (lua_next(L, index))
        {
            if (lua_type(L, -2) != LUA_TSTRING || std::strncmp(lua_tostring(L, -2), "__", 2) != 0)
            {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, -4);
            }
            else
                lua_pop(L, 1);
        }
        lua_pushliteral(L, "__index");
        lua_insert(L, -2);
        lua_rawset(L, index);
    }
    lua_pop(L, 1);
    lua_pushliteral(L, "__metatable");
    lua_pushstring(L, name);
    lua_rawset(L, index);
}

void Lua40SetOutputHook(Lua40OutputHook hook)
{
    s_Output = hook;
}

void lua_baselibopen(lua_State* L)
{
    OpenStandard(L, luaopen_base, "");
    OpenStandard(L, luaopen_table, LUA_TABLIBNAME);
    WrapField(L, LUA_TABLIBNAME, "insert", T_insert);
    Lua40OpenSort(L);
    // 5.1's loaders read files and precompiled chunks: only the 4.0 ones
    // below, through the rewrite and the sandbox, are offered.
    lua_pushnil(L);
    lua_setglobal(L, "load");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    // A userdata's finalizer runs with the hooks off, so the budget could
    // not stop one that loops: newproxy (5.1's, 4.0 has none) would let a
    // script make userdata with a finalizer of its own.
    lua_pushnil(L);
    lua_setglobal(L, "newproxy");
    // Lua 4.0 has no coroutines, and a coroutine's own state would run
    // outside its resumer's call budget: 5.1's are not offered either.
    lua_pushnil(L);
    lua_setglobal(L, LUA_COLIBNAME);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        lua_setfield(L, -2, LUA_COLIBNAME);
    }
    lua_pop(L, 1);
    static const luaL_Reg functions[] = {
        {"loadstring", B_loadstring},
        {"dofile", B_dofile},
        {"dostring", B_dostring},
        {"call", B_call},
        {"getn", B_getn},
        {"tinsert", B_tinsert},
        {"tremove", B_tremove},
        {"foreach", B_foreach},
        {"foreachi", B_foreachi},
        {"getglobal", B_getglobal},
        {"setglobal", B_setglobal},
        {"globals", B_globals},
        {"_ALERT", B_alert},
        {"_ERRORMESSAGE", B_alert},
        {"print", B_print},
    };
    for (const luaL_Reg& f : functions)
        SetGlobalFunction(L, f.name, f.func);
    SetGlobalOver(L, "sort", B_sort, LUA_TABLIBNAME, "sort");
    SetGlobalOver(L, "tostring", B_tostring, nullptr, "tostring");
    SetGlobalOver(L, "collectgarbage", B_collectgarbage, nullptr, "collectgarbage");
    SetGlobalOver(L, "__lua40_iter", B_iter, nullptr, "next");
    SetGlobalOver(L, "unpack", B_unpack, nullptr, "unpack");
}

void lua_iolibopen(lua_State* L)
{
    OpenStandard(L, luaopen_io, LUA_IOLIBNAME);
    OpenStandard(L, luaopen_os, LUA_OSLIBNAME);
    WrapField(L, LUA_IOLIBNAME, "open", IO_open);
    WrapField(L, LUA_IOLIBNAME, "lines", IO_lines);
    WrapField(L, LUA_IOLIBNAME, "input", IO_input);
    WrapField(L, LUA_IOLIBNAME, "output", IO_output);
    WrapField(L, LUA_OSLIBNAME, "remove", OS_remove);
    WrapField(L, LUA_OSLIBNAME, "rename", OS_rename);
    ClearField(L, LUA_IOLIBNAME, "popen");
    ClearField(L, LUA_IOLIBNAME, "tmpfile");
    ClearField(L, LUA_OSLIBNAME, "execute");
    ClearField(L, LUA_OSLIBNAME, "getenv");
    ClearField(L, LUA_OSLIBNAME, "tmpname");
    ClearField(L, LUA_OSLIBNAME, "setlocale");
    // A file's metatable (reached through getmetatable, or a file's
    // __index) would take a finalizer of the script's.
    luaL_getmetatable(L, LUA_FILEHANDLE);
    Lua40LockMetatable(L, -1, LUA_FILEHANDLE);
    lua_pop(L, 1);
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_pushcfunction(L, OS_exit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);

    AliasGlobal(L, "_STDIN", LUA_IOLIBNAME, "stdin");
    AliasGlobal(L, "_STDOUT", LUA_IOLIBNAME, "stdout");
    AliasGlobal(L, "_STDERR", LUA_IOLIBNAME, "stderr");
    AliasGlobal(L, "_INPUT", LUA_IOLIBNAME, "stdin");
    AliasGlobal(L, "_OUTPUT", LUA_IOLIBNAME, "stdout");
    lua_pushlightuserdata(L, &s_StdoutKey);
    lua_getglobal(L, "_STDOUT");
    lua_rawset(L, LUA_REGISTRYINDEX);

    static const luaL_Reg functions[] = {
        {"openfile", IO40_openfile}, {"closefile", IO40_closefile}, {"readfrom", IO40_readfrom},
        {"writeto", IO40_writeto},   {"appendto", IO40_appendto},   {"read", IO40_read},
        {"write", IO40_write},       {"seek", IO40_seek},           {"flush", IO40_flush},
    };
    for (const luaL_Reg& f : functions)
        SetGlobalFunction(L, f.name, f.func);
    AliasGlobal(L, "remove", LUA_OSLIBNAME, "remove");
    AliasGlobal(L, "rename", LUA_OSLIBNAME, "rename");
    AliasGlobal(L, "date", LUA_OSLIBNAME, "date");
    AliasGlobal(L, "clock", LUA_OSLIBNAME, "clock");
    SetGlobalFunction(L, "exit", OS_exit);
}

void lua_strlibopen(lua_State* L)
{
    OpenStandard(L, luaopen_string, LUA_STRLIBNAME);
    WrapField(L, LUA_STRLIBNAME, "rep", S_rep);
    Lua40OpenPatternFunctions(L);
    static const char* const names[][2] = {
        {"strlen", "len"},   {"strsub", "sub"}, {"strlower", "lower"}, {"strupper", "upper"},
        {"strchar", "char"}, {"strrep", "rep"}, {"strbyte", "byte"},   {"format", "format"},
        {"strfind", "find"}, {"gsub", "gsub"},
    };
    for (const auto& n : names)
        AliasGlobal(L, n[0], LUA_STRLIBNAME, n[1]);
}

void lua_mathlibopen(lua_State* L)
{
    OpenStandard(L, luaopen_math, LUA_MATHLIBNAME);
    static const char* const same[] = {"abs",   "ceil",  "floor", "sqrt", "exp", "log", "log10",
                                       "frexp", "ldexp", "min",   "max",  "deg", "rad"};
    for (const char* n : same)
        AliasGlobal(L, n, LUA_MATHLIBNAME, n);
    static const luaL_Reg functions[] = {
        {"sin", M_sin},       {"cos", M_cos},
        {"tan", M_tan},       {"asin", M_asin},
        {"acos", M_acos},     {"atan", M_atan},
        {"atan2", M_atan2},   {"mod", M_mod},
        {"random", M_random}, {"randomseed", M_randomseed},
    };
    for (const luaL_Reg& f : functions)
        SetGlobalFunction(L, f.name, f.func);
    lua_getglobal(L, LUA_MATHLIBNAME);
    lua_pushcfunction(L, M_random);
    lua_setfield(L, -2, "random");
    lua_pushcfunction(L, M_randomseed);
    lua_setfield(L, -2, "randomseed");
    lua_pop(L, 1);
    lua_pushnumber(L, 3.14159265358979323846);
    lua_setglobal(L, "PI");
}

void lua_dblibopen(lua_State* L)
{
    OpenStandard(L, luaopen_debug, LUA_DBLIBNAME);
    lua_pushlightuserdata(L, &s_HookedStateKey);
    lua_pushlightuserdata(L, L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    AliasGlobal(L, "getinfo", LUA_DBLIBNAME, "getinfo");
    SetGlobalFunction(L, "getlocal", D_getlocal);
    SetGlobalFunction(L, "setlocal", D_setlocal);
    SetGlobalFunction(L, "setlinehook", D_setlinehook);
    SetGlobalFunction(L, "setcallhook", D_setcallhook);
    // Only 4.0's functions: 5.1's debug table reaches the registry and
    // every metatable.
    lua_pushnil(L);
    lua_setglobal(L, LUA_DBLIBNAME);
}
