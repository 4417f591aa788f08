/*
 * Drives the hvideo command line in-process: argument lists go to RunHvideo, and the exit code,
 * the two captured streams and the files in a temporary folder are checked. The round-trip tests
 * draw PNG frames from a formula, encode them, and compare the decoded pictures or sound with the
 * same formula within a tolerance. The damage tests encode a good video, overwrite bytes at known
 * offsets, and expect exit code 1 with a single line on the error stream. A run clears both
 * streams first, so its output must be checked before the next run. The parameterised fixtures
 * share these helpers, and their tables supply the inputs and expected messages.
 */
#include "hvideo/Hvideo.h"

#include "files/PlantedLinks.h"
#include "files/TempFolder.h"
#include "host/ByteOrder.h"
#include "hpano/PngFile.h"
#include "media/SoundFixture.h"
#include "media/HnmTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// gtest builds a new fixture for each test and each parameter, so a test starts with its own
// temporary folder and cannot see another's outputs.
class HvideoTest : public ::testing::Test
{
public:
    // Takes the arguments by value because it puts the program name in front. The argv pointers
    // point into these strings, so `args` must not change once they are collected. argv has
    // exactly argc entries, with no closing null.
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "hvideo");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        // Emptied so that the streams hold this run's text alone; Fault() counts lines and would
        // count those of an earlier run too.
        out.str("");
        err.str("");
        return RunHvideo(int(argv.size()), argv.data(), out, err);
    }
    // A w x h PNG frame whose colours move with `n`.
    std::string Frame(const std::string& name, u32 w, u32 h, u32 n = 0)
    {
        const std::string path = temp / name;
        // The callback fills one row of red, green, blue bytes at a time. Values wrap at 256: in a
        // 16-wide frame red reaches 120 + n, so it stays in range up to n = 135. Tests that
        // compare decoded pictures repeat these three formulas, so a change here must be made
        // there too.
        EXPECT_TRUE(WritePngFile(path, w, h, 3,
                                 [&](u32 y, u8* row)
                                 {
                                     for (u32 x = 0; x < w; ++x)
                                     {
                                         row[3 * x] = u8(x * 8 + n);
                                         row[3 * x + 1] = u8(y * 8);
                                         row[3 * x + 2] = u8((x + y + n) * 4);
                                     }
                                 }));
        return path;
    }
    // One line on err, naming the fault.
    std::string Fault() const
    {
        // Checks the line count without stopping the test and returns the whole text, so the
        // caller can search it for the message it expects.
        const std::string e = err.str();
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        return e;
    }
    // Decoding `path` (a video of three frames) fails with one line that
    // says `says`, after writing its first `framesWritten` pictures.
    void ExpectDecodeFails(const std::string& path, const char* says, u32 framesWritten)
    {
        // The folder "out" must not have been used before in the test, since a picture left there
        // would be taken for one of this run.
        EXPECT_EQ(Run({"decode", path, temp / "out"}), 1);
        EXPECT_NE(Fault().find(says), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
        // Checks both sides of the limit: with framesWritten 1, frame0000.ppm must exist while
        // frame0001.ppm and frame0002.ppm must not.
        for (u32 n = 0; n < 3; ++n)
        {
            char name[32];
            std::snprintf(name, sizeof name, "frame%04u.ppm", n);
            EXPECT_EQ(std::filesystem::exists(temp.path / "out" / name), n < framesWritten) << name;
        }
    }

    CTempFolder temp;
    std::ostringstream out, err;
};

TEST_F(HvideoTest, UsageDocumentsTheCommandsAndTheFormats)
{
    // With no arguments the usage is an error report: it goes to err and the exit code is 1.
    EXPECT_EQ(Run({}), 1);
    EXPECT_NE(err.str().find("hvideo encode OUT.hnm --codec ix|jp|xv --fps N [--sound IN.wav] [--quality Q] "
                             "FRAME.png..."),
              std::string::npos);
    // Usage that was asked for is a result: it goes to out and the exit code is 0.
    EXPECT_EQ(Run({"--help"}), 0);
    const std::string usage = out.str();
    for (const char* part : {"hvideo info IN.hnm", "hvideo decode IN.hnm OUTDIR", "multiples of 8", "65,535",
                             "default 75", "every 32nd", "bit stream", "index stream", "coefficient bytes"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

// One bad command line and a part of the message it must give. The name also becomes the gtest
// name, so it must be unique and made of letters, digits and underscores.
struct ArgumentFault
{
    const char* name;
    std::vector<std::string> args; // after "encode OUT.hnm"; "F" is a good 16 x 8 frame
    const char* says;
};

class HvideoArgumentTest : public HvideoTest, public ::testing::WithParamInterface<ArgumentFault>
{
};

TEST_P(HvideoArgumentTest, RefusedWithOneLine)
{
    const ArgumentFault& c = GetParam();
    const std::string frame = Frame("f.png", 16, 8);
    std::vector<std::string> args = {"encode", temp / "out.hnm"};
    // The table is built before any temporary folder exists, so it writes "F" where the path of
    // the real frame belongs; other words pass through unchanged.
    for (const std::string& a : c.args)
        args.push_back(a == "F" ? frame : a);
    EXPECT_EQ(Run(args), 1);
    EXPECT_NE(Fault().find(c.says), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
    // This holds for faults found late too, such as a second frame that cannot be read after a
    // good first one.
    EXPECT_FALSE(std::filesystem::exists(temp.path / "out.hnm"));
}

// Rows stay close to a good command line, so that the named fault is the one reported. "-5" after
// --fps must be read as its value and not as an option, and "15x" must fail although it starts
// with a number. OptionWithoutValue puts --fps last, where nothing follows it. The file counts
// durations in 1/200 second, so 0.001 frames a second would need 200000 units, while 201 would
// need less than one.
const ArgumentFault kArgumentFaults[] = {
    {"NoCodec", {"--fps", "15", "F"}, "needs --codec"},
    {"UnknownCodec", {"--codec", "mp4", "--fps", "15", "F"}, "--codec takes ix, jp or xv, not mp4"},
    {"XvQuantiserTooHigh", {"--codec", "xv", "--fps", "15", "--quality", "32", "F"}, "--quality takes 1 to 31 for xv"},
    {"NoFps", {"--codec", "ix", "F"}, "needs --fps"},
    {"FpsZero", {"--codec", "ix", "--fps", "0", "F"}, "--fps takes"},
    {"FpsNegative", {"--codec", "ix", "--fps", "-5", "F"}, "--fps takes"},
    {"FpsTooHigh", {"--codec", "ix", "--fps", "201", "F"}, "--fps takes"},
    {"FpsTooLowForTheFile", {"--codec", "ix", "--fps", "0.001", "F"}, "--fps takes"},
    {"FpsNotANumber", {"--codec", "ix", "--fps", "15x", "F"}, "--fps takes"},
    {"QualityZero",
     {"--codec", "ix", "--fps", "15", "--quality", "0", "F"},
     "--quality takes 1 to 100, not 0"},
    {"QualityTooHigh", {"--codec", "ix", "--fps", "15", "--quality", "101", "F"}, "--quality takes 1 to 100"},
    {"QualityNotANumber",
     {"--codec", "ix", "--fps", "15", "--quality", "7.5", "F"},
     "--quality takes 1 to 100"},
    {"OptionWithoutValue", {"--codec", "ix", "F", "--fps"}, "--fps needs a value"},
    {"OptionTwice", {"--codec", "ix", "--codec", "ix", "--fps", "15", "F"}, "--codec is given twice"},
    {"UnknownOption", {"--codec", "ix", "--fps", "15", "--loop", "1", "F"}, "unknown option --loop"},
    {"MissingSound",
     {"--codec", "ix", "--fps", "15", "--sound", "nowhere.wav", "F"},
     "cannot read the sound"},
    {"NoFrames", {"--codec", "ix", "--fps", "15"}, "at least one frame"},
    {"MissingFrame", {"--codec", "ix", "--fps", "15", "F", "nowhere.png"}, "nowhere.png"},
};

INSTANTIATE_TEST_SUITE_P(Encode, HvideoArgumentTest, ::testing::ValuesIn(kArgumentFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HvideoTest, TooManyFramesRefusedBeforeAnyIsRead)
{
    std::vector<std::string> args = {"encode", temp / "out.hnm", "--codec", "ix", "--fps", "15"};
    // One more than the 65535 allowed. The name belongs to no file, so a message about the count
    // and not about a missing picture shows that the count is checked first.
    args.insert(args.end(), 65536, "never-read.png");
    EXPECT_EQ(Run(args), 1);
    EXPECT_NE(Fault().find("65536 frames: a video holds at most 65535"), std::string::npos) << err.str();
}

TEST_F(HvideoTest, FramesMustShareOneSizeOfMultiplesOfEight)
{
    // The second and third pictures are 16x8 and 16x16 in size, both fine for IX on their own, so
    // in the mixed run the mismatch is the sole fault. junk.png has the right extension but no
    // picture inside.
    const std::string a = Frame("a.png", 16, 8);
    const std::string odd = Frame("odd.png", 12, 8);
    const std::string other = Frame("other.png", 16, 16);
    const std::string junk = temp.Write("junk.png", "not a picture").string();

    EXPECT_EQ(Run({"encode", temp / "o.hnm", "--codec", "ix", "--fps", "15", odd}), 1);
    EXPECT_NE(Fault().find("12x8: IX frames need a width and a height that are multiples of 8"),
              std::string::npos);
    EXPECT_EQ(Run({"encode", temp / "o.hnm", "--codec", "ix", "--fps", "15", a, other}), 1);
    EXPECT_NE(Fault().find("16x16, not the first frame's 16x8"), std::string::npos) << err.str();
    EXPECT_EQ(Run({"encode", temp / "o.hnm", "--codec", "ix", "--fps", "15", a, junk}), 1);
    EXPECT_NE(Fault().find("junk.png"), std::string::npos) << err.str();
}

TEST_F(HvideoTest, EncodeCodesEveryFrameAsIxWithAKeyFrameEveryThirtySecond)
{
    std::vector<std::string> args = {"encode", temp / "v.hnm", "--codec",   "ix",
                                     "--fps",  "12.5",         "--quality", "60"};
    // 33 is the smallest count that needs a second key frame: frames 0 and 32 are keys, which
    // gives the 2 in the message below.
    for (u32 n = 0; n < 33; ++n)
        args.push_back(Frame("f" + std::to_string(n) + ".png", 16, 8, n));
    EXPECT_EQ(Run(args), 0) << err.str();
    EXPECT_NE(out.str().find("33 frames of 16x8 coded as IX at quality 60: 2 key frames"), std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("plays at"), std::string::npos); // 200 / 16 is 12.5 exactly
    EXPECT_TRUE(std::filesystem::exists(temp.path / "v.hnm"));
    // rfind with position 0 returns 0 just when the name starts with "v.hnm.". The video itself
    // has no dot after "hnm" and so does not match, while a leftover such as v.hnm.part would.
    for (const auto& entry : std::filesystem::directory_iterator(temp.path))
        EXPECT_NE(entry.path().filename().string().rfind("v.hnm.", 0), 0u) << "a temporary is left: " << entry.path();

    EXPECT_EQ(Run({"info", temp / "v.hnm"}), 0) << err.str();
    const std::string info = out.str();
    for (const char* line : {"width 16\n", "height 8\n", "frames 33\n", "frame duration 16\n", "frame rate 12.5\n",
                             "has sound 0\n", "chunk IX stream 0 count 33 bytes "})
        EXPECT_NE(info.find(line), std::string::npos) << line << info;
    EXPECT_EQ(info.find("chunk AA"), std::string::npos);

    // 200 / 30 is 6.67, stored as 7 units, and 200 / 7 is 28.57, so the encoder must tell the user
    // the real rate. Leaving out --quality gives the default of 75, and a lone frame is a key
    // frame.
    EXPECT_EQ(Run({"encode", temp / "w.hnm", "--codec", "ix", "--fps", "30", args.back()}), 0) << err.str();
    EXPECT_NE(out.str().find("at quality 75: 1 key frames"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("the file plays at 28.57"), std::string::npos) << out.str();
    EXPECT_EQ(Run({"info", temp / "w.hnm"}), 0);
    EXPECT_NE(out.str().find("frame duration 7\n"), std::string::npos) << out.str();
    // 200 / 15 is 13.33 and no whole number of units. This rate is stored as duration 0, which
    // info reports as 15 frames a second.
    EXPECT_EQ(Run({"encode", temp / "x.hnm", "--codec", "ix", "--fps", "15", args.back()}), 0);
    EXPECT_EQ(Run({"info", temp / "x.hnm"}), 0);
    EXPECT_NE(out.str().find("frame duration 0\nframe rate 15\n"), std::string::npos) << out.str();
}

// A file that cannot be opened gives an empty vector, so a caller must know that the file exists,
// or check the size, before it indexes the result.
std::vector<u8> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Another user's links beside the video and beside a decoded frame
// (OUT.part, OUT.tmp, OUT itself) are never written through.
TEST_F(HvideoTest, LinksPlantedBesideTheOutputsAreNotWrittenThrough)
{
    const std::string frame = Frame("f.png", 16, 8);
    {
        const CPlantedLinks links(temp.path / "v.hnm", temp.path / "victim");
        ASSERT_EQ(Run({"encode", temp / "v.hnm", "--codec", "ix", "--fps", "15", frame}), 0) << err.str();
        links.ExpectUntouched();
    }
    // The folder has to be there before links can be planted in it, so this also covers decoding
    // into a folder that already exists.
    std::filesystem::create_directories(temp.path / "out");
    const CPlantedLinks links(temp.path / "out" / "frame0000.ppm", temp.path / "victim2");
    ASSERT_EQ(Run({"decode", temp / "v.hnm", temp / "out"}), 0) << err.str();
    links.ExpectUntouched();
    // The header is 12 bytes and the pixels are 16 * 8 * 3 = 384, so a full picture of 396 bytes
    // stands at the output's own name.
    EXPECT_EQ(ReadBytes(temp.path / "out" / "frame0000.ppm").size(), std::string("P6\n16 8\n255\n").size() + 16 * 8 * 3);
}

TEST_F(HvideoTest, DecodeGivesThePicturesBackInFileOrder)
{
    std::vector<std::string> args = {"encode", temp / "v.hnm", "--codec", "ix", "--fps", "25", "--quality", "90"};
    // Steps of 20 move blue by 80 from one frame to the next, more than the tolerance of 48, so
    // pictures in the wrong order would fail. The last frame's blue peaks at (15 + 7 + 40) * 4 =
    // 248, just short of wrapping, which would put a hard edge into the picture.
    for (u32 n = 0; n < 3; ++n)
        args.push_back(Frame("f" + std::to_string(n) + ".png", 16, 8, n * 20));
    ASSERT_EQ(Run(args), 0) << err.str();
    ASSERT_EQ(Run({"decode", temp / "v.hnm", temp / "out"}), 0) << err.str();
    EXPECT_NE(out.str().find("3 frames written"), std::string::npos) << out.str();
    EXPECT_FALSE(std::filesystem::exists(temp.path / "out" / "sound.wav"));
    EXPECT_FALSE(std::filesystem::exists(temp.path / "out" / "frame0003.ppm"));
    for (u32 n = 0; n < 3; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame%04u.ppm", n);
        const std::vector<u8> ppm = ReadBytes(temp.path / "out" / name);
        const std::string head = "P6\n16 8\n255\n";
        ASSERT_EQ(ppm.size(), head.size() + 16 * 8 * 3) << name;
        EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + long(head.size())), head);
        // Close to the picture coded: the colours drawn by Frame().
        int worst = 0;
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; ++x)
            {
                // Pixels follow the header row by row, three bytes each: x = 2, y = 1 is at (16 +
                // 2) * 3 = 54 past it.
                const u8* p = &ppm[head.size() + (y * 16 + x) * 3];
                const int want[3] = {u8(x * 8 + n * 20), u8(y * 8), u8((x + y + n * 20) * 4)};
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(p[c]) - want[c]));
            }
        // IX is lossy, so the largest difference in any colour of any pixel is bounded instead of
        // asking for equal bytes.
        EXPECT_LE(worst, 48) << name;
    }
}

// One codec to take through the round trip. `chunk` is the tag that info prints for its pictures,
// and `tolerance` the largest difference allowed in one colour. `quality` runs in opposite
// directions: for jp a higher number is better, up to 100, while for xv it is a quantiser from 1
// to 31 where lower is better. 95 and 2 are therefore both fine settings.
struct CodecCase
{
    const char* name;
    const char* codec;
    const char* quality;
    const char* chunk;
    int tolerance;
};

class HvideoCodecTest : public HvideoTest, public ::testing::WithParamInterface<CodecCase>
{
};

TEST_P(HvideoCodecTest, EncodeAndDecodeRoundTripThePictures)
{
    const CodecCase& c = GetParam();
    std::vector<std::string> args = {"encode", temp / "v.hnm", "--codec", c.codec, "--fps", "25", "--quality", c.quality};
    // 16 x 16 is the smallest size that XV takes. Red and blue differ by up to 60 in these
    // pictures, as at x = 15, y = 0 of frame 0 (120 against 60), so swapped colour channels would
    // break the tolerance of 24.
    for (u32 n = 0; n < 3; ++n)
        args.push_back(Frame("f" + std::to_string(n) + ".png", 16, 16, n * 5));
    ASSERT_EQ(Run(args), 0) << err.str();
    ASSERT_EQ(Run({"info", temp / "v.hnm"}), 0) << err.str();
    EXPECT_NE(out.str().find(std::string("chunk ") + c.chunk + " stream 0 count 3"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("jpeg colour order 0\n"), std::string::npos);
    ASSERT_EQ(Run({"decode", temp / "v.hnm", temp / "out"}), 0) << err.str();
    EXPECT_NE(out.str().find("3 frames written"), std::string::npos) << out.str();
    for (u32 n = 0; n < 3; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame%04u.ppm", n);
        const std::vector<u8> ppm = ReadBytes(temp.path / "out" / name);
        const std::string head = "P6\n16 16\n255\n";
        ASSERT_EQ(ppm.size(), head.size() + 16 * 16 * 3) << name;
        int worst = 0;
        for (u32 y = 0; y < 16; ++y)
            for (u32 x = 0; x < 16; ++x)
            {
                const u8* p = &ppm[head.size() + (y * 16 + x) * 3];
                const int want[3] = {u8(x * 8 + n * 5), u8(y * 8), u8((x + y + n * 5) * 4)};
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int(p[k]) - want[k]));
            }
        EXPECT_LE(worst, c.tolerance) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, HvideoCodecTest,
                         ::testing::Values(CodecCase{"Jpeg", "jp", "95", "JP", 24},
                                           CodecCase{"Xvid", "xv", "2", "XV", 24}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HvideoTest, XvidFramesNeedAnEvenSizeOfSixteenOrMore)
{
    // 8 is even, so it is the minimum of 16 that refuses this frame.
    const std::string small = Frame("small.png", 8, 8);
    EXPECT_EQ(Run({"encode", temp / "o.hnm", "--codec", "xv", "--fps", "15", small}), 1);
    EXPECT_NE(Fault().find("XV frames need an even width and height of 16 to 4096"), std::string::npos);
}

// A triangle wave, smooth enough for ADPCM to follow.
int Triangle(u32 i, u32 channel)
{
    // Falls from 2000 to -2000 and climbs back in 160 samples, 50 a step: i = 0 gives 2000, i = 40
    // gives 0, i = 80 gives -2000. The second channel runs 20 samples ahead, so swapped channels
    // do not match. The remainder is made an int before 4000 is taken off, as the difference can
    // be negative.
    return std::abs(int((i * 50 + channel * 1000) % 8000) - 4000) - 2000;
}

// A WAV of `frames` sample frames, a triangle in each channel.
std::string Wave(u32 rate, u16 bits, u16 channels, u32 frames)
{
    std::vector<u8> data;
    for (u32 i = 0; i < frames; ++i)
        for (u16 c = 0; c < channels; ++c)
        {
            const int v = Triangle(i, c);
            // 8-bit samples are unsigned about 128, and the division drops towards zero: 2000
            // gives 135 and -2000 gives 121.
            if (bits == 8)
                data.push_back(u8(128 + v / 256));
            else
            {
                data.push_back(u8(v));
                // Cast to 16 bits before the shift so that a negative value gives its two's
                // complement high byte: -2 is stored as FE FF.
                data.push_back(u8(u16(v) >> 8));
            }
        }
    return WaveFile(data, rate, bits, channels);
}

// One input WAV and the buffer size it must lead to. perBuffer is the rate divided by 25, as 22050
// / 25 = 882, except that a mono count is made even: 11025 / 25 = 441 becomes 442, because two
// mono samples share a byte. Stereo keeps 441, since its two samples fill a byte by themselves.
struct SoundCase
{
    const char* name;
    u32 rate;
    u16 bits, channels;
    u32 wavFrames;
    u32 perBuffer; // sample frames a video frame at 25 fps
};

class HvideoSoundTest : public HvideoTest, public ::testing::WithParamInterface<SoundCase>
{
};

TEST_P(HvideoSoundTest, SoundRoundTripsThroughTheFrames)
{
    const SoundCase& c = GetParam();
    const std::string wav = temp.Write("in.wav", Wave(c.rate, c.bits, c.channels, c.wavFrames)).string();
    std::vector<std::string> args = {"encode", temp / "v.hnm", "--codec", "ix", "--fps", "25", "--sound", wav};
    const u32 frames = 4;
    for (u32 n = 0; n < frames; ++n)
        args.push_back(Frame("f" + std::to_string(n) + ".png", 16, 8, n));
    ASSERT_EQ(Run(args), 0) << err.str();

    // ADPCM stores 4 bits a sample: a stereo sample frame takes one byte, a mono one half a byte,
    // so 882 mono samples are 441 bytes.
    const u32 bufferBytes = c.channels == 2 ? c.perBuffer : c.perBuffer / 2;
    ASSERT_EQ(Run({"info", temp / "v.hnm"}), 0) << err.str();
    EXPECT_NE(out.str().find("has sound 1\n"), std::string::npos) << out.str();
    // The first chunk holds 32 bytes and then 32 buffers, and each later frame brings one more
    // buffer. For ShortMono16 that is 32 + 32 * 441 + 3 * 441 = 15467 bytes.
    const std::string chunkLine = "chunk AA stream 0 count 4 bytes " +
                                  std::to_string(32 + 32 * bufferBytes + (frames - 1) * bufferBytes) + "\n";
    EXPECT_NE(out.str().find(chunkLine), std::string::npos) << chunkLine << out.str();

    ASSERT_EQ(Run({"decode", temp / "v.hnm", temp / "out"}), 0) << err.str();
    const std::vector<u8> decoded = ReadBytes(temp.path / "out" / "sound.wav");
    // The header is read by offset below, so a shorter file must stop the test here.
    ASSERT_GE(decoded.size(), 44u);
    // WAV header fields: channels at byte 22 (the low byte is enough for 1 or 2), rate at 24,
    // length of the data at 40.
    const u32 channels = decoded[22];
    const u32 rate = LoadLe32(&decoded[24]);
    const u32 dataBytes = LoadLe32(&decoded[40]);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(rate, c.rate);
    // frames + 31 buffers, the WAV cut or ended with silence.
    EXPECT_EQ(dataBytes, (frames + 31) * c.perBuffer * c.channels * 2);
    // Past the end of the input there is silence and no wave to compare. ShortMono16 is compared
    // over its 5000 frames, while LongStereo16 is cut to 35 * 441 = 15435 of its 100000.
    const u32 heard = std::min(c.wavFrames, (frames + 31) * c.perBuffer);
    int worst = 0;
    // ADPCM adapts its step as it goes and the wave opens well away from zero, so the first 8
    // sample frames are left out while the decoder catches up.
    for (u32 i = 8; i < heard; ++i)
        for (u32 ch = 0; ch < c.channels; ++ch)
        {
            // Samples are interleaved, two bytes each: frame 8 of the second stereo channel is at
            // 44 + (16 + 1) * 2 = 78.
            const std::size_t at = 44 + (std::size_t(i) * c.channels + ch) * 2;
            const int got = i16(decoded[at] | decoded[at + 1] << 8);
            int want = Triangle(i, ch);
            // The input lost its low byte when it was written as 8 bits: 2000 went in as 7 steps
            // of 256 and comes back as 1792.
            if (c.bits == 8)
                want = (want / 256) * 256; // what widening 8 bits gives back
            worst = std::max(worst, std::abs(got - want));
        }
    // 600 leaves room for coding loss, yet silence would miss the peaks by 1792 or more and fail.
    EXPECT_LE(worst, 600) << "ADPCM follows the wave";
}

INSTANTIATE_TEST_SUITE_P(Hvideo, HvideoSoundTest,
                         ::testing::Values(SoundCase{"ShortMono16", 22050, 16, 1, 5000, 882},
                                           SoundCase{"LongStereo16", 11025, 16, 2, 100000, 441},
                                           SoundCase{"Mono8Widened", 8000, 8, 1, 9000, 320},
                                           SoundCase{"OddBufferMadeEven", 11025, 16, 1, 3000, 442}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HvideoTest, InfoAndDecodeCheckTheirArguments)
{
    // Four bytes are enough for the runs that fail on their arguments, and too few for a header,
    // which the decode run with correct arguments must report.
    const std::string any = temp.Write("v.hnm", "0123").string();
    EXPECT_EQ(Run({"info"}), 1);
    EXPECT_NE(Fault().find("info takes one file"), std::string::npos);
    EXPECT_EQ(Run({"decode", any}), 1);
    EXPECT_NE(Fault().find("decode takes a file and an output folder"), std::string::npos);
    EXPECT_EQ(Run({"info", temp / "missing.hnm"}), 1);
    EXPECT_NE(Fault().find("cannot read"), std::string::npos);
    EXPECT_EQ(Run({"decode", any, temp / "out"}), 1);
    EXPECT_NE(Fault().find("no 64-byte header"), std::string::npos);
    EXPECT_EQ(Run({"play", any}), 1);
    EXPECT_NE(Fault().find("unknown command play"), std::string::npos);
}

TEST_F(HvideoTest, DamagedFilesFailWithOneLine)
{
    ASSERT_EQ(Run({"encode", temp / "v.hnm", "--codec", "ix", "--fps", "15", Frame("a.png", 16, 8),
                   Frame("b.png", 16, 8, 9)}),
              0);
    const std::vector<u8> good = ReadBytes(temp.path / "v.hnm");
    // The header takes 64 bytes and frame 0 follows. The low 24 bits of a frame's first word are
    // its length, counting that word, so frame 1 begins at 64 + first; the top byte must be masked
    // off.
    const u32 first = LoadLe32(&good[64]) & 0xFFFFFF;
    struct Damage
    {
        const char* name;
        std::function<void(std::vector<u8>&)> apply;
        const char* says;
    };
    // "cut" keeps 6 bytes of frame 1: its length word can be read but claims more than is left.
    // "overcounted" sets the header's frame count to 3 over two frames, so the third length lies
    // past the end. The last two rewrite the 24-bit length of frame 0, to 2, less than the word
    // itself takes, and to 0xFFFFFF, far beyond the file.
    const Damage damages[] = {
        {"cut", [&](std::vector<u8>& f) { f.resize(64 + first + 6); }, "frame 1: it passes the end of the file"},
        {"overcounted", [](std::vector<u8>& f) { f[16] = 3; }, "frame 2: its length cannot be read"},
        {"tiny length", [](std::vector<u8>& f) { f[64] = 2, f[65] = f[66] = 0; }, "frame 0: its length is below 4"},
        {"huge length", [](std::vector<u8>& f) { f[64] = f[65] = f[66] = 0xFF; }, "frame 0: it passes the end"},
    };
    for (const Damage& d : damages)
    {
        // A new copy for each case, so that damages do not add up.
        std::vector<u8> bad = good;
        d.apply(bad);
        const std::string path = temp.Write("bad.hnm", std::string(bad.begin(), bad.end())).string();
        for (const char* command : {"info", "decode"})
        {
            std::vector<std::string> a = {command, path};
            if (std::string(command) == "decode")
                a.push_back(temp / "bad-out");
            EXPECT_EQ(Run(a), 1) << d.name;
            EXPECT_NE(Fault().find(d.says), std::string::npos) << d.name << ": " << err.str();
        }
    }
}
} // namespace

namespace
{
// A frame that ends the playback: decode writes the frames before it and
// fails with one line naming the frame and the fault; info names a damaged
// chunk or a frame without a picture too.
struct FrameFault
{
    const char* name;
    // On the bytes of a three-frame IX video of 16 x 8, given where frame 1
    // begins.
    std::function<void(std::vector<u8>& file, std::size_t frame1)> apply;
    const char* says;
    // Pictures that must be on disk after the failure, counted from frame 0.
    u32 framesWritten;
    // info checks the frames and their chunks but decodes no picture. It therefore succeeds on a
    // payload that does not decode, on sides IX cannot use and on a header with no frames or no
    // width.
    bool infoFails;
};

// gtest finds this overload by the argument's type and prints the name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const FrameFault& c, std::ostream* os) { *os << c.name; }

class HvideoFrameFaultTest : public HvideoTest, public ::testing::WithParamInterface<FrameFault>
{
};

TEST_P(HvideoFrameFaultTest, DecodeStopsOnTheFrameWithOneLine)
{
    const FrameFault& c = GetParam();
    ASSERT_EQ(Run({"encode", temp / "v.hnm", "--codec", "ix", "--fps", "15", Frame("a.png", 16, 8),
                   Frame("b.png", 16, 8, 9), Frame("c.png", 16, 8, 30)}),
              0)
        << err.str();
    std::vector<u8> file = ReadBytes(temp.path / "v.hnm");
    // Frame 1's place is worked out from the undamaged file, since a row may overwrite the very
    // length it is computed from.
    c.apply(file, 64 + (LoadLe32(&file[64]) & 0xFFFFFF));
    const std::string path = temp.Write("bad.hnm", std::string(file.begin(), file.end())).string();

    ExpectDecodeFails(path, c.says, c.framesWritten);
    EXPECT_EQ(Run({"info", path}), c.infoFails ? 1 : 0) << err.str();
    if (c.infoFails)
    {
        EXPECT_NE(Fault().find(c.says), std::string::npos) << err.str();
    }
}

// Frame 1's chunk: its length word at frame1 + 4, its tag at + 8, its data
// (the IX payload) at + 12.
const FrameFault kFrameFaults[] = {
    {"ChunkPastTheFrame",
     [](std::vector<u8>& f, std::size_t at) {
         // Chunks start 4 bytes into the frame, so a chunk can be at most the frame's length less
         // 4. Adding 4 again makes it end 4 bytes past the frame: in a frame of 100 bytes, 100
         // where 96 is the limit.
         StoreLe32(&f[at + 4], (LoadLe32(&f[at]) & 0xFFFFFF) - 4 + 4);
     },
     "frame 1: chunk 0 (at byte 4): its length", 1, true},
    {"ChunkLengthZero", [](std::vector<u8>& f, std::size_t at) { StoreLe32(&f[at + 4], 0); },
     "frame 1: chunk 0 (at byte 4): a chunk length of 0", 1, true},
    {"ChunkShorterThanItsHeader", [](std::vector<u8>& f, std::size_t at) { StoreLe32(&f[at + 4], 5); },
     "frame 1: chunk 0 (at byte 4): a chunk length of 5, shorter than the 8-byte chunk header", 1, true},
    {"NoPictureChunk", [](std::vector<u8>& f, std::size_t at) { f[at + 8] = 'Z', f[at + 9] = 'Z'; },
     "frame 1: no picture chunk", 1, true},
    {"IxPayloadThatDoesNotDecode", [](std::vector<u8>& f, std::size_t at) { StoreLe32(&f[at + 12 + 20], 0xFFFF); },
     "frame 1: the IX picture does not decode", 1, false},
    {"SidesNotMultiplesOf8", [](std::vector<u8>& f, std::size_t) { f[8] = 12; },
     "frame 0: an IX picture of 12x8: IX pictures need sides that are multiples of 8", 0, false},
    // Written as they are decoded: the two frames before the cut are on disk.
    {"CutInsideFrame2",
     [](std::vector<u8>& f, std::size_t at) { f.resize(at + (LoadLe32(&f[at]) & 0xFFFFFF) + 10); },
     "frame 2: it passes the end of the file", 2, true},
    // No picture to write: a fault of the input, nothing written.
    {"NoFrames", [](std::vector<u8>& f, std::size_t) { StoreLe32(&f[16], 0); },
     "the header gives 0 frames of 16x8: no picture to write", 0, false},
    {"NoWidth", [](std::vector<u8>& f, std::size_t) { f[8] = 0; },
     "the header gives 3 frames of 0x8: no picture to write", 0, false},
    // 4096 x 8: frames of 16 x 8 do not decode at that size.
    {"SizeNoFrameHolds", [](std::vector<u8>& f, std::size_t) { f[8] = 0, f[9] = 0x10; },
     "frame 0: the IX picture does not decode", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Hvideo, HvideoFrameFaultTest, ::testing::ValuesIn(kFrameFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A JP or an XV picture that does not decode fails as an IX one does: one
// line naming the frame, the frames before it written. Frame 1's picture
// zeroed past its first bytes, or a header of 4096 x 16 over frames of 16 x 16
// (no picture decodes at that size).
struct CodecFault
{
    // Also the gtest name, so unique and without spaces.
    const char* name;
    const char* codec;
    bool wideHeader; // else frame 1's picture is damaged
    const char* says;
    u32 framesWritten;
};

void PrintTo(const CodecFault& c, std::ostream* os) { *os << c.name; }

class HvideoCodecFaultTest : public HvideoTest, public ::testing::WithParamInterface<CodecFault>
{
};

TEST_P(HvideoCodecFaultTest, APictureThatDoesNotDecodeFailsNamingItsFrame)
{
    const CodecFault& c = GetParam();
    ASSERT_EQ(Run({"encode", temp / "v.hnm", "--codec", c.codec, "--fps", "15", Frame("a.png", 16, 16),
                   Frame("b.png", 16, 16, 9), Frame("c.png", 16, 16, 30)}),
              0)
        << err.str();
    std::vector<u8> file = ReadBytes(temp.path / "v.hnm");
    // The width is a little-endian 16-bit field at byte 8, so 00 10 makes it 0x1000 = 4096. That
    // is the largest side allowed, so the size check lets it through and the decoder is what must
    // refuse it.
    if (c.wideHeader)
    {
        file[8] = 0, file[9] = 0x10;
    }
    else
    {
        // Frame 1's one chunk: its length word at + 4, its data at + 12.
        const std::size_t at = 64 + (LoadLe32(&file[64]) & 0xFFFFFF);
        // The chunk length counts its own 8-byte header: a length of 108 means 100 bytes of data.
        // The fills below need at least 4 bytes of data, or the first range would run backwards.
        const std::size_t data = LoadLe32(&file[at + 4]) - 8;
        std::fill(file.begin() + std::ptrdiff_t(at + 12 + 4), file.begin() + std::ptrdiff_t(at + 12 + data), u8(0));
        // With FF in the first four bytes and zeros after them, neither a JPEG start marker (FF
        // D8) nor an MPEG-4 start code (00 00 01) is left, so both codecs have nothing to decode.
        // Frame and chunk lengths stay intact, which keeps the failure in the picture itself.
        std::fill(file.begin() + std::ptrdiff_t(at + 12), file.begin() + std::ptrdiff_t(at + 12 + 4), u8(0xFF));
    }
    ExpectDecodeFails(temp.Write("bad.hnm", std::string(file.begin(), file.end())).string(), c.says,
                      c.framesWritten);
}

const CodecFault kCodecFaults[] = {
    {"JpegDamaged", "jp", false, "frame 1: the JP picture does not decode at 16x16", 1},
    {"XvidDamaged", "xv", false, "frame 1: the XV picture does not decode at 16x16", 1},
    {"JpegUnderAWideHeader", "jp", true, "frame 0: the JP picture does not decode at 4096x16", 0},
    {"XvidUnderAWideHeader", "xv", true, "frame 0: the XV picture does not decode at 4096x16", 0},
};

INSTANTIATE_TEST_SUITE_P(Hvideo, HvideoCodecFaultTest, ::testing::ValuesIn(kCodecFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A 100-byte file whose header claims 65528 x 65528: refused before any
// picture memory is asked for.
TEST_F(HvideoTest, DecodeRefusesPicturesOverTheLargestSide)
{
    // 65528 is 8 * 8191, so the rule of multiples of 8 is met and the size alone is wrong. At
    // three bytes a pixel one such picture would take over 12 GB.
    const std::vector<u8> file = OneChunkFile(65528, 65528, "IX", 24);
    // 64 bytes of file header, 4 of frame length, 8 of chunk header and 24 of data.
    ASSERT_EQ(file.size(), 100u);
    const std::string path = temp.Write("huge.hnm", std::string(file.begin(), file.end())).string();
    EXPECT_EQ(Run({"decode", path, temp / "out"}), 1);
    EXPECT_NE(Fault().find("pictures of 65528x65528, over the 4096 a side"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(temp.path / "out" / "frame0000.ppm"));
}

// Either side alone over the largest is refused the same way, a picture of
// a small area among them: nothing is decoded, no folder is made.
struct OverSide
{
    // Used as the gtest name too; the two sizes go into the header as they are and also into the
    // expected message.
    const char* name;
    u16 width;
    u16 height;
};

void PrintTo(const OverSide& c, std::ostream* os)
{
    *os << c.name;
}

class HvideoOverSideTest : public HvideoTest, public ::testing::WithParamInterface<OverSide>
{
};

TEST_P(HvideoOverSideTest, DecodeRefusesItBeforeAnything)
{
    const OverSide& c = GetParam();
    // The 24 zero bytes need not be a real picture, because the header's size must be refused
    // before the chunk is decoded.
    const std::vector<u8> file = OneChunkFile(c.width, c.height, "IX", 24);
    const std::string path = temp.Write("over.hnm", std::string(file.begin(), file.end())).string();
    EXPECT_EQ(Run({"decode", path, temp / "out"}), 1);
    const std::string line = "pictures of " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                             ", over the 4096 a side that a video holds\n";
    // Compares the whole text, so the program name, the path and the closing newline are fixed as
    // well.
    EXPECT_EQ(Fault(), "hvideo: " + path + ": " + line) << err.str();
    // Not even the folder may exist, which holds the size check to a place before the output
    // folder is created.
    EXPECT_FALSE(std::filesystem::exists(temp.path / "out"));
}

// 8 x 65528 is 524224 pixels, far fewer than the 16777216 of 4096 x 4096, so a limit on area would
// let it pass; the sides must be checked one by one. 4097 is the first value over the limit and no
// multiple of 8, yet the message must be the one about the largest side.
INSTANTIATE_TEST_SUITE_P(Hvideo, HvideoOverSideTest,
                         ::testing::Values(OverSide{"TallOnly", 8, 65528}, OverSide{"WideOnly", 65528, 8},
                                           OverSide{"OneOverInHeight", 8, 4097},
                                           OverSide{"OneOverInWidth", 4097, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HvideoTest, EncodeTakesPicturesOf4096ASideAtMost)
{
    // 4104 is 4096 + 8, the next multiple of 8 over the limit, so the width breaks no rule but the
    // largest side.
    EXPECT_EQ(Run({"encode", temp / "v.hnm", "--codec", "jp", "--fps", "15", Frame("wide.png", 4104, 8)}), 1);
    EXPECT_NE(Fault().find("sides of 1 to 4096 are taken"), std::string::npos) << err.str();
}
} // namespace
