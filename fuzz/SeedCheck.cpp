// Every target's start: its own set-up, then its seeds. Each corpus folder
// given on the command line holds the seeds fuzz_seeds wrote, named in words
// (libFuzzer names what it adds by the 40 hex digits of its hash); they run
// through the target once, and at least one must be read (FuzzInputRead),
// else the target stops before fuzzing, saying so, with status 1 (its
// working folders removed at that exit): a target whose reader
// refuses every file, or whose set-up makes every run fail, fuzzes nothing
// while its runs go by with flat coverage. A run on files alone (a crash
// reproduced) checks nothing.
#include "SeedCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{
bool s_Read = false;
} // namespace

void FuzzInputRead()
{
    s_Read = true;
}

__attribute__((weak)) void FuzzSetUp() {}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    namespace fs = std::filesystem;
    FuzzSetUp();
    const char* target = *argc > 0 ? (*argv)[0] : "fuzz";
    std::vector<fs::path> folders;
    for (int i = 1; i < *argc; ++i)
    {
        std::error_code ec;
        if ((*argv)[i][0] != '-' && fs::is_directory((*argv)[i], ec))
            folders.emplace_back((*argv)[i]);
    }
    if (folders.empty())
        return 0;
    std::size_t seeds = 0, read = 0;
    for (const fs::path& folder : folders)
    {
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        {
            if (!entry.is_regular_file(ec) || FuzzerAddedName(entry.path().filename().string()))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
            ++seeds;
            s_Read = false;
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            read += s_Read;
        }
    }
    if (read == 0)
    {
        std::fprintf(stderr,
                     "%s: none of the %zu seeds of its corpus was read: the target would fuzz nothing "
                     "(fuzz_seeds writes them)\n",
                     target, seeds);
        std::exit(1);
    }
    std::fprintf(stderr, "%s: %zu of %zu seeds read\n", target, read, seeds);
    return 0;
}
