#include "SaveArraysScript.h"
#include "ScriptTestUtil.h"
#include "core/SaveFile.h"
#include "core/SaveManager.h"
#include "script/ScriptMemory.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// A stream over bytes in memory that counts the calls reaching it: a read
// is the stream filling its buffer again, a seek to the end one asking the
// file's size. (On such a stream every ftell reaches the seek function too,
// so seeks from the position are not counted.)
struct CountingFile
{
    std::string bytes;
    std::size_t position = 0;
    int reads = 0;
    int endSeeks = 0;

    std::FILE* Open()
    {
        cookie_io_functions_t io{};
        io.read = [](void* self, char* out, std::size_t size) -> ssize_t
        {
            auto* f = static_cast<CountingFile*>(self);
            ++f->reads;
            const std::size_t n = std::min(size, f->bytes.size() - f->position);
            std::memcpy(out, f->bytes.data() + f->position, n);
            f->position += n;
            return static_cast<ssize_t>(n);
        };
        io.seek = [](void* self, off64_t* offset, int whence) -> int
        {
            auto* f = static_cast<CountingFile*>(self);
            f->endSeeks += whence == SEEK_END;
            const off64_t base = whence == SEEK_SET   ? 0
                                 : whence == SEEK_CUR ? static_cast<off64_t>(f->position)
                                                      : static_cast<off64_t>(f->bytes.size());
            if (base + *offset < 0)
                return -1;
            f->position = static_cast<std::size_t>(base + *offset);
            *offset = static_cast<off64_t>(f->position);
            return 0;
        };
        return fopencookie(this, "rb", io);
    }
};


class SavedArrays : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Open();
        file = std::tmpfile();
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override
    {
        std::fclose(file);
        ScriptTest::TearDown();
    }
    std::string Bytes()
    {
        std::fflush(file);
        std::rewind(file);
        std::string out;
        int c = 0;
        while ((c = std::fgetc(file)) != EOF)
            out += static_cast<char>(c);
        std::rewind(file);
        return out;
    }
    void Put(const std::string& bytes)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
    }
    std::FILE* file = nullptr;
};

TEST_F(SavedArrays, ATableGoesThroughTheFileAndBack)
{
    ASSERT_TRUE(Run(kSaveArraysScript));
    ASSERT_TRUE(Run("inventory = {1, 'two', {x = 0.5, y = {}}}"));
    ASSERT_TRUE(manager->SaveGlobalArray(file, "inventory")) << host.system.DebugText();
    ASSERT_TRUE(Run("inventory = nil"));
    std::rewind(file);
    ASSERT_TRUE(manager->LoadGlobalArray(file)) << host.system.DebugText();
    ASSERT_TRUE(Run("r = inventory[1] .. inventory[2] .. inventory[3].x .. type(inventory[3].y)"));
    EXPECT_EQ(Global("r"), "1two0.5table");
}

TEST_F(SavedArrays, RecordsAreWrittenByteForByte)
{
    ASSERT_TRUE(Run("function SaveGlobalArray(f, name)\n"
                    "  WriteNumber(f, 0.1) WriteString(f, '') WriteString(f, 'a\\0b') WriteTableHeader(f)\n"
                    "end"));
    ASSERT_TRUE(manager->SaveGlobalArray(file, "x"));
    EXPECT_EQ(Bytes(), std::string("n\xCD\xCC\xCC\x3D"
                                   "s\0\0\0\0"
                                   "s\x01\0\0\0a"
                                   "t",
                                   17));
    ASSERT_TRUE(Run("function LoadGlobalArray(f)\n"
                    "  a = ReadType(f) b = ReadNumber(f) c = ReadType(f) d = ReadString(f) ReadType(f)\n"
                    "  e = ReadString(f) g = ReadType(f) h = ReadType(f)\n"
                    "end"));
    ASSERT_TRUE(manager->LoadGlobalArray(file));
    EXPECT_EQ(Global("a"), "n");
    EXPECT_EQ(Global("b"), "0.1000000014901161");
    EXPECT_EQ(Global("d"), "");
    EXPECT_EQ(Global("e"), "a");
    EXPECT_EQ(Global("g"), "t");
    EXPECT_EQ(Global("h"), "nil"); // the end of the file
}

TEST_F(SavedArrays, ALongStringIsCutAndReadingGoesOnAfterIt)
{
    ASSERT_TRUE(Run(kSaveArraysScript));
    ASSERT_TRUE(Run("long = {strrep('x', 5000), 7}"));
    ASSERT_TRUE(manager->SaveGlobalArray(file, "long"));
    std::rewind(file);
    ASSERT_TRUE(manager->LoadGlobalArray(file));
    ASSERT_TRUE(Run("r = strlen(long[1]) .. ',' .. long[2]"));
    EXPECT_EQ(Global("r"), "4095,7");
}

// Through a whole save file: the string is written whole, the file loads,
// and the script reads its first 4095 bytes and the values after it.
TEST_F(SavedArrays, ASaveHoldingALongStringLoads)
{
    ASSERT_TRUE(Run(kSaveArraysScript));
    core->m_InstallPath = Folder();
    CSaveManager saves;
    saves.AddVariable("long", kSaveArray);
    saves.AddVariable("zAfter", kSaveNumber);
    std::string text(5000, 'x');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(Run("long = {'" + text + "', 7} zAfter = 3"));
    ASSERT_TRUE(saves.Save(-1, nullptr, 0)) << host.system.DebugText();
    EXPECT_NE(Read("Save.tmp").find(text), std::string::npos);
    ASSERT_TRUE(Run("long = nil zAfter = 0"));
    ASSERT_TRUE(saves.Load(-1, 0)) << host.system.DebugText();
    EXPECT_EQ(Global("zAfter"), "3");
    ASSERT_TRUE(Run("r = long[1] n = long[2]"));
    EXPECT_EQ(Global("r"), text.substr(0, 4095));
    EXPECT_EQ(Global("n"), "7");
}

// A load reads the file straight through: what is left is counted from the
// size taken once, so the stream neither seeks per value read nor reads its
// buffer again after each seek.
TEST_F(SavedArrays, ALoadReadsTheFileStraightThrough)
{
    ASSERT_TRUE(Run(kSaveArraysScript));
    ASSERT_TRUE(Run("big = {} i = 1 while i <= 3000 do big[i] = 'v' .. i i = i + 1 end"));
    std::fputc(kSaveArray, file);
    ASSERT_TRUE(manager->SaveGlobalArray(file, "big")) << host.system.DebugText();
    CountingFile counting;
    counting.bytes = Bytes();
    ASSERT_GT(counting.bytes.size(), 30000u);
    ASSERT_TRUE(Run("big = nil"));

    std::FILE* stream = counting.Open();
    ASSERT_NE(stream, nullptr);
    CSaveManager saves;
    u8 reset = 0;
    EXPECT_TRUE(CheckSaveRecords(stream, 1));
    std::rewind(stream);
    EXPECT_EQ(ReadSaveRecord(stream, saves.ScriptSide(), reset), static_cast<i32>(kSaveArray))
        << host.system.DebugText();
    std::fclose(stream);
    ASSERT_TRUE(Run("r = big[1] .. big[3000]"));
    EXPECT_EQ(Global("r"), "v1v3000");
    // Twice through the bytes (the check, then the reading): the buffer's
    // refills and a few around the array's end, and the size asked once
    // for each, not for every value.
    const int refills = 2 * static_cast<int>(counting.bytes.size() / 4096 + 1);
    EXPECT_LE(counting.reads, refills + 8);
    EXPECT_LE(counting.endSeeks, 2);
}

TEST_F(SavedArrays, DamagedRecordsReadAsNil)
{
    // A length far past the end, then a number cut short.
    Put(std::string("s\xFF\xFF\xFF\x7Fxyz", 8));
    ASSERT_TRUE(Run("function LoadGlobalArray(f) ReadType(f) a = ReadString(f) b = ReadType(f) end"));
    ASSERT_TRUE(manager->LoadGlobalArray(file));
    EXPECT_EQ(Global("a"), "nil");
    EXPECT_EQ(Global("b"), "nil");

    std::fclose(file);
    file = std::tmpfile();
    Put(std::string("n\x01\x02", 3));
    ASSERT_TRUE(Run("function LoadGlobalArray(f) ReadType(f) c = ReadNumber(f) end"));
    ASSERT_TRUE(manager->LoadGlobalArray(file));
    EXPECT_EQ(Global("c"), "nil");
}

TEST_F(SavedArrays, FailuresKeepTheFileAsItWas)
{
    EXPECT_FALSE(manager->SaveGlobalArray(file, "x")); // no function
    ASSERT_TRUE(Run("function SaveGlobalArray(f, name) WriteNumber(f, 1) error('half way') end"));
    EXPECT_FALSE(manager->SaveGlobalArray(file, "x"));
    ASSERT_TRUE(Run("function SaveGlobalArray(f, name) WriteNumber(f, 1) WriteNumber(other, 2) end\n"
                    "other = ReadType"));
    EXPECT_FALSE(manager->SaveGlobalArray(file, "x"));
    ASSERT_TRUE(Run("function SaveGlobalArray(f, name) WriteNumber(f, 1, 2) end"));
    EXPECT_FALSE(manager->SaveGlobalArray(file, "x"));
    EXPECT_EQ(Traced("error in function 'WriteNumber'."), 2);
    EXPECT_EQ(Bytes(), "");

    // Outside a hook no file is accepted.
    EXPECT_FALSE(Run("WriteTableHeader(io.stdout)"));
    EXPECT_FALSE(manager->LoadGlobalArray(file)); // no function
    EXPECT_EQ(lua_gettop(manager->m_LuaState), 0);
}
} // namespace

namespace
{
TEST_F(SavedArrays, TheSaveStorageReachesTheScriptsThroughTheManager)
{
    CSaveManager save;
    CSaveScriptSide& side = save.ScriptSide();
    ASSERT_TRUE(Run(kSaveArraysScript));
    ASSERT_TRUE(Run("flag = 1 name = 'Ann' list = {'a'}"));
    bool flag = false;
    std::string name;
    EXPECT_TRUE(side.GetGlobalBool("flag", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(side.GetGlobalString("name", name));
    EXPECT_EQ(name, "Ann");
    EXPECT_TRUE(side.SetGlobalNumber("score", 12.5f));
    EXPECT_EQ(Global("score"), "12.5");
    EXPECT_TRUE(side.SaveGlobalArray(file, "list"));
    ASSERT_TRUE(Run("list = nil"));
    std::rewind(file);
    EXPECT_TRUE(side.LoadGlobalArray(file));
    ASSERT_TRUE(Run("r = list[1]"));
    EXPECT_EQ(Global("r"), "a");

    // A failed load's copy of the globals: put back, every global is what
    // it was (one set since is gone, one cleared since is back); let go
    // without restoring, the changes stay.
    ASSERT_TRUE(Run("list = {'a'} kept = list"));
    side.KeepGlobals();
    ASSERT_TRUE(Run("name = 'Bob' flag = nil added = 1 list = {'b'} kept[1] = 'c'"));
    side.ReleaseGlobals(true);
    ASSERT_TRUE(Run("r = name .. flag .. list[1] .. (added or 'none')"));
    EXPECT_EQ(Global("r"), "Ann1cnone"); // the table changed in place stays changed
    side.KeepGlobals();
    ASSERT_TRUE(Run("name = 'Bob'"));
    side.ReleaseGlobals(false);
    side.ReleaseGlobals(true); // nothing kept any more
    EXPECT_EQ(Global("name"), "Bob");
    EXPECT_EQ(lua_gettop(manager->m_LuaState), 0);

    manager->Destroy(); // no state: the values cannot be reached
    float number = 0;
    EXPECT_FALSE(side.GetGlobalNumber("score", number));
    EXPECT_EQ(Traced("variable score inaccessible, pas de scripts !"), 1);
}
} // namespace

namespace
{
// With the state at its memory cap the load's copy of the globals cannot be
// made: the load is refused before its first record and the globals stay
// as they were; freed, the state loads the same save.
TEST_F(ScriptTest, ALoadAtTheMemoryCapIsRefusedWhole)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=4\n");
    Open();
    ASSERT_TRUE(Run(kSaveArraysScript));
    core->m_InstallPath = Folder();
    CSaveManager saves;
    // The number's record comes first: a load that went on would set it.
    saves.AddVariable("a_score", kSaveNumber);
    saves.AddVariable("list", kSaveArray);
    ASSERT_TRUE(Run("list = {'saved'} a_score = 5"));
    ASSERT_TRUE(saves.Save(-1, nullptr, 0)) << host.system.DebugText();
    ASSERT_TRUE(Run("list = {'now'} a_score = 1"));

    lua_State* L = manager->m_LuaState;
    const std::string fill = "while 1 do head = {next = head} end";
    EXPECT_NE(lua_dobuffer(L, fill.data(), fill.size(), "Scp\\Fill.scp"), 0);
    EXPECT_FALSE(saves.Load(-1, 0));
    EXPECT_EQ(Traced("copie des globales impossible"), 1);
    EXPECT_EQ(Traced("non chargée, état courant non copié"), 1);
    EXPECT_EQ(Global("a_score"), "1");
    lua_pushnil(L);
    lua_setglobal(L, "head");
    lua_gc(L, LUA_GCCOLLECT, 0);
    ASSERT_TRUE(Run("r = list[1]"));
    EXPECT_EQ(Global("r"), "now");

    EXPECT_TRUE(saves.Load(-1, 0)) << host.system.DebugText();
    ASSERT_TRUE(Run("r = list[1] .. a_score"));
    EXPECT_EQ(Global("r"), "saved5");
}
} // namespace

namespace
{
// The records a save hook has written but not yet put in the file count
// against the memory cap: a table holding one long text many times is
// refused with the cap's trace (nothing of it written) instead of making
// the engine hold and write it whole each time; the next save goes on.
TEST_F(ScriptTest, PendingRecordsStopAtTheMemoryCap)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=8\n");
    Open();
    ASSERT_TRUE(Run(kSaveArraysScript));
    ASSERT_TRUE(Run("big = strrep('x', 1048576) many = {} for i = 1, 40 do many[i] = big end"));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::size_t before = g_ScriptEngineBytes;
    EXPECT_FALSE(manager->SaveGlobalArray(file, "many"));
    EXPECT_EQ(Traced("not enough memory"), 1) << host.system.DebugText();
    EXPECT_EQ(std::ftell(file), 0L);
    EXPECT_EQ(g_ScriptEngineBytes, before);
    ASSERT_TRUE(Run("few = {big, 2}"));
    EXPECT_TRUE(manager->SaveGlobalArray(file, "few")) << host.system.DebugText();
    EXPECT_GT(std::ftell(file), 1048576L);
    std::fclose(file);
}
} // namespace
