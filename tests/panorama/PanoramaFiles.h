#pragma once
// Panorama files built from the format's tables, apart from the loader's own
// writer, so that a mistake shared by the reader and the writer cannot hide.
#include "host/Types.h"

#include <cstring>
#include <string>
#include <vector>

// The cube face that each file position holds.
constexpr u32 kCubeFaceOfPositionV2[6] = {1, 3, 0, 4, 5, 2};
constexpr u32 kCubeFaceOfPositionV1[6] = {2, 3, 4, 5, 0, 1};
// One colour per cube face.
constexpr u32 kFaceColours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

inline void Append32(std::vector<u8>& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(v >> (8 * i)));
}

inline void Append16(std::vector<u8>& out, u16 v)
{
    out.push_back(u8(v));
    out.push_back(u8(v >> 8));
}

inline void Set32(std::vector<u8>& out, std::size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = u8(v >> (8 * i));
}

// A chunk: the tag padded to four bytes, the payload length + 4, the payload.
inline std::vector<u8> Chunk(const char* tag, const std::vector<u8>& payload)
{
    std::vector<u8> out(4, 0);
    std::memcpy(out.data(), tag, std::strlen(tag));
    Append32(out, u32(payload.size() + 4));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Version 0x20000 or 0x20001: the 110-byte header, then the faces' bytes in
// file order. Flags: 0x40 and a face bit per position.
inline std::vector<u8> BuildVersion2(u32 version, u16 width, u16 height,
                                     const std::vector<std::vector<u8>>& faces)
{
    std::vector<u8> out = {'J', 'P', '6', 0};
    Append32(out, version);
    Append16(out, width);
    Append16(out, height);
    out.push_back(24);
    out.push_back(6);
    u32 offset = 110;
    for (u32 p = 0; p < 6; ++p)
    {
        Append32(out, 16);
        Append32(out, offset);
        Append32(out, u32(faces[p].size()));
        Append32(out, 0x40 | (1u << p));
        offset += u32(faces[p].size());
    }
    for (const auto& f : faces)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

// Version 0x10000: the 40-byte header with six offsets, then the faces.
inline std::vector<u8> BuildVersion1(const std::vector<std::vector<u8>>& faces)
{
    std::vector<u8> out = {'J', 'P', '6', 0};
    Append32(out, 0x10000);
    out.resize(16, 0);
    u32 offset = 40;
    for (u32 p = 0; p < 6; ++p)
    {
        Append32(out, offset);
        offset += u32(faces[p].size());
    }
    for (const auto& f : faces)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

// Offset of the face entry of file position p in a version 2 header.
constexpr std::size_t FaceEntryAt(u32 p)
{
    return 14 + 16 * p;
}
