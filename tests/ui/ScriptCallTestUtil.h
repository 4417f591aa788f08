#pragma once
// The interfaces' fixture with script calls: Eval gives the first result of
// a Lua expression as text (a number as %g, a text as it is, "nil", or the
// Lua type name; "error" when it fails).
#include "InterfaceTestUtil.h"

#include <cstdio>

class ScriptCallTest : public InterfaceTest
{
protected:
    std::string Eval(const std::string& code)
    {
        lua_State* L = core->m_ScriptManager.m_LuaState;
        const int top = lua_gettop(L);
        std::string out = "error";
        if (luaL_loadstring(L, ("return " + code).c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0)
        {
            char number[32];
            if (lua_type(L, -1) == LUA_TNUMBER)
                std::snprintf(number, sizeof number, "%g", lua_tonumber(L, -1));
            out = lua_isnil(L, -1)                 ? "nil"
                  : lua_type(L, -1) == LUA_TNUMBER ? number
                  : lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1)
                                                   : lua_typename(L, lua_type(L, -1));
        }
        lua_settop(L, top);
        return out;
    }
    bool Lua(const std::string& code) { return luaL_dostring(core->m_ScriptManager.m_LuaState, code.c_str()) == 0; }
};
