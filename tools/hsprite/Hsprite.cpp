/*
 * Turns PNG and TGA pictures into the sprite library's .spr and .spw files, and prints what such a
 * file holds. Building reads each picture into 0xAARRGGBB pixels and serialises it into a byte
 * record for its frame. Header, offset table and checksum are put before the records only when the
 * last picture has been read, so a bad argument leaves no output file. Describing goes through the
 * sprite library itself, which loads the file by callbacks that share one FILE pointer. Helpers
 * report a failure as a fault text or a line on err, and the commands turn it into the exit code.
 */
#include "hsprite/Hsprite.h"

#include "graphics/PixelFormat.h"
#include "graphics/Tga.h"
#include "host/ByteOrder.h"
#include "host/FileSystem.h"
#include "host/SpriteLib.h"
#include "host/System.null.h"
#include "hpano/PngFile.h"
#include "raster/MipmapImage.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: hsprite sprite OUT.spr [--hit N] PICTURE[@X,Y]...\n"
    "           a sprite of one frame a picture, in order; X, Y its offset (default 0, 0)\n"
    "       hsprite world OUT.spw [--hit N] FRAME [/ FRAME]...\n"
    "           a sprite world; a FRAME is zero or more FACE:PICTURE[@X,Y] (FACE 0 to 5, each\n"
    "           once, X, Y the picture's top left in face pixels), frames parted by '/'\n"
    "       hsprite info FILE\n"
    "           the kind, version, size and frames of a .spr or .spw as the sprite library reads it\n"
    "PICTURE is a PNG or TGA file (true colour, with or without alpha); a pixel hits (the hit mask)\n"
    "when its alpha is at least N, 1 by default (0: every pixel hits). Files: tools/hsprite/FORMAT.md.\n";

// The longest side asked of the PNG reader. ReadTga does not use it: there the length of the file
// bounds the picture.
constexpr u32 kMaxEdge = 65535;

// A picture as 0xAARRGGBB pixels, row by row from the top.
struct Picture
{
    u32 w = 0;
    u32 h = 0;
    // Holds w * h values once a reader has succeeded; PutPicture relies on that and indexes it as
    // y * w + x.
    std::vector<u32> pixels;
    // The place given after '@', 0 when there is none: a sprite frame's offset, or the picture's
    // top left on its face. It may be negative.
    i32 x = 0;
    i32 y = 0;
    // Used by MakeWorld alone; a sprite's records do not hold it.
    u32 face = 0;
};

// Compares without regard to case by lowering its own copy of the text, so the tail must be given
// in lower case: "A.PNG" ends with ".png".
bool EndsWith(std::string text, const char* tail)
{
    // tolower is undefined for most negative values, which a plain char above 127 can be; hence
    // the cast through unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string t = tail;
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// The reader gives four bytes a pixel, red, green, blue, alpha; they are repacked so that PNG and
// TGA pictures reach PutPicture alike.
bool ReadPng(const std::string& path, Picture& picture, std::string& fault)
{
    std::vector<u8> rgba;
    if (!ReadPngFile(path, kMaxEdge, picture.w, picture.h, rgba, fault))
        return false;
    // Each pixel a 0xAARRGGBB.
    picture.pixels.resize(size_t(picture.w) * picture.h);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
    {
        const u8* p = &rgba[4 * i];
        picture.pixels[i] = u32(p[3]) << 24 | u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
    }
    return true;
}

// A channel of a pixel under its mask, widened to 8 bits by repeating its
// bits.
u32 Channel(u32 pixel, u32 mask)
{
    // A format without this channel gives 0; the search for the lowest set bit below would not end
    // on an empty mask.
    if (!mask)
        return 0;
    i32 shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    i32 bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1))
        ++bits;
    const u32 v = (pixel & mask) >> shift;
    u32 out = 0;
    // Copies of the value are laid down from the top bit, each lower by its own width, the last
    // one shifted right to fit. The five bits of 22 give 22 << 3 = 176, then 22 >> 2 = 5, so 181;
    // 31 gives 255. Eight bits pass unchanged in one turn, and a wider channel keeps its top
    // eight.
    for (i32 at = 8 - bits;; at -= bits)
    {
        out |= at >= 0 ? v << at : v >> -at;
        if (at <= 0)
            break;
    }
    return out & 0xFF;
}

bool ReadTga(const std::string& path, Picture& picture, std::string& fault)
{
    std::ifstream in(path, std::ios::binary);
    TgaHeader header;
    if (!in || !TgaReadHeader(in, header))
    {
        fault = "not a TGA picture";
        return false;
    }
    const CPixelFormat format = TgaPixelFormat(header);
    if (format.bitsPerPixel == 0 || format.Has(kPixelFormatPaletted))
    {
        fault = "a TGA picture of " + std::to_string(header.depth) + " bits" +
                (format.Has(kPixelFormatPaletted) ? " with a colour map" : "") + " (true colour is taken)";
        return false;
    }
    if (header.width == 0 || header.height == 0)
    {
        fault = "an empty TGA picture";
        return false;
    }
    // A packet of two bytes or more gives at most 128 pixels: a picture
    // larger than that bound cannot be in the file, and is not allocated.
    const std::streamoff at = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streamoff left = in.tellg() - at;
    // TgaReadPixels goes on from the stream, so it must stand where the header ended.
    in.seekg(at);
    // That is 64 pixels a byte: 100 bytes left admit 6400 pixels, so 80 by 80 passes and 81 by 80
    // does not. The product is taken in 64 bits so that large sides cannot wrap, and a negative
    // length counts as nothing left.
    if (u64(header.width) * header.height > u64(left > 0 ? left : 0) * 64)
    {
        fault = "a TGA picture larger than its file";
        return false;
    }
    CMipmapImage image(header.width, header.height, &format, 0, 1);
    if (!TgaReadPixels(in, header, image))
    {
        fault = "damaged TGA pixels";
        return false;
    }
    // The reader's 32-bit pictures carry their alpha; the others are opaque.
    const bool alpha = format.alphaMask != 0;
    const u32 bytesPerPixel = format.BytesPerPixel();
    picture.w = header.width;
    picture.h = header.height;
    picture.pixels.resize(size_t(picture.w) * picture.h);
    for (u32 y = 0; y < picture.h; ++y)
    {
        const u8* row = image.PixelAddress(0, static_cast<i32>(y));
        for (u32 x = 0; x < picture.w; ++x)
        {
            // The bytes join lowest first, so that the format's masks apply to the value. With a
            // red mask of 0xF800 the bytes 00 F8 make 0xF800, whose red widens to 255.
            u32 v = 0;
            for (u32 b = 0; b < bytesPerPixel; ++b)
                v |= u32(row[x * bytesPerPixel + b]) << (8 * b);
            const u32 a = alpha ? Channel(v, format.alphaMask) : 255;
            picture.pixels[size_t(y) * picture.w + x] = a << 24 | Channel(v, format.redMask) << 16 |
                                                        Channel(v, format.greenMask) << 8 |
                                                        Channel(v, format.blueMask);
        }
    }
    return true;
}

// The whole text must be one decimal number that fits an i32. "12px" fails because stoll stops
// after two characters; text without digits, or beyond long long, fails through its exceptions.
// The result is written on success only.
bool ParseInt(const std::string& text, i32& out)
{
    if (text.empty())
        return false;
    size_t used = 0;
    long long v = 0;
    try
    {
        v = std::stoll(text, &used);
    }
    catch (...)
    {
        return false;
    }
    if (used != text.size() || v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<i32>(v);
    return true;
}

// PICTURE[@X,Y]: the picture read, placed.
bool ReadPlaced(const std::string& argument, Picture& picture, std::ostream& err)
{
    std::string path = argument;
    const size_t at = argument.rfind('@');
    if (at != std::string::npos)
    {
        const std::string place = argument.substr(at + 1);
        const size_t comma = place.find(',');
        // Parsed into locals, so that a place of which only X reads does not move the picture.
        i32 x = 0, y = 0;
        if (comma != std::string::npos && ParseInt(place.substr(0, comma), x) &&
            ParseInt(place.substr(comma + 1), y))
        {
            path = argument.substr(0, at);
            picture.x = x;
            picture.y = y;
        }
        else if (!EndsWith(path, ".png") && !EndsWith(path, ".tga"))
        {
            // Not a picture whose name holds an "@": a place that does not read.
            err << "hsprite: " << argument << ": the place \"" << place
                << "\" after '@' is not X,Y (two whole numbers of pixels)\n";
            return false;
        }
    }
    std::string fault;
    bool ok = false;
    if (EndsWith(path, ".png"))
        ok = ReadPng(path, picture, fault);
    else if (EndsWith(path, ".tga"))
        ok = ReadTga(path, picture, fault);
    else
        fault = "neither .png nor .tga";
    if (!ok)
        err << "hsprite: " << path << ": " << fault << "\n";
    return ok;
}

void Put32(std::vector<u8>& out, u32 v)
{
    // The address is taken after the resize, which may move the buffer.
    const size_t at = out.size();
    out.resize(at + 4);
    StoreLe32(&out[at], v);
}

// Appends x, y, w and h as 32-bit values, then the pixels, then the hit mask. Negative offsets go
// in as two's complement.
void PutPicture(std::vector<u8>& out, const Picture& p, u32 hitAlpha)
{
    Put32(out, static_cast<u32>(p.x));
    Put32(out, static_cast<u32>(p.y));
    Put32(out, p.w);
    Put32(out, p.h);
    for (u32 v : p.pixels)
        Put32(out, v);
    // The mask has one bit a pixel, the lowest bit leftmost, and each row starts a new byte: a
    // width of 10 takes 2 bytes, and pixel 9 is bit 1 of the second. Bits past the width stay 0
    // even when every pixel hits.
    const u32 stride = (p.w + 7) / 8;
    for (u32 y = 0; y < p.h; ++y)
    {
        const size_t row = out.size();
        out.resize(row + stride, 0);
        for (u32 x = 0; x < p.w; ++x)
            if ((p.pixels[size_t(y) * p.w + x] >> 24) >= hitAlpha)
                out[row + x / 8] = static_cast<u8>(out[row + x / 8] | 1u << (x % 8));
    }
}

// The header and frame table before the records; false when the file would
// not fit the format's 32-bit size.
bool Assemble(u16 kind, const std::vector<std::vector<u8>>& records, std::vector<u8>& file)
{
    // Counted in 64 bits and tested first, so that the 32-bit casts below lose nothing.
    u64 size = 24 + 4 * u64(records.size());
    for (const auto& record : records)
        size += record.size();
    if (size > 0xFFFFFFFFu)
        return false;
    file = {'H', 'S', 'P', 'L', static_cast<u8>(kind), 0, 1, 0};
    Put32(file, static_cast<u32>(size));
    Put32(file, 0); // the checksum, below
    Put32(file, static_cast<u32>(records.size()));
    Put32(file, 0); // state
    // Offsets count from the start of the file. With two records the first is at 24 + 8 = 32 and
    // the second at 32 plus the first one's length, so the records must follow in the same order.
    u32 at = 24 + 4 * static_cast<u32>(records.size());
    for (const auto& record : records)
    {
        Put32(file, at);
        at += static_cast<u32>(record.size());
    }
    for (const auto& record : records)
        file.insert(file.end(), record.begin(), record.end());
    // An FNV-1a hash of everything from byte 16 on, which leaves out the checksum's own field at
    // 12. It has to come after the records are in; a change to any of those bytes calls for a new
    // hash.
    u32 hash = 2166136261u;
    for (size_t i = 16; i < file.size(); ++i)
        hash = (hash ^ file[i]) * 16777619u;
    StoreLe32(&file[12], hash);
    return true;
}

int WriteOut(const fs::path& path, const std::vector<u8>& file, std::ostream& err)
{
    if (!HostReplaceFile(path.string(), file.data(), file.size()))
    {
        err << "hsprite: cannot write " << path.string() << "\n";
        return 1;
    }
    return 0;
}

// Takes "--hit N" from the front of the arguments after OUT: 0 with `first`
// the index of the first picture argument, or the exit code.
int Options(int argc, const char* const* argv, u32& hitAlpha, int& first, std::ostream& err)
{
    // The program, the command and OUT come before index 3. "--hit 128 a.png" makes it 5; a --hit
    // further along is not looked for and counts as a picture argument.
    first = 3;
    hitAlpha = 1;
    if (argc > 3 && std::string(argv[3]) == "--hit")
    {
        i32 n = -1;
        if (argc < 5 || !ParseInt(argv[4], n) || n < 0 || n > 255)
        {
            err << "hsprite: --hit takes an alpha of 0 to 255\n";
            return 1;
        }
        hitAlpha = static_cast<u32>(n);
        first = 5;
    }
    if (first >= argc)
    {
        err << kUsage;
        return 2;
    }
    return 0;
}

int WriteFile(u16 kind, const std::vector<std::vector<u8>>& records, const char* path, std::ostream& err)
{
    std::vector<u8> file;
    if (!Assemble(kind, records, file))
    {
        err << "hsprite: " << path << ": the file would be larger than 4 GiB\n";
        return 1;
    }
    return WriteOut(path, file, err);
}

int MakeSprite(int argc, const char* const* argv, std::ostream& err)
{
    u32 hitAlpha = 1;
    int first = 0;
    if (const int code = Options(argc, argv, hitAlpha, first, err))
        return code;
    std::vector<std::vector<u8>> records;
    // Each picture is serialised as soon as it is read, so only its record is kept while the next
    // one loads.
    for (int i = first; i < argc; ++i)
    {
        Picture picture;
        if (!ReadPlaced(argv[i], picture, err))
            return 1;
        records.emplace_back();
        PutPicture(records.back(), picture, hitAlpha);
    }
    return WriteFile(1, records, argv[2], err);
}

int MakeWorld(int argc, const char* const* argv, std::ostream& err)
{
    u32 hitAlpha = 1;
    int first = 0;
    if (const int code = Options(argc, argv, hitAlpha, first, err))
        return code;
    // There is one frame from the start and each "/" opens another: "0:a.png / / 1:b.png" makes
    // three frames, the middle one empty, and a closing "/" adds an empty frame.
    std::vector<std::vector<Picture>> frames(1);
    for (int i = first; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "/")
        {
            frames.emplace_back();
            continue;
        }
        // The first colon parts face from picture, so the path may hold more of them.
        const size_t colon = argument.find(':');
        i32 face = -1;
        if (colon == std::string::npos || !ParseInt(argument.substr(0, colon), face) || face < 0 || face > 5)
        {
            err << "hsprite: " << argument << ": a face picture is FACE:PICTURE[@X,Y] with FACE 0 to 5\n";
            return 1;
        }
        for (const Picture& other : frames.back())
            if (other.face == static_cast<u32>(face))
            {
                err << "hsprite: " << argument << ": frame " << frames.size() - 1 << " has face " << face
                    << " twice\n";
                return 1;
            }
        Picture picture;
        picture.face = static_cast<u32>(face);
        if (!ReadPlaced(argument.substr(colon + 1), picture, err))
            return 1;
        frames.back().push_back(std::move(picture));
    }
    std::vector<std::vector<u8>> records;
    for (const auto& frame : frames)
    {
        // A world's record is its face count, then each face number followed by its picture, in
        // the order of the arguments and not sorted. A frame without faces is a single 0.
        std::vector<u8>& record = records.emplace_back();
        Put32(record, static_cast<u32>(frame.size()));
        for (const Picture& picture : frame)
        {
            Put32(record, picture.face);
            PutPicture(record, picture, hitAlpha);
        }
    }
    return WriteFile(2, records, argv[2], err);
}

// The library's file callbacks over host files.
u32 OpenHostFile(const char* name, void* context)
{
    // The context is the address of Info's FILE pointer, shared by the three callbacks. One file
    // can be open at a time, with handle 1; 0 reports a failure, also for a second open.
    auto* open = static_cast<std::FILE**>(context);
    if (*open)
        return 0;
    *open = std::fopen(name, "rb");
    return *open ? 1 : 0;
}

u32 ReadHostFile(u32 handle, void* buffer, u32 size, void* context)
{
    std::FILE* file = *static_cast<std::FILE**>(context);
    if (handle != 1 || !file || !buffer)
        return 0;
    // Size 0 asks for everything from the current position to the end; the position is restored
    // before the read.
    if (size == 0)
    {
        const long here = std::ftell(file);
        std::fseek(file, 0, SEEK_END);
        const long end = std::ftell(file);
        std::fseek(file, here, SEEK_SET);
        size = end > here ? static_cast<u32>(end - here) : 0;
    }
    return static_cast<u32>(std::fread(buffer, 1, size, file));
}

void CloseHostFile(u32 handle, void* context)
{
    auto* open = static_cast<std::FILE**>(context);
    if (handle == 1 && *open)
    {
        // Clearing the pointer lets a later open succeed and makes a second close do nothing.
        std::fclose(*open);
        *open = nullptr;
    }
}

int Info(const char* path, std::ostream& out, std::ostream& err)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || !fs::is_regular_file(path, error))
    {
        err << "hsprite: " << path << ": cannot be read\n";
        return 1;
    }
    // The library takes the size in 32 bits, so a larger file is turned away before the cast.
    if (size == 0 || size > 0xFFFFFFFFu)
    {
        err << "hsprite: " << path << ": " << (size ? "larger than a sprite file can be" : "an empty file")
            << "\n";
        return 1;
    }
    std::vector<u8> block(size);
    // The kind decides the load; the library checks the rest.
    u16 kind = 0;
    // A file shorter than six bytes leaves the kind at 0; like every kind but 2 it then goes to
    // Spr_Load.
    if (std::FILE* f = std::fopen(path, "rb"))
    {
        u8 head[6] = {};
        if (std::fread(head, 1, 6, f) == 6)
            kind = static_cast<u16>(head[4] | head[5] << 8);
        std::fclose(f);
    }
    const bool world = kind == 2;
    // Must outlive the load, since the callbacks reach it through the address registered below.
    std::FILE* open = nullptr;
    i32 status = 0;
    {
        // The library's trace line is replaced by the tool's own.
        CScopedNullHost quiet;
        const u8 layout[kSpriteLibInitSize] = {2, 16, 0, 8, 0, 0, 0, 0};
        Spr_Init(kSpriteLibVersion, layout, 0);
        Spr_FileFonction(&OpenHostFile, &ReadHostFile, &CloseHostFile, &open);
        const u32 blockSize = static_cast<u32>(size);
        status = world ? Spw_Load(path, block.data(), blockSize) : Spr_Load(path, block.data(), blockSize);
    }
    if (status != kSprOk)
    {
        Spr_Release();
        err << "hsprite: " << path << ": " << SpriteLibFault() << "\n";
        return 1;
    }
    const i32 frames = Spr_GetNb(block.data());
    out << (world ? "sprite world" : "sprite") << ", version " << (block[6] | block[7] << 8) << ", " << frames
        << (frames == 1 ? " frame, " : " frames, ") << size << " bytes\n";
    // No pixels and the widest limits: only boxes are asked for, and none should be cut at an
    // edge.
    const SprTarget everywhere{nullptr, 0, INT_MIN, INT_MAX, INT_MIN, INT_MAX};
    for (i32 frame = 0; frame < frames; ++frame)
    {
        out << "frame " << frame << ":";
        if (!world)
        {
            SprExtent extent{};
            SprBox box{};
            Spr_Gett(block.data(), frame, &extent);
            // With the sprite placed at 0, 0 the box begins at the frame's own offset.
            Spr_Getz(block.data(), &everywhere, 0, 0, frame, &box);
            out << " " << extent.w << "x" << extent.h;
            // An empty frame covers no box to show its offset by.
            if (extent.w == 0 || extent.h == 0)
                out << " empty\n";
            else
                out << " offset " << box.x << "," << box.y << "\n";
            continue;
        }
        bool any = false;
        for (i32 face = 0; face < 6; ++face)
        {
            SprBox box{};
            Spw_Getz(block.data(), &everywhere, frame, face, &box);
            if (box.w == 0 || box.h == 0)
                continue;
            out << (any ? "," : "") << " face " << face << " " << box.w << "x" << box.h << " at " << box.x
                << "," << box.y;
            any = true;
        }
        out << (any ? "\n" : " no face picture\n");
    }
    Spr_Release();
    return 0;
}
} // namespace

// The argument counts are checked here, so the commands read argv[2] without a test of their own.
int RunHsprite(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    if (argc < 2)
    {
        err << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    if (command == "sprite" && argc >= 4)
        return MakeSprite(argc, argv, err);
    if (command == "world" && argc >= 4)
        return MakeWorld(argc, argv, err);
    if (command == "info" && argc == 3)
        return Info(argv[2], out, err);
    err << kUsage;
    return 2;
}
