#include "script/Lua40.h"

#include "host/Paths.h"
#include "platform/Trace.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
Lua40RootProvider s_RootProvider = nullptr;
// Set by a binding that caught a C++ exception, read by the Lua40Call that
// runs it (each call keeps its caller's flag, so nested calls do not mix).
bool s_PendingException = false;

// An error outside a protected run (a metamethod of a lookup the engine
// made) reaches the engine as an exception instead of ending the process.
int Panic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    throw std::runtime_error(message ? message : "erreur Lua hors appel protégé");
}

// The message handler of every protected call: the message and where it
// happened, innermost first.
int Traceback(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    std::string text = message ? message : "(objet d'erreur qui n'est pas un texte)";
    text += "\nstack traceback:";
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level)
    {
        if (level > 20)
        {
            text += "\n\t...";
            break;
        }
        lua_getinfo(L, "Snl", &ar);
        text += "\n\t";
        text += ar.short_src;
        if (ar.currentline > 0)
            text += ":" + std::to_string(ar.currentline);
        if (ar.namewhat && *ar.namewhat)
            text += std::string(" in function '") + (ar.name ? ar.name : "?") + "'";
        else if (*ar.what == 'm')
            text += " in main chunk";
        else if (*ar.what != 'C')
            text += " in function <" + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined) + ">";
    }
    lua_pushstring(L, text.c_str());
    return 1;
}

int RunLoaded(lua_State* L)
{
    const ELua40Status status = Lua40Call(L, 0, 0);
    if (status == kLua40Ok)
        return 0;
    return status == kLua40Exception ? kLua40ExceptionStatus : LUA_ERRRUN;
}

int DoChunk(lua_State* L, const char* buffer, size_t size, const char* chunkName)
{
    if (!L)
        return LUA_ERRRUN;
    const int status = Lua40Load(L, buffer, size, chunkName);
    if (status != 0)
    {
        const char* message = lua_tostring(L, -1);
        DebugTrace("Erreur Lua : %s", message ? message : "?");
        lua_pop(L, 1);
        return status;
    }
    return RunLoaded(L);
}
} // namespace

lua_State* lua_open(int stackSize)
{
    // 5.1 grows its stack as calls need it; the 4.0 size is only a hint.
    (void)stackSize;
    lua_State* L = luaL_newstate();
    if (L)
        lua_atpanic(L, Panic);
    return L;
}

bool Lua40IsPrecompiled(const char* buffer, size_t size)
{
    return buffer && size > 0 && buffer[0] == LUA_SIGNATURE[0];
}

int Lua40Load(lua_State* L, const char* buffer, size_t size, const char* chunkName)
{
    if (!buffer)
        size = 0;
    if (Lua40IsPrecompiled(buffer, size))
    {
        lua_pushfstring(L, "%s: bloc précompilé refusé", chunkName ? chunkName : "?");
        return LUA_ERRSYNTAX;
    }
    const std::string text = Lua40Rewrite(buffer ? buffer : "", size);
    return luaL_loadbuffer(L, text.data(), text.size(), chunkName ? chunkName : "=?");
}

int lua_dobuffer(lua_State* L, const char* buffer, size_t size, const char* name)
{
    const std::string chunkName = name ? std::string("=") + name : std::string("=?");
    return DoChunk(L, buffer, size, chunkName.c_str());
}

int lua_dostring(lua_State* L, const char* text)
{
    if (!text)
        return LUA_ERRRUN;
    return DoChunk(L, text, std::char_traits<char>::length(text), text);
}

int lua_dofile(lua_State* L, const char* path)
{
    std::string bytes;
    if (!Lua40ReadHostFile(path, bytes))
    {
        DebugTrace("Erreur Lua : impossible d'ouvrir %s", path ? path : "(null)");
        return LUA_ERRFILE;
    }
    const std::string chunkName = std::string("@") + path;
    return DoChunk(L, bytes.data(), bytes.size(), chunkName.c_str());
}

int Lua40DoFileUnder(lua_State* L, const char* root, const char* name, const char* chunkName)
{
    std::string path;
    std::string bytes;
    if (!root || !name || HostResolvePath(root, name, path) != EHostPath::Found ||
        !Lua40ReadHostFile(path.c_str(), bytes))
    {
        DebugTrace("Erreur Lua : impossible d'ouvrir %s", chunkName ? chunkName : name ? name : "(null)");
        return LUA_ERRFILE;
    }
    const std::string chunk = std::string("@") + (chunkName ? chunkName : name);
    return DoChunk(L, bytes.data(), bytes.size(), chunk.c_str());
}

bool Lua40ReadHostFile(const char* path, std::string& bytes)
{
    bytes.clear();
    std::FILE* file = path ? HostOpenPath(path, "rb") : nullptr;
    if (!file)
        return false;
    char block[4096];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, n);
    std::fclose(file);
    return true;
}

namespace
{
// The message handler, made once per state and kept in its registry (a
// new closure for every call would cost an allocation each time).
char s_TracebackKey;
void PushTraceback(lua_State* L)
{
    lua_pushlightuserdata(L, &s_TracebackKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1))
        return;
    lua_pop(L, 1);
    lua_pushcfunction(L, Traceback);
    lua_pushlightuserdata(L, &s_TracebackKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}
} // namespace

ELua40Status Lua40Call(lua_State* L, int nargs, int nresults)
{
    const int function = lua_gettop(L) - nargs;
    PushTraceback(L);
    lua_insert(L, function);
    const bool outer = s_PendingException;
    s_PendingException = false;
    const int status = lua_pcall(L, nargs, nresults, function);
    // An exception that no binding caught ends the run with a status of
    // its own; it is reported like one that a binding caught.
    const bool exception =
        s_PendingException || (status != 0 && status != LUA_ERRRUN && status != LUA_ERRMEM &&
                               status != LUA_ERRERR && status != LUA_ERRSYNTAX);
    s_PendingException = outer;
    lua_remove(L, function);
    if (status == 0)
        return kLua40Ok;
    const char* message = lua_tostring(L, -1);
    DebugTrace(exception ? "Exception C++ pendant un appel Lua : %s" : "Erreur Lua : %s",
               message ? message : "(objet d'erreur qui n'est pas un texte)");
    lua_pop(L, 1);
    for (int i = 0; i < nresults; ++i)
        lua_pushnil(L);
    return exception ? kLua40Exception : kLua40Error;
}

void Lua40RaiseException(lua_State* L, const char* what)
{
    s_PendingException = true;
    luaL_error(L, "exception C++ : %s", what ? what : "?");
}

void Lua40SetFileRoot(Lua40RootProvider provider)
{
    s_RootProvider = provider;
}

std::string Lua40GetFileRoot()
{
    return s_RootProvider ? s_RootProvider() : std::string();
}

bool Lua40ResolveFile(const char* name, bool forCreate, std::string& path)
{
    const std::string root = Lua40GetFileRoot();
    if (root.empty() || !name)
        return false;
    // A name built on the root (BuildCmnPath gives the root + "CMN\CMN\" +
    // the file, and the root may be absolute or hold "..": developer mode's
    // is the program's folder + "..\..\Datas") stands for the data name
    // after it, which must then be one: no "..", no drive.
    std::string rest;
    const char* data = HostNameBeginsWithBase(root.c_str(), name, rest) ? rest.c_str() : name;
    const EHostPath status = HostResolvePath(root.c_str(), data, path, forCreate);
    if (status == EHostPath::Refused)
        DebugTrace("Erreur ( Lua ) : nom de fichier refusé : %s", name);
    return status == EHostPath::Found;
}
