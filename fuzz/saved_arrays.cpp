// A savearrays-style loader (the tests' own) on any bytes: the array readers
// give nil at the end of the file and never read or allocate past it; the
// loader ends with a value or a Lua error, within an instruction bound.
#include "SeedCheck.h"
#include "../tests/script/SaveArraysScript.h"
#include "script/Lua40.h"
#include "script/api/ScriptFunction.h"

#include <cstdio>

namespace
{
void Bound(lua_State* L, lua_Debug*)
{
    luaL_error(L, "instruction bound");
}

// A fresh state for each input, so that no input sees another's globals.
lua_State* NewState()
{
    lua_State* s = lua_open(0);
    lua_baselibopen(s);
    lua_strlibopen(s);
    OpenScriptApi(s);
    if (lua_dostring(s, kSaveArraysScript) != 0)
        __builtin_trap();
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    std::FILE* file = fmemopen(const_cast<u8*>(data), size, "rb");
    if (!file)
        return 0;
    lua_State* L = NewState();
    lua_sethook(L, Bound, LUA_MASKCOUNT, 1000000);
    lua_getglobal(L, "LoadGlobalArray");
    lua_pushlightuserdata(L, file);
    CSavedArrayStream::Begin(file, false);
    if (Lua40Call(L, 1, 0) == kLua40Ok && std::ftell(file) > 0)
        FuzzInputRead();
    CSavedArrayStream::End(false);
    lua_close(L);
    std::fclose(file);
    return 0;
}
