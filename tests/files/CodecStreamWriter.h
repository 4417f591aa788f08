#pragma once
// A hand encoder of codec streams, written from the stream format's tables
// (not from the codec): the size word, then tokens packed into 32-bit words
// from the most significant bit down, each word stored little-endian.
#include "host/Types.h"

#include <string>
#include <vector>

class CCodecStreamWriter
{
public:
    CCodecStreamWriter& Literal(u8 byte)
    {
        Bits(1, 1);
        Bits(byte, 8);
        return *this;
    }
    CCodecStreamWriter& Literals(const std::string& text)
    {
        for (char c : text)
            Literal(static_cast<u8>(c));
        return *this;
    }
    // Copy n + 2 bytes from window position p.
    CCodecStreamWriter& Match(u32 p, u32 n)
    {
        Bits(0, 1);
        Bits(p, 10);
        Bits(n, 4);
        return *this;
    }
    CCodecStreamWriter& End()
    {
        Bits(0, 11);
        return *this;
    }
    // Zero bits to the end of the current word.
    CCodecStreamWriter& Align()
    {
        while (m_Bits % 32 != 0)
            Bits(0, 1);
        return *this;
    }
    std::size_t BitCount() const { return m_Bits; }

    // The stream: the size word, then the words (the last one zero-filled).
    std::vector<u8> Stream(i32 sizeWord) const
    {
        std::vector<u8> out;
        Put32(out, static_cast<u32>(sizeWord));
        std::vector<bool> bits = m_Stream;
        while (bits.size() % 32 != 0)
            bits.push_back(false);
        for (std::size_t i = 0; i < bits.size(); i += 32)
        {
            u32 word = 0;
            for (std::size_t b = 0; b < 32; ++b)
                word = (word << 1) | (bits[i + b] ? 1u : 0u);
            Put32(out, word);
        }
        return out;
    }

    static std::vector<u8> Stored(const std::string& content)
    {
        std::vector<u8> out;
        Put32(out, static_cast<u32>(-static_cast<i32>(content.size())));
        out.insert(out.end(), content.begin(), content.end());
        return out;
    }

    static void Put32(std::vector<u8>& out, u32 v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<u8>(v >> (8 * i)));
    }

private:
    void Bits(u32 value, u32 count)
    {
        for (u32 i = count; i-- > 0;)
            m_Stream.push_back(((value >> i) & 1u) != 0);
        m_Bits += count;
    }

    std::vector<bool> m_Stream;
    std::size_t m_Bits = 0;
};
