#pragma once
// The registration list of the script API, as OpenScriptApi walks it and
// the tools list it.
#include "script/api/ScriptFunction.h"

#include <cstddef>

typedef int (*lua_CFunction)(lua_State* L);

struct ScriptRegistration
{
    const char* name;
    lua_CFunction binding; // null for a class
};

// The 282 registrations in their order (a repeated name is an overload).
const ScriptRegistration* GetScriptRegistrations(std::size_t* count);

// The class of that name ("Vector3D" or "Quaternion3D"): its fields and its
// functions new and delete.
void RegisterScriptClass(lua_State* L, const char* name);
