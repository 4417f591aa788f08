#pragma once
// A test-local builder of .db bytes, written from the format's tables and
// not through the engine's writer, so that a mistake shared by the reader and
// the writer cannot hide.
#include "host/Types.h"

#include <cstring>
#include <initializer_list>
#include <string>

class DbBytes
{
public:
    DbBytes& U8(u8 v)
    {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    DbBytes& U16(u16 v) { return U8(u8(v)).U8(u8(v >> 8)); }
    DbBytes& U32(u32 v) { return U16(u16(v)).U16(u16(v >> 16)); }
    DbBytes& F32(float f)
    {
        u32 bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    DbBytes& Floats(std::initializer_list<float> fs)
    {
        for (float f : fs)
            F32(f);
        return *this;
    }
    // The writer's form: n = length + 1, the text and a zero byte.
    DbBytes& Str(const std::string& s)
    {
        U32(u32(s.size() + 1));
        bytes += s;
        return U8(0);
    }
    // n and the bytes exactly as given.
    DbBytes& RawStr(const std::string& s)
    {
        U32(u32(s.size()));
        bytes += s;
        return *this;
    }
    DbBytes& Raw(const std::string& s)
    {
        bytes += s;
        return *this;
    }
    // count, then `count` elements of `size` bytes each filled with `fill`.
    DbBytes& Junk(u32 count, u32 size, u8 fill = 0xAB)
    {
        U32(count);
        bytes.append(std::size_t(count) * size, static_cast<char>(fill));
        return *this;
    }

    std::string bytes;
};
