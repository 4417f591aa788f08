// Dialogue lines through the current interface, and the small utilities:
// the trace, the end of the game, texts of the text table, random numbers.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Random.h"
#include "core/Scene.h"
#include "host/System.h"
#include "media/SoundManagerEx.h"
#include "platform/Trace.h"
#include "ui/Interface.h"

#include <string>

namespace
{
// The scene's sound manager while the scene plays (and no module, or a
// created one, runs), else the interface's.
CSoundManagerEx* DialogSoundManager(CCore* core, CInterface* interface)
{
    CScene* scene = core->GetCurScenePtr();
    const bool moduleCreated = !core->m_CurrentModule || core->m_CurrentModule->m_ScriptManager;
    if (scene && scene->m_Active && moduleCreated && scene->m_SoundManager)
        return scene->m_SoundManager;
    return interface->m_SoundManager;
}
} // namespace

u32 CScriptFunction::PackColour(int red, int green, int blue)
{
    return 0xFF000000u | (static_cast<u32>(red) & 0xFF) << 16 | (static_cast<u32>(green) & 0xFF) << 8 |
           (static_cast<u32>(blue) & 0xFF);
}

void CScriptFunction::ExitGame()
{
    if (CCore* core = CCore::PeekInstance())
        core->ExitGame();
}

void CScriptFunction::Log(const char* text)
{
    DebugTrace("%s", text ? text : "");
}

u32 CScriptFunction::Random(int n)
{
    CCore* core = CCore::PeekInstance();
    return core ? static_cast<u32>(core->Random(n)) : 0;
}

// -1 seeds with the multimedia clock, which the script gets back to replay
// the run.
u32 CScriptFunction::SeedRandom(int seed)
{
    const u32 used = seed == -1 ? static_cast<u32>(timeGetTime()) : static_cast<u32>(seed);
    SeedEngineRandom(used);
    return used;
}

const char* CScriptFunction::GetString(int id)
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_TextTable.GetTextOrTrace(static_cast<u32>(id), "CScriptFunction \\ GetString") : "";
}

int CScriptFunction::PlayDialog(const char* name, int second, int retort, int red, int green, int blue)
{
    (void)name, (void)second;
    CCore* core = CCore::PeekInstance();
    CInterface* interface = core ? core->m_CurrentInterface : nullptr;
    if (!interface)
        return -1;
    CSoundManagerEx* sounds = DialogSoundManager(core, interface);
    if (!sounds)
        return -1;
    if (retort < 0)
    {
        // No line: the voice of that name is announced as ended at once,
        // as the sound manager announces the end of a voice. Both scripts
        // are taken before the first hears it: its handler may close the
        // running module, whose interface then goes (and so may the sound
        // manager).
        const std::string text = std::to_string(retort);
        const i32 first = sounds->GetNotifyScript();
        const i32 own = interface->GetScriptHandle();
        if (first != -1)
            core->m_ScriptManager.SoundNotifyScript(first, text.c_str(), false, true, 1);
        if (own != first && own != -1)
            core->m_ScriptManager.SoundNotifyScript(own, text.c_str(), false, true, 1);
        return 0;
    }
    const u32 colour = PackColour(red, green, blue);
    return interface->PlayDialog(name, second, retort, &colour, sounds) ? 0 : -1;
}

int CScriptFunction::PlayMultipleChoiceDialog(const char* name, int a, int b, int c, int d, int e, int red1,
                                              int green1, int blue1, int red2, int green2, int blue2)
{
    (void)name;
    CCore* core = CCore::PeekInstance();
    CInterface* interface = core ? core->m_CurrentInterface : nullptr;
    if (!interface)
        return -1;
    // The interfaces take eight 32-bit values: the name's place stays 0 (an
    // address does not fit, and no interface reads it) and the two colours
    // travel as their ARGB values.
    const u32 first = PackColour(red1, green1, blue1);
    const u32 second = PackColour(red2, green2, blue2);
    const bool shown = interface->ShowChoices(0, a, b, c, d, e, static_cast<i32>(first), static_cast<i32>(second));
    return shown ? 0 : -1;
}

int CScriptFunction::StopDialog()
{
    CCore* core = CCore::PeekInstance();
    CInterface* interface = core ? core->m_CurrentInterface : nullptr;
    if (!interface)
        return -1;
    interface->HideChoices();
    return 0;
}
