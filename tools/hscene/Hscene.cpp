/*
 * Draws one frame of a 3D scene file with the engine itself, on a null display, and writes it as a
 * PNG. RunHscene parses the arguments into a CRenderJob and reads the scene file once on its own,
 * so that bad input is named before any engine state exists. Render then links the inputs into a
 * temporary game folder, has CSceneDisplay set up the engine and draw, and copies the back surface
 * out. The core instance, the drivers and BackSurface are process-wide, so one CSceneDisplay
 * should live at a time, and SetUp must succeed before DrawFrame. Further frames without the scene
 * tell an empty picture from a drawn one.
 */
#include "hscene/Hscene.h"

#include "assets3d/3DMesh.h"
#include "assets3d/DbScene.h"
#include "core/Core.h"
#include "graphics/Quaternion.h"
#include "host/Display.null.h"
#include "host/FileSystem.h"
#include "host/Paths.h"
#include "host/System.null.h"
#include "hpano/PngFile.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectX.h"
#include "platform/DirectXVersion.h"
#include "render3d/3DRenderer.h"
#include "render3d/3DScene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The usage text and the bad size message spell out 4096 themselves, so a change here has to reach
// both. The value also has to fit the u16 screen sizes that CSceneDisplay sets.
constexpr u32 kMaxSide = 4096;

const char* const kUsage =
    "usage: hscene render IN.db OUT.png --size WxH [--camera NAME] [--path software|direct3d]\n"
    "                     [--yaw DEG --pitch DEG --fov DEG]\n"
    "  one frame of the scene IN.db as an 8-bit RGB PNG of W x H pixels (1 to 4096 a side);\n"
    "  NAME is one of the scene's cameras, or \"Default\" (the default: the engine's own);\n"
    "  yaw, pitch and fov, given together, turn that camera where it stands as hpano render\n"
    "  turns the panorama's (from looking along +z: yaw about the vertical, a positive one\n"
    "  towards +x, then pitch, a positive one looking down) and give it a horizontal field\n"
    "  of view of fov degrees (between 0 and 180);\n"
    "  the path is \"software\" (the default) or \"direct3d\"; textures are the .tga files\n"
    "  beside IN.db named by its materials (any case), a missing one drawn as a checkerboard;\n"
    "  the Default camera stands at the origin looking along +z and draws nothing nearer\n"
    "  than its near plane of 5, so that from the middle of a room lower than 10 the up\n"
    "  and down faces draw nothing: a camera added with hdata db-build has a near plane\n"
    "  of 1, or N with its line \"  near N\", and --camera NAME draws from it (turned by\n"
    "  --yaw, --pitch and --fov, it keeps its place and its near plane);\n"
    "  hdata db-import turns a file's (x, y, z) into (x, -y, -z), so the side a\n"
    "  file faces +z is behind it, seen from a camera at (0, 0, -D) looking along +z: add\n"
    "  one with hdata db-build (\"base IN.db\", \"camera NAME\", \"  position 0 0 -D\") and\n"
    "  give --camera NAME; a frame where no mesh drew a pixel fails the render, nothing\n"
    "  written, with one line on the error stream saying why;\n"
    "  a mesh the engine cannot take (over 65535 positions, over 65536 render vertices, or\n"
    "  over 21845 faces without its render vertices stored) fails the render, named\n";

// Returns the exit code, so that a caller can report and leave in one statement.
int Fail(std::ostream& err, const std::string& line)
{
    err << "hscene: " << line << "\n";
    return 1;
}

// Takes the text only when strtod consumes all of it: "90" passes, while "90deg" stops at the d
// and fails. Empty text, infinities and NaN fail too.
bool ParseDegrees(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

// Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" leaves "480x2" for the
// height and fails on its second x. The width may already be set when the height fails.
bool ParseSize(const std::string& text, u32& width, u32& height)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size())
        return false;
    const auto number = [](const std::string& s, u32& v)
    {
        // Five digits at most keep std::stoul from overflowing before the range check. An empty
        // string would pass this test and make stoul throw, which is why the position of the x is
        // checked first.
        if (s.size() > 5 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        v = u32(std::stoul(s));
        return v >= 1 && v <= kMaxSide;
    };
    return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

std::string Lower(std::string s)
{
    // Without the cast, a negative char would be outside what std::tolower accepts.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The file of `folder` named `name` in any case; empty when there is none.
fs::path FindAnyCase(const fs::path& folder, const std::string& name)
{
    // A folder that cannot be opened gives an end iterator, so the result is the same as for a
    // missing file. Of two names that differ only in case, the first in directory order wins, and
    // that order is unspecified.
    std::error_code error;
    const std::string wanted = Lower(name);
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && Lower(entry.path().filename().string()) == wanted)
            return entry.path();
    return {};
}

// A game folder for the engine's file manager: db\in.db and tga\<name> as
// links to the host files; removed with the object.
struct CSceneFolder
{
    // A folder of its own (mkdtemp): never one that someone made first; one
    // that a killed run left beside it goes first.
    explicit CSceneFolder(const fs::path& beside) : folder(beside.string(), ".hscene-"), root(folder.Path())
    {
        std::error_code error;
        // create_directories answers true only for a folder it made. The second call still has the
        // tga leaf to make, so both are true in a new work folder.
        ok = folder.Ok() && fs::create_directories(root / "CMN/CMN/db", error) &&
             fs::create_directories(root / "CMN/CMN/tga", error);
    }
    // Makes `host` readable under `name`, a path below CMN/CMN; a name that is already there makes
    // it fail.
    bool Link(const fs::path& host, const std::string& name)
    {
        std::error_code error;
        const fs::path target = root / "CMN/CMN" / name;
        // The link needs an absolute target, since a relative one would be resolved from the
        // link's own folder and not from the working directory.
        fs::create_symlink(fs::absolute(host, error), target, error);
        if (error)
        {
            // Where the link is refused, a copy serves as well, because the inputs are only read.
            error.clear();
            fs::copy_file(host, target, error);
        }
        return !error;
    }

    // Must stay declared before root, which is initialised from its path.
    CHostPrivateFolder folder;
    fs::path root;
    bool ok = false;
};

// The scene drawn on a null display; false with `fault` set when the engine
// refuses it.
struct CRenderJob
{
    fs::path in, out;
    u32 width = 0, height = 0;
    std::string camera = "Default";
    bool direct3d = false;
    // The camera turned: set with --yaw, --pitch and --fov, in degrees.
    bool turned = false;
    // These count only when `turned` is set; RunHscene takes all three or none.
    double yaw = 0, pitch = 0, fov = 0;
};

// The camera turned as hpano render turns the panorama's: from the
// identity (looking along +z), about the world's y axis by the yaw, then
// about its own x axis by minus the pitch; its position is kept. The field
// of view is horizontal, over the whole W x H viewport.
void TurnCamera(const CRenderJob& job, C3DCamera& camera)
{
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    // The picture's size is passed as both pairs, so the field of view spans the whole frame and
    // not a part of it.
    camera.SetFieldOfView(float(job.fov * kRadians), i32(job.width), i32(job.height), i32(job.width),
                          i32(job.height));
    const CQuaternion identity(0, 0, 0, 1);
    // The rotation the scene gave the camera is dropped first, so the angles are absolute and not
    // added to it.
    camera.frame.SetRotation(GetRootFrame(), &identity);
    const C3DVector up(0, 1, 0), across(1, 0, 0);
    const CQuaternion yaw(up, float(job.yaw * kRadians));
    const CQuaternion pitch(across, float(-job.pitch * kRadians));
    camera.frame.Rotate(GetRootFrame(), &yaw);
    // Turned relative to the camera's own frame, after the yaw has moved its x axis. At a yaw of
    // 90 the view runs along the world's x axis, and a pitch about that axis would only roll the
    // picture.
    camera.frame.Rotate(&camera.frame, &pitch);
}

// The back surface's pixels, x8r8g8b8 row by row.
std::vector<u32> BackPixels(u32 width, u32 height)
{
    std::vector<u32> pixels;
    BackSurface.flags |= kImageLockRead;
    BackSurface.Lock(0);
    // A lock that gives no data leaves the vector empty; Render finds the wrong pixel count and
    // fails.
    if (BackSurface.data)
        for (u32 y = 0; y < height; ++y)
        {
            const u8* p = BackSurface.PixelAddress(0, i32(y));
            // Bytes lie blue, green, red, unused: 10 20 30 FF in hex becomes 0x00302010. The
            // fourth byte is left out so that it cannot make two equal pictures compare as
            // different.
            for (u32 x = 0; x < width; ++x, p += 4)
                pixels.push_back(u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16);
        }
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
    return pixels;
}

// Whether the scene drew a pixel: a frame of it against a frame without it,
// over black and, when those agree (the scene may be black), over another
// colour. The frames are compared whole, not with their background: the
// software path dithers even an empty frame.
bool SceneDrewAPixel(CSceneDisplay& display, u32 width, u32 height, const std::vector<u32>& drawn)
{
    // The same clear and frame calls as a real frame, without the scene, so that a difference can
    // come only from the scene.
    display.DrawFrame(CColor(0), false);
    if (BackPixels(width, height) != drawn)
        return true;
    // A black mesh over black matches the empty frame, but over this colour its pixels stand out.
    const CColor marker(0xFFFF00FF);
    display.DrawFrame(marker, false);
    const std::vector<u32> empty = BackPixels(width, height);
    // The back surface is left holding this frame, so the caller must have copied its own picture
    // out beforehand.
    display.DrawFrame(marker);
    return BackPixels(width, height) != empty;
}

// Why no mesh drew a pixel, from where the meshes' points lie in the
// camera's space (+z ahead): all behind it, all behind it or nearer than its
// near plane, every face beyond the near plane turned away from it (its
// back seen: the faces are drawn one-sided), or some ahead of it but
// outside its view.
std::string NothingDrawnReason(const C3DScene& scene)
{
    const C3DCamera& camera = scene.camera;
    // The world position, rotation and scale read below are brought up to date first; the same is
    // done for each instance.
    camera.frame.UpdateWorldTransform();
    // Each flag after anyMesh is a stricter condition, and the tests at the end go from the
    // loosest to the strictest, so the first that fails names the reason.
    bool anyMesh = false, anyAhead = false, anyBeyondNear = false, anyFacing = false;
    for (const C3DMeshInstance& instance : scene.drawInstances.instances)
    {
        if (!instance.mesh)
            continue;
        instance.frame.UpdateWorldTransform();
        const C3DMesh& mesh = *instance.mesh;
        // Scale, then rotation, then position: the order matters, because depth undoes the
        // camera's transform in the reverse order.
        const auto toWorld = [&](const C3DVector& point) {
            C3DVector world;
            const C3DVector scaled = point * instance.frame.worldScale;
            QuaternionRotate(&world, &instance.frame.worldRotation, &scaled);
            return world + instance.frame.worldPosition;
        };
        // The distance ahead of the camera along its own z axis. For an unturned camera of scale 1
        // at (0, 0, -10), a point at the origin has depth 10, beyond a near plane of 5. A scale of
        // zero is taken as 1 to avoid a division by zero.
        const auto depth = [&](const C3DVector& world) {
            const C3DVector offset = world - camera.frame.worldPosition;
            C3DVector seen;
            QuaternionInverseRotate(&seen, &camera.frame.worldRotation, &offset);
            return seen.z / (camera.frame.worldScale != 0.0f ? camera.frame.worldScale : 1.0f);
        };
        // The smaller of the two counts keeps the reads inside `positions`. A mesh without points
        // does not set anyMesh and so counts as no mesh.
        for (std::size_t v = 0; v < std::min<std::size_t>(mesh.vertexCount, mesh.positions.size()); ++v)
        {
            anyMesh = true;
            const float z = depth(toWorld(mesh.positions[v]));
            anyAhead = anyAhead || z > 0.0f;
            anyBeyondNear = anyBeyondNear || z > camera.nearPlane;
        }
        // A face is seen from its front when the camera lies on the side
        // (P1 - P0) x (P2 - P0) points to.
        for (std::size_t f = 0; f < mesh.faceCount && !anyFacing && 3 * f + 2 < mesh.indices.size(); ++f)
        {
            C3DVector p[3];
            bool inside = true, beyondNear = false;
            for (int k = 0; k < 3; ++k)
            {
                const u16 index = mesh.indices[3 * f + k];
                inside = inside && index < mesh.vertexCount && index < mesh.positions.size();
                if (!inside)
                    break;
                p[k] = toWorld(mesh.positions[index]);
                // One corner beyond the near plane is enough, since part of such a face can still
                // be drawn.
                beyondNear = beyondNear || depth(p[k]) > camera.nearPlane;
            }
            if (!inside || !beyondNear)
                continue;
            const C3DVector a = p[1] - p[0], b = p[2] - p[0];
            // For corners (0,0,0), (0,1,0), (1,0,0) the normal is (0,0,-1). A camera at (0,0,-10)
            // gives a dot product of 10, so the face is seen from its front; from (0,0,10) it
            // gives -10. A face without area gives 0 and does not count.
            const C3DVector n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
            anyFacing = DotProduct(n, camera.frame.worldPosition - p[0]) > 0.0f;
        }
    }
    if (!anyMesh)
        return "the scene has no mesh to draw";
    if (!anyAhead)
        return "every mesh lies behind the camera";
    if (!anyBeyondNear)
        return "every mesh lies behind the camera or nearer than its near plane (" +
               std::to_string(int(std::lround(camera.nearPlane))) +
               " units; a camera of hdata db-build's with a line \"  near N\", given by --camera NAME, "
               "draws nearer)";
    if (!anyFacing)
        return "every face ahead of the camera faces away from it (its back is not drawn)";
    return "the meshes ahead of the camera are outside its view";
}

// Why the engine's scene set-up refuses a mesh of the file (which fails the
// whole scene), or "": its check, said in the tool's words where it can.
std::string MeshRefused(const CDbMesh& mesh)
{
    // Tested before the engine's own check so that the message can give the count: 65535 positions
    // pass here, 65536 do not.
    if (mesh.vertexCount > 0xFFFF)
        return std::to_string(mesh.vertexCount) + " positions, over the engine's 65535";
    const char* fault = CheckDbMesh(mesh);
    return fault ? std::string("refused by the engine's check (") + fault + ")" : "";
}

// Returns the exit code. The work folder is declared before the display, so the engine is shut
// down before the files it reads from are removed.
int Render(const CRenderJob& job, const CDbScene& db, std::ostream& out, std::ostream& err)
{
    // Done before the work folder is made and the engine started, so that the message can name the
    // mesh.
    for (const auto& [key, mesh] : db.meshes)
        if (const std::string why = MeshRefused(mesh); !why.empty())
            return Fail(err, job.in.string() + ": the mesh " + key + ": " + why);
    CSceneFolder folder(job.out.parent_path());
    if (!folder.ok || !folder.Link(job.in, "db/in.db"))
        return Fail(err, "cannot make a work folder beside " + job.out.string());
    // A bare file name has an empty parent path, which could not be listed as a folder.
    const fs::path inFolder = job.in.parent_path().empty() ? fs::path(".") : job.in.parent_path();
    // Materials may share a texture. Linking a name twice would fail on the entry already there
    // and report a texture that was found as missing.
    std::vector<std::string> linked;
    for (const auto& [key, material] : db.materials)
    {
        const std::string& name = material.TextureName();
        if (name.empty() || std::find(linked.begin(), linked.end(), name) != linked.end())
            continue;
        // Noted before the search, so that a missing texture is reported once however many
        // materials name it.
        linked.push_back(name);
        const fs::path file = FindAnyCase(inFolder, name);
        if (file.empty() || !folder.Link(file, "tga/" + name))
            err << "hscene: texture " << name << " not found beside " << job.in.string()
                << ": drawn as a checkerboard\n";
    }
    // Cleared after the last link and before the engine opens a name, since cached lookups may be
    // older than the links.
    HostClearPathCache();

    CSceneDisplay display(folder.root, job.width, job.height, job.direct3d);
    const std::string fault = display.SetUp(job.camera);
    // A fault that begins with a space is about the scene file and gets its name in front: " no
    // camera" becomes "IN.db: no camera". Others stand alone.
    if (!fault.empty())
        return Fail(err, (fault[0] == ' ' ? job.in.string() + ":" : std::string()) + fault);
    // Has to follow SetUp, which overwrites the scene's camera with the chosen one.
    if (job.turned)
        TurnCamera(job, display.Scene()->camera);
    // A mesh the renderer left out fails the render, as the picture would be incomplete.
    const std::string leftOut = display.DrawFrame();
    if (!leftOut.empty())
        return Fail(err, job.in.string() + ":" + leftOut);
    // Copied out now, because the check below draws other frames over the back surface.
    const std::vector<u32> drawn = BackPixels(job.width, job.height);
    if (drawn.size() != std::size_t(job.width) * job.height)
        return Fail(err, "cannot write " + job.out.string());
    // An empty picture is no view of the scene: a build that packs it would
    // show the player a black face.
    if (!SceneDrewAPixel(display, job.width, job.height, drawn))
        return Fail(err, "no mesh drew a pixel from the camera \"" + job.camera +
                             "\": " + NothingDrawnReason(*display.Scene()) + "; nothing written (see hscene's usage)");
    const bool written = WritePngFile(job.out, job.width, job.height, 3,
                                      [&](u32 y, u8* row)
                                      {
                                          const u32* p = drawn.data() + std::size_t(y) * job.width;
                                          for (u32 x = 0; x < job.width; ++x, ++p, row += 3)
                                          {
                                              // PNG wants red first: 0x00302010 is written as the
                                              // bytes 30, 20, 10 in hex.
                                              row[0] = u8(*p >> 16);
                                              row[1] = u8(*p >> 8);
                                              row[2] = u8(*p);
                                          }
                                      });
    if (!written)
        return Fail(err, "cannot write " + job.out.string());
    out << "camera " << job.camera << ", path " << (job.direct3d ? "direct3d" : "software") << "\n";
    return 0;
}
} // namespace

// The display is declared after the host, so it is made after it and destroyed before it.
struct CSceneDisplay::CHost
{
    CScopedNullHost host;
    CScopedNullDisplay display;
};

// The order counts: the null display is described first, then the drivers are reset and the core
// is filled in, then the driver and device are chosen, and only then is the window opened and the
// renderer made.
CSceneDisplay::CSceneDisplay(const std::filesystem::path& dataRoot, u32 width, u32 height, bool direct3d)
    : m_Host(std::make_unique<CHost>()), m_Width(width), m_Height(height)
{
    CNullHostDisplay& display = m_Host->display.display;
    display.recordCalls = false;
    // Small pictures still get a desktop of at least 640 x 480: 100 x 100 gives 640 x 480, and
    // 2000 x 300 gives 2000 x 480.
    display.desktopWidth = std::max<u32>(width, 640);
    display.desktopHeight = std::max<u32>(height, 480);
    display.desktopBits = 32;
    display.workArea = RECT{0, 0, LONG(display.desktopWidth), LONG(display.desktopHeight)};
    display.softwareDevice = direct3d;
    SetDirectXVersion(0x700, 2);
    CDirectDraw::ResetDrivers();

    // Cleared in a statement of its own because in the next one the new CCore is constructed
    // before SetInstance runs, while an older instance would still be set.
    CCore::SetInstance(nullptr);
    CCore::SetInstance(new CCore);
    CCore* core = CCore::PeekInstance();
    core->m_DevMode = 1;
    core->m_FileManager.SetRootPath(dataRoot.string().c_str());
    // With null the file manager works in direct mode, as in CToolFolder, and finds names under
    // CMN\CMN. The root has to be set before this.
    core->m_FileManager.ReadInstallDescription(nullptr);
    core->m_HardwareDisplay = direct3d ? 1 : 0;
    core->m_ScreenWidth = u16(width);
    core->m_ScreenHeight = u16(height);
    // BackPixels reads four bytes a pixel in this layout; SetUp checks the pixel size that the
    // display really gave.
    core->m_ScreenFormat = CPixelFormat(kPixelFormatX8R8G8B8);
    // An opaque picture gets an opaque texture (one with alpha bits is
    // loaded as a8r8g8b8 whatever this says), so that it draws at once.
    core->m_TextureFormat = CPixelFormat(direct3d ? kPixelFormatX8R8G8B8 : kPixelFormatR5G6B5);
    CDirectDraw::Driver(*CDirectDraw::DriverBegin());
    if (direct3d && !DeviceList().empty())
        CDirect3D::SetCurrentDevice(&DeviceList().front());
    const CPixelFormat depth(kPixelFormatD16);
    core->m_Window.Open(width, height, &core->m_ScreenFormat,
                        direct3d ? kWindowDirect3D : kWindowSystemBackSurface, &depth, "hscene");
    m_Renderer = std::make_unique<C3DRenderer>();
    m_Renderer->CheckDeviceCaps();
}

// Takes things down in the reverse order: device objects while their renderer and device exist,
// then the renderer, the core and DirectX. The null display in m_Host is a member, so it outlives
// this whole body.
CSceneDisplay::~CSceneDisplay()
{
    m_Renderer->ReleaseDeviceObjects();
    m_Renderer.reset();
    CCore::SetInstance(nullptr);
    ShutdownDirectX();
    CDirectDraw::ResetDrivers();
}

// Returns an empty string on success. A leading space in a fault asks the caller to put the scene
// file's name in front.
std::string CSceneDisplay::SetUp(const std::string& cameraName)
{
    // The engine's name for the link that Render made at CMN/CMN/db/in.db.
    m_Scene = m_Renderer->AddScene("scene", "db\\in.db");
    if (!m_Scene)
        return " the engine cannot set the scene up";
    const C3DCamera* camera = nullptr;
    // The engine's own Default camera is looked up here like the others; the first camera of the
    // name wins.
    for (const C3DCamera& c : m_Scene->cameras)
        if (c.name == cameraName)
        {
            camera = &c;
            break;
        }
    if (!camera)
        return " no camera \"" + cameraName + "\"";
    // BackPixels walks the surface by this size at four bytes a pixel, so another size or format
    // has to be refused before anything is read.
    if (BackSurface.width != m_Width || BackSurface.height != m_Height ||
        BackSurface.format.BytesPerPixel() != 4)
        return "the display gives no " + std::to_string(m_Width) + " x " + std::to_string(m_Height) +
               " 32-bit back surface";
    // A copy, so turning the view later leaves the entry in the scene's camera list as it was.
    m_Scene->camera = *camera;
    m_Scene->RegisterLights();
    return {};
}

// Draws the background and, when `scene` is true, the scene over it. Returns an empty string, or a
// fault with a leading space that lists the meshes left out.
std::string CSceneDisplay::DrawFrame(CColor background, bool scene)
{
    Clear(&BackSurface, background);
    m_Renderer->BeginFrame();
    // Only this call is skipped for an empty frame; it still goes through BeginFrame and EndFrame,
    // so both kinds of frame can be compared pixel by pixel.
    if (scene)
        m_Scene->Render(false);
    m_Renderer->EndFrame();
    std::string leftOut;
    // The renderer notes oversize meshes by address, so the loop must bind each mesh by reference;
    // a copy's address would never match.
    for (const auto& [name, mesh] : m_Renderer->meshes)
        if (m_Renderer->oversizeMeshesTraced.count(&mesh))
            leftOut += (leftOut.empty() ? "" : ", ") + name + " (" + std::to_string(mesh.vertexCount) +
                       " positions, " + std::to_string(mesh.outputVertexCount) + " render vertices)";
    if (leftOut.empty())
        return {};
    return " meshes over the engine's " + std::to_string(C3DRenderer::kMeshIndexRange) +
           " vertices, not drawn: " + leftOut;
}

int RunHscene(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty() || args[0] != "render")
    {
        err << kUsage;
        return 1;
    }
    CRenderJob job;
    std::vector<std::string> positional;
    bool sized = false;
    int angles = 0; // which of --yaw, --pitch, --fov were given: bits 1, 2, 4
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // An option given last, without its value, matches none of the cases below and ends as a
        // bad option.
        const bool hasValue = i + 1 < args.size();
        if (a == "--size" && hasValue)
        {
            // The index moves on to the value here, so args[i] in the message is the value and not
            // the option.
            if (!ParseSize(args[++i], job.width, job.height))
                return Fail(err, "bad size \"" + args[i] + "\" (WxH, 1 to 4096 a side)");
            sized = true;
        }
        else if (a == "--camera" && hasValue)
            job.camera = args[++i];
        else if (a == "--path" && hasValue)
        {
            const std::string& p = args[++i];
            if (p != "software" && p != "direct3d")
                return Fail(err, "bad path \"" + p + "\" (software or direct3d)");
            job.direct3d = p == "direct3d";
        }
        else if ((a == "--yaw" || a == "--pitch" || a == "--fov") && hasValue)
        {
            double& value = a == "--yaw" ? job.yaw : a == "--pitch" ? job.pitch : job.fov;
            if (!ParseDegrees(args[++i], value))
                return Fail(err, a + " " + args[i] + " is not a number");
            // Or-ing the bits lets a repeated option count once, with its last value kept. Yaw and
            // fov without pitch give 5, which is refused below.
            angles |= a == "--yaw" ? 1 : a == "--pitch" ? 2 : 4;
        }
        else if (a.rfind("--", 0) == 0)
            return Fail(err, "bad option \"" + a + "\"");
        else
            positional.push_back(a);
    }
    if (positional.size() != 2 || !sized)
    {
        err << kUsage;
        return 1;
    }
    if (angles != 0 && angles != 7)
        return Fail(err, "--yaw, --pitch and --fov go together");
    if (angles == 7 && !(job.fov > 0 && job.fov < 180))
        return Fail(err, "--fov must lie between 0 and 180 degrees");
    job.turned = angles == 7;
    job.in = positional[0];
    job.out = positional[1];

    CDbScene db;
    {
        // The block closes the file before Render links it for the engine to read again.
        std::ifstream in(job.in, std::ios::binary);
        if (!in)
            return Fail(err, job.in.string() + ": cannot open");
        try
        {
            db.Read(in);
        }
        catch (const std::exception& e)
        {
            return Fail(err, job.in.string() + ": damaged .db file (" + e.what() + ")");
        }
    }
    // Checked before any engine set-up. Default is exempt because the engine supplies it and the
    // file need not hold it.
    if (job.camera != "Default")
    {
        bool found = false;
        for (const auto& [key, camera] : db.cameras)
            found = found || camera.name == job.camera;
        if (!found)
            return Fail(err, job.in.string() + ": no camera \"" + job.camera + "\"");
    }
    return Render(job, db, out, err);
}
