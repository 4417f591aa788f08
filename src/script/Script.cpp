/*
 * Loads a script file into the shared Lua state and lets the engine call the functions of the
 * table named after it. Create comes first: it derives the table name, runs the file and records
 * which notify fields exist; later calls find the table by that name. Initialize and UnInitialize
 * run as short Lua source through RunTableFunction, while Update and the notifications go through
 * the Call template with lambdas that push arguments and read the result. Both routes tell the
 * debugger link, if there is one, before and after the run, then restore the stack height. Destroy
 * undoes an Initialize and forgets the name.
 */
#include "script/Script.h"

#include "core/Core.h"
#include "files/FileManager.h"
#include "platform/Trace.h"
#include "script/Lua40.h"
#include "script/LuaDebuggerServer.h"

#include <tolua++.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// The names of the six notify flags, in their order.
const char* NotifyName(int flag)
{
    // The order must match ENotify, since Create uses one index for both the name and the flag; a
    // new flag needs its name at the same position.
    static const char* const names[CScript::kNotifyCount] = {
        "ZoneClicNotify", "SoundNotify", "SpriteAnimNotify", "SpriteNotify", "ActionNotify", "WidgetNotify",
    };
    return names[flag];
}

// Raised when the script's global is not a table (4.0 raised an error
// outside a protected run there); handled like a C++ exception.
struct NotATable : std::runtime_error
{
    // The handler in Call prints the operation's own format and not this text.
    NotATable() : std::runtime_error("la table du script n'existe pas") {}
};

// Reads a call's result as a number the way the engine does: true is 1,
// false is nil, a text that converts is its number.
bool ResultNumber(lua_State* L, int index, double& value)
{
    // Booleans are tested first because lua_isnumber refuses them. A false leaves `value`
    // untouched and reports no number, so callers see it as they see nil, not as 0.
    if (lua_type(L, index) == LUA_TBOOLEAN)
    {
        if (!lua_toboolean(L, index))
            return false;
        value = 1.0;
        return true;
    }
    if (!lua_isnumber(L, index))
        return false;
    value = lua_tonumber(L, index);
    return true;
}

// A null text gives an empty string, which Create then refuses as a path.
std::string Upper(const char* text)
{
    std::string out = text ? text : "";
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // accented characters have where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Without a core instance this is false, so Create takes the file manager's route.
bool DevMode()
{
    CCore* core = CCore::PeekInstance();
    return core && core->m_DevMode;
}

std::string FileManagerRoot()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_FileManager.GetRootPath() : std::string();
}

// Reads a file of the file manager whole; false when it cannot be opened.
bool ReadGameFile(const char* name, std::vector<char>& bytes)
{
    CCore* core = CCore::PeekInstance();
    return core && core->m_FileManager.ReadWhole(name, bytes);
}

// Does nothing unless a debugger link exists. Each call needs its AfterCall, also when the run
// fails, or the link's hooks stay set.
void BeforeCall(const std::string& fileName)
{
    if (CLuaDebuggerServer* link = CLuaDebuggerServer::Instance())
        link->BeforeCall(fileName.c_str());
}

void AfterCall()
{
    if (CLuaDebuggerServer* link = CLuaDebuggerServer::Instance())
        link->AfterCall();
}
} // namespace

// Peeks at the core without creating it, so callers must expect null before the core exists or
// once it is gone.
lua_State* GetScriptState()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_ScriptManager.m_LuaState : nullptr;
}

CScript::~CScript()
{
    Destroy();
}

// Example: "data\level1.lua" becomes "LEVEL1", and "abc" becomes "ABC". Four characters are cut
// whatever they are, so the base ".lua" gives an empty name. A forward slash does not separate:
// "a/b.lua" gives "A/B".
std::string CScript::TableNameOf(const char* path)
{
    const std::string upper = Upper(path);
    const size_t slash = upper.rfind('\\');
    const std::string base = slash == std::string::npos ? upper : upper.substr(slash + 1);
    return base.size() < 4 ? base : base.substr(0, base.size() - 4);
}

// Succeeds even when the file defines no table of the expected name: the flags then stay false,
// and the notifications return early without entering Lua.
bool CScript::Create(void* owner, const char* path, const char* root)
{
    const std::string upper = Upper(path);
    // The `root` argument is only tested for null; its text is not used to find the file.
    if (!root || upper.empty())
        return false;
    m_Owner = owner;
    if (!m_TableName.empty())
        return false;
    // The name stays set when a later step fails, so another Create on this object is refused
    // until Destroy has cleared it.
    m_TableName = TableNameOf(path);
    lua_State* L = GetScriptState();
    if (!L)
        return false;

    const int top = lua_gettop(L);
    int status = 0;
    if (DevMode())
    {
        // This local hides the parameter of the same name. With the root "D:\GAME\" and the path
        // "a.lua", m_FileName becomes "D:\GAME\CMN\CMN\A.LUA".
        const std::string root = FileManagerRoot();
        const std::string name = std::string("CMN\\CMN\\") + upper;
        m_FileName = root + name;
        BeforeCall(m_FileName);
        status = Lua40DoFileUnder(L, root.c_str(), name.c_str(), m_FileName.c_str());
        AfterCall();
    }
    else
    {
        std::vector<char> bytes;
        if (!ReadGameFile(upper.c_str(), bytes))
        {
            // The file manager says nothing of a file it does not find.
            DebugTrace("Erreur ( CScript \\ Create ) : script %s introuvable ou illisible dans les données du jeu !\n",
                       upper.c_str());
            return false;
        }
        // Set only after a successful read. It is also the name given to the debugger link and to
        // Lua40Protect in later calls.
        m_FileName = upper;
        // The chunk is named after the file, so that an error names it.
        status = lua_dobuffer(L, bytes.data(), bytes.size(), upper.c_str());
    }
    // Drops whatever the chunk returned or left behind before the status is examined, so every
    // exit below leaves the stack at its old height.
    lua_settop(L, top);
    if (status == kLua40ExceptionStatus)
    {
        DebugTrace("Erreur ( CScript \\ Create ) : L'execution du script %s a rencontrée une erreur !\n",
                   m_FileName.c_str());
        return false;
    }
    if (status != 0)
        return false;

    // Cleared before the probe, which writes to a local array; a probe that fails halfway
    // therefore leaves no flag set.
    for (bool& flag : m_NotifyFlags)
        flag = false;
    bool flags[kNotifyCount] = {};
    const ELua40Status read = Lua40Protect(L, m_FileName.c_str(),
                                           [&](lua_State* S)
                                           {
                                               lua_pushstring(S, m_TableName.c_str());
                                               lua_rawget(S, LUA_GLOBALSINDEX);
                                               if (!lua_istable(S, -1))
                                                   return;
                                               for (int flag = 0; flag < kNotifyCount; ++flag)
                                               {
                                                   lua_pushstring(S, NotifyName(flag));
                                                   lua_rawget(S, -2);
                                                   // Any value but nil sets the flag, even one that is
                                                   // no function; Call checks the type later. The probe
                                                   // happens once, so a function that a script adds to
                                                   // its table afterwards is not notified.
                                                   flags[flag] = !lua_isnil(S, -1);
                                                   lua_pop(S, 1);
                                               }
                                           });
    lua_settop(L, top);
    if (read != kLua40Ok)
        return false;
    std::copy(std::begin(flags), std::end(flags), m_NotifyFlags);
    return true;
}

void CScript::Destroy()
{
    // Must precede the clearing: RunTableFunction builds its call from the table name and refuses
    // an empty one. The flag inside UnInitialize makes a second Destroy harmless.
    UnInitialize();
    m_TableName.clear();
}

bool CScript::RunTableFunction(const char* function, const char* exceptionFormat)
{
    lua_State* L = GetScriptState();
    if (!L || m_TableName.empty())
        return false;
    // For the table "LEVEL1" this gives the source text "LEVEL1.Initialize()". As it is parsed as
    // Lua, the table name must be a valid Lua identifier, which the lookups by string elsewhere do
    // not require.
    const std::string text = m_TableName + "." + function + "()";
    const int top = lua_gettop(L);
    BeforeCall(m_FileName);
    int status = 0;
    try
    {
        status = lua_dostring(L, text.c_str());
    }
    catch (const std::exception&)
    {
        // Turned into a status instead of leaving the function, so that AfterCall and the stack
        // reset below run on this path too.
        status = kLua40ExceptionStatus;
    }
    AfterCall();
    lua_settop(L, top);
    if (status == kLua40ExceptionStatus)
    {
        // The format must hold exactly one %s, for the table name. Other failures return false
        // without a trace from here.
        DebugTrace(exceptionFormat, m_TableName.c_str());
        return false;
    }
    return status == 0;
}

bool CScript::Initialize()
{
    lua_State* L = GetScriptState();
    if (!L || m_TableName.empty())
        return false;
    // The script's `this`, set under protection: refused (the state at its
    // memory cap), the initialisation fails as a script call that failed,
    // and nothing runs.
    const ELua40Status set = Lua40Protect(L, m_FileName.c_str(),
                                          [this](lua_State* S)
                                          {
                                              lua_pushstring(S, m_TableName.c_str());
                                              lua_rawget(S, LUA_GLOBALSINDEX);
                                              // A missing table is no failure at this point; the
                                              // run of TABLE.Initialize() below then reports it
                                              // through its status.
                                              if (!lua_istable(S, -1))
                                                  return;
                                              lua_pushstring(S, "this");
                                              luaL_getmetatable(S, "CScript");
                                              // The typed push relies on the metatable that
                                              // registering "CScript" creates. Without it the
                                              // script gets a plain light userdata, which carries
                                              // the pointer but no methods.
                                              const bool registered = lua_istable(S, -1);
                                              lua_pop(S, 1);
                                              if (registered)
                                                  tolua_pushusertype(S, this, "CScript");
                                              else
                                                  lua_pushlightuserdata(S, this);
                                              // The table is at -3, below the key and the value. A
                                              // raw set stores the field without running
                                              // metamethods.
                                              lua_rawset(S, -3);
                                          });
    if (set != kLua40Ok)
        return false;
    // Set before the run, so that a script whose Initialize fails midway still gets its
    // UnInitialize.
    m_Initialized = true;
    return RunTableFunction("Initialize", "Erreur ( CScript \\ Initialize ) : L'execution d'une fonction du "
                                          "script %s a rencontrée une erreur !\n");
}

bool CScript::UnInitialize()
{
    // Once per Initialize: a script whose load failed, or that was never
    // initialised, has nothing to undo.
    if (!m_Initialized)
        return false;
    // Cleared before the run: a failing UnInitialize is not tried again, and a Destroy reached
    // from inside it does not run it twice.
    m_Initialized = false;
    return RunTableFunction("UnInitialize", "Erreur ( CScript \\ Destroy ) : L'execution d'une fonction du "
                                            "script %s a rencontrée une erreur !\n");
}

// The shape of every notification: `push` pushes the arguments and returns
// their count; `read` turns the result (at the top) into the engine's
// answer. The other outcomes give their fixed answers.
template <class Push, class Read>
bool CScript::Call(const char* function, int results, const char* exceptionFormat, bool missingResult,
                   bool exceptionResult, Push&& push, Read&& read)
{
    lua_State* L = GetScriptState();
    if (!L)
        return exceptionResult;
    // The height that each later exit returns to, whatever the lookups, arguments or results left
    // above it.
    const int top = lua_gettop(L);
    try
    {
        // The lookups and the arguments under protection, with the call: at
        // the memory cap they fail as the call itself would, with the
        // answer of a call that raised an error.
        bool answer = true;
        const ELua40Status edit =
            Lua40Protect(L, m_FileName.c_str(),
                         [&](lua_State* S)
                         {
                             lua_pushstring(S, m_TableName.c_str());
                             lua_rawget(S, LUA_GLOBALSINDEX);
                             if (!lua_istable(S, -1))
                                 throw NotATable();
                             lua_pushstring(S, function);
                             lua_rawget(S, -2);
                             // Removes the table from under the function, so that the function
                             // stands directly below its arguments and receives no self.
                             lua_remove(S, -2);
                             // Reached for a flagged field that is no function or was removed
                             // since Create, and for a table without Update, which has no flag.
                             if (!lua_isfunction(S, -1))
                             {
                                 if (std::strcmp(function, "WidgetNotify") == 0)
                                     DebugTrace("Erreur dans CScript::WidgetNotify() : script %s, fonction "
                                                "introuvable !",
                                                m_TableName.c_str());
                                 answer = missingResult;
                                 return;
                             }
                             // The count must equal the number of values pushed, because Lua40Call
                             // uses it to find the function beneath them.
                             const int count = push(S);
                             BeforeCall(m_FileName);
                             const ELua40Status status = Lua40Call(S, count, results);
                             // Comes before the status test, so the hooks are removed even when
                             // the next lines throw.
                             AfterCall();
                             if (status == kLua40Exception)
                                 throw std::runtime_error("exception");
                             // Only kLua40Exception throws; after any other status `read` still
                             // takes the top of the stack as the result. With `results` at 0 it is
                             // not called.
                             answer = results > 0 ? read(S) : true;
                         });
        // Protection failed before an answer was read, so `read` gets a nil in its place: Update
        // then answers false, ActionNotify true.
        if (edit != kLua40Ok && results > 0)
        {
            lua_settop(L, top);
            lua_pushnil(L);
            answer = read(L);
        }
        lua_settop(L, top);
        return answer;
    }
    catch (const std::exception&)
    {
        DebugTrace(exceptionFormat, m_TableName.c_str());
        lua_settop(L, top);
        return exceptionResult;
    }
}

// A table without Update, or an exception, gives true, yet an Update that returns nothing gives
// false. A script must return a nonzero number, true or a text such as "1" to give true.
bool CScript::Update(u32 time)
{
    return Call(
        "Update", 1,
        "Erreur dans CScript::Update() : l'exécution d'une fonction du script %s a rencontré une erreur !",
        true, true,
        [&](lua_State* L)
        {
            lua_pushnumber(L, static_cast<lua_Number>(time));
            return 1;
        },
        [](lua_State* L)
        {
            double v = 0;
            return ResultNumber(L, -1, v) && v != 0;
        });
}

bool CScript::ZoneClicNotify(const char* zone, bool first, bool second)
{
    // True here matches the answer for a missing function; a function that is there but returns
    // nothing gives false.
    if (!m_NotifyFlags[kZoneClicNotify])
        return true;
    return Call(
        "ZoneClicNotify", 1,
        "Erreur dans CScript::ZoneClicNotify() : l'exécution d'une fonction du script %s a rencontré une "
        "erreur !",
        true, true,
        [&](lua_State* L)
        {
            lua_pushstring(L, zone ? zone : "");
            // Flags go over as the numbers 1 and 0. Since 0 counts as true in a Lua condition,
            // scripts have to compare the value.
            lua_pushnumber(L, first ? 1 : 0);
            lua_pushnumber(L, second ? 1 : 0);
            return 3;
        },
        [](lua_State* L)
        {
            double v = 0;
            return ResultNumber(L, -1, v) && v != 0;
        });
}

void CScript::SoundNotify(const char* sound, bool restarted, bool ended, u8 category)
{
    if (!m_NotifyFlags[kSoundNotify])
        return;
    // With no results requested, the last lambda only completes the template's parameters, and the
    // returned bool is dropped.
    Call(
        "SoundNotify", 0,
        "Erreur dans CScript::SoundNotify() : l'exécution d'une fonction du script %s a rencontré une erreur "
        "!",
        true, true,
        [&](lua_State* L)
        {
            lua_pushstring(L, sound ? sound : "");
            lua_pushnumber(L, restarted ? 1 : 0);
            lua_pushnumber(L, ended ? 1 : 0);
            lua_pushnumber(L, category);
            return 4;
        },
        [](lua_State*) { return true; });
}

void CScript::SpriteAnimNotify(const char* sprite, const char* animation, bool start, bool loop, bool end)
{
    if (!m_NotifyFlags[kSpriteAnimNotify])
        return;
    Call(
        "SpriteAnimNotify", 0,
        "Erreur dans CScript::SpriteAnimNotify() : l'exécution d'une fonction du script %s a rencontré une "
        "erreur !",
        true, true,
        [&](lua_State* L)
        {
            // A null name becomes an empty text, so the script finds a string in this position
            // either way.
            lua_pushstring(L, sprite ? sprite : "");
            lua_pushstring(L, animation ? animation : "");
            lua_pushnumber(L, start ? 1 : 0);
            lua_pushnumber(L, loop ? 1 : 0);
            lua_pushnumber(L, end ? 1 : 0);
            return 5;
        },
        [](lua_State*) { return true; });
}

void CScript::SpriteNotify(const char* sprite, bool first, bool second)
{
    if (!m_NotifyFlags[kSpriteNotify])
        return;
    Call(
        "SpriteNotify", 0,
        "Erreur dans CScript::SpriteNotify() : l'exécution d'une fonction du script %s a rencontré une "
        "erreur !",
        true, true,
        [&](lua_State* L)
        {
            lua_pushstring(L, sprite ? sprite : "");
            lua_pushnumber(L, first ? 1 : 0);
            lua_pushnumber(L, second ? 1 : 0);
            return 3;
        },
        [](lua_State*) { return true; });
}

// The default differs by case: true when no ActionNotify was found at Create, but false when the
// flag is set and the field is no function, or when an exception occurs.
bool CScript::ActionNotify(const char* item, const char* action, std::intptr_t value1, i32 value2)
{
    if (!m_NotifyFlags[kActionNotify])
        return true;
    return Call(
        "ActionNotify", 1,
        "Erreur dans CScript::ActionNotify() : l'exécution d'une fonction du script %s a rencontré une "
        "erreur !",
        false, false,
        [&](lua_State* L)
        {
            lua_pushstring(L, item ? item : "");
            lua_pushstring(L, action ? action : "");
            lua_pushlightuserdata(L, reinterpret_cast<void*>(value1));
            // Goes through u32, so a negative value arrives as a large positive one: -1 is pushed
            // as 4294967295.
            lua_pushnumber(L, static_cast<lua_Number>(static_cast<u32>(value2)));
            return 4;
        },
        [](lua_State* L)
        {
            double v = 0;
            // Only a number equal to 0, or a text such as "0", gives false. Nil, nothing and even
            // a Lua false give true, since ResultNumber finds no number in them.
            return !(ResultNumber(L, -1, v) && v == 0);
        });
}

// The one notification for which Call traces a flagged field that turns out not to be a function.
void CScript::WidgetNotify(const char* widget, const char* event, const char* itemName, const char* text)
{
    if (!m_NotifyFlags[kWidgetNotify])
        return;
    Call(
        "WidgetNotify", 0,
        "Erreur dans CScript::WidgetNotify() : l'exécution d'une fonction du script %s a rencontré une "
        "erreur !",
        true, true,
        [&](lua_State* L)
        {
            lua_pushstring(L, widget ? widget : "");
            lua_pushstring(L, event ? event : "");
            lua_pushstring(L, itemName ? itemName : "");
            lua_pushstring(L, text ? text : "");
            return 4;
        },
        [](lua_State*) { return true; });
}
