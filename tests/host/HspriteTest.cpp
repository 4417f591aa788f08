/*
 * Runs the hsprite command in process, through RunHsprite with string streams for its output, and
 * checks exit codes, messages and files. The fixture writes PNG and TGA inputs into a temporary
 * folder, and each good run's file is compared byte for byte with what sprite_files builds from
 * the expected pictures. The info command is then run on some of those files to check the listing.
 * Two parameterised suites cover failures: one gives info damaged files, the other gives the tool
 * command lines it must refuse without leaving an output.
 */
#include "hsprite/Hsprite.h"

#include "files/PlantedLinks.h"
#include "files/TempFolder.h"
#include "graphics/PixelFormat.h"
#include "graphics/Tga.h"
#include "host/SpriteFiles.h"
#include "raster/MipmapImage.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

using sprite_files::Picture;

namespace
{
// The pictures of the tests: 3 x 2, 0xAARRGGBB.
const std::vector<u32> kPixels = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x01102030, 0x7F405060, 0xFF708090};

// Builds the picture a frame should hold, with one hit flag per pixel, set where alpha reaches
// hitAlpha. For kPixels the alphas are FF, 80, 00, 01, 7F, FF, so a threshold of 1 gives 1 1 0 1 1
// 1. The face stays at its default; the world test sets it afterwards.
Picture Expected(const std::vector<u32>& pixels, u32 w, u32 h, u32 hitAlpha, i32 x = 0, i32 y = 0)
{
    Picture p;
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
    p.pixels = pixels;
    for (u32 v : pixels)
        p.hits.push_back((v >> 24) >= hitAlpha);
    return p;
}

// The members are public because the BadRun cases are lambdas outside the class that use temp, Png
// and the like through a reference.
class HspriteTest : public ::testing::Test
{
public:
    // Puts the program name in front, as main would receive it. The argv pointers point into args,
    // which must not change once they are taken. Both streams are emptied first, so a test that
    // runs the tool twice sees only the latest output.
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "hsprite");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        out.str("");
        err.str("");
        return RunHsprite(static_cast<int>(argv.size()), argv.data(), out, err);
    }
    // Reads in binary for an exact comparison. A file that was not written comes back as an empty
    // string, which then fails the comparison.
    std::string Read(const std::string& relative)
    {
        std::ifstream in(temp.path / relative, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A PNG through libpng, of 0xAARRGGBB pixels.
    std::string Png(const std::string& name, const std::vector<u32>& pixels, u32 w, u32 h)
    {
        // libpng needs the structure zeroed and its version set before use. On a little-endian
        // machine 0xAARRGGBB lies in memory as B, G, R, A, so the pixels can be copied as they are
        // and named BGRA. The row stride of 0 in the write call means tightly packed rows.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = w;
        image.height = h;
        image.format = PNG_FORMAT_BGRA;
        std::vector<u8> bytes(pixels.size() * 4);
        std::memcpy(bytes.data(), pixels.data(), bytes.size());
        const std::string path = temp / name;
        EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr))
            << image.message;
        return path;
    }
    // A TGA through the engine's writer, of an image of that format.
    std::string Tga(const std::string& name, u32 formatId, const std::vector<u32>& values, u32 w, u32 h)
    {
        // Copies only the low BytesPerPixel bytes of each value, so a 16-bit pixel is given as a
        // plain number such as 0x7C00; this too relies on little-endian order. Each address comes
        // from PixelAddress, so nothing here depends on how the image lays out its rows.
        const CPixelFormat format(formatId);
        CMipmapImage image(w, h, &format, 0, 1);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                std::memcpy(image.PixelAddress(static_cast<i32>(x), static_cast<i32>(y)), &values[y * w + x],
                            format.BytesPerPixel());
        const std::string path = temp / name;
        std::ofstream file(path, std::ios::binary);
        EXPECT_TRUE(TgaSave(file, image));
        return path;
    }
    CTempFolder temp;
    std::ostringstream out, err;
};
} // namespace

TEST_F(HspriteTest, ASpriteOfPngFramesIsTheFormatsBytesAndInfoDescribesIt)
{
    const std::string a = Png("a.png", kPixels, 3, 2);
    const std::string b = Png("b.png", {0xFF000000}, 1, 1);
    ASSERT_EQ(Run({"sprite", temp / "s.spr", a, b + "@-3,7"}), 0) << err.str();
    // No --hit is given, so the expected mask uses a threshold of 1: whatever is not fully
    // transparent can be hit. The second frame also shows that a negative offset survives.
    EXPECT_EQ(Read("s.spr"),
              sprite_files::Sprite({Expected(kPixels, 3, 2, 1), Expected({0xFF000000}, 1, 1, 1, -3, 7)}));
    ASSERT_EQ(Run({"info", temp / "s.spr"}), 0) << err.str();
    EXPECT_EQ(out.str(), "sprite, version 1, 2 frames, 95 bytes\n"
                         "frame 0: 3x2 offset 0,0\n"
                         "frame 1: 1x1 offset -3,7\n");
    EXPECT_EQ(err.str(), "");
}

// Another user's links beside OUT (OUT.tmp, OUT.part, OUT itself) are
// never written through: the sprite takes OUT's place.
TEST_F(HspriteTest, LinksPlantedBesideTheOutputAreNotWrittenThrough)
{
    const std::string a = Png("a.png", kPixels, 3, 2);
    // The links have to be in place before the run, or it would meet an empty folder and prove
    // nothing.
    const CPlantedLinks links(temp / "s.spr", temp.path / "victim");
    ASSERT_EQ(Run({"sprite", temp / "s.spr", a}), 0) << err.str();
    links.ExpectUntouched();
    // Leaving the victim alone is not enough: the output must also hold the complete sprite.
    EXPECT_EQ(Read("s.spr"), sprite_files::Sprite({Expected(kPixels, 3, 2, 1)}));
}

// The three thresholds take the edges of the range. At 0 even the pixel with alpha 0 is hit; 128
// parts 0x80, which is hit, from 0x7F, which is not; at 255 just the two opaque pixels remain.
// Each round writes over the same output file.
TEST_F(HspriteTest, TheHitMaskFollowsTheAlphaThreshold)
{
    const std::string a = Png("a.png", kPixels, 3, 2);
    for (u32 threshold : {0u, 128u, 255u})
    {
        ASSERT_EQ(Run({"sprite", temp / "s.spr", "--hit", std::to_string(threshold), a}), 0) << err.str();
        EXPECT_EQ(Read("s.spr"), sprite_files::Sprite({Expected(kPixels, 3, 2, threshold)})) << threshold;
    }
}

TEST_F(HspriteTest, TgaPicturesComeThroughTheEnginesReader)
{
    // 32-bit pictures keep their alpha; 16-bit ones are opaque, their
    // five-bit channels widened by repeating their bits (16 gives 0x84).
    const std::string wide = Tga("w.tga", kPixelFormatA8R8G8B8, kPixels, 3, 2);
    // 0x7C00 is full red. 0x0210 holds 16 in green and 16 in blue, and 16 widens to 16 * 8 + 16 /
    // 4 = 132, or 0x84, hence the expected 0xFF008484.
    const std::string narrow = Tga("n.tga", kPixelFormatR5G5B5, {0x7C00, 0x0210}, 2, 1);
    ASSERT_EQ(Run({"sprite", temp / "t.spr", wide, narrow + "@1,1"}), 0) << err.str();
    EXPECT_EQ(Read("t.spr"), sprite_files::Sprite({Expected(kPixels, 3, 2, 1),
                                                   Expected({0xFFFF0000, 0xFF008484}, 2, 1, 1, 1, 1)}));
}

TEST_F(HspriteTest, AWorldPlacesFacePicturesFramesPartedBySlashes)
{
    const std::string a = Png("a.png", kPixels, 3, 2);
    const std::string b = Png("b.png", {0xFF123456}, 1, 1);
    // A slash ends a frame, so two in a row leave frame 1 without pictures. The second picture has
    // no place after '@' and is expected at 0,0.
    ASSERT_EQ(Run({"world", temp / "w.spw", "0:" + a + "@10,20", "5:" + b, "/", "/", "3:" + b + "@511,0"}), 0)
        << err.str();
    Picture onFace0 = Expected(kPixels, 3, 2, 1, 10, 20);
    Picture onFace5 = Expected({0xFF123456}, 1, 1, 1);
    onFace5.face = 5;
    Picture onFace3 = Expected({0xFF123456}, 1, 1, 1, 511, 0);
    onFace3.face = 3;
    EXPECT_EQ(Read("w.spw"), sprite_files::World({{onFace0, onFace5}, {}, {onFace3}}));
    ASSERT_EQ(Run({"info", temp / "w.spw"}), 0) << err.str();
    // The size is taken from the file itself, so the listing must agree with what was written.
    EXPECT_EQ(out.str(), "sprite world, version 1, 3 frames, " + std::to_string(Read("w.spw").size()) +
                             " bytes\n"
                             "frame 0: face 0 3x2 at 10,20, face 5 1x1 at 0,0\n"
                             "frame 1: no face picture\n"
                             "frame 2: face 3 1x1 at 511,0\n");
}

// One damaged file for the info command, with the words its message must contain. The label
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct BadInfo
{
    const char* label;
    std::function<std::string()> file; // the bytes of x.spr; null: no file
    const char* fault;
};

class HspriteInfoTest : public HspriteTest, public ::testing::WithParamInterface<BadInfo>
{
};

// A failure gives exit code 1, nothing on the output stream and a single line on the error stream.
// That line has to begin with the program name and the file's path; rfind with position 0 tests
// just the beginning.
TEST_P(HspriteInfoTest, ADamagedFileFailsWithOneLineNamingTheFault)
{
    const BadInfo& c = GetParam();
    if (c.file)
        temp.Write("x.spr", c.file());
    EXPECT_EQ(Run({"info", temp / "x.spr"}), 1);
    EXPECT_EQ(out.str(), "");
    const std::string text = err.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.rfind("hsprite: " + temp / "x.spr", 0), 0u) << text;
    EXPECT_NE(text.find(c.fault), std::string::npos) << text;
}

// One opaque 2 x 2 frame: the sound file that the damaged cases start from, so that each has a
// single fault.
std::string GoodSprite()
{
    return sprite_files::Sprite({sprite_files::Solid(2, 2, 0xFF000000)});
}

INSTANTIATE_TEST_SUITE_P(Files, HspriteInfoTest,
                         ::testing::Values(BadInfo{"Absent", nullptr, "cannot be read"},
                                           BadInfo{"Empty", [] { return std::string(); }, "empty"},
                                           BadInfo{"Truncated", [] { return GoodSprite().substr(0, 30); },
                                                   "size"},
                                           BadInfo{"Checksum",
                                                   []
                                                   {
                                                       // One bit of the last byte is flipped and the length
                                                       // is kept, so the size still fits and the checksum
                                                       // is what fails.
                                                       std::string f = GoodSprite();
                                                       f[f.size() - 1] ^= 0x40;
                                                       return f;
                                                   },
                                                   "checksum mismatch"},
                                           BadInfo{"NoMagic", [] { return std::string(40, 'x'); }, "magic"},
                                           BadInfo{"PixelsBeyondTheEnd",
                                                   []
                                                   {
                                                       // The file is sealed after the edit because changed
                                                       // bytes alone would be reported as a checksum
                                                       // mismatch, as in the case above, and the frame's
                                                       // own check would not be seen.
                                                       std::string f = GoodSprite();
                                                       sprite_files::Set32(f, 28 + 8, 9);
                                                       sprite_files::Seal(f);
                                                       return f;
                                                   },
                                                   "frame 0: its pixels lie beyond the end"}),
                         [](const ::testing::TestParamInfo<BadInfo>& info)
                         { return std::string(info.param.label); });

// One command line to be refused. The arguments come from a function because their paths lie in
// the fixture's temporary folder, which exists only once the test runs; the function may also
// create input files there.
struct BadRun
{
    const char* label;
    std::function<std::vector<std::string>(HspriteTest&)> args;
    int code;
    const char* message;
};

class HspriteBadRunTest : public HspriteTest, public ::testing::WithParamInterface<BadRun>
{
};

// Code 1 stands for a fault in an argument or picture and must give one line. Code 2 comes with
// the usage text, whose length is left open. Neither the output nor its .tmp file may remain, so
// every case that names an output has to call it o.spr.
TEST_P(HspriteBadRunTest, RefusesAndWritesNothing)
{
    const BadRun& c = GetParam();
    EXPECT_EQ(Run(c.args(*this)), c.code);
    const std::string text = err.str();
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    if (c.code == 1)
    {
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
    EXPECT_FALSE(std::filesystem::exists(temp.path / "o.spr"));
    EXPECT_FALSE(std::filesystem::exists(temp.path / "o.spr.tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, HspriteBadRunTest,
    ::testing::Values(
        BadRun{"NoCommand", [](HspriteTest&) { return std::vector<std::string>{}; }, 2, "usage:"},
        BadRun{"UnknownCommand",
               [](HspriteTest& t) {
                   return std::vector<std::string>{"pack", t.temp / "o.spr", "a"};
               },
               2, "usage:"},
        BadRun{"NoPictures",
               [](HspriteTest& t) {
                   // The option takes the 3 as its value, which leaves no picture.
                   return std::vector<std::string>{"sprite", t.temp / "o.spr", "--hit", "3"};
               },
               2, "usage:"},
        BadRun{"AbsentPicture",
               [](HspriteTest& t) {
                   return std::vector<std::string>{"sprite", t.temp / "o.spr", t.temp / "none.png"};
               },
               1, "not a PNG picture"},
        BadRun{"NeitherPngNorTga",
               [](HspriteTest& t) {
                   // a.bmp is never created, so the refusal has to come from the name's ending and
                   // not from its contents.
                   return std::vector<std::string>{"sprite", t.temp / "o.spr", t.temp / "a.bmp"};
               },
               1, "neither .png nor .tga"},
        BadRun{"PlaceThatDoesNotRead",
               [](HspriteTest& t) {
                   // The picture itself is valid, which leaves the place as the sole fault.
                   return std::vector<std::string>{"sprite", t.temp / "o.spr", t.Png("coin.png", {0}, 1, 1) + "@a,b"};
               },
               1, "the place \"a,b\" after '@' is not X,Y"},
        BadRun{"DamagedTga",
               [](HspriteTest& t)
               {
                   // Ten bytes are fewer than the 18 of a TGA header.
                   t.temp.Write("d.tga", std::string(10, '\0'));
                   return std::vector<std::string>{"sprite", t.temp / "o.spr", t.temp / "d.tga"};
               },
               1, "not a TGA picture"},
        BadRun{"TgaLargerThanItsFile",
               [](HspriteTest& t)
               {
                   // 65535 x 65535 at 32 bits, and no pixels.
                   const char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\xFF', '\xFF', '\xFF', '\xFF', 32, 8};
                   // The length is passed because the header begins with a zero byte, where a
                   // plain C string would end. The size it claims needs 65535 * 65535 * 4 bytes,
                   // about 17 GB, so the tool must compare it with the file's length and not just
                   // try to read it.
                   t.temp.Write("big.tga", std::string(header, 18));
                   return std::vector<std::string>{"sprite", t.temp / "o.spr", t.temp / "big.tga"};
               },
               1, "larger than its file"},
        BadRun{"HitAbove255",
               [](HspriteTest& t) {
                   // 256 is the first value past the range; 255 is accepted in the threshold test
                   // above.
                   return std::vector<std::string>{"sprite", t.temp / "o.spr", "--hit", "256",
                                                   t.Png("a.png", {0}, 1, 1)};
               },
               1, "--hit takes an alpha of 0 to 255"},
        BadRun{
            "FaceSix",
            [](HspriteTest& t) {
                // Faces run from 0 to 5, so 6 is the first one out of range.
                return std::vector<std::string>{"world", t.temp / "o.spr", "6:" + t.Png("a.png", {0}, 1, 1)};
            },
            1, "FACE 0 to 5"},
        BadRun{"NoFace",
               [](HspriteTest& t) {
                   return std::vector<std::string>{"world", t.temp / "o.spr", t.Png("a.png", {0}, 1, 1)};
               },
               1, "FACE:PICTURE"},
        BadRun{"OneFaceTwice",
               [](HspriteTest& t)
               {
                   // The repeat is put in the second frame, so the message must also count frames
                   // correctly, from 0.
                   const std::string a = t.Png("a.png", {0}, 1, 1);
                   return std::vector<std::string>{"world", t.temp / "o.spr", "1:" + a,
                                                   "/",     "2:" + a,         "2:" + a};
               },
               1, "frame 1 has face 2 twice"}),
    [](const ::testing::TestParamInfo<BadRun>& info) { return std::string(info.param.label); });
