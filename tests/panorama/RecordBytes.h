#pragma once
// The bytes of level-file records for the item readers' tests,
// little-endian, strings as an i32 length and the bytes.
#include "host/Types.h"

#include <cstring>
#include <string>

// A level file's bytes.
struct Bytes
{
    std::string data;
    Bytes& I32(i32 v)
    {
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((static_cast<u32>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& F32(float v)
    {
        u32 raw = 0;
        std::memcpy(&raw, &v, 4);
        return I32(static_cast<i32>(raw));
    }
    Bytes& U8(u8 v)
    {
        data += static_cast<char>(v);
        return *this;
    }
    Bytes& Name(const std::string& s)
    {
        I32(static_cast<i32>(s.size()));
        data += s;
        return *this;
    }
    Bytes& Item(const std::string& name, const std::string& kind, const Bytes& record)
    {
        Name(name).Name(kind).I32(static_cast<i32>(record.data.size()));
        data += record.data;
        return *this;
    }
};
