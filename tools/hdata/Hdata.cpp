/*
 * Runs the hdata command line: packing and reading archives, and building and dumping string
 * tables, levels and 3D scenes. RunHdata matches the command and its argument count and hands over
 * to one function a command, whose result is the exit code. Those functions do the opening,
 * reading and writing and leave the formats to the classes and functions they call. Results go to
 * `out` and faults to `err`, so that a dump can be redirected without messages mixed in. Built
 * files are made in memory first and then put in place by HostReplaceFile.
 */
#include "hdata/Hdata.h"

#include "files/BigFile.h"
#include "hdata/ArchiveWriter.h"
#include "assets3d/DbDump.h"
#include "hdata/DbImport.h"
#include "hdata/DbSceneSource.h"
#include "hdata/LevelDump.h"
#include "hdata/LevelSource.h"
#include "hdata/TextTableSource.h"
#include "host/FileSystem.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Printed to `err` with exit code 2 for a missing or unknown command or a wrong number of
// arguments. RunHdata's conditions and this text must be changed together, as nothing ties them
// but the assertion below.
const char* const kUsage = "usage:\n"
                           "  hdata pack DIR ARCHIVE [--compress]\n"
                           "  hdata list ARCHIVE\n"
                           "  hdata extract ARCHIVE NAME [OUT]\n"
                           "  hdata strings-build SOURCE OUT\n"
                           "  hdata strings-dump FILE\n"
                           "  hdata level-build SOURCE.json OUT\n"
                           "  hdata level-dump FILE\n"
                           "  hdata db-build SOURCE OUT\n"
                           "  hdata db-dump FILE\n"
                           "  hdata db-import IN OUT.db\n"
                           "\n"
                           "level-build writes a level file from a JSON source of the form level-dump\n"
                           "prints (tools/hdata/LevelSource.h); an item of a kind the engine has no\n"
                           "loader for needs \"record\" or \"skipped\": true, and a zone that leads to a\n"
                           "decor of the same level must lead to one of its scenes. A field the game does\n"
                           "not read is refused, as is a zone or sprite before its scene's CWarpItem or\n"
                           "CFixedViewItem (the game leaves it out).\n"
                           "\n"
                           "db-build writes a .db 3D scene (file version 11) from a text source, one\n"
                           "statement a line ('#' starts a comment):\n"
                           "  environnement KEY VALUE...\n"
                           "  frame NAME          then: position X Y Z, rotation X Y Z W, scale S,\n"
                           "                      parent NAME, mesh NAME\n"
                           "  camera NAME         then: position X Y Z, rotation X Y Z W, fov RADIANS,\n"
                           "                      near N, far N\n"
                           "  animation NAME      then: frames N, target NAME, position-key T X Y Z,\n"
                           "                      rotation-key T X Y Z W, scale-key T X Y Z,\n"
                           "                      spline-position-key T X Y Z IX IY IZ OX OY OZ,\n"
                           "                      spline-rotation-key T X Y Z W IX IY IZ IW OX OY OZ OW,\n"
                           "                      event T TEXT...,\n"
                           "                      tcb-position-key T X Y Z TENSION CONTINUITY BIAS,\n"
                           "                      tcb-rotation-key T X Y Z W TENSION CONTINUITY BIAS,\n"
                           "                      tcb-scale-key T X Y Z TENSION CONTINUITY BIAS\n"
                           "  material NAME       then: texture FILE, string I TEXT..., ambient|diffuse|\n"
                           "                      emissive|specular 0xAARRGGBB, power P, transparency T,\n"
                           "                      flags tile|clamp|mirror|opacity|additive|substractive|\n"
                           "                      mipmap|N..., last F\n"
                           "  light NAME          then: position X Y Z, rotation X Y Z W, second-name NAME,\n"
                           "                      ambient|diffuse|third 0xAARRGGBB, floats F1..F5,\n"
                           "                      flags ambient|directional|point|spot|constant|linear|\n"
                           "                      quadratic|ranges|N...\n"
                           "  base FILE.db        first: the scene to add to (from the source's folder)\n"
                           "\n"
                           "db-dump prints the scene text dump of a .db file.\n"
                           "db-import turns a scene of another tool (Wavefront OBJ, glTF 2.0) into a .db\n"
                           "scene; its pictures (PNG, JPEG) become NAME.tga beside OUT.db; a hierarchy of\n"
                           "more than 4096 levels is refused (tools/hdata/DbImport.h). A node's meshes past\n"
                           "one .db mesh (65535 vertices, 21845 faces, 255 materials) are stored in pieces\n"
                           "within it, each on a child node KEY.partN of the node. An OBJ line the import\n"
                           "would misread is refused with its number (tools/hdata/ObjLines.h).\n"
                           "Its axes: the file's (x, y, z) become (x, -y, -z), so up stays up and the side\n"
                           "the file faces +z faces the engine's -z, behind the Default camera (at the\n"
                           "origin looking along +z, nearest 5). To look at that side, add a camera with\n"
                           "db-build: a source of \"base OUT.db\", \"camera NAME\", \"  position 0 0 -D\"\n"
                           "(it looks along +z), then hscene render --camera NAME.\n";
// The limit is written out by hand in the text above; changing the constant alone stops the build
// here.
static_assert(kMaxImportDepth == 4096, "the usage text states the import's depth limit");

// Reports the failure itself, with the archive's own error text, so callers just return 1.
bool OpenArchive(CBigFile& archive, const char* path, std::ostream& err)
{
    if (!archive.Initialize(kBigFileVersion) || !archive.OpenArchive(path, 0))
    {
        err << "hdata: cannot open the archive " << path << ": " << archive.GetLastErrorText() << '\n';
        return false;
    }
    return true;
}

// Lists the current folder of `archive` and, depth first, its folders.
void ListFolder(CBigFile& archive, const std::string& prefix, std::ostream& out)
{
    // Each level of the recursion has its own iterator, while the current folder belongs to the
    // archive and is shared by all levels.
    BigFileIterator it;
    for (bool more = archive.FindFirst(it); more; more = archive.FindNext(it))
    {
        // The prefix carries the folders passed so far: in folder "a" with prefix "a\", the entry
        // "b.txt" prints as "a\b.txt".
        const std::string path = prefix + it.entry->name;
        if (it.file)
        {
            // Name, size and compressed size with tabs between, one file a line. Folders get no
            // line of their own and show just in the paths of their files.
            out << path << '\t' << it.file->size << '\t' << it.file->compressedSize << '\n';
            continue;
        }
        // Push and pop must stay paired around the descent: the pop brings the archive back to
        // this folder before FindNext goes on with `it`. It also runs when the folder could not be
        // entered.
        if (archive.PushDirectory())
        {
            if (archive.EnterDirectory(it.entry->name.c_str()))
                ListFolder(archive, path + "\\", out);
            archive.PopDirectory();
        }
    }
}

// Replaces what `bytes` held. An empty file is a success with no bytes; the fault of a file that
// does not open is reported here, not by the caller.
bool ReadFile(const char* path, std::vector<u8>& bytes, std::ostream& err)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        err << "hdata: cannot read " << path << '\n';
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Takes the whole command line, unlike the other commands, because the option may stand before,
// between or after the two paths.
int Pack(int argc, const char* const* argv, std::ostream& err)
{
    bool compress = false;
    std::vector<const char*> args;
    // Starts at 2, past the program's name and "pack". Arguments other than the option count as
    // paths, so a mistyped option makes three of them and ends in the usage text.
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--compress") == 0)
            compress = true;
        else
            args.push_back(argv[i]);
    }
    if (args.size() != 2)
    {
        err << kUsage;
        return 2;
    }
    std::string error;
    std::vector<std::string> skipped;
    const bool packed = PackFolder(args[0], args[1], compress, error, &skipped);
    // Told before the result is looked at, so that the skipped entries are listed for a failed
    // pack too. They do not change the exit code.
    for (const std::string& line : skipped)
        err << "hdata: skipped " << line << '\n';
    if (!packed)
    {
        err << "hdata: " << error << '\n';
        return 1;
    }
    return 0;
}

// The listing starts at the archive's root with an empty prefix.
int List(const char* path, std::ostream& out, std::ostream& err)
{
    CBigFile archive;
    if (!OpenArchive(archive, path, err))
        return 1;
    ListFolder(archive, "", out);
    return 0;
}

int Extract(const char* path, const char* name, const char* outPath, std::ostream& out, std::ostream& err)
{
    CBigFile archive;
    if (!OpenArchive(archive, path, err))
        return 1;
    u32 handle = 0;
    if (!archive.Open(name, &handle, kBigFileModeBinary))
    {
        err << "hdata: " << name << " is not in " << path << '\n';
        return 1;
    }
    // Into a file, the entry is kept whole and replaces the file only once
    // it has been read to its end: an entry that ends early leaves no empty
    // or partial file behind.
    std::ostringstream kept;
    // Without an output path the entry goes out in pieces as it is read, so a fault later on can
    // follow bytes already written; the exit code tells.
    std::ostream* target = outPath ? static_cast<std::ostream*>(&kept) : &out;
    std::vector<char> buffer(1 << 16);
    const u32 size = archive.GetSize(handle);
    u32 total = 0;
    for (;;)
    {
        // Read has two ways to stop: false is an error, while true with no bytes is the end of the
        // entry.
        u32 got = 0;
        if (!archive.Read(handle, buffer.data(), static_cast<u32>(buffer.size()), &got))
        {
            err << "hdata: cannot read " << name << ": " << archive.GetLastErrorText() << '\n';
            return 1;
        }
        if (got == 0)
            break;
        target->write(buffer.data(), got);
        total += got;
    }
    archive.Close(handle);
    // Reading to the end is no proof of a whole entry, so the bytes received are held against the
    // size the archive states.
    if (total < size)
    {
        err << "hdata: " << name << " ended early\n";
        return 1;
    }
    if (outPath)
    {
        // The one place where the output file is touched; the earlier returns leave an existing
        // file as it was.
        if (!HostReplaceFile(outPath, kept.str()))
        {
            err << "hdata: cannot write " << outPath << '\n';
            return 1;
        }
        return 0;
    }
    // Flushed before the test, because a full disk or a closed pipe may show only when the
    // buffered bytes are really written.
    out.flush();
    if (!out)
    {
        err << "hdata: cannot write the entry\n";
        return 1;
    }
    return 0;
}

// The built file at outPath: 0, or 1 with the fault.
int WriteBytes(const char* outPath, const std::vector<u8>& file, std::ostream& err)
{
    if (!HostReplaceFile(outPath, file.data(), file.size()))
    {
        err << "hdata: cannot write " << outPath << '\n';
        return 1;
    }
    return 0;
}

int StringsBuild(const char* source, const char* outPath, std::ostream& err)
{
    // Opened as binary so that no line ending is translated before BuildTextTable sees it.
    std::ifstream in(source, std::ios::binary);
    if (!in)
    {
        err << "hdata: cannot read " << source << '\n';
        return 1;
    }
    std::vector<u8> file;
    std::string error;
    if (!BuildTextTable(in, file, error))
    {
        err << "hdata: " << source << ": " << error << '\n';
        return 1;
    }
    // Reached just after a successful build, so a faulty source leaves the old output in place.
    return WriteBytes(outPath, file, err);
}

// Builds the scene from its text source in memory, then writes it out in one go.
int DbBuild(const char* source, const char* outPath, std::ostream& err)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
    {
        err << "hdata: cannot read " << source << '\n';
        return 1;
    }
    CDbScene scene;
    std::string error;
    const std::string path = source;
    const std::size_t slash = path.find_last_of('/');
    // Also passes the folder of the source, from which a "base" statement's file is found:
    // "scenes/a.txt" gives "scenes", and a bare "a.txt" gives ".".
    if (!BuildDbScene(in, scene, error, slash == std::string::npos ? "." : path.substr(0, slash)))
    {
        err << "hdata: " << source << ": " << error << '\n';
        return 1;
    }
    std::ostringstream bytes;
    // The scene is written to memory first. When that fails, `||` skips HostReplaceFile and an
    // existing output stays untouched; both failures share one message.
    if (!scene.Write(bytes) || !HostReplaceFile(outPath, bytes.str()))
    {
        err << "hdata: cannot write " << outPath << '\n';
        return 1;
    }
    return 0;
}

// The scene text dump of a .db file on standard output; nothing is written
// for a file that does not load.
int DbDump(const char* path, std::ostream& out, std::ostream& err)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        err << "hdata: cannot read " << path << '\n';
        return 1;
    }
    CDbScene scene;
    // A bad file is reported by an exception from Read. Caught here, it becomes a message and exit
    // code 1 like the faults of the other commands.
    try
    {
        scene.Read(in);
    }
    catch (const std::exception& e)
    {
        err << "hdata: " << path << ": " << e.what() << '\n';
        return 1;
    }
    out << scene << std::flush; // line by line: a large dump is never held whole
    return 0;
}

// Takes the whole file into memory, as DumpTextTable works on bytes and not on a stream.
int StringsDump(const char* path, std::ostream& out, std::ostream& err)
{
    std::vector<u8> file;
    if (!ReadFile(path, file, err))
        return 1;
    std::string error;
    if (!DumpTextTable(file, out, error))
    {
        err << "hdata: " << path << ": " << error << '\n';
        return 1;
    }
    return 0;
}
int LevelBuild(const char* source, const char* outPath, std::ostream& err)
{
    std::vector<u8> text;
    if (!ReadFile(source, text, err))
        return 1;
    JsonValue json;
    std::string error;
    std::vector<u8> file;
    // The build runs only after a successful parse, and both set the same `error`, so one message
    // serves the two. ParseJson is called without rules and so uses its defaults, not the wider
    // ones of the glTF reader.
    if (!ParseJson(std::string(text.begin(), text.end()), json, error) || !BuildLevel(json, file, error))
    {
        err << "hdata: " << source << ": " << error << '\n';
        return 1;
    }
    return WriteBytes(outPath, file, err);
}

int LevelDump(const char* path, std::ostream& out, std::ostream& err)
{
    // Collected first and printed on success, so a level that fails halfway leaves nothing on
    // `out`.
    std::ostringstream text;
    std::string error;
    if (!DumpLevel(path, text, error))
    {
        err << path << ": " << error << '\n';
        return 1;
    }
    out << text.str();
    return 0;
}
} // namespace

// The streams are parameters so that the commands can be run in-process and their output caught.
int RunHdata(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    // Must come before argv[1] is read.
    if (argc < 2)
    {
        err << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    if (command == "pack")
        return Pack(argc, argv, err);
    // argc counts the program and the command too, so one argument makes 3. A known command with
    // another count matches no line here and falls through to the usage text.
    if (command == "list" && argc == 3)
        return List(argv[2], out, err);
    // The output path is optional; null tells Extract to write to `out`.
    if (command == "extract" && (argc == 4 || argc == 5))
        return Extract(argv[2], argv[3], argc == 5 ? argv[4] : nullptr, out, err);
    if (command == "strings-build" && argc == 4)
        return StringsBuild(argv[2], argv[3], err);
    if (command == "strings-dump" && argc == 3)
        return StringsDump(argv[2], out, err);
    if (command == "level-build" && argc == 4)
        return LevelBuild(argv[2], argv[3], err);
    if (command == "level-dump" && argc == 3)
        return LevelDump(argv[2], out, err);
    if (command == "db-build" && argc == 4)
        return DbBuild(argv[2], argv[3], err);
    if (command == "db-dump" && argc == 3)
        return DbDump(argv[2], out, err);
    // The importer reports to `err` itself, and its result is passed on as the exit code.
    if (command == "db-import" && argc == 4)
        return ImportDbScene(argv[2], argv[3], err);
    err << kUsage;
    return 2;
}
