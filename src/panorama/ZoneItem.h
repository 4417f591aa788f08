#pragma once
// The zone item (kind 18): an invisible, clickable quadrilateral of a scene.
// In a panorama its corners are points of the panorama's world, in a fixed
// view screen pixels (x and y). Every frame it tests the cursor, chooses the
// cursor shape, tells the scene's script of enter, leave and press, and on a
// press asks the core for its destination. Main thread only.
#include "core/Item.h"
#include "graphics/Vector.h"

#include <string>
#include <utility>
#include <vector>

class CCore;
class CScene;

// A zone's record in a level file, after the item header: the name, four
// corners of three f32, the destination decor, scene and view, a u8 travel
// flag, then the travel video and travel view only when the flag is not 0.
// The item keeps references into it, so it lives as long as the item.
struct ZoneRecord
{
    std::string name;
    C3DVector quad[4];
    std::string decor;
    std::string scene; // "unknow" (any case): an isolated zone
    std::string view;
    u8 travel = 0;
    std::string travelVideo;
    std::string travelView;
};

// A point and corners in screen pixels.
struct CIntPoint
{
    i32 x = 0;
    i32 y = 0;
};

// 1 when the point lies inside the quadrilateral by the crossing rule, else
// 0. A corner's edge to its predecessor counts where y lies in [yi, yj) or
// [yj, yi); the crossing x is truncated toward zero and the point counts
// when it lies left of it, so a rectangle holds its top and left edges and
// not its bottom and right ones. Computed in 64 bits: any corners give a
// defined answer.
int IsPointInQuad(const CIntPoint& point, const CIntPoint corners[4]);

// The cursor has left the hovered zone or sprite ("ZCN" or "SPW" and its
// name) for the item whose script handle is given: that script hears the
// leave (ZoneClicNotify or SpriteNotify, name, 0, 0) and the hovered name
// is emptied. Nothing while nothing is hovered.
void LeaveHovered(CCore& core, i32 script);
// The item chooses the cursor of this frame: with a script handle it posts
// the action "SetCursor" (0, cursor), delivered at the end of the frame,
// without one the core selects it at once; a negative cursor chooses none.
// Either way the core's cursor-chosen flag is set.
void ChooseCursor(CItem& item, CCore& core, i32 cursor);

class CZoneItem : public CItem
{
public:
    CZoneItem() : CItem(kItemZone) {}
    ~CZoneItem() override = default;

    // ---- the loader "CZoneItem"
    static bool RegisterLoader();
    // False, with a trace, for a record cut short or a string that does not
    // fit; the record stays in *record for the caller to give back.
    static bool ReadItemData(u32 fileHandle, void** record);
    // Null, traced, when the scene has no background item yet.
    static CItem* Creater(void* record, CScene* scene);
    static void Destroyer(void* record, CScene* scene);
    static std::vector<std::pair<std::string, std::string>> Describer(const void* record);

    // ---- item operations
    void Destroy() override;
    void OnPaint() override {} // a zone is invisible
    void Update(u32 timeMs) override;

    // Keeps the references; the strings and the flag must outlive the item.
    bool Create(const char* name, const C3DVector* quad, const char* decor, const char* scene, const char* view,
                const u8* travel, const char* travelVideo, const char* travelView);
    // False for null.
    bool SetWarp(CItem* background);
    // The cursor at (x, y) in screen pixels against the quad: through the
    // panorama camera when the background is a panorama, in screen pixels
    // otherwise. False when disabled or without a background.
    bool HitTestZone(i32 x, i32 y);
    // The screen-pixel test alone, on the corners truncated.
    bool HitTestQuad(i32 x, i32 y);

    // ---- class-wide switches
    static void EnableZones(bool on) { s_Enabled = on; }
    static bool ZonesEnabled() { return s_Enabled; }
    // Isolated zones ("unknow" scene) show cursor 8 only while handled.
    static void SetHandleIsolatedZone(bool handle) { s_IsolatedNotHandled = !handle; }
    static bool IsolatedZonesHandled() { return !s_IsolatedNotHandled; }

    const C3DVector* m_Quad = nullptr;
    CItem* m_Background = nullptr; // the scene's panorama or fixed view, not owned
    const char* m_Decor = "";
    const char* m_SceneName = "";
    const char* m_View = "";
    const u8* m_Travel = nullptr;
    const char* m_TravelVideo = "";
    const char* m_TravelView = "";
    CScene* m_Scene = nullptr;

private:
    // Tells the script that the cursor left this zone.
    void SendLeave();

    inline static bool s_Enabled = true;
    inline static bool s_IsolatedNotHandled = true;
};
