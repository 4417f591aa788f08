// The engine's start-up on a tiny game folder over the null machine: the
// whole sequence, each failing step, the language and quality settings,
// the display re-creation, the teardown after a partial start-up, and the
// Alt+F4 and activation listeners.
#include "StartupFixture.h"

#include "core/Sequencer.h"
#include "host/Window.h"
#include "platform/KeyTables.h"
#include "render3d/3DRenderer.h"

#include <lua.h>

#include <functional>

namespace
{
// What the display re-creation calls, in order.
std::vector<std::string>* s_Order = nullptr;
// Records only while a test has pointed s_Order at its own vector, so the doubles below can run
// during start-up and teardown without leaving entries.
void Log(const std::string& text)
{
    if (s_Order)
        s_Order->push_back(text);
}

class OrderScene : public TestScene
{
public:
    void Activate() override { Log("scene activate"); }
    void Deactivate() override { Log("scene deactivate"); }
};

// Reports success without storing anything, so a re-creation can go through its save and load
// steps with no files involved.
class OrderSaves : public CSaveManager
{
public:
    bool Save(i32 slot, const char* name, i32) override
    {
        // The name follows the slot with no separator: slot 0 with a null or empty name gives
        // "save 0", while a name "x" would give "save 0x". The expected list therefore also checks
        // that no name was passed.
        Log("save " + std::to_string(slot) + (name ? name : ""));
        return true;
    }
    bool Load(i32 slot, i32) override
    {
        Log("load " + std::to_string(slot));
        return true;
    }
};

class OrderObject : public TestScriptObject
{
public:
    void PreRefresh() override { Log("module prerefresh"); }
    void Refresh() override { Log("module refresh"); }
};

// These overrides replace the ones that fill the steps vector of TestInterface, so refreshes of
// this double show up in the shared order list and not in steps.
class OrderInterface : public TestInterface
{
public:
    using TestInterface::TestInterface;
    void PreRefresh() override { Log("interface prerefresh"); }
    void Refresh() override { Log("interface refresh"); }
};

class OrderItem : public TestItem
{
public:
    void PreRefresh() override { Log("item prerefresh"); }
    void Refresh() override { Log("item refresh"); }
};

// Reads a global of the game's script as text. Lua converts a number to a string here, so a global
// holding 1 reads as "1"; an unset global, or a value with no string form such as a table, reads
// as "nil".
std::string LuaGlobal(CCore& core, const char* name)
{
    lua_State* L = core.m_ScriptManager.m_LuaState;
    if (!L)
        return "no state";
    lua_getglobal(L, name);
    const char* text = lua_tostring(L, -1);
    // The text belongs to Lua and is only sure to live while the value is on the stack, so it is
    // copied before the pop. The pop then leaves the stack as it was found.
    std::string value = text ? text : "nil";
    lua_pop(L, 1);
    return value;
}
} // namespace

TEST_F(StartupTest, AGameFolderStartsWithEveryPartInPlace)
{
    WriteGame("bScreenResolution=2");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Traced("Erreur( CCore \\ Create )"), 0);
    EXPECT_TRUE(core->m_Initialized);
    EXPECT_EQ(LuaGlobal(*core, "started"), "1");
    EXPECT_EQ(core->m_CurrentInterface, interface);
    // Both slots hold the same pointer after a start-up, so whatever deletes them must delete it
    // once.
    EXPECT_EQ(core->m_SecondInterface, interface);
    // Created in three steps, then released and restored by the final
    // display re-creation.
    EXPECT_EQ(interface->steps,
              (std::vector<std::string>{"pre Scp\\Interface.scp", "create Scp\\Interface.scp",
                                        "post Scp\\Interface.scp", "prerefresh", "refresh"}));
    EXPECT_EQ(core->m_SaveManager, record.saveStorage);
    ASSERT_NE(core->m_DefaultSoundManager, nullptr);
    // The default manager is also a member of the registered set, and appears there once.
    EXPECT_EQ(core->m_SoundManagers.count(core->m_DefaultSoundManager), 1u);
    EXPECT_NE(core->m_Sequencer, nullptr);
    EXPECT_NE(core->m_Renderer, nullptr);
    EXPECT_EQ(core->m_CursorCount, kCursorCount);
    EXPECT_TRUE(core->m_FrameEvent.IsQueued());
    EXPECT_TRUE(static_cast<bool>(::KeyUpListener));
    EXPECT_TRUE(static_cast<bool>(ActivationListener));
    // Resolution setting 2 gives a width of 1024; the camera test below uses setting 1, which
    // gives 800.
    EXPECT_EQ(core->m_ScreenWidth, 1024);
    // The display was opened twice: by the start-up and by its final
    // re-creation, which leaves the flag set.
    EXPECT_EQ(nullDisplay.display.Count("SetCooperativeLevel"), 2u);
    EXPECT_EQ(CCore::RecreateWindowFlag, 1);
    // The window carries the start-up mark.
    ASSERT_EQ(nullDisplay.display.windows.size(), 1u);
    EXPECT_EQ(nullDisplay.display.windows.front().title, "Halcyte");
}

TEST_F(StartupTest, TheStartUpGoesOnPastRefusedItemKinds)
{
    WriteGame("");
    // The kinds are registered already: each registration is refused.
    CCore::InitialisalizeLoader();
    const char* refused =
        "Erreur( CCore \\ InitialisalizeLoader ) : Erreur initialisation loader CFixedView. !";
    // The explicit registration above may have traced the message already, so only the growth
    // counts: the start-up must add exactly one refusal to whatever was there.
    const int before = Traced(refused);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Traced(refused), before + 1);
    EXPECT_TRUE(core->m_Initialized);
}

// One way to make the start-up fail. The arrange function runs after the core is made and before
// OnInitialize, so it can alter the game folder, the core, the record or the device doubles.
struct StepCase
{
    const char* name;
    // Takes the base fixture because StartupStepTest is declared further down. The cases cast it
    // back, which holds because Arrange, a member of StartupStepTest, passes itself.
    std::function<void(StartupTest&)> arrange;
    const char* message; // null: fails without a message
};

// The lambdas of the case table are not members of the fixture, so they reach its state through
// the public accessors here.
class StartupStepTest : public StartupTest, public ::testing::WithParamInterface<StepCase>
{
public:
    friend struct StepArrange;
    void Arrange(const StepCase& c) { c.arrange(*this); }
    // Helpers the table's cases use.
    void RemoveGameFile(const char* relative) { std::filesystem::remove(root / "CMN" / "CMN" / relative); }
    // Returned as a reference to the pointer, like Interface below, so that a case can replace or
    // clear the fixture's own pointer and not just a copy of it.
    StartupCore*& Core() { return core; }
    CoreInitRecord& Record() { return record; }
    TestInterface*& Interface() { return interface; }
    CNullFontEngine& Fonts() { return fontEngine.engine; }
    CNullSoundDevice& SoundDevice() { return sound.system.Default(); }
    // Writes the game folder again with another global script, keeping the empty settings the test
    // started from.
    void Game(const std::string& global) { WriteGame("", global); }
};

TEST_P(StartupStepTest, AFailingStepEndsTheStartUpWithItsMessage)
{
    const StepCase& c = GetParam();
    WriteGame("");
    // The core is made apart from the start-up so that the case can change it, or the record,
    // before OnInitialize sees either.
    MakeCore();
    Arrange(c);
    EXPECT_FALSE(core->OnInitialize(&record));
    if (c.message)
    {
        // Exactly one line must carry the step's message. A second one would mean that the failure
        // was reported twice.
        EXPECT_EQ(Traced(std::string("Erreur( CCore \\ Create ) : ") + c.message), 1)
            << host.system.DebugText();
    }
    else
    {
        // A window refused by the game is a silent end: the start-up returns false, yet no
        // creation error of any kind is traced.
        EXPECT_EQ(Traced("Erreur( CCore \\ Create )"), 0);
    }
    // What was built so far goes with the core; what it did not take yet
    // stays the caller's.
    const bool interfaceTaken = interface && core->m_CurrentInterface == interface;
    // Ownership is judged by comparing pointers, which has to happen while the core still exists.
    // If the core holds the storage it will delete it; otherwise the test must. In the case
    // without storage the record holds null, and deleting null does nothing.
    if (core->m_SaveManager != record.saveStorage)
        delete record.saveStorage;
    // In the NoInterface case the pointer is null already, so this does nothing.
    if (!interfaceTaken)
        delete interface;
    // Deletes the partly started core and with it everything it took over. The fixture's pointer
    // would dangle after that, so it is cleared next.
    CCore::SetInstance(nullptr);
    core = nullptr;
    if (interfaceTaken)
    {
        // One deletion is expected even though the core has two interface slots that can hold the
        // same object.
        EXPECT_EQ(interfaceDeleted, 1);
    }
}

// Each case spoils one condition of a start-up that would otherwise succeed, so the traced message
// can be tied to that condition alone.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartupStepTest,
    ::testing::Values(
        StepCase{"AlreadyInitialised",
                 [](StartupTest& t) { static_cast<StartupStepTest&>(t).Core()->m_Initialized = 1; },
                 "Erreur l'objet Core ne peut être instancié qu'une fois !"},
        StepCase{"NoInterface",
                 [](StartupTest& t)
                 {
                     // The fixture and the record point to the same interface. Both are cleared
                     // after the delete, or the test's clean-up would delete it a second time.
                     auto& s = static_cast<StartupStepTest&>(t);
                     delete s.Interface();
                     s.Interface() = nullptr;
                     s.Record().interface = nullptr;
                 },
                 "le pointeur sur interface est nul !"},
        StepCase{"NoInstallDescription",
                 [](StartupTest& t) { static_cast<StartupStepTest&>(t).RemoveGameFile("INS/Install.ins"); },
                 "Erreur création file manager !"},
        StepCase{"NoTextTable",
                 [](StartupTest& t) { static_cast<StartupStepTest&>(t).RemoveGameFile("Txt/Ambrine.bin"); },
                 "Erreur creation gestionnaire de string !"},
        StepCase{"WindowRefusedByTheGame",
                 [](StartupTest& t) { static_cast<StartupStepTest&>(t).Core()->allowWindow = false; },
                 nullptr},
        StepCase{"FontRefused",
                 [](StartupTest& t) { static_cast<StartupStepTest&>(t).Fonts().failCreate = true; },
                 "Erreur creation gestionnaire de font. !"},
        StepCase{"NoSoundDevice",
                 [](StartupTest& t)
                 { static_cast<StartupStepTest&>(t).SoundDevice().createResult = DSERR_NODRIVER; },
                 "Erreur initialisation SoundManager( static ) !"},
        StepCase{"NoSaveStorage",
                 [](StartupTest& t)
                 {
                     // The clean-up at the end of the test deletes through this same record field,
                     // so it must be null once the storage is gone.
                     auto& s = static_cast<StartupStepTest&>(t);
                     delete s.Record().saveStorage;
                     s.Record().saveStorage = nullptr;
                 },
                 "Erreur creation sauvegarde !"},
        StepCase{"GlobalScriptBroken",
                 [](StartupTest& t) { static_cast<StartupStepTest&>(t).Game("this is not (lua\n"); },
                 "Erreur creation script manager. !"},
        StepCase{"PreCreateRefused",
                 [](StartupTest& t) { static_cast<StartupStepTest&>(t).Interface()->preCreates = false; },
                 "Erreur precreate interface !"},
        StepCase{"CreateRefused",
                 [](StartupTest& t) { static_cast<StartupStepTest&>(t).Interface()->creates = false; },
                 "Erreur allocation interface !"},
        StepCase{"PostCreateRefused",
                 [](StartupTest& t) { static_cast<StartupStepTest&>(t).Interface()->postCreates = false; },
                 "Erreur postcreate interface !"}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(StartupTest, ASecondStartUpIsRefusedAndChangesNothing)
{
    WriteGame("");
    ASSERT_TRUE(Start());
    // This interface lives on the stack, so the refused start-up must not keep it: a core that
    // took it over would later try to delete it.
    TestInterface other;
    CoreInitRecord second = record;
    second.interface = &other;
    // The copied record would otherwise still name the storage that the running core already
    // holds.
    second.saveStorage = nullptr;
    EXPECT_FALSE(core->OnInitialize(&second));
    EXPECT_EQ(Traced("Erreur l'objet Core ne peut être instancié qu'une fois !"), 1);
    // The refusal has to come before the interface of the new record is stored.
    EXPECT_EQ(core->m_CurrentInterface, interface);
}

// A language setting and what the start-up must make of it. The locale names are listed in the
// order in which they are tried.
struct LanguageCase
{
    const char* name;
    const char* loc; // null: no setting
    i32 languageIndex;
    int codePage;
    u32 charSet;
    std::vector<std::string> localeCalls;
};

class StartupLanguageTest : public StartupTest, public ::testing::WithParamInterface<LanguageCase>
{
};

TEST_P(StartupLanguageTest, TheLanguageCodeSetsLocaleCodePageCharacterSetAndFolder)
{
    const LanguageCase& c = GetParam();
    // The code page is process-wide state, so it gets a known start value. From 1250, French must
    // move it to 1252, while an unknown or absent code must leave it at 1250.
    _setmbcp(1250); // an unknown code changes nothing
    WriteGame(c.loc ? std::string("LOC=") + c.loc : "");
    ASSERT_TRUE(Start());
    EXPECT_EQ(core->m_FileManager.GetLanguageIndex(), c.languageIndex);
    EXPECT_EQ(_getmbcp(), c.codePage);
    EXPECT_EQ(core->m_FontCharSet, c.charSet);
    // The whole list is compared, so a candidate skipped, tried twice or tried out of order fails
    // the test. For an unknown or absent code, no locale may be requested at all.
    EXPECT_EQ(locale.locale.localeCalls, c.localeCalls);
}

// The codes come in lower, upper and mixed case, and all are recognised: "Ru" gives index 3, code
// page 1251 and character set 204. "fr" and "XX" share index 0 and character set 0, so only the
// code page and the locale calls show that French was recognised and not merely the default.
INSTANTIATE_TEST_SUITE_P(
    Codes, StartupLanguageTest,
    ::testing::Values(
        // No locale of these is installed: each candidate is tried, none
        // taken, and the start-up goes on.
        LanguageCase{"FrenchInLowerCase", "fr", 0, 1252, 0, {"fr_FR.UTF-8", "fr_FR.utf8", "fr_FR", "French"}},
        LanguageCase{"Japanese", "JP", 4, 932, 128, {"ja_JP.UTF-8", "ja_JP.utf8", "ja_JP", "japanese"}},
        LanguageCase{"Russian", "Ru", 3, 1251, 204, {"ru_RU.UTF-8", "ru_RU.utf8", "ru_RU", "russian"}},
        LanguageCase{"Hungarian", "HU", 8, 1250, 238, {"hu_HU.UTF-8", "hu_HU.utf8", "hu_HU", "hungarian"}},
        LanguageCase{"UnknownCode", "XX", 0, 1250, 0, {}},
        LanguageCase{"NoSetting", nullptr, 0, 1250, 0, {}}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

TEST_F(StartupTest, TheFirstInstalledLocaleCandidateIsTaken)
{
    // The first candidate, "fr_FR.UTF-8", is left out on purpose. The second succeeds, so the
    // third must not be requested although it is installed too.
    locale.locale.installed = {"fr_FR.utf8", "fr_FR"};
    WriteGame("LOC=FR");
    ASSERT_TRUE(Start());
    EXPECT_EQ(locale.locale.current, "fr_FR.utf8");
    EXPECT_EQ(locale.locale.localeCalls, (std::vector<std::string>{"fr_FR.UTF-8", "fr_FR.utf8"}));
}

// Settings 1 and 2 give the index one above them, so "2" gives 3; everything else falls back to 1,
// whether absent, empty, out of range or not a number. A leading space is accepted. 4294967297 is
// 2^32 + 1: cut to 32 bits it would read as 1 and wrongly give 2.
TEST(StartupQuality, TheDatasetSettingGivesTheQualityIndex)
{
    const std::pair<const char*, i32> cases[] = {{nullptr, 1}, {"", 1},   {"0", 1},    {"1", 2}, {"2", 3},
                                                 {"3", 1},     {"-1", 1}, {"high", 1}, {" 2", 3},
                                                 // past 32 bits: no number's low bits read as 1 or 2
                                                 {"4294967297", 1}, {"4294967298", 1}, {"2147483647", 1}};
    for (const auto& [setting, index] : cases)
        EXPECT_EQ(CCore::QualityIndexOf(setting), index) << (setting ? setting : "(none)");
}

TEST_F(StartupTest, TheDatasetReachesTheFileManager)
{
    WriteGame("dataset=2");
    ASSERT_TRUE(Start());
    EXPECT_EQ(core->m_FileManager.GetQualityIndex(), 3);
    // The core's own copy must agree with the file manager: both hold the index 3, not the setting
    // 2.
    EXPECT_EQ(core->m_DataSet, 3);
}

TEST_F(StartupTest, DeveloperModeReadsFromTheRecordsRootWithoutAnInstallDescription)
{
    WriteGame("DEVMODE=1");
    // Outside developer mode a missing install description ends the start-up, so success here
    // shows that this mode does without it.
    RemoveInstall();
    MakeCore();
    // The record keeps only a raw pointer to the text, so the string must stay alive until the
    // start-up has run.
    const std::string dataRoot = Folder();
    record.rootDataPath = dataRoot.c_str();
    ASSERT_TRUE(Start());
    // Searching backwards from position 0 can only match at the very beginning, which makes this a
    // test for a prefix.
    EXPECT_EQ(core->m_FileManager.GetRootPath().rfind(dataRoot, 0), 0u) << core->m_FileManager.GetRootPath();
    EXPECT_TRUE(core->m_FileManager.IsDirectMode());
    EXPECT_EQ(LuaGlobal(*core, "started"), "1");
}

TEST_F(StartupTest, AltF4EndsTheProgramOnlyWhileAltIsHeld)
{
    WriteGame("");
    ASSERT_TRUE(Start());
    // KeyState and LastKey work with native key codes, so the engine's key codes are translated
    // through the table first.
    const u32 alt = KeyCodeToNative[kKeyCodeAlt];
    const u32 f4 = KeyCodeToNative[kKeyCodeF4];
    // With equal codes, clearing Alt and releasing F4 would touch the same key and the checks
    // below would prove nothing.
    ASSERT_NE(alt, f4);

    // Alt released first: F4's release ends nothing.
    KeyState[alt] = 0;
    LastKey = f4;
    ::KeyUpListener.Invoke(nullptr);

    KeyState[alt] = 1;
    LastKey = KeyCodeToNative[kKeyCodeShift];
    ::KeyUpListener.Invoke(nullptr); // another key

    LastKey = f4;
    // On the null host the end of the program arrives as a CQuit exception, which lets the test
    // see it and go on.
    try
    {
        ::KeyUpListener.Invoke(nullptr);
        // Reached only if the listener returned normally.
        ADD_FAILURE() << "Alt+F4 did not end the program";
    }
    catch (const CQuit& quit)
    {
        EXPECT_EQ(quit.code, 0);
    }
    // The key table is global, so a held Alt would carry over into later tests.
    KeyState[alt] = 0;
}

TEST_F(StartupTest, ALostFullScreenDisplayIsRebuiltWithoutReopeningTheWindow)
{
    WriteGame("bFullScreen=1");
    ASSERT_TRUE(Start());
    // Drops whatever the start-up queued, so that the count below covers only what the listener
    // adds.
    core->m_Commands.clear();
    const std::size_t opens = nullDisplay.display.Count("SetCooperativeLevel");

    // DirectDraw gives this answer when the application no longer has exclusive mode, as after
    // switching away from a full-screen display.
    nullDisplay.display.Fail("TestCooperativeLevel", DDERR_NOEXCLUSIVEMODE, 1);
    ActivationListener.Invoke(&core->m_Window);
    // The listener rebuilds nothing itself: it queues the command and clears the flag. Create
    // reads the cleared flag as an order to keep the window, then sets it again for the next
    // caller.
    EXPECT_EQ(CCore::RecreateWindowFlag, 0);
    ASSERT_EQ(core->m_Commands.size(), 1u);
    EXPECT_EQ(core->m_Commands[0].m_Type, kCommandRecreateDisplay);

    // The re-creation the next frame runs keeps the window as it is.
    EXPECT_TRUE(core->Create());
    EXPECT_EQ(nullDisplay.display.Count("SetCooperativeLevel"), opens);
    EXPECT_EQ(CCore::RecreateWindowFlag, 1);
}

TEST_F(StartupTest, AWindowedDisplayQueuesNothingOnActivation)
{
    WriteGame("bFullScreen=0");
    ASSERT_TRUE(Start());
    core->m_Commands.clear();
    // The same failure as in the full-screen test, so the window mode alone makes the difference.
    nullDisplay.display.Fail("TestCooperativeLevel", DDERR_NOEXCLUSIVEMODE, 1);
    ActivationListener.Invoke(&core->m_Window);
    EXPECT_EQ(CCore::RecreateWindowFlag, 1);
    EXPECT_TRUE(core->m_Commands.empty());
}

// The interface keeps its own 1024 by 768 space whatever the screen size, while the screen camera
// follows the setting, here 800 by 600.
TEST_F(StartupTest, TheCamerasSpanTheInterfaceAndTheScreen)
{
    WriteGame("bScreenResolution=1");
    ASSERT_TRUE(Start());
    const CRect& ui = core->m_InterfaceCamera.clipRect;
    EXPECT_EQ(ui.right, 1023);
    EXPECT_EQ(ui.bottom, 767);
    const CRect& screen = core->m_ScreenCamera.clipRect;
    // Clip rectangles include their last pixel, so a width of 800 ends at 799, while the viewport
    // width below stays the full 800 and the centre is half of it, 400.
    EXPECT_EQ(screen.right, 799);
    EXPECT_EQ(screen.bottom, 599);
    EXPECT_FLOAT_EQ(core->m_ScreenCamera.nearPlane, 1.5f);
    EXPECT_FLOAT_EQ(core->m_ScreenCamera.centerX, 400.0f);
    EXPECT_EQ(core->m_ScreenCamera.viewportWidth, 800);
}

TEST_F(StartupTest, TheDisplayReCreationReleasesAndRestoresInItsOrder)
{
    WriteGame("");
    MakeCore();
    // The doubles supplied by the fixture are deleted before ordering ones take their place. This
    // must precede Start, because from then on the core holds what the record names.
    delete interface;
    delete record.saveStorage;
    interface = new OrderInterface(&interfaceDeleted);
    record.interface = interface;
    record.saveStorage = new OrderSaves();
    ASSERT_TRUE(Start());

    // Scene, module and item are added after the start-up, so its own re-creation has already run
    // without them.
    SetCurrentDecor(*core, new OrderScene());
    core->m_CurrentModule = new OrderObject();
    core->AddItem(new OrderItem());
    const std::size_t opens = nullDisplay.display.Count("SetCooperativeLevel");

    std::vector<std::string> order;
    // Logging is open only around this one call, so neither the start-up nor the teardown adds
    // entries.
    s_Order = &order;
    EXPECT_TRUE(core->Create());
    // The core outlives the local vector, so the pointer must be cleared before the test returns.
    s_Order = nullptr;
    // The release ends with the interface and the restore begins with it, then works back to the
    // items. The state is saved to slot 0 while the scene is still active, and loaded with slot -1
    // only once the scene is active again.
    EXPECT_EQ(order,
              (std::vector<std::string>{"item prerefresh", "save 0", "scene deactivate", "module prerefresh",
                                        "interface prerefresh", "interface refresh", "module refresh",
                                        "scene activate", "load -1", "item refresh"}));
    // The window was opened again in between.
    EXPECT_EQ(nullDisplay.display.Count("SetCooperativeLevel"), opens + 1);
}

TEST_F(StartupTest, TheSquareWorkSurfacesLiveOnTheHardwareDisplayOnly)
{
    WriteGame("bUseHardware=1");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(core->m_HardwareDisplay);
    // Each size must have a surface of its own with exactly that width and height.
    for (i32 size : {16, 32, 64, 128, 256})
    {
        const CDirectDrawSurface& surface = core->GetSquareSurface(size)->m_Surface.m_Surface;
        ASSERT_NE(surface.surface, nullptr) << size;
        EXPECT_EQ(surface.width, static_cast<u32>(size));
        EXPECT_EQ(surface.height, static_cast<u32>(size));
        EXPECT_EQ(surface.format, CPixelFormat(kPixelFormatA8R8G8B8)) << size;
    }
    // Released around a re-creation and made again after it.
    EXPECT_TRUE(core->Create());
    EXPECT_NE(core->GetSquareSurface(256)->m_Surface.m_Surface.surface, nullptr);
}

TEST_F(StartupTest, TheSoftwareDisplayHasNoSquareWorkSurfaces)
{
    WriteGame("bUseHardware=0");
    ASSERT_TRUE(Start());
    // The slot for each size still exists in software mode; only the DirectDraw surface inside it
    // is null, and that is what a caller has to check.
    for (i32 size : {16, 32, 64, 128, 256})
        EXPECT_EQ(core->GetSquareSurface(size)->m_Surface.m_Surface.surface, nullptr) << size;
}
