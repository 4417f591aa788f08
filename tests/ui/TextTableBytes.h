#pragma once
// A text-table file in memory: entries by id, each a text and the name of
// its sound file (empty for none).
#include "files/CodecStreamWriter.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

struct TextTableEntry
{
    std::string text;
    std::string sound;
};

inline std::vector<u8> TextTableBytes(const std::map<u32, TextTableEntry>& entries)
{
    std::vector<u8> out;
    const std::string signature = "STRv02.00.00";
    out.insert(out.end(), signature.begin(), signature.end());
    CCodecStreamWriter::Put32(out, 0);
    CCodecStreamWriter::Put32(out, static_cast<u32>(entries.size()));
    for (const auto& [id, entry] : entries)
    {
        CCodecStreamWriter::Put32(out, id);
        CCodecStreamWriter::Put32(out, static_cast<u32>(entry.sound.size()));
        CCodecStreamWriter::Put32(out, static_cast<u32>(entry.text.size()));
        CCodecStreamWriter::Put32(out, 0);
    }
    for (const auto& [id, entry] : entries)
    {
        out.insert(out.end(), entry.sound.begin(), entry.sound.end());
        out.insert(out.end(), entry.text.begin(), entry.text.end());
    }
    return out;
}
