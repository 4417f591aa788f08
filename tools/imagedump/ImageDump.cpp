// imagedump: writes what the engine's software drawing produces as a PNG
// (through libpng), PPM or JPEG picture (chosen by the output's extension:
// .png, .ppm, .jpg; JPEG at quality 90, baseline, through libjpeg-turbo).
//
//   imagedump font OUT [--scale N]
//       the built-in bitmap font: 16 × 16 cells of 10 × 16 pixels, code c at
//       column c % 16 and row c / 16, white on black.
//   imagedump sample OUT [--format NAME] [--scale N]
//       a checkerboard, lines, rectangles, fills and text drawn in the pixel
//       format NAME (default r5g6b5) and converted back for the picture.
//   imagedump convert IN.ppm OUT [--format NAME] [--scale N]
//       a binary PPM picture converted into NAME and back, to show what the
//       format keeps.
//   imagedump convert IN.tga|IN.jpg OUT [--format NAME] [--scale N]
//       a TGA or JPEG picture read by the engine's own TGA or JPEG reader
//       (through the file manager for JPEG), converted into NAME and back
//       only when --format is given.
//   imagedump convert IN.png OUT [--format NAME] [--scale N]
//       a PNG picture read through libpng (its alpha dropped), converted
//       into NAME and back only when --format is given: the sample game's
//       pictures, drawn as PNG, become its JPEG files this way.
//   imagedump wireframe OUT [--format NAME] [--scale N] [--projection MODE]
//                           [--yaw DEG] [--pitch DEG] [--distance D]
//       a small house (a box under a pyramid roof, 16 triangles) drawn by the
//       wireframe renderer on a 160 x 120 image from a camera looking at it
//       from D units (default 6), the house turned by yaw about its vertical
//       axis and then by pitch about the horizontal one (defaults 30 and
//       20); MODE is perspective (default), orthographic or oblique.
#include "graphics/Blit.h"
#include "graphics/Draw.h"
#include "graphics/Font.h"
#include "graphics/JpegReader.h"
#include "graphics/Tga.h"
#include "hpano/PngFile.h"
#include "hpano/ToolFolder.h"
#include "host/FileSystem.h"
#include "host/Jpeg.h"
#include "raster/MipmapImage.h"
#include "render3d/Wireframe.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: imagedump font OUT [--scale N]\n"
                         "       imagedump sample OUT [--format NAME] [--scale N]\n"
                         "       imagedump convert IN.ppm OUT [--format NAME] [--scale N]\n"
                         "       imagedump convert IN.tga|IN.jpg|IN.png OUT [--format NAME] [--scale N]\n"
                         "       imagedump wireframe OUT [--format NAME] [--scale N] [--projection MODE]\n"
                         "                               [--yaw DEG] [--pitch DEG] [--distance D]\n"
                         "MODE is perspective, orthographic or oblique\n"
                         "OUT ends in .png, .ppm or .jpg; NAME is a pixel format such as r5g6b5 or x8r8g8b8\n");
    return 2;
}

std::optional<CPixelFormat> FormatByName(const std::string& name)
{
    const PixelFormatEntry* table = GetPixelFormatTable();
    for (u32 row = 0; row < kPixelFormatCount; ++row)
        if (name == table[row].name)
            return table[row].format;
    return std::nullopt;
}

// Rows of R, G, B bytes.
struct Picture
{
    u32 width = 0;
    u32 height = 0;
    std::vector<u8> rgb;
};

// Any image the converters handle, as bytes in the order red, green, blue
// ("b8g8r8" keeps red in the lowest byte), each pixel repeated scale times
// in both directions.
Picture ToPicture(CImage* image, u32 scale)
{
    const CPixelFormat bgr(kPixelFormatB8G8R8);
    CMipmapImage out(image->width, image->height, &bgr, 0, 1);
    SoftwareBlit(&out, image);
    Picture p;
    p.width = image->width * scale;
    p.height = image->height * scale;
    p.rgb.resize(std::size_t(p.width) * p.height * 3);
    for (u32 y = 0; y < p.height; ++y)
        for (u32 x = 0; x < p.width; ++x)
            std::memcpy(&p.rgb[(std::size_t(y) * p.width + x) * 3],
                        out.PixelAddress(i32(x / scale), i32(y / scale)), 3);
    return p;
}

std::vector<u8> EncodePpm(const Picture& p)
{
    const std::string header = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    std::vector<u8> out(header.begin(), header.end());
    out.insert(out.end(), p.rgb.begin(), p.rgb.end());
    return out;
}

// The quality of the JPEG pictures written.
constexpr i32 kJpegQuality = 90;

bool EndsWith(const std::string& s, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool Write(const std::string& path, CImage* image, u32 scale)
{
    const Picture p = ToPicture(image, scale);
    bool written = false;
    if (EndsWith(path, ".png"))
        written = WritePngFile(path, p.width, p.height, 3, [&](u32 y, u8* row)
                               { std::memcpy(row, &p.rgb[std::size_t(y) * p.width * 3], std::size_t(p.width) * 3); });
    else if (EndsWith(path, ".ppm") || EndsWith(path, ".jpg"))
    {
        std::vector<u8> bytes;
        if (EndsWith(path, ".ppm"))
            bytes = EncodePpm(p);
        else
        {
            // The encoder takes blue, green, red.
            std::vector<u8> bgr(p.rgb.size());
            for (std::size_t i = 0; i + 2 < bgr.size(); i += 3)
            {
                bgr[i] = p.rgb[i + 2];
                bgr[i + 1] = p.rgb[i + 1];
                bgr[i + 2] = p.rgb[i];
            }
            if (!HostEncodeJpeg(bgr.data(), p.width, p.height, 3, p.width * 3, kJpegQuality, bytes))
                bytes.clear();
        }
        written = !bytes.empty() && HostReplaceFile(path, bytes.data(), bytes.size());
    }
    else
    {
        std::fprintf(stderr, "imagedump: %s: the output must end in .png, .ppm or .jpg\n", path.c_str());
        return false;
    }
    if (!written)
        std::fprintf(stderr, "imagedump: cannot write %s\n", path.c_str());
    return written;
}

void DrawFontSheet(CMipmapImage& sheet)
{
    const CColor black(0xFF000000), white(0xFFFFFFFF);
    Fill(&sheet, &black);
    sheet.flags |= kImageLockWrite | kImageLockOuter;
    sheet.Lock(0);
    for (u32 code = 0; code < 256; ++code)
    {
        const char text[2] = {char(code), 0};
        // The glyph's lit columns start 3 pixels into its cell; the pen is
        // moved back 2 so that each glyph sits in the middle of its 10 columns.
        const C2DPoint pen(i32(code % 16) * kBitmapFontWidth - 2, i32(code / 16) * kBitmapFontHeight + 1);
        // Code 0 would end the text at once: its glyph is blank anyway.
        if (code != 0)
            DrawText(&sheet, &pen, text, &white);
    }
    sheet.flags &= kImageUnlockMask;
    sheet.Unlock();
}

void DrawSample(CMipmapImage& image)
{
    DrawCheckerboard(&image, 8);
    const CColor red(0xFFFF0000), green(0xFF00FF00), blue(0xFF0000FF), yellow(0xFFFFFF00), black(0xFF000000);
    const CRect panel(16, 16, 223, 111);
    FillRect(&image, &panel, &black);
    image.flags |= kImageLockWrite | kImageLockOuter;
    image.Lock(0);
    const CRect frame(16, 16, 223, 111), inner(24, 24, 215, 103);
    DrawRect(&image, &frame, &yellow);
    DrawRect(&image, &inner, &inner, &blue);
    const C2DPoint a(24, 103), b(215, 24), c(-40, 60), d(300, 80), e(120, 0), f(120, 159);
    DrawLine(&image, &a, &b, &inner, &red);
    DrawLine(&image, &c, &d, &green);
    DrawLine(&image, &e, &f, &blue);
    const C2DPoint pen(28, 40), pen2(28, 64);
    DrawText(&image, &pen, "Halcyte 2D: r\x82sum\x82 \x01\x02\x03", &inner, &yellow);
    DrawText(&image, &pen2, "\xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB \xE0\xE1\xE3\xEA", &inner, &green);
    image.flags &= kImageUnlockMask;
    image.Unlock();
}

// A binary PPM (P6, maxval 255) read as "b8g8r8"; false with a message for
// anything else or a file shorter than its header says.
bool ReadPpm(const std::string& path, CMipmapImage& image)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
    {
        std::fprintf(stderr, "imagedump: cannot read %s\n", path.c_str());
        return false;
    }
    std::size_t at = 0;
    auto skipSpace = [&]
    {
        while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#'))
        {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            else
                ++at;
        }
    };
    auto number = [&](u32* out)
    {
        skipSpace();
        u64 v = 0;
        std::size_t digits = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && digits < 10)
        {
            v = v * 10 + (bytes[at++] - '0');
            ++digits;
        }
        *out = u32(v);
        return digits > 0 && v <= 0xFFFFFFFFu;
    };
    u32 width = 0, height = 0, maxval = 0;
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6')
    {
        std::fprintf(stderr, "imagedump: %s is not a binary PPM (P6) picture\n", path.c_str());
        return false;
    }
    at = 2;
    if (!number(&width) || !number(&height) || !number(&maxval) || at >= bytes.size() || maxval != 255 ||
        width == 0 || height == 0 || width > 16384 || height > 16384)
    {
        std::fprintf(stderr, "imagedump: %s: bad header (sizes 1 to 16384 and maxval 255 only)\n",
                     path.c_str());
        return false;
    }
    ++at; // the one white-space byte before the pixels
    const std::size_t need = std::size_t(width) * height * 3;
    if (bytes.size() - at < need)
    {
        std::fprintf(stderr, "imagedump: %s: %zu bytes of pixels, %zu expected\n", path.c_str(),
                     bytes.size() - at, need);
        return false;
    }
    const CPixelFormat bgr(kPixelFormatB8G8R8);
    image.Create(width, height, &bgr, 0, 1);
    std::memcpy(image.data, &bytes[at], need);
    return true;
}
// The largest TGA or JPEG picture convert reads.
constexpr u32 kMaxSide = 16384;

// A TGA picture through the engine's reader, colour-mapped ones through their
// palette into "a8r8g8b8".
bool ReadTga(const std::string& path, CMipmapImage& image)
{
    std::ifstream in(path, std::ios::binary);
    TgaHeader header;
    if (!in || !TgaReadHeader(in, header))
    {
        std::fprintf(stderr, "imagedump: %s is not a TGA picture\n", path.c_str());
        return false;
    }
    const CPixelFormat format = TgaPixelFormat(header);
    if (format.bitsPerPixel == 0 || header.width == 0 || header.height == 0 || header.width > kMaxSide ||
        header.height > kMaxSide)
    {
        std::fprintf(stderr, "imagedump: %s: a TGA picture of %ux%u at %u bits is not read\n", path.c_str(),
                     header.width, header.height, u32(header.depth));
        return false;
    }
    if (!format.Has(kPixelFormatPaletted))
    {
        image.Create(header.width, header.height, &format, 0, 1);
        if (TgaReadPixels(in, header, image))
            return true;
        std::fprintf(stderr, "imagedump: %s: damaged TGA pixels\n", path.c_str());
        return false;
    }
    // Colour indices without a colour map name no colour at all.
    if (!header.colorMapType || header.colorMapLength == 0)
    {
        std::fprintf(stderr, "imagedump: %s: a colour-mapped TGA picture without a colour map\n", path.c_str());
        return false;
    }
    CMipmapImage pixels(header.width, header.height, &format, 0, 1);
    const u32 entryId = header.colorMapEntrySize == 32   ? kPixelFormatA8R8G8B8
                        : header.colorMapEntrySize == 24 ? kPixelFormatR8G8B8
                                                         : kPixelFormatR5G5B5;
    const CPixelFormat entry(entryId);
    // Entries are numbered from the map's first one.
    const u32 entries = u32(header.colorMapFirst) + header.colorMapLength;
    CMipmapImage palette(entries, 1, &entry, 0, 1);
    // The entries below the map's first one are in no file: an index that
    // names one reads black, as in the engine's picture item.
    std::memset(palette.data, 0, std::size_t(entries) * entry.BytesPerPixel());
    if (!TgaReadPalette(in, header, palette) || !TgaReadPixels(in, header, pixels))
    {
        std::fprintf(stderr, "imagedump: %s: damaged TGA colour map or pixels\n", path.c_str());
        return false;
    }
    const CPixelFormat argb(kPixelFormatA8R8G8B8);
    image.Create(header.width, header.height, &argb, 0, 1);
    SoftwareBlitPalette(&image, &pixels, &palette);
    return true;
}

// A JPEG picture through the engine's JPEG reader over the file manager.
bool ReadJpeg(const std::string& path, CMipmapImage& image)
{
    CToolFolder folder(std::filesystem::temp_directory_path(), "imagedump");
    const std::string name = folder.Bring(path);
    u32 handle = 0;
    if (name.empty() || !folder.Files().Open(&handle, name.c_str(), "rb"))
    {
        std::fprintf(stderr, "imagedump: cannot read %s\n", path.c_str());
        return false;
    }
    CJpegReader reader(&folder.Files(), handle);
    bool ok = CJpegReader::ReadHeader(&reader) && reader.m_Width > 0 && reader.m_Height > 0 &&
              reader.m_Width <= kMaxSide && reader.m_Height <= kMaxSide;
    if (ok)
    {
        const CPixelFormat bgr(kPixelFormatR8G8B8);
        image.Create(reader.m_Width, reader.m_Height, &bgr, 0, 1);
        ok = CJpegReader::ReadImage(&reader, &image);
    }
    folder.Files().Close(handle);
    if (!ok)
        std::fprintf(stderr, "imagedump: %s is not a JPEG picture the engine reads\n", path.c_str());
    return ok;
}
// A PNG picture through libpng, as "b8g8r8" (alpha dropped).
bool ReadPng(const std::string& path, CMipmapImage& image)
{
    u32 width = 0, height = 0;
    std::vector<u8> rgba;
    std::string fault;
    if (!ReadPngFile(path, kMaxSide, width, height, rgba, fault))
    {
        std::fprintf(stderr, "imagedump: %s: %s\n", path.c_str(), fault.c_str());
        return false;
    }
    // "b8g8r8" keeps red in the lowest byte: the bytes are red, green, blue.
    const CPixelFormat bgr(kPixelFormatB8G8R8);
    image.Create(width, height, &bgr, 0, 1);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            std::memcpy(image.PixelAddress(i32(x), i32(y)), &rgba[(std::size_t(y) * width + x) * 4], 3);
    return true;
}
// The wireframe picture's mesh: a box of half side 1 (y down, as the camera's
// screen) under a pyramid roof, its triangles counter-clockwise from outside
// in the engine's space, with planes from the winding.
C3DMesh MakeHouse()
{
    const C3DVector p[] = {C3DVector(-1, -1, -1), C3DVector(1, -1, -1), C3DVector(1, 1, -1), C3DVector(-1, 1, -1),
                           C3DVector(-1, -1, 1),  C3DVector(1, -1, 1),  C3DVector(1, 1, 1),  C3DVector(-1, 1, 1),
                           C3DVector(0, -2, 0)};
    const u16 faces[][3] = {{0, 2, 1}, {0, 3, 2}, {5, 7, 4}, {5, 6, 7}, {4, 3, 0}, {4, 7, 3}, {1, 6, 5}, {1, 2, 6},
                            {3, 6, 2}, {3, 7, 6}, {0, 1, 8}, {1, 5, 8}, {5, 4, 8}, {4, 0, 8}};
    C3DMesh mesh;
    mesh.vertexCount = u32(std::size(p));
    mesh.positions.assign(std::begin(p), std::end(p));
    mesh.positions.push_back(C3DVector());
    mesh.vertexFlags.assign(mesh.vertexCount, 0);
    for (const auto& f : faces)
    {
        const C3DVector u = p[f[1]] - p[f[0]], v = p[f[2]] - p[f[0]];
        C3DVector n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        n *= 1.0f / std::sqrt(n.SquaredLength());
        mesh.facePlanes.push_back(C3DMeshPlane{n.x, n.y, n.z, DotProduct(n, p[f[0]])});
        mesh.indices.insert(mesh.indices.end(), std::begin(f), std::end(f));
    }
    mesh.faceCount = u32(std::size(faces));
    mesh.cornerCount = 3 * mesh.faceCount;
    mesh.indices.push_back(kMeshIndexSentinel);
    C3DMeshBounds& box = mesh.header;
    box.centre = C3DVector(0.0f, -0.5f, 0.0f);
    box.axes[0] = C3DVector(1, 0, 0);
    box.axes[1] = C3DVector(0, 1, 0);
    box.axes[2] = C3DVector(0, 0, 1);
    box.extents[0] = 1.0f;
    box.extents[1] = 1.5f;
    box.extents[2] = 1.0f;
    box.radius = std::sqrt(1.0f + 2.25f + 1.0f);
    return mesh;
}

int DrawWireframe(const std::string& out, const CPixelFormat& format, u32 scale, int projection, float yaw,
                  float pitch, float distance)
{
    constexpr u32 kWidth = 160, kHeight = 120;
    constexpr float kPi = 3.14159265358979323846f;
    CMipmapImage image(kWidth, kHeight, &format, 0, 1);
    const CColor black(0xFF000000);
    Fill(&image, &black);
    C3DCamera camera;
    const float centre[2] = {kWidth / 2.0f, kHeight / 2.0f};
    camera.SetProjectionCenter(centre);
    const CRect clip(0, 0, kWidth - 1, kHeight - 1);
    camera.SetClipRect(&clip);
    camera.SetFieldOfView(kPi / 3, kWidth, kHeight, 4, 3);
    camera.SetMode(projection);
    if (projection != 1)
    {
        // Pixels per unit on the plane the projection lands on.
        const float pixels[2] = {24.0f, 24.0f};
        camera.SetScale(pixels);
    }
    if (projection == 4)
    {
        // The oblique camera projects from its eye point, which lies beyond
        // the house, onto the plane z = 0; its far plane is the eye's depth
        // less the far distance (here 4 D, behind the house).
        const float eye[3] = {0.5f * distance, -0.4f * distance, 6.0f * distance};
        camera.SetFarPlane(2.0f * distance);
        camera.SetEyePoint(eye);
    }
    C3DFrame frame;
    const C3DVector at(0.0f, 0.0f, distance);
    const CQuaternion turn = CQuaternion(C3DVector(1, 0, 0), pitch * kPi / 180.0f) *
                             CQuaternion(C3DVector(0, 1, 0), yaw * kPi / 180.0f);
    frame.SetPosition(GetRootFrame(), &at);
    frame.SetRotation(GetRootFrame(), &turn);
    const C3DMesh house = MakeHouse();
    const CColor white(0xFFFFFFFF);
    RenderWireframe(&image, &camera, &frame, &house, nullptr, &white);
    return Write(out, &image, scale) ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string formatName = "r5g6b5";
    bool formatGiven = false;
    u32 scale = 1;
    int projection = 1;
    float yaw = 30.0f, pitch = 20.0f, distance = 6.0f;
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--format" && i + 1 < args.size())
        {
            formatName = args[++i];
            formatGiven = true;
        }
        else if (args[i] == "--scale" && i + 1 < args.size())
            scale = u32(std::strtoul(args[++i].c_str(), nullptr, 10));
        else if (args[i] == "--projection" && i + 1 < args.size())
        {
            const std::string& name = args[++i];
            projection = name == "perspective" ? 1 : name == "orthographic" ? 2 : name == "oblique" ? 4 : 0;
            if (projection == 0)
                return Usage();
        }
        else if ((args[i] == "--yaw" || args[i] == "--pitch" || args[i] == "--distance") && i + 1 < args.size())
        {
            char* end = nullptr;
            const float value = std::strtof(args[i + 1].c_str(), &end);
            if (end == args[i + 1].c_str() || *end != '\0' || !std::isfinite(value))
                return Usage();
            (args[i] == "--yaw" ? yaw : args[i] == "--pitch" ? pitch : distance) = value;
            ++i;
        }
        else
            plain.push_back(args[i]);
    }
    if (plain.empty() || scale < 1 || scale > 16)
        return Usage();
    const std::optional<CPixelFormat> format = FormatByName(formatName);
    if (!format || !format->Has(kPixelFormatRgb))
    {
        std::fprintf(stderr, "imagedump: %s is not an rgb pixel format\n", formatName.c_str());
        return 2;
    }

    const std::string& command = plain[0];
    if (command == "font" && plain.size() == 2)
    {
        const CPixelFormat xrgb(kPixelFormatX8R8G8B8);
        CMipmapImage sheet(16 * kBitmapFontWidth, 16 * kBitmapFontHeight, &xrgb, 0, 1);
        DrawFontSheet(sheet);
        return Write(plain[1], &sheet, scale) ? 0 : 1;
    }
    if (command == "sample" && plain.size() == 2)
    {
        CMipmapImage image(240, 128, &*format, 0, 1);
        DrawSample(image);
        return Write(plain[1], &image, scale) ? 0 : 1;
    }
    if (command == "convert" && plain.size() == 3)
    {
        CMipmapImage in;
        const bool tga = EndsWith(plain[1], ".tga") || EndsWith(plain[1], ".TGA");
        const bool jpeg =
            EndsWith(plain[1], ".jpg") || EndsWith(plain[1], ".JPG") || EndsWith(plain[1], ".jpeg");
        const bool png = EndsWith(plain[1], ".png") || EndsWith(plain[1], ".PNG");
        if (tga || jpeg || png)
        {
            if (!(tga ? ReadTga(plain[1], in) : jpeg ? ReadJpeg(plain[1], in) : ReadPng(plain[1], in)))
                return 1;
            if (!formatGiven)
                return Write(plain[2], &in, scale) ? 0 : 1;
        }
        else if (!ReadPpm(plain[1], in))
            return 1;
        CMipmapImage converted(in.width, in.height, &*format, 0, 1);
        SoftwareBlit(&converted, &in);
        return Write(plain[2], &converted, scale) ? 0 : 1;
    }
    if (command == "wireframe" && plain.size() == 2)
    {
        if (!(distance > 0.0f))
        {
            std::fprintf(stderr, "imagedump: the distance must be above 0\n");
            return 2;
        }
        return DrawWireframe(plain[1], *format, scale, projection, yaw, pitch, distance);
    }
    return Usage();
}
