// Writes a first corpus for each fuzz target, made with the engine's own
// writers: small archives (stored, compressed, nested, text), codec streams
// and text tables.
#include "files/StreamCodec.h"
#include "hdata/ArchiveWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::vector<u8> Bytes(const std::string& s)
{
    return std::vector<u8>(s.begin(), s.end());
}

void Save(const fs::path& path, const std::vector<u8>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

void Put32(std::vector<u8>& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(v >> (8 * i)));
}

std::string Text(std::size_t n)
{
    std::string out;
    const char* words[] = {"scene ", "zone\r\n", "sprite ", "warp ", "level\n"};
    for (std::size_t i = 0; out.size() < n; ++i)
        out += words[(i * 7 + i / 3) % 5];
    out.resize(n);
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* t : {"bigfile", "codec", "text_table"})
        fs::create_directories(root / t);

    for (int variant = 0; variant < 3; ++variant)
    {
        const fs::path path = root / "bigfile" / ("seed" + std::to_string(variant) + ".bf");
        CArchiveWriter writer;
        std::string error;
        writer.Create(path.string(), error);
        writer.AddFile("readme.txt", Bytes("line one\r\nline two\r\n"), variant == 1, error);
        writer.AddFile("Scp\\Global.scp", Bytes(Text(300)), variant != 0, error);
        writer.AddFile("Levels\\Intro\\Scene.dat", Bytes(Text(variant == 2 ? 3000 : 40)), variant != 0, error);
        if (variant == 2)
            writer.AddFolder("Empty", error);
        writer.Finish(error);
    }

    for (std::size_t n : {0, 5, 16, 17, 100, 2000})
    {
        const std::string text = Text(n);
        std::vector<u8> stream;
        CompressBuffer(text.data(), static_cast<u32>(text.size()), stream);
        Save(root / "codec" / ("seed" + std::to_string(n)), stream);
    }

    std::vector<u8> table(Bytes("STRv02.00.00"));
    Put32(table, 0);
    Put32(table, 3);
    const u32 records[3][3] = {{30, 4, 6}, {10, 0, 3}, {20, 2, 0}};
    for (const auto& r : records)
    {
        Put32(table, r[0]);
        Put32(table, r[1]);
        Put32(table, r[2]);
        Put32(table, 0);
    }
    for (const std::string& s : {std::string("ten"), std::string("v2"), std::string("v30."), std::string("thirty")})
        table.insert(table.end(), s.begin(), s.end());
    Save(root / "text_table" / "seed.str", table);
    return 0;
}
