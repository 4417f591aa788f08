#pragma once
// A folder of the fuzzing process's own: made by mkdtemp under TMPDIR (or
// /tmp), named after the target, and removed with what it holds when the
// process ends by exit (as libFuzzer ends a run at its time limit); a
// process forked from it (the import's child) leaves it to its maker.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline const std::filesystem::path& FuzzProcessFolder(const char* target)
{
    static const pid_t maker = ::getpid();
    static const std::filesystem::path folder = [target] {
        const char* temp = std::getenv("TMPDIR");
        std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/halcyte-fuzz-" + target + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
        {
            std::fprintf(stderr, "fuzz: cannot make the folder %s\n", pattern.c_str());
            std::abort();
        }
        return std::filesystem::path(pattern);
    }();
    static const bool removed = [] {
        std::atexit([] {
            if (::getpid() != maker)
                return;
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return true;
    }();
    (void)removed;
    return folder;
}
