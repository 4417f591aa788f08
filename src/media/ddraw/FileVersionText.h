#pragma once
// The FileVersion text of a library's version resource, in its first
// language and code page: what the DirectDraw manager parses and what the
// DirectX detection reports when a library has no "DllGetVersion".
#include "host/Types.h"

enum class EFileVersionText
{
    Read,       // *text holds a malloc'd copy; the caller frees it
    NoResource, // the library has no version resource (or is unknown)
    Unreadable, // the block, its translation or its FileVersion cannot be read
    NoMemory,
};

EFileVersionText ReadFileVersionText(const char* file, char** text);
