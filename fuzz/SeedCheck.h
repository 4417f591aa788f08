#pragma once
#include <string>

// A target says that the input in hand was read by what it fuzzes (a file
// loaded, a stream decoded, a scene set up): the check of its seeds at
// start-up counts on it (SeedCheck.cpp).
void FuzzInputRead();

// The target's own set-up before its seeds are checked, when it has one.
void FuzzSetUp();

// Whether `name` is one libFuzzer gave an input it added to a corpus (the 40
// hex digits of its hash), not a seed of fuzz_seeds (named in words).
inline bool FuzzerAddedName(const std::string& name)
{
    if (name.size() != 40)
        return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}
