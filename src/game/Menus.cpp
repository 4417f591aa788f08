/*
 * Runs the menu screen from its logo videos and opening animation to its clicks, volume slider and
 * idle sprites. Create leaves the screen unopened with the cursor hidden; Update then plays the
 * pending videos, counts the opening down and, once m_bOpened is set, runs the other animations.
 * Widget events are dropped until that point. A press starts a volume drag, which Update applies
 * at each call until the release ends it. The opening and the depth animation share m_nTimeLeft,
 * m_nLastTime and the sound flag, which works because Update never runs the second before the
 * first has ended. Destroy reverses the changes Create made to the cursor and the sound volumes.
 */
#include "game/Menus.h"

#include "core/Core.h"
#include "core/Level.h"
#include "core/Scene.h"
#include "game/GameApp.h"
#include "game/MenuWidget.h"
#include "graphics/Draw.h"
#include "host/System.h"
#include "media/SoundManagerEx.h"
#include "media/sound/SoundVolumes.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Exception.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "script/api/ScriptFunction.h"
#include "ui/ButtonItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// The logo videos by the value of the application's counter.
const char* const kLogoVideos[5] = {nullptr, "vid\\vexon.zvf", "vid\\pelan.zvf", "vid\\talvor.zvf",
                                    "vid\\vum.zvf"};
const char* const kAmbientSprites[3] = {"Papillon", "Spider", "Lezard"};
// The "Singe" sequences: first frame, end frame (the last is end - 1).
const i32 kMonkeySequences[5][2] = {{0, 142}, {143, 228}, {229, 309}, {310, 434}, {435, 520}};
constexpr i32 kOpeningTime = 500; // ms
// The track is 595 - 400 = 195 pixels long; Create uses the same 400 and 195 for the slider, so
// these numbers have to change together.
constexpr i32 kTrackLeft = 400;   // pixels of the screen
constexpr i32 kTrackRight = 595;

// Gives null both when there is no core and when the core is of another class, so callers test the
// result first.
CGameApp* App()
{
    return dynamic_cast<CGameApp*>(CCore::PeekInstance());
}

// A global that the call does not write reads as 0.0, which callers take as "not in a game" or
// "not playing".
float GlobalNumber(const char* name)
{
    float value = 0.0f;
    CScriptFunction::GetGlobalNumber(name, &value);
    return value;
}

// Accepts "Avatar1" to "Avatar5" only. The size test comes first, so name[6] is in range and
// "Avatar10" is already refused.
bool IsAvatar(const std::string& name)
{
    return name.size() == 7 && name.compare(0, 6, "Avatar") == 0 && name[6] >= '1' && name[6] <= '5';
}
} // namespace

// ---------------------------------------------------------------- module

CInterface* CMenus::NewInterface(int width, int height)
{
    // With nothrow, a failed allocation gives the caller null instead of an exception.
    return new (std::nothrow) CMenuInterface(width, height);
}

void CMenus::Draw()
{
    if (CCore* core = CCore::PeekInstance())
        core->m_Window.Clear(CColor(0xFF000000), false);
}

void CMenus::PreRefresh()
{
    // The menus have no refresh work of their own; this step and Refresh are handed to the
    // previous interface if there is one.
    if (m_PreviousInterface)
        m_PreviousInterface->PreRefresh();
}

void CMenus::Refresh()
{
    if (m_PreviousInterface)
        m_PreviousInterface->Refresh();
}

// ---------------------------------------------------------------- interface

CMenuInterface::CMenuInterface(int width, int height) : CInterface(width, height) {}

CMenuInterface::~CMenuInterface()
{
    // Virtual dispatch in a destructor stops at this class anyway; the qualified name makes that
    // plain.
    CMenuInterface::Destroy();
}

bool CMenuInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    CCore* core = CCore::GetInstance();
    if (m_ScriptManager && m_ScriptHandle != -1)
        m_ScriptManager->InitializeScript(m_ScriptHandle);
    m_pMenus = new CWidgetContainer("Wmenus", 0.0f, 0.0f, 1.0f, 1.0f, 0, CWidget::kNoText, true, false);
    m_Root->AddWidget(m_pMenus, false);
    // The qualified call bypasses virtual dispatch, so CWidget's own version runs on the
    // container.
    m_pMenus->CWidget::SetEnable(false);

    const float width = static_cast<float>(core->m_ScreenWidth);
    m_nMenu = 1;
    m_nLastTime = core->m_EngineTime;
    m_nTimeLeft = kOpeningTime;
    m_bOpened = m_bDragVolume = m_bOpeningSoundPlayed = m_bOutOfGame = 0;
    // Slider length and start are fractions of the screen width: at 800 pixels they are 0.24375
    // and 0.5.
    m_fSliderLength = 195.0f / width;
    m_fSliderStart = 400.0f / width;
    m_nSelectedAvatar = -1;
    m_nMonkeySequence = m_nDepthState = 0;

    // A profile without nVolume keeps the volume a new profile is given.
    m_fVolume = 1.0f;
    if (CGameApp* app = App())
    {
        const char* profile = app->ExecuteCommand("GetProfile", "");
        std::string value;
        // The profile holds a percentage as text, so "75" becomes 0.75; EndDrag writes it back in
        // the same form.
        if (profile && app->GetProfileVar(profile, "nVolume", value))
            m_fVolume = static_cast<float>(std::atof(value.c_str())) * 0.01f;
    }

    core->m_ForcedCursorIndex = 14;
    core->m_ForcedCursor = 1;
    // The cursor stays hidden until OpeningAnimation finishes; m_bCursorHidden tells Destroy
    // whether that point was reached.
    core->ShowCursor(false);
    m_bCursorHidden = 1;

    if (GlobalNumber("bInGame") == 0.0f)
    {
        if (core->m_DebugFlags & 1)
            core->m_DataBase.EnableAllCards(1);
        // Records that the two volumes are muted here, so that Destroy sets them to 100 only in
        // that case.
        m_bOutOfGame = 1;
        CScriptFunction::SetVolumeAmbient(0);
        CScriptFunction::SetVolumeSfx3d(0);
    }
    m_SoundManager->CreateSound("Ouverture", "WAV\\ouverturemenu.wav", 0, false, true);
    m_SoundManager->CreateSound("Choix", "WAV\\choixmenu.wav", 0, false, true);
    m_SoundManager->CreateSound("Retour", "WAV\\Clic_Retour.wav", 0, false, true);
    core->StartTransition(25);
    return true;
}

void CMenuInterface::Destroy()
{
    // With all three gone there is nothing to release, and the wait, cursor and transition steps
    // below are skipped too.
    if (!m_pMenus && !m_SoundManager && !m_Root)
        return;
    CCore* core = CCore::PeekInstance();
    Sleep(150);
    if (m_pMenus)
    {
        // The list boxes belong to the engine's run-time items: each leaves
        // them once, whatever its widget's name.
        for (CWidget* child : m_pMenus->m_Children)
        {
            auto* widget = dynamic_cast<CMenuWidget*>(child);
            if (!widget || !widget->IsItemBorrowed())
                continue;
            CItem* item = widget->GetItem();
            // Cleared before the item is destroyed, so the widget is not left pointing at a dead
            // item and ItemDeleted finds no match in it.
            widget->SetItem(nullptr);
            if (core && item)
                core->DestroyItem(item);
        }
        // The container leaves the root before it is deleted, so the root does not keep a pointer
        // to it.
        if (m_Root)
            m_Root->RemoveWidget(m_pMenus);
        CInterface::ForgetWidgets(m_pMenus);
        // Out of reach first: the items its widgets delete reach ItemDeleted.
        CWidgetContainer* menus = m_pMenus;
        m_pMenus = nullptr;
        delete menus;
    }
    if (m_SoundManager)
    {
        m_SoundManager->DestroySound("Ouverture");
        m_SoundManager->DestroySound("Choix");
        m_SoundManager->DestroySound("Retour");
    }
    // Closed with a game behind (a new game, a load, Resume): the game's own
    // sounds take over and the interface music goes with the menus. Between
    // the pages of the menus out of a game it plays on.
    if (GlobalNumber("bInGame") > 0.0f)
        StopMusic();
    if (m_bOutOfGame)
    {
        CScriptFunction::SetVolumeAmbient(100);
        CScriptFunction::SetVolumeSfx3d(100);
        m_bOutOfGame = 0;
    }
    // The base teardown comes last because the steps above still use m_Root and m_SoundManager.
    CInterface::Destroy();
    if (core)
    {
        core->ReleaseCursor();
        core->m_ForcedCursor = 0;
        // Closed before the opening ended (StopPuzzle, a load): the cursor
        // hidden for the opening is shown again, or the game beneath would
        // go on without it (no zone, no Escape).
        if (m_bCursorHidden)
            core->ShowCursor(true);
        m_bCursorHidden = 0;
        core->StartTransition(15);
    }
}

// Searches the direct children for an exact name. The first match wins if names repeat; a missing
// container, a null name or no match gives null.
CWidget* CMenuInterface::FindMenuWidget(const char* name) const
{
    if (!m_pMenus || !name)
        return nullptr;
    for (CWidget* child : m_pMenus->m_Children)
        if (child->GetName() == name)
            return child;
    return nullptr;
}

// The kind is tested before the static_cast, which checks nothing itself. A null widget, an empty
// one or another kind of item gives null.
CSprItem* CMenuInterface::SpriteOf(CWidget* widget)
{
    CItem* item = widget ? widget->GetItem() : nullptr;
    return item && item->m_Kind == kItemSprite ? static_cast<CSprItem*>(item) : nullptr;
}

void CMenuInterface::StartMusic()
{
    CScriptFunction::CreateStream("MusiqueInterface", "OGG\\M_Interface.ogg", 1, 0);
    CScriptFunction::FadeInSnd("MusiqueInterface", 2000, 0, 100, -1);
    // Update reads this global, so while it stays at 1 the stream is not started again.
    CScriptFunction::SetGlobalNumber("bMusiqueInterfacePlaying", 1.0f);
}

void CMenuInterface::StopMusic()
{
    // Quietly: the scripts may have let it go already (the flag is theirs).
    CCore* core = CCore::PeekInstance();
    CSoundManagerEx* sounds = core ? core->m_DefaultSoundManager : nullptr;
    if (sounds)
        sounds->DestroySound("MusiqueInterface"); // false, untraced, when it is gone
}

// Only borrowing widgets are matched: their item can be deleted by its owner while the widget
// lives on, and the next Draw would then use a dead pointer.
void CMenuInterface::ItemDeleted(CItem* item)
{
    if (!m_pMenus)
        return;
    for (CWidget* child : m_pMenus->m_Children)
        if (auto* widget = dynamic_cast<CMenuWidget*>(child); widget && widget->IsItemBorrowed() &&
                                                                widget->GetItem() == item)
            widget->SetItem(nullptr);
}

void CMenuInterface::Update(u32 timeMs)
{
    CCore* core = CCore::GetInstance();
    // The cursor is held on the track before the rest of the update, so DragVolume works from the
    // limited position. An x of 700 becomes 595, and y stays on the row where the drag began.
    if (m_bDragVolume)
    {
        CursorX = std::min(std::max(CursorX, kTrackLeft), kTrackRight);
        CursorY = m_nDragY;
    }
    CInterface::Update(timeMs);
    if (m_ScriptManager && m_ScriptHandle != -1)
        m_ScriptManager->ScriptUpdate(m_ScriptHandle, timeMs);

    const float inGame = GlobalNumber("bInGame");
    if (inGame > 0.0f)
        UpdateAmbianceSounds(core);
    CGameApp* app = App();
    // Without an application the reference binds to this local -1, so the code below sees the
    // videos as finished and needs no further null tests.
    i32 dummy = -1;
    i32& logos = app ? app->m_LogoVideosLeft : dummy;
    // Each update takes one step down. From 4, the updates start entries 4, 3, 2 and 1; the step
    // at 0 has no video and only brings the counter to -1. Out of a game the music starts at that
    // step and the counter moves on to -2.
    if (logos >= 0)
    {
        if (logos <= 4 && kLogoVideos[logos])
            core->StartVideo(kLogoVideos[logos], -1, -1, 640, 480, "");
        --logos;
        // Restarts the interval, so that time spent up to here is not taken off the opening's 500
        // ms.
        m_nLastTime = core->m_EngineTime;
        if (logos == -1 && inGame == 0.0f)
        {
            StartMusic();
            --logos;
        }
    }
    // Covers menus opened with no video pending, in a game or not. After the start made in the
    // countdown above, the global is already 1 and this test fails.
    if (logos < 0 && m_nMenu == 1 && GlobalNumber("bMusiqueInterfacePlaying") == 0.0f)
        StartMusic();

    if (!m_bOpened)
    {
        OpeningAnimation(timeMs);
        return;
    }
    DepthAnimation(timeMs);
    DragVolume();
    AmbientAnimations();
    MonkeyAnimation();
}

void CMenuInterface::OpeningAnimation(u32 t)
{
    CCore* core = CCore::GetInstance();
    CGameApp* app = App();
    const i32 logos = app ? app->m_LogoVideosLeft : -1;
    // Time runs only when the transition and the videos are over. Until then the count is refilled
    // to 500 ms, so the opening does not lose its first frames behind them.
    if (!core->IsTransitionRunning() && logos < 0)
    {
        // The subtraction is unsigned, so the elapsed time stays right when the millisecond
        // counter wraps.
        m_nTimeLeft -= static_cast<i32>(t - m_nLastTime);
        m_nLastTime = t;
        if (!m_bOpeningSoundPlayed)
        {
            m_SoundManager->PlaySound("Ouverture", 1, false);
            m_bOpeningSoundPlayed = 1;
        }
    }
    else
    {
        m_nTimeLeft = kOpeningTime;
        m_nLastTime = t;
    }
    if (!m_pMenus)
        return;
    if (m_nTimeLeft < 0)
    {
        core->ShowCursor(true);
        m_bCursorHidden = 0;
        m_bOpened = 1;
        for (CWidget* child : m_pMenus->m_Children)
        {
            CItem* item = child->GetItem();
            if (item && item->m_Kind == kItemButton2)
            {
                auto* button = static_cast<CButtonBase*>(item);
                // A disabled button stays as AnimateButton left it, with its label hidden and its
                // picture on frame 2 if it has that many frames.
                if (!button->m_Enabled)
                    continue;
                if (button->m_Picture && button->m_Picture->m_FrameCount > 0)
                    button->m_Picture->m_CurrentFrame = 0;
                if (button->m_Label)
                {
                    button->m_Label->SetVisible(true);
                    button->Update(t);
                }
            }
            else if (item && child->GetName() == "VolumeBT")
                item->SetVisible(true);
        }
        return;
    }
    // Still opening: the buttons are posed for the time left, and the volume knob stays hidden
    // until the branch above shows it.
    for (CWidget* child : m_pMenus->m_Children)
    {
        CItem* item = child->GetItem();
        if (item && item->m_Kind == kItemButton2)
            AnimateButton(static_cast<CButtonBase*>(item), false, m_nTimeLeft);
        else if (item && child->GetName() == "VolumeBT")
            item->SetVisible(false);
    }
}

void CMenuInterface::AnimateButton(CButtonBase* button, bool closing, i32 timeLeft)
{
    if (!button)
        return;
    CSprItem* picture = button->m_Picture;
    if (picture)
    {
        if (closing || button->m_Enabled)
        {
            // Opening counts up: 500 ms left gives s = 0 and frame 4, 250 gives 5 and frame 9, 0
            // gives 11 and frame 15. Closing counts down: 500 gives 10 and frame 14, 250 gives 5
            // and frame 9, 0 gives -1 and frame 3. Integer division truncates towards zero.
            const i32 s = closing ? 10 + (11 * timeLeft - 5500) / 500 : (11 * (500 - timeLeft)) / 500;
            // A picture with fewer frames keeps the last one it could show instead of going out of
            // range.
            if (s + 4 < picture->m_FrameCount)
                picture->m_CurrentFrame = s + 4;
        }
        else if (picture->m_FrameCount > 2)
            picture->m_CurrentFrame = 2;
    }
    if (button->m_Label)
        button->m_Label->SetVisible(false);
}

void CMenuInterface::DepthAnimation(u32 t)
{
    // State 0 is idle. State 1 plays the closing frames and ends with the label hidden; state 2
    // plays the opening frames and ends with it shown.
    if (m_nDepthState == 0)
        return;
    m_nTimeLeft -= static_cast<i32>(t - m_nLastTime);
    m_nLastTime = t;
    // The opening leaves this flag at 1, so the sound is heard here only after the flag has been
    // cleared again.
    if (!m_bOpeningSoundPlayed)
    {
        m_SoundManager->PlaySound("Ouverture", 1, false);
        m_bOpeningSoundPlayed = 1;
    }
    CWidget* widget = FindMenuWidget("B3DDepth");
    CItem* item = widget ? widget->GetItem() : nullptr;
    // A missing widget or another kind of item gives null, which AnimateButton accepts; the
    // countdown still runs out and returns the state to 0.
    auto* button = item && (item->m_Kind == kItemButton || item->m_Kind == kItemButton2)
                       ? static_cast<CButtonBase*>(item)
                       : nullptr;
    if (m_nTimeLeft < 0)
    {
        if (button && button->m_Label)
            button->m_Label->SetVisible(m_nDepthState == 2);
        m_nDepthState = 0;
        return;
    }
    AnimateButton(button, m_nDepthState == 1, m_nTimeLeft);
}

void CMenuInterface::StartDrag()
{
    m_bDragVolume = 1;
    // The row of the press is kept because Update puts the cursor back on it for as long as the
    // drag lasts.
    m_nDragY = CursorY;
}

void CMenuInterface::DragVolume()
{
    if (!m_bDragVolume)
        return;
    CWidget* knob = FindMenuWidget("VolumeBT");
    if (!knob)
        return;
    const float width = static_cast<float>(CCore::GetInstance()->m_ScreenWidth);
    // A cursor at 439 is 39 pixels into the 195 pixel track, so v is 0.2. The screen width cancels
    // out, since both terms are divided by it.
    const float offset = static_cast<float>(CursorX) / width - m_fSliderStart;
    float v = offset < 0.0f ? 0.0f : offset / m_fSliderLength;
    if (v > 1.0f)
        v = 1.0f;
    m_fVolume = v;
    SetWaveOutVolume(v);
    // Only x follows the volume; y is given back unchanged.
    knob->SetPosition(m_fSliderStart + m_fSliderLength * v, knob->m_AbsY);
}

// Code 4 calls this whether or not a drag was on, so on menu 3 the current volume is written to
// the profile at each such event.
void CMenuInterface::EndDrag()
{
    m_bDragVolume = 0;
    if (m_nMenu != 3)
        return;
    CGameApp* app = App();
    if (!app)
        return;
    char text[16];
    // Adding 0.5 rounds to the nearest percent: 0.756 gives 76.1 and is stored as "76", where
    // plain truncation would store "75".
    std::snprintf(text, sizeof text, "%d", static_cast<int>(m_fVolume * 100.0f + 0.5f));
    const char* profile = app->ExecuteCommand("GetProfile", "");
    if (profile)
    {
        const std::string name = profile; // the answer buffer is shared
        app->SetProfileVar(name.c_str(), "nVolume", text);
    }
}

void CMenuInterface::AmbientAnimations()
{
    if (!m_pMenus)
        return;
    for (CWidget* child : m_pMenus->m_Children)
    {
        CSprItem* sprite = SpriteOf(child);
        // Looping sprites are left alone; the ones handled here play through once, rewind and
        // wait.
        if (!sprite || sprite->m_Loop)
            continue;
        bool ambient = false;
        for (const char* name : kAmbientSprites)
            ambient = ambient || child->GetName() == name;
        if (!ambient)
            continue;
        // This test comes before the one for frame 0, so a sprite with a single frame is stopped
        // at each update and never started.
        if (sprite->m_CurrentFrame == sprite->m_FrameCount - 1)
        {
            sprite->SetAnimated(false);
            if (sprite->m_FrameCount > 0)
                sprite->m_CurrentFrame = 0;
        }
        else if (sprite->m_CurrentFrame == 0 && CCore::GetInstance()->Random(300) == 0)
            sprite->SetAnimated(true);
    }
}

void CMenuInterface::MonkeyAnimation()
{
    if (!m_pMenus)
        return;
    CSprItem* sprite = nullptr;
    // A "Singe" child that holds no sprite does not end the search.
    for (CWidget* child : m_pMenus->m_Children)
        if (child->GetName() == "Singe" && (sprite = SpriteOf(child)) != nullptr)
            break;
    if (!sprite)
        return;
    // The end frame is exclusive, so sequence 0 is finished on frame 141.
    if (sprite->m_CurrentFrame != kMonkeySequences[m_nMonkeySequence][1] - 1)
        return;
    // Sequence 0 is the one returned to. After it any of the five may be drawn, itself included;
    // after another one, 0 follows. At frame 141 a draw of 2 jumps to frame 229, and at frame 308
    // the sprite goes back to 0.
    const i32 next = m_nMonkeySequence == 0 ? CCore::GetInstance()->Random(5) : 0;
    // A value outside 0 to 4 falls back to 0, which keeps the table index valid.
    m_nMonkeySequence = next >= 0 && next < 5 ? next : 0;
    const i32 first = kMonkeySequences[m_nMonkeySequence][0];
    if (first < sprite->m_FrameCount)
        sprite->m_CurrentFrame = first;
}

void CMenuInterface::Draw()
{
    CGameApp* app = App();
    // A counter of 0 or more means the logo step is still going on, so the menus are not painted
    // yet.
    if (app && app->m_LogoVideosLeft >= 0)
        return;
    CInterface::Draw();
    CCore* core = CCore::GetInstance();
    BackSurface.flags |= kImageLockOuter | kImageLockWrite;
    try
    {
        BackSurface.Lock(0);
    }
    catch (const Halcyte::CException&)
    {
        // The lock failed, so there is nothing to unlock: only the flags are put back. The
        // interface is already drawn and just the version text is lost.
        BackSurface.flags &= kImageUnlockMask;
        return;
    }
    char text[64];
    // The last two numbers are joined without a dot: 1, 2 and 3 give "v1.23".
    std::snprintf(text, sizeof text, "v%d.%d%d", static_cast<int>(core->m_GameVersion[0]),
                  static_cast<int>(core->m_GameVersion[1]), static_cast<int>(core->m_GameVersion[2]));
    const CColor grey(0xFF808080);
    const C2DPoint at{0, static_cast<i32>(core->m_ScreenHeight) - 15};
    DrawText(&BackSurface, &at, text, &grey);
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
}

void CMenuInterface::OnWidgetEvent(CWidget* widget, int code, std::intptr_t param)
{
    CCore* core = CCore::GetInstance();
    if (!m_bOpened || core->m_CurrentInterface != this || !widget)
        return;
    const bool container = widget == m_pMenus;
    const std::string& name = widget->GetName();
    CItem* item = widget->GetItem();
    switch (code)
    {
    // Code 3 can start a drag and code 4 ends it. Here the container's own events and any param
    // other than 1 are ignored.
    case 3:
        if (container || param != 1)
            return;
        if (name == "Retour")
            m_SoundManager->PlaySound("Retour", 1, false);
        if (item && item->m_Kind == kItemButton2)
        {
            // "Retour" has already played its own sound above, so it is kept from playing a second
            // one.
            if (name != "Retour")
                m_SoundManager->PlaySound("Choix", 1, false);
            if (name == "Volume")
                StartDrag();
        }
        else if (item && item->m_Kind == kItemSprite && name == "VolumeBT")
        {
            m_SoundManager->PlaySound("Choix", 1, false);
            StartDrag();
        }
        return;
    case 4:
        if (!container && param == 1 && m_ScriptManager && m_ScriptHandle != -1)
            m_ScriptManager->PostActionNotify(m_ScriptHandle, name.c_str(), "Clic", 0, 0);
        // Outside the test above, so a drag also ends when the event comes from the container or
        // with another param.
        EndDrag();
        return;
    case 1:
    case 2:
    {
        // Only the five avatar sprites react to codes 1 and 2. One on frame 1 or 2 is left as it
        // is; otherwise code 1 shows frame 3 and code 2 returns to frame 0.
        CSprItem* sprite = container || !IsAvatar(name) ? nullptr : SpriteOf(widget);
        if (!sprite || sprite->m_CurrentFrame == 1 || sprite->m_CurrentFrame == 2)
            return;
        if (code == 1 && sprite->m_FrameCount > 3)
            sprite->m_CurrentFrame = 3;
        else if (code == 2 && sprite->m_FrameCount > 0)
            sprite->m_CurrentFrame = 0;
        return;
    }
    default:
        return;
    }
}
