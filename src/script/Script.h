#pragma once
// One script file loaded into the script manager's shared Lua state. By
// convention the file defines one global table named after the file (the
// upper-cased base name without its four-character extension) and puts its
// event functions there; the engine calls them as plain fields of that
// table, without a self argument, with fixed arguments and results.
//
// Every call is protected: a Lua error is traced and the call gives what a
// function that returned nothing gives; an exception (the table is missing
// or not a table, or a binding threw) is traced with the operation's text
// and gives the operation's exception result. The Lua stack is left as it
// was found. Main thread only.
#include "host/Types.h"

#include <cstdint>
#include <string>

struct lua_State;

class CScript
{
public:
    CScript() = default;
    // Runs Destroy.
    virtual ~CScript();

    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Loads and runs the file (development mode: the loose file under the
    // file manager's root + "CMN\CMN\"; otherwise through the file manager)
    // and probes the six notify functions. False when the root text is null,
    // the path empty, the script was created already, or the load fails.
    bool Create(void* owner, const char* path, const char* root);
    // UnInitialize (also for a script whose load failed), then the table
    // name is forgotten.
    void Destroy();

    // Stores the script itself (usertype "CScript") in the table's field
    // `this`, then runs TABLE.Initialize().
    bool Initialize();
    bool UnInitialize();
    bool Update(u32 time);
    bool ZoneClicNotify(const char* zone, bool first, bool second);
    void SoundNotify(const char* sound, bool restarted, bool ended, u8 category);
    void SpriteAnimNotify(const char* sprite, const char* animation, bool start, bool loop, bool end);
    void SpriteNotify(const char* sprite, bool first, bool second);
    // value1 is pointer-sized (it may carry an object); it reaches Lua as an
    // untyped userdata.
    bool ActionNotify(const char* item, const char* action, std::intptr_t value1, i32 value2);
    // `itemName` is the name of the item the event is about (empty for none).
    void WidgetNotify(const char* widget, const char* event, const char* itemName, const char* text);

    void* GetOwner() const { return m_Owner; }
    const std::string& GetTableName() const { return m_TableName; }
    const std::string& GetFileName() const { return m_FileName; }

    // The table name of a script path: upper-cased, after the last
    // backslash, without its last four characters (a base of fewer than
    // four characters whole).
    static std::string TableNameOf(const char* path);

    enum ENotify
    {
        kZoneClicNotify,
        kSoundNotify,
        kSpriteAnimNotify,
        kSpriteNotify,
        kActionNotify,
        kWidgetNotify,
        kNotifyCount,
    };

    std::string m_TableName;
    std::string m_FileName;
    bool m_NotifyFlags[kNotifyCount] = {};
    void* m_Owner = nullptr;
    bool m_Initialized = false; // an Initialize ran that no UnInitialize undid

private:
    template <class Push, class Read>
    bool Call(const char* function, int results, const char* exceptionFormat, bool missingResult,
              bool exceptionResult, Push&& push, Read&& read);
    // "%s.Initialize()" / "%s.UnInitialize()" through lua_dostring.
    bool RunTableFunction(const char* function, const char* exceptionFormat);
};

// The manager's Lua state that every script runs in (null when none).
lua_State* GetScriptState();
