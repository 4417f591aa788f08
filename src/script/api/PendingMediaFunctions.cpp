// The sound, encyclopedia and printing functions until their engine side
// lands: each answers its failure value. The raw encyclopedia functions
// answer -1 (one result).
#include "script/api/ScriptFunction.h"

#include <lua.hpp>

// ---- sound

int CScriptFunction::CreateSnd(const char*, const char*, int, int)
{
    // The parameters are unnamed because none is read: a null text or an out-of-range number gets
    // the same answer, and no state is kept, so the order of calls does not matter.
    return -1;
}

int CScriptFunction::CreateStream(const char*, const char*, int, int)
{
    return -1;
}

int CScriptFunction::DestroySnd(const char*)
{
    return -1;
}

int CScriptFunction::PlaySnd(const char*, int)
{
    return -1;
}

int CScriptFunction::PlaySnd3dEntity(const char*, int, const char*, const char*)
{
    return -1;
}

int CScriptFunction::StopSnd(const char*)
{
    return -1;
}

int CScriptFunction::PauseSound(const char*)
{
    return -1;
}

int CScriptFunction::ResumeSnd(const char*)
{
    return -1;
}

int CScriptFunction::FadeInSnd(const char*, int, int, int, int)
{
    return -1;
}

int CScriptFunction::FadeOutSnd(const char*, int, int, int)
{
    return -1;
}

int CScriptFunction::SetVolumeSnd(const char*, int)
{
    return -1;
}

int CScriptFunction::SetFrequencySnd(const char*, int)
{
    return -1;
}

int CScriptFunction::SetPanSnd(const char*, int)
{
    return -1;
}

int CScriptFunction::SetVolumeSfx3d(int)
{
    return -1;
}

int CScriptFunction::SetVolumeSfx(int)
{
    return -1;
}

int CScriptFunction::SetVolumeVoice(int)
{
    return -1;
}

int CScriptFunction::SetVolumeAmbient(int)
{
    return -1;
}

// The volume getters return a float, so their failure is -1.0; the value is exact in a float and
// can be compared with ==.
float CScriptFunction::GetVolumeSfx()
{
    return -1.0f;
}

float CScriptFunction::GetVolumeSfx3d()
{
    return -1.0f;
}

float CScriptFunction::GetVolumeVoice()
{
    return -1.0f;
}

float CScriptFunction::GetVolumeAmbient()
{
    return -1.0f;
}

u32 CScriptFunction::GetVolumeSnd(const char*)
{
    // The -1 of an unsigned result: all 32 bits set, 4294967295. A test for a value below zero
    // never catches it; compare with 0xFFFFFFFF or cast to a signed 32-bit int first, which gives
    // -1.
    return 0xFFFFFFFFu;
}

int CScriptFunction::GetPanSnd(const char*)
{
    return -1;
}

// ---- encyclopedia

int CScriptFunction::CreateDatabase(const char*)
{
    return -1;
}

int CScriptFunction::DestroyDatabase()
{
    return -1;
}

int CScriptFunction::AddChapter(int, int)
{
    return -1;
}

int CScriptFunction::AddSubChapter(int, int, int)
{
    return -1;
}

int CScriptFunction::AddCard(int, int, int, int, int, const char*, int, int)
{
    return -1;
}

int CScriptFunction::SetCard(int)
{
    return -1;
}

u32 CScriptFunction::GetNextCard()
{
    // Unsigned as in GetVolumeSnd, so the failure is the largest u32 and not a negative number.
    return 0xFFFFFFFFu;
}

u32 CScriptFunction::GetPrevCard()
{
    return 0xFFFFFFFFu;
}

int CScriptFunction::ShowBaseDoc(const char*, int)
{
    return -1;
}

int CScriptFunction::CloseBaseDoc()
{
    return -1;
}

// ---- printing

int CScriptFunction::PrintScreenshot()
{
    return -1;
}

int CScriptFunction::PrintDatabase(int)
{
    return -1;
}

int CScriptFunction::PrintChapter(int, int)
{
    return -1;
}

int CScriptFunction::PrintCard(int, int)
{
    return -1;
}

int CScriptFunction::CreatePrintManager()
{
    return -1;
}

int CScriptFunction::DestroyPrintManager()
{
    // The one answer here that is not a failure value: with no manager created there is nothing to
    // destroy, so a script's clean-up succeeds.
    return 0;
}

int CScriptFunction::SetGreyscale(int)
{
    return -1;
}

int CScriptFunction::GetGreyscale()
{
    // Outside the flag's 0 and 1, yet nonzero: a plain truth test would take it for grey tones
    // switched on.
    return -1;
}

int CScriptFunction::SetQuality(int)
{
    return -1;
}

int CScriptFunction::GetQuality()
{
    return -1;
}

// ---- the raw encyclopedia functions

int ScriptSetCurChapter(lua_State* L)
{
    // The answer travels on the Lua stack. Lua counts every number as true, so a script has to
    // compare with -1 to notice the failure.
    lua_pushnumber(L, -1);
    return 1;
}

int ScriptSetCurSubChapter(lua_State* L)
{
    lua_pushnumber(L, -1);
    return 1;
}

int ScriptGetCard(lua_State* L)
{
    lua_pushnumber(L, -1);
    // The count of results left on the stack, not a status: returning 0 here would give the script
    // nil instead of -1.
    return 1;
}
