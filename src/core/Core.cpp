/*
 * Keeps the one engine core and gives the overridable slots their plain behaviour. Requests mostly
 * take effect later: several slots append a command to m_Commands, and a scene change is held as a
 * flag with target names, both left for the frame to act on. The cursor functions share a table of
 * records, its count and the current index, and the table must be allocated before a cursor can be
 * selected.
 */
#include "core/Core.h"

#include "core/Item.h"
#include "core/Level.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "core/Sequencer.h"
#include "media/SoundManagerEx.h"
#include "media/sound/SoundFiles.h"
#include "media/video/VideoItem.h"
#include "panorama/FixedViewItem.h"
#include "panorama/SpwItem.h"
#include "panorama/ViewItem.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "platform/Trace.h"
#include "render3d/3DRenderer.h"
#include "ui/Interface.h"
#include "ui/PrintManager.h"
#include "ui/Screen.h"
#include "ui/SprItem.h"
#include "ui/TgaItem.h"

#include <cstring>
#include <new>

namespace
{
// Constant-initialised, so that no static initialiser can clear a core that
// another one installed before it.
CCore* s_Instance = nullptr;

} // namespace

double CCore::SavedEngineTime = 0.0;

CCore::CCore()
{
    // Set before ReadSettings runs at the end; assigned after it, these defaults would overwrite
    // what the settings chose.
    m_FullScreen = 0;
    m_Debugger = 0;
    m_DevMode = 0;
    m_DemoMode = 0;
    m_CenterMouseOption = 1;
    m_AmbianceDuringVideo = 1;
    m_FileManager.SetEngine(&m_FileEngine);
    m_TextTable.SetFileManager(&m_FileManager);
    // The sound readers open their files through the core's file manager.
    SetSoundFileManager(&m_FileManager);
    // Only the letter changes, the ":\" behind it stays: drive index 3 gives 'D'.
    m_DiscRoot[0] = static_cast<char>('A' + FindFirstCdRom());
    ReadSettings();
}

CCore::~CCore()
{
    // By now the derived part is gone, so an override of Destroy cannot run from here; a derived
    // class has to tear down its own things in its own destructor.
    CCore::Destroy();
    // A replacement core is constructed before the old one is deleted and has by then installed
    // its own file manager, which this test leaves in place.
    if (GetSoundFileManager() == &m_FileManager)
        SetSoundFileManager(nullptr);
    if (s_Instance == this)
        s_Instance = nullptr;
}

// The pointer is set only once the constructor has returned, so construction must not call this:
// it would still find null and start another core. Only a failed allocation is turned into null;
// other exceptions pass through.
CCore* CCore::GetInstance()
{
    if (!s_Instance)
    {
        try
        {
            s_Instance = new CCore();
        }
        catch (const std::bad_alloc&)
        {
            s_Instance = nullptr;
        }
    }
    return s_Instance;
}

CCore* CCore::PeekInstance()
{
    return s_Instance;
}

void CCore::SetInstance(CCore* core)
{
    // Without this test, installing the current core again would delete it and then store the dead
    // pointer.
    if (s_Instance == core)
        return;
    // The old core stays the singleton while it is torn down (its teardown
    // may ask for it); its destructor clears the pointer.
    delete s_Instance;
    s_Instance = core;
}

// Only forgets the pointer; a living core is not deleted.
void CCore::StaticMembersInit()
{
    s_Instance = nullptr;
    SavedEngineTime = 0.0;
}

// ---------------------------------------------------------------- slots

void CCore::ForwardToInterface(int complete)
{
    if (m_CurrentInterface)
        m_CurrentInterface->OnFrameEnd(complete != 0);
}

bool CCore::CanSkipVideo(const char* video, bool flag)
{
    (void)video;
    (void)flag;
    return false;
}

std::string CCore::GetInsertDiscMessage(u32 disc)
{
    (void)disc;
    return std::string();
}

u8 CCore::FindDiscDrive(u32 disc)
{
    (void)disc;
    return 0;
}

bool CCore::RequestLoadLevel(const char* file)
{
    // The true returned below means that the request is queued, not that the level is loaded.
    m_Commands.emplace_back(kCommandLoadLevel, std::initializer_list<const char*>{file});
    return true;
}

void CCore::RequestSetCurLevel(const char* level, const char* decor, const char* scene, const char* view)
{
    m_Commands.emplace_back(kCommandSetCurLevel,
                            std::initializer_list<const char*>{level, decor, scene, view});
}

// Bypasses the command queue: there is one set of target names, so a second request made before
// the first is carried out replaces it. The previous decor and scene are noted now, while they are
// still current, and stay empty without a current level.
void CCore::RequestChangeScene(const char* decor, const char* scene, const char* view)
{
    m_ChangePending = 1;
    const char* decorName = nullptr;
    const char* sceneName = nullptr;
    if (m_HasCurLevel && m_CurLevel != m_Levels.end() && m_CurLevel->second)
    {
        decorName = m_CurLevel->second->GetCurDecorName();
        sceneName = m_CurLevel->second->GetCurSceneName();
    }
    m_PreviousDecor = decorName ? decorName : "";
    m_PreviousScene = sceneName ? sceneName : "";
    m_TargetDecor = decor ? decor : "";
    m_TargetScene = scene ? scene : "";
    m_TargetView = view ? view : "";
}

void CCore::PostCommandNumber(std::intptr_t number)
{
    // A command carries texts only, so the number travels in decimal: 7 becomes "7".
    const std::string text = std::to_string(number);
    m_Commands.emplace_back(kCommandOpenModule, std::initializer_list<const char*>{text.c_str()});
}

bool CCore::RequestModule(const char* name)
{
    (void)name;
    return false;
}

void CCore::RequestCloseModule()
{
    // The module is marked as stopping at once, while the closing itself waits in the queue.
    if (m_CurrentModule)
        m_CurrentModule->SetStopping();
    m_Commands.emplace_back(kCommandCloseModule);
}

CTransition* CCore::CreateTransition(i32 number)
{
    (void)number;
    return nullptr;
}

void CCore::ReleaseTransition(CTransition* transition)
{
    (void)transition;
}

bool CCore::FlipNow()
{
    UpdateSoundAndFlip();
    return true;
}

void CCore::RequestRecreateDisplay()
{
    m_Commands.emplace_back(kCommandRecreateDisplay);
}

void CCore::OnItemNotify(i32 script, const char* item, const char* action, std::intptr_t a, i32 b)
{
    (void)script;
    (void)item;
    (void)a;
    // The comparison is case-sensitive and b is the cursor index; a refusal by SelectCursor goes
    // unreported.
    if (action && std::strcmp(action, "SetCursor") == 0)
        SelectCursor(b);
}

const char* CCore::CallGameScript(const char* name, const char* argument)
{
    (void)name;
    (void)argument;
    return nullptr;
}

// ---------------------------------------------------------------- cursors

bool CCore::AllocTabCursor()
{
    // Frees any earlier table first, so a repeated call does not leak; the old records are lost
    // even if the new allocation fails.
    FreeTabCursor();
    try
    {
        m_CursorTable = new CCursorRecord[kCursorCount];
    }
    catch (const std::bad_alloc&)
    {
        DebugTrace("Erreur( CCore \\ AllocTabCursor ) : Erreur allocation tableau de curseur. !");
        m_CursorCount = 0;
        return false;
    }
    m_CursorCount = kCursorCount;
    return true;
}

void CCore::FreeTabCursor()
{
    if (!m_CursorTable)
        return;
    delete[] m_CursorTable;
    m_CursorTable = nullptr;
    // The count goes with the table, so that no lookup reaches freed records.
    m_CursorCount = 0;
}

bool CCore::SelectCursor(i32 n)
{
    // A lock value of 0 is what holds cursor 15 in place; ReleaseCursor sets it to 1, after which
    // other cursors can be chosen.
    if (m_CurrentCursor == kHeldObjectCursor && m_CursorLock == 0)
        return false;
    // The sign is tested before the casts, since -1 would turn into 4294967295. With a full table
    // 0 to 15 pass. Asking for the current cursor also gives false, so false does not always mean
    // an error.
    if (n < 0 || static_cast<u32>(n) == m_CurrentCursor || static_cast<u32>(n) >= m_CursorCount ||
        !m_CursorTable)
        return false;
    // Records start without a sprite, so an index within the table may still have nothing to draw.
    if (!m_CursorTable[n].sprite)
        return false;
    m_CurrentCursor = static_cast<u32>(n);
    return true;
}

void CCore::SetMouseLink(CItem* item, float offsetX, float offsetY)
{
    m_MouseLinkItem = item;
    m_MouseLinkOffsetX = offsetX;
    m_MouseLinkOffsetY = offsetY;
}

void CCore::ClearMouseLink()
{
    m_MouseLinkItem = nullptr;
    m_MouseLinkOffsetX = 0.0f;
    m_MouseLinkOffsetY = 0.0f;
}

// ---------------------------------------------------------------- scene

CDecor* CCore::GetCurDecorPtr()
{
    // The flag and the end test come first because m_CurLevel may be dereferenced only when it
    // points at an entry.
    if (!m_HasCurLevel || m_CurLevel == m_Levels.end() || !m_CurLevel->second)
        return nullptr;
    return m_CurLevel->second->GetCurDecorPtr();
}

CScene* CCore::GetCurScenePtr()
{
    if (!m_HasCurLevel || m_CurLevel == m_Levels.end() || !m_CurLevel->second)
        return nullptr;
    return m_CurLevel->second->GetCurScenePtr();
}

// Also reached from the file manager through CFileEngine. The parts are stored unsigned, so -1
// would be kept as 4294967295.
void CCore::SetGameVersion(i32 a, i32 b, i32 c)
{
    m_GameVersion[0] = static_cast<u32>(a);
    m_GameVersion[1] = static_cast<u32>(b);
    m_GameVersion[2] = static_cast<u32>(c);
}
