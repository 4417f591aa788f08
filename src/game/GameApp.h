#pragma once
// The game's application object: the engine singleton with the state that
// belongs to the game (the current player profile, the screen transition it
// made last, the colour filter, the mouse-button history and the skip
// latch) and the game's side of the core's virtual operations: the frame
// hooks, the display refresh pair, the shutdown, the screen-module factory,
// the transition factory, the game commands, the texts the engine asks for
// and the search for a data disc by its volume label.
//
// InitializeGame builds it, installs it as the singleton and starts the
// game; OnApplicationStop deletes it. Main thread only.
#include "core/Core.h"
#include "render3d/EffectSurface.h"

#include <cstdint>
#include <string>

class CMainInterface;
class CScriptObject;

// The players' settings: one section of each profile's config.ini.
constexpr const char* kProfileSection = "OPTIONS";
// Values read through GetProfileVar: at most 259 characters.
constexpr std::size_t kProfileValueSize = 260;
// Names a profile may have: 1 to 64 bytes of letters, digits, blanks, '_'
// and '-', with no blank at either end (so a profile's folder is always one
// plain component inside the users folder).
constexpr std::size_t kProfileNameMax = 64;
// Lines of Media.ini: a name fits 254 bytes and holds no line break.
constexpr std::size_t kMediaNameMax = 254;

class CGameApp : public CCore
{
public:
    CGameApp();
    // Shutdown, then the filter and the profile name, then the core.
    ~CGameApp() override;

    // ---- the core's slots that the game replaces
    // 1: the core's own, then the colour filter over a complete frame.
    void ForwardToInterface(int complete) override;
    // 2: the mouse-button bookkeeping, skipped while a transition runs.
    void OnUserHook() override;
    // 9: the filter made again at 0xFFFF0000 (its enabled state kept), the
    // transition's surfaces, the core's own, then the cursor loop flags.
    void RefreshItems() override;
    // 10: the filter and the transition's surfaces released, then the core's.
    void PreRefreshItems() override;
    // 12: Shutdown. The core's own teardown runs in its destructor.
    void Destroy() override { Shutdown(); }
    // 14: after the script state and the in-game interface were made again.
    void OnReset() override;
    // 15: true at most once per press of the left button or Space.
    bool CanSkipVideo(const char* video, bool flag) override;
    // 16 and 17: texts 4986 and 225 of the text table.
    std::string GetInsertDiscMessage(u32 disc) override;
    std::string GetApplicationTitle() override;
    // 18: 2 for C: to 25 for Z:, the first whose volume label equals the
    // disc's label ignoring case; 0 when none. A: and B: are never asked.
    u8 FindDiscDrive(u32 disc) override;
    // 23: CreateModule; true when a module was made and queued.
    bool RequestModule(const char* name) override;
    // 29: 1 and 25 a 350 ms fader, 10 a 2000 ms fader, 32000 upward a fade
    // to black (2000 ms for 33000, else 700 ms); the transition made before
    // is deleted then. Any other number: null, the current one kept.
    CTransition* CreateTransition(i32 number) override;
    // 30: nothing; the factory deletes the old transition itself.
    void ReleaseTransition(CTransition* transition) override { (void)transition; }
    // 34: ExecuteCommand.
    const char* CallGameScript(const char* name, const char* argument) override
    {
        return ExecuteCommand(name, argument);
    }
    // 41: the core's own, then the developer overlay while "S" is held.
    int DrawFps(FrameRateRecord* record) override;

    // Releases the keyboard receiver's shared input, deletes the transition
    // (the core's pointer to it cleared first) and releases the filter.
    // Safe to run twice.
    void Shutdown();

    // ---- screen modules
    // One of "Profiles", "Menus", "Journal", "Credits", "MsgBox", "BaseDoc"
    // (ignoring case), made and queued; null and nothing queued for another
    // name. A module that cannot be allocated queues the number 0, which
    // opens nothing.
    CScriptObject* CreateModule(const char* name);
    // The "MsgBox" module queued with its four numbers.
    void ShowMsgBox(i32 a, i32 b, i32 c, i32 d);

    // ---- game commands
    // Names compare ignoring case, except "GetProfile". Null for no answer.
    const char* ExecuteCommand(const char* name, const char* argument);

    // ---- profiles (folders beside the data folder)
    // The root folder's parent + "Users", as a host path.
    std::string GetUsersFolder();
    // The profile's folder, inside the users folder; empty for a name that
    // is not a profile name.
    std::string GetProfileFolder(const std::string& name);
    static bool IsValidProfileName(const std::string& name);
    bool CreateProfile(const char* name);
    // Always true, but a refused name (traced) keeps the current profile.
    bool SetProfile(const char* name);
    const std::string& GetProfileName() const { return m_ProfileName; }
    // False, `out` unchanged, for a missing or empty value.
    bool GetProfileVar(const char* profile, const char* key, std::string& out);
    bool SetProfileVar(const char* profile, const char* key, const char* value);
    int GetProfileCount();
    // Adds the name to the current profile's Media.ini unless it is there.
    void MediaView(const char* name);

    // The start after the engine's own: the first profile, the colour
    // filter, the menu screen, the message box's skin, the cursors, the
    // window title, "SetProfile" "Profile1" as a script sends it, and, unless
    // the setting sLoadAndSet holds a text, the mouse centred and the
    // "Menus" module queued; then the camera projection and the cursor
    // flags. True.
    bool StartGame(CMainInterface& mainInterface);

    // The cursor table's loop flags: records 9 and 15 loop, the others stop
    // on their last frame; the table's last record is left as it is.
    void SetCursorLoopFlags();

    // ---- members
    i32 m_LogoVideosLeft = 4;
    CTransition* m_GameTransition = nullptr; // owned
    std::string m_ProfileName;
    u8 m_PreviousLeft = 0;
    u8 m_PreviousRight = 0;
    u8 m_PreviousMiddle = 0;
    CEffectSurface m_ColorFilter;
    u8 m_ColorFilterEnabled = 0;
    u8 m_SkipLatch = 0;
    // The shared answer of "GetProfileVar" and the number texts.
    std::string m_CommandResult;

private:
    void DeleteGameTransition();
    bool RunInclude(const char* name);
    void ApplyWarpSpeed(char digit);
};

// The message box's four button skins (sprite file, text id), in slot
// order, as the game's start sets them beside the box's background sprite.
extern std::string g_MsgBoxButtonSprites[4];
extern u32 g_MsgBoxButtonTexts[4];

// The steps of the game's start: the application object installed, the
// in-game interface and the save storage, the engine's start-up, the first
// profile, the colour filter, the menu screen, the message box's skin, the
// cursors, the window title, the first profile selected and, unless the
// setting sLoadAndSet holds a text, the "Menus" module. False at the first
// failure (the core has traced why).
bool InitGame();
