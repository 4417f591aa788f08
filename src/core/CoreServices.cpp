// The core's services: run-time items, the sound-manager registry, the
// print manager, ignored items, random numbers and the current interface.
#include "core/Core.h"

#include "core/Item.h"
#include "core/Random.h"
#include "core/Scene.h"
#include "host/Text.h"
#include "media/SoundManagerEx.h"
#include "platform/Clock.h"
#include "platform/Trace.h"
#include "ui/Interface.h"
#include "ui/PrintManager.h"
#include "ui/SprItem.h"

#include <new>

namespace
{
// The single-precision constant nearest to 1/32767 (slightly below it), so
// that the largest value of the generator still gives n - 1.
constexpr float kRandomScale = 3.0518509e-05f;
} // namespace

// ---------------------------------------------------------------- items

bool CCore::AddItem(CItem* item)
{
    m_Items.push_back(item);
    return true;
}

void CCore::DeleteItemAt(std::size_t index)
{
    CItem* item = m_Items[index];
    m_Items.erase(m_Items.begin() + static_cast<std::ptrdiff_t>(index));
    if (item && item == m_MouseLinkItem)
        ClearMouseLink();
    if (item)
        ForgetCursorSprite(item);
    delete item;
}

void CCore::ForgetCursorSprite(const CItem* item)
{
    // Its records are emptied: such a cursor draws nothing and cannot be
    // selected until a script sets it again (Cursor).
    if (m_CursorTable)
        for (u32 i = 0; i < m_CursorCount; ++i)
            if (m_CursorTable[i].sprite == item)
                m_CursorTable[i] = CCursorRecord{};
    if (LastCursorDrawn == item)
        LastCursorDrawn = nullptr;
}

bool CCore::DestroyItem(CItem* item)
{
    for (std::size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i] == item)
        {
            DeleteItemAt(i);
            return true;
        }
    return false;
}

bool CCore::DestroyItemByName(const char* name)
{
    const std::string wanted = name ? name : "";
    for (std::size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i] && m_Items[i]->GetName() == wanted)
        {
            DeleteItemAt(i);
            return true;
        }
    return false;
}

CItem* CCore::FindItemPtr(const char* name)
{
    const char* wanted = name ? name : "";
    for (CItem* item : m_Items)
        if (item && EqualsIgnoringCase(item->GetName(), wanted))
            return item;
    return nullptr;
}

CItem* CCore::GetItemPtr(const char* name)
{
    if (CItem* item = FindItemPtr(name))
        return item;
    CScene* scene = GetCurScenePtr();
    return scene ? scene->FindItemPtr(name) : nullptr;
}

void CCore::RefreshItems()
{
    for (CItem* item : m_Items)
        if (item)
            item->Refresh();
}

void CCore::PreRefreshItems()
{
    for (CItem* item : m_Items)
        if (item)
            item->PreRefresh();
}

// ---------------------------------------------------------------- sound managers

bool CCore::RegisterSoundManager(CSoundManagerEx* manager)
{
    if (!manager)
        return false;
    m_SoundManagers.emplace(manager, 0u);
    return true;
}

bool CCore::UnRegisterSoundManager(CSoundManagerEx* manager)
{
    if (m_SoundManagers.erase(manager) == 0)
    {
        DebugTrace("Erreur( CCore \\ UnRegisterSoundManager ) : Sound manager introuvable !");
        return false;
    }
    // Its owner deletes it next: what the interfaces keep of it goes now.
    CInterface::ForgetSoundManager(manager);
    return true;
}

void CCore::SetVolumeSfx(float volume)
{
    for (auto& [manager, unused] : m_SoundManagers)
        manager->SetSfxVolume(volume);
}

void CCore::SetVolumeVoice(float volume)
{
    for (auto& [manager, unused] : m_SoundManagers)
        manager->SetVoiceVolume(volume);
}

void CCore::SetVolumeAmbient(float volume)
{
    for (auto& [manager, unused] : m_SoundManagers)
        manager->SetAmbientVolume(volume);
}

void CCore::SetVolumeSfx3d(float volume)
{
    for (auto& [manager, unused] : m_SoundManagers)
        manager->SetSfx3dVolume(volume);
}

// ---------------------------------------------------------------- print manager

bool CCore::BuildPrintManager()
{
    DestroyPrintManager();
    m_PrintManager = new (std::nothrow) CPrintManager();
    if (!m_PrintManager)
    {
        DebugTrace("Erreur( CCore \\ BuildPrintManager ) : Erreur allocation gestionaire d'impression !");
        return false;
    }
    m_PrintManager->Destroy();
    return true;
}

void CCore::DestroyPrintManager()
{
    delete m_PrintManager;
    m_PrintManager = nullptr;
}

// ---------------------------------------------------------------- ignored items

bool CCore::IsIgnoredItem(const char* name)
{
    return name && m_IgnoredItems.count(std::string_view(name)) != 0;
}

void CCore::ResetIgnoredItemsList()
{
    m_IgnoredItems.clear();
}

void CCore::AddIgnoredItem(const char* name)
{
    if (!name || m_IgnoredItems.count(std::string_view(name)))
        return;
    CScriptText kept(name);
    if (!kept.Kept())
        return;
    m_IgnoredItems.insert(std::move(kept));
    CScene* scene = GetCurScenePtr();
    if (scene && scene->FindItemPtr(name))
        m_IgnoredItemsChanged = 1;
}

void CCore::RemoveIgnoredItem(const char* name)
{
    auto found = name ? m_IgnoredItems.find(std::string_view(name)) : m_IgnoredItems.end();
    if (found == m_IgnoredItems.end())
        return;
    m_IgnoredItems.erase(found);
    CScene* scene = GetCurScenePtr();
    if (scene && !scene->FindItemPtr(name))
        m_IgnoredItemsChanged = 1;
}

// ---------------------------------------------------------------- others

u32 CCore::UpdateEngineTime()
{
    const double ms = (GetClockTime() - m_TimeBase + m_TimeOffset) * 1000.0;
    // Truncated toward zero and kept to 32 bits, as the count wraps; a clock
    // behind the time base reads as 0.
    m_EngineTime = ms > 0.0 ? static_cast<u32>(static_cast<u64>(ms)) : 0u;
    return m_EngineTime;
}

i32 CCore::Random(i32 n)
{
    // In double precision, as the product was evaluated: in single precision
    // 32767 times the constant rounds to 1.0 and would give n.
    const double value = static_cast<double>(EngineRandom()) * static_cast<double>(kRandomScale) * n;
    return static_cast<i32>(value);
}

void CCore::SetInterface(CInterface* interface)
{
    m_CurrentInterface = interface;
    if (interface)
        interface->SetDraggedFollowMouse(m_CursorState.m_Visible != 0);
}
