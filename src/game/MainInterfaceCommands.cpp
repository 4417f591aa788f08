#include "game/MainInterfaceCommands.h"

#include "core/Core.h"
#include "game/Dialog.h"
#include "platform/Trace.h"
#include "ui/Interface.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace
{
constexpr std::size_t kWordMax = 259;

// Skips blanks, then reads the decimal integer sscanf's "%d" would read;
// false when there is none (the value then stays 0).
bool ScanNumber(const char*& p, i32& value)
{
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
    {
        p = start;
        return false;
    }
    char* end = nullptr;
    value = static_cast<i32>(std::strtoll(start, &end, 10));
    p = end;
    return true;
}

char g_Result[16];

const char* Number(i32 value)
{
    std::snprintf(g_Result, sizeof g_Result, "%d", value);
    return g_Result;
}

const char* Truth(bool value)
{
    return value ? "1" : "0";
}
} // namespace

bool ScanCommandArgs(const char* args, const char* format, std::vector<CommandArg>& out)
{
    out.clear();
    const char* p = args ? args : "";
    bool reading = true; // as sscanf, a failed item ends the scan
    for (const char* f = format; *f; ++f)
    {
        if (*f != '%' || !f[1])
            continue;
        ++f;
        CommandArg arg;
        if (*f == 's' && reading)
        {
            while (*p && std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            const char* start = p;
            while (*p && !std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            arg.word.assign(start, p);
            if (arg.word.size() > kWordMax)
            {
                DebugTrace("Erreur ( CMainInterface \\ ExecuteCommand ) : mot de plus de %u caractères !\n",
                           static_cast<unsigned>(kWordMax));
                return false;
            }
            reading = !arg.word.empty();
        }
        else if (*f == 'd' && reading)
            reading = ScanNumber(p, arg.number);
        out.push_back(std::move(arg));
    }
    return true;
}

i32 CommandNumber(const char* args)
{
    const char* p = args ? args : "";
    while (*p == ' ' || *p == '\t')
        ++p;
    i32 value = 0;
    ScanNumber(p, value);
    return value;
}

u32 CommandColour(i32 a, i32 r, i32 g, i32 b)
{
    auto clamp = [](i32 v) { return static_cast<u32>(v) > 255u ? 255u : static_cast<u32>(v); };
    return clamp(a) << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

const char* ExecuteDialogCommand(const char* name, const char* args, bool& handled)
{
    handled = true;
    auto is = [name](const char* command) { return name && strcasecmp(name, command) == 0; };
    std::vector<CommandArg> a;
    auto scan = [&](const char* format) { return ScanCommandArgs(args, format, a); };
    CGameDialog& dialog = g_Dialog;

    if (is("ResetSubjects"))
    {
        dialog.ResetSubjects();
        return "1";
    }
    if (is("AddSubject"))
    {
        if (!scan("%s %d %d"))
            return nullptr;
        dialog.AddSubject(a[0].word.c_str(), a[1].number, a[2].number == 1);
        return "1";
    }
    if (is("AddSpeaker"))
    {
        if (!scan("%s %d %d %d"))
            return nullptr;
        dialog.AddSpeaker(a[0].word.c_str(), CommandColour(255, a[1].number, a[2].number, a[3].number));
        return "1";
    }
    if (is("AddSubjectRetort"))
    {
        if (!scan("%s %s %d"))
            return nullptr;
        dialog.AddSubjectRetort(a[0].word.c_str(), a[1].word.c_str(), a[2].number);
        return "1";
    }
    if (is("ProposeSubjects"))
    {
        dialog.ProposeSubjects(true);
        return "1";
    }
    if (is("CloseSubjects"))
    {
        CCore* core = CCore::PeekInstance();
        if (CInterface* ui = core ? core->m_SecondInterface : nullptr)
            ui->HideChoices();
        dialog.ProposeSubjects(false);
        return nullptr;
    }
    if (is("ContinueRetort"))
    {
        dialog.ContinueRetort();
        return "1";
    }
    if (is("WhoHasToTalk"))
    {
        static std::string state;
        state = dialog.GetState();
        return state.c_str();
    }
    if (is("PlaySubject"))
    {
        if (!scan("%s"))
            return nullptr;
        dialog.StartSubject(a[0].word.c_str());
        return "1";
    }
    if (is("PlaySubjectId"))
    {
        scan("%d");
        dialog.PlaySubjectId(a[0].number);
        return "1";
    }
    if (is("EndCurrentRetort"))
    {
        scan("%d");
        return Truth(dialog.EndRetort(a[0].number));
    }
    if (is("EndSubject"))
        return Truth(dialog.EndSubject());
    if (is("CurrentSubject"))
    {
        const CDialogSubjectEntry* subject = dialog.CurrentSubject();
        return subject ? subject->m_Name.c_str() : "NoDial";
    }
    if (is("CurrentSpeaker"))
    {
        const CDialogRetort* retort = dialog.IsRunning() ? dialog.CurrentRetort() : nullptr;
        return retort ? retort->m_Speaker.c_str() : "NoDial";
    }
    if (is("LastSpeaker"))
        return dialog.m_LastSpeaker.c_str();
    if (is("SetDialogFlag"))
    {
        if (!scan("%s %d %d"))
            return nullptr;
        dialog.SetDialogFlag(a[0].word.c_str(), static_cast<u32>(a[1].number), a[2].number != 0);
        return "1";
    }
    if (is("GetDialogFlag"))
    {
        if (!scan("%s %d"))
            return nullptr;
        return Number(dialog.GetDialogFlag(a[0].word.c_str(), static_cast<u32>(a[1].number)));
    }
    if (is("CurrentRetort"))
    {
        const CDialogRetort* retort = dialog.IsRunning() ? dialog.CurrentRetort() : nullptr;
        return retort ? Number(retort->m_Line) : "-1";
    }
    if (is("ResetSubjectsTold"))
    {
        dialog.ResetSubjectsTold();
        return "1";
    }
    if (is("CancelRunningDialog"))
    {
        dialog.EndSubject();
        dialog.ResetSubjects();
        return nullptr;
    }
    handled = false;
    return nullptr;
}
