/*
 * Ties an object to its script: Create fills in name, screen size and manager and loads the script
 * under a new handle, and Destroy gives it back.
 */
#include "core/ScriptObject.h"

#include "core/Core.h"
#include "script/ScriptManager.h"

CScriptObject::~CScriptObject()
{
    CScriptObject::Destroy();
}

bool CScriptObject::Create(const char* name, const char* scriptFile, float volume)
{
    if (name)
        m_Name = name;
    m_ScriptFile = scriptFile ? scriptFile : "";
    m_Volume = volume;
    CCore* core = CCore::GetInstance();
    if (core)
    {
        m_Width = core->m_ScreenWidth;
        m_Height = core->m_ScreenHeight;
        m_ScriptManager = &core->m_ScriptManager;
    }
    // Without a core, a named script fails while an empty name still succeeds.
    if (m_ScriptFile.empty() || !m_ScriptManager)
    {
        m_ScriptHandle = -1;
        return m_ScriptFile.empty();
    }
    m_ScriptHandle = static_cast<i32>(CScriptManager::NewScriptHandle());
    return m_ScriptManager->CreateScript(this, m_ScriptHandle, m_ScriptFile.c_str());
}

void CScriptObject::Destroy()
{
    if (m_ScriptManager && m_ScriptHandle != -1)
    {
        m_ScriptManager->DestroyScript(m_ScriptHandle);
        // Nulling the manager makes a second Destroy, such as the destructor's, skip the script.
        m_ScriptManager = nullptr;
    }
    m_Stopping = 0;
}
