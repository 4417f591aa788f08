/*
 * Builds small archives in memory, saves them to a temporary folder and drives CBigFile over them
 * through its public calls, comparing results with content computed again in the test. The
 * BigFileTest fixture holds the null host, the message boxes, the folder and the archive object,
 * and its helpers cover the usual path of open, read to the end and close. Parameterized suites
 * derive from it for name lookup, archive signatures and damaged archives. An archive must be
 * saved before it is opened, and SetUp must have initialized the object before either. Host state
 * such as the debug text, the shown boxes and the clock is read or moved directly by the tests.
 */
#include "files/BigFile.h"

#include "files/TempFolder.h"
#include "files/TestArchive.h"
#include "host/MessageBox.null.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace
{
using E = TestArchiveEntry;

// The same size and seed give the same string, because the output of std::mt19937 is fixed by the
// standard. Tests rely on this: they call Text(20000, 1) again for the expected content instead of
// keeping a copy. The few repeated words also leave the codec something to compress.
std::string Text(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    static const char* words[] = {"warp ", "zone ", "Sprite ", "decor ", "\r\n", "scene ", "level ", "item "};
    std::string out;
    while (out.size() < size)
        out += words[rng() % 8];
    // The loop stops at or beyond the size, so the last word may have to be cut to reach the exact
    // length.
    out.resize(size);
    return out;
}

std::vector<u8> Compress(const std::string& content)
{
    std::vector<u8> stream;
    CompressBuffer(content.data(), static_cast<u32>(content.size()), stream);
    return stream;
}

// The archive of most tests: nested folders, names in mixed case, folders
// and files listed out of order, one compressed entry.
CTestArchive SampleArchive()
{
    CTestArchive a;
    // The tree holds 7 files and 3 folders, numbers that the sorting and progress tests depend on.
    // Big.txt is given both its plain text and its packed stream. Alpha.bin passes an explicit
    // length of 4, since its first byte is zero and would otherwise end the string at once.
    a.root = {
        E::File("readme.TXT", "read me"),
        E::Folder("Scp", {E::File("Zeta.scp", "z"), E::File("Global.scp", "global script")}),
        E::Folder("LEVELS",
                  {E::Folder("Intro", {E::File("Scene1.DAT", std::string(5000, 's') + "end"),
                                       E::Packed("Big.txt", Text(20000, 1), Compress(Text(20000, 1)))}),
                   E::File("levels.lst", "intro\r\n")}),
        E::File("Alpha.bin", std::string("\x00\x01\x02\x03", 4)),
    };
    return a;
}

// GoogleTest constructs a new fixture for each test, so handles, current folder, last error and
// shown boxes do not carry over from one test to the next.
class BigFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The damage and short stream tests search the host's debug text, so tracing is on before
        // anything is opened. The flag is set through a free function and not on the fixture,
        // which is why TearDown resets it.
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
        // A fatal failure here makes GoogleTest skip the test body, so the bodies can count on an
        // initialized object.
        ASSERT_TRUE(big.Initialize(kBigFileVersion));
    }
    void TearDown() override { SetDebugLogFlag(false); }

    bool OpenSample()
    {
        SampleArchive().Save(temp.path / "sample.bf");
        return big.OpenArchive((temp / "sample.bf").c_str(), 0);
    }
    // The end is recognized by a read that delivers 0 bytes, not by a short one. An entry of one
    // byte therefore takes two reads, which the log test shows line by line.
    std::string ReadEntry(u32 handle, u32 chunk = 4096)
    {
        std::string out;
        std::vector<char> buffer(chunk);
        u32 got = 0;
        do
        {
            EXPECT_TRUE(big.Read(handle, buffer.data(), chunk, &got));
            out.append(buffer.data(), got);
        } while (got > 0);
        return out;
    }
    // "<not found>" stands for a failed open, so it can be told from an entry that is empty. The
    // handle is closed again, so repeated calls do not use up the 255 handles.
    std::string Content(const char* name, u32 mode = kBigFileModeBinary, u32 chunk = 4096)
    {
        u32 h = 0;
        if (!big.Open(name, &h, mode))
            return "<not found>";
        std::string out = ReadEntry(h, chunk);
        EXPECT_TRUE(big.Close(h));
        return out;
    }

    // Members are destroyed in reverse order: big goes first, while the folder, the boxes and the
    // host it works with still exist. Keep it last.
    CScopedNullHost host;
    CScopedNullMessageBox boxes;
    CTempFolder temp;
    CBigFile big;
};

// One name to look up in the sample archive. The expected content is compared only when found is
// true.
struct LookupCase
{
    const char* label;
    const char* name;
    bool found;
    std::string expected;
};

class BigFileLookupTest : public BigFileTest, public ::testing::WithParamInterface<LookupCase>
{
};
} // namespace

TEST_P(BigFileLookupTest, NamesAreFoundWithoutRegardToCase)
{
    ASSERT_TRUE(OpenSample());
    const LookupCase& c = GetParam();
    u32 h = 0;
    const bool found = big.Open(c.name, &h, kBigFileModeBinary);
    // An assertion that ends the test, because the branches below use h as an open handle only if
    // the result was the expected one.
    ASSERT_EQ(found, c.found);
    if (found)
    {
        EXPECT_EQ(ReadEntry(h), c.expected);
        EXPECT_TRUE(big.Close(h));
    }
    else
    {
        EXPECT_EQ(big.GetError(), 0); // a missing name is no error
    }
}

// The labels become test names, so they must be unique and hold only letters, digits or
// underscores. "levels\\Intro/big.TXT" passes through LEVELS and Intro to Big.txt, with both
// separators in one path. "readme.txt\\x" fails because its first part names a file and not a
// folder.
INSTANTIATE_TEST_SUITE_P(
    Names, BigFileLookupTest,
    ::testing::Values(LookupCase{"Exact", "Scp\\Global.scp", true, "global script"},
                      LookupCase{"LowerCase", "scp\\global.scp", true, "global script"},
                      LookupCase{"UpperCase", "SCP\\GLOBAL.SCP", true, "global script"},
                      LookupCase{"Slashes", "levels/intro/scene1.dat", true, std::string(5000, 's') + "end"},
                      LookupCase{"MixedSeparators", "levels\\Intro/big.TXT", true, Text(20000, 1)},
                      LookupCase{"Root", "README.txt", true, "read me"},
                      LookupCase{"LeadingSeparator", "\\Scp\\zeta.SCP", true, "z"},
                      LookupCase{"DriveIgnored", "C:\\levels\\LEVELS.LST", true, "intro\r\n"},
                      LookupCase{"ListedLastSortedFirst", "ALPHA.BIN", true, std::string("\x00\x01\x02\x03", 4)},
                      LookupCase{"FolderIsNoFile", "Scp", false, ""},
                      LookupCase{"Missing", "Scp\\Other.scp", false, ""},
                      LookupCase{"MissingFolder", "Nowhere\\Global.scp", false, ""},
                      LookupCase{"FileAsFolder", "readme.txt\\x", false, ""}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.label); });

TEST_F(BigFileTest, EntriesAreKeptSortedWhateverTheArchiveOrder)
{
    ASSERT_TRUE(OpenSample());
    // Both counts cover the whole tree: the root alone holds two files and two folders.
    EXPECT_EQ(big.GetFileCount(), 7u);
    EXPECT_EQ(big.GetDirectoryCount(), 3u);
    std::vector<std::string> names;
    BigFileIterator it;
    for (bool more = big.FindFirst(it); more; more = big.FindNext(it))
        names.push_back(it.entry->name + (it.file ? "" : "/"));
    // The order ignores case. Compared byte by byte, "Scp" would come before "readme.TXT", because
    // capitals have lower codes than small letters.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha.bin", "LEVELS/", "readme.TXT", "Scp/"}));
    // Running off the end of the list is reported as an error code as well, so a caller of
    // FindNext has to tell this code from a real failure.
    EXPECT_EQ(big.GetError(), kBigFileErrorNoMoreEntries);

    // Saves the root as the current folder, so that the pop further down can return to it from
    // levels\\Intro.
    ASSERT_TRUE(big.PushDirectory());
    ASSERT_TRUE(big.ChangeDirectory("levels/INTRO"));
    ASSERT_TRUE(big.FindFirst(it));
    EXPECT_EQ(it.entry->name, "Big.txt");
    ASSERT_NE(it.file, nullptr);
    // For a packed entry, size is the length after expansion, and a nonzero compressedSize goes
    // with it.
    EXPECT_EQ(it.file->size, 20000u);
    EXPECT_NE(it.file->compressedSize, 0u);
    // A file opened by a relative name now is looked up from here.
    EXPECT_EQ(Content("scene1.dat").size(), 5003u);
    EXPECT_FALSE(big.ChangeDirectory("missing"));
    EXPECT_TRUE(big.FindFirst(it));
    EXPECT_EQ(it.entry->name, "Big.txt"); // unchanged
    ASSERT_TRUE(big.PopDirectory());
    // Only one push was made, so the second pop finds the stack empty.
    EXPECT_FALSE(big.PopDirectory());
    EXPECT_EQ(big.GetError(), kBigFileErrorStackEmpty);
    // Succeeds only from the root, which shows that the pop restored the folder and not just the
    // stack depth.
    EXPECT_TRUE(big.EnterDirectory("scp"));
    EXPECT_FALSE(big.EnterDirectory("Global.scp"));
    // The stack is empty again at this point, so exactly kBigFileStackSize pushes fit and the next
    // one is refused.
    for (u32 i = 0; i < kBigFileStackSize; ++i)
        ASSERT_TRUE(big.PushDirectory());
    EXPECT_FALSE(big.PushDirectory());
    EXPECT_EQ(big.GetError(), kBigFileErrorStackFull);
}

// Runs the same steps on a stored entry of 5003 bytes and a compressed one of 20000, as both must
// behave alike at the end.
TEST_F(BigFileTest, AReadPastTheEndDeliversWhatIsLeftAndSetsTheEnd)
{
    ASSERT_TRUE(OpenSample());
    for (const char* name : {"levels\\intro\\scene1.dat", "levels\\intro\\big.txt"})
    {
        u32 h = 0;
        ASSERT_TRUE(big.Open(name, &h, kBigFileModeBinary)) << name;
        const u32 size = big.GetSize(h);
        // With origin 2 the offset counts backwards from the end, so a positive 10 gives 4993 in
        // the first entry and 19990 in the second.
        ASSERT_TRUE(big.Seek(h, 10, 2));
        EXPECT_EQ(big.Tell(h), size - 10);
        char buffer[100];
        u32 got = 0;
        EXPECT_FALSE(big.IsEof(h));
        ASSERT_TRUE(big.Read(h, buffer, 100, &got));
        EXPECT_EQ(got, 10u) << name;
        EXPECT_TRUE(big.IsEof(h));
        EXPECT_EQ(big.Tell(h), size);
        // Reading at the end still succeeds and delivers 0 bytes. ReadEntry needs this to finish
        // its loop without a failed expectation.
        ASSERT_TRUE(big.Read(h, buffer, 100, &got));
        EXPECT_EQ(got, 0u);
        ASSERT_TRUE(big.Seek(h, 0, 2));
        EXPECT_EQ(big.Tell(h), size);
        // The end mark comes from a read that ran short, not from the position: a seek clears it
        // even when it lands exactly on the end.
        EXPECT_FALSE(big.IsEof(h));
        EXPECT_FALSE(big.Seek(h, 1, 1)); // past the end
        EXPECT_FALSE(big.Seek(h, -1, 0)); // before the start
        // The two refused seeks left the position where it was.
        EXPECT_EQ(big.Tell(h), size);
        ASSERT_TRUE(big.Seek(h, 0, 7)); // another origin: the start
        EXPECT_EQ(big.Tell(h), 0u);
        EXPECT_TRUE(big.Close(h));
    }
}

TEST_F(BigFileTest, SeeksInStoredAndCompressedEntries)
{
    ASSERT_TRUE(OpenSample());
    const std::string big20000 = Text(20000, 1);
    u32 h = 0;
    ASSERT_TRUE(big.Open("LEVELS\\Intro\\Big.txt", &h, kBigFileModeBinary));
    EXPECT_EQ(big.GetSize(h), 20000u);
    char buffer[64];
    u32 got = 0;
    // A forward seek in a compressed entry must land on the same byte as in the expanded text,
    // here 15000.
    ASSERT_TRUE(big.Seek(h, 15000, 0));
    ASSERT_TRUE(big.Read(h, buffer, 64, &got));
    EXPECT_EQ(std::string(buffer, got), big20000.substr(15000, 64));
    ASSERT_TRUE(big.Seek(h, -10000, 1)); // backwards: the codec starts over
    // The read moved the position to 15064, and 10000 back from there is 5064.
    EXPECT_EQ(big.Tell(h), 5064u);
    ASSERT_TRUE(big.Read(h, buffer, 64, &got));
    EXPECT_EQ(std::string(buffer, got), big20000.substr(5064, 64));
    EXPECT_TRUE(big.Close(h));
    // 333 does not divide 20000: 60 full reads give 19980 bytes and the last one gives 20, so
    // reads stop at uneven places in the stream.
    EXPECT_EQ(Content("levels\\intro\\big.txt", kBigFileModeBinary, 333), big20000);
}

TEST_F(BigFileTest, TwoEntriesReadAlternatelyKeepTheirOwnPositions)
{
    ASSERT_TRUE(OpenSample());
    const std::string a = std::string(5000, 's') + "end";
    const std::string b = Text(20000, 1);
    u32 ha = 0, hb = 0, hc = 0;
    ASSERT_TRUE(big.Open("levels\\intro\\scene1.dat", &ha, kBigFileModeBinary));
    ASSERT_TRUE(big.Open("levels\\intro\\big.txt", &hb, kBigFileModeBinary));
    ASSERT_TRUE(big.Open("scp\\global.scp", &hc, kBigFileModeBinary));
    std::string ra, rb, rc;
    char buffer[97];
    // 300 rounds of 97 bytes ask for 29100, more than either large entry holds, so all three
    // entries are read beyond their ends. The 13 bytes of the third, taken one at a time, run out
    // after 13 rounds, and the later reads must add nothing.
    for (int i = 0; i < 300; ++i)
    {
        u32 got = 0;
        ASSERT_TRUE(big.Read(ha, buffer, sizeof buffer, &got));
        ra.append(buffer, got);
        ASSERT_TRUE(big.Read(hb, buffer, sizeof buffer, &got));
        rb.append(buffer, got);
        ASSERT_TRUE(big.Read(hc, buffer, 1, &got));
        rc.append(buffer, got);
    }
    EXPECT_EQ(ra, a);
    // substr stops at the end of the string, so this compares all 20000 bytes.
    EXPECT_EQ(rb, b.substr(0, 300 * sizeof buffer));
    EXPECT_EQ(rc, "global script");
}

TEST_F(BigFileTest, LargeReadsAndSmallReadsShareTheArchiveFile)
{
    CTestArchive a;
    const std::string large = Text(70000, 5);
    a.root = {E::File("large", large), E::File("small", "0123456789")};
    a.Save(temp.path / "l.bf");
    ASSERT_TRUE(big.OpenArchive((temp / "l.bf").c_str(), 0));
    u32 hl = 0, hs = 0;
    ASSERT_TRUE(big.Open("large", &hl, kBigFileModeBinary));
    ASSERT_TRUE(big.Open("small", &hs, kBigFileModeBinary));
    std::string rl, rs;
    std::vector<char> buffer(30000);
    // The large entry arrives as 30000, 30000, 10000 and 0 bytes, the small one as 3, 3, 3 and 1.
    // Each read of one entry comes between two reads of the other, so neither may go on from where
    // the archive file was last left.
    for (int i = 0; i < 4; ++i)
    {
        u32 got = 0;
        ASSERT_TRUE(big.Read(hl, buffer.data(), 30000, &got));
        rl.append(buffer.data(), got);
        ASSERT_TRUE(big.Read(hs, buffer.data(), 3, &got));
        rs.append(buffer.data(), got);
    }
    EXPECT_EQ(rl, large);
    EXPECT_TRUE(big.IsEof(hl));
    EXPECT_EQ(rs, "0123456789");
    // 20000 before the end of 70000 is 50000. The read asks for 30000 and gets the 20000 that are
    // left.
    ASSERT_TRUE(big.Seek(hl, 20000, 2));
    u32 got = 0;
    ASSERT_TRUE(big.Read(hl, buffer.data(), 30000, &got));
    EXPECT_EQ(std::string(buffer.data(), got), large.substr(50000));
}

TEST_F(BigFileTest, TextModeRemovesTheCarriageReturnBeforeEachLineFeed)
{
    CTestArchive a;
    // Holds the awkward cases: two CRs before an LF, where only the second is dropped, an empty
    // line, a CR inside a line, and a CR as the last byte, which has no LF after it and stays.
    const std::string raw = "one\r\ntwo\r\r\n\r\nthree\rfour\r\nend\r";
    a.root = {E::File("t.txt", raw), E::File("after", "XYZ"),
              E::Packed("p.txt", "packed\r\n", CCodecStreamWriter::Stored("packed\r\n"))};
    a.Save(temp.path / "t.bf");
    ASSERT_TRUE(big.OpenArchive((temp / "t.bf").c_str(), 0));
    // The chunk sizes put the CR and LF pairs at different places in a read. With 2, "one\r\n" is
    // asked for as "on" and then "e\r", so the LF lies beyond the read and the CR must still go.
    // With 1, a CR before an LF must not give an empty read, which ReadEntry would take for the
    // end.
    for (u32 chunk : {1u, 2u, 3u, 5u, 100u})
        EXPECT_EQ(Content("T.TXT", kBigFileModeText, chunk), "one\ntwo\r\n\nthree\rfour\nend\r") << chunk;
    EXPECT_EQ(Content("t.txt", kBigFileModeBinary, 3), raw);

    u32 h = 0;
    ASSERT_TRUE(big.Open("t.txt", &h, kBigFileModeText));
    char buffer[8];
    u32 got = 0;
    ASSERT_TRUE(big.Read(h, buffer, 5, &got)); // "one\r\n": the pair read together
    // Five bytes asked for, four delivered: in text mode a short read does not mean the end of the
    // entry.
    EXPECT_EQ(std::string(buffer, got), "one\n");
    EXPECT_EQ(big.Tell(h), 5u); // positions count the archive's bytes
    ASSERT_TRUE(big.Read(h, buffer, 4, &got)); // "two\r": the byte after the CR is another CR
    EXPECT_EQ(std::string(buffer, got), "two\r");
    EXPECT_TRUE(big.Close(h));

    // A compressed entry refuses text mode and delivers its exact size in
    // binary mode.
    EXPECT_FALSE(big.Open("p.txt", &h, kBigFileModeText));
    EXPECT_EQ(big.GetError(), kBigFileErrorTextMode);
    EXPECT_EQ(Content("p.txt"), "packed\r\n");
}

TEST_F(BigFileTest, HandlesRunFromOneTo255)
{
    ASSERT_TRUE(OpenSample());
    std::vector<u32> handles;
    // The same entry is opened 255 times without a close, and each open gets a handle of its own.
    for (int i = 0; i < 255; ++i)
    {
        u32 h = 0;
        ASSERT_TRUE(big.Open("readme.txt", &h, kBigFileModeBinary)) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(handles.front(), 1u);
    EXPECT_EQ(handles.back(), 255u);
    u32 h = 0;
    EXPECT_FALSE(big.Open("readme.txt", &h, kBigFileModeBinary));
    // Frees one number in the middle. The next open must return 17, the only one that is free.
    EXPECT_TRUE(big.Close(17));
    ASSERT_TRUE(big.Open("readme.txt", &h, kBigFileModeBinary));
    EXPECT_EQ(h, 17u);
    EXPECT_FALSE(big.Close(0));
    EXPECT_FALSE(big.Close(256));
    EXPECT_EQ(big.GetError(), kBigFileErrorHandle);
    char c;
    // Starts at a value other than 0, so the check below shows that a failed read writes the
    // count.
    u32 got = 7;
    EXPECT_FALSE(big.Read(1000, &c, 1, &got));
    EXPECT_EQ(got, 0u);
    // Tell has no separate success result, so a bad handle is reported through the value itself.
    EXPECT_EQ(big.Tell(1000), 0xFFFFFFFFu);
    // Handle 1 is open, so the refusal comes from the null pointer. The error detail tells which
    // pointer was bad: 1 for the buffer, 2 for the count.
    EXPECT_FALSE(big.Read(1, nullptr, 1, &got));
    EXPECT_EQ(big.GetError(), kBigFileErrorParameter);
    EXPECT_EQ(big.GetErrorDetail(), 1);
    EXPECT_FALSE(big.Read(1, &c, 1, nullptr));
    EXPECT_EQ(big.GetErrorDetail(), 2);
    EXPECT_FALSE(big.Open(nullptr, &h, kBigFileModeBinary));
    EXPECT_FALSE(big.Open("readme.txt", nullptr, kBigFileModeBinary));
    EXPECT_EQ(big.GetErrorDetail(), 2);
    EXPECT_FALSE(big.Open(("scp\\" + std::string(300, 'a')).c_str(), &h, kBigFileModeBinary));
    // Closing the archive closes every handle.
    big.CloseArchive();
    EXPECT_FALSE(big.IsArchiveOpen());
    // Handle 1 was open until the archive was closed, so its refusal shows that the handle went
    // with it.
    EXPECT_FALSE(big.Close(1));
}

// A signature to write into an archive, whether such an archive opens, and whether a version
// warning is shown on the way.
struct SignatureCase
{
    const char* label;
    std::string signature;
    bool opens;
    bool warns;
};

class BigFileSignatureTest : public BigFileTest, public ::testing::WithParamInterface<SignatureCase>
{
};

TEST_P(BigFileSignatureTest, OnlyTheNameAndTheEndByteAreRequired)
{
    const SignatureCase& c = GetParam();
    CTestArchive a;
    a.root = {E::File("x", "content")};
    a.signature = c.signature;
    a.Save(temp.path / "s.bf");
    EXPECT_EQ(big.OpenArchive((temp / "s.bf").c_str(), 0), c.opens);
    EXPECT_EQ(big.CheckArchiveFile((temp / "s.bf").c_str()), c.opens);
    if (!c.opens)
        EXPECT_EQ(big.GetError(), kBigFileErrorSignature);
    else
        EXPECT_EQ(Content("X"), "content");
    auto shown = boxes.box.Boxes();
    // OpenArchive and CheckArchiveFile each read the signature and each show the warning, which
    // makes two boxes.
    ASSERT_EQ(shown.size(), c.warns ? 2u : 0u);
    if (c.warns)
    {
        EXPECT_EQ(shown[0].caption, "BIGFILE FILE VERSION WARNING...");
        // The signature is 16 bytes long. The message shows the first 15 and leaves out the end
        // byte.
        EXPECT_EQ(shown[0].text, "Current version : \nVelkBF - 2.02.0\nBigfile version : \n" +
                                     c.signature.substr(0, 15));
    }
}

// OtherVersion opens with a warning, so a version difference alone does not stop an archive.
// OtherMiddle opens without one, so the three characters between the name and the version are not
// compared.
INSTANTIATE_TEST_SUITE_P(
    Signatures, BigFileSignatureTest,
    ::testing::Values(SignatureCase{"Library", std::string("VelkBF - 2.02.0") + '\x1A', true, false},
                      SignatureCase{"OtherVersion", std::string("VelkBF - 2.10.7") + '\x1A', true, true},
                      SignatureCase{"OtherMiddle", std::string("VelkBF_x_2.02.0") + '\x1A', true, false},
                      SignatureCase{"OtherName", std::string("VelkBX - 2.02.0") + '\x1A', false, false},
                      SignatureCase{"NoEndByte", std::string("VelkBF - 2.02.0") + 'x', false, false}),
    [](const ::testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.label); });

TEST_F(BigFileTest, InitializeWarnsOfAnotherHeaderVersionAndGoesOn)
{
    // A second object is needed because SetUp has already initialized big with the matching
    // version. That call showed no box, so the one counted below belongs to this object.
    CBigFile other;
    EXPECT_TRUE(other.Initialize(2000));
    auto shown = boxes.box.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "WARNING...");
    EXPECT_EQ(shown[0].text, "VELKBF.H reports to be at version 2000\nand LIBRARY indicates version 2070.\n"
                             "Check out for updated library\nat technical direction offices.");
    // The same version in its two forms: 2070 as a number is 2.07.0 as text.
    EXPECT_STREQ(other.GetVersionText(), "Velk BigFile Library Version 2.07.0");
}

TEST_F(BigFileTest, ErrorTexts)
{
    EXPECT_STREQ(CBigFile::GetErrorText(kBigFileErrorOpen, 3), "BigFile Error -5100\tFile cannot be opened.(3).");
    // The detail is printed in hexadecimal here: 26 becomes 1a.
    EXPECT_STREQ(CBigFile::GetErrorText(kBigFileErrorParameter, 26), "BigFile Error -5360\tBad parameter (1a).");
    EXPECT_STREQ(CBigFile::GetErrorText(kBigFileErrorCodec, 0), "BigFile Error -5570\tUndefined error.");
    EXPECT_STREQ(CBigFile::GetErrorText(kBigFileErrorTextMode, 0), "BigFile Error -5580\tUndefined error.");
    EXPECT_STREQ(CBigFile::GetErrorText(kBigFileErrorPrevious, 0), "BigFile Error -5580\tUndefined error.");
    // A code without a text of its own is still printed, padded on the left to four characters.
    EXPECT_STREQ(CBigFile::GetErrorText(12, 0), "BigFile Error   12\tUndefined error.");
    // A failed open records its code and detail in the object, from which GetLastErrorText builds
    // the same text as the static form.
    EXPECT_FALSE(big.OpenArchive((temp / "missing.bf").c_str(), 0));
    EXPECT_STREQ(big.GetLastErrorText(), "BigFile Error -5100\tFile cannot be opened.(0).");
    // The object's form of a code's text carries the last error's detail,
    // as GetLastErrorText and the flat form do.
    EXPECT_FALSE(big.SetArchiveName(nullptr));
    EXPECT_STREQ(big.GetErrorText(kBigFileErrorParameter), "BigFile Error -5360\tBad parameter (1).");
    EXPECT_STREQ(big.GetErrorText(kBigFileErrorIo), "BigFile Error -5110\tFile i/o error (1).");
}

TEST_F(BigFileTest, TheLogNotesOpensReadsAndCloses)
{
    ASSERT_TRUE(OpenSample());
    ASSERT_TRUE(big.SetLogFile((temp / "bf.log").c_str()));
    // Moves the null host's clock, the source of the 42 at the start of each log line.
    host.system.milliseconds += 42;
    EXPECT_EQ(Content("scp\\zeta.scp"), "z");
    // Ends logging before the file is read back, and before anything else could add a line.
    ASSERT_TRUE(big.SetLogFile(nullptr));
    std::ifstream in(temp.path / "bf.log");
    std::stringstream ss;
    ss << in.rdbuf();
    // The single byte of zeta.scp accounts for two reads, the second finding the end. The mode is
    // logged in decimal, 32768 being the value of kBigFileModeBinary.
    EXPECT_EQ(ss.str(), "      42 : Opening file [scp\\zeta.scp] in mode 32768 handle 1\n\n"
                        "      42 : Reading 4096 bytes of file 1\n"
                        "      42 : Reading 4096 bytes of file 1\n"
                        "      42 : Closing file 1 \n");
}

TEST_F(BigFileTest, TheProgressCallbackCountsTheFiles)
{
    // The lambda captures nothing, so it can be passed as a plain function pointer, and it can
    // reach a static without a capture. The list outlives a run of the test, so it is cleared
    // first.
    static std::vector<i32> s_Reports;
    s_Reports.clear();
    // Set before the archive is opened, as the reports are made during the open.
    big.SetProgressCallback([](i32 percent) { s_Reports.push_back(percent); }, 2);
    ASSERT_TRUE(OpenSample());
    // With a step of 2 and 7 files, reports come after files 2, 4 and 6: 200 / 7 is 28, 400 / 7 is
    // 57 and 600 / 7 is 85, rounded down. -1 comes before them and -2 after them.
    EXPECT_EQ(s_Reports, (std::vector<i32>{-1, 28, 57, 85, -2}));
}

TEST_F(BigFileTest, ACompressedStreamThatEndsEarlyReportsWhatItDelivered)
{
    CTestArchive a;
    // The size word and the entry say 100 bytes; the tokens give 10.
    a.root = {E::Packed("short", std::string(100, 'x'),
                        CCodecStreamWriter().Literals("0123456789").End().Stream(100)),
              E::Packed("liar", std::string(100, 'x'), CCodecStreamWriter().Literals("abc").End().Stream(3))};
    a.Save(temp.path / "p.bf");
    ASSERT_TRUE(big.OpenArchive((temp / "p.bf").c_str(), 0));
    u32 h = 0;
    ASSERT_TRUE(big.Open("short", &h, kBigFileModeBinary));
    char buffer[100];
    u32 got = 0;
    // The read succeeds although the stream breaks off. The caller learns of it from the count of
    // 10, the end mark and a line in the debug text.
    ASSERT_TRUE(big.Read(h, buffer, 100, &got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(buffer, got), "0123456789");
    EXPECT_TRUE(big.IsEof(h));
    EXPECT_EQ(big.Tell(h), 10u);
    EXPECT_NE(host.system.DebugText().find("CBigFile \\ Read"), std::string::npos);
    // A stream whose length differs from the entry's is refused at its open.
    EXPECT_FALSE(big.Open("liar", &h, kBigFileModeBinary));
    EXPECT_EQ(big.GetError(), kBigFileErrorCodec);
}

TEST_F(BigFileTest, TwoThreadsReadOneArchive)
{
    ASSERT_TRUE(OpenSample());
    const std::string stored = std::string(5000, 's') + "end";
    const std::string packed = Text(20000, 1);
    // Both threads add to this count, so it is atomic. It is checked in the main thread after the
    // joins.
    std::atomic<int> mismatches{0};
    auto reader = [&](unsigned seed) {
        // Each thread has its own generator and seed, so the two ask for different read sizes and
        // meet at different points.
        std::mt19937 rng(seed);
        for (int round = 0; round < 30; ++round)
        {
            u32 hs = 0, hp = 0;
            if (!big.Open("levels\\intro\\scene1.dat", &hs, kBigFileModeBinary) ||
                !big.Open("LEVELS\\INTRO\\BIG.TXT", &hp, kBigFileModeBinary))
            {
                ++mismatches;
                return;
            }
            std::string rs, rp;
            char buffer[700];
            for (;;)
            {
                // Sizes run from 1 to 700, the size of the buffer. Both counts start at 0 for each
                // pair of reads.
                u32 n = 1 + rng() % sizeof buffer, got = 0, gotp = 0;
                big.Read(hs, buffer, n, &got);
                rs.append(buffer, got);
                big.Read(hp, buffer, n, &gotp);
                rp.append(buffer, gotp);
                // The stored entry ends long before the packed one, so the loop goes on until both
                // deliver nothing.
                if (got == 0 && gotp == 0)
                    break;
            }
            if (rs != stored || rp != packed)
                ++mismatches;
            big.Close(hs);
            big.Close(hp);
        }
    };
    std::thread t1(reader, 1u), t2(reader, 2u);
    // The lambda refers to locals of this test, so both threads must have ended before the test
    // returns.
    t1.join();
    t2.join();
    EXPECT_EQ(mismatches, 0);
}

// An archive description with its damage already set, and a length to cut the built bytes to.
struct DamageCase
{
    const char* label;
    CTestArchive archive;
    std::size_t truncate; // 0: whole
};

class BigFileDamageTest : public BigFileTest, public ::testing::WithParamInterface<DamageCase>
{
};

TEST_P(BigFileDamageTest, ADamagedArchiveFailsToOpenWithATraceLine)
{
    const DamageCase& c = GetParam();
    // Built in memory instead of saved directly, so that the bytes can be cut before they are
    // written.
    std::vector<u8> bytes = c.archive.Build();
    if (c.truncate)
        bytes.resize(c.truncate);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // archive is opened below. Binary mode keeps the bytes unchanged.
    std::ofstream(temp.path / "d.bf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_FALSE(big.OpenArchive((temp / "d.bf").c_str(), 0));
    EXPECT_FALSE(big.IsArchiveOpen());
    EXPECT_NE(big.GetError(), 0);
    EXPECT_NE(host.system.DebugText().find("Erreur( CBigFile"), std::string::npos) << host.system.DebugText();
    // A failed open must leave nothing behind, so even a name that most of these archives contain
    // is not found.
    u32 h = 0;
    EXPECT_FALSE(big.Open("x", &h, kBigFileModeBinary));
}

namespace
{
CTestArchive With(std::vector<TestArchiveEntry> root)
{
    CTestArchive a;
    a.root = std::move(root);
    return a;
}

// Wraps the file from the inside out, each turn putting the tree so far into another folder: a
// depth of 2 gives d\\d\\x.
CTestArchive Deep(int depth)
{
    TestArchiveEntry e = E::File("x", "deep");
    for (int i = 0; i < depth; ++i)
        e = E::Folder("d", {e});
    return With({e});
}

// The cases pass -1 for a field that keeps its true value. The wide signed type keeps -1 apart
// from large values such as 0xFFFFFFF0, and 0 is a real override, as EmptyName uses it.
TestArchiveEntry Damaged(TestArchiveEntry e, long long size, long long offset, long long nameLength)
{
    e.sizeOverride = size;
    e.offsetOverride = offset;
    e.nameLengthOverride = nameLength;
    return e;
}

DamageCase Case(const char* label, CTestArchive archive, std::size_t truncate = 0)
{
    return DamageCase{label, std::move(archive), truncate};
}

// The directory is said to start at 1048576, far beyond an archive whose only file has one byte.
CTestArchive DirectoryPastTheEnd()
{
    CTestArchive a = With({E::File("x", "1")});
    a.directoryOffsetOverride = 1 << 20;
    return a;
}

// Claims 268435456 entries in the root where one is present.
CTestArchive HugeCount()
{
    CTestArchive a = With({E::File("x", "1")});
    a.rootCountOverride = 0x10000000;
    return a;
}
} // namespace

// Each case breaks one thing in a tiny archive. In DuplicateFile the names x and X clash because
// names are compared without case. A file called "a\\x" could not be told from x in a folder a.
INSTANTIATE_TEST_SUITE_P(
    Damage, BigFileDamageTest,
    ::testing::Values(Case("ShortHeader", With({E::File("x", "1")}), 20),
                      Case("TruncatedDirectory", With({E::File("x", "1"), E::File("y", "2")}), 60),
                      Case("DirectoryPastTheEnd", DirectoryPastTheEnd()), Case("HugeEntryCount", HugeCount()),
                      Case("HugeNameLength", With({Damaged(E::File("x", "1"), -1, -1, 0x7FFFFFFF)})),
                      Case("EmptyName", With({Damaged(E::File("x", "1"), -1, -1, 0)})),
                      Case("DataPastTheEnd", With({Damaged(E::File("x", "1"), 0x7FFFFFFF, -1, -1)})),
                      Case("OffsetPastTheEnd", With({Damaged(E::File("x", "1"), -1, 0xFFFFFFF0, -1)})),
                      Case("DuplicateFile", With({E::File("x", "1"), E::File("X", "2")})),
                      Case("SeparatorInName", With({E::File("a\\x", "1")})),
                      Case("TooDeep", Deep(300))),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.label); });

// Two files of one name make an archive fail to open, but folders of one name are joined, and a
// file and a folder are kept apart even when their names match.
TEST_F(BigFileTest, AFolderListedTwiceIsMergedAndAFileMayShareAFolderName)
{
    CTestArchive a;
    a.root = {E::Folder("Data", {E::File("one", "1")}), E::File("data", "a file"),
              E::Folder("DATA", {E::File("two", "2")})};
    a.Save(temp.path / "m.bf");
    ASSERT_TRUE(big.OpenArchive((temp / "m.bf").c_str(), 0));
    // The two files come from different listings of the folder, so finding both under one path
    // shows the merge.
    EXPECT_EQ(Content("data\\one"), "1");
    EXPECT_EQ(Content("data\\two"), "2");
    EXPECT_EQ(Content("DATA"), "a file");
    // Opening the same archive again keeps it; another closes it first.
    EXPECT_TRUE(big.OpenArchive((temp / "M.BF").c_str(), 0));
    ASSERT_TRUE(OpenSample());
    // The sample has no Data folder, so this shows that the merged archive's entries are gone.
    EXPECT_EQ(Content("data\\one"), "<not found>");
}
