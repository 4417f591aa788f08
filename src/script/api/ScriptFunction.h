#pragma once
// The engine side of the script API: one static function per script
// function, each reporting failure by its result, never by a Lua error.
// This frame opens and closes the API (the usertype "CScript" that a
// script's `this` carries, and the functions registered so far), records the
// shared script state, and holds the C++ accessors of script globals that
// the engine's save storage and the game layer call.
#include "host/Types.h"

#include <cstdio>
#include <string>

struct lua_State;

// Opens tolua in the state and registers the script API.
void OpenScriptApi(lua_State* L);
void CloseScriptApi(lua_State* L);
// Registers the raw functions and records `L` as the script functions'
// shared state; the Unregister form forgets it.
void RegisterRawFunctions(lua_State* L);
void UnregisterRawFunctions(lua_State* L);

class CScriptFunction
{
public:
    // The shared script state (null when no script manager is created).
    static lua_State* GetState() { return s_State; }

    // The script functions that the engine core runs itself.
    // Puts the mouse at the centre of the screen (after a video).
    static void CenterMouse();
    // Queues the load of the level file "CurLevelFile" and the return to
    // "CurLevel", "CurDecor" and "CurScene" with no view.
    static void RestaureWarpState();
    // The view orientation "CurViewQuaternion0" to "CurViewQuaternion3"
    // becomes the core's camera target.
    static void RestaureOrientation();
    // Ends the game (the quit message).
    static void ExitGame();

    // Script globals seen from C++. A global that does not exist reads as
    // false, 0 or an empty text; all of them answer true.
    // True only for a global that reads as the number 1 exactly (1, "1" or
    // true).
    static bool GetGlobalBool(const char* name, bool* out);
    // The global as a number (0 when it is not one), as a float.
    static bool GetGlobalNumber(const char* name, float* out);
    // The global as a text (a number converted); empty for anything else.
    static bool GetGlobalString(const char* name, std::string& out);
    static bool SetGlobalBool(const char* name, bool value);
    static bool SetGlobalNumber(const char* name, float value);
    // A null text sets nil.
    static bool SetGlobalString(const char* name, const char* value);

    // The warp state in script globals: "CurLevelFile", "CurLevel",
    // "CurDecor", "CurScene" from the core's current level (nil without
    // one), then, for a current panorama scene of type 0, the view's
    // rotation, position and field of view ("CurViewQuaternion0".."3",
    // "CurViewTranslation0".."2", "CurViewFOV"). 0.
    static int SaveWarpState();

    // The saved-array records (kind byte, then little-endian fields):
    // "n" + f32, "s" + u32 length + bytes, "t". The file is the running save
    // hook's; any other is refused (false, or null).
    // One character: the next byte; null at the end of the file.
    static const char* ReadType(void* file);
    // False at the end of the file.
    static bool ReadNumber(void* file, float* out);
    // At most 4095 bytes (the rest of a longer record is skipped); null when
    // the record goes past the end of the file.
    static const char* ReadString(void* file);
    static bool WriteNumber(void* file, float value);
    // The text up to its first zero byte.
    static bool WriteString(void* file, const char* text);
    static bool WriteTableHeader(void* file);

    static lua_State* s_State;
};

// The file that the array functions accept while a save hook runs. Writes
// are kept until the hook ends, and reach the file only when it succeeded.
class CSavedArrayStream
{
public:
    static void Begin(std::FILE* file, bool saving);
    // Writes what was kept when `success`; false when a write failed.
    static bool End(bool success);
    static std::FILE* Current();
    static bool Saving();
    static std::string& Pending();
};

// The tolua bindings of the array functions (registered by OpenScriptApi).
int tolua_ReadType(lua_State* L);
int tolua_ReadNumber(lua_State* L);
int tolua_ReadString(lua_State* L);
int tolua_WriteNumber(lua_State* L);
int tolua_WriteString(lua_State* L);
int tolua_WriteTableHeader(lua_State* L);
