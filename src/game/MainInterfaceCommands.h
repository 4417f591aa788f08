#pragma once
// The in-game interface's script commands (CMainInterface::ExecuteCommand):
// the argument forms they read and the colours they build.
#include "host/Types.h"

#include <string>
#include <vector>

// One scanned argument: a word ("%s") or a number ("%d").
struct CommandArg
{
    std::string word;
    i32 number = 0;
};

// Scans `args` with a format of "%s" and "%d" items separated by blanks.
// A missing or unreadable number is 0, a missing word empty. False (and a
// trace line) when a word passes 259 characters: the command then does
// nothing and answers nothing.
bool ScanCommandArgs(const char* args, const char* format, std::vector<CommandArg>& out);
// The whole text as one decimal integer: leading blanks, one sign, digits
// up to the first other character; 0 without digits.
i32 CommandNumber(const char* args);
// A ARGB colour from decimal components, each above 255 (as unsigned, so
// also a negative one) taken as 255.
u32 CommandColour(i32 a, i32 r, i32 g, i32 b);
