/*
 * Brings a screen up in a fixed order: its sound manager is made and registered with the core, the
 * script object is created, and music, if named, starts to fade in last. Each failure is traced
 * and ends Create at once.
 */
#include "ui/Screen.h"

#include "core/Core.h"
#include "media/SoundManagerEx.h"
#include "platform/Trace.h"

bool CScreen::Create(const char* name, const char* scriptFile, const char* musicFile, float volume)
{
    CCore* core = CCore::GetInstance();
    m_SoundManager = new CSoundManagerEx();
    core->RegisterSoundManager(m_SoundManager);
    if (!m_SoundManager->IsReady())
    {
        DebugTrace("Erreur( CScreen \\ Create ) : Erreur appel fonction de création sound-manager !");
        return false;
    }
    if (!CScriptObject::Create(name, scriptFile, volume))
    {
        DebugTrace("Erreur( CScreen \\ Create ) : Erreur appel fonction de base invalide !");
        return false;
    }
    // A null or empty name means a screen without music.
    if (musicFile && *musicFile)
    {
        if (!m_SoundManager->CreateStream("Music", musicFile, 2, false))
        {
            DebugTrace("Erreur( CScreen \\ Create ) : Erreur création musique %s !", musicFile);
            return false;
        }
        m_SoundManager->FadeInSound("Music", 1000, 0, 100, -1);
    }
    return true;
}
