/*
 * Runs the hpano commands: RunHpano picks one by name and argument count, and each reports a
 * failure as a line on the error stream and an exit code. Packing validates all six JPEGs before
 * it creates anything, then writes the panorama inside a work folder and moves the result out.
 * Unpacking and info share OpenPanorama, which brings the input into a work folder whose file
 * layer the loader uses. Two position tables translate between the order of faces in the file and
 * the cube-face numbers that users see. Rendering is handed on to RenderPanorama.
 */
#include "hpano/Hpano.h"

#include "graphics/PixelFormat.h"
#include "host/FileSystem.h"
#include "host/Jpeg.h"
#include "hpano/HpanoRender.h"
#include "hpano/ToolFolder.h"
#include "panorama/JP6Loader.h"
#include "raster/BufferImage.h"
#include "raster/MipmapImage.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: hpano pack OUT.jp6 FACE0.jpg FACE1.jpg FACE2.jpg FACE3.jpg FACE4.jpg FACE5.jpg\n"
    "       hpano unpack IN.jp6 OUTDIR\n"
    "       hpano info IN.jp6\n"
    "       hpano render IN.jp6 OUT.png --size WxH --yaw DEG --pitch DEG --fov DEG [--renderer NAME]\n";

// The cube face that each file position holds, by version.
constexpr u32 kCubeFaceOfPositionV2[kJP6FaceCount] = {1, 3, 0, 4, 5, 2};
// Both tables are permutations of 0 to 5. Here position 0 holds cube face 2, and cube face 0 sits
// at position 4.
constexpr u32 kCubeFaceOfPositionV1[kJP6FaceCount] = {2, 3, 4, 5, 0, 1};

// The largest face unpack decodes (its image is width × height × 3 bytes).
constexpr u32 kMaxFace = 16384;

// An empty file reads successfully and gives no bytes; JpegSize is what refuses it.
bool ReadHostFile(const fs::path& path, std::vector<u8>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The size of a JPEG stream as the engine's library finds it.
bool JpegSize(const std::vector<u8>& bytes, u32* width, u32* height)
{
    IjlCoreProperties p;
    ijlInit(&p);
    p.jpegBytes = bytes.data();
    p.jpegSize = u32(bytes.size());
    // An empty stream, or one whose length would not fit the 32-bit size field, is turned away
    // before the library is called.
    const bool ok =
        !bytes.empty() && bytes.size() < 0xFFFFFFFFu && ijlRead(&p, kIjlReadParamsFromBuffer) == kIjlOk;
    *width = p.jpegWidth;
    *height = p.jpegHeight;
    ijlFree(&p);
    return ok;
}

// Whether the engine's library decodes the whole stream into the faces'
// blue-green-red rows; 0, or the library's code. A stream whose header reads
// can still be one the engine refuses (a CMYK picture, a damaged scan).
i32 JpegDecodeResult(const std::vector<u8>& bytes, u32 width, u32 height)
{
    // Sized in std::size_t: a 65535-pixel face needs about 12.9 billion bytes, past the range of
    // u32.
    std::vector<u8> pixels(std::size_t(width) * height * 3);
    IjlCoreProperties p;
    ijlInit(&p);
    p.jpegBytes = bytes.data();
    p.jpegSize = u32(bytes.size());
    p.dibBytes = pixels.data();
    p.dibWidth = width;
    p.dibHeight = height;
    p.dibChannels = 3;
    p.dibColor = kIjlColorBgr;
    // The parameters are read first and the picture only if that succeeds, both through the same
    // property block.
    i32 result = ijlRead(&p, kIjlReadParamsFromBuffer);
    if (result == kIjlOk)
        result = ijlRead(&p, kIjlReadImageFromBuffer);
    ijlFree(&p);
    return result;
}

// A bare name such as out.jp6 has no parent path, so it maps to the current folder.
fs::path Folder(const fs::path& file)
{
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Needs all nine arguments, which RunHpano checks: argv[2] is the output and argv[3] to argv[8]
// are cube faces 0 to 5.
int Pack(const char* const* argv, std::ostream& err)
{
    const fs::path outPath = argv[2];
    std::vector<u8> faces[kJP6FaceCount];
    u32 size = 0;
    for (u32 k = 0; k < kJP6FaceCount; ++k)
    {
        const char* name = argv[3 + k];
        u32 width = 0, height = 0;
        if (!ReadHostFile(name, faces[k]))
        {
            err << "hpano: cannot read " << name << "\n";
            return 1;
        }
        if (!JpegSize(faces[k], &width, &height))
        {
            err << "hpano: " << name << " is not a JPEG picture\n";
            return 1;
        }
        // Every face after the first is compared with the size accepted before it, so all six end
        // up equal to face 0. The upper limit is 65535 pixels a side.
        if (width != height || width == 0 || width > 0xFFFF || (k > 0 && width != size))
        {
            err << "hpano: " << name << " is " << width << "x" << height
                << "; faces must be square and of one size"
                << (k > 0 ? " (face 0 is " + std::to_string(size) + "x" + std::to_string(size) + ")" : "")
                << "\n";
            return 1;
        }
        // A readable header is not enough, so each face is decoded in full here and the pixels are
        // thrown away; the file stores the original JPEG bytes.
        if (const i32 result = JpegDecodeResult(faces[k], width, height); result != kIjlOk)
        {
            err << "hpano: face " << k << " (" << name << ") does not decode as the engine reads faces (code "
                << result << (result == kIjlErrorStream ? ": not a colour or grey JPEG stream it reads, such as CMYK" : "")
                << ")\n";
            return 1;
        }
        size = width;
    }

    // The work folder is made in the output's own folder, so a destination that cannot be written
    // to is reported before any packing starts.
    CToolFolder folder(Folder(outPath), "hpano");
    if (!folder.Ok())
    {
        err << "hpano: cannot write beside " << outPath.string() << "\n";
        return 1;
    }
    // The writer keeps a pointer to the folder's file layer, so it is declared after the folder
    // and destroyed before it.
    CJP6Loader writer(&folder.Files());
    writer.CheckVersion("v2.00.00");
    const CPixelFormat bgr(kPixelFormatR8G8B8);
    // The writer reads only the face size and depth of its image.
    CBufferImage shape(size, size, &bgr, nullptr);
    bool ok = writer.Create("out.jp6", &shape);
    // Here p is a file position, not a cube face: the first chunk written is face 1, the second
    // face 3, the third face 0.
    for (u32 p = 0; ok && p < kJP6FaceCount; ++p)
    {
        const std::vector<u8>& face = faces[kCubeFaceOfPositionV2[p]];
        ok = writer.AddChunk(kJP6ChunkJpeg, face.data(), u32(face.size()));
    }
    // The header goes out after the six chunks, and only if all of them were added. Close runs on
    // failure too, and before MoveOut takes the file.
    ok = ok && writer.WriteHeader();
    writer.Close();
    if (!ok || !folder.MoveOut("out.jp6", outPath))
    {
        err << "hpano: cannot write " << outPath.string() << "\n";
        return 1;
    }
    return 0;
}

// Opens IN through a tool folder beside `beside`.
bool OpenPanorama(CToolFolder& folder, CJP6Loader& loader, const char* in, std::ostream& err)
{
    // The loader must have been built on this same folder's file layer, because Bring returns a
    // name that is opened through it. An empty name means the input could not be brought in.
    if (!folder.Ok())
    {
        err << "hpano: cannot make a work folder for " << in << "\n";
        return false;
    }
    const std::string name = folder.Bring(in);
    if (name.empty())
    {
        err << "hpano: cannot read " << in << "\n";
        return false;
    }
    loader.CheckVersion("v2.00.00");
    if (!loader.Open(name.c_str()))
    {
        err << "hpano: " << in << " is not a panorama file the engine opens\n";
        return false;
    }
    return true;
}

// The replacement is committed only after the header and every row were written; an earlier return
// leaves it uncommitted.
bool WritePpm(const fs::path& path, const CImage& image)
{
    CHostReplacement replacement(path.string());
    {
        const std::string head =
            "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
        bool out = replacement.Write(head.data(), head.size());
        // Rows are repacked to exactly width × 3 bytes, so any padding at the end of an image row
        // stays out of the file.
        std::vector<u8> row(std::size_t(image.width) * 3);
        for (u32 y = 0; y < image.height; ++y)
        {
            // The faces are blue, green, red in memory.
            const u8* src = image.PixelAddress(0, i32(y));
            for (u32 x = 0; x < image.width; ++x)
            {
                row[x * 3] = src[x * 3 + 2];
                row[x * 3 + 1] = src[x * 3 + 1];
                row[x * 3 + 2] = src[x * 3];
            }
            // After one failed write the later ones are skipped, and the result stays false.
            out = out && replacement.Write(row.data(), row.size());
        }
        if (!out)
            return false;
    }
    return replacement.Commit();
}

int Unpack(const char* in, const fs::path& outDir, std::ostream& err)
{
    std::error_code error;
    fs::create_directories(outDir, error);
    // The result of create_directories is not consulted; what counts is that a folder stands there
    // afterwards, so an existing one is accepted.
    if (!fs::is_directory(outDir, error))
    {
        err << "hpano: cannot make the folder " << outDir.string() << "\n";
        return 1;
    }
    CToolFolder folder(outDir, "hpano");
    CJP6Loader loader(&folder.Files());
    if (!OpenPanorama(folder, loader, in, err))
        return 1;
    const u32 width = loader.m_Header.width, height = loader.m_Header.height;
    // At the limit one face takes 16384 × 16384 × 3 = 805306368 bytes, and all six are held at
    // once.
    if (width > kMaxFace || height > kMaxFace)
    {
        err << "hpano: " << in << ": faces of " << width << "x" << height
            << " are larger than hpano decodes\n";
        return 1;
    }
    // Every face is decoded before the first is written: a damaged file
    // leaves nothing behind.
    const CPixelFormat bgr(kPixelFormatR8G8B8);
    std::vector<std::unique_ptr<CMipmapImage>> faces;
    for (u32 k = 0; k < kJP6FaceCount; ++k)
    {
        // ReadFace takes no index: each call reads the next face, so the loop order decides which
        // picture becomes which k.
        faces.push_back(std::make_unique<CMipmapImage>(width, height, &bgr, 0, 1));
        if (!loader.ReadFace(faces.back().get()))
        {
            err << "hpano: " << in << ": face " << k << " does not decode\n";
            return 1;
        }
    }
    for (u32 k = 0; k < kJP6FaceCount; ++k)
    {
        const fs::path target = outDir / ("face" + std::to_string(k) + ".ppm");
        if (!WritePpm(target, *faces[k]))
        {
            err << "hpano: cannot write " << target.string() << "\n";
            return 1;
        }
    }
    loader.Close();
    return 0;
}

int Info(const char* in, std::ostream& out, std::ostream& err)
{
    // Info produces no file, so its work folder goes in the system's temporary folder rather than
    // beside an output.
    CToolFolder folder(fs::temp_directory_path(), "hpano");
    CJP6Loader loader(&folder.Files());
    if (!OpenPanorama(folder, loader, in, err))
        return 1;
    const JP6Header& h = loader.m_Header;
    // Any version other than 1 is shown with the version 2 order.
    const u32* cubeOfPosition = h.version == kJP6Version1 ? kCubeFaceOfPositionV1 : kCubeFaceOfPositionV2;
    char line[160];
    std::snprintf(line, sizeof line, "version 0x%x\nface size %ux%u\n", h.version, h.width, h.height);
    out << line;
    for (u32 k = 0; k < kJP6FaceCount; ++k)
    {
        u32 position = 0;
        // Inverts the table by searching it: for cube face 0 in version 2 the match is at p = 2,
        // so position 2 is printed. The header's own entries are indexed by cube face.
        for (u32 p = 0; p < kJP6FaceCount; ++p)
            if (cubeOfPosition[p] == k)
                position = p;
        const JP6FaceEntry& f = h.faces[k];
        std::snprintf(line, sizeof line, "face %u: position %u, offset %u, size %u, flags 0x%x\n", k,
                      position, f.offset, f.size, f.flags);
        out << line;
    }
    loader.Close();
    return 0;
}
} // namespace

int RunHpano(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    if (argc < 2)
    {
        err << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    // The count includes the program name: program, command, output and six faces make 9. A known
    // command with the wrong count falls through to the usage text.
    if (command == "pack" && argc == 9)
        return Pack(argv, err);
    if (command == "unpack" && argc == 4)
        return Unpack(argv[2], argv[3], err);
    if (command == "info" && argc == 3)
        return Info(argv[2], out, err);
    // Takes any count, because RenderPanorama parses and checks its own options.
    if (command == "render")
        return RenderPanorama(argc, argv, out, err);
    err << kUsage;
    return 2;
}
