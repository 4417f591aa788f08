#pragma once
// The game's save storage: the engine's save files with the user part
// ("USR" and a number after the date), temporary saves numbered by slot and
// user number, and two game records after the engine's: the journal (tag 7)
// and the in-game interface state (tag 8, always last): the inventory with
// each object's age and value, the subjects told, the encyclopedia's card
// states.
//
// A load checks the whole file first, field by field against the bytes
// left, and applies its records in file order only when all of it is valid;
// a record refused part-way puts back what the records before it replaced
// (the engine's part, and the journal).
//
// Main thread only.
#include "core/SaveManager.h"
#include "game/Journal.h"

#include <string>
#include <vector>

constexpr u8 kSaveJournal = 7;
constexpr u8 kSaveInterface = 8;

// The interface-state block at the file's position: any object held is
// given back first (the in-game interface's UndoDrag), then the inventory
// list (g_Inventory) with each entry's age and value, the subjects told in
// byte order, the card states. False (traced) on a failed write.
bool SaveInterfaceState(std::FILE* file);
// Checks the block whole, then replaces the inventory list, the subjects
// told and the card states; false (traced, nothing changed) on a damaged
// block. The inventory slots show the restored list at the next frame.
bool LoadInterfaceState(std::FILE* file);

class CSaveGameManager : public CSaveManager
{
public:
    bool Save(i32 slot, const char* name, i32 userNumber) override;  // 1
    bool Load(i32 slot, i32 userNumber) override;                    // 2
    bool LoadPicture(u32 index) override;                            // 3: SelectSave
    bool ReadSaveInfo(i32 index) override;                           // 4: IsSlotEmpty
    bool GetUserNumber(i32 slot, i32* number) override;              // 5
    void ScanSaves(const char* folder) override;                     // 6
    i32 WriteVariables(std::FILE* file) override;                    // 7
    i32 ReadVariables(std::FILE* file) override;                     // 8

    bool SelectSave(u32 index) { return LoadPicture(index); }
    bool IsSlotEmpty(i32 slot) { return ReadSaveInfo(slot); }

    // ---- members, in order
    u8 m_PictureSelected = 0;
    u8 m_SavesExist = 0; // the last scan found a "Save.*" file
    u8 m_Loading = 0;
    std::vector<i32> m_UserNumbers; // entry k - 1 belongs to slot k

protected:
    bool ReadLoadHeader(std::FILE* file, SaveHeader& header) override;
    bool CheckLoadRecords(std::FILE* file, u32 count) override;
    // The engine's state and the journal. The interface state needs no
    // copy: it is the last record, checked whole before it replaces
    // anything, and nothing can fail after it.
    bool KeepLoadState() override;
    void ReleaseLoadState(bool restore) override;

private:
    // Reads the header and the optional user part; the number is -1
    // without one.
    static bool ReadHeaderAndUser(std::FILE* file, SaveHeader& header, i32* userNumber);
    // Walks the records as the load reads them, applying nothing.
    bool CheckRecords(std::FILE* file, u32 count) const;

    // The journal as it was before a load's records, during the load.
    std::vector<CJournalEntry> m_KeptJournal;
    i32 m_KeptJournalPage = 0;
    i32 m_KeptJournalPageCount = 0;
};
