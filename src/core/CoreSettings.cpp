// The engine settings of config.ini: the constructor's readings and the
// access by section and key.
#include "core/Core.h"

#include "core/Random.h"
#include "host/Profile.h"
#include "host/System.h"
#include "platform/Trace.h"

#include <cstdint>
#include <cstring>

namespace
{
// The executable's drive and folder, with its final separator.
std::string ExecutableFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    std::size_t cut = folder.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::string TrimBlanks(const char* text)
{
    std::string s = text;
    std::size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    std::size_t end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

// The C library's atoi: leading white space, an optional sign, then decimal
// digits; 0 when no digit follows. Values beyond 32 bits are held at the
// nearest limit.
i32 ReadLeadingInteger(const std::string& value)
{
    const char* text = value.c_str();
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    i64 number = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if ((number = number * 10 + (*text - '0')) > 2147483648LL)
            number = 2147483648LL;
    if (negative)
        number = -number;
    return static_cast<i32>(number > 2147483647LL ? 2147483647LL : number);
}

// The keys of OPTION that choose how the engine itself runs; scripts never
// write them.
const char* const kEngineFlags[] = {"DEMOMODE", "DEVMODE", "DEBUGGER", "LOG", "FLAGS", "SCRIPTMEMORY"};

// Whether a setting may be written on a caller's behalf: not the install
// description's section, not the engine's own flags, and no text that would
// read back as other lines, sections, keys or comments (a line break
// anywhere, ']' in a section, '=' in a key, a key opening with '[' or ';').
// Brackets elsewhere read back as written ("[Bob]", "slot[2]").
bool IsWritableSetting(const char* section, const char* key, const char* value)
{
    if (!section || !key || !value)
        return false;
    if (std::strpbrk(section, "\r\n]") || std::strpbrk(key, "\r\n=") || std::strpbrk(value, "\r\n"))
        return false;
    const std::string s = TrimBlanks(section);
    const std::string k = TrimBlanks(key);
    if (s.empty() || k.empty() || k[0] == '[' || k[0] == ';' || EqualsIgnoringCase(s, kSettingsInstall))
        return false;
    if (EqualsIgnoringCase(s, kSettingsOption))
        for (const char* flag : kEngineFlags)
            if (EqualsIgnoringCase(k, flag))
                return false;
    return true;
}
} // namespace

i32 CCore::QualityIndexOf(const char* dataset)
{
    // atoi's reading (held at the limits: a number past 32 bits is no 1 or
    // 2); anything but 1 and 2 (also no number) is dataset 0.
    const i32 value = dataset ? ReadLeadingInteger(dataset) : 0;
    return value == 1 || value == 2 ? value + 1 : 1;
}

void CCore::ReadSettings()
{
    m_SettingsPath = ExecutableFolder() + "config.ini";
    HostRemoveStaleProfileTemporaries(m_SettingsPath.c_str());
    char buffer[kSettingsBufferSize];
    auto read = [&](const char* section, const char* key, const char* fallback)
    {
        GetPrivateProfileStringA(section, key, fallback, buffer, kSettingsBufferSize, m_SettingsPath.c_str());
        return std::string(buffer);
    };
    m_DemoMode = EqualsIgnoringCase(read(kSettingsOption, "DEMOMODE", "0"), "1") ? 1 : 0;
    m_DevMode = EqualsIgnoringCase(read(kSettingsOption, "DEVMODE", "0"), "1") ? 1 : 0;
    m_InstallPath = m_DevMode ? ExecutableFolder() : read(kSettingsInstall, "PATH", "");
    m_Debugger = ReadLeadingInteger(read(kSettingsOption, "DEBUGGER", "0")) != 0 ? 1 : 0;
    m_FullScreen = ReadLeadingInteger(read(kSettingsOption, "bFullScreen", "")) != 0 ? 1 : 0;
    // Held at the largest number: no setting makes it overflow.
    const i32 dataSet = ReadLeadingInteger(read(kSettingsOption, "dataset", "0"));
    m_DataSet = dataSet < INT32_MAX ? dataSet + 1 : dataSet;
    m_Language = read(kSettingsInstall, "LANGUAGE", "");

    m_CursorTable = nullptr;
    m_CurrentCursor = kDefaultCursor;
    m_ForcedCursorIndex = 14;
    m_CurLevel = m_Levels.end();
    m_EngineTime = 0;
    m_FrameRate = 60.0f;
    m_SubtitleBaseTime = 100.0f;
    ClearMouseLink();
    SeedEngineRandom(timeGetTime());

    LoadFlags();
}

bool CCore::GetConfigString(const char* section, const char* key, std::string& value)
{
    char buffer[kSettingsBufferSize] = {};
    GetPrivateProfileStringA(section, key, "", buffer, kSettingsBufferSize, m_SettingsPath.c_str());
    value = buffer;
    return !value.empty();
}

bool CCore::SetConfigString(const char* section, const char* key, const char* value)
{
    if (!IsWritableSetting(section, key, value))
    {
        DebugTrace("Erreur( CCore \\ SetConfigString ) : Ecriture refusée [%s] %s !", section ? section : "",
                   key ? key : "");
        return false;
    }
    return WriteSetting(section, key, value);
}

bool CCore::GetOption(const char* key, std::string& value)
{
    return GetConfigString(kSettingsOption, key, value);
}

bool CCore::SetOption(const char* key, const char* value)
{
    return SetConfigString(kSettingsOption, key, value);
}

bool CCore::WriteSetting(const char* section, const char* key, const char* value)
{
    return WritePrivateProfileStringA(section, key, value, m_SettingsPath.c_str()) != FALSE;
}

void CCore::LoadFlags()
{
    std::string value;
    GetOption("FLAGS", value);
    m_DebugFlags = ReadLeadingInteger(value);
}

void CCore::SaveFlags()
{
    WriteSetting(kSettingsOption, "FLAGS", std::to_string(m_DebugFlags).c_str());
}

bool CCore::IsOptionSet(const char* key)
{
    std::string value;
    return GetOption(key, value) && value == "1";
}

void CCore::ReadLogFlag()
{
    m_LogFlag = IsOptionSet("LOG") ? 1 : 0;
    SetDebugLogFlag(m_LogFlag != 0);
}
