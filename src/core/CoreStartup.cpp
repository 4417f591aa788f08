// The engine's start-up (OnInitialize), the re-creation of the display
// objects (Create), the teardown (Destroy) and the two listeners that the
// start-up installs: Alt+F4 and the window's activation.
#include "core/Core.h"

#include "core/Item.h"
#include "core/Level.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "core/Sequencer.h"
#include "core/Spr.h"
#include "core/Transition.h"
#include "host/Locale.h"
#include "host/Mbcs.h"
#include "host/Window.h"
#include "media/SoundManagerEx.h"
#include "media/video/VideoItem.h"
#include "media/sound/SoundDevice.h"
#include "panorama/FixedViewItem.h"
#include "panorama/SpwItem.h"
#include "panorama/ViewItem.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "platform/Application.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"
#include "platform/Trace.h"
#include "render3d/3DRenderer.h"
#include "ui/Interface.h"
#include "ui/MsgBox.h"
#include "ui/Screen.h"
#include "ui/SprItem.h"
#include "ui/TgaItem.h"

#include <cstring>
#include <new>
#include <string>

// Brings the engine up in dependency order: settings and files first, then the window, fonts,
// sound, saves, scripts and the interface. A required step that fails ends OnInitialize with false
// and leaves what was already built in place. OnInitialize finishes through Create, which lets go
// of what depends on the display, reopens the window and rebuilds on it. RecreateWindowFlag tells
// the next Create whether to reopen the window: ActivationHandler sets it to 0 before asking for a
// re-creation, and Create puts it back to 1. Destroy takes things down so that owners go before
// the managers they still use.
u8 CCore::RecreateWindowFlag = 1;

namespace
{
// The short mark the window carries until the game gives it its title.
constexpr const char* kStartupWindowText = "Halcyte";
constexpr const char* kGlobalScript = "Scp\\Global.scp";
constexpr const char* kInterfaceScript = "Scp\\Interface.scp";
constexpr const char* kInstallDescription = "INS\\Install.ins";
// The square work surfaces' sizes, in the order they are made and released.
constexpr i32 kSquareSizes[] = {256, 128, 64, 32, 16};
constexpr u32 kSquareSurfaceFlags = kSurfaceTexture | kSurfaceManaged;

void Fail(const char* message)
{
    DebugTrace("Erreur( CCore \\ Create ) : %s", message);
}

// Folds only a to z, by arithmetic, so the result does not change with the locale that
// OnInitialize sets: "uk" equals "UK", while accented bytes must match exactly. b must not be
// null.
bool EqualsIgnoringAsciiCase(const std::string& a, const char* b)
{
    // Equal lengths are required first, so the loop can index b by a's size without passing its
    // end.
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

// Null counts as empty text, which matches no code and gives nullptr. A match points into a static
// table, so the caller must not delete it. The last number is the language index and does not
// follow the table's order: "jp" is the fourth entry and gives character set 128, code page 932
// and index 4, while "RU" after it gives 3.
const CCoreLanguage* CCore::FindLanguage(const char* code)
{
    // Tested in this order.
    static const CCoreLanguage kLanguages[] = {
        {"FR", "French", 0, 1252, 0},    {"UK", "english-uk", 0, 1252, 1}, {"US", "english-us", 0, 1252, 2},
        {"JP", "japanese", 128, 932, 4}, {"RU", "russian", 204, 1251, 3},  {"GE", "german", 0, 1252, 5},
        {"IT", "italian", 0, 1252, 6},   {"SP", "spanish", 0, 1252, 7},    {"HU", "hungarian", 238, 1250, 8},
    };
    const std::string text = code ? code : "";
    for (const CCoreLanguage& language : kLanguages)
        if (EqualsIgnoringAsciiCase(text, language.code))
            return &language;
    return nullptr;
}

namespace
{
// The scene item kinds, in the order the level files' kinds were registered
// from the start: fixed view, panorama, sprite world, zone, view.
struct SceneItemKind
{
    // The name under which RegisterItemLoaders asks CItem whether a loader is already there.
    const char* kind;
    bool (*registerLoader)();
    const char* message;
};
const SceneItemKind kSceneItemKinds[] = {
    {"CFixedViewItem", &CFixedViewItem::RegisterLoader, "Erreur initialisation loader CFixedView. !"},
    {"CWarpItem", &CWarpItem::RegisterLoader, "Erreur initialisation loader CWarpItem. !"},
    {"CSpwItem", &CSpwItem::RegisterLoader, "Erreur initialisation loader CSpwItem. !"},
    {"CZoneItem", &CZoneItem::RegisterLoader, "Erreur initialisation loader CZoneItem. !"},
    {"CViewItem", &CViewItem::RegisterLoader, "Erreur initialisation loader CViewItem. !"},
};
} // namespace

// Stops at the first kind that fails, so the kinds after it in the table stay unregistered.
bool CCore::InitialisalizeLoader()
{
    for (const SceneItemKind& kind : kSceneItemKinds)
        if (!kind.registerLoader())
        {
            DebugTrace("Erreur( CCore \\ InitialisalizeLoader ) : %s", kind.message);
            return false;
        }
    return true;
}

// Skips the kinds CItem already knows, so it can follow InitialisalizeLoader without registering a
// kind twice. Unlike that method it carries on past a failure and reports none.
void CCore::RegisterItemLoaders()
{
    for (const SceneItemKind& kind : kSceneItemKinds)
        if (!CItem::FindLoader(kind.kind))
            kind.registerLoader();
}

void CCore::SetUpCamera(C3DCamera& camera, i32 width, i32 height)
{
    // For 640 x 480 the centre is (320, 240) and the clip rectangle below runs from 0 to 639 and
    // from 0 to 479: its right and bottom edges name the last pixel, hence the minus one.
    const float centre[2] = {static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f};
    camera.SetProjectionCenter(centre);
    const CRect clip(0, 0, width - 1, height - 1);
    camera.SetClipRect(&clip);
    // 76 degrees.
    camera.SetFieldOfView(3.14159265f * 0.42222222f, width, height, width, height);
    camera.SetNearPlane(1.5f);
    camera.SetFarPlane(100000.0f);
}

// Does nothing on the software path. It must run after CreateWindow, which settles both
// m_HardwareDisplay and the m_TextureFormat that these surfaces are made with.
void CCore::CreateSquareSurfaces()
{
    if (!m_HardwareDisplay)
        return;
    for (i32 size : kSquareSizes)
        GetSquareSurface(size)->m_Surface.m_Surface.Initialize(static_cast<u32>(size), static_cast<u32>(size),
                                                               &m_TextureFormat, kSquareSurfaceFlags);
}

// Goes by the present value of m_HardwareDisplay, so Create calls it before CreateWindow: if the
// window came back on the software path first, this would return early and the old surfaces would
// stay.
void CCore::ReleaseSquareSurfaces()
{
    if (!m_HardwareDisplay)
        return;
    for (i32 size : kSquareSizes)
        GetSquareSurface(size)->m_Surface.m_Surface.Release();
}

bool CCore::OnInitialize(const CoreInitRecord* record)
{
    // The flag goes up only near the end of this method and comes down in Destroy, which makes
    // another start-up possible.
    if (m_Initialized)
    {
        Fail("Erreur l'objet Core ne peut être instancié qu'une fois !");
        return false;
    }
    if (!record || !record->interface)
    {
        Fail("le pointeur sur interface est nul !");
        return false;
    }
    // The core takes the interface over: Destroy deletes it. Both pointers start on the same
    // object.
    m_CurrentInterface = record->interface;
    m_SecondInterface = record->interface;

    // A failure here is traced but does not end the start-up.
    InitialisalizeLoader();

    ReadLogFlag();
    if (!OpenDebugLog(GetDefaultLogPath().c_str(), true, true))
        DebugTrace("Erreur( Halcyte \\ OnInitialize ) : Création log impossible.");

    std::string setting;
    GetOption("LOC", setting);
    // An unknown or empty LOC keeps index 0, the same file index as "FR", and leaves the locale,
    // character set and code page as they were.
    i32 languageIndex = 0;
    if (const CCoreLanguage* language = FindLanguage(setting.c_str()))
    {
        // A locale this machine lacks leaves the locale as it was.
        HostSetLocale(language->locale);
        // Must be set before m_FontManager.Create, which is given it further down.
        m_FontCharSet = language->charSet;
        _setmbcp(static_cast<int>(language->codePage));
        languageIndex = language->index;
    }
    m_FileManager.SetLanguageIndex(languageIndex);

    GetOption("dataset", setting);
    m_DataSet = QualityIndexOf(setting.c_str());
    m_FileManager.SetQualityIndex(m_DataSet);

    m_FileManager.SetAskDiscCallback(&CCore::OnDiscNeeded, this);
    m_FileManager.SetDataPath("datas");
    bool installRead;
    // In development mode the root comes from the record, null counting as empty, and no
    // description file is named. Otherwise the root is the install path and the description is the
    // INS file.
    if (m_DevMode)
    {
        m_FileManager.SetRootPath(record->rootDataPath ? record->rootDataPath : "");
        installRead = m_FileManager.ReadInstallDescription(nullptr);
    }
    else
    {
        m_FileManager.SetRootPath(m_InstallPath.c_str());
        installRead = m_FileManager.ReadInstallDescription(kInstallDescription);
    }
    if (!installRead)
    {
        Fail("Erreur création file manager !");
        return false;
    }

    if (!m_TextTable.Load(record->textTableFile))
    {
        Fail("Erreur creation gestionnaire de string !");
        return false;
    }

    AllocTabCursor();
    m_CenterMouseOption = IsOptionSet("bCenterMouse") ? 1 : 0;

    // A false from this hook ends the start-up with no message traced here.
    if (!OnBeforeCreateWindow())
        return false;
    if (!CreateWindow())
    {
        Fail("Erreur creation fenetre !");
        return false;
    }

    InitializeSprLib();
    // The option was read before the window opened, but the working flag follows it only once the
    // window exists.
    m_CenterMouse = m_CenterMouseOption;

    // The scheduler runs the frames once the start handler has returned.
    m_FrameEvent.OnTick = CSchedulerFunctionHandler(&CCore::RunFrame);
    m_FrameEvent.Start();
    ::KeyUpListener = CInputFunctionHandler(&CCore::KeyUpListener);

    // The font manager takes the count as a u8. Without the limit a count of 256 would wrap to 0;
    // with it, 255 fonts are passed.
    const u32 fontCount = record->fontCount > 255 ? 255 : record->fontCount;
    if (!m_FontManager.Create(static_cast<u8>(fontCount), record->fonts, m_FontCharSet))
    {
        Fail("Erreur creation gestionnaire de font. !");
        return false;
    }

    // Needs the window handle, so it comes after CreateWindow.
    if (!CSoundManager::Initialize(m_WindowHandle))
    {
        Fail("Erreur initialisation SoundManager( static ) !");
        return false;
    }
    // A failed allocation gives null rather than an exception, and the start-up goes on without a
    // default sound manager. Destroy tests for that case.
    m_DefaultSoundManager = new (std::nothrow) CSoundManagerEx();
    if (m_DefaultSoundManager)
        RegisterSoundManager(m_DefaultSoundManager);

    // The save manager also passes to the core, which deletes it in Destroy. A null one ends the
    // start-up below.
    m_SaveManager = record->saveStorage;
    bool saveReady = m_SaveManager != nullptr;
    if (saveReady)
    {
        // Only picture surfaces of a given size can fail here. If either dimension is zero,
        // SetPictureSize is used instead and saveReady stays true.
        if (record->pictureWidth && record->pictureHeight)
            saveReady = m_SaveManager->CreatePictureSurfaces(20, record->pictureWidth, record->pictureHeight);
        else
            m_SaveManager->SetPictureSize(20, 0.25f);
    }
    if (!saveReady)
    {
        Fail("Erreur creation sauvegarde !");
        return false;
    }

    if (!m_ScriptManager.Create(kGlobalScript))
    {
        Fail("Erreur creation script manager. !");
        return false;
    }

    const float screen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const float deadScreen[4] = {0.1f, 0.9f, 0.1f, 0.9f};
    CWarpItem::SetCameraScreen(screen);
    CWarpItem::SetCameraDeadScreen(deadScreen);

    // The three phases run in this order on the same script, after the script manager has been
    // created, and the first false ends the start-up.
    if (!m_CurrentInterface->PreCreate(kInterfaceScript))
    {
        Fail("Erreur precreate interface !");
        return false;
    }
    if (!m_CurrentInterface->Create(kInterfaceScript))
    {
        Fail("Erreur allocation interface !");
        return false;
    }
    if (!m_CurrentInterface->PostCreate(kInterfaceScript))
    {
        Fail("Erreur postcreate interface !");
        return false;
    }

    // Every step that can end the start-up has passed. From here on a failed allocation leaves a
    // null pointer, which the later code tests for the renderer, and the result of Create is not
    // looked at.
    m_Initialized = 1;

    m_Sequencer = new (std::nothrow) CSequencer(&m_FileManager);
    CreateSquareSurfaces();
    m_Renderer = new (std::nothrow) C3DRenderer();
    if (m_Renderer)
        m_Renderer->CheckDeviceCaps();

    // The interface camera follows the interface's own size and is set only here. The screen
    // camera is set again in each completed Create, because the screen size can change with the
    // window.
    SetUpCamera(m_InterfaceCamera, m_CurrentInterface->m_InterfaceWidth,
                m_CurrentInterface->m_InterfaceHeight);
    SetUpCamera(m_ScreenCamera, m_ScreenWidth, m_ScreenHeight);

    SetWindowTextA(m_WindowHandle, kStartupWindowText);
    // With the flag still at its initial 1, this reopens the window that CreateWindow made above,
    // and the square surfaces just created are released and made again.
    Create();
    // Installed after Create, so that activations while the window is first being built do not ask
    // for another re-creation.
    ActivationListener = CWindowFunctionListener(&CCore::ActivationHandler);
    return true;
}

// Releases, reopens, then rebuilds. It returns false only when the window cannot be opened; the
// rebuilding half has then not run, and the display objects stay released.
bool CCore::Create()
{
    CSprItem::ClearSharedSprites();
    if (CCore* core = PeekInstance())
        core->PreRefreshItems();
    if (m_Transition)
        m_Transition->ReleaseSurfaces();
    if (m_Renderer)
        m_Renderer->ReleaseDeviceObjects();
    ReleaseSquareSurfaces();

    // The scene found here is the one activated again below, so nothing in between may delete it
    // or switch levels.
    CLevel* level = CurLevel();
    CScene* scene = level ? level->GetCurScenePtr() : nullptr;
    if (scene)
    {
        // Save runs before Deactivate, and the Load below runs after Activate, so both find the
        // scene active.
        if (m_SaveManager)
            m_SaveManager->Save(0, nullptr, 0);
        if (scene->m_Type == 0)
            CWarpItem::ReleaseFaces();
        scene->Deactivate();
    }

    // Worked out once, so that the releasing and the rebuilding half make the same choice about
    // modules.
    const bool modules = !m_ModuleStack.empty() || m_CurrentModule;
    if (modules)
    {
        if (m_CurrentModule)
            m_CurrentModule->PreRefresh();
        for (CScriptObject* module : m_ModuleStack)
            if (module)
                module->PreRefresh();
    }

    if (m_SaveManager)
        m_SaveManager->ReleaseSurfaces();
    if (m_MenuScreen)
        m_MenuScreen->PreRefresh();
    if (m_CurrentInterface)
        m_CurrentInterface->PreRefresh();
    CMsgBox::PreRefresh();
    ReleaseSprLib();

    // A flag of 0 skips CreateWindow altogether: the window is kept and only the objects on it are
    // rebuilt.
    if (RecreateWindowFlag && !CreateWindow())
    {
        Fail("Erreur creation fenetre !");
        return false;
    }
    // The 0 holds for a single pass; later calls reopen the window unless it is cleared again.
    RecreateWindowFlag = 1;

    // Rebuilding goes roughly backwards through the releases: the sprite library went last and
    // returns first, the core's items went first and return last. The modules are the exception,
    // coming back before the menu screen and the save manager.
    InitializeSprLib();
    CMsgBox::Refresh();
    if (m_CurrentInterface)
        m_CurrentInterface->Refresh();
    if (modules)
    {
        if (m_CurrentModule)
            m_CurrentModule->Refresh();
        for (CScriptObject* module : m_ModuleStack)
            if (module)
                module->Refresh();
    }
    if (m_MenuScreen)
        m_MenuScreen->Refresh();
    if (m_SaveManager)
        m_SaveManager->RestoreSurfaces();

    if (scene)
    {
        scene->Activate();
        if (m_SaveManager)
            m_SaveManager->Load(-1, 0);
    }

    // Waits until after CreateWindow, which may have changed the texture format or the display
    // path.
    CreateSquareSurfaces();
    SetUpCamera(m_ScreenCamera, m_ScreenWidth, m_ScreenHeight);

    if (m_Renderer)
        m_Renderer->RestoreDeviceObjects();
    if (m_Transition)
        m_Transition->CreateSurfaces();
    if (CCore* core = PeekInstance())
        core->RefreshItems();
    return true;
}

void CCore::Destroy()
{
    if (m_VideoItem)
        DeleteVideoItem();

    m_LevelHiddenForVideo = 0;
    // Each close takes one module (and its saved interface) off.
    while (m_CurrentModule)
        CloseModule();
    DeleteDetachedModules();
    // Clearing the stack drops the pointers only; it deletes no module.
    m_ModuleStack.clear();
    // Modules posted and never opened are the core's: they go with it.
    for (auto& [id, module] : m_PostedModules)
        delete module;
    m_PostedModules.clear();

    CWarpItem::ReleaseFaces();
    m_DestroyName.clear();
    DestroyLevels();
    // Cleared once the levels are destroyed, so that it cannot name one that is gone.
    m_LevelToDeactivate = nullptr;

    for (CItem* item : m_Items)
        delete item;
    m_Items.clear();
    if (m_MouseLinkItem)
        ClearMouseLink();

    delete m_MenuScreen;
    m_MenuScreen = nullptr;
    delete m_SaveManager;
    m_SaveManager = nullptr;
    DestroyMask();
    FreeTabCursor();

    // The interfaces go while the script manager still holds their scripts:
    // each lets its own go (after the manager's teardown the handles would
    // be unknown to it, and traced as such).
    if (m_CurrentInterface)
    {
        // The two pointers may name one object, as they do after start-up; the test keeps it from
        // being deleted twice.
        if (m_CurrentInterface != m_SecondInterface)
            delete m_CurrentInterface;
        delete m_SecondInterface;
        m_CurrentInterface = nullptr;
        m_SecondInterface = nullptr;
    }

    m_DataBase.Clear();
    m_TextTable.Clear();
    m_ScriptManager.Destroy();
    m_FontManager.ReleaseFonts();
    // The default manager's streams (a script's music, the menus', the
    // credits') are refilled on the sound service through the file manager's
    // records, with no lock of the file manager held: they are closed, their
    // service ended, before the file manager closes every file. The level's
    // and the interfaces' managers went above, with their owners.
    if (m_DefaultSoundManager)
    {
        // Taken out of the registry first, so that no volume change reaches
        // the deleted manager.
        m_SoundManagers.erase(m_DefaultSoundManager);
        delete m_DefaultSoundManager;
        m_DefaultSoundManager = nullptr;
    }
    m_FileManager.Clear();
    DestroyPrintManager();

    ReleaseSquareSurfaces();

    delete m_Sequencer;
    m_Sequencer = nullptr;
    delete m_Renderer;
    m_Renderer = nullptr;
    ReleaseSprLib();

    m_Initialized = 0;
}

// Quits when the last key is F4 and Alt is down. The limit of 256 is tested first, so that a
// larger LastKey never indexes the key table.
void CCore::KeyUpListener(void* ignored)
{
    (void)ignored;
    if (LastKey < 256 && NativeToKeyCode[LastKey] == kKeyCodeF4 && KeyState[KeyCodeToNative[kKeyCodeAlt]])
        CApplication().QuitApplication(0);
}

// Does nothing in windowed mode, or while TestCooperativeLevel gives a non-zero result. The flag
// is cleared before the request, so that the Create it leads to keeps the window.
void CCore::ActivationHandler(CDirectDrawWindow* ignored)
{
    (void)ignored;
    CCore* core = PeekInstance();
    if (!core || core->m_Window.TestCooperativeLevel() || !core->m_Window.IsFullScreen())
        return;
    RecreateWindowFlag = 0;
    core->RequestRecreateDisplay();
}
