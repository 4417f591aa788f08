#include "hdata/DbImport.h"
#include "hdata/GltfIndexes.h"
#include "hdata/ObjLines.h"

#include "assets3d/DbScene.h"
#include "host/FileSystem.h"
#include "host/Jpeg.h"
#include "hpano/PngFile.h"

#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/DefaultLogger.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/GltfMaterial.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

// The sanitizers' hook for a process they end (a fuzzer's sets it to write
// its crash file); weak, so null in a plain build.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace
{
constexpr u32 kMaxVertices = 65535;
constexpr u32 kMaxFaces = 21845;
constexpr u32 kMaxMaterials = 255; // the per-face material byte
constexpr u32 kMaxPictureSide = 8192;
constexpr std::uintmax_t kMaxPictureBytes = std::uintmax_t(256) << 20;
constexpr unsigned kReadSteps =
    aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_SortByPType | aiProcess_ValidateDataStructure;
// The stack of the thread that reads and converts: the library recurses
// per hierarchy level as it reads, validates and frees a scene (a few
// hundred bytes to a few kilobytes a level, more under the sanitizers), and
// so does the conversion's node walk up to kMaxImportDepth levels. Touched
// only as deep as it is used.
constexpr std::size_t kImportStack = std::size_t(512) << 20;

// The scene library's file access, held below one folder: a name outside it
// (absolute or through "..") is not found, and nothing is opened to write.
class CFolderIOSystem : public Assimp::DefaultIOSystem
{
public:
    explicit CFolderIOSystem(const fs::path& folder) : m_Folder(folder) {}

    bool Exists(const char* file) const override
    {
        const std::optional<std::string> path = Resolve(file);
        return path && Assimp::DefaultIOSystem::Exists(path->c_str());
    }
    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        if (std::string(mode).find_first_of("wa+") != std::string::npos)
            return nullptr;
        const std::optional<std::string> path = Resolve(file);
        return path ? Assimp::DefaultIOSystem::Open(path->c_str(), mode) : nullptr;
    }

    // The file's canonical path when it lies below the folder.
    std::optional<std::string> Resolve(const char* file) const
    {
        std::string name(file);
        std::replace(name.begin(), name.end(), '\\', '/');
        fs::path p(name);
        if (p.is_relative())
            p = m_Folder / p;
        std::error_code ec;
        const fs::path c = fs::weakly_canonical(p, ec);
        if (ec)
            return std::nullopt;
        const fs::path relative = c.lexically_relative(m_Folder);
        if (relative.empty() || *relative.begin() == "..")
            return std::nullopt;
        return c.string();
    }

private:
    fs::path m_Folder;
};

std::string SafeName(const std::string& name, const char* fallback)
{
    std::string out;
    for (char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') ? c : '_';
    return out.empty() ? fallback : out;
}

// A key not yet in `taken`, from the name.
std::string UniqueKey(const std::string& name, std::set<std::string>& taken)
{
    std::string key = name;
    for (int n = 2; !taken.insert(key).second; ++n)
        key = name + "_" + std::to_string(n);
    return key;
}

C3DVector Turned(const aiVector3D& v) { return C3DVector(v.x, -v.y, -v.z); }
CQuaternion Turned(const aiQuaternion& q) { return CQuaternion(q.x, -q.y, -q.z, q.w); }

u32 Channel(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return u32(std::lround(v * 255.0f));
}

CColor Pack(const aiColor4D& c)
{
    return CColor(Channel(c.a) << 24 | Channel(c.r) << 16 | Channel(c.g) << 8 | Channel(c.b));
}

// What the scene library says as it reads that the import passes on: faces
// it drops for indexes out of range, OBJ material files it cannot find (for
// each it then tries the OBJ's own name with .mtl, and says when that is
// missing too).
class CLibraryLog : public Assimp::LogStream
{
public:
    struct CMissing
    {
        std::string file;
        bool fallbackMissing = false;
    };

    void write(const char* message) override
    {
        const std::string m(message);
        if (m.find("out-of-range indices") != std::string::npos)
            droppedFaces = true;
        if (m.find("OBJ: Unable to locate fallback material file") != std::string::npos && !missing.empty())
            missing.back().fallbackMissing = true;
        static const std::string kMissing = "OBJ: Unable to locate material file ";
        const std::size_t at = m.find(kMissing);
        if (at == std::string::npos)
            return;
        std::string file = m.substr(at + kMissing.size());
        while (!file.empty() && (file.back() == '\n' || file.back() == '\r' || file.back() == ' '))
            file.pop_back();
        missing.push_back({file});
    }

    bool droppedFaces = false;
    std::vector<CMissing> missing;
};

// A file's bytes, or nullopt.
std::optional<std::string> WholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
        return std::nullopt;
    return in.is_open() ? std::optional<std::string>(std::move(bytes)) : std::nullopt;
}

// A picture as red, green, blue, alpha rows, top first.
struct CPicture
{
    u32 width = 0;
    u32 height = 0;
    std::vector<u8> rgba;
};

bool WriteTga(const fs::path& path, const CPicture& p)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    u8 header[18] = {};
    header[2] = 2; // uncompressed true colour
    header[12] = u8(p.width);
    header[13] = u8(p.width >> 8);
    header[14] = u8(p.height);
    header[15] = u8(p.height >> 8);
    header[16] = 32;
    header[17] = 0x28; // top row first, 8 alpha bits
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    std::vector<u8> bgra(p.rgba.size());
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    {
        bgra[i] = p.rgba[i + 2];
        bgra[i + 1] = p.rgba[i + 1];
        bgra[i + 2] = p.rgba[i];
        bgra[i + 3] = p.rgba[i + 3];
    }
    out.write(reinterpret_cast<const char*>(bgra.data()), std::streamsize(bgra.size()));
    out.close();
    return bool(out);
}

// A picture file's bytes, up to kMaxPictureBytes of them.
bool ReadPictureFile(const fs::path& path, std::vector<u8>& bytes, std::string& fault)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxPictureBytes)
    {
        fault = ec ? "cannot read it" : "a file of more than " + std::to_string(kMaxPictureBytes >> 20) + " MiB";
        return false;
    }
    bytes.resize(std::size_t(size));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!in || in.gcount() != std::streamsize(bytes.size()))
    {
        fault = "cannot read it";
        return false;
    }
    return true;
}

// True when the JPEG stream runs whole from its start marker to its end
// marker: every segment within the bytes, the coded data after each scan
// header ending at a marker. The JPEG library decodes a stream cut short
// as far as it goes and fills the rest with grey, without an error.
bool JpegWhole(const u8* b, std::size_t n)
{
    const auto restart = [](u8 m) { return m >= 0xD0 && m <= 0xD7; };
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    std::size_t i = 2;
    while (i + 1 < n)
    {
        if (b[i] != 0xFF)
            return false;
        const u8 marker = b[i + 1];
        if (marker == 0xFF) // a fill byte
        {
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || restart(marker))
            continue;
        if (i + 2 > n)
            return false;
        const std::size_t length = std::size_t(b[i]) << 8 | b[i + 1];
        if (length < 2 || length > n - i)
            return false;
        i += length;
        if (marker == 0xDA)
        {
            while (i + 1 < n && !(b[i] == 0xFF && b[i + 1] != 0x00 && !restart(b[i + 1])))
                ++i;
            if (i + 1 >= n)
                return false;
        }
    }
    return false;
}

// A JPEG picture through the engine's JPEG library, as RGBA rows (alpha 255).
bool DecodeJpeg(const u8* bytes, std::size_t size, CPicture& p, std::string& fault)
{
    if (!JpegWhole(bytes, size))
    {
        fault = "a JPEG picture cut short or damaged (its data does not run to its end marker)";
        return false;
    }
    IjlCoreProperties properties;
    ijlInit(&properties);
    properties.jpegBytes = bytes;
    properties.jpegSize = u32(size);
    std::vector<u8> rgb;
    i32 result = ijlRead(&properties, kIjlReadParamsFromBuffer);
    const u32 w = properties.jpegWidth, h = properties.jpegHeight;
    if (result == kIjlOk && (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide))
    {
        ijlFree(&properties);
        fault = "a picture of " + std::to_string(w) + "x" + std::to_string(h) + " (sides of 1 to " +
                std::to_string(kMaxPictureSide) + " are taken)";
        return false;
    }
    if (result == kIjlOk && properties.jpegChannels == 4)
    {
        ijlFree(&properties);
        fault = "a CMYK JPEG picture (grey and colour ones are read)";
        return false;
    }
    if (result == kIjlOk)
    {
        rgb.resize(std::size_t(w) * h * 3);
        properties.dibBytes = rgb.data();
        properties.dibWidth = w;
        properties.dibHeight = h;
        properties.dibChannels = 3;
        properties.dibColor = kIjlColorRgb;
        result = ijlRead(&properties, kIjlReadImageFromBuffer);
    }
    ijlFree(&properties);
    if (result != kIjlOk)
    {
        fault = "a JPEG picture the JPEG library does not read (" + std::to_string(result) + ")";
        return false;
    }
    p.width = w;
    p.height = h;
    p.rgba.resize(std::size_t(w) * h * 4);
    for (std::size_t i = 0, n = std::size_t(w) * h; i < n; ++i)
    {
        p.rgba[4 * i] = rgb[3 * i];
        p.rgba[4 * i + 1] = rgb[3 * i + 1];
        p.rgba[4 * i + 2] = rgb[3 * i + 2];
        p.rgba[4 * i + 3] = 255;
    }
    return true;
}

// A PNG or JPEG picture's file bytes, told apart by their signatures.
bool DecodePicture(const u8* bytes, std::size_t size, CPicture& p, std::string& fault)
{
    static const u8 kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::equal(kPng, kPng + 8, bytes))
        return ReadPngBytes(bytes, size, kMaxPictureSide, p.width, p.height, p.rgba, fault);
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF && size <= kMaxPictureBytes)
        return DecodeJpeg(bytes, size, p, fault);
    fault = "neither a PNG nor a JPEG picture";
    return false;
}

class CImporter
{
public:
    // Writes the scene to `out` and its pictures beside it; a line that
    // cannot write names the file as the author asked for it, beside `shown`.
    CImporter(const fs::path& in, const fs::path& out, const fs::path& shown, std::ostream& err)
        : m_In(in), m_Out(out), m_Shown(shown), m_Err(err), m_OwnIo(new CFolderIOSystem(in.parent_path())),
          m_Io(m_OwnIo.get())
    {
        std::string extension = in.extension().string();
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        m_Gltf = extension == ".gltf" || extension == ".glb";
    }

    // A cap on the hierarchy below kMaxImportDepth, for a reading stack of
    // `stackBytes` smaller than kImportStack.
    void LowerDepthCap(u32 maxDepth, std::size_t stackBytes)
    {
        m_MaxDepth = maxDepth;
        m_StackBytes = stackBytes;
    }

    // The library's read, then the conversion; `read` is called once the
    // library has returned.
    int Run(const std::function<void()>& read)
    {
        // The library passes over what it does not read and names no line:
        // the OBJ's own lines are read first.
        if (!m_Gltf)
        {
            std::ifstream obj(m_In, std::ios::binary);
            if (const std::string fault = ObjLineFault(obj); !fault.empty())
            {
                m_Err << "hdata: " << m_In.string() << ": " << fault << '\n';
                return 1;
            }
        }
        std::vector<std::unique_ptr<Assimp::BaseImporter>> unused; // outlives the importer
        Assimp::Importer importer;
        importer.SetIOHandler(m_OwnIo.release()); // the importer owns it from here
        // Only the readers of the formats the tool names (glTF 1.0 files
        // too, as they have always been read): the library picks another
        // one by a file's contents, and some of those take any
        // amount of memory over a few hostile bytes.
        for (std::size_t i = importer.GetImporterCount(); i-- > 0;)
        {
            const aiImporterDesc* info = importer.GetImporterInfo(i);
            const std::string name = info && info->mName ? info->mName : "";
            if (name == "Wavefront Object Importer" || name == "glTF2 Importer" || name == "glTF Importer")
                continue;
            Assimp::BaseImporter* reader = importer.GetImporter(i);
            if (importer.UnregisterLoader(reader) == AI_SUCCESS)
                unused.emplace_back(reader);
        }
        CLibraryLog* log = new CLibraryLog; // the logger's from here
        Assimp::DefaultLogger::create(nullptr, Assimp::Logger::NORMAL, 0);
        Assimp::DefaultLogger::get()->attachStream(log, Assimp::Logger::Warn | Assimp::Logger::Err);
        const aiScene* scene = importer.ReadFile(m_In.string(), kReadSteps);
        read();
        const bool droppedFaces = log->droppedFaces;
        const std::vector<CLibraryLog::CMissing> missingMaterialFiles = log->missing;
        Assimp::DefaultLogger::kill();
        if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode)
        {
            std::string error = importer.GetErrorString();
            std::replace(error.begin(), error.end(), '\n', ' '); // one line
            while (!error.empty() && error.back() == ' ')
                error.pop_back();
            if (m_Gltf)
                if (const std::string fault = GltfJsonFault(WholeFile(m_In.string()).value_or("")); !fault.empty())
                    error = fault;
            m_Err << "hdata: " << m_In.string() << ": " << (error.empty() ? "no whole scene in it" : error) << '\n';
            return 1;
        }
        if (droppedFaces)
        {
            // The library does not say which mesh: the file's own indexes do.
            const GltfFileReader beside = [this](const std::string& uri) {
                const std::optional<std::string> path = m_Io->Resolve(uri.c_str());
                return path ? WholeFile(*path) : std::nullopt;
            };
            std::string mesh = m_Gltf ? GltfMeshOfIndexOutOfRange(WholeFile(m_In.string()).value_or(""), beside) : "";
            for (char& c : mesh)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    c = ' '; // one line
            m_Err << "hdata: " << m_In.string() << ": " << (mesh.empty() ? "" : "the mesh " + mesh + ": ")
                  << "faces whose vertex indexes are out of range\n";
            return 1;
        }
        for (const CLibraryLog::CMissing& m : missingMaterialFiles)
            Note("the material file " + m.file + " left out: no such file (" +
                 (m.fallbackMissing ? std::string("its materials keep no texture")
                                    : m_In.stem().string() + ".mtl read in its place") +
                 ")");
        return Convert(scene);
    }

    // The conversion of a scene the library has read from the input.
    int Convert(const aiScene* scene)
    {
        m_Scene = scene;
        if (HierarchyDepth(scene->mRootNode) > m_MaxDepth)
        {
            m_Err << "hdata: " << m_In.string() << ": a hierarchy of more than " << m_MaxDepth << " levels";
            if (m_MaxDepth < kMaxImportDepth)
                m_Err << " (" << kMaxImportDepth << " but for the memory limit)";
            m_Err << '\n';
            return 1;
        }
        if (m_MaxDepth < kMaxImportDepth)
            Note("under the memory limit, a reading stack of " + std::to_string(m_StackBytes >> 20) +
                 " MiB and hierarchies of at most " + std::to_string(m_MaxDepth) + " levels");
        if (m_Scene->mNumAnimations)
            Note(std::to_string(m_Scene->mNumAnimations) + " animations left out");
        Materials();
        Node(m_Scene->mRootNode, "", aiMatrix4x4());
        PieceNodes();
        Cameras();
        Lights();
        if (!m_Fault.empty())
        {
            m_Err << "hdata: " << m_In.string() << ": " << m_Fault << '\n';
            return 1;
        }
        m_Db.Upgrade(0);

        for (const auto& [name, picture] : m_Pictures)
            if (!WriteTga(m_Out.parent_path() / name, picture))
            {
                m_Err << "hdata: cannot write " << (m_Shown.parent_path() / name).string() << '\n';
                return 1;
            }
        std::ofstream file(m_Out, std::ios::binary | std::ios::trunc);
        const bool written = file && m_Db.Write(file);
        file.close();
        if (!written || !file)
        {
            m_Err << "hdata: cannot write " << m_Shown.string() << '\n';
            return 1;
        }
        m_Err << m_Notes;
        return 0;
    }

private:
    // What is left out, said once the import has succeeded (a failed one
    // says only its fault).
    void Note(const std::string& what) { m_Notes += "hdata: " + m_In.filename().string() + ": " + what + '\n'; }

    // Not a finite number: NaN or infinite, refused wherever it would be
    // written (positions, boxes, normals, texture coordinates, placements).
    template <class... Values>
    void CheckFinite(const std::string& where, const Values&... values)
    {
        CheckFiniteValues("a coordinate", where, values...);
    }
    template <class... Values>
    void CheckFiniteValues(const char* what, const std::string& where, const Values&... values)
    {
        if (!m_Fault.empty() || (Finite(values) && ...))
            return;
        m_Fault = std::string(what) + " that is not a finite number in " + where;
    }
    static bool Finite(float f) { return std::isfinite(f); }
    static bool Finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
    static bool Finite(const C3DVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
    static bool Finite(const CQuaternion& q)
    {
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    }
    static bool Finite(const aiMatrix4x4& m)
    {
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                if (!std::isfinite(m[i][j]))
                    return false;
        return true;
    }

    // ------------------------------------------------------------ materials

    std::optional<CPicture> Picture(const aiString& texturePath, const std::string& material)
    {
        const std::string name = texturePath.C_Str();
        CPicture p;
        std::string fault;
        if (const aiTexture* embedded = m_Scene->GetEmbeddedTexture(name.c_str()))
        {
            if (embedded->mHeight != 0)
            {
                p.width = embedded->mWidth;
                p.height = embedded->mHeight;
                for (u32 i = 0; i < p.width * p.height; ++i)
                {
                    const aiTexel& t = embedded->pcData[i];
                    p.rgba.insert(p.rgba.end(), {t.r, t.g, t.b, t.a});
                }
                return p;
            }
            // A compressed picture: its file's bytes, mWidth of them.
            if (DecodePicture(reinterpret_cast<const u8*>(embedded->pcData), embedded->mWidth, p, fault))
                return p;
            Note("the embedded picture of " + material + " left out: " + fault);
            return std::nullopt;
        }
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        const fs::path relative(slashed);
        const bool climbs = std::any_of(relative.begin(), relative.end(), [](const fs::path& c) { return c == ".."; });
        if (relative.is_absolute() || climbs || slashed.find(':') != std::string::npos)
        {
            Note("the texture " + name + " of " + material + " left out: not a name below the scene's folder");
            return std::nullopt;
        }
        const std::optional<std::string> path = m_Io->Resolve(slashed.c_str());
        if (!path || !fs::is_regular_file(*path))
        {
            Note("the texture " + name + " of " + material + " left out: no such file");
            return std::nullopt;
        }
        std::vector<u8> bytes;
        if (!ReadPictureFile(*path, bytes, fault) || !DecodePicture(bytes.data(), bytes.size(), p, fault))
        {
            Note("the texture " + name + " of " + material + " left out: " + fault);
            return std::nullopt;
        }
        return p;
    }

    // KEY.tga, or KEY_N.tga (N from 2) when a picture already has that name
    // in another case: the engine finds pictures by name in any case, so
    // "Wood.tga" and "wood.tga" would be one picture to it.
    std::string PictureName(const std::string& key)
    {
        const auto folded = [](std::string s) {
            for (char& c : s)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        std::string name = key + ".tga";
        for (int n = 2; !m_PictureNamesFolded.insert(folded(name)).second; ++n)
            name = key + "_" + std::to_string(n) + ".tga";
        return name;
    }

    void Materials()
    {
        std::set<std::string> taken;
        for (u32 i = 0; i < m_Scene->mNumMaterials; ++i)
        {
            const aiMaterial* source = m_Scene->mMaterials[i];
            const std::string key = UniqueKey(SafeName(source->GetName().C_Str(), "material"), taken);
            m_MaterialKeys.push_back(key);
            CDbMaterial m;
            m.strings[0] = key;
            m.lastFloat = 1.0f;
            const char* colourKeys[4][1] = {{"$clr.ambient"}, {"$clr.diffuse"}, {"$clr.emissive"}, {"$clr.specular"}};
            for (int c = 0; c < 4; ++c)
            {
                aiColor4D colour(0, 0, 0, 1);
                if (source->Get(colourKeys[c][0], 0, 0, colour) == AI_SUCCESS)
                    m.colours[c] = Pack(colour);
                else
                    m.colours[c] = CColor(c == 1 ? 0xFFFFFFFF : 0xFF000000);
            }
            float power = 0.0f;
            source->Get(AI_MATKEY_SHININESS, power);
            m.firstFloat = power;
            float opacity = 1.0f;
            source->Get(AI_MATKEY_OPACITY, opacity);
            m.transparency = 1.0f - opacity;
            CheckFiniteValues("a value", "the material " + key, m.firstFloat, m.transparency);
            aiString alphaMode;
            const bool hasAlphaMode = source->Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS;
            if (hasAlphaMode && std::string(alphaMode.C_Str()) == "MASK")
                m.flags |= kDbMaterialOpacity;

            aiString texture;
            aiTextureMapMode wrap = aiTextureMapMode_Wrap;
            bool textured = source->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS;
            if (textured)
                source->Get(AI_MATKEY_MAPPINGMODE_U(aiTextureType_DIFFUSE, 0), wrap);
            else if (source->GetTexture(aiTextureType_BASE_COLOR, 0, &texture) == AI_SUCCESS)
            {
                textured = true;
                source->Get(AI_MATKEY_MAPPINGMODE_U(aiTextureType_BASE_COLOR, 0), wrap);
            }
            if (textured)
                if (std::optional<CPicture> picture = Picture(texture, key))
                {
                    const std::string file = PictureName(key);
                    m.strings[2] = file;
                    m.flags |= kDbMaterialMipmap;
                    m.flags |= wrap == aiTextureMapMode_Clamp || wrap == aiTextureMapMode_Decal ? kDbMaterialClamp
                               : wrap == aiTextureMapMode_Mirror                                 ? kDbMaterialMirror
                                                                                                 : kDbMaterialTile;
                    bool cutOut = false;
                    for (std::size_t a = 3; a < picture->rgba.size() && !cutOut; a += 4)
                        cutOut = picture->rgba[a] == 0;
                    if (!hasAlphaMode && cutOut)
                        m.flags |= kDbMaterialOpacity;
                    m_Pictures[file] = std::move(*picture);
                }
            m_Db.materials[key] = m;
        }
    }

    // ------------------------------------------------------------ nodes and meshes

    // Levels below and with `root`, counted without recursion.
    static u32 HierarchyDepth(const aiNode* root)
    {
        u32 deepest = 0;
        std::vector<std::pair<const aiNode*, u32>> open{{root, 1}};
        while (!open.empty())
        {
            const auto [node, depth] = open.back();
            open.pop_back();
            deepest = std::max(deepest, depth);
            for (u32 i = 0; i < node->mNumChildren; ++i)
                open.emplace_back(node->mChildren[i], depth + 1);
        }
        return deepest;
    }

    void Node(const aiNode* node, const std::string& parentKey, const aiMatrix4x4& parentWorld)
    {
        const std::string key = UniqueKey(SafeName(node->mName.C_Str(), "node"), m_NodeKeys);
        CheckFinite("the placement of the node " + key, node->mTransformation);
        const aiMatrix4x4 world = parentWorld * node->mTransformation;
        m_Worlds[node->mName.C_Str()] = world;

        CDbNode n;
        n.name = key;
        n.parentName = parentKey;
        aiVector3D scaling, position;
        aiQuaternion rotation;
        node->mTransformation.Decompose(scaling, rotation, position);
        n.position = Turned(position);
        n.rotation = Turned(rotation);
        const float lo = std::min({scaling.x, scaling.y, scaling.z});
        const float hi = std::max({scaling.x, scaling.y, scaling.z});
        n.scale = (scaling.x + scaling.y + scaling.z) / 3.0f;
        // What is written: a finite matrix can still decompose into an
        // infinite scale (its squared columns overflow) or a rotation that
        // is not a number.
        CheckFinite("the placement of the node " + key, n.position, n.rotation, n.scale);
        if (hi - lo > 1e-4f * std::fabs(hi))
            Note("the non-uniform scale of " + key + " left out (the mean kept)");
        if (node->mNumMeshes)
            Meshes(node, n);
        m_Db.hierarchy[key] = n;
        for (u32 i = 0; i < node->mNumChildren; ++i)
            Node(node->mChildren[i], key, world);
    }

    // One face of a node's meshes: the mesh's place in the node's list and
    // the face's in the mesh.
    struct CFaceRef
    {
        u32 mesh;
        u32 face;
    };

    // What the corners of a node's stored meshes carry: colours when one of
    // its meshes has them, each texture-coordinate set one of them has.
    struct CCornerSets
    {
        bool colours = false;
        bool uvs[3] = {false, false, false};
    };

    const std::string& MaterialKey(const aiMesh* mesh) const
    {
        static const std::string none;
        return mesh->mMaterialIndex < m_MaterialKeys.size() ? m_MaterialKeys[mesh->mMaterialIndex] : none;
    }

    // A node's meshes as one stored mesh under its own key; past the stored
    // mesh's limits (kMaxVertices, kMaxFaces, 255 materials) as pieces
    // within them, each on a child node of its own (see Pieces).
    void Meshes(const aiNode* node, CDbNode& n)
    {
        const std::string& key = n.name;
        std::vector<const aiMesh*> meshes;
        u32 vertices = 0;
        u32 faces = 0;
        CCornerSets sets;
        for (u32 i = 0; i < node->mNumMeshes; ++i)
        {
            const aiMesh* mesh = m_Scene->mMeshes[node->mMeshes[i]];
            if (mesh->mPrimitiveTypes & aiPrimitiveType_POINT)
                Note("the points of " + key + " left out");
            if (mesh->mPrimitiveTypes & aiPrimitiveType_LINE)
                Note("the lines of " + key + " left out");
            if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
                continue;
            if (mesh->HasBones())
                Note("the skin of " + key + " left out");
            if (mesh->mNumAnimMeshes)
                Note("the morphs of " + key + " left out");
            for (u32 v = 0; v < mesh->mNumVertices; ++v)
            {
                CheckFinite("the mesh of " + key, mesh->mVertices[v]);
                if (mesh->HasNormals())
                    CheckFinite("the normals of " + key, mesh->mNormals[v]);
                for (u32 k = 0; k < 3; ++k)
                    if (mesh->HasTextureCoords(k))
                        CheckFinite("the texture coordinates of " + key, mesh->mTextureCoords[k][v]);
                if (!m_Fault.empty())
                    return;
            }
            meshes.push_back(mesh);
            vertices += mesh->mNumVertices;
            for (u32 f = 0; f < mesh->mNumFaces; ++f)
                faces += mesh->mFaces[f].mNumIndices == 3;
            sets.colours |= mesh->HasVertexColors(0);
            for (int k = 0; k < 3; ++k)
                sets.uvs[k] |= mesh->HasTextureCoords(k);
        }
        if (meshes.empty())
            return;

        // Faces grouped by material, materials in ascending scene order.
        std::vector<u32> order(meshes.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = u32(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](u32 a, u32 b) { return meshes[a]->mMaterialIndex < meshes[b]->mMaterialIndex; });
        std::vector<CFaceRef> all;
        u32 materials = 0;
        for (std::size_t k = 0; k < order.size(); ++k)
        {
            const u32 i = order[k];
            materials += k == 0 || MaterialKey(meshes[i]) != MaterialKey(meshes[order[k - 1]]);
            for (u32 f = 0; f < meshes[i]->mNumFaces; ++f)
                if (meshes[i]->mFaces[f].mNumIndices == 3)
                    all.push_back({i, f});
        }
        if (vertices <= kMaxVertices && faces <= kMaxFaces && materials <= kMaxMaterials)
        {
            m_Db.meshes[key] = StoredMesh(key, meshes, all, sets, true);
            n.meshName = key;
            return;
        }
        const std::vector<std::vector<CFaceRef>> pieces = Pieces(meshes, all);
        for (std::size_t p = 0; p < pieces.size(); ++p)
            m_Pieces.push_back({key, u32(p + 1), StoredMesh("", meshes, pieces[p], sets, false)});
    }

    // The pieces' nodes, once every node of the file has its key: a name
    // one of those already has is the piece's to change.
    void PieceNodes()
    {
        for (CPiece& p : m_Pieces)
        {
            CDbNode piece;
            piece.name = UniqueKey(p.parent + ".part" + std::to_string(p.number), m_NodeKeys);
            piece.parentName = p.parent;
            piece.meshName = piece.name;
            p.mesh.name = piece.name;
            m_Db.meshes[piece.name] = std::move(p.mesh);
            m_Db.hierarchy[piece.name] = piece;
        }
        m_Pieces.clear();
    }

    // A node's faces (grouped by material) in runs that each fit a stored
    // mesh: a material's faces stay together while they fit beside those
    // before them, else they start a piece of their own; a material too
    // large for one piece is cut into runs of faces in their order. A piece
    // counts only the vertices its faces use.
    std::vector<std::vector<CFaceRef>> Pieces(const std::vector<const aiMesh*>& meshes,
                                              const std::vector<CFaceRef>& faces) const
    {
        std::vector<std::vector<CFaceRef>> pieces(1);
        // Per mesh and vertex: the number of the piece that last took it.
        std::vector<std::vector<u32>> takenBy(meshes.size());
        for (std::size_t i = 0; i < meshes.size(); ++i)
            takenBy[i].assign(meshes[i]->mNumVertices, ~0u);
        u32 vertices = 0, materials = 0;
        const auto close = [&] {
            pieces.emplace_back();
            vertices = 0;
            materials = 0;
        };
        // The vertices of `face` the current piece does not hold yet.
        const auto fresh = [&](const CFaceRef& face) {
            const aiFace& f = meshes[face.mesh]->mFaces[face.face];
            const u32 piece = u32(pieces.size() - 1);
            u32 count = 0;
            for (u32 k = 0; k < 3; ++k)
            {
                const u32 v = f.mIndices[k];
                const bool repeated = (k > 0 && v == f.mIndices[0]) || (k > 1 && v == f.mIndices[1]);
                count += !repeated && takenBy[face.mesh][v] != piece;
            }
            return count;
        };
        for (std::size_t start = 0; start < faces.size();)
        {
            // The material's faces and the vertices they use.
            const std::string& material = MaterialKey(meshes[faces[start].mesh]);
            std::size_t end = start;
            std::set<std::pair<u32, u32>> used;
            while (end < faces.size() && MaterialKey(meshes[faces[end].mesh]) == material)
            {
                const aiFace& f = meshes[faces[end].mesh]->mFaces[faces[end].face];
                for (u32 k = 0; k < 3; ++k)
                    used.insert({faces[end].mesh, f.mIndices[k]});
                ++end;
            }
            if (!pieces.back().empty() &&
                (pieces.back().size() + (end - start) > kMaxFaces || vertices + used.size() > kMaxVertices ||
                 materials == kMaxMaterials))
                close();
            ++materials;
            for (std::size_t i = start; i < end; ++i)
            {
                if (pieces.back().size() == kMaxFaces || vertices + fresh(faces[i]) > kMaxVertices)
                {
                    close();
                    materials = 1;
                }
                vertices += fresh(faces[i]);
                const aiFace& f = meshes[faces[i].mesh]->mFaces[faces[i].face];
                for (u32 k = 0; k < 3; ++k)
                    takenBy[faces[i].mesh][f.mIndices[k]] = u32(pieces.size() - 1);
                pieces.back().push_back(faces[i]);
            }
            start = end;
        }
        return pieces;
    }

    // The stored mesh of `faces` (of `meshes`, grouped by material). With
    // allVertices it holds every vertex of the meshes, mesh after mesh (a
    // node's whole geometry, as it has always been written); else only the
    // vertices the faces use, in the order of their first use.
    CDbMesh StoredMesh(const std::string& key, const std::vector<const aiMesh*>& meshes,
                       const std::vector<CFaceRef>& faces, const CCornerSets& sets, bool allVertices) const
    {
        CDbMesh m;
        m.name = key;
        // Per mesh and vertex: its stored index, or ~0u.
        std::vector<std::vector<u32>> stored(meshes.size());
        for (std::size_t i = 0; i < meshes.size(); ++i)
        {
            stored[i].assign(meshes[i]->mNumVertices, ~0u);
            if (allVertices)
                for (u32 v = 0; v < meshes[i]->mNumVertices; ++v)
                {
                    stored[i][v] = u32(m.positions.size());
                    m.positions.push_back(Turned(meshes[i]->mVertices[v]));
                }
        }
        for (const CFaceRef& ref : faces)
        {
            const aiMesh* mesh = meshes[ref.mesh];
            const std::string& material = MaterialKey(mesh);
            if (m.materialNames.empty() || m.materialNames.back() != material)
                m.materialNames.push_back(material);
            m.faceMaterials.push_back(u8(m.materialNames.size() - 1));
            const aiFace& face = mesh->mFaces[ref.face];
            for (u32 k = 0; k < 3; ++k)
            {
                const u32 v = face.mIndices[k];
                if (stored[ref.mesh][v] == ~0u)
                {
                    stored[ref.mesh][v] = u32(m.positions.size());
                    m.positions.push_back(Turned(mesh->mVertices[v]));
                }
                m.cornerVertices.push_back(u16(stored[ref.mesh][v]));
                m.cornerNormals.push_back(mesh->HasNormals() ? Turned(mesh->mNormals[v]) : C3DVector());
                if (sets.colours)
                    m.cornerColours.push_back(mesh->HasVertexColors(0) ? Pack(mesh->mColors[0][v])
                                                                       : CColor(0xFFFFFFFF));
                std::vector<C2DVector>* uvs[3] = {&m.texCoords1, &m.texCoords2, &m.texCoords3};
                for (int s = 0; s < 3; ++s)
                    if (sets.uvs[s])
                        uvs[s]->push_back(mesh->HasTextureCoords(s) ? C2DVector(mesh->mTextureCoords[s][v].x,
                                                                                1.0f - mesh->mTextureCoords[s][v].y)
                                                                    : C2DVector());
            }
        }
        m.vertexCount = u32(m.positions.size());
        m.faceCount = u32(m.faceMaterials.size());
        m.cornerCount = 3 * m.faceCount;

        C3DVector lo = m.positions[0], hi = m.positions[0];
        for (const C3DVector& p : m.positions)
        {
            lo = C3DVector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = C3DVector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        m.box.centre = (lo + hi) * 0.5f;
        m.box.axis[0] = C3DVector(1, 0, 0);
        m.box.axis[1] = C3DVector(0, 1, 0);
        m.box.axis[2] = C3DVector(0, 0, 1);
        const C3DVector half = (hi - lo) * 0.5f;
        m.box.halfExtent[0] = half.x;
        m.box.halfExtent[1] = half.y;
        m.box.halfExtent[2] = half.z;
        m.box.radius = std::sqrt(half.SquaredLength());
        return m;
    }

    // ------------------------------------------------------------ cameras and lights

    // The world rotation of a thing that looks along `look` with `up` in its
    // node's space (its own -z along look), and its world position.
    void Place(const std::string& nodeName, const aiVector3D& at, aiVector3D look, aiVector3D up,
               CQuaternion& rotation, C3DVector& position)
    {
        const auto found = m_Worlds.find(nodeName);
        const aiMatrix4x4 world = found == m_Worlds.end() ? aiMatrix4x4() : found->second;
        if (look.SquareLength() == 0)
            look = aiVector3D(0, 0, -1);
        look.Normalize();
        aiVector3D z = -look;
        aiVector3D x = up ^ z;
        if (x.SquareLength() < 1e-12f)
            x = std::fabs(z.x) < 0.9f ? aiVector3D(1, 0, 0) ^ z : aiVector3D(0, 1, 0) ^ z;
        x.Normalize();
        const aiVector3D y = z ^ x;
        const aiMatrix3x3 local(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
        aiVector3D scaling, translation;
        aiQuaternion worldRotation;
        world.Decompose(scaling, worldRotation, translation);
        const aiMatrix3x3 combined = worldRotation.GetMatrix() * local;
        rotation = Turned(aiQuaternion(combined));
        position = Turned(world * at);
    }

    void Cameras()
    {
        std::set<std::string> taken;
        for (u32 i = 0; i < m_Scene->mNumCameras; ++i)
        {
            const aiCamera* c = m_Scene->mCameras[i];
            const std::string key = UniqueKey(SafeName(c->mName.C_Str(), "camera"), taken);
            CDbCamera camera;
            camera.name = key;
            CheckFinite("the camera " + key, c->mPosition, c->mLookAt, c->mUp, c->mHorizontalFOV, c->mClipPlaneNear,
                        c->mClipPlaneFar);
            // A glTF camera has no placement of its own, only its node's; the
            // scene library copies the node's translation into the camera's
            // position all the same, which would count it twice.
            const aiVector3D at = m_Gltf ? aiVector3D() : c->mPosition;
            Place(c->mName.C_Str(), at, c->mLookAt, c->mUp, camera.rotation, camera.position);
            camera.fieldOfView = 2.0f * c->mHorizontalFOV;
            camera.nearPlane = c->mClipPlaneNear;
            camera.farPlane = c->mClipPlaneFar;
            CheckFinite("the camera " + key, camera.position, camera.rotation, camera.fieldOfView);
            m_Db.cameras[key] = camera;
        }
    }

    void Lights()
    {
        std::set<std::string> taken;
        for (u32 i = 0; i < m_Scene->mNumLights; ++i)
        {
            const aiLight* l = m_Scene->mLights[i];
            const std::string key = UniqueKey(SafeName(l->mName.C_Str(), "light"), taken);
            CDbLight light;
            light.name = key;
            CheckFinite("the light " + key, l->mPosition, l->mDirection, l->mUp, l->mAngleOuterCone,
                        l->mAttenuationConstant, l->mAttenuationLinear, l->mAttenuationQuadratic);
            switch (l->mType)
            {
            case aiLightSource_DIRECTIONAL:
                light.flags = kDbLightDirectional;
                break;
            case aiLightSource_POINT:
                light.flags = kDbLightPoint | kDbLightLinear | kDbLightQuadratic;
                break;
            case aiLightSource_SPOT:
                light.flags = kDbLightSpot | kDbLightLinear | kDbLightQuadratic;
                light.floats[3] = l->mAngleOuterCone;
                break;
            case aiLightSource_AMBIENT:
                light.flags = kDbLightAmbient;
                break;
            default:
                Note("the light " + key + " left out: " + (l->mType == aiLightSource_AREA ? "an area light" : "of no kind"));
                continue;
            }
            if (light.flags & kDbLightLinear)
            {
                light.floats[0] = l->mAttenuationConstant;
                light.floats[1] = l->mAttenuationLinear;
                light.floats[2] = l->mAttenuationQuadratic;
            }
            Place(l->mName.C_Str(), l->mPosition, l->mDirection, l->mUp, light.rotation, light.position);
            CheckFinite("the light " + key, light.position, light.rotation);
            const aiColor3D& d = l->mColorDiffuse;
            const aiColor3D& s = l->mColorSpecular;
            const float brightest = std::max({d.r, d.g, d.b, s.r, s.g, s.b});
            const float scale = brightest > 1.0f ? brightest : 1.0f;
            light.floats[4] = scale;
            const auto packed = [&](const aiColor3D& c, float k) {
                return Pack(aiColor4D(c.r / k, c.g / k, c.b / k, 1.0f));
            };
            light.ambient = packed(l->mColorAmbient, 1.0f);
            light.diffuse = packed(d, scale);
            light.thirdColour = packed(s, scale);
            m_Db.lights[key] = light;
        }
    }

    fs::path m_In;
    fs::path m_Out;
    fs::path m_Shown;
    std::ostream& m_Err;
    std::unique_ptr<CFolderIOSystem> m_OwnIo; // until the importer takes it
    CFolderIOSystem* m_Io;
    const aiScene* m_Scene = nullptr;
    bool m_Gltf = false;
    u32 m_MaxDepth = kMaxImportDepth;
    std::size_t m_StackBytes = kImportStack;
    CDbScene m_Db;
    std::vector<std::string> m_MaterialKeys;
    std::set<std::string> m_NodeKeys;
    // A piece of a node's geometry (see Meshes), its node made by PieceNodes.
    struct CPiece
    {
        std::string parent; // the node's key
        u32 number;         // from 1
        CDbMesh mesh;
    };
    std::vector<CPiece> m_Pieces;
    std::map<std::string, aiMatrix4x4> m_Worlds;
    std::map<std::string, CPicture> m_Pictures;
    std::set<std::string> m_PictureNamesFolded; // the pictures' names in lower case
    std::string m_Notes;
    std::string m_Fault; // the first fault that refuses the whole scene
};
} // namespace

namespace
{
// A folder of this process's own beside the output (mkdtemp: mode 0700, a
// name no one else holds, one a killed import left removed first), removed
// with its contents.
class CPrivateFolder
{
public:
    bool Make(const fs::path& beside)
    {
        m_Folder.emplace(beside.string(), ".hdata-import-");
        m_Path = m_Folder->Path();
        return m_Folder->Ok();
    }
    void Remove()
    {
        m_Folder.reset();
        m_Path.clear();
    }
    const fs::path& Path() const { return m_Path; }

private:
    std::optional<CHostPrivateFolder> m_Folder;
    fs::path m_Path;
};

// SIGTERM and SIGINT while an import runs: the handler only writes the
// signal's number into a pipe, which the wait for the child watches; the
// import then ends its child, removes its folder and takes the signal as
// it would have (the former action restored). A signal the caller ignores
// stays ignored.
int g_StopPipe = -1;

void OnStopSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_StopPipe, &number, 1);
    errno = saved;
}

class CStopSignals
{
public:
    CStopSignals()
    {
        if (g_StopPipe >= 0 || ::pipe2(m_Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return; // a nested import (none today) or no pipe: the signals keep their actions
        g_StopPipe = m_Pipe[1];
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < 2; ++i)
        {
            struct sigaction former = {};
            m_Installed[i] = ::sigaction(kSignals[i], nullptr, &former) == 0 && former.sa_handler != SIG_IGN &&
                             ::sigaction(kSignals[i], &action, &m_Former[i]) == 0;
        }
    }
    ~CStopSignals()
    {
        Restore();
        if (m_Pipe[0] >= 0)
        {
            ::close(m_Pipe[0]);
            ::close(m_Pipe[1]);
        }
    }
    // The pipe the handler writes to, -1 without one.
    int Fd() const { return m_Pipe[0]; }
    // The signal that came, 0 for none.
    int Pending()
    {
        unsigned char number = 0;
        while (m_Pipe[0] >= 0 && ::read(m_Pipe[0], &number, 1) == 1 && !m_Signal)
            m_Signal = number;
        return m_Signal;
    }
    // The former actions back; a signal that came is taken now.
    void Restore()
    {
        for (std::size_t i = 0; i < 2; ++i)
            if (m_Installed[i])
                ::sigaction(kSignals[i], &m_Former[i], nullptr);
        m_Installed[0] = m_Installed[1] = false;
        if (g_StopPipe == m_Pipe[1] && m_Pipe[1] >= 0)
            g_StopPipe = -1;
        if (const int signal = Pending())
            ::raise(signal);
    }
    // In the child: the default actions.
    static void DefaultsInChild()
    {
        for (int signal : kSignals)
        {
            struct sigaction former = {};
            if (::sigaction(signal, nullptr, &former) == 0 && former.sa_handler == OnStopSignal)
                std::signal(signal, SIG_DFL);
        }
    }

private:
    static constexpr int kSignals[2] = {SIGTERM, SIGINT};
    int m_Pipe[2] = {-1, -1};
    bool m_Installed[2] = {false, false};
    struct sigaction m_Former[2] = {};
    int m_Signal = 0;
};

// SIGCHLD's action while the import waits for its child: one the caller
// set to be ignored makes the child's status vanish (waitpid fails), so
// the default one stands meanwhile.
class CChildSignalDefault
{
public:
    CChildSignalDefault()
    {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        m_Saved = ::sigaction(SIGCHLD, &action, &m_Former) == 0;
    }
    ~CChildSignalDefault()
    {
        if (m_Saved)
            ::sigaction(SIGCHLD, &m_Former, nullptr);
    }

private:
    struct sigaction m_Former = {};
    bool m_Saved = false;
};

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Built with a sanitizer: gcc says so by its own macros, clang (which
// scripts/fuzz builds with) only through __has_feature.
#if defined(__has_feature)
#define HALCYTE_HAS_FEATURE(x) __has_feature(x)
#else
#define HALCYTE_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || HALCYTE_HAS_FEATURE(address_sanitizer) ||  \
    HALCYTE_HAS_FEATURE(thread_sanitizer) || HALCYTE_HAS_FEATURE(memory_sanitizer)
constexpr bool kSanitized = true; // their shadow memory reserves terabytes of address space
#else
constexpr bool kSanitized = false;
#endif
#undef HALCYTE_HAS_FEATURE

// The address space the process holds now (its sanitizer's shadow and
// allocator reserved at start-up among it), 0 when unknown.
rlim_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    if (!(statm >> pages))
        return 0;
    return rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
}

// The child's own cap on its memory (address space), under any the caller
// set: the scene library takes what a file asks for, and a hostile few
// bytes ask for many gigabytes.
constexpr rlim_t kChildMemory = rlim_t(4) << 30;
// The child's status when its sanitizer ended it (a report on the error
// stream before it).
constexpr int kChildSanitizerStatus = 99;

// The reading thread's stack and the deepest hierarchy it takes. Under a
// memory limit that leaves too little room for kImportStack (a quarter of
// the limit at most), or where the thread cannot have it, a smaller stack
// (halved until the thread starts, down to kLeastImportStack), and the cap
// on the hierarchy lowered to what it holds at kStackPerLevel bytes a
// level; said in a note.
struct CImportStack
{
    std::size_t bytes = kImportStack;
    u32 maxDepth = kMaxImportDepth;
};

// kImportStack reads a hierarchy of 20,000 levels (which is then refused),
// under the sanitizers too; a level takes much less where they are not.
constexpr std::size_t kStackPerLevel = kImportStack / 20000;
constexpr std::size_t kLeastImportStack = std::size_t(1) << 20;

CImportStack StackOf(std::size_t bytes)
{
    CImportStack s;
    s.bytes = bytes;
    if (bytes < kImportStack)
        s.maxDepth = u32(std::clamp<std::size_t>(bytes / kStackPerLevel, 1, kMaxImportDepth));
    return s;
}

CImportStack ImportStack(rlim_t limit)
{
    if (limit == RLIM_INFINITY || kImportStack <= limit / 4)
        return StackOf(kImportStack);
    return StackOf(std::max<std::size_t>(std::size_t(limit / 4), kLeastImportStack));
}

// The import's child process: the library's read and the conversion on a
// thread of kImportStack bytes of stack (or less, see CImportStack), the scene and its pictures written
// into the private folder. One byte 'R' goes up the pipe once the library
// has returned, then the lines for the error stream; the result is the
// exit status. A crash is the child's death by its signal: the handlers of
// the parent (a sanitizer's, a fuzzer's) are not the child's, nor is a
// sanitizer's death callback (a fuzzer's would write its crash file for a
// run that goes on): a sanitizer that ends the child ends it with _exit.
// Under a sanitizer the memory cap is kChildMemory beyond the address space
// already held (its shadow), so that a file asking for gigabytes fails its
// allocation in the child rather than passing a fuzzer's malloc limit there.
[[noreturn]] void ImportInChild(const fs::path& in, const fs::path& out, const fs::path& shown, int pipe)
{
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        std::signal(signal, SIG_DFL);
    CStopSignals::DefaultsInChild();
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback([] { ::_exit(kChildSanitizerStatus); });
    rlimit memory = {};
    const rlim_t held = kSanitized ? AddressSpaceInUse() : 0;
    const rlim_t cap = kChildMemory + held;
    if (::getrlimit(RLIMIT_AS, &memory) == 0 && (!kSanitized || held != 0) &&
        (memory.rlim_cur == RLIM_INFINITY || memory.rlim_cur > cap))
    {
        memory.rlim_cur = cap;
        ::setrlimit(RLIMIT_AS, &memory);
    }
    const CImportStack stack =
        ImportStack(memory.rlim_cur == RLIM_INFINITY ? memory.rlim_cur : memory.rlim_cur - std::min(held, memory.rlim_cur));
    struct CJob
    {
        const fs::path& in;
        const fs::path& out;
        const fs::path& shown;
        int pipe;
        CImportStack stack;
        int result = 1;
    } job{in, out, shown, pipe, stack};
    const auto run = [](void* argument) -> void* {
        CJob& j = *static_cast<CJob*>(argument);
        std::ostringstream err;
        CImporter importer(j.in, j.out, j.shown, err);
        importer.LowerDepthCap(j.stack.maxDepth, j.stack.bytes);
        j.result = importer.Run([&] { WriteAll(j.pipe, "R", 1); });
        const std::string lines = err.str();
        WriteAll(j.pipe, lines.data(), lines.size());
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = false;
    if (::pthread_attr_init(&attributes) == 0)
        for (;;)
        {
            started = ::pthread_attr_setstacksize(&attributes, job.stack.bytes) == 0 &&
                      ::pthread_create(&thread, &attributes, run, &job) == 0;
            if (started || job.stack.bytes / 2 < kLeastImportStack)
                break;
            job.stack = StackOf(job.stack.bytes / 2);
        }
    if (started)
        started = ::pthread_join(thread, nullptr) == 0;
    else
    {
        const std::string line = "Rhdata: cannot start the import's thread\n";
        WriteAll(pipe, line.data(), line.size());
    }
    ::_exit(started ? job.result : 1);
}

// Moves the child's pictures and scene out of the folder into place beside
// `out`, the scene last; a place that holds a folder is looked at before
// anything moves.
bool MoveIntoPlace(const fs::path& folder, const fs::path& out, std::ostream& err)
{
    std::error_code ec;
    std::vector<fs::path> pictures;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".tga")
            pictures.push_back(entry.path());
    for (const fs::path& picture : pictures)
        if (fs::is_directory(out.parent_path() / picture.filename(), ec))
        {
            err << "hdata: cannot write " << (out.parent_path() / picture.filename()).string() << " (a folder)\n";
            return false;
        }
    // Each synced before its rename and the folder after it: a scene the
    // import answered for is whole after a power cut, its pictures with it.
    for (const fs::path& picture : pictures)
        if (!HostMoveIntoPlace(picture.string(), (out.parent_path() / picture.filename()).string()))
        {
            err << "hdata: cannot write " << (out.parent_path() / picture.filename()).string() << '\n';
            return false;
        }
    if (!HostMoveIntoPlace((folder / "scene.db").string(), out.string()))
    {
        err << "hdata: cannot write " << out.string() << '\n';
        return false;
    }
    return true;
}

// The import of a file of a format it reads, into a private folder beside
// `out`, then moved into place; a stop signal ends the child and the wait.
int ImportThroughChild(const fs::path& in, const fs::path& out, const std::string& outPath, CPrivateFolder& folder,
                       CStopSignals& stop, std::ostream& err)
{
    if (!folder.Make(out.parent_path()))
    {
        err << "hdata: cannot write " << outPath << '\n';
        return 1;
    }

    // The scene library is not ours and crashes on some damaged files: it
    // reads in a child process, whose death is a failed import.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
    {
        err << "hdata: cannot start the import (" << std::strerror(errno) << ")\n";
        return 1;
    }
    const CChildSignalDefault childSignal;
    // The stop signals wait while the child is made: one sent to the child
    // before it has its own actions would run the tool's handler there and
    // read as the tool's stop. Each process takes it once its actions are
    // set.
    sigset_t stops, former;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    const bool held = ::pthread_sigmask(SIG_BLOCK, &stops, &former) == 0;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(pipe[0]);
        CStopSignals::DefaultsInChild();
        if (held)
            ::pthread_sigmask(SIG_SETMASK, &former, nullptr);
        ImportInChild(in, folder.Path() / "scene.db", out, pipe[1]);
    }
    if (held)
        ::pthread_sigmask(SIG_SETMASK, &former, nullptr);
    ::close(pipe[1]);
    if (child < 0)
    {
        ::close(pipe[0]);
        err << "hdata: cannot start the import (" << std::strerror(errno) << ")\n";
        return 1;
    }
    std::string reply;
    char buffer[4096];
    for (;;)
    {
        pollfd watched[2] = {{pipe[0], POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
        if (::poll(watched, stop.Fd() >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            break;
        if (stop.Pending())
        {
            ::kill(child, SIGKILL);
            break;
        }
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reply.append(buffer, std::size_t(n));
    }
    ::close(pipe[0]);
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR)
    {
    }
    if (stop.Pending())
        return 1;

    const bool libraryReturned = !reply.empty() && reply[0] == 'R';
    const std::string lines = libraryReturned ? reply.substr(1) : reply;
    if (waited != child)
    {
        err << "hdata: " << in.string() << ": the import's end is not known (" << std::strerror(errno) << ")\n";
        return 1;
    }
    if (!WIFEXITED(status))
    {
        const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        err << "hdata: " << in.string() << ": "
            << (libraryReturned ? "the import died" : "the scene library died reading it") << " ("
            << (signal ? ::strsignal(signal) : "no status") << ")\n";
        return 1;
    }
    if (WEXITSTATUS(status) != 0)
    {
        if (kSanitized && WEXITSTATUS(status) == kChildSanitizerStatus)
            err << "hdata: " << in.string() << ": the import was ended by its sanitizer (its report above)\n";
        else if (lines.empty())
            err << "hdata: " << in.string() << ": the import failed (status " << WEXITSTATUS(status) << ")\n";
        err << lines;
        return 1;
    }
    if (!MoveIntoPlace(folder.Path(), out, err))
        return 1;
    err << lines;
    return 0;
}
} // namespace

unsigned DbImportReadSteps() { return kReadSteps; }

int ConvertDbScene(const aiScene* scene, const std::string& inPath, const std::string& outPath, std::ostream& err)
{
    CImporter importer(fs::absolute(inPath), fs::absolute(outPath), fs::absolute(outPath), err);
    return importer.Convert(scene);
}

int ImportDbScene(const std::string& inPath, const std::string& outPath, std::ostream& err)
{
    std::error_code ec;
    const fs::path in = fs::weakly_canonical(fs::absolute(inPath, ec), ec);
    if (ec || !fs::is_regular_file(in))
    {
        err << "hdata: cannot read " << inPath << '\n';
        return 1;
    }
    std::string extension = in.extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".obj" && extension != ".gltf" && extension != ".glb")
    {
        err << "hdata: " << inPath << ": not a file db-import reads (.obj, .gltf, .glb)\n";
        return 1;
    }
    const fs::path out = fs::absolute(outPath, ec);
    if (ec || fs::is_directory(out))
    {
        err << "hdata: cannot write " << outPath << (ec ? "" : " (a folder)") << '\n';
        return 1;
    }
    int result;
    {
        CStopSignals stop; // restored (and a signal that came taken) once the folder is gone
        CPrivateFolder folder;
        result = ImportThroughChild(in, out, outPath, folder, stop, err);
        folder.Remove();
    }
    return result;
}
