#include "hpano/ToolFolder.h"

#include "host/FileSystem.h"
#include "host/Paths.h"

#include <system_error>

CToolFolder::CToolFolder(const std::filesystem::path& beside, const char* tool)
    : m_Folder(beside.empty() ? std::string(".") : beside.string(), "." + std::string(tool) + "-")
{
    std::error_code error;
    // A folder or link someone made first at a foreseeable name is never used.
    if (m_Folder.Ok())
    {
        m_Root = m_Folder.Path();
        m_Data = m_Root / "CMN" / "CMN";
        m_Ok = std::filesystem::create_directories(m_Data, error) && !error;
    }
    m_Files.SetEngine(&m_Engine);
    m_Files.SetRootPath(m_Root.string().c_str());
    m_Files.ReadInstallDescription(nullptr); // direct mode: names under CMN\CMN\ among others
    HostClearPathCache();
}

CToolFolder::~CToolFolder()
{
    m_Files.Clear();
    m_Folder.Remove();
}

std::string CToolFolder::Bring(const std::filesystem::path& hostFile)
{
    std::error_code error;
    if (!m_Ok || !std::filesystem::is_regular_file(hostFile, error))
        return {};
    const std::string name = "in" + std::to_string(m_Count++) + hostFile.extension().string();
    const std::filesystem::path absolute = std::filesystem::absolute(hostFile, error);
    std::filesystem::create_symlink(absolute, m_Data / name, error);
    if (error)
    {
        error.clear();
        std::filesystem::copy_file(hostFile, m_Data / name, error);
        if (error)
            return {};
    }
    HostClearPathCache();
    return name;
}

bool CToolFolder::MoveOut(const std::string& name, const std::filesystem::path& target)
{
    // Synced before its rename, the folder after it: kept whole through a
    // power cut once this answers true.
    return HostMoveIntoPlace((m_Data / name).string(), target.string());
}
