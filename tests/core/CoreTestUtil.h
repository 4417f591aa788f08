#pragma once
// The fixture and the small doubles of the core's tests: a null host whose
// executable lives in a fresh folder (where config.ini is written), the
// trace captured from the debugger output, and no core installed before or
// after each test.
#include "common/TestFolder.h"
#include "core/Core.h"
#include "core/Item.h"
#include "core/Level.h"
#include "core/Scene.h"
#include "core/ScriptObject.h"
#include "host/Paths.h"
#include "host/System.null.h"
#include "media/SoundManagerEx.h"
#include "media/video/VideoItem.h"
#include "panorama/SpwItem.h"
#include "platform/Trace.h"
#include "ui/Interface.h"
#include "ui/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

class CoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The game's folder is root; the players' folders go beside it
        // (Users), in the test's own folder.
        testFolder = TestFolder("halcyte-core");
        root = testFolder / "game";
        std::filesystem::remove_all(testFolder);
        std::filesystem::create_directories(root);
        HostClearPathCache();
        host.system.modulePath = (root / "halcyte").string();
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
        CCore::SetInstance(nullptr);
    }
    void TearDown() override
    {
        CCore::SetInstance(nullptr);
        SetDebugLogFlag(false);
        HostClearPathCache();
        std::filesystem::remove_all(testFolder);
    }
    void WriteConfig(const std::string& content)
    {
        std::ofstream(root / "config.ini", std::ios::binary) << content;
        HostClearPathCache();
    }
    std::string ReadConfig()
    {
        std::ifstream in(root / "config.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // How many times the trace told a line containing `text`: a line that
    // came again back to back is written once, followed by the count of its
    // repeats, which adds to it.
    int Traced(const std::string& text) const
    {
        FlushDebugTrace();
        int n = 0;
        const std::vector<std::string>& calls = host.system.debugCalls;
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].find(text) != std::string::npos)
            {
                ++n;
                // The line feed the trace adds comes as a call of its own.
                std::size_t next = i + 1;
                if (next < calls.size() && calls[next] == "\n")
                    ++next;
                unsigned long long again = 0;
                if (next < calls.size() &&
                    std::sscanf(calls[next].c_str(), "(ligne précédente répétée %llu fois de plus)", &again) == 1)
                    n += static_cast<int>(again);
            }
        return n;
    }
    std::string Folder() const { return root.string() + "/"; }

    CScopedNullHost host;
    std::filesystem::path testFolder;
    std::filesystem::path root;
};

// ---------------------------------------------------------------- doubles

class TestItem : public CItem
{
public:
    explicit TestItem(const char* name = nullptr, i32 kind = kItemSprite, int* deleted = nullptr)
        : CItem(kind), m_Deleted(deleted)
    {
        if (name)
            m_Name = name;
    }
    ~TestItem() override
    {
        if (m_Deleted)
            ++*m_Deleted;
    }
    void Refresh() override { ++refreshed; }
    void PreRefresh() override { ++preRefreshed; }
    int refreshed = 0;
    int preRefreshed = 0;

private:
    int* m_Deleted;
};

class TestScriptObject : public CScriptObject
{
public:
    void Update(u32) override {}
    void Draw() override {}
    void Refresh() override {}
    void Rebuild() override {}
    bool PlayAnimSprite(const char*, const char*, i32) override { return false; }
    i32 StopAnimSprite(const char*) override { return 0; }
    bool PauseAnimSprite(const char*, bool) override { return false; }
};

class TestScene : public CScene
{
public:
    void Update(u32) override {}
    void Draw() override {}
    void Refresh() override {}
    void Rebuild() override {}
    bool PlayAnimSprite(const char*, const char*, i32) override { return false; }
    i32 StopAnimSprite(const char*) override { return 0; }
    bool PauseAnimSprite(const char*, bool) override { return false; }
};

class TestInterface : public CInterface
{
public:
    explicit TestInterface(int* deleted = nullptr) : CInterface(1024, 768), m_Deleted(deleted) {}
    ~TestInterface() override
    {
        if (m_Deleted)
            ++*m_Deleted;
    }
    void SetDraggedFollowMouse(bool follow) override { follows.push_back(follow); }
    void OnFrameEnd(bool complete) override { frameEnds.push_back(complete); }
    // Each creation step answers as set and records its call.
    bool PreCreate(const char* file) override { return Step("pre", file, preCreates); }
    bool Create(const char* file) override { return Step("create", file, creates); }
    bool PostCreate(const char* file) override { return Step("post", file, postCreates); }
    void PreRefresh() override { steps.push_back("prerefresh"); }
    bool Step(const char* name, const char* file, bool answer)
    {
        steps.push_back(std::string(name) + " " + (file ? file : ""));
        return answer;
    }
    bool preCreates = true;
    bool creates = true;
    bool postCreates = true;
    std::vector<std::string> steps;
    void Update(u32) override {}
    void Draw() override {}
    void Refresh() override { steps.push_back("refresh"); }
    void Rebuild() override {}
    bool PlayAnimSprite(const char*, const char*, i32) override { return false; }
    i32 StopAnimSprite(const char*) override { return 0; }
    bool PauseAnimSprite(const char*, bool) override { return false; }
    std::vector<bool> follows;
    std::vector<bool> frameEnds;

private:
    int* m_Deleted;
};

// A sound manager that counts its deletions (its destructor is the one
// operation a subclass can see).
class CountedSoundManager : public CSoundManagerEx
{
public:
    explicit CountedSoundManager(int* deleted = nullptr) : m_Deleted(deleted) {}
    ~CountedSoundManager() override
    {
        if (m_Deleted)
            ++*m_Deleted;
    }

private:
    int* m_Deleted;
};

class TestSpwItem : public CSpwItem
{
public:
    explicit TestSpwItem(const char* name) { m_Name = name; }
    bool PlayAnimNoTimeReset(const char* anim, i32 mode, i32 flag) override
    {
        calls.push_back("play " + std::string(anim) + " " + std::to_string(mode) + " " +
                        std::to_string(flag));
        m_CurrentAnim = FindAnimation(anim);
        return m_CurrentAnim != nullptr;
    }
    void ResetAnim() override
    {
        calls.push_back("reset");
        m_CurrentAnim = nullptr;
    }
    std::vector<std::string> calls;
    bool PlayAnim(const char*, i32, i32) override { return true; }
    i32 StopAnim() override { return 0; }
    void SaveAnimState(CDecor*) override {}
    bool RestoreAnimState(CDecor*) override { return false; }
};

// Gives the core a current level "Level" with a current decor "Decor" and,
// when given, a current scene "Scene" of that decor; the core owns them.
inline CDecor* SetCurrentDecor(CCore& core, CScene* scene = nullptr)
{
    auto* level = new CLevel();
    auto* decor = new CDecor();
    if (scene)
    {
        decor->AddScene("Scene", scene);
        decor->m_CurScene = decor->m_Scenes.find("Scene");
        decor->m_HasCurScene = 1;
    }
    level->AddDecor("Decor", decor);
    level->m_CurDecor = level->m_Decors.find("Decor");
    level->m_HasCurDecor = 1;
    core.m_CurLevel = core.m_Levels.emplace("Level", level).first;
    core.m_HasCurLevel = 1;
    return decor;
}

class TestVideoItem : public CVideoItem
{
public:
    explicit TestVideoItem(std::vector<std::string>* log) : m_Log(log) { m_Name = "intro"; }
    ~TestVideoItem() override { m_Log->push_back("deleted"); }
    bool Stop() override
    {
        m_Log->push_back("stop");
        return true;
    }

private:
    std::vector<std::string>* m_Log;
};
