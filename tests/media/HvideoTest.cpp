#include "hvideo/Hvideo.h"

#include "files/TempFolder.h"
#include "hpano/PngFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class HvideoTest : public ::testing::Test
{
public:
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "hvideo");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        out.str("");
        err.str("");
        return RunHvideo(int(argv.size()), argv.data(), out, err);
    }
    // A w x h PNG frame whose colours move with `n`.
    std::string Frame(const std::string& name, u32 w, u32 h, u32 n = 0)
    {
        const std::string path = temp / name;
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
        const std::string e = err.str();
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        return e;
    }

    CTempFolder temp;
    std::ostringstream out, err;
};

TEST_F(HvideoTest, UsageDocumentsTheCommandsAndTheFormats)
{
    EXPECT_EQ(Run({}), 1);
    EXPECT_NE(err.str().find("hvideo encode OUT.hnm --codec ix|jp|xv --fps N [--sound IN.wav] [--quality Q] "
                             "FRAME.png..."),
              std::string::npos);
    EXPECT_EQ(Run({"--help"}), 0);
    const std::string usage = out.str();
    for (const char* part : {"hvideo info IN.hnm", "hvideo decode IN.hnm OUTDIR", "multiples of 8", "65,535",
                             "default 75", "every 32nd", "bit stream", "index stream", "coefficient bytes"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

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
    for (const std::string& a : c.args)
        args.push_back(a == "F" ? frame : a);
    EXPECT_EQ(Run(args), 1);
    EXPECT_NE(Fault().find(c.says), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(temp.path / "out.hnm"));
}

const ArgumentFault kArgumentFaults[] = {
    {"NoCodec", {"--fps", "15", "F"}, "needs --codec"},
    {"UnknownCodec", {"--codec", "mp4", "--fps", "15", "F"}, "--codec takes ix, jp or xv, not mp4"},
    {"JpNotYet", {"--codec", "jp", "--fps", "15", "F"}, "--codec jp is not available yet"},
    {"XvNotYet", {"--codec", "xv", "--fps", "15", "F"}, "--codec xv is not available yet"},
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
    args.insert(args.end(), 65536, "never-read.png");
    EXPECT_EQ(Run(args), 1);
    EXPECT_NE(Fault().find("65536 frames: a video holds at most 65535"), std::string::npos) << err.str();
}

TEST_F(HvideoTest, FramesMustShareOneSizeOfMultiplesOfEight)
{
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
    for (u32 n = 0; n < 33; ++n)
        args.push_back(Frame("f" + std::to_string(n) + ".png", 16, 8, n));
    EXPECT_EQ(Run(args), 1);
    EXPECT_NE(out.str().find("33 frames of 16x8 coded as IX at quality 60: 2 key frames"), std::string::npos)
        << out.str();
    // Nothing is written until the file that holds the frames exists.
    EXPECT_NE(Fault().find("not written"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temp.path / "v.hnm"));

    EXPECT_EQ(Run({"encode", temp / "v.hnm", "--codec", "ix", "--fps", "15", args.back()}), 1);
    EXPECT_NE(out.str().find("at quality 75: 1 key frames"), std::string::npos) << out.str();
}

TEST_F(HvideoTest, InfoAndDecodeCheckTheirArguments)
{
    const std::string any = temp.Write("v.hnm", "0123").string();
    EXPECT_EQ(Run({"info"}), 1);
    EXPECT_NE(Fault().find("info takes one file"), std::string::npos);
    EXPECT_EQ(Run({"decode", any}), 1);
    EXPECT_NE(Fault().find("decode takes a file and an output folder"), std::string::npos);
    EXPECT_EQ(Run({"info", temp / "missing.hnm"}), 1);
    EXPECT_NE(Fault().find("cannot read"), std::string::npos);
    EXPECT_EQ(Run({"decode", any, temp / "out"}), 1);
    EXPECT_NE(Fault().find("not built yet"), std::string::npos);
    EXPECT_EQ(Run({"play", any}), 1);
    EXPECT_NE(Fault().find("unknown command play"), std::string::npos);
}
} // namespace
