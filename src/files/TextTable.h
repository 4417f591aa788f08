#pragma once
// The text table: every text the game shows, by 32-bit id, each with the
// name of a sound file (for spoken lines).
//
// File (little-endian): "STRv02.00.00" (12 bytes, no terminator), a u32
// header value, a u32 record count N, N records of four u32 (id, sound-name
// length, text length, entry value), then for each distinct id in ascending
// order its sound name and its text, each of its length in bytes. A string's
// value is its bytes up to the first zero byte; it is at most 65,535 bytes.
// A repeated id keeps the lengths and value of its last record.
#include "host/Types.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>

class CFileManager;

struct CTextEntry
{
    u32 value = 0;
    u32 textLength = 0;
    u32 soundLength = 0;
    std::string sound;
    std::string text;
};

class CTextTable
{
public:
    static constexpr char kSignature[] = "STRv02.00.00";
    static constexpr u32 kMaxString = 65535;
    // A text table is small: Load refuses a file larger than this (bytes).
    static constexpr std::size_t kMaxFileSize = 64u << 20;

    CTextTable() = default;
    virtual ~CTextTable();

    // The file manager that Load reads through (the engine's own).
    void SetFileManager(CFileManager* fileManager) { m_FileManager = fileManager; }

    // Adds the entries of a text-table file to the table (entries of other
    // ids stay; a repeated id takes the new file's value and strings). A bad
    // file changes nothing, fails, and leaves a trace line.
    bool Load(const char* name);
    bool LoadFromMemory(const void* data, std::size_t size, const char* name = "");

    // The text of `id`: empty for 0, for an unknown id and for an entry
    // without text; valid until the table changes.
    const char* GetText(u32 id) const;
    // GetText for a caller that shows the text: an id other than 0 that the
    // table lacks is traced with the caller's name (for example
    // "CMainInterface \\ ShowTextId"), so that a wrong id in a script is found.
    // Once per id until the table is loaded or cleared again: a script may
    // ask for its text every frame.
    const char* GetTextOrTrace(u32 id, const char* caller) const;
    bool GetSoundFile(u32 id, std::string& text, std::string& sound) const;
    bool HasSoundFile(u32 id) const;
    void Clear();

    u32 GetHeaderValue() const { return m_HeaderValue; }
    const std::map<u32, CTextEntry>& GetEntries() const { return m_Entries; }

private:
    CFileManager* m_FileManager = nullptr;
    u32 m_HeaderValue = 0;
    std::map<u32, CTextEntry> m_Entries;
    // The ids GetTextOrTrace has told missing since the last Load or Clear.
    mutable std::set<u32> m_MissingTold;
};
