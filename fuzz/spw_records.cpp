// The sprite item's record reader, its animations' sound blocks and
// transitions included, on any bytes, through the core's file manager on a
// temporary file: the first byte says how many bytes the item header claims
// less than the record holds, the rest is the record. A read stays within
// the claimed length, a failed one leaves the file at the record's end, and
// the record, read whole or in part, goes back through its Destroyer.
#include "core/Core.h"
#include "core/Item.h"
#include "files/FileManager.h"
#include "host/Paths.h"
#include "host/System.null.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
struct Host
{
    Host()
    {
        char pattern[] = "/tmp/fuzz-spw-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        folder = made ? made : "/tmp";
        std::filesystem::create_directories(folder + "/CMN/CMN");
        CCore::SetInstance(core);
        core->m_DevMode = 1;
        core->m_FileManager.SetRootPath((folder + "/").c_str());
        core->m_FileManager.ReadInstallDescription(nullptr);
        CCore::RegisterItemLoaders();
    }
    CScopedNullHost host;
    CCore* core = new CCore();
    std::string folder;
};

void Put(std::string& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    static Host host;
    if (size < 1)
        return 0;
    const char* kind = "CSpwItem";
    const std::string record(reinterpret_cast<const char*>(data + 1), size - 1);
    const u32 claimed = static_cast<u32>(record.size()) > data[0] ? static_cast<u32>(record.size()) - data[0]
                                                                   : static_cast<u32>(record.size());
    std::string file;
    Put(file, 1);
    file += "S";
    Put(file, static_cast<u32>(std::char_traits<char>::length(kind)));
    file += kind;
    Put(file, claimed);
    file += record;
    const std::string path = host.folder + "/CMN/CMN/rec.bin";
    if (std::FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    HostClearPathCache();

    CFileManager& files = host.core->m_FileManager;
    u32 handle = 0;
    if (!files.Open(&handle, "rec.bin", "rb"))
        return 0;
    CItemEntry entry;
    CItem::Create(handle, &entry);
    char rest[1];
    const u32 after = files.Read(handle, rest, 1);
    if (after != (record.size() > claimed ? 1u : 0u))
        __builtin_trap();
    if (entry.record)
        CItem::Destroyer(kind, entry.record, nullptr);
    files.Close(handle);
    return 0;
}
