#include "media/video/SubtitleTable.h"

#include "files/FileManager.h"
#include "platform/Trace.h"

#include <memory>
#include <new>
#include <sstream>

namespace
{
// One line up to its LF, less the CR of a CR LF pair. Files with bare LF
// keep every character.
bool ReadLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// A number the stream could not read leaves it failed: the failure is
// noted and the stream cleared (unless its data is spent), so that the
// block's layout is still walked and the next block can be read.
bool ReadNumber(std::istream& in, float& value)
{
    value = 0.0f;
    if (in >> value)
        return true;
    if (!in.eof())
        in.clear();
    return false;
}
} // namespace

CSubtitleTable::~CSubtitleTable()
{
    Clear();
}

void CSubtitleTable::Clear()
{
    m_Records.clear();
    m_Cursor = 0;
}

bool CSubtitleTable::Load(CFileManager& files, const char* name)
{
    Clear();
    u32 handle = 0;
    if (!name || !files.Open(&handle, name, "rb"))
        return false;
    u64 size = 0;
    bool sized = false;
    if (FileRecord* record = files.GetFileRecord(handle))
    {
        if (record->file)
        {
            const long here = std::ftell(record->file);
            if (here >= 0 && std::fseek(record->file, 0, SEEK_END) == 0)
            {
                const long length = std::ftell(record->file);
                std::fseek(record->file, here, SEEK_SET);
                if (length >= here)
                {
                    size = u64(length - here);
                    sized = true;
                }
            }
        }
        else if (record->archive)
        {
            size = record->archive->GetSize(u32(record->entry));
            sized = true;
        }
    }
    // A size the buffer cannot hold (a file that is not a plain file) is a
    // read that cannot be made whole.
    std::unique_ptr<char[]> buffer;
    if (sized && size <= 0xFFFFFFFFu)
        buffer.reset(new (std::nothrow) char[size ? std::size_t(size) : 1]);
    const u32 read = buffer ? files.Read(handle, buffer.get(), u32(size)) : 0;
    if (!buffer || (size != 0 && read != size))
    {
        DebugTrace("Error reading Subtitle file\n");
        files.Close(handle);
        return false;
    }
    files.Close(handle);
    return LoadText(buffer.get(), std::size_t(size));
}

bool CSubtitleTable::LoadText(const char* data, std::size_t size)
{
    Clear();
    std::istringstream in(std::string(data, size));
    // Each record is followed by the test, so empty data still makes one
    // call of the reader.
    do
    {
        CSubtitleRecord record;
        if (ReadRecord(in, record.start, record.end, record.text))
            m_Records.push_back(std::move(record));
        if (!in)
            break;
        const std::streamoff position = in.tellg();
        if (position < 0 || std::size_t(position) >= size)
            break;
    } while (true);
    Rewind();
    return true;
}

const char* CSubtitleTable::GetText(float time)
{
    if (m_Cursor >= m_Records.size())
        return "";
    const CSubtitleRecord& record = m_Records[m_Cursor];
    if (record.start < time && time < record.end)
        return record.text.c_str();
    // A record found here is shown from the next call on.
    while (m_Cursor < m_Records.size() && time > m_Records[m_Cursor].end)
        ++m_Cursor;
    return "";
}

const char* CSubtitleTable::GetText(float from, float to)
{
    if (from >= to)
        return GetText(from);
    if (m_Cursor >= m_Records.size())
        return "";
    const CSubtitleRecord& record = m_Records[m_Cursor];
    if (record.start < to && from < record.end)
        return record.text.c_str();
    // As with one time: a record found here is shown from the next call on.
    while (m_Cursor < m_Records.size() && from >= m_Records[m_Cursor].end)
        ++m_Cursor;
    return "";
}

bool CSubtitleTable::ReadRecord(std::istream& in, float& start, float& end, std::string& text)
{
    in.ignore(1);
    bool parsed = ReadNumber(in, start);
    in.ignore(2);
    parsed = ReadNumber(in, end) && parsed;
    in.ignore(1);
    text.clear();
    std::getline(in, text);
    for (char& c : text)
        if (c == '|')
            c = '\n';
    return parsed;
}

bool CSrtSubtitleTable::ReadTime(std::istream& in, float& time) const
{
    float h = 0.0f, m = 0.0f, s = 0.0f, ms = 0.0f;
    bool parsed = ReadNumber(in, h);
    in.ignore(1);
    parsed = ReadNumber(in, m) && parsed;
    in.ignore(1);
    parsed = ReadNumber(in, s) && parsed;
    in.ignore(1);
    parsed = ReadNumber(in, ms) && parsed;
    // In this order, in single precision: the game's files were timed so.
    time = m_Base * m_Base * h + m_Base * m + 0.001f * ms + s;
    return parsed;
}

bool CSrtSubtitleTable::ReadRecord(std::istream& in, float& start, float& end, std::string& text)
{
    std::string line;
    ReadLine(in, line); // the block's number
    bool parsed = ReadTime(in, start);
    in.ignore(5); // " --> "
    parsed = ReadTime(in, end) && parsed;
    ReadLine(in, line); // the rest of the time line
    text.clear();
    ReadLine(in, text); // the first text line, even when empty
    while (ReadLine(in, line) && !line.empty())
    {
        text += "\r\n";
        text += line;
    }
    return parsed;
}
