// The script classes Vector3D and Quaternion3D, and the engine side of the
// 3D functions, which have no 3D character to reach: each answers its
// constant.
#include "script/api/ScriptApi.h"
#include "script/api/ScriptBinding.h"

#include <tolua++.h>

#include <cstring>
#include <string>

using ScriptBinding::Box;

namespace
{
// The box at index 1 when it is a box of that class, else null.
Box* ClassBox(lua_State* L, const char* type)
{
    if (lua_type(L, 1) != LUA_TUSERDATA || lua_isnil(L, 1) || !ScriptBinding::IsUserType(L, 1, type))
        return nullptr;
    return static_cast<Box*>(lua_touserdata(L, 1));
}

[[noreturn]] void Raise(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    lua_error(L);
    __builtin_unreachable();
}

template <typename T, int Field> float& FieldOf(T* object)
{
    float* fields[] = {&object->x, &object->y, &object->z, nullptr};
    if constexpr (requires { object->w; })
        fields[3] = &object->w;
    return *fields[Field];
}

constexpr const char* kFieldNames[] = {"x", "y", "z", "w"};

template <typename T> T* Self(lua_State* L, const char* what)
{
    Box* box = ClassBox(L, ScriptBinding::kUserTypeName<T>);
    if (!box || !box->object)
        Raise(L, std::string("invalid 'self' in ") + what);
    return static_cast<T*>(box->object);
}

template <typename T, int Field> int Get(lua_State* L)
{
    T* object = Self<T>(L, (std::string("accessing variable '") + kFieldNames[Field] + "'").c_str());
    lua_pushnumber(L, FieldOf<T, Field>(object));
    return 1;
}

template <typename T, int Field> int Set(lua_State* L)
{
    T* object = Self<T>(L, (std::string("accessing variable '") + kFieldNames[Field] + "'").c_str());
    if (!lua_isnumber(L, 2))
        Raise(L, "invalid type in variable assignment.");
    FieldOf<T, Field>(object) = static_cast<float>(lua_tonumber(L, 2));
    return 0;
}

// True when the value at index 1 is the class `name`: its stand-in, which
// scripts hold (see Register), or its metatable.
bool IsClass(lua_State* L, const char* name)
{
    if (lua_type(L, 1) != LUA_TTABLE)
        return false;
    luaL_getmetatable(L, name);
    bool same = lua_rawequal(L, 1, -1) != 0;
    if (!same && lua_getmetatable(L, 1))
    {
        lua_pushliteral(L, "__index");
        lua_rawget(L, -2);
        same = lua_rawequal(L, -1, -3) != 0;
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    return same;
}

// A write on a class's stand-in: into the class (a method a script adds),
// except the metamethods and tolua's own fields ("__" and "." first).
int WriteClass(lua_State* L)
{
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (key && (key[0] == '.' || (key[0] == '_' && key[1] == '_')))
        return luaL_error(L, "field '%s' of a class cannot be set", key);
    lua_getmetatable(L, 1);
    lua_pushliteral(L, "__index");
    lua_rawget(L, -2);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, -3);
    return 0;
}

// Class:new(): the object belongs to the script, which frees it with delete.
template <typename T> int New(lua_State* L)
{
    ScriptBinding::Failure failure;
    const bool onClass = IsClass(L, ScriptBinding::kUserTypeName<T>);
    if (!onClass)
        ScriptBinding::Fail(L, 1, ScriptBinding::kUserTypeName<T>, failure);
    if (!onClass || !ScriptBinding::CheckNoObject(L, 2, failure))
        ScriptBinding::RaiseArgumentError(L, "new", failure);
    auto* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    box->object = nullptr;
    box->collected = 0;
    luaL_getmetatable(L, ScriptBinding::kUserTypeName<T>);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setfenv(L, -2);
    box->object = new T();
    return 1;
}

// The object goes; its box stays with the script and reads as invalid.
template <typename T> int Delete(lua_State* L)
{
    ScriptBinding::Failure failure;
    if (!ScriptBinding::CheckUserType<T>(L, 1, failure) || !ScriptBinding::CheckNoObject(L, 2, failure))
        ScriptBinding::RaiseArgumentError(L, "delete", failure);
    Box* box = ClassBox(L, ScriptBinding::kUserTypeName<T>);
    if (!box || !box->object)
        Raise(L, "invalid 'self' in function 'delete'");
    delete static_cast<T*>(box->object);
    box->object = nullptr;
    box->collected = 0;
    return 0;
}

// The collector: only the copies handed out by the 3D functions are its.
template <typename T> int Collect(lua_State* L)
{
    auto* box = static_cast<Box*>(lua_touserdata(L, 1));
    if (box && box->collected && box->object)
        delete static_cast<T*>(box->object);
    if (box)
        box->object = nullptr;
    return 0;
}

template <typename T, int... Fields> void Register(lua_State* L, std::integer_sequence<int, Fields...>)
{
    const char* name = ScriptBinding::kUserTypeName<T>;
    tolua_cclass(L, name, name, "", nullptr);
    tolua_beginmodule(L, name);
    (tolua_variable(L, kFieldNames[Fields], Get<T, Fields>, Set<T, Fields>), ...);
    tolua_function(L, "new", New<T>);
    tolua_function(L, "delete", Delete<T>);
    tolua_endmodule(L);
    // The collector frees what it owns, never a script's own object.
    luaL_getmetatable(L, name);
    lua_pushstring(L, "__gc");
    lua_pushcfunction(L, Collect<T>);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    // The class's table is its objects' metatable, where a finalizer set by
    // rawset would run with the hooks off (beyond the call budget): the
    // scripts' global is a stand-in that reads through to it.
    lua_newtable(L);
    lua_newtable(L);
    luaL_getmetatable(L, name);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, WriteClass);
    lua_setfield(L, -2, "__newindex");
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_setglobal(L, name);
}
} // namespace

void RegisterScriptClass(lua_State* L, const char* name)
{
    if (std::strcmp(name, "Vector3D") == 0)
        Register<Vector3D>(L, std::integer_sequence<int, 0, 1, 2>{});
    else if (std::strcmp(name, "Quaternion3D") == 0)
        Register<Quaternion3D>(L, std::integer_sequence<int, 0, 1, 2, 3>{});
}

// ---- the 3D functions

float CScriptFunction::Distance(const Vector3D*, const Vector3D*)
{
    return 0.0f;
}

Vector3D CScriptFunction::GetClic3D()
{
    return Vector3D();
}

Vector3D CScriptFunction::GetPosition3D(const char*)
{
    return Vector3D();
}

// The identity, as the engine's quaternion starts.
Quaternion3D CScriptFunction::GetRotation3D(const char*)
{
    Quaternion3D rotation;
    rotation.w = 1.0f;
    return rotation;
}

float CScriptFunction::GetAngle3D(const char*, const Vector3D*)
{
    return 0.0f;
}

void CScriptFunction::SetPosition3D(const char*, const Vector3D*) {}
void CScriptFunction::SetRotation3D(const char*, const Quaternion3D*) {}
void CScriptFunction::GotoPosition3D(const char*, const Vector3D*, const char*, const char*) {}
void CScriptFunction::GotoPosition3D(const char*, const Vector3D*, const Quaternion3D*, const char*,
                                     const char*)
{
}
void CScriptFunction::PlayAnim3D(const char*, const char*, int) {}
void CScriptFunction::StopAnim3D(const char*) {}
void CScriptFunction::SetAnimSpeed3D(const char*, float) {}

float CScriptFunction::GetAnimSpeed3D(const char*)
{
    return 0.0f;
}

void CScriptFunction::PauseAnim3D(const char*, bool) {}
void CScriptFunction::SetAnimEvent3D(const char*, const char*) {}
void CScriptFunction::SetAnimBehavior3D(const char*, const char*) {}

const char* CScriptFunction::GetAnim3D(const char*)
{
    return nullptr;
}

void CScriptFunction::ClearPath3D(const char*) {}

bool CScriptFunction::ComputePathNextPosition3D(const char*, float)
{
    return false;
}

Vector3D CScriptFunction::GetPathNextPosition3D(const char*)
{
    return Vector3D();
}

Vector3D CScriptFunction::GetPathEndPosition3D(const char*)
{
    return Vector3D();
}

void CScriptFunction::SteerTowardsPosition3D(const char*, const Vector3D*, float) {}

bool CScriptFunction::FinalizeInterpolation3D(const char*, float, float)
{
    return false;
}

void CScriptFunction::TriggerSwitchView(const char*) {}
void CScriptFunction::MoveCharacter(const char*, const char*) {}
