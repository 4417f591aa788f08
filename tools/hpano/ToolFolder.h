#pragma once
// A game folder for the data tools. The engine's file manager opens data
// names only under its root's data folders, never host paths; a tool that
// reads or writes a file through the engine's own loaders makes one of these
// beside the file (so that a rename into place stays on one file system),
// brings its inputs in as links and renames its outputs out. The folder is
// removed with the object; one that a killed run of the same tool left there
// is removed by the next (CHostPrivateFolder).
#include "files/FileManager.h"
#include "host/FileSystem.h"

#include <filesystem>
#include <string>

class CToolFolder
{
public:
    // A new folder .<tool>-XXXXXX in `beside` (mkdtemp); Ok() says whether
    // it was made.
    CToolFolder(const std::filesystem::path& beside, const char* tool);
    ~CToolFolder();
    CToolFolder(const CToolFolder&) = delete;
    CToolFolder& operator=(const CToolFolder&) = delete;

    bool Ok() const { return m_Ok; }
    CFileManager& Files() { return m_Files; }

    // Makes the host file readable under the returned data name (a link,
    // or a copy where links are refused); empty when it cannot.
    std::string Bring(const std::filesystem::path& hostFile);
    // The host path of a data name written in the folder.
    std::filesystem::path PathOf(const std::string& name) const { return m_Data / name; }
    // Moves a file written under `name` to `target`, replacing it: synced,
    // renamed, the folder synced (HostMoveIntoPlace); false when a step fails.
    bool MoveOut(const std::string& name, const std::filesystem::path& target);

private:
    struct DevEngine : CFileManagerEngine
    {
        bool IsDevMode() const override { return true; }
        void SetGameVersion(i32, i32, i32) override {}
    };

    CHostPrivateFolder m_Folder;
    std::filesystem::path m_Root;
    std::filesystem::path m_Data;
    bool m_Ok = false;
    unsigned m_Count = 0;
    DevEngine m_Engine;
    CFileManager m_Files;
};
