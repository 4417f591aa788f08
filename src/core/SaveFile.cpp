/*
 * Writes and reads saved games: a header, then records made of a type byte and a payload, whose
 * values come from and go to a CSaveScriptSide. Texts and skipped runs are checked against
 * SaveBytesLeft before memory is taken or the position moved, and a CSaveReadScope remembers the
 * file's size so that this check needs no seeks. WriteSaveVariable, ReadSaveRecord and
 * CheckSaveRecords each spell out the record layout, so a change to it has to be made in all
 * three.
 */
#include "core/SaveFile.h"

#include <cstring>
#include <vector>

namespace
{
// The innermost scope of this thread. Scopes form a stack through m_Outer, so they must end in the
// reverse order of their start.
thread_local CSaveReadScope* t_ReadScope = nullptr;

// The size by a seek to the end and back.
long MeasuredSize(std::FILE* file)
{
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(file);
    if (std::fseek(file, position, SEEK_SET) != 0)
        return -1;
    return end;
}
} // namespace

CSaveReadScope::CSaveReadScope(std::FILE* file) : m_File(file), m_Outer(t_ReadScope)
{
    // An outer scope on the same file already knows the size, which saves the seeks. The lookup
    // runs before this scope is linked in, while m_Size is not yet set. A null file gives -1.
    const long outer = SizeOf(file);
    m_Size = outer >= 0 ? outer : file ? MeasuredSize(file) : -1;
    // The size is fixed from here on, so the file must not grow or shrink while the scope lives.
    t_ReadScope = this;
}

CSaveReadScope::~CSaveReadScope()
{
    t_ReadScope = m_Outer;
}

long CSaveReadScope::SizeOf(std::FILE* file)
{
    for (const CSaveReadScope* scope = t_ReadScope; scope; scope = scope->m_Outer)
        if (scope->m_File == file)
            return scope->m_Size;
    return -1;
}

long SaveBytesLeft(std::FILE* file)
{
    if (const long size = CSaveReadScope::SizeOf(file); size >= 0)
    {
        const long position = std::ftell(file);
        // A position beyond the remembered size gives -1, the same answer as a failed ftell.
        return position < 0 || size < position ? -1 : size - position;
    }
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(file);
    if (std::fseek(file, position, SEEK_SET) != 0 || end < position)
        return -1;
    return end - position;
}

namespace
{
bool Has(std::FILE* file, u64 bytes)
{
    const long left = SaveBytesLeft(file);
    // The sign is tested before the cast, because -1 as a u64 would let any length pass. An
    // unknown size thus refuses even 0 bytes.
    return left >= 0 && bytes <= static_cast<u64>(left);
}

bool WriteBytes(std::FILE* file, const void* data, std::size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

bool ReadBytes(std::FILE* file, void* data, std::size_t size)
{
    return size == 0 || std::fread(data, 1, size, file) == size;
}

bool WriteU8(std::FILE* file, u8 value)
{
    return WriteBytes(file, &value, 1);
}

bool ReadU8(std::FILE* file, u8& value)
{
    return ReadBytes(file, &value, 1);
}

bool WriteFloat(std::FILE* file, float value)
{
    // The float travels as its bit pattern in a u32, which gives it the same byte order as the
    // integers.
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return WriteSaveU32(file, bits);
}

bool ReadFloat(std::FILE* file, float& value)
{
    u32 bits;
    if (!ReadSaveU32(file, bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

bool SkipText(std::FILE* file)
{
    // Read in full, not just passed over, so that a text fails here under the same limit as in
    // ReadSaveText.
    std::string text;
    return ReadSaveText(file, text);
}

// Passes over bytes the file holds. A short run is read through: a seek
// makes the stream drop its buffer (on some streams even within it) and
// fill it again, once for every value passed over.
constexpr u64 kSkipByReading = 4096;
bool Skip(std::FILE* file, u64 bytes)
{
    // Checked first because fseek may move past the end of a file without an error, which would
    // hide a cut-off record.
    if (!Has(file, bytes))
        return false;
    if (bytes > kSkipByReading)
        return std::fseek(file, static_cast<long>(bytes), SEEK_CUR) == 0;
    char scratch[kSkipByReading];
    return ReadBytes(file, scratch, static_cast<std::size_t>(bytes));
}

// The records a saved array's scripts write: "n" a float, "s" a u32 length
// and the bytes (any length the file holds: the reader keeps the first
// kSaveArrayStringMax and passes over the rest), "t" a table header. The
// first other byte is left unread.
bool SkipArrayRecords(std::FILE* file)
{
    for (;;)
    {
        const int kind = std::fgetc(file);
        // The end of the file is a valid end, as an array can be the last record.
        if (kind == EOF)
            return true;
        if (kind == 'n')
        {
            if (!Skip(file, 4))
                return false;
        }
        else if (kind == 's')
        {
            u32 length = 0;
            // Just the file bounds this length, not kSaveTextMax.
            if (!ReadSaveU32(file, length) || !Skip(file, length))
                return false;
        }
        else if (kind != 't')
            return std::ungetc(kind, file) == kind;
    }
}
} // namespace

bool WriteSaveU32(std::FILE* file, u32 value)
{
    // Low byte first: 528 (0x210) is written as 10 02 00 00 in hex.
    const u8 bytes[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                         static_cast<u8>(value >> 24)};
    return WriteBytes(file, bytes, 4);
}

bool ReadSaveU32(std::FILE* file, u32& value)
{
    u8 bytes[4];
    if (!ReadBytes(file, bytes, 4))
        return false;
    value = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
    return true;
}

bool WriteSaveText(std::FILE* file, const std::string& text)
{
    // Refused before anything is written, under the limit ReadSaveText applies, so a text that is
    // written is not too long to read back.
    if (text.size() > kSaveTextMax)
        return false;
    return WriteSaveU32(file, static_cast<u32>(text.size())) && WriteBytes(file, text.data(), text.size());
}

bool ReadSaveText(std::FILE* file, std::string& text)
{
    u32 length = 0;
    // The length is checked before the string is sized, so a damaged length cannot ask for memory
    // the file does not back.
    if (!ReadSaveU32(file, length) || length > kSaveTextMax || !Has(file, length))
        return false;
    text.assign(length, '\0');
    return ReadBytes(file, text.data(), length);
}

bool WriteSaveHeader(std::FILE* file, const SaveHeader& header, long* countPosition)
{
    if (!WriteBytes(file, kSaveSignature, 3) || !WriteU8(file, header.version))
        return false;
    const long position = std::ftell(file);
    if (position < 0)
        return false;
    // The place of the record count, 4 bytes after the start of the header. With it a caller can
    // seek back and write the count once the number of records is known.
    if (countPosition)
        *countPosition = position;
    return WriteSaveU32(file, header.recordCount) && WriteSaveText(file, header.name) &&
           WriteSaveText(file, header.date);
}

bool ReadSaveHeader(std::FILE* file, SaveHeader& header)
{
    char signature[3];
    // The chain follows the file order and stops at the first failure, which can leave the header
    // partly filled.
    return ReadBytes(file, signature, 3) && std::memcmp(signature, kSaveSignature, 3) == 0 &&
           ReadU8(file, header.version) && ReadSaveU32(file, header.recordCount) &&
           ReadSaveText(file, header.name) && ReadSaveText(file, header.date);
}

bool SkipPictureBlock(std::FILE* file, u32 width, u32 height)
{
    u32 w = 0;
    u32 h = 0;
    // Four bytes per pixel follow the two sizes: 640 by 480 skips 1,228,800 bytes. The product is
    // formed in 64 bits, as 65536 by 65536 would wrap to 0 in 32. Other sizes than the expected
    // ones fail.
    return ReadSaveU32(file, w) && ReadSaveU32(file, h) && w == width && h == height &&
           Skip(file, u64(w) * h * 4);
}

// Returns the number of records written, or -1. After -1 the file may hold the start of a record,
// since the type byte goes out before the value is fetched.
i32 WriteSaveVariable(std::FILE* file, const std::string& name, u32 type, CSaveScriptSide& side)
{
    if (type < kSaveNumber || type > kSaveArray)
        return -1;
    if (type == kSaveInventory)
    {
        // One record per item, so three items return 3. An empty inventory writes nothing and
        // returns 0, which is not a failure.
        i32 count = 0;
        for (const char* item = side.GetInventoryItemName(true); item;
             item = side.GetInventoryItemName(false))
        {
            if (!WriteU8(file, kSaveInventory) || !WriteSaveText(file, item))
                return -1;
            ++count;
        }
        return count;
    }
    if (!WriteU8(file, static_cast<u8>(type)))
        return -1;
    // The name is not written here: everything after the type byte is left to the script side.
    if (type == kSaveArray)
        return side.SaveGlobalArray(file, name.c_str()) ? 1 : -1;
    if (!WriteSaveText(file, name))
        return -1;
    bool written = false;
    switch (type)
    {
    case kSaveNumber:
    {
        float value = 0.0f;
        written = side.GetGlobalNumber(name.c_str(), value) && WriteFloat(file, value);
        break;
    }
    case kSaveString:
    {
        std::string value;
        written = side.GetGlobalString(name.c_str(), value) && WriteSaveText(file, value);
        break;
    }
    default:
    {
        bool value = false;
        written = side.GetGlobalBool(name.c_str(), value) && WriteU8(file, value ? 1 : 0);
        break;
    }
    }
    return written ? 1 : -1;
}

// Returns the record's type once its value is applied, or -1 when a read or the script side fails.
// The position is then wherever the failure left it.
i32 ReadSaveRecord(std::FILE* file, CSaveScriptSide& side, u8& inventoryReset)
{
    const CSaveReadScope reading(file);
    u8 type = 0;
    if (!ReadU8(file, type))
        return -1;
    std::string name;
    bool applied = false;
    switch (type)
    {
    case kSaveNumber:
    {
        float value = 0.0f;
        // The order of the chain matters: the global is set only after both name and value were
        // read whole.
        applied =
            ReadSaveText(file, name) && ReadFloat(file, value) && side.SetGlobalNumber(name.c_str(), value);
        break;
    }
    case kSaveString:
    {
        std::string value;
        applied = ReadSaveText(file, name) && ReadSaveText(file, value) &&
                  side.SetGlobalString(name.c_str(), value.c_str());
        break;
    }
    case kSaveBoolean:
    {
        u8 value = 0;
        // Just the byte 1 is true; a 2 reads as false.
        applied =
            ReadSaveText(file, name) && ReadU8(file, value) && side.SetGlobalBool(name.c_str(), value == 1);
        break;
    }
    case kSaveInventory:
        if (!ReadSaveText(file, name))
            return -1;
        // The first inventory record empties the inventory and lowers the caller's flag, so later
        // ones add to it. The flag has to be nonzero when a load starts. A save without inventory
        // records leaves the inventory as it was.
        if (inventoryReset)
        {
            side.ClearInventory();
            inventoryReset = 0;
        }
        applied = side.AddInventoryItem(name.c_str());
        break;
    case kSaveArray:
    {
        const long start = std::ftell(file);
        // An array carries no total length, so its records are walked once to find the end, then
        // the position goes back for the script side to load them.
        if (start < 0 || !SkipArrayRecords(file))
            return -1;
        const long end = std::ftell(file);
        if (end < 0 || std::fseek(file, start, SEEK_SET) != 0)
            return -1;
        // The loader must stop exactly where the walk did; otherwise the next record would be read
        // from the wrong place.
        applied = side.LoadGlobalArray(file) && std::ftell(file) == end;
        break;
    }
    default:
        // A type not listed above, 0 included, is returned with just its byte consumed; the caller
        // decides what it means.
        return type;
    }
    return applied ? type : -1;
}

// A trial run over the records that sets no script values. It leaves the position behind the last
// record checked, so a caller has to seek back before loading. A count of 0 passes at once.
bool CheckSaveRecords(std::FILE* file, u32 count)
{
    // Held across the whole loop, so the size is measured at most once for all the records.
    const CSaveReadScope reading(file);
    for (u32 i = 0; i < count; ++i)
    {
        u8 type = 0;
        if (!ReadU8(file, type))
            return false;
        bool ok = true;
        switch (type)
        {
        // Type 0 fails the check, whereas ReadSaveRecord hands it back to its caller.
        case 0:
            return false;
        case kSaveNumber:
            ok = SkipText(file) && Skip(file, 4);
            break;
        case kSaveString:
            ok = SkipText(file) && SkipText(file);
            break;
        case kSaveBoolean:
            ok = SkipText(file) && Skip(file, 1);
            break;
        case kSaveInventory:
            ok = SkipText(file);
            break;
        case kSaveArray:
            ok = SkipArrayRecords(file);
            break;
        default: // read as its type byte alone
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}
