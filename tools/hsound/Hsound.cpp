/*
 * Converts sound files by way of one in-memory form, Decoded. DecodeFile picks an engine reader by
 * the file's first bytes, makes the file reachable through a temporary tool folder, and lets Read
 * run that reader's open, read and close calls. The results go out through WavBytes, the APC coder
 * or the Ogg encoder, and WriteFile comes last, so a fault found earlier leaves the output path
 * untouched. The readers take their file manager from a global setting, which is in place only
 * during a decode.
 */
#include "hsound/Hsound.h"

#include "host/FileSystem.h"
#include "hpano/ToolFolder.h"
#include "hsound/OggEncoder.h"
#include "media/sound/ApcOggReader.h"
#include "media/sound/SoundFiles.h"
#include "media/sound/WavReader.h"
#include "media/soundlib/SoundManager.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
// The samples are raw bytes as the reader delivers them, interleaved by channel: unsigned at 8
// bits, signed with the low byte first at 16.
struct Decoded
{
    u32 rate = 0, bits = 0, channels = 0;
    std::vector<u8> pcm;
};

// Appends the value low byte first, as RIFF fields need, whatever the machine's own order: 16
// becomes the bytes 10 00 00 00 in hexadecimal.
void PutU32(std::string& s, u32 v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU16(std::string& s, u16 v)
{
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}

bool WriteFile(const std::string& path, const std::string& bytes, std::string& error)
{
    if (HostReplaceFile(path, bytes))
        return true;
    error = "cannot write " + path;
    return false;
}

// Eight bytes are enough for the longest signature tested. A shorter file gives what it has, and
// one that cannot be opened gives an empty string, which matches no signature.
std::string Signature(const std::string& path)
{
    char head[8] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    return std::string(head, static_cast<std::size_t>(in.gcount()));
}

// The three formats differ only in their context type and functions. A failed open returns without
// a close; after a successful one the context is closed whether or not the read worked. A sound of
// size 0 counts as read, with no samples.
template <typename Context>
bool Read(const std::string& name, SoundInfoProc open, SoundReadProc read, SoundCloseProc close, Decoded& out)
{
    Context context;
    u32 size = 0;
    if (!open(name.c_str(), &size, &out.rate, &out.bits, &out.channels, &context))
        return false;
    out.pcm.resize(size);
    const bool ok = size == 0 || read(out.pcm.data(), size, &context);
    close(&context);
    return ok;
}

// The decoded sound of a host file, through the engine's readers.
bool DecodeFile(const std::string& in, Decoded& out, std::string& error)
{
    const std::string signature = Signature(in);
    std::filesystem::path host(in);
    // Only read through: the game folder may live anywhere writable.
    CToolFolder folder(std::filesystem::temp_directory_path(), "hsound");
    // The readers open the file by this name through the folder's file manager, not by its host
    // path.
    const std::string name = folder.Bring(host);
    if (!folder.Ok() || name.empty())
    {
        error = "cannot read " + in;
        return false;
    }
    // The manager belongs to the local folder object, so each way out below resets the pointer
    // before the folder is destroyed.
    SetSoundFileManager(&folder.Files());
    bool ok = false;
    const char* kind = "sound";
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test.
    if (signature.rfind("RIFF", 0) == 0)
    {
        kind = "WAV";
        ok = Read<WavReaderContext>(name, &SoundWavOpen, &SoundWavRead, &SoundWavClose, out);
    }
    else if (signature.rfind("OggS", 0) == 0)
    {
        kind = "Ogg Vorbis";
        ok = Read<OggReaderContext>(name, &SoundOggOpen, &SoundOggRead, &SoundOggClose, out);
    }
    else if (signature.rfind("VELK_APC", 0) == 0)
    {
        kind = "APC";
        ok = Read<ApcReaderContext>(name, &SoundApcOpenSample, &SoundApcReadSample, &SoundApcClose, out);
    }
    else
    {
        SetSoundFileManager(nullptr);
        error = in + ": not a WAV, APC or Ogg Vorbis file";
        return false;
    }
    SetSoundFileManager(nullptr);
    if (!ok)
        error = in + ": damaged or unsupported " + kind + " file";
    return ok;
}

// Expects 8-bit or 16-bit samples and writes 16-bit ones; the callers here make sure of the size
// beforehand.
std::string WavBytes(const Decoded& d)
{
    std::vector<u8> pcm16;
    const std::vector<u8>* data = &d.pcm;
    if (d.bits == 8)
    {
        // 8-bit PCM is unsigned: centred, then widened.
        for (u8 b : d.pcm)
        {
            // Silence at 128 becomes 0, the lowest value 0 becomes -32768, and the highest, 255,
            // becomes 32512.
            const u16 v = static_cast<u16>(static_cast<i16>((static_cast<int>(b) - 128) * 256));
            pcm16.push_back(static_cast<u8>(v));
            pcm16.push_back(static_cast<u8>(v >> 8));
        }
        data = &pcm16;
    }
    const u16 channels = static_cast<u16>(d.channels);
    std::string s = "RIFF";
    // The RIFF size leaves out its own 8-byte start: the header is 44 bytes, so 36 remain plus the
    // data. With 1000 bytes of samples the field holds 1036.
    PutU32(s, static_cast<u32>(36 + data->size()));
    s += "WAVEfmt ";
    // A format block of 16 bytes with format tag 1, plain PCM.
    PutU32(s, 16);
    PutU16(s, 1);
    PutU16(s, channels);
    PutU32(s, d.rate);
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    PutU32(s, d.rate * 2u * channels);
    PutU16(s, static_cast<u16>(2 * channels));
    PutU16(s, 16);
    s += "data";
    PutU32(s, static_cast<u32>(data->size()));
    s.append(reinterpret_cast<const char*>(data->data()), data->size());
    return s;
}

// The sound of a 16-bit PCM WAV file, for the encoders; false with the fault
// for any other file.
bool ReadPcmWav(const std::string& in, Decoded& decoded, std::string& error)
{
    // Tested before decoding, because DecodeFile would also accept APC and Ogg files.
    if (Signature(in).rfind("RIFF", 0) != 0)
    {
        error = in + ": not a WAV file";
        return false;
    }
    if (!DecodeFile(in, decoded, error))
        return false;
    if (decoded.bits != 16 || decoded.pcm.empty())
    {
        error = in + ": only 16-bit PCM is coded";
        return false;
    }
    return true;
}
} // namespace

int HsoundDecode(const std::string& in, const std::string& out, std::string& error)
{
    Decoded decoded;
    if (!DecodeFile(in, decoded, error))
        return 1;
    // WavBytes would take any size other than 8 as 16 bits, so others are turned away here.
    if (decoded.bits != 8 && decoded.bits != 16)
    {
        error = in + ": unsupported sample size";
        return 1;
    }
    return WriteFile(out, WavBytes(decoded), error) ? 0 : 1;
}

int HsoundEncodeApc(const std::string& in, const std::string& out, std::string& error)
{
    Decoded decoded;
    if (!ReadPcmWav(in, decoded, error))
        return 1;
    Adpcm_Init(kAdpcmVersion);
    const bool stereo = decoded.channels == 2;
    // Rounds down to whole frames, 4 bytes in stereo and 2 in mono: 1003 bytes become 1000 or
    // 1002.
    const u32 bytes = static_cast<u32>(decoded.pcm.size()) & ~(stereo ? 3u : 1u);
    u32 size = 0;
    // The coded size is asked for first, since the output buffer must be allocated before the
    // encoder fills it.
    if (Adpcm_GetEncodedSize(bytes, &size, stereo) != kAdpcmOk)
    {
        error = in + ": cannot be coded";
        return 1;
    }
    std::vector<u8> apc(size);
    if (Adpcm_Encode(reinterpret_cast<const i16*>(decoded.pcm.data()), bytes, apc.data(), size, decoded.rate, stereo) !=
        kAdpcmOk)
    {
        error = in + ": cannot be coded";
        return 1;
    }
    return WriteFile(out, std::string(apc.begin(), apc.end()), error) ? 0 : 1;
}

int HsoundEncodeOgg(const std::string& in, const std::string& out, std::string& error)
{
    Decoded decoded;
    if (!ReadPcmWav(in, decoded, error))
        return 1;
    if (decoded.channels < 1 || decoded.channels > 2)
    {
        error = in + ": only one or two channels are coded";
        return 1;
    }
    const u32 channels = decoded.channels;
    // Two bytes per sample and channel; an incomplete last frame is dropped, so 10 bytes of stereo
    // make 2 frames.
    const u32 frames = static_cast<u32>(decoded.pcm.size() / (2 * channels));
    const std::string ogg = EncodeOggVorbis(frames, decoded.rate, static_cast<int>(channels), 0.4f,
                                            [&](u32 frame, int c)
                                            {
                                                // Byte offset of the sample: frame 3, channel 1 in
                                                // stereo is (3 * 2 + 1) * 2 = 14.
                                                const std::size_t at = (std::size_t(frame) * channels + u32(c)) * 2;
                                                // The low byte comes first. Dividing by 32768 maps
                                                // -32768 to -1 and keeps the largest value just
                                                // below 1.
                                                const i16 v = static_cast<i16>(decoded.pcm[at] | decoded.pcm[at + 1] << 8);
                                                return static_cast<float>(v) / 32768.0f;
                                            });
    // An empty string is how the encoder reports a refused format.
    if (ogg.empty())
    {
        error = in + ": the Vorbis encoder refuses " + std::to_string(decoded.rate) + " Hz";
        return 1;
    }
    return WriteFile(out, ogg, error) ? 0 : 1;
}

bool HsoundReadWav(const std::string& in, u32& rate, u32& channels, std::vector<i16>& samples, std::string& error)
{
    Decoded decoded;
    if (Signature(in).rfind("RIFF", 0) != 0)
    {
        error = in + ": not a WAV file";
        return false;
    }
    if (!DecodeFile(in, decoded, error))
        return false;
    if ((decoded.bits != 8 && decoded.bits != 16) || decoded.channels == 0)
    {
        error = in + ": unsupported sample size";
        return false;
    }
    // The caller's outputs are changed only from here on, so a failure leaves them as they were.
    rate = decoded.rate;
    channels = decoded.channels;
    samples.clear();
    if (decoded.bits == 8)
    {
        // The same widening as in WavBytes, so both ways give equal samples.
        for (u8 b : decoded.pcm)
            samples.push_back(static_cast<i16>((static_cast<int>(b) - 128) * 256));
    }
    else
    {
        // The bound on i + 1 leaves out an odd last byte.
        for (std::size_t i = 0; i + 1 < decoded.pcm.size(); i += 2)
            samples.push_back(static_cast<i16>(decoded.pcm[i] | decoded.pcm[i + 1] << 8));
    }
    return true;
}

bool HsoundWriteWav(const std::string& out, u32 rate, u32 channels, const std::vector<i16>& samples,
                    std::string& error)
{
    Decoded d;
    d.rate = rate;
    d.bits = 16;
    d.channels = channels;
    // Split into bytes low first, the layout WavBytes copies unchanged for 16-bit sound.
    for (i16 v : samples)
    {
        d.pcm.push_back(static_cast<u8>(v));
        d.pcm.push_back(static_cast<u8>(static_cast<u16>(v) >> 8));
    }
    return WriteFile(out, WavBytes(d), error);
}
