#pragma once
// One item record read through the core's file manager from a temporary
// file: an item header claiming `shortfall` bytes less than the record
// holds (when it can), then the record. A read stays within the claimed
// length, a failed one leaves the file at the record's end, the describer of
// a record read whole works on it, and the record, read whole or in part,
// goes back through its Destroyer.
#include "SeedCheck.h"
#include "FuzzFolder.h"
#include "core/Core.h"
#include "core/Item.h"
#include "files/FileManager.h"
#include "host/Paths.h"
#include "host/System.null.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace item_record_fuzz
{
struct Host
{
    Host()
    {
        folder = FuzzProcessFolder("record").string();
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

inline void Put(std::string& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void Run(const char* kind, u8 shortfall, const std::string& record)
{
    static Host host;
    const u32 claimed = static_cast<u32>(record.size()) > shortfall
                            ? static_cast<u32>(record.size()) - shortfall
                            : static_cast<u32>(record.size());
    std::string file;
    Put(file, 1);
    file += "I";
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
        return;
    CItemEntry entry;
    const bool read = CItem::Create(handle, &entry);
    // Whatever the record held, the file is at the record's end.
    char rest[1];
    const u32 after = files.Read(handle, rest, 1);
    if (after != (record.size() > claimed ? 1u : 0u))
        __builtin_trap();
    if (read && entry.record)
        FuzzInputRead();
    if (read && entry.record)
        if (const ItemLoader* loader = CItem::FindLoader(kind))
            if (loader->Describer)
                loader->Describer(entry.record);
    if (entry.record)
        CItem::Destroyer(kind, entry.record, nullptr);
    files.Close(handle);
}
} // namespace item_record_fuzz
