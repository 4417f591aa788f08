// hpano render: one frame of a panorama through the software path's cube,
// rasterizer context and warp renderers, written as an 8-bit RGB PNG.
#include "hpano/HpanoRender.h"

#include "graphics/Camera.h"
#include "graphics/PixelConvert.h"
#include "graphics/Quaternion.h"
#include "hpano/PngFile.h"
#include "hpano/ToolFolder.h"
#include "panorama/JP6Loader.h"
#include "panorama/WarpCube.h"
#include "panorama/WarpItem.h"
#include "panorama/WarpRasterizer.h"
#include "platform/Processor.h"
#include "raster/MipmapImage.h"
#include "raster/RasterState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Bounds the output picture's sides, while kMaxFace bounds the panorama's faces; each can be
// changed without the other.
constexpr u32 kMaxSide = 16384;
constexpr u32 kMaxFace = 16384;

// What a renderer name fixes: the processor class (by a feature word), the
// target's format and the bilinear bit.
struct NamedRenderer
{
    const char* name;
    u32 features;
    u32 target;
    bool bilinear;
};

constexpr u32 kP5 = kFeatureFpu;
constexpr u32 kMmx = kFeatureFpu | kFeatureMmx;
constexpr u32 kPii = kFeatureFpu | kFeatureMmx | kFeatureCmov;
constexpr u32 kPiv = kPii | kFeatureSse | kFeatureSse2;
constexpr u32 kK6 = kFeatureFpu | kFeatureMmx | kFeature3DNow;
constexpr u32 kK7 = kK6 | kFeatureCmov;
constexpr u32 k16 = kPixelFormatR5G6B5;
constexpr u32 k24 = kPixelFormatR8G8B8;
constexpr u32 k32 = kPixelFormatX8R8G8B8;

// Names are matched exactly, and the feature word can be all that separates two rows: warpPII and
// warp16PII share the 16-bit target without bilinear, but the first needs the SSE and SSE2 bits
// that kPiv adds to kPii.
constexpr NamedRenderer kRenderers[] = {
    {"warpC", 0, k16, false},         {"warp32C", 0, k32, false},
    {"warp24C", 0, k24, false},       {"warp24BFC", 0, k24, true},
    {"warp32BFC", 0, k32, true},      {"warpP5", kP5, k16, false},
    {"warpMMX", kMmx, k16, false},    {"warpPII", kPiv, k16, false},
    {"warpBFPII", kPiv, k16, true},   {"warpBFPII(OnK7)", kK7, k16, true},
    {"warpK63D", kK6, k16, false},    {"warp24K63D", kK6, k24, false},
    {"warp32K63D", kK6, k32, false},  {"warp16PII", kPii, k16, false},
    {"warp16BFPII", kPii, k16, true}, {"warp24PII", kPii, k24, false},
    {"warp32PII", kPii, k32, false},  {"warp24BFPII", kPii, k24, true},
    {"warp32BFPII", kPii, k32, true},
};

// Known names that are refused with a message of their own instead of being called unknown.
constexpr const char* kDepthNames[] = {"warpZC", "warpZMMX", "warpZPII", "warpZPIV", "warpZK63D"};

// The pointers refer to the caller's argument strings and own nothing. The has flags tell an
// option that was not given from one given as 0, since a yaw or pitch of 0 is valid. A null
// renderer leaves the choice to the processor's features.
struct Options
{
    const char* in = nullptr;
    const char* out = nullptr;
    u32 width = 0, height = 0;
    double yaw = 0, pitch = 0, fov = 0;
    bool hasSize = false, hasYaw = false, hasPitch = false, hasFov = false;
    const char* renderer = nullptr;
};

// The whole text must be a finite number: "12x" stops at the x, an empty text moves end nowhere,
// and "inf" or "nan" parse but fail isfinite.
bool ParseNumber(const char* text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(*value);
}

bool ParseSize(const char* text, u32* width, u32* height)
{
    unsigned w = 0, h = 0;
    char extra = 0;
    // The trailing %c catches leftovers: "640x480" fills two fields and passes, "640x480p" fills
    // three and "640" only one. The outputs are written only on success.
    if (std::sscanf(text, "%ux%u%c", &w, &h, &extra) != 2 || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide)
        return false;
    *width = w;
    *height = h;
    return true;
}

// Empty when fine, else the one line that says what is wrong.
std::string Parse(int argc, const char* const* argv, Options& o)
{
    if (argc < 4)
        return "render needs IN.jp6 OUT.png --size WxH --yaw DEG --pitch DEG --fov DEG";
    o.in = argv[2];
    o.out = argv[3];
    // Options come in pairs in any order, and a repeated one takes its last value. The value is
    // taken unseen, so a negative angle such as --yaw -30 is not mistaken for an option.
    for (int i = 4; i < argc; i += 2)
    {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return option + " needs a value";
        const char* value = argv[i + 1];
        if (option == "--size")
        {
            if (!ParseSize(value, &o.width, &o.height))
                return std::string("--size ") + value + " is not WxH of 1 to 16384 pixels";
            o.hasSize = true;
        }
        else if (option == "--yaw" || option == "--pitch" || option == "--fov")
        {
            double v = 0;
            if (!ParseNumber(value, &v))
                return option + " " + value + " is not a number";
            (option == "--yaw" ? o.yaw : option == "--pitch" ? o.pitch : o.fov) = v;
            (option == "--yaw" ? o.hasYaw : option == "--pitch" ? o.hasPitch : o.hasFov) = true;
        }
        else if (option == "--renderer")
            o.renderer = value;
        else
            return "unknown option " + option;
    }
    if (!o.hasSize || !o.hasYaw || !o.hasPitch || !o.hasFov)
        return "render needs --size, --yaw, --pitch and --fov";
    // Both ends are excluded: 0 and 180 themselves are refused.
    if (!(o.fov > 0 && o.fov < 180))
        return "--fov must lie between 0 and 180 degrees";
    return {};
}

// One row of the image as red, green, blue bytes.
void RowToRgb(const CImage& image, u32 y, u8* rgb)
{
    // Only 16-bit 5-6-5, 24-bit and 32-bit pictures are handled, the formats that the renderer
    // table and the default target use.
    const u32 bits = image.format.bitsPerPixel;
    const u8* p = image.PixelAddress(0, i32(y));
    for (u32 x = 0; x < image.width; ++x, rgb += 3)
    {
        if (bits == 16)
        {
            // Built from two bytes, low one first, so the result does not depend on the host's
            // byte order. 0xF800 gives r = 31 with g and b at 0.
            const u32 v = u32(p[x * 2]) | u32(p[x * 2 + 1]) << 8;
            const u32 r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
            // Repeating the top bits in the low ones stretches the full range: 31 becomes 248 | 7
            // = 255, where a plain shift would stop at 248. Six-bit green does the same with 63,
            // 252 | 3 = 255.
            rgb[0] = u8(r << 3 | r >> 2);
            rgb[1] = u8(g << 2 | g >> 4);
            rgb[2] = u8(b << 3 | b >> 2);
            continue;
        }
        // Blue, green, red in memory, in 24 and 32 bits alike.
        const u8* q = p + std::size_t(x) * (bits / 8);
        rgb[0] = q[2];
        rgb[1] = q[1];
        rgb[2] = q[0];
    }
}

// Written through libpng to a temporary file beside the target and renamed
// into place.
bool WritePng(const fs::path& path, const CImage& image)
{
    return WritePngFile(path, image.width, image.height, 3, [&](u32 y, u8* row) { RowToRgb(image, y, row); });
}
} // namespace

// Works in strict order: options, renderer, faces, camera, draw, then a check of which renderer
// really ran. The picture is written only after that check, so a failure before it leaves no PNG.
// The name of the renderer used is printed on success.
int RenderPanorama(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    Options o;
    if (const std::string fault = Parse(argc, argv, o); !fault.empty())
    {
        err << "hpano: " << fault << "\n";
        return 1;
    }

    // With no --renderer the processor's own features decide, drawing to a 32-bit target without
    // bilinear filtering.
    NamedRenderer chosen{nullptr, ProcessorFeatures, k32, false};
    if (o.renderer)
    {
        for (const char* depth : kDepthNames)
            if (std::strcmp(o.renderer, depth) == 0)
            {
                err << "hpano: " << o.renderer << " draws depth values, not pictures\n";
                return 1;
            }
        // The name doubles as the found flag: it stays null unless a row of the table matches and
        // replaces the whole structure.
        chosen.name = nullptr;
        for (const NamedRenderer& r : kRenderers)
            if (std::strcmp(o.renderer, r.name) == 0)
                chosen = r;
        if (!chosen.name)
        {
            err << "hpano: no renderer is named " << o.renderer << "\n";
            return 1;
        }
    }

    // The faces, as the panorama item's software path loads them: each
    // decoded into a 24-bit picture and converted into a face of the
    // texture format, pitch face width + 32.
    CToolFolder folder(fs::temp_directory_path(), "hpano");
    // Uses the folder's file layer, so it is declared after the folder and goes away first.
    CJP6Loader loader(&folder.Files());
    if (!folder.Ok())
    {
        err << "hpano: cannot make a work folder for " << o.in << "\n";
        return 1;
    }
    const std::string name = folder.Bring(o.in);
    loader.CheckVersion("v2.00.00");
    // An input that could not be brought in leaves an empty name, which is caught before Open and
    // reported the same way.
    if (name.empty() || !loader.Open(name.c_str()))
    {
        err << "hpano: " << o.in << " is not a panorama file the engine opens\n";
        return 1;
    }
    const u32 side = loader.m_Header.width, sideY = loader.m_Header.height;
    // Checked before any picture is allocated, since these sizes come from the file's header.
    if (side == 0 || sideY == 0 || side > kMaxFace || sideY > kMaxFace)
    {
        err << "hpano: " << o.in << ": faces of " << side << "x" << sideY << " are not drawn\n";
        return 1;
    }
    const CPixelFormat targetFormat(chosen.target);
    // Faces do not simply copy the target's format: a 16-bit target samples 5-6-5 faces, while
    // 24-bit and 32-bit targets both sample 32-bit ones.
    const CPixelFormat faceFormat(targetFormat.bitsPerPixel == 16 ? kPixelFormatR5G6B5
                                                                  : kPixelFormatA8R8G8B8);
    const CPixelFormat bgr(kPixelFormatR8G8B8);
    // One decoding buffer serves all six faces; each is converted into its own image before the
    // next ReadFace overwrites it.
    CMipmapImage decoded(side, sideY, &bgr, 0, 1);
    std::unique_ptr<CMipmapImage> faces[6];
    CWarpFaceTable table;
    const PixelConverter convert = ChooseRgb24Converter(faceFormat);
    for (u32 k = 0; k < 6; ++k)
    {
        if (!loader.ReadFace(&decoded))
        {
            err << "hpano: " << o.in << ": face " << k << " does not decode\n";
            return 1;
        }
        faces[k] = std::make_unique<CMipmapImage>();
        // A 512-pixel face gets rows of 544 pixels, so the converter is given the pitch as well as
        // the width.
        faces[k]->Create(side, sideY, &faceFormat, i32(side) + 32, 1);
        convert(decoded.data, faces[k]->data, side, sideY, faces[k]->pitch);
        // The table only borrows the pointer; the faces array owns the image and must outlive the
        // drawing.
        table.m_Faces[k] = faces[k].get();
    }
    loader.Close();

    // The panorama camera turned from the identity: about the world's y
    // axis by the yaw, then about its own x axis by minus the pitch.
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    C3DCamera camera;
    // The projection centre is the middle of the picture: 640x480 gives 320, 240.
    const float centre[2] = {float(o.width) * 0.5f, float(o.height) * 0.5f};
    camera.SetProjectionCenter(centre);
    // The clip rectangle's right and bottom edges are inclusive, hence the minus one: 640 pixels
    // run from 0 to 639.
    const CRect clip(0, 0, i32(o.width) - 1, i32(o.height) - 1);
    camera.SetClipRect(&clip);
    camera.SetFieldOfView(float(o.fov * kRadians), i32(o.width), i32(o.height), i32(o.width), i32(o.height));
    // The cube's planes lie 10 units from the centre and its corners about 17.3, well inside the
    // range from 1.5 to 100000.
    camera.SetNearPlane(1.5f);
    camera.SetFarPlane(100000.0f);
    const C3DVector up(0, 1, 0), across(1, 0, 0);
    const CQuaternion yaw(up, float(o.yaw * kRadians));
    // The sign is turned here: --pitch 30 becomes a rotation of about -0.5236 radians.
    const CQuaternion pitch(across, float(-o.pitch * kRadians));
    camera.frame.Rotate(GetRootFrame(), &yaw);
    camera.frame.Rotate(&camera.frame, &pitch);

    CMipmapImage target(o.width, o.height, &targetFormat, 0, 1);
    // Clears the whole target so that pixels no face covers come out black. The pitch counts
    // pixels, so it is multiplied by the bytes per pixel.
    std::memset(target.data, 0, std::size_t(target.pitch) * o.height * targetFormat.BytesPerPixel());
    CWarpRasterizer rasterizer;
    // The features, the target's format and the bilinear bit together select the renderer, so all
    // three are set before cube.Draw.
    rasterizer.SetCpuClass(chosen.features);
    rasterizer.SetClipRect(clip);
    rasterizer.SetTarget(&target);
    rasterizer.SetDepthTarget(nullptr);
    rasterizer.BeginDraw();
    CWarpCube cube(&rasterizer);
    cube.SetRequest(kWarpRequestFace | (chosen.bilinear ? u32(kWarpRequestBilinear) : 0u));
    // RasterState is shared global state: clearing the name first makes sure that a name read
    // after the drawing was set by this drawing.
    RasterState.rendererName = nullptr;
    cube.Draw(&camera, &table);
    rasterizer.EndDraw();
    const char* used = RasterState.setup ? RasterState.rendererName : nullptr;
    // A named renderer must be the one that actually drew. If another was selected, the command
    // fails instead of passing off its picture under the requested name.
    if (!used || (chosen.name && std::strcmp(used, chosen.name) != 0))
    {
        err << "hpano: no renderer draws these faces\n";
        return 1;
    }
    if (!WritePng(o.out, target))
    {
        err << "hpano: cannot write " << o.out << "\n";
        return 1;
    }
    out << used << "\n";
    return 0;
}
