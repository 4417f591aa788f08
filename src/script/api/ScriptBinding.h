#pragma once
// The binding of one script function, in the rules of tolua for Lua 4.0 that
// the scripts were written against:
//  - every declared parameter is required, and an extra argument is an error;
//  - a number parameter takes a number, a text that reads as a number, or
//    true as 1 (Lua 4.0's comparisons gave 1 for true and nil for false, so
//    `ShowCursor(a == b)` passed 1; false, like nil, is refused);
//  - a text parameter takes a text, a number (as its text) or nil, which
//    the engine side receives as an empty text, or as a null text for the
//    functions bound with ENilText::Null (those that answer a null text
//    with their failure value and call nothing);
//  - a plain userdata parameter takes any userdata or nil; a usertype
//    parameter a value of that usertype (or its const variant) or nil;
//  - nil never stands for a number.
// A failed check raises "error in function 'NAME'." with the argument's
// number, the type given and the type expected ("[no object]" for a missing
// argument and after the last parameter). A binding registered over an
// earlier one of the same name hands a call that fails its own check to
// that one instead of raising.
//
// Objects never cross as raw trust: a script, an item or a menu arrives only
// while the engine holds that object, anything else as null; the class
// values (Vector3D, Quaternion3D) arrive as copies.
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"
#include "host/FloatConvert.h"
#include "host/Types.h"
#include "script/Lua40.h"
#include "script/api/ScriptFunction.h"

#include <lua.hpp>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

class CScript;
class CItem;
class CMenu;
class CPage;

namespace ScriptBinding
{
// A name as a template argument.
template <std::size_t N> struct Name
{
    constexpr Name(const char (&text)[N]) { std::copy_n(text, N, value); }
    char value[N];
};

// The first failed check: argument number, type given, type expected.
struct Failure
{
    int argument = 0;
    std::string given;
    std::string expected;
};

// The box of an engine object as the scripts hold it: the address first (as
// tolua keeps it), and whether the collector frees it.
struct Box
{
    void* object;
    u8 collected;
};

// The type name of the value at i as the error texts give it: the usertype's
// name, Lua's name of the type, or "[no object]".
std::string TypeName(lua_State* L, int i);
// Raises the argument error of the function (does not return).
[[noreturn]] void RaiseArgumentError(lua_State* L, const char* function, const Failure& failure);
// True when the value at i is nil or a box of that usertype or its const
// variant.
bool IsUserType(lua_State* L, int i, const char* type);
// The address a userdata carries: the box's object for a value of a
// registered usertype, the pointer of a light userdata, the block of any
// other userdata; null for nil.
void* UserdataAddress(lua_State* L, int i);
// The engine objects a script may hand back, null for anything else.
CScript* HeldScript(void* address);
CItem* HeldItem(void* address);
CMenu* HeldMenu(void* address);
void* HeldMenuUserdata(void* address);
// Pushes a new box of a class value that the collector frees.
void PushCollected(lua_State* L, void* object, const char* type);
// Pushes an engine object with its usertype, nil for null.
void PushObject(lua_State* L, void* object, const char* type);

bool Fail(lua_State* L, int i, const char* expected, Failure& failure);

// A charge taken for what a script function keeps (Lua40Charge on the
// shared script state).
bool ChargeToScripts(CScriptMemoryCharge& charge, std::size_t bytes);

// A number parameter's value: a number, a text that reads as one, or true
// (read as 1).
inline bool IsNumberArgument(lua_State* L, int i)
{
    return lua_isnumber(L, i) || (lua_type(L, i) == LUA_TBOOLEAN && lua_toboolean(L, i));
}
inline lua_Number NumberArgument(lua_State* L, int i)
{
    return lua_type(L, i) == LUA_TBOOLEAN ? 1.0 : lua_tonumber(L, i);
}

template <typename T> struct Arg;

template <> struct Arg<int>
{
    static bool Check(lua_State* L, int i, Failure& f)
    {
        return IsNumberArgument(L, i) || Fail(L, i, "number", f);
    }
    void Read(lua_State* L, int i) { value = TruncateToInt32(NumberArgument(L, i)); }
    int Get() const { return value; }
    int value = 0;
};

template <> struct Arg<float>
{
    static bool Check(lua_State* L, int i, Failure& f)
    {
        return IsNumberArgument(L, i) || Fail(L, i, "number", f);
    }
    // A number beyond float's range is held at its infinity (as the
    // processor's conversion gives it), which the callee can then refuse.
    void Read(lua_State* L, int i)
    {
        const lua_Number n = NumberArgument(L, i);
        value = n > std::numeric_limits<float>::max()    ? std::numeric_limits<float>::infinity()
                : n < -std::numeric_limits<float>::max() ? -std::numeric_limits<float>::infinity()
                                                         : static_cast<float>(n);
    }
    float Get() const { return value; }
    float value = 0.0f;
};

// A number parameter taken whole (a script number is a double).
template <> struct Arg<double>
{
    static bool Check(lua_State* L, int i, Failure& f)
    {
        return IsNumberArgument(L, i) || Fail(L, i, "number", f);
    }
    void Read(lua_State* L, int i) { value = NumberArgument(L, i); }
    double Get() const { return value; }
    double value = 0.0;
};

// tolua's boolean for Lua 4.0: nil is false, a number is true when not 0; a
// Lua boolean counts as itself.
template <> struct Arg<bool>
{
    static bool Check(lua_State* L, int i, Failure& f)
    {
        const int type = lua_type(L, i);
        return type == LUA_TNIL || type == LUA_TBOOLEAN || lua_isnumber(L, i) || Fail(L, i, "boolean", f);
    }
    void Read(lua_State* L, int i)
    {
        value = lua_type(L, i) == LUA_TBOOLEAN ? lua_toboolean(L, i) != 0
                                               : (lua_isnumber(L, i) && lua_tonumber(L, i) != 0.0);
    }
    bool Get() const { return value; }
    bool value = false;
};

// A text parameter reads nil as a null text; the binding's ENilText says
// what the engine side receives for it.
template <> struct Arg<const char*>
{
    static bool Check(lua_State* L, int i, Failure& f)
    {
        return lua_isnil(L, i) || lua_isstring(L, i) || Fail(L, i, "string", f);
    }
    void Read(lua_State* L, int i) { value = lua_isnil(L, i) ? nullptr : lua_tostring(L, i); }
    const char* Get() const { return value; }
    const char* value = nullptr;
};

// What a nil text becomes on the engine side: an empty text (most
// functions, which were written to read it so), or a null text (the
// functions that answer a null text with their failure value without
// calling anything).
enum class ENilText
{
    Empty,
    Null,
};

template <ENilText Nil, typename T> T Pass(T value)
{
    return value;
}
template <ENilText Nil> const char* Pass(const char* value)
{
    return Nil == ENilText::Empty && !value ? "" : value;
}

// Plain userdata: the only engine object that crosses this way is the menu
// screen.
template <> struct Arg<void*>
{
    static bool Check(lua_State* L, int i, Failure& f)
    {
        const int type = lua_type(L, i);
        return type == LUA_TNIL || type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA ||
               Fail(L, i, "userdata", f);
    }
    void Read(lua_State* L, int i) { value = HeldMenuUserdata(UserdataAddress(L, i)); }
    void* Get() const { return value; }
    void* value = nullptr;
};

// The usertype name under which a type crosses.
template <typename T> constexpr const char* kUserTypeName = nullptr;
template <> inline constexpr const char* kUserTypeName<CScript> = "CScript";
template <> inline constexpr const char* kUserTypeName<CItem> = "CItem";
template <> inline constexpr const char* kUserTypeName<CMenu> = "CMenu";
template <> inline constexpr const char* kUserTypeName<CPage> = "CPage";
template <> inline constexpr const char* kUserTypeName<Vector3D> = "Vector3D";
template <> inline constexpr const char* kUserTypeName<Quaternion3D> = "Quaternion3D";
template <> inline constexpr const char* kUserTypeName<CQuaternion> = "CQuaternion";
template <> inline constexpr const char* kUserTypeName<C3DVector> = "C3DVector";

template <typename T> bool CheckUserType(lua_State* L, int i, Failure& f)
{
    return IsUserType(L, i, kUserTypeName<T>) || Fail(L, i, kUserTypeName<T>, f);
}

// An engine object that the engine must still hold, else null.
template <typename T, T* (*Held)(void*)> struct HeldArg
{
    static bool Check(lua_State* L, int i, Failure& f) { return CheckUserType<T>(L, i, f); }
    void Read(lua_State* L, int i) { value = Held(UserdataAddress(L, i)); }
    T* Get() const { return value; }
    T* value = nullptr;
};
template <> struct Arg<CScript*> : HeldArg<CScript, HeldScript>
{
};
template <> struct Arg<CItem*> : HeldArg<CItem, HeldItem>
{
};
template <> struct Arg<CMenu*> : HeldArg<CMenu, HeldMenu>
{
};

// Values handed over as copies: the engine side never sees the script's
// object (a deleted one, or nil, arrives as null).
template <typename T> struct CopyArg
{
    static bool Check(lua_State* L, int i, Failure& f) { return CheckUserType<T>(L, i, f); }
    void Read(lua_State* L, int i)
    {
        if (const T* object = static_cast<const T*>(UserdataAddress(L, i)))
        {
            copy = *object;
            present = true;
        }
    }
    const T* Get() const { return present ? &copy : nullptr; }
    T copy{};
    bool present = false;
};
template <> struct Arg<const Vector3D*> : CopyArg<Vector3D>
{
};
template <> struct Arg<const Quaternion3D*> : CopyArg<Quaternion3D>
{
};
template <> struct Arg<const CQuaternion*> : CopyArg<CQuaternion>
{
};
template <> struct Arg<const C3DVector*> : CopyArg<C3DVector>
{
};

inline void Push(lua_State* L, int value)
{
    lua_pushnumber(L, value);
}
inline void Push(lua_State* L, u32 value)
{
    lua_pushnumber(L, value);
}
inline void Push(lua_State* L, float value)
{
    lua_pushnumber(L, value);
}
inline void Push(lua_State* L, double value)
{
    lua_pushnumber(L, value);
}
inline void Push(lua_State* L, const char* value)
{
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
}
// tolua for Lua 4.0 pushes false as nil and true as 1.
inline void Push(lua_State* L, bool value)
{
    if (value)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
}
inline void Push(lua_State* L, CItem* value)
{
    PushObject(L, value, kUserTypeName<CItem>);
}
inline void Push(lua_State* L, CMenu* value)
{
    PushObject(L, value, kUserTypeName<CMenu>);
}
inline void Push(lua_State* L, CPage* value)
{
    PushObject(L, value, kUserTypeName<CPage>);
}
inline void Push(lua_State* L, const Vector3D& value)
{
    PushCollected(L, new Vector3D(value), kUserTypeName<Vector3D>);
}
inline void Push(lua_State* L, const Quaternion3D& value)
{
    PushCollected(L, new Quaternion3D(value), kUserTypeName<Quaternion3D>);
}

template <typename F> struct Signature;
template <typename R, typename... A> struct Signature<R (*)(A...)>
{
    using Result = R;
    using Args = std::tuple<Arg<A>...>;
    static constexpr int count = static_cast<int>(sizeof...(A));
};

inline bool CheckNoObject(lua_State* L, int i, Failure& f)
{
    if (lua_type(L, i) == LUA_TNONE)
        return true;
    f.argument = i;
    f.given = TypeName(L, i);
    f.expected = "[no object]";
    return false;
}

template <typename Tuple, std::size_t... I> bool CheckAll(lua_State* L, Failure& f, std::index_sequence<I...>)
{
    (void)L, (void)f; // a function without parameters checks nothing
    return (std::tuple_element_t<I, Tuple>::Check(L, static_cast<int>(I) + 1, f) && ...);
}

template <Name FunctionName, auto Function, auto Previous = nullptr, ENilText NilText = ENilText::Empty>
int Binding(lua_State* L)
{
    using S = Signature<decltype(Function)>;
    using Args = typename S::Args;
    constexpr auto indices = std::make_index_sequence<S::count>{};
    Failure failure;
    if (!CheckAll<Args>(L, failure, indices) || !CheckNoObject(L, S::count + 1, failure))
    {
        if constexpr (!std::is_same_v<decltype(Previous), std::nullptr_t>)
            return Previous(L);
        else
            RaiseArgumentError(L, FunctionName.value, failure);
    }
    Args args;
    std::apply(
        [L](auto&... arg)
        {
            (void)L; // a function without parameters reads nothing
            int i = 0;
            (arg.Read(L, ++i), ...);
        },
        args);
    auto call = [](auto&... arg) { return Function(Pass<NilText>(arg.Get())...); };
    // Work that would have kept more than the memory cap allows was refused
    // (nothing kept): the call fails as an allocation past the cap fails it.
    // A refusal noted outside any call (the engine calling a script function
    // itself) is not this call's.
    Lua40TakeRefusal();
    // The texts the engine keeps meanwhile (CScriptText) are the script's.
    CScriptCallScope keeping(&ChargeToScripts);
    // An engine call may be slow (a long text laid out), and a loop over a
    // few of them runs too few instructions for the budget's clock checks:
    // the budget is looked at as each returns, before its result is pushed.
    if constexpr (std::is_void_v<typename S::Result>)
    {
        std::apply(call, args);
        if (Lua40TakeRefusal())
            Lua40RaiseMemoryError(L);
        Lua40CheckBudget(L);
        return 0;
    }
    else
    {
        auto result = std::apply(call, args);
        if (Lua40TakeRefusal())
            Lua40RaiseMemoryError(L);
        Lua40CheckBudget(L);
        Push(L, result);
        return 1;
    }
}
} // namespace ScriptBinding
