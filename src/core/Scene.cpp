/*
 * Holds the entries of a scene and turns them into live items while the scene is active. Activate
 * builds the items from their records, Update and Draw run them, Deactivate deletes them but keeps
 * the entries, and Destroy frees the entries too. The entries own the items; the sprite, view and
 * other lists hold plain pointers sorted out by kind, so an item must leave those lists when it is
 * deleted. Sprite worlds are kept nearest first and painted in reverse. Warp scenes share one
 * static camera, face table and target frame of the warp item, whichever scene is using them.
 */
#include "core/Scene.h"

#include "core/Core.h"
#include "core/Item.h"
#include "core/Level.h"
#include "host/SpriteLib.h"
#include "media/SoundManagerEx.h"
#include "panorama/SpwItem.h"
#include "panorama/ViewItem.h"
#include "panorama/WarpItem.h"
#include "platform/Trace.h"
#include "render3d/FaceScreenRect.h"
#include "script/ScriptManager.h"
#include "ui/Interface.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace
{
constexpr u32 kFaceLockBits = kImageLockRead | kImageLockWrite;

// Both points are taken relative to the root frame, so sprite worlds attached to different parents
// can still be compared.
float DistanceTo(const CSpwItem* item, const C3DVector& from)
{
    C3DVector position;
    item->m_Frame.GetPosition(&position, GetRootFrame());
    const C3DVector d = position - from;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Null for a null item and for a fixed view, which shares m_ViewItem with the warp; callers must
// test the result.
CWarpItem* AsWarp(CItem* item)
{
    return dynamic_cast<CWarpItem*>(item);
}

// The six faces locked for reading and writing around a copy, then released.
template <typename Copy> void WithFacesLocked(CWarpFaceTable& table, Copy copy)
{
    // The flags say what kind of lock is wanted, so they are set before Lock. Missing faces are
    // skipped here and again on release.
    for (CImage* face : table.m_Faces)
        if (face)
        {
            face->flags |= kFaceLockBits;
            face->Lock(0);
        }
    // Runs once with the whole table locked, since one copy may touch several faces.
    copy();
    for (CImage* face : table.m_Faces)
        if (face)
        {
            face->flags &= kImageUnlockMask;
            face->Unlock();
        }
}

// Made on first use and never freed, so it outlives all scenes. The one object is handed out to
// every caller.
C3DFrame& IdentityFrame()
{
    static C3DFrame* frame = new C3DFrame();
    return *frame;
}

// The object's own script manager wins over the core's; null when there is neither, so callers
// check.
CScriptManager* ScriptManagerOf(CScriptManager* own)
{
    if (own)
        return own;
    CCore* core = CCore::GetInstance();
    return core ? &core->m_ScriptManager : nullptr;
}
} // namespace

// Skips the prefix and the blanks after it, then takes up to 255 characters, stopping at the next
// blank. "SPW  door 3" with a prefix length of 3 starts at index 5 and gives "door". A text with
// nothing after the prefix gives an empty string. The casts to unsigned char matter because
// isspace is undefined for negative values.
std::string ReadPrefixedName(const std::string& text, std::size_t prefixLength)
{
    std::size_t i = prefixLength;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::size_t end = i;
    while (end < text.size() && end - i < 255 && !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    return i < text.size() ? text.substr(i, end - i) : std::string();
}

// ---------------------------------------------------------------- CScene

CScene::~CScene()
{
    // Overrides of derived classes cannot run from here, hence the qualified call. After an
    // earlier Destroy it finds no entries and no script left to destroy.
    CScene::Destroy();
}

bool CScene::Create(CDecor* decor, const char* name, const char* scriptFile, float volume)
{
    if (!CScriptObject::Create(name, scriptFile, volume))
    {
        DebugTrace("Erreur( CScene \\ Create ):Erreur appel fonction de base !");
        return false;
    }
    // -1 means "not updated yet": the first Update then reports 0 ms to the script instead of the
    // time since the clock began.
    m_LastUpdate = -1;
    m_Decor = decor;
    return true;
}

bool CScene::AddItem(CItemEntry* entry)
{
    if (!entry)
    {
        DebugTrace("Erreur( CScene \\ AddItem ):Pointeur d'item invalide !");
        return false;
    }
    // From here the scene owns the entry: Destroy deletes it together with its item.
    m_Entries.push_back(entry);
    return true;
}

// Can run again on a live scene, as Draw does when the ignored items change: existing items stay
// as they are, ignored ones are deleted, and entries without an item get one.
bool CScene::CreateItems()
{
    CCore* core = CCore::GetInstance();
    CInterface* interface = core ? core->m_CurrentInterface : nullptr;
    char count[16];
    std::snprintf(count, sizeof count, "%d", static_cast<int>(m_Entries.size()));
    if (interface)
        interface->ExecuteCommand("SetProgressBarRange", count);
    m_SpriteMemory = 0;
    m_SceneMemory = 0;
    for (CItemEntry* entry : m_Entries)
    {
        if (core && core->IsIgnoredItem(entry->name.c_str()))
        {
            if (CItem* item = entry->item)
            {
                // The lists do not own their items, so the pointer must be gone from all of them
                // before the delete below, or later updates and paints would use freed memory.
                m_SpriteWorlds.erase(std::remove(m_SpriteWorlds.begin(), m_SpriteWorlds.end(), item),
                                     m_SpriteWorlds.end());
                m_OtherItems.erase(std::remove(m_OtherItems.begin(), m_OtherItems.end(), item),
                                   m_OtherItems.end());
                if (m_ViewItem == item)
                    m_ViewItem = nullptr;
                // erase returns the following iterator; advancing an erased one would be invalid.
                for (auto it = m_Views.begin(); it != m_Views.end();)
                    it = it->second == item ? m_Views.erase(it) : std::next(it);
                delete item;
                // The entry and its record stay, and the null pointer lets a later call create the
                // item again once it is no longer ignored.
                entry->item = nullptr;
            }
        }
        else if (!entry->item && entry->creater)
        {
            // May give null; the entry then stays empty and the next CreateItems tries again.
            CItem* item = entry->creater(entry->record, this);
            entry->item = item;
            if (item)
            {
                switch (item->GetKind())
                {
                case kItemSpw:
                    // The static cast relies on kItemSpw being reported by CSpwItem objects alone.
                    m_SpriteWorlds.push_back(static_cast<CSpwItem*>(item));
                    break;
                case kItemView:
                    // Keyed by the entry's name, which is what View looks up. A second view of the
                    // same name replaces the first in the map, though its entry still owns the
                    // first.
                    m_Views[entry->name] = item;
                    break;
                case kItemWarp:
                case kItemFixedView:
                    // There is one view item per scene: with several warps or fixed views the last
                    // entry wins, and the others live on in their entries only.
                    m_ViewItem = item;
                    break;
                default:
                    m_OtherItems.push_back(item);
                    break;
                }
            }
        }
        // One step for every entry, including ignored and already created ones, so that the steps
        // add up to the range: 12 entries give a range of "12" and twelve steps of "1".
        if (interface)
            interface->ExecuteCommand("UpdateProgressBar", "1");
    }
    if (interface)
        interface->ExecuteCommand("CloseProgressBar", count);
    return true;
}

// Unlike Destroy, keeps the entries and their records, so that the next Activate can build the
// items again.
void CScene::DestroyItems()
{
    for (CItemEntry* entry : m_Entries)
    {
        delete entry->item;
        entry->item = nullptr;
    }
    m_SpriteWorlds.clear();
    m_OtherItems.clear();
    m_ViewItem = nullptr;
    m_Views.clear();
    Spw_FlushComp();
}

void CScene::Activate()
{
    m_LastUpdate = -1;
    // Without a sound manager the activation stops here: no items are created and m_Active is not
    // set.
    m_SoundManager = m_Decor ? m_Decor->m_SoundManager : nullptr;
    if (!m_SoundManager)
    {
        DebugTrace("Erreur( CScene \\ Activate ):Erreur pointeur de sound-manager invalide !");
        return;
    }
    m_SoundManager->SetNotifyScript(m_ScriptHandle);

    // Whatever this set holds after CreateItems counts as in use below. Names left from an earlier
    // activation would keep unused sounds loaded, so it is emptied first.
    m_SpriteSounds.clear();
    CreateItems();

    CCore* core = CCore::GetInstance();
    // Not null here: m_Decor supplied the sound manager above, so it is there as the fallback.
    CDecor* decor = core && core->GetCurDecorPtr() ? core->GetCurDecorPtr() : m_Decor;
    // Sprite sounds: the ones the previous scene loaded and this one does not
    // use go; the ones this scene adds are noted.
    for (auto it = decor->m_LoadedSounds.begin(); it != decor->m_LoadedSounds.end();)
    {
        if (m_SpriteSounds.count(it->first))
        {
            ++it;
            continue;
        }
        // The name is read from the map entry, so the sound is destroyed before the entry is
        // erased.
        m_SoundManager->DestroySound(it->first.c_str());
        it = decor->m_LoadedSounds.erase(it);
    }
    // emplace leaves names already present alone. With a and b loaded and a scene using b and c, a
    // is destroyed, b stays loaded and c is added.
    for (const auto& [name, value] : m_SpriteSounds)
        decor->m_LoadedSounds.emplace(name, name);

    // Animation states: only the sprite worlds of this scene keep theirs.
    for (auto it = decor->m_AnimStates.begin(); it != decor->m_AnimStates.end();)
    {
        const bool mine = std::any_of(m_SpriteWorlds.begin(), m_SpriteWorlds.end(),
                                      [&](const CSpwItem* spw) { return GetEntityId(spw) == it->first; });
        it = mine ? std::next(it) : decor->m_AnimStates.erase(it);
    }
    for (CSpwItem* spw : m_SpriteWorlds)
        spw->RestoreAnimState(decor);

    // The decor's ambiance starts with the first scene activated and runs on across scene changes;
    // the scene's own starts at every activation and is stopped by Deactivate.
    if (!decor->m_AmbianceStarted)
    {
        decor->m_Ambiance.Start(m_SoundManager);
        decor->m_AmbianceStarted = 1;
    }
    m_Ambiance.Start(m_SoundManager);
    // Set before the script's initialisation, so a Deactivate reached from that script is not
    // skipped. The script comes last because it may use the items and sounds prepared above.
    m_Active = 1;
    if (CScriptManager* scripts = ScriptManagerOf(m_ScriptManager))
        scripts->InitializeScript(m_ScriptHandle);
}

void CScene::Deactivate()
{
    // An inactive scene has nothing to leave: its script has been
    // uninitialised already (a decor deactivated and then destroyed would
    // otherwise run UnInitialize twice).
    if (!m_Active)
        return;
    // The animation states must be saved, and the script uninitialised, while the items still
    // exist; DestroyItems deletes them further down.
    for (CSpwItem* spw : m_SpriteWorlds)
        spw->SaveAnimState(m_Decor);
    m_Ambiance.Stop(m_SoundManager);
    if (CScriptManager* scripts = ScriptManagerOf(m_ScriptManager))
        scripts->UnInitializeScript(m_ScriptHandle);
    if (m_SoundManager)
        m_SoundManager->SetNotifyScript(0);
    DestroyItems();
    m_SoundManager = nullptr;
    m_Active = 0;
}

// Final teardown of the script, items, records and entries. Stopping the ambiance and saving
// animation states belong to Deactivate and are not done here.
void CScene::Destroy()
{
    if (m_ScriptManager && m_ScriptHandle != -1)
    {
        m_ScriptManager->DestroyScript(m_ScriptHandle);
        // Nulled so that the destructor's call does not destroy the same script twice.
        m_ScriptManager = nullptr;
    }
    m_SpriteWorlds.clear();
    m_OtherItems.clear();
    m_ViewItem = nullptr;
    m_Views.clear();
    for (CItemEntry* entry : m_Entries)
    {
        if (entry->item)
        {
            // The item was built from the record, so it goes first; the record is then released by
            // kind, and the entry last because it supplies both kind and record.
            entry->item->Destroy();
            delete entry->item;
        }
        CItem::Destroyer(entry->kind.c_str(), entry->record, this);
        delete entry;
    }
    m_Entries.clear();
}

// Nearest first, by distance to the reference in root coordinates: distances 5, 2, 9 become 2, 5,
// 9 and are painted 9, 5, 2. A null reference keeps the present order, and the order of equal
// distances is not fixed.
void CScene::SortSpriteWorlds(const C3DFrame* reference)
{
    if (!reference)
        return;
    C3DVector from;
    reference->GetPosition(&from, GetRootFrame());
    std::sort(m_SpriteWorlds.begin(), m_SpriteWorlds.end(),
              [&](const CSpwItem* a, const CSpwItem* b)
              { return DistanceTo(a, from) < DistanceTo(b, from); });
}

// The order is fixed: warps, sprite worlds of layer 0, the other items, sprite worlds of layer 1,
// then the scene's script. A sprite world on any other layer is not updated.
void CScene::Update(u32 timeMs)
{
    CCore* core = CCore::GetInstance();
    SortSpriteWorlds(&CWarpItem::s_Camera.frame);
    for (CItemEntry* entry : m_Entries)
        if (entry->item && entry->item->GetKind() == kItemWarp)
            entry->item->Update(timeMs);

    if (core && core->m_FocusReset)
    {
        // After a focus reset, the zone hovered in the last update is told so with 0, 0. "SPW"
        // names go to the sprite notification and "ZCN" names to the click zone one. A name
        // shorter than three characters matches neither.
        const std::string hovered = core->m_HoveredZoneName;
        const bool sprite = hovered.compare(0, 3, "SPW") == 0;
        if (sprite || hovered.compare(0, 3, "ZCN") == 0)
        {
            const std::string name = ReadPrefixedName(hovered, 3);
            CItem* item = name.empty() ? nullptr : FindItemPtr(name.c_str());
            if (item)
            {
                CScriptManager* scripts = ScriptManagerOf(m_ScriptManager);
                if (item->GetScript() != -1 && scripts)
                {
                    if (sprite)
                        scripts->SpriteNotifyScript(item->GetScript(), name.c_str(), 0, 0);
                    else
                        scripts->ZoneClicNotifyScript(item->GetScript(), name.c_str(), 0, 0);
                }
                // Cleared so that the same zone is not notified again by a later reset.
                core->m_HoveredZoneName.clear();
            }
        }
        core->m_FocusReset = 0;
    }
    if (core)
        core->m_SelectedZoneName.clear();

    for (CSpwItem* spw : m_SpriteWorlds)
        if (spw->m_Layer == 0)
            spw->Update(timeMs);
    for (CItemEntry* entry : m_Entries)
        if (entry->item && entry->item->GetKind() != kItemSpw && entry->item->GetKind() != kItemWarp)
            entry->item->Update(timeMs);
    for (CSpwItem* spw : m_SpriteWorlds)
        if (spw->m_Layer == 1)
            spw->Update(timeMs);

    // The cast back to u32 keeps the difference right when the clock wraps: a last time of
    // 4294967290 and a present one of 10 give 16 ms.
    if (m_ScriptManager && m_ScriptHandle != -1)
        m_ScriptManager->ScriptUpdate(m_ScriptHandle,
                                      m_LastUpdate == -1 ? 0u : timeMs - static_cast<u32>(m_LastUpdate));
    if (core)
        core->m_HoveredZoneName = core->m_SelectedZoneName;
    m_Ambiance.Update(m_SoundManager, timeMs);
    m_LastUpdate = static_cast<i32>(timeMs);
}

// Paints nothing itself. Derived scenes call it first so that a change of the ignored items is
// applied before they paint.
void CScene::Draw()
{
    CCore* core = CCore::GetInstance();
    if (core && core->m_IgnoredItemsChanged)
    {
        CreateItems();
        core->m_IgnoredItemsChanged = 0;
    }
}

void CScene::Refresh()
{
    // An entry may have no item, being ignored or not created; it is traced and the rest are still
    // refreshed.
    for (CItemEntry* entry : m_Entries)
    {
        if (entry->item)
            entry->item->Refresh();
        else
            DebugTrace("Erreur( CScene \\ Refresh ):Erreur pointeur de warp invalide !");
    }
}

void CScene::PaintSpriteWorlds(u32 layer)
{
    // The list is nearest first, so walking it backwards paints far sprites before the near ones
    // that cover them.
    for (auto it = m_SpriteWorlds.rbegin(); it != m_SpriteWorlds.rend(); ++it)
        if ((*it)->m_Layer == layer)
            (*it)->OnPaint();
}

void CScene::PaintOtherItems()
{
    for (CItem* item : m_OtherItems)
        item->OnPaint();
}

// Searches sprite worlds, then the view item, then the others, and returns the first exact match.
// Items held in m_Views are not searched. A null name is treated as an empty one.
CItem* CScene::FindItemPtr(const char* name) const
{
    const std::string wanted = name ? name : "";
    for (CSpwItem* item : m_SpriteWorlds)
        if (item && item->GetName() == wanted)
            return item;
    if (m_ViewItem && m_ViewItem->GetName() == wanted)
        return m_ViewItem;
    for (CItem* item : m_OtherItems)
        if (item && item->GetName() == wanted)
            return item;
    return nullptr;
}

namespace
{
CSpwItem* FindSpriteWorld(const std::vector<CSpwItem*>& list, const char* name)
{
    const std::string wanted = name ? name : "";
    for (CSpwItem* item : list)
        if (item->GetName() == wanted)
            return item;
    return nullptr;
}
} // namespace

// True means that the sprite was found; whether it has the animation is not reported.
bool CScene::PlayAnimSprite(const char* sprite, const char* anim, i32 mode)
{
    CSpwItem* spw = FindSpriteWorld(m_SpriteWorlds, sprite);
    if (!spw)
    {
        DebugTrace("Erreur( CScene \\ PlayAnimSprite ):Erreur Animation introuvable (%s %s) !",
                   sprite ? sprite : "", anim ? anim : "");
        return false;
    }
    spw->PlayAnim(anim, mode, 1);
    return true;
}

bool CScene::PlayAnimSpriteNoTimeReset(const char* sprite, const char* anim, i32 mode)
{
    CSpwItem* spw = FindSpriteWorld(m_SpriteWorlds, sprite);
    if (!spw)
    {
        DebugTrace("Erreur( CScene \\ PlayAnimSpriteNoTimeReset ):Erreur Animation introuvable (%s %s) !",
                   sprite ? sprite : "", anim ? anim : "");
        return false;
    }
    spw->PlayAnimNoTimeReset(anim, mode, 1);
    return true;
}

// -1 when no sprite has that name, otherwise whatever StopAnim returns.
i32 CScene::StopAnimSprite(const char* sprite)
{
    CSpwItem* spw = FindSpriteWorld(m_SpriteWorlds, sprite);
    if (!spw)
    {
        DebugTrace("Erreur( CScene \\ StopAnimSprite ):Erreur Animation introuvable !");
        return -1;
    }
    return spw->StopAnim();
}

bool CScene::PauseAnimSprite(const char* sprite, bool pause)
{
    CSpwItem* spw = FindSpriteWorld(m_SpriteWorlds, sprite);
    if (!spw)
    {
        DebugTrace("Erreur( CScene \\ PauseAnimSprite ):Erreur Animation introuvable !");
        return false;
    }
    spw->m_AnimPaused = pause ? 1 : 0;
    return true;
}

namespace
{
// Matches the entity id, the key of the decor's animation states, not the item name used by
// FindSpriteWorld.
CSpwItem* FindEntity(const std::vector<CSpwItem*>& list, const char* entityId)
{
    const std::string wanted = entityId ? entityId : "";
    for (CSpwItem* spw : list)
        if (GetEntityId(spw) == wanted)
            return spw;
    return nullptr;
}
} // namespace

SpwAnimation* CScene::FindEntityAnim(const char* entityId, const char* anim) const
{
    CSpwItem* spw = FindEntity(m_SpriteWorlds, entityId);
    return spw ? spw->FindAnimation(anim) : nullptr;
}

bool CScene::GetEntityPosition(const char* entityId, C3DVector* out) const
{
    CSpwItem* spw = FindEntity(m_SpriteWorlds, entityId);
    if (!spw || !out)
        return false;
    spw->m_Frame.GetPosition(out, GetRootFrame());
    return true;
}

bool CScene::GetEntityFrame(const char* entityId, C3DFrame& out) const
{
    CSpwItem* spw = FindEntity(m_SpriteWorlds, entityId);
    if (!spw)
        return false;
    out = spw->m_Frame;
    return true;
}

// Carries position, rotation and scale over in root coordinates instead of assigning the frame, so
// the sprite ends up in the same place even if the two frames have different parents.
bool CScene::SetEntityFrame(const char* entityId, const C3DFrame& frame)
{
    CSpwItem* spw = FindEntity(m_SpriteWorlds, entityId);
    if (!spw)
        return false;
    C3DVector position;
    CQuaternion rotation;
    float scale = 1.0f;
    frame.GetPosition(&position, GetRootFrame());
    frame.GetRotation(&rotation, GetRootFrame());
    frame.GetScale(&scale, GetRootFrame());
    spw->m_Frame.SetPosition(GetRootFrame(), &position);
    spw->m_Frame.SetRotation(GetRootFrame(), &rotation);
    spw->m_Frame.SetScale(GetRootFrame(), &scale);
    return true;
}

void CScene::UpdateSounds()
{
    UpdateSoundsNow(m_SoundManager, m_Ambiance);
}

C3DCamera* CScene::GetCamera()
{
    // The look-up by scene name is done once and a null result is remembered too, so a camera
    // added to the decor afterwards is not noticed.
    if (!m_CameraLookedUp)
    {
        m_Camera = m_Decor ? m_Decor->FindCamera(m_Name) : nullptr;
        m_CameraLookedUp = 1;
    }
    return m_Camera;
}

bool CScene::View(const char* view, bool smooth)
{
    (void)view;
    (void)smooth;
    return true;
}

C3DFrame* CScene::GetWarpFrame()
{
    return &IdentityFrame();
}

void CScene::SetCurCamera(const CQuaternion* rotation, const C3DVector* position, float fieldOfView)
{
    (void)rotation;
    (void)position;
    (void)fieldOfView;
}

// Leaves its outputs untouched, so callers must set them beforehand.
void CScene::GetView(CQuaternion* rotation, C3DVector* position, float* fieldOfView)
{
    (void)rotation;
    (void)position;
    (void)fieldOfView;
}

// ---------------------------------------------------------------- CCameraScene

void CCameraScene::Draw()
{
    CScene::Draw();
    // The view item is the background here, so it is painted before all sprite worlds, whatever
    // their layer.
    if (m_ViewItem)
        m_ViewItem->OnPaint();
    CCore* core = CCore::GetInstance();
    CScene* current = core ? core->GetCurScenePtr() : nullptr;
    // The camera is that of the core's current scene. Without one, the sprites keep the order of
    // the last sort.
    if (C3DCamera* camera = current ? current->GetCamera() : nullptr)
        SortSpriteWorlds(&camera->frame);
    for (auto it = m_SpriteWorlds.rbegin(); it != m_SpriteWorlds.rend(); ++it)
    {
        (*it)->PrePaint();
        (*it)->OnPaint();
    }
    PaintOtherItems();
}

// ---------------------------------------------------------------- CWarpScene

void CWarpScene::Draw()
{
    // Another scene type skips even the base Draw, so a change of ignored items stays pending.
    if (m_Type != kScenePanorama)
        return;
    CScene::Draw();
    CCore* core = CCore::GetInstance();
    CWarpItem* warp = AsWarp(m_ViewItem);
    C3DCamera* camera = &CWarpItem::s_Camera;
    CWarpFaceCameras* cube = CWarpItem::s_FaceCameras;
    CWarpFaceTable* faces = &CWarpItem::s_FaceTable;

    if (camera && cube)
    {
        C3DVector position;
        camera->frame.GetPosition(&position, GetRootFrame());
        // The cube's camera is moved to the viewing camera's position so that both look from the
        // same point when the six face rectangles are computed.
        cube->m_Camera.frame.SetPosition(GetRootFrame(), &position);
        if (warp)
            for (int face = 0; face < 6; ++face)
            {
                // In face pixels: the sprite worlds draw and mark there.
                std::pair<CRect, bool> rect;
                ComputeFaceScreenRect(&rect, SelectCachedMatrix(*cube, face), camera);
                warp->m_FaceRecords[face] = {rect.first, rect.second};
            }
    }
    if (camera)
        SortSpriteWorlds(&camera->frame);

    const bool software = !core || !core->m_HardwareDisplay;
    if (software)
    {
        // In software, sprites of layer 0 are painted into the panorama's faces. All PrePaint
        // calls come first, then the background of the marked regions is saved, and only then may
        // a sprite be painted, or the saved copy would contain it.
        for (CSpwItem* spw : m_SpriteWorlds)
            spw->PrePaint();
        if (warp && faces)
            WithFacesLocked(*faces, [&] { CDirtyRegion::SaveBackground(*faces, warp->m_DirtyRegions); });
        PaintSpriteWorlds(0);
        // Painted between the layers: layer 0 is already in the faces it shows, and layer 1 comes
        // on top.
        if (m_ViewItem)
            m_ViewItem->OnPaint();
        PaintSpriteWorlds(1);
    }
    else
    {
        // In hardware the faces are not painted on, so nothing is saved or restored, and both
        // layers go over the panorama.
        if (m_ViewItem)
            m_ViewItem->OnPaint();
        PaintSpriteWorlds(0);
        PaintSpriteWorlds(1);
    }
    PaintOtherItems();

    CImage* target = m_ViewItem ? m_ViewItem->m_Target : nullptr;
    if (!target)
        return;
    target->flags |= kImageLockWrite;
    target->Lock(0);
    if (software && warp && faces)
    {
        // Puts the saved pixels back once the view item has used the faces, so the sprites do not
        // leave trails in the next frame. The regions are then reset for new marks.
        WithFacesLocked(*faces, [&] { CDirtyRegion::RestoreBackground(*faces, warp->m_DirtyRegions); });
        for (CDirtyRegion& region : warp->m_DirtyRegions)
            region.Reset();
    }
    target->flags &= kImageUnlockMask;
    target->Unlock();
}

// Turns the warp to the named view, then places the camera at the decor's frame for this warp. The
// result is SetView's alone: a missing frame is traced but does not change it.
bool CWarpScene::View(const char* view, bool smooth)
{
    auto found = m_Views.find(view ? view : "");
    if (found == m_Views.end())
    {
        DebugTrace("Erreur( CScene \\ View ):Erreur view introuvable !");
        return false;
    }
    bool result = false;
    CWarpItem* warp = AsWarp(m_ViewItem);
    const CViewItem* record = dynamic_cast<const CViewItem*>(found->second);
    if (warp && record && record->m_Record)
    {
        // A local copy, because the listed record is const here and must not be altered through
        // the pointer given to SetView.
        CViewRecord wanted;
        wanted.rotation = record->m_Record->rotation;
        wanted.position = record->m_Record->position;
        wanted.fieldOfView = record->m_Record->fieldOfView;
        result = warp->SetView(&wanted, smooth);
    }

    int number = 0;
    bool placed = false;
    if (ParseWarpNumber(m_Name, number) && m_Decor)
    {
        char frameName[32];
        // Number 7 gives "warp007"; the width is a minimum, so 1234 gives "warp1234".
        std::snprintf(frameName, sizeof frameName, "warp%03d", number);
        auto [found, frame] = m_Decor->GetFrame(frameName);
        if (found)
        {
            C3DVector position;
            frame.GetPosition(&position, GetRootFrame());
            CWarpItem::s_Camera.frame.SetPosition(GetRootFrame(), &position);
            placed = true;
        }
    }
    if (!placed)
        DebugTrace("Erreur( CScene \\ SetView ):frame du warp introuvable !");
    return result;
}

C3DFrame* CWarpScene::GetWarpFrame()
{
    return &CWarpItem::s_Camera.frame;
}

// Also true when there is no warp item, so a wait for the end of the change cannot hang on a fixed
// view.
bool CWarpScene::IsViewChangeDone()
{
    CWarpItem* warp = AsWarp(m_ViewItem);
    return !(warp && warp->m_SmoothChange);
}

void CWarpScene::SetCurCamera(const CQuaternion* rotation, const C3DVector* position, float fieldOfView)
{
    C3DCamera* camera = &CWarpItem::s_Camera;
    C3DFrame* target = &CWarpItem::s_TargetFrame;
    if (!m_ViewItem || !rotation || !position)
        return;
    target->SetRotation(GetRootFrame(), rotation);
    // The position goes to the target frame alone; the camera keeps its own, which View takes from
    // the decor.
    target->SetPosition(GetRootFrame(), position);
    camera->SetFieldOfView(fieldOfView, -1, -1, 4, 3);
    CQuaternion from, to, turned;
    camera->frame.GetRotation(&from, GetRootFrame());
    target->GetRotation(&to, GetRootFrame());
    // A factor of 1.0 lands on the target rotation, so the camera turns at once.
    QuaternionSlerp(&turned, &from, &to, 1.0f);
    camera->frame.SetRotation(GetRootFrame(), &turned);
}

void CWarpScene::GetViewPosition(C3DVector* out)
{
    // The camera is shared by all warp scenes; without a view item this scene has no claim on it
    // and the output is left untouched.
    if (m_ViewItem && out)
        CWarpItem::s_Camera.frame.GetPosition(out, GetRootFrame());
}

float CWarpScene::GetFieldOfView()
{
    return m_ViewItem ? CWarpItem::s_Camera.fieldOfView : 0.0f;
}

void CWarpScene::GetViewRotation(CQuaternion* out)
{
    if (m_ViewItem && out)
        CWarpItem::s_Camera.frame.GetRotation(out, GetRootFrame());
}

// Any of the three pointers may be null. Without a view item the field of view becomes 0 and the
// other two are not written.
void CWarpScene::GetView(CQuaternion* rotation, C3DVector* position, float* fieldOfView)
{
    GetViewPosition(position);
    if (fieldOfView)
        *fieldOfView = GetFieldOfView();
    GetViewRotation(rotation);
}
