#pragma once
// A small encoder of level files written from the format's tables (not the
// tool that builds levels, so that a mistake shared by a reader and its
// writer cannot hide), the test kinds of items with their records, and the
// doubles of the sound manager, the script manager and the interface that
// record what the scenes ask of them.
#include "assets3d/DbScene.h"
#include "core/AmbianceList.h"
#include "core/CoreSounds.h"
#include "core/CoreTestUtil.h"
#include "core/Level.h"
#include "core/LevelFile.h"
#include "core/Scene.h"
#include "core/SceneLoader.h"
#include "panorama/ViewItem.h"
#include "panorama/WarpItem.h"
#include "raster/MipmapImage.h"
#include "script/Lua40.h"
#include "script/ScriptManager.h"

#include <functional>

#include <cstring>
#include <set>

// Little-endian pieces of a level file.
struct Bytes
{
    std::string data;
    Bytes& I32(i32 v)
    {
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((static_cast<u32>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& F32(float v)
    {
        u32 raw = 0;
        std::memcpy(&raw, &v, 4);
        return I32(static_cast<i32>(raw));
    }
    Bytes& Text(const std::string& s)
    {
        data += s;
        return *this;
    }
    // A length-prefixed string.
    Bytes& Name(const std::string& s) { return I32(static_cast<i32>(s.size())).Text(s); }
    Bytes& Raw(const Bytes& b) { return Text(b.data); }
    // One item header with its record.
    Bytes& Item(const std::string& name, const std::string& kind, const std::string& record)
    {
        return Name(name).Name(kind).I32(static_cast<i32>(record.size())).Text(record);
    }
    // One ambiance sound record.
    Bytes& Sound(const std::string& name, i32 volume, i32 panning, i32 pitch, i32 probability, i32 delay)
    {
        return Name(name).I32(volume).I32(panning).I32(pitch).I32(probability).I32(delay);
    }
};

// The record of every test kind: the item's name, a number (the layer of a
// sprite world) and a text (a sprite world's sprite file).
inline std::string TestRecord(const std::string& name, i32 number = 0, const std::string& text = "")
{
    return Bytes().Name(name).I32(number).Name(text).data;
}

struct TestRecordData
{
    std::string name;
    i32 number = 0;
    std::string text;
};

// Everything the doubles were asked, in order.
inline std::vector<std::string>& CallLog()
{
    static std::vector<std::string> log;
    return log;
}
inline void Log(const std::string& line)
{
    CallLog().push_back(line);
}
// The entries of the call log that start with `prefix`, in order.
inline std::vector<std::string> Logged(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : CallLog())
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

// Items that log their updates and paints.
template <typename Base> class Logging : public Base
{
public:
    explicit Logging(const TestRecordData& data) { this->m_Name = data.name; }
    ~Logging() override { Log("delete " + this->m_Name); }
    void Update(u32 timeMs) override
    {
        CItem::Update(timeMs);
        Log("update " + this->m_Name);
        if (onUpdate)
            onUpdate();
    }
    void OnPaint() override
    {
        Log("paint " + this->m_Name);
        if (onPaint)
            onPaint();
    }
    void PrePaint() override { Log("prepaint " + this->m_Name); }
    void Refresh() override { Log("refresh " + this->m_Name); }
    std::function<void()> onUpdate;
    std::function<void()> onPaint;
};

// The screen the items draw to: counts its locks.
class BackSurfaceDouble : public CImage
{
public:
    void Lock(u32) override { ++locks; }
    void Unlock() override {}
    int locks = 0;
};

class PlainItem : public CItem
{
public:
    PlainItem() : CItem(kItemZone) {}
};

class TestZone : public Logging<PlainItem>
{
public:
    using Logging::Logging;
};

class TestView : public Logging<CViewItem>
{
public:
    using Logging::Logging;
};

class TestWarp : public Logging<CWarpItem>
{
public:
    using Logging::Logging;
    bool SetView(const CViewRecord* view, bool smooth) override
    {
        lastView = *view;
        Log("setview " + m_Name + (smooth ? " smooth" : ""));
        return true;
    }
    CViewRecord lastView;
};

class TestSpw : public Logging<CSpwItem>
{
public:
    explicit TestSpw(const TestRecordData& data) : Logging(data)
    {
        m_Layer = static_cast<u32>(data.number);
        m_SpriteFiles[m_Layer ? 1 : 0] = data.text;
        m_Animations["idle"].name = "idle";
    }
    bool PlayAnim(const char* anim, i32 mode, i32 flag) override
    {
        m_Anim = anim;
        Log("play " + m_Name + " " + anim + " " + std::to_string(mode) + " " + std::to_string(flag));
        return true;
    }
    bool PlayAnimNoTimeReset(const char* anim, i32 mode, i32 flag) override
    {
        m_Anim = anim;
        Log("playkeep " + m_Name + " " + anim + " " + std::to_string(mode) + " " + std::to_string(flag));
        return true;
    }
    i32 StopAnim() override { return 7; }
    void ResetAnim() override { Log("reset " + m_Name); }
    void SaveAnimState(CDecor* decor) override
    {
        SpwAnimState state;
        state.animation = m_Anim;
        decor->m_AnimStates[GetEntityId(this)] = state;
    }
    bool RestoreAnimState(CDecor* decor) override
    {
        auto it = decor->m_AnimStates.find(GetEntityId(this));
        if (it == decor->m_AnimStates.end())
            return false;
        m_Anim = it->second.animation;
        return true;
    }
    std::string m_Anim = "idle";
};

// The test kinds: one Loader for all, a Creater per kind.
inline bool LoadTestRecord(u32 handle, void** record)
{
    auto* data = new TestRecordData();
    *record = data;
    Log("load");
    CFileManager& files = CCore::GetInstance()->m_FileManager;
    return LevelFile::ReadString(files, handle, data->name, "test") &&
           LevelFile::ReadI32(files, handle, data->number) &&
           LevelFile::ReadString(files, handle, data->text, "test");
}
inline void FreeTestRecord(void* record, CScene*)
{
    Log("free " + static_cast<TestRecordData*>(record)->name);
    delete static_cast<TestRecordData*>(record);
}
template <typename T> CItem* CreateTest(void* record, CScene* scene)
{
    auto* data = static_cast<TestRecordData*>(record);
    if (data->name == "refused")
        return nullptr;
    T* item = new T(*data);
    item->SetScript(scene->GetScriptHandle());
    item->SetNotify(true, reinterpret_cast<std::uintptr_t>(scene));
    return item;
}
// A sprite world notes the sound named by its record's text as the scene
// builds it, as the sprite worlds do.
inline CItem* CreateTestSpw(void* record, CScene* scene)
{
    CItem* item = CreateTest<TestSpw>(record, scene);
    const std::string sound = static_cast<TestRecordData*>(record)->name + ".wav";
    scene->m_SpriteSounds[sound] = sound;
    if (scene->m_SoundManager && !scene->m_SoundManager->m_Sounds.count(sound))
        scene->m_SoundManager->CreateSound(sound.c_str(), sound.c_str(), 3, 0, 1);
    return item;
}

inline void RegisterTestKinds()
{
    CItem::ClearLoaders();
    CItem::AddLoader("CWarpItem", &LoadTestRecord, &CreateTest<TestWarp>, &FreeTestRecord, 0x20);
    CItem::AddLoader("CSpwItem", &LoadTestRecord, &CreateTestSpw, &FreeTestRecord, 0x58);
    CItem::AddLoader("CZoneItem", &LoadTestRecord, &CreateTest<TestZone>, &FreeTestRecord, 0x94);
    CItem::AddLoader("CViewItem", &LoadTestRecord, &CreateTest<TestView>, &FreeTestRecord, 0x30);
}

// A sound manager that logs its making and its deletion (the calls the
// core makes of it show in its table, its sounds and its notify script).
class RecordingSoundManager : public CSoundManagerEx
{
public:
    RecordingSoundManager() { Log("new manager"); }
    ~RecordingSoundManager() override { Log("delete manager"); }
};

inline CSoundManagerEx* MakeRecordingSoundManager()
{
    return new RecordingSoundManager();
}

// A scene script whose table logs what the scene sends it through the
// Record function of the script state (see RegisterRecord).
// The script manager names a script's table after its file's base name as
// the file manager resolves it (upper case here); the log uses `label`.
inline std::string LoggingScript(const std::string& table, const std::string& label)
{
    const std::string t = table, l = label;
    return t + " = {}\n" + "function " + t + ".Initialize() Record(\"initialize " + l + "\") end\n" + "function " + t +
           ".UnInitialize() Record(\"uninitialize " + l + "\") end\n" + "function " + t +
           ".Update(ms) Record(\"script update " + l + " \" .. ms) end\n" + "function " + t +
           ".ZoneClicNotify(zone, a, b) Record(\"zone notify " + l +
           " \" .. zone .. \" \" .. tostring(a) .. \" \" .. tostring(b)) end\n" + "function " + t +
           ".SpriteNotify(sprite, a, b) Record(\"sprite notify " + l +
           " \" .. sprite .. \" \" .. tostring(a) .. \" \" .. tostring(b)) end\n";
}
inline int RecordFromScript(lua_State* L)
{
    Log(lua_tostring(L, 1) ? lua_tostring(L, 1) : "?");
    return 0;
}

class ProgressInterface : public TestInterface
{
public:
    const char* ExecuteCommand(const char* command, const char* argument) override
    {
        Log(std::string("interface ") + command + " " + argument);
        return nullptr;
    }
};

inline bool AskNoDiscForLevels(u8, void*)
{
    return false;
}

// A core in developer mode whose file manager reads loose files under the
// test folder, with the test kinds registered and the recording sound
// manager installed for decors.
class LevelTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        WriteConfig("[OPTION]\nDEVMODE=1\n");
        core = CCore::GetInstance();
        core->m_ScreenWidth = 640;
        core->m_ScreenHeight = 480;
        core->m_FileManager.SetRootPath(Folder().c_str());
        core->m_FileManager.SetAskDiscCallback(&AskNoDiscForLevels, nullptr);
        std::filesystem::create_directories(root / "CMN" / "CMN" / "db");
        HostClearPathCache();
        core->m_FileManager.ReadInstallDescription(nullptr);
        RegisterTestKinds();
        previousMaker = CDecor::SetSoundManagerMaker(&MakeRecordingSoundManager);
        sounds = std::make_unique<CoreSounds>(host.system);
        CallLog().clear();
    }
    void TearDown() override
    {
        CCore::SetInstance(nullptr);
        sounds.reset();
        CDecor::SetSoundManagerMaker(previousMaker);
        CItem::ClearLoaders();
        AmbianceUsers().clear();
        CallLog().clear();
        CoreTest::TearDown();
    }
    // A data file where the file manager finds it.
    void WriteData(const std::string& name, const std::string& content)
    {
        const std::filesystem::path path = root / "CMN" / "CMN" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        HostClearPathCache();
    }
    // A .db file under db\ with frames and cameras, written by the 3D
    // assets' own writer: each node is (name, x position, scale), each
    // camera (name, field of view, near, far).
    struct DbNode
    {
        std::string name;
        float x;
        float scale;
    };
    struct DbCameraRecord
    {
        std::string name;
        float fieldOfView, nearPlane, farPlane;
    };
    void WriteDb(const std::string& name, const std::vector<DbNode>& nodes,
                 const std::vector<DbCameraRecord>& cameras = {})
    {
        CDbScene scene;
        for (const DbNode& n : nodes)
        {
            CDbNode node;
            node.name = n.name;
            node.position = C3DVector(n.x, 2.0f * n.x, 3.0f * n.x);
            node.scale = n.scale;
            // Stored under another key: the frame takes the node's own name.
            scene.hierarchy["key " + n.name] = node;
        }
        for (const DbCameraRecord& c : cameras)
        {
            CDbCamera camera;
            camera.name = c.name;
            camera.fieldOfView = c.fieldOfView;
            camera.nearPlane = c.nearPlane;
            camera.farPlane = c.farPlane;
            scene.cameras[c.name] = camera;
        }
        std::ofstream out(root / "CMN" / "CMN" / "db" / (name + ".db"), std::ios::binary);
        ASSERT_TRUE(scene.Write(out));
        out.close();
        HostClearPathCache();
    }
    // Opens a data file; the handle is closed at the end of the test.
    u32 OpenData(const std::string& name, const std::string& content)
    {
        WriteData(name, content);
        u32 handle = 0;
        EXPECT_TRUE(core->m_FileManager.Open(&handle, name.c_str(), "rb"));
        return handle;
    }

    CCore* core = nullptr;
    CDecor::SoundManagerMaker previousMaker = nullptr;
    std::unique_ptr<CoreSounds> sounds;
};

// Pieces of level files.
inline Bytes SceneRecord(u32 type, const std::string& name, float volume, const std::vector<Bytes>& items,
                         const Bytes& ambiance = Bytes().I32(0), const std::string& script = "")
{
    Bytes b;
    b.I32(static_cast<i32>(type)).Name(name).Name(script).F32(volume).I32(static_cast<i32>(items.size()));
    for (const Bytes& item : items)
        b.Raw(item);
    if (type != 1)
        b.Raw(ambiance);
    return b;
}
inline Bytes DecorRecord(const std::string& name, const std::vector<Bytes>& scenes,
                         const std::string& frames = "", const Bytes& ambiance = Bytes().I32(0))
{
    Bytes b;
    b.Name(name).I32(static_cast<i32>(scenes.size()));
    for (const Bytes& scene : scenes)
        b.Raw(scene);
    return b.Raw(ambiance).Name(frames);
}
inline Bytes LevelRecord(const std::string& name, const std::vector<Bytes>& decors)
{
    Bytes b;
    b.Name(name).I32(static_cast<i32>(decors.size()));
    for (const Bytes& decor : decors)
        b.Raw(decor);
    return b;
}
inline Bytes ItemOf(const std::string& kind, const std::string& name, i32 number = 0,
                    const std::string& text = "")
{
    return Bytes().Item(name, kind, TestRecord(name, number, text));
}
