/*
 * Answers version queries for system libraries from a table in memory; no file is opened. A caller
 * asks for the size, has the block written into its own buffer, then queries that buffer. The
 * query step sees nothing but the block, so a fault meant for it travels inside the block. The
 * table is shared between threads behind one lock, and names are folded to lower case both when
 * stored and when looked up.
 */
#include "host/FileVersion.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{
struct CVersion
{
    std::string text;
    EHostVersionFault fault = EHostVersionFault::None;
};

constexpr u16 kLanguage = 0x0409;
constexpr u16 kCodePage = 0x04B0;
// A block: "HVER", the fault, the language and code page, the text and its
// terminator.
constexpr char kMagic[4] = {'H', 'V', 'E', 'R'};
// Offsets in a block: magic at 0, fault at 4, language at 8, code page at 10, text at 12. The
// translation query hands out the four bytes at 8 as they stand, so language and code page must
// stay side by side in that order.
constexpr std::size_t kHeader = 4 + 4 + 4;

std::string Fold(const char* name)
{
    std::string folded = name ? name : "";
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

struct CVersionTable
{
    std::mutex lock;
    std::map<std::string, CVersion> versions;
    CVersionTable() { Reset(); }
    // DirectSound of the generation the sound library asks for, DirectDraw of
    // DirectX 6 (the second field carries the DirectX version).
    void Reset()
    {
        versions = {{"dsound.dll", {"4.09.00.0904", EHostVersionFault::None}},
                    {"ddraw.dll", {"4.06.00.0318", EHostVersionFault::None}}};
    }
};

CVersionTable& Table()
{
    static CVersionTable table;
    return table;
}

// Copies the entry out under the lock, so the caller can go on without holding it even if the
// table changes meanwhile.
bool Find(const char* name, CVersion& out)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    // A path names the library by its last component.
    std::string folded = Fold(name);
    if (const std::size_t slash = folded.find_last_of("\\/"); slash != std::string::npos)
        folded.erase(0, slash + 1);
    auto found = table.versions.find(folded);
    if (found == table.versions.end())
        return false;
    out = found->second;
    return true;
}
} // namespace

DWORD GetFileVersionInfoSizeA(const char* name, DWORD* handle)
{
    if (handle)
        *handle = 0;
    CVersion version;
    if (!Find(name, version) || version.fault == EHostVersionFault::NoResource)
        return 0;
    // For "4.09.00.0904" this is 12 + 12 + 1 = 25 bytes.
    return static_cast<DWORD>(kHeader + version.text.size() + 1);
}

BOOL GetFileVersionInfoA(const char* name, DWORD, DWORD size, void* data)
{
    CVersion version;
    if (!data || !Find(name, version) || version.fault == EHostVersionFault::NoResource ||
        version.fault == EHostVersionFault::ReadFails)
        return FALSE;
    const std::size_t need = kHeader + version.text.size() + 1;
    if (size < need)
        return FALSE;
    auto* bytes = static_cast<u8*>(data);
    std::memcpy(bytes, kMagic, 4);
    const u32 fault = static_cast<u32>(version.fault);
    std::memcpy(bytes + 4, &fault, 4);
    std::memcpy(bytes + 8, &kLanguage, 2);
    std::memcpy(bytes + 10, &kCodePage, 2);
    std::memcpy(bytes + kHeader, version.text.c_str(), version.text.size() + 1);
    return TRUE;
}

// The block's size is not passed, so the block must be one that GetFileVersionInfoA filled. The
// results point into it and last only as long as the caller's buffer does.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length)
{
    if (!block || !subBlock || !buffer || !length || std::memcmp(block, kMagic, 4) != 0)
        return FALSE;
    auto* bytes = static_cast<u8*>(const_cast<void*>(block));
    u32 fault = 0;
    std::memcpy(&fault, bytes + 4, 4);
    const std::string query = Fold(subBlock);
    if (query == "\\varfileinfo\\translation")
    {
        if (fault == static_cast<u32>(EHostVersionFault::NoTranslation))
            return FALSE;
        *buffer = bytes + 8;
        *length = 4;
        return TRUE;
    }
    char expected[64];
    // The hex digits are lower case because the query was folded:
    // \stringfileinfo\040904b0\fileversion.
    std::snprintf(expected, sizeof expected, "\\stringfileinfo\\%04x%04x\\fileversion", kLanguage, kCodePage);
    if (query != expected || fault == static_cast<u32>(EHostVersionFault::NoText))
        return FALSE;
    *buffer = bytes + kHeader;
    *length = static_cast<UINT>(std::strlen(reinterpret_cast<char*>(bytes + kHeader)) + 1);
    return TRUE;
}

void SetHostFileVersion(const char* name, const char* text, EHostVersionFault fault)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    // The key is the name as given, only folded. Pass a bare file name, since Find drops the
    // folder before it looks.
    table.versions[Fold(name)] = CVersion{text ? text : "", fault};
}

void ResetHostFileVersions()
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    table.Reset();
}
