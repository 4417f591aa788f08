#pragma once
// The engine's save storage: the registry of script variables that belong
// in a save and their records, the save picture (a small copy of the screen
// shown by the load menu) with its file block, the date text, and a default
// writing, reading and listing of save files that the game's save manager
// derives from and overrides slot by slot.
//
// Files: the player folder is the file manager's root + "..\Users\" + the
// folder text of the last ScanSaves (one plain name: nothing else is
// accepted, so no player name leads out of the users folder). Save number n
// is "Save.%03d" there, temporary saves "Save%03d.tmp" (the negated slot),
// the quick save "Save.tmp" in the engine's install path.
//
// A save is written to a temporary file beside its target and renamed into
// place once whole: a failed save leaves the previous file as it was. A
// load is all or nothing: it checks the whole file before it applies
// anything of it, and what a record can still refuse once applying has begun
// (a saved array that its scripts' reader does not read as written, an
// inventory object that is no run-time item) puts back what the records
// before it replaced. The picture is shown only when every record applied.
//
// Main thread only.
#include "core/SaveFile.h"
#include "platform/DirectDrawSurface.h"
#include "raster/BufferImage.h"
#include "script/ScriptMemory.h"

#include <map>
#include <string>
#include <vector>

class CSaveManager
{
public:
    CSaveManager();
    virtual ~CSaveManager();

    CSaveManager(const CSaveManager&) = delete;
    CSaveManager& operator=(const CSaveManager&) = delete;

    // ---- virtual operations, in slot order (slot 0 is the destructor)
    // Slot below -1: temporary save -slot; no name: the quick save (no
    // picture); a listed slot: its listed file; any other slot: "Save.%03d".
    // The third argument is the game's; the default does not use it.
    virtual bool Save(i32 slot, const char* name, i32 userNumber); // 1
    // Slot below -1: temporary save; -1: the quick save; a listed slot: its
    // file; any other slot fails.
    virtual bool Load(i32 slot, i32 userNumber); // 2
    // Reads the picture of a listed save.
    virtual bool LoadPicture(u32 index); // 3
    // True when there is no valid save there (the game's IsSlotEmpty): an
    // index that is neither a temporary save nor listed, index 0 without a
    // "Save.000", a file that does not open or whose header is not whole.
    virtual bool ReadSaveInfo(i32 index); // 4
    // The game's slot-user-number look-up; the engine has none: false.
    virtual bool GetUserNumber(i32 slot, i32* number); // 5
    virtual void ScanSaves(const char* folder);        // 6
    // One record per registered variable in name order (one per inventory
    // item for an inventory variable); the count, or -1 after closing the
    // file on a failed write or a type outside 1 to 5.
    virtual i32 WriteVariables(std::FILE* file); // 7
    // One record: its type, -1 on a failed read or apply, or a type byte
    // outside 1 to 5 as it is, unread further.
    virtual i32 ReadVariables(std::FILE* file); // 8

    // ---- variables
    // False when the name is registered already.
    bool AddVariable(const char* name, u32 type);
    void ClearVariables();

    // ---- the picture
    bool WritePicture(std::FILE* file);
    // False unless the block has the configured size and all its bytes.
    bool ReadPicture(std::FILE* file);
    // The frame being shown, scaled into the capture surface and kept.
    void CaptureThumbnail();
    // Picture size = screen size x scale + 0.5, rounded down; divisor =
    // 1 / scale, truncated (0 for a scale of 0 or less). Creates the
    // surfaces and images for that size.
    void SetPictureSize(u32 value, float scale);
    // The same with a fixed picture size in pixels; the divisor is the
    // screen width over the picture width. False for a size of 0.
    bool CreatePictureSurfaces(u32 value, u32 width, u32 height);
    // The transfer and kept pictures at the picture size, black.
    void CreatePictureImages();
    void ReleaseSurfaces();
    // Re-creates the surfaces and refills them from the kept copy.
    void RestoreSurfaces();
    // The loaded picture onto the target, unscaled, its top-left corner at
    // (x, y); at the target's origin when x is 0. Clipped to the target.
    void DrawThumbnail(i32 x, i32 y, CImage* target);

    // ---- listing and dates
    // The index-th save name; null outside the list.
    const char* GetText(u32 index) const;
    // "dd/mm/yyyy hh:mm" (month first unless the keyboard layout is French),
    // in one process-wide buffer.
    static const char* FormatSaveTime();
    // The date text of a save: the same with seconds.
    static std::string FormatSaveDate();

    // Where records get and put the script values and the inventory; null
    // (the default) for the engine's script manager and in-game interface.
    void SetScriptSide(CSaveScriptSide* side) { m_ScriptSide = side; }
    CSaveScriptSide& ScriptSide();

    // The host path of a file of the player folder (false when the folder
    // text is not one plain name or the path does not resolve). With
    // forCreate a missing player folder (and users folder) is made first;
    // the path of one that cannot be made is traced.
    bool PlayerFilePath(const std::string& fileName, std::string& path, bool forCreate) const;
    bool QuickSavePath(std::string& path, bool forCreate) const;
    // True, traced for `method` ("Save" or "Load"), while a load of this
    // manager runs, or a save and `method` is "Save": a script that the
    // hooks call (SaveGlobalArray, LoadGlobalArray) may not start another
    // one, which would mix the states of two games in the game or in a file.
    // The running one goes on, and its answer is its own. A load from a
    // save's hook is the game's: it applies, and that save writes nothing.
    bool IsBusy(const char* method) const;
    // Whether a save or a load runs, untraced.
    bool IsRunning() const { return m_Busy != 0; }
    // True for one plain folder name: not empty, not "." or "..", no
    // separator, ':' or control character.
    static bool IsPlainFolderName(const std::string& name);

    // ---- members, in order
    std::map<CScriptText, u32, std::less<>> m_Variables; // AddVariableSav's names
    u32 m_PictureWidth = 0;
    u32 m_PictureHeight = 0;
    u32 m_PictureValue = 0;
    CDirectDrawSurface m_LoadedPicture;
    CDirectDrawSurface m_CapturePicture;
    CBufferImage m_TransferImage; // a8r8g8b8
    CBufferImage m_KeepingImage;  // a8r8g8b8: the kept copy of the picture
    u32 m_PictureDivisor = 0;
    std::string m_Folder;
    u8 m_PictureLoaded = 0;
    u8 m_TempSavePresent = 0;
    u8 m_InventoryReset = 0;
    std::vector<std::string> m_SaveNames;
    std::vector<std::string> m_SavePaths;

protected:
    // The file of a load, LoadPicture or ReadSaveInfo slot; false when the
    // slot names none.
    bool LoadPath(i32 slot, std::string& path) const;
    // Checks the whole file, then reads its picture (withPicture) and
    // applies its records in order.
    bool LoadFile(const std::string& path, bool withPicture);
    // The header a load reads (the game adds its user part) and the check
    // of the records before any is applied.
    virtual bool ReadLoadHeader(std::FILE* file, SaveHeader& header);
    virtual bool CheckLoadRecords(std::FILE* file, u32 count);
    // What a load replaces, kept before its first record is applied: the
    // script globals and the inventory (the game adds its own). Released
    // once the records are read; with `restore` (a record failed) it is put
    // back first. False when it cannot be kept (the script state at its
    // memory cap): nothing is kept and the load is refused.
    virtual bool KeepLoadState();
    virtual void ReleaseLoadState(bool restore);
    // Writes a whole save to `path` through a temporary file beside it;
    // with a user number, the "USR" part follows the date.
    bool WriteSaveFile(const std::string& path, const char* name, bool withPicture,
                       const u32* userNumber = nullptr);

private:
    void CreateSurfaces();
    // The keeping image into the transfer image and both surfaces.
    void RefillFromKept(CDirectDrawSurface* surface);
    // ReadPicture in two steps: the block into the transfer image (false
    // unless it has the configured size and all its bytes), then the
    // transfer image into the loaded picture and the kept copy.
    bool ReadPictureBlock(std::FILE* file);
    void ShowReadPicture();

    CSaveScriptSide* m_ScriptSide = nullptr;
    std::vector<std::string> m_KeptInventory; // by name, during a load
    u8 m_Busy = 0;                            // 1 a save runs, 2 a load
    u32 m_LoadsApplied = 0;                   // loads that applied their records
};
