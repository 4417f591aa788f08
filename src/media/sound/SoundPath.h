#pragma once
// Paths of sound files split as the engine does: the extension is the last
// dot's part after the last separator ("\" or "/"), dot included.
#include <string>

struct SoundPathParts
{
    std::string folder;    // drive and directory, separator kept
    std::string name;      // base name
    std::string extension; // ".wav", or empty
};

inline SoundPathParts SplitSoundPath(const std::string& path)
{
    SoundPathParts parts;
    const std::size_t slash = path.find_last_of("\\/:");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, start);
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < start)
        parts.name = path.substr(start);
    else
    {
        parts.name = path.substr(start, dot - start);
        parts.extension = path.substr(dot);
    }
    return parts;
}
