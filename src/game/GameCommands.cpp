// The game commands that scripts send with SendCommand: a name and one
// argument text, answered by a text or nothing.
#include "game/BaseDocInterface.h"
#include "game/GameApp.h"
#include "game/Journal.h"
#include "host/Paths.h"
#include "host/Text.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "platform/Trace.h"
#include "script/Lua40.h"
#include "ui/Interface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Words of AddNewsVideo: the save reader takes names of at most 255 bytes.
constexpr std::size_t kJournalWordMax = 255;

// Reads `count` decimal numbers separated by blanks, as "%d %d ..." does;
// false when one is missing.
bool ReadNumbers(const char* text, i32* out, int count)
{
    const char* p = text;
    for (int i = 0; i < count; ++i)
    {
        char* end = nullptr;
        const long long value = std::strtoll(p, &end, 10);
        // strtoll leaves end where it started when it finds no digits. Numbers read before that
        // point are already stored: "5 x" with a count of 2 sets out[0] to 5 and then returns
        // false. Text after the last number wanted is ignored.
        if (end == p)
            return false;
        out[i] = static_cast<i32>(value);
        p = end;
    }
    return true;
}

// The next blank-separated word from `p` (advanced past it).
std::string NextWord(const char*& p)
{
    // Only blanks and tabs are skipped, not line breaks, so a word is never taken from the next
    // line. At the end of the text or of a line the result is empty, which callers use to detect a
    // missing word.
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* begin = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    return std::string(begin, p);
}

// A colour channel of SetColorFilter: taken as unsigned, above 255 is 255.
u32 Channel(long long value)
{
    // The cast makes a negative number very large, so -1 ends up as 255, just as 300 does.
    const u32 v = static_cast<u32>(value);
    return v > 255 ? 255 : v;
}

// "R=%d G=%d B=%d A=%d", each missing number 0.
u32 ReadFilterColour(const char* text)
{
    long long channel[4] = {0, 0, 0, 0};
    const char* keys[4] = {"R=", "G=", "B=", "A="};
    const char* p = text;
    for (int i = 0; i < 4; ++i)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        // The keys must come in this order. The first one missing ends the reading and leaves it
        // and those after it at 0, so "R=10 B=20" keeps the red and loses the blue.
        if (std::strncmp(p, keys[i], 2) != 0)
            break;
        p += 2;
        char* end = nullptr;
        const long long value = std::strtoll(p, &end, 10);
        if (end == p)
            break;
        channel[i] = value;
        p = end;
    }
    // Packs alpha, red, green and blue from the high byte down: "R=255 G=128 B=0 A=64" gives
    // 0x40FF8000.
    return Channel(channel[3]) << 24 | Channel(channel[0]) << 16 | Channel(channel[1]) << 8 | Channel(channel[2]);
}

// Returns string literals, so a script's answer stays valid however long it is held.
const char* Truth(bool value)
{
    return value ? "1" : "0";
}
} // namespace

bool CGameApp::RunInclude(const char* name)
{
    lua_State* L = m_ScriptManager.m_LuaState;
    if (!L)
        return false;
    // The name comes from a script and is checked before it becomes part of a path or is looked
    // up; an empty name is refused too.
    if (!HostIsSafeDataName(name) || !*name)
    {
        DebugTrace("Erreur( CGameApp \\ include ) : nom de fichier refusé %s !", name);
        return false;
    }
    if (m_DevMode)
    {
        // In developer mode the script is run from a file under the root folder: "a.lua" becomes
        // "CMN\CMN\a.lua". Otherwise the file manager reads it whole and Lua runs it from memory.
        const std::string relative = std::string("CMN\\CMN\\") + name;
        const std::string chunk = m_FileManager.GetRootPath() + relative;
        return Lua40DoFileUnder(L, m_FileManager.GetRootPath().c_str(), relative.c_str(), chunk.c_str()) == 0;
    }
    std::vector<char> bytes;
    if (!m_FileManager.ReadWhole(name, bytes))
        return false;
    // Named after its file, as every script is: an error (a memory error
    // of one of its functions too, which has no line) says where.
    return lua_dobuffer(L, bytes.data(), bytes.size(), name) == 0;
}

void CGameApp::ApplyWarpSpeed(char digit)
{
    // Each row pairs a warp speed with a mouse velocity, and the digit picks the row: '2' sets 1.0
    // and 2.0.
    static const float speeds[5][2] = {{0.25f, 1.0f}, {0.5f, 1.5f}, {1.0f, 2.0f}, {1.5f, 2.5f}, {2.25f, 3.0f}};
    // Keeps the index within the five rows. An empty argument arrives as the terminating zero and
    // changes nothing.
    if (digit < '0' || digit > '4')
        return;
    CWarpItem::SetSpeed(speeds[digit - '0'][0]);
    CWarpItem::SetMouseVelocity(speeds[digit - '0'][1]);
}

const char* CGameApp::ExecuteCommand(const char* name, const char* argument)
{
    if (!name)
        return nullptr;
    // From here on arg is never null, so the commands below may read arg[0] without a test; it is
    // the terminating zero for an empty argument.
    const char* arg = argument ? argument : "";
    auto is = [name](const char* command) { return EqualsIgnoringCase(name, command); };

    if (is("include"))
    {
        RunInclude(arg);
        return nullptr;
    }
    if (is("SetProfile"))
    {
        // A player chosen for the first time has no folder yet: without one
        // their settings, saves and prints would fail to be written. A
        // profile that exists is left as it is.
        if (IsValidProfileName(arg))
            CreateProfile(arg);
        SetProfile(arg);
        return nullptr;
    }
    // The answer points into m_ProfileName itself, so it holds only until the profile changes.
    if (std::strcmp(name, "GetProfile") == 0)
        return m_ProfileName.c_str();
    if (is("SetProfileVar"))
    {
        // The first blank ends the key, and only the next word is kept as the value: "sVolume 80
        // 90" stores "80" under "sVolume". A value therefore can't contain blanks.
        const char* blank = std::strchr(arg, ' ');
        if (!blank)
        {
            DebugTrace("Erreur( CGameApp \\ SetProfileVar ) : argument sans valeur %s !", arg);
            return nullptr;
        }
        const std::string key(arg, blank);
        const char* p = blank + 1;
        const std::string value = NextWord(p);
        SetProfileVar(m_ProfileName.c_str(), key.c_str(), value.c_str());
        return nullptr;
    }
    if (is("GetProfileVar"))
    {
        // Cleared first because GetProfileVar leaves its output alone for a missing value; the
        // script then gets an empty text, not the previous answer. The member keeps the text alive
        // after the return, until the next command that rewrites it.
        m_CommandResult.clear();
        GetProfileVar(m_ProfileName.c_str(), arg, m_CommandResult);
        return m_CommandResult.c_str();
    }
    if (is("SetSpeed"))
    {
        ApplyWarpSpeed(arg[0]);
        return nullptr;
    }
    if (is("ShowSubtitles"))
    {
        if (m_SecondInterface)
            m_SecondInterface->m_Subtitles = arg[0] == '1' ? 1 : 0;
        return nullptr;
    }
    if (is("SetCenterView"))
    {
        // The flag is set only if there is a current interface, but the mouse centring below is
        // switched in either case.
        if (m_CurrentInterface)
            m_CurrentInterface->m_CenterView = arg[0] == '1' ? 1 : 0;
        SetCenterMouse(arg[0] == '1');
        return nullptr;
    }
    if (is("IsColorFilterEnabled"))
        return Truth(m_ColorFilterEnabled != 0);
    if (is("EnableColorFilter"))
    {
        m_ColorFilterEnabled = 1;
        return nullptr;
    }
    if (is("DisableColorFilter"))
    {
        m_ColorFilterEnabled = 0;
        return nullptr;
    }
    if (is("SetColorFilter"))
    {
        // The colour can be set while the filter is disabled; it shows once EnableColorFilter lets
        // ForwardToInterface draw it.
        m_ColorFilter.SetValue(ReadFilterColour(arg));
        return nullptr;
    }
    if (is("RestaureCam"))
    {
        m_CameraRestorePending = 1;
        return nullptr;
    }
    if (is("SetHandleIsolatedZone"))
    {
        CZoneItem::SetHandleIsolatedZone(arg[0] == '1');
        return nullptr;
    }
    if (is("AddNewsText"))
    {
        i32 id = 0;
        if (!ReadNumbers(arg, &id, 1))
        {
            DebugTrace("Erreur( CGameApp \\ AddNewsText ) : argument invalide %s !", arg);
            return nullptr;
        }
        // Three answers are possible: "1" when the id is already in the journal, "0" when it was
        // added just now, and null when the argument has no number.
        if (IsInJournal(static_cast<u32>(id)))
            return "1";
        g_Journal.push_back(CJournalEntry{0, static_cast<u32>(id), std::string(), std::string()});
        return "0";
    }
    if (is("AddNewsVideo"))
    {
        i32 id = 0;
        char* end = nullptr;
        id = static_cast<i32>(std::strtoll(arg, &end, 10));
        // Reading goes on right after the number: "12 a.spr b.avi" gives id 12, picture "a.spr"
        // and video "b.avi". The entry is added only if all three are present and neither name is
        // over the limit.
        const char* p = end;
        const std::string picture = end != arg ? NextWord(p) : std::string();
        const std::string video = NextWord(p);
        if (end == arg || picture.empty() || video.empty() || picture.size() > kJournalWordMax ||
            video.size() > kJournalWordMax)
        {
            DebugTrace("Erreur( CGameApp \\ AddNewsVideo ) : argument invalide %s !", arg);
            return nullptr;
        }
        // An id already in the journal is left as it is, its names included, and the script gets
        // no answer either way. The leading 1 marks a video entry, where AddNewsText stores 0.
        if (!IsInJournal(static_cast<u32>(id)))
            g_Journal.push_back(CJournalEntry{1, static_cast<u32>(id), picture, video});
        return nullptr;
    }
    if (is("JournalPrev") || is("JournalNext") || is("JournalEnd") || is("JournalStart"))
    {
        // The cast gives null both when there is no current interface and when it is of another
        // class, so one test covers the two cases.
        auto* journal = dynamic_cast<CJournalInterface*>(m_CurrentInterface);
        if (!journal)
        {
            DebugTrace("Erreur( CGameApp \\ %s ) : l'interface courante n'est pas le journal !", name);
            return nullptr;
        }
        if (is("JournalPrev"))
            journal->JournalPrev();
        else if (is("JournalNext"))
            journal->JournalNext();
        else if (is("JournalEnd"))
            journal->JournalEnd();
        else
            journal->JournalStart();
        return nullptr;
    }
    if (is("FillJournal"))
    {
        ClearJournal();
        return nullptr;
    }
    if (is("MsgBox"))
    {
        i32 values[4] = {};
        if (!ReadNumbers(arg, values, 4))
        {
            DebugTrace("Erreur( CGameApp \\ MsgBox ) : argument invalide %s !", arg);
            return nullptr;
        }
        ShowMsgBox(values[0], values[1], values[2], values[3]);
        // Answers "1" once four numbers were read, without looking at whether the module could be
        // made.
        return "1";
    }
    if (is("MediaView"))
    {
        MediaView(arg);
        return "1";
    }
    if (is("DisplayCard") || is("GetBack") || is("GoTo"))
    {
        auto* doc = dynamic_cast<CBaseDocInterface*>(m_CurrentInterface);
        if (!doc)
        {
            DebugTrace("Erreur( CGameApp \\ %s ) : l'interface courante n'est pas l'encyclopédie !", name);
            return nullptr;
        }
        if (is("GetBack"))
            doc->GetBack();
        else if (is("GoTo"))
            doc->GoTo();
        else
        {
            i32 card = 0;
            if (!ReadNumbers(arg, &card, 1))
            {
                DebugTrace("Erreur( CGameApp \\ DisplayCard ) : argument invalide %s !", arg);
                return nullptr;
            }
            doc->DisplayCard(static_cast<u32>(card), true);
        }
        return nullptr;
    }
    if (is("EnableAllCards"))
    {
        i32 flag = 0;
        if (!ReadNumbers(arg, &flag, 1))
        {
            DebugTrace("Erreur( CGameApp \\ EnableAllCards ) : argument invalide %s !", arg);
            return nullptr;
        }
        // Only the number 1 enables; any other number, 2 or -1 included, disables.
        m_DataBase.EnableAllCards(flag == 1 ? 1 : 0);
        return nullptr;
    }
    if (is("EnableCard"))
    {
        i32 values[2] = {};
        if (!ReadNumbers(arg, values, 2))
        {
            DebugTrace("Erreur( CGameApp \\ EnableCard ) : argument invalide %s !", arg);
            return nullptr;
        }
        // The first number is the card and the second its new state: "12 1" enables card 12 and
        // "12 0" disables it.
        m_DataBase.EnableCard(static_cast<u32>(values[0]), values[1] == 1 ? 1 : 0);
        return nullptr;
    }
    if (is("IsCardEnabled"))
    {
        i32 card = 0;
        // The result is not tested: without a number the card stays 0, and the answer is the one
        // for card 0.
        ReadNumbers(arg, &card, 1);
        return Truth(m_DataBase.IsCardEnabled(static_cast<u32>(card)));
    }
    // An unknown command ends here without a trace and looks to the script like a command that has
    // no answer.
    return nullptr;
}
