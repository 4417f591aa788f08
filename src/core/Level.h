#pragma once
// Levels and decors, the two levels of the scene model above the scenes. A
// level is what one level file holds: a name and decors by name, at most one
// of them current. A decor is a place made of scenes (at most one current),
// with the 3D frames and cameras of its ".db" file, an ambiance list and,
// while it is its level's current decor, a sound manager of its own.
//
// Level file (little-endian; a string is an i32 length n and n bytes, n <= 0
// the empty string): the level name, a u32 decor count, then per decor its
// name, a u32 scene count, the scene records (read by CSceneLoader), the
// decor's ambiance list and the base name of its ".db" file. Main thread
// only.
#include "core/AmbianceList.h"
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "host/Types.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CDecor;
class CScene;
class CSoundManagerEx;
class CQuaternion;
class C3DVector;

// What a sprite world was playing when its scene was left, kept by the decor
// under the sprite world's entity id.
struct SpwAnimState
{
    std::string animation;
    i32 frameOffset = 0;
    i32 loopCounter = 0;
    i32 phase = 0;
    bool visible = true;
};

// Frame names compare without regard to ASCII letter case.
struct CFrameNameLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};

class CLevel
{
public:
    CLevel() = default;
    virtual ~CLevel();

    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // Reads a level file through the core's file manager. The new level is
    // handed out through levelOut before reading starts and its name through
    // nameOut. A file that does not open gives false (the empty level stays
    // with the caller); a damaged file or a second decor of one name fails
    // with a trace, the partly read level deleted and levelOut null.
    static bool Create(const char* fileName, std::string& nameOut, CLevel*& levelOut);

    void SetNames(const char* name, const char* fileName);
    // False, with no message, when the name exists; the level owns the decor.
    bool AddDecor(const char* name, CDecor* decor);
    // The current decor is left alone when it is the one named; otherwise
    // the old one is deactivated and the named one activated. Scenes are not
    // touched. False, traced, when no decor has the name.
    bool SetCurDecor(const char* name);
    // Deactivates the current decor; no current decor afterwards. True.
    bool UnActiveCurDecor();
    // Deletes every decor; no current decor afterwards.
    void Destroy();

    // Forwarders to the current decor; false, nothing or null without one.
    bool SetCurScene(const char* scene);
    bool View(const char* view, bool smooth);
    void SetCurCamera(const CQuaternion* rotation, const C3DVector* position, float fieldOfView);
    bool ActiveCurScene();
    bool UnActiveCurScene();
    // The script globals of the current place, with a current decor.
    void SaveWarpState();

    CDecor* GetCurDecorPtr() const;
    // The current decor's current scene; null without a current decor.
    CScene* GetCurScenePtr() const;
    const std::string& GetName() const { return m_Name; }
    const std::string& GetFileName() const { return m_FileName; }
    // Null when there is no current decor (or scene); empty when unnamed.
    const char* GetCurDecorName() const;
    const char* GetCurSceneName() const;

    std::map<std::string, CDecor*> m_Decors; // owned
    std::map<std::string, CDecor*>::iterator m_CurDecor = m_Decors.end();
    u8 m_HasCurDecor = 0;
    std::string m_FileName;
    std::string m_Name;
};

class CDecor
{
public:
    CDecor() = default;
    virtual ~CDecor();

    CDecor(const CDecor&) = delete;
    CDecor& operator=(const CDecor&) = delete;

    // Reads one decor record from the file position: scenes, ambiance list
    // and frames file, then the frames. The decor is handed out through
    // decorOut (the caller deletes it when the read fails).
    static bool Create(u32 fileHandle, std::string& nameOut, CDecor*& decorOut, CLevel* level);
    void Init(CLevel* level, const char* name);

    // An existing name is traced and refused; the decor owns the scene.
    bool AddScene(const char* name, CScene* scene);
    // Deactivates the old current scene (when active), then makes the named
    // one current and activates it, also when it was current already.
    bool SetCurScene(const char* name);
    // A fresh sound manager, registered with the core and given to the
    // current interface; the ambiance is to be started again.
    void Activate();
    // Deactivates the current scene (it stays current), stops the ambiance,
    // destroys the sprite sounds and lets the sound manager go.
    void UnActivate();
    void ReleaseSoundManager();
    // The current scene's update when it is active, then the sounds.
    // Without a current scene it traces so once until a scene becomes
    // current or the decor is activated again (it runs every frame).
    void Update(u32 timeMs);
    // The sound manager and the ambiance, with the engine time read afresh.
    void UpdateSounds();
    // The current scene, or null, traced as Update traces.
    CScene* GetCurScenePtr() const;
    bool View(const char* view, bool smooth);
    void SetCurCamera(const CQuaternion* rotation, const C3DVector* position, float fieldOfView);
    bool ActiveCurScene();
    bool UnActiveCurScene();
    // The current scene's GetView.
    void GetView(CQuaternion* rotation, C3DVector* position, float* fieldOfView);
    // The frame of that name (any letter case); a default frame, and false,
    // when there is none.
    std::pair<bool, C3DFrame> GetFrame(const std::string& name) const;
    // The first camera whose name equals name exactly, or null.
    C3DCamera* FindCamera(const std::string& name);
    // The frame "warp%03d" of the core's current scene named "Warp_%d"; a
    // default frame otherwise.
    C3DFrame GetWarpFrame() const;
    // The frames and cameras of "db\<frames file>.db". A file that does not
    // open or that the reader rejects is traced; the frames are then empty
    // and the cameras stay.
    void LoadFrames();
    // UnActivate, then deletes every scene; no current scene afterwards.
    void Destroy();
    const std::string& GetName() const { return m_Name; }

    // The seam through which Activate makes its sound manager (a plain
    // CSoundManagerEx unless a test installs another maker).
    using SoundManagerMaker = CSoundManagerEx* (*)();
    static SoundManagerMaker SetSoundManagerMaker(SoundManagerMaker maker);

    std::map<std::string, std::string> m_LoadedSounds;
    std::map<std::string, SpwAnimState> m_AnimStates;
    CLevel* m_Level = nullptr;
    std::map<std::string, CScene*> m_Scenes; // owned
    std::map<std::string, CScene*>::iterator m_CurScene = m_Scenes.end();
    u8 m_HasCurScene = 0;
    CSoundManagerEx* m_SoundManager = nullptr; // owned while active
    std::string m_Name;
    CAmbianceList m_Ambiance;
    u8 m_AmbianceStarted = 0;
    std::string m_FramesFile;
    std::map<std::string, C3DFrame, CFrameNameLess> m_Frames;
    std::vector<C3DCamera> m_Cameras;
    // The per-frame traces of a decor without a current scene already
    // written (kToldUpdate, kToldCurScene); cleared by a scene becoming
    // current and by Activate.
    mutable u8 m_NoSceneTold = 0;

private:
    static constexpr u8 kToldUpdate = 1;
    static constexpr u8 kToldCurScene = 2;
    // Runs on the current scene; without one, the operation's trace and
    // false.
    bool ForCurScene(const char* operation, const std::function<void(CScene&)>& run);
};

// "Warp_%d" read as the C library reads it (leading blanks, a sign, digits;
// text after the number ignored), without overflow: false when the name does
// not start that way or the number does not fit.
bool ParseWarpNumber(const std::string& name, int& number);
