// One Hnm frame on any bytes, through the player's frame step in memory mode:
// its picture half (IX, JP and XV pictures, XV chunks handed to xvidcore as
// they are, into the movie's frame image) and, when the header says so, its
// sound half (frame 0's chunk setting up the APC decoder and the 32 buffers
// of pre-roll decoded for the waveOut output of the null sound device).
//
// Input: byte 0 picks the output depth (0, 15, 16 or 32) in its low bits,
// bit 2 gives the file sound; byte 1 the width and byte 2 the height in
// 8-pixel units (1 to 16 each); byte 3 the JPEG colour order; the rest is the
// frame's chunks. Nothing may be read or written outside the input, the
// frame image or the player's own buffers.
#include "SeedCheck.h"
#include "host/Timers.null.h"
#include "media/video/HnmPlayer.h"

#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size < 4)
        return 0;
    static const i32 kDepths[] = {0, 15, 16, 32};
    const i32 depth = kDepths[data[0] & 3];
    const bool sound = (data[0] & 4) != 0;
    const u16 width = u16(((data[1] & 15) + 1) * 8);
    const u16 height = u16(((data[2] & 15) + 1) * 8);
    CHnmWriter writer;
    writer.header.width = width;
    writer.header.height = height;
    writer.header.hasSound = sound ? 1 : 0;
    writer.header.jpegColourOrder = data[3];
    writer.BeginFrame();
    std::vector<u8> body(data + 4, data + size);
    writer.EndFrame();
    std::vector<u8> file = writer.Bytes();
    // The frame's chunks as they are, behind its length word.
    const std::size_t frameAt = kHnmHeaderSize;
    file.resize(frameAt + 4);
    file.insert(file.end(), body.begin(), body.end());
    const u32 length = u32(4 + body.size());
    if (length > kHnmFrameLengthMask)
        return 0;
    for (int k = 0; k < 4; ++k)
        file[frameAt + std::size_t(k)] = u8(length >> (8 * k));
    // The file alone in its own block, so that a read past it is seen.
    std::unique_ptr<u8[]> block(new u8[file.size()]);
    std::copy(file.begin(), file.end(), block.get());

    CScopedNullTimers timers;
    CHnmPlayer player;
    player.SetSource(kHnmSourceMemory, nullptr, file.size());
    if (player.Open(reinterpret_cast<const char*>(block.get()), depth) != kHnmOk)
        return 0;
    FuzzInputRead();
    // The movie's frame image: width x height x 4 bytes.
    std::unique_ptr<u8[]> target(new u8[std::size_t(width) * height * 4]);
    if (player.Play(target.get(), kHnmOutputMemory, 0, 1) == kHnmOk && player.IsTimerActive())
    {
        // Without sound the timer paces the frame step (its first tick after
        // the start is skipped).
        for (int tick = 0; tick < 3 && player.IsPlaying(); ++tick)
            timers.timers.Advance(player.GetTimerPeriod());
    }
    player.Close();
    return 0;
}
