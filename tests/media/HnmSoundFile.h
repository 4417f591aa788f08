#pragma once
// Hnm files with APC sound for the player's, the movie's and the video
// item's tests: each frame an "IX" picture and its sound chunk, cut from one
// APC stream as the player reads it (frame 0 the header and 32 buffers, then
// one buffer a frame), with the direct decode of the whole stream beside it.
#include "media/HnmTestUtil.h"
#include "media/soundlib/Adpcm.h"
#include "media/video/HnmFile.h"

#include <gtest/gtest.h>

#include <vector>

struct SoundFileSpec
{
    u32 frames = 10;
    u32 rate = 22050;
    bool stereo = false;
    u32 bufferBytes = 100; // ADPCM bytes of one frame: b
    u8 streams = 1;        // in the header; the chunks are all of stream 0
    int silentFrame = -1;  // a frame whose sound chunk is left out
    int shortFrame = -1;   // a frame whose sound chunk keeps 10 bytes
    int pictureless = -1;  // a frame without its picture chunk
    u32 frame0Size = 0;    // nonzero: frame 0's chunk cut to this size
    u16 duration = 0;      // 1/200 s; 0: 15 frames a second
    u16 width = 16, height = 8;
    // When given, frame n shows the solid colour frameColours[n] (0x00RRGGBB);
    // else every frame the same gradient.
    std::vector<u32> frameColours;
};

struct SoundFile
{
    std::vector<u8> hnm;
    std::vector<u8> apc;
    std::vector<u8> pcm; // the direct decode of the whole APC stream
};

// The payload of a key IX picture of one colour.
inline std::vector<u8> SolidIxPayload(int width, int height, u32 colour)
{
    const std::vector<u32> pixels(std::size_t(width) * height, colour);
    CIxEncoder encoder;
    std::vector<u8> payload;
    if (encoder.SetSize(width, height))
        encoder.EncodeFrame(pixels.data(), nullptr, 90, true, payload);
    return payload;
}

inline SoundFile MakeSoundFile(const SoundFileSpec& spec)
{
    EXPECT_EQ(Adpcm_Init(kAdpcmVersion), kAdpcmOk);
    SoundFile out;
    const u32 channels = spec.stereo ? 2 : 1;
    // A buffer is b ADPCM bytes: 2b mono samples or b stereo frames.
    const u32 framesPerBuffer = spec.stereo ? spec.bufferBytes : 2 * spec.bufferBytes;
    const u32 sampleFrames = (spec.frames + 31) * framesPerBuffer;
    std::vector<i16> pcm(std::size_t(sampleFrames) * channels);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = i16(((i * 977) % 20000) - 10000 + (i % 2 ? 3000 : 0));
    const u32 pcmBytes = u32(pcm.size() * 2);
    u32 apcBytes = 0;
    EXPECT_EQ(Adpcm_GetEncodedSize(pcmBytes, &apcBytes, spec.stereo), kAdpcmOk);
    out.apc.resize(apcBytes);
    EXPECT_EQ(Adpcm_Encode(pcm.data(), pcmBytes, out.apc.data(), apcBytes, spec.rate, spec.stereo), kAdpcmOk);
    out.pcm.resize(pcmBytes);
    EXPECT_EQ(Adpcm_Decode(out.apc.data(), reinterpret_cast<i16*>(out.pcm.data())), kAdpcmOk);

    std::vector<std::vector<u8>> perFrame;
    EXPECT_TRUE(HnmCutApcSound(out.apc, spec.frames, spec.bufferBytes, perFrame));
    const std::vector<u8> gradient = KeyIxPayload(spec.width, spec.height);
    CHnmWriter writer;
    writer.header.width = spec.width;
    writer.header.height = spec.height;
    writer.header.hasSound = 1;
    writer.header.soundStreams = spec.streams;
    writer.header.frameDuration = spec.duration;
    for (u32 n = 0; n < spec.frames; ++n)
    {
        writer.BeginFrame();
        if (int(n) != spec.pictureless)
        {
            const std::vector<u8> picture =
                n < spec.frameColours.size() ? SolidIxPayload(spec.width, spec.height, spec.frameColours[n])
                                             : gradient;
            writer.AddChunk("IX", 0, picture.data(), picture.size());
        }
        std::vector<u8>& chunk = perFrame[n];
        if (n == 0 && spec.frame0Size)
            chunk.resize(spec.frame0Size);
        if (int(n) == spec.shortFrame)
            chunk.resize(10);
        if (int(n) != spec.silentFrame)
            writer.AddChunk("AA", 0, chunk.data(), chunk.size());
        writer.EndFrame();
    }
    out.hnm = writer.Bytes();
    return out;
}
