// imagedump convert on pictures made by the engine's own writers, run as the
// program itself.
#include "files/PlantedLinks.h"
#include "files/TempFolder.h"
#include "graphics/DirectFiles.h"
#include "graphics/ImageTestUtil.h"
#include "graphics/Tga.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
class ImagedumpTest : public ::testing::Test
{
protected:
    int Run(const std::string& arguments)
    {
        const std::string command = std::string(HALCYTE_IMAGEDUMP) + " " + arguments + " 2>'" + temp / "err.txt" + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Convert(const std::string& in, const std::string& out)
    {
        const std::string command = std::string(HALCYTE_IMAGEDUMP) + " convert '" + temp / in + "' '" +
                                    temp / out + "' 2>'" + temp / "err.txt" + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Read(const std::string& name)
    {
        std::ifstream in(temp.path / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The RGB pixel (x, y) of a PPM of the given width, as 0xRRGGBB.
    static u32 PpmPixel(const std::string& ppm, u32 width, u32 x, u32 y)
    {
        const std::size_t header = ppm.find("255\n") + 4;
        const std::size_t p = header + (std::size_t(y) * width + x) * 3;
        return (u32(u8(ppm[p])) << 16) | (u32(u8(ppm[p + 1])) << 8) | u8(ppm[p + 2]);
    }
    CTempFolder temp;
};
} // namespace

TEST_F(ImagedumpTest, ConvertsTgaAndJpegPicturesThroughTheEnginesReaders)
{
    // A 24-bit picture with one red pixel, saved by TgaSave (32 bits).
    CTestImage picture(3, 2, kPixelFormatR8G8B8, 0, 0x00);
    picture.Put(2, 1, 0xFF0000);
    std::ostringstream tga;
    ASSERT_TRUE(TgaSave(tga, picture));
    temp.Write("p.tga", tga.str());
    ASSERT_EQ(Convert("p.tga", "p.ppm"), 0) << Read("err.txt");
    const std::string ppm = Read("p.ppm");
    EXPECT_EQ(ppm.substr(0, 11), "P6\n3 2\n255\n");
    EXPECT_EQ(PpmPixel(ppm, 3, 2, 1), 0xFF0000u);
    EXPECT_EQ(PpmPixel(ppm, 3, 0, 0), 0x000000u);

    const std::vector<u8> jpeg = SolidJpeg(8, 8, 0x2080C0);
    temp.Write("p.jpg", std::string(jpeg.begin(), jpeg.end()));
    ASSERT_EQ(Convert("p.jpg", "p2.ppm"), 0) << Read("err.txt");
    const std::string ppm2 = Read("p2.ppm");
    EXPECT_EQ(ppm2.substr(0, 11), "P6\n8 8\n255\n");
    const u32 rgb = PpmPixel(ppm2, 8, 5, 5);
    const u8 bgr[3] = {u8(rgb), u8(rgb >> 8), u8(rgb >> 16)};
    EXPECT_TRUE(NearColour(bgr, 0x2080C0));

    ASSERT_EQ(Convert("p.jpg", "p.png"), 0) << Read("err.txt");
    EXPECT_EQ(Read("p.png").substr(1, 3), "PNG");
}

TEST_F(ImagedumpTest, APngOutputDecodesToThePixelsOfThePpmOutput)
{
    // Three rows of different colours, wide enough that libpng filters and
    // compresses them.
    CTestImage picture(37, 3, kPixelFormatR8G8B8, 0, 0x30);
    for (u32 x = 0; x < 37; ++x)
    {
        picture.Put(x, 1, 0xFF0000 | (x * 6));
        picture.Put(x, 2, 0x00FF00 | ((x * 7) << 16));
    }
    std::ostringstream tga;
    ASSERT_TRUE(TgaSave(tga, picture));
    temp.Write("p.tga", tga.str());
    ASSERT_EQ(Convert("p.tga", "p.ppm"), 0) << Read("err.txt");
    ASSERT_EQ(Convert("p.tga", "p.png"), 0) << Read("err.txt");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path = (temp.path / "p.png").string();
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 37u);
    EXPECT_EQ(image.height, 3u);
    image.format = PNG_FORMAT_RGB;
    std::string rgb(PNG_IMAGE_SIZE(image), '\0');
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    const std::string ppm = Read("p.ppm");
    EXPECT_EQ(ppm.substr(ppm.find("255\n") + 4), rgb);
    for (const auto& entry : std::filesystem::directory_iterator(temp.path))
        EXPECT_NE(entry.path().filename().string().rfind("p.png.", 0), 0u) << "a temporary is left: " << entry.path();
}

// PNG in through libpng, JPEG out: the sample game's pictures are made so.
TEST_F(ImagedumpTest, APngPictureConvertsBackToItsPixelsAndToJpeg)
{
    CTestImage picture(37, 3, kPixelFormatR8G8B8, 0, 0x30);
    for (u32 x = 0; x < 37; ++x)
        picture.Put(x, 1, 0xFF0000 | (x * 6));
    std::ostringstream tga;
    ASSERT_TRUE(TgaSave(tga, picture));
    temp.Write("p.tga", tga.str());
    ASSERT_EQ(Convert("p.tga", "p.ppm"), 0) << Read("err.txt");
    ASSERT_EQ(Convert("p.tga", "p.png"), 0) << Read("err.txt");
    ASSERT_EQ(Convert("p.png", "back.ppm"), 0) << Read("err.txt");
    EXPECT_EQ(Read("back.ppm"), Read("p.ppm"));

    CTestImage solid(16, 16, kPixelFormatR8G8B8, 0, 0x00);
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x)
            solid.Put(x, y, 0x2080C0);
    std::ostringstream solidTga;
    ASSERT_TRUE(TgaSave(solidTga, solid));
    temp.Write("s.tga", solidTga.str());
    ASSERT_EQ(Convert("s.tga", "s.png"), 0) << Read("err.txt");
    ASSERT_EQ(Convert("s.png", "s.jpg"), 0) << Read("err.txt");
    EXPECT_EQ(Read("s.jpg").substr(0, 2), "\xFF\xD8");
    ASSERT_EQ(Convert("s.jpg", "s.ppm"), 0) << Read("err.txt");
    const std::string ppm = Read("s.ppm");
    EXPECT_EQ(ppm.substr(0, 13), "P6\n16 16\n255\n");
    const u32 rgb = PpmPixel(ppm, 16, 7, 7);
    const u8 bgr[3] = {u8(rgb), u8(rgb >> 8), u8(rgb >> 16)};
    EXPECT_TRUE(NearColour(bgr, 0x2080C0)) << std::hex << rgb;
}

TEST_F(ImagedumpTest, ADamagedPictureGivesOneLineAndNoOutput)
{
    for (const char* name : {"bad.tga", "bad.jpg", "bad.png"})
    {
        SCOPED_TRACE(name);
        temp.Write(name, "not a picture at all");
        EXPECT_EQ(Convert(name, "out.ppm"), 1);
        const std::string err = Read("err.txt");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(std::filesystem::exists(temp.path / "out.ppm"));
    }
}

// A colour-mapped TGA (type 1, 8-bit indices) that says it has no colour
// map is refused: its indices name no colour.
TEST_F(ImagedumpTest, AColourMappedTgaWithoutAColourMapIsRefused)
{
    std::string tga(18, '\0');
    tga[2] = 1;  // colour-mapped, uncompressed; colour map type 0, length 0
    tga[12] = 2; // 2 x 2
    tga[14] = 2;
    tga[16] = 8;
    tga += std::string("\x00\x01\x02\x03", 4);
    temp.Write("nomap.tga", tga);
    EXPECT_EQ(Convert("nomap.tga", "out.ppm"), 1);
    const std::string err = Read("err.txt");
    EXPECT_NE(err.find("without a colour map"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(std::filesystem::exists(temp.path / "out.ppm"));
}

// A colour map whose first entry is numbered 255: the entries below it are
// in no file, and an index that names one reads black, as in the engine's
// picture item, never whatever the memory held (made visible by filling
// what the tool allocates).
TEST_F(ImagedumpTest, AnIndexBelowTheColourMapsFirstEntryReadsBlack)
{
    std::string tga(18, '\0');
    tga[1] = 1;                       // a colour map
    tga[2] = 1;                       // colour-mapped, uncompressed
    tga[3] = char(255);               // first entry 255
    tga[5] = 1;                       // one entry
    tga[7] = 32;                      // of 32 bits
    tga[12] = 2;                      // 2 x 1
    tga[14] = 1;
    tga[16] = 8;
    tga[17] = 0x20;                   // top-left origin
    tga += std::string("\x00\x00\xFF\xFF", 4); // entry 255: red
    tga += std::string("\x00\xFF", 2);          // indices 0 and 255
    temp.Write("first.tga", tga);
    setenv("MALLOC_PERTURB_", "165", 1);
    const int status = Convert("first.tga", "first.ppm");
    unsetenv("MALLOC_PERTURB_");
    ASSERT_EQ(status, 0) << Read("err.txt");
    const std::string ppm = Read("first.ppm");
    EXPECT_EQ(PpmPixel(ppm, 2, 0, 0), 0x000000u);
    EXPECT_EQ(PpmPixel(ppm, 2, 1, 0), 0xFF0000u);
}

// The wireframe picture: the house's outline in white on black, some of it
// at the image's centre column, for each projection; unknown projections and
// distances that put the house at or behind the eye are refused.
TEST_F(ImagedumpTest, TheWireframePictureDrawsTheHouseInEachProjection)
{
    for (const char* projection : {"perspective", "orthographic", "oblique"})
    {
        const std::string out = temp / (std::string(projection) + ".ppm");
        ASSERT_EQ(Run("wireframe '" + out + "' --projection " + projection + " --format x8r8g8b8"), 0)
            << projection << ": " << Read("err.txt");
        const std::string ppm = Read(std::string(projection) + ".ppm");
        ASSERT_EQ(ppm.substr(0, 15), "P6\n160 120\n255\n") << projection;
        u32 white = 0, other = 0;
        for (u32 y = 0; y < 120; ++y)
            for (u32 x = 0; x < 160; ++x)
            {
                const u32 p = PpmPixel(ppm, 160, x, y);
                white += p == 0xFFFFFF;
                other += p != 0xFFFFFF && p != 0;
            }
        EXPECT_GT(white, 100u) << projection;
        EXPECT_EQ(other, 0u) << projection;
        // Nothing at the border: the house lies inside the picture.
        for (u32 x = 0; x < 160; ++x)
            EXPECT_EQ(PpmPixel(ppm, 160, x, 0) | PpmPixel(ppm, 160, x, 119), 0u) << projection;
    }
    EXPECT_EQ(Run("wireframe '" + temp / "x.ppm" + "' --projection sideways"), 2);
    EXPECT_EQ(Run("wireframe '" + temp / "x.ppm" + "' --distance 0"), 2);
    EXPECT_EQ(Run("wireframe '" + temp / "x.ppm" + "' --yaw ten"), 2);
}

// Another user's links beside the output (OUT.tmp, OUT.part, OUT itself)
// are never written through, whatever the output's format: the picture
// takes OUT's place.
class ImagedumpPlantedLinksTest : public ImagedumpTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(ImagedumpPlantedLinksTest, AreNotWrittenThrough)
{
    CTestImage picture(5, 4, kPixelFormatR8G8B8, 0, 0x40);
    std::ostringstream tga;
    ASSERT_TRUE(TgaSave(tga, picture));
    temp.Write("p.tga", tga.str());
    const std::string out = std::string("out.") + GetParam();
    const CPlantedLinks links(temp.path / out, temp.path / "victim");
    ASSERT_EQ(Convert("p.tga", out), 0) << Read("err.txt");
    links.ExpectUntouched();
    EXPECT_GT(Read(out).size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImagedumpPlantedLinksTest, ::testing::Values("png", "ppm", "jpg"));
