#pragma once
// The script manager: the Lua state, the scripts by handle and the queue of
// action notifications. Declared here with what the engine core calls of it;
// the Lua state, script loading, the script API and the debugger link belong
// to the scripting library. Until it opens a state (Create), no script can be
// created: CreateScript reports that no state is open.
#include "host/Types.h"
#include "platform/Trace.h"
#include "script/Script.h"

#include <map>
#include <string>
#include <vector>

struct lua_State;

struct ActionNotifyRecord
{
    i32 handle = -1; // -1: no script
    std::string itemName;
    std::string actionName;
    i32 value1 = 0;
    i32 value2 = 0;
};

class CScriptManager
{
public:
    CScriptManager() = default;
    virtual ~CScriptManager() { Destroy(); }

    CScriptManager(const CScriptManager&) = delete;
    CScriptManager& operator=(const CScriptManager&) = delete;

    // The next handle of one process-wide counter that starts at 0; a handle
    // is never handed out twice.
    static u32 NewScriptHandle() { return HandleCounter()++; }

    bool CreateScript(void* owner, i32 handle, const char* path)
    {
        (void)owner;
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
        if (m_Scripts.count(static_cast<u32>(handle)))
        {
            DebugTrace("Erreur ( CScriptManager \\ CreateScript ) : Handle de script déja utilisé !\n");
            return false;
        }
        // Loading a script into the state comes with the scripting library.
        return false;
    }

    bool DestroyScript(i32 handle)
    {
        auto it = m_Scripts.find(static_cast<u32>(handle));
        if (it == m_Scripts.end())
        {
            DebugTrace("Erreur ( CScriptManager \\ DestroyScript ) : Script introuvable !\n");
            return false;
        }
        delete it->second;
        m_Scripts.erase(it);
        return true;
    }

    // Appends a copy of the notification; it is delivered at the next flush.
    void PostActionNotify(i32 handle, const char* itemName, const char* actionName, i32 value1, i32 value2)
    {
        m_ActionQueue.push_back(ActionNotifyRecord{handle, itemName ? itemName : "",
                                                   actionName ? actionName : "", value1, value2});
    }

    // Deletes the scripts in ascending handle order; drops the root path and
    // the notifications not yet delivered.
    void Destroy()
    {
        for (auto& [handle, script] : m_Scripts)
        {
            delete script;
            script = nullptr;
        }
        m_Scripts.clear();
        m_RootPath.clear();
        m_ActionQueue.clear();
    }

    std::string m_RootPath;
    std::map<u32, CScript*> m_Scripts; // owned
    lua_State* m_LuaState = nullptr;
    std::vector<ActionNotifyRecord> m_ActionQueue;
    std::string m_StartScriptName;

private:
    static u32& HandleCounter()
    {
        static u32 counter = 0;
        return counter;
    }
};
