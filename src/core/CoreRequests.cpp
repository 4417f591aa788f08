// The core's services that change what the engine shows: the level list and
// the current level, the pending scene change, go-to and camera target, the
// module stack, the menu screen, the cursor table, the mask item, the screen
// transition, the message boxes and the insert-disc prompt.
#include "core/Core.h"

#include "core/Level.h"
#include "core/Scene.h"
#include "core/Transition.h"
#include "host/Drives.h"
#include "host/MessageBox.h"
#include "host/System.h"
#include "host/Text.h"
#include "host/Window.h"
#include "media/SoundManagerEx.h"
#include "platform/Trace.h"
#include "ui/Interface.h"
#include "ui/Menu.h"
#include "ui/MsgBox.h"
#include "ui/SprItem.h"
#include "script/api/ScriptFunction.h"
#include "ui/TgaItem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace
{
// Set while an insert-disc prompt runs frames of its own: a disc asked for
// from those frames is answered at once, without a second prompt.
u8 s_PromptRunning = 0;

constexpr u32 kMaskColourKey = 0xFFFF00FF; // opaque magenta
constexpr u32 kCursorSpriteFlags = 0x42;
constexpr const char* kExitZoomCursor = "spr\\C_ExitZoom.SPR";
} // namespace

// ---------------------------------------------------------------- levels

bool CCore::SetCurLevel(const char* name)
{
    // A null name is looked up as the empty string. An unknown name changes nothing: the current
    // level, its flag and the level to deactivate keep their values.
    auto it = m_Levels.find(name ? name : "");
    if (it == m_Levels.end())
    {
        DebugTrace("Erreur( CCore \\ SetCurLevel ) : Erreur Level %s introuvable !", name ? name : "");
        return false;
    }
    // Read before m_CurLevel moves, since CurLevel() would return the new level afterwards. The
    // old one is only noted here, neither deactivated nor freed.
    m_LevelToDeactivate = CurLevel();
    m_CurLevel = it;
    m_HasCurLevel = 1;
    return true;
}

CLevel* CCore::CurLevel() const
{
    // The flag and the iterator are both tested, because the end iterator must not be
    // dereferenced. Callers have to handle null, which stands for no current level.
    if (!m_HasCurLevel || m_CurLevel == m_Levels.end())
        return nullptr;
    return m_CurLevel->second;
}

bool CCore::SetCurDecor(const char* decor)
{
    CLevel* level = CurLevel();
    return level ? level->SetCurDecor(decor) : false;
}

bool CCore::SetCurScene(const char* scene)
{
    CLevel* level = CurLevel();
    return level ? level->SetCurScene(scene) : false;
}

bool CCore::SetCameraView(const char* view, bool immediate)
{
    // The transition starts before the level changes its view. An immediate change starts none.
    if (!immediate)
        StartTransition(20);
    CLevel* level = CurLevel();
    return level ? level->View(view, immediate) : false;
}

void CCore::ForgetLevel(CLevel* level)
{
    // The level to deactivate goes with the level: MainLoop must never
    // deactivate a freed one.
    if (m_LevelToDeactivate == level)
        m_LevelToDeactivate = nullptr;
}

void CCore::DestroyLevels()
{
    // An empty m_DestroyName means every level, and any other text means the one level of that
    // name. A name that matches nothing destroys nothing, but still ends the request by clearing
    // m_DestroyingLevels.
    if (m_DestroyName.empty())
    {
        for (auto& [name, level] : m_Levels)
        {
            ForgetLevel(level);
            if (level)
            {
                level->UnActiveCurDecor();
                delete level;
            }
        }
        m_Levels.clear();
        // Clearing the map leaves an iterator to a former entry unusable, so the current level is
        // set back to the end and its flag dropped with it.
        m_CurLevel = m_Levels.end();
        m_HasCurLevel = 0;
    }
    else
    {
        auto it = m_Levels.find(m_DestroyName);
        if (it != m_Levels.end())
        {
            // Compared and reset while the entry still exists: once it is erased below, m_CurLevel
            // would refer to a removed entry and CurLevel() would read it.
            if (m_HasCurLevel && m_CurLevel == it)
            {
                m_CurLevel = m_Levels.end();
                m_HasCurLevel = 0;
            }
            CLevel* level = it->second;
            ForgetLevel(level);
            if (level)
            {
                level->UnActiveCurDecor();
                level->Destroy();
                delete level;
            }
            m_Levels.erase(it);
        }
    }
    m_DestroyingLevels = 0;
}

// Shared by the four name getters below: it traces the name of the operation that found no current
// level, and the getter then returns null instead of a text.
CLevel* CCore::CurLevelOrTrace(const char* operation) const
{
    CLevel* level = CurLevel();
    if (!level)
        DebugTrace("Erreur( CCore \\ %s ) : Erreur curlevel invalide !", operation);
    return level;
}

const char* CCore::GetCurLevelName()
{
    CLevel* level = CurLevelOrTrace("GetCurLevelName");
    return level ? level->GetName().c_str() : nullptr;
}

const char* CCore::GetCurLevelFileName()
{
    CLevel* level = CurLevelOrTrace("GetCurLevelFileName");
    return level ? level->GetFileName().c_str() : nullptr;
}

const char* CCore::GetCurDecorName()
{
    CLevel* level = CurLevelOrTrace("GetCurDecorName");
    return level ? level->GetCurDecorName() : nullptr;
}

const char* CCore::GetCurSceneName()
{
    CLevel* level = CurLevelOrTrace("GetCurSceneName");
    return level ? level->GetCurSceneName() : nullptr;
}

// ---------------------------------------------------------------- requests

bool CCore::RequestDestroyLevel(const char* name)
{
    // The level is only queued for destruction with its name as the command's argument, so it
    // still exists when this returns. The true result means queued, not destroyed.
    m_Commands.emplace_back(kCommandDestroyLevel, std::initializer_list<const char*>{name});
    return true;
}

bool CCore::RequestDestroyAllLevel()
{
    m_Commands.emplace_back(kCommandDestroyAllLevels);
    return true;
}

void CCore::RequestGoto(const char* decor, const char* scene, const char* view, const char* video,
                        const char* firstView)
{
    // Null texts are stored as empty ones, as a string cannot be assigned from a null pointer.
    // There is one set of fields, not a queue: a second request made before the first is handled
    // replaces it entirely.
    m_GotoDecor = decor ? decor : "";
    m_GotoScene = scene ? scene : "";
    m_GotoView = view ? view : "";
    m_GotoVideo = video ? video : "";
    m_GotoFirstView = firstView ? firstView : "";
    m_GotoPending = 1;
}

void CCore::SetCameraTarget(const CQuaternion& orientation, const C3DVector& position, float fieldOfView)
{
    m_CameraTargetOrientation = orientation;
    m_CameraTargetPosition = position;
    m_CameraTargetValue = fieldOfView;
    // Raised once the three values are in place. As with go-to, a later target overwrites one
    // still pending.
    m_CameraTargetPending = 1;
}

// ---------------------------------------------------------------- modules

std::intptr_t CCore::RegisterPostedModule(CScriptObject* module)
{
    // The number goes up with each post, so a later module does not take over the id of an earlier
    // one. The entry stays in m_PostedModules until RunCommandNumber takes it out.
    const std::intptr_t id = m_NextModuleId++;
    m_PostedModules[id] = module;
    return id;
}

// Opens the module whose id is the first argument of the command at this index. What is current is
// saved on the module stack first, then the new module is pushed for OpenModule to pop; if the id
// leads nowhere, the saved pair is put back.
void CCore::RunCommandNumber(u32 index)
{
    ReleaseCursor();
    m_MenuShown = 0;
    m_ForcedCursor = 0;
    if (m_CurrentModule)
    {
        m_ModuleStack.push_back(m_CurrentModule);
        m_ModuleStack.push_back(m_CurrentInterface);
        m_CurrentModule = nullptr;
    }
    // The text is the id the module was posted under (a pointer never
    // travels as a number); one that names no posted module opens nothing.
    CScriptObject* module = nullptr;
    if (index < m_Commands.size() && !m_Commands[index].m_Arguments.empty())
    {
        const std::string& text = m_Commands[index].m_Arguments[0];
        // strtoll sets errno on a failure but does not clear it on success, so an old error would
        // make a good id look bad. "12" finds id 12; "abc" leaves end at the start of the text and
        // counts as no module, as does a number out of range.
        errno = 0;
        char* end = nullptr;
        const long long id = std::strtoll(text.c_str(), &end, 10);
        auto it = (errno == 0 && end != text.c_str()) ? m_PostedModules.find(static_cast<std::intptr_t>(id))
                                                      : m_PostedModules.end();
        if (it != m_PostedModules.end())
        {
            module = it->second;
            // An id is good for one opening: running the same command again finds no module and
            // takes the error path below.
            m_PostedModules.erase(it);
        }
    }
    if (!module)
    {
        DebugTrace("Erreur( CCore \\ RunCommandNumber ) : Erreur module %s introuvable !",
                   index < m_Commands.size() && !m_Commands[index].m_Arguments.empty()
                       ? m_Commands[index].m_Arguments[0].c_str()
                       : "");
        // Back to what was current before.
        if (m_ModuleStack.size() >= 2)
        {
            // Taken off in the reverse of the order they were pushed: the interface is on top, its
            // module beneath.
            SetInterface(static_cast<CInterface*>(m_ModuleStack.back()));
            m_ModuleStack.pop_back();
            m_CurrentModule = m_ModuleStack.back();
            m_ModuleStack.pop_back();
        }
        return;
    }
    m_ModuleStack.push_back(module);
    OpenModule();
}

// Makes the top of the stack current and starts it. The entry is popped, so while a module runs
// the stack holds what lies beneath it and not the module itself.
void CCore::OpenModule()
{
    if (m_ModuleStack.empty())
        return;
    m_CurrentModule = m_ModuleStack.back();
    m_ModuleStack.pop_back();
    if (!m_CurrentModule)
        return;
    // Start() can change m_CurrentModule, so the address is kept for the comparison after it. Only
    // the address is compared; the object is not used again through this pointer.
    CScriptObject* module = m_CurrentModule;
    bool started = false;
    bool closed = false;
    {
        ModuleCall call(*this);
        started = module->Start();
        // Its own script may have closed it at once: then it never opened.
        closed = m_CurrentModule != module;
    }
    if (m_CurrentInterface)
        m_CurrentInterface->m_HoveredWidget = nullptr;
    if (closed)
        return;
    // A module that fails to start is closed by request, and m_ModuleActive is not raised for it.
    if (!started)
        RequestCloseModule();
    else
    {
        ResumeModuleFrame();
        m_ModuleActive = 1;
    }
    // The centring state is saved per module before it is switched off, in that order, or the
    // saved value would always be 0. DeleteCurrentModule reads it back.
    m_ModuleMap[m_CurrentModule] = m_CenterMouse;
    SetCenterMouse(false);
}

void CCore::DeleteCurrentModule()
{
    auto it = m_ModuleMap.find(m_CurrentModule);
    if (it != m_ModuleMap.end())
    {
        // Gives back the centring saved by OpenModule. A module with no entry in the map leaves
        // the present state as it is.
        SetCenterMouse(it->second != 0);
        m_ModuleMap.erase(it);
    }
    CScriptObject* module = m_CurrentModule;
    // Cleared before the deletion, so that code run by the module's destructor does not find a
    // current module that is being destroyed.
    m_CurrentModule = nullptr;
    // While a module call is in progress, the module may be the one whose code is running. It is
    // then set aside in m_DetachedModules, and DeleteDetachedModules deletes it later.
    if (m_ModuleCallDepth)
        m_DetachedModules.push_back(module);
    else
        delete module;
    // The module beneath sees neither the press nor the release that closed
    // this one: the previous frame's buttons go too. With the current ones
    // alone cleared, "up now, down before" stayed while the closing fade ran
    // (the game copies no buttons during a transition), and every frame of
    // the fade read as a new release: a click that left the credits clicked
    // the menus' button beneath it again and again.
    std::fill(std::begin(m_MouseButtons), std::end(m_MouseButtons), u8{0});
}

void CCore::DeleteDetachedModules()
{
    // A module's deletion may close or detach others: taken one by one.
    while (!m_DetachedModules.empty())
    {
        CScriptObject* module = m_DetachedModules.front();
        // Removed from the list before it is deleted, so that a nested call made during the
        // deletion cannot take the same module again.
        m_DetachedModules.erase(m_DetachedModules.begin());
        delete module;
    }
}

void CCore::CloseModule()
{
    if (m_CurrentModule && m_ModuleStack.size() > 1)
    {
        CInterface* savedInterface = static_cast<CInterface*>(m_ModuleStack.back());
        CScriptObject* savedModule = m_ModuleStack[m_ModuleStack.size() - 2];
        DeleteCurrentModule();
        m_CurrentModule = savedModule;
        SetInterface(savedInterface);
        m_ModuleStack.pop_back();
        m_ModuleStack.pop_back();
        return;
    }
    // With a current level the flag is simply dropped, so the warp state below is restored only
    // when no level is current.
    if (CurLevel())
        m_LevelHiddenForVideo = 0;
    if (m_LevelHiddenForVideo)
    {
        CScriptFunction::RestaureWarpState();
        m_LevelHiddenForVideo = 0;
    }
    if (m_CurrentModule)
        DeleteCurrentModule();
    // Reached only when no module was beneath: going back to a saved module returns earlier and
    // leaves both flags as they are.
    m_ModuleActive = 0;
    m_ModuleFrameSuspended = 0;
}

// ---------------------------------------------------------------- menu

void CCore::StopAllSounds()
{
    for (auto& [manager, unused] : m_SoundManagers)
        manager->StopAllSounds();
}

bool CCore::BuildMenu()
{
    StopAllSounds();
    StartTransition(25);
    // An existing menu screen is created again in place. On failure it is deleted and the pointer
    // cleared, so the next call starts from a new object.
    if (!m_MenuScreen)
        m_MenuScreen = CMenu::New();
    if (!m_MenuScreen || !m_MenuScreen->Create("Menu", "scp\\BUILDMENU.scp", "", 100.0f))
    {
        delete m_MenuScreen;
        m_MenuScreen = nullptr;
        return false;
    }
    m_ScriptManager.InitializeScript(m_MenuScreen->GetScriptHandle());
    return true;
}

void CCore::StopMenu()
{
    if (m_MenuScreen)
        m_MenuScreen->SetStopping();
}

void CCore::ExitGame()
{
    // This only posts the quit message and returns at once; the game goes on until its message
    // loop reads it.
    PostQuitMessage(0);
}

// ---------------------------------------------------------------- cursors

bool CCore::Cursor(i32 index, const char* spriteFile)
{
    // The negative test comes before the cast, which would turn -1 into 4294967295.
    if (index < 0 || static_cast<u32>(index) >= m_CursorCount || !m_CursorTable)
    {
        DebugTrace("Erreur( CCore \\ Cursor ) : Erreur handle curseur invalide !");
        return false;
    }
    const char* file = spriteFile ? spriteFile : "";
    CItem* found = FindItemPtr(file);
    // Only a sprite item can be a cursor: a script's item of another kind
    // under that name is refused, never taken for one.
    if (found && found->GetKind() != kItemSprite)
    {
        DebugTrace("Erreur( CCore \\ Cursor ) : Erreur l'item %s n'est pas un sprite !", file);
        return false;
    }
    CSprItem* sprite = static_cast<CSprItem*>(found);
    // No item has this name yet, so a sprite is made and handed to m_Items, through which
    // DeleteItemAt will delete it. One that fails to be created is deleted here, before any list
    // knows it.
    if (!sprite)
    {
        sprite = CSprItem::NewCursor();
        if (!sprite)
            return false;
        if (!sprite->Create(file, file, kCursorSpriteFlags, 0, 0, 640, 480, 1, 0))
        {
            delete sprite;
            return false;
        }
        AddItem(sprite);
    }
    // Turns looping off for this one sprite, whatever the case of the name given, and also when
    // the item already existed.
    if (EqualsIgnoringCase(file, kExitZoomCursor))
        sprite->m_Loop = 0;
    // The table only borrows the sprite. When the item is deleted, ForgetCursorSprite empties the
    // records that point to it.
    m_CursorTable[index].sprite = sprite;
    m_CursorTable[index].name = file;
    return true;
}

void CCore::SetHoldCursor(CSprItem* sprite)
{
    // The held object has a fixed place in the table, so a table too short to contain it is left
    // alone.
    if (!m_CursorTable || m_CursorCount <= kHeldObjectCursor)
        return;
    m_CursorTable[kHeldObjectCursor].sprite = sprite;
    if (sprite)
    {
        m_CurrentCursor = kHeldObjectCursor;
        m_CursorLock = 0;
    }
    else
        m_CurrentCursor = kDefaultCursor;
}

CSprItem* CCore::GetCurCursorSprite() const
{
    if (!m_CursorTable)
        return nullptr;
    // A forced cursor takes precedence without changing m_CurrentCursor, which applies again once
    // the force is lifted. The index is checked against the table in both cases.
    const u32 index = m_ForcedCursor ? m_ForcedCursorIndex : m_CurrentCursor;
    return index < m_CursorCount ? m_CursorTable[index].sprite : nullptr;
}

CSprItem* CCore::FindCursorSprite(const char* name) const
{
    if (!m_CursorTable || !name)
        return nullptr;
    // Several places may hold the same sprite file; the lowest index wins.
    for (u32 i = 0; i < m_CursorCount; ++i)
        if (m_CursorTable[i].name == name)
            return m_CursorTable[i].sprite;
    return nullptr;
}

void CCore::ShowCursor(bool show)
{
    m_CursorState.SetVisible(show);
    // Showing the cursor raises this flag, but hiding it does not lower it. A caller that wants it
    // down must clear it after the call, as AskForDisc does.
    if (show)
        m_HideZonesAndSprites = 1;
    if (m_CurrentInterface)
    {
        m_CurrentInterface->SetDraggedFollowMouse(show);
        m_CurrentInterface->m_HoveredWidget = nullptr;
    }
    // The second interface may be the current one, which has just been handled.
    if (m_SecondInterface && m_SecondInterface != m_CurrentInterface)
    {
        m_SecondInterface->SetDraggedFollowMouse(show);
        m_SecondInterface->m_HoveredWidget = nullptr;
    }
    m_CursorState.SetHidden(!show);
}

void CCore::SetCenterMouse(bool on)
{
    // Asking for centring has no effect while the option is off, and this holds too when
    // DeleteCurrentModule restores a saved state.
    m_CenterMouse = (on && m_CenterMouseOption) ? 1 : 0;
}

// ---------------------------------------------------------------- work surfaces and the mask

CNamedSurface* CCore::GetSquareSurface(i32 size)
{
    // Sizes other than these four share the last surface: 64 gives index 2, while 100 gives index
    // 4.
    switch (size)
    {
    case 16:
        return &m_SquareSurfaces[0];
    case 32:
        return &m_SquareSurfaces[1];
    case 64:
        return &m_SquareSurfaces[2];
    case 128:
        return &m_SquareSurfaces[3];
    default:
        return &m_SquareSurfaces[4];
    }
}

bool CCore::CreateMask(const char* file)
{
    // The old mask goes first, so a failure below leaves the game without it rather than with the
    // previous one.
    DestroyMask();
    m_MaskItem = new (std::nothrow) CTgaItem();
    if (!m_MaskItem)
    {
        DebugTrace("Erreur( CCore \\ CreateMask ) : Erreur allocation tga !");
        return false;
    }
    const u32 key = kMaskColourKey;
    if (!m_MaskItem->Create("Mask", file, m_WindowHandle, 0, 0, &key))
    {
        // The item stays until the next mask: one not created paints nothing.
        DebugTrace("Erreur( CCore \\ CreateMask ) : Erreur creation tga !");
        return false;
    }
    return true;
}

void CCore::DestroyMask()
{
    if (!m_MaskItem)
        return;
    m_MaskItem->Destroy();
    delete m_MaskItem;
    m_MaskItem = nullptr;
}

// ---------------------------------------------------------------- transitions

void CCore::StartTransition(i32 number)
{
    // A transition current before is not ended here: slot 29 disposes of the
    // object it made before.
    m_Transition = CreateTransition(number);
    // No transition may come back for a number; m_Transition is then null and the calls that act
    // on it do nothing.
    if (m_Transition)
        m_Transition->Start();
}

void CCore::EndTransition()
{
    if (!m_Transition)
        return;
    CTransition* transition = m_Transition;
    // Finish() runs while the transition is still the current one. The pointer is cleared before
    // the release, so that nothing reached from there finds a transition being disposed of.
    transition->Finish();
    m_Transition = nullptr;
    ReleaseTransition(transition);
}

bool CCore::SetStateTransition(bool running)
{
    if (m_Transition)
        m_Transition->SetRunning(running);
    return true;
}

// ---------------------------------------------------------------- message boxes

void CCore::OnMessageBoxClosed(i32, i32, std::uintptr_t) {}

bool CCore::ShowMessageHBox(const char* spriteFile, const char* text, bool a, bool b, i32 scriptHandle)
{
    // The background is shared by both kinds of message box: a null file keeps the one set by an
    // earlier call.
    if (spriteFile)
        CMsgBox::s_BackgroundSprite = spriteFile;
    // The second argument is 1 only when both a and b are true. Without a current interface no box
    // appears, yet the result is still true.
    if (m_CurrentInterface)
        m_CurrentInterface->ShowMessageHBox(1, (a && b) ? 1 : 0, text, 0.65f, 0.2f, &CCore::OnMessageBoxClosed, 0,
                                            scriptHandle);
    return true;
}

bool CCore::ShowMessageTBox(const char* spriteFile, const char* text, bool a, bool b, i32 scriptHandle)
{
    if (spriteFile)
        CMsgBox::s_BackgroundSprite = spriteFile;
    if (m_CurrentInterface)
        m_CurrentInterface->ShowMessageTBox(1, (a && b) ? 1 : 0, text, 0.65f, 0.2f, &CCore::OnMessageBoxClosed, 0,
                                            scriptHandle);
    return true;
}

void CCore::CloseMessageBox(u32)
{
    if (m_CurrentInterface)
        m_CurrentInterface->CloseMessageBox();
}

// ---------------------------------------------------------------- discs

i32 CCore::FindFirstCdRom()
{
    char root[4] = {'C', ':', '\\', '\0'};
    for (char letter = 'C'; letter <= 'Z'; ++letter)
    {
        root[0] = letter;
        // Drives are numbered from A as 0, so D: gives 3.
        if (GetDriveTypeA(root) == DRIVE_CDROM)
            return letter - 'A';
    }
    // With no CD drive found, the answer is 2, the number of C:.
    return 2;
}

// Static, so that it can serve as a plain callback: the core comes back through the untyped
// pointer, and a null one answers false.
bool CCore::OnDiscNeeded(u8 location, void* core)
{
    return core ? static_cast<CCore*>(core)->AskForDisc(location) : false;
}

// Returns true once the disc's drive is recorded in the file manager, asking the player for the
// disc if it is not in a drive. The call blocks until the disc is found or, without a game window,
// the player cancels.
bool CCore::AskForDisc(u8 location)
{
    // Locations count from 0 and discs from 1: location 0 is disc 1.
    const u32 disc = static_cast<u32>(location) + 1;
    if (m_DevMode)
        return false;
    u8 drive = FindDiscDrive(disc);
    if (drive != 0)
    {
        m_FileManager.SetDiscDrive(static_cast<u8>(disc), drive);
        return true;
    }
    if (s_PromptRunning)
        return true;
    s_PromptRunning = 1;
    m_CursorState.SetHidden(false);
    ShowCursor(true);
    SelectCursor(14);
    // Must follow ShowCursor(true), which sets this flag to 1.
    m_HideZonesAndSprites = 0;
    // With a window, the game draws its own box and keeps running frames while it waits. Without
    // one, no frame can show it, so the system's message box is used.
    if (m_WindowHandle)
    {
        m_Window.Clear(CColor(0), false);
        UpdateSoundAndFlip();
        m_SuppressActionNotifies = 1;
        m_InsertDiscDisc = disc;
        const std::string message = GetInsertDiscMessage(disc);
        ShowMessageTBox(nullptr, message.c_str(), false, false, -1);
        m_DiscRequest = 1;
        const bool visible = m_CursorState.m_Visible != 0;
        ShowCursor(false);
        // -1 equals no disc number, so the loop runs at least once. Each turn runs a whole frame,
        // which keeps the box alive, then looks for the disc again.
        m_InsertDiscAnswer = -1;
        while (m_InsertDiscAnswer != static_cast<i32>(disc))
        {
            RunFrame(&m_FrameEvent);
            drive = FindDiscDrive(disc);
            if (drive != 0)
                m_InsertDiscAnswer = static_cast<i32>(disc);
        }
        // The box stays up one more second after the disc is found, then the flags raised for the
        // prompt are lowered.
        Sleep(1000);
        CloseMessageBox(0);
        m_SuppressActionNotifies = 0;
        m_DiscRequest = 0;
        ShowCursor(visible);
    }
    else
    {
        const std::string message = GetInsertDiscMessage(disc);
        const std::string title = GetApplicationTitle();
        for (bool first = true;; first = false)
        {
            // One second between two answers rather than asking again at once.
            if (!first)
                Sleep(1000);
            if (MessageBoxA(nullptr, message.c_str(), title.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL)
            {
                // The flag stays set: the ending game asks no more.
                CScriptFunction::ExitGame();
                return false;
            }
            drive = FindDiscDrive(disc);
            if (drive != 0)
                break;
        }
    }
    m_FileManager.SetDiscDrive(static_cast<u8>(disc), drive);
    // Lowered only after the drive is recorded, so the next missing disc can open a prompt of its
    // own.
    s_PromptRunning = 0;
    return true;
}

bool CCore::IsDiscPromptRunning()
{
    return s_PromptRunning != 0;
}

void CCore::ResetDiscPrompt()
{
    // Needed after a cancelled prompt, which leaves the flag set: until it is cleared, AskForDisc
    // answers true for a missing disc without prompting.
    s_PromptRunning = 0;
}
