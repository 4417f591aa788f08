/*
 * Starts the game on top of the engine core and then answers the core's calls. InitGame installs
 * the application object and hands the in-game interface and the save storage to the core's
 * initialisation; StartGame follows only when that succeeds. During play the hooks depend on one
 * another: OnUserHook records the mouse buttons that CanSkipVideo reads, and ForwardToInterface
 * draws the filter that RefreshItems makes and PreRefreshItems releases. Screen requests go
 * through CreateModule, which queues a module, while a transition lives until the next recognised
 * number or Shutdown.
 */
#include "game/GameApp.h"

#include "core/Level.h"
#include "core/SaveManager.h"
#include "game/SaveGameManager.h"
#include "core/Scene.h"
#include "core/Transition.h"
#include "game/BaseDocInterface.h"
#include "game/Credits.h"
#include "game/GameModule.h"
#include "game/MsgBoxModule.h"
#include "game/ProfilesScreen.h"
#include "game/Journal.h"
#include "game/MainInterface.h"
#include "game/Menus.h"
#include "graphics/Draw.h"
#include "host/Drives.h"
#include "host/System.h"
#include "host/Text.h"
#include "host/Window.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Exception.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"
#include "platform/Trace.h"
#include "script/api/ScriptFunction.h"
#include "ui/MsgBox.h"
#include "ui/SprItem.h"
#include "ui/KeyboardReceiverItem.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr u32 kKeyCodeSpace = 57;
constexpr u32 kKeyCodeS = 31;
constexpr u32 kColorFilterDefault = 0xFFFF0000;
constexpr u32 kTextInsertDisc = 4986;
constexpr u32 kTextDiscLabel = 4987;
constexpr u32 kTextTitle = 225;

// The index into KeyState comes from the KeyCodeToNative table and is masked to 0xFF, so it stays
// within 0 to 255. While that table is null every key reads as up.
bool KeyDown(u32 code)
{
    return KeyCodeToNative && KeyState[KeyCodeToNative[code] & 0xFF] != 0;
}

// The twelve fonts that screens and items name by number.
const FontDescription kGameFonts[12] = {
    {"Arial", 16, 700, 0}, {"Arial", 20, 700, 0}, {"Arial", 30, 700, 0}, {"Arial", 12, 700, 0},
    {"Arial", 16, 700, 0}, {"Arial", 14, 700, 0}, {"Arial", 14, 700, 0}, {"Arial", 15, 700, 0},
    {"Arial", 20, 700, 0}, {"Arial", 16, 700, 0}, {"Arial", 30, 700, 0}, {"Arial", 18, 700, 0},
};

// The disc's volume label: text 4987 with its first "%d" replaced by the
// disc number. The text is data, never used as a format.
std::string DiscLabel(const char* text, u32 disc)
{
    // With the text "GAME%d" and disc 2 the label becomes "GAME2". A null text gives an empty
    // label, and a text without "%d" is used as it stands, the same for each disc.
    std::string label = text ? text : "";
    const std::size_t at = label.find("%d");
    if (at != std::string::npos)
        label.replace(at, 2, std::to_string(disc));
    return label;
}
} // namespace

CGameApp::CGameApp() = default;

CGameApp::~CGameApp()
{
    Shutdown();
}

void CGameApp::ForwardToInterface(int complete)
{
    CCore::ForwardToInterface(complete);
    if (complete && m_ColorFilterEnabled)
        m_ColorFilter.Draw();
}

void CGameApp::OnUserHook()
{
    CCore::OnUserHook();
    if (IsTransitionRunning())
        return;
    // Slots 3 to 5 take the last recorded state before slots 0 to 2 take the new one, so a press
    // shows as slot 0 set with slot 3 clear. The history is kept in separate members because
    // CanSkipVideo zeroes slot 0; copying from that slot would make a button still held look newly
    // pressed.
    m_MouseButtons[3] = m_PreviousLeft;
    m_MouseButtons[4] = m_PreviousRight;
    m_MouseButtons[5] = m_PreviousMiddle;
    m_PreviousLeft = m_MouseButtons[0] = (MouseButtons & 1) ? 1 : 0;
    m_PreviousRight = m_MouseButtons[1] = (MouseButtons & 2) ? 1 : 0;
    m_PreviousMiddle = m_MouseButtons[2] = (MouseButtons & 4) ? 1 : 0;
}

void CGameApp::RefreshItems()
{
    m_ColorFilter.Create(kColorFilterDefault);
    if (m_GameTransition)
        m_GameTransition->CreateSurfaces();
    CCore::RefreshItems();
    SetCursorLoopFlags();
}

void CGameApp::PreRefreshItems()
{
    m_ColorFilter.Release();
    if (m_GameTransition)
        m_GameTransition->ReleaseSurfaces();
    CCore::PreRefreshItems();
}

void CGameApp::DeleteGameTransition()
{
    if (!m_GameTransition)
        return;
    // The core may still hold it as its current transition.
    if (m_Transition == m_GameTransition)
        m_Transition = nullptr;
    delete m_GameTransition;
    m_GameTransition = nullptr;
}

void CGameApp::Shutdown()
{
    // The keyboard receivers' shared input object is released first (the
    // input layer's listeners go back); the game's own objects follow.
    CKeyboardReceiverItem::ReleaseKeyboardInput();
    DeleteGameTransition();
    m_ColorFilter.Release();
}

void CGameApp::SetCursorLoopFlags()
{
    if (!m_CursorTable)
        return;
    // Written as i + 1 < count so that a count of 0 ends the loop at once; count - 1 would wrap to
    // a huge unsigned number. With 17 records, indices 0 to 15 are set and record 16 is skipped.
    for (u32 i = 0; i + 1 < m_CursorCount; ++i)
        if (CSprItem* sprite = m_CursorTable[i].sprite)
            sprite->m_Loop = (i == 9 || i == 15) ? 1 : 0;
}

// Inside the restart's call: the current decor, whose scene's items the
// call may be running in, is left at the next frame with the in-game
// interface's reload (CScriptFunction::RestartGameObjects).
void CGameApp::OnReset()
{
    SetCursorLoopFlags();
    ClearJournal();
    // The inventory goes with the old game now: what a script gives it from
    // here on (a load, a new game) is the new game's, and the reload keeps it.
    g_Inventory.clear();
    if (m_SecondInterface)
        m_SecondInterface->ClearInventory();
    // The scene change asked for before the reset is forgotten.
    m_TargetDecor.clear();
    m_TargetScene.clear();
    m_TargetView.clear();
    if (m_SecondInterface)
        m_SecondInterface->ExecuteCommand("ResetSubjectsTold", "");
}

bool CGameApp::CanSkipVideo(const char* video, bool flag)
{
    (void)video;
    (void)flag;
    const bool pressed = m_MouseButtons[0] != 0 || KeyDown(kKeyCodeSpace);
    // The latch makes one press skip one video. The call that sees the press returns true and sets
    // it, later calls return false while the button or key is down, and the call that sees the
    // release clears it but still returns false. Only a press after that can skip again.
    if (m_SkipLatch)
    {
        if (!pressed)
            m_SkipLatch = 0;
        // The held click is wiped from the current state, so code that reads slot 0 afterwards in
        // the frame doesn't take it as a click of its own.
        m_MouseButtons[0] = 0;
        return false;
    }
    // Slot 3 must be clear, so a left button already down in the previous frame, before the video
    // could be skipped, doesn't count as a press.
    if (pressed && m_MouseButtons[3] == 0)
    {
        m_SkipLatch = 1;
        return true;
    }
    m_SkipLatch = 0;
    return false;
}

std::string CGameApp::GetInsertDiscMessage(u32 disc)
{
    (void)disc;
    return m_TextTable.GetText(kTextInsertDisc);
}

std::string CGameApp::GetApplicationTitle()
{
    return m_TextTable.GetText(kTextTitle);
}

u8 CGameApp::FindDiscDrive(u32 disc)
{
    const std::string label = DiscLabel(m_TextTable.GetText(kTextDiscLabel), disc & 0xFF);
    for (char letter = 'c'; letter <= 'z'; ++letter)
    {
        char root[8];
        std::snprintf(root, sizeof root, "%c:\\", letter);
        char volume[MAX_PATH] = {};
        // A drive with no readable volume makes the call fail and is passed over. The buffer is
        // cleared for each letter, so no label is carried over from the drive before.
        if (GetVolumeInformationA(root, volume, sizeof volume, nullptr, nullptr, nullptr, nullptr, 0) &&
            EqualsIgnoringCase(volume, label))
            return static_cast<u8>(letter - 'a');
    }
    return 0;
}

bool CGameApp::RequestModule(const char* name)
{
    return CreateModule(name) != nullptr;
}

CTransition* CGameApp::CreateTransition(i32 number)
{
    i32 duration = 0;
    bool fader = true;
    if (number == 1 || number == 25)
        duration = 350;
    else if (number == 10)
        duration = 2000;
    else if (number >= 32000)
    {
        fader = false;
        duration = number == 33000 ? 2000 : 700;
    }
    else
        return nullptr;
    // The old transition goes only once the number is known to be valid, which is why an unknown
    // number returns earlier and keeps it. If the allocation below fails, the old one is already
    // gone and m_GameTransition stays null.
    DeleteGameTransition();
    CTransition* made = fader ? static_cast<CTransition*>(new (std::nothrow) CFader())
                              : static_cast<CTransition*>(new (std::nothrow) CFadeToBlack());
    if (!made)
        return nullptr;
    made->SetParams(&duration, 1);
    m_GameTransition = made;
    return made;
}

int CGameApp::DrawFps(FrameRateRecord* record)
{
    const int result = CCore::DrawFps(record);
    if (!KeyDown(kKeyCodeS))
        return result;
    // The lock flags are set before Lock and have to be cleared on both ways out. When Lock
    // throws, the handler clears them and skips Unlock, since nothing was locked, and the
    // frame-rate result is still returned.
    BackSurface.flags |= kImageLockOuter | kImageLockWrite;
    try
    {
        BackSurface.Lock(0);
    }
    catch (const Halcyte::CException&)
    {
        BackSurface.flags &= kImageUnlockMask;
        return result;
    }
    CScene* scene = GetCurScenePtr();
    if (scene && m_DevMode)
    {
        const CColor black(0xFF000000), white(0xFFFFFFFF);
        const i32 x = static_cast<i32>(m_ScreenWidth) - 130;
        // Draws each text twice, the black copy first and the white one two pixels up and to the
        // left, so the black shows as a shadow. The reverse order would put the shadow over the
        // text.
        auto line = [&](const char* text, i32 y) {
            const C2DPoint shadow{x, y};
            const C2DPoint at{x - 2, y - 2};
            DrawText(&BackSurface, &shadow, text, &black);
            DrawText(&BackSurface, &at, text, &white);
        };
        line(scene->GetName().c_str(), 10);
        char text[64];
        u32 type = 0;
        CScriptValue acte{};
        // The value is read as a number only when the script variable exists and its type is 1;
        // otherwise the line is left out and the others keep their places.
        if (m_ScriptManager.GetValueWithName("nActe", &type, &acte) && type == 1)
        {
            std::snprintf(text, sizeof text, "Acte %d", static_cast<int>(acte.number));
            line(text, 25);
        }
        // Byte counts are shown in units of 1048576 bytes: 3145728 prints as "Scene: 3.00".
        std::snprintf(text, sizeof text, "Scene: %.2f", scene->m_SceneMemory / 1048576.0);
        line(text, 55);
        std::snprintf(text, sizeof text, "Sprites: %.2f", scene->m_SpriteMemory / 1048576.0);
        line(text, 70);
    }
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
    return result;
}

// ---------------------------------------------------------------- modules

namespace
{
// One screen module: the name it is requested by and the two script paths handed to its
// constructor.
struct CModuleSpec
{
    const char* name;
    const char* script;
    const char* interfaceScript;
};
// In the order names are compared.
const CModuleSpec kModules[6] = {
    {"Profiles", "scp\\Profiles.scp", "scp\\ProfilesInterface.scp"},
    {"Menus", "scp\\Menus.scp", "scp\\MenusInterface.scp"},
    {"Journal", "scp\\Journal.scp", "scp\\JournalInterface.scp"},
    {"Credits", "scp\\Credits.scp", "scp\\CreditsInterface.scp"},
    {"MsgBox", "scp\\MsgBox.scp", "scp\\MsgboxInterface.scp"},
    {"BaseDoc", "scp\\BaseDoc.scp", "scp\\BaseDocInterface.scp"},
};
} // namespace

CScriptObject* CGameApp::CreateModule(const char* name)
{
    if (!name)
        return nullptr;
    for (const CModuleSpec& spec : kModules)
    {
        if (!EqualsIgnoringCase(name, spec.name))
            continue;
        CGameModule* module = nullptr;
        // The exact comparison is enough here because it tests the table's own spelling, not the
        // caller's; "journal" has already been matched to "Journal" above. A new table entry
        // without a branch of its own gets a plain CGameModule.
        if (std::strcmp(spec.name, "Journal") == 0)
            module = new (std::nothrow) CJournal(spec.name, spec.script, spec.interfaceScript);
        else if (std::strcmp(spec.name, "Credits") == 0)
            module = new (std::nothrow) CCredits(spec.name, spec.script, spec.interfaceScript);
        else if (std::strcmp(spec.name, "BaseDoc") == 0)
            module = new (std::nothrow) CBaseDoc(spec.name, spec.script, spec.interfaceScript);
        else if (std::strcmp(spec.name, "Menus") == 0)
            module = new (std::nothrow) CMenus(spec.name, spec.script, spec.interfaceScript);
        else if (std::strcmp(spec.name, "Profiles") == 0)
            module = new (std::nothrow) CProfiles(spec.name, spec.script, spec.interfaceScript);
        else if (std::strcmp(spec.name, "MsgBox") == 0)
            module = new (std::nothrow) CMsgBoxModule(spec.name, spec.script, spec.interfaceScript);
        else
            module = new (std::nothrow) CGameModule(spec.name, spec.script, spec.interfaceScript);
        if (!module)
        {
            // Number 0 stands for no module: it opens nothing.
            PostCommandNumber(0);
            return nullptr;
        }
        PostModule(module);
        return module;
    }
    // A game has these six screens and no other: a name outside them opens
    // nothing, and says so.
    DebugTrace("Erreur( CGameApp \\ StartPuzzle ) : pas d'écran \"%s\" (Profiles, Menus, Journal, Credits, MsgBox, "
               "BaseDoc) !",
               name);
    return nullptr;
}

// The cast holds because CreateModule builds a CMsgBoxModule for this name. A null result, from a
// failed allocation, drops the four numbers.
void CGameApp::ShowMsgBox(i32 a, i32 b, i32 c, i32 d)
{
    // Queued, not yet started: the core starts it at the next frame.
    if (auto* box = static_cast<CMsgBoxModule*>(CreateModule("MsgBox")))
        box->SetMsgBox(a, b, c, d);
}

// ---------------------------------------------------------------- start-up

// The message box's button skins, in slot order, as the game sets them at
// start-up: sprite file and text id.
struct CMsgBoxButtonSkin
{
    const char* sprite;
    u32 text;
};
const CMsgBoxButtonSkin kMsgBoxButtons[4] = {
    {"spr\\I_popup_H_boutonG.SPR", 185},
    {"spr\\I_popup_H_boutonD.SPR", 186},
    {"spr\\I_popup_H_boutonD.SPR", 186},
    {"spr\\I_popup_H_boutonG.SPR", 185},
};

bool CGameApp::StartGame(CMainInterface& mainInterface)
{
    CreateProfile("Profile1");
    m_ColorFilter.Create(kColorFilterDefault);
    BuildMenu();

    CMsgBox::s_BackgroundSprite = "spr\\I_popup_H.SPR";
    for (u32 i = 0; i < 4; ++i)
    {
        // The two global arrays are filled slot by slot from the table, so the loop bound, the
        // table and both arrays must keep the same size of 4.
        g_MsgBoxButtonSprites[i] = kMsgBoxButtons[i].sprite;
        g_MsgBoxButtonTexts[i] = kMsgBoxButtons[i].text;
    }

    m_ForcedCursorIndex = 14;
    SetCursorLoopFlags();
    SetWindowTextA(m_WindowHandle, GetApplicationTitle().c_str());

    std::string loadAndSet;
    GetOption("sLoadAndSet", loadAndSet);
    // Goes through ExecuteCommand like a script's own request, so the name is validated and the
    // profile's folder ensured before it becomes the current profile.
    CallGameScript("SetProfile", "Profile1");
    if (loadAndSet.empty())
    {
        CScriptFunction::CenterMouse();
        RequestModule("Menus");
    }

    mainInterface.InitCameraProjection(m_ScreenWidth, m_ScreenHeight);
    m_DrawCursorAfterLink = 1;
    m_DrawLinkWhileCursorHidden = 1;
    m_SpritesIgnoreDrag = 0;
    return true;
}

std::string g_MsgBoxButtonSprites[4];
u32 g_MsgBoxButtonTexts[4] = {};

bool InitGame()
{
    CGameApp* app = new (std::nothrow) CGameApp();
    if (!app)
        return false;
    CCore::SetInstance(app);

    CMainInterface* mainInterface = new (std::nothrow) CMainInterface(1024, 768);
    if (!mainInterface)
        return false;
    CSaveManager* saves = new (std::nothrow) CSaveGameManager();
    if (!saves)
    {
        // The core has not been given the interface yet, so it is still this function's to delete.
        delete mainInterface;
        return false;
    }

    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string folder(module);
    // The data folder is found from the executable, not from the current directory. For
    // C:\Game\Bin\Release\x.exe the folder is "C:\Game\Bin\Release\", its last separator kept, and
    // the root resolves to C:\Game\Datas. A path without a separator leaves the folder empty and
    // the root relative.
    const std::size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    const std::string dataRoot = folder + "..\\..\\Datas";
    CoreInitRecord record;
    // The record only borrows this text, so dataRoot must stay alive and unchanged while
    // OnInitialize uses the record.
    record.rootDataPath = dataRoot.c_str();
    record.interface = mainInterface;
    record.saveStorage = saves;
    record.textTableFile = "Txt\\Ambrine.bin";
    // Must equal the number of entries in kGameFonts, since the record passes the array as a bare
    // pointer.
    record.fontCount = 12;
    record.fonts = kGameFonts;
    record.pictureWidth = 256;
    record.pictureHeight = 192;

    app->m_DataBase.EnableAllCards(0);
    if (!app->OnInitialize(&record))
    {
        // The core owns the save manager from the step of its start that
        // takes it on; a start that failed before that step leaves it here.
        if (app->m_SaveManager != saves)
            delete saves;
        return false;
    }

    return app->StartGame(*mainInterface);
}
