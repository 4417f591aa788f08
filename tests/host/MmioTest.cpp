/*
 * Checks the mmio calls by opening WAVE data built in memory, both as a plain file in a temporary
 * folder and through an installed procedure that serves it from a string. The tests descend from
 * the RIFF chunk into its children, then read, seek and close. The procedure and the tests share
 * file-level strings, so the text must be set before a file is opened. The last test leaves a file
 * open in a child process and closes it from an exit handler.
 */
#include "files/TempFolder.h"
#include "host/Mmio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
std::string U32(u32 v)
{
    // Low byte first, as RIFF stores sizes. The braces give a list of characters, so zero bytes
    // are kept: 3 becomes 03 00 00 00.
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

std::string Chunk(const char* id, const std::string& data)
{
    // The size field counts the data without its pad: "abc" is stored with size 3 but takes 8 + 3
    // + 1 = 12 bytes.
    std::string c = std::string(id, 4) + U32(static_cast<u32>(data.size())) + data;
    if (data.size() & 1)
        c += '\0';
    return c;
}

// A RIFF file with an odd-sized chunk before the one looked for.
std::string Riff()
{
    // The form type takes 4 bytes and the chunks 12, 24 and 12, so the RIFF size is 52 and the
    // whole file 60 bytes.
    return Chunk("RIFF", "WAVE" + Chunk("junk", "abc") + Chunk("fmt ", "0123456789ABCDEF") + Chunk("data", "xyz!"));
}

// A procedure over an in-memory text, to check the routing and messages.
std::string s_Memory;
std::string s_Opened;
LRESULT MemoryProc(LPSTR text, UINT message, LPARAM a, LPARAM b)
{
    // The first argument carries the file's MMIOINFO, not text; its lDiskOffset is the read
    // position kept between messages.
    auto* info = reinterpret_cast<MMIOINFO*>(text);
    switch (message)
    {
    case MMIOM_OPEN:
        s_Opened = reinterpret_cast<const char*>(a);
        info->lDiskOffset = 0;
        return 0;
    case MMIOM_READ:
    {
        // Clipped to what is left: at position 56 of 60, a request for 16 gives 4.
        const LONG n = std::min<LONG>(static_cast<LONG>(b), static_cast<LONG>(s_Memory.size()) - info->lDiskOffset);
        std::memcpy(reinterpret_cast<char*>(a), s_Memory.data() + info->lDiskOffset, n);
        info->lDiskOffset += n;
        return n;
    }
    case MMIOM_SEEK:
    {
        const LONG base = b == SEEK_SET ? 0 : b == SEEK_CUR ? info->lDiskOffset : static_cast<LONG>(s_Memory.size());
        info->lDiskOffset = base + static_cast<LONG>(a);
        return info->lDiskOffset;
    }
    case MMIOM_CLOSE:
        return 0;
    default:
        // Writing lands here too, and the routing test expects this -1 back from mmioSendMessage.
        return -1;
    }
}

class MmioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path);
    }
    // Runs before the fixture's members are destroyed, so the process has left the folder by then.
    void TearDown() override { std::filesystem::current_path(previous); }
    CTempFolder folder;
    std::filesystem::path previous;
};

TEST_F(MmioTest, PlainFileChunkWalk)
{
    folder.Write("Sfx/Door.wav", Riff());
    char name[] = "sfx\\door.WAV";
    HMMIO file = mmioOpenA(name, nullptr, MMIO_READ);
    ASSERT_NE(file, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    // The data starts after the 4-byte id and 4-byte size, at the form type itself.
    EXPECT_EQ(riff.dwDataOffset, 8u);
    MMCKINFO sub{};
    sub.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(file, &sub, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR); // skips "junk" and its pad
    EXPECT_EQ(sub.cksize, 16u);
    char buffer[16];
    EXPECT_EQ(mmioRead(file, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Only 4 of the 16 bytes were read; ascending moves on to 48, where the "data" header starts,
    // so the next search begins on a chunk boundary.
    ASSERT_EQ(mmioAscend(file, &sub, 0), MMSYSERR_NOERROR);
    sub.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(file, &sub, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioRead(file, buffer, 16), 4); // a short read at the end
    EXPECT_EQ(std::string(buffer, 4), "xyz!");
    sub.ckid = mmioFOURCC('n', 'o', 'n', 'e');
    EXPECT_EQ(mmioDescend(file, &sub, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(mmioSeek(file, 0, 7), -1);
    EXPECT_EQ(mmioSeek(file, -4, SEEK_END), static_cast<LONG>(Riff().size()) - 4);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    EXPECT_EQ(mmioClose(file, 0), MMIOERR_CANNOTCLOSE); // a stale handle is refused

    MMIOINFO info{};
    char missing[] = "sfx\\none.wav";
    EXPECT_EQ(mmioOpenA(missing, &info, 0), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
    char outside[] = "..\\x.wav";
    EXPECT_EQ(mmioOpenA(outside, nullptr, 0), nullptr);
}

TEST_F(MmioTest, ChunkSizesPastTheParentAreNotFollowed)
{
    // "fmt " claims more than the RIFF holds; the walk must not step past it.
    const std::string bad = Chunk("RIFF", "WAVE" + std::string("fmt ", 4) + U32(0xFFFFFFF0u) + "abcd");
    // The false chunk's data starts at 20, and 20 + 0xFFFFFFF0 wraps to 4 in 32 bits, so a plain
    // sum would seem to lie inside the parent.
    folder.Write("bad.wav", bad);
    char name[] = "bad.wav";
    HMMIO file = mmioOpenA(name, nullptr, 0);
    ASSERT_NE(file, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    MMCKINFO sub{};
    sub.ckid = mmioFOURCC('d', 'a', 't', 'a');
    EXPECT_EQ(mmioDescend(file, &sub, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    mmioClose(file, 0);
}

TEST_F(MmioTest, NamesWithAPlusGoToTheProcedureOfTheirExtension)
{
    const FOURCC code = mmioFOURCC('T', 'M', 'E', 'M');
    EXPECT_EQ(mmioInstallIOProcA(code, nullptr, MMIO_FINDPROC), nullptr);
    ASSERT_EQ(mmioInstallIOProcA(code, &MemoryProc, MMIO_INSTALLPROC), &MemoryProc);
    EXPECT_EQ(mmioInstallIOProcA(code, nullptr, MMIO_FINDPROC), &MemoryProc);
    s_Memory = Riff();
    char name[] = "wav\\door.TMEM+wav";
    HMMIO file = mmioOpenA(name, nullptr, 0);
    ASSERT_NE(file, nullptr);
    // The procedure gets the whole name, with its backslash and the part after the plus.
    EXPECT_EQ(s_Opened, "wav\\door.TMEM+wav");
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    EXPECT_EQ(mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioSendMessage(file, MMIOM_WRITE, 0, 0), -1);
    mmioClose(file, 0);
    // Once removed, the same name no longer opens, and later tests don't find the procedure
    // installed.
    EXPECT_EQ(mmioInstallIOProcA(code, nullptr, MMIO_REMOVEPROC), &MemoryProc);
    EXPECT_EQ(mmioOpenA(name, nullptr, 0), nullptr);
}
// A file left open until after the statics built since it was opened are
// gone (as a static's destructor closes it at exit): it is read and closed
// as before. The handler registered before the first mmio call runs after
// them on every run.
HMMIO s_LateFile = nullptr;

void ReadAndCloseAtExit()
{
    char buffer[4];
    // s_Memory was built before the handler was registered, so it is still alive here. The read
    // must come before the close.
    const bool read = mmioRead(s_LateFile, buffer, 4) == 4 && std::string(buffer, 4) == "RIFF";
    const bool closed = mmioClose(s_LateFile, 0) == 0;
    const bool removed = mmioInstallIOProcA(mmioFOURCC('X', 'M', 'E', 'M'), nullptr, MMIO_REMOVEPROC) == &MemoryProc;
    if (!read || !closed || !removed)
        std::_Exit(4);
}

[[noreturn]] void ExitWithAFileOpen()
{
    std::atexit(&ReadAndCloseAtExit);
    s_Memory = Riff();
    char name[] = "late.XMEM+wav";
    // Installing comes first, as the open needs the procedure. Exit code 3 marks a failed setup, 4
    // a failure in the handler.
    if (mmioInstallIOProcA(mmioFOURCC('X', 'M', 'E', 'M'), &MemoryProc, MMIO_INSTALLPROC) != &MemoryProc ||
        !(s_LateFile = mmioOpenA(name, nullptr, 0)))
        std::_Exit(3);
    std::exit(0); // as main returns
}

TEST(MmioDeathTest, AFileClosedAsTheProgramEndsIsClosedCleanly)
{
    // A fresh process: nothing of mmio is built before the child's handler.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithAFileOpen(), ::testing::ExitedWithCode(0), "");
}
} // namespace
