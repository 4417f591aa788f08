// The readers on sound files that no one here wrote: the WAV files of
// alsa-utils against their own RIFF headers and data, the Ogg Vorbis files of
// the freedesktop sound theme against libvorbisfile's own ov_read. A test is
// skipped where its package's files are absent.
#include "graphics/DirectFiles.h"
#include "media/sound/ApcOggReader.h"
#include "media/sound/SoundFiles.h"
#include "media/sound/WavReader.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The error_code overload turns a missing folder into an empty list instead of an exception, and
// the tests skip on that. Sorting gives a fixed order, since directory iteration promises none.
std::vector<std::filesystem::path> FilesIn(const char* folder, const char* extension)
{
    std::vector<std::filesystem::path> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == extension)
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened gives an empty vector, which ParseRiff answers with ok left false.
std::vector<u8> ReadHostFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The top byte is widened before its shift, as a set high bit would not fit a signed int. The
// bytes 44 AC 00 00 give 0xAC44, or 44100.
u32 Le32(const u8* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
}

// The format and data chunk of a RIFF WAVE file, read from its bytes.
struct RiffWave
{
    u16 channels = 0, bits = 0;
    u32 rate = 0;
    std::vector<u8> data;
    // Set only when a fmt chunk was read before the data chunk.
    bool ok = false;
};

// Walks the chunks from byte 12, after the RIFF size and the WAVE tag, and stops at the first data
// chunk. It shares no code with the reader under test, so an error in one cannot hide in the
// other.
RiffWave ParseRiff(const std::vector<u8>& bytes)
{
    RiffWave wave;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4))
        return wave;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const u32 size = Le32(&bytes[at + 4]);
        const std::size_t body = at + 8;
        // A chunk that claims more bytes than the file holds ends the walk, leaving ok false.
        if (body + size > bytes.size())
            break;
        // The bit depth ends at byte 16 of the chunk, so a shorter one cannot be read.
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16)
        {
            wave.channels = static_cast<u16>(bytes[body + 2] | (bytes[body + 3] << 8));
            wave.rate = Le32(&bytes[body + 4]);
            wave.bits = static_cast<u16>(bytes[body + 14] | (bytes[body + 15] << 8));
            format = true;
        }
        else if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            wave.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                             bytes.begin() + static_cast<std::ptrdiff_t>(body + size));
            wave.ok = format;
            return wave;
        }
        // RIFF pads odd chunks to an even length: a 5-byte body at 20 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    return wave;
}

class RealSoundFileTest : public ::testing::Test
{
protected:
    // The files member is built before this body runs and outlives the destructor's body, so the
    // readers never hold a pointer to a dead manager.
    RealSoundFileTest() { SetSoundFileManager(&files.manager); }
    ~RealSoundFileTest() override { SetSoundFileManager(nullptr); }
    // The host file as a data name of the game folder.
    std::string Bring(const std::filesystem::path& path)
    {
        // Only the file name is kept, without its host folder, and the reader is given the same
        // name.
        files.Put(path.filename().string(), ReadHostFile(path));
        return path.filename().string();
    }
    CDirectFiles files;
};

TEST_F(RealSoundFileTest, AlsaWavFilesReadAsTheirHeadersSay)
{
    const auto wavs = FilesIn("/usr/share/sounds/alsa", ".wav");
    if (wavs.empty())
        GTEST_SKIP() << "alsa-utils' sounds are not installed";
    for (const auto& path : wavs)
    {
        SCOPED_TRACE(path.string());
        const RiffWave wave = ParseRiff(ReadHostFile(path));
        ASSERT_TRUE(wave.ok);
        const std::string name = Bring(path);
        WavReaderContext context;
        u32 size = 0, rate = 0, bits = 0, channels = 0;
        ASSERT_EQ(SoundWavOpen(name.c_str(), &size, &rate, &bits, &channels, &context), 1);
        EXPECT_EQ(size, wave.data.size());
        EXPECT_EQ(rate, wave.rate);
        EXPECT_EQ(bits, wave.bits);
        EXPECT_EQ(channels, wave.channels);
        std::vector<u8> data(size);
        ASSERT_EQ(SoundWavRead(data.data(), size, &context), 1);
        EXPECT_TRUE(data == wave.data);
        EXPECT_EQ(SoundWavRead(data.data(), 1, &context), 0) << "nothing past the data chunk";
        EXPECT_EQ(SoundWavClose(&context), 1);
    }
}

TEST_F(RealSoundFileTest, FreedesktopOggFilesDecodeAsVorbisfileDecodesThem)
{
    const auto oggs = FilesIn("/usr/share/sounds/freedesktop/stereo", ".oga");
    if (oggs.empty())
        GTEST_SKIP() << "sound-theme-freedesktop is not installed";
    for (const auto& path : oggs)
    {
        SCOPED_TRACE(path.string());
        OggVorbis_File peer;
        ASSERT_EQ(ov_fopen(path.c_str(), &peer), 0);
        const vorbis_info* info = ov_info(&peer, -1);
        // Rate and channels are copied out here because the info belongs to the decoder and goes
        // with ov_clear.
        const u32 peerRate = static_cast<u32>(info->rate);
        const u32 peerChannels = static_cast<u32>(info->channels);
        std::vector<u8> expected;
        std::vector<char> chunk(8192);
        int section = 0;
        // Asks for little-endian, 16-bit, signed samples, the layout the reader is compared in.
        // One call may return less than a full chunk, so the loop runs until 0 at the end or a
        // negative error.
        for (long got; (got = ov_read(&peer, chunk.data(), static_cast<int>(chunk.size()), 0, 2, 1, &section)) > 0;)
            expected.insert(expected.end(), chunk.begin(), chunk.begin() + got);
        ov_clear(&peer);

        const std::string name = Bring(path);
        OggReaderContext context;
        u32 size = 0, rate = 0, bits = 0, channels = 0;
        ASSERT_EQ(SoundOggOpen(name.c_str(), &size, &rate, &bits, &channels, &context), 1);
        EXPECT_EQ(rate, peerRate);
        EXPECT_EQ(bits, 16u);
        EXPECT_EQ(channels, peerChannels);
        // The size reported at opening is that of the decoded samples, not of the compressed file.
        EXPECT_EQ(size, expected.size());
        std::vector<u8> data(size);
        ASSERT_EQ(SoundOggRead(data.data(), size, &context), 1);
        EXPECT_TRUE(data == expected);
        EXPECT_EQ(SoundOggClose(&context), 1);
    }
}
} // namespace
