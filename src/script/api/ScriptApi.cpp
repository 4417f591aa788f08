// The script API's frame: tolua opened in the state, the usertype
// "CScript", the functions registered so far, and the shared state.
#include "script/Lua40.h"
#include "script/api/ScriptFunction.h"

#include <tolua++.h>

lua_State* CScriptFunction::s_State = nullptr;

namespace
{
// Raw accesses: no metamethod of the global table can raise an error here.
void PushGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

// ExitGame (): ends the game through the quit message.
int tolua_ExitGame(lua_State* L)
{
    (void)L;
    CScriptFunction::ExitGame();
    return 0;
}

// The value at the top becomes the global.
void SetGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}
} // namespace

void OpenScriptApi(lua_State* L)
{
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_usertype(L, "CScript");
    tolua_function(L, "ReadType", tolua_ReadType);
    tolua_function(L, "ReadNumber", tolua_ReadNumber);
    tolua_function(L, "ReadString", tolua_ReadString);
    tolua_function(L, "WriteNumber", tolua_WriteNumber);
    tolua_function(L, "WriteString", tolua_WriteString);
    tolua_function(L, "WriteTableHeader", tolua_WriteTableHeader);
    tolua_function(L, "ExitGame", tolua_ExitGame);
    tolua_endmodule(L);
}

void CloseScriptApi(lua_State* L)
{
    (void)L; // tolua keeps its tables in the state, which closes after
}

void RegisterRawFunctions(lua_State* L)
{
    CScriptFunction::s_State = L;
}

void UnregisterRawFunctions(lua_State* L)
{
    if (CScriptFunction::s_State == L)
        CScriptFunction::s_State = nullptr;
}

bool CScriptFunction::GetGlobalBool(const char* name, bool* out)
{
    lua_State* L = s_State;
    bool value = false;
    if (L && name)
    {
        PushGlobal(L, name);
        if (lua_type(L, -1) == LUA_TBOOLEAN)
            value = lua_toboolean(L, -1) != 0;
        else if (lua_isnumber(L, -1))
            value = lua_tonumber(L, -1) == 1.0;
        lua_pop(L, 1);
    }
    if (out)
        *out = value;
    return true;
}

bool CScriptFunction::GetGlobalNumber(const char* name, float* out)
{
    lua_State* L = s_State;
    float value = 0.0f;
    if (L && name)
    {
        PushGlobal(L, name);
        if (lua_type(L, -1) == LUA_TBOOLEAN)
            value = lua_toboolean(L, -1) ? 1.0f : 0.0f;
        else if (lua_isnumber(L, -1))
            value = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    if (out)
        *out = value;
    return true;
}

bool CScriptFunction::GetGlobalString(const char* name, std::string& out)
{
    lua_State* L = s_State;
    out.clear();
    if (L && name)
    {
        PushGlobal(L, name);
        if (lua_type(L, -1) == LUA_TNUMBER)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%.16g", lua_tonumber(L, -1));
            out = text;
        }
        else if (lua_type(L, -1) == LUA_TSTRING)
        {
            size_t size = 0;
            const char* s = lua_tolstring(L, -1, &size);
            out.assign(s, size);
        }
        lua_pop(L, 1);
    }
    return true;
}

bool CScriptFunction::SetGlobalBool(const char* name, bool value)
{
    return SetGlobalNumber(name, value ? 1.0f : 0.0f);
}

bool CScriptFunction::SetGlobalNumber(const char* name, float value)
{
    lua_State* L = s_State;
    if (L && name)
    {
        lua_pushnumber(L, value);
        SetGlobal(L, name);
    }
    return true;
}

bool CScriptFunction::SetGlobalString(const char* name, const char* value)
{
    lua_State* L = s_State;
    if (L && name)
    {
        if (value)
            lua_pushstring(L, value);
        else
            lua_pushnil(L);
        SetGlobal(L, name);
    }
    return true;
}
