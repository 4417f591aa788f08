#include "hvideo/Hvideo.h"

#include "hpano/PngFile.h"
#include "media/ix/IxEncoder.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: hvideo encode OUT.hnm --codec ix|jp|xv --fps N [--sound IN.wav] [--quality Q] FRAME.png...\n"
    "       hvideo info IN.hnm\n"
    "       hvideo decode IN.hnm OUTDIR\n"
    "       hvideo --help\n"
    "\n"
    "encode: the frames, in the order given, as the pictures of a video.\n"
    "  FRAME.png     PNG pictures, all of one size, 1 to 65,535 of them, read as\n"
    "                8-bit red, green and blue (alpha is ignored)\n"
    "  --codec ix    the engine's IX codec: width and height multiples of 8, at\n"
    "                most 65,535 (jp and xv are not available yet)\n"
    "  --fps N       frames a second, above 0 and at most 200 (the file keeps\n"
    "                200 / N, rounded, in 1/200 s, 1 to 65,535)\n"
    "  --sound F     the video's sound, a WAV file (not read yet)\n"
    "  --quality Q   1 to 100, default 75: the scale of IX's quantisers and the\n"
    "                error a copied part of a picture may leave\n"
    "\n"
    "IX frames: frame 0 and every 32nd after it are key frames, which use no\n"
    "other picture; the others are inter frames, coded against the picture that\n"
    "decoding rebuilds of the frame before. A frame's payload begins with six\n"
    "little-endian 32-bit values: the quality (negated for a key frame) and the\n"
    "offsets, from the payload's first byte, of the bit stream (32-bit words,\n"
    "each read from its top bit), the word stream (16-bit words of far and short\n"
    "copies), the index stream (3-byte groups of two 12-bit near-copy indexes,\n"
    "the low 12 bits first), the coefficient bytes (two 4-bit values each, the\n"
    "low one first) and the end of the coefficient bytes.\n"
    "\n"
    "The Hnm file that holds the frames is not built yet: encode codes every\n"
    "frame and writes no file (exit status 1), info and decode refuse.\n";

constexpr u32 kMaxFrames = 65535;
constexpr int kKeyFrameEvery = 32;
constexpr int kDefaultQuality = 75;

struct EncodeArgs
{
    std::string out;
    std::string codec;
    std::string fps;
    std::string sound;
    std::string quality;
    std::vector<std::string> frames;
};

bool ParseEncode(int argc, const char* const* argv, EncodeArgs& args, std::string& fault)
{
    args.out = argv[2];
    if (args.out.empty() || args.out.rfind("--", 0) == 0)
    {
        fault = "encode needs the output file first";
        return false;
    }
    for (int i = 3; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a.rfind("--", 0) != 0)
        {
            args.frames.push_back(a);
            continue;
        }
        std::string* value = a == "--codec"     ? &args.codec
                             : a == "--fps"     ? &args.fps
                             : a == "--sound"   ? &args.sound
                             : a == "--quality" ? &args.quality
                                                : nullptr;
        if (!value)
        {
            fault = "unknown option " + a;
            return false;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
        {
            fault = a + " needs a value";
            return false;
        }
        if (!value->empty())
        {
            fault = a + " is given twice";
            return false;
        }
        *value = argv[++i];
    }
    if (args.codec.empty())
    {
        fault = "encode needs --codec ix, jp or xv";
        return false;
    }
    if (args.codec != "ix" && args.codec != "jp" && args.codec != "xv")
    {
        fault = "--codec takes ix, jp or xv, not " + args.codec;
        return false;
    }
    if (args.fps.empty())
    {
        fault = "encode needs --fps";
        return false;
    }
    char* end = nullptr;
    const double fps = std::strtod(args.fps.c_str(), &end);
    if (end == args.fps.c_str() || *end != '\0' || !std::isfinite(fps) || fps <= 0.0 || fps > 200.0 ||
        std::lround(200.0 / fps) > 65535)
    {
        fault = "--fps takes a rate above 0 and at most 200 frames a second, not " + args.fps;
        return false;
    }
    if (!args.quality.empty())
    {
        const bool digits =
            args.quality.size() <= 3 && args.quality.find_first_not_of("0123456789") == std::string::npos;
        const int q = digits ? std::atoi(args.quality.c_str()) : 0;
        if (q < 1 || q > 100)
        {
            fault = "--quality takes 1 to 100, not " + args.quality;
            return false;
        }
    }
    if (!args.sound.empty() && !fs::is_regular_file(args.sound))
    {
        fault = "cannot read the sound " + args.sound;
        return false;
    }
    if (args.frames.empty())
    {
        fault = "encode needs at least one frame";
        return false;
    }
    if (args.frames.size() > kMaxFrames)
    {
        fault = std::to_string(args.frames.size()) + " frames: a video holds at most 65535";
        return false;
    }
    if (args.codec != "ix")
    {
        fault = "--codec " + args.codec + " is not available yet (ix is)";
        return false;
    }
    return true;
}

int Encode(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    EncodeArgs args;
    std::string fault;
    if (!ParseEncode(argc, argv, args, fault))
    {
        err << "hvideo: " << fault << "\n";
        return 1;
    }
    const int quality = args.quality.empty() ? kDefaultQuality : std::atoi(args.quality.c_str());

    CIxEncoder encoder;
    std::vector<u8> rgba;
    std::vector<u32> picture;
    std::vector<u8> payload;
    u64 bytes = 0;
    u32 keys = 0;
    for (std::size_t n = 0; n < args.frames.size(); ++n)
    {
        const std::string& path = args.frames[n];
        u32 w = 0, h = 0;
        if (!ReadPngFile(path, kIxMaxSide, w, h, rgba, fault))
        {
            err << "hvideo: " << path << ": " << fault << "\n";
            return 1;
        }
        if (n == 0)
        {
            if (w % 8 != 0 || h % 8 != 0 || !encoder.SetSize(int(w), int(h)))
            {
                err << "hvideo: " << path << ": " << w << "x" << h
                    << ": IX frames need a width and a height that are multiples of 8\n";
                return 1;
            }
        }
        else if (int(w) != encoder.Width() || int(h) != encoder.Height())
        {
            err << "hvideo: " << path << ": " << w << "x" << h << ", not the first frame's "
                << encoder.Width() << "x" << encoder.Height() << "\n";
            return 1;
        }
        picture.resize(std::size_t(w) * h);
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = (u32(rgba[4 * i]) << 16) | (u32(rgba[4 * i + 1]) << 8) | u32(rgba[4 * i + 2]);
        const bool key = n % kKeyFrameEvery == 0;
        // The previous picture is the one decoding rebuilt, so that inter
        // frames correct what the last frame lost.
        if (!encoder.EncodeFrame(picture.data(), encoder.Reconstruction().data(), quality, key, payload))
        {
            err << "hvideo: " << path << ": the IX encoder refused the frame\n";
            return 1;
        }
        bytes += payload.size();
        keys += key ? 1 : 0;
    }
    out << args.frames.size() << " frames of " << encoder.Width() << "x" << encoder.Height()
        << " coded as IX at quality " << quality << ": " << keys << " key frames, " << bytes << " bytes\n";
    err << "hvideo: " << args.out << " not written: the Hnm file is not built yet\n";
    return 1;
}

int Refuse(const std::string& in, std::ostream& err)
{
    if (!fs::is_regular_file(in))
        err << "hvideo: cannot read " << in << "\n";
    else
        err << "hvideo: " << in << ": the Hnm file is not built yet\n";
    return 1;
}
} // namespace

int RunHvideo(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    if (argc < 2)
    {
        err << kUsage;
        return 1;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h")
    {
        out << kUsage;
        return 0;
    }
    if (command == "encode")
    {
        if (argc < 3)
        {
            err << "hvideo: encode needs the output file, --codec, --fps and the frames\n";
            return 1;
        }
        return Encode(argc, argv, out, err);
    }
    if (command == "info")
    {
        if (argc != 3)
        {
            err << "hvideo: info takes one file\n";
            return 1;
        }
        return Refuse(argv[2], err);
    }
    if (command == "decode")
    {
        if (argc != 4)
        {
            err << "hvideo: decode takes a file and an output folder\n";
            return 1;
        }
        return Refuse(argv[2], err);
    }
    err << "hvideo: unknown command " << command << " (hvideo --help gives the usage)\n";
    return 1;
}
