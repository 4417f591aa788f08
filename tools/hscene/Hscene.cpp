#include "hscene/Hscene.h"

#include "assets3d/DbScene.h"
#include "core/Core.h"
#include "host/Display.null.h"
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

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr u32 kMaxSide = 4096;

const char* const kUsage =
    "usage: hscene render IN.db OUT.png --size WxH [--camera NAME] [--path software|direct3d]\n"
    "  one frame of the scene IN.db as an 8-bit RGB PNG of W x H pixels (1 to 4096 a side);\n"
    "  NAME is one of the scene's cameras, or \"Default\" (the default: the engine's own);\n"
    "  the path is \"software\" (the default) or \"direct3d\"; textures are the .tga files\n"
    "  beside IN.db named by its materials (any case), a missing one drawn as a checkerboard\n";

int Fail(std::ostream& err, const std::string& line)
{
    err << "hscene: " << line << "\n";
    return 1;
}

bool ParseSize(const std::string& text, u32& width, u32& height)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size())
        return false;
    const auto number = [](const std::string& s, u32& v)
    {
        if (s.size() > 5 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        v = u32(std::stoul(s));
        return v >= 1 && v <= kMaxSide;
    };
    return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The file of `folder` named `name` in any case; empty when there is none.
fs::path FindAnyCase(const fs::path& folder, const std::string& name)
{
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
    explicit CSceneFolder(const fs::path& beside)
    {
        static unsigned serial = 0;
        root = (beside.empty() ? fs::path(".") : beside) /
               (".hscene-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::error_code error;
        ok = fs::create_directories(root / "CMN/CMN/db", error) && fs::create_directories(root / "CMN/CMN/tga", error);
    }
    ~CSceneFolder()
    {
        std::error_code error;
        fs::remove_all(root, error);
        HostClearPathCache();
    }
    bool Link(const fs::path& host, const std::string& name)
    {
        std::error_code error;
        const fs::path target = root / "CMN/CMN" / name;
        fs::create_symlink(fs::absolute(host, error), target, error);
        if (error)
        {
            error.clear();
            fs::copy_file(host, target, error);
        }
        return !error;
    }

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
};

int Render(const CRenderJob& job, const CDbScene& db, std::ostream& out, std::ostream& err)
{
    CSceneFolder folder(job.out.parent_path());
    if (!folder.ok || !folder.Link(job.in, "db/in.db"))
        return Fail(err, "cannot make a work folder beside " + job.out.string());
    const fs::path inFolder = job.in.parent_path().empty() ? fs::path(".") : job.in.parent_path();
    std::vector<std::string> linked;
    for (const auto& [key, material] : db.materials)
    {
        const std::string& name = material.TextureName();
        if (name.empty() || std::find(linked.begin(), linked.end(), name) != linked.end())
            continue;
        linked.push_back(name);
        const fs::path file = FindAnyCase(inFolder, name);
        if (file.empty() || !folder.Link(file, "tga/" + name))
            err << "hscene: texture " << name << " not found beside " << job.in.string()
                << ": drawn as a checkerboard\n";
    }
    HostClearPathCache();

    CScopedNullHost host;
    CScopedNullDisplay scoped;
    CNullHostDisplay& display = scoped.display;
    display.recordCalls = false;
    display.desktopWidth = std::max<u32>(job.width, 640);
    display.desktopHeight = std::max<u32>(job.height, 480);
    display.desktopBits = 32;
    display.workArea = RECT{0, 0, LONG(display.desktopWidth), LONG(display.desktopHeight)};
    display.softwareDevice = job.direct3d;
    SetDirectXVersion(0x700, 2);
    CDirectDraw::ResetDrivers();

    int result = 0;
    {
        CCore::SetInstance(nullptr);
        CCore::SetInstance(new CCore);
        CCore* core = CCore::PeekInstance();
        core->m_DevMode = 1;
        core->m_FileManager.SetRootPath(folder.root.string().c_str());
        core->m_FileManager.ReadInstallDescription(nullptr);
        core->m_HardwareDisplay = job.direct3d ? 1 : 0;
        core->m_ScreenWidth = u16(job.width);
        core->m_ScreenHeight = u16(job.height);
        core->m_ScreenFormat = CPixelFormat(kPixelFormatX8R8G8B8);
        core->m_TextureFormat = CPixelFormat(job.direct3d ? kPixelFormatA8R8G8B8 : kPixelFormatR5G6B5);
        CDirectDraw::Driver(*CDirectDraw::DriverBegin());
        if (job.direct3d && !DeviceList().empty())
            CDirect3D::SetCurrentDevice(&DeviceList().front());
        const CPixelFormat depth(kPixelFormatD16);
        core->m_Window.Open(job.width, job.height, &core->m_ScreenFormat,
                            job.direct3d ? kWindowDirect3D : kWindowSystemBackSurface, &depth, "hscene");
        auto renderer = std::make_unique<C3DRenderer>();
        renderer->CheckDeviceCaps();
        C3DScene* scene = renderer->AddScene("scene", "db\\in.db");
        const C3DCamera* camera = nullptr;
        if (scene)
            for (const C3DCamera& c : scene->cameras)
                if (c.name == job.camera)
                {
                    camera = &c;
                    break;
                }
        if (!scene)
            result = Fail(err, job.in.string() + ": the engine cannot set the scene up");
        else if (!camera)
            result = Fail(err, job.in.string() + ": no camera \"" + job.camera + "\"");
        else if (BackSurface.width != job.width || BackSurface.height != job.height ||
                 BackSurface.format.BytesPerPixel() != 4)
            result = Fail(err, "the display gives no " + std::to_string(job.width) + " x " +
                                   std::to_string(job.height) + " 32-bit back surface");
        else
        {
            scene->camera = *camera;
            scene->RegisterLights();
            Clear(&BackSurface, CColor(0));
            renderer->BeginFrame();
            scene->Render(false);
            renderer->EndFrame();

            BackSurface.flags |= kImageLockRead;
            BackSurface.Lock(0);
            const bool written = BackSurface.data &&
                                 WritePngFile(job.out, job.width, job.height, 3, [&](u32 y, u8* row)
                                              {
                                                  const u8* p = BackSurface.PixelAddress(0, i32(y));
                                                  for (u32 x = 0; x < job.width; ++x, p += 4, row += 3)
                                                  {
                                                      row[0] = p[2];
                                                      row[1] = p[1];
                                                      row[2] = p[0];
                                                  }
                                              });
            BackSurface.flags &= kImageUnlockMask;
            BackSurface.Unlock();
            if (!written)
                result = Fail(err, "cannot write " + job.out.string());
            else
                out << "camera " << job.camera << ", path " << (job.direct3d ? "direct3d" : "software") << "\n";
        }
        renderer->ReleaseDeviceObjects();
        renderer.reset();
        CCore::SetInstance(nullptr);
    }
    ShutdownDirectX();
    CDirectDraw::ResetDrivers();
    return result;
}
} // namespace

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
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--size" && hasValue)
        {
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
    job.in = positional[0];
    job.out = positional[1];

    CDbScene db;
    {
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
