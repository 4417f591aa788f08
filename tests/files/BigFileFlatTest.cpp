/*
 * Drives CBigFile through its methods and through the BigFile_ functions that take the object as
 * first argument, and expects the same behaviour from both. The first suite is a table: each case
 * holds one scenario written twice, each version runs on its own new object with the archive open,
 * and the strings they build are compared with each other and with a fixed text. The later tests
 * build their own archives. They mix both faces on one object, and check what survives closing or
 * renaming an archive, how such a reset waits for the object's lock, and what null arguments or a
 * null object give.
 */
#include "files/BigFileFlat.h"

#include "files/BigFileStream.h"

#include "files/TempFolder.h"
#include "files/TestArchive.h"
#include "host/MessageBox.null.h"
#include "host/System.null.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using E = TestArchiveEntry;

// Gives the packed bytes that E::Packed takes beside the plain content, so an archive entry can be
// stored compressed.
std::vector<u8> Compress(const std::string& content)
{
    std::vector<u8> stream;
    CompressBuffer(content.data(), static_cast<u32>(content.size()), stream);
    return stream;
}

// What an operation gave: its results, its outputs, and the object's last
// error code and detail afterwards.
using Operation = std::function<std::string(CBigFile*)>;

// One scenario in both faces. The two operations must make the same calls in the same order,
// because the text they build is compared character by character.
struct FlatCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores, as googletest requires.
    const char* label;
    Operation classForm;
    Operation flatForm;
    // The operation's own text followed by the " err code/detail" that Run appends, so a case
    // states the error left behind even when it expects 0/0.
    const char* expected;
};

// One letter for each result lets a run of calls read as a pattern, such as TFT.
std::string B(bool value)
{
    return value ? "T" : "F";
}

// Takes a long long so that a u32 keeps its value: the failed Tell prints as 4294967295, not as
// -1, while error codes still print as negative.
std::string N(long long value)
{
    return std::to_string(value);
}

// The folder of the running case, which holds the archive and the loose
// files.
std::filesystem::path s_Folder;

// The table's operations receive nothing but the object, so they reach the fixture's folder
// through s_Folder, which SetUp fills before each case.
std::string TempPath(const char* name)
{
    return (s_Folder / name).string();
}

// Plain files are named from the current folder.
struct CInFolder
{
    // The initialiser runs before the constructor's body, so this holds the folder that was
    // current before the change. The current folder belongs to the whole process, and the
    // destructor must put it back for the cases that follow.
    std::filesystem::path before = std::filesystem::current_path();
    CInFolder() { std::filesystem::current_path(s_Folder); }
    ~CInFolder() { std::filesystem::current_path(before); }
};

// Gives "-" for an iterator without an entry, the bare name for a file, and the name with a slash
// when the file pointer is null, which marks a folder: Scp gives "Scp/".
std::string Iterated(const BigFileIterator& it)
{
    return it.entry ? it.entry->name + (it.file ? "" : "/") : "-";
}

// Prepares the same folder for each case and runs one operation at a time on an object of its own,
// so that handle numbers, the directory stack and the last error start afresh for both forms.
class BigFileFlatTest : public ::testing::TestWithParam<FlatCase>
{
protected:
    void SetUp() override
    {
        CTestArchive a;
        // The entries are not in name order here, neither in the root nor in Scp. The Iteration
        // case relies on that: it expects Big.dat first and Alpha.scp before Global.scp.
        a.root = {E::File("Readme.txt", "line one\r\nline two\r\n"),
                  E::Folder("Scp", {E::File("Global.scp", "global"), E::File("Alpha.scp", "alpha")}),
                  E::Packed("Big.dat", std::string(3000, 'b'), Compress(std::string(3000, 'b')))};
        a.Save(temp.path / "a.bf");
        // Lies in the folder but not in the archive, so just the plain file path can find it. Its
        // 11 bytes include a carriage return that text mode drops.
        temp.Write("loose.txt", "loose\r\nfile");
        std::string junk = "NotAnArchive at all, thirty-two bytes or more";
        temp.Write("junk.bf", junk);
        s_Folder = temp.path;
    }

    // A fresh object with the archive open, run through one face.
    std::string Run(const Operation& operation)
    {
        // Local to the call, so the second form cannot see handles or errors left by the first.
        // The checks below use EXPECT, since googletest's ASSERT macros return without a value and
        // do not compile in a function that returns a string.
        CBigFile big;
        EXPECT_TRUE(big.Initialize(kBigFileVersion));
        EXPECT_TRUE(big.OpenArchive((temp / "a.bf").c_str(), 0));
        // Must finish before the error is read: the operation sets the code and detail that the
        // next line appends.
        const std::string result = operation(&big);
        return result + " err " + N(big.GetError()) + "/" + N(big.GetErrorDetail());
    }

    // Members are destroyed in reverse order, so the temporary folder goes first and the null host
    // and message box are still in place while it does.
    CScopedNullHost host;
    CScopedNullMessageBox boxes;
    CTempFolder temp;
};
} // namespace

TEST_P(BigFileFlatTest, TheFlatFormGivesWhatTheClassFormGives)
{
    const FlatCase& c = GetParam();
    const std::string viaClass = Run(c.classForm);
    const std::string viaFlat = Run(c.flatForm);
    // Two comparisons tell two kinds of failure apart: this one fails when the faces differ, the
    // next when the class itself no longer gives the expected text, even if both faces changed
    // alike.
    EXPECT_EQ(viaFlat, viaClass);
    EXPECT_EQ(viaClass, c.expected);
}

namespace
{
// Supplies a valid buffer of 8 bytes for reads of 4, so that the null count is the one bad
// argument in that call.
char* Sink()
{
    static char sink[8];
    return sink;
}

// Reads until a call fails or succeeds with zero bytes, so the end of an entry and an error look
// the same to the caller. The 7-byte buffer forces content across several calls: the 3000 bytes of
// Big.dat need at least 429 reads, 428 full ones and one of 4 bytes.
std::string ReadAllClass(CBigFile* b, u32 h)
{
    std::string out;
    char buffer[7];
    u32 got = 0;
    while (b->Read(h, buffer, sizeof buffer, &got) && got)
        out.append(buffer, got);
    return out;
}

// The same loop and buffer size as ReadAllClass, so a difference between the two results comes
// from the flat functions and not from how the data was cut up.
std::string ReadAllFlat(CBigFile* b, u32 h)
{
    std::string out;
    char buffer[7];
    u32 got = 0;
    while (BigFile_Read(b, h, buffer, sizeof buffer, &got) && got)
        out.append(buffer, got);
    return out;
}

// Each call is a statement of its own: the operands of one expression have no
// order.
const FlatCase kFlatCases[] = {
    {"OpenReadText",
     [](CBigFile* b)
     {
         u32 h = 0;
         // The name differs in case from the stored Readme.txt and must still match. The first
         // handle of a new object is 1, giving "T1", and text mode turns each \r\n into \n.
         std::string out = B(b->Open("readme.TXT", &h, kBigFileModeText));
         out += N(h);
         out += " [" + ReadAllClass(b, h) + "] eof ";
         out += B(b->IsEof(h));
         out += " close " + B(b->Close(h));
         // The second close has to fail, and it leaves -5550 with the handle number 1 as detail,
         // which is the "err -5550/1" at the end of the expected text.
         out += " again " + B(b->Close(h));
         return out;
     },
     [](CBigFile* b)
     {
         u32 h = 0;
         std::string out = B(BigFile_Open(b, "readme.TXT", &h, kBigFileModeText));
         out += N(h);
         out += " [" + ReadAllFlat(b, h) + "] eof ";
         out += B(BigFile_IsEof(b, h));
         out += " close " + B(BigFile_Close(b, h));
         out += " again " + B(BigFile_Close(b, h));
         return out;
     },
     "T1 [line one\nline two\n] eof T close T again F err -5550/1"},
    {"SeekTellSize",
     [](CBigFile* b)
     {
         u32 h = 0;
         b->Open("scp\\GLOBAL.scp", &h, kBigFileModeBinary);
         std::string out = N(b->GetSize(h));
         // With origin 2 the offset counts back from the end: 6 - 2 gives position 4. Origin 1
         // then adds 1 to reach 5, and origin 0 with 9 lies beyond the 6 bytes, so that seek fails
         // and the position stays 5.
         out += " " + B(b->Seek(h, 2, 2));
         out += N(b->Tell(h));
         out += " " + B(b->Seek(h, 1, 1));
         out += N(b->Tell(h));
         out += " " + B(b->Seek(h, 9, 0));
         out += N(b->Tell(h));
         // Handle 99 was not opened. Tell reports that as 0xFFFFFFFF, printed as 4294967295, and
         // the detail holds the refused handle number.
         return out + " " + N(b->Tell(99));
     },
     [](CBigFile* b)
     {
         u32 h = 0;
         BigFile_Open(b, "scp\\GLOBAL.scp", &h, kBigFileModeBinary);
         std::string out = N(BigFile_GetSize(b, h));
         out += " " + B(BigFile_Seek(b, h, 2, 2));
         out += N(BigFile_Tell(b, h));
         out += " " + B(BigFile_Seek(b, h, 1, 1));
         out += N(BigFile_Tell(b, h));
         out += " " + B(BigFile_Seek(b, h, 9, 0));
         out += N(BigFile_Tell(b, h));
         return out + " " + N(BigFile_Tell(b, 99));
     },
     "6 T4 T5 F5 4294967295 err -5550/99"},
    {"CompressedInTextMode",
     [](CBigFile* b)
     {
         u32 h = 0;
         // A compressed entry cannot be opened in text mode: the open fails with -5580. The next
         // case opens the same entry in binary mode.
         return B(b->Open("big.dat", &h, kBigFileModeText));
     },
     [](CBigFile* b)
     {
         u32 h = 0;
         return B(BigFile_Open(b, "big.dat", &h, kBigFileModeText));
     },
     "F err -5580/0"},
    {"CompressedInBinaryMode",
     [](CBigFile* b)
     {
         u32 h = 0;
         b->Open("big.dat", &h, kBigFileModeBinary);
         // Both numbers are 3000 because reading and GetSize deal in unpacked bytes, not in the
         // size of the packed stream.
         std::string out = N(static_cast<long long>(ReadAllClass(b, h).size()));
         return out + " " + N(b->GetSize(h));
     },
     [](CBigFile* b)
     {
         u32 h = 0;
         BigFile_Open(b, "big.dat", &h, kBigFileModeBinary);
         std::string out = N(static_cast<long long>(ReadAllFlat(b, h).size()));
         return out + " " + N(BigFile_GetSize(b, h));
     },
     "3000 3000 err 0/0"},
    {"NullArguments",
     [](CBigFile* b)
     {
         u32 h = 0, got = 0;
         // The detail after each failure is the position of the bad argument, not counting the
         // object: 1 for Open's name and 2 for its handle pointer. After the two reads it is 2 for
         // the missing count and 1 for the missing buffer.
         std::string out = B(b->Open(nullptr, &h, kBigFileModeBinary));
         out += N(b->GetErrorDetail());
         out += B(b->Open("readme.txt", nullptr, kBigFileModeBinary));
         out += N(b->GetErrorDetail());
         b->Open("readme.txt", &h, kBigFileModeBinary);
         out += B(b->Read(h, Sink(), 4, nullptr));
         out += N(b->GetErrorDetail());
         return out + B(b->Read(h, nullptr, 4, &got));
     },
     [](CBigFile* b)
     {
         // The detail numbers must equal those of the class form, so the extra object argument in
         // front is not counted.
         u32 h = 0, got = 0;
         std::string out = B(BigFile_Open(b, nullptr, &h, kBigFileModeBinary));
         out += N(BigFile_GetErrorDetail(b));
         out += B(BigFile_Open(b, "readme.txt", nullptr, kBigFileModeBinary));
         out += N(BigFile_GetErrorDetail(b));
         BigFile_Open(b, "readme.txt", &h, kBigFileModeBinary);
         out += B(BigFile_Read(b, h, Sink(), 4, nullptr));
         out += N(BigFile_GetErrorDetail(b));
         return out + B(BigFile_Read(b, h, nullptr, 4, &got));
     },
     "F1F2F2F err -5360/1"},
    {"MissingEntry",
     [](CBigFile* b)
     {
         // Starts at 7 so the text shows that a failed open leaves the caller's handle alone. An
         // entry missing from the archive is a plain false and raises no error, hence 0/0.
         u32 h = 7;
         std::string out = B(b->Open("scp\\none.scp", &h, kBigFileModeBinary));
         return out + N(h);
     },
     [](CBigFile* b)
     {
         u32 h = 7;
         std::string out = B(BigFile_Open(b, "scp\\none.scp", &h, kBigFileModeBinary));
         return out + N(h);
     },
     "F7 err 0/0"},
    {"WriteIsRefused",
     [](CBigFile* b)
     {
         // Starts at 5 to show that a refused write still sets the count to 0. The refusal is
         // reported by the two zeros alone, with no error raised.
         u32 h = 0, written = 5;
         b->Open("readme.txt", &h, kBigFileModeBinary);
         std::string out = N(b->Write(h, "x", 1, &written));
         return out + N(written);
     },
     [](CBigFile* b)
     {
         u32 h = 0, written = 5;
         BigFile_Open(b, "readme.txt", &h, kBigFileModeBinary);
         std::string out = N(BigFile_Write(b, h, "x", 1, &written));
         return out + N(written);
     },
     "00 err 0/0"},
    {"Directories",
     [](CBigFile* b)
     {
         std::string out = B(b->ChangeDirectory("\\SCP"));
         // The failed change leaves the current folder and the stack usable: the push after it
         // still succeeds.
         out += B(b->ChangeDirectory("nothere"));
         out += B(b->PushDirectory());
         out += B(b->ChangeDirectory("/"));
         out += B(b->EnterDirectory("scp"));
         out += B(b->PopDirectory());
         // One push allows one pop, so this second pop fails with -5510. The push and drop that
         // follow show the stack still works, and the last drop finds it empty again.
         out += B(b->PopDirectory());
         out += N(b->GetError());
         out += B(b->PushDirectory());
         out += B(b->DropDirectory());
         return out + B(b->DropDirectory());
     },
     [](CBigFile* b)
     {
         std::string out = B(BigFile_ChangeDirectory(b, "\\SCP"));
         out += B(BigFile_ChangeDirectory(b, "nothere"));
         out += B(BigFile_PushDirectory(b));
         out += B(BigFile_ChangeDirectory(b, "/"));
         out += B(BigFile_EnterDirectory(b, "scp"));
         out += B(BigFile_PopDirectory(b));
         out += B(BigFile_PopDirectory(b));
         out += N(BigFile_GetError(b));
         out += B(BigFile_PushDirectory(b));
         out += B(BigFile_DropDirectory(b));
         return out + B(BigFile_DropDirectory(b));
     },
     "TFTTTTF-5510TTF err -5510/0"},
    {"Iteration",
     [](CBigFile* b)
     {
         BigFileIterator it;
         std::string out;
         // FindNext ends the walk by returning false and raising -5520. The later successful calls
         // do not clear that code, so it is still there when Run reads it.
         for (bool more = b->FindFirst(it); more; more = b->FindNext(it))
             out += Iterated(it) + " ";
         b->ChangeDirectory("scp");
         b->FindFirst(it);
         return out + "| " + Iterated(it);
     },
     [](CBigFile* b)
     {
         BigFileIterator it;
         std::string out;
         // The flat form takes the iterator by pointer where the class takes a reference, so null
         // is possible here. A later test covers that.
         for (bool more = BigFile_FindFirst(b, &it); more; more = BigFile_FindNext(b, &it))
             out += Iterated(it) + " ";
         BigFile_ChangeDirectory(b, "scp");
         BigFile_FindFirst(b, &it);
         return out + "| " + Iterated(it);
     },
     "Big.dat Readme.txt Scp/ | Alpha.scp err -5520/0"},
    {"ArchiveState",
     [](CBigFile* b)
     {
         u32 h = 0;
         std::string out = B(b->IsArchiveOpen());
         out += " " + std::filesystem::path(b->GetArchiveName()).filename().string();
         out += " " + std::string(b->GetVersionText());
         b->CloseArchive();
         out += " " + B(b->IsArchiveOpen());
         // The name is an empty string after closing, not null, which is why a std::string can be
         // built from it. Opening an entry without an archive then fails without raising an error.
         out += "[" + std::string(b->GetArchiveName()) + "]";
         return out + B(b->Open("readme.txt", &h, kBigFileModeBinary));
     },
     [](CBigFile* b)
     {
         u32 h = 0;
         std::string out = B(BigFile_IsArchiveOpen(b));
         out += " " + std::filesystem::path(BigFile_GetArchiveName(b)).filename().string();
         out += " " + std::string(BigFile_GetVersionText(b));
         BigFile_CloseArchive(b);
         out += " " + B(BigFile_IsArchiveOpen(b));
         out += "[" + std::string(BigFile_GetArchiveName(b)) + "]";
         return out + B(BigFile_Open(b, "readme.txt", &h, kBigFileModeBinary));
     },
     "T a.bf Velk BigFile Library Version 2.07.0 F[]F err 0/0"},
    {"CheckArchiveFile",
     [](CBigFile* b)
     {
         std::string out = B(b->CheckArchiveFile(TempPath("a.bf").c_str()));
         // A file that is no archive gives false and also raises -5530, so a mere check changes
         // the object's last error.
         return out + B(b->CheckArchiveFile(TempPath("junk.bf").c_str()));
     },
     [](CBigFile* b)
     {
         std::string out = B(BigFile_CheckArchiveFile(b, TempPath("a.bf").c_str()));
         return out + B(BigFile_CheckArchiveFile(b, TempPath("junk.bf").c_str()));
     },
     "TF err -5530/0"},
    {"ReopenAnotherArchive",
     [](CBigFile* b)
     {
         // The failed open does not leave the earlier archive in use: a.bf was open before this
         // call, and IsArchiveOpen gives F after it.
         std::string out = B(b->OpenArchive(TempPath("junk.bf").c_str(), 0));
         out += B(b->IsArchiveOpen());
         out += N(b->GetError());
         return out + B(b->OpenArchive(nullptr, 0));
     },
     [](CBigFile* b)
     {
         std::string out = B(BigFile_OpenArchive(b, TempPath("junk.bf").c_str(), 0));
         out += B(BigFile_IsArchiveOpen(b));
         out += N(BigFile_GetError(b));
         return out + B(BigFile_OpenArchive(b, nullptr, 0));
     },
     "FF-5530F err -5360/1"},
    {"PlainFiles",
     [](CBigFile* b)
     {
         CInFolder in;
         u32 h = 0;
         // With the archive off, names are looked up in the current folder alone. So loose.txt
         // opens, while readme.txt, which exists just inside the archive, fails.
         b->EnableArchive(false);
         std::string out = B(b->Open("loose.txt", &h, kBigFileModeText));
         out += " [" + ReadAllClass(b, h) + "] ";
         // GetSize gives the stored size even in text mode: 5 + 2 + 4 = 11 bytes, though the read
         // returned 10 characters.
         out += N(b->GetSize(h));
         out += B(b->Close(h));
         out += B(b->Open("readme.txt", &h, kBigFileModeBinary));
         // A missing plain file raises -5100, unlike a missing archive entry, which raises
         // nothing. The code stays through the successful opens below and ends the expected text.
         out += N(b->GetError());
         b->EnableArchive(true);
         // Plain files come first but the archive is still searched: loose.txt gives 11 from the
         // folder, and readme.txt, absent there, gives 20 from the archive.
         b->SetPlainFilesFirst(true);
         out += B(b->Open("loose.txt", &h, kBigFileModeBinary));
         out += N(b->GetSize(h));
         out += B(b->Open("readme.txt", &h, kBigFileModeBinary));
         return out + N(b->GetSize(h));
     },
     [](CBigFile* b)
     {
         CInFolder in;
         u32 h = 0;
         BigFile_EnableArchive(b, false);
         std::string out = B(BigFile_Open(b, "loose.txt", &h, kBigFileModeText));
         out += " [" + ReadAllFlat(b, h) + "] ";
         out += N(BigFile_GetSize(b, h));
         out += B(BigFile_Close(b, h));
         out += B(BigFile_Open(b, "readme.txt", &h, kBigFileModeBinary));
         out += N(BigFile_GetError(b));
         BigFile_EnableArchive(b, true);
         BigFile_SetPlainFilesFirst(b, true);
         out += B(BigFile_Open(b, "loose.txt", &h, kBigFileModeBinary));
         out += N(BigFile_GetSize(b, h));
         out += B(BigFile_Open(b, "readme.txt", &h, kBigFileModeBinary));
         return out + N(BigFile_GetSize(b, h));
     },
     "T [loose\nfile] 11TF-5100T11T20 err -5100/0"},
    {"ErrorTexts",
     [](CBigFile* b)
     {
         u32 h = 0;
         b->Open(nullptr, &h, kBigFileModeBinary);
         std::string out = b->GetLastErrorText();
         // The class form is static and must be handed the detail. The flat form takes the object
         // and uses its detail, so both print "(1)" left by the failed Open, although the code
         // asked for is a different one.
         return out + " | " + CBigFileDirectory::GetErrorText(kBigFileErrorStackFull, b->GetErrorDetail());
     },
     [](CBigFile* b)
     {
         u32 h = 0;
         BigFile_Open(b, nullptr, &h, kBigFileModeBinary);
         std::string out = BigFile_GetLastErrorText(b);
         return out + " | " + BigFile_GetErrorText(b, kBigFileErrorStackFull);
     },
     "BigFile Error -5360\tBad parameter (1). | BigFile Error -5500\tDirectory stack is full (1). err "
     "-5360/1"},
};
} // namespace

INSTANTIATE_TEST_SUITE_P(Operations, BigFileFlatTest, ::testing::ValuesIn(kFlatCases),
                         [](const ::testing::TestParamInfo<FlatCase>& info)
                         { return std::string(info.param.label); });

namespace
{
// A new object of four handles, initialised, for the archive o.bf written
// in `temp` (folder Lvl holding One.txt, "first level"), not yet opened.
CBigFile* OneLevelObject(const CTempFolder& temp)
{
    // The archive is complete on disk before the object exists, and the caller opens it when its
    // test needs it.
    CTestArchive a;
    a.root = {E::Folder("Lvl", {E::File("One.txt", "first level")})};
    a.Save(temp.path / "o.bf");
    CBigFile* big = BigFileCreate(4);
    // A null object is passed on for the caller's ASSERT_NE to stop the test. The caller owns the
    // result and must hand it to BigFileDestroy.
    if (big != nullptr)
    {
        EXPECT_TRUE(BigFile_Initialize(big, kBigFileVersion));
    }
    return big;
}
} // namespace

// One object, both faces: what one face opens or changes, the other sees.
TEST(BigFileFlatObjectTest, BothFacesWorkOnTheSameObject)
{
    CScopedNullHost host;
    CScopedNullMessageBox boxes;
    CTempFolder temp;
    CBigFile* big = OneLevelObject(temp);
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(big->OpenArchive((temp / "o.bf").c_str(), 0));
    EXPECT_TRUE(BigFile_IsArchiveOpen(big));
    u32 h = 0;
    // Lower case and a forward slash must find Lvl\One.txt. The opens further down use backslashes
    // for the same entry.
    ASSERT_TRUE(BigFile_Open(big, "lvl/one.txt", &h, kBigFileModeBinary));
    char buffer[5];
    u32 got = 0;
    ASSERT_TRUE(big->Read(h, buffer, sizeof buffer, &got));
    EXPECT_EQ(std::string(buffer, got), "first");
    // The class read took 5 of the 11 bytes, and the flat Tell must see that position.
    EXPECT_EQ(BigFile_Tell(big, h), 5u);
    EXPECT_TRUE(big->ChangeDirectory("lvl"));
    BigFileIterator it;
    ASSERT_TRUE(BigFile_FindFirst(big, &it));
    EXPECT_EQ(it.entry->name, "One.txt");
    EXPECT_EQ(BigFile_GetArchiveFile(big), big->GetArchiveFile());

    // Three handles of four: 1 to 3, then none.
    u32 more = 0;
    // The current folder is Lvl by now, so the leading backslash is needed to start from the root.
    EXPECT_TRUE(BigFile_Open(big, "\\lvl\\one.txt", &more, kBigFileModeBinary));
    EXPECT_TRUE(big->Open("\\lvl\\one.txt", &more, kBigFileModeBinary));
    EXPECT_EQ(more, 3u);
    EXPECT_FALSE(BigFile_Open(big, "\\lvl\\one.txt", &more, kBigFileModeBinary));
    BigFile_FreeHandles(big);
    // False alone could mean "not at the end". The handle error checked next shows that the call
    // failed because the handle is gone.
    EXPECT_FALSE(big->IsEof(h)); // freed
    EXPECT_EQ(big->GetError(), kBigFileErrorHandle);
    BigFileDestroy(big);
    // Destroying a null object must be accepted and do nothing.
    BigFileDestroy(nullptr);
}

// Resetting the object or naming another archive, in either face, closes
// the archive first: the entries opened before (stored, large and
// compressed ones) then fail as closed handles, and the object opens the
// archive again as new.
struct ResetCase
{
    const char* label;
    // A plain function pointer is enough because the lambdas in the instantiation capture nothing.
    void (*reset)(CBigFile*);
};

// Carries just the parameter. Each test builds its own host, folder and object, so an object can
// be destroyed at the point the test chooses.
class BigFileResetTest : public ::testing::TestWithParam<ResetCase>
{
};

TEST_P(BigFileResetTest, EntriesOpenAcrossAResetFailCleanly)
{
    CScopedNullHost host;
    CScopedNullMessageBox boxes;
    CTempFolder temp;
    CTestArchive a;
    // Large enough to need more than one small read, and used both as it is and packed, so that
    // the reset meets both kinds of entry while they are open.
    const std::string big(100000, 'b');
    std::vector<u8> packed;
    CompressBuffer(big.data(), static_cast<u32>(big.size()), packed);
    a.root = {E::File("One.txt", "first level"), E::File("Big.bin", big), E::Packed("Packed.bin", big, packed)};
    a.Save(temp.path / "o.bf");
    CBigFile* file = BigFileCreate(8);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(BigFile_Initialize(file, kBigFileVersion));
    ASSERT_TRUE(file->OpenArchive((temp / "o.bf").c_str(), 0));
    std::vector<u32> handles;
    for (const char* name : {"one.txt", "big.bin", "packed.bin"})
    {
        u32 h = 0;
        ASSERT_TRUE(file->Open(name, &h, kBigFileModeBinary)) << name;
        handles.push_back(h);
    }
    GetParam().reset(file);
    EXPECT_EQ(file->GetArchiveFile(), nullptr);
    // Larger than the entry and filled with 'x', so the check after the loop shows that the failed
    // reads wrote nothing at its start.
    std::vector<char> buffer(big.size() + 4096, 'x');
    for (u32 h : handles)
    {
        // Starts at 7 because a read through a closed handle must set the count to 0, not just
        // return false.
        u32 got = 7;
        EXPECT_FALSE(file->Read(h, buffer.data(), static_cast<u32>(buffer.size()), &got)) << h;
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(file->GetError(), kBigFileErrorHandle);
        EXPECT_EQ(file->GetSize(h), 0u);
        EXPECT_FALSE(file->Close(h));
    }
    EXPECT_EQ(buffer[0], 'x');
    // Opened again, the archive reads as before.
    ASSERT_TRUE(file->OpenArchive((temp / "o.bf").c_str(), 0));
    u32 h = 0;
    ASSERT_TRUE(file->Open("packed.bin", &h, kBigFileModeBinary));
    EXPECT_EQ(file->GetSize(h), big.size());
    EXPECT_TRUE(file->Close(h));
    BigFileDestroy(file);
}

// An iterator, a folder kept on the stack and a stream made before the reset
// belong to the tree and the opening they were made on: the stack is empty
// after it, and once the object holds another archive, whose first entry
// opened takes the stream's handle number, the iterator walks nothing and
// the stream reads nothing of the new entry, nor closes it.
TEST_P(BigFileResetTest, IteratorsAndStreamsOfTheEarlierArchiveReachNothingOfTheNext)
{
    CScopedNullHost host;
    CScopedNullMessageBox boxes;
    CTempFolder temp;
    CTestArchive first;
    first.root = {E::File("A1.txt", "first one"), E::File("A2.txt", "first two"), E::File("A3.txt", "first three"),
                  E::Folder("Sub", {E::File("S1.txt", "in the folder")})};
    first.Save(temp.path / "o.bf");
    CTestArchive second;
    second.root = {E::File("B1.txt", "second archive one"), E::File("B2.txt", "second archive two"),
                   E::File("B3.txt", "second archive three")};
    second.Save(temp.path / "p.bf");
    CBigFile* file = BigFileCreate(8);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(BigFile_Initialize(file, kBigFileVersion));
    ASSERT_TRUE(file->OpenArchive((temp / "o.bf").c_str(), 0));
    BigFileIterator it;
    ASSERT_TRUE(file->FindFirst(it));
    EXPECT_EQ(it.entry->name, "A1.txt");
    ASSERT_TRUE(file->ChangeDirectory("sub"));
    // Leaves one folder of the first archive on the stack and then returns to the root, so the pop
    // after the reset would succeed if the stack had been kept.
    ASSERT_TRUE(file->PushDirectory());
    ASSERT_TRUE(file->ChangeDirectory("\\"));
    auto stream = std::make_unique<CBigFileStreamBuf>(file);
    // The first entry opened on this object, so it holds handle 1, the number the new archive's
    // first entry gets again later.
    ASSERT_NE(stream->open("a2.txt", std::ios_base::in | std::ios_base::binary), nullptr);

    GetParam().reset(file);
    EXPECT_FALSE(file->PopDirectory());
    EXPECT_EQ(file->GetError(), kBigFileErrorStackEmpty);
    // A separate iterator, so that `it` stays the one made on the first archive for the checks
    // below.
    BigFileIterator none;
    EXPECT_FALSE(file->FindFirst(none));
    EXPECT_FALSE(file->FindNext(it));
    ASSERT_TRUE(file->OpenArchive((temp / "p.bf").c_str(), 0));
    u32 h = 0;
    ASSERT_TRUE(file->Open("b1.txt", &h, kBigFileModeBinary));
    ASSERT_EQ(h, 1u); // the number the stream's entry had

    // The old iterator had entries left to visit, yet it must end rather than walk into the second
    // archive. The repeated call shows that it stays ended.
    EXPECT_FALSE(file->FindNext(it));
    EXPECT_EQ(file->GetError(), kBigFileErrorNoMoreEntries);
    EXPECT_FALSE(file->FindNext(it));
    std::istream in(stream.get());
    char buffer[64];
    in.read(buffer, sizeof buffer);
    // The stream must recognise that handle 1 now belongs to another opening. Otherwise it would
    // return the text of B1.txt here.
    EXPECT_EQ(in.gcount(), 0);
    EXPECT_EQ(stream->pubseekpos(0), std::streampos(std::streamoff(-1)));
    EXPECT_EQ(stream->sgetc(), std::char_traits<char>::eof());
    // Destroyed before the read below on purpose: if its destructor closed handle 1, the new
    // entry's read would fail. Reading from the first byte also shows that the stream's seek did
    // not move the entry.
    stream.reset();

    char got[64];
    u32 n = 0;
    ASSERT_TRUE(file->Read(h, got, sizeof got, &n));
    EXPECT_EQ(std::string(got, n), "second archive one");
    EXPECT_TRUE(file->Close(h));
    // A new iterator walks the new tree.
    ASSERT_TRUE(file->FindFirst(it));
    EXPECT_EQ(it.entry->name, "B1.txt");
    BigFileDestroy(file);
}

// The sound and video threads read through the same object: a reset or a
// new archive name, with an archive open or not, waits for the operation
// that holds the object's lock (a read of another thread) to end.
TEST_P(BigFileResetTest, WaitsForTheLockOfAnotherThreadsOperation)
{
    CScopedNullHost host;
    CScopedNullMessageBox boxes;
    CBigFile* file = BigFileCreate(8);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(BigFile_Initialize(file, kBigFileVersion));
    ASSERT_NE(file->GetLock(), nullptr);
    std::atomic<bool> done{false};
    // Declared outside the locked block so that the join comes after the lock is released. Joining
    // while holding it would wait forever.
    std::thread other;
    {
        // Taken before the thread starts, so the reset cannot get in first. The mutex is recursive
        // and would let this same thread through, so the reset has to run on another one.
        std::lock_guard<std::recursive_mutex> held(*file->GetLock());
        other = std::thread([&] {
            GetParam().reset(file);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // EXPECT rather than ASSERT: leaving the test here would destroy a thread not yet joined,
        // which ends the program.
        EXPECT_FALSE(done.load());
    }
    other.join();
    EXPECT_TRUE(done.load());
    BigFileDestroy(file);
}

// Three operations in both faces, each run through the three reset tests. The tests create no
// other.bf, and naming it is still expected to return true.
INSTANTIATE_TEST_SUITE_P(
    Resets, BigFileResetTest,
    ::testing::Values(ResetCase{"Reset", [](CBigFile* b) { b->Reset(); }},
                      ResetCase{"FlatReset", [](CBigFile* b) { BigFile_Reset(b); }},
                      ResetCase{"SetArchiveName", [](CBigFile* b) { EXPECT_TRUE(b->SetArchiveName("other.bf")); }},
                      ResetCase{"FlatSetArchiveName",
                                [](CBigFile* b) { EXPECT_TRUE(BigFile_SetArchiveName(b, "other.bf")); }},
                      ResetCase{"CloseArchive", [](CBigFile* b) { b->CloseArchive(); }},
                      ResetCase{"FlatCloseArchive", [](CBigFile* b) { BigFile_CloseArchive(b); }}),
    [](const auto& info) { return std::string(info.param.label); });

// A null iterator or name is a bad parameter in the directory operations as
// in the others: each fails and raises -5360, and changes no folder.
TEST(BigFileFlatObjectTest, NullArgumentsOfTheDirectoryOperationsRaiseABadParameter)
{
    CScopedNullHost host;
    CScopedNullMessageBox boxes;
    CTempFolder temp;
    CBigFile* big = OneLevelObject(temp);
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(BigFile_OpenArchive(big, (temp / "o.bf").c_str(), 0));
    ASSERT_TRUE(BigFile_ChangeDirectory(big, "lvl"));
    const struct
    {
        const char* name;
        bool (*call)(CBigFile*);
    } cases[] = {
        {"FindFirst", [](CBigFile* b) { return BigFile_FindFirst(b, nullptr); }},
        {"FindNext", [](CBigFile* b) { return BigFile_FindNext(b, nullptr); }},
        {"EnterDirectory", [](CBigFile* b) { return BigFile_EnterDirectory(b, nullptr); }},
        {"ChangeDirectory", [](CBigFile* b) { return BigFile_ChangeDirectory(b, nullptr); }},
    };
    for (const auto& c : cases)
    {
        // The checks below share their lines between the operations, so the trace names the one
        // that failed.
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(BigFile_ChangeDirectory(big, "")); // clears nothing, succeeds
        EXPECT_FALSE(c.call(big));
        EXPECT_EQ(big->GetError(), kBigFileErrorParameter);
        BigFileIterator it;
        ASSERT_TRUE(BigFile_FindFirst(big, &it)); // still in Lvl
        EXPECT_EQ(it.entry->name, "One.txt");
    }
    BigFileDestroy(big);
}

// Without an object every flat operation fails as the operation fails.
TEST(BigFileFlatObjectTest, ANullObjectFailsEveryOperation)
{
    // Valid outputs are passed so that the null object is the one bad argument. The values
    // expected are those of a failed call: 0 for a size, 0xFFFFFFFF for a position as with handle
    // 99 above, and null for a text.
    u32 h = 0, got = 0;
    char buffer[4];
    BigFileIterator it;
    EXPECT_FALSE(BigFile_Initialize(nullptr, kBigFileVersion));
    EXPECT_FALSE(BigFile_OpenArchive(nullptr, "a.bf", 0));
    EXPECT_FALSE(BigFile_Open(nullptr, "a", &h, kBigFileModeBinary));
    EXPECT_FALSE(BigFile_Read(nullptr, 1, buffer, 4, &got));
    EXPECT_EQ(BigFile_GetSize(nullptr, 1), 0u);
    EXPECT_EQ(BigFile_Tell(nullptr, 1), 0xFFFFFFFFu);
    EXPECT_FALSE(BigFile_Seek(nullptr, 1, 0, 0));
    EXPECT_FALSE(BigFile_FindFirst(nullptr, &it));
    EXPECT_EQ(BigFile_GetArchiveName(nullptr), nullptr);
    EXPECT_EQ(BigFile_GetLastErrorText(nullptr), nullptr);
    // These two return nothing to check: the test is that they come back without touching the
    // object.
    BigFile_CloseArchive(nullptr);
    BigFile_SetProgressCallback(nullptr, nullptr, 1);
}
