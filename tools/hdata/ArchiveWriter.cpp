/*
 * Writes a big-file archive from single files or from a whole folder on disk. Create opens a
 * temporary replacement file and reserves the header, AddFile appends each file's bytes at once
 * and notes size and offset in a tree of nodes, and Finish writes that tree as the directory
 * behind the data, fills in the header and commits the replacement. Until that commit an earlier
 * archive at the same path stays as it was. PackFolder drives these steps in this order from a
 * recursive walk of the disk. Failures come back as false with a message in `error`.
 */
#include "hdata/ArchiveWriter.h"

#include "files/BigFile.h"
#include "files/StreamCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace
{
// Lowest byte first on any host: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<u8>& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(v >> (8 * i)));
}

// Both kinds of slash separate, and empty parts are dropped, so "/a//b/" gives "a" and "b". A name
// of slashes alone gives no parts, which Walk reports as an empty name.
std::vector<std::string> SplitName(const std::string& name)
{
    std::vector<std::string> parts;
    std::string part;
    // The added slash ends the last part, so it needs no handling after the loop.
    for (char c : name + "/")
    {
        if (c == '\\' || c == '/')
        {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        }
        else
            part += c;
    }
    return parts;
}
} // namespace

// Names that compare equal here are one key even when spelled differently, so a lookup may find
// another spelling. Walk and AddFile therefore compare the found key with the wanted name exactly.
bool CArchiveWriter::NameLess::operator()(const std::string& a, const std::string& b) const
{
    return CompareBigFileNames(a.c_str(), b.c_str()) < 0;
}

CArchiveWriter::CArchiveWriter() = default;

CArchiveWriter::~CArchiveWriter() = default; // an unfinished archive's temporary goes with m_Out

bool CArchiveWriter::Create(const std::string& path, std::string& error)
{
    m_Out = std::make_unique<CHostReplacement>(path);
    m_File = m_Out->Stream();
    if (!m_File)
    {
        // errno is read before m_Out is reset, since the clean-up may change it.
        error = "cannot create " + path + ": " + std::strerror(errno);
        m_Out.reset();
        return false;
    }
    m_Path = path;
    // Zeros hold the header's place: the counts and the directory's offset are known only in
    // Finish.
    const std::vector<u8> header(kBigFileHeaderSize, 0);
    if (std::fwrite(header.data(), 1, header.size(), m_File) != header.size())
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Follows a name down the tree, making missing folders on the way. For "a/b/c" with createFolders
// false it returns folder b with leaf "c", which it does not check; with true it makes c a folder
// too and leaves `leaf` empty. Null means failure, with `error` set.
CArchiveWriter::Node* CArchiveWriter::Walk(const std::string& name, bool createFolders, std::string& leaf,
                                           std::string& error)
{
    std::vector<std::string> parts = SplitName(name);
    if (parts.empty())
    {
        error = "empty name";
        return nullptr;
    }
    Node* node = &m_Root;
    // The first test stops short of the last part; the second lets it in when it is a folder as
    // well.
    for (std::size_t i = 0; i + 1 < parts.size() || (createFolders && i < parts.size()); ++i)
    {
        const std::string& part = parts[i];
        if (part.size() > kBigFileMaxName)
        {
            error = "name too long: " + part;
            return nullptr;
        }
        auto it = node->children.find(part);
        if (it == node->children.end())
        {
            auto child = std::make_unique<Node>();
            // Taken before the move empties `child`. The node itself stays where it is on the
            // heap, so the pointer remains good.
            Node* raw = child.get();
            node->children.emplace(part, std::move(child));
            ++m_Folders;
            node = raw;
            continue;
        }
        if (it->first != part)
        {
            error = "names differ only in letter case: " + it->first + " and " + part;
            return nullptr;
        }
        if (!it->second->folder)
        {
            error = "a file is in the way of folder " + part;
            return nullptr;
        }
        node = it->second.get();
    }
    leaf = createFolders ? std::string() : parts.back();
    return node;
}

bool CArchiveWriter::AddFolder(const std::string& name, std::string& error)
{
    std::string leaf;
    return Walk(name, true, leaf, error) != nullptr;
}

// The entry joins the tree only after its bytes are written, so the directory never lists a file
// whose data failed.
bool CArchiveWriter::AddFile(const std::string& name, const std::vector<u8>& content, bool compress,
                             std::string& error)
{
    if (!m_File)
    {
        error = "no archive";
        return false;
    }
    std::string leaf;
    Node* folder = Walk(name, false, leaf, error);
    if (!folder)
        return false;
    if (leaf.size() > kBigFileMaxName)
    {
        error = "name too long: " + leaf;
        return false;
    }
    if (auto it = folder->children.find(leaf); it != folder->children.end())
    {
        error = it->first == leaf ? "listed twice: " + name
                                  : "names differ only in letter case: " + it->first + " and " + leaf;
        return false;
    }
    // Sizes are stored in 32 bits.
    if (content.size() > 0xFFFFFFFFu)
    {
        error = "too large for an archive: " + name;
        return false;
    }
    std::vector<u8> stream;
    const std::vector<u8>* data = &content;
    // 0 marks data stored as it is.
    u32 compressedSize = 0;
    // Content above 0x40000000 bytes is stored uncompressed and is not an error.
    if (compress && content.size() <= 0x40000000u)
    {
        const i32 size = CompressBuffer(content.data(), static_cast<u32>(content.size()), stream);
        if (size < 0)
        {
            error = "cannot compress " + name;
            return false;
        }
        // The compressed form is used only when it is smaller. If 100 bytes compress to 100, the
        // original goes in and compressedSize stays 0.
        if (stream.size() < content.size())
        {
            data = &stream;
            compressedSize = static_cast<u32>(stream.size());
        }
    }
    // The directory follows the data, and its offset from the start of the file, header included,
    // must fit in 32 bits.
    if (m_DataSize + data->size() + kBigFileHeaderSize > 0xFFFFFFFFu)
    {
        error = "the archive would pass 4 GB at " + name;
        return false;
    }
    if (!data->empty() && std::fwrite(data->data(), 1, data->size(), m_File) != data->size())
    {
        error = "cannot write " + m_Path;
        return false;
    }
    auto node = std::make_unique<Node>();
    node->folder = false;
    node->size = static_cast<u32>(content.size());
    node->compressedSize = compressedSize;
    // Counted from the end of the header: the first file has offset 0, and after 10 stored bytes
    // the next one has 10.
    node->offset = static_cast<u32>(m_DataSize);
    m_DataSize += data->size();
    folder->children.emplace(leaf, std::move(node));
    ++m_Files;
    return true;
}

// A folder's record is its child count, then for each child the name's length, the name without a
// terminator, a flag, and either the nested record or three numbers. A root holding just the file
// "a" takes 4 + 4 + 1 + 4 + 12 = 25 bytes.
void CArchiveWriter::WriteRecord(const Node& node, std::vector<u8>& out) const
{
    Put32(out, static_cast<u32>(node.children.size()));
    for (const auto& [name, child] : node.children)
    {
        Put32(out, static_cast<u32>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        Put32(out, child->folder ? kBigFileFlagDirectory : kBigFileFlagFile);
        if (child->folder)
            WriteRecord(*child, out);
        else
        {
            Put32(out, child->size);
            Put32(out, child->compressedSize);
            Put32(out, child->offset);
        }
    }
}

bool CArchiveWriter::Finish(std::string& error)
{
    if (!m_File)
    {
        error = "no archive";
        return false;
    }
    std::vector<u8> directory;
    WriteRecord(m_Root, directory);
    // Right behind the data, where the stream already stands, so the directory is written without
    // a seek.
    const u64 directoryOffset = kBigFileHeaderSize + m_DataSize;
    if (directoryOffset + directory.size() > 0xFFFFFFFFu)
    {
        error = "the archive would pass 4 GB";
        return false;
    }
    // The signature and four numbers make 16 + 4 * 4 = 32 bytes. They overwrite the zeros from
    // Create and must not outgrow kBigFileHeaderSize, or they would run into the first file's
    // data.
    std::vector<u8> header;
    const char signature[16] = {'V', 'e', 'l', 'k', 'B', 'F', ' ', '-', ' ', '2', '.', '0', '2', '.', '0', 0x1A};
    header.insert(header.end(), signature, signature + 16);
    Put32(header, m_Folders);
    Put32(header, m_Files);
    Put32(header, static_cast<u32>(directoryOffset));
    Put32(header, kBigFileHeaderSize);
    bool ok = std::fwrite(directory.data(), 1, directory.size(), m_File) == directory.size() &&
              std::fseek(m_File, 0, SEEK_SET) == 0 &&
              std::fwrite(header.data(), 1, header.size(), m_File) == header.size();
    // The stream belongs to m_Out. With the pointer cleared, a later AddFile or Finish answers "no
    // archive".
    m_File = nullptr;
    ok = ok && m_Out->Commit(); // a directory or header not written leaves the previous archive in place
    m_Out.reset();
    if (!ok)
    {
        error = "cannot write " + m_Path;
        return false;
    }
    return true;
}

namespace
{
namespace fs = std::filesystem;

using FileId = std::pair<dev_t, ino_t>;

// The folder walk of PackFolder: each folder's entries in byte order of
// their names, a folder before what it holds (the order of a sorted list of
// the paths). Entries are stored under their names below the packed folder
// only: a link stands for what it leads to, stored under the link's own
// name, so that no name leads out of the folder.
struct CPackWalk
{
    CArchiveWriter& writer;
    bool compress;
    std::string& error;
    // Entries left out without failing the walk, each with its reason.
    std::vector<std::string>& skipped;
    std::set<FileId> archive;    // the archive and its temporary: never packed into themselves
    // Used as a stack, to recognise a link that leads back into one of its own parents.
    std::vector<FileId> folders; // the folders being walked, outermost first

    // `prefix` is the name inside the archive, empty for the packed folder itself. False ends the
    // whole walk.
    bool Folder(const fs::path& path, const std::string& prefix)
    {
        std::error_code ec;
        std::vector<std::string> names;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec)
        {
            error = "cannot read " + path.string() + ": " + ec.message();
            return false;
        }
        // The directory iterator promises no order; sorting makes the result independent of the
        // file system.
        std::sort(names.begin(), names.end());
        for (const std::string& leaf : names)
        {
            const fs::path entry = path / leaf;
            const std::string name = prefix.empty() ? leaf : prefix + "/" + leaf;
            // SplitName would take the backslash for a separator and store the file under a
            // different path.
            if (leaf.find('\\') != std::string::npos)
            {
                error = "a backslash in a name cannot be stored: " + name;
                return false;
            }
            struct stat st = {};
            if (lstat(entry.c_str(), &st) != 0)
            {
                error = "cannot read " + entry.string() + ": " + std::strerror(errno);
                return false;
            }
            // For a link, stat overwrites `st` with the target's data, so the id and the type
            // checks below apply to the target.
            if (S_ISLNK(st.st_mode) && stat(entry.c_str(), &st) != 0)
            {
                skipped.push_back(name + ": a link that leads nowhere");
                continue;
            }
            const FileId id(st.st_dev, st.st_ino);
            if (archive.count(id))
                continue; // the archive being written inside the folder
            if (S_ISDIR(st.st_mode))
            {
                // Only folders still open are compared. Two links side by side to one folder are
                // both packed; a link to a parent would never end.
                if (std::find(folders.begin(), folders.end(), id) != folders.end())
                {
                    skipped.push_back(name + ": a folder already being packed (a loop of links)");
                    continue;
                }
                // Added by itself, so that an empty folder is stored too.
                if (!writer.AddFolder(name, error))
                    return false;
                folders.push_back(id);
                const bool ok = Folder(entry, name);
                folders.pop_back();
                if (!ok)
                    return false;
                continue;
            }
            if (!S_ISREG(st.st_mode))
            {
                skipped.push_back(name + ": not a file or a folder");
                continue;
            }
            std::ifstream in(entry, std::ios::binary);
            std::vector<u8> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A file that cannot be opened sets the fail bit without the end-of-file bit, so it
            // ends the walk here instead of being stored as empty.
            if (!in.good() && !in.eof())
            {
                error = "cannot read " + entry.string();
                return false;
            }
            if (!writer.AddFile(name, content, compress, error))
                return false;
        }
        return true;
    }
};

// A path that is empty or does not exist adds nothing, as with an archive that is being made for
// the first time.
void AddFileId(const std::string& path, std::set<FileId>& ids)
{
    struct stat st = {};
    if (!path.empty() && stat(path.c_str(), &st) == 0)
        ids.emplace(st.st_dev, st.st_ino);
}
} // namespace

// On failure the local writer is destroyed without a commit.
bool PackFolder(const std::filesystem::path& folder, const std::string& archive, bool compress, std::string& error,
                std::vector<std::string>* skipped)
{
    struct stat st = {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    {
        error = folder.string() + " is not a folder";
        return false;
    }
    CArchiveWriter writer;
    if (!writer.Create(archive, error))
        return false;
    // Takes the skipped lines when the caller does not ask for them.
    std::vector<std::string> lines;
    // The folder list starts with the packed folder, so a link back to it counts as a loop.
    CPackWalk walk{writer, compress, error, skipped ? *skipped : lines, {}, {{st.st_dev, st.st_ino}}};
    // These come after Create, because the temporary has no file id before it exists. The first
    // covers an earlier archive at the same path.
    AddFileId(archive, walk.archive);
    AddFileId(writer.TemporaryPath(), walk.archive);
    return walk.Folder(folder, "") && writer.Finish(error);
}
