/*
 * Lays a close-up over whatever interface is current and later takes it off again. Create and
 * SetBackground borrow places in that interface (its notify script, Root's children, Root's item),
 * and flags record what was borrowed so that Destroy returns just that. The interface is looked up
 * from the core at each use, not stored, so the code that needs it allows for none. In between,
 * Update works off two lists of postponed changes and Draw paints.
 */
#include "game/ZoomView.h"

#include "core/Core.h"
#include "core/Level.h"
#include "core/Scene.h"
#include "graphics/Draw.h"
#include "media/SoundManagerEx.h"
#include "platform/DirectDrawWindow.h"
#include "script/ScriptManager.h"
#include "script/api/ScriptFunction.h"
#include "ui/Interface.h"
#include "ui/JpegItem.h"
#include "ui/Widget.h"

CZoomView::~CZoomView()
{
    // The qualified name fixes the call to this class's version; the derived part is already gone
    // here.
    CZoomView::Destroy();
}

CInterface* CZoomView::CurrentInterface()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_CurrentInterface : nullptr;
}

bool CZoomView::Create(const char* name, const char* scriptFile, float volume)
{
    if (!CScriptObject::Create(name, scriptFile, volume))
        return false;
    m_pMainWidget = new CWidgetContainer("MainWidget", 0.0f, 0.0f, 0.9f, 0.9f, 1, CWidget::kNoText, true, false);
    // Set before the interface is touched, so Destroy frees the container even when no interface
    // was there to take it.
    m_Created = true;
    if (CInterface* ui = CurrentInterface())
    {
        if (CSoundManagerEx* sounds = ui->m_SoundManager)
        {
            // Has to be read before the next line replaces it, or the old handle is lost.
            m_nOldNotifyScript = sounds->GetNotifyScript();
            sounds->SetNotifyScript(m_ScriptHandle);
            m_NotifyTaken = true;
        }
        if (CWidgetContainer* root = ui->GetRoot())
            root->AddWidget(m_pMainWidget, false);
    }
    return true;
}

void CZoomView::GiveRootItemBack(CInterface* ui)
{
    // The flag decides, not the pointer: Root may have had no item, and then null is the value to
    // put back.
    if (m_RootItemKept && ui && ui->GetRoot())
        ui->GetRoot()->SetItem(m_pRootItem);
}

void CZoomView::Destroy()
{
    if (m_Created)
    {
        m_Created = false;
        if (m_ScriptManager && m_ScriptHandle != -1)
            m_ScriptManager->UnInitializeScript(m_ScriptHandle);
        CInterface* ui = CurrentInterface();
        if (ui)
        {
            if (m_NotifyTaken && ui->m_SoundManager)
                ui->m_SoundManager->SetNotifyScript(m_nOldNotifyScript);
            if (CWidgetContainer* root = ui->GetRoot())
                root->RemoveWidget(m_pMainWidget);
        }
        m_NotifyTaken = false;
        // The removal from Root and this call both use the pointer, so they come before the
        // delete.
        CInterface::ForgetWidgets(m_pMainWidget);
        delete m_pMainWidget;
        m_pMainWidget = nullptr;
        if (m_pBackground)
        {
            GiveRootItemBack(ui);
            // The picture is deleted here only when there is no core or DestroyItem answers false.
            if (CCore* core = CCore::PeekInstance(); !core || !core->DestroyItem(m_pBackground))
                delete m_pBackground;
            m_pBackground = nullptr;
        }
        m_RootItemKept = false;
        m_pRootItem = nullptr;
        m_NotifyItems.clear();
        m_EnableWidgets.clear();
        CScriptFunction::CenterMouse();
    }
    // The second script's owner is this object: it cannot outlive it.
    if (m_nZoomScript != -1)
    {
        // Outside the m_Created test, because CreateZoomScript does not ask whether Create ran.
        if (CCore* core = CCore::PeekInstance())
            core->m_ScriptManager.DestroyScript(m_nZoomScript);
        m_nZoomScript = -1;
    }
    CScriptObject::Destroy();
}

void CZoomView::Update(u32 timeMs)
{
    (void)timeMs;
    CCore* core = CCore::GetInstance();
    UpdateAmbianceSounds(core);
    // Without an interface both lists stay as they are for a later update.
    if (!core->m_CurrentInterface)
        return;
    for (CItem* item : m_NotifyItems)
        if (item)
            item->SetNotify(true, 0);
    for (CWidget* widget : m_EnableWidgets)
        if (widget)
            widget->SetEnable(true);
    m_NotifyItems.clear();
    m_EnableWidgets.clear();
}

void CZoomView::Draw()
{
    const CColor black(0xff000000);
    Fill(&BackSurface, &black);
    if (m_pBackground)
        m_pBackground->OnPaint();
}

bool CZoomView::SetBackground(const char* file)
{
    CCore* core = CCore::GetInstance();
    CInterface* ui = core->m_CurrentInterface;
    if (m_pBackground)
    {
        // Root never keeps a deleted picture.
        if (m_RootItemKept && ui && ui->GetRoot() && ui->GetRoot()->GetItem() == m_pBackground)
            GiveRootItemBack(ui);
        if (!core->DestroyItem(m_pBackground))
            delete m_pBackground;
        m_pBackground = nullptr;
    }
    else if (ui && ui->GetRoot())
    {
        // Read only while there is no background, so changing pictures keeps the item found first.
        m_pRootItem = ui->GetRoot()->GetItem();
        m_RootItemKept = true;
    }
    m_pBackground = new CJpegItem();
    const bool read = m_pBackground->Create("FondZoom", file, &core->m_Window, 0.0f, 0.0f);
    core->AddItem(m_pBackground);
    return read;
}

bool CZoomView::CreateZoomScript(const char* file)
{
    if (m_nZoomScript != -1)
        return true;
    CCore* core = CCore::GetInstance();
    const i32 handle = static_cast<i32>(CScriptManager::NewScriptHandle());
    if (!core->m_ScriptManager.CreateScript(static_cast<CScriptObject*>(this), handle, file))
        return false;
    m_nZoomScript = handle;
    m_nInterfaceScript = core->m_CurrentInterface ? core->m_CurrentInterface->GetScriptHandle() : -1;
    return true;
}
