#pragma once
// The script manager: the engine's one Lua state, every loaded script by
// handle, and the queue of action notifications delivered once a frame.
//
// The callers' order for one script: NewScriptHandle, CreateScript (owner,
// handle, path), InitializeScript, notifications by handle, DestroyScript
// (whose deletion of the script runs its UnInitialize). Handles come from
// one process-wide counter and are never handed out twice; -1 means no
// script. Main thread only.
#include "host/Types.h"
#include "script/Script.h"

class CLua40BudgetScope;

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CItem;
struct lua_State;

struct ActionNotifyRecord
{
    i32 handle = -1; // -1: no script
    std::string itemName;
    std::string actionName;
    std::intptr_t value1 = 0; // pointer-sized: it may carry an object
    i32 value2 = 0;
};

// What GetValueWithName writes: a number, or the address of a text.
union CScriptValue
{
    float number;
    const char* text;
};

class CScriptManager
{
public:
    CScriptManager();
    // Runs Destroy, then the members go.
    virtual ~CScriptManager();

    CScriptManager(const CScriptManager&) = delete;
    CScriptManager& operator=(const CScriptManager&) = delete;

    // Destroy, then a new state with the 4.0 libraries, the script API, the
    // debugger link (DEBUGGER setting) and the raw functions; then the start
    // script runs (a null name runs nothing and succeeds). False when the
    // state cannot be opened, the start script cannot be opened, or it fails.
    bool Create(const char* startScript);
    // Runs the start script again in the current state.
    bool ReInit();
    // The debugger link, the scripts (ascending handles, each UnInitialized
    // while the state is open), the state, the root path and the queue go.
    void Destroy();

    void SetRootPath(const char* path);
    const std::string& GetRootPath() const { return m_RootPath; }

    // The next handle of one process-wide counter that starts at 0.
    static u32 NewScriptHandle() { return HandleCounter()++; }

    bool CreateScript(void* owner, i32 handle, const char* path);
    bool DestroyScript(i32 handle);
    // Whether a script of this handle is held (a handle kept by an item may
    // outlive its script: the screen that owned it was left).
    bool HasScript(i32 handle) const { return handle != -1 && m_Scripts.count(static_cast<u32>(handle)) != 0; }
    bool InitializeScript(i32 handle);
    bool UnInitializeScript(i32 handle);
    bool ScriptUpdate(i32 handle, u32 time);
    bool ZoneClicNotifyScript(i32 handle, const char* zone, bool first, bool second);
    void SoundNotifyScript(i32 handle, const char* sound, bool restarted, bool ended, u8 category);
    void SpriteAnimNotifyScript(i32 handle, const char* sprite, const char* animation, bool start, bool loop,
                                bool end);
    void SpriteNotifyScript(i32 handle, const char* sprite, bool first, bool second);
    bool ActionNotifyScript(i32 handle, const char* item, const char* action, std::intptr_t value1,
                            i32 value2);
    void WidgetNotifyScript(i32 handle, const char* widget, const char* event, CItem* item, const char* text);
    // The same with the item's name (empty for none) taken by the caller.
    void WidgetNotifyScript(i32 handle, const char* widget, const char* event, const std::string& itemName,
                            const char* text);

    // Appends a copy of the notification; it is delivered at the next flush.
    // A queue that holds kQueueBound records still to deliver takes no more:
    // the notification is dropped, and the flush traces how many were.
    void PostActionNotify(i32 handle, const char* item, const char* action, std::intptr_t value1, i32 value2);
    // Delivers the queue in posting order, each record first to the core's
    // slot 33 and then (handle not -1) to its script. Records posted during
    // the flush are delivered in it, after the older ones, up to
    // kFlushBound records in all, and all of them within one call budget
    // (each delivery ends by the flush's deadline); the rest wait for the
    // next frame (traced), so that a script that posts from its
    // ActionNotify cannot hang the frame, and the queue it feeds stays
    // within kQueueBound.
    void FlushActionNotifies();
    static constexpr size_t kFlushBound = 4096;
    static constexpr size_t kQueueBound = 4096;

    // Calls TABLE.function of one script, or the global function, with one
    // argument per format letter: d (double), f (float, passed as a double
    // through the ellipsis), i (i32), s (text). True when it returns a
    // number (or a text that converts to one) other than 0.
    bool Notify(i32 handle, const char* function, const char* format, ...);
    bool Notify(const char* function, const char* format, ...);

    // Type codes: 0 nil, 1 number (a float), 2 string (a text pointer).
    // GetValueWithName writes either into `value`: give it a CScriptValue,
    // never a lone float, or a text global overruns it.
    bool SetValueWithName(const char* name, u32 type, const void* value);
    bool GetValueWithName(const char* name, u32* type, void* value);

    // The two save hooks: the scripts' SaveGlobalArray (file, name) and
    // LoadGlobalArray (file). The array is written to the file only when
    // the function and every write succeeded; a Lua error gives false.
    bool SaveGlobalArray(std::FILE* file, const char* name);
    bool LoadGlobalArray(std::FILE* file);

    lua_State* GetState() const { return m_LuaState; }

    std::string m_RootPath;
    std::map<u32, CScript*> m_Scripts; // owned
    lua_State* m_LuaState = nullptr;
    std::vector<ActionNotifyRecord> m_ActionQueue;
    std::string m_StartScriptName;

private:
    size_t m_Delivered = 0; // records of the queue delivered by the running flush
    size_t m_Dropped = 0;   // posts refused by a full queue since the last flush
    u32 m_QueueEmptied = 0; // counts Destroy's emptying, which ends a running flush
    // The running flush's one budget; Destroy ends it before the state goes.
    std::unique_ptr<CLua40BudgetScope> m_FlushBudget;
    static u32& HandleCounter()
    {
        static u32 counter = 0;
        return counter;
    }
    // The script of the handle, or null after the text (when given) for a
    // handle that is not there.
    CScript* Find(i32 handle, const char* missingText, const char* emptyText, bool& present);
    bool RunStartScript(bool wholeFile, bool& opened);
    bool CallNotify(CScript* script, const char* tableName, const char* function, const char* format,
                    va_list* args);
};
