// The seeds of the readers that had none: WAV files for the sound library
// and the engine's readers, an APC and an Ogg Vorbis sound from the
// project's encoders, the sample's levels built by level-build (and the
// zone, view and fixed-view records inside them), masked videos' alpha
// runs, oriented-box points, subtitle files, and the tools' JSON and glTF
// for their reader and index check.
#include "hdata/Json.h"
#include "hdata/LevelSource.h"
#include "hsound/OggEncoder.h"
#include "media/soundlib/Adpcm.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
void SaveText(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Le(u32 v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
    return out;
}

// A RIFF WAVE file of 16-bit samples, a rising tone.
std::string Wave(u32 frames, u32 rate, u16 channels, std::vector<i16>* pcm = nullptr)
{
    std::string data;
    for (u32 f = 0; f < frames; ++f)
        for (u16 c = 0; c < channels; ++c)
        {
            const i16 s = i16(8000.0 * std::sin(double(f) * (0.05 + 0.02 * c)));
            data += Le(u16(s), 2);
            if (pcm)
                pcm->push_back(s);
        }
    const u16 align = u16(2 * channels);
    const std::string fmt = Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) + Le(16, 2);
    const std::string body = "WAVE" + std::string("fmt ") + Le(16, 4) + fmt + "data" + Le(u32(data.size()), 4) + data;
    return "RIFF" + Le(u32(body.size()), 4) + body;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The records of `kind` in a level file: the item header's kind (its
// length before it) and the record's length after it.
std::vector<std::string> Records(const std::string& level, const std::string& kind)
{
    std::vector<std::string> records;
    const std::string key = Le(u32(kind.size()), 4) + kind;
    for (std::size_t at = level.find(key); at != std::string::npos; at = level.find(key, at + 1))
    {
        const std::size_t lengthAt = at + key.size();
        if (lengthAt + 4 > level.size())
            break;
        u32 length = 0;
        std::memcpy(&length, level.data() + lengthAt, 4);
        if (lengthAt + 4 + length <= level.size())
            records.push_back(level.substr(lengthAt + 4, length));
    }
    return records;
}
} // namespace

void WriteReaderSeeds(const fs::path& root, const fs::path& sampleLevels)
{
    for (const char* t : {"wave", "sound_wav", "sound_apc", "sound_ogg", "level", "zone_records", "alpha_runs",
                          "box_fitting", "subtitles", "json_gltf"})
        fs::create_directories(root / t);

    // WAV: mono and stereo; the sound library's and the engine's readers.
    for (const char* t : {"wave", "sound_wav"})
    {
        SaveText(root / t / "mono.wav", Wave(300, 11025, 1));
        SaveText(root / t / "stereo.wav", Wave(200, 22050, 2));
    }
    // APC from the codec's encoder, behind the header the readers take.
    for (u16 channels : {u16(1), u16(2)})
    {
        std::vector<i16> pcm;
        Wave(400, 22050, channels, &pcm);
        const bool stereo = channels == 2;
        const u32 bytes = u32(pcm.size() * 2);
        Adpcm_Init(kAdpcmVersion);
        u32 size = 0;
        if (Adpcm_GetEncodedSize(bytes, &size, stereo) != kAdpcmOk)
            continue;
        std::vector<u8> apc(size);
        if (Adpcm_Encode(pcm.data(), bytes, apc.data(), size, 22050, stereo) == kAdpcmOk)
            SaveText(root / "sound_apc" / (stereo ? "stereo.apc" : "mono.apc"), std::string(apc.begin(), apc.end()));
    }
    // Ogg Vorbis from the tool's encoder.
    for (int channels : {1, 2})
        SaveText(root / "sound_ogg" / (channels == 1 ? "mono.ogg" : "stereo.ogg"),
                 EncodeOggVorbis(2000, 22050, channels, 0.1f, [](u32 frame, int c) {
                     return 0.5f * std::sin(float(frame) * (0.05f + 0.02f * float(c)));
                 }));

    // The sample's levels through level-build, and their records.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(sampleLevels, ec))
    {
        if (entry.path().extension() != ".json")
            continue;
        const std::string text = ReadAll(entry.path());
        SaveText(root / "json_gltf" / ("level_" + entry.path().stem().string()), std::string(1, '\0') + text);
        JsonValue source;
        std::string error;
        std::vector<u8> file;
        if (!ParseJson(text, source, error) || !BuildLevel(source, file, error))
            continue;
        const std::string level(file.begin(), file.end());
        SaveText(root / "level" / (entry.path().stem().string() + ".lvl"), level);
        const char* const kinds[] = {"CZoneItem", "CViewItem", "CFixedViewItem"};
        for (u8 k = 0; k < 3; ++k)
        {
            const std::vector<std::string> records = Records(level, kinds[k]);
            for (std::size_t i = 0; i < records.size() && i < 3; ++i)
                SaveText(root / "zone_records" /
                             (std::string(kinds[k]) + "_" + entry.path().stem().string() + std::to_string(i)),
                         std::string(1, char(k)) + std::string(1, '\0') + records[i]);
        }
    }

    // Alpha runs over a 16 x 4 picture: four runs of 16 pixels (kept,
    // taken, two blends), on 16 bits before and after the tables and on 32.
    const std::string runs = {15, 0, 15, 31, 15, 10, 15, 20};
    for (u8 mode : {u8(0), u8(6), u8(1)})
        SaveText(root / "alpha_runs" / ("mode" + std::to_string(mode)), std::string{15, 3, char(mode)} + runs);

    // Points: a cube's corners, a flat square and a tetrahedron.
    const auto points = [](std::initializer_list<float> xyz) {
        std::string out;
        for (float f : xyz)
            out.append(reinterpret_cast<const char*>(&f), 4);
        return out;
    };
    SaveText(root / "box_fitting" / "cube",
             points({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
    SaveText(root / "box_fitting" / "square", points({0, 0, 2, 3, 0, 2, 3, 1, 2, 0, 1, 2}));
    SaveText(root / "box_fitting" / "tetrahedron", points({0, 0, 0, 2, 0.5f, 0, 0.5f, 2, 0.25f, 0.5f, 0.5f, 3}));

    // Subtitles: SubRip at the real minute and at 100 units, and the braced
    // frame form.
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n\r\n"
                            "2\r\n00:01:30,500 --> 00:01:31,000\r\nTwo\r\nlines\r\n\r\n";
    SaveText(root / "subtitles" / "srt60", "\1" + srt);
    SaveText(root / "subtitles" / "srt100", "\2" + srt);
    SaveText(root / "subtitles" / "braces", std::string(1, '\0') + "{100}{250}a|b\n{300}{400}one\n");

    // JSON under the glTF's rules; a glTF whose face names a vertex past its
    // three (its buffer after the zero byte), and one of a binary form.
    SaveText(root / "json_gltf" / "rules",
             std::string(1, '\1') + R"({"a": [1, -2.5e3, true, null], "a": "\u00e9\ud83d\ude00", "b": {"c": []}})");
    std::string buffer;
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
        buffer.append(reinterpret_cast<const char*>(&f), 4);
    for (u16 i : {u16(0), u16(1), u16(7)})
        buffer.append(reinterpret_cast<const char*>(&i), 2);
    const std::string gltf =
        R"({"asset": {"version": "2.0"}, "meshes": [{"name": "far", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
  "buffers": [{"byteLength": 42, "uri": "scene.bin"}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}]})";
    SaveText(root / "json_gltf" / "gltf_index", std::string(1, '\2') + gltf + std::string(1, '\0') + buffer);
    std::string json = gltf;
    json.replace(json.find(R"(, "uri": "scene.bin")"), std::strlen(R"(, "uri": "scene.bin")"), "");
    while (json.size() % 4)
        json += ' ';
    std::string bin = buffer;
    while (bin.size() % 4)
        bin += '\0';
    const std::string glb = "glTF" + Le(2, 4) + Le(u32(12 + 8 + json.size() + 8 + bin.size()), 4) +
                            Le(u32(json.size()), 4) + "JSON" + json + Le(u32(bin.size()), 4) + std::string("BIN\0", 4) +
                            bin;
    SaveText(root / "json_gltf" / "glb_index", std::string(1, '\2') + glb);
}
