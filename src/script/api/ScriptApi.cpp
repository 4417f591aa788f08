// The script API's frame: registration in its fixed order, the close that
// sets every registered name to nil, the raw functions, the shared script
// state, and the C++ accessors of script globals.
#include "script/api/ScriptApi.h"

#include "core/Core.h"
#include "panorama/WarpItem.h"
#include "script/Lua40.h"
#include "script/api/ScriptBinding.h"

#include <tolua++.h>

#include <cstdio>

lua_State* CScriptFunction::s_State = nullptr;
std::string CScriptFunction::s_SharedText;

using ScriptBinding::Binding;

namespace
{
// Raw accesses: no metamethod of the global table can raise an error here.
void PushGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

// The value at the top becomes the global.
void SetGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

// The registrations in their order; a null binding stands for a class.
const ScriptRegistration kRegistrations[] = {
    {"SendCommand", Binding<"SendCommand", &CScriptFunction::SendCommand>},
    {"ExitGame", Binding<"ExitGame", &CScriptFunction::ExitGame>},
    {"SetMousePos", Binding<"SetMousePos", &CScriptFunction::SetMousePos>},
    {"Log", Binding<"Log", &CScriptFunction::Log>},
    {"SetPosPlayer", Binding<"SetPosPlayer", &CScriptFunction::SetPosPlayer>},
    {"SetSpeed", Binding<"SetSpeed", &CScriptFunction::SetSpeed>},
    {"SetCurCamera", Binding<"SetCurCamera", &CScriptFunction::SetCurCamera>},
    {"Random", Binding<"Random", &CScriptFunction::Random>},
    {"SeedRandom", Binding<"SeedRandom", &CScriptFunction::SeedRandom>},
    {"LockCamera", Binding<"LockCamera", &CScriptFunction::LockCamera>},
    {"LockWarp", Binding<"LockWarp", &CWarpItem::LockWarp>},
    {"UnlockWarp", Binding<"UnlockWarp", &CWarpItem::UnlockWarp>},
    {"SetCameraView", Binding<"SetCameraView", &CScriptFunction::SetCameraView>},
    {"CenterCameraOn", Binding<"CenterCameraOn", &CScriptFunction::CenterCameraOn>},
    {"SetCameraScreen", Binding<"SetCameraScreen", &CScriptFunction::SetCameraScreen>},
    {"SetCameraDeadScreen", Binding<"SetCameraDeadScreen", &CScriptFunction::SetCameraDeadScreen>},
    {"GetCurLevelName", Binding<"GetCurLevelName", &CScriptFunction::GetCurLevelName>},
    {"GetLevelName", Binding<"GetLevelName", &CScriptFunction::GetLevelName>},
    {"GetCurLevelFileName", Binding<"GetCurLevelFileName", &CScriptFunction::GetCurLevelFileName>},
    {"GetCurDecorName", Binding<"GetCurDecorName", &CScriptFunction::GetCurDecorName>},
    {"GetCurSceneName", Binding<"GetCurSceneName", &CScriptFunction::GetCurSceneName>},
    {"GetLastDecorName", Binding<"GetLastDecorName", &CScriptFunction::GetLastDecorName>},
    {"GetLastSceneName", Binding<"GetLastSceneName", &CScriptFunction::GetLastSceneName>},
    {"SaveWarpState", Binding<"SaveWarpState", static_cast<int (*)()>(&CScriptFunction::SaveWarpState)>},
    {"SaveWarpState",
     Binding<"SaveWarpState",
             static_cast<int (*)(const char*, const char*, const char*, const char*, const CQuaternion*,
                                 const C3DVector*, float)>(&CScriptFunction::SaveWarpState),
             Binding<"SaveWarpState", static_cast<int (*)()>(&CScriptFunction::SaveWarpState)>>},
    {"RestaureWarpState", Binding<"RestaureWarpState", &CScriptFunction::RestaureWarpState>},
    {"RestaureOrientation", Binding<"RestaureOrientation", &CScriptFunction::RestaureOrientation>},
    {"ShowMessageHBox", Binding<"ShowMessageHBox", &CScriptFunction::ShowMessageHBox>},
    {"ShowMessageTBox", Binding<"ShowMessageTBox", &CScriptFunction::ShowMessageTBox>},
    {"CloseMessageBox", Binding<"CloseMessageBox", &CScriptFunction::CloseMessageBox>},
    {"CreateMask", Binding<"CreateMask", &CScriptFunction::CreateMask>},
    {"DestroyMask", Binding<"DestroyMask", &CScriptFunction::DestroyMask>},
    {"SetStateTransition", Binding<"SetStateTransition", &CScriptFunction::SetStateTransition>},
    {"SetTimeSmoothView", Binding<"SetTimeSmoothView", &CScriptFunction::SetTimeSmoothView>},
    {"CreateColorFilter", Binding<"CreateColorFilter", &CScriptFunction::CreateColorFilter>},
    {"DestroyColorFilter", Binding<"DestroyColorFilter", &CScriptFunction::DestroyColorFilter>},
    {"SetSpwFPS", Binding<"SetSpwFPS", &CScriptFunction::SetSpwFPS>},
    {"SetFPS", Binding<"SetFPS", &CScriptFunction::SetFPS>},
    {"StartShake", Binding<"StartShake", &CScriptFunction::StartShake>},
    {"StopShake", Binding<"StopShake", &CWarpItem::StopShake>},
    {"StartRool", Binding<"StartRool", &CScriptFunction::StartRool>},
    {"StopRool", Binding<"StopRool", &CWarpItem::StopRool>},
    {"StartMouseDelay", Binding<"StartMouseDelay", &CScriptFunction::StartMouseDelay>},
    {"StopMouseDelay", Binding<"StopMouseDelay", &CWarpItem::StopMouseEffect>},
    {"StartMouseEcho", Binding<"StartMouseEcho", &CScriptFunction::StartMouseEcho>},
    {"StopMouseEcho", Binding<"StopMouseEcho", &CWarpItem::StopMouseEffect>},
    {"StartSpaceMovement", Binding<"StartSpaceMovement", &CScriptFunction::StartSpaceMovement>},
    {"StopSpaceMovement", Binding<"StopSpaceMovement", &CWarpItem::StopSpaceMovement>},
    {"SetMouseVelocity", Binding<"SetMouseVelocity", &CScriptFunction::SetMouseVelocity>},
    {"GetMouseVelocity", Binding<"GetMouseVelocity", &CWarpItem::GetMouseVelocity>},
    {"SetFocale", Binding<"SetFocale", &CScriptFunction::SetFocale>},
    {"SetSectionMemoVar", Binding<"SetSectionMemoVar", &CScriptFunction::SetSectionMemoVar>},
    {"GetSectionMemoVar", Binding<"GetSectionMemoVar", &CScriptFunction::GetSectionMemoVar>},
    {"SetMemoVar", Binding<"SetMemoVar", &CScriptFunction::SetMemoVar>},
    {"GetMemoVar", Binding<"GetMemoVar", &CScriptFunction::GetMemoVar>},
    {"GetTime", Binding<"GetTime", &CScriptFunction::GetTime>},
    {"BuildCmnPath", Binding<"BuildCmnPath", &CScriptFunction::BuildCmnPath>},
    {"ReInitGame", Binding<"ReInitGame", &CScriptFunction::ReInitGame>},
    {"CreateSnd", Binding<"CreateSnd", &CScriptFunction::CreateSnd>},
    {"CreateStream", Binding<"CreateStream", &CScriptFunction::CreateStream>},
    {"DestroySnd", Binding<"DestroySnd", &CScriptFunction::DestroySnd>},
    {"PlaySnd", Binding<"PlaySnd", &CScriptFunction::PlaySnd>},
    {"PlaySnd3dEntity", Binding<"PlaySnd3dEntity", &CScriptFunction::PlaySnd3dEntity>},
    {"StopSnd", Binding<"StopSnd", &CScriptFunction::StopSnd>},
    {"PauseSound", Binding<"PauseSound", &CScriptFunction::PauseSound>},
    {"ResumeSnd", Binding<"ResumeSnd", &CScriptFunction::ResumeSnd>},
    {"FadeInSnd", Binding<"FadeInSnd", &CScriptFunction::FadeInSnd>},
    {"FadeOutSnd", Binding<"FadeOutSnd", &CScriptFunction::FadeOutSnd>},
    {"SetVolumeSnd", Binding<"SetVolumeSnd", &CScriptFunction::SetVolumeSnd>},
    {"SetFrequencySnd", Binding<"SetFrequencySnd", &CScriptFunction::SetFrequencySnd>},
    {"SetPanSnd", Binding<"SetPanSnd", &CScriptFunction::SetPanSnd>},
    {"SetVolumeSfx3d", Binding<"SetVolumeSfx3d", &CScriptFunction::SetVolumeSfx3d>},
    {"SetVolumeSfx", Binding<"SetVolumeSfx", &CScriptFunction::SetVolumeSfx>},
    {"SetVolumeVoice", Binding<"SetVolumeVoice", &CScriptFunction::SetVolumeVoice>},
    {"SetVolumeAmbient", Binding<"SetVolumeAmbient", &CScriptFunction::SetVolumeAmbient>},
    {"GetVolumeSfx", Binding<"GetVolumeSfx", &CScriptFunction::GetVolumeSfx>},
    {"GetVolumeSfx3d", Binding<"GetVolumeSfx3d", &CScriptFunction::GetVolumeSfx3d>},
    {"GetVolumeVoice", Binding<"GetVolumeVoice", &CScriptFunction::GetVolumeVoice>},
    {"GetVolumeAmbient", Binding<"GetVolumeAmbient", &CScriptFunction::GetVolumeAmbient>},
    {"GetVolumeSnd", Binding<"GetVolumeSnd", &CScriptFunction::GetVolumeSnd>},
    {"GetPanSnd", Binding<"GetPanSnd", &CScriptFunction::GetPanSnd>},
    {"SetCursor", Binding<"SetCursor", &CScriptFunction::SetCursor>},
    {"ReleaseCursor", Binding<"ReleaseCursor", &CScriptFunction::ReleaseCursor>},
    {"ChangeCursor", Binding<"ChangeCursor", &CScriptFunction::ChangeCursor>},
    {"ShowCursor", Binding<"ShowCursor", &CScriptFunction::ShowCursor>},
    {"CenterMouse", Binding<"CenterMouse", &CScriptFunction::CenterMouse>},
    {"CenterView", Binding<"CenterView", &CScriptFunction::CenterView>},
    {"LoadLevel", Binding<"LoadLevel", &CScriptFunction::LoadLevel>},
    {"SetStateLevel", Binding<"SetStateLevel", &CScriptFunction::SetStateLevel>},
    {"DestroyLevel", Binding<"DestroyLevel", &CScriptFunction::DestroyLevel>},
    {"DestroyAllLevel", Binding<"DestroyAllLevel", &CScriptFunction::DestroyAllLevel>},
    {"DestroyAllLevelIm", Binding<"DestroyAllLevelIm", &CScriptFunction::DestroyAllLevelIm>},
    {"StartVideo", Binding<"StartVideo", &CScriptFunction::StartVideo>},
    {"PlayAnimSprite", Binding<"PlayAnimSprite", &CScriptFunction::PlayAnimSprite>},
    {"PlayAnimSpriteNoTimeReset",
     Binding<"PlayAnimSpriteNoTimeReset", &CScriptFunction::PlayAnimSpriteNoTimeReset>},
    {"StopAnimSprite", Binding<"StopAnimSprite", &CScriptFunction::StopAnimSprite>},
    {"PauseAnimSprite", Binding<"PauseAnimSprite", &CScriptFunction::PauseAnimSprite>},
    {"AnimSprite", Binding<"AnimSprite", &CScriptFunction::AnimSprite>},
    {"AnimPos", Binding<"AnimPos", &CScriptFunction::AnimPos>},
    {"GetAnimNbFrames", Binding<"GetAnimNbFrames", &CScriptFunction::GetAnimNbFrames>},
    {"GetEntityCurrentAnim", Binding<"GetEntityCurrentAnim", &CScriptFunction::GetEntityCurrentAnim>},
    {"GetEntityCurrentAnimFrame",
     Binding<"GetEntityCurrentAnimFrame", &CScriptFunction::GetEntityCurrentAnimFrame>},
    {"GetMenuPtr", Binding<"GetMenuPtr", &CScriptFunction::GetMenuPtr>},
    {"GetCurScript", Binding<"GetCurScript", &CScriptFunction::GetCurScript>},
    {"GetPuzzle", Binding<"GetPuzzle", &CScriptFunction::GetPuzzle>},
    {"DisplayMenu", Binding<"DisplayMenu", &CScriptFunction::DisplayMenu>},
    {"ActivatePage", Binding<"ActivatePage", &CScriptFunction::ActivatePage>},
    {"SetTxtTxtItem", Binding<"SetTxtTxtItem", &CScriptFunction::SetTxtTxtItem>},
    {"SetLinkTextLevel", Binding<"SetLinkTextLevel", &CScriptFunction::SetLinkTextLevel>},
    {"GetSliderLevel", Binding<"GetSliderLevel", &CScriptFunction::GetSliderLevel>},
    {"SetSliderLevel", Binding<"SetSliderLevel", &CScriptFunction::SetSliderLevel>},
    {"EnableItemMenu", Binding<"EnableItemMenu", &CScriptFunction::EnableItemMenu>},
    {"ShowItemMenu", Binding<"ShowItemMenu", &CScriptFunction::ShowItemMenu>},
    {"ShowItemGame", Binding<"ShowItemGame", &CScriptFunction::ShowItemGame>},
    {"SetLinkTxtItem", Binding<"SetLinkTxtItem", &CScriptFunction::SetLinkTxtItem>},
    {"ChangeScriptPage", Binding<"ChangeScriptPage", &CScriptFunction::ChangeScriptPage>},
    {"GetScriptPage", Binding<"GetScriptPage", &CScriptFunction::GetScriptPage>},
    {"ChangeImageItem", Binding<"ChangeImageItem", &CScriptFunction::ChangeImageItem>},
    {"PauseSoundMenu", Binding<"PauseSoundMenu", &CScriptFunction::PauseSoundMenu>},
    {"ResumeSoundMenu", Binding<"ResumeSoundMenu", &CScriptFunction::ResumeSoundMenu>},
    {"AddItemMenu", Binding<"AddItemMenu", &CScriptFunction::AddItemMenu>},
    {"DestroyItem", Binding<"DestroyItem", &CScriptFunction::DestroyItem>},
    {"DestroyItemByName", Binding<"DestroyItemByName", &CScriptFunction::DestroyItemByName>},
    {"CreateLstBoxItem", Binding<"CreateLstBoxItem", &CScriptFunction::CreateLstBoxItem>},
    {"ClearLstLines", Binding<"ClearLstLines", &CScriptFunction::ClearLstLines>},
    {"GetLstPos", Binding<"GetLstPos", &CScriptFunction::GetLstPos>},
    {"AddLstLine", Binding<"AddLstLine", &CScriptFunction::AddLstLine>},
    {"SetLstPos", Binding<"SetLstPos", &CScriptFunction::SetLstPos>},
    {"CreateButtonItem", Binding<"CreateButtonItem", &CScriptFunction::CreateButtonItem>},
    {"CreateTextItem", Binding<"CreateTextItem", &CScriptFunction::CreateTextItem>},
    {"CreateVerticalSliderItem",
     Binding<"CreateVerticalSliderItem", &CScriptFunction::CreateVerticalSliderItem>},
    {"CreateSaveItem", Binding<"CreateSaveItem", &CScriptFunction::CreateSaveItem>},
    {"CreateLinkTextItem", Binding<"CreateLinkTextItem", &CScriptFunction::CreateLinkTextItem>},
    {"CreateJpegItem", Binding<"CreateJpegItem", &CScriptFunction::CreateJpegItem>},
    {"CreateTgaItem", Binding<"CreateTgaItem", &CScriptFunction::CreateTgaItem>},
    {"CreateSprItem", Binding<"CreateSprItem", &CScriptFunction::CreateSprItem>},
    {"SetColorTxtButtonItem", Binding<"SetColorTxtButtonItem", &CScriptFunction::SetColorTxtButtonItem>},
    {"SetScriptItem", Binding<"SetScriptItem", &CScriptFunction::SetScriptItem>},
    {"SetNotifyItem", Binding<"SetNotifyItem", &CScriptFunction::SetNotifyItem>},
    {"SetNotifyZone", Binding<"SetNotifyZone", &CScriptFunction::SetNotifyZone>},
    {"PlayAnimStart", Binding<"PlayAnimStart", &CScriptFunction::PlayAnimStart>},
    {"PlayAnimLoop", Binding<"PlayAnimLoop", &CScriptFunction::PlayAnimLoop>},
    {"PlayAnimEnd", Binding<"PlayAnimEnd", &CScriptFunction::PlayAnimEnd>},
    {"SetColorLinkTextItem", Binding<"SetColorLinkTextItem", &CScriptFunction::SetColorLinkTextItem>},
    {"SetVisibleItem", Binding<"SetVisibleItem", &CScriptFunction::SetVisibleItem>},
    {"SetVisibleItemCond", Binding<"SetVisibleItemCond", &CScriptFunction::SetVisibleItemCond>},
    {"IsVisibleItem", Binding<"IsVisibleItem", &CScriptFunction::IsVisibleItem>},
    {"EnableItem", Binding<"EnableItem", &CScriptFunction::EnableItem>},
    {"SetMemoSelectionLinkTextItem",
     Binding<"SetMemoSelectionLinkTextItem", &CScriptFunction::SetMemoSelectionLinkTextItem>},
    {"SetItemLocDescr", Binding<"SetItemLocDescr", &CScriptFunction::SetItemLocDescr>},
    {"SetItemLocDescr2", Binding<"SetItemLocDescr2", &CScriptFunction::SetItemLocDescr2>},
    {"GetItemLocDescr", Binding<"GetItemLocDescr", &CScriptFunction::GetItemLocDescr>},
    {"CreatePageMenu", Binding<"CreatePageMenu", &CScriptFunction::CreatePageMenu>},
    {"RefreshPage", Binding<"RefreshPage", &CScriptFunction::RefreshPage>},
    {"GetItemName", Binding<"GetItemName", &CScriptFunction::GetItemName>},
    {"StartPuzzle", Binding<"StartPuzzle", &CScriptFunction::StartPuzzle>},
    {"StopPuzzle", Binding<"StopPuzzle", &CScriptFunction::StopPuzzle>},
    {"StopPuzzleIm", Binding<"StopPuzzleIm", &CScriptFunction::StopPuzzleIm>},
    {"PausePuzzle", Binding<"PausePuzzle", &CScriptFunction::PausePuzzle>},
    {"ResumePuzzle", Binding<"ResumePuzzle", &CScriptFunction::ResumePuzzle>},
    {"CreateDatabase", Binding<"CreateDatabase", &CScriptFunction::CreateDatabase>},
    {"DestroyDatabase", Binding<"DestroyDatabase", &CScriptFunction::DestroyDatabase>},
    {"AddChapter", Binding<"AddChapter", &CScriptFunction::AddChapter>},
    {"AddSubChapter", Binding<"AddSubChapter", &CScriptFunction::AddSubChapter>},
    {"AddCard", Binding<"AddCard", &CScriptFunction::AddCard>},
    {"SetCard", Binding<"SetCard", &CScriptFunction::SetCard>},
    {"GetNextCard", Binding<"GetNextCard", &CScriptFunction::GetNextCard>},
    {"GetPrevCard", Binding<"GetPrevCard", &CScriptFunction::GetPrevCard>},
    {"ShowBaseDoc", Binding<"ShowBaseDoc", &CScriptFunction::ShowBaseDoc>},
    {"CloseBaseDoc", Binding<"CloseBaseDoc", &CScriptFunction::CloseBaseDoc>},
    {"GetString", Binding<"GetString", &CScriptFunction::GetString>},
    {"PlayDialog", Binding<"PlayDialog", &CScriptFunction::PlayDialog>},
    {"PlayMultipleChoiceDialog",
     Binding<"PlayMultipleChoiceDialog", &CScriptFunction::PlayMultipleChoiceDialog>},
    {"StopDialog", Binding<"StopDialog", &CScriptFunction::StopDialog>},
    {"AddInventoryItem", Binding<"AddInventoryItem", &CScriptFunction::AddInventoryItem>},
    {"SupInventoryItem", Binding<"SupInventoryItem", &CScriptFunction::SupInventoryItem>},
    {"IsItemInInventory", Binding<"IsItemInInventory", &CScriptFunction::IsItemInInventory>},
    {"SetDraggedItem", Binding<"SetDraggedItem", &CScriptFunction::SetDraggedItem>},
    {"RemDraggedItem", Binding<"RemDraggedItem", &CScriptFunction::RemDraggedItem>},
    {"IsDraggedItem", Binding<"IsDraggedItem", &CScriptFunction::IsDraggedItem>},
    {"HasDraggedItem", Binding<"HasDraggedItem", &CScriptFunction::HasDraggedItem>},
    {"GetDraggedItemName", Binding<"GetDraggedItemName", &CScriptFunction::GetDraggedItemName>},
    {"UndoDrag", Binding<"UndoDrag", &CScriptFunction::UndoDrag>},
    {"GetWidgetItem", Binding<"GetWidgetItem", &CScriptFunction::GetWidgetItem>},
    {"SetNotifyWidget", Binding<"SetNotifyWidget", &CScriptFunction::SetNotifyWidget>},
    {"IsFileExist", Binding<"IsFileExist", &CScriptFunction::IsFileExist>},
    {"SaveGameSav", Binding<"SaveGameSav", &CScriptFunction::SaveGameSav>},
    {"SaveGameSavUserdata", Binding<"SaveGameSavUserdata", &CScriptFunction::SaveGameSavUserdata>},
    {"RestaureGameSav", Binding<"RestaureGameSav", &CScriptFunction::RestaureGameSav>},
    {"RestaureGameSavUserdata",
     Binding<"RestaureGameSavUserdata", &CScriptFunction::RestaureGameSavUserdata>},
    {"SelectGameSav", Binding<"SelectGameSav", &CScriptFunction::SelectGameSav>},
    {"GetTextSav", Binding<"GetTextSav", &CScriptFunction::GetTextSav>},
    {"GetUserdataSav", Binding<"GetUserdataSav", &CScriptFunction::GetUserdataSav>},
    {"GetSaveTime", Binding<"GetSaveTime", &CScriptFunction::GetSaveTime>},
    {"UpdateGameSav", Binding<"UpdateGameSav", &CScriptFunction::UpdateGameSav>},
    {"AddVariableSav", Binding<"AddVariableSav", &CScriptFunction::AddVariableSav>},
    {"UpdateTextSav", Binding<"UpdateTextSav", &CScriptFunction::UpdateTextSav>},
    {"QuickLoadSav", Binding<"QuickLoadSav", &CScriptFunction::QuickLoadSav>},
    {"QuickSaveSav", Binding<"QuickSaveSav", &CScriptFunction::QuickSaveSav>},
    {"SaveWarpState",
     Binding<
         "SaveWarpState", static_cast<int (*)()>(&CScriptFunction::SaveWarpState),
         Binding<"SaveWarpState",
                 static_cast<int (*)(const char*, const char*, const char*, const char*, const CQuaternion*,
                                     const C3DVector*, float)>(&CScriptFunction::SaveWarpState),
                 Binding<"SaveWarpState", static_cast<int (*)()>(&CScriptFunction::SaveWarpState)>>>},
    {"IsEmptySav", Binding<"IsEmptySav", &CScriptFunction::IsEmptySav>},
    {"tonumber", Binding<"tonumber", &CScriptFunction::tonumber>},
    {"tostring", Binding<"tostring", &CScriptFunction::tostring>},
    {"PrintScreenshot", Binding<"PrintScreenshot", &CScriptFunction::PrintScreenshot>},
    {"PrintDatabase", Binding<"PrintDatabase", &CScriptFunction::PrintDatabase>},
    {"PrintChapter", Binding<"PrintChapter", &CScriptFunction::PrintChapter>},
    {"PrintCard", Binding<"PrintCard", &CScriptFunction::PrintCard>},
    {"CreatePrintManager", Binding<"CreatePrintManager", &CScriptFunction::CreatePrintManager>},
    {"DestroyPrintManager", Binding<"DestroyPrintManager", &CScriptFunction::DestroyPrintManager>},
    {"SetGreyscale", Binding<"SetGreyscale", &CScriptFunction::SetGreyscale>},
    {"GetGreyscale", Binding<"GetGreyscale", &CScriptFunction::GetGreyscale>},
    {"SetQuality", Binding<"SetQuality", &CScriptFunction::SetQuality>},
    {"GetQuality", Binding<"GetQuality", &CScriptFunction::GetQuality>},
    {"SendCommandInterface", Binding<"SendCommandInterface", &CScriptFunction::SendCommandInterface>},
    {"ClearInputEvent", Binding<"ClearInputEvent", &CScriptFunction::ClearInputEvent>},
    {"GfxEngineUpdate", Binding<"GfxEngineUpdate", &CScriptFunction::GfxEngineUpdate>},
    {"ExecuteScript", Binding<"ExecuteScript", &CScriptFunction::ExecuteScript>},
    {"SetNoBehaviour", Binding<"SetNoBehaviour", &CScriptFunction::SetNoBehaviour>},
    {"SetExaminable", Binding<"SetExaminable", &CScriptFunction::SetExaminable>},
    {"SetActionable", Binding<"SetActionable", &CScriptFunction::SetActionable>},
    {"TalkableBehaviour", Binding<"TalkableBehaviour", &CScriptFunction::TalkableBehaviour>},
    {"TakableBehaviour", Binding<"TakableBehaviour", &CScriptFunction::TakableBehaviour>},
    {"ExaminableBehaviour", Binding<"ExaminableBehaviour", &CScriptFunction::ExaminableBehaviour>},
    {"ActionableBehaviour", Binding<"ActionableBehaviour", &CScriptFunction::ActionableBehaviour>},
    {"SubTitleBaseTime", Binding<"SubTitleBaseTime", &CScriptFunction::SubTitleBaseTime>},
    {"EnableAmbianceDuringVideo",
     Binding<"EnableAmbianceDuringVideo", &CScriptFunction::EnableAmbianceDuringVideo>},
    {"DisableAmbianceDuringVideo",
     Binding<"DisableAmbianceDuringVideo", &CScriptFunction::DisableAmbianceDuringVideo>},
    {"IsVideoPlaying", Binding<"IsVideoPlaying", &CScriptFunction::IsVideoPlaying>},
    {"IsTransitionRunning", Binding<"IsTransitionRunning", &CScriptFunction::IsTransitionRunning>},
    {"IsRenderHardware", Binding<"IsRenderHardware", &CScriptFunction::IsRenderHardware>},
    {"GetAnimPos", Binding<"GetAnimPos", &CScriptFunction::GetAnimPos>},
    {"IsSmoothChangingView", Binding<"IsSmoothChangingView", &CScriptFunction::IsSmoothChangingView>},
    {"PlaySequence", Binding<"PlaySequence", &CScriptFunction::PlaySequence>},
    {"IsSequenceRunning", Binding<"IsSequenceRunning", &CScriptFunction::IsSequenceRunning>},
    {"SetGameVersion", Binding<"SetGameVersion", &CScriptFunction::SetGameVersion>},
    {"GetGameVersion", Binding<"GetGameVersion", &CScriptFunction::GetGameVersion>},
    {"IsMouseCollision", Binding<"IsMouseCollision", &CScriptFunction::IsMouseCollision>},
    {"StartTransition", Binding<"StartTransition", &CScriptFunction::StartTransition>},
    {"SkipFlips", Binding<"SkipFlips", &CScriptFunction::SkipFlips>},
    {"IsDevMode", Binding<"IsDevMode", &CScriptFunction::IsDevMode>},
    {"IsDemoMode", Binding<"IsDemoMode", &CScriptFunction::IsDemoMode>},
    {"ResetIgnoredItemsList", Binding<"ResetIgnoredItemsList", &CScriptFunction::ResetIgnoredItemsList>},
    {"AddIgnoredItem", Binding<"AddIgnoredItem", &CScriptFunction::AddIgnoredItem>},
    {"RemoveIgnoredItem", Binding<"RemoveIgnoredItem", &CScriptFunction::RemoveIgnoredItem>},
    {"IsIgnoredItem", Binding<"IsIgnoredItem", &CScriptFunction::IsIgnoredItem>},
    {"ResetFocus", Binding<"ResetFocus", &CScriptFunction::ResetFocus>},
    {"ReadType", tolua_ReadType},
    {"ReadNumber", tolua_ReadNumber},
    {"WriteNumber", tolua_WriteNumber},
    {"ReadString", tolua_ReadString},
    {"WriteString", tolua_WriteString},
    {"WriteTableHeader", tolua_WriteTableHeader},
    {"And", Binding<"And", &CScriptFunction::And>},
    {"Or", Binding<"Or", &CScriptFunction::Or>},
    {"IsSpwInScene", Binding<"IsSpwInScene", &CScriptFunction::IsSpwInScene>},
    {"MoveCharacter", Binding<"MoveCharacter", &CScriptFunction::MoveCharacter>},
    {"Vector3D", nullptr},
    {"Quaternion3D", nullptr},
    {"Distance", Binding<"Distance", &CScriptFunction::Distance>},
    {"GetClic3D", Binding<"GetClic3D", &CScriptFunction::GetClic3D>},
    {"GetPosition3D", Binding<"GetPosition3D", &CScriptFunction::GetPosition3D>},
    {"GetRotation3D", Binding<"GetRotation3D", &CScriptFunction::GetRotation3D>},
    {"GetAngle3D", Binding<"GetAngle3D", &CScriptFunction::GetAngle3D>},
    {"SetPosition3D", Binding<"SetPosition3D", &CScriptFunction::SetPosition3D>},
    {"SetRotation3D", Binding<"SetRotation3D", &CScriptFunction::SetRotation3D>},
    {"GotoPosition3D",
     Binding<"GotoPosition3D", static_cast<void (*)(const char*, const Vector3D*, const char*, const char*)>(
                                   &CScriptFunction::GotoPosition3D)>},
    {"GotoPosition3D",
     Binding<
         "GotoPosition3D",
         static_cast<void (*)(const char*, const Vector3D*, const Quaternion3D*, const char*, const char*)>(
             &CScriptFunction::GotoPosition3D),
         Binding<"GotoPosition3D", static_cast<void (*)(const char*, const Vector3D*, const char*,
                                                        const char*)>(&CScriptFunction::GotoPosition3D)>>},
    {"PlayAnim3D", Binding<"PlayAnim3D", &CScriptFunction::PlayAnim3D>},
    {"StopAnim3D", Binding<"StopAnim3D", &CScriptFunction::StopAnim3D>},
    {"SetAnimSpeed3D", Binding<"SetAnimSpeed3D", &CScriptFunction::SetAnimSpeed3D>},
    {"GetAnimSpeed3D", Binding<"GetAnimSpeed3D", &CScriptFunction::GetAnimSpeed3D>},
    {"PauseAnim3D", Binding<"PauseAnim3D", &CScriptFunction::PauseAnim3D>},
    {"SetAnimEvent3D", Binding<"SetAnimEvent3D", &CScriptFunction::SetAnimEvent3D>},
    {"SetAnimBehavior3D", Binding<"SetAnimBehavior3D", &CScriptFunction::SetAnimBehavior3D>},
    {"GetAnim3D", Binding<"GetAnim3D", &CScriptFunction::GetAnim3D>},
    {"ClearPath3D", Binding<"ClearPath3D", &CScriptFunction::ClearPath3D>},
    {"ComputePathNextPosition3D",
     Binding<"ComputePathNextPosition3D", &CScriptFunction::ComputePathNextPosition3D>},
    {"GetPathNextPosition3D", Binding<"GetPathNextPosition3D", &CScriptFunction::GetPathNextPosition3D>},
    {"GetPathEndPosition3D", Binding<"GetPathEndPosition3D", &CScriptFunction::GetPathEndPosition3D>},
    {"SteerTowardsPosition3D", Binding<"SteerTowardsPosition3D", &CScriptFunction::SteerTowardsPosition3D>},
    {"FinalizeInterpolation3D",
     Binding<"FinalizeInterpolation3D", &CScriptFunction::FinalizeInterpolation3D>},
    {"TriggerSwitchView", Binding<"TriggerSwitchView", &CScriptFunction::TriggerSwitchView>},
};
static_assert(sizeof kRegistrations / sizeof kRegistrations[0] == 282);

const char* const kUserTypes[] = {"CScript",      "CPage", "CItem",    "C3DVector",
                                  "Quaternion3D", "CMenu", "Vector3D", "CQuaternion"};

struct RawFunction
{
    const char* name;
    lua_CFunction function;
};
const RawFunction kRawFunctions[] = {
    {"SetCurChapter", SetCurChapter},
    {"SetCurSubChapter", SetCurSubChapter},
    {"GetCard", GetCard},
};

lua_State* CoreScriptState()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_ScriptManager.m_LuaState : nullptr;
}
} // namespace

const ScriptRegistration* GetScriptRegistrations(std::size_t* count)
{
    *count = sizeof kRegistrations / sizeof kRegistrations[0];
    return kRegistrations;
}

void RegisterScriptTypes(lua_State* L)
{
    for (const char* type : kUserTypes)
        tolua_usertype(L, type);
}

int OpenScriptApi(lua_State* L)
{
    tolua_open(L);
    // tolua's own table would let a script retype any object (its cast).
    lua_pushnil(L);
    lua_setglobal(L, "tolua");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    RegisterScriptTypes(L);
    for (const ScriptRegistration& entry : kRegistrations)
    {
        if (entry.binding)
            tolua_function(L, entry.name, entry.binding);
        else
            RegisterScriptClass(L, entry.name);
    }
    tolua_endmodule(L);
    return 1;
}

void CloseScriptApi(lua_State* L)
{
    for (const ScriptRegistration& entry : kRegistrations)
    {
        lua_pushnil(L);
        lua_setglobal(L, entry.name);
    }
}

void RegisterRawFunctions()
{
    lua_State* L = CoreScriptState();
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
    float value = 0.0f;
    GetGlobalNumber(name, &value);
    if (out)
        *out = value == 1.0f;
    return true;
}

bool CScriptFunction::GetGlobalNumber(const char* name, float* out)
{
    lua_State* L = s_State;
    float value = 0.0f;
    if (L && name)
    {
        PushGlobal(L, name);
        if (lua_type(L, -1) == LUA_TBOOLEAN)
            value = lua_toboolean(L, -1) ? 1.0f : 0.0f;
        else if (lua_isnumber(L, -1))
            value = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    if (out)
        *out = value;
    return true;
}

// A number is written with 16 digits, as Lua 4.0 converts it.
bool CScriptFunction::GetGlobalString(const char* name, std::string& out)
{
    lua_State* L = s_State;
    out.clear();
    if (L && name)
    {
        PushGlobal(L, name);
        if (lua_type(L, -1) == LUA_TNUMBER)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%.16g", lua_tonumber(L, -1));
            out = text;
        }
        else if (lua_type(L, -1) == LUA_TSTRING)
        {
            size_t size = 0;
            const char* s = lua_tolstring(L, -1, &size);
            out.assign(s, size);
        }
        lua_pop(L, 1);
    }
    return true;
}

bool CScriptFunction::SetGlobalBool(const char* name, bool value)
{
    return SetGlobalNumber(name, value ? 1.0f : 0.0f);
}

bool CScriptFunction::SetGlobalNumber(const char* name, float value)
{
    lua_State* L = s_State;
    if (L && name)
    {
        lua_pushnumber(L, value);
        SetGlobal(L, name);
    }
    return true;
}

bool CScriptFunction::SetGlobalString(const char* name, const char* value)
{
    lua_State* L = s_State;
    if (L && name)
    {
        if (value)
            lua_pushstring(L, value);
        else
            lua_pushnil(L);
        SetGlobal(L, name);
    }
    return true;
}
