// Reading every entry of a 64 MB archive through the file manager: stored
// entries, then compressed ones, beside a plain read of the archive file and
// beside zlib inflating the same content from memory.
//
// Goals: stored entries at 80 % or more of the plain read's throughput;
// compressed entries decoded at least as fast as zlib inflates them.
#include "files/FileManager.h"
#include "files/StreamCodec.h"
#include "hdata/ArchiveWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Generates 256 entries, writes them into two temporary archives, one stored and one compressed,
// and keeps a zlib copy of each in memory. The shared fixture does this on first use, before the
// timed loops, and removes its folder when the process exits normally. Each iteration goes through
// the whole content once. Throughput counts uncompressed content bytes, except for the plain read,
// which counts the archive file's size, so the compressed, zlib and codec figures can be set side
// by side.
constexpr std::size_t kEntries = 256;
constexpr std::size_t kEntrySize = 256 * 1024; // 64 MB in all
// Shared by the plain read, the entry reads and zlib's output, so these loops all work in pieces
// of the same size.
constexpr std::size_t kChunk = 64 * 1024;

// Game-like content: script and dialogue text, and tables of small records.
std::vector<u8> MakeEntry(std::size_t index)
{
    // Seeded from the index alone: entries differ from one another but are the same in every run,
    // which keeps sizes and ratios repeatable.
    std::mt19937 rng(static_cast<unsigned>(index) * 7919u + 1u);
    std::vector<u8> out;
    out.reserve(kEntrySize);
    if (index % 2 == 0)
    {
        static const char* words[] = {"function ", "local ",  "end\n",   "if ",    "then ",   "return ",
                                      "Scene",     "Sprite",  "Zone",    "Warp",   "PlaySnd", "(\"",
                                      "\")\n",     " = ",     "nil",     "true",   "false",   "  ",
                                      "inventory", "dialog",  "retort",  "Notify", "\t",      "1",
                                      "2",         "0.5",     "Update",  "Init",   "--",      "level"};
        while (out.size() < kEntrySize)
        {
            // The 30 must match the number of words in the table above.
            const char* w = words[rng() % 30];
            out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        }
    }
    else
    {
        // Slowly rising coordinates: x grows by 0 to 2 per record and y by 1 about one time in
        // five, so neighbouring records share most of their bytes. Both are stored low byte first.
        u16 x = 0, y = 0;
        while (out.size() < kEntrySize)
        {
            x = static_cast<u16>(x + rng() % 3);
            y = static_cast<u16>(y + (rng() % 5 == 0 ? 1 : 0));
            const u8 record[8] = {static_cast<u8>(x), static_cast<u8>(x >> 8), static_cast<u8>(y),
                                  static_cast<u8>(y >> 8), static_cast<u8>(rng() % 4), 0, 0xFF, 1};
            out.insert(out.end(), record, record + 8);
        }
    }
    // The last word may run past the end and is cut here. The 8-byte records fit exactly, 32,768
    // to an entry.
    out.resize(kEntrySize);
    return out;
}

// The writer and the file manager both take their names from here, so an entry is opened under the
// name it was stored with. Entry 7 is data\part007.dat.
std::string EntryName(std::size_t i)
{
    char name[64];
    std::snprintf(name, sizeof name, "data\\part%03zu.dat", i);
    return name;
}

struct CFixture
{
    fs::path folder;
    std::vector<std::vector<u8>> content;
    std::vector<std::vector<u8>> deflated;
    std::size_t total = 0;

    CFixture()
    {
        // The process id keeps runs at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("halcyte-files-bench-" + std::to_string(getpid()));
        fs::create_directories(folder / "stored/cd1");
        fs::create_directories(folder / "packed/cd1");
        for (std::size_t i = 0; i < kEntries; ++i)
        {
            content.push_back(MakeEntry(i));
            total += content.back().size();
        }
        // Both passes write the same names and content at the same relative path; only the root
        // folder and the compression flag differ, so SetUp can switch archives by root path alone.
        for (int packed = 0; packed < 2; ++packed)
        {
            const fs::path root = folder / (packed ? "packed" : "stored");
            CArchiveWriter writer;
            std::string error;
            bool ok = writer.Create((root / "cd1/cmn_cmn.bf").string(), error);
            for (std::size_t i = 0; ok && i < kEntries; ++i)
                ok = writer.AddFile(EntryName(i), content[i], packed != 0, error);
            // `ok` stops the adding at the first failure, and Finish is called only when every
            // entry went in. No benchmark can do without the archives, so a failure ends the
            // process.
            if (!ok || !writer.Finish(error))
            {
                std::fprintf(stderr, "files_bench: %s\n", error.c_str());
                std::exit(1);
            }
        }
        for (const std::vector<u8>& c : content)
        {
            // compressBound gives the worst-case size for the buffer; compress2 then replaces
            // `size` with the length actually written, and the resize trims to it.
            uLongf size = compressBound(static_cast<uLong>(c.size()));
            std::vector<u8> z(size);
            compress2(z.data(), &size, c.data(), static_cast<uLong>(c.size()), Z_DEFAULT_COMPRESSION);
            z.resize(size);
            deflated.push_back(std::move(z));
        }
    }
    ~CFixture() { fs::remove_all(folder); }

    std::uintmax_t ArchiveSize(bool packed) const
    {
        return fs::file_size(folder / (packed ? "packed" : "stored") / "cd1/cmn_cmn.bf");
    }
};

// Built by the first benchmark that asks and shared by the later ones.
CFixture& Fixture()
{
    static CFixture s_Fixture;
    return s_Fixture;
}

bool AskDisc(u8, void*)
{
    return false;
}

// A file manager over the archive, as the engine sets it up.
void SetUp(CFileManager& manager, bool packed)
{
    manager.SetAskDiscCallback(&AskDisc, nullptr);
    manager.SetRootPath((Fixture().folder / (packed ? "packed" : "stored")).c_str());
    manager.SetQualityIndex(0);
    manager.AddBigFile("cmn_cmn.bf", 0, 1);
    // Entries are registered one by one, after their archive, and before ReadEntries opens any of
    // them.
    for (std::size_t i = 0; i < kEntries; ++i)
        manager.AddFile(EntryName(i).c_str(), 0, 1);
}

void ReadEntries(benchmark::State& state, bool packed)
{
    CFixture& f = Fixture();
    // The manager is created and filled outside the timed loop, so an iteration measures only
    // opening, reading and closing.
    CFileManager manager;
    SetUp(manager, packed);
    std::vector<u8> buffer(kChunk);
    for (auto _ : state)
    {
        std::size_t total = 0;
        for (std::size_t i = 0; i < kEntries; ++i)
        {
            u32 handle = 0;
            if (!manager.Open(&handle, EntryName(i).c_str(), "rb"))
            {
                state.SkipWithError("an entry did not open");
                return;
            }
            // A read of 0 ends the entry. At full chunks an entry takes four reads of 64 KB and a
            // fifth that returns 0.
            while (u32 got = manager.Read(handle, buffer.data(), kChunk))
                total += got;
            manager.Close(handle);
        }
        // Compares byte counts only, not the bytes themselves; the total is the uncompressed size
        // for both archives.
        if (total != f.total)
        {
            state.SkipWithError("short read");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * f.total));
}

void BM_PlainRead(benchmark::State& state)
{
    CFixture& f = Fixture();
    const fs::path path = f.folder / "stored/cd1/cmn_cmn.bf";
    std::vector<u8> buffer(kChunk);
    for (auto _ : state)
    {
        // Opened and closed in each iteration, as the entries are in ReadEntries.
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::size_t total = 0;
        while (std::size_t got = std::fread(buffer.data(), 1, kChunk, file))
            total += got;
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
    // The archive's full size, including whatever it holds besides the entries' content.
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * f.ArchiveSize(false)));
}

void BM_StoredEntries(benchmark::State& state)
{
    ReadEntries(state, false);
}

void BM_CompressedEntries(benchmark::State& state)
{
    ReadEntries(state, true);
    // Archive file size over content size: 0.25 would mean a quarter of the original. It includes
    // the archive's own overhead, whereas the zlib ratio below counts the streams alone.
    state.counters["ratio"] = static_cast<double>(Fixture().ArchiveSize(true)) / Fixture().total;
}

// zlib inflating the same content from memory, 64 KB of output at a time.
void BM_ZlibInflate(benchmark::State& state)
{
    CFixture& f = Fixture();
    std::vector<u8> buffer(kChunk);
    std::size_t deflatedSize = 0;
    for (const auto& z : f.deflated)
        deflatedSize += z.size();
    for (auto _ : state)
    {
        std::size_t total = 0;
        for (const std::vector<u8>& z : f.deflated)
        {
            z_stream s{};
            inflateInit(&s);
            s.next_in = const_cast<Bytef*>(z.data());
            s.avail_in = static_cast<uInt>(z.size());
            int r = Z_OK;
            // The whole stream is given as input at once and the output buffer is reused for each
            // piece. The loop leaves on Z_STREAM_END or on an error; after an error the total
            // falls short and the check below reports it.
            while (r == Z_OK)
            {
                s.next_out = buffer.data();
                s.avail_out = static_cast<uInt>(kChunk);
                r = inflate(&s, Z_NO_FLUSH);
                total += kChunk - s.avail_out;
            }
            inflateEnd(&s);
        }
        if (total != f.total)
        {
            state.SkipWithError("zlib short");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * f.total));
    state.counters["ratio"] = static_cast<double>(deflatedSize) / f.total;
}

// The codec alone, from memory.
void BM_CodecDecodeMemory(benchmark::State& state)
{
    CFixture& f = Fixture();
    // Compressed before the loop, so only decoding is timed, with no file access or file manager
    // in the way.
    std::vector<std::vector<u8>> streams;
    for (const auto& c : f.content)
    {
        std::vector<u8> s;
        CompressBuffer(c.data(), static_cast<u32>(c.size()), s);
        streams.push_back(std::move(s));
    }
    // One buffer serves every stream, since each entry is exactly kEntrySize bytes long.
    std::vector<u8> out(kEntrySize);
    for (auto _ : state)
    {
        for (const auto& s : streams)
            benchmark::DoNotOptimize(
                DecompressBuffer(s.data(), static_cast<u32>(s.size()), out.data(), static_cast<u32>(out.size())));
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * f.total));
}
} // namespace

// One iteration moves the whole 64 MB, so each benchmark is given at least a second to gather
// several of them.
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StoredEntries)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CompressedEntries)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CodecDecodeMemory)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
