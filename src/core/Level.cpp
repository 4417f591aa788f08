#include "core/Level.h"

#include "core/Core.h"
#include "core/Scene.h"
#include "media/SoundManagerEx.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

CLevel::~CLevel()
{
    Destroy();
}

void CLevel::SetNames(const char* name, const char* fileName)
{
    m_Name = name ? name : "";
    m_FileName = fileName ? fileName : "";
}

bool CLevel::AddDecor(const char* name, CDecor* decor)
{
    return m_Decors.emplace(name ? name : "", decor).second;
}

void CLevel::Destroy()
{
    for (auto& [name, decor] : m_Decors)
        delete decor;
    m_Decors.clear();
    m_CurDecor = m_Decors.end();
    m_HasCurDecor = 0;
}

CDecor* CLevel::GetCurDecorPtr() const
{
    return m_HasCurDecor && m_CurDecor != m_Decors.end() ? m_CurDecor->second : nullptr;
}

CScene* CLevel::GetCurScenePtr() const
{
    CDecor* decor = GetCurDecorPtr();
    return decor ? decor->GetCurScenePtr() : nullptr;
}

const char* CLevel::GetCurDecorName() const
{
    CDecor* decor = GetCurDecorPtr();
    return decor ? decor->GetName().c_str() : nullptr;
}

const char* CLevel::GetCurSceneName() const
{
    CDecor* decor = GetCurDecorPtr();
    if (!decor || !decor->m_HasCurScene || decor->m_CurScene == decor->m_Scenes.end() ||
        !decor->m_CurScene->second)
        return nullptr;
    return decor->m_CurScene->second->GetName().c_str();
}

CDecor::~CDecor()
{
    Destroy();
}

bool CDecor::AddScene(const char* name, CScene* scene)
{
    const char* key = name ? name : "";
    if (!m_Scenes.emplace(key, scene).second)
    {
        DebugTrace("Erreur( CDecor \\ AddScene ) : Erreur scene %s existant !", key);
        return false;
    }
    return true;
}

void CDecor::Destroy()
{
    for (auto& [name, scene] : m_Scenes)
        delete scene;
    m_Scenes.clear();
    m_CurScene = m_Scenes.end();
    m_HasCurScene = 0;
}

CScene* CDecor::GetCurScenePtr() const
{
    if (!m_HasCurScene || m_CurScene == m_Scenes.end())
    {
        DebugTrace("Erreur( CDecor \\ GetCurScenePtr ) : Erreur iterateur de scene invalide !");
        return nullptr;
    }
    return m_CurScene->second;
}

void CDecor::UpdateSounds()
{
    if (!m_SoundManager)
        return;
    const CCore* core = CCore::GetInstance();
    const double ms = (GetClockTime() - core->m_TimeBase + core->m_TimeOffset) * 1000.0;
    m_SoundManager->Update(ms > 0.0 && ms < 4294967296.0 ? static_cast<u32>(ms) : 0u);
}
