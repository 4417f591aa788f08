// The players' profiles: one folder per player beside the data folder, with
// the player's settings (config.ini, section "OPTIONS") and the list of the
// media the player has seen (Media.ini, one name a line).
#include "game/GameApp.h"
#include "host/FileSystem.h"
#include "host/Paths.h"
#include "host/Print.h"
#include "host/Profile.h"
#include "media/sound/SoundVolumes.h"
#include "platform/Trace.h"
#include "script/api/ScriptFunction.h"
#include "ui/Interface.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// SetProfile reads its values into buffers of four characters.
constexpr DWORD kSelectValueSize = 4;

bool ProfileNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-';
}

// strtol's reading, held at the limits of an int.
int ToInt(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The media list's bytes (none when it is missing); opened as any file the
// game did not make, so that a FIFO at its name holds nothing up.
bool ReadMediaList(const std::string& path, std::string& content)
{
    content.clear();
    std::FILE* file = HostOpenPath(path.c_str(), "rb");
    if (!file)
        return false;
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        content.append(block, got);
    std::fclose(file);
    return true;
}

// The lines of a media list as a 255-byte line reader takes them: each line
// without its line end, a longer line in pieces of 254 bytes.
bool MediaListHolds(const std::string& content, const std::string& name)
{
    std::size_t start = 0;
    while (start < content.size())
    {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (std::size_t piece = 0; piece == 0 || piece < line.size(); piece += kMediaNameMax)
            if (line.substr(piece, kMediaNameMax) == name)
                return true;
        start = end + 1;
    }
    return false;
}

// A player's setting written to their config.ini; one that cannot be (a
// read-only or full Users folder, a lock someone sits on) is traced as a
// save that cannot be written is. `method` names the caller in the trace.
void WritePlayerSetting(const char* method, const char* key, const char* value, const std::string& settings)
{
    if (!WritePrivateProfileStringA(kProfileSection, key, value, settings.c_str()))
        DebugTrace("Erreur( CGameApp \\ %s ) : écriture de %s dans %s impossible !", method, key ? key : "",
                   settings.c_str());
}
} // namespace

bool CGameApp::IsValidProfileName(const std::string& name)
{
    if (name.empty() || name.size() > kProfileNameMax || name.front() == ' ' || name.back() == ' ')
        return false;
    for (char c : name)
        if (!ProfileNameCharacter(c))
            return false;
    return true;
}

std::string CGameApp::GetUsersFolder()
{
    std::string root = m_FileManager.GetRootPath();
    for (char& c : root)
        if (c == '\\')
            c = '/';
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    if (root.empty())
        root = ".";
    return std::filesystem::path(root + "/../Users").lexically_normal().string();
}

std::string CGameApp::GetProfileFolder(const std::string& name)
{
    if (!IsValidProfileName(name))
        return std::string();
    const std::string users = GetUsersFolder();
    // A profile's folder is found without regard to case, as its name is.
    std::string path;
    if (HostResolvePath(users.c_str(), name.c_str(), path, true) == EHostPath::Found)
        return path;
    return users + "/" + name;
}

int CGameApp::GetProfileCount()
{
    std::string value;
    GetOption("nProfiles", value);
    return ToInt(value);
}

bool CGameApp::CreateProfile(const char* name)
{
    const std::string profile = name ? name : "";
    if (!IsValidProfileName(profile))
    {
        DebugTrace("Erreur( CGameApp \\ CreateProfile ) : nom de profil refusé %s !", profile.c_str());
        return false;
    }
    const int count = GetProfileCount();
    // The users folder is made whenever it is missing, not only for the
    // first player: config.ini may count players whose folder is gone (a
    // player who deleted Users to start afresh, a game folder copied
    // without it), and the new player's settings would be written nowhere.
    const std::string users = GetUsersFolder();
    std::error_code error;
    if (!std::filesystem::is_directory(users, error) && !CreateDirectoryA(users.c_str(), nullptr))
    {
        DebugTrace("Erreur( CGameApp \\ CreateProfile ) : dossier des joueurs %s impossible à créer !", users.c_str());
        return false;
    }
    const std::string folder = GetProfileFolder(profile);
    std::string existing;
    if (HostResolvePath(users.c_str(), profile.c_str(), existing) == EHostPath::Found)
        return false; // a player of that name already
    if (!CreateDirectoryA(folder.c_str(), nullptr))
    {
        DebugTrace("Erreur( CGameApp \\ CreateProfile ) : dossier du joueur %s impossible à créer !", folder.c_str());
        return false;
    }
    const std::string settings = folder + "/config.ini";
    if (std::FILE* file = HostOpenPath(settings.c_str(), "w"))
        std::fclose(file);

    std::string use32, useHardware, resolution;
    GetOption("bUse32BitsScreen", use32);
    GetOption("bUseHardware", useHardware);
    GetOption("bScreenResolution", resolution);
    WritePlayerSetting("CreateProfile", "bSubtitle", "1", settings);
    WritePlayerSetting("CreateProfile", "bUseHardware", useHardware.c_str(), settings);
    WritePlayerSetting("CreateProfile", "bUse32", use32.c_str(), settings);
    WritePlayerSetting("CreateProfile", "nWarpSpeed", "2", settings);
    WritePlayerSetting("CreateProfile", "nResolution", resolution.c_str(), settings);
    WritePlayerSetting("CreateProfile", "nVolume", "100", settings);
    // A count at the largest number stays there.
    SetOption("nProfiles", std::to_string(count < INT_MAX ? count + 1 : count).c_str());
    return true;
}

bool CGameApp::SetProfile(const char* name)
{
    const std::string profile = name ? name : "";
    if (!IsValidProfileName(profile))
    {
        DebugTrace("Erreur( CGameApp \\ SetProfile ) : nom de profil refusé %s !", profile.c_str());
        return true;
    }
    m_ProfileName = profile;
    // What the player prints goes into the player's own folder.
    SetHostPrintFolder(GetProfileFolder(profile));
    const std::string settings = GetProfileFolder(profile) + "/config.ini";
    HostRemoveStaleProfileTemporaries(settings.c_str());
    // The media list is written the same way (MediaView).
    HostRemoveStaleProfileTemporaries((GetProfileFolder(profile) + "/Media.ini").c_str());
    // Values of at most three characters; a setting that is missing keeps
    // its effect out (the engine's own value stays).
    auto read = [&](const char* key, std::string& value) {
        char buffer[kSelectValueSize] = {};
        GetPrivateProfileStringA(kProfileSection, key, "", buffer, kSelectValueSize, settings.c_str());
        value = buffer;
        return !value.empty();
    };
    std::string use32, useHardware, resolution;
    if (!read("bUse32", use32))
        GetOption("bUse32BitsScreen", use32);
    if (!read("bUseHardware", useHardware))
        GetOption("bUseHardware", useHardware);
    if (!read("nResolution", resolution))
        GetOption("bScreenResolution", resolution);
    SetOption("bUse32BitsScreen", use32.c_str());
    SetOption("bScreenResolution", resolution.c_str());
    SetOption("bUseHardware", useHardware.c_str());
    CScriptFunction::GfxEngineUpdate(ToInt(useHardware), ToInt(use32), ToInt(use32), ToInt(resolution), 1);

    std::string value;
    if (read("nWarpSpeed", value))
        ApplyWarpSpeed(value[0]);
    if (read("nVolume", value))
        SetWaveOutVolume(static_cast<float>(ToInt(value)) * 0.01f);
    if (read("bSubtitle", value) && m_SecondInterface)
    {
        if (value == "0")
            m_SecondInterface->m_Subtitles = 0;
        else if (value == "1")
            m_SecondInterface->m_Subtitles = 1;
    }
    return true;
}

bool CGameApp::GetProfileVar(const char* profile, const char* key, std::string& out)
{
    const std::string folder = GetProfileFolder(profile ? profile : "");
    if (folder.empty() || !key)
        return false;
    char buffer[kProfileValueSize] = {};
    const std::string settings = folder + "/config.ini";
    if (GetPrivateProfileStringA(kProfileSection, key, "", buffer, kProfileValueSize, settings.c_str()) == 0)
        return false;
    out = buffer;
    return true;
}

bool CGameApp::SetProfileVar(const char* profile, const char* key, const char* value)
{
    const std::string folder = GetProfileFolder(profile ? profile : "");
    if (folder.empty())
    {
        DebugTrace("Erreur( CGameApp \\ SetProfileVar ) : pas de profil courant !");
        return true;
    }
    WritePlayerSetting("SetProfileVar", key, value, folder + "/config.ini");
    return true;
}

void CGameApp::MediaView(const char* name)
{
    const std::string media = name ? name : "";
    if (media.size() > kMediaNameMax || media.find_first_of("\r\n") != std::string::npos)
    {
        DebugTrace("Erreur( CGameApp \\ MediaView ) : nom de média refusé !");
        return;
    }
    const std::string folder = GetProfileFolder(m_ProfileName);
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
        return;
    std::string path;
    if (HostResolvePath(folder.c_str(), "Media.ini", path, true) != EHostPath::Found)
        return;
    // A name listed already is not written again: no lock is waited for.
    std::string content;
    if (ReadMediaList(path, content) && MediaListHolds(content, media))
        return;
    // From the read to the rename, as the settings are written: a second
    // process's name is not lost.
    const CHostFileLock lock(path + ".lock", true, path);
    if (lock.Held())
    {
        ReadMediaList(path, content);
        if (MediaListHolds(content, media))
            return;
        if (!content.empty() && content.back() != '\n')
            content += '\n';
        content += media + "\n";
        if (HostReplaceFile(path, content, HostAsidePrefix(path).c_str()))
            return;
    }
    // As a save that cannot be written is: the player's list lacks the name.
    DebugTrace("Erreur( CGameApp \\ MediaView ) : écriture de %s impossible (%s non noté) !", path.c_str(),
               media.c_str());
}
