#pragma once
// The engine side of the script API: one static function per script function
// (CScriptFunction::LoadLevel behind LoadLevel), each reporting a failure by
// its result (as a rule -1, -1.0, nil or an empty text), never by a Lua
// error. Texts arrive never null from the bindings (nil reads as an empty
// text); objects arrive null when the script gave nil or an object the
// engine no longer holds. The frame opens and closes the API on the script
// manager's state, registers the raw functions, and keeps the shared script
// state through which the warp state and the C++ accessors of script
// globals reach Lua.
#include "host/Types.h"
#include "script/api/Script3D.h"

#include <cstdio>
#include <string>

struct lua_State;
class C3DVector;
class CItem;
class CMenu;
class CPage;
class CQuaternion;
class CScript;

// tolua opened in the state, the eight usertypes, the 282 registrations
// (the functions, the two classes) in their order. 1.
int OpenScriptApi(lua_State* L);
// Every registered name, in registration order, set to nil.
void CloseScriptApi(lua_State* L);
// The usertypes "CScript", "CPage", "CItem", "C3DVector", "Quaternion3D",
// "CMenu", "Vector3D", "CQuaternion" (each with its const variant).
void RegisterScriptTypes(lua_State* L);
// The raw functions SetCurChapter, SetCurSubChapter, GetCard on the state
// of the core's script manager, which becomes the shared script state; the
// Unregister form sets the three names to nil.
void RegisterRawFunctions();
void UnregisterRawFunctions();

class CScriptFunction
{
public:
    // The shared script state (null before the script manager is created).
    static lua_State* GetState() { return s_State; }

    // ---- levels and scenes: requests to the core and the names it keeps
    static const char* GetCurLevelName();
    static const char* GetLevelName();
    static const char* GetCurLevelFileName();
    static const char* GetCurDecorName();
    static const char* GetCurSceneName();
    static const char* GetLastDecorName();
    static const char* GetLastSceneName();
    static int LoadLevel(const char* file);
    static int SetStateLevel(const char* level, const char* decor, const char* scene, const char* view);
    static int DestroyLevel(const char* name);
    static int DestroyAllLevel();
    static int DestroyAllLevelIm();
    static int StartVideo(const char* file, const char* subtitles);

    // ---- globals and warp state
    static int SaveWarpState();
    // The thirteen globals from the arguments; -1 for a null rotation or
    // position.
    static int SaveWarpState(const char* levelFile, const char* level, const char* decor, const char* scene,
                             const CQuaternion* rotation, const C3DVector* position, float fieldOfView);
    static int RestaureWarpState();
    static int RestaureOrientation();
    static int IsFileExist(const char* name);

    // Script globals seen from C++. A global that does not exist reads as
    // false, 0 or an empty text; all of them answer true, but for an access
    // that the memory cap refuses (false, traced, nothing set).
    // True only for a global that reads as the number 1 exactly (1, "1").
    static bool GetGlobalBool(const char* name, bool* out);
    // The global as a number (0 when it is not one), as a float.
    static bool GetGlobalNumber(const char* name, float* out);
    // The global as a text (a number converted); empty for anything else.
    static bool GetGlobalString(const char* name, std::string& out);
    static bool SetGlobalBool(const char* name, bool value);
    static bool SetGlobalNumber(const char* name, float value);
    // A null text sets nil.
    static bool SetGlobalString(const char* name, const char* value);
    // A copy of the global table's entries (a failed load puts the globals
    // back with it): ReleaseGlobals with `restore` makes every global what
    // it was at KeepGlobals (a global set since then is removed) and lets
    // the copy go. The copy is of the entries: a table that stayed the value
    // of its global but was changed in place stays changed. A second
    // KeepGlobals replaces the first copy; without a state, nothing. False,
    // traced, when the copy cannot be made (the state at its memory cap):
    // nothing is kept.
    static bool KeepGlobals();
    static void ReleaseGlobals(bool restore);

    // ---- dialogue and utilities
    // 0xFF000000 with the low 8 bits of red, green and blue (300 gives 44).
    static u32 PackColour(int red, int green, int blue);
    static void ExitGame();
    static void Log(const char* text);
    static u32 Random(int n);
    static u32 SeedRandom(int seed);
    static const char* GetString(int id);
    static int PlayDialog(const char* name, int second, int retort, int red, int green, int blue);
    static int PlayMultipleChoiceDialog(const char* name, int a, int b, int c, int d, int e, int red1,
                                        int green1, int blue1, int red2, int green2, int blue2);
    static int StopDialog();

    // ---- message boxes, masks, transitions, sequences and video
    static int ShowMessageHBox(int id, const char* text, int value, int flag1, int flag2);
    static int ShowMessageTBox(int id, const char* text1, const char* text2, int flag1, int flag2);
    static int CloseMessageBox();
    static void CreateMask(const char* file);
    static void DestroyMask();
    static int SetStateTransition(int state);
    static void SubTitleBaseTime(float time);
    static void EnableAmbianceDuringVideo();
    static void DisableAmbianceDuringVideo();
    static int IsVideoPlaying();
    static int IsTransitionRunning();
    static void PlaySequence(const char* file);
    static int IsSequenceRunning();
    static void StartTransition(int number);
    // The unbound twin of ShowMessageHBox.
    static int ShowMessageHBox2(int, const char*, int, int, int);

    // ---- view effects and engine settings (the bindings of LockWarp,
    // UnlockWarp, StopShake, StopRool, StopMouseDelay, StopMouseEcho,
    // StopSpaceMovement and GetMouseVelocity call the panorama item
    // directly; these forward to the same operations)
    static void LockWarp();
    static void UnlockWarp();
    static int SetTimeSmoothView(int ms);
    static void CreateColorFilter(int red, int green, int blue);
    static void DestroyColorFilter();
    static void SetSpwFPS(int fps);
    static int SetFPS(CScript* script, const char* name, int fps);
    static void StartShake(float amplitude, float period);
    static void StopShake();
    static void StartRool(float maximumAngle, float period);
    static void StopRool();
    static void StartMouseDelay(int ms);
    static void StopMouseDelay();
    static void StartMouseEcho(int ms);
    static void StopMouseEcho();
    static void StartSpaceMovement(int divisor);
    static void StopSpaceMovement();
    static void SetMouseVelocity(float velocity);
    static float GetMouseVelocity();
    static void SetFocale(float degrees);
    static u32 GetTime();
    static void ClearInputEvent();
    static int GfxEngineUpdate(int hardware, int sprites32, int screen32, int resolution, int unused);
    static int IsRenderHardware();
    static int IsSmoothChangingView();
    static void SetGameVersion(int a, int b, int c);
    static const char* GetGameVersion();
    static void SkipFlips(int count);
    static int IsDevMode();
    static int IsDemoMode();
    static void ResetFocus();

    // ---- 3D characters: the arguments are checked in full, the engine side
    // is empty and answers a constant
    static void MoveCharacter(const char* name, const char* target);
    static float Distance(const Vector3D* a, const Vector3D* b);
    static Vector3D GetClic3D();
    static Vector3D GetPosition3D(const char* name);
    static Quaternion3D GetRotation3D(const char* name);
    static float GetAngle3D(const char* name, const Vector3D* direction);
    static void SetPosition3D(const char* name, const Vector3D* position);
    static void SetRotation3D(const char* name, const Quaternion3D* rotation);
    static void GotoPosition3D(const char* name, const Vector3D* position, const char* anim,
                               const char* event);
    static void GotoPosition3D(const char* name, const Vector3D* position, const Quaternion3D* rotation,
                               const char* anim, const char* event);
    static void PlayAnim3D(const char* name, const char* anim, int mode);
    static void StopAnim3D(const char* name);
    static void SetAnimSpeed3D(const char* name, float speed);
    static float GetAnimSpeed3D(const char* name);
    static void PauseAnim3D(const char* name, bool pause);
    static void SetAnimEvent3D(const char* name, const char* event);
    static void SetAnimBehavior3D(const char* name, const char* behavior);
    static const char* GetAnim3D(const char* name);
    static void ClearPath3D(const char* name);
    static bool ComputePathNextPosition3D(const char* name, float step);
    static Vector3D GetPathNextPosition3D(const char* name);
    static Vector3D GetPathEndPosition3D(const char* name);
    static void SteerTowardsPosition3D(const char* name, const Vector3D* target, float speed);
    static bool FinalizeInterpolation3D(const char* name, float time, float weight);
    static void TriggerSwitchView(const char* name);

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

    // ---- cursor, mouse and camera
    static int SetMousePos(int, int);
    static void SetPosPlayer(float, float);
    static void SetSpeed(float);
    static int SetCurCamera(CScript*, float, float, float, float, float, float, float, float);
    static void LockCamera(int);
    static int SetCameraView(const char*, int);
    static int CenterCameraOn(const char*);
    static void SetCameraScreen(float, float, float, float);
    static void SetCameraDeadScreen(float, float, float, float);
    static int SetCursor(int, const char*);
    static void ReleaseCursor();
    static int ChangeCursor(int);
    static int ShowCursor(int);
    static int CenterMouse();
    static void CenterView(int);

    // ---- sprite animations
    static int PlayAnimSprite(CScript*, const char*, const char*, int);
    static int PlayAnimSpriteNoTimeReset(CScript*, const char*, const char*, int);
    static int StopAnimSprite(CScript*, const char*);
    static int PauseAnimSprite(CScript*, const char*, int);
    static int AnimSprite(const char*, int);
    static int AnimPos(const char*, int);
    static int GetAnimNbFrames(const char*);
    static const char* GetEntityCurrentAnim(const char*);
    static int GetEntityCurrentAnimFrame(const char*);
    static int PlayAnimStart(CScript*, const char*, const char*);
    static int PlayAnimLoop(CScript*, const char*, const char*);
    static int PlayAnimEnd(CScript*, const char*, const char*);
    static int GetAnimPos(const char*);
    static int IsMouseCollision(const char*);

    // ---- menus, pages and modules
    static CMenu* GetMenuPtr();
    static int GetCurScript();
    static const char* GetPuzzle();
    static int DisplayMenu(int);
    static int ActivatePage(void*, const char*);
    static int SetTxtTxtItem(const char*, const char*, const char*, const char*);
    static int SetLinkTextLevel(void*, const char*, const char*, int);
    static float GetSliderLevel(void*, const char*, const char*);
    static int SetSliderLevel(void*, const char*, const char*, float);
    static int EnableItemMenu(const char*, const char*, const char*, int);
    static int ShowItemMenu(const char*, const char*, const char*, int);
    static void ShowItemGame();
    static int SetLinkTxtItem(const char*, const char*, const char*, const char*);
    static int ChangeScriptPage(void*, const char*, const char*);
    static int EnableItem(const char*, int);
    static int StartPuzzle(const char*);
    static int StopPuzzle();
    static int StopPuzzleIm();
    static void PausePuzzle();
    static void ResumePuzzle();

    // ---- creating and destroying items
    static int ChangeImageItem(const char*, const char*, const char*, const char*, int);
    static int AddItemMenu(CMenu*, const char*, const char*);
    static int DestroyItem(CItem*);
    static int DestroyItemByName(const char*);
    static CItem* CreateLstBoxItem(const char*, const char*, int, float, float, float, float);
    static CItem* CreateButtonItem(const char*, const char*, int, int, float, float, float, float, int, int);
    static CItem* CreateTextItem(const char*, int, int, float, float, float, float, int, int, int,
                                 const char*, const char*);
    static CItem* CreateVerticalSliderItem(const char*, const char*, float, float, float, float);
    static CItem* CreateSaveItem(const char*, float, float);
    static CItem* CreateLinkTextItem(const char*, const char*, int, float, float, float, float);
    static CItem* CreateJpegItem(const char*, const char*, float, float, float, float);
    static CItem* CreateTgaItem(const char*, const char*, float, float, int, int, int);
    static CItem* CreateSprItem(const char*, const char*, int, float, float, int);

    // ---- item properties, list boxes and menu pages
    static int GetScriptPage(void*, const char*);
    static int PauseSoundMenu(const char*);
    static int ResumeSoundMenu(const char*);
    static int ClearLstLines(const char*);
    static int GetLstPos(const char*);
    static int AddLstLine(const char*, const char*);
    static int SetLstPos(const char*, int);
    static int SetColorTxtButtonItem(const char*, int, int, int, int, int, int, int, int, int);
    static int SetScriptItem(const char*, int);
    static int SetNotifyItem(const char*, CMenu*, int);
    static int SetNotifyZone(const char*, int);
    static int SetColorLinkTextItem(const char*, int, int, int, int, int, int, int, int, int);
    static int SetVisibleItem(const char*, int);
    static int SetVisibleItemCond(const char*, int);
    static int IsVisibleItem(const char*);
    static int SetMemoSelectionLinkTextItem(const char*, int);
    static int SetItemLocDescr(const char*, int, int);
    static int SetItemLocDescr2(const char*, int, int, int);
    static int GetItemLocDescr(const char*);
    static CPage* CreatePageMenu(void*, const char*, const char*, const char*, const char*);
    static int RefreshPage(void*, const char*);
    static const char* GetItemName(CItem*);
    static int ExecuteScript(const char*);

    // ---- save games and memo variables
    static int SetSectionMemoVar(const char*, const char*, const char*);
    static const char* GetSectionMemoVar(const char*, const char*);
    static int SetMemoVar(const char*, const char*);
    static const char* GetMemoVar(const char*);
    static int SaveGameSav(int, const char*);
    static int SaveGameSavUserdata(int, const char*, int);
    static int RestaureGameSav(int);
    static int RestaureGameSavUserdata(int, int);
    static int SelectGameSav(int);
    static const char* GetTextSav(int);
    static int GetUserdataSav(int);
    static const char* GetSaveTime();
    static int UpdateGameSav();
    static int AddVariableSav(const char*);
    static int UpdateTextSav(const char*);
    static int QuickLoadSav();
    static int QuickSaveSav();
    static int IsEmptySav(int);

    // ---- game commands, inventory, dragging, behaviours and utilities
    static const char* SendCommand(const char*, const char*);
    static const char* BuildCmnPath(const char*);
    // The restart: the game's state at once (RestartGameState), so that
    // what the script asks for next (a new game, a load) builds on the new
    // game; the engine's objects at the start of the next frame, before the
    // requests queued until then (RestartGameObjects). Asked for while a
    // restart, a save or a load runs, it waits whole for the next frame. 0;
    // -1, traced, without an in-game interface or when the start script
    // fails.
    static int ReInitGame();
    // The saved variables cleared, the start script run again, the shared
    // transitions emptied, the application's reset (the journal, the
    // subjects told, the inventory, the scene change asked for). The half
    // that must follow: CCore::kReInitObjects, or kReInitReload (the
    // interface's reload alone) when the start script fails, traced.
    static u8 RestartGameState();
    // The in-game interface reloaded from its script (the inventory given
    // to it since the first half is kept: it is the new game's) and, with
    // `leaveDecor`, the current decor left. Traced when the interface does
    // not reload.
    static void RestartGameObjects(bool leaveDecor);
    static int AddInventoryItem(const char*);
    static int SupInventoryItem(const char*);
    static int IsItemInInventory(const char*);
    static int SetDraggedItem(const char*);
    static int RemDraggedItem(const char*);
    static int IsDraggedItem(const char*);
    static int HasDraggedItem();
    static const char* GetDraggedItemName();
    static void UndoDrag();
    static const char* GetWidgetItem(const char*);
    static int SetNotifyWidget(const char*, int);
    static double tonumber(const char*);
    static const char* tostring(double);
    static const char* SendCommandInterface(const char*, const char*);
    static int SetNoBehaviour(const char*);
    static int SetExaminable(const char*);
    static int SetActionable(const char*);
    static int TalkableBehaviour(const char*, int);
    static int TakableBehaviour(const char*, int);
    static int ExaminableBehaviour(const char*, int);
    static int ActionableBehaviour(const char*, int);
    static void ResetIgnoredItemsList();
    static void AddIgnoredItem(const char*);
    static void RemoveIgnoredItem(const char*);
    static int IsIgnoredItem(const char*);
    static int And(int, int);
    static int Or(int, int);
    static int IsSpwInScene(const char*);

    // ---- saved script arrays (the save hooks' file, see CSavedArrayStream)
    // The records (kind byte, then little-endian fields): "n" + f32, "s" +
    // u32 length + bytes, "t". The file is the running save hook's; any other
    // is refused (false, or null).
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
    // The text that tostring, BuildCmnPath and GetGameVersion hand back,
    // valid until the next call of one of them (a whole string).
    static std::string s_SharedText;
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

// The bindings of the array functions.
int tolua_ReadType(lua_State* L);
int tolua_ReadNumber(lua_State* L);
int tolua_ReadString(lua_State* L);
int tolua_WriteNumber(lua_State* L);
int tolua_WriteString(lua_State* L);
int tolua_WriteTableHeader(lua_State* L);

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
