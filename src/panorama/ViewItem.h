#pragma once
// The view item (kind 16): a named camera view of the panorama, that scenes
// turn to when a script, a zone or a travel asks for it by name. It draws
// nothing, is never under the cursor and takes no script.
#include "core/Item.h"
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"

#include <string>
#include <utility>
#include <vector>

class CScene;

// A view handed to the panorama item: where the viewpoint is, where it looks
// and how wide.
struct CViewRecord
{
    std::string names[2];
    CQuaternion rotation;
    C3DVector position;
    float fieldOfView = 0.0f; // radians
    u32 values[3] = {};       // the owner's; the panorama only copies them
};

// A view's record in a level file, after the item header: the name (an i32
// length and its bytes), the rotation as a quaternion x, y, z, w, the
// position x, y, z and the field of view in radians, all f32. Before the
// values are read it holds the identity rotation and position 0.
struct ViewRecord
{
    std::string name;
    CQuaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    C3DVector position;
    float fieldOfView = 0.0f;
};

class CViewItem : public CItem
{
public:
    CViewItem() : CItem(kItemView) {}

    // ---- the loader "CViewItem"
    static bool RegisterLoader();
    // False, with a trace, for a record cut short or a name that does not
    // fit; the record stays in *record for the caller to give back.
    static bool ReadItemData(u32 fileHandle, void** record);
    static CItem* Creater(void* record, CScene* scene);
    static void Destroyer(void* record, CScene* scene);
    static std::vector<std::pair<std::string, std::string>> Describer(const void* record);

    void Destroy() override {}
    bool HitTest(float, float) override { return false; }
    // Names the item (zero position and size) and keeps the record, which
    // must outlive the item.
    bool Create(const char* name, ViewRecord* record);
    bool HitTestView(float, float) { return false; }

    // The view the scene hands to the panorama: the loaded record, or the
    // identity view for an item built without one.
    ViewRecord* m_Record = &m_Own;

private:
    ViewRecord m_Own;
};
