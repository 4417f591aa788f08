#pragma once
// Writes big-file archives: the files' data one after the other from the data
// base, then the directory (entries sorted as the library sorts them), then
// the header. Each file is stored, or compressed with the stream codec when
// asked and when that makes it smaller. The archive is written to a
// temporary file beside its path and renamed over it by Finish: an archive
// that fails, or is never finished, leaves the previous file at the path as
// it was.
#include "host/FileSystem.h"
#include "host/Types.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CArchiveWriter
{
public:
    CArchiveWriter();
    ~CArchiveWriter();
    CArchiveWriter(const CArchiveWriter&) = delete;
    CArchiveWriter& operator=(const CArchiveWriter&) = delete;

    bool Create(const std::string& path, std::string& error);
    // `name` is the path inside the archive, "\" or "/" between folders.
    bool AddFile(const std::string& name, const std::vector<u8>& content, bool compress, std::string& error);
    bool AddFolder(const std::string& name, std::string& error);
    // Writes the directory and the header and closes the archive.
    bool Finish(std::string& error);

    u32 GetFileCount() const { return m_Files; }
    // The file written until Finish renames it into place.
    std::string TemporaryPath() const { return m_Out ? m_Out->TemporaryPath() : std::string(); }

private:
    struct Node;
    struct NameLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct Node
    {
        bool folder = true;
        u32 size = 0;
        u32 compressedSize = 0;
        u32 offset = 0;
        std::map<std::string, std::unique_ptr<Node>, NameLess> children;
    };

    Node* Walk(const std::string& name, bool createFolders, std::string& leaf, std::string& error);
    void WriteRecord(const Node& node, std::vector<u8>& out) const;

    std::unique_ptr<CHostReplacement> m_Out;
    std::FILE* m_File = nullptr; // m_Out's stream
    std::string m_Path;
    Node m_Root;
    u64 m_DataSize = 0;
    u32 m_Files = 0;
    u32 m_Folders = 0;
};

// Packs the folder tree `folder` into the archive `archive`. Every entry is
// stored under its own path below `folder`: a link inside it stands for the
// file or folder it leads to, under the link's name (never the target's
// path). What cannot be stored is left out with a line in `skipped` (when
// given) naming it: a link that leads nowhere, a folder reached again
// while it is being packed (a loop of links), anything that is neither a
// file nor a folder (a FIFO, a socket, a device). A failure leaves the previous file at `archive` as it was.
bool PackFolder(const std::filesystem::path& folder, const std::string& archive, bool compress, std::string& error,
                std::vector<std::string>* skipped = nullptr);
