// Save games through the core's save manager (its virtual operations: the
// game's own when the game installs one) and memo variables, the scripts'
// keys in the engine settings file.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/SaveManager.h"
#include "platform/Trace.h"
#include "script/Lua40.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include <sys/stat.h>

namespace
{
CSaveManager* Saves()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_SaveManager : nullptr;
}

int Result(bool done)
{
    return done ? 0 : -1;
}

// The script's text first (never as a format), then the message between
// line feeds.
void TraceFailure(const char* name, const char* message)
{
    DebugTrace("%s", name ? name : "");
    DebugTrace("\n%s\n", message);
}

// The settings reader gives back kSettingsBufferSize - 1 characters of a
// value: a longer key or value would be written (and the whole file
// rewritten at every write) but never read back whole. Such a write is
// refused with a trace naming the function and the key (its start only).
constexpr size_t kMemoTextMost = kSettingsBufferSize - 1;

bool FitsTheSettings(const char* function, std::initializer_list<const char*> texts, const char* key)
{
    for (const char* text : texts)
        if (text && std::strlen(text) > kMemoTextMost)
        {
            const std::string shown = key ? std::string(key).substr(0, 32) : std::string();
            DebugTrace(
                "Erreur ( CScriptFunction \\ %s ) : variable mémo %s%s trop longue (plus de %u caractères) !",
                function, shown.c_str(), key && std::strlen(key) > shown.size() ? "..." : "",
                static_cast<unsigned>(kMemoTextMost));
            return false;
        }
    return true;
}

// The settings file grows by memo writes up to this size at most, so that a
// script writing distinct keys in a loop cannot fill the disc (the file is
// rewritten whole at every write): a write that would grow it past this is
// refused with a trace naming the function and the key's start. A write
// that does not grow it (a key's value changed for one no longer) always
// goes through.
constexpr size_t kMemoFileMost = size_t{64} << 10;

bool FitsTheFile(const char* function, const char* section, const char* key, const char* value)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !section || !key)
        return true; // refused by the write itself
    std::string old;
    const bool known = core->GetConfigString(section, key, old);
    const size_t valueSize = value ? std::strlen(value) : 0;
    // A new key may open its section too: "[section]" and two line ends.
    const size_t added = known ? valueSize : std::strlen(section) + 4 + std::strlen(key) + 1 + valueSize + 2;
    const size_t removed = known ? old.size() : 0;
    if (added <= removed)
        return true;
    struct stat file{};
    const size_t size = stat(core->m_SettingsPath.c_str(), &file) == 0 ? static_cast<size_t>(file.st_size) : 0;
    if (size + (added - removed) <= kMemoFileMost)
        return true;
    const std::string shown = std::string(key).substr(0, 32);
    DebugTrace("Erreur ( CScriptFunction \\ %s ) : variable mémo %s%s refusée (le fichier des réglages dépasserait "
               "%u octets) !",
               function, shown.c_str(), std::strlen(key) > shown.size() ? "..." : "",
               static_cast<unsigned>(kMemoFileMost));
    return false;
}

// Kept whole (no fixed buffer cuts them) until the next call of either
// memo read.
std::string s_MemoText;
// The listed save's name and the date, whole, until the next call.
std::string s_SaveText;
} // namespace

int CScriptFunction::SaveGameSav(int slot, const char* name)
{
    return SaveGameSavUserdata(slot, name, 0);
}

int CScriptFunction::SaveGameSavUserdata(int slot, const char* name, int userValue)
{
    CSaveManager* saves = Saves();
    return saves ? Result(saves->Save(slot, name, userValue)) : -1;
}

int CScriptFunction::QuickSaveSav()
{
    CSaveManager* saves = Saves();
    return saves ? Result(saves->Save(0, nullptr, 0)) : -1;
}

int CScriptFunction::RestaureGameSav(int slot)
{
    return RestaureGameSavUserdata(slot, 0);
}

int CScriptFunction::RestaureGameSavUserdata(int slot, int userValue)
{
    CSaveManager* saves = Saves();
    return saves ? Result(saves->Load(slot, userValue)) : -1;
}

// Loads the quick save that QuickSaveSav writes ("Save.tmp", slot -1).
int CScriptFunction::QuickLoadSav()
{
    return RestaureGameSavUserdata(-1, 0);
}

int CScriptFunction::SelectGameSav(int slot)
{
    CSaveManager* saves = Saves();
    if (!saves)
        return -1;
    saves->LoadPicture(static_cast<u32>(slot));
    return 0;
}

int CScriptFunction::IsEmptySav(int slot)
{
    CSaveManager* saves = Saves();
    if (!saves)
        return -1;
    return saves->ReadSaveInfo(slot) ? 1 : 0;
}

// A player name is one plain folder name: one holding a separator, ":" or
// ".." would lead the save folder out of the users' folder.
int CScriptFunction::UpdateTextSav(const char* player)
{
    CSaveManager* saves = Saves();
    if (!saves || !player || !CSaveManager::IsPlainFolderName(player) ||
        std::string(player).find("..") != std::string::npos)
        return -1;
    saves->ScanSaves(player);
    return 0;
}

const char* CScriptFunction::GetTextSav(int index)
{
    CSaveManager* saves = Saves();
    if (!saves)
        return nullptr;
    const char* text = index < 0 ? nullptr : saves->GetText(static_cast<u32>(index));
    s_SaveText = text ? text : "";
    return s_SaveText.c_str();
}

int CScriptFunction::GetUserdataSav(int index)
{
    CSaveManager* saves = Saves();
    if (!saves)
        return 0;
    i32 value = 0;
    if (!saves->GetUserNumber(index, &value))
    {
        DebugTrace("Erreur ( CScriptFunction \\ GetUserdataSav ) : erreur de récupération data !\n");
        return -1;
    }
    return value;
}

int CScriptFunction::UpdateGameSav()
{
    CSaveManager* saves = Saves();
    if (!saves)
        return -1;
    saves->CaptureThumbnail();
    return 0;
}

const char* CScriptFunction::GetSaveTime()
{
    if (!Saves())
        return nullptr;
    s_SaveText = CSaveManager::FormatSaveTime();
    return s_SaveText.c_str();
}

// The kind is read now, the value only when a save is written: a script
// registers its globals once. "Inventory" is the inventory whatever its
// value; otherwise a number (or true) is 1, a text 2, a table 5.
int CScriptFunction::AddVariableSav(const char* name)
{
    CCore* core = CCore::PeekInstance();
    CSaveManager* saves = Saves();
    if (!saves)
    {
        TraceFailure(name,
                     "Erreur ( CScriptFunction \\ AddVariableSav ) : pointeur de sauvegarde invalide !");
        return -1;
    }
    const std::string global = name ? name : "";
    u32 kind = 4;
    if (global != "Inventory")
    {
        lua_State* L = core->m_ScriptManager.m_LuaState;
        int type = LUA_TNIL;
        if (L)
        {
            lua_getglobal(L, global.c_str());
            type = lua_type(L, -1);
            // The scripts' true is a number, their false nil.
            if (type == LUA_TBOOLEAN)
                type = lua_toboolean(L, -1) ? LUA_TNUMBER : LUA_TNIL;
            lua_pop(L, 1);
        }
        kind = type == LUA_TNUMBER ? 1 : type == LUA_TSTRING ? 2 : type == LUA_TTABLE ? 5 : 0;
        if (kind == 0)
        {
            TraceFailure(name, "Erreur ( CScriptFunction \\ AddVariableSav ) : type invalide !");
            return -1;
        }
    }
    if (!saves->AddVariable(global.c_str(), kind))
    {
        TraceFailure(name, "Erreur ( CScriptFunction \\ AddVariableSav ) : Erreur add variable !");
        return -1;
    }
    return 0;
}

const char* CScriptFunction::GetMemoVar(const char* key)
{
    CCore* core = CCore::PeekInstance();
    std::string value;
    if (!core || !key || !core->GetOption(key, value))
    {
        TraceFailure(key, "Erreur ( CScriptFunction \\ GetMemoVar ) : Erreur lecture variable mémo !");
        return nullptr;
    }
    s_MemoText = value;
    return s_MemoText.c_str();
}

int CScriptFunction::SetMemoVar(const char* key, const char* value)
{
    CCore* core = CCore::PeekInstance();
    if (!FitsTheSettings("SetMemoVar", {key, value}, key) || !FitsTheFile("SetMemoVar", kSettingsOption, key, value))
        return -1;
    if (!core || !key || !core->SetOption(key, value ? value : ""))
    {
        TraceFailure(key, "Erreur ( CScriptFunction \\ SetMemoVar ) : Erreur ecriture variable mémo !");
        return -1;
    }
    return 0;
}

const char* CScriptFunction::GetSectionMemoVar(const char* section, const char* key)
{
    CCore* core = CCore::PeekInstance();
    std::string value;
    if (!core || !section || !key || !core->GetConfigString(section, key, value))
    {
        TraceFailure(key, "Erreur ( CScriptFunction \\ GetSectionMemoVar ) : Erreur lecture variable mémo !");
        return nullptr;
    }
    s_MemoText = value;
    return s_MemoText.c_str();
}

int CScriptFunction::SetSectionMemoVar(const char* section, const char* key, const char* value)
{
    CCore* core = CCore::PeekInstance();
    if (!FitsTheSettings("SetSectionMemoVar", {section, key, value}, key) ||
        !FitsTheFile("SetSectionMemoVar", section, key, value))
        return -1;
    if (!core || !section || !key || !core->SetConfigString(section, key, value ? value : ""))
    {
        TraceFailure(key,
                     "Erreur ( CScriptFunction \\ SetSectionMemoVar ) : Erreur ecriture variable mémo !");
        return -1;
    }
    return 0;
}
