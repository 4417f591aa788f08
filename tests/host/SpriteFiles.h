#pragma once
// A small encoder of the sprite library's .SPR and .SPW files, written from
// tools/hsprite/FORMAT.md for the tests (apart from the tool's writer), and
// in-memory file callbacks for the library.
#include "host/SpriteLib.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace sprite_files
{
// One sprite frame or one face picture: place (a sprite frame's offset, a
// face picture's position in face pixels), size, 0xAARRGGBB pixels row by
// row and one hit flag a pixel (empty: none set).
struct Picture
{
    i32 x = 0;
    i32 y = 0;
    u32 w = 0;
    u32 h = 0;
    std::vector<u32> pixels;
    std::vector<bool> hits;
    u32 face = 0; // world pictures only
};

// A w x h picture of one colour, every pixel hit.
inline Picture Solid(u32 w, u32 h, u32 argb, i32 x = 0, i32 y = 0)
{
    Picture p;
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
    p.pixels.assign(size_t(w) * h, argb);
    p.hits.assign(size_t(w) * h, true);
    return p;
}

inline void Put32(std::string& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i));
}

inline u32 Get32(const std::string& in, size_t at)
{
    u32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= u32(static_cast<u8>(in[at + i])) << (8 * i);
    return v;
}

inline void Set32(std::string& s, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

inline void PutPicture(std::string& out, const Picture& p)
{
    Put32(out, static_cast<u32>(p.x));
    Put32(out, static_cast<u32>(p.y));
    Put32(out, p.w);
    Put32(out, p.h);
    for (size_t i = 0; i < size_t(p.w) * p.h; ++i)
        Put32(out, i < p.pixels.size() ? p.pixels[i] : 0);
    const u32 stride = (p.w + 7) / 8;
    for (u32 row = 0; row < p.h; ++row)
        for (u32 b = 0; b < stride; ++b)
        {
            u8 byte = 0;
            for (u32 bit = 0; bit < 8; ++bit)
            {
                const u32 col = b * 8 + bit;
                const size_t at = size_t(row) * p.w + col;
                if (col < p.w && at < p.hits.size() && p.hits[at])
                    byte = static_cast<u8>(byte | 1u << bit);
            }
            out += static_cast<char>(byte);
        }
}

// FNV-1a over the bytes from 16 to the end, written at 12.
inline void Seal(std::string& file)
{
    u32 hash = 2166136261u;
    for (size_t i = 16; i < file.size(); ++i)
        hash = (hash ^ static_cast<u8>(file[i])) * 16777619u;
    Set32(file, 12, hash);
}

// The header and the frame table over the frame records, sealed.
inline std::string Assemble(u16 kind, const std::vector<std::string>& records)
{
    std::string file = "HSPL";
    file += static_cast<char>(kind);
    file += '\0';
    file += '\1';
    file += '\0';
    Put32(file, 0); // size
    Put32(file, 0); // checksum
    Put32(file, static_cast<u32>(records.size()));
    Put32(file, 0); // state
    u32 at = 24 + 4 * static_cast<u32>(records.size());
    for (const std::string& record : records)
    {
        Put32(file, at);
        at += static_cast<u32>(record.size());
    }
    for (const std::string& record : records)
        file += record;
    Set32(file, 8, static_cast<u32>(file.size()));
    Seal(file);
    return file;
}

inline std::string Sprite(const std::vector<Picture>& frames)
{
    std::vector<std::string> records;
    for (const Picture& frame : frames)
    {
        std::string record;
        PutPicture(record, frame);
        records.push_back(record);
    }
    return Assemble(1, records);
}

// Each frame: its face pictures.
inline std::string World(const std::vector<std::vector<Picture>>& frames)
{
    std::vector<std::string> records;
    for (const auto& frame : frames)
    {
        std::string record;
        Put32(record, static_cast<u32>(frame.size()));
        for (const Picture& picture : frame)
        {
            Put32(record, picture.face);
            PutPicture(record, picture);
        }
        records.push_back(record);
    }
    return Assemble(2, records);
}

// Files the library reads through its callbacks; the context is the map.
struct MemoryFiles
{
    std::map<std::string, std::string> files;
    struct Open
    {
        const std::string* bytes;
        size_t at;
    };
    std::map<u32, Open> open;
    u32 next = 1;

    static u32 OpenCB(const char* name, void* context)
    {
        auto* self = static_cast<MemoryFiles*>(context);
        auto it = self->files.find(name);
        if (it == self->files.end())
            return 0;
        self->open[self->next] = {&it->second, 0};
        return self->next++;
    }
    static u32 ReadCB(u32 handle, void* buffer, u32 size, void* context)
    {
        auto* self = static_cast<MemoryFiles*>(context);
        auto it = self->open.find(handle);
        if (it == self->open.end() || !buffer)
            return 0;
        Open& f = it->second;
        const size_t left = f.bytes->size() - f.at;
        const size_t n = size == 0 ? left : std::min<size_t>(size, left);
        std::copy(f.bytes->begin() + static_cast<std::ptrdiff_t>(f.at),
                  f.bytes->begin() + static_cast<std::ptrdiff_t>(f.at + n), static_cast<char*>(buffer));
        f.at += n;
        return static_cast<u32>(n);
    }
    static void CloseCB(u32 handle, void* context) { static_cast<MemoryFiles*>(context)->open.erase(handle); }

    i32 Install() { return Spr_FileFonction(&OpenCB, &ReadCB, &CloseCB, this); }
};
} // namespace sprite_files
