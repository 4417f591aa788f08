// Message boxes, the mask, screen transitions, timed sequences and the way
// videos play: forwards to the core and the current interface.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Sequencer.h"
#include "ui/Interface.h"

#include <string>

namespace
{
CCore* CoreWithInterface()
{
    CCore* core = CCore::PeekInstance();
    return core && core->m_CurrentInterface ? core : nullptr;
}

// The boxes' first text is the background sprite; nil (read as an empty
// text) keeps the one set before, as a null file does in the core.
const char* BackgroundSprite(const char* file)
{
    return file && *file ? file : nullptr;
}
} // namespace

// Box id -1 shows nothing; without a current interface there is no box.
int CScriptFunction::ShowMessageHBox(int id, const char* text, int value, int flag1, int flag2)
{
    CCore* core = CoreWithInterface();
    if (id == -1 || !core)
        return -1;
    const std::string valueText = std::to_string(value);
    core->ShowMessageHBox(BackgroundSprite(text), valueText.c_str(), flag1 != 0, flag2 != 0, id);
    return 0;
}

int CScriptFunction::ShowMessageHBox2(int id, const char* text, int value, int flag1, int flag2)
{
    return ShowMessageHBox(id, text, value, flag1, flag2);
}

int CScriptFunction::ShowMessageTBox(int id, const char* text1, const char* text2, int flag1, int flag2)
{
    CCore* core = CoreWithInterface();
    if (id == -1 || !core)
        return -1;
    core->ShowMessageTBox(BackgroundSprite(text1), text2, flag1 != 0, flag2 != 0, id);
    return 0;
}

int CScriptFunction::CloseMessageBox()
{
    CCore* core = CoreWithInterface();
    if (!core)
        return -1;
    core->m_CurrentInterface->CloseMessageBox();
    return 0;
}

void CScriptFunction::CreateMask(const char* file)
{
    if (CCore* core = CCore::PeekInstance())
        core->CreateMask(file);
}

void CScriptFunction::DestroyMask()
{
    if (CCore* core = CCore::PeekInstance())
        core->DestroyMask();
}

void CScriptFunction::StartTransition(int number)
{
    if (CCore* core = CCore::PeekInstance())
        core->StartTransition(number);
}

// Only 1 sets the state.
int CScriptFunction::SetStateTransition(int state)
{
    if (CCore* core = CCore::PeekInstance())
        core->SetStateTransition(state == 1);
    return 0;
}

int CScriptFunction::IsTransitionRunning()
{
    CCore* core = CCore::PeekInstance();
    return core && core->IsTransitionRunning() ? 1 : 0;
}

void CScriptFunction::PlaySequence(const char* file)
{
    CCore* core = CCore::PeekInstance();
    if (core && core->m_Sequencer)
        core->m_Sequencer->Play(file);
}

int CScriptFunction::IsSequenceRunning()
{
    CCore* core = CCore::PeekInstance();
    return core && core->m_Sequencer && core->m_Sequencer->m_Playing ? 1 : 0;
}

void CScriptFunction::SubTitleBaseTime(float time)
{
    if (CCore* core = CCore::PeekInstance())
        core->m_SubtitleBaseTime = time;
}

void CScriptFunction::EnableAmbianceDuringVideo()
{
    if (CCore* core = CCore::PeekInstance())
        core->m_AmbianceDuringVideo = 1;
}

void CScriptFunction::DisableAmbianceDuringVideo()
{
    if (CCore* core = CCore::PeekInstance())
        core->m_AmbianceDuringVideo = 0;
}

int CScriptFunction::IsVideoPlaying()
{
    CCore* core = CCore::PeekInstance();
    return core && core->m_VideoPlaying ? 1 : 0;
}
