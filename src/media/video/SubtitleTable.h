#pragma once
// Subtitle files and the table a video item asks for the line due at the
// movie's current time (seconds of movie time: the current frame divided by
// the frame rate). The whole file is read into memory through the file
// manager and parsed with a string stream, one record per ReadRecord; the
// base table reads brace records ({start}{end}text, '|' for a line break),
// CSrtSubtitleTable reads SubRip blocks.
//
// Any bytes load: the readers skip characters by count and do not check
// them, so a malformed block gives wrong times or text, never a read past
// the data. A record whose times did not parse (the blank lines at the end
// of a file, a truncated block) is dropped.
#include "host/Types.h"

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

class CFileManager;

struct CSubtitleRecord
{
    float start = 0.0f; // seconds (SubRip) or as written (brace records)
    float end = 0.0f;
    std::string text;
};

class CSubtitleTable
{
public:
    CSubtitleTable() = default;
    virtual ~CSubtitleTable();
    CSubtitleTable(const CSubtitleTable&) = delete;
    CSubtitleTable& operator=(const CSubtitleTable&) = delete;

    // Reads one record at the stream's position. False when its times did
    // not parse: the record is then not kept. Brace records store their
    // times as written; the base is not used.
    virtual bool ReadRecord(std::istream& in, float& start, float& end, std::string& text);
    // The SubRip reader's unit: h·B·B + m·B + s + ms/1000. 60 gives seconds;
    // the default 100 is kept for the game's files, written for it (a minute
    // and a half, 00:01:30,500, reads as 130.5).
    virtual void SetBaseTime(float base) { m_Base = base; }

    // Replaces the records with those of the data file `name` and rewinds.
    // False, with no records, when the file cannot be opened (untraced) or
    // not read whole ("Error reading Subtitle file").
    bool Load(CFileManager& files, const char* name);
    // The parsing half of Load, over bytes in memory: always true.
    bool LoadText(const char* data, std::size_t size);

    // The text due at `time`: a record's text strictly inside its interval,
    // else "" (and the cursor steps past the records that ended before
    // `time`). Times are expected to grow between Rewinds.
    const char* GetText(float time);
    // The text due during a frame shown from `from` to `to` seconds: a
    // record's text when the two intervals overlap (the record starts before
    // the frame ends and ends after the frame starts), else "" (and the
    // cursor steps past the records that ended by `from`). A frame of no
    // length (from = to) answers as GetText(from).
    const char* GetText(float from, float to);
    void Rewind() { m_Cursor = 0; }
    void Clear();

    float GetBaseTime() const { return m_Base; }
    const std::vector<CSubtitleRecord>& GetRecords() const { return m_Records; }
    std::size_t GetCursor() const { return m_Cursor; }

protected:
    std::size_t m_Cursor = 0;
    std::vector<CSubtitleRecord> m_Records;
    float m_Base = 100.0f;
};

class CSrtSubtitleTable : public CSubtitleTable
{
public:
    ~CSrtSubtitleTable() override = default;
    bool ReadRecord(std::istream& in, float& start, float& end, std::string& text) override;

private:
    // h:m:s,ms into one time by the base; false when a number did not parse.
    bool ReadTime(std::istream& in, float& time) const;
};
