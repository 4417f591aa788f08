/*
 * Turns a tree of entries into the bytes of an archive. A test fills the root list, then Build
 * walks it depth first, appending file data to one buffer and records to another, and joins them
 * as header, gap, data and directory. The header is filled last, once the directory's place is
 * known. Override fields replace single numbers in the output while the real layout stays as it
 * was.
 */
#pragma once
// A small encoder of big-file archives for tests, written from the archive
// format's tables (not from the library): the header, the files' data after
// the data base, and the directory as one depth-first sequence of records.
// Entries are written in the order given, so tests can hand the reader
// unsorted folders and names in any case.
#include "files/CodecStreamWriter.h"
#include "host/Types.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct TestArchiveEntry
{
    std::string name;
    bool folder = false;
    std::vector<TestArchiveEntry> children;
    std::string content;
    // A codec stream to store in place of the content (compressed entry).
    std::vector<u8> stream;
    // Overrides of what the directory says (damaged archives).
    long long sizeOverride = -1;
    // Overrides apply from 0 upwards, so 0 can itself be forced; a negative number keeps the real
    // value.
    long long offsetOverride = -1;
    long long flagsOverride = -1;
    long long nameLengthOverride = -1;

    static TestArchiveEntry File(std::string name, std::string content)
    {
        TestArchiveEntry e;
        e.name = std::move(name);
        e.content = std::move(content);
        return e;
    }
    // The content is not stored here; only its length is used, as the unpacked size. An empty
    // stream makes this a plain entry.
    static TestArchiveEntry Packed(std::string name, std::string content, std::vector<u8> stream)
    {
        TestArchiveEntry e = File(std::move(name), std::move(content));
        e.stream = std::move(stream);
        return e;
    }
    static TestArchiveEntry Folder(std::string name, std::vector<TestArchiveEntry> children)
    {
        TestArchiveEntry e;
        e.name = std::move(name);
        e.folder = true;
        e.children = std::move(children);
        return e;
    }
};

class CTestArchive
{
public:
    std::vector<TestArchiveEntry> root;
    // Fifteen characters and the 0x1A byte fill the header's 16-byte field exactly.
    std::string signature = std::string("VelkBF - 2.02.0") + '\x1A';
    // Bytes between the header and the data base, to keep offsets honest.
    u32 gap = 7;
    long long directoryOffsetOverride = -1;
    long long rootCountOverride = -1;

    std::vector<u8> Build() const
    {
        u32 files = 0, folders = 0;
        Count(root, files, folders);
        // All 32 header bytes are overwritten below, so 0xEE remains only in the gap.
        std::vector<u8> out(32 + gap, 0xEE);
        std::vector<u8> payload;
        std::vector<u8> directory;
        WriteRecord(root, payload, directory, rootCountOverride);
        const u32 dataBase = 32 + gap;
        out.insert(out.end(), payload.begin(), payload.end());
        // Counted from the start of the file, unlike the entries' offsets. With the default gap, a
        // single file holding "abc" gives 39 + 4 = 43.
        const u32 directoryOffset = static_cast<u32>(out.size());
        out.insert(out.end(), directory.begin(), directory.end());
        for (std::size_t i = 0; i < 16; ++i)
            out[i] = i < signature.size() ? static_cast<u8>(signature[i]) : 0;
        Set32(out, 16, folders);
        Set32(out, 20, files);
        Set32(out, 24, directoryOffsetOverride >= 0 ? static_cast<u32>(directoryOffsetOverride) : directoryOffset);
        Set32(out, 28, dataBase);
        return out;
    }

    void Save(const std::filesystem::path& path) const
    {
        std::vector<u8> bytes = Build();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }

private:
    static void Set32(std::vector<u8>& out, std::size_t at, u32 v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<u8>(v >> (8 * i));
    }
    // Counts real entries at every depth, without the root list itself; overrides do not change
    // the totals.
    static void Count(const std::vector<TestArchiveEntry>& entries, u32& files, u32& folders)
    {
        for (const TestArchiveEntry& e : entries)
        {
            if (e.folder)
            {
                ++folders;
                Count(e.children, files, folders);
            }
            else
                ++files;
        }
    }
    // The recursion shares both buffers, so a nested file's offset still counts from the data
    // base.
    static void WriteRecord(const std::vector<TestArchiveEntry>& entries, std::vector<u8>& payload,
                            std::vector<u8>& directory, long long countOverride)
    {
        CCodecStreamWriter::Put32(directory,
                                  countOverride >= 0 ? static_cast<u32>(countOverride)
                                                     : static_cast<u32>(entries.size()));
        for (const TestArchiveEntry& e : entries)
        {
            // A forced length changes only this number; the name still follows whole, so a reader
            // that believes a wrong length loses its place in the directory.
            CCodecStreamWriter::Put32(directory, e.nameLengthOverride >= 0
                                                     ? static_cast<u32>(e.nameLengthOverride)
                                                     : static_cast<u32>(e.name.size()));
            directory.insert(directory.end(), e.name.begin(), e.name.end());
            const u32 flags = e.folder ? 1u : 2u;
            // Forced flags do not change which fields follow; that depends on the folder member
            // alone.
            CCodecStreamWriter::Put32(directory,
                                      e.flagsOverride >= 0 ? static_cast<u32>(e.flagsOverride) : flags);
            if (e.folder)
            {
                // Minus one, so that a forced root count does not reach subfolders.
                WriteRecord(e.children, payload, directory, -1);
                continue;
            }
            // Taken before the data is added. After "abc" at 0 and its 0xAB byte, the next file
            // starts at 4.
            const u32 offset = static_cast<u32>(payload.size());
            const bool packed = !e.stream.empty();
            if (packed)
                payload.insert(payload.end(), e.stream.begin(), e.stream.end());
            else
                payload.insert(payload.end(), e.content.begin(), e.content.end());
            payload.push_back(0xAB); // a byte between entries that no read may return
            CCodecStreamWriter::Put32(directory, e.sizeOverride >= 0 ? static_cast<u32>(e.sizeOverride)
                                                                     : static_cast<u32>(e.content.size()));
            // Zero marks an entry stored as it is.
            CCodecStreamWriter::Put32(directory, packed ? static_cast<u32>(e.stream.size()) : 0u);
            CCodecStreamWriter::Put32(directory,
                                      e.offsetOverride >= 0 ? static_cast<u32>(e.offsetOverride) : offset);
        }
    }
};
