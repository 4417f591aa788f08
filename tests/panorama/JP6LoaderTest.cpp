/*
 * Tests CJP6Loader in both directions, reading panoramas and writing them. Each cube face is a
 * JPEG of one colour, so the colour of a decoded image tells which face was delivered, whatever
 * its position in the file. Files come from the build helpers or from the loader's own writing
 * side, are stored in a test folder, and are then opened and read face by face. A loader has to
 * accept the version text first, then Open, then ReadFace, and ReadExtra works on the face read
 * last. Refusals are checked by the result, by the trace text of the null host and by images that
 * must keep their bytes.
 */
#include "panorama/JP6Loader.h"

#include "graphics/DirectFiles.h"
#include "graphics/ImageTestUtil.h"
#include "host/System.null.h"
#include "panorama/PanoramaFiles.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr u32 kSize = 16;

class JP6LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Logging is switched on so that Trace can find the loader's messages in the text the null
        // host collects.
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
        // The loader refuses its other operations until this text has been accepted, so the tests
        // that use the member need not repeat the call.
        ASSERT_TRUE(loader.CheckVersion("v2.00.00"));
    }
    void TearDown() override
    {
        loader.Close();
        SetDebugLogFlag(false);
    }

    // The JPEG of the cube face held at file position p.
    static std::vector<u8> FaceJpeg(const u32* cubeOfPosition, u32 p)
    {
        // The table turns a file position into a cube face. In version 2 position 0 holds cube
        // face 1, so the first JPEG in the file has the colour of face 1.
        return SolidJpeg(kSize, kSize, kFaceColours[cubeOfPosition[p]]);
    }
    static std::vector<std::vector<u8>> Faces(const u32* cubeOfPosition, bool chunks)
    {
        // With chunks set, each JPEG is wrapped in a "JPG" chunk, the form of version 0x20001;
        // otherwise the bare JPEGs are given.
        std::vector<std::vector<u8>> faces;
        for (u32 p = 0; p < 6; ++p)
            faces.push_back(chunks ? Chunk("JPG", FaceJpeg(cubeOfPosition, p)) : FaceJpeg(cubeOfPosition, p));
        return faces;
    }

    // Through the loader's writing side: the JPEG faces in file order, with
    // a depth and an alpha chunk behind the JPEG of each.
    void Write(const std::string& name)
    {
        // A loader of its own does the writing, so the member is still unopened when the test
        // begins to read.
        CJP6Loader writer(&files.manager);
        ASSERT_TRUE(writer.CheckVersion("v2.00.00"));
        CTestImage shape(kSize, kSize, kPixelFormatR8G8B8);
        ASSERT_TRUE(writer.Create(name.c_str(), &shape));
        for (u32 p = 0; p < 6; ++p)
        {
            const std::vector<u8> jpeg = FaceJpeg(kCubeFaceOfPositionV2, p);
            // The JPEG chunk has to come first: it begins a new face, and the depth and alpha
            // chunks after it are added to that face.
            ASSERT_TRUE(writer.AddChunk(kJP6ChunkJpeg, jpeg.data(), u32(jpeg.size())));
            const u8 depth[3] = {1, 2, 3};
            ASSERT_TRUE(writer.AddChunk(kJP6ChunkDepth, depth, 3));
            // Alpha runs: (count - 1, alpha) pairs; the cube face in each.
            const u8 alpha[4] = {4, u8(0x10 + kCubeFaceOfPositionV2[p]), 0xFF, 0x80};
            ASSERT_TRUE(writer.AddChunk(kJP6ChunkAlpha, alpha, 4));
        }
        // Comes after the last chunk, since the table in the header holds the offset and size of
        // every face.
        ASSERT_TRUE(writer.WriteHeader());
        writer.Close();
    }

    std::string Trace() const { return host.system.DebugText(); }
    // Counts how often the text occurs, not lines as such, so the text given should be one that a
    // message contains once, such as its prefix.
    size_t TraceLines(const char* what) const
    {
        size_t n = 0;
        const std::string t = Trace();
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1))
            ++n;
        return n;
    }

    // The order of the members matters: loader keeps a pointer to the manager inside files, so it
    // must be constructed after files and destroyed before it.
    CScopedNullHost host;
    CDirectFiles files;
    CJP6Loader loader{&files.manager};
};

struct OrderCase
{
    const char* name;
    // The version that Open must report, and for files not made by the writer also the one to
    // build.
    u32 version;
    bool writer;
};

class JP6FaceOrderTest : public JP6LoaderTest, public ::testing::WithParamInterface<OrderCase>
{
};

// Whatever the version, ReadFace delivers cube faces 0 to 5 in order.
TEST_P(JP6FaceOrderTest, DeliversTheCubeFacesInOrder)
{
    // Builds the file in one of four ways and then makes the same checks, so the caller's view
    // must not depend on the version or on who wrote the file.
    const OrderCase& c = GetParam();
    std::vector<u8> file;
    if (c.writer)
        Write("pano.jp6");
    else if (c.version == kJP6Version1)
        files.Put("pano.jp6", BuildVersion1(Faces(kCubeFaceOfPositionV1, false)));
    else
        files.Put("pano.jp6", BuildVersion2(c.version, kSize, kSize,
                                            Faces(kCubeFaceOfPositionV2, c.version == kJP6Version2Chunks)));
    // Read back from the folder because Write returns nothing; the sizes below are compared with
    // this copy.
    file = files.Get("pano.jp6");

    ASSERT_TRUE(loader.Open("pano.jp6")) << Trace();
    EXPECT_EQ(loader.m_Header.version, c.version);
    EXPECT_EQ(loader.m_Header.width, kSize);
    EXPECT_EQ(loader.m_Header.height, kSize);
    EXPECT_EQ(loader.m_FileSize, file.size());
    for (u32 k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(k);
        // Prefilled with 0x55, so a read that reported success without writing any pixels would
        // show.
        CTestImage face(kSize, kSize, kPixelFormatR8G8B8, 0, 0x55);
        ASSERT_TRUE(loader.ReadFace(&face));
        EXPECT_TRUE(NearColour(face.PixelAddress(0, 0), kFaceColours[k]));
        // The opposite corner as well: a face that was decoded only in part would pass with the
        // first pixel alone.
        EXPECT_TRUE(NearColour(face.PixelAddress(kSize - 1, kSize - 1), kFaceColours[k]));
        EXPECT_TRUE(face.GuardsIntact());
    }
    if (c.version == kJP6Version1)
    {
        // The face table of version 2's form, the last position taking all
        // remaining bytes; cube face k carries the face bit 1 << k.
        for (u32 k = 0; k < 6; ++k)
            EXPECT_EQ(loader.m_Header.faces[k].flags, 0x40u | (1u << k)) << k;
        // After Open, the table of a version 1 file is indexed by cube face, so the last position
        // is looked up through the order table. Such a file stores offsets but no sizes, and the
        // last face therefore reaches to the end of the file.
        const JP6FaceEntry& last = loader.m_Header.faces[kCubeFaceOfPositionV1[5]];
        EXPECT_EQ(last.offset + last.size, file.size());
    }
    CTestImage seventh(kSize, kSize, kPixelFormatR8G8B8, 0, 0x55);
    // The whole storage is compared, so a refused read may not have changed a single byte of the
    // image.
    const std::vector<u8> before = seventh.storage;
    EXPECT_FALSE(loader.ReadFace(&seventh));
    EXPECT_EQ(seventh.storage, before);
}

// Version 0x20001 comes twice, once from the build helper and once from the loader's writing side,
// so the reader is not tested against its own writer alone.
INSTANTIATE_TEST_SUITE_P(Versions, JP6FaceOrderTest,
                         ::testing::Values(OrderCase{"V10000", kJP6Version1, false},
                                           OrderCase{"V20000", kJP6Version2, false},
                                           OrderCase{"V20001", kJP6Version2Chunks, false},
                                           OrderCase{"V20001Written", kJP6Version2Chunks, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase
{
    const char* name;
    // Called when the test runs; each case builds a good file and damages one thing in it.
    std::function<std::vector<u8>()> build;
};

class JP6RefusalTest : public JP6LoaderTest, public ::testing::WithParamInterface<RefusedCase>
{
};

// The size goes into the header only, while the JPEGs stay 16 x 16. Passing 32 or 0 thus gives a
// file that is sound but for the size it states.
std::vector<u8> V2(u32 version = kJP6Version2, u16 size = kSize)
{
    std::vector<std::vector<u8>> faces;
    for (u32 p = 0; p < 6; ++p)
    {
        const std::vector<u8> jpeg = SolidJpeg(kSize, kSize, kFaceColours[kCubeFaceOfPositionV2[p]]);
        faces.push_back(version == kJP6Version2Chunks ? Chunk("JPG", jpeg) : jpeg);
    }
    return BuildVersion2(version, size, size, faces);
}

std::vector<u8> V1()
{
    std::vector<std::vector<u8>> faces;
    for (u32 p = 0; p < 6; ++p)
        faces.push_back(SolidJpeg(kSize, kSize, kFaceColours[kCubeFaceOfPositionV1[p]]));
    return BuildVersion1(faces);
}

// Position 2 holds cube face 0, the one whose frame gives the face size.
std::vector<u8> WithFirstFaceChunk(std::function<void(std::vector<u8>& file, std::size_t chunkAt)> damage)
{
    std::vector<u8> file = V2(kJP6Version2Chunks);
    // Takes the low two bytes of the offset, which stands four bytes into the face entry, low byte
    // first. That is enough while the offset is below 65536, as with these tiny JPEGs.
    const std::size_t at = file[FaceEntryAt(2) + 4] | (file[FaceEntryAt(2) + 5] << 8);
    // The chunk's name stands at this offset and its length four bytes further on, which is where
    // the chunk cases make their changes.
    damage(file, at);
    return file;
}

// Refused at Open: false, one trace line, the file closed again.
TEST_P(JP6RefusalTest, OpenRefusesItWithOneTraceLine)
{
    files.Put("bad.jp6", GetParam().build());
    // Opening the file once by hand proves that it is there, so the refusal comes from its
    // contents. It also tells the handle the loader will get, the next number; no record under
    // probe + 1 then means the loader closed its file.
    u32 probe = 0;
    ASSERT_TRUE(files.manager.Open(&probe, "bad.jp6", "rb"));
    files.manager.Close(probe);
    EXPECT_FALSE(loader.Open("bad.jp6"));
    EXPECT_EQ(TraceLines("CJP6Loader \\ "), 1u) << Trace();
    EXPECT_EQ(loader.m_Handle, 0u);
    EXPECT_EQ(files.manager.GetFileRecord(probe + 1), nullptr);
    CTestImage face(kSize, kSize, kPixelFormatR8G8B8);
    EXPECT_FALSE(loader.ReadFace(&face));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JP6RefusalTest,
    ::testing::Values(
        RefusedCase{"Version20002", [] { return V2(0x20002); }},
        RefusedCase{"Version1FFFF", [] { return V2(0x1FFFF); }},
        RefusedCase{"Signature",
                    []
                    {
                        auto f = V2();
                        f[2] = '7';
                        return f;
                    }},
        RefusedCase{"ShortHeader",
                    []
                    {
                        auto f = V2();
                        f.resize(60);
                        return f;
                    }},
        RefusedCase{"ShortVersion1Header",
                    []
                    {
                        auto f = V1();
                        // The six offsets of version 1 take 24 bytes from byte 16 on, up to byte
                        // 40, so 30 bytes end in the middle of the table.
                        f.resize(30);
                        return f;
                    }},
        RefusedCase{"NoVersion",
                    [] {
                        return std::vector<u8>{'J', 'P', '6', 0, 0};
                    }},
        RefusedCase{"FaceOffsetPastTheEnd",
                    []
                    {
                        auto f = V2();
                        // One byte past the end, the smallest offset that lies outside the file.
                        Set32(f, FaceEntryAt(4) + 4, u32(f.size() + 1));
                        return f;
                    }},
        RefusedCase{"FaceSizePastTheEnd",
                    []
                    {
                        auto f = V2();
                        // Large enough to wrap: a 32-bit sum of offset and size comes out 16 below
                        // the offset, which looks like a place inside the file.
                        Set32(f, FaceEntryAt(5) + 8, 0xFFFFFFF0u);
                        return f;
                    }},
        RefusedCase{"Version1OffsetsDescending",
                    []
                    {
                        auto f = V1();
                        // 41 lies just behind the 40-byte header, so it is inside the file, yet
                        // before the face at position 2. Only the order of the offsets is broken.
                        Set32(f, 16 + 4 * 3, 41);
                        return f;
                    }},
        RefusedCase{"Version1OffsetPastTheEnd",
                    []
                    {
                        auto f = V1();
                        Set32(f, 16 + 4 * 5, u32(f.size() + 10));
                        return f;
                    }},
        RefusedCase{"HeaderSizeIsNotTheJpegs", [] { return V2(kJP6Version2, 32); }},
        RefusedCase{"ZeroFaceSize", [] { return V2(kJP6Version2, 0); }},
        RefusedCase{"FirstFaceIsNoJpeg",
                    []
                    {
                        auto f = V2();
                        const std::size_t at = f[FaceEntryAt(2) + 4] | (f[FaceEntryAt(2) + 5] << 8);
                        // Clears everything from the JPEG of cube face 0 on; the header and its
                        // table stay valid, so the refusal must come from looking into the face.
                        std::fill(f.begin() + std::ptrdiff_t(at), f.end(), 0x00);
                        return f;
                    }},
        RefusedCase{"FirstFaceWithoutJpgChunk",
                    [] { return WithFirstFaceChunk([](auto& f, std::size_t at) { f[at] = 'Z'; }); }},
        RefusedCase{"ChunkLengthBelowFour",
                    [] { return WithFirstFaceChunk([](auto& f, std::size_t at) { Set32(f, at + 4, 3); }); }},
        RefusedCase{
            "ChunkLongerThanItsFace", []
            { return WithFirstFaceChunk([](auto& f, std::size_t at) { Set32(f, at + 4, 0x7FFFFFFF); }); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JP6LoaderTest, ALaterFaceWithoutItsJpgChunkIsRefusedAtItsTurn)
{
    // Position 1 holds cube face 3: its first chunk is a depth chunk.
    std::vector<std::vector<u8>> faces;
    for (u32 p = 0; p < 6; ++p)
    {
        std::vector<u8> face = Chunk("JPG", SolidJpeg(kSize, kSize, kFaceColours[kCubeFaceOfPositionV2[p]]));
        // An empty chunk: the length of 4 counts only the length field itself. The JPEG chunk
        // still follows, but behind it, so the face no longer begins with its JPEG.
        if (p == 1)
            face.insert(face.begin(), {'Z', 'B', 'F', 0, 4, 0, 0, 0});
        faces.push_back(face);
    }
    files.Put("pano.jp6", BuildVersion2(kJP6Version2Chunks, kSize, kSize, faces));
    ASSERT_TRUE(loader.Open("pano.jp6")) << Trace();
    CTestImage face(kSize, kSize, kPixelFormatR8G8B8);
    // Cube faces 0, 1 and 2 lie at positions 2, 0 and 5, so the damage at position 1 must trouble
    // neither Open nor these three reads.
    for (u32 k = 0; k < 3; ++k)
        ASSERT_TRUE(loader.ReadFace(&face)) << k;
    CTestImage untouched(kSize, kSize, kPixelFormatR8G8B8, 0, 0x44);
    const std::vector<u8> before = untouched.storage;
    EXPECT_FALSE(loader.ReadFace(&untouched));
    EXPECT_EQ(untouched.storage, before);
    EXPECT_NE(Trace().find("chunk JPG absent"), std::string::npos);
}

TEST_F(JP6LoaderTest, AFaceJpegOfAnotherSizeLeavesTheImageAsItWas)
{
    std::vector<std::vector<u8>> faces;
    for (u32 p = 0; p < 6; ++p)
        faces.push_back(
            SolidJpeg(p == 0 ? 8 : kSize, p == 0 ? 8 : kSize, kFaceColours[kCubeFaceOfPositionV2[p]]));
    files.Put("pano.jp6", BuildVersion2(kJP6Version2, kSize, kSize, faces));
    ASSERT_TRUE(loader.Open("pano.jp6")) << Trace();
    CTestImage first(kSize, kSize, kPixelFormatR8G8B8);
    ASSERT_TRUE(loader.ReadFace(&first));
    // Cube face 1 is file position 0, the 8 × 8 one.
    CTestImage second(kSize, kSize, kPixelFormatR8G8B8, 0, 0x44);
    const std::vector<u8> before = second.storage;
    EXPECT_FALSE(loader.ReadFace(&second));
    EXPECT_EQ(second.storage, before);
    // The failed face counts as taken: the next call delivers cube face 2 and does not try face 1
    // again.
    CTestImage third(kSize, kSize, kPixelFormatR8G8B8);
    EXPECT_TRUE(loader.ReadFace(&third));
    EXPECT_TRUE(NearColour(third.PixelAddress(3, 3), kFaceColours[2]));
}

TEST_F(JP6LoaderTest, EveryOperationWaitsForTheVersionText)
{
    Write("pano.jp6");
    // Near misses: another last digit, a capital letter, an empty text and a null pointer. The
    // comparison must be exact and must bear null.
    for (const char* text : {"v2.00.01", "V2.00.00", "", static_cast<const char*>(nullptr)})
    {
        CJP6Loader gated(&files.manager);
        EXPECT_FALSE(gated.CheckVersion(text));
        CTestImage image(kSize, kSize, kPixelFormatR8G8B8);
        EXPECT_FALSE(gated.Open("pano.jp6"));
        EXPECT_FALSE(gated.ReadFace(&image));
        EXPECT_FALSE(gated.ReadExtra(&image, kJP6ChunkAlpha));
        EXPECT_FALSE(gated.Create("other.jp6", &image));
        const u8 byte = 0;
        EXPECT_FALSE(gated.AddChunk(kJP6ChunkJpeg, &byte, 1));
        EXPECT_FALSE(gated.WriteHeader());
        // Closing a loader that never opened anything must do no harm and leave the handle at 0.
        gated.Close();
        EXPECT_EQ(gated.m_Handle, 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(files.Path("other.jp6")));
    // The counter-check: the same file opens with the member loader, which was given the right
    // text, so the refusals above come from the version text and not from the file.
    ASSERT_TRUE(loader.Open("pano.jp6"));
}

TEST_F(JP6LoaderTest, TheWriterLaysOutHeaderFacesAndChunks)
{
    Write("pano.jp6");
    const std::vector<u8> file = files.Get("pano.jp6");
    // The parser gets a bare pointer without a length, so the size has to be made sure of first.
    ASSERT_GE(file.size(), kJP6HeaderSize);
    const JP6Header h = JP6ParseHeader(file.data());
    EXPECT_EQ(std::string(h.signature, 3), "JP6");
    EXPECT_EQ(h.version, kJP6Version2Chunks);
    EXPECT_EQ(h.width, kSize);
    EXPECT_EQ(h.bitsPerPixel, 24);
    EXPECT_EQ(h.faceCount, 6);
    // The face bit goes by file position in version 2, not by cube face.
    const u32 bits[6] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};
    // Grows by the size of each face: the faces must follow the header and one another without
    // gaps.
    u32 expectedOffset = kJP6HeaderSize;
    for (u32 p = 0; p < 6; ++p)
    {
        SCOPED_TRACE(p);
        const JP6FaceEntry& e = h.faces[p];
        EXPECT_EQ(e.type, kJP6FaceType);
        EXPECT_EQ(e.flags, bits[p] | kJP6ChunkJpeg | kJP6ChunkDepth | kJP6ChunkAlpha);
        EXPECT_EQ(e.offset, expectedOffset);
        // The face's chunks, one after the other, fill its size exactly.
        const std::vector<u8> jpeg = SolidJpeg(kSize, kSize, kFaceColours[kCubeFaceOfPositionV2[p]]);
        // Rebuilds the bytes of one face from the same inputs that Write uses. Whoever changes the
        // chunks there has to change them here too.
        const std::vector<u8> expected = [&]
        {
            std::vector<u8> all = Chunk("JPG", jpeg);
            const std::vector<u8> z = Chunk("ZBF", {1, 2, 3});
            const std::vector<u8> a = Chunk("AL", {4, u8(0x10 + kCubeFaceOfPositionV2[p]), 0xFF, 0x80});
            all.insert(all.end(), z.begin(), z.end());
            all.insert(all.end(), a.begin(), a.end());
            return all;
        }();
        ASSERT_EQ(e.size, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + e.offset));
        expectedOffset += e.size;
    }
    // Nothing may follow the last face.
    EXPECT_EQ(expectedOffset, file.size());
}

TEST_F(JP6LoaderTest, TheWriterRefusesWhatWouldMakeABadFile)
{
    // Four bytes a pixel, where the header written for a panorama states 24 bits.
    CTestImage deep(kSize, kSize, kPixelFormatX8R8G8B8);
    EXPECT_FALSE(loader.Create("deep.jp6", &deep));
    CTestImage image(kSize, kSize, kPixelFormatR8G8B8);
    // Not a JPEG at all, yet accepted below: AddChunk checks the order and kind of chunks, not
    // what is in them.
    const u8 data[2] = {1, 2};
    EXPECT_FALSE(loader.AddChunk(kJP6ChunkJpeg, data, 2)); // nothing created
    ASSERT_TRUE(loader.Create("pano.jp6", &image));
    EXPECT_FALSE(loader.AddChunk(kJP6ChunkAlpha, data, 2)); // no face yet
    EXPECT_FALSE(loader.AddChunk(kJP6ChunkJpeg, nullptr, 0));
    EXPECT_FALSE(loader.AddChunk(0x200, data, 2));
    // Each JPEG chunk opens another face, so six calls use up the table. After that only chunks
    // for the sixth face are taken.
    for (u32 p = 0; p < 6; ++p)
        EXPECT_TRUE(loader.AddChunk(kJP6ChunkJpeg, data, 2));
    EXPECT_FALSE(loader.AddChunk(kJP6ChunkJpeg, data, 2)); // a seventh face
    EXPECT_TRUE(loader.AddChunk(kJP6ChunkDepth, data, 2)); // to the sixth
    // The name must not be empty, and four letters are too many; the chunks in these tests have
    // names of two or three.
    EXPECT_FALSE(loader.OpenChunk(""));
    EXPECT_FALSE(loader.OpenChunk("ABCD"));
    // The refused calls in between must not have spoiled the file that is being written.
    EXPECT_TRUE(loader.WriteHeader());
}

TEST_F(JP6LoaderTest, AlphaRunsGoIntoTheFourthByteRowAfterRow)
{
    Write("pano.jp6");
    ASSERT_TRUE(loader.Open("pano.jp6"));
    CTestImage alpha(kSize, kSize, kPixelFormatA8R8G8B8, 0, 0x00);
    // Extras belong to the face read last, so there is nothing to fetch before the first ReadFace.
    EXPECT_FALSE(loader.ReadExtra(&alpha, kJP6ChunkAlpha)); // no face read yet
    CTestImage face(kSize, kSize, kPixelFormatR8G8B8);
    ASSERT_TRUE(loader.ReadFace(&face)); // cube face 0
    // The runs written for this face cover 5 + 256 = 261 pixels, but the image has 256. The last
    // run must stop at the end of the image, which the guard check after the loop confirms.
    ASSERT_TRUE(loader.ReadExtra(&alpha, kJP6ChunkAlpha));
    // Five pixels of 0x10, then 256 of 0x80: past the first row, to the end.
    for (u32 i = 0; i < kSize * kSize; ++i)
        ASSERT_EQ(alpha.Get(i32(i % kSize), i32(i / kSize)), i < 5 ? 0x10000000u : 0x80000000u) << i;
    EXPECT_TRUE(alpha.GuardsIntact());
    EXPECT_TRUE(loader.ReadExtra(&alpha, kJP6ChunkDepth));
    // The JPEG is no extra: it is delivered by ReadFace only.
    EXPECT_FALSE(loader.ReadExtra(&alpha, kJP6ChunkJpeg));
    // The faces read on normally after the walk.
    ASSERT_TRUE(loader.ReadFace(&face));
    EXPECT_TRUE(NearColour(face.PixelAddress(0, 0), kFaceColours[1]));
}

TEST_F(JP6LoaderTest, AFaceWithoutAlphaIsOpaque)
{
    files.Put("pano.jp6", V2(kJP6Version2Chunks));
    ASSERT_TRUE(loader.Open("pano.jp6"));
    CTestImage face(kSize, kSize, kPixelFormatR8G8B8);
    ASSERT_TRUE(loader.ReadFace(&face));
    CTestImage alpha(kSize, kSize, kPixelFormatA8R8G8B8, 0, 0x00);
    // False means here that the face has no such chunk, but the image is written all the same:
    // every pixel gets alpha 0xFF, so a caller can use it without looking at the result.
    EXPECT_FALSE(loader.ReadExtra(&alpha, kJP6ChunkAlpha));
    for (u32 i = 0; i < kSize * kSize; ++i)
        ASSERT_EQ(alpha.Get(i32(i % kSize), i32(i / kSize)), 0xFF000000u) << i;
}

TEST_F(JP6LoaderTest, ErrorTextsAreCopiedAndTheResultIsFalse)
{
    // The codes run from -8110 to -8101. 0 and -8111 stand for values outside that range, which
    // get the general text. The texts are compared byte for byte, spelling and accents included,
    // so the encoding of this file matters.
    const std::pair<i32, const char*> texts[] = {
        {-8110, "Erreur d'écriture !"},
        {-8109, "Erreur flux invalide !"},
        {-8108, "Erreur pointeur de fichier null !"},
        {-8107, "Erreur Format de couleur inconnu !"},
        {-8106, "Erreur Source de donné inconnu !"},
        {-8105, "Erreur interne !"},
        {-8104, "Erreur decompression des données impossible !"},
        {-8103, "Erreur Lecture des donnés impossible !"},
        {-8102, "Erreur allocation buffer de lecture !"},
        {-8101, "Erreur de lecture !"},
        {0, "Erreur inconu !"},
        {-8111, "Erreur inconu !"},
    };
    for (const auto& [code, text] : texts)
    {
        char buffer[128] = {};
        // False is the expected result even when the text was found and copied, so it says nothing
        // about whether the code is known.
        EXPECT_FALSE(loader.GetErrorText(code, buffer, sizeof buffer));
        EXPECT_STREQ(buffer, text) << code;
    }
    // Seven bytes hold the six letters of "Erreur" and the terminator: a longer text is cut to fit
    // and still ends in a zero.
    char small[7];
    loader.GetErrorText(-8101, small, sizeof small);
    EXPECT_STREQ(small, "Erreur");
}
} // namespace
