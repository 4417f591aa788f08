/*
 * Turns slot numbers into paths, writes and reads the save files behind them, and keeps the list
 * of saves and their small picture. A save goes to a temporary beside its target and replaces it
 * at the very end; a load checks the whole file, copies globals and inventory, then applies
 * records one by one and puts the copy back if one fails. Both set one busy flag, and a counter of
 * applied loads tells a running save that the game changed under it. ScanSaves fills the list that
 * slots from 0 up index, and the picture size must be set before pictures can match.
 */
#include "core/SaveManager.h"

#include "core/Core.h"
#include "graphics/Blit.h"
#include "graphics/Convert.h"
#include "host/Locale.h"
#include "host/FileSystem.h"
#include "host/Paths.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Trace.h"
#include "script/api/ScriptFunction.h"
#include "ui/Interface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Built on the first call and kept to the end of the program, so both picture images are created
// from the same format object.
const CPixelFormat& PictureFormat()
{
    static const CPixelFormat format(kPixelFormatA8R8G8B8);
    return format;
}

// The pattern must hold exactly one long long conversion. Three digits are a minimum width: 7
// gives "Save.007" and 1000 gives "Save.1000".
std::string Numbered(const char* pattern, i64 number)
{
    char name[32];
    std::snprintf(name, sizeof name, pattern, static_cast<long long>(number));
    return name;
}

// Keeps the root's slash and falls back to the current folder: "/a/Save.001" gives "/a",
// "/Save.001" gives "/", and "Save.001" gives ".".
std::string FolderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
}

// A save's temporary (WriteSaveFile): "~" + the save's name + "." + six
// letters or digits (mkstemp's).
bool IsSaveTemporary(const char* name)
{
    const std::size_t size = std::strlen(name);
    // Twelve is the shortest match: 5 characters of "~Save", the dot and 6 more. The size is
    // tested first, so that name[size - 7] stays inside the text.
    if (size < 12 || std::strncmp(name, "~Save", 5) != 0 || name[size - 7] != '.')
        return false;
    for (std::size_t i = size - 6; i < size; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Only a regular file counts; stat follows links, so a link to one counts as well, while a folder
// of that name does not.
bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A player's folder that a save finds gone is made again, with the users
// folder above it when that is gone too (as making a profile makes them);
// false, with the folder's path traced, when it cannot be made.
bool MakePlayerFolder(const std::string& folder)
{
    if (IsFolder(folder))
        return true;
    const std::string users = FolderOf(folder);
    // The result is not looked at: if the users folder cannot be made, making the player's folder
    // below it fails too, and that failure is traced.
    if (!IsFolder(users))
        CreateDirectoryA(users.c_str(), nullptr);
    if (!CreateDirectoryA(folder.c_str(), nullptr))
    {
        DebugTrace("Erreur ( CSaveManager \\ Save ) : création du dossier %s impossible !\n", folder.c_str());
        return false;
    }
    return true;
}

// The low word of the keyboard layout handle is its language identifier. The five listed here
// share the primary language 0x0C, French; every other identifier gets the month first.
bool DayFirst()
{
    const WORD language = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(0)) & 0xFFFF);
    switch (language)
    {
    case 0x040C:
    case 0x080C:
    case 0x100C:
    case 0x140C:
    case 0x180C:
        return true;
    default:
        return false;
    }
}

// Day 5 of month 3 reads "05/03" with the day first and "03/05" otherwise. The width of 2 is a
// minimum, so the year keeps its four digits.
std::string FormatDate(bool seconds)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    const int first = DayFirst() ? t.wDay : t.wMonth;
    const int second = DayFirst() ? t.wMonth : t.wDay;
    char text[64];
    if (seconds)
        std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", first, second, t.wYear, t.wHour,
                      t.wMinute, t.wSecond);
    else
        std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d", first, second, t.wYear, t.wHour,
                      t.wMinute);
    return text;
}

// A window onto part of another image's pixels; always addressable.
class CImageWindow final : public CImage
{
public:
    // Owns no pixels: data points at (x, y) inside the other image, and the pitch is that image's,
    // so that stepping a row down lands in the same column. The other image must be addressable
    // already and stay so for as long as the window is used, since Lock and Unlock do nothing
    // here.
    CImageWindow(const CImage& image, u32 x, u32 y, u32 width_, u32 height_)
    {
        Initialize(width_, height_, &image.format, image.pitch, 0, 1);
        pitch = image.pitch;
        data = image.PixelAddress(static_cast<i32>(x), static_cast<i32>(y));
    }
    void Lock(u32) override {}
    void Unlock() override {}
};

// The save's script values through the script manager's globals and
// arrays, the inventory through the core's in-game interface.
class CEngineSaveSide final : public CSaveScriptSide
{
public:
    // The variable getters, setters and array calls ask Reachable first; the && then keeps
    // CScriptFunction or the script manager from being called without a script state, and the
    // failure is traced.
    bool GetGlobalNumber(const char* name, float& value) override
    {
        return Reachable(name) && CScriptFunction::GetGlobalNumber(name, &value);
    }
    bool GetGlobalString(const char* name, std::string& value) override
    {
        return Reachable(name) && CScriptFunction::GetGlobalString(name, value);
    }
    bool GetGlobalBool(const char* name, bool& value) override
    {
        return Reachable(name) && CScriptFunction::GetGlobalBool(name, &value);
    }
    bool SetGlobalNumber(const char* name, float value) override
    {
        return Reachable(name) && CScriptFunction::SetGlobalNumber(name, value);
    }
    bool SetGlobalString(const char* name, const char* value) override
    {
        return Reachable(name) && CScriptFunction::SetGlobalString(name, value);
    }
    bool SetGlobalBool(const char* name, bool value) override
    {
        return Reachable(name) && CScriptFunction::SetGlobalBool(name, value);
    }
    bool SaveGlobalArray(std::FILE* file, const char* name) override
    {
        return Reachable(name) && CCore::GetInstance()->m_ScriptManager.SaveGlobalArray(file, name);
    }
    bool LoadGlobalArray(std::FILE* file) override
    {
        // The caller passes no array name, so the trace shows an empty one.
        return Reachable("") && CCore::GetInstance()->m_ScriptManager.LoadGlobalArray(file);
    }
    bool KeepGlobals() override { return CScriptFunction::KeepGlobals(); }
    void ReleaseGlobals(bool restore) override { CScriptFunction::ReleaseGlobals(restore); }

    const char* GetInventoryItemName(bool first) override
    {
        // Without an in-game interface the inventory reads as empty, so KeepLoadState keeps no
        // items and still succeeds.
        CInterface* game = CCore::GetInstance()->m_SecondInterface;
        return game ? game->GetInventoryItemName(first) : nullptr;
    }
    void ClearInventory() override
    {
        if (CInterface* game = CCore::GetInstance()->m_SecondInterface)
            game->ClearInventory();
    }
    bool AddInventoryItem(const char* name) override
    {
        CCore* core = CCore::GetInstance();
        // The name is looked up among the core's items at this moment, so the item has to exist
        // there before the record is applied.
        return core->m_SecondInterface && core->m_SecondInterface->AddInventoryItem(core->FindItemPtr(name));
    }

private:
    // The script globals live in the script manager's state: without one
    // (no script manager created) saved variables cannot be read or set.
    static bool Reachable(const char* name)
    {
        if (CScriptFunction::GetState())
            return true;
        DebugTrace("Erreur ( CSaveManager ) : variable %s inaccessible, pas de scripts !\n",
                   name ? name : "");
        return false;
    }
};
// The manager's busy flag for the length of one save or load.
class CBusyScope
{
public:
    // m_Outer takes the old value before the body overwrites the flag. The destructor puts that
    // value back rather than 0: a load run from a save's hook ends with the flag at kSaving again,
    // and the outer save stays protected against a second one.
    CBusyScope(u8& flag, u8 value) : m_Flag(flag), m_Outer(flag) { m_Flag = value; }
    ~CBusyScope() { m_Flag = m_Outer; }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    u8& m_Flag;
    u8 m_Outer;
};
// Both values must differ from 0, which means idle, and from each other, because IsBusy lets a
// load through during a save but not during another load.
constexpr u8 kSaving = 1;
constexpr u8 kLoading = 2;
} // namespace

CSaveManager::CSaveManager() = default;

CSaveManager::~CSaveManager() = default;

// A side set in m_ScriptSide takes the place of the engine's for saving and loading alike. The
// engine's holds no data of its own, so one static object is enough.
CSaveScriptSide& CSaveManager::ScriptSide()
{
    static CEngineSaveSide engine;
    return m_ScriptSide ? *m_ScriptSide : engine;
}

// ---------------------------------------------------------------- variables

bool CSaveManager::AddVariable(const char* name, u32 type)
{
    // A name is registered once: a second call for it returns false and the first type stands,
    // even when the two types differ.
    if (!name || m_Variables.count(std::string_view(name)))
        return false;
    CScriptText kept(name);
    return kept.Kept() && m_Variables.emplace(std::move(kept), type).second;
}

void CSaveManager::ClearVariables()
{
    m_Variables.clear();
}

// Gives the number of records, not of variables: one number and an inventory of 4 items make 1 + 4
// = 5. On failure the file is already closed when -1 comes back, so the caller must not close it
// again.
i32 CSaveManager::WriteVariables(std::FILE* file)
{
    i32 count = 0;
    for (const auto& [name, type] : m_Variables)
    {
        const i32 written = WriteSaveVariable(file, name, type, ScriptSide());
        if (written < 0)
        {
            DebugTrace("Erreur ( CSaveManager \\ WriteVariables ) : variable %s (type %u) non sauvée !\n",
                       name.c_str(), type);
            std::fclose(file);
            return -1;
        }
        count += written;
    }
    return count;
}

// Takes a single record per call and gives its type. m_InventoryReset is handed on by reference:
// the first inventory record clears it, which ReleaseLoadState later reads as a sign that the
// inventory was replaced.
i32 CSaveManager::ReadVariables(std::FILE* file)
{
    return ReadSaveRecord(file, ScriptSide(), m_InventoryReset);
}

// ---------------------------------------------------------------- files

bool CSaveManager::IsPlainFolderName(const std::string& name)
{
    // The name becomes one component of a path, so separators, a drive colon and the dot names are
    // refused, as they would lead elsewhere. The loop reads unsigned char on purpose: as signed
    // values, bytes from 0x80 up would be negative, fall below 0x20 and get accented names
    // refused.
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    return true;
}

// Resolves a file of the current player, and gives true only when the host path was found. With
// forCreate a missing player's folder is made and the path resolved a second time; without it
// nothing on disk is changed.
bool CSaveManager::PlayerFilePath(const std::string& fileName, std::string& path, bool forCreate) const
{
    if (!IsPlainFolderName(m_Folder))
        return false;
    // "..\\Users" is appended directly, so the root path has to end in a separator.
    const std::string users = CCore::GetInstance()->m_FileManager.GetRootPath() + "..\\Users";
    const std::string name = m_Folder + "\\" + fileName;
    if (HostResolvePath(users.c_str(), name.c_str(), path, forCreate) == EHostPath::Found)
        return true;
    // A file to write finds the player's folder gone (a game folder copied
    // without the Users folder beside it keeps its profile count, so no
    // profile is made again): the folder is made, as making a profile makes
    // it, or the path that cannot be made is traced.
    if (!forCreate)
        return false;
    std::string host = users;
    std::replace(host.begin(), host.end(), '\\', '/');
    // Folds the ".." away as text, "/games/x/../Users" becoming "/games/Users", so that FolderOf
    // in MakePlayerFolder cuts at the real parent.
    host = std::filesystem::path(host).lexically_normal().string();
    std::string folder;
    // With the users folder in place, the resolver names the player's folder; the plain joined
    // path serves when that folder is missing or the name does not resolve.
    if (!IsFolder(host) || HostResolvePath(host.c_str(), m_Folder.c_str(), folder, true) != EHostPath::Found)
        folder = host + "/" + m_Folder;
    return MakePlayerFolder(folder) &&
           HostResolvePath(users.c_str(), name.c_str(), path, forCreate) == EHostPath::Found;
}

bool CSaveManager::QuickSavePath(std::string& path, bool forCreate) const
{
    // Lies in the install folder and does not depend on m_Folder, so all players share one quick
    // save.
    return HostResolvePath(CCore::GetInstance()->m_InstallPath.c_str(), "Save.tmp", path, forCreate) ==
           EHostPath::Found;
}

// Slot -2 means "Save002.tmp" of the player, -1 the quick save, and 0 and up an entry of the list
// made by ScanSaves; past its end there is no path. The slot is widened to i64 before the minus,
// so that the lowest i32 can be negated too.
bool CSaveManager::LoadPath(i32 slot, std::string& path) const
{
    if (slot < -1)
        return PlayerFilePath(Numbered("Save%03lld.tmp", -i64(slot)), path, false);
    if (slot == -1)
        return QuickSavePath(path, false);
    if (static_cast<u32>(slot) < m_SavePaths.size())
    {
        path = m_SavePaths[static_cast<u32>(slot)];
        return true;
    }
    return false;
}

// The method's name is more than trace text: the exact word "Load" is what lets a call through
// while a save runs.
bool CSaveManager::IsBusy(const char* method) const
{
    // A load from a save's hook is the game's (the save then writes
    // nothing, below); anything else inside a running one is refused.
    if (!m_Busy || (m_Busy == kSaving && std::strcmp(method, "Load") == 0))
        return false;
    DebugTrace("Erreur ( CSaveManager \\ %s ) : une sauvegarde ou un chargement est déjà en cours !\n", method);
    return true;
}

// The tests run in this order: a slot below -1 is the player's numbered .tmp file, a null name
// means the quick save whatever the slot, a listed slot overwrites its own file, and another
// number makes a new "Save." file. A new file enters the list at the next ScanSaves, not here.
bool CSaveManager::Save(i32 slot, const char* name, i32 userNumber)
{
    (void)userNumber;
    if (IsBusy("Save"))
        return false;
    std::string path;
    bool found = false;
    bool withPicture = false;
    if (slot < -1)
        found = PlayerFilePath(Numbered("Save%03lld.tmp", -i64(slot)), path, true);
    else if (!name)
        found = QuickSavePath(path, true);
    else if (slot >= 0 && static_cast<u32>(slot) < m_SavePaths.size())
    {
        path = m_SavePaths[static_cast<u32>(slot)];
        found = withPicture = true;
    }
    else
    {
        found = PlayerFilePath(Numbered("Save.%03lld", slot), path, true);
        // Must agree with Load, which expects a picture block for slots from 0 up and for no
        // others. A block too many or too few would make the reader take picture bytes for records
        // or the reverse.
        withPicture = slot >= 0;
    }
    if (!found)
    {
        DebugTrace("Erreur ( CSaveManager \\ Save ) : fichier de sauvegarde %d introuvable !\n", slot);
        return false;
    }
    return WriteSaveFile(path, name, withPicture);
}

// Lays the file out as header, optional user number, optional picture and records. A userNumber is
// written as the bytes "USR" and a u32, so a reader of such a file has to take these before the
// picture. A failure before Commit leaves the old save as it was.
bool CSaveManager::WriteSaveFile(const std::string& path, const char* name, bool withPicture,
                                 const u32* userNumber)
{
    const CBusyScope busy(m_Busy, kSaving);
    // Noted before the records are written, because script hooks run in between and one of them
    // may load a game.
    const u32 loads = m_LoadsApplied;
    // A listed save's folder may be gone since the list was made.
    if (!MakePlayerFolder(FolderOf(path)))
        return false;
    // Beside the target, a file of this save's own ("~Save.001.XXXXXX",
    // made new: never another process's temporary, never through a link),
    // named like no save, so that no listing takes it.
    const std::string prefix = HostAsidePrefix(path);
    CHostReplacement replacement(path, prefix.c_str());
    std::FILE* file = replacement.Stream();
    if (!file)
    {
        DebugTrace("Erreur ( CSaveManager \\ Save ) : création de %s%s impossible !\n",
                   (FolderOf(path) + "/" + prefix).c_str(), "XXXXXX");
        return false;
    }
    SaveHeader header;
    // A provisional count that holds the place. An inventory writes one record per item, so 5
    // variables with one inventory of 3 items end up as 4 + 3 = 7, and the real number is patched
    // in below.
    header.recordCount = static_cast<u32>(m_Variables.size());
    header.name = name ? name : "temporaire";
    header.date = FormatSaveDate();
    long countPosition = 0;
    if (!WriteSaveHeader(file, header, &countPosition) ||
        (userNumber && (std::fwrite("USR", 1, 3, file) != 3 || !WriteSaveU32(file, *userNumber))) ||
        (withPicture && !WritePicture(file)))
    {
        DebugTrace("Erreur ( CSaveManager \\ Save ) : écriture de %s impossible !\n", path.c_str());
        return false; // the temporary goes with `replacement`
    }
    const i32 records = WriteVariables(file); // closes the file when it fails
    if (records < 0)
    {
        // WriteVariables has closed the stream already; without this the replacement would still
        // hold it and could close it again.
        replacement.ForgetStream();
        return false;
    }
    // A hook loaded a game meanwhile: the records hold two games. The
    // loaded one runs on, and the save writes nothing.
    if (m_LoadsApplied != loads)
    {
        DebugTrace("Erreur ( CSaveManager \\ Save ) : %s non écrite, une partie chargée pendant la sauvegarde !\n",
                   path.c_str());
        return false;
    }
    // Commit comes last in the chain, so a file whose count could not be patched does not replace
    // the earlier save.
    const bool written = std::fseek(file, countPosition, SEEK_SET) == 0 &&
                         WriteSaveU32(file, static_cast<u32>(records)) && replacement.Commit();
    if (!written)
    {
        DebugTrace("Erreur ( CSaveManager \\ Save ) : écriture de %s impossible !\n", path.c_str());
        return false;
    }
    return true;
}

bool CSaveManager::Load(i32 slot, i32 userNumber)
{
    (void)userNumber;
    if (IsBusy("Load"))
        return false;
    // Set before each load, so that the first inventory record replaces the current items instead
    // of adding to them.
    m_InventoryReset = 1;
    std::string path;
    if (!LoadPath(slot, path))
        return false;
    return LoadFile(path, slot >= 0);
}

// Has to leave the file just past the header: LoadFile notes that position and comes back to it
// after the check.
bool CSaveManager::ReadLoadHeader(std::FILE* file, SaveHeader& header)
{
    return ReadSaveHeader(file, header);
}

// Moves the file past the records without applying them; LoadFile seeks back before the real
// reading.
bool CSaveManager::CheckLoadRecords(std::FILE* file, u32 count)
{
    return CheckSaveRecords(file, count);
}

// Items are kept by name, the form in which AddInventoryItem takes them back. When the globals
// cannot be kept this returns false with an empty item list, and LoadFile stops without calling
// ReleaseLoadState.
bool CSaveManager::KeepLoadState()
{
    CSaveScriptSide& side = ScriptSide();
    m_KeptInventory.clear();
    if (!side.KeepGlobals())
        return false;
    for (const char* item = side.GetInventoryItemName(true); item; item = side.GetInventoryItemName(false))
        m_KeptInventory.emplace_back(item);
    return true;
}

// Runs after the records whether they applied or not, since the copy of the globals has to be let
// go either way. It needs a KeepLoadState that succeeded before it.
void CSaveManager::ReleaseLoadState(bool restore)
{
    CSaveScriptSide& side = ScriptSide();
    side.ReleaseGlobals(restore);
    // Load sets the reset flag and the first inventory record clears it: a
    // clear flag means the records emptied the inventory and refilled it.
    if (restore && !m_InventoryReset)
    {
        side.ClearInventory();
        for (const std::string& item : m_KeptInventory)
            side.AddInventoryItem(item.c_str());
    }
    m_KeptInventory.clear();
}

bool CSaveManager::LoadFile(const std::string& path, bool withPicture)
{
    const CBusyScope busy(m_Busy, kLoading);
    std::FILE* file = HostOpenPath(path.c_str(), "rb");
    if (!file)
        return false;
    const CSaveReadScope reading(file);
    // The whole file is checked before anything of it is applied.
    SaveHeader header;
    bool valid = ReadLoadHeader(file, header);
    const long records = valid ? std::ftell(file) : -1;
    // Each step moves the file on for the next: past the picture, through the records, then back
    // to just after the header, because picture and records are read again for real. The first
    // failure ends the chain.
    valid = valid && records >= 0 && (!withPicture || SkipPictureBlock(file, m_PictureWidth, m_PictureHeight)) &&
            CheckLoadRecords(file, header.recordCount) && std::fseek(file, records, SEEK_SET) == 0;
    if (!valid)
    {
        DebugTrace("Erreur ( CSaveManager \\ Load ) : sauvegarde %s invalide !\n", path.c_str());
        std::fclose(file);
        return false;
    }
    // The picture is read aside and shown only once the records applied.
    if (withPicture && !ReadPictureBlock(file))
    {
        std::fclose(file);
        return false;
    }
    // Without the copy a failed record could not be undone: nothing of the
    // save is applied.
    if (!KeepLoadState())
    {
        DebugTrace("Erreur ( CSaveManager \\ Load ) : %s non chargée, état courant non copié !\n", path.c_str());
        std::fclose(file);
        return false;
    }
    bool applied = true;
    for (u32 i = 0; i < header.recordCount && applied; ++i)
    {
        // -1 is a failed read or apply and 0 a type byte that ends the load as a failure. A type
        // above 5 is positive and passes, with nothing applied for it.
        if (ReadVariables(file) <= 0)
        {
            DebugTrace("Erreur ( CSaveManager \\ Load ) : enregistrement %u de %s non appliqué !\n", i,
                       path.c_str());
            applied = false;
        }
    }
    ReleaseLoadState(!applied);
    // Only a complete load counts. After a failed one the earlier state is back, so a save running
    // around it still describes one game and may go on.
    if (applied)
        ++m_LoadsApplied;
    std::fclose(file);
    if (applied && withPicture)
        ShowReadPicture();
    return applied;
}

// An empty list leaves the shown picture alone, and an index past the end hides it by clearing
// m_PictureLoaded. A file that cannot be read returns false with the earlier picture still kept
// and shown.
bool CSaveManager::LoadPicture(u32 index)
{
    if (m_SavePaths.empty())
        return false;
    if (index >= m_SavePaths.size())
    {
        m_PictureLoaded = 0;
        return false;
    }
    std::FILE* file = HostOpenPath(m_SavePaths[index].c_str(), "rb");
    if (!file)
        return false;
    SaveHeader header;
    const bool read = ReadSaveHeader(file, header) && ReadPicture(file);
    std::fclose(file);
    return read;
}

// The result is inverted: true means there is no usable save, false that the header was read
// whole. -1 and numbers past the list give true, as does entry 0 when the last scan found no file
// for it. Picture and records are not checked.
bool CSaveManager::ReadSaveInfo(i32 index)
{
    std::string path;
    if (index < -1)
    {
        if (!PlayerFilePath(Numbered("Save%03lld.tmp", -i64(index)), path, false))
            return true;
    }
    else if (index >= 0 && static_cast<u32>(index) < m_SavePaths.size())
    {
        if (index == 0 && !m_TempSavePresent)
            return true;
        path = m_SavePaths[static_cast<u32>(index)];
    }
    else
        return true;
    std::FILE* file = HostOpenPath(path.c_str(), "rb");
    if (!file)
        return true;
    SaveHeader header;
    const bool whole = ReadSaveHeader(file, header);
    std::fclose(file);
    return !whole;
}

// Gives no number: the result is false and *number keeps what the caller had in it.
bool CSaveManager::GetUserNumber(i32 slot, i32* number)
{
    (void)slot;
    (void)number;
    return false;
}

void CSaveManager::ScanSaves(const char* folder)
{
    m_Folder = folder ? folder : "";
    // Emptied before the folder name is checked, so a refused name leaves no entries of the
    // previous player to load or overwrite.
    m_SaveNames.clear();
    m_SavePaths.clear();
    m_TempSavePresent = 0;
    if (!IsPlainFolderName(m_Folder))
    {
        DebugTrace("Erreur ( CSaveManager \\ ScanSaves ) : nom de dossier refusé (%s) !\n", m_Folder.c_str());
        return;
    }
    std::string path;
    // Asked with forCreate, so a scan makes the player's folder when it is missing.
    if (!PlayerFilePath("Save.000", path, true))
    {
        // The folder does not exist: entry 0 names where its save would be.
        const std::string users = CCore::GetInstance()->m_FileManager.GetRootPath() + "../Users/";
        path = users + m_Folder + "/Save.000";
        std::replace(path.begin(), path.end(), '\\', '/');
    }
    // What saves killed on the way left beside the player's saves and the
    // quick save goes (a save being written by another process stays, and
    // so does one that may be the only copy of a save: newer than its slot's
    // file, or without one, as a power cut after its rename leaves it).
    HostRemoveStaleTemporaries(FolderOf(path), IsSaveTemporary);
    std::string quick;
    if (QuickSavePath(quick, true))
        HostRemoveStaleTemporaries(FolderOf(quick), IsSaveTemporary);
    // Entry 0 stands for Save.000 even when that file is missing, so that the index in both lists
    // equals the save's number. The two lists must grow together; m_TempSavePresent tells whether
    // entry 0 has a file.
    m_SaveNames.emplace_back();
    m_SavePaths.push_back(path);
    m_TempSavePresent = Exists(path) ? 1 : 0;
    // Stops at the first number that cannot be opened: with 001, 002 and 004 on disk, the list
    // ends at 002.
    for (i64 n = 1;; ++n)
    {
        if (!PlayerFilePath(Numbered("Save.%03lld", n), path, false))
            break;
        std::FILE* file = HostOpenPath(path.c_str(), "rb");
        if (!file)
            break;
        SaveHeader header;
        // A file that is no valid save keeps its number, with no name.
        m_SaveNames.push_back(ReadSaveHeader(file, header) ? header.name : std::string());
        m_SavePaths.push_back(path);
        std::fclose(file);
    }
}

// ---------------------------------------------------------------- picture

void CSaveManager::CreateSurfaces()
{
    // Released first, so this can run again after a change of size or a loss of surfaces. With a
    // width or height of 0 both stay without a surface, which the users of these surfaces test
    // for.
    m_LoadedPicture.Release();
    m_CapturePicture.Release();
    if (m_PictureWidth == 0 || m_PictureHeight == 0)
        return;
    const CPixelFormat& screen = CCore::GetInstance()->m_ScreenFormat;
    m_LoadedPicture.Initialize(m_PictureWidth, m_PictureHeight, &screen, kSurfaceSystemMemory);
    m_CapturePicture.Initialize(m_PictureWidth, m_PictureHeight, &screen, kSurfaceSystemMemory);
}

void CSaveManager::CreatePictureImages()
{
    // Both images use the 4-byte format of the file's picture block, whatever the screen's format
    // is; the row sizes of width * 4 here and in the reader and writer depend on it.
    m_TransferImage.Create(m_PictureWidth, m_PictureHeight, &PictureFormat());
    m_KeepingImage.Create(m_PictureWidth, m_PictureHeight, &PictureFormat());
    // A save made before any capture writes the kept picture: black, never
    // whatever the allocation held.
    for (CBufferImage* image : {&m_TransferImage, &m_KeepingImage})
        for (u32 y = 0; y < m_PictureHeight; ++y)
            std::memset(image->PixelAddress(0, static_cast<i32>(y)), 0, std::size_t(m_PictureWidth) * 4);
}

// Derives the picture from the screen: 1024 x 768 at a scale of 0.25 gives 256 x 192 and a divisor
// of 4. A size that rounds to 0 switches pictures off by releasing the images. Any picture loaded
// before is no longer shown.
void CSaveManager::SetPictureSize(u32 value, float scale)
{
    m_PictureValue = value;
    const CCore* core = CCore::GetInstance();
    auto scaled = [scale](u16 size)
    {
        const float v = static_cast<float>(size) * scale + 0.5f;
        // The added 0.5 rounds to the nearest pixel, so 341.5 becomes 342. A negative or NaN
        // product fails the comparison and gives 0, and the cap keeps the conversion in range.
        return v >= 1.0f ? static_cast<u32>(std::min(v, 65535.0f)) : 0u;
    };
    m_PictureWidth = scaled(core->m_ScreenWidth);
    m_PictureHeight = scaled(core->m_ScreenHeight);
    const float divisor = scale > 0.0f ? 1.0f / scale : 0.0f;
    // 4294967040 is the largest float below 2^32; a higher cap would not fit the u32. The fraction
    // is dropped, so a scale of 0.3 gives 3, and a scale above 1 gives 0.
    m_PictureDivisor = divisor >= 1.0f ? static_cast<u32>(std::min(divisor, 4294967040.0f)) : 0u;
    m_PictureLoaded = 0;
    if (m_PictureWidth && m_PictureHeight)
        CreatePictureImages();
    else
    {
        m_TransferImage.Release();
        m_KeepingImage.Release();
    }
    CreateSurfaces();
}

// Takes the size as given; a zero side is refused before anything changes. The divisor is a whole
// division, 1024 / 256 = 4, raised to 1 when the picture is wider than the screen.
bool CSaveManager::CreatePictureSurfaces(u32 value, u32 width, u32 height)
{
    if (width == 0 || height == 0)
        return false;
    m_PictureValue = value;
    m_PictureWidth = width;
    m_PictureHeight = height;
    m_PictureDivisor = std::max<u32>(1, CCore::GetInstance()->m_ScreenWidth / width);
    m_PictureLoaded = 0;
    CreatePictureImages();
    CreateSurfaces();
    return true;
}

// The two images in memory stay, and RestoreSurfaces refills from the kept one.
void CSaveManager::ReleaseSurfaces()
{
    m_LoadedPicture.Release();
    m_CapturePicture.Release();
}

void CSaveManager::RestoreSurfaces()
{
    CreateSurfaces();
    // New surfaces do not carry the old picture, so the kept image is copied into one of them: the
    // loaded one while a read picture is shown, the capture one otherwise.
    RefillFromKept(m_PictureLoaded ? &m_LoadedPicture : &m_CapturePicture);
}

void CSaveManager::RefillFromKept(CDirectDrawSurface* surface)
{
    if (surface->surface && m_KeepingImage.data)
        SoftwareBlit(surface, &m_KeepingImage);
}

// Has to be called while the back surface still shows the scene wanted in the save, since
// WritePicture later takes what the capture surface holds. The copy in the kept image serves when
// that surface is gone.
void CSaveManager::CaptureThumbnail()
{
    if (!m_CapturePicture.surface || !BackSurface.surface)
        return;
    Blit(&m_CapturePicture, &BackSurface, 0);
    if (m_KeepingImage.data)
        SoftwareBlit(&m_KeepingImage, &m_CapturePicture);
}

bool CSaveManager::WritePicture(std::FILE* file)
{
    if (!WriteSaveU32(file, m_PictureWidth) || !WriteSaveU32(file, m_PictureHeight))
        return false;
    if (!m_TransferImage.data)
        return true; // no picture size: an empty block
    // Brings the picture from the surface's format into the file's; without a capture surface the
    // kept image stands in.
    if (m_CapturePicture.surface)
        SoftwareBlit(&m_TransferImage, &m_CapturePicture);
    else
        SoftwareBlit(&m_TransferImage, &m_KeepingImage);
    std::vector<u8> row(std::size_t(m_PictureWidth) * 4);
    for (u32 y = 0; y < m_PictureHeight; ++y)
    {
        for (u32 x = 0; x < m_PictureWidth; ++x)
        {
            u32 pixel;
            std::memcpy(&pixel, m_TransferImage.PixelAddress(static_cast<i32>(x), static_cast<i32>(y)), 4);
            // Shifting writes the low byte first whatever the machine's byte order: 0x11223344
            // goes out as 44 33 22 11.
            for (int i = 0; i < 4; ++i)
                row[x * 4 + i] = static_cast<u8>(pixel >> (8 * i));
        }
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size())
            return false;
    }
    // The loaded surface follows what was just written, while the kept image and m_PictureLoaded
    // stay as they are.
    if (m_LoadedPicture.surface && m_CapturePicture.surface)
        Blit(&m_LoadedPicture, &m_CapturePicture, 0);
    return true;
}

// Nothing is shown until the whole block is read, so a block cut short leaves the kept picture and
// the flag untouched.
bool CSaveManager::ReadPicture(std::FILE* file)
{
    if (!ReadPictureBlock(file))
        return false;
    ShowReadPicture();
    return true;
}

bool CSaveManager::ReadPictureBlock(std::FILE* file)
{
    u32 width = 0;
    u32 height = 0;
    // The size must equal the current picture size, because the rows go straight into
    // m_TransferImage, which was created for it.
    if (!ReadSaveU32(file, width) || !ReadSaveU32(file, height) || width != m_PictureWidth ||
        height != m_PictureHeight)
        return false;
    const long left = SaveBytesLeft(file);
    // Counted in 64 bits: 40000 x 30000 x 4 is 4,800,000,000, more than a u32 holds. Checked
    // before the first row, so a file that is too short does not touch the image.
    if (left < 0 || u64(width) * height * 4 > static_cast<u64>(left))
        return false;
    if (!m_TransferImage.data)
        return true; // no picture size: an empty block
    std::vector<u8> row(std::size_t(width) * 4);
    for (u32 y = 0; y < height; ++y)
    {
        if (std::fread(row.data(), 1, row.size(), file) != row.size())
            return false;
        for (u32 x = 0; x < width; ++x)
        {
            // The reverse of WritePicture: the first byte becomes the lowest, so the pixel comes
            // out alike on any byte order.
            const u32 pixel = u32(row[x * 4]) | u32(row[x * 4 + 1]) << 8 | u32(row[x * 4 + 2]) << 16 |
                              u32(row[x * 4 + 3]) << 24;
            std::memcpy(m_TransferImage.PixelAddress(static_cast<i32>(x), static_cast<i32>(y)), &pixel, 4);
        }
    }
    return true;
}

// Expects a block read completely by ReadPictureBlock. Testing one image covers both, as they are
// created and released together; with no picture size only the flag is set.
void CSaveManager::ShowReadPicture()
{
    if (m_TransferImage.data)
    {
        if (m_LoadedPicture.surface)
            SoftwareBlit(&m_LoadedPicture, &m_TransferImage);
        SoftwareBlit(&m_KeepingImage, &m_TransferImage);
    }
    m_PictureLoaded = 1;
}

void CSaveManager::DrawThumbnail(i32 x, i32 y, CImage* target)
{
    if (!m_PictureLoaded || !target || !m_KeepingImage.data)
        return;
    // An x of 0 puts the picture into the top left corner, whatever y was given.
    if (x == 0)
        y = 0;
    CImageLockScope lock;
    lock.AddForWriting(target);
    if (!target->data)
        return;
    // Clips the picture to the target. With a picture 160 wide and a target 640 wide, x = -10
    // skips 10 source columns and draws 150, x = 600 draws 40, and x = 700 gives -60, so nothing
    // is drawn. In i64 the negation of the lowest i32 does not overflow.
    const i64 sx = std::max<i64>(0, -i64(x));
    const i64 sy = std::max<i64>(0, -i64(y));
    const i64 dx = std::max<i64>(0, x);
    const i64 dy = std::max<i64>(0, y);
    const i64 w = std::min<i64>(i64(m_PictureWidth) - sx, i64(target->width) - dx);
    const i64 h = std::min<i64>(i64(m_PictureHeight) - sy, i64(target->height) - dy);
    if (w <= 0 || h <= 0)
        return;
    CImageWindow source(m_KeepingImage, u32(sx), u32(sy), u32(w), u32(h));
    // Made after the lock, since the window takes the target's address at once, and the lock scope
    // lasts until the conversion is done.
    CImageWindow destination(*target, u32(dx), u32(dy), u32(w), u32(h));
    ConvertImage(&destination, &source, nullptr, false, 0);
}

// ---------------------------------------------------------------- texts

const char* CSaveManager::GetText(u32 index) const
{
    // Null past the end of the list; an empty text for entry 0 and for a file whose header is not
    // valid. The pointer holds until the next ScanSaves clears the names.
    return index < m_SaveNames.size() ? m_SaveNames[index].c_str() : nullptr;
}

// The text lies in one static buffer that the next call overwrites, so a caller that keeps it must
// copy it.
const char* CSaveManager::FormatSaveTime()
{
    static char buffer[64];
    const std::string text = FormatDate(false);
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    return buffer;
}

std::string CSaveManager::FormatSaveDate()
{
    return FormatDate(true);
}
