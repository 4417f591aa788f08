// The load-time rewrite of Lua 4.0 text on any bytes: it keeps every line,
// and what it gives is compiled (never run) without a crash.
#include "SeedCheck.h"
#include "host/Types.h"
#include "script/Lua40.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const std::string rewritten = Lua40Rewrite(text, size);
    if (!Lua40IsPrecompiled(text, size) &&
        std::count(rewritten.begin(), rewritten.end(), '\n') != std::count(text, text + size, '\n'))
        __builtin_trap();
    static lua_State* L = luaL_newstate();
    if (Lua40Load(L, text, size, "@fuzz.scp") == 0)
        FuzzInputRead();
    lua_settop(L, 0);
    return 0;
}
