#include "panorama/ViewItem.h"

#include "core/Core.h"
#include "core/Level.h"
#include "core/LevelFile.h"
#include "core/Scene.h"
#include "panorama/FixedViewItem.h"
#include "panorama/RecordText.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Trace.h"
#include "ui/PictureBlit.h"

#include <memory>
#include <new>

namespace
{
// The record sizes the registry is given; kept, never read back.
constexpr u32 kViewRecordSize = 0x30;
constexpr u32 kFixedViewRecordSize = 0x30;
} // namespace

// ---------------------------------------------------------------- view item

bool CViewItem::RegisterLoader()
{
    if (!CItem::AddLoader("CViewItem", &CViewItem::ReadItemData, &CViewItem::Creater, &CViewItem::Destroyer,
                          kViewRecordSize))
        return false;
    CItem::SetDescriber("CViewItem", &CViewItem::Describer);
    return true;
}

bool CViewItem::ReadItemData(u32 fileHandle, void** record)
{
    const char* context = "Erreur( CViewItem \\ Loader )";
    try
    {
        auto* data = new ViewRecord();
        *record = data;
        CCore* core = CCore::GetInstance();
        if (!core)
            return false;
        CFileManager& files = core->m_FileManager;
        if (!LevelFile::ReadString(files, fileHandle, data->name, context))
            return false;
        // Read into a copy, so that a record cut short keeps its defaults
        // where a value could not be read.
        float values[8] = {data->rotation.x, data->rotation.y, data->rotation.z, data->rotation.w,
                           data->position.x, data->position.y, data->position.z, data->fieldOfView};
        bool whole = true;
        for (float& value : values)
            if (!(whole = LevelFile::ReadF32(files, fileHandle, value)))
                break;
        if (!whole)
        {
            DebugTrace("%s : Erreur lecture de la vue !", context);
            return false;
        }
        data->rotation = CQuaternion(values[0], values[1], values[2], values[3]);
        data->position = C3DVector(values[4], values[5], values[6]);
        data->fieldOfView = values[7];
        return true;
    }
    catch (...)
    {
        DebugTrace("%s : Erreur allocation stucture loader  !\n", context);
        return false;
    }
}

CItem* CViewItem::Creater(void* record, CScene*)
{
    auto* data = static_cast<ViewRecord*>(record);
    if (!data)
        return nullptr;
    std::unique_ptr<CViewItem> item(new (std::nothrow) CViewItem());
    if (!item || !item->Create(data->name.c_str(), data))
        return nullptr;
    return item.release();
}

void CViewItem::Destroyer(void* record, CScene*)
{
    delete static_cast<ViewRecord*>(record);
}

std::vector<std::pair<std::string, std::string>> CViewItem::Describer(const void* record)
{
    const auto* data = static_cast<const ViewRecord*>(record);
    const CQuaternion& q = data->rotation;
    return {{"itemName", RecordJsonText(data->name)},
            {"rotation", "[" + RecordJsonNumber(q.x) + ", " + RecordJsonNumber(q.y) + ", " + RecordJsonNumber(q.z) +
                             ", " + RecordJsonNumber(q.w) + "]"},
            {"position", RecordJsonVector(data->position)},
            {"fieldOfView", RecordJsonNumber(data->fieldOfView)}};
}

bool CViewItem::Create(const char* name, ViewRecord* record)
{
    if (!CItem::CreateBase(name, 0.0f, 0.0f, 0.0f, 0.0f))
        return false;
    if (record)
        m_Record = record;
    return true;
}

// ---------------------------------------------------------------- fixed view

bool CFixedViewItem::RegisterLoader()
{
    if (!CItem::AddLoader("CFixedViewItem", &CFixedViewItem::ReadItemData, &CFixedViewItem::Creater,
                          &CFixedViewItem::Destroyer, kFixedViewRecordSize))
        return false;
    CItem::SetDescriber("CFixedViewItem", &CFixedViewItem::Describer);
    return true;
}

bool CFixedViewItem::ReadItemData(u32 fileHandle, void** record)
{
    const char* context = "Erreur( CFixedViewItem \\ Loader )";
    try
    {
        auto* data = new FixedViewRecord();
        *record = data;
        CCore* core = CCore::GetInstance();
        if (!core)
            return false;
        CFileManager& files = core->m_FileManager;
        return LevelFile::ReadString(files, fileHandle, data->name, context) &&
               LevelFile::ReadString(files, fileHandle, data->picture, context) &&
               LevelFile::ReadString(files, fileHandle, data->kept, context);
    }
    catch (...)
    {
        DebugTrace("%s : Erreur allocation stucture loader  !\n", context);
        return false;
    }
}

CItem* CFixedViewItem::Creater(void* record, CScene* scene)
{
    const auto* data = static_cast<const FixedViewRecord*>(record);
    CCore* core = CCore::GetInstance();
    if (!data || !core)
        return nullptr;
    std::unique_ptr<CFixedViewItem> item(new (std::nothrow) CFixedViewItem());
    if (!item)
        return nullptr;
    if (!item->Create(data->name.c_str(), data->picture.c_str(), 0.0f, 0.0f, static_cast<float>(core->m_ScreenWidth),
                      static_cast<float>(core->m_ScreenHeight)))
    {
        DebugTrace("Erreur( CFixedViewItem \\ Creater ) : Erreur création objet  !\n");
        return nullptr;
    }
    if (scene)
    {
        item->SetScript(scene->GetScriptHandle());
        item->SetNotify(true, reinterpret_cast<std::uintptr_t>(scene));
        scene->m_ViewItem = item.get();
    }
    return item.release();
}

void CFixedViewItem::Destroyer(void* record, CScene*)
{
    delete static_cast<FixedViewRecord*>(record);
}

std::vector<std::pair<std::string, std::string>> CFixedViewItem::Describer(const void* record)
{
    const auto* data = static_cast<const FixedViewRecord*>(record);
    return {{"itemName", RecordJsonText(data->name)},
            {"picture", RecordJsonText(data->picture)},
            {"kept", RecordJsonText(data->kept)}};
}

bool CFixedViewItem::Create(const char* name, const char* file, float x, float y, float width, float height)
{
    if (!CItem::CreateBase(name, x, y, width, height))
    {
        DebugTrace("Erreur( CFixedViewItem \\ Create ) : Erreur creation class de base !\n");
        return false;
    }
    CCore* core = CCore::GetInstance();
    if (!core)
        return false;
    // The picture load that follows can take long: let the decor's sounds
    // run on first.
    if (CDecor* decor = core->GetCurDecorPtr())
        decor->UpdateSounds();
    // A picture that cannot be read is the picture item's to trace; the
    // view stays, showing nothing.
    if (m_Background.Create("Background", file, &core->m_Window, 0.0f, 0.0f))
        TraceUncoveredScreen(file);
    return true;
}

void CFixedViewItem::TraceUncoveredScreen(const char* file) const
{
    const CCore* core = CCore::GetInstance();
    u32 rw = 0, rh = 0;
    PictureReference(rw, rh);
    // A picture of the screen's size at the origin is drawn whole.
    if (!core || !rw || !rh || m_Background.m_FullScreen)
        return;
    // The size the picture is drawn at, as the picture item computes it.
    const u32 W = core->m_ScreenWidth, H = core->m_ScreenHeight;
    const u32 pw = m_Background.m_PictureWidth, ph = m_Background.m_PictureHeight;
    const u32 dw = W * pw / rw, dh = H * ph / rh;
    if (dw == W && dh == H)
        return;
    // Kept as drawn (a larger picture shows its top-left corner, a smaller
    // one leaves the rest of the screen as the last scene left it): the
    // line tells the author which picture is not made for the screen.
    DebugTrace("Erreur( CFixedViewItem \\ Create ) : image %s de %ux%u dessinée en %ux%u sur un écran de %ux%u !",
               file ? file : "", pw, ph, dw, dh, W, H);
}

void CFixedViewItem::OnPaint()
{
    if (m_Visible)
        m_Background.OnPaint();
}

void CFixedViewItem::Update(u32 timeMs)
{
    CItem::Update(timeMs);
    // Cursor 8 every frame, without claiming the frame's choice: zones
    // updated after this item choose their own.
    if (m_Script != -1)
        NotifyScript("SetCursor", 0, 8);
    else if (CCore* core = CCore::GetInstance())
        core->SelectCursor(8);
}

void CFixedViewItem::Refresh()
{
    m_Target = &BackSurface;
    CItem::Refresh();
    m_Background.Refresh();
}
