/*
 * Maps save slots to files and adds two records, the journal and the interface state, to those
 * that CSaveManager writes and reads. A file holds a header, a block with the user number that may
 * be absent, then counted records that each start with a tag byte, with the interface state last.
 * CheckRecords walks the records with the same journal and interface readers as the real load, but
 * throws the results away. During a load those readers fill local copies, and the journal, the
 * inventory and the subjects are replaced only when their record has been read whole. A change to
 * a writer therefore needs the same change in its reader.
 */
#include "game/SaveGameManager.h"

#include "core/Core.h"
#include "game/Dialog.h"
#include "game/Journal.h"
#include "game/MainInterface.h"
#include "host/FileSystem.h"
#include "host/Paths.h"
#include "host/System.h"
#include "platform/Trace.h"
#include "ui/Interface.h"

#include <cstdio>
#include <cstring>

namespace
{
// Patterns must use the lld conversion, since both numbers are passed as long long. A pattern with
// one number simply leaves b unused, and a name over 47 characters is cut.
std::string Numbered(const char* pattern, long long a, long long b = 0)
{
    char name[48];
    std::snprintf(name, sizeof name, pattern, a, b);
    return name;
}

bool WriteTag(std::FILE* file, u8 tag)
{
    return std::fwrite(&tag, 1, 1, file) == 1;
}

bool ReadTag(std::FILE* file, u8& tag)
{
    return std::fread(&tag, 1, 1, file) == 1;
}

// Bytes left are checked before each fixed-size field, so that a count
// read from the file cannot run the reader past its end.
bool Has(std::FILE* file, long bytes)
{
    // A negative count of bytes left means that it could not be found, and is treated as nothing
    // left.
    const long left = SaveBytesLeft(file);
    return left >= 0 && left >= bytes;
}

bool Fail(const char* what)
{
    // The result is false whatever the text, so a reader can trace and give up in one return
    // statement.
    DebugTrace("Erreur ( CSaveGameManager \\ Load ) : %s !\n", what);
    return false;
}

// ---- journal (tag 7)

bool WriteJournal(std::FILE* file)
{
    // The order is the tag, the number of entries, type, id, picture and video of each entry, then
    // the two page numbers. ReadJournal expects exactly this order.
    if (!WriteTag(file, kSaveJournal) || !WriteSaveU32(file, static_cast<u32>(g_Journal.size())))
        return false;
    for (const CJournalEntry& entry : g_Journal)
        if (!WriteSaveU32(file, entry.m_Type) || !WriteSaveU32(file, entry.m_Id) ||
            !WriteSaveText(file, entry.m_Picture) || !WriteSaveText(file, entry.m_Video))
            return false;
    return WriteSaveU32(file, static_cast<u32>(g_nJournalPage)) &&
           WriteSaveU32(file, static_cast<u32>(g_nJournalPageCount));
}

// Reads the journal record after its tag; false (traced) when it is cut
// short, a text is too long or a type is outside 0 to 2.
bool ReadJournal(std::FILE* file, std::vector<CJournalEntry>& entries, u32& page, u32& pages)
{
    u32 count = 0;
    if (!Has(file, 4) || !ReadSaveU32(file, count))
        return Fail("journal coupé");
    entries.clear();
    // Nothing is reserved from count: one that is too large ends at the first entry for which the
    // file has no bytes left.
    for (u32 i = 0; i < count; ++i)
    {
        CJournalEntry entry;
        if (!Has(file, 8) || !ReadSaveU32(file, entry.m_Type) || !ReadSaveU32(file, entry.m_Id))
            return Fail("entrée de journal coupée");
        if (entry.m_Type > 2)
            return Fail("type d'entrée de journal inconnu");
        if (!ReadSaveText(file, entry.m_Picture) || !ReadSaveText(file, entry.m_Video))
            return Fail("texte d'entrée de journal invalide");
        // An id already listed is dropped without failing, and the first entry wins: ids 5, 7, 5
        // give two entries. The duplicate has still been read in full, so the next entry starts at
        // the right byte.
        bool listed = false;
        for (const CJournalEntry& other : entries)
            listed = listed || other.m_Id == entry.m_Id;
        if (!listed)
            entries.push_back(std::move(entry));
    }
    if (!Has(file, 8) || !ReadSaveU32(file, page) || !ReadSaveU32(file, pages))
        return Fail("pages du journal coupées");
    return true;
}

// ---- interface state (tag 8)

struct InterfaceState
{
    std::vector<CInventoryEntry> inventory;
    std::vector<std::string> subjects;
    long cardsPosition = -1; // where the card states begin
};

bool ReadInterfaceBlock(std::FILE* file, InterfaceState& state, u32 now)
{
    u32 count = 0;
    if (!Has(file, 4) || !ReadSaveU32(file, count))
        return Fail("inventaire coupé");
    for (u32 i = 0; i < count; ++i)
    {
        CInventoryEntry entry;
        u32 age = 0;
        u32 value = 0;
        if (!ReadSaveText(file, entry.name) || !Has(file, 8) || !ReadSaveU32(file, age) ||
            !ReadSaveU32(file, value))
            return Fail("objet d'inventaire invalide");
        // The file holds ages, not times, because the clock differs between runs. An object of age
        // 15000 loaded at 4000 gets a time that wraps below zero, yet now - addTime still gives
        // 15000 at that moment, as both are unsigned.
        entry.addTime = now - age;
        entry.value = static_cast<i32>(value);
        state.inventory.push_back(std::move(entry));
    }
    if (!Has(file, 4) || !ReadSaveU32(file, count))
        return Fail("sujets coupés");
    for (u32 i = 0; i < count; ++i)
    {
        std::string name;
        if (!ReadSaveText(file, name))
            return Fail("sujet invalide");
        state.subjects.push_back(std::move(name));
    }
    // The card states: u32 count, then count records of 5 bytes, read by
    // the database from cardsPosition. The block is stepped over, so that
    // the check of the whole file finds its end after it.
    state.cardsPosition = std::ftell(file);
    // For 3 cards this steps over 4 + 15 bytes. Has is asked first because fseek can succeed
    // beyond the end of a file and would not show that the block is cut.
    if (state.cardsPosition < 0 || !Has(file, 4) || !ReadSaveU32(file, count) ||
        !Has(file, 5L * static_cast<long>(count)) || std::fseek(file, 5L * static_cast<long>(count), SEEK_CUR) != 0)
        return Fail("fiches coupées");
    return true;
}

} // namespace

bool SaveInterfaceState(std::FILE* file)
{
    // Whatever the hand holds goes back to the inventory first: no save
    // holds an object in the hand.
    CCore* core = CCore::PeekInstance();
    if (CInterface* ui = core ? core->m_SecondInterface : nullptr)
        ui->UndoDrag();
    // One reading of the clock serves the whole inventory, so the differences between the objects'
    // ages stay exact.
    const u32 now = timeGetTime();
    // From the first failed write on, ok keeps the later ones from running.
    bool ok = WriteSaveU32(file, static_cast<u32>(g_Inventory.size()));
    for (const CInventoryEntry& entry : g_Inventory)
        ok = ok && WriteSaveText(file, entry.name) && WriteSaveU32(file, now - entry.addTime) &&
             WriteSaveU32(file, static_cast<u32>(entry.value));
    ok = ok && WriteSaveU32(file, static_cast<u32>(g_Dialog.m_SubjectsTold.size()));
    // Only the names go to the file; LoadInterfaceState marks each one it reads as told.
    for (const auto& [name, told] : g_Dialog.m_SubjectsTold)
        ok = ok && WriteSaveText(file, name);
    // Without a core a count of 0 is written, so that the block keeps the shape ReadInterfaceBlock
    // expects.
    ok = ok && (core ? core->m_DataBase.SaveCardStates(file) : WriteSaveU32(file, 0));
    if (!ok)
        DebugTrace("Erreur ( CSaveGameManager \\ SaveInterfaceState ) : écriture impossible !\n");
    return ok;
}

bool LoadInterfaceState(std::FILE* file)
{
    InterfaceState state;
    // The whole block is parsed first, which leaves the file after the cards; the seek goes back
    // to where the database has to start reading.
    if (!ReadInterfaceBlock(file, state, timeGetTime()) || std::fseek(file, state.cardsPosition, SEEK_SET) != 0)
        return false;
    CCore* core = CCore::PeekInstance();
    // The cards are loaded before the lists below are replaced, so a failure here leaves the
    // inventory and the subjects as they were.
    if (core && !core->m_DataBase.LoadCardStates(file))
        return Fail("fiches illisibles");
    g_Inventory.assign(state.inventory.begin(), state.inventory.end());
    g_Dialog.m_SubjectsTold.clear();
    for (const std::string& name : state.subjects)
        g_Dialog.m_SubjectsTold[name] = true;
    return true;
}

// ---------------------------------------------------------------- manager

bool CSaveGameManager::Save(i32 slot, const char* name, i32 userNumber)
{
    // Nothing is touched while the manager is busy.
    if (IsBusy("Save"))
        return false;
    std::string path;
    bool found = false;
    bool withPicture = false;
    // Slots below -1 are temporary files, one for each user: slot -2 of user 3 is
    // "Save002_03.tmp". The sign is changed in long long because the lowest i32 has no positive
    // counterpart.
    if (slot < -1)
        found = PlayerFilePath(Numbered("Save%03lld_%02lld.tmp", -static_cast<long long>(slot), userNumber), path,
                               true);
    else if (!name || slot == -1)
        // Slot -1 with a name is the quick save too: the paths list has no
        // entry -1.
        found = QuickSavePath(path, true);
    else if (static_cast<u32>(slot) < m_SavePaths.size())
    {
        // A listed slot is written over its own file. Only the numbered saves carry a picture, not
        // the temporary and quick ones.
        path = m_SavePaths[static_cast<u32>(slot)];
        found = withPicture = true;
    }
    else
    {
        // A slot past the end of the list makes a new file: 12 gives "Save.012".
        found = PlayerFilePath(Numbered("Save.%03lld", slot), path, true);
        withPicture = true;
    }
    if (!found)
    {
        DebugTrace("Erreur ( CSaveGameManager \\ Save ) : fichier de sauvegarde %d introuvable !\n", slot);
        return false;
    }
    // A user number of -1 is stored as 0xFFFFFFFF, and ReadHeaderAndUser's cast turns it back into
    // -1.
    const u32 number = static_cast<u32>(userNumber);
    return WriteSaveFile(path, name, withPicture, &number);
}

i32 CSaveGameManager::WriteVariables(std::FILE* file)
{
    const i32 count = CSaveManager::WriteVariables(file); // closes the file when it fails
    if (count < 0)
        return -1;
    if (!WriteJournal(file) || !WriteTag(file, kSaveInterface) || !SaveInterfaceState(file))
    {
        DebugTrace("Erreur ( CSaveGameManager \\ WriteVariables ) : écriture impossible !\n");
        // Closed on failure, as the base does, so that -1 has one meaning for the caller: the file
        // is already closed.
        std::fclose(file);
        return -1;
    }
    // The two records written here join the base's count, so 5 becomes 7. CheckRecords refuses a
    // file whose count and contents disagree.
    return count + 2;
}

i32 CSaveGameManager::ReadVariables(std::FILE* file)
{
    // The base reads the tag and the records it knows. The journal and interface tags come back
    // with their contents still unread, and are handled below.
    const i32 tag = CSaveManager::ReadVariables(file);
    // Load sets this flag; it drops as soon as the inventory record has been read, before the
    // records that follow it.
    if (tag == kSaveInventory)
        m_Loading = 0;
    if (tag >= 1 && tag <= 5)
        return tag;
    if (tag == kSaveJournal)
    {
        // Read into locals, so that a cut record leaves the current journal and its pages alone.
        std::vector<CJournalEntry> entries;
        u32 page = 0;
        u32 pages = 0;
        if (!ReadJournal(file, entries, page, pages))
            return -1;
        g_Journal = std::move(entries);
        g_nJournalPage = static_cast<i32>(page);
        g_nJournalPageCount = static_cast<i32>(pages);
        return tag;
    }
    if (tag == kSaveInterface)
        return LoadInterfaceState(file) ? tag : -1;
    return -1;
}

bool CSaveGameManager::ReadHeaderAndUser(std::FILE* file, SaveHeader& header, i32* userNumber)
{
    if (!ReadSaveHeader(file, header))
        return false;
    *userNumber = -1;
    // Remembered because the user block may be absent: the bytes tried below then belong to what
    // follows the header.
    const long position = std::ftell(file);
    char user[3];
    u32 number = 0;
    // The block is 7 bytes, the letters USR and a u32. A file with fewer bytes left simply has no
    // user number.
    if (position >= 0 && Has(file, 7) && std::fread(user, 1, 3, file) == 3 && std::memcmp(user, "USR", 3) == 0 &&
        ReadSaveU32(file, number))
    {
        *userNumber = static_cast<i32>(number);
        return true;
    }
    // Without the block the file goes back to just after the header. The result is still true,
    // with the number left at -1.
    return position >= 0 && std::fseek(file, position, SEEK_SET) == 0;
}

bool CSaveGameManager::CheckRecords(std::FILE* file, u32 count) const
{
    for (u32 i = 0; i < count; ++i)
    {
        u8 tag = 0;
        if (!ReadTag(file, tag))
            return Fail("enregistrement coupé");
        if (tag >= 1 && tag <= 5)
        {
            // CheckSaveRecords reads the tag itself, so the byte just taken is given back before
            // it checks this one record.
            if (std::fseek(file, -1, SEEK_CUR) != 0 || !CheckSaveRecords(file, 1))
                return Fail("enregistrement du moteur invalide");
        }
        else if (tag == kSaveJournal)
        {
            std::vector<CJournalEntry> entries;
            u32 page = 0;
            u32 pages = 0;
            if (!ReadJournal(file, entries, page, pages))
                return false;
        }
        else if (tag == kSaveInterface)
        {
            InterfaceState state;
            // The time is 0 because the entries are dropped; only the shape of the block matters
            // here.
            if (!ReadInterfaceBlock(file, state, 0))
                return false;
            // The interface state may only be the last record: with a count of 7 it is accepted at
            // i = 6 and nowhere else.
            if (i + 1 != count)
                return Fail("données après l'état de l'interface");
        }
        else
        {
            DebugTrace("Erreur ( CSaveGameManager \\ Load ) : type d'enregistrement %u refusé !\n", tag);
            return false;
        }
    }
    // The counted records end the file: bytes after them mean a count or
    // a record that is not what was written.
    if (SaveBytesLeft(file) != 0)
        return Fail("données après le dernier enregistrement");
    return true;
}

bool CSaveGameManager::Load(i32 slot, i32 userNumber)
{
    if (IsBusy("Load"))
        return false;
    std::string path;
    if (slot < -1)
    {
        // The name is built exactly as in Save, user number included, so a temporary save is found
        // only under the user who made it.
        if (!PlayerFilePath(Numbered("Save%03lld_%02lld.tmp", -static_cast<long long>(slot), userNumber), path,
                            false))
            return false;
    }
    else if (!LoadPath(slot, path))
        return false;
    // Set only once a path is known, so a slot that has none leaves both flags as they were.
    m_Loading = 1;
    m_InventoryReset = 1;
    return LoadFile(path, slot >= 0);
}

bool CSaveGameManager::ReadLoadHeader(std::FILE* file, SaveHeader& header)
{
    // The number is read only to move the file past its block; the caller gets the header alone.
    i32 storedUser = -1;
    return ReadHeaderAndUser(file, header, &storedUser);
}

bool CSaveGameManager::CheckLoadRecords(std::FILE* file, u32 count)
{
    return CheckRecords(file, count);
}

bool CSaveGameManager::KeepLoadState()
{
    if (!CSaveManager::KeepLoadState())
        return false;
    // Copied, not moved, because the current journal must stay in use until the load replaces it.
    m_KeptJournal = g_Journal;
    m_KeptJournalPage = g_nJournalPage;
    m_KeptJournalPageCount = g_nJournalPageCount;
    return true;
}

void CSaveGameManager::ReleaseLoadState(bool restore)
{
    if (restore)
    {
        // Moving is enough, since the kept copy is not needed again; the clear below empties it
        // whether or not it was restored.
        g_Journal = std::move(m_KeptJournal);
        g_nJournalPage = m_KeptJournalPage;
        g_nJournalPageCount = m_KeptJournalPageCount;
    }
    m_KeptJournal.clear();
    CSaveManager::ReleaseLoadState(restore);
}

bool CSaveGameManager::LoadPicture(u32 index)
{
    // Each way out sets m_PictureSelected to match the result, so a failed call does not leave an
    // earlier picture marked as selected.
    if (m_SavePaths.empty() || index >= m_SavePaths.size())
    {
        m_PictureSelected = 0;
        return false;
    }
    std::FILE* file = HostOpenPath(m_SavePaths[index].c_str(), "rb");
    if (!file)
    {
        m_PictureSelected = 0;
        return false;
    }
    SaveHeader header;
    i32 user = -1;
    // The picture comes after the user block, so the block has to be stepped over first, even
    // though the number is not used.
    const bool read = ReadHeaderAndUser(file, header, &user) && ReadPicture(file);
    std::fclose(file);
    m_PictureSelected = read ? 1 : 0;
    return read;
}

bool CSaveGameManager::ReadSaveInfo(i32 index)
{
    std::string path;
    // The result is reversed: true means that there is no readable save, false that there is one.
    // An index past the list is therefore true.
    if (index >= 0 && static_cast<u32>(index) >= m_SavePaths.size())
        return true;
    if (index < -1)
    {
        // The name Save writes carries the user number; this one is kept.
        if (!PlayerFilePath(Numbered("Save%03lld.tmp", -static_cast<long long>(index)), path, false))
            return true;
    }
    else if (index == 0 && !m_SavesExist)
        return true;
    else if (index < 0 || !LoadPath(index, path))
        return true;
    std::FILE* file = HostOpenPath(path.c_str(), "rb");
    if (!file)
        return true;
    SaveHeader header;
    i32 user = -1;
    const bool whole = ReadHeaderAndUser(file, header, &user);
    std::fclose(file);
    // Only the header and the user block have been read, so false does not promise that the
    // records are whole.
    return !whole;
}

bool CSaveGameManager::GetUserNumber(i32 slot, i32* number)
{
    // Slots count from 1 here: slot 1 reads element 0, because ScanSaves stores no number for path
    // 0. On false, number is left unwritten.
    if (m_UserNumbers.empty() || slot <= 0 || static_cast<std::size_t>(slot) > m_UserNumbers.size() || !number)
        return false;
    *number = m_UserNumbers[static_cast<std::size_t>(slot) - 1];
    return true;
}

void CSaveGameManager::ScanSaves(const char* folder)
{
    // The base goes first because it refills m_SavePaths, from which everything below is worked
    // out.
    CSaveManager::ScanSaves(folder);
    m_UserNumbers.clear();
    m_SavesExist = 0;
    if (m_SavePaths.empty())
        return;
    // Any file "Save.*" of the profile folder, ignoring case.
    const std::string& first = m_SavePaths[0];
    // The folder comes from the first path: "a/b/Save.000" gives "a/b/Save.*", and a path without
    // a slash gives "./Save.*".
    const std::size_t cut = first.find_last_of('/');
    const std::string pattern = (cut == std::string::npos ? std::string(".") : first.substr(0, cut)) + "/Save.*";
    WIN32_FIND_DATAA found;
    // One match is enough; the search is closed at once and its names are not used.
    if (HANDLE search = FindFirstFileA(pattern.c_str(), &found); search != INVALID_HANDLE_VALUE)
    {
        m_SavesExist = 1;
        FindClose(search);
    }
    for (std::size_t k = 1; k < m_SavePaths.size(); ++k)
    {
        i32 user = -1;
        if (std::FILE* file = HostOpenPath(m_SavePaths[k].c_str(), "rb"))
        {
            SaveHeader header;
            if (!ReadHeaderAndUser(file, header, &user))
                user = -1;
            std::fclose(file);
        }
        // A file that cannot be opened or read still adds a -1, so that element k - 1 keeps
        // belonging to path k.
        m_UserNumbers.push_back(user);
    }
}
