#pragma once
// A scene of a decor: a panorama (CWarpScene) or a view through the decor
// camera that bears its name (CCameraScene), with its items and its script.
// It is read once from the level file as a list of item entries; its items
// are built only while it is active (the current scene of the active decor):
// activation builds and files them, carries sprite sounds and sprite-world
// animation states over from the decor's previous scene, starts the ambiance
// and initialises the script; deactivation undoes it and deletes the items.
// While active it is updated and drawn once per frame. Main thread only.
#include "core/AmbianceList.h"
#include "core/ScriptObject.h"
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"

#include <map>
#include <string>
#include <vector>

class CDecor;
class CItem;
class CSpwItem;
struct CItemEntry;
struct SpwAnimation;

// Scene types of the level file.
enum : u32
{
    kScenePanorama = 0, // drawn, its view can be saved
    kSceneNoAmbiance = 1,
    kSceneCamera = 2,
};

class CScene : public CScriptObject
{
public:
    // Destroy, then the ambiance and the lists go.
    ~CScene() override;

    using CScriptObject::Create;

    // ---- the scriptable object's operations
    // Gives the script back, then deletes every built item and gives each
    // record back to its kind's Destroyer; the entries go.
    void Destroy() override;
    void Update(u32 timeMs) override;
    // Only the re-creation check: items are built again when the ignored
    // items changed.
    void Draw() override;
    // Each built item's Refresh; a trace per entry without a built item.
    void Refresh() override;
    void Rebuild() override {}
    bool PlayAnimSpriteNoTimeReset(const char* sprite, const char* anim, i32 mode) override;
    bool PlayAnimSprite(const char* sprite, const char* anim, i32 mode) override;
    i32 StopAnimSprite(const char* sprite) override;
    bool PauseAnimSprite(const char* sprite, bool pause) override;

    // ---- the scene's own
    virtual bool Create(CDecor* decor, const char* name, const char* scriptFile, float volume);
    virtual void Activate();
    virtual void Deactivate();
    virtual bool View(const char* view, bool smooth);
    virtual C3DFrame* GetWarpFrame();
    virtual bool IsViewChangeDone() { return true; }
    virtual void SetCurCamera(const CQuaternion* rotation, const C3DVector* position, float fieldOfView);
    virtual void GetViewPosition(C3DVector* out) { (void)out; }
    virtual float GetFieldOfView() { return 0.0f; }
    virtual void GetViewRotation(CQuaternion* out) { (void)out; }
    virtual void GetView(CQuaternion* rotation, C3DVector* position, float* fieldOfView);

    // A null entry is traced and refused; the scene owns the entry.
    bool AddItem(CItemEntry* entry);
    // Builds the entries' items that are not built and not ignored, deletes
    // the built ones that are ignored, and files them by kind; the
    // interface's progress bar follows.
    bool CreateItems();
    // Deletes the built items; the entries and their records stay.
    void DestroyItems();
    // The first sprite world of that name, else the view item when it has
    // the name, else the first other item of that name; views are not
    // found. Names compare exactly.
    CItem* FindItemPtr(const char* name) const;
    // The named animation of the first sprite world with that entity id.
    SpwAnimation* FindEntityAnim(const char* entityId, const char* anim) const;
    // The first sprite world with that entity id: its world position, a copy
    // of its frame, or its frame set to a copy's transform. False when no
    // sprite world has the id. No caller in the engine uses them.
    bool GetEntityPosition(const char* entityId, C3DVector* out) const;
    bool GetEntityFrame(const char* entityId, C3DFrame& out) const;
    bool SetEntityFrame(const char* entityId, const C3DFrame& frame);
    // The sound manager and the ambiance, with the engine time read afresh.
    void UpdateSounds();
    // The decor camera named like the scene, looked up once.
    C3DCamera* GetCamera();
    // Nearest first, from the reference frame's world position.
    void SortSpriteWorlds(const C3DFrame* reference);

    u32 m_SpriteMemory = 0;
    u32 m_SceneMemory = 0;
    std::vector<CItemEntry*> m_Entries;    // owned, in file order
    std::vector<CSpwItem*> m_SpriteWorlds; // not owned
    std::vector<CItem*> m_OtherItems;      // not owned
    std::map<std::string, CItem*> m_Views; // not owned
    std::map<std::string, std::string> m_SpriteSounds;
    u32 m_Type = 0;
    CDecor* m_Decor = nullptr;
    CItem* m_ViewItem = nullptr; // not owned
    C3DCamera* m_Camera = nullptr;
    u8 m_CameraLookedUp = 0;
    i32 m_LastUpdate = -1;
    u8 m_Active = 0;
    CAmbianceList m_Ambiance;

protected:
    CScene() = default;
    // The sprite worlds of one layer painted from the last to the first.
    void PaintSpriteWorlds(u32 layer);
    void PaintOtherItems();
};

// Type 2: seen through the decor camera of the scene's name.
class CCameraScene : public CScene
{
public:
    void Draw() override;
};

// Every other type: a panorama; only type 0 is drawn.
class CWarpScene : public CScene
{
public:
    void Draw() override;
    bool View(const char* view, bool smooth) override;
    C3DFrame* GetWarpFrame() override;
    bool IsViewChangeDone() override;
    void SetCurCamera(const CQuaternion* rotation, const C3DVector* position, float fieldOfView) override;
    void GetViewPosition(C3DVector* out) override;
    float GetFieldOfView() override;
    void GetViewRotation(CQuaternion* out) override;
    void GetView(CQuaternion* rotation, C3DVector* position, float* fieldOfView) override;
};

// The name after "SPW" or "ZCN" as "%s" reads it: up to the first white
// space, at most 255 characters.
std::string ReadPrefixedName(const std::string& text, std::size_t prefixLength);
