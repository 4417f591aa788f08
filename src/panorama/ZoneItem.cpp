/*
 * Loads clickable zones from a level file and drives them each frame. ReadItemData fills a record,
 * Creater builds an item whose pointers lead into that record, and Destroyer frees the record,
 * which must not happen while the item is in use. Update runs the hit test and then works on state
 * shared through the core: the hovered name, the selected name, the cursor flag and the mouse
 * buttons. Because that state is shared, the order in which items are updated decides which of
 * several overlapping zones reacts.
 */
#include "panorama/ZoneItem.h"

#include "core/Core.h"
#include "core/LevelFile.h"
#include "core/Scene.h"
#include "graphics/Matrix.h"
#include "host/FloatConvert.h"
#include "panorama/RecordText.h"
#include "panorama/WarpItem.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "graphics/Geometry.h"

#include <memory>
#include <new>
#include <strings.h>

namespace
{
// Both prefixes must stay three characters long: LeaveHovered compares and cuts off exactly three.
constexpr const char* kZonePrefix = "ZCN";
constexpr const char* kSpritePrefix = "SPW";
// The record size the registry is given; kept, never read back.
constexpr u32 kZoneRecordSize = 0x94;
// The depth at which the cursor is unprojected (1/z): 10,000 units out, so
// a quad farther than that is never reached.
constexpr float kCursorInverseDepth = 0.0001f;

// Stops at the first failed read; the values before it have already been overwritten.
bool ReadFloats(CFileManager& files, u32 handle, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!LevelFile::ReadF32(files, handle, values[i]))
            return false;
    return true;
}
} // namespace

// With corners (0,0), (10,0), (10,10), (0,10) and the point (0,5), the left edge gives xc = 0 and
// does not count, the right edge gives xc = 10 and does, so the point is inside. The point (10,5)
// lies left of neither edge and is outside.
int IsPointInQuad(const CIntPoint& point, const CIntPoint corners[4])
{
    bool inside = false;
    const i64 x = point.x, y = point.y;
    // j trails i by one corner and starts at 3, so the edges taken are 3-0, 0-1, 1-2 and 2-3,
    // which closes the outline.
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const i64 xi = corners[i].x, yi = corners[i].y;
        const i64 xj = corners[j].x, yj = corners[j].y;
        // Each range includes its lower end only. Where the outline passes straight through a
        // corner's row, one of the two edges counts, not both; at a topmost or lowest corner both
        // or neither count, so the parity holds. Horizontal edges match neither range.
        if ((yi <= y && y < yj) || (yj <= y && y < yi))
        {
            // yj != yi here; the quotient truncates toward zero.
            const i64 xc = (y - yi) * (xj - xi) / (yj - yi) + xi;
            if (x < xc)
                inside = !inside;
        }
    }
    return inside ? 1 : 0;
}

void ChooseCursor(CItem& item, CCore& core, i32 cursor)
{
    if (cursor >= 0)
    {
        if (item.GetScript() != -1)
            item.NotifyScript("SetCursor", 0, cursor);
        else
            core.SelectCursor(cursor);
    }
    // Set for a negative cursor too, so a zone updated later in the frame does not put its own
    // cursor in place of "none".
    core.m_CursorSetThisFrame = 1;
}

void LeaveHovered(CCore& core, i32 script)
{
    if (core.m_HoveredZoneName.empty())
        return;
    // The name is copied first, so the text passed to the script stays valid even if the core's
    // string changes during the call.
    const std::string hovered = core.m_HoveredZoneName;
    // "ZCNdoor" yields "door". The length check matters because substr throws when the start lies
    // beyond the end of the string.
    const std::string previous = hovered.size() > 3 ? hovered.substr(3) : std::string();
    // Anything without the sprite prefix is treated as a zone.
    if (hovered.compare(0, 3, kSpritePrefix) == 0)
        core.m_ScriptManager.SpriteNotifyScript(script, previous.c_str(), false, false);
    else
        core.m_ScriptManager.ZoneClicNotifyScript(script, previous.c_str(), false, false);
    core.m_HoveredZoneName.clear();
}

// ---------------------------------------------------------------- loader

bool CZoneItem::RegisterLoader()
{
    if (!CItem::AddLoader("CZoneItem", &CZoneItem::ReadItemData, &CZoneItem::Creater, &CZoneItem::Destroyer,
                          kZoneRecordSize))
        return false;
    CItem::SetDescriber("CZoneItem", &CZoneItem::Describer);
    return true;
}

bool CZoneItem::ReadItemData(u32 fileHandle, void** record)
{
    const char* context = "Erreur( CZoneItem \\ Loader )";
    try
    {
        // Stored in *record before the first read, so each later failure leaves the caller
        // something Destroyer can delete, however little of it was filled.
        auto* data = new ZoneRecord();
        *record = data;
        CCore* core = CCore::GetInstance();
        if (!core)
            return false;
        CFileManager& files = core->m_FileManager;
        if (!LevelFile::ReadString(files, fileHandle, data->name, context))
            return false;
        // The corners must follow the outline in order: both hit tests join neighbours, and the
        // panorama test also splits the quad along the line from corner 0 to corner 2.
        for (C3DVector& corner : data->quad)
        {
            float xyz[3] = {};
            if (!ReadFloats(files, fileHandle, xyz, 3))
            {
                DebugTrace("%s : Erreur lecture de la zone !", context);
                return false;
            }
            corner = C3DVector(xyz[0], xyz[1], xyz[2]);
        }
        if (!LevelFile::ReadString(files, fileHandle, data->decor, context) ||
            !LevelFile::ReadString(files, fileHandle, data->scene, context) ||
            !LevelFile::ReadString(files, fileHandle, data->view, context))
            return false;
        if (!LevelFile::ReadU8(files, fileHandle, data->travel))
        {
            DebugTrace("%s : Erreur lecture du drapeau de voyage !", context);
            return false;
        }
        // With a zero flag the two strings are not in the file. Reading them anyway would consume
        // bytes belonging to whatever comes next.
        if (data->travel != 0)
            return LevelFile::ReadString(files, fileHandle, data->travelVideo, context) &&
                   LevelFile::ReadString(files, fileHandle, data->travelView, context);
        return true;
    }
    catch (...)
    {
        DebugTrace("%s : Erreur allocation stucture loader  !\n", context);
        return false;
    }
}

CItem* CZoneItem::Creater(void* record, CScene* scene)
{
    auto* data = static_cast<ZoneRecord*>(record);
    if (!data || !scene)
        return nullptr;
    // The smart pointer deletes the item on every early return below; release() hands it to the
    // caller only once it is complete.
    std::unique_ptr<CZoneItem> item(new (std::nothrow) CZoneItem());
    if (!item)
        return nullptr;
    // The view item must be set before any zone is created: SetWarp stores the pointer once, and
    // its type later decides which hit test runs.
    if (!scene->m_ViewItem)
    {
        DebugTrace("Erreur( CZoneItem \\ Creater ) : Erreur pas de warp ou de vue fixe pour la zone %s !",
                   data->name.c_str());
        return nullptr;
    }
    item->SetWarp(scene->m_ViewItem);
    // These pointers lead straight into the record. Changing one of its strings while the item
    // lives could move the text and leave the item with a stale pointer.
    if (!item->Create(data->name.c_str(), data->quad, data->decor.c_str(), data->scene.c_str(), data->view.c_str(),
                      &data->travel, data->travelVideo.c_str(), data->travelView.c_str()))
        return nullptr;
    item->SetScript(scene->GetScriptHandle());
    item->SetNotify(true, reinterpret_cast<std::uintptr_t>(scene));
    item->m_Scene = scene;
    return item.release();
}

void CZoneItem::Destroyer(void* record, CScene*)
{
    delete static_cast<ZoneRecord*>(record);
}

std::vector<std::pair<std::string, std::string>> CZoneItem::Describer(const void* record)
{
    const auto* data = static_cast<const ZoneRecord*>(record);
    std::string quad = "[";
    // The separator goes before every corner but the first, giving "[a, b, c, d]".
    for (int i = 0; i < 4; ++i)
        quad += (i ? ", " : "") + RecordJsonVector(data->quad[i]);
    quad += "]";
    std::vector<std::pair<std::string, std::string>> out = {
        {"itemName", RecordJsonText(data->name)},      {"quad", quad},
        {"decor", RecordJsonText(data->decor)},        {"scene", RecordJsonText(data->scene)},
        {"view", RecordJsonText(data->view)},          {"travel", std::to_string(data->travel)},
    };
    if (data->travel != 0)
    {
        out.emplace_back("travelVideo", RecordJsonText(data->travelVideo));
        out.emplace_back("travelView", RecordJsonText(data->travelView));
    }
    return out;
}

// ---------------------------------------------------------------- creation

void CZoneItem::Destroy()
{
    // Without a quad both hit tests answer false, so the corners in the record are no longer read.
    m_Quad = nullptr;
    CItem::Destroy();
}

bool CZoneItem::Create(const char* name, const C3DVector* quad, const char* decor, const char* scene,
                       const char* view, const u8* travel, const char* travelVideo, const char* travelView)
{
    if (!CItem::CreateBase(name, 0.0f, 0.0f, 0.0f, 0.0f))
        return false;
    m_Quad = quad;
    // Null strings become empty ones because Update passes m_SceneName to strcasecmp, which needs
    // a real string. The quad and the travel flag may stay null; they are checked where they are
    // used.
    m_Decor = decor ? decor : "";
    m_SceneName = scene ? scene : "";
    m_View = view ? view : "";
    m_Travel = travel;
    m_TravelVideo = travelVideo ? travelVideo : "";
    m_TravelView = travelView ? travelView : "";
    return true;
}

bool CZoneItem::SetWarp(CItem* background)
{
    if (!background)
        return false;
    m_Background = background;
    return true;
}

// ---------------------------------------------------------------- hit test

bool CZoneItem::HitTestZone(i32 x, i32 y)
{
    if (!m_Enabled || !m_Background || !m_Quad)
        return false;
    // The background's type tells what the corners mean: world points for a panorama, pixels for
    // anything else.
    if (!dynamic_cast<CWarpItem*>(m_Background))
        return HitTestQuad(x, y);

    // The cursor's ray in the panorama's world: unprojected 10,000 units out
    // through the panorama camera, turned as the camera frame is turned
    // against the root.
    const C3DCamera& camera = CWarpItem::s_Camera;
    const C3DVector screen(static_cast<float>(x), static_cast<float>(y), kCursorInverseDepth);
    C3DVector q;
    camera.Unproject(&q, &screen);
    CQuaternion rotation;
    camera.frame.GetRotation(&rotation, GetRootFrame());
    const C3DMatrix turn(&rotation);
    C3DVector direction;
    turn.Transform(&direction, &q);

    // Only the camera's rotation was applied, not its position, so the ray starts at the world
    // origin.
    const C3DVector origin(0.0f, 0.0f, 0.0f);
    // Hits on either face count, so the corners may run clockwise or counterclockwise.
    const u32 both = kHitFront | kHitBack;
    // The quad is tested as triangles 0-1-2 and 2-3-0, which share the diagonal; a hit in either
    // is enough.
    if (IntersectRayTriangle(origin, direction, m_Quad[0], m_Quad[1], m_Quad[2], both).code != 0)
        return true;
    return IntersectRayTriangle(origin, direction, m_Quad[2], m_Quad[3], m_Quad[0], both).code != 0;
}

bool CZoneItem::HitTestQuad(i32 x, i32 y)
{
    if (!m_Quad)
        return false;
    CIntPoint corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = {TruncateToInt32(m_Quad[i].x), TruncateToInt32(m_Quad[i].y)};
    return IsPointInQuad({x, y}, corners) != 0;
}

// ---------------------------------------------------------------- per frame

void CZoneItem::SendLeave()
{
    // The two flags tell the script what happened: false, false is a leave, true, false an enter
    // and true, true a press.
    if (CCore* core = CCore::GetInstance())
        core->m_ScriptManager.ZoneClicNotifyScript(m_Script, m_Name.c_str(), false, false);
}

void CZoneItem::Update(u32 timeMs)
{
    CItem::Update(timeMs);
    CCore* core = CCore::GetInstance();
    if (!core)
        return;
    const std::string own = kZonePrefix + m_Name;
    const bool scripted = m_Script != -1;

    // Must come before the return below, or switching zones off would leave this zone hovered with
    // no leave sent.
    if (!s_Enabled && core->m_HoveredZoneName == own && scripted)
    {
        SendLeave();
        core->m_HoveredZoneName.clear();
    }
    if (!core->m_CursorState.m_Visible || !s_Enabled)
        return;

    const bool under = HitTestZone(CursorX, CursorY) && m_Visible && m_Enabled;
    if (!under)
    {
        if (core->m_HoveredZoneName == own && scripted)
        {
            SendLeave();
            core->m_HoveredZoneName.clear();
        }
        return;
    }

    // The first item to choose a cursor keeps it; later zones under the cursor leave it alone.
    if (!core->m_CursorSetThisFrame)
    {
        const bool isolated = !s_IsolatedNotHandled && strcasecmp(m_SceneName, "unknow") == 0;
        ChooseCursor(*this, *core, isolated ? 8 : 9);
    }
    // The first zone under the cursor claims the selection. Overlapping zones updated after it
    // stop here and get neither press nor enter until the name is emptied again.
    if (!core->m_SelectedZoneName.empty())
        return;
    core->m_SelectedZoneName = own;

    if (core->m_MouseButtons[0] && !core->m_MouseButtons[3])
    {
        // A zone without a script always goes. With one, the script hears the press first, and a
        // false answer cancels the move.
        const bool go =
            !scripted || core->m_ScriptManager.ZoneClicNotifyScript(m_Script, m_Name.c_str(), true, true);
        if (go)
        {
            if (m_Travel && *m_Travel != 0)
                core->RequestGoto(m_Decor, m_SceneName, m_View, m_TravelVideo, m_TravelView);
            else
                core->RequestChangeScene(m_Decor, m_SceneName, m_View);
        }
        // The press is used up even when the script refused it, so no later zone that checks this
        // button acts on it as well.
        core->m_MouseButtons[0] = 0;
        return;
    }

    if (!scripted || core->m_HoveredZoneName == own)
        return;
    // The item left behind is told before this one announces its enter, so the script hears the
    // two in that order.
    LeaveHovered(*core, m_Script);
    core->m_ScriptManager.ZoneClicNotifyScript(m_Script, m_Name.c_str(), true, false);
}
