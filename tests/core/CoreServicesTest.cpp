/*
 * Runs the services of CCore: run-time items, lookup in the current scene, ignored items, sound
 * managers, the print manager and the interface. The tests call a core directly and compare return
 * values and public members; SceneCoreTest first hangs a level, a decor and a scene in it, because
 * a bare core has no current scene to search. Tests that play sound write a file under the root,
 * open the sound library and then create managers, in that order. One of them also runs a second
 * thread, to show that the core's teardown and a stream refill do not collide.
 */
#include "core/CoreSounds.h"
#include "core/CoreTestUtil.h"
#include "core/Level.h"
#include "media/soundlib/Adpcm.h"
#include "ui/PrintManager.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// ---------------------------------------------------------------- run-time items

TEST_F(CoreTest, RunTimeItemsAreFoundWithoutRegardToCaseAndDestroyedByExactName)
{
    int deleted = 0;
    CCore core;
    // Both items count their deletion in deleted, so a mere removal from the list can be told from
    // a real delete.
    auto* cursor = new TestItem("spr\\C_Main.SPR", kItemSprite, &deleted);
    auto* other = new TestItem("Other", kItemTga, &deleted);
    core.AddItem(nullptr); // the list checks nothing; lookups skip it
    core.AddItem(cursor);
    core.AddItem(other);
    EXPECT_EQ(core.FindItemPtr("SPR\\c_main.spr"), cursor);
    EXPECT_EQ(core.FindItemPtr("Othe"), nullptr);
    EXPECT_EQ(core.FindItemPtr(""), nullptr);
    // The spelling that FindItemPtr accepted above is refused here, since destroying compares
    // names exactly; the item stays in the list and undeleted.
    EXPECT_FALSE(core.DestroyItemByName("SPR\\c_main.spr"));
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(core.DestroyItemByName("spr\\C_Main.SPR"));
    EXPECT_EQ(deleted, 1);
    // The list was {null, cursor, other}; removing the middle entry closes the gap and keeps the
    // order of the rest.
    EXPECT_EQ(core.m_Items, (std::vector<CItem*>{nullptr, other}));
}

TEST_F(CoreTest, DestroyItemTakesTheFirstEqualEntry)
{
    int deleted = 0;
    CCore core;
    TestItem outsider("x");
    auto* item = new TestItem("a", kItemSprite, &deleted);
    core.AddItem(item);
    EXPECT_FALSE(core.DestroyItem(&outsider));
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(core.m_Items.size(), 1u);
    // The list is now {item, nullptr}. Entries are matched by pointer, so the next call takes the
    // second one and leaves item for the call after it.
    core.AddItem(nullptr);
    EXPECT_TRUE(core.DestroyItem(nullptr)); // a null entry is removed, nothing deleted
    EXPECT_EQ(core.m_Items.size(), 1u);
    EXPECT_TRUE(core.DestroyItem(item));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(core.m_Items.empty());
}

TEST_F(CoreTest, UnnamedItemComparesAsTheEmptyText)
{
    CCore core;
    auto* unnamed = new TestItem();
    core.AddItem(unnamed);
    // The empty text finds an item only if that item has no name: in the first test, where the
    // items are named, the same lookup gives null. A null argument to DestroyItemByName matches
    // the unnamed item too.
    EXPECT_EQ(core.FindItemPtr(""), unnamed);
    EXPECT_TRUE(core.DestroyItemByName(nullptr));
    EXPECT_TRUE(core.m_Items.empty());
}

TEST_F(CoreTest, RefreshOperationsReachEveryRunTimeItem)
{
    CCore core;
    auto* a = new TestItem("a");
    auto* b = new TestItem("b");
    core.AddItem(a);
    // The null sits between the two items, so b is reached only if the walk steps over it and goes
    // on.
    core.AddItem(nullptr);
    core.AddItem(b);
    core.PreRefreshItems();
    core.RefreshItems();
    core.RefreshItems();
    EXPECT_EQ(a->preRefreshed, 1);
    EXPECT_EQ(b->refreshed, 2);
}

// A core with a current level, decor and scene.
class SceneCoreTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        core = std::make_unique<CCore>();
        auto* level = new CLevel();
        auto* decor = new CDecor();
        scene = new TestScene();
        scene->m_Name = "Warp_1";
        decor->AddScene("Warp_1", scene);
        // What is current is kept as an iterator into a map plus a flag, so an entry must be
        // inserted before it can be made current. The decor and the level follow the same pattern.
        decor->m_CurScene = decor->m_Scenes.find("Warp_1");
        decor->m_HasCurScene = 1;
        level->AddDecor("Decor", decor);
        level->m_CurDecor = level->m_Decors.find("Decor");
        level->m_HasCurDecor = 1;
        core->m_CurLevel = core->m_Levels.emplace("Level", level).first;
        core->m_HasCurLevel = 1;
    }
    void TearDown() override
    {
        // The core goes first, the reverse of SetUp, so the base fixture is still in place while
        // the core is destroyed.
        core.reset();
        CoreTest::TearDown();
    }
    std::unique_ptr<CCore> core;
    // The same object that the decor's map holds; not to be used after the core is reset.
    TestScene* scene = nullptr;
};

TEST_F(SceneCoreTest, GetItemPtrFallsBackToTheCurrentScene)
{
    // Two objects share the name Door, so that the search order shows, and the run-time zone1
    // differs from the scene's Zone1 only in case.
    TestSpwItem spw("Door");
    TestItem view("Door", kItemWarp);
    TestItem zone("Zone1", kItemZone);
    TestItem viewRecord("View1", kItemView);
    scene->m_SpriteWorlds.push_back(&spw);
    scene->m_ViewItem = &view;
    scene->m_OtherItems.push_back(&zone);
    scene->m_Views["View1"] = &viewRecord;
    auto* runTime = new TestItem("zone1");
    core->AddItem(runTime);

    EXPECT_EQ(core->GetItemPtr("ZONE1"), runTime); // run-time items first
    // With the run-time item gone, the same kind of lookup now reaches the scene.
    EXPECT_TRUE(core->DestroyItem(runTime));
    EXPECT_EQ(core->GetItemPtr("Zone1"), &zone);
    EXPECT_EQ(core->GetItemPtr("ZONE1"), nullptr); // scene names compare exactly
    EXPECT_EQ(core->GetItemPtr("Door"), &spw);     // sprite worlds before the view item
    scene->m_SpriteWorlds.clear();
    EXPECT_EQ(core->GetItemPtr("Door"), &view);
    EXPECT_EQ(core->GetItemPtr("View1"), nullptr); // views are not found
    // The view item and the zone are locals of this test and are gone before TearDown destroys the
    // core, so the scene drops its pointers to them here.
    scene->m_ViewItem = nullptr;
    scene->m_OtherItems.clear();
}

TEST_F(CoreTest, WithoutACurrentSceneGetItemPtrFindsOnlyRunTimeItems)
{
    CCore core;
    auto* item = new TestItem("Key");
    core.AddItem(item);
    EXPECT_EQ(core.GetItemPtr("key"), item);
    EXPECT_EQ(core.GetItemPtr("Lock"), nullptr);
    EXPECT_EQ(core.GetCurScenePtr(), nullptr);
}

// ---------------------------------------------------------------- ignored items

TEST_F(SceneCoreTest, IgnoredItemsMarkTheSceneForRebuildingOnlyWhenItChanges)
{
    TestItem zone("Zone1", kItemZone);
    scene->m_OtherItems.push_back(&zone);

    core->AddIgnoredItem("Elsewhere"); // not in the scene: nothing to remove
    EXPECT_TRUE(core->IsIgnoredItem("Elsewhere"));
    EXPECT_EQ(core->m_IgnoredItemsChanged, 0);
    core->AddIgnoredItem("Zone1"); // built in the scene: must go
    EXPECT_EQ(core->m_IgnoredItemsChanged, 1);
    // The calls under test set the flag but do not clear it, so the test does, to see the effect
    // of the next call alone.
    core->m_IgnoredItemsChanged = 0;
    core->AddIgnoredItem("Zone1"); // already ignored
    EXPECT_EQ(core->m_IgnoredItemsChanged, 0);
    // Ignored names compare exactly, unlike those of run-time items.
    EXPECT_FALSE(core->IsIgnoredItem("zone1"));

    core->RemoveIgnoredItem("Zone1"); // the scene still has it: nothing to build
    EXPECT_FALSE(core->IsIgnoredItem("Zone1"));
    EXPECT_EQ(core->m_IgnoredItemsChanged, 0);
    core->RemoveIgnoredItem("Zone1"); // not ignored any more
    EXPECT_EQ(core->m_IgnoredItemsChanged, 0);
    core->RemoveIgnoredItem("Elsewhere"); // missing from the scene: to be built
    EXPECT_EQ(core->m_IgnoredItemsChanged, 1);

    // This name is not in the scene either, so the flag keeps the 1 that the removal of Elsewhere
    // gave it.
    core->AddIgnoredItem("A");
    core->ResetIgnoredItemsList();
    EXPECT_FALSE(core->IsIgnoredItem("A"));
    EXPECT_EQ(core->m_IgnoredItemsChanged, 1); // not touched by the reset
    scene->m_OtherItems.clear();
}

TEST_F(CoreTest, IgnoredItemsWithoutASceneNeverSetTheFlag)
{
    CCore core;
    // With no scene to compare with, neither adding nor removing can call for a rebuild.
    core.AddIgnoredItem("A");
    core.RemoveIgnoredItem("A");
    EXPECT_EQ(core.m_IgnoredItemsChanged, 0);
    EXPECT_FALSE(core.IsIgnoredItem(nullptr));
}

// ---------------------------------------------------------------- sound managers

// The core's own music, a stream refilled on the service (here the thread
// that moves the null timers): its next refill is held inside the read until
// the teardown has stopped the music, and the read looks at its file then
// and once it is done.
struct HeldMusicRead
{
    // The stream's own read callback, which does the real work for held and unheld reads alike.
    SoundReadProc read = nullptr;
    CFileManager* files = nullptr;
    SoundBufferRecord* instance = nullptr;
    // These cross threads: the test arms the hold, and the service thread writes the three
    // results, which the test reads after the join.
    std::atomic<bool> armed{false}, stopped{false}, fileBefore{false}, fileAfter{false};
    // A manual-reset event: once set it stays set, so the service loop and the waiting test both
    // see it.
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~HeldMusicRead() { CloseHandle(entered); }
};
// The callback's user pointer belongs to the APC reader, so the hold is reached through this
// global. It must be set before HoldMusicRead is installed and stay set until the service thread
// has ended.
HeldMusicRead* s_HeldMusic = nullptr;

bool MusicFileOpen(const HeldMusicRead& held, void* user)
{
    // A missing record and a record without an open file both count as closed.
    const FileRecord* record = held.files->GetFileRecord(static_cast<ApcReaderContext*>(user)->file);
    return record && record->file;
}

int HoldMusicRead(void* destination, u32 bytes, void* user)
{
    HeldMusicRead& held = *s_HeldMusic;
    // The exchange lets one read through to the hold for each arming; the others go straight to
    // the real callback.
    if (!held.armed.exchange(false))
        return held.read(destination, bytes, user);
    SetEvent(held.entered);
    // The teardown stops the music's buffer before it ends the service.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Starting from playing means that a wait that ends without an answer from the buffer is not
    // taken for a stop. The deadline keeps a teardown that never stops the music from hanging the
    // test.
    DWORD status = DSBSTATUS_PLAYING;
    while (std::chrono::steady_clock::now() < deadline &&
           SUCCEEDED(held.instance->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING))
        std::this_thread::yield();
    held.stopped = (status & DSBSTATUS_PLAYING) == 0;
    held.fileBefore = MusicFileOpen(held, user);
    const int read = held.read(destination, bytes, user);
    held.fileAfter = MusicFileOpen(held, user);
    return read;
}

TEST_F(CoreTest, DestroyEndsTheDefaultManagersMusicBeforeItsFileGoes)
{
    CCore core;
    core.m_FileManager.SetRootPath(Folder().c_str());
    core.m_DevMode = 1;
    core.m_FileManager.ReadInstallDescription(nullptr);
    std::vector<i16> pcm(44100); // two seconds at 22,050 Hz: streamed
    // A sawtooth from -6000 to 5999: sample 0 is -6000, and sample 124 wraps, as 124 * 97 = 12028
    // leaves 28, giving -5972.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<i16>((static_cast<int>(i) * 97) % 12000 - 6000);
    Adpcm_Init(kAdpcmVersion);
    u32 size = 0;
    ASSERT_EQ(Adpcm_GetEncodedSize(static_cast<u32>(pcm.size() * 2), &size, false), kAdpcmOk);
    std::vector<char> apc(size);
    ASSERT_EQ(Adpcm_Encode(pcm.data(), static_cast<u32>(pcm.size() * 2), reinterpret_cast<u8*>(apc.data()), size,
                           22050, false),
              kAdpcmOk);
    std::filesystem::create_directories(root / "CMN" / "CMN");
    std::ofstream(root / "CMN" / "CMN" / "music.apc", std::ios::binary).write(apc.data(), size);
    HostClearPathCache();
    CoreSounds sounds(host.system);
    core.m_DefaultSoundManager = new CSoundManagerEx();
    core.RegisterSoundManager(core.m_DefaultSoundManager);
    ASSERT_TRUE(core.m_DefaultSoundManager->CreateStream("Music", "music.apc", 2, false));
    ASSERT_TRUE(core.m_DefaultSoundManager->PlaySound("Music", 1, true));
    SoundHandle* stream = core.m_DefaultSoundManager->GetNameSnd("Music")->GetStreamHandle();
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->instance, nullptr);

    HeldMusicRead held;
    held.read = stream->read;
    held.files = &core.m_FileManager;
    held.instance = stream->instance;
    s_HeldMusic = &held;
    // Every field is copied from the live stream except the read callback, so playback goes on
    // from where it stands.
    const SoundStreamState state{stream->dataStart, stream->dataSize, stream->readPosition, stream->info,
                                 &HoldMusicRead,    stream->position, stream->close,        stream->end,
                                 stream->loop,      stream->portion,  stream->user};
    CSoundManager::GetLibrary()->SetStreamState(stream, &state);
    held.armed = true;
    std::atomic<bool> quit{false};
    std::thread service([&] {
        // Advance runs the refill on this thread, so the held read blocks inside it. Once the read
        // returns, the event is already set and the loop ends.
        while (!quit && WaitForSingleObject(held.entered, 0) != WAIT_OBJECT_0)
            sounds.Advance(1);
    });
    const bool entered = WaitForSingleObject(held.entered, 10000) == WAIT_OBJECT_0;
    // If the read was never entered, this keeps a later one from being held, and quit ends the
    // loop.
    held.armed = false;
    quit = true;
    EXPECT_TRUE(entered);
    // Destroy runs while the service thread is still inside the read. It has to stop the buffer,
    // which releases the read, and let the read finish before the file is closed.
    core.Destroy();
    // Joining before Destroy would only wait out the ten seconds, as nothing else stops the
    // buffer.
    service.join();
    EXPECT_TRUE(held.stopped);
    EXPECT_TRUE(held.fileBefore) << "the file was closed under the refill";
    EXPECT_TRUE(held.fileAfter);
    EXPECT_EQ(core.m_DefaultSoundManager, nullptr);
    s_HeldMusic = nullptr;
}

TEST_F(CoreTest, VolumesReachEveryRegisteredManager)
{
    CCore core;
    core.m_FileManager.SetRootPath(Folder().c_str());
    core.m_DevMode = 1; // every name a loose file under the root
    core.m_FileManager.ReadInstallDescription(nullptr);
    std::filesystem::create_directories(root / "CMN" / "CMN");
    std::ofstream(root / "CMN" / "CMN" / "fx.wav", std::ios::binary) << CoreSounds::Tone(22050);
    HostClearPathCache();
    CoreSounds sounds(host.system);
    // Each manager plays an effect and a voice.
    CSoundManagerEx managers[2];
    for (CSoundManagerEx& manager : managers)
    {
        ASSERT_TRUE(manager.CreateSound("fx", "fx.wav", 0, false, true));
        ASSERT_TRUE(manager.CreateSound("voice", "fx.wav", 1, false, true));
        ASSERT_TRUE(manager.PlaySound("fx", 1, false));
        ASSERT_TRUE(manager.PlaySound("voice", 1, false));
    }
    auto volume = [&](int m, const char* name) { return DeviceVolume(*managers[m].GetNameSnd(name)); };
    // The device volume before any setting is changed; a lowered setting must give a smaller
    // number.
    const LONG full = volume(0, "fx");
    EXPECT_TRUE(core.RegisterSoundManager(&managers[1]));
    EXPECT_TRUE(core.RegisterSoundManager(&managers[0]));
    EXPECT_TRUE(core.RegisterSoundManager(&managers[1])); // twice: one entry
    EXPECT_FALSE(core.RegisterSoundManager(nullptr));
    EXPECT_EQ(core.m_SoundManagers.size(), 2u);

    core.SetVolumeSfx(10.0f);
    EXPECT_FLOAT_EQ(managers[0].GetSfxVolume(), 10.0f);
    for (int m : {0, 1})
    {
        EXPECT_LT(volume(m, "fx"), full) << m;
        EXPECT_EQ(volume(m, "voice"), full) << m;
    }
    core.SetVolumeVoice(20.0f);
    EXPECT_LT(volume(0, "voice"), full);
    EXPECT_LT(volume(1, "voice"), full);
    core.SetVolumeAmbient(30.0f);
    core.SetVolumeSfx3d(40.0f);
    EXPECT_FLOAT_EQ(managers[1].GetAmbientVolume(), 30.0f);
    EXPECT_FLOAT_EQ(managers[1].GetSfx3dVolume(), 40.0f);

    EXPECT_TRUE(core.UnRegisterSoundManager(&managers[1]));
    // Manager 1 still stands at the setting of 10. Raising the core's setting to 100 brings
    // manager 0 back to full and must leave this value alone.
    const LONG before = volume(1, "fx");
    core.SetVolumeSfx(100.0f);
    EXPECT_EQ(volume(0, "fx"), full);
    EXPECT_EQ(volume(1, "fx"), before) << "an unregistered manager is not called";
    EXPECT_FALSE(core.UnRegisterSoundManager(&managers[1]));
    EXPECT_EQ(Traced("Erreur( CCore \\ UnRegisterSoundManager ) : Sound manager introuvable !"), 1);
    for (CSoundManagerEx& manager : managers)
        manager.ClearTable();
    // Effects are already back at 100; the other three settings are restored through manager 0,
    // which is still registered.
    core.SetVolumeVoice(100.0f);
    core.SetVolumeAmbient(100.0f);
    core.SetVolumeSfx3d(100.0f);
}

// ---------------------------------------------------------------- print manager

TEST_F(CoreTest, PrintManagerIsBuiltWithoutAPrinterAndReplaced)
{
    CCore core;
    ASSERT_TRUE(core.BuildPrintManager());
    CPrintManager* first = core.m_PrintManager;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Printer, nullptr);
    EXPECT_EQ(first->m_Quality, -3);
    ASSERT_TRUE(core.BuildPrintManager());
    // Only non-null is checked, since the new manager may be given the old one's address.
    EXPECT_NE(core.m_PrintManager, nullptr);
    core.DestroyPrintManager();
    EXPECT_EQ(core.m_PrintManager, nullptr);
    // Destroying when there is none must do nothing.
    core.DestroyPrintManager();
}

// ---------------------------------------------------------------- interface

TEST_F(CoreTest, SetInterfacePassesTheCursorsVisibility)
{
    CCore core;
    TestInterface ui;
    core.SetInterface(&ui);
    EXPECT_EQ(core.m_CurrentInterface, &ui);
    // Setting the same interface again is not skipped: each call passes the visibility of that
    // moment, first true and then false.
    core.m_CursorState.SetVisible(false);
    core.SetInterface(&ui);
    EXPECT_EQ(ui.follows, (std::vector<bool>{true, false}));
    // The interface is destroyed before the core, so the core gives up its pointer here.
    core.SetInterface(nullptr);
    EXPECT_EQ(core.m_CurrentInterface, nullptr);
}

TEST_F(CoreTest, SmallServices)
{
    CCore core;
    core.SetVideoEnded();
    EXPECT_EQ(core.m_VideoEnded, 1);
    core.SetGameVersion(1, 2, 3);
    // The numbers keep their argument order; checking both ends would catch a reversal.
    EXPECT_EQ(core.m_GameVersion[0], 1u);
    EXPECT_EQ(core.m_GameVersion[2], 3u);
    core.SetMenuScreen(nullptr);
    EXPECT_EQ(core.m_MenuScreen, nullptr);
}
} // namespace
