// The script API's frame: registration in its fixed order, the close that
// sets every registered name to nil, the raw functions, the shared script
// state, and the C++ accessors of script globals.
#include "script/api/ScriptApi.h"

#include "core/Core.h"
#include "host/Paths.h"
#include "panorama/WarpItem.h"
#include "platform/Trace.h"
#include "script/Lua40.h"
#include "script/api/ScriptBinding.h"

#include <tolua++.h>

#include <cstdio>
#include <cstring>

// Installs the script API in a Lua state, takes it out again, and gives the C++ side access to
// script globals. OpenScriptApi walks one table of registrations in order, and CloseScriptApi
// walks the same table to clear the names. The global accessors and the keep and release pair work
// on the shared s_State, which RegisterRawFunctions fills from the core and UnregisterRawFunctions
// empties. While it is null the accessors answer true and touch nothing in Lua. KeepGlobals stores
// a shallow copy of the globals in the Lua registry, and ReleaseGlobals puts it back or just drops
// it.
lua_State* CScriptFunction::s_State = nullptr;
std::string CScriptFunction::s_SharedText;

using ScriptBinding::Binding;

namespace
{
// Raw accesses: no metamethod of the global table can raise an error here.
void PushGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    // The key is replaced by its value, so one new slot is left on the stack: nil when the global
    // does not exist.
    lua_rawget(L, LUA_GLOBALSINDEX);
}

// The value at the top becomes the global.
void SetGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    // lua_rawset wants the key below the value, so the name is moved under the value that the
    // caller pushed; both are popped.
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

// The overloaded names: a later binding hands a call that fails its own
// check to the one registered before it; only the first raises.
constexpr lua_CFunction kSaveWarpState1 =
    Binding<"SaveWarpState", static_cast<int (*)()>(&CScriptFunction::SaveWarpState)>;
// Takes the seven-argument call. A call without arguments fails here at argument 1 and falls
// through to kSaveWarpState1.
constexpr lua_CFunction kSaveWarpState2 =
    Binding<"SaveWarpState",
            static_cast<int (*)(const char*, const char*, const char*, const char*, const CQuaternion*,
                                const C3DVector*, float)>(&CScriptFunction::SaveWarpState),
            kSaveWarpState1>;
// The same function as kSaveWarpState1, but at the head of the chain. No arguments: it runs at
// once. Seven valid arguments: it refuses the first and kSaveWarpState2 runs. SaveWarpState("a")
// fails in all three, and kSaveWarpState1 raises "argument #1 is 'string'; '[no object]'
// expected".
constexpr lua_CFunction kSaveWarpState3 =
    Binding<"SaveWarpState", static_cast<int (*)()>(&CScriptFunction::SaveWarpState), kSaveWarpState2>;
constexpr lua_CFunction kGotoPosition3D1 =
    Binding<"GotoPosition3D", static_cast<void (*)(const char*, const Vector3D*, const char*, const char*)>(
                                  &CScriptFunction::GotoPosition3D)>;
// The five-argument form with a rotation is tried first. With four arguments it fails, at the
// latest on the missing fifth, and the form without a rotation takes the call. Six arguments fail
// both, and the error names argument 5, the first one too many for the shorter form.
constexpr lua_CFunction kGotoPosition3D2 =
    Binding<"GotoPosition3D",
            static_cast<void (*)(const char*, const Vector3D*, const Quaternion3D*, const char*,
                                 const char*)>(&CScriptFunction::GotoPosition3D),
            kGotoPosition3D1>;

// The binding of a script function to the engine-side function of its name.
#define API(name)                                                                                            \
    {                                                                                                        \
#name, Binding < #name, &CScriptFunction::name>                                                      \
    }

// The same for the functions that answer a nil text with their failure
// value and call nothing (the per-sound functions, SetCameraView): the nil
// reaches them as a null text, never as a name "" that a sound could hold.
#define API_NULL_TEXT(name)                                                                                  \
    {                                                                                                        \
#name, Binding < #name, &CScriptFunction::name, nullptr, ScriptBinding::ENilText::Null >             \
    }

// IsFileExist's text reaches the engine without its length: a name holding
// a NUL byte (which would be read as the text before it) is refused here,
// with the file functions' trace, and answers 0.
int IsFileExistWhole(lua_State* L)
{
    size_t length = 0;
    // A number is left to the binding, since lua_tolstring would turn it into a text in place. A
    // missing argument leaves name null, so the binding raises its usual argument error.
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    // For "a.txt", a NUL byte and "b", strlen gives 5 while Lua's length is 7, so the name is
    // refused.
    if (name && std::strlen(name) != length)
    {
        CHostReach reach;
        Lua40ReachFile(name, length, false, reach);
        lua_pushnumber(L, 0);
        return 1;
    }
    return Binding<"IsFileExist", &CScriptFunction::IsFileExist>(L);
}

// The registrations in their order; a null binding stands for a class.
const ScriptRegistration kRegistrations[] = {
    API(SendCommand),
    API(ExitGame),
    API(SetMousePos),
    API(Log),
    API(SetPosPlayer),
    API(SetSpeed),
    API(SetCurCamera),
    API(Random),
    API(SeedRandom),
    API(LockCamera),
    {"LockWarp", Binding<"LockWarp", &CWarpItem::LockWarp>},
    {"UnlockWarp", Binding<"UnlockWarp", &CWarpItem::UnlockWarp>},
    API_NULL_TEXT(SetCameraView),
    API(CenterCameraOn),
    API(SetCameraScreen),
    API(SetCameraDeadScreen),
    API(GetCurLevelName),
    API(GetLevelName),
    API(GetCurLevelFileName),
    API(GetCurDecorName),
    API(GetCurSceneName),
    API(GetLastDecorName),
    API(GetLastSceneName),
    {"SaveWarpState", kSaveWarpState1},
    {"SaveWarpState", kSaveWarpState2},
    API(RestaureWarpState),
    API(RestaureOrientation),
    API(ShowMessageHBox),
    API(ShowMessageTBox),
    API(CloseMessageBox),
    API(CreateMask),
    API(DestroyMask),
    API(SetStateTransition),
    API(SetTimeSmoothView),
    API(CreateColorFilter),
    API(DestroyColorFilter),
    API(SetSpwFPS),
    API(SetFPS),
    API(StartShake),
    {"StopShake", Binding<"StopShake", &CWarpItem::StopShake>},
    API(StartRool),
    {"StopRool", Binding<"StopRool", &CWarpItem::StopRool>},
    API(StartMouseDelay),
    {"StopMouseDelay", Binding<"StopMouseDelay", &CWarpItem::StopMouseEffect>},
    API(StartMouseEcho),
    {"StopMouseEcho", Binding<"StopMouseEcho", &CWarpItem::StopMouseEffect>},
    API(StartSpaceMovement),
    {"StopSpaceMovement", Binding<"StopSpaceMovement", &CWarpItem::StopSpaceMovement>},
    API(SetMouseVelocity),
    {"GetMouseVelocity", Binding<"GetMouseVelocity", &CWarpItem::GetMouseVelocity>},
    API(SetFocale),
    API(SetSectionMemoVar),
    API(GetSectionMemoVar),
    API(SetMemoVar),
    API(GetMemoVar),
    API(GetTime),
    API(BuildCmnPath),
    API(ReInitGame),
    API_NULL_TEXT(CreateSnd),
    API_NULL_TEXT(CreateStream),
    API_NULL_TEXT(DestroySnd),
    API_NULL_TEXT(PlaySnd),
    API_NULL_TEXT(PlaySnd3dEntity),
    API_NULL_TEXT(StopSnd),
    API_NULL_TEXT(PauseSound),
    API_NULL_TEXT(ResumeSnd),
    API_NULL_TEXT(FadeInSnd),
    API_NULL_TEXT(FadeOutSnd),
    API_NULL_TEXT(SetVolumeSnd),
    API_NULL_TEXT(SetFrequencySnd),
    API_NULL_TEXT(SetPanSnd),
    API(SetVolumeSfx3d),
    API(SetVolumeSfx),
    API(SetVolumeVoice),
    API(SetVolumeAmbient),
    API(GetVolumeSfx),
    API(GetVolumeSfx3d),
    API(GetVolumeVoice),
    API(GetVolumeAmbient),
    API_NULL_TEXT(GetVolumeSnd),
    API_NULL_TEXT(GetPanSnd),
    API(SetCursor),
    API(ReleaseCursor),
    API(ChangeCursor),
    API(ShowCursor),
    API(CenterMouse),
    API(CenterView),
    API(LoadLevel),
    API(SetStateLevel),
    API(DestroyLevel),
    API(DestroyAllLevel),
    API(DestroyAllLevelIm),
    API(StartVideo),
    API(PlayAnimSprite),
    {"PlayAnimSpriteNoTimeReset",
     Binding<"PlayAnimSpriteNoTimeReset", &CScriptFunction::PlayAnimSpriteNoTimeReset>},
    API(StopAnimSprite),
    API(PauseAnimSprite),
    API(AnimSprite),
    API(AnimPos),
    API(GetAnimNbFrames),
    API(GetEntityCurrentAnim),
    {"GetEntityCurrentAnimFrame",
     Binding<"GetEntityCurrentAnimFrame", &CScriptFunction::GetEntityCurrentAnimFrame>},
    API(GetMenuPtr),
    API(GetCurScript),
    API(GetPuzzle),
    API(DisplayMenu),
    API(ActivatePage),
    API(SetTxtTxtItem),
    API(SetLinkTextLevel),
    API(GetSliderLevel),
    API(SetSliderLevel),
    API(EnableItemMenu),
    API(ShowItemMenu),
    API(ShowItemGame),
    API(SetLinkTxtItem),
    API(ChangeScriptPage),
    API(GetScriptPage),
    API(ChangeImageItem),
    API(PauseSoundMenu),
    API(ResumeSoundMenu),
    API(AddItemMenu),
    API(DestroyItem),
    API(DestroyItemByName),
    API(CreateLstBoxItem),
    API(ClearLstLines),
    API(GetLstPos),
    API(AddLstLine),
    API(SetLstPos),
    API(CreateButtonItem),
    API(CreateTextItem),
    {"CreateVerticalSliderItem",
     Binding<"CreateVerticalSliderItem", &CScriptFunction::CreateVerticalSliderItem>},
    API(CreateSaveItem),
    API(CreateLinkTextItem),
    API(CreateJpegItem),
    API(CreateTgaItem),
    API(CreateSprItem),
    API(SetColorTxtButtonItem),
    API(SetScriptItem),
    API(SetNotifyItem),
    API(SetNotifyZone),
    API(PlayAnimStart),
    API(PlayAnimLoop),
    API(PlayAnimEnd),
    API(SetColorLinkTextItem),
    API(SetVisibleItem),
    API(SetVisibleItemCond),
    API(IsVisibleItem),
    API(EnableItem),
    {"SetMemoSelectionLinkTextItem",
     Binding<"SetMemoSelectionLinkTextItem", &CScriptFunction::SetMemoSelectionLinkTextItem>},
    API(SetItemLocDescr),
    API(SetItemLocDescr2),
    API(GetItemLocDescr),
    API(CreatePageMenu),
    API(RefreshPage),
    API(GetItemName),
    API(StartPuzzle),
    API(StopPuzzle),
    API(StopPuzzleIm),
    API(PausePuzzle),
    API(ResumePuzzle),
    API(CreateDatabase),
    API(DestroyDatabase),
    API(AddChapter),
    API(AddSubChapter),
    API(AddCard),
    API(SetCard),
    API(GetNextCard),
    API(GetPrevCard),
    API(ShowBaseDoc),
    API(CloseBaseDoc),
    API(GetString),
    API(PlayDialog),
    {"PlayMultipleChoiceDialog",
     Binding<"PlayMultipleChoiceDialog", &CScriptFunction::PlayMultipleChoiceDialog>},
    API(StopDialog),
    API(AddInventoryItem),
    API(SupInventoryItem),
    API(IsItemInInventory),
    API(SetDraggedItem),
    API(RemDraggedItem),
    API(IsDraggedItem),
    API(HasDraggedItem),
    API(GetDraggedItemName),
    API(UndoDrag),
    API(GetWidgetItem),
    API(SetNotifyWidget),
    {"IsFileExist", IsFileExistWhole},
    API(SaveGameSav),
    API(SaveGameSavUserdata),
    API(RestaureGameSav),
    {"RestaureGameSavUserdata",
     Binding<"RestaureGameSavUserdata", &CScriptFunction::RestaureGameSavUserdata>},
    API(SelectGameSav),
    API(GetTextSav),
    API(GetUserdataSav),
    API(GetSaveTime),
    API(UpdateGameSav),
    API(AddVariableSav),
    API(UpdateTextSav),
    API(QuickLoadSav),
    API(QuickSaveSav),
    {"SaveWarpState", kSaveWarpState3},
    API(IsEmptySav),
    API(tonumber),
    API(tostring),
    API(PrintScreenshot),
    API(PrintDatabase),
    API(PrintChapter),
    API(PrintCard),
    API(CreatePrintManager),
    API(DestroyPrintManager),
    API(SetGreyscale),
    API(GetGreyscale),
    API(SetQuality),
    API(GetQuality),
    API(SendCommandInterface),
    API(ClearInputEvent),
    API(GfxEngineUpdate),
    API(ExecuteScript),
    API(SetNoBehaviour),
    API(SetExaminable),
    API(SetActionable),
    API(TalkableBehaviour),
    API(TakableBehaviour),
    API(ExaminableBehaviour),
    API(ActionableBehaviour),
    API(SubTitleBaseTime),
    {"EnableAmbianceDuringVideo",
     Binding<"EnableAmbianceDuringVideo", &CScriptFunction::EnableAmbianceDuringVideo>},
    {"DisableAmbianceDuringVideo",
     Binding<"DisableAmbianceDuringVideo", &CScriptFunction::DisableAmbianceDuringVideo>},
    API(IsVideoPlaying),
    API(IsTransitionRunning),
    API(IsRenderHardware),
    API(GetAnimPos),
    API(IsSmoothChangingView),
    API(PlaySequence),
    API(IsSequenceRunning),
    API(SetGameVersion),
    API(GetGameVersion),
    API(IsMouseCollision),
    API(StartTransition),
    API(SkipFlips),
    API(IsDevMode),
    API(IsDemoMode),
    API(ResetIgnoredItemsList),
    API(AddIgnoredItem),
    API(RemoveIgnoredItem),
    API(IsIgnoredItem),
    API(ResetFocus),
    {"ReadType", tolua_ReadType},
    {"ReadNumber", tolua_ReadNumber},
    {"WriteNumber", tolua_WriteNumber},
    {"ReadString", tolua_ReadString},
    {"WriteString", tolua_WriteString},
    {"WriteTableHeader", tolua_WriteTableHeader},
    API(And),
    API(Or),
    API(IsSpwInScene),
    API(MoveCharacter),
    {"Vector3D", nullptr},
    {"Quaternion3D", nullptr},
    API(Distance),
    API(GetClic3D),
    API(GetPosition3D),
    API(GetRotation3D),
    API(GetAngle3D),
    API(SetPosition3D),
    API(SetRotation3D),
    {"GotoPosition3D", kGotoPosition3D1},
    {"GotoPosition3D", kGotoPosition3D2},
    API(PlayAnim3D),
    API(StopAnim3D),
    API(SetAnimSpeed3D),
    API(GetAnimSpeed3D),
    API(PauseAnim3D),
    API(SetAnimEvent3D),
    API(SetAnimBehavior3D),
    API(GetAnim3D),
    API(ClearPath3D),
    {"ComputePathNextPosition3D",
     Binding<"ComputePathNextPosition3D", &CScriptFunction::ComputePathNextPosition3D>},
    API(GetPathNextPosition3D),
    API(GetPathEndPosition3D),
    API(SteerTowardsPosition3D),
    {"FinalizeInterpolation3D",
     Binding<"FinalizeInterpolation3D", &CScriptFunction::FinalizeInterpolation3D>},
    API(TriggerSwitchView),
};
#undef API
#undef API_NULL_TEXT
// Overloads and the two classes count as entries of their own. Adding or removing a registration
// stops the build until this number, and the one quoted in the header, are brought into line.
static_assert(sizeof kRegistrations / sizeof kRegistrations[0] == 282);

// The same eight names as kTypeNames in ScriptBinding.cpp. A type added here alone would get its
// metatables, but the bindings would not recognise its boxes as a registered usertype.
const char* const kUserTypes[] = {"CScript",      "CPage", "CItem",    "C3DVector",
                                  "Quaternion3D", "CMenu", "Vector3D", "CQuaternion"};

// A function that reads the Lua stack itself, without the argument checks of Binding.
struct RawFunction
{
    const char* name;
    lua_CFunction function;
};
// These names are not in kRegistrations, so CloseScriptApi leaves them alone;
// UnregisterRawFunctions clears them.
const RawFunction kRawFunctions[] = {
    {"SetCurChapter", ScriptSetCurChapter},
    {"SetCurSubChapter", ScriptSetCurSubChapter},
    {"GetCard", ScriptGetCard},
};

lua_State* CoreScriptState()
{
    // Peeking does not oblige the core to exist: without one the answer is null, which both
    // callers handle.
    CCore* core = CCore::PeekInstance();
    return core ? core->m_ScriptManager.m_LuaState : nullptr;
}
} // namespace

const ScriptRegistration* GetScriptRegistrations(std::size_t* count)
{
    *count = sizeof kRegistrations / sizeof kRegistrations[0];
    // The array is static, so the pointer stays good for the whole run. The count is written
    // without a test, so the caller has to pass a real address.
    return kRegistrations;
}

void RegisterScriptTypes(lua_State* L)
{
    // tolua_usertype makes two metatables per name, the plain one and the "const " one; the lock
    // loop in OpenScriptApi relies on both.
    for (const char* type : kUserTypes)
        tolua_usertype(L, type);
}

int OpenScriptApi(lua_State* L)
{
    // Has to come first: it sets up the registry tables that the tolua calls below work with.
    tolua_open(L);
    // tolua's own table would let a script retype any object (its cast).
    lua_pushnil(L);
    // Done after tolua_open, which creates this table; earlier, the nil would be overwritten.
    lua_setglobal(L, "tolua");
    // A null name stands for the global table itself, so the functions registered below become
    // plain globals.
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    // The metatables have to exist before the classes are registered and before a binding pushes
    // or checks an object.
    RegisterScriptTypes(L);
    // Order matters for repeated names, because a later entry replaces the earlier global.
    // SaveWarpState ends as kSaveWarpState3 and GotoPosition3D as kGotoPosition3D2, the heads of
    // their chains; swapping entries would cut off overloads.
    for (const ScriptRegistration& entry : kRegistrations)
    {
        if (entry.binding)
            tolua_function(L, entry.name, entry.binding);
        else
            RegisterScriptClass(L, entry.name);
    }
    // Pops the global table that tolua_beginmodule left on the stack.
    tolua_endmodule(L);
    // An object's metatable would take a finalizer from a script through
    // getmetatable, which then runs with the hooks off: it answers the
    // type's name instead.
    for (const char* type : kUserTypes)
        for (const std::string& name : {std::string(type), std::string("const ") + type})
        {
            // The const variant has a metatable of its own, so locking the plain one would not
            // cover it.
            luaL_getmetatable(L, name.c_str());
            if (lua_istable(L, -1))
                Lua40LockMetatable(L, -1, name.c_str());
            // luaL_getmetatable pushes a nil when there is no such metatable, so one slot is
            // popped in either case.
            lua_pop(L, 1);
        }
    return 1;
}

void CloseScriptApi(lua_State* L)
{
    // A repeated name is simply cleared again. tonumber and tostring are in the list too, so they
    // end as nil and not as some earlier function of that name.
    for (const ScriptRegistration& entry : kRegistrations)
    {
        lua_pushnil(L);
        lua_setglobal(L, entry.name);
    }
}

void RegisterRawFunctions()
{
    lua_State* L = CoreScriptState();
    // Stored even when null. From here on the global accessors reach Lua, so this has to run after
    // the core has its state.
    CScriptFunction::s_State = L;
    if (!L)
        return;
    for (const RawFunction& raw : kRawFunctions)
    {
        lua_pushcclosure(L, raw.function, 0);
        lua_setglobal(L, raw.name);
    }
}

void UnregisterRawFunctions()
{
    // The state is asked of the core again, so the names are cleared even if s_State was not set.
    lua_State* L = CoreScriptState();
    if (L)
        for (const RawFunction& raw : kRawFunctions)
        {
            lua_pushnil(L);
            lua_setglobal(L, raw.name);
        }
    // The state closes next: nothing may reach it through the shared pointer.
    CScriptFunction::s_State = nullptr;
}

// A Lua boolean (which 4.0 scripts cannot make) counts as 1 or 0.
bool CScriptFunction::GetGlobalBool(const char* name, bool* out)
{
    // Goes through the number read, so the text "1" is true as well. Anything but exactly 1 is
    // false: a global holding 2 gives false.
    float value = 0.0f;
    const bool read = GetGlobalNumber(name, &value);
    if (out)
        *out = value == 1.0f;
    // Tells whether the read worked, not what the value was: a missing global gives false in out
    // and true here.
    return read;
}

// The engine's reads and sets of globals run under protection: a name or a
// text that the memory cap refuses makes the access fail (false, traced)
// instead of reaching Lua's panic.
bool CScriptFunction::GetGlobalNumber(const char* name, float* out)
{
    lua_State* L = s_State;
    float value = 0.0f;
    // No state or no name is not a failure: the result is then 0 with a true answer.
    bool read = true;
    if (L && name)
        read = Lua40Protect(L, name,
                            [&](lua_State* S)
                            {
                                PushGlobal(S, name);
                                // Tested apart because lua_isnumber refuses a boolean. A text that
                                // reads as a number passes the second test; nil, tables and other
                                // texts leave the 0. The double is narrowed to float, so 16777217
                                // comes out as 16777216.
                                if (lua_type(S, -1) == LUA_TBOOLEAN)
                                    value = lua_toboolean(S, -1) ? 1.0f : 0.0f;
                                else if (lua_isnumber(S, -1))
                                    value = static_cast<float>(lua_tonumber(S, -1));
                            }) == kLua40Ok;
    // Written after a failed read as well, so the caller gets 0 and not a stale value.
    if (out)
        *out = value;
    return read;
}

// A number is written with 16 digits, as Lua 4.0 converts it.
bool CScriptFunction::GetGlobalString(const char* name, std::string& out)
{
    lua_State* L = s_State;
    // Cleared before anything can fail: a missing global, a failed read or a value that is neither
    // number nor text leaves out empty.
    out.clear();
    if (!L || !name)
        return true;
    return Lua40Protect(L, name,
                        [&](lua_State* S)
                        {
                            PushGlobal(S, name);
                            if (lua_type(S, -1) == LUA_TNUMBER)
                            {
                                // The longest result has a sign, 16 digits, a point and a
                                // five-character exponent such as e+308, 23 characters in all, so
                                // 64 is ample.
                                char text[64];
                                // 3 gives "3", 0.1 gives "0.1" and 1e20 gives "1e+20". Formatting
                                // here also leaves the value on the stack a number, which
                                // lua_tolstring would not.
                                std::snprintf(text, sizeof text, "%.16g", lua_tonumber(S, -1));
                                out = text;
                            }
                            else if (lua_type(S, -1) == LUA_TSTRING)
                            {
                                size_t size = 0;
                                const char* s = lua_tolstring(S, -1, &size);
                                // Copied with its length, so NUL bytes inside the text survive,
                                // and out does not depend on Lua's string staying alive.
                                out.assign(s, size);
                            }
                        }) == kLua40Ok;
}

bool CScriptFunction::SetGlobalBool(const char* name, bool value)
{
    // Stored as a number, the form GetGlobalBool reads back. In Lua 0 counts as true in a
    // condition, so a script has to compare the global with 1.
    return SetGlobalNumber(name, value ? 1.0f : 0.0f);
}

bool CScriptFunction::SetGlobalNumber(const char* name, float value)
{
    lua_State* L = s_State;
    if (!L || !name)
        return true;
    return Lua40Protect(L, name,
                        [&](lua_State* S)
                        {
                            // The float is widened to a double: 0.1f is stored as about
                            // 0.10000000149, which GetGlobalString then returns as
                            // "0.1000000014901161".
                            lua_pushnumber(S, value);
                            SetGlobal(S, name);
                        }) == kLua40Ok;
}

bool CScriptFunction::SetGlobalString(const char* name, const char* value)
{
    lua_State* L = s_State;
    if (!L || !name)
        return true;
    return Lua40Protect(L, name,
                        [&](lua_State* S)
                        {
                            // A null value removes the global, while "" stores an empty text.
                            if (value)
                                lua_pushstring(S, value);
                            else
                                lua_pushnil(S);
                            SetGlobal(S, name);
                        }) == kLua40Ok;
}

namespace
{
// The copy KeepGlobals took: a registry reference in the state it was taken
// in.
lua_State* s_KeptState = nullptr;
// Set and reset together with s_KeptState; LUA_NOREF means that no copy is held.
int s_KeptGlobals = LUA_NOREF;

// Every entry of the table at `from` into the table at `to`, raw; both
// indices absolute or pseudo-indices.
void CopyEntries(lua_State* L, int from, int to)
{
    // A nil key starts the traversal. The two tables must be different ones, because adding fields
    // to a table while lua_next walks it is not allowed.
    lua_pushnil(L);
    while (lua_next(L, from))
    {
        // lua_next needs its key again for the next round. The stack goes from key, value to key,
        // key, value; lua_rawset takes the upper two and leaves the key.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, to);
    }
}

// Under lua_cpcall, so that a memory error cannot leave the state half
// changed or end the process. The light userdata is where the reference
// goes.
int CopyGlobals(lua_State* L)
{
    int* ref = static_cast<int*>(lua_touserdata(L, 1));
    lua_newtable(L);
    // Values are copied as Lua holds them, so a global table is shared with the copy: changes made
    // inside it later are not undone by a restore.
    CopyEntries(L, LUA_GLOBALSINDEX, lua_gettop(L));
    *ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // The reference is written as the last step, so an error before it leaves the caller's
    // LUA_NOREF in place.
    return 0;
}

int PutGlobalsBack(lua_State* L)
{
    const int ref = *static_cast<int*>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // An absolute index, since the loop below keeps moving the top of the stack.
    const int copy = lua_gettop(L);
    // Globals the copy does not hold are cleared; clearing a field that
    // exists is allowed while the table is traversed.
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX))
    {
        // Drops the value and keeps the key, which is then looked up in the copy.
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_rawget(L, copy);
        const bool kept = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!kept)
        {
            // lua_rawset consumes a key, so a duplicate is used and the original stays for
            // lua_next.
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, LUA_GLOBALSINDEX);
        }
    }
    // A second pass, because writing back may add fields. With a copy of a=1, b=2 and globals a=5,
    // c=3, the loop above clears c, then this sets a to 1 and b to 2.
    CopyEntries(L, copy, LUA_GLOBALSINDEX);
    return 0;
}

void ForgetKeptGlobals()
{
    // The reference is released only in the state it belongs to, and only while that is still the
    // shared one; a pointer to a closed state is compared but not used.
    if (s_KeptState && s_KeptState == CScriptFunction::GetState() && s_KeptGlobals != LUA_NOREF)
        luaL_unref(s_KeptState, LUA_REGISTRYINDEX, s_KeptGlobals);
    // A state closed since the copy was taken took its reference with it.
    s_KeptState = nullptr;
    s_KeptGlobals = LUA_NOREF;
}
} // namespace

bool CScriptFunction::KeepGlobals()
{
    // One copy is held at a time. The old one goes first, so a failed copy below leaves none to
    // restore.
    ForgetKeptGlobals();
    lua_State* L = s_State;
    if (!L)
        return true;
    int ref = LUA_NOREF;
    // lua_cpcall hands &ref to CopyGlobals as a light userdata at index 1; on an error it leaves
    // the message on the stack, popped below.
    if (lua_cpcall(L, CopyGlobals, &ref) != 0)
    {
        DebugTrace("Erreur ( CScriptFunction \\ KeepGlobals ) : copie des globales impossible !\n");
        lua_pop(L, 1);
        return false;
    }
    s_KeptState = L;
    s_KeptGlobals = ref;
    return true;
}

void CScriptFunction::ReleaseGlobals(bool restore)
{
    lua_State* L = s_State;
    // A copy taken in another state is not restored: its reference number would mean something
    // else in this registry.
    if (restore && L && L == s_KeptState && s_KeptGlobals != LUA_NOREF)
    {
        int ref = s_KeptGlobals;
        if (lua_cpcall(L, PutGlobalsBack, &ref) != 0)
        {
            DebugTrace("Erreur ( CScriptFunction \\ ReleaseGlobals ) : globales non rétablies !\n");
            lua_pop(L, 1);
        }
    }
    // The copy is dropped whether or not it was restored, so a second release does nothing until
    // KeepGlobals runs again.
    ForgetKeptGlobals();
}
