// Writes a first corpus for each fuzz target, made with the engine's own
// writers: small archives (stored, compressed, nested, text), codec streams,
// text tables, panorama files, TGA pictures, a .db scene, save files and
// input sequences, the script debugger client's messages, sprites and sprite
// worlds, the game's save files, fans for the 3DNow! 16-bit rows, IX key
// frames of the longest blocks, and large IX key frames.
#include "SeedCheck.h"
#include "assets3d/DbScene.h"
#include "core/RecordingSaveSide.h"
#include "core/SaveFile.h"
#include "core/Sequencer.h"
#include "files/FileManager.h"
#include "files/StreamCodec.h"
#include "graphics/Tga.h"
#include "hdata/ArchiveWriter.h"
#include "host/Jpeg.h"
#include "host/SpriteFiles.h"
#include "media/BitmapFile.h"
#include "media/ix/IxEncoder.h"
#include "media/video/HnmFile.h"
#include "panorama/JP6Loader.h"
#include "raster/BufferImage.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// seeds_ix.cpp: the IX frames of the longest blocks, through the tests' own
// bit writer (whose picture type the encoder's header also names).
void WriteLongestIxFrameSeeds(const std::filesystem::path& folder);
// seeds_readers.cpp: the sound readers, levels and their records, alpha
// runs, box points, subtitles, the tools' JSON and glTF.
void WriteReaderSeeds(const std::filesystem::path& root, const std::filesystem::path& sampleLevels);

namespace
{
std::vector<u8> Bytes(const std::string& s)
{
    return std::vector<u8>(s.begin(), s.end());
}

void Save(const fs::path& path, const std::vector<u8>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Put32(std::vector<u8>& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(v >> (8 * i)));
}

std::string Text(std::size_t n)
{
    std::string out;
    const char* words[] = {"scene ", "zone\r\n", "sprite ", "warp ", "level\n"};
    for (std::size_t i = 0; out.size() < n; ++i)
        out += words[(i * 7 + i / 3) % 5];
    out.resize(n);
    return out;
}
struct DevEngine : CFileManagerEngine
{
    bool IsDevMode() const override { return true; }
    void SetGameVersion(i32, i32, i32) override {}
};

// Panorama files from the loader's writer, in a game folder of their own
// (the file manager writes data names only), then moved into the corpus.
void PanoramaSeeds(const fs::path& dir)
{
    const fs::path game = dir / ".game";
    fs::create_directories(game / "CMN/CMN");
    DevEngine engine;
    CFileManager files;
    files.SetEngine(&engine);
    files.SetRootPath(game.string().c_str());
    files.ReadInstallDescription(nullptr);
    for (u32 variant = 0; variant < 2; ++variant)
    {
        const u32 size = variant ? 16 : 8;
        const CPixelFormat bgr(kPixelFormatR8G8B8);
        CBufferImage shape(size, size, &bgr, nullptr);
        CJP6Loader writer(&files);
        writer.CheckVersion("v2.00.00");
        writer.Create("seed.jp6", &shape);
        for (u32 p = 0; p < kJP6FaceCount; ++p)
        {
            std::vector<u8> pixels(std::size_t(size) * size * 3, u8(p * 40));
            std::vector<u8> jpeg;
            HostEncodeJpeg(pixels.data(), size, size, 3, size * 3, 75, jpeg);
            writer.AddChunk(kJP6ChunkJpeg, jpeg.data(), u32(jpeg.size()));
            if (variant)
            {
                const u8 depth[4] = {1, 2, 3, 4};
                const u8 alpha[6] = {9, 0x40, 0x7F, 0xFF, 0xFF, 0x10};
                writer.AddChunk(kJP6ChunkDepth, depth, 4);
                writer.AddChunk(kJP6ChunkAlpha, alpha, 6);
            }
        }
        writer.WriteHeader();
        writer.Close();
        fs::rename(game / "CMN/CMN/seed.jp6", dir / ("seed" + std::to_string(variant) + ".jp6"));
    }
    fs::remove_all(game);
}

void TgaSeeds(const fs::path& dir)
{
    const u32 ids[2] = {kPixelFormatR5G6B5, kPixelFormatR8G8B8};
    for (u32 i = 0; i < 2; ++i)
    {
        const CPixelFormat format(ids[i]);
        CBufferImage image(4, 3, &format);
        for (u32 b = 0; b < 4 * 3 * format.BytesPerPixel(); ++b)
            image.data[b] = u8(b * 17);
        std::ostringstream out;
        TgaSave(out, image);
        const std::string bytes = out.str();
        Save(dir / ("seed" + std::to_string(i) + ".tga"), std::vector<u8>(bytes.begin(), bytes.end()));
    }
    // Run-length coded and colour-mapped: a palette of two 24-bit entries,
    // a run packet and a raw packet of indices, bottom-up.
    Save(dir / "seed_rle.tga",
         {0, 1, 9, 0, 0, 2, 0, 24, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0, 0, 255, 0, 0, 0, 255, 0x83, 1, 0x01, 0, 1});
}
} // namespace

// The debugger client's messages as the socket carries them: code, byte
// count, bytes. Breakpoint records are 264 bytes (a path of 260, the line),
// value records 4376 (type, a name of 268, size, data of 4096, unused).
void Frame(std::vector<u8>& out, u32 code, const std::vector<u8>& record = {})
{
    Put32(out, code);
    Put32(out, static_cast<u32>(record.size()));
    out.insert(out.end(), record.begin(), record.end());
}

std::vector<u8> Record(std::size_t size, std::size_t at, const std::string& text, std::size_t at2 = 0,
                       const std::string& text2 = "")
{
    std::vector<u8> r(size, 0);
    std::copy(text.begin(), text.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(text2.begin(), text2.end(), r.begin() + static_cast<std::ptrdiff_t>(at2));
    return r;
}

void DebugLinkSeeds(const fs::path& folder)
{
    std::vector<u8> session;
    std::vector<u8> breakpoint = Record(264, 0, "/GAME/SCP/DEV.SCP");
    breakpoint[260] = 6;
    Frame(session, 3, breakpoint);
    Frame(session, 3, breakpoint);
    Frame(session, 7, breakpoint);
    Frame(session, 5, Record(4376, 4, "t.x"));
    Frame(session, 6, Record(4376, 4, "n", 276, "7"));
    Frame(session, 5, Record(4376, 4, "s"));
    for (u32 code : {8u, 9u, 10u, 1u, 0u, 4u, 11u})
        Frame(session, code);
    Frame(session, 2);
    Save(folder / "session", session);

    std::vector<u8> bad;
    Frame(bad, 3, Record(10, 0, "short"));
    Frame(bad, 5, Record(100, 4, "n"));
    Frame(bad, 6, Record(4376, 4, "t.y", 276, "("));
    Save(folder / "bad_sizes", bad);
}

// Fans for raster_fan that draw each 3DNow! Texture16 and Texture8 row
// (137-240) on both 16-bit layouts: the row by index (option bit 2) under
// the 3DNow! class, the 32-bit depth image (the Zi32 rows test it, the
// perspective ones need one bound), the 5-6-5 texture or the 8-bit one with
// its shade table, a fan of two triangles over the whole 37 x 29 target
// (wider than 32 pixels, so the perspective rows draw themselves, not their
// linear twins). The 5-5-5 seeds also take a key that keys nothing (bit 16
// set, or 256 and more) and Var amounts outside 0..1 (option bit 4).
void RasterFanSeeds(const fs::path& dir)
{
    fs::create_directories(dir);
    const auto putFloat = [](std::vector<u8>& out, float f) { Put32(out, std::bit_cast<u32>(f)); };
    const float fan[4][9] = {{0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 0.2f, 0.4f, 0.6f, 0.1f},
                             {36.5f, 2.0f, 0.5f, 0.9f, 0.1f, 0.9f, 0.3f, 0.5f, 1.0f},
                             {30.0f, 28.5f, 0.25f, 0.8f, 1.0f, 0.5f, 1.0f, 0.0f, 0.7f},
                             {2.0f, 27.0f, 0.8f, 0.1f, 0.9f, 1.0f, 0.0f, 0.3f, 0.4f}};
    for (u32 row = 137; row <= 240; ++row)
    {
        const bool indexed = row <= 188;
        for (u8 layout = 0; layout < 2; ++layout)
        {
            const u8 options = layout ? 6 : 2;
            std::vector<u8> out = {layout, 5};
            Put32(out, row);
            for (u16 c : {u16(0), u16(0), u16(36), u16(28)})
            {
                out.push_back(u8(c));
                out.push_back(u8(c >> 8));
            }
            out.push_back(1);
            out.push_back(indexed ? 6 : 1);
            out.push_back(options);
            if (options & 4)
            {
                Put32(out, indexed ? 0x1A7u : 0x15A5Au);
                for (float f : {1.5f, -0.25f, 0.5f})
                    putFloat(out, f);
            }
            for (const auto& v : fan)
                for (float f : v)
                    putFloat(out, f);
            Save(dir / ("row" + std::to_string(row) + (layout ? "_555" : "_565")), out);
        }
    }
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* t : {"bigfile", "codec", "text_table", "jp6", "tga", "db_scene", "lua40_rewrite",
                          "saved_arrays", "debug_link", "save", "sequence"})
        fs::create_directories(root / t);
    DebugLinkSeeds(root / "debug_link");

    // Sprite item records (after a first byte of 0: the header claims them
    // whole): one animation with two sounds and a transition, and a record
    // of no animation.
    fs::create_directories(root / "spw_records");
    {
        auto name = [](std::vector<u8>& out, const std::string& text)
        {
            Put32(out, static_cast<u32>(text.size()));
            out.insert(out.end(), text.begin(), text.end());
        };
        std::vector<u8> one = {0};
        name(one, "Bird");
        name(one, "spw\\abxc.spw");
        Put32(one, 1);
        one.push_back(1);
        Put32(one, 2);
        name(one, "idle");
        one.insert(one.end(), {1, 1, 1, 0});
        for (u32 v : {0u, 4u, 5u, 9u, 0xFFFFFFFFu, 0u, 0u})
            Put32(one, v);
        one.insert(one.end(), {1, 0, 1});
        for (u32 v : {100u, 0u, 50u, 0x42C80000u, 0x447A0000u, 0xFFFFFFFFu, 2u})
            Put32(one, v);
        name(one, "a.wav");
        name(one, "b.wav");
        Put32(one, 1);
        name(one, "d_wave");
        Put32(one, 100);
        Put32(one, 250);
        name(one, "idle");
        Save(root / "spw_records" / "one", one);
        std::vector<u8> none = {0};
        name(none, "Box");
        name(none, "spr\\box.spr");
        Put32(none, 0);
        none.push_back(0);
        Put32(none, 0);
        name(none, "");
        Save(root / "spw_records" / "none", none);
    }

    // Card states: two records (cards 3 and 8), a record for an unknown card,
    // a block cut short; link markup in both code pages.
    fs::create_directories(root / "card_states");
    Save(root / "card_states" / "two", {2, 0, 0, 0, 3, 0, 0, 0, 1, 8, 0, 0, 0, 1});
    Save(root / "card_states" / "unknown", {1, 0, 0, 0, 9, 0, 0, 0, 1});
    Save(root / "card_states" / "short", {2, 0, 0, 0, 3, 0, 0, 0, 1, 8});
    fs::create_directories(root / "strip_links");
    Save(root / "strip_links" / "link", Bytes("B@12[Caves] today"));
    Save(root / "strip_links" / "long", Bytes("B@12345678901234567[Caves]"));
    Save(root / "strip_links" / "dbcs", Bytes("A@3[\x82\xa0@]\x82"));

    // Game saves: the header with and without the user part, a 4 x 3
    // picture, a global of each plain kind, the journal and the interface
    // state with two objects, two subjects told and a card.
    fs::create_directories(root / "save_file");
    auto gameSave = [&](const char* name, bool user) {
        std::vector<u8> out = Bytes("SAV");
        out.push_back(1);
        auto u32le = [&out](u32 v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<u8>(v >> (8 * i)));
        };
        auto text = [&](const std::string& t) {
            u32le(static_cast<u32>(t.size()));
            out.insert(out.end(), t.begin(), t.end());
        };
        u32le(5);
        text("seed");
        text("01/02/2003 04:05:06");
        if (user)
        {
            for (u8 c : Bytes("USR"))
                out.push_back(c);
            u32le(7);
        }
        u32le(4);
        u32le(3);
        for (u32 i = 0; i < 12; ++i)
            u32le(0xFF000000u | i * 0x10203);
        out.push_back(1);
        text("count");
        u32le(0x40600000); // 3.5
        out.push_back(2);
        text("place");
        text("quai");
        out.push_back(3);
        text("open");
        out.push_back(1);
        out.push_back(7);
        u32le(2);
        u32le(0);
        u32le(3);
        text("p.spr");
        text("v.avi");
        u32le(2);
        u32le(5);
        text("");
        text("");
        u32le(1);
        u32le(2);
        out.push_back(8);
        u32le(2);
        text("Key");
        u32le(10);
        u32le(0xFFFFFFFF);
        text("");
        u32le(0);
        u32le(3);
        u32le(2);
        text("a");
        text("b");
        u32le(1);
        u32le(3);
        out.push_back(1);
        Save(root / "save_file" / name, out);
    };
    gameSave("user", true);
    gameSave("no_user", false);

    // Profile files: a two-byte length of config.ini, then Media.ini.
    fs::create_directories(root / "profile_settings");
    auto profile = [&](const char* name, const std::string& settings, const std::string& media) {
        std::vector<u8> out = {static_cast<u8>(settings.size()), static_cast<u8>(settings.size() >> 8)};
        out.insert(out.end(), settings.begin(), settings.end());
        out.insert(out.end(), media.begin(), media.end());
        Save(root / "profile_settings" / name, out);
    };
    profile("created",
            "[OPTIONS]\r\nbSubtitle=1\r\nbUseHardware=0\r\nbUse32=1\r\nnWarpSpeed=2\r\nnResolution=1\r\n"
            "nVolume=100\r\n",
            "");
    profile("seen", "[OPTIONS]\r\nnWarpSpeed=7\r\nbSubtitle=yes\r\nnVolume=1000\r\n",
            "avi\\Logo.avi\navi\\INTRO.AVI\r\n" + std::string(300, 'm') + "\navi\\Intro.avi");
    profile("odd", "[options]\nbUse32='1'\n[OPTIONS]\n;nVolume=5\nnVolume\n", "\n\n");
    // A value of NUL bytes: the key is found and reads as the empty text.
    static const char nulValue[] = "[OPTIONS]\r\nnWarpSpeed=\0\0\r\n";
    profile("nul_value", std::string(nulValue, sizeof nulValue - 1), "");

    for (int variant = 0; variant < 3; ++variant)
    {
        const fs::path path = root / "bigfile" / ("seed" + std::to_string(variant) + ".bf");
        CArchiveWriter writer;
        std::string error;
        writer.Create(path.string(), error);
        writer.AddFile("readme.txt", Bytes("line one\r\nline two\r\n"), variant == 1, error);
        writer.AddFile("Scp\\Global.scp", Bytes(Text(300)), variant != 0, error);
        writer.AddFile("Levels\\Intro\\Scene.dat", Bytes(Text(variant == 2 ? 3000 : 40)), variant != 0,
                       error);
        if (variant == 2)
            writer.AddFolder("Empty", error);
        writer.Finish(error);
    }
    {
        // A long packed entry read in large pieces: the target takes its
        // choices from the archive's bytes, and those of the stored entry
        // written first (right behind the header) repeat 199, 255, 199, so
        // that from whichever byte the walk starts at it goes round reading
        // 1 + 255 x 300 bytes, reading 1 + 199 x 300 and seeking to
        // 199 x 97 - 3000. The packed entry decodes to 200,000 bytes of words
        // in no period from some 40 KB, more than the reader's 16 KB buffer of
        // packed bytes takes at once.
        std::vector<u8> steer;
        for (int i = 0; i < 1000; ++i)
            steer.insert(steer.end(), {199, 255, 199});
        std::string words;
        const char* pieces[] = {"scene ", "zone\r\n", "sprite ", "warp ", "level\n", "x", "yy ", "7"};
        for (u32 x = 12345; words.size() < 200000;)
        {
            x = x * 1103515245u + 12345u;
            words += pieces[(x >> 16) % 8];
        }
        words.resize(200000);
        CArchiveWriter writer;
        std::string error;
        writer.Create((root / "bigfile" / "long_packed.bf").string(), error);
        writer.AddFile("Steer.bin", steer, false, error);
        writer.AddFile("Long.txt", Bytes(words), true, error);
        writer.Finish(error);
    }

    // IX key frames of 320 x 320 pixels as the target takes them (a first
    // byte for 320 a side and the header as it stands), their coefficients
    // enough for several refills of the decoder's nibble reader: a picture
    // of fine detail, at the best quality whose frame stays within the
    // target's 64 KB.
    fs::create_directories(root / "ix_frame");
    {
        constexpr int kSide = 320;
        std::vector<u32> picture(std::size_t(kSide) * kSide);
        u32 x = 2463534242u;
        for (u32& p : picture)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            p = x & 0x00FFFFFFu;
        }
        CIxEncoder encoder;
        encoder.SetSize(kSide, kSide);
        std::vector<u8> payload;
        for (int quality = 60; quality >= 1; quality -= 10)
            if (encoder.EncodeFrame(picture.data(), nullptr, quality, true, payload) && payload.size() < 65535)
            {
                std::vector<u8> out = {0xC0 | 0x30 | 0x0C}; // key, raw header, 320 x 320, 5-5-5
                out.insert(out.end(), payload.begin(), payload.end());
                Save(root / "ix_frame" / "key320", out);
                break;
            }
    }

    for (std::size_t n : {0, 5, 16, 17, 100, 2000})
    {
        const std::string text = Text(n);
        std::vector<u8> stream;
        CompressBuffer(text.data(), static_cast<u32>(text.size()), stream);
        Save(root / "codec" / ("seed" + std::to_string(n)), stream);
    }

    std::vector<u8> table(Bytes("STRv02.00.00"));
    Put32(table, 0);
    Put32(table, 3);
    const u32 records[3][3] = {{30, 4, 6}, {10, 0, 3}, {20, 2, 0}};
    for (const auto& r : records)
    {
        Put32(table, r[0]);
        Put32(table, r[1]);
        Put32(table, r[2]);
        Put32(table, 0);
    }
    for (const std::string& s :
         {std::string("ten"), std::string("v2"), std::string("v30."), std::string("thirty")})
        table.insert(table.end(), s.begin(), s.end());
    Save(root / "text_table" / "seed.str", table);

    Save(root / "lua40_rewrite" / "seed.scp",
         Bytes("#!\nSCENE = {}\nfunction SCENE.Initialize() %print([[a [[b]] c]]) end\n"
               "function SCENE:Clic(a) local t = {n = 2} for k, v in t do tinsert(t, k) end end --[[ x\n"));
    std::vector<u8> array(Bytes("s"));
    Put32(array, 4);
    for (u8 c : Bytes("list"))
        array.push_back(c);
    for (u8 c : Bytes("tn"))
        array.push_back(c);
    Put32(array, 0x3F800000); // 1.0: one pair
    array.push_back('n');
    Put32(array, 0x3F800000);
    array.push_back('s');
    Put32(array, 3);
    for (u8 c : Bytes("one"))
        array.push_back(c);
    Save(root / "saved_arrays" / "seed.sav", array);

    PanoramaSeeds(root / "jp6");
    TgaSeeds(root / "tga");

    // A scene with a record of every kind.
    CDbScene scene;
    scene.environnement["author"] = "seed";
    CDbMesh& mesh = scene.meshes["m"];
    mesh.name = "m";
    mesh.vertexCount = 3;
    mesh.faceCount = 1;
    mesh.cornerCount = 3;
    mesh.materialNames = {"mat"};
    mesh.positions = {C3DVector(0, 0, 1), C3DVector(1, 0, 1), C3DVector(0, 1, 1)};
    mesh.faceMaterials = {0};
    mesh.cornerVertices = {0, 1, 2};
    mesh.texCoords1 = {C2DVector(0, 0), C2DVector(1, 0), C2DVector(0, 1)};
    mesh.facePlanes = {CDbPlane{C3DVector(0, 0, 1), 1.0f}};
    scene.hierarchy["n"].name = "n";
    scene.hierarchy["n"].meshName = "m";
    scene.hierarchy["n"].colours = {CColor(0xFF00FF00)};
    scene.materials["mat"].strings[0] = "mat";
    CDbAnimation& anim = scene.animations["a"];
    anim.name = "a";
    anim.tcbRotations.resize(1);
    anim.tcbPositions.resize(1);
    anim.morphs.resize(1);
    anim.events = {CDbEventKey{3, "evt"}};
    anim.positions = {CDbPositionKey{0, C3DVector(1, 2, 3)}};
    scene.cameras["c"].name = "c";
    scene.lights["l"].name = "l";
    {
        std::ofstream db(root / "db_scene" / "seed.db", std::ios::binary);
        scene.Write(db);
    }
    // A mesh for the runtime builder's every branch: two faces sharing an
    // edge with a crease and two materials, marked corners, frame names and
    // vertex frames.
    {
        CDbScene framed;
        CDbMesh& m = framed.meshes["f"];
        m.name = "f";
        m.vertexCount = 4;
        m.faceCount = 2;
        m.cornerCount = 6;
        m.materialNames = {"a", "b"};
        m.positions = {C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(1, 1, 0.5f)};
        m.cornerVertices = {0, 1, 2, 2, 1, 3};
        m.faceMaterials = {0, 1};
        m.cornerNormals = {C3DVector(0, 0, 1), C3DVector(0, 0, 1), C3DVector(0, 0, 1),
                           C3DVector(0, 0.5f, 1), C3DVector(0, 0, 1), C3DVector(0.3f, 0.3f, 1)};
        m.cornerColours = {CColor(0x00FF0000), CColor(0), CColor(0xFFFF0000),
                           CColor(0x00FF0000), CColor(0), CColor(0)};
        m.nameList = {"f", "g"};
        m.vertexBytes = {1, 0, 1, 0};
        std::ofstream db(root / "db_scene" / "framed.db", std::ios::binary);
        framed.Write(db);
    }
    // The scene set-up starts from the same scene and the texture loading
    // from the TGA seeds.
    fs::create_directories(root / "scene_setup");
    fs::copy_file(root / "db_scene" / "seed.db", root / "scene_setup" / "seed.db",
                  fs::copy_options::overwrite_existing);
    fs::create_directories(root / "texture_load");
    for (const auto& entry : fs::directory_iterator(root / "tga"))
        if (!FuzzerAddedName(entry.path().filename().string()))
            fs::copy_file(entry.path(), root / "texture_load" / entry.path().filename(),
                          fs::copy_options::overwrite_existing);

    // db-import: a form byte (0 OBJ, then its material file after a zero
    // byte; 1 glTF), then the file.
    fs::create_directories(root / "db_import");
    {
        std::ofstream obj(root / "db_import" / "quad.obj", std::ios::binary);
        obj << '\0' << "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
                       "usemtl a\nf 1/1/1 2/2/1 3/2/1 4/1/1\n"
            << '\0' << "newmtl a\nKd 1 0.5 0.25\nd 0.5\n";
        std::ofstream gltf(root / "db_import" / "scene.gltf", std::ios::binary);
        gltf << '\1'
             << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],)"
                R"("nodes":[{"name":"t","mesh":0},{"name":"c","camera":0,"translation":[0,0,3]}],)"
                R"("cameras":[{"type":"perspective","perspective":{"yfov":0.8,"znear":0.1,"zfar":50}}],)"
                R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
                R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
                R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],)"
                R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
                R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
                R"("min":[0,0,0],"max":[1,1,0]}]})";
    }
    // Their conversion: the same inputs.
    fs::create_directories(root / "db_convert");
    for (const auto& entry : fs::directory_iterator(root / "db_import"))
        if (!FuzzerAddedName(entry.path().filename().string()))
            fs::copy_file(entry.path(), root / "db_convert" / entry.path().filename(),
                          fs::copy_options::overwrite_existing);

    // Save files: the first byte says whether a 4 x 3 picture block follows
    // the header.
    for (int picture = 0; picture < 2; ++picture)
    {
        RecordingSaveSide side;
        side.numbers["count"] = 3.5f;
        side.strings["place"] = "quai";
        side.bools["open"] = true;
        side.inventory = {"Key", "Map"};
        side.arrays["doors"] = {1.0f, 0.0f};
        const fs::path path = root / "save" / ("seed" + std::to_string(picture));
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return 1;
        std::fputc(picture, file);
        SaveHeader header;
        header.recordCount = 6;
        header.name = "seed";
        header.date = "01/02/2003 04:05:06";
        WriteSaveHeader(file, header, nullptr);
        if (picture)
        {
            WriteSaveU32(file, 4);
            WriteSaveU32(file, 3);
            for (u32 i = 0; i < 12; ++i)
                WriteSaveU32(file, 0xFF000000u | i * 0x10203);
        }
        for (auto [name, type] : {std::pair<const char*, u32>{"bag", kSaveInventory},
                                  {"count", kSaveNumber},
                                  {"doors", kSaveArray},
                                  {"open", kSaveBoolean},
                                  {"place", kSaveString}})
            WriteSaveVariable(file, name, type, side);
        std::fclose(file);
    }

    // Sequences: keys and mouse events, then the end; the first four bytes
    // also set the fuzzer's clock.
    {
        const SequenceEvent events[] = {
            {kSequenceKey, 30, 1, 0, 10},           {kSequenceMouse, 1, 5, -3, 20},
            {kSequenceKey, 30, 0, 0, 40},           {kSequenceMouse, 0, -900, 900, 41},
            {kSequenceKey, 200, 1, 0, 50},          {7, 0, 0, 0, 60},
            {kSequenceMouse, 2, 1, 1, 0xFFFFFF00u}, {}};
        std::vector<u8> bytes;
        for (const SequenceEvent& e : events)
        {
            u8 b[kSequenceEventSize];
            EncodeSequenceEvent(e, b);
            bytes.insert(bytes.end(), b, b + sizeof b);
        }
        Save(root / "sequence" / "seed.seq", bytes);
    }

    // Layout inputs: a header of settings (code page, metrics, widths,
    // character set, modes, flags, frame, margins, spacing, a segment), then
    // a Western or a Shift-JIS text.
    fs::create_directories(root / "text_layout");
    const std::string layoutTexts[] = {Text(300), "\x82\xA0\x82\xA2\x81\x42\x81\x75\x82\xA4 abc ?\r\n\x82\xA0"};
    for (int variant = 0; variant < 4; ++variant)
    {
        std::vector<u8> input = {static_cast<u8>(variant % 2), 16, 13, 8, 8};
        for (int i = 0; i < 4 * 5; ++i)
            input.push_back(static_cast<u8>(i * 37 + variant));
        input.push_back(0);
        const u8 settings[] = {static_cast<u8>(variant % 2 ? 2 : 0), 0, 2, static_cast<u8>(variant), 0,
                               static_cast<u8>(0x09 | (variant << 4)), 0, 0, 0, 0, 200, 0, 100, 0, 2, 2, 2, 2, 100,
                               1, 4, 10};
        input.insert(input.end(), std::begin(settings), std::end(settings));
        const std::string& text = layoutTexts[variant % 2];
        input.insert(input.end(), text.begin(), text.end());
        Save(root / "text_layout" / ("seed" + std::to_string(variant)), input);
    }

    // Sprites and sprite worlds of the test encoder behind the four steering
    // bytes (layout, sealing, reader; the clips' seed).
    fs::create_directories(root / "sprite_lib");
    sprite_files::Picture a = sprite_files::Solid(5, 3, 0x80FF8040, 1, -2);
    a.pixels[4] = 0;
    a.hits[7] = false;
    sprite_files::Picture b = sprite_files::Solid(9, 1, 0xFF102030, 30, 2);
    b.face = 4;
    const std::string files[] = {sprite_files::Sprite({a, sprite_files::Solid(1, 2, 0xFFFFFFFF), a}),
                                 sprite_files::World({{a, b}, {}, {b}})};
    for (int variant = 0; variant < 6; ++variant)
    {
        std::vector<u8> input = {static_cast<u8>(variant % 3 | (variant & 1 ? 4 : 0)), 7, 11, 13};
        const std::string& file = files[variant % 2];
        input.insert(input.end(), file.begin(), file.end());
        Save(root / "sprite_lib" / ("seed" + std::to_string(variant)), input);
    }
    // The TGA item: a screen-format byte and a place byte before each TGA
    // seed.
    fs::create_directories(root / "tga_item");
    for (const auto& entry : fs::directory_iterator(root / "tga"))
    {
        if (FuzzerAddedName(entry.path().filename().string()))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<u8> tga((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (u8 v = 0; v < 3; ++v)
        {
            std::vector<u8> input = {v, static_cast<u8>(v * 90)};
            input.insert(input.end(), tga.begin(), tga.end());
            Save(root / "tga_item" / (entry.path().stem().string() + "_" + std::to_string(v)), input);
        }
    }
    // Hnm files from the writer, after the stream byte (bit 2: the file
    // loops): pictures and sound of two streams, a user chunk, odd lengths,
    // an end marker.
    fs::create_directories(root / "hnm_file");
    for (int variant = 0; variant < 3; ++variant)
    {
        CHnmWriter writer;
        writer.header.width = 16;
        writer.header.height = 8;
        writer.header.hasSound = variant > 0;
        writer.header.soundStreams = u8(variant);
        writer.header.frameDuration = u16(variant * 8);
        for (u32 n = 0; n < 3; ++n)
        {
            const std::vector<u8> picture(5 + n * 7 + variant, u8(n));
            writer.BeginFrame();
            writer.AddChunk(variant == 2 ? "JP" : "IX", 0, picture.data(), picture.size());
            for (u8 s = 0; s < variant; ++s)
                writer.AddChunk("AA", s, picture.data(), n == 0 ? picture.size() : 3);
            if (n == 1)
                writer.AddChunk("ZZ", 9, "user", 4);
            writer.EndFrame();
        }
        if (variant == 1)
            writer.AddEndMarker();
        std::vector<u8> input = {u8(variant | (variant == 1 ? 4 : 0))};
        const std::vector<u8> file = writer.Bytes();
        input.insert(input.end(), file.begin(), file.end());
        Save(root / "hnm_file" / ("seed" + std::to_string(variant)), input);
    }
    // One Hnm frame for the frame step: the four depths, with and without
    // sound, a picture chunk of each codec (a few bytes each) and a sound
    // chunk whose APC header says 400 mono frames at 22,050 a second.
    fs::create_directories(root / "hnm_frame");
    for (int variant = 0; variant < 8; ++variant)
    {
        CHnmWriter writer;
        writer.BeginFrame();
        const char* tags[] = {"IX", "JP", "XV"};
        const std::vector<u8> picture(24 + variant, u8(variant * 17));
        writer.AddChunk(tags[variant % 3], 0, picture.data(), picture.size());
        std::vector<u8> apc = {'V', 'E', 'L', 'K', '_', 'A', 'P', 'C', '1', '.', '2', '0'};
        for (u32 v : {400u, 22050u, 0u, 0u, 0u})
            for (int k = 0; k < 4; ++k)
                apc.push_back(u8(v >> (8 * k)));
        apc.resize(32 + 32 * 8, 0x5A);
        writer.AddChunk("AA", 0, apc.data(), apc.size());
        writer.EndFrame();
        const std::vector<u8> file = writer.Bytes();
        // The frame's chunks, after its length word.
        std::vector<u8> input = {u8(variant), 1, 0, u8(variant & 1)};
        input.insert(input.end(), file.begin() + kHnmHeaderSize + 4, file.end());
        Save(root / "hnm_frame" / ("seed" + std::to_string(variant)), input);
    }
    WriteLongestIxFrameSeeds(root / "ix_frame");
    // BMP files: a 4-bit and an 8-bit paletted picture (one top-down), a
    // 1-bit one, 16, 24 and 32 bits.
    fs::create_directories(root / "bitmap");
    {
        const std::vector<u32> colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        auto pattern = [](u32 x, u32 y) { return (x * 7 + y * 3) % 5; };
        const struct
        {
            u16 bits;
            bool topDown;
        } kinds[] = {{1, false}, {4, false}, {8, true}, {16, false}, {24, false}, {32, true}};
        for (const auto& kind : kinds)
        {
            const std::vector<u32> table = kind.bits == 1 ? std::vector<u32>{0, 0xFFFFFF} : colours;
            const std::vector<u8> file = MakeBitmapFile(
                5, 3, kind.bits, table,
                [&](u32 x, u32 y) { return kind.bits <= 8 ? pattern(x, y) % table.size() : x * 0x102030u + y; },
                kind.topDown);
            Save(root / "bitmap" / ("seed" + std::to_string(kind.bits) + ".bmp"), file);
        }
    }
    // Link texts: a code-page byte (odd: Shift-JIS), then the markup.
    fs::create_directories(root / "link_text");
    const std::string markups[] = {std::string("\0@12[Card]\r\n_7[Old] x @5x[abc] [y] a@b", 38),
                                   "\1@3[\x81\x40\x83\x5B]z @123456789012345[q]"};
    for (int i = 0; i < 2; ++i)
        Save(root / "link_text" / ("seed" + std::to_string(i)),
             std::vector<u8>(markups[i].begin(), markups[i].end()));
    RasterFanSeeds(root / "raster_fan");
    WriteReaderSeeds(root, HALCYTE_SAMPLE_LEVELS);
    return 0;
}
