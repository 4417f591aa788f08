// The shared steps of the bindings: type names and the argument error, the
// recognition of boxed engine objects and the checks that an object handed
// back is one the engine still holds.
#include "script/api/ScriptBinding.h"

#include "core/Core.h"
#include "core/Item.h"
#include "core/Scene.h"
#include "script/Script.h"
#include "ui/Menu.h"

#include <tolua++.h>

#include <algorithm>
#include <cstdio>

namespace ScriptBinding
{
namespace
{
// Turns values on the Lua stack into engine pointers and back. On the way in, IsUserType and Fail
// check an argument, RaiseArgumentError reports the recorded failure, and UserdataAddress takes
// the pointer out of its box, which the Held functions then look up among the objects the engine
// has now. On the way out, PushObject and PushCollected wrap a pointer. The type names here have
// to match the usertypes that ScriptApi.cpp registers.
const char* const kTypeNames[] = {"CScript",      "CPage", "CItem",    "C3DVector",
                                  "Quaternion3D", "CMenu", "Vector3D", "CQuaternion"};

bool HasMetatable(lua_State* L, int i, const char* type)
{
    // Nothing is pushed when there is no metatable, so this return leaves the stack balanced.
    if (!lua_getmetatable(L, i))
        return false;
    luaL_getmetatable(L, type);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// The registered usertype of the userdata at i (its const variant counts
// as itself), or null.
const char* RegisteredType(lua_State* L, int i)
{
    // Full userdata only: light userdata share a single metatable and carry no box.
    if (lua_type(L, i) != LUA_TUSERDATA)
        return nullptr;
    for (const char* type : kTypeNames)
    {
        if (HasMetatable(L, i, type))
            return type;
        const std::string constant = std::string("const ") + type;
        if (HasMetatable(L, i, constant.c_str()))
            return type;
    }
    return nullptr;
}
} // namespace

std::string TypeName(lua_State* L, int i)
{
    // Tested before lua_typename, which would call a missing argument "no value".
    if (lua_type(L, i) == LUA_TNONE)
        return "[no object]";
    if (const char* type = RegisteredType(L, i))
        return type;
    return lua_typename(L, lua_type(L, i));
}

bool Fail(lua_State* L, int i, const char* expected, Failure& failure)
{
    failure.argument = i;
    failure.given = TypeName(L, i);
    failure.expected = expected;
    // The constant false lets a check end in "|| Fail(...)".
    return false;
}

bool ChargeToScripts(CScriptMemoryCharge& charge, std::size_t bytes)
{
    return Lua40Charge(CScriptFunction::GetState(), charge, bytes);
}

void RaiseArgumentError(lua_State* L, const char* function, const Failure& failure)
{
    const std::string text = std::string("error in function '") + function + "'.\n     argument #" +
                             std::to_string(failure.argument) + " is '" + failure.given + "'; '" +
                             failure.expected + "' expected.\n";
    lua_pushlstring(L, text.data(), text.size());
    lua_error(L);
    __builtin_unreachable(); // lua_error unwinds to the protected call
}

bool IsUserType(lua_State* L, int i, const char* type)
{
    // A missing argument is not nil to Lua, so it fails the next test.
    if (lua_isnil(L, i))
        return true;
    if (lua_type(L, i) != LUA_TUSERDATA)
        return false;
    const std::string constant = std::string("const ") + type;
    return HasMetatable(L, i, type) || HasMetatable(L, i, constant.c_str());
}

void* UserdataAddress(lua_State* L, int i)
{
    switch (lua_type(L, i))
    {
    case LUA_TLIGHTUSERDATA:
        return lua_touserdata(L, i);
    case LUA_TUSERDATA:
        // A box starts with the object's address, so one more read gives the object itself.
        if (RegisteredType(L, i))
            return *static_cast<void**>(lua_touserdata(L, i));
        return lua_touserdata(L, i);
    default:
        return nullptr;
    }
}

CScript* HeldScript(void* address)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !address)
        return nullptr;
    // The address is compared and not dereferenced, so a box that outlived its script gives null.
    for (const auto& entry : core->m_ScriptManager.m_Scripts)
        if (entry.second == address)
            return entry.second;
    return nullptr;
}

CItem* HeldItem(void* address)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !address)
        return nullptr;
    for (CItem* item : core->m_Items)
        if (item == address)
            return item;
    // Items outside the core's own list are found only in the current scene; one from another
    // scene gives null.
    if (CScene* scene = core->GetCurScenePtr())
        for (const CItemEntry* entry : scene->m_Entries)
            if (entry && entry->item == address)
                return entry->item;
    return nullptr;
}

CMenu* HeldMenu(void* address)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !address)
        return nullptr;
    // The menu screen may be of another class; the cast then gives null, and so does the function.
    CMenu* menu = dynamic_cast<CMenu*>(core->m_MenuScreen);
    return menu && static_cast<void*>(menu) == address ? menu : nullptr;
}

void* HeldMenuUserdata(void* address)
{
    return HeldMenu(address);
}

void PushCollected(lua_State* L, void* object, const char* type)
{
    auto* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    box->object = object;
    // Marks the object as the collector's to free, so the caller must hand over a fresh one.
    box->collected = 1;
    luaL_getmetatable(L, type);
    lua_setmetatable(L, -2);
    // No field table of its own (tolua's mark for "none").
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setfenv(L, -2);
}

void PushObject(lua_State* L, void* object, const char* type)
{
    if (object)
        tolua_pushusertype(L, object, type);
    else
        lua_pushnil(L);
}
} // namespace ScriptBinding
