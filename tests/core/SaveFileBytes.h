#pragma once
// Save-file bytes written by hand from the layout, apart from the
// encoders under test, and the whole-file reads and writes of the tests.
#include "host/Types.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string U32(u32 v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

inline std::string Text(const std::string& t)
{
    return U32(static_cast<u32>(t.size())) + t;
}

inline std::string Float(float f)
{
    u32 bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
}
