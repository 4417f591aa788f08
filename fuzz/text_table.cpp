// The text-table reader on any bytes: a table loads whole or not at all, and
// what it loads can be looked up.
#include "SeedCheck.h"
#include "files/TextTable.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    CTextTable table;
    const bool first = table.LoadFromMemory("STRv02.00.00\0\0\0\0\0\0\0\0", 20, "empty");
    if (!first || !table.GetEntries().empty())
        __builtin_trap();
    if (table.LoadFromMemory(data, size, "fuzz"))
    {
        FuzzInputRead();
        for (const auto& [id, entry] : table.GetEntries())
        {
            const char* text = table.GetText(id);
            if (!text || (id != 0 && std::strcmp(text, entry.text.c_str()) != 0))
                __builtin_trap();
            if (entry.text.size() > entry.textLength || entry.sound.size() > entry.soundLength)
                __builtin_trap();
            std::string t, s;
            if (!table.GetSoundFile(id, t, s))
                __builtin_trap();
        }
        const std::size_t count = table.GetEntries().size();
        // Loading the same bytes again changes no count.
        if (!table.LoadFromMemory(data, size, "again") || table.GetEntries().size() != count)
            __builtin_trap();
    }
    else if (!table.GetEntries().empty())
        __builtin_trap(); // a failed load changes nothing
    return 0;
}
