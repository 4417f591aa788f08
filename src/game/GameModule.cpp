/*
 * Runs a screen from two scripts, one for the module and one for its interface. Start goes through
 * OpenInterface to create the module's script and the own interface, makes that interface current
 * and then initialises the module's script; Destroy hands the core back its earlier interface
 * before deleting the own one. Both turn on the core's current interface, with m_PreviousInterface
 * as the way back.
 */
#include "game/GameModule.h"

#include "core/Core.h"
#include "core/Level.h"
#include "core/Scene.h"
#include "platform/Trace.h"

#include <new>

CGameModule::CGameModule(const char* name, const char* moduleScript, const char* interfaceScript)
    : m_ModuleName(name), m_ModuleScript(moduleScript), m_InterfaceScript(interfaceScript)
{
    m_Name = m_ModuleName;
}

CGameModule::~CGameModule()
{
    // Any derived part is already gone here, so this class's Destroy is the one that runs; after
    // an earlier Destroy it finds m_OwnInterface null.
    CGameModule::Destroy();
}

CInterface* CGameModule::NewInterface(int width, int height)
{
    return new (std::nothrow) CModuleInterface(width, height);
}

bool CGameModule::Start()
{
    if (!OpenInterface())
        return false;
    CCore* core = CCore::GetInstance();
    m_OwnInterface->PostCreate(m_InterfaceScript.c_str());
    core->SetInterface(m_OwnInterface);
    // A false from here on leaves the own interface current until Destroy runs.
    if (m_ScriptHandle == -1 || !m_ScriptManager)
        return false;
    return m_ScriptManager->InitializeScript(m_ScriptHandle);
}

bool CGameModule::OpenInterface()
{
    if (!CScriptObject::Create(m_ModuleName.c_str(), m_ModuleScript.c_str(), 100.0f))
        return false;
    CCore* core = CCore::GetInstance();
    if (!core)
        return false;
    // Has to be read before Start calls SetInterface, or the module would remember its own
    // interface as the one to return to.
    m_PreviousInterface = core->m_CurrentInterface;
    m_OwnInterface = NewInterface(core->m_ScreenWidth, core->m_ScreenHeight);
    if (!m_OwnInterface)
    {
        DebugTrace("Erreur( CGameModule \\ Start ) : Erreur allocation interface %s !", m_ModuleName.c_str());
        return false;
    }
    // The interface takes the module's name; its script's result is not
    // looked at (a screen without an interface script still opens).
    m_OwnInterface->Create(m_InterfaceScript.c_str());
    m_OwnInterface->m_Name = m_ModuleName;
    return true;
}

void CGameModule::Destroy()
{
    if (m_OwnInterface)
    {
        // The previous interface is current again before the own one goes,
        // so that the core never holds a deleted interface.
        if (CCore* core = CCore::PeekInstance(); core && core->m_CurrentInterface == m_OwnInterface)
            core->SetInterface(m_PreviousInterface);
        delete m_OwnInterface;
        m_OwnInterface = nullptr;
    }
    m_PreviousInterface = nullptr;
    CScriptObject::Destroy();
}

void UpdateAmbianceSounds(CCore* core)
{
    if (CDecor* decor = core->GetCurDecorPtr())
        decor->UpdateSounds();
    if (CScene* scene = core->GetCurScenePtr())
        scene->UpdateSounds();
}
