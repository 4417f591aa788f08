/*
 * Builds Hnm videos from PNG frames and a WAV file, and reads them back as a summary or as PPM
 * pictures and a WAV file. Encoding keeps the coded pictures in memory, then codes the sound to
 * fit their number, and writes the file in one go at the end. The summary also loads the whole
 * file first, while decoding holds one frame at a time and writes each picture before it reads on.
 * Both put a frame through the same damage check before they use its chunks. A reported failure is
 * a line on err and exit code 1.
 */
#include "hvideo/Hvideo.h"

#include "host/ByteOrder.h"
#include "host/FileSystem.h"
#include "hpano/PngFile.h"
#include "hsound/Hsound.h"
#include "media/ix/Ix.h"
#include "media/ix/IxEncoder.h"
#include "media/soundlib/Adpcm.h"
#include "media/video/HnmFile.h"
#include "media/video/HnmPlayer.h"
#include "media/video/HnmXvidEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Goes to out for --help and to err when there is no command; other mistakes get a single line
// instead.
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
    "                most 4096\n"
    "  --codec jp    baseline JPEG pictures, blue-green-red (header byte 4 is 0),\n"
    "                any size up to 4096 a side\n"
    "  --codec xv    XviD (MPEG-4 part 2) pictures: no B-frames, so pictures come\n"
    "                out in file order; the stream's VOL header in frame 0's chunk;\n"
    "                width and height even, 16 to 4096\n"
    "  --fps N       frames a second, above 0 and at most 200 (the file keeps\n"
    "                200 / N, rounded, in 1/200 s, 1 to 65,535)\n"
    "  --sound F     the video's sound, a WAV file of 8- or 16-bit PCM, one or\n"
    "                two channels, through the engine's WAV reader: coded as APC\n"
    "                ADPCM, one buffer a frame, cut or ended with silence\n"
    "  --quality Q   ix: 1 to 100, default 75, the scale of IX's quantisers and\n"
    "                the error a copied part of a picture may leave; jp: 1 to 100,\n"
    "                default 75, the JPEG quality; xv: the quantiser, 1 (finest)\n"
    "                to 31 (coarsest), default 4\n"
    "\n"
    "IX and XV frames: frame 0 and every 32nd after it are key frames, which use no\n"
    "other picture; the others are inter frames, coded against the picture that\n"
    "decoding rebuilds of the frame before. A frame's payload begins with six\n"
    "little-endian 32-bit values: the quality (negated for a key frame) and the\n"
    "offsets, from the payload's first byte, of the bit stream (32-bit words,\n"
    "each read from its top bit), the word stream (16-bit words of far and short\n"
    "copies), the index stream (3-byte groups of two 12-bit near-copy indexes,\n"
    "the low 12 bits first), the coefficient bytes (two 4-bit values each, the\n"
    "low one first) and the end of the coefficient bytes.\n"
    "\n"
    "The Hnm file: a 64-byte header (little-endian; byte 4 JPEG colour order,\n"
    "5 sound streams, 6 has sound, u16 width at 8, height at 10, frames at 16,\n"
    "frame duration in 1/200 s at 24, 0 for 15 frames a second; other bytes\n"
    "zero), then each frame: a u32 length (low 24 bits, the word included) and\n"
    "its chunks, each a u32 length L (header and data), a two-letter tag, a\n"
    "stream byte and a pad count, the data, padded to 4 bytes. Frames hold an\n"
    "\"IX\", \"JP\" or \"XV\" chunk; with --sound an \"AA\" chunk of stream 0 too: frame 0 the\n"
    "32-byte APC header and 32 buffers, frame f the buffer heard during frame\n"
    "f + 31.\n"
    "\n"
    "info: the header's fields, one a line, then a line for each kind of chunk:\n"
    "  chunk TAG stream S count N bytes B\n"
    "decode: the pictures (IX, and JP and XV through the player's decoding) as\n"
    "OUTDIR/frame0000.ppm, frame0001.ppm, ... (P6), in the order they come out,\n"
    "and the sound, when there is some, as OUTDIR/sound.wav\n"
    "(16-bit PCM).\n"
    "A frame on which the playback ends (a chunk length past the frame's end or\n"
    "below 8, no picture chunk) fails info and decode with a line naming it;\n"
    "decode fails too on a picture (IX, JP or XV) that does not decode, after\n"
    "writing the frames before the fault (each frame is written as it is\n"
    "decoded), and, writing nothing, on pictures over 4096 a side and on a\n"
    "header that leaves no picture to write (0 frames, a side of 0).\n";

// Tested in ParseEncode, before the first picture is read.
constexpr u32 kMaxFrames = 65535;
// Frames 0, 32, 64 and so on are asked for as key frames. JPEG pictures stand alone, so Encode
// neither passes the flag on for them nor counts them.
constexpr int kKeyFrameEvery = 32;
constexpr int kDefaultQuality = 75;
// For xv, where a lower number is finer: it is not on the scale of the quality above.
constexpr int kDefaultQuantiser = 4;

bool WriteWhole(const std::string& path, const std::vector<u8>& bytes)
{
    return HostReplaceFile(path, bytes.data(), bytes.size());
}

// Takes pixels as 0xRRGGBB, row by row from the top, and drops the top byte. The caller sees to it
// that there are w * h of them, which is what the header promises.
bool WritePpm(const std::string& path, u32 w, u32 h, const std::vector<u32>& pixels)
{
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<u8> bytes(head.begin(), head.end());
    for (u32 p : pixels)
    {
        bytes.push_back(u8(p >> 16));
        bytes.push_back(u8(p >> 8));
        bytes.push_back(u8(p));
    }
    return WriteWhole(path, bytes);
}

// The WAV's sound as one APC stream cut into the frames' sound chunks: a
// buffer is the sound of one frame (an even number of samples for mono, so
// that a buffer is whole ADPCM bytes), the stream frames + 31 buffers long,
// cut or ended with silence.
bool CodeSound(const std::string& wav, u32 frames, float fps, std::vector<std::vector<u8>>& perFrame,
               std::string& fault)
{
    u32 rate = 0, channels = 0;
    std::vector<i16> samples;
    if (!HsoundReadWav(wav, rate, channels, samples, fault))
        return false;
    if (channels > 2 || rate == 0)
    {
        fault = wav + ": only one or two channels are coded";
        return false;
    }
    const bool stereo = channels == 2;
    // The rate is the one the file plays at, after rounding, so that buffers keep step with the
    // frames. 11025 Hz at 15 frames a second is 735 samples: mono makes it 736, which is 368 bytes
    // at two 4-bit samples a byte; stereo keeps 735, a byte for each left and right pair.
    u32 perBuffer = u32(std::lround(double(rate) / double(fps)));
    if (!stereo)
        perBuffer += perBuffer % 2;
    perBuffer = std::max(perBuffer, 2u);
    const u32 bufferBytes = stereo ? perBuffer : perBuffer / 2;
    // Frame 0 carries 32 buffers and each later frame one, so 100 frames take 32 + 99 = 131.
    const u64 total = u64(frames + kHnmSoundPrerollBuffers - 1) * perBuffer;
    // Counts the bytes of 16-bit PCM in 64 bits and comes before the resize, so that neither the
    // allocation nor the u32 cast below gets a number out of range.
    if (total * channels * 2 > 0x7FFFFFFF)
    {
        fault = wav + ": too long a sound for the video";
        return false;
    }
    // Cuts a long sound and fills up a short one with zeros, which are silence.
    samples.resize(std::size_t(total) * channels, 0);
    Adpcm_Init(kAdpcmVersion);
    const u32 pcmBytes = u32(samples.size() * 2);
    u32 size = 0;
    std::vector<u8> apc;
    // If the size cannot be had, the stream stays empty, and the test below turns that into the
    // same fault as a failed encode or cut.
    if (Adpcm_GetEncodedSize(pcmBytes, &size, stereo) == kAdpcmOk)
        apc.resize(size);
    if (apc.empty() || Adpcm_Encode(samples.data(), pcmBytes, apc.data(), size, rate, stereo) != kAdpcmOk ||
        !HnmCutApcSound(apc, frames, bufferBytes, perFrame))
    {
        fault = wav + ": cannot be coded";
        return false;
    }
    return true;
}

// A whole APC stream (header and data) decoded to 16-bit samples; only the
// frames the data holds, whatever its header counts.
bool DecodeApc(const std::vector<u8>& apc, u32& rate, u32& channels, std::vector<i16>& samples)
{
    Adpcm_Init(kAdpcmVersion);
    ApcStreamState state{};
    // Adpcm_DecodeInit is given no length, so it must be known beforehand that the header's bytes
    // are there.
    if (apc.size() < kApcHeaderSize || Adpcm_DecodeInit(apc.data(), &state) != kAdpcmOk)
        return false;
    rate = state.samplesPerSecond;
    channels = state.stereo ? 2 : 1;
    // One byte holds one stereo frame or two mono ones. 100 bytes of mono hold 200 frames, so a
    // header that counts 500 is cut to 200, while one that counts 150 is kept.
    const u64 held = u64(apc.size() - kApcHeaderSize) * (state.stereo ? 1 : 2);
    const u32 frames = u32(std::min<u64>(state.frames, held));
    samples.assign(std::size_t(frames) * channels, 0);
    i16* at = samples.data();
    // A stream with a header and no frames succeeds with no samples.
    return frames == 0 || Adpcm_DecodeBlock(&at, &state, frames, nullptr) == kAdpcmOk;
}

// The command line as text, where an empty string means not given. Encode converts the rate and
// the quality again itself, which it can do unchecked because ParseEncode has tested both.
struct EncodeArgs
{
    std::string out;
    std::string codec;
    std::string fps;
    std::string sound;
    std::string quality;
    std::vector<std::string> frames;
};

// Needs an argc of at least 3, which RunCommand sees to. It tests what can be told without opening
// a picture, and fills the fault whenever it returns false.
bool ParseEncode(int argc, const char* const* argv, EncodeArgs& args, std::string& fault)
{
    args.out = argv[2];
    // An option in the output's place means that the output was left out.
    if (args.out.empty() || args.out.rfind("--", 0) == 0)
    {
        fault = "encode needs the output file first";
        return false;
    }
    // Options and frames may be mixed; the frames keep their order on the line, which becomes
    // their order in the video.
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
        // An empty value is refused because the fields use empty for not given: it would slip past
        // the test for a repeated option.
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
    // An end that has not moved means no number, and one short of the terminator means text after
    // it. The rounded duration must fit 16 bits: 0.004 gives 50000 and passes, 0.003 gives 66667
    // and does not. The test for a rate above 0 has to stand before the division.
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
        // Three digits at most, so atoi cannot overflow. Signs, spaces and longer numbers become
        // 0, which the range test refuses.
        const int q = digits ? std::atoi(args.quality.c_str()) : 0;
        const int most = args.codec == "xv" ? 31 : 100;
        if (q < 1 || q > most)
        {
            fault = "--quality takes 1 to " + std::to_string(most) + (args.codec == "xv" ? " for xv" : "") +
                    ", not " + args.quality;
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
    return true;
}

// Works in three passes: pictures, sound, file. The only write is in the last, so a failure before
// it leaves an existing output file as it was.
int Encode(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    EncodeArgs args;
    std::string fault;
    if (!ParseEncode(argc, argv, args, fault))
    {
        err << "hvideo: " << fault << "\n";
        return 1;
    }
    const bool ix = args.codec == "ix", jp = args.codec == "jp";
    const int quality = args.quality.empty() ? (ix || jp ? kDefaultQuality : kDefaultQuantiser)
                                             : std::atoi(args.quality.c_str());

    const u16 duration = HnmFrameDurationForRate(std::strtod(args.fps.c_str(), nullptr));
    CHnmWriter writer;
    // Set before XviD and the sound ask the header for its rate, so that both work with the
    // rounded one. 30 frames a second is 200 / 30, rounded to 7 units, which plays at about 28.57.
    writer.header.frameDuration = duration;

    CIxEncoder encoder;
    CHnmXvidEncoder xvid;
    u32 width = 0, height = 0;
    std::vector<u8> rgba, pixels;
    std::vector<u32> picture;
    std::vector<std::vector<u8>> payloads;
    u64 bytes = 0;
    u32 keys = 0;
    for (std::size_t n = 0; n < args.frames.size(); ++n)
    {
        const std::string& path = args.frames[n];
        u32 w = 0, h = 0;
        // The limit on the sides also keeps width and height within the header's 16 bits.
        if (!ReadPngFile(path, kHnmMaxSide, w, h, rgba, fault))
        {
            err << "hvideo: " << path << ": " << fault << "\n";
            return 1;
        }
        // The first picture fixes the size for all, and the IX or XviD encoder is set up here,
        // once, before it gets a frame. JPEG needs no set-up, as each picture is coded by a call
        // of its own.
        if (n == 0)
        {
            width = w, height = h;
            // The tests run left to right, so SetSize sees only sides that are multiples of 8.
            if (ix && (w % 8 != 0 || h % 8 != 0 || !encoder.SetSize(int(w), int(h))))
            {
                err << "hvideo: " << path << ": " << w << "x" << h
                    << ": IX frames need a width and a height that are multiples of 8\n";
                return 1;
            }
            if (args.codec == "xv" &&
                !xvid.Create(int(w), int(h), double(writer.header.FrameRate()), quality))
            {
                err << "hvideo: " << path << ": " << w << "x" << h
                    << ": XV frames need an even width and height of 16 to 4096\n";
                return 1;
            }
        }
        else if (w != width || h != height)
        {
            err << "hvideo: " << path << ": " << w << "x" << h << ", not the first frame's " << width << "x" << height
                << "\n";
            return 1;
        }
        const bool key = n % kKeyFrameEvery == 0;
        payloads.emplace_back();
        if (ix)
        {
            picture.resize(std::size_t(w) * h);
            for (std::size_t i = 0; i < picture.size(); ++i)
                picture[i] = (u32(rgba[4 * i]) << 16) | (u32(rgba[4 * i + 1]) << 8) | u32(rgba[4 * i + 2]);
            // The previous picture is the one decoding rebuilt, so that inter
            // frames correct what the last frame lost.
            if (!encoder.EncodeFrame(picture.data(), encoder.Reconstruction().data(), quality, key, payloads.back()))
            {
                err << "hvideo: " << path << ": the IX encoder refused the frame\n";
                return 1;
            }
        }
        else
        {
            // Blue, green, red (and a fourth byte for XviD), as the player
            // reads them.
            const std::size_t channels = jp ? 3 : 4;
            // For XviD the fourth byte of each pixel keeps the 0 given here.
            pixels.assign(std::size_t(w) * h * channels, 0);
            for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
            {
                pixels[channels * i] = rgba[4 * i + 2];
                pixels[channels * i + 1] = rgba[4 * i + 1];
                pixels[channels * i + 2] = rgba[4 * i];
            }
            const bool coded = jp ? HostEncodeJpeg(pixels.data(), w, h, 3, w * 3, quality, payloads.back())
                                  : xvid.Encode(pixels.data(), key, payloads.back());
            if (!coded)
            {
                err << "hvideo: " << path << ": the " << (jp ? "JPEG" : "XviD") << " encoder refused the frame\n";
                return 1;
            }
        }
        bytes += payloads.back().size();
        keys += key && !jp ? 1 : 0;
    }
    const u32 frames = u32(payloads.size());
    std::vector<std::vector<u8>> sound;
    // The sound needs the number of frames to know how many buffers to fill. Without --sound the
    // list stays empty, and that alone decides the header's sound fields and the AA chunks below.
    if (!args.sound.empty() && !CodeSound(args.sound, frames, writer.header.FrameRate(), sound, fault))
    {
        err << "hvideo: " << fault << "\n";
        return 1;
    }
    writer.header.width = u16(width);
    writer.header.height = u16(height);
    const char* tag = ix ? "IX" : jp ? "JP" : "XV";
    writer.header.hasSound = sound.empty() ? 0 : 1;
    writer.header.soundStreams = sound.empty() ? 0 : 1;
    // BeginFrame and EndFrame bracket the chunks of one frame: the picture, then the sound piece
    // of the same index.
    for (u32 n = 0; n < frames; ++n)
    {
        writer.BeginFrame();
        writer.AddChunk(tag, 0, payloads[n].data(), payloads[n].size());
        if (!sound.empty())
            writer.AddChunk("AA", 0, sound[n].data(), sound[n].size());
        writer.EndFrame();
    }
    // The bytes are taken once the last frame has ended and the header's fields are set.
    if (!WriteWhole(args.out, writer.Bytes()))
    {
        err << "hvideo: cannot write " << args.out << "\n";
        return 1;
    }
    out << frames << " frames of " << width << "x" << height << " coded as " << tag
        << (args.codec == "xv" ? " at quantiser " : " at quality ") << quality << ": ";
    if (!jp)
        out << keys << " key frames, ";
    out << bytes << " bytes\n";
    const double fps = std::strtod(args.fps.c_str(), nullptr);
    // Tells the user when rounding to 1/200 s moved the rate: 25 is exactly 8 units and passes in
    // silence, 30 is reported.
    if (double(writer.header.FrameRate()) != fps)
        out << "the file plays at " << writer.header.FrameRate() << " frames a second\n";
    return 0;
}

// A Hnm file read whole as the player reads it: the header, then each frame
// through the plain-file source.
struct ReadFile
{
    HnmFileHeader header;
    // After a successful read there is one slot for each frame the header counts, in file order.
    // Info goes through them twice, which is why they are kept.
    std::vector<std::unique_ptr<HnmFrameSlot>> frames;
};

// False with the fault's line on `err`.
bool ReadWhole(const std::string& in, ReadFile& file, std::ostream& err)
{
    if (!fs::is_regular_file(in))
    {
        err << "hvideo: cannot read " << in << "\n";
        return false;
    }
    CHnmSource source;
    u8 header[kHnmHeaderSize];
    if (!source.Open(in.c_str()) || !source.Read(header, kHnmHeaderSize))
    {
        err << "hvideo: " << in << ": not a Hnm file (no 64-byte header)\n";
        return false;
    }
    file.header = HnmFileHeader::Parse(header);
    // The file has no table of frames, only each one's length, so they are read in order, and a
    // fault in one ends the reading.
    for (u32 n = 0; n < file.header.frameCount; ++n)
    {
        std::unique_ptr<HnmFrameSlot> slot;
        const char* why = "";
        if (HnmReadFrame(source, i32(n), slot, &why) != kHnmOk)
        {
            err << "hvideo: " << in << ": frame " << n << ": " << why << "\n";
            return false;
        }
        file.frames.push_back(std::move(slot));
    }
    return true;
}

// What makes a frame end the playback before its picture is decoded: a
// damaged chunk (the walk stops short of the frame's end) or no picture
// chunk; empty for a frame that plays.
std::string FrameDamage(HnmFrameSlot& frame)
{
    u8* data = frame.data.get();
    CHnmChunkWalk walk(data, frame.size);
    HnmChunk chunk;
    // Counts the chunks that pass, which after the walk is also the index, from 0, of the one at
    // fault.
    u32 chunks = 0;
    while (walk.Next(chunk))
        ++chunks;
    // The walk's offset counts within the frame's data, which follows a 4-byte length word; adding
    // 4 makes the printed place count from the start of the frame. An offset of 20 prints as byte
    // 24.
    const std::string at = "chunk " + std::to_string(chunks) + " (at byte " + std::to_string(4 + walk.Offset()) + ")";
    const u32 length = walk.Damage() == EHnmChunkDamage::HeaderCut ? 0 : LoadLe32(data + walk.Offset());
    switch (walk.Damage())
    {
    case EHnmChunkDamage::None:
        break;
    case EHnmChunkDamage::HeaderCut:
        return at + ": " + std::to_string(frame.size - walk.Offset()) +
               " bytes left in the frame, too few for a chunk header";
    case EHnmChunkDamage::LengthZero:
        return at + ": a chunk length of 0";
    case EHnmChunkDamage::LengthShort:
        return at + ": a chunk length of " + std::to_string(length) + ", shorter than the 8-byte chunk header";
    case EHnmChunkDamage::PastFrameEnd:
        return at + ": its length " + std::to_string(length) + " runs past the end of the frame";
    case EHnmChunkDamage::NegativeSize:
        return at + ": its pad count is larger than its data";
    }
    // Reached only when the walk met no damage, so a damaged chunk fails the frame even if a
    // picture chunk stands before it. One picture chunk of any of the three tags is enough.
    for (const char* tag : {"IX", "JP", "XV"})
        if (CHnmPlayer::FindChunk(&frame, tag, nullptr, 0))
            return "";
    return "no picture chunk (IX, JP or XV)";
}

int Info(const std::string& in, std::ostream& out, std::ostream& err)
{
    ReadFile file;
    if (!ReadWhole(in, file, err))
        return 1;
    // All frames are checked before the first line is printed, so a damaged file gives no partial
    // summary.
    for (std::size_t n = 0; n < file.frames.size(); ++n)
        if (const std::string damage = FrameDamage(*file.frames[n]); !damage.empty())
        {
            err << "hvideo: " << in << ": frame " << n << ": " << damage << "\n";
            return 1;
        }
    const HnmFileHeader& h = file.header;
    // The int casts make byte-wide fields print as numbers and not as characters.
    out << "width " << h.width << "\n"
        << "height " << h.height << "\n"
        << "frames " << h.frameCount << "\n"
        << "frame duration " << h.frameDuration << "\n"
        << "frame rate " << h.FrameRate() << "\n"
        << "sound streams " << h.StreamCount() << "\n"
        << "has sound " << int(h.hasSound) << "\n"
        << "jpeg colour order " << int(h.jpegColourOrder) << "\n";
    // A tag together with a stream: the same tag in two streams gives two lines.
    struct Kind
    {
        std::string tag;
        int stream;
        u64 count = 0, bytes = 0;
    };
    std::vector<Kind> kinds; // in the order first met
    for (auto& frame : file.frames)
    {
        CHnmChunkWalk walk(frame->data.get(), frame->size);
        HnmChunk chunk;
        // Three frames with an IX and an AA chunk each end as two kinds, both with a count of 3.
        while (walk.Next(chunk))
        {
            const std::string tag(chunk.tag, 2);
            auto found = std::find_if(kinds.begin(), kinds.end(),
                                      [&](const Kind& k) { return k.tag == tag && k.stream == chunk.stream; });
            if (found == kinds.end())
                found = kinds.insert(kinds.end(), Kind{tag, chunk.stream});
            ++found->count;
            found->bytes += chunk.dataSize;
        }
    }
    for (const Kind& k : kinds)
        out << "chunk " << k.tag << " stream " << k.stream << " count " << k.count << " bytes " << k.bytes << "\n";
    return 0;
}

// Reads and decodes frame by frame: each picture is on disk before the next
// frame is read, so that a fault (a frame cut short, a picture that does not
// decode) fails after the frames before it are written.
int Decode(const std::string& in, const std::string& outDir, std::ostream& out, std::ostream& err)
{
    if (!fs::is_regular_file(in))
    {
        err << "hvideo: cannot read " << in << "\n";
        return 1;
    }
    CHnmSource source;
    u8 header[kHnmHeaderSize];
    if (!source.Open(in.c_str()) || !source.Read(header, kHnmHeaderSize))
    {
        err << "hvideo: " << in << ": not a Hnm file (no 64-byte header)\n";
        return 1;
    }
    std::string fault;
    const HnmFileHeader h = HnmFileHeader::Parse(header);
    // Comes before the folder is made and before the buffers below take their sizes from these
    // numbers.
    if (h.width > kHnmMaxSide || h.height > kHnmMaxSide)
    {
        err << "hvideo: " << in << ": pictures of " << h.width << "x" << h.height << ", over the " << kHnmMaxSide
            << " a side that a video holds\n";
        return 1;
    }
    // A file with no picture to write is a fault of the input.
    if (h.frameCount == 0 || h.width == 0 || h.height == 0)
    {
        err << "hvideo: " << in << ": the header gives " << h.frameCount << " frames of " << h.width << "x"
            << h.height << ": no picture to write\n";
        return 1;
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    // The folder itself is tested and not the error code, so one that was there already will do.
    if (!fs::is_directory(outDir))
    {
        err << "hvideo: cannot make the folder " << outDir << "\n";
        return 1;
    }
    // A refusal is only remembered here, since JP and XV pictures do not need it; it becomes a
    // fault at the first IX frame.
    const bool pictures = IxSetOutput32(h.width, h.height);
    // JP and XV pictures through the player's own decoding, at 32 bits.
    CHnmPlayer player;
    // The player opens the same file for its decoders, while the frames still come from the source
    // above. A failure matters only once a JP or XV frame turns up.
    const bool decoders = player.Open(in.c_str(), 32) == kHnmOk;
    std::vector<u8> bgr(std::size_t(h.width) * h.height * 3), bgra(std::size_t(h.width) * h.height * 4);
    // IX frames are decoded against the previous picture, so two buffers take turns. Both start as
    // zeros.
    std::vector<u32> current(std::size_t(h.width) * h.height), previous(current.size());
    std::vector<u8> apc;
    u32 written = 0;
    // Of several sound streams the last one is taken: with two, stream 1.
    const u8 stream = u8(h.StreamCount() - 1);
    // A frame on which the playback would end stops the decoding there, the
    // frames before it written.
    auto damaged = [&](std::size_t n, const std::string& what) {
        err << "hvideo: " << in << ": frame " << n << ": " << what << "\n";
        return 1;
    };
    for (u32 n = 0; n < h.frameCount; ++n)
    {
        std::unique_ptr<HnmFrameSlot> slot;
        const char* why = "";
        if (HnmReadFrame(source, i32(n), slot, &why) != kHnmOk)
            return damaged(n, why);
        HnmFrameSlot* frame = slot.get();
        // Stands before the lookups, so that they meet a frame whose chunks are whole and which
        // has a picture.
        if (const std::string damage = FrameDamage(*frame); !damage.empty())
            return damaged(n, damage);
        u32 size = 0;
        // The tags are tried in turn: if a frame held more than one picture chunk, IX would go
        // before JP and JP before XV.
        const u8* payload = CHnmPlayer::FindChunk(frame, "IX", &size, 0);
        bool shown = false;
        if (payload)
        {
            if (!pictures)
                return damaged(n, "an IX picture of " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                                      ": IX pictures need sides that are multiples of 8");
            if (!IxDecodeFrame(payload, size, previous.data(), current.data()))
                return damaged(n, "the IX picture does not decode");
            shown = true;
        }
        else if (const u8* jpeg = CHnmPlayer::FindChunk(frame, "JP", &size, 0))
        {
            // As an IX picture that does not decode: the frame is named.
            if (!decoders || !player.DecodeJpegFrame(jpeg, bgr.data(), size))
                return damaged(n, "the JP picture does not decode at " + std::to_string(h.width) + "x" +
                                      std::to_string(h.height));
            // Blue, green, red bytes become the 0xRRGGBB that WritePpm and the IX decoder's
            // buffers use.
            for (std::size_t i = 0; i < current.size(); ++i)
                current[i] = (u32(bgr[3 * i + 2]) << 16) | (u32(bgr[3 * i + 1]) << 8) | bgr[3 * i];
            shown = true;
        }
        else if (const u8* xv = CHnmPlayer::FindChunk(frame, "XV", &size, 0))
        {
            if (!decoders || !player.DecodeXvidFrame(xv, bgra.data(), size, h.width * 4u))
                return damaged(n, "the XV picture does not decode at " + std::to_string(h.width) + "x" +
                                      std::to_string(h.height));
            // As for JP, with the fourth byte of each pixel left out.
            for (std::size_t i = 0; i < current.size(); ++i)
                current[i] = (u32(bgra[4 * i + 2]) << 16) | (u32(bgra[4 * i + 1]) << 8) | bgra[4 * i];
            shown = true;
        }
        if (shown)
        {
            char name[32];
            // The number has at least four digits: picture 12 is frame0012.ppm, picture 10000 is
            // frame10000.ppm. The longest u32 still fits the 32 bytes.
            std::snprintf(name, sizeof name, "frame%04u.ppm", written++);
            const std::string path = (fs::path(outDir) / name).string();
            if (!WritePpm(path, h.width, h.height, current))
            {
                err << "hvideo: cannot write " << path << "\n";
                return 1;
            }
            // Has to follow the write, as it puts an older picture in the current buffer. Whatever
            // the codec, the picture just written becomes the one that the next IX frame builds
            // on.
            previous.swap(current);
        }
        if (h.hasSound)
        {
            // The chosen stream's AA chunk is preferred, and a BB chunk of stream 0 is used only
            // when the frame has none. The pieces join in frame order, the APC header coming with
            // the first, so they can be decoded only as a whole after the loop.
            const u8* sound = CHnmPlayer::FindChunk(frame, "AA", &size, stream);
            if (!sound)
                sound = CHnmPlayer::FindChunk(frame, "BB", &size, 0);
            if (sound)
                apc.insert(apc.end(), sound, sound + size);
        }
    }
    out << written << " frames";
    // A fault in the loop returns before this, so sound.wav is written only when every frame has
    // decoded. A file without sound chunks skips it and still succeeds.
    if (!apc.empty())
    {
        u32 rate = 0, channels = 0;
        std::vector<i16> samples;
        if (!DecodeApc(apc, rate, channels, samples))
        {
            err << "hvideo: " << in << ": the sound is not APC\n";
            return 1;
        }
        if (!HsoundWriteWav((fs::path(outDir) / "sound.wav").string(), rate, channels, samples, fault))
        {
            err << "hvideo: " << fault << "\n";
            return 1;
        }
        // DecodeApc gives 1 or 2 channels when it succeeds, so the division is defined; a sound
        // frame is one sample of each channel.
        out << " and " << samples.size() / channels << " sound frames";
    }
    out << " written to " << outDir << "\n";
    return 0;
}

// The counts include the program and the command, so info wants 3 and decode 4. Info and Decode
// get their arguments by value and test no count themselves, while Encode goes through the rest of
// the line on its own.
int RunCommand(const std::string& command, int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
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
        return Info(argv[2], out, err);
    }
    if (command == "decode")
    {
        if (argc != 4)
        {
            err << "hvideo: decode takes a file and an output folder\n";
            return 1;
        }
        return Decode(argv[2], argv[3], out, err);
    }
    err << "hvideo: unknown command " << command << " (hvideo --help gives the usage)\n";
    return 1;
}
} // namespace

// Bad usage gives 1 like other failures, and asking for help gives 0.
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
    try
    {
        return RunCommand(command, argc, argv, out, err);
    }
    catch (const std::bad_alloc&)
    {
        // The sizes a file claims are checked; what is left is a file too
        // large for the memory at hand.
        err << "hvideo: " << (argc > 2 ? argv[2] : command.c_str()) << ": not enough memory for it\n";
        return 1;
    }
}
