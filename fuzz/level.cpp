// The level reader on arbitrary bytes: the level, decor, scene and ambiance
// readers and the item headers, through the dump of hdata level-dump (the
// engine's own readers, scripts not loaded, every record kept as bytes).
#include "SeedCheck.h"
#include "FuzzFolder.h"
#include "hdata/LevelDump.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = FuzzProcessFolder("level").string();
    const std::string path = folder + "/level.lvl";
    if (std::FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::ostringstream out;
    std::string error;
    if (DumpLevel(path, out, error))
        FuzzInputRead();
    return 0;
}
