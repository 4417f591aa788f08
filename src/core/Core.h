#pragma once
// The engine singleton. CCore owns the managers, the scene model, the
// cursors, the current interface and screens, the request queue and the
// frame event, and carries the engine settings of config.ini beside the
// executable. Everything in the engine reaches it through CCore::GetInstance.
//
// Its life: construction (members with their defaults, then the settings),
// second-phase initialisation (OnInitialize), the frames, and destruction
// (Destroy, then the members). The game's application class derives from it
// and overrides part of the virtual operations; it installs itself with
// SetInstance before anything asks for the core. Members are read and
// written directly by the engine's other parts. Main thread only.
#include "core/CursorState.h"
#include "core/EngineCommand.h"
#include "core/NamedSurface.h"
#include "files/FileManager.h"
#include "files/TextTable.h"
#include "graphics/Camera.h"
#include "graphics/PixelFormat.h"
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"
#include "host/Win32Types.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Scheduler.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "ui/DataBase.h"
#include "ui/FontManager.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class C3DRenderer;
class CImage;
class CInterface;
class CItem;
class CLevel;
class CDecor;
class CPrintManager;
class CSaveManager;
class CScene;
class CScreen;
class CScriptObject;
class CSequencer;
class CSoundManagerEx;
class CSprItem;
class CTgaItem;
class CTransition;
class CVideoItem;

// What the game hands OnInitialize.
struct CoreInitRecord
{
    const char* rootDataPath = nullptr;  // developer mode's data root
    CInterface* interface = nullptr;     // the permanent interface; not null
    CSaveManager* saveStorage = nullptr; // owned by the core from then on
    const char* textTableFile = nullptr;
    u32 fontCount = 0;
    const FontDescription* fonts = nullptr;
    u32 pictureWidth = 0;
    u32 pictureHeight = 0;
};

// One language of the LOC setting: the C library locale set for all
// categories, the character set the fonts are made with, the multi-byte
// code page of the texts and the file manager's language index.
struct CCoreLanguage
{
    const char* code;
    const char* locale;
    u32 charSet;
    u32 codePage;
    i32 index;
};

// The frame-rate measurement handed to DrawFps.
struct FrameRateRecord
{
    double start = 0.0;
    double accumulated = 0.0;
    double third = 0.0;
};

// One record of the cursor table.
struct CCursorRecord
{
    CSprItem* sprite = nullptr; // owned by the interfaces
    std::string name;
};

constexpr u32 kCursorCount = 16;
constexpr u32 kDefaultCursor = 8;
constexpr u32 kHeldObjectCursor = 15;

// Settings, in config.ini beside the executable. Values are read into a
// 260-byte buffer (at most 259 characters).
constexpr const char* kSettingsOption = "OPTION";
constexpr const char* kSettingsInstall = "INSTALL";
constexpr DWORD kSettingsBufferSize = 260;

class CCore
{
private:
    // What the file manager asks of the engine.
    class CFileEngine : public CFileManagerEngine
    {
    public:
        explicit CFileEngine(CCore& core) : m_Core(core) {}
        bool IsDevMode() const override { return m_Core.m_DevMode != 0; }
        void SetGameVersion(i32 a, i32 b, i32 c) override { m_Core.SetGameVersion(a, b, c); }

    private:
        CCore& m_Core;
    };

public:
    // Members with their defaults, then the settings: DEMOMODE, DEVMODE,
    // PATH (not read in developer mode), DEBUGGER, bFullScreen, LANGUAGE,
    // and FLAGS last. Seeds the engine's random generator with the clock.
    CCore();
    // Runs the base Destroy, then the members go; the singleton pointer is
    // cleared when it names this core.
    virtual ~CCore();

    CCore(const CCore&) = delete;
    CCore& operator=(const CCore&) = delete;

    // The singleton, made as a plain CCore when there is none (null when
    // that fails).
    static CCore* GetInstance();
    // The singleton or null: never makes one. For code that may run while
    // the program ends (the window procedure).
    static CCore* PeekInstance();
    // Deletes the current singleton, unless it is `core` itself, and stores
    // `core`.
    static void SetInstance(CCore* core);
    // Clears the singleton pointer and the saved engine time. Both start so
    // by constant initialisation, before any static initialiser runs; the
    // constructor does not call this, so that building a core never loses
    // the installed one.
    static void StaticMembersInit();
    // Registers the loaders of the item kinds that level files hold, each
    // kind not registered yet. The start-up runs it first; the level tools
    // run it before they read a level.
    static void RegisterItemLoaders();
    // Registers the scene item kinds in their order; the first refusal is
    // traced and ends it with false (the start-up goes on regardless).
    static bool InitialisalizeLoader();
    // The row of a LOC code (compared ignoring case); null for any other
    // code, which changes neither locale, code page nor character set.
    static const CCoreLanguage* FindLanguage(const char* code);
    // The file manager's quality index of a dataset setting: 1, 2 or 3 for
    // "0", "1" or "2"; an absent, non-numeric or other value counts as "0".
    static i32 QualityIndexOf(const char* dataset);

    // ---- virtual operations, in slot order (slot 0 is the destructor)
    virtual void ForwardToInterface(int complete);                      // 1
    virtual void OnUserHook() {}                                        // 2
    virtual void OnVideoEnd() {}                                        // 3
    virtual void OnVideoStart() {}                                      // 4
    virtual void OnSceneDrawn() {}                                      // 5
    virtual void OnBeforeSceneDraw() {}                                 // 6
    virtual void OnInterfaceDrawn() {}                                  // 7
    virtual void OnBeforeInterfaceDraw() {}                             // 8
    virtual void RefreshItems();                                        // 9
    virtual void PreRefreshItems();                                     // 10
    virtual bool OnInitialize(const CoreInitRecord* record);            // 11
    virtual void Destroy();                                             // 12
    virtual bool OnBeforeCreateWindow() { return true; }                // 13
    virtual void OnReset() {}                                           // 14
    virtual bool CanSkipVideo(const char* video, bool flag);            // 15
    virtual std::string GetInsertDiscMessage(u32 disc);                 // 16
    virtual std::string GetApplicationTitle() { return std::string(); } // 17
    // The drive holding the disc, counted from A: as 0; 0 when none.
    virtual u8 FindDiscDrive(u32 disc);              // 18
    virtual bool RequestLoadLevel(const char* file); // 19
    virtual void RequestSetCurLevel(const char* level, const char* decor, const char* scene,
                                    const char* view);                                       // 20
    virtual void RequestChangeScene(const char* decor, const char* scene, const char* view); // 21
    // The number identifies the module to open (a pointer-sized value).
    virtual void PostCommandNumber(std::intptr_t number);                                      // 22
    virtual bool RequestModule(const char* name);                                              // 23
    virtual void RequestCloseModule();                                                         // 24
    virtual void SuspendModuleFrame() { m_ModuleFrameSuspended = 1; }                          // 25
    virtual void ResumeModuleFrame() { m_ModuleFrameSuspended = 0; }                           // 26
    virtual void OpenModule();                                                                 // 27
    // Inside a call into the current module or interface (ModuleCall) the
    // module is only detached: everything else happens now, and the module
    // (with its interface and scripts) is deleted when the outermost call
    // has returned.
    virtual void CloseModule();                                                                // 28
    virtual CTransition* CreateTransition(i32 number);                                         // 29
    virtual void ReleaseTransition(CTransition* transition);                                   // 30
    virtual bool FlipNow();                                                                    // 31
    virtual void RequestRecreateDisplay();                                                     // 32
    // `a` is pointer-sized: an item's notify value may carry an object.
    virtual void OnItemNotify(i32 script, const char* item, const char* action, std::intptr_t a, i32 b); // 33
    // A game command: its text answer, or null for none (the base has no
    // commands). The text stays valid at least until the next command.
    virtual const char* CallGameScript(const char* name, const char* argument);                // 34
    // Frame slots: 1 stops the rest of the frame.
    virtual int UpdateVideo();                    // 35
    virtual int MainLoop();                       // 36
    virtual int UpdateModule();                   // 37
    virtual int UpdateMenu();                     // 38
    virtual int UpdateLevel();                    // 39
    virtual int DrawCursor();                     // 40
    virtual int DrawFps(FrameRateRecord* record); // 41
    virtual int UpdateTransition();               // 42
    virtual int UpdateSoundAndFlip();             // 43
    virtual int AfterFlip();                      // 44
    virtual int UpdateGoto();                     // 45
    virtual int UpdateContent();                  // 46

    // ---- cursors and the mouse link
    // 16 empty records; false with a trace (count 0) when that fails.
    bool AllocTabCursor();
    // Frees the records, not the sprites (the interfaces own them).
    void FreeTabCursor();
    // False when the held-object cursor is locked in, when n is already
    // current, outside the table or has no sprite.
    bool SelectCursor(i32 n);
    void SetMouseLink(CItem* item, float offsetX, float offsetY);
    void ClearMouseLink();

    // ---- run-time items (owned by the core, in the order added)
    bool AddItem(CItem* item);
    // Deletes and removes the first entry equal to item; false when none.
    bool DestroyItem(CItem* item);
    // Deletes and removes the first item of exactly that name.
    bool DestroyItemByName(const char* name);
    // The first run-time item whose name matches ignoring ASCII case.
    CItem* FindItemPtr(const char* name);
    // FindItemPtr, else the current scene's item of that name.
    CItem* GetItemPtr(const char* name);

    // ---- sound managers (registered by their owners, never owned here)
    bool RegisterSoundManager(CSoundManagerEx* manager);
    bool UnRegisterSoundManager(CSoundManagerEx* manager);
    void SetVolumeSfx(float volume);
    void SetVolumeVoice(float volume);
    void SetVolumeAmbient(float volume);
    void SetVolumeSfx3d(float volume);

    // ---- settings
    // True when the value read is not empty.
    bool GetConfigString(const char* section, const char* key, std::string& value);
    // Writes a setting for scripts and the game. Refused (false, traced):
    // the section INSTALL, the engine's own flags (DEMOMODE, DEVMODE,
    // DEBUGGER, LOG and FLAGS of OPTION), empty names, a key holding '=',
    // and any name or value holding a line break or a bracket. False too
    // when the file cannot be written.
    bool SetConfigString(const char* section, const char* key, const char* value);
    bool GetOption(const char* key, std::string& value);
    bool SetOption(const char* key, const char* value);
    // Debug flags = the integer at the start of FLAGS (0 when none).
    void LoadFlags();
    // Writes the debug flags to FLAGS.
    void SaveFlags();
    // True when the option's whole value is exactly "1".
    bool IsOptionSet(const char* key);
    // Sets the log flag when the option LOG is exactly "1" (else clears it)
    // and hands it to the trace.
    void ReadLogFlag();

    // ---- print manager
    bool BuildPrintManager();
    void DestroyPrintManager();

    // ---- ignored items (names that scenes leave out when they build)
    bool IsIgnoredItem(const char* name);
    void ResetIgnoredItemsList();
    void AddIgnoredItem(const char* name);
    void RemoveIgnoredItem(const char* name);

    // Creates the display objects again (the display re-creation).
    bool Create();

    // ---- the frame procedure
    // The frame event's tick: the request queue, then the frame slots in
    // their order, any of which can stop the frame (slot 1 then gets 0).
    // The insert-disc prompt calls it too. The argument is not used.
    static void RunFrame(CSchedulerEvent* event);

    // ---- the display
    // Opens the display from the settings (screen size, formats, hardware or
    // software path); on the first call installs WindowProc over the
    // window's own procedure. Ends the program (QuitApplication (0)) when
    // DirectDraw cannot be set up at all.
    bool CreateWindow();
    // In front of the display window's procedure: freezes the engine time
    // while the program is inactive, hides the system cursor in full
    // screen, hands debugger messages to the link, keeps Alt from opening
    // the system menu.
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The keyboard's key-up listener: F4 released while Alt is down ends
    // the program (QuitApplication (0)). The argument is not used.
    static void KeyUpListener(void* ignored);
    // The display window's activation listener: a full-screen display that
    // was lost is rebuilt at the next frame without opening the window
    // again. The argument is not used.
    static void ActivationHandler(CDirectDrawWindow* ignored);
    // Set at program start and by every Create; while set, Create opens the
    // window again. The activation listener clears it.
    static u8 RecreateWindowFlag;
    // Queues a video start; x, y, width and height in pixels (-1 for the
    // screen's width or height). True.
    bool StartVideo(const char* file, i32 x, i32 y, i32 width, i32 height, const char* subtitles);
    void RequestVideoEnd();

    // ---- levels (the list, the current one, the changes to come)
    // False, traced, for a name not loaded; otherwise the old current level
    // is to be deactivated and the named one is current.
    bool SetCurLevel(const char* name);
    bool SetCurDecor(const char* decor);
    bool SetCurScene(const char* scene);
    // Starts transition 20 unless immediate; false without a current level.
    bool SetCameraView(const char* view, bool immediate);
    // The level of the destroy name, or every level when it is empty.
    void DestroyLevels();
    // Null, traced, without a current level.
    const char* GetCurLevelName();
    const char* GetCurLevelFileName();
    const char* GetCurDecorName();
    const char* GetCurSceneName();
    bool RequestDestroyLevel(const char* name);
    bool RequestDestroyAllLevel();
    // The game's restart (the script function ReInitGame) comes in two
    // halves. The game's state (the script's, the saved variables, the
    // journal, the inventory) starts again at once, inside the call, so that
    // what the script asks for next builds on the new game. The engine's
    // objects that the call may be running in (the in-game interface with
    // its widgets and sound manager, the current decor with its scene's
    // items) are made again at the start of the next frame, where nothing of
    // the game is inside a call, before the requests queued until then. What
    // remains to do waits here, the larger part taking in the smaller: the
    // interface's reload alone (the start script failed), the objects' half,
    // or the whole restart (asked for while one ran: by its start script, or
    // by the interface's script made again).
    enum : u8
    {
        kReInitNone = 0,
        kReInitReload = 1,
        kReInitObjects = 2,
        kReInitWhole = 3
    };
    void RequestReInitGame(u8 part) { m_ReInitGamePending = part > m_ReInitGamePending ? part : m_ReInitGamePending; }
    bool IsReInitGamePending() const { return m_ReInitGamePending != kReInitNone; }
    // Set while either half runs: a restart asked for then waits whole for
    // the next frame.
    bool IsReInitGameRunning() const { return m_ReInitGameRunning != 0; }
    // Runs what waits of the restart, if anything (RunRequests calls it);
    // true when something ran.
    bool RunPendingReInitGame();
    // The go-to of a clicked zone: first view, scene change, video.
    void RequestGoto(const char* decor, const char* scene, const char* view, const char* video,
                     const char* firstView);
    void SetCameraTarget(const CQuaternion& orientation, const C3DVector& position, float fieldOfView);

    // ---- modules
    // The number under which a module is posted (command 0 carries it as
    // its text); the game posts its modules so.
    std::intptr_t RegisterPostedModule(CScriptObject* module);
    void PostModule(CScriptObject* module) { PostCommandNumber(RegisterPostedModule(module)); }
    // Runs the type-0 request at that position: the current module and
    // interface are saved and the posted module opens.
    void RunCommandNumber(u32 index);

    // ---- the menu
    void StopAllSounds();
    // Transition 25 and the menu screen "Menu" with "scp\BUILDMENU.scp".
    bool BuildMenu();
    void StopMenu();
    // Ends the program through the message pump.
    void ExitGame();

    // ---- cursors
    // Record index gets a cursor sprite of that file (a run-time item of
    // that name is reused); "spr\C_ExitZoom.SPR" stops on its last frame.
    bool Cursor(i32 index, const char* spriteFile);
    void SetHoldCursor(CSprItem* sprite);
    void ReleaseCursor() { m_CursorLock = 1; }
    CSprItem* GetCurCursorSprite() const;
    CSprItem* FindCursorSprite(const char* name) const;
    void ShowCursor(bool show);
    void SetCenterMouse(bool on);

    // ---- work surfaces and the mask
    CNamedSurface* GetSquareSurface(i32 size);
    // A TGA item "Mask" of the file, keyed on opaque magenta.
    bool CreateMask(const char* file);
    void DestroyMask();

    // ---- message boxes (the current interface shows them)
    bool ShowMessageHBox(const char* spriteFile, const char* text, bool a, bool b, i32 scriptHandle);
    bool ShowMessageTBox(const char* spriteFile, const char* text, bool a, bool b, i32 scriptHandle);
    void CloseMessageBox(u32 ignored);
    // The box's answer callback: does nothing (scripts hear of the buttons
    // from the buttons themselves).
    static void OnMessageBoxClosed(i32 boxId, i32 button, std::uintptr_t context);

    // ---- discs
    // The file manager's ask-disc callback (context: the core); location 0
    // to 2 for discs 1 to 3. True once the disc's drive is set.
    static bool OnDiscNeeded(u8 location, void* core);
    // The index (A is 0) of the first CD-ROM drive from C:, else C's.
    static i32 FindFirstCdRom();
    // Whether a disc prompt is running its frames (process-wide).
    static bool IsDiscPromptRunning();
    static void ResetDiscPrompt();

    // ---- screen transitions (at most one current; made and disposed of by
    // slots 29 and 30)
    // The transition of that number (none when slot 29 gives none), started.
    void StartTransition(i32 number);
    // Finishes the current transition and hands it to slot 30.
    void EndTransition();
    // Pauses or resumes the current transition's clock; always true.
    bool SetStateTransition(bool running);
    // True while a transition is current, running or not.
    bool IsTransitionRunning() const { return m_Transition != nullptr; }

    // ---- rectangle shading
    // Darkens or tints the area of `rect` (right and bottom exclusive, cut
    // to the target) with the ARGB colour: on the hardware display an
    // alpha-blended quad (colour + destination x (1 - alpha)) on the render
    // target, on the software display each pixel averaged with the colour
    // (alpha not used). A target not locked by the caller is locked here.
    void ShadeRect(CImage* target, const CRect* rect, const u32* colour);
    // Fills the rectangle (inclusive edges) limited to the screen and the
    // image; with relock, around an image the caller holds locked.
    void FillRectClamped(const CRect* rect, u32 colour, CImage* image, bool relock);

    // ---- current level, decor and scene
    CDecor* GetCurDecorPtr();
    CScene* GetCurScenePtr();
    // Copies of the item that got the last enter notification and of the
    // one that claimed the cursor in this frame: "ZCN" and a zone's name,
    // "SPW" and a sprite item's name, or empty.
    std::string GetHoveredZoneName() const { return m_HoveredZoneName; }
    std::string GetSelectedZoneName() const { return m_SelectedZoneName; }

    // ---- other services
    // The engine time in ms, (clock - time base + time offset) x 1000
    // truncated, computed afresh and stored in m_EngineTime.
    u32 UpdateEngineTime();
    // The integer part of rand() x (the float nearest 1/32767) x n: 0 to
    // n - 1 for n of 1 upward.
    i32 Random(i32 n);
    void SetInterface(CInterface* interface);
    void SetVideoEnded() { m_VideoEnded = 1; }
    void SetMenuScreen(CScreen* screen) { m_MenuScreen = screen; }
    void SetGameVersion(i32 a, i32 b, i32 c);

    // ---- members, in declaration order
    CSoundManagerEx* m_DefaultSoundManager = nullptr; // owned
    std::map<CScriptObject*, u8> m_ModuleMap;         // centre-mouse state per open module
    u8 m_CenterMouseOption = 1;
    // bUseHardware, cleared when no Direct3D device can be used: the one
    // flag that chooses the Direct3D paths of sprites, panorama and 3D.
    u8 m_HardwareDisplay = 0;
    u8 m_Use32BitsSprites = 0;
    u8 m_SoftBilinear = 0;
    C3DCamera m_ScreenCamera;
    C3DCamera m_InterfaceCamera;
    CPixelFormat m_ScreenFormat;
    CPixelFormat m_TextureFormat; // a8r8g8b8 on the hardware path, else the screen format
    CPixelFormat m_SecondTextureFormat;
    // The square work surfaces of 16, 32, 64, 128 and 256 pixels.
    CNamedSurface m_SquareSurfaces[5];
    double m_TimeBase = 0.0;   // clock seconds when the engine time last restarted
    double m_TimeOffset = 0.0; // engine time at that restart
    CDirectDrawWindow m_Window;
    u8 m_LogFlag = 0;
    i32 m_DebugFlags = 0;
    u8 m_AmbianceDuringVideo = 1;
    float m_SubtitleBaseTime = 100.0f;
    u16 m_ScreenWidth = 0;
    u16 m_ScreenHeight = 0;
    std::map<CSoundManagerEx*, u32> m_SoundManagers; // used as a set, in address order
    u8 m_DiscRequest = 0;
    u8 m_FullScreen = 0;
    i32 m_DataSet = 1; // dataset 0, 1, 2 read as 1, 2, 3: the quality of the panorama's faces
    u8 m_Active = 0;
    u8 m_Debugger = 0;
    u8 m_DevMode = 0;
    u8 m_DemoMode = 0;
    u32 m_EngineTime = 0; // milliseconds
    float m_FrameRate = 60.0f;
    CCursorState m_CursorState;
    u8 m_DestroyingLevels = 0;
    std::string m_DestroyName;
    u8 m_Initialized = 0;
    u8 m_HideZonesAndSprites = 0;
    u8 m_LevelHiddenForVideo = 0;
    u8 m_ModuleActive = 0;
    u8 m_ModuleFrameSuspended = 0;
    u8 m_SuppressActionNotifies = 0;
    i32 m_InsertDiscAnswer = -1;
    u32 m_InsertDiscDisc = 0;
    u8 m_VideoEnded = 0;
    u8 m_VideoToStart = 0;
    std::string m_VideoToStartFile;
    i32 m_VideoToStartX = 0;
    i32 m_VideoToStartY = 0;
    i32 m_VideoToStartWidth = 0;
    i32 m_VideoToStartHeight = 0;
    std::string m_VideoToStartSubtitles;
    CSchedulerEvent m_FrameEvent;
    u8 m_HighResolution = 0;
    void* m_PreviousWindowProc = nullptr;
    HWND m_WindowHandle = nullptr;
    HINSTANCE m_InstanceHandle = nullptr;
    void* m_Icon = nullptr;
    u8 m_ForcedCursor = 0;
    u8 m_ForcedCursorSecondFrame = 0;
    u32 m_ForcedCursorIndex = 14;
    u8 m_MenuMusicPausedForVideo = 0;
    CFontManager m_FontManager;
    CCursorRecord* m_CursorTable = nullptr;
    u32 m_CursorCount = 0;
    u32 m_CurrentCursor = kDefaultCursor;
    u8 m_CenterMouse = 0;
    u8 m_CursorSetThisFrame = 0;
    u8 m_CursorLock = 0;
    CVideoItem* m_VideoItem = nullptr; // owned
    u8 m_VideoPlaying = 0;
    CTransition* m_Transition = nullptr; // made and disposed of by slots 29 and 30
    CTgaItem* m_MaskItem = nullptr;      // owned
    CInterface* m_CurrentInterface = nullptr;
    CInterface* m_SecondInterface = nullptr; // the game's permanent interface
    CScriptObject* m_CurrentModule = nullptr;
    std::vector<CScriptObject*> m_ModuleStack; // modules and interfaces below the current module
    // Modules closed from inside their own calls, to be deleted (owned).
    std::vector<CScriptObject*> m_DetachedModules;
    u32 m_ModuleCallDepth = 0;

    // While one lives the frame is calling into the current module or
    // interface (their updates, drawing, scripts, start): a module closed
    // at once then outlives the call. The outermost one deletes the
    // detached modules as it goes.
    class ModuleCall
    {
    public:
        explicit ModuleCall(CCore& core) : m_Core(core) { ++m_Core.m_ModuleCallDepth; }
        ~ModuleCall()
        {
            if (--m_Core.m_ModuleCallDepth == 0)
                m_Core.DeleteDetachedModules();
        }
        ModuleCall(const ModuleCall&) = delete;
        ModuleCall& operator=(const ModuleCall&) = delete;

    private:
        CCore& m_Core;
    };
    void DeleteDetachedModules();
    CScreen* m_MenuScreen = nullptr;           // owned
    u8 m_MenuShown = 0;
    CSaveManager* m_SaveManager = nullptr;   // owned
    CPrintManager* m_PrintManager = nullptr; // owned
    CSequencer* m_Sequencer = nullptr;       // owned
    std::map<std::string, CLevel*> m_Levels; // owned
    std::map<std::string, CLevel*>::iterator m_CurLevel = m_Levels.end();
    u8 m_HasCurLevel = 0;
    u8 m_GotoPending = 0;
    std::string m_GotoVideo;
    std::string m_GotoFirstView;
    std::string m_GotoDecor;
    std::string m_GotoScene;
    std::string m_GotoView;
    u8 m_ChangePending = 0;
    std::string m_TargetDecor;
    std::string m_TargetScene;
    std::string m_TargetView;
    std::string m_PreviousDecor;
    std::string m_PreviousScene;
    u8 m_CameraTargetPending = 0;
    u8 m_CameraRestorePending = 0;
    CQuaternion m_CameraTargetOrientation{0.0f, 0.0f, 0.0f, 0.0f};
    C3DVector m_CameraTargetPosition;
    float m_CameraTargetValue = 0.0f; // the field of view
    std::string m_InstallPath;
    std::string m_Language;
    std::string m_SettingsPath;
    CScriptManager m_ScriptManager;
    CDataBase m_DataBase;
    CTextTable m_TextTable;
    CFileEngine m_FileEngine{*this};
    CFileManager m_FileManager;
    std::vector<CItem*> m_Items;       // run-time items, owned
    C3DRenderer* m_Renderer = nullptr; // owned
    // Left, right, middle now; left, right, middle at the previous frame.
    u8 m_MouseButtons[6] = {};
    CLevel* m_LevelToDeactivate = nullptr;
    CItem* m_MouseLinkItem = nullptr;
    float m_MouseLinkOffsetX = 0.0f;
    float m_MouseLinkOffsetY = 0.0f;
    u8 m_DrawCursorAfterLink = 0;
    u8 m_DrawLinkWhileCursorHidden = 0;
    // Set: a held dragged item no longer makes a scene sprite under the
    // mouse ask for cursor 12 (it chooses by its behaviour). The game
    // clears it at start-up.
    u8 m_SpritesIgnoreDrag = 0;
    std::string m_HoveredZoneName;
    std::string m_SelectedZoneName;
    u8 m_FocusReset = 0;
    std::set<CScriptText, std::less<>> m_IgnoredItems;
    std::vector<CEngineCommand> m_Commands;
    u8 m_ReInitGamePending = 0;
    u8 m_ReInitGameRunning = 0;
    u32 m_GameVersion[3] = {};
    u32 m_FlipsToSkip = 0;
    u8 m_IgnoredItemsChanged = 0;
    // The game's colour filter as the sprites take it on the Direct3D
    // display: while on, opaque sprites are drawn additively, their texture
    // doubled and tinted by the colour (0xAARRGGBB).
    u8 m_SpriteColorFilter = 0;
    u32 m_SpriteColorFilterColour = 0;
    // The character set of the LOC language, for the fonts (0 until one is
    // chosen).
    u32 m_FontCharSet = 0;

    // Engine time while the application is inactive (seconds).
    static double SavedEngineTime;

    // The frame procedure's process-wide state: where the queue resumes,
    // the frame-rate measurement, the go-to step, whether the cursor is held
    // at the centre (the panorama reads it) and the cursor drawn last.
    static u32 NextCommandIndex;
    static FrameRateRecord FrameRate;
    static u32 GotoStep;
    static u8 CursorCentred;
    static CSprItem* LastCursorDrawn;

    // Posted modules by the number their command carries.
    std::map<std::intptr_t, CScriptObject*> m_PostedModules;
    std::intptr_t m_NextModuleId = 1;
    // The disc root: a drive letter, a colon, a backslash.
    char m_DiscRoot[4] = {'C', ':', '\\', '\0'};

private:
    void Frame();
    void RunRequests();
    // True when it started a video (the rest of the queue waits).
    bool RunRequest(u32 index);
    bool StartVideoNow(const std::string& file, i32 x, i32 y, i32 width, i32 height, const std::string& subtitles);
    void CloseVideoNow();
    // Stops and deletes the video item, posting its "End" first.
    void DeleteVideoItem();
    bool IsChangePending() const;
    void DrawInterface();
    void ApplyCameraTarget();
    CLevel* CurLevel() const;
    // The current level, or a trace naming the operation and null.
    CLevel* CurLevelOrTrace(const char* operation) const;
    void ForgetLevel(CLevel* level);
    void DeleteCurrentModule();
    bool AskForDisc(u8 location);
    void ShadeRectHardware(const CRect* rect, const u32* colour);
    void ReadSettings();
    // Writes without the script rules (the engine's own writes).
    bool WriteSetting(const char* section, const char* key, const char* value);
    void DeleteItemAt(std::size_t index);
    // The run-time item is being deleted: no cursor record keeps it.
    void ForgetCursorSprite(const CItem* item);
    // Projection centre at the middle, clip rectangle the whole area, a
    // 76-degree field of view over it, near 1.5, far 100,000.
    static void SetUpCamera(C3DCamera& camera, i32 width, i32 height);
    // The DirectDraw parts of the square work surfaces, 256 down to 16
    // pixels, on the hardware display only.
    void CreateSquareSurfaces();
    void ReleaseSquareSurfaces();
};
