#pragma once
// The process's resident bytes, and their peak since it was last set back:
// what a test reads to show that a refused piece of work never grew the
// process (a buffer made and then refused would have been written to).
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Sets the peak back to the bytes resident now; false when the system does
// not let it be set back (the test then cannot read a peak of its own).
inline bool ResetPeakResident()
{
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool done = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && done;
}

// A byte count of /proc/self/status: "VmRSS:" now, "VmHWM:" the peak.
inline std::size_t StatusBytes(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    std::size_t kb = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, length) == 0)
            kb = std::strtoul(line + length, nullptr, 10);
    std::fclose(f);
    return kb * 1024;
}
