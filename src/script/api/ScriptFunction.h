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

    // Sound.
    // The sounds of the core's own sound manager, by name; 0 or -1. A null
    // text, a value outside its limits or no core sound manager gives -1
    // without a call.
    static i32 CreateSnd(const char* name, const char* file, i32 releaseFlag, i32 category);
    static i32 CreateStream(const char* name, const char* file, i32 releaseFlag, i32 category);
    static i32 DestroySnd(const char* name);
    static i32 PlaySnd(const char* name, i32 count);
    static i32 PlaySnd3dEntity(const char* name, i32 count, const char* character, const char* part);
    static i32 StopSnd(const char* name);
    static i32 PauseSound(const char* name);
    static i32 ResumeSnd(const char* name);
    static i32 FadeInSnd(const char* name, i32 time, i32 startVolume, i32 endVolume, i32 count);
    static i32 FadeOutSnd(const char* name, i32 time, i32 startVolume, i32 endVolume);
    static i32 SetVolumeSnd(const char* name, i32 volume);
    static i32 SetFrequencySnd(const char* name, i32 frequency);
    static i32 SetPanSnd(const char* name, i32 panning);
    // Unsigned: a failure reaches the script as 4294967295.
    static u32 GetVolumeSnd(const char* name);
    static i32 GetPanSnd(const char* name);
    // 0 to 100 for every registered sound manager, through the core.
    static i32 SetVolumeSfx(i32 volume);
    static i32 SetVolumeSfx3d(i32 volume);
    static i32 SetVolumeVoice(i32 volume);
    static i32 SetVolumeAmbient(i32 volume);
    // The category volume x 100; -1.0 without a core sound manager.
    static float GetVolumeSfx();
    static float GetVolumeSfx3d();
    static float GetVolumeVoice();
    static float GetVolumeAmbient();

    // Encyclopedia.
    // The core's database; 0 or -1.
    static i32 CreateDatabase(const char* file);
    static i32 DestroyDatabase();
    static i32 AddChapter(i32 chapter, i32 nameId);
    static i32 AddSubChapter(i32 chapter, i32 subChapter, i32 nameId);
    // Texts are text-table ids but the plain text (the picture file).
    static i32 AddCard(i32 chapter, i32 subChapter, i32 card, i32 titleId, i32 secondId, const char* plainText,
                       i32 thirdId, i32 fourthId);
    static i32 SetCard(i32 card);
    // Unsigned: the database's -1 reaches the script as 4294967295.
    static u32 GetNextCard();
    static u32 GetPrevCard();
    // "INDEX", "CHAPTER", "SUBCHAPTER" or "CARD" (exactly) to the current
    // interface as views 0 to 3.
    static i32 ShowBaseDoc(const char* view, i32 handle);
    static i32 CloseBaseDoc();

    // Printing.
    // The core's print manager; -1 without one, but for the first two.
    static i32 CreatePrintManager();
    static i32 DestroyPrintManager();
    // Layout 0: chapter, sub-chapter, title and text; 1: legend, copyright
    // and picture; any other: all of them.
    static i32 PrintCard(i32 card, i32 layout);
    static i32 PrintChapter(i32 chapter, i32 flag);
    static i32 PrintDatabase(i32 flag);
    static i32 PrintScreenshot();
    static i32 SetGreyscale(i32 flag);
    static i32 GetGreyscale();
    // Script qualities 0, 1, 2 and any other are the printer's -4 to -1.
    static i32 SetQuality(i32 quality);
    static i32 GetQuality();

    static lua_State* s_State;
};

// The encyclopedia's raw functions: their arguments from the top of the
// stack (lua_tonumber, truncated; 0 when missing), never a Lua error; the
// number -1 alone on failure.
// (chapter position) -> chapter handle, its sub-chapters' link text, the
// current sub-chapter's handle.
int ScriptSetCurChapter(lua_State* L);
// (chapter handle, sub-chapter handle) -> 0, the cards' link text.
int ScriptSetCurSubChapter(lua_State* L);
// (card handle) -> 0, second text, title, plain text, third, fourth text.
int ScriptGetCard(lua_State* L);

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
