#pragma once
// Picture files for the picture items' tests: the fixture's core reads loose
// files from its folder, and a small TGA encoder writes the test pictures
// from 0xAARRGGBB pixels, in any type, depth and row order.
#include "WidgetTestUtil.h"

#include <filesystem>
#include <fstream>
#include <map>

class PictureTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        core->m_FileManager.SetRootPath(Folder().c_str());
        core->m_DevMode = 1; // direct mode: every name is a loose file under the root
        core->m_FileManager.ReadInstallDescription(nullptr);
        core->m_DevMode = 0;
    }
    void WriteFile(const std::string& name, const std::vector<u8>& bytes)
    {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const std::filesystem::path full = root / "CMN/CMN" / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        HostClearPathCache();
    }
};

struct TgaSpec
{
    u8 type = 2;          // 1, 2, 9, 10
    u8 depth = 24;        // 8, 16, 24, 32 (8 and 16 are indices for types 1 and 9)
    bool topFirst = true; // descriptor bit 5
    u8 entrySize = 24;    // colour-map entries of types 1 and 9
};

inline void PutPixel(std::vector<u8>& out, u32 argb, u32 bits)
{
    const u8 a = u8(argb >> 24), r = u8(argb >> 16), g = u8(argb >> 8), b = u8(argb);
    if (bits == 15 || bits == 16)
    {
        const u16 v = u16(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        out.push_back(u8(v));
        out.push_back(u8(v >> 8));
    }
    else if (bits == 24)
        out.insert(out.end(), {b, g, r});
    else if (bits == 32)
        out.insert(out.end(), {b, g, r, a});
}

// `pixels` holds `width` x `height` colours, top row first.
inline std::vector<u8> EncodeTga(const TgaSpec& s, u32 width, u32 height, const std::vector<u32>& pixels)
{
    const bool mapped = s.type == 1 || s.type == 9;
    std::vector<u32> palette;
    std::map<u32, u32> indexOf;
    if (mapped)
        for (u32 p : pixels)
            if (indexOf.emplace(p, u32(palette.size())).second)
                palette.push_back(p);
    std::vector<u8> out = {2, u8(mapped ? 1 : 0), s.type, 0, 0, u8(palette.size()), u8(palette.size() >> 8),
                           u8(mapped ? s.entrySize : 0), 0, 0, 0, 0, u8(width), u8(width >> 8), u8(height),
                           u8(height >> 8), s.depth, u8(s.topFirst ? 0x20 : 0)};
    out.insert(out.end(), {'i', 'd'});
    for (u32 p : palette)
        PutPixel(out, p, s.entrySize);
    // One stored pixel's bytes.
    auto stored = [&](u32 p)
    {
        std::vector<u8> v;
        if (!mapped)
            PutPixel(v, p, s.depth);
        else if (s.depth == 8)
            v.push_back(u8(indexOf[p]));
        else
            v.insert(v.end(), {u8(indexOf[p]), u8(indexOf[p] >> 8)});
        return v;
    };
    std::vector<std::vector<u8>> order;
    for (u32 r = 0; r < height; ++r)
    {
        const u32 y = s.topFirst ? r : height - 1 - r;
        for (u32 x = 0; x < width; ++x)
            order.push_back(stored(pixels[y * width + x]));
    }
    if (s.type == 1 || s.type == 2)
    {
        for (const auto& v : order)
            out.insert(out.end(), v.begin(), v.end());
        return out;
    }
    // Runs of equal pixels as run packets, the others as raw packets.
    for (std::size_t i = 0; i < order.size();)
    {
        std::size_t run = 1;
        while (i + run < order.size() && run < 128 && order[i + run] == order[i])
            ++run;
        if (run > 1)
        {
            out.push_back(u8(0x80 | (run - 1)));
            out.insert(out.end(), order[i].begin(), order[i].end());
            i += run;
            continue;
        }
        std::size_t raw = 1;
        while (i + raw < order.size() && raw < 128 && !(i + raw + 1 < order.size() && order[i + raw] == order[i + raw + 1]))
            ++raw;
        out.push_back(u8(raw - 1));
        for (std::size_t k = 0; k < raw; ++k)
            out.insert(out.end(), order[i + k].begin(), order[i + k].end());
        i += raw;
    }
    return out;
}
