/*
 * Reads a binary table of texts and sound names into memory and answers lookups by id. Load
 * gathers the whole file in a buffer and hands it to LoadFromMemory, which parses it through a
 * bounds-checked reader into a local map. Members change only after the last string has been read,
 * so a failure partway leaves the earlier entries, the header value and the record of missing ids
 * as they were. Lookups never add an entry.
 */
#include "files/TextTable.h"

#include "files/FileManager.h"
#include "platform/Trace.h"

#include <cstring>
#include <vector>

namespace
{
// Walks a byte range it does not own, so the data must outlive it. A read that asks for more than
// is left fails and moves nothing, so m_At never passes m_Size and Left cannot wrap below zero.
class CReader
{
public:
    CReader(const u8* data, std::size_t size) : m_Data(data), m_Size(size) {}
    std::size_t Left() const { return m_Size - m_At; }
    bool U32(u32& value)
    {
        if (Left() < 4)
            return false;
        const u8* p = m_Data + m_At;
        value = static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
                static_cast<u32>(p[3]) << 24;
        m_At += 4;
        return true;
    }
    // A string of `length` bytes, kept up to its first zero byte.
    bool String(u32 length, std::string& out)
    {
        if (Left() < length)
            return false;
        const char* p = reinterpret_cast<const char*>(m_Data + m_At);
        out.assign(p, strnlen(p, length));
        // The whole length is skipped, not only the part kept: with length 8 and a zero byte at
        // offset 5, out gets 5 bytes and the next string starts 8 bytes further on.
        m_At += length;
        return true;
    }
    bool Bytes(std::size_t n, const u8*& p)
    {
        if (Left() < n)
            return false;
        p = m_Data + m_At;
        m_At += n;
        return true;
    }

private:
    const u8* m_Data;
    std::size_t m_Size;
    std::size_t m_At = 0;
};
} // namespace

CTextTable::~CTextTable()
{
    Clear();
}

bool CTextTable::Load(const char* name)
{
    if (!m_FileManager || !name || !*name)
        return false;
    u32 handle = 0;
    if (!m_FileManager->Open(&handle, name, "rb"))
    {
        m_FileManager->Close(handle);
        return false;
    }
    std::vector<u8> data;
    u8 chunk[16384];
    for (;;)
    {
        const u32 got = m_FileManager->Read(handle, chunk, sizeof chunk);
        if (got == 0)
            break;
        data.insert(data.end(), chunk, chunk + got);
        // Tested after each chunk, so the buffer passes the limit by at most one chunk before the
        // load is given up; exactly 67,108,864 bytes is still accepted.
        if (data.size() > kMaxFileSize)
        {
            m_FileManager->Close(handle);
            DebugTrace("Erreur( CTextTable \\ Load ) : %s est trop grand pour une table de textes !", name);
            return false;
        }
    }
    m_FileManager->Close(handle);
    return LoadFromMemory(data.data(), data.size(), name);
}

bool CTextTable::LoadFromMemory(const void* data, std::size_t size, const char* name)
{
    if (!name)
        name = "";
    if (!data && size)
        return false;
    CReader in(static_cast<const u8*>(data), size);
    const u8* signature = nullptr;
    if (!in.Bytes(12, signature) || std::memcmp(signature, kSignature, 12) != 0)
    {
        DebugTrace("Erreur( CTextTable \\ Load ) : %s n'est pas une table de textes !", name);
        return false;
    }
    u32 header = 0, count = 0;
    if (!in.U32(header) || !in.U32(count))
    {
        DebugTrace("Erreur( CTextTable \\ Load ) : en-tête tronqué dans %s !", name);
        return false;
    }
    // A record takes 16 bytes, so 40 bytes left allow at most 2. Dividing what is left avoids the
    // overflow that count * 16 could have in 32 bits, and once this test is passed the four reads
    // in the loop below cannot fail.
    if (count > in.Left() / 16)
    {
        DebugTrace("Erreur( CTextTable \\ Load ) : %u entrées annoncées, au-delà de la fin de %s !", count, name);
        return false;
    }
    std::map<u32, CTextEntry> loaded;
    for (u32 i = 0; i < count; ++i)
    {
        u32 id = 0, soundLength = 0, textLength = 0, value = 0;
        in.U32(id);
        in.U32(soundLength);
        in.U32(textLength);
        in.U32(value);
        if (soundLength > kMaxString || textLength > kMaxString)
        {
            DebugTrace("Erreur( CTextTable \\ Load ) : texte %u trop long dans %s !", id, name);
            return false;
        }
        CTextEntry& entry = loaded[id];
        entry.value = value;
        entry.soundLength = soundLength;
        entry.textLength = textLength;
    }
    // The map walks its ids in ascending order, which is the order of the strings in the file,
    // whatever order the records came in.
    for (auto& [id, entry] : loaded)
    {
        if (!in.String(entry.soundLength, entry.sound) || !in.String(entry.textLength, entry.text))
        {
            DebugTrace("Erreur( CTextTable \\ Load ) : textes tronqués dans %s (texte %u) !", name, id);
            return false;
        }
    }
    m_HeaderValue = header;
    for (auto& [id, entry] : loaded)
        m_Entries[id] = std::move(entry);
    // Another file (a language changed): a text still missing is told again.
    m_MissingTold.clear();
    return true;
}

const char* CTextTable::GetText(u32 id) const
{
    if (id == 0)
        return "";
    auto it = m_Entries.find(id);
    return it == m_Entries.end() ? "" : it->second.text.c_str();
}

const char* CTextTable::GetTextOrTrace(u32 id, const char* caller) const
{
    // The tests run left to right, so only a non-zero id that is absent reaches insert, whose
    // second is true the first time alone.
    if (id != 0 && !m_Entries.count(id) && m_MissingTold.insert(id).second)
        DebugTrace("Erreur( %s ) : texte %u absent de la table des textes !", caller ? caller : "CTextTable \\ GetText",
                   id);
    return GetText(id);
}

bool CTextTable::GetSoundFile(u32 id, std::string& text, std::string& sound) const
{
    auto it = m_Entries.find(id);
    if (it == m_Entries.end())
        return false;
    text = it->second.text;
    sound = it->second.sound;
    return true;
}

bool CTextTable::HasSoundFile(u32 id) const
{
    auto it = m_Entries.find(id);
    return it != m_Entries.end() && !it->second.sound.empty();
}

void CTextTable::Clear()
{
    m_Entries.clear();
    m_MissingTold.clear();
}
