#pragma once
// The pieces of a save file that the engine writes and reads: texts, the
// header, the picture block and the typed records of the saved script
// variables, with the checks a save file gets before anything of it is
// applied. All integers are little-endian; a text is a u32 byte count and
// the bytes, no terminator, at most kSaveTextMax bytes.
//
// Every count and length is checked against the bytes the file still holds
// before it is read, so a damaged or hostile file fails cleanly.
#include "host/Types.h"

#include <cstdio>
#include <string>

// Record types of the saved variables.
constexpr u32 kSaveNumber = 1;
constexpr u32 kSaveString = 2;
constexpr u32 kSaveBoolean = 3;
constexpr u32 kSaveInventory = 4;
constexpr u32 kSaveArray = 5;

constexpr u32 kSaveTextMax = 255;
// The scripts' reader gives back at most this many bytes of a saved array's
// string and passes over the rest: a longer string is written whole and is
// no fault of the file.
constexpr u32 kSaveArrayStringMax = 4095;

// What the records are made of and applied to: the script globals, the
// scripts' array writer and reader, and the in-game interface's inventory.
// The engine's form goes to the script manager and the core; tests and the
// fuzzer record.
class CSaveScriptSide
{
public:
    virtual ~CSaveScriptSide() = default;
    // A missing global reads 0, an empty text, false (true only for 1);
    // false only when the globals cannot be reached at all.
    virtual bool GetGlobalNumber(const char* name, float& value) = 0;
    virtual bool GetGlobalString(const char* name, std::string& value) = 0;
    virtual bool GetGlobalBool(const char* name, bool& value) = 0;
    virtual bool SetGlobalNumber(const char* name, float value) = 0;
    virtual bool SetGlobalString(const char* name, const char* value) = 0;
    virtual bool SetGlobalBool(const char* name, bool value) = 0;
    // The scripts write and read the array's own records at the file's
    // position.
    virtual bool SaveGlobalArray(std::FILE* file, const char* name) = 0;
    virtual bool LoadGlobalArray(std::FILE* file) = 0;
    // Around the records of a load: KeepGlobals takes a copy of the script
    // globals before the first record is applied (false, traced, when it
    // cannot: the load is then refused before its first record);
    // ReleaseGlobals puts that copy back when `restore` is set (a record
    // failed part-way, after others had replaced globals) and lets it go.
    virtual bool KeepGlobals() = 0;
    virtual void ReleaseGlobals(bool restore) = 0;
    // With first, from the first item; null after the last (or with no
    // in-game interface).
    virtual const char* GetInventoryItemName(bool first) = 0;
    virtual void ClearInventory() = 0;
    // As the script function AddInventoryItem: the run-time item of that
    // name into the in-game interface; false when either is missing or the
    // interface refuses it.
    virtual bool AddInventoryItem(const char* name) = 0;
};

// Bytes from the position to the end; -1 when the file cannot tell. Under
// a CSaveReadScope of that file, from the size the scope took.
long SaveBytesLeft(std::FILE* file);

// While one lives, the file is being read and does not change size: its
// size is taken once, when the scope is made, and SaveBytesLeft counts from
// it. Without one, every check of what is left seeks to the end and back,
// which makes stdio drop its buffer and read it again: a load that checks
// each value read made two seeks and a read of the file system per value.
// Scopes nest (an inner one of the same file keeps the outer's size). Per
// thread.
class CSaveReadScope
{
public:
    explicit CSaveReadScope(std::FILE* file);
    ~CSaveReadScope();
    CSaveReadScope(const CSaveReadScope&) = delete;
    CSaveReadScope& operator=(const CSaveReadScope&) = delete;

    // The size the innermost scope of that file took; -1 without one.
    static long SizeOf(std::FILE* file);

private:
    std::FILE* m_File;
    long m_Size;
    CSaveReadScope* m_Outer;
};

bool WriteSaveU32(std::FILE* file, u32 value);
bool ReadSaveU32(std::FILE* file, u32& value);
// Refuses (false) a text longer than kSaveTextMax.
bool WriteSaveText(std::FILE* file, const std::string& text);
// False when the length exceeds kSaveTextMax or the bytes left.
bool ReadSaveText(std::FILE* file, std::string& text);

constexpr char kSaveSignature[] = "SAV";
constexpr u8 kSaveVersion = 1;

struct SaveHeader
{
    u8 version = kSaveVersion;
    u32 recordCount = 0;
    std::string name;
    std::string date;
};

// Signature, version, record count, name, date. The count's position is
// given back, for the count to be patched once the records are written.
bool WriteSaveHeader(std::FILE* file, const SaveHeader& header, long* countPosition);
// False for another signature or a header cut short.
bool ReadSaveHeader(std::FILE* file, SaveHeader& header);

// The picture block: u32 width, u32 height, then the rows top first, each
// pixel 4 bytes blue, green, red, alpha (a8r8g8b8 little-endian). False
// unless the size is the one given and its bytes are all there; the file is
// then left after the block.
bool SkipPictureBlock(std::FILE* file, u32 width, u32 height);

// Writes one registered variable's records and gives how many (one per
// inventory item for type 4), or -1 on a failed write or a type outside 1
// to 5. The file is left open: the caller closes it.
i32 WriteSaveVariable(std::FILE* file, const std::string& name, u32 type, CSaveScriptSide& side);

// Reads one record and applies it. The type, or -1 on a failed read or a
// failed apply; a type byte outside 1 to 5 is returned as it is, nothing
// more read. With inventoryReset set, a type-4 record first empties the
// inventory and clears the flag. A saved array fails unless the scripts'
// reader stops exactly where the array's own records end (the end that
// CheckSaveRecords finds): a reader that reads more or fewer (a pair count
// that does not match what follows) has not read what was written.
i32 ReadSaveRecord(std::FILE* file, CSaveScriptSide& side, u8& inventoryReset);

// Walks `count` records from the position as ReadSaveRecord would read
// them, applying nothing: engine records by their layout, a saved array by
// its own "n", "s" and "t" records up to the first other byte. False when a
// record is cut short, a text is too long or a type byte is 0 (which ends a
// load as a failure). An array's string may be of any length that the file
// holds.
bool CheckSaveRecords(std::FILE* file, u32 count);
