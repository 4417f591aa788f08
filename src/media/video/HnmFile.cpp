/*
 * Reads and builds Hnm data in memory. A walk steps through one frame's chunks, checking each
 * length before handing the chunk out, and the tag lookup runs on that walk. The writer appends
 * frames to a growing body and puts the file header in front only when the bytes are asked for.
 * Two helpers prepare its input: one cuts an APC file into per-frame sound, the other turns a rate
 * into the duration field.
 */
#include "media/video/HnmFile.h"

#include "host/ByteOrder.h"
#include "media/soundlib/Adpcm.h"

#include <cmath>
#include <algorithm>
#include <cstring>

u16 HnmReadU16(const u8* p)
{
    return u16(p[0] | p[1] << 8);
}

namespace
{
void PutU16(u8* p, u16 v)
{
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
} // namespace

HnmFileHeader HnmFileHeader::Parse(const u8* b)
{
    HnmFileHeader h;
    h.jpegColourOrder = b[4];
    h.soundStreams = b[5];
    h.hasSound = b[6];
    h.width = HnmReadU16(b + 8);
    h.height = HnmReadU16(b + 10);
    h.frameCount = HnmReadU16(b + 16);
    h.frameDuration = HnmReadU16(b + 24);
    return h;
}

float HnmFileHeader::FrameRate() const
{
    return frameDuration ? 200.0f / float(frameDuration) : kHnmDefaultFrameRate;
}

bool CHnmChunkWalk::Next(HnmChunk& chunk)
{
    auto stop = [this](EHnmChunkDamage damage) {
        m_Damage = damage;
        return false;
    };
    if (m_Offset >= m_Size)
        return stop(EHnmChunkDamage::None);
    // m_Offset is below m_Size here, so the unsigned subtraction cannot wrap.
    if (m_Size - m_Offset < kHnmChunkHeaderSize)
        return stop(EHnmChunkDamage::HeaderCut);
    u8* c = m_Frame + m_Offset;
    const u32 length = LoadLe32(c);
    if (length < kHnmChunkHeaderSize) // L = 0 would never advance; below 8 has no header
        return stop(length == 0 ? EHnmChunkDamage::LengthZero : EHnmChunkDamage::LengthShort);
    // Rounded in 64 bits: an L of 0xFFFFFFFF would wrap to 0 in 32 bits and pass the check below.
    const u64 padded = (u64(length) + 3) & ~u64(3);
    if (padded > m_Size - m_Offset)
        return stop(EHnmChunkDamage::PastFrameEnd);
    // L = 13 gives a padded size of 16 and a pad of 3, so the data size is 16 - 8 - 3 = 5.
    if (length % 4 != 0)
        c[7] = u8(padded - length);
    const u32 pad = c[7] & 3u;
    if (padded < kHnmChunkHeaderSize + pad)
        return stop(EHnmChunkDamage::NegativeSize);
    chunk.header = c;
    chunk.data = c + kHnmChunkHeaderSize;
    chunk.paddedSize = u32(padded);
    chunk.dataSize = u32(padded) - kHnmChunkHeaderSize - pad;
    chunk.tag[0] = char(c[4]);
    chunk.tag[1] = char(c[5]);
    chunk.stream = c[6];
    // Moved only on success, so after a stop Offset() still names the chunk that failed.
    m_Offset += u32(padded);
    return true;
}

// Null also when damage comes before the wanted chunk; *dataSize is then left untouched.
u8* HnmFindChunk(u8* frame, u32 size, const char tag[2], u8 stream, u32* dataSize)
{
    CHnmChunkWalk walk(frame, size);
    HnmChunk chunk;
    while (walk.Next(chunk))
    {
        if (chunk.tag[0] == tag[0] && chunk.tag[1] == tag[1] && chunk.stream == stream)
        {
            if (dataSize)
                *dataSize = chunk.dataSize;
            return chunk.data;
        }
    }
    return nullptr;
}

void CHnmWriter::BeginFrame()
{
    if (m_InFrame)
        EndFrame();
    m_FrameStart = m_Body.size();
    // Room for the length word, which EndFrame fills in once the size is known.
    m_Body.resize(m_Body.size() + 4, 0);
    m_InFrame = true;
}

void CHnmWriter::AddChunk(const char tag[2], u8 stream, const void* data, std::size_t size)
{
    if (!m_InFrame)
        BeginFrame();
    const u32 length = u32(kHnmChunkHeaderSize + size);
    const u32 padded = (length + 3) & ~3u;
    const std::size_t at = m_Body.size();
    m_Body.resize(at + padded, 0);
    // Taken after the resize, which may move the body's storage.
    u8* c = m_Body.data() + at;
    StoreLe32(c, length);
    c[4] = u8(tag[0]);
    c[5] = u8(tag[1]);
    c[6] = stream;
    c[7] = u8(padded - length);
    if (size)
        std::memcpy(c + kHnmChunkHeaderSize, data, size);
}

void CHnmWriter::EndFrame()
{
    if (!m_InFrame)
        return;
    StoreLe32(m_Body.data() + m_FrameStart, u32(m_Body.size() - m_FrameStart) & kHnmFrameLengthMask);
    m_InFrame = false;
    ++m_Frames;
}

void CHnmWriter::AddEndMarker()
{
    EndFrame();
    m_Body.resize(m_Body.size() + 4, 0);
}

// A frame still open is copied with a length word of 0 and is not counted, so EndFrame comes
// first.
std::vector<u8> CHnmWriter::Bytes() const
{
    std::vector<u8> out(kHnmHeaderSize + m_Body.size(), 0);
    out[4] = header.jpegColourOrder;
    out[5] = header.soundStreams;
    out[6] = header.hasSound;
    PutU16(&out[8], header.width);
    PutU16(&out[10], header.height);
    PutU16(&out[16], u16(m_Frames));
    PutU16(&out[24], header.frameDuration);
    std::copy(m_Body.begin(), m_Body.end(), out.begin() + kHnmHeaderSize);
    return out;
}

bool HnmCutApcSound(const std::vector<u8>& apcFile, u32 frames, u32 bufferBytes,
                    std::vector<std::vector<u8>>& perFrame)
{
    // 10 frames of 100-byte buffers need the header and 41 buffers: 32 in frame 0, then one in
    // each of the other 9.
    const u64 needed = kApcHeaderSize + u64(frames + kHnmSoundPrerollBuffers - 1) * bufferBytes;
    if (frames == 0 || bufferBytes == 0 || apcFile.size() < needed)
        return false;
    perFrame.assign(frames, {});
    const u8* data = apcFile.data() + kApcHeaderSize;
    perFrame[0].assign(apcFile.begin(), apcFile.begin() + kApcHeaderSize + kHnmSoundPrerollBuffers * bufferBytes);
    for (u32 f = 1; f < frames; ++f)
    {
        const u8* buffer = data + std::size_t(f + kHnmSoundPrerollBuffers - 1) * bufferBytes;
        perFrame[f].assign(buffer, buffer + bufferBytes);
    }
    return true;
}

u16 HnmFrameDurationForRate(double fps)
{
    // Written as a negation so that NaN is refused too.
    if (!(fps > 0.0) || !std::isfinite(fps))
        return 0;
    // 200 / 15 would round to 13, which plays at about 15.38 frames a second; 0 gives exactly 15.
    if (fps == double(kHnmDefaultFrameRate))
        return 0;
    // The rate is only approximated: 24 gives 8.33, stored as 8, which plays at 25.
    const double field = std::round(200.0 / fps);
    return field >= 1.0 && field <= 65535.0 ? u16(field) : 0;
}
