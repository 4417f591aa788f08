// The archive reader on any bytes: the directory is read, then every entry
// is opened, read in pieces, sought in, and closed, in binary and in text
// mode, through the library and through a stream buffer.
#include "SeedCheck.h"
#include "Silent.h"
#include "files/BigFile.h"
#include "files/BigFileStream.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
// A large read asks for 1 + b x kReadStep bytes, b an input byte: the buffer
// holds the largest.
constexpr u32 kReadStep = 300;
// An input byte is at most 255, so this is 76501 bytes, and no count asked for below can exceed
// the buffer.
constexpr u32 kLargestRead = 1 + 255 * kReadStep;

// The input serves twice: it is the archive itself and, byte by byte, the script that picks each
// read and seek. One cursor runs on through all entries, so the second pass over an entry gets
// different choices from the first.
struct Walker
{
    CBigFile& archive;
    const u8* data;
    std::size_t size;
    std::size_t at = 0;
    u32 opened = 0;

    // Wraps at the end of the input, so the script never runs out; the empty input is answered
    // apart, since the modulo would divide by zero.
    u32 Next()
    {
        if (size == 0)
            return 7;
        const u32 v = data[at % size];
        ++at;
        return v;
    }

    // Only an entry that opens counts in `opened`. The 64 steps bound the work even when reads
    // return nothing short of the end.
    void ReadEntry(const std::string& path, u32 mode)
    {
        u32 handle = 0;
        if (!archive.Open(path.c_str(), &handle, mode))
            return;
        // This is the entry's size and hides the member of the same name, which is the input's.
        const u32 size = archive.GetSize(handle);
        std::vector<u8> buffer(kLargestRead);
        u32 total = 0;
        for (int step = 0; step < 64; ++step)
        {
            const u32 choice = Next();
            if (choice < 200)
            {
                // An odd choice reads large: with a next byte of 10, 3001 bytes. An even one reads
                // 1 to 37: 40 gives 4.
                const u32 count = (choice & 1) ? 1 + Next() * kReadStep : 1 + (choice % 37);
                u32 got = 0;
                if (!archive.Read(handle, buffer.data(), count, &got))
                    break;
                if (got > count)
                    __builtin_trap();
                total += got;
                if (got == 0 && archive.IsEof(handle))
                    break;
            }
            else
            {
                // Offsets run from -3000 to 21735, with 0, 1 or 2 as the origin, so many targets
                // lie outside the entry; the position must still end within it.
                archive.Seek(handle, static_cast<i32>(Next() * 97) - 3000, choice % 3);
                if (archive.Tell(handle) > size)
                    __builtin_trap();
            }
        }
        (void)total;
        archive.Close(handle);
        ++opened;
    }

    // Recursion stops at depth 300, and the budget of 64 openings is shared by all levels.
    void Folder(const std::string& prefix, int depth)
    {
        BigFileIterator it;
        for (bool more = archive.FindFirst(it); more && opened < 64; more = archive.FindNext(it))
        {
            const std::string path = prefix + it.entry->name;
            if (it.file)
            {
                ReadEntry(path, kBigFileModeBinary);
                ReadEntry(path, kBigFileModeText);
            }
            else if (depth < 300 && archive.PushDirectory())
            {
                if (archive.EnterDirectory(it.entry->name.c_str()))
                    Folder(path + "\\", depth + 1);
                // Undoes the push even when entering failed, before the loop asks for this
                // folder's next entry.
                archive.PopDirectory();
            }
        }
    }
};
} // namespace

void FuzzSetUp()
{
    InstallSilentMessageBox();
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    const int fd = memfd_create("archive", 0);
    if (fd < 0)
        return 0;
    if (size && write(fd, data, size) != static_cast<ssize_t>(size))
    {
        close(fd);
        return 0;
    }
    char path[64];
    // The descriptor must stay open while the archive is opened through this path.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    {
        CBigFile archive;
        archive.Initialize(kBigFileVersion);
        if (archive.OpenArchive(path, 0))
        {
            FuzzInputRead();
            Walker walker{archive, data, size};
            walker.Folder("", 0);
            BigFileIterator it;
            if (archive.FindFirst(it) && it.file)
            {
                CBigFileStreamBuf* buffer = new CBigFileStreamBuf(&archive);
                CBigFileIStream stream(buffer);
                if (buffer->open(it.entry->name.c_str(), std::ios_base::in | std::ios_base::binary))
                {
                    char chunk[100];
                    stream.peek();
                    stream.read(chunk, sizeof chunk);
                    // Reading 100 bytes from a shorter entry sets the fail bit, which would make
                    // the seek below do nothing.
                    stream.clear();
                    stream.seekg(-3, std::ios_base::end);
                    stream.get();
                    stream.unget();
                }
            }
        }
    }
    close(fd);
    return 0;
}
