#include "SaveArraysScript.h"
#include "ScriptTestUtil.h"
#include "core/SaveFile.h"
#include "core/SaveManager.h"

#include <cstdio>
#include <string>

namespace
{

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
