/*
 * Keeps one Lua state for the engine, loads scripts into it under numeric handles, and carries
 * engine events, global values and save data in and out of it. Create comes first, since it opens
 * the state the other operations need, after tearing down whatever was held before. Events sent by
 * handle go straight to the script object, while posted action notifications wait in a queue until
 * a flush hands them out. Calls by function name, access to globals and the save hooks run under
 * protection, so a Lua failure comes back as false. Destroy undoes all this in an order that keeps
 * the state open while scripts are deleted.
 */
#include "script/ScriptManager.h"

#include "core/Core.h"
#include "core/Item.h"
#include "core/SaveFile.h"
#include "platform/Trace.h"
#include "script/Lua40.h"
#include "script/LuaDebuggerServer.h"
#include "script/api/ScriptFunction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace
{
// The file functions of the scripts reach the file manager's root folder.
std::string CoreFileRoot()
{
    // The core is looked up at every call, so the answer follows the root folder it has at that
    // moment; with no core the path is empty.
    CCore* core = CCore::PeekInstance();
    return core ? core->m_FileManager.GetRootPath() : std::string();
}

// ... and never its settings file.
std::string CoreSettingsFile()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_SettingsPath : std::string();
}

// Asked again before and after a script runs instead of being kept in a local: if the run itself
// drops the link, the second look finds null and no AfterCall goes to a deleted object.
CLuaDebuggerServer* Link()
{
    return CLuaDebuggerServer::Instance();
}

// The scripts' memory cap: the setting SCRIPTMEMORY of OPTION, in megabytes
// (a whole number from 1 to kMaxScriptMemoryMb), else the default; a value
// that is not one is traced.
constexpr unsigned long kMaxScriptMemoryMb = 1ul << 20;
// Shifts megabytes left by 20 to get bytes: "64" gives 64 << 20 = 67108864. With no core or no
// such option the default is returned without a trace.
size_t ScriptMemoryCap(CCore* core)
{
    std::string value;
    if (!core || !core->GetOption("SCRIPTMEMORY", value))
        return kLua40DefaultMemoryCap;
    char* end = nullptr;
    const unsigned long megabytes = std::strtoul(value.c_str(), &end, 10);
    // strtoul alone would accept leading blanks and a sign, so the first character must be a
    // digit; an empty text fails here too. "64MB" stops at the M and is refused, "0" is below the
    // minimum, and a number too large for the type comes back as its maximum, which is above the
    // upper limit.
    if (value[0] < '0' || value[0] > '9' || *end != '\0' || megabytes < 1 || megabytes > kMaxScriptMemoryMb)
    {
        DebugTrace("Erreur ( CScriptManager \\ Create ) : SCRIPTMEMORY invalide (%s), %u Mo pris !", value.c_str(),
                   static_cast<unsigned>(kLua40DefaultMemoryCap >> 20));
        return kLua40DefaultMemoryCap;
    }
    return static_cast<size_t>(megabytes) << 20;
}
} // namespace

CScriptManager::CScriptManager()
{
    // The link pointer is held outside the manager, and Destroy deletes whatever it finds there,
    // so it has to start as null.
    CLuaDebuggerServer::Instance() = nullptr;
}

CScriptManager::~CScriptManager()
{
    Destroy();
}

// The memory cap is set before the state is opened, and the libraries and script API are in place
// before the start script runs. When that script fails, the result is false but the state stays
// open and the name is kept, so ReInit can run it again.
bool CScriptManager::Create(const char* startScript)
{
    Destroy();
    Lua40SetMemoryCap(ScriptMemoryCap(CCore::PeekInstance()));
    m_LuaState = lua_open(0x10000);
    if (!m_LuaState)
        return false;
    lua_State* L = m_LuaState;
    // Handed over as functions rather than as finished strings, so the paths are asked of the core
    // when they are called for, not fixed here.
    Lua40SetFileRoot(CoreFileRoot);
    Lua40SetSettingsFile(CoreSettingsFile);
    lua_baselibopen(L);
    lua_iolibopen(L);
    lua_strlibopen(L);
    lua_mathlibopen(L);
    lua_dblibopen(L);
    OpenScriptApi(L);

    // The link needs the open state to connect, and it must exist before the start script so that
    // a development-mode run can be announced to it.
    CCore* core = CCore::PeekInstance();
    if (core && core->m_Debugger)
    {
        auto* link = new CLuaDebuggerServer(core->m_WindowHandle);
        CLuaDebuggerServer::Instance() = link;
        link->Connect(L);
    }
    RegisterRawFunctions();

    if (!startScript)
        return true;
    m_StartScriptName = startScript;
    bool opened = false;
    if (RunStartScript(true, opened))
        return true;
    if (opened)
        DebugTrace("\nErreur ( CScriptManager \\ Create ) : Création de table de script impossible !\n");
    return false;
}

// Runs the start script: development mode from the loose file under the
// root + "CMN\CMN\", otherwise through the file manager; `wholeFile` is
// Create's run (ReInit traces otherwise). `opened` tells a failed run from a
// file that was not there.
bool CScriptManager::RunStartScript(bool wholeFile, bool& opened)
{
    lua_State* L = m_LuaState;
    CCore* core = CCore::PeekInstance();
    // The stack height is noted so that values the start script returns are dropped afterwards;
    // otherwise each ReInit could leave more of them behind.
    const int top = lua_gettop(L);
    int status = 0;
    // Create traces the path (its own text follows); ReInit its sentence.
    auto Ran = [wholeFile](int result, const std::string& path)
    {
        if (result != 0 && wholeFile)
            DebugTrace("%s", path.c_str());
        else if (result != 0)
            DebugTrace("CScriptManager::ReInit() : erreur lors de l'exécution de %s", path.c_str());
        return result == 0;
    };
    if (core && core->m_DevMode)
    {
        // Root and relative name are passed separately as well as joined. For a start script
        // "a.scp" the relative name is "CMN\CMN\a.scp", and the joined path serves the debugger
        // and the traces.
        const std::string root = core->m_FileManager.GetRootPath();
        const std::string name = std::string("CMN\\CMN\\") + m_StartScriptName;
        const std::string path = root + name;
        opened = true;
        if (Link())
            Link()->BeforeCall(path.c_str());
        status = Lua40DoFileUnder(L, root.c_str(), name.c_str(), path.c_str());
        if (Link())
            Link()->AfterCall();
        lua_settop(L, top);
        return Ran(status, path);
    }
    // Without a core there is no file manager to read from. `opened` stays false here and after a
    // failed read, which keeps Create from tracing a failed run.
    if (!core)
        return false;
    std::vector<char> bytes;
    if (!core->m_FileManager.ReadWhole(m_StartScriptName.c_str(), bytes))
        return false;
    opened = true;
    // ReInit runs the whole file too: a start script's last byte is often
    // the end of its last statement.
    status = lua_dobuffer(L, bytes.data(), bytes.size(), m_StartScriptName.c_str());
    lua_settop(L, top);
    return Ran(status, m_StartScriptName);
}

// Nothing is torn down first: loaded scripts, their handles and the globals already set stay as
// they are, and the start script runs on top of them. It fails at once when there is no state or
// no start script name.
bool CScriptManager::ReInit()
{
    if (!m_LuaState || m_StartScriptName.empty())
        return false;
    bool opened = false;
    return RunStartScript(false, opened);
}

// The order matters. The debugger link goes while its state is still open, then the scripts, whose
// deletion runs their UnInitialize in that state, and the state closes last. Each step copes with
// having nothing to release, so Create and the destructor can call this whatever was opened
// before.
void CScriptManager::Destroy()
{
    if (CLuaDebuggerServer* link = Link())
    {
        link->SendAndWait(CLuaDebuggerServer::kMessageQuit, nullptr, 0);
        link->Disconnect();
        delete link;
        CLuaDebuggerServer::Instance() = nullptr;
    }
    for (auto& entry : m_Scripts)
    {
        CScript* script = entry.second;
        entry.second = nullptr; // an UnInitialize that reaches the manager finds an empty entry
        delete script;
    }
    m_Scripts.clear();
    // The budget was made on this state, so it has to end before lua_close; a flush that is still
    // running further up the call stack does not touch it again.
    m_FlushBudget.reset();
    if (m_LuaState)
    {
        UnregisterRawFunctions();
        CloseScriptApi(m_LuaState);
        lua_close(m_LuaState);
        m_LuaState = nullptr;
    }
    m_RootPath.clear();
    m_ActionQueue.clear();
    m_Delivered = 0;
    // A flush compares this counter with the number it noted at its start. Queue length would not
    // do, because new records may be posted between the emptying and the flush's next look.
    ++m_QueueEmptied;
}

// Reaches only scripts created afterwards, since CreateScript passes the root on at that moment.
// Destroy clears it, and Create begins with Destroy, so the root must be set after Create.
void CScriptManager::SetRootPath(const char* path)
{
    if (!path)
    {
        DebugTrace("Erreur ( CScriptManager \\ SetRootPath ) : Argument invalide !\n");
        return;
    }
    m_RootPath = path;
}

// A script enters the map only once its own Create has succeeded, so a failed load leaves the
// handle free for another try. While that Create runs, the handle is not known yet and a
// notification sent to it finds no script. On success the manager owns the object.
bool CScriptManager::CreateScript(void* owner, i32 handle, const char* path)
{
    if (!m_LuaState)
    {
        DebugTrace("Erreur ( CScriptManager \\ CreateScript ) : Erreur objet LUA non ouvert !\n");
        return false;
    }
    if (!path)
    {
        DebugTrace("Erreur ( CScriptManager \\ CreateScript ) : Argument invalide !\n");
        return false;
    }
    // The map is keyed by the unsigned form of the handle, so every lookup has to apply the same
    // cast.
    const u32 key = static_cast<u32>(handle);
    if (m_Scripts.count(key))
    {
        DebugTrace("Erreur ( CScriptManager \\ CreateScript ) : Handle de script déja utilisé !\n");
        return false;
    }
    CScript* script = new (std::nothrow) CScript;
    if (!script)
    {
        DebugTrace("Erreur ( CScriptManager \\ CreateScript ) : Erreur d'allocation mémoire !\n");
        return false;
    }
    if (!script->Create(owner, path, m_RootPath.c_str()))
    {
        DebugTrace("Erreur ( CScriptManager \\ CreateScript ) : Erreur de chargement du script '%s' !\n",
                   path);
        delete script;
        return false;
    }
    m_Scripts[key] = script;
    return true;
}

// Null has two causes: the handle is not in the map, or its entry was emptied by a Destroy in
// progress. `present` tells them apart, and the second is traced only when `emptyText` is given.
CScript* CScriptManager::Find(i32 handle, const char* missingText, const char* emptyText, bool& present)
{
    auto it = m_Scripts.find(static_cast<u32>(handle));
    present = it != m_Scripts.end();
    if (!present)
    {
        DebugTrace("%s", missingText);
        return nullptr;
    }
    if (!it->second && emptyText)
        DebugTrace("%s", emptyText);
    return it->second;
}

bool CScriptManager::DestroyScript(i32 handle)
{
    auto it = m_Scripts.find(static_cast<u32>(handle));
    if (it == m_Scripts.end())
    {
        DebugTrace("Erreur ( CScriptManager \\ DestroyScript ) : Script introuvable !\n");
        return false;
    }
    CScript* script = it->second;
    // The entry leaves the map before the deletion, because deleting the script runs its
    // UnInitialize. If that code comes back to the manager with the same handle, it finds nothing
    // and cannot delete the script twice.
    m_Scripts.erase(it);
    delete script;
    return true;
}

// False covers both a handle without a script and a script whose own Initialize reports failure;
// only the missing handle is traced here. The other forwarding methods that return a bool work the
// same way.
bool CScriptManager::InitializeScript(i32 handle)
{
    bool present = false;
    CScript* s = Find(handle, "Erreur ( CScriptManager \\ InitializeScript ) : Script introuvable !\n",
                      nullptr, present);
    return s && s->Initialize();
}

bool CScriptManager::UnInitializeScript(i32 handle)
{
    bool present = false;
    CScript* s = Find(handle, "Erreur ( CScriptManager \\ UnInitializeScript ) : Script introuvable !\n",
                      nullptr, present);
    return s && s->UnInitialize();
}

bool CScriptManager::ScriptUpdate(i32 handle, u32 time)
{
    bool present = false;
    CScript* s =
        Find(handle, "Erreur ( CScriptManager \\ ScriptUpdate ) : Script introuvable !\n", nullptr, present);
    return s && s->Update(time);
}

bool CScriptManager::ZoneClicNotifyScript(i32 handle, const char* zone, bool first, bool second)
{
    bool present = false;
    CScript* s = Find(handle, "Erreur ( CScriptManager \\ ZoneClicNotifyScript ) : Script introuvable !\n",
                      nullptr, present);
    return s && s->ZoneClicNotify(zone, first, second);
}

void CScriptManager::SoundNotifyScript(i32 handle, const char* sound, bool restarted, bool ended, u8 category)
{
    bool present = false;
    if (CScript* s = Find(handle, "Erreur ( CScriptManager \\ SoundNotifyScript ) : Script introuvable !\n",
                          nullptr, present))
        s->SoundNotify(sound, restarted, ended, category);
}

void CScriptManager::SpriteAnimNotifyScript(i32 handle, const char* sprite, const char* animation, bool start,
                                            bool loop, bool end)
{
    bool present = false;
    if (CScript* s =
            Find(handle, "Erreur ( CScriptManager \\ SpriteAnimNotifyScript ) : Script introuvable !\n",
                 nullptr, present))
        s->SpriteAnimNotify(sprite, animation, start, loop, end);
}

// Unlike the notifications above, this one passes a second text, so an entry emptied during
// Destroy is traced as well as a missing handle.
void CScriptManager::SpriteNotifyScript(i32 handle, const char* sprite, bool first, bool second)
{
    bool present = false;
    if (CScript* s = Find(handle, "Erreur ( CScriptManager \\ SpriteNotifyScript ) : Script introuvable !\n",
                          "Erreur ( CScriptManager \\ SpriteNotifyScript ) : Pointeur de script invalide !\n",
                          present))
        s->SpriteNotify(sprite, first, second);
}

bool CScriptManager::ActionNotifyScript(i32 handle, const char* item, const char* action,
                                        std::intptr_t value1, i32 value2)
{
    bool present = false;
    CScript* s =
        Find(handle, "Erreur ( CScriptManager \\ ActionNotifyScript ) : Script introuvable !\n",
             "Erreur ( CScriptManager \\ ActionNotifyScript ) : Pointeur de script invalide !\n", present);
    return s && s->ActionNotify(item, action, value1, value2);
}

void CScriptManager::WidgetNotifyScript(i32 handle, const char* widget, const char* event, CItem* item,
                                        const char* text)
{
    // The name is copied into a string before the script runs, so it stays valid even if the
    // script gets rid of the item. No item gives an empty name.
    WidgetNotifyScript(handle, widget, event, item ? item->GetName() : std::string(), text);
}

void CScriptManager::WidgetNotifyScript(i32 handle, const char* widget, const char* event,
                                        const std::string& itemName, const char* text)
{
    bool present = false;
    if (CScript* s = Find(handle, "Erreur ( CScriptManager \\ WidgetNotifyScript ) : Script introuvable !\n",
                          "Erreur ( CScriptManager \\ WidgetNotifyScript ) : Pointeur de script invalide !\n",
                          present))
        s->WidgetNotify(widget, event, itemName.c_str(), text);
}

void CScriptManager::PostActionNotify(i32 handle, const char* item, const char* action, std::intptr_t value1,
                                      i32 value2)
{
    // Still to deliver: what a running flush has not reached yet.
    if (m_ActionQueue.size() - std::min(m_Delivered, m_ActionQueue.size()) >= kQueueBound)
    {
        ++m_Dropped;
        return;
    }
    // Null texts become empty ones, and both are copied, so the caller's buffers may go right
    // after the post. `value1` is stored as a bare number: if it carries an object's address, the
    // queue does nothing to keep that object alive.
    m_ActionQueue.push_back(
        ActionNotifyRecord{handle, item ? item : "", action ? action : "", value1, value2});
}

void CScriptManager::FlushActionNotifies()
{
    // A non-zero count marks a flush in progress. The loop raises it before it delivers a record,
    // so a nested call made during even the first delivery sees at least 1 and leaves.
    if (m_Delivered != 0)
        return; // a delivery ran a frame: the running flush goes on after it
    CCore* core = CCore::PeekInstance();
    // Noted before the first delivery, so that a Destroy inside any delivery shows up as a
    // difference.
    const u32 emptied = m_QueueEmptied;
    if (!m_ActionQueue.empty())
        m_FlushBudget = std::make_unique<CLua40BudgetScope>(m_LuaState);
    bool spent = false;
    // The length is read again before every record: records posted while
    // the queue is delivered are delivered in this flush, after the older
    // ones. Each record is copied out, since a delivery may grow the queue.
    for (m_Delivered = 0; m_Delivered < m_ActionQueue.size() && m_Delivered < kFlushBound;)
    {
        // The first record is exempt from the budget check, so each flush of a filled queue moves
        // on by at least one record and a slow script cannot block the queue for good.
        if (m_Delivered > 0 && (spent = Lua40BudgetSpent(m_LuaState)))
            break;
        const ActionNotifyRecord record = m_ActionQueue[m_Delivered++];
        if (core)
            core->OnItemNotify(record.handle, record.itemName.c_str(), record.actionName.c_str(),
                               record.value1, record.value2);
        // Records with handle -1 are meant for the core alone; passing them on would only trace a
        // missing script.
        if (record.handle != -1)
            ActionNotifyScript(record.handle, record.itemName.c_str(), record.actionName.c_str(),
                               record.value1, record.value2);
        // Destroy has already reset the count, the budget and the queue, so the closing steps
        // below must be skipped: they would erase or count records that belong to the new
        // contents.
        if (m_QueueEmptied != emptied)
            return; // the manager was destroyed: what it holds now is new
    }
    m_FlushBudget.reset();
    // Say 4096 records were waiting and deliveries posted 10 more: the loop stops at 4096, so 10
    // remain and are traced as postponed. The erase below moves them to the front, where the next
    // flush starts with them in their old order.
    const size_t delivered = std::min(m_Delivered, m_ActionQueue.size());
    m_Delivered = 0;
    if (delivered < m_ActionQueue.size() && spent)
        DebugTrace("Erreur ( CScriptManager \\ FlushActionNotifies ) : %u notifications reportées à l'image "
                   "suivante (plus de %u ms de notifications) !",
                   static_cast<unsigned>(m_ActionQueue.size() - delivered), Lua40GetCallBudget());
    else if (delivered < m_ActionQueue.size())
        DebugTrace("Erreur ( CScriptManager \\ FlushActionNotifies ) : %u notifications reportées à l'image "
                   "suivante !",
                   static_cast<unsigned>(m_ActionQueue.size() - delivered));
    m_ActionQueue.erase(m_ActionQueue.begin(), m_ActionQueue.begin() + static_cast<std::ptrdiff_t>(delivered));
    // Refused posts are only counted when they happen and are traced here in one message, so a
    // flood of posts does not become a flood of traces.
    if (m_Dropped)
    {
        DebugTrace("Erreur ( CScriptManager \\ PostActionNotify ) : file de notifications pleine (%u), %u "
                   "notifications perdues !",
                   static_cast<unsigned>(kQueueBound), static_cast<unsigned>(m_Dropped));
        m_Dropped = 0;
    }
}

namespace
{
// Pushes one value per format letter; false for a letter that is not one.
int PushFormat(lua_State* L, const char* format, va_list* args)
{
    // The count returned is the argument count for the call. "dis" with 2.5, 7 and a null text
    // pushes 2.5, 7 and "", and gives 3. An unknown letter throws, because without its type the
    // remaining arguments cannot be read; a null format means no arguments.
    int count = 0;
    for (const char* f = format ? format : ""; *f; ++f)
    {
        switch (*f)
        {
        case 'd':
            lua_pushnumber(L, va_arg(*args, double));
            break;
        case 'f':
            // A float reaches an ellipsis as a double, so it must be read as one; the cast then
            // brings it back to float precision.
            lua_pushnumber(L, static_cast<float>(va_arg(*args, double)));
            break;
        case 'i':
            lua_pushnumber(L, va_arg(*args, int));
            break;
        case 's':
        {
            const char* s = va_arg(*args, const char*);
            lua_pushstring(L, s ? s : "");
            break;
        }
        default:
            throw std::invalid_argument("lettre de format inconnue");
        }
        ++count;
    }
    return count;
}
} // namespace

// With a script, TABLE.function; without (`tableName` null) the global.
bool CScriptManager::CallNotify(CScript* script, const char* tableName, const char* function,
                                const char* format, va_list* args)
{
    lua_State* L = m_LuaState;
    if (!L || !function)
        return false;
    const int top = lua_gettop(L);
    try
    {
        // Under protection with the call: at the memory cap the lookups and
        // the arguments fail as the call would.
        bool result = false;
        Lua40Protect(L, script ? script->GetFileName().c_str() : function,
                     [&](lua_State* S)
                     {
                         if (tableName)
                         {
                             // Raw reads, so no handler defined by a script runs during the
                             // lookup. The stack goes from table to table, function; lua_remove
                             // then takes the table out, leaving the function alone beneath the
                             // arguments to come.
                             lua_pushstring(S, tableName);
                             lua_rawget(S, LUA_GLOBALSINDEX);
                             if (!lua_istable(S, -1))
                                 throw std::runtime_error("la table du script n'existe pas");
                             lua_pushstring(S, function);
                             lua_rawget(S, -2);
                             lua_remove(S, -2);
                         }
                         else
                         {
                             lua_pushstring(S, function);
                             lua_rawget(S, LUA_GLOBALSINDEX);
                         }
                         // A script need not define every notification: a missing function gives
                         // false without a trace, whereas a missing table throws and is traced.
                         if (!lua_isfunction(S, -1))
                             return;
                         // Pushed after the function, in format order, as the call expects. `args`
                         // is a pointer, so reading moves on the caller's own list, which must not
                         // be run through a second time.
                         const int count = PushFormat(S, format, args);
                         if (script && Link())
                             Link()->BeforeCall(script->GetFileName().c_str());
                         const ELua40Status status = Lua40Call(S, count, 1);
                         if (script && Link())
                             Link()->AfterCall();
                         if (status == kLua40Exception)
                             throw std::runtime_error("exception");
                         // A boolean counts as itself and a number as true unless it is 0.
                         // lua_isnumber also accepts text that converts, so "1" gives true and "0"
                         // false; nil and other text leave the result false.
                         if (lua_type(S, -1) == LUA_TBOOLEAN)
                             result = lua_toboolean(S, -1) != 0;
                         else if (lua_isnumber(S, -1))
                             result = lua_tonumber(S, -1) != 0;
                     });
        lua_settop(L, top);
        return result;
    }
    catch (const std::exception&)
    {
        if (tableName)
            DebugTrace(
                "Erreur dans CScriptManager::Notify() : l'exécution d'une fonction du script %s a rencontré "
                "une erreur !",
                tableName);
        else
            DebugTrace("Erreur dans CScriptManager::Notify() : l'exécution de la fonction %s a rencontré une "
                       "erreur !",
                       function);
        // An exception may come at any point of the lookup or the pushes, so the stack is cut back
        // to its noted height here too.
        lua_settop(L, top);
        return false;
    }
}

bool CScriptManager::Notify(i32 handle, const char* function, const char* format, ...)
{
    // Looks the handle up itself, so a missing entry and one emptied by Destroy get the same
    // trace. The script's table name then selects where the function is searched.
    auto it = m_Scripts.find(static_cast<u32>(handle));
    if (it == m_Scripts.end() || !it->second)
    {
        DebugTrace("Erreur ( CScriptManager \\ Notify ) : Script introuvable !\n");
        return false;
    }
    va_list args;
    va_start(args, format);
    const bool result = CallNotify(it->second, it->second->GetTableName().c_str(), function, format, &args);
    va_end(args);
    return result;
}

// With neither script nor table, the function is looked up among the globals and the debugger link
// is not told of the call.
bool CScriptManager::Notify(const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool result = CallNotify(nullptr, nullptr, function, format, &args);
    va_end(args);
    return result;
}

bool CScriptManager::SetValueWithName(const char* name, u32 type, const void* value)
{
    if (!name || (!value && type != 0))
    {
        DebugTrace("Erreur ( CScriptManager \\ SetValueWithName ) : Argument invalide !\n");
        return false;
    }
    lua_State* L = m_LuaState;
    if (!L)
        return false;
    if (type > 2)
    {
        DebugTrace(
            "Erreur ( CScriptManager \\ SetValueWithName ) : Type %d non supporté par cette fonction !\n",
            static_cast<int>(type));
        return true;
    }
    // Under protection: a value the memory cap refuses is not set.
    return Lua40Protect(L, name,
                        [&](lua_State* S)
                        {
                            // For type 2, `value` is the address of a text pointer, not the text
                            // itself. A null text pointer sets the global to nil, just as type 0
                            // does.
                            const char* text = type == 2 ? *static_cast<const char* const*>(value) : nullptr;
                            if (type == 1)
                                lua_pushnumber(S, *static_cast<const float*>(value));
                            else if (text)
                                lua_pushstring(S, text);
                            else
                                lua_pushnil(S);
                            // lua_rawset wants the key below the value. The value was pushed
                            // first, so the name goes on top and lua_insert slides it underneath:
                            // value, name becomes name, value.
                            lua_pushstring(S, name);
                            lua_insert(S, -2);
                            lua_rawset(S, LUA_GLOBALSINDEX);
                        }) == kLua40Ok;
}

// Nil and false both read as type 0 and leave `value` untouched, while true reads as the number 1.
// A table or function changes neither output, so a caller should preset `type` to recognise that
// case. Either output pointer may be null.
bool CScriptManager::GetValueWithName(const char* name, u32* type, void* value)
{
    if (!name)
    {
        DebugTrace("Erreur ( CScriptManager \\ GetValueWithName ) : Argument 1 invalide !\n");
        return false;
    }
    lua_State* L = m_LuaState;
    if (!L)
        return false;
    // Under protection: a name the memory cap refuses to make reads as no
    // value at all.
    return Lua40Protect(
               L, name,
               [&](lua_State* S)
               {
                   lua_pushstring(S, name);
                   lua_rawget(S, LUA_GLOBALSINDEX);
                   const int t = lua_type(S, -1);
                   if (t == LUA_TNIL || (t == LUA_TBOOLEAN && !lua_toboolean(S, -1)))
                   {
                       if (type)
                           *type = 0;
                   }
                   else if (t == LUA_TNUMBER || t == LUA_TBOOLEAN)
                   {
                       if (type)
                           *type = 1;
                       if (value)
                           *static_cast<float*>(value) =
                               t == LUA_TBOOLEAN ? 1.0f : static_cast<float>(lua_tonumber(S, -1));
                   }
                   else if (t == LUA_TSTRING)
                   {
                       if (type)
                           *type = 2;
                       // The pointer leads into a string owned by Lua, so copy the text before the
                       // global changes or the state closes.
                       if (value)
                           *static_cast<const char**>(value) = lua_tostring(S, -1);
                   }
                   else
                       DebugTrace("Erreur ( CScriptManager \\ GetValueWithName ) : Type non supporté par cette "
                                  "fonction !\n");
               }) == kLua40Ok;
}

namespace
{
// Runs one of the two save hooks; `file` is handed to the array functions
// as the only file they accept while the hook runs.
bool RunArrayHook(lua_State* L, const char* function, std::FILE* file, const char* name,
                  const char* exceptionText)
{
    if (!L || !file)
        return false;
    const int top = lua_gettop(L);
    bool found = false;
    ELua40Status status = kLua40Exception;
    // A name, even an empty one, means saving; null means loading. This one test also settles how
    // many arguments the hook gets.
    const bool saving = name != nullptr;
    // A file being read keeps its size: taken once for the hook's reads.
    std::optional<CSaveReadScope> reading;
    // Held in an optional at function level, so the scope exists only for loading and lasts until
    // the hook and the stream's End are done.
    if (!saving)
        reading.emplace(file);
    CSavedArrayStream::Begin(file, saving);
    // The lookup and the arguments under protection with the call: at the
    // memory cap they fail as the call would (traced as the hook's).
    try
    {
        const ELua40Status edit =
            Lua40Protect(L, "scp\\savearrays.scp",
                         [&](lua_State* S)
                         {
                             lua_pushstring(S, function);
                             lua_rawget(S, LUA_GLOBALSINDEX);
                             if (!lua_isfunction(S, -1))
                                 return;
                             // Separates a hook the scripts do not define, which gives false
                             // without a trace, from one that ran and failed.
                             found = true;
                             lua_pushlightuserdata(S, file);
                             if (name)
                                 lua_pushstring(S, name);
                             if (CLuaDebuggerServer* link = CLuaDebuggerServer::Instance())
                                 link->BeforeCall("scp\\savearrays.scp");
                             status = Lua40Call(S, name ? 2 : 1, 0);
                             if (CLuaDebuggerServer* link = CLuaDebuggerServer::Instance())
                                 link->AfterCall();
                         });
        // Covers a failure of the protected block itself, such as the memory cap being hit while
        // the arguments are pushed, when the call never got to set `status`.
        if (edit != kLua40Ok)
            status = kLua40Error;
    }
    catch (const std::exception&)
    {
        status = kLua40Exception;
    }
    // Standard exceptions are caught above so that End still follows Begin when the hook throws.
    // It is told of success only when the hook was found and finished without error.
    const bool written = CSavedArrayStream::End(found && status == kLua40Ok);
    lua_settop(L, top);
    if (!found)
        return false;
    if (status == kLua40Exception)
    {
        DebugTrace("%s", exceptionText);
        return false;
    }
    return status == kLua40Ok && written;
}
} // namespace

bool CScriptManager::SaveGlobalArray(std::FILE* file, const char* name)
{
    // A null name becomes an empty text, because RunArrayHook would take null as a request to
    // load.
    return RunArrayHook(m_LuaState, "SaveGlobalArray", file, name ? name : "",
                        "Erreur lors de l'execution de SaveGlobalArray");
}

bool CScriptManager::LoadGlobalArray(std::FILE* file)
{
    return RunArrayHook(m_LuaState, "LoadGlobalArray", file, nullptr,
                        "Erreur lors de l'execution de LoadGlobalArray");
}
