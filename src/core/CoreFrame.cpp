// The frame procedure: once per scheduler step the request queue, then the
// per-frame slots in their fixed order, any of which can stop the frame.
#include "core/Core.h"

#include "core/Level.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "core/Sequencer.h"
#include "core/Transition.h"
#include "graphics/Draw.h"
#include "host/FileSystem.h"
#include "host/Paths.h"
#include "media/SoundManagerEx.h"
#include "media/video/VideoItem.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "platform/Clock.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Exception.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"
#include "platform/Trace.h"
#include "script/api/ScriptFunction.h"
#include "ui/Interface.h"
#include "ui/Menu.h"
#include "ui/MsgBox.h"
#include "ui/SprItem.h"
#include "ui/TgaItem.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr u32 kKeyCodeS = 31;
constexpr u32 kKeyCodeF10 = 68;
constexpr u32 kKeyCodeF11 = 84;
constexpr u32 kKeyCodeF12 = 85;

// The code is looked up in KeyCodeToNative first, so it must be a valid index of that table. The
// mask then keeps the native code within 0 to 255 for KeyState. This reads whether the key is
// held, not whether it was just pressed.
bool KeyDown(u32 code)
{
    return KeyState[KeyCodeToNative[code] & 0xFF] != 0;
}

// C atoi: leading blanks, a sign, digits; 0 when there is no number; a value
// beyond 32 bits saturates rather than being undefined.
i32 AtoiRule(const std::string& text)
{
    // strtoll itself saturates at the 64-bit limits, so a longer run of digits still reaches the
    // 32-bit clamp below: "3000000000" gives 2147483647, "12px" gives 12. RunRequest hands in an
    // empty text for a missing argument, which gives 0.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<i32>(v);
}
} // namespace

// Index of the first request in m_Commands not yet run. It outlives the frame because RunRequests
// can stop partway, and it returns to 0 together with the clearing of the queue.
u32 CCore::NextCommandIndex = 0;
// Holds the start time of the current measurement between frames. A frame that stops early leaves
// it alone, so the next complete frame also counts the time of the stopped ones.
FrameRateRecord CCore::FrameRate;
// Step of the goto sequence run by UpdateGoto, which brings it back to 0 at the end so that the
// next goto begins from the first step.
u32 CCore::GotoStep = 0;
u8 CCore::CursorCentred = 0;
// Compared with the current cursor and not dereferenced, so that it may outlive the sprite it
// names. Null makes the next current cursor count as a new one.
CSprItem* CCore::LastCursorDrawn = nullptr;

// ---------------------------------------------------------------- producers

bool CCore::StartVideo(const char* file, i32 x, i32 y, i32 width, i32 height, const char* subtitles)
{
    // Only queues the request. The numbers travel as text and RunRequest turns them back with
    // AtoiRule. The result is true even if StartVideoNow later fails, so a caller cannot learn
    // from it whether the video plays.
    const std::string xs = std::to_string(x), ys = std::to_string(y);
    const std::string ws = std::to_string(width), hs = std::to_string(height);
    m_Commands.emplace_back(kCommandStartVideo, std::initializer_list<const char*>{file, xs.c_str(), ys.c_str(),
                                                                                 ws.c_str(), hs.c_str(), subtitles});
    return true;
}

void CCore::RequestVideoEnd()
{
    m_Commands.emplace_back(kCommandCloseVideo);
}

// ---------------------------------------------------------------- the frame

void CCore::RunFrame(CSchedulerEvent*)
{
    CCore* core = PeekInstance();
    if (core)
        core->Frame();
}

void CCore::Frame()
{
    // The order matters: the window is asked about its cooperative level only once the core is
    // initialized. Leaving here skips the whole frame, without the ForwardToInterface call that
    // the later exits make.
    if (!m_Initialized || !m_Window.TestCooperativeLevel() || !m_Active)
        return;
    // Every settings write of the frame (its scripts' included) waits for
    // another process's lock within one bound together.
    const CHostFileLockBudget lockWaits;
    // Every later exit goes through this call with 0; only a frame that got past the transition
    // slot passes 1, just before the flip.
    auto stop = [this]() { ForwardToInterface(0); };
    // While a disc is being asked for, requests, video, level changes and the goto sequence all
    // stand still. The rest of the frame goes on, and UpdateContent then handles only the message
    // box.
    if (!m_DiscRequest)
    {
        RunRequests();
        OnUserHook();
        if (m_GotoPending)
            if (CDecor* decor = GetCurDecorPtr())
                decor->UpdateSounds();
        if (UpdateVideo() == 1)
            return stop();
        if (MainLoop() == 1)
            return stop();
        if (UpdateGoto() == 1)
            return stop();
    }
    if (m_DevMode && KeyDown(kKeyCodeAlt) && m_Sequencer)
    {
        if (KeyDown(kKeyCodeF10))
            m_Sequencer->StartRecording(true);
        if (KeyDown(kKeyCodeF12))
            m_Sequencer->Play("scp/sequence.rec");
        if (KeyDown(kKeyCodeF11))
        {
            // Saved in the root's common folder, whose folders are found
            // without regard to case, where Alt+F12's read through the file
            // manager finds it. A name that does not resolve (no such
            // folder) cannot be created: the recording goes on.
            std::string path;
            if (HostResolvePath(m_FileManager.GetRootPath().c_str(), "cmn\\cmn\\scp\\sequence.rec", path, true) ==
                EHostPath::Found)
                m_Sequencer->StopRecording(path.c_str());
        }
    }
    m_CursorState.ClearChanged();
    if (m_Sequencer)
        m_Sequencer->Update();
    // The interface's and the module's scripts may close their module at
    // once (ModuleCall): it goes as soon as the call that closed it has
    // returned, before anything else of the frame.
    if (m_CurrentInterface && !m_MenuShown)
    {
        ModuleCall call(*this);
        m_CurrentInterface->Update(UpdateEngineTime());
    }
    if (UpdateContent() == 1)
        return stop();
    // Notices wait for a later frame while a transition runs or while they are suppressed. They
    // are flushed after the content's update, so those it posted can go out in this same frame.
    if (!m_SuppressActionNotifies && !IsTransitionRunning())
    {
        ModuleCall call(*this);
        m_ScriptManager.FlushActionNotifies();
    }
    if (DrawCursor() == 1)
        return stop();
    // Comes after DrawCursor, so the hint is painted over the cursor.
    if (m_CurrentInterface)
        m_CurrentInterface->ShowHint();
    // The measurement ends here, before the counter is drawn, and restarts after it, so the cost
    // of DrawFps is left out. With third at 0, an accumulated time of 0.02 gives a rate of 50.
    FrameRate.accumulated += GetClockTime() - FrameRate.start;
    m_FrameRate = static_cast<float>(1.0 / (FrameRate.third + FrameRate.accumulated));
    if (DrawFps(&FrameRate) == 1)
        return stop();
    FrameRate = FrameRateRecord{};
    FrameRate.start = GetClockTime();
    if (UpdateTransition() == 1)
        return stop();
    ForwardToInterface(1);
    if (UpdateSoundAndFlip() != 1)
        AfterFlip();
}

bool CCore::RunPendingReInitGame()
{
    // Cleared first: a restart asked for while this one runs waits for the
    // next frame.
    const u8 part = m_ReInitGamePending;
    // Returning false tells RunRequests that this frame's single restart has not been used, so it
    // may try again after the next request.
    if (part == kReInitNone)
        return false;
    m_ReInitGamePending = kReInitNone;
    // A whole restart resets the game state first, and the value returned by that call replaces
    // the requested part in choosing how the objects are restarted. For any other part the request
    // itself decides.
    const u8 objects = part == kReInitWhole ? CScriptFunction::RestartGameState() : part;
    CScriptFunction::RestartGameObjects(objects == kReInitObjects);
    return true;
}

void CCore::RunRequests()
{
    // At most one restart a frame: a start script that queues a request and
    // asks for the restart again would otherwise hold the frame for ever.
    // A second restart in the frame (asked for while the first ran, or by a
    // request after it) waits for the next one, and the requests left wait
    // with it.
    bool restarted = RunPendingReInitGame();
    // Requests left over from an earlier frame are resumed here. With a queue of load, video,
    // destroy, the first frame runs indexes 0 and 1 and stops with the index at 2; the next frame
    // runs the destroy, finds 3 equal to the size and clears the queue.
    u32 i = NextCommandIndex;
    // The count is read afresh: a request queued by a request runs now.
    while (i < m_Commands.size() && !(restarted && IsReInitGamePending()))
    {
        const bool videoStarted = RunRequest(i);
        ++i;
        ++NextCommandIndex;
        // A module's start, run by a request, may have asked for the
        // restart: its objects are made again before the next request.
        if (!restarted)
            restarted = RunPendingReInitGame();
        // A created video ends the run for this frame so that UpdateVideo gets its turn. A start
        // that failed returns false, and the following requests go on at once.
        if (videoStarted)
            break;
    }
    // The queue is emptied only when everything has run. Erasing earlier would shift the requests
    // under the saved index.
    if (NextCommandIndex == m_Commands.size())
    {
        m_Commands.clear();
        NextCommandIndex = 0;
    }
}

bool CCore::RunRequest(u32 index)
{
    // A copy: a request may queue others, which moves the queue.
    const CEngineCommand command = m_Commands[index];
    // A request with fewer arguments than expected reads as empty texts. The static string is
    // there so that the returned reference stays valid.
    auto arg = [&](std::size_t n) -> const std::string& {
        static const std::string empty;
        return n < command.m_Arguments.size() ? command.m_Arguments[n].str() : empty;
    };
    switch (command.m_Type)
    {
    case kCommandOpenModule:
        // Works from the index, not from the copy, so the request must still be in the queue at
        // that place. RunRequests clears the queue only after its loop.
        RunCommandNumber(index);
        return false;
    case kCommandCloseModule:
        CloseModule();
        return false;
    case kCommandStartVideo:
        return StartVideoNow(arg(0), AtoiRule(arg(1)), AtoiRule(arg(2)), AtoiRule(arg(3)), AtoiRule(arg(4)),
                             arg(5));
    case kCommandCloseVideo:
        CloseVideoNow();
        return false;
    case kCommandLoadLevel:
    {
        std::string name;
        CLevel* level = nullptr;
        if (!CLevel::Create(arg(0).c_str(), name, level))
        {
            DebugTrace("Erreur( CCore \\ LoadLevel ) : Erreur lecture level %s. !", arg(0).c_str());
            delete level;
            return false;
        }
        // A level already loaded under this name is destroyed before the new one takes its entry.
        // m_DestroyName tells DestroyLevels which one is meant.
        if (m_Levels.count(name))
        {
            m_DestroyName = name;
            DestroyLevels();
        }
        auto [it, inserted] = m_Levels.emplace(name, level);
        if (!inserted)
            it->second = level;
        return false;
    }
    case kCommandSetCurLevel:
        if (SetCurLevel(arg(0).c_str()))
        {
            // The decor, scene and view are only noted here. MainLoop makes the change, in this
            // same frame if no earlier slot stops it. A level that cannot be made current leaves
            // the pending change and the targets as they were.
            m_ChangePending = 1;
            const char* decor = GetCurDecorName();
            const char* scene = GetCurSceneName();
            m_PreviousDecor = decor ? decor : "";
            m_PreviousScene = scene ? scene : "";
            m_TargetDecor = arg(1);
            m_TargetScene = arg(2);
            m_TargetView = arg(3);
        }
        return false;
    // Both requests share the path below: a name limits the destruction to one level, an empty
    // m_DestroyName stands for all of them. An unknown name is dropped before any state is
    // touched.
    case kCommandDestroyLevel:
    case kCommandDestroyAllLevels:
        if (command.m_Type == kCommandDestroyLevel)
        {
            if (!m_Levels.count(arg(0)))
                return false;
            m_DestroyName = arg(0);
        }
        else
            m_DestroyName.clear();
        m_DestroyingLevels = 1;
        if (CurLevel())
            DestroyLevels();
        m_DestroyingLevels = 0;
        return false;
    case kCommandRecreateDisplay:
        Create();
        return false;
    default:
        return false; // unknown types are skipped
    }
}

// Returns true once the video item has been created, which makes RunRequests pause the queue. Each
// failure returns false, and those after m_VideoPlaying is raised put it back to 0, since
// UpdateVideo would otherwise hold up the frame for a video that does not exist.
bool CCore::StartVideoNow(const std::string& file, i32 x, i32 y, i32 width, i32 height, const std::string& subtitles)
{
    OnVideoStart();
    if (m_VideoPlaying)
    {
        DebugTrace("Erreur( CCore \\ PlayVideo ) : Erreur une video est déja en lecture. !");
        return false;
    }
    if (m_CurrentInterface)
        m_CurrentInterface->HideChoices();
    bool levelHidden = false;
    // A level that is current with no module open has its warp state and thumbnail saved before
    // the video takes over the screen. If the start then fails, m_LevelHiddenForVideo stays set
    // and MainLoop restores the warp state.
    if (CLevel* level = CurLevel(); level && !m_CurrentModule)
    {
        level->SaveWarpState();
        if (m_SaveManager)
            m_SaveManager->CaptureThumbnail();
        m_DestroyName.clear();
        m_LevelHiddenForVideo = 1;
        levelHidden = true;
    }
    m_VideoPlaying = 1;
    m_VideoEnded = 0;
    // A size of -1 stands for the screen's own, each dimension on its own. The position has no
    // such rule and is passed on as it is.
    if (width == -1)
        width = m_ScreenWidth;
    if (height == -1)
        height = m_ScreenHeight;
    try
    {
        m_VideoItem = CVideoItem::New();
    }
    catch (...)
    {
        m_VideoItem = nullptr;
    }
    if (!m_VideoItem)
    {
        DebugTrace("Erreur( CCore \\ PlayVideo ) : Erreur allocation objet video. !");
        m_VideoPlaying = 0;
        return false;
    }
    // Chooses who receives the "End" notice posted by DeleteVideoItem: the scene's script when a
    // level was hidden, otherwise the current interface's, or -1 when there is neither.
    i32 script = -1;
    if (levelHidden)
    {
        if (CScene* scene = GetCurScenePtr())
            script = scene->GetScriptHandle();
    }
    else if (m_CurrentInterface)
        script = m_CurrentInterface->GetScriptHandle();
    m_VideoItem->SetScript(script);
    // The name in a 260-byte buffer, in upper case: a longer one cannot be
    // held and fails the start.
    const bool fits = file.size() < 260;
    char name[260] = {};
    if (fits)
        for (std::size_t i = 0; i < file.size(); ++i)
            name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(file[i])));
    EndTransition();
    if (!fits || !m_VideoItem->Create(name, m_WindowHandle, name, static_cast<float>(x), static_cast<float>(y),
                                    static_cast<float>(width), static_cast<float>(height), true, true))
    {
        DebugTrace("Erreur( CCore \\ PlayVideo ) : Erreur creation objet video. !");
        delete m_VideoItem;
        m_VideoItem = nullptr;
        m_VideoPlaying = 0;
        return false;
    }
    // Subtitles load only when a file was given and the second interface has them switched on. The
    // base time is set before the load.
    if (!subtitles.empty() && m_SecondInterface && m_SecondInterface->m_Subtitles)
    {
        m_VideoItem->m_SubtitleBaseTime = m_SubtitleBaseTime;
        m_VideoItem->LoadSubtitles(subtitles.c_str(), 1, nullptr);
    }
    // The flag records that this start paused the menu's music, so CloseVideoNow resumes only what
    // was paused here. It is reset in the other case so that an older value cannot linger.
    if (CMenu* menu = dynamic_cast<CMenu*>(m_MenuScreen))
    {
        menu->PauseSoundMenu("Music");
        m_MenuMusicPausedForVideo = 1;
    }
    else
        m_MenuMusicPausedForVideo = 0;
    // If Play fails, the item is kept and the flag is 0, but the function still returns true.
    // UpdateVideo raises the flag again if the item later reports state 1.
    m_VideoPlaying = m_VideoItem->Play() ? 1 : 0;
    return true;
}

// Needs a non-null m_VideoItem. The notice is posted before the delete because the name it carries
// belongs to the item.
void CCore::DeleteVideoItem()
{
    m_VideoItem->Stop();
    // The item keeps the handle of the script that was current when it
    // started (a scene's or a screen's). That screen may have been left while
    // the video played (the players' screen chosen during its opening
    // videos), its script destroyed: the "End" then goes to the core's hook
    // alone, as a notice of no script, rather than to a handle that names
    // nothing.
    const i32 script = m_ScriptManager.HasScript(m_VideoItem->GetScript()) ? m_VideoItem->GetScript() : -1;
    m_ScriptManager.PostActionNotify(script, m_VideoItem->GetName().c_str(), "End", 0, 0);
    delete m_VideoItem;
    m_VideoItem = nullptr;
}

void CCore::CloseVideoNow()
{
    // Makes a repeated close request harmless: the first one clears the flag and later ones return
    // here, so OnVideoEnd runs once per video.
    if (!m_VideoPlaying)
        return;
    m_VideoPlaying = 0;
    if (m_VideoItem)
    {
        DeleteVideoItem();
        CScriptFunction::CenterMouse();
    }
    // Clearing this keeps MainLoop from calling RestaureWarpState after a video that was closed
    // through this path.
    if (m_LevelHiddenForVideo)
        m_LevelHiddenForVideo = 0;
    if (m_MenuScreen && m_MenuMusicPausedForVideo)
    {
        m_MenuMusicPausedForVideo = 0;
        if (CMenu* menu = dynamic_cast<CMenu*>(m_MenuScreen))
            menu->ResumeSoundMenu("Music");
    }
    OnVideoEnd();
}

// ---------------------------------------------------------------- frame slots

int CCore::UpdateVideo()
{
    if (m_VideoItem)
    {
        const i32 state = m_VideoItem->GetState();
        if (state == 1)
            m_VideoPlaying = 1;
        else if (state == 2)
            m_VideoEnded = 1;
    }
    if (!m_VideoPlaying)
        return 0;
    if (CanSkipVideo(m_VideoToStartFile.c_str(), true))
        SetVideoEnded();
    if (m_VideoEnded)
    {
        // The close is queued, not done here: RunRequests carries it out at the start of a later
        // frame, in its turn among the other requests.
        RequestVideoEnd();
        return 1;
    }
    if (!m_VideoItem)
    {
        m_VideoPlaying = 0;
        return 1;
    }
    const u32 time = UpdateEngineTime();
    if (m_AmbianceDuringVideo)
        if (CDecor* decor = GetCurDecorPtr())
            decor->UpdateSounds();
    m_VideoItem->Update(time);
    m_VideoItem->OnPaint();
    // The item is tested again because Update and OnPaint have run since the last test. Only a
    // video in state 1 flips the window, so any other state leaves the previous picture up.
    if (m_VideoItem && m_VideoItem->GetState() == 1)
        UpdateSoundAndFlip();
    return 1;
}

void CCore::ApplyCameraTarget()
{
    if (CLevel* level = CurLevel())
        level->SetCurCamera(&m_CameraTargetOrientation, &m_CameraTargetPosition, m_CameraTargetValue);
    else
        DebugTrace("Erreur( CCore \\ MainLoop ) : Erreur pas de level courant.");
}

// Does at most one kind of work per frame, in this order: deactivate a decor, restore the warp
// state, then apply pending changes. Returning 1 ends the frame, so the new state is first updated
// and drawn in the next one.
int CCore::MainLoop()
{
    if (m_LevelToDeactivate)
    {
        m_LevelToDeactivate->UnActiveCurDecor();
        m_LevelToDeactivate = nullptr;
        return 1;
    }
    if (m_LevelHiddenForVideo)
    {
        CScriptFunction::RestaureWarpState();
        m_LevelHiddenForVideo = 0;
        return 1;
    }
    if (m_ChangePending)
    {
        SetCurDecor(m_TargetDecor.c_str());
        SetCurScene(m_TargetScene.c_str());
        // A saved orientation takes precedence over the requested view. The camera target is
        // applied at once and its pending flag cleared, or the block further down would apply it a
        // second time with another transition.
        if (m_CameraRestorePending)
        {
            CScriptFunction::RestaureOrientation();
            m_CameraTargetPending = 0;
            ApplyCameraTarget();
        }
        else if (!m_TargetView.empty())
            SetCameraView(m_TargetView.c_str(), false);
        m_CameraRestorePending = 0;
        StartTransition(1);
        CDecor* decor = GetCurDecorPtr();
        CScene* scene = GetCurScenePtr();
        // The scene's warp is moved to where the decor's warp stands, measured from the root
        // frame. Only the position is copied; the orientation is left alone.
        if (decor && scene)
            if (C3DFrame* warp = scene->GetWarpFrame())
            {
                const C3DFrame place = decor->GetWarpFrame();
                C3DVector position;
                place.GetPosition(&position, GetRootFrame());
                warp->SetPosition(GetRootFrame(), &position);
            }
    }
    // Also reached after a decor change, when a camera target was requested with it. The target is
    // then applied to the new scene, since the decor and scene were set above.
    if (m_CameraTargetPending)
    {
        StartTransition(5);
        ApplyCameraTarget();
    }
    if (!m_ChangePending && !m_CameraTargetPending)
        return 0;
    m_ChangePending = 0;
    m_CameraTargetPending = 0;
    return 1;
}

int CCore::UpdateContent()
{
    {
        ModuleCall call(*this);
        CMsgBox::Update(UpdateEngineTime());
    }
    if (!m_DiscRequest)
    {
        int result = 0;
        // An open module takes precedence over the menu, and the menu over the level. A result of
        // 1 also leaves the message box undrawn, as the frame ends there.
        if (m_ModuleActive && m_CurrentModule && !m_ModuleFrameSuspended)
            result = UpdateModule();
        else if (m_MenuShown)
            result = UpdateMenu();
        else
            result = UpdateLevel();
        if (result == 1)
            return 1;
    }
    CMsgBox::Draw();
    return 0;
}

bool CCore::IsChangePending() const
{
    // Anything that makes the present picture outdated counts: a decor or camera change, a video
    // playing, or one waiting for UpdateLevel to start it.
    return m_ChangePending || m_CameraTargetPending || m_VideoPlaying || m_VideoToStart;
}

void CCore::DrawInterface()
{
    OnBeforeInterfaceDraw();
    if (m_CurrentInterface)
    {
        ModuleCall call(*this);
        m_CurrentInterface->Draw();
    }
    OnInterfaceDrawn();
}

int CCore::UpdateModule()
{
    const u32 time = UpdateEngineTime();
    if (CScriptObject* module = m_CurrentModule)
    {
        {
            ModuleCall call(*this);
            module->Update(time);
        }
        // One that its own update closed is gone now, and not drawn.
        if (module == m_CurrentModule)
        {
            ModuleCall call(*this);
            module->Draw();
        }
    }
    // Checked after the module's update, which may have asked for a change. In that case the
    // interface is not drawn and the frame stops, leaving MainLoop to make the change in a later
    // frame.
    if (!IsChangePending())
    {
        DrawInterface();
        return 0;
    }
    StartTransition(10);
    return 1;
}

int CCore::UpdateMenu()
{
    const u32 time = UpdateEngineTime();
    // An open message box freezes the menu's update, but the menu is still drawn beneath it.
    if (m_MenuScreen && !(m_CurrentInterface && m_CurrentInterface->m_MessageBoxOpen))
        m_MenuScreen->Update(time);
    if (m_MenuScreen && !m_VideoPlaying)
        m_MenuScreen->Draw();
    return IsChangePending() ? 1 : 0;
}

int CCore::UpdateLevel()
{
    CLevel* level = CurLevel();
    if (!level)
    {
        m_Window.Clear(CColor(0), false);
        DrawInterface();
        return 0;
    }
    // Reached when a module is active but absent or suspended. The warp state and thumbnail are
    // taken first because both need the level that DestroyLevels then removes.
    if (m_ModuleActive)
    {
        level->SaveWarpState();
        if (m_SaveManager)
            m_SaveManager->CaptureThumbnail();
        DestroyLevels();
        m_LevelHiddenForVideo = 1;
        return 1;
    }
    // During a transition the decor is not updated and no change is acted on, but the scene and
    // the interface are still drawn below.
    if (!IsTransitionRunning())
    {
        const u32 time = UpdateEngineTime();
        if (CDecor* decor = level->GetCurDecorPtr())
            decor->Update(time);
        // A video asked for during the decor's update is turned into a queued request here. The
        // flag is cleared as it is queued, or IsChangePending would go on reporting it.
        if (m_VideoToStart)
        {
            level->SaveWarpState();
            if (m_SaveManager)
                m_SaveManager->CaptureThumbnail();
            m_DestroyName.clear();
            DestroyLevels();
            m_LevelHiddenForVideo = 1;
            m_VideoToStart = 0;
            StartVideo(m_VideoToStartFile.c_str(), m_VideoToStartX, m_VideoToStartY, m_VideoToStartWidth,
                       m_VideoToStartHeight, m_VideoToStartSubtitles.c_str());
            return 1;
        }
        if (IsChangePending())
            return 1;
    }
    OnBeforeSceneDraw();
    // The current level is looked up again because the hook just called may have removed it.
    if (CurLevel() && level->GetCurDecorPtr())
        if (CScene* scene = level->GetCurScenePtr(); scene && scene->m_Active)
            scene->Draw();
    OnSceneDrawn();
    if (m_MaskItem)
        m_MaskItem->OnPaint();
    DrawInterface();
    return 0;
}

int CCore::DrawCursor()
{
    // Null for a missing table or an index out of range, which lets the rest of the function treat
    // an unknown cursor as none.
    auto cursorAt = [this](u32 index) -> CSprItem* {
        return m_CursorTable && index < m_CursorCount ? m_CursorTable[index].sprite : nullptr;
    };
    CSprItem* forced = nullptr;
    if (m_ForcedCursor)
    {
        forced = cursorAt(m_ForcedCursorIndex);
        if (forced)
        {
            // A forced cursor shows a fixed frame, 1 or 0, according to the flag. One with a
            // single frame keeps its current frame when the second is asked for.
            if (m_ForcedCursorSecondFrame && forced->m_FrameCount > 1)
                forced->m_CurrentFrame = 1;
            else if (!m_ForcedCursorSecondFrame && forced->m_FrameCount >= 1)
                forced->m_CurrentFrame = 0;
        }
    }
    // Positions are fractions of the screen: 512 on a width of 1024 gives 0.5. A size of 0 is
    // replaced by 1 to avoid dividing by zero.
    const float width = m_ScreenWidth ? static_cast<float>(m_ScreenWidth) : 1.0f;
    const float height = m_ScreenHeight ? static_cast<float>(m_ScreenHeight) : 1.0f;
    float x = static_cast<float>(CursorX) / width;
    float y = static_cast<float>(CursorY) / height;
    CScene* scene = GetCurScenePtr();
    if (m_CenterMouse && m_CenterMouseOption && scene && scene->m_Active)
    {
        CursorCentred = 1;
        x = 0.5f;
        y = 0.5f;
    }
    else if (scene)
        CursorCentred = 0;
    CWarpItem::s_CenterMouse = CursorCentred;

    CSprItem* current = cursorAt(m_CurrentCursor);
    CSprItem* sprite = m_ForcedCursor ? forced : current;
    // A cursor that has just become current starts again from its first frame. If it was already
    // animating, its countdown is reset too. A forced cursor is left out, as its frame was set
    // above.
    if (!m_ForcedCursor && current && current != LastCursorDrawn && current->m_CurrentFrame != 0)
    {
        if (current->m_Animate)
            current->m_Countdown = -1;
        current->m_Animate = 1;
        if (current->m_FrameCount > 0)
            current->m_CurrentFrame = 0;
    }
    if (sprite)
    {
        // Set before the rectangle is read, because the clamp needs the frame as it lies at this
        // position. With a width of 1024, a frame 64 wide starting at 1000 ends at 1064, so x
        // moves back by 40/1024. For a frame wider than the screen the left edge wins.
        sprite->SetPosition(x, y);
        i32 frame[4] = {};
        sprite->GetFrameRect(frame);
        const float left = static_cast<float>(frame[0]) / width;
        const float top = static_cast<float>(frame[1]) / height;
        const float w = static_cast<float>(frame[2]) / width;
        const float h = static_cast<float>(frame[3]) / height;
        // Kept on the screen.
        if (left < 0.0f)
            x += -left;
        else if (left + w > 1.0f)
            x -= left + w - 1.0f;
        if (top < 0.0f)
            y += -top;
        else if (top + h > 1.0f)
            y -= top + h - 1.0f;
        sprite->SetPosition(x, y);
    }
    const bool visible = m_CursorState.m_Visible && !m_CursorState.m_Hidden &&
                         (!m_ForcedCursor || !m_HideZonesAndSprites);
    if (sprite && visible)
    {
        sprite->Update(UpdateEngineTime());
        // The sprite's notice may have deleted it (its records are emptied
        // then) or set another cursor: the table is read again, and a
        // sprite that is no longer the one to draw is not painted this
        // frame. The next frame then takes the cursor now current as a new
        // one (its strip from its first frame).
        current = cursorAt(m_CurrentCursor);
        if (GetCurCursorSprite() != sprite)
            sprite = current = nullptr;
        else if (!m_DrawCursorAfterLink)
            sprite->OnPaint();
    }
    // The linked item follows the clamped position, not the raw mouse. It is painted over the
    // cursor unless m_DrawCursorAfterLink puts the cursor on top.
    if (m_MouseLinkItem && (visible || m_DrawLinkWhileCursorHidden))
    {
        m_MouseLinkItem->SetPosition(x + m_MouseLinkOffsetX, y + m_MouseLinkOffsetY);
        m_MouseLinkItem->OnPaint();
    }
    if (sprite && visible && m_DrawCursorAfterLink)
        sprite->OnPaint();
    m_CursorSetThisFrame = 0;
    LastCursorDrawn = current;
    return 0;
}

int CCore::DrawFps(FrameRateRecord* record)
{
    (void)record;
    if (!m_DevMode || !KeyDown(kKeyCodeS))
        return 0;
    // The flags are set before the lock and must be taken off on both paths, after a failed lock
    // as well as after drawing. A surface that cannot be locked only costs the counter for this
    // frame.
    BackSurface.flags |= kImageLockOuter | kImageLockWrite;
    try
    {
        BackSurface.Lock(0);
    }
    catch (const Halcyte::CException&)
    {
        BackSurface.flags &= kImageUnlockMask;
        return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "fps %6.2f", static_cast<double>(m_FrameRate));
    const CColor black(0xFF000000), white(0xFFFFFFFF);
    // Offsets scale from a 1024 by 768 screen: the shadow falls at 10,10 and the text at 8,8
    // there, and at 20,20 and 16,16 on 2048 by 1536. The shadow is drawn first so that the white
    // text covers it.
    const C2DPoint shadow{static_cast<i32>(m_ScreenWidth * 10 / 1024), static_cast<i32>(m_ScreenHeight * 10 / 768)};
    const C2DPoint at{static_cast<i32>(m_ScreenWidth * 8 / 1024), static_cast<i32>(m_ScreenHeight * 8 / 768)};
    DrawText(&BackSurface, &shadow, text, &black);
    DrawText(&BackSurface, &at, text, &white);
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
    return 0;
}

int CCore::UpdateTransition()
{
    if (m_Transition)
    {
        m_Transition->Update(UpdateEngineTime());
        // A true result from Draw means the transition has finished, and it is ended at once so
        // that the next frame's updates are no longer held back.
        if (m_Transition->Draw())
            EndTransition();
    }
    return 0;
}

int CCore::UpdateSoundAndFlip()
{
    if (m_DefaultSoundManager)
    {
        // Its notices reach the scripts, a module's among them.
        ModuleCall call(*this);
        m_DefaultSoundManager->Update(UpdateEngineTime());
    }
    // Counts down one per call: a value of 2 leaves two pictures unshown and the third call flips
    // again. Sound is updated either way.
    if (m_FlipsToSkip == 0)
        m_Window.Flip();
    else
        --m_FlipsToSkip;
    return 0;
}

// Runs only at the end of a complete frame, when the menu and the levels have finished updating
// and drawing, so they can be destroyed here without a later slot of the frame using them.
int CCore::AfterFlip()
{
    if (m_MenuScreen && m_MenuScreen->m_Closing)
    {
        StartTransition(15);
        m_MenuScreen->Destroy();
        delete m_MenuScreen;
        m_MenuScreen = nullptr;
    }
    if (m_DestroyingLevels && CurLevel())
        DestroyLevels();
    if (m_HideZonesAndSprites)
    {
        // Sprites and zones are switched back on only if no interface is current, but the flag is
        // cleared in both cases.
        if (!m_CurrentInterface)
        {
            CSpwItem::EnableSprites(true);
            CZoneItem::EnableZones(true);
        }
        m_HideZonesAndSprites = 0;
    }
    return 0;
}

int CCore::UpdateGoto()
{
    if (!m_GotoPending)
        return 0;
    CScene* scene = GetCurScenePtr();
    // The steps go 0, 5, 7, 15, 20, at most one stored step per frame, and a frame stopped by a
    // video or by MainLoop does not advance them. Step 7 runs on into 10, so the scene change is
    // requested before the video is queued.
    switch (GotoStep)
    {
    case 0:
        if (scene)
            scene->View(m_GotoFirstView.c_str(), true);
        GotoStep = 5;
        break;
    case 5:
        // With no scene there is no view change to wait for, so the sequence moves on.
        if (!scene || scene->IsViewChangeDone())
            GotoStep = 7;
        break;
    case 7:
        RequestChangeScene(m_GotoDecor.c_str(), m_GotoScene.c_str(), m_GotoView.c_str());
        [[fallthrough]];
    case 10:
        StartVideo(m_GotoVideo.c_str(), -1, -1, -1, -1, "");
        GotoStep = 15;
        break;
    case 15:
        // The video queued in the previous step is started by RunRequests before this is reached.
        // One that fails to start leaves the flag at 0, so the sequence still ends.
        if (!m_VideoPlaying)
            GotoStep = 20;
        break;
    case 20:
        GotoStep = 0;
        m_GotoPending = 0;
        break;
    default:
        break;
    }
    return 0;
}
