#pragma once
// A payload writer for the IX decoder's tests, written from the format's
// description (not the engine's encoder), and picture helpers.
#include "host/Types.h"

#include <cstring>
#include <string>
#include <vector>

class IxPayload
{
public:
    // Bits given as text, first bit first: Bits("010").
    IxPayload& Bits(const std::string& text)
    {
        for (char c : text)
            Bit(c == '1');
        return *this;
    }
    IxPayload& Bits(u32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            Bit((value >> i) & 1);
        return *this;
    }
    IxPayload& Word(u32 w)
    {
        m_words.push_back(u8(w));
        m_words.push_back(u8(w >> 8));
        return *this;
    }
    IxPayload& Index(u32 index)
    {
        m_indexes.push_back(index & 0xFFF);
        return *this;
    }
    IxPayload& Nibble(u32 n)
    {
        m_nibbles.push_back(u8(n & 15));
        return *this;
    }
    IxPayload& Nibbles(std::initializer_list<int> list)
    {
        for (int n : list)
            Nibble(u32(n));
        return *this;
    }
    std::size_t BitCount() const { return m_bits.size(); }
    std::size_t NibbleCount() const { return m_nibbles.size(); }

    // Header, then the bit words, the words, the index groups and the
    // coefficient bytes, each stream where its offset says.
    std::vector<u8> Build(int quality, bool key) const
    {
        std::vector<u8> out(24);
        auto put32 = [&](std::size_t at, u32 v) {
            for (int i = 0; i < 4; ++i)
                out[at + std::size_t(i)] = u8(v >> (8 * i));
        };
        put32(0, u32(key ? -quality : quality));
        put32(4, u32(out.size()));
        for (std::size_t i = 0; i < m_bits.size(); i += 32)
        {
            u32 word = 0;
            for (std::size_t b = 0; b < 32; ++b)
                word = (word << 1) | (i + b < m_bits.size() ? m_bits[i + b] : 0u);
            for (int k = 0; k < 4; ++k)
                out.push_back(u8(word >> (8 * k)));
        }
        put32(8, u32(out.size()));
        out.insert(out.end(), m_words.begin(), m_words.end());
        put32(12, u32(out.size()));
        for (std::size_t i = 0; i < m_indexes.size(); i += 2)
        {
            const u32 second = i + 1 < m_indexes.size() ? m_indexes[i + 1] : 0;
            const u32 v = m_indexes[i] | second << 12;
            out.push_back(u8(v));
            out.push_back(u8(v >> 8));
            out.push_back(u8(v >> 16));
        }
        put32(16, u32(out.size()));
        for (std::size_t i = 0; i < m_nibbles.size(); i += 2)
        {
            const u8 high = i + 1 < m_nibbles.size() ? m_nibbles[i + 1] : 0;
            out.push_back(u8(m_nibbles[i] | high << 4));
        }
        put32(20, u32(out.size()));
        return out;
    }

private:
    void Bit(bool b) { m_bits.push_back(b ? 1u : 0u); }
    std::vector<u32> m_bits;
    std::vector<u8> m_words;
    std::vector<u32> m_indexes;
    std::vector<u8> m_nibbles;
};

// The longest coefficient block the code allows, 194 nibbles: the DC, a
// token 15 for each of positions 1 to 62, then at position 63 a token 9 that
// skips one and reads four values, all past 63 and dropped. values[p] (-128
// to 127) is the value at position p, 0 to 62.
inline void IxLongestBlock(IxPayload& p, const i32* values)
{
    p.Nibble(u32(values[0] >> 4) & 15).Nibble(u32(values[0]) & 15);
    for (int k = 1; k < 63; ++k)
        p.Nibble(15).Nibble(u32(values[k] >> 4) & 15).Nibble(u32(values[k]) & 15);
    p.Nibbles({9, 0b0011, 7, 8, 15, 0});
}

// A key frame of `blocks` intra blocks (code 110) whose every coefficient
// block is the longest: value(block, component, position) gives the values.
template <class Value>
std::vector<u8> IxLongestBlocksKeyFrame(int blocks, int quality, Value value)
{
    IxPayload p;
    i32 values[63];
    for (int b = 0; b < blocks; ++b)
    {
        p.Bits("110");
        for (int c = 0; c < 3; ++c)
        {
            for (int k = 0; k < 63; ++k)
                values[k] = value(b, c, k);
            IxLongestBlock(p, values);
        }
    }
    return p.Build(quality, true);
}

// A picture of W x H pixels of 2 or 4 bytes.
struct IxPicture
{
    int width = 0, height = 0, bpp = 4;
    std::vector<u8> bytes;
    IxPicture() = default;
    IxPicture(int w, int h, int b) : width(w), height(h), bpp(b), bytes(std::size_t(w * h * b)) {}
    u32 At(long index) const
    {
        u32 v = 0;
        std::memcpy(&v, bytes.data() + index * bpp, std::size_t(bpp));
        return v;
    }
    u32 At(int x, int y) const { return At(long(y) * width + x); }
    void Set(int x, int y, u32 v) { std::memcpy(bytes.data() + (long(y) * width + x) * bpp, &v, std::size_t(bpp)); }
    // A distinct value per pixel; `tag` tells pictures apart (in 16-bit
    // pixels its low bit is the top bit, so up to 32,768 pixels stay
    // distinct).
    void Fill(u32 tag)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const u32 position = u32(y * width + x);
                Set(x, y, bpp == 4 ? (tag << 24) | position : ((tag & 1) << 15) | (position & 0x7FFF));
            }
    }
    bool SameBlock(const IxPicture& other, int bx, int by) const
    {
        for (int y = by; y < by + 8; ++y)
            if (std::memcmp(bytes.data() + (long(y) * width + bx) * bpp, other.bytes.data() + (long(y) * width + bx) * bpp,
                            std::size_t(8 * bpp)) != 0)
                return false;
        return true;
    }
};

// The destination pixel (i, j) of a w x h part takes the source pixel
// returned, in the source region's own coordinates.
inline void IxModeSource(int mode, int i, int j, int w, int h, int& sx, int& sy)
{
    switch (mode)
    {
    case 0: sx = i; sy = j; break;
    case 1: sx = w - 1 - i; sy = j; break;
    case 2: sx = i; sy = h - 1 - j; break;
    case 3: sx = w - 1 - i; sy = h - 1 - j; break;
    case 4: sx = h - 1 - j; sy = w - 1 - i; break;
    case 5: sx = j; sy = w - 1 - i; break;
    case 6: sx = h - 1 - j; sy = i; break;
    default: sx = j; sy = i; break;
    }
}
