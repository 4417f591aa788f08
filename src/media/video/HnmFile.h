#pragma once
// The Hnm video file: a 64-byte header, then the frames one after the other.
// All integers are little-endian.
//
// Header, the bytes the player reads:
//    4  u8   JPEG colour order (nonzero: "JP" pictures decode as R, G, B)
//    5  u8   number of sound streams (0 counts as 1)
//    6  u8   has sound (the frames carry APC sound)
//    8  u16  width         10  u16  height         16  u16  frame count
//   24  u16  frame duration in 1/200 s: 200.0 / field frames a second; 0 keeps
//            15.0
// The other bytes are not read (the writer leaves them zero).
//
// Frame: a u32 length word whose low 24 bits are the whole frame's length,
// the word included (the top 8 bits are not read); a length of 0 ends a file
// that is not played in a loop. Then the chunks, back to back:
//    0  u32  L: header and data, padding excluded
//    4  two ASCII characters, the tag ("IX", "JP", "XV" pictures; "AL" alpha
//       mask; "AA" sound of stream N; "BB" sound without a stream; others are
//       the application's)
//    6  u8   stream number      7  u8   pad count
// The next chunk begins (L + 3) rounded down to 4 bytes on; the data size is
// that padded size - 8 - pad, pad being the padded size - L when L is not a
// multiple of 4, else the stored pad count's two low bits.
//
// Sound: APC ADPCM. Frame 0's sound chunk holds the 32-byte APC header and the
// data of the first 32 buffers; with D its data size a buffer is (D - 32) / 32
// ADPCM bytes, the sound of one frame. Frame f (from 1) holds the buffer heard
// during frame f + 31: the file carries frame count + 31 buffers.
#include "host/Types.h"

#include <cstddef>
#include <string>
#include <vector>

constexpr u32 kHnmHeaderSize = 64;
constexpr u32 kHnmFrameLengthMask = 0x00FFFFFF;
constexpr u32 kHnmChunkHeaderSize = 8;
constexpr float kHnmDefaultFrameRate = 15.0f;
// The largest picture side that the player decodes and the tools write or
// decode (XviD's own limit): a header that claims more is damaged, and is
// refused before any picture memory is asked for.
constexpr u32 kHnmMaxSide = 4096;
// Frame 0's sound holds this many buffers; the sound runs one fewer frames
// ahead of the pictures.
constexpr u32 kHnmSoundPrerollBuffers = 32;

// The header's fields as the player reads them.
struct HnmFileHeader
{
    u8 jpegColourOrder = 0;
    u8 soundStreams = 0; // as stored: 0 counts as 1
    u8 hasSound = 0;
    u16 width = 0;
    u16 height = 0;
    u16 frameCount = 0;
    u16 frameDuration = 0; // 1/200 s; 0 keeps the default rate

    static HnmFileHeader Parse(const u8* bytes); // kHnmHeaderSize bytes
    // 200.0 / duration, or 15.0 for a duration of 0.
    float FrameRate() const;
    u32 StreamCount() const { return soundStreams ? soundStreams : 1u; }
};

u16 HnmReadU16(const u8* p);

// One chunk of a frame in memory, as the walk finds it.
struct HnmChunk
{
    u8* header = nullptr; // the chunk's 8-byte header
    u8* data = nullptr;
    u32 dataSize = 0;
    u32 paddedSize = 0;
    char tag[2] = {};
    u8 stream = 0;
};

// What ended a walk over a frame's chunks before the frame's end.
enum class EHnmChunkDamage
{
    None,          // the walk reached the frame's end
    HeaderCut,     // fewer than 8 bytes left: no whole chunk header
    LengthZero,    // L = 0
    LengthShort,   // L of 1 to 7, shorter than the chunk header
    PastFrameEnd,  // the padded chunk passes the frame's end
    NegativeSize,  // L = 8 with a stored pad: a negative data size
};

// The walk over the chunks of one frame's data (length - 4 bytes), in file
// order. Each step writes the pad count back into the chunk's pad byte when L
// is not a multiple of 4, as the file's reader always has. The walk ends at
// the frame's end, at an L below 8, at a chunk that would pass the frame's
// end, and at a chunk whose pad leaves it a negative size: a damaged frame
// yields the chunks before the damage and no more.
class CHnmChunkWalk
{
public:
    CHnmChunkWalk(u8* frame, u32 size) : m_Frame(frame), m_Size(size) {}
    bool Next(HnmChunk& chunk);
    // Once Next has answered false: what stopped the walk, and the offset in
    // the frame's data of the chunk it stopped at.
    EHnmChunkDamage Damage() const { return m_Damage; }
    u32 Offset() const { return m_Offset; }

private:
    u8* m_Frame;
    u32 m_Size;
    u32 m_Offset = 0;
    EHnmChunkDamage m_Damage = EHnmChunkDamage::None;
};

// The data of the first chunk with that tag and stream number, its size in
// *dataSize; null when the frame has none.
u8* HnmFindChunk(u8* frame, u32 size, const char tag[2], u8 stream, u32* dataSize);

// A Hnm file built in memory, for the tool, tests and fuzz seeds: zeros in the
// bytes the player does not read, each chunk padded with zeros to 4 bytes and
// its pad count stored.
class CHnmWriter
{
public:
    HnmFileHeader header; // the frame count is the frames added, at Bytes()

    void BeginFrame();
    void AddChunk(const char tag[2], u8 stream, const void* data, std::size_t size);
    void EndFrame();
    // A frame length word of 0 after the frames (the end of a file that is not
    // looping); not counted as a frame.
    void AddEndMarker();
    u32 FrameCount() const { return m_Frames; }
    std::vector<u8> Bytes() const;

private:
    std::vector<u8> m_Body; // everything after the header
    std::size_t m_FrameStart = 0;
    bool m_InFrame = false;
    u32 m_Frames = 0;
};

// The frames' sound chunks of one APC stream (a whole APC file: header and
// data), cut as the player reads them: frame 0 the header and 32 buffers,
// frame f the buffer f + 31, each buffer `bufferBytes` ADPCM bytes. The file
// must hold (frames + 31) buffers; false otherwise.
bool HnmCutApcSound(const std::vector<u8>& apcFile, u32 frames, u32 bufferBytes,
                    std::vector<std::vector<u8>>& perFrame);

// The frame duration field for a rate: 0 for 15 frames a second (the
// player's default), else 200 / fps rounded, 1 to 65,535; 0 for a rate
// outside that.
u16 HnmFrameDurationForRate(double fps);
