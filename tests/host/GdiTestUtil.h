#pragma once
// A device context over pixels in memory, for the text tests: any of the
// 16, 24 and 32-bit formats, with guard bytes around the rows that a test
// checks are never written.
#include "host/Gdi.h"

#include <cstring>
#include <vector>

struct GdiPixelFormat
{
    const char* name;
    u32 bitsPerPixel;
    u32 red;
    u32 green;
    u32 blue;
};

inline constexpr GdiPixelFormat kGdi565{"565", 16, 0xF800, 0x07E0, 0x001F};
inline constexpr GdiPixelFormat kGdi555{"555", 16, 0x7C00, 0x03E0, 0x001F};
inline constexpr GdiPixelFormat kGdi888{"888", 24, 0xFF0000, 0x00FF00, 0x0000FF};
inline constexpr GdiPixelFormat kGdi8888{"8888", 32, 0xFF0000, 0x00FF00, 0x0000FF};

class GdiCanvas
{
public:
    static constexpr std::size_t kGuard = 64;

    GdiCanvas(u32 width, u32 height, const GdiPixelFormat& format = kGdi8888, u8 fill = 0)
        : m_Width(width), m_Height(height), m_Bytes(format.bitsPerPixel / 8), m_Fill(fill)
    {
        m_Pitch = width * m_Bytes + 3; // rows padded, as surfaces may be
        m_Memory.assign(kGuard * 2 + std::size_t(m_Pitch) * height, 0xA5);
        std::memset(m_Memory.data() + kGuard, fill, std::size_t(m_Pitch) * height);
        dc.bits = m_Memory.data() + kGuard;
        dc.width = width;
        dc.height = height;
        dc.pitch = static_cast<i32>(m_Pitch);
        dc.bitsPerPixel = format.bitsPerPixel;
        dc.redMask = format.red;
        dc.greenMask = format.green;
        dc.blueMask = format.blue;
    }

    // The pixel as 0x00RRGGBB, channels widened to 8 bits by bit copying.
    u32 Rgb(u32 x, u32 y) const
    {
        u32 p = 0;
        std::memcpy(&p, m_Memory.data() + kGuard + std::size_t(y) * m_Pitch + std::size_t(x) * m_Bytes,
                    m_Bytes);
        auto channel = [p](u32 mask)
        {
            if (!mask)
                return 0u;
            u32 shift = 0, bits = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            while ((mask >> (shift + bits)) & 1)
                ++bits;
            const u32 v = (p & mask) >> shift;
            return bits >= 8 ? v >> (bits - 8) : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
        };
        return channel(dc.redMask) << 16 | channel(dc.greenMask) << 8 | channel(dc.blueMask);
    }
    std::vector<u32> Picture() const
    {
        std::vector<u32> out;
        for (u32 y = 0; y < m_Height; ++y)
            for (u32 x = 0; x < m_Width; ++x)
                out.push_back(Rgb(x, y));
        return out;
    }
    // True while the guard bytes and the row padding are untouched.
    bool GuardsIntact() const
    {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (m_Memory[i] != 0xA5 || m_Memory[m_Memory.size() - 1 - i] != 0xA5)
                return false;
        for (u32 y = 0; y < m_Height; ++y)
            for (u32 b = m_Width * m_Bytes; b < m_Pitch; ++b)
                if (m_Memory[kGuard + std::size_t(y) * m_Pitch + b] != m_Fill)
                    return false;
        return true;
    }
    u32 Width() const { return m_Width; }
    u32 Height() const { return m_Height; }

    CHostDeviceContext dc{};

private:
    u32 m_Width, m_Height, m_Bytes;
    u8 m_Fill;
    u32 m_Pitch = 0;
    std::vector<u8> m_Memory;
};
