#pragma once
// The IX video codec's decoder: one picture per call, from the payload of a
// frame's "IX" chunk, into a picture in the display's pixel format.
//
// Pictures are W x H pixels, rows top to bottom, each W x bytes-per-pixel
// long, one directly after the other (the pitch is the row length):
//   555 (format 0): 16-bit, blue bits 0-4, green 5-9, red 10-14, bit 15 clear;
//   565 (format 1): 16-bit, blue 0-4, green 5-10, red 11-15;
//   32-bit (format 2): bytes blue, green, red, 0.
//
// Payload (little-endian; offsets count from the payload's first byte):
//    0  4  quality, signed: negative marks a key frame, |quality| is used;
//          0 or more marks an inter frame
//    4  4  offset of the bit stream: 32-bit words, each used from its top bit
//    8  4  offset of the word stream: u16, one per far or short copy
//   12  4  offset of the index stream: 3-byte groups of two 12-bit near-copy
//          indexes, the low 12 bits first
//   16  4  offset of the coefficient bytes: two nibbles each, low first
//   20  4  offset of the end of the coefficient bytes
// The streams are read independently; each is bounded by the payload's end
// (the nibbles by the end offset).
//
// Bad payloads: a stream that runs dry, an offset past the payload, the
// unused inter-frame block code 1111 or a copy whose source region leaves its
// picture makes the decode answer false. The copy that failed is not made;
// in an inter frame the block that failed and every later block are then
// copied unchanged from the previous picture, in a key frame they keep what
// the output held. Nothing is read or written outside the payload and the two
// pictures. A copy's source region is a run of the picture's memory at the
// pitch (a far copy past the right edge goes on at the next row): it leaves
// its picture when that run starts before the first pixel or ends after the
// last.
//
// One decoder per process (the free functions below work on it), used by one
// thread at a time; the tool, the tests and the benchmark may hold decoders
// of their own. Nothing is allocated while a frame decodes.
#include "host/Types.h"

#include <array>
#include <cstddef>
#include <vector>

enum : int
{
    kIxFormat555 = 0,
    kIxFormat565 = 1,
    kIxFormat32 = 2,
};

constexpr int kIxHeaderSize = 24;
constexpr int kIxSpiralSize = 4096;     // near-copy offsets, index 0..4095
constexpr int kIxWindowSize = 4096;     // short-copy offsets of each window
constexpr int kIxNibbleBuffer = 16384;  // coefficient nibbles unpacked ahead
constexpr int kIxNibbleRefill = 512;    // refill below this at an intra block's start
constexpr int kIxMaxSide = 65535;       // the video file's sides are 16-bit

// A displacement in pixels.
struct IxOffset
{
    int dx;
    int dy;
};

// The tables that do not depend on the picture's size, shared by the decoder
// and any encoder.
// kIxZigZag[i]: natural position (8 x row + column) of the i-th zig-zag position.
extern const std::array<u8, 64> kIxZigZag;
// The JPEG example quantisation tables (luminance, chrominance), natural order.
extern const std::array<u16, 64> kIxStandardLuminance;
extern const std::array<u16, 64> kIxStandardChrominance;
// The transform's scale factors, round(16384 s(u) s(v)), natural order.
extern const std::array<u16, 64> kIxAan;
// Near-copy spiral: index 0 (1, 0), 1 (0, 0), 2 (0, 1), 3 (1, 1), 4 (2, 1),
// ..., 4095 (32, 32).
IxOffset IxSpiralOffset(int index);
// Short-copy windows: of the previous picture (dy = 31 - (i >> 6),
// dx = 31 - (i & 63)) and of the picture being built (dy = 6 - (i >> 7),
// dx = 63 - (i & 127)).
IxOffset IxPreviousWindowOffset(int index);
IxOffset IxBuildingWindowOffset(int index);

class CIxDecoder
{
public:
    CIxDecoder();

    // Choose the output format and size and build the tables for it. A side
    // of 0, above kIxMaxSide or not a multiple of 8 leaves the decoder
    // unconfigured (answers false); decoding then writes nothing.
    bool SetOutput555(int width, int height);
    bool SetOutput565(int width, int height);
    bool SetOutput32(int width, int height);

    // Decode one frame into `output` (PictureBytes() bytes). `previous` is the
    // picture before it (same size, left unchanged; not used by key frames,
    // may then be null). False on a bad payload (see the top of this file),
    // an unconfigured decoder, a null output, or an inter frame without a
    // previous picture; callers may ignore it.
    bool DecodeFrame(const u8* payload, std::size_t size, const void* previous, void* output);

    // Build the dequantisation tables for a quality (clamped to 1..100; 0
    // counts as 1).
    void SetQuality(int quality);

    // Start the coefficient nibbles on `size` bytes (DecodeFrame does this for
    // each frame from its payload).
    void StartCoefficients(const u8* bytes, std::size_t size);

    // Decode one intra block from the coefficient nibbles into the 8 x 8
    // pixels at `destination` (rows at Pitch()). False, with nothing written,
    // when the nibbles run dry or the decoder is unconfigured.
    bool DecodeIntraBlock(void* destination);

    bool Configured() const { return m_format >= 0; }
    int Format() const { return m_format; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int BytesPerPixel() const { return m_bpp; }
    std::size_t Pitch() const { return std::size_t(m_width) * std::size_t(m_bpp); }
    std::size_t PictureBytes() const { return Pitch() * std::size_t(m_height); }

    // The dequantisation tables of the last quality, in zig-zag order.
    const std::array<i32, 64>& Qy() const { return m_qy; }
    const std::array<i32, 64>& Qc() const { return m_qc; }

    // Nibbles consumed since StartCoefficients.
    std::size_t NibblesRead() const;

private:
    bool SetOutput(int format, int width, int height);
    bool RefillNibbles();
    bool NextNibble(u32& n);
    bool DecodeCoefficients(i32* block, const std::array<i32, 64>& quant, u16& mask);

    friend struct IxFrame;

    int m_format = -1;
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;

    std::array<i32, 64> m_qy{};
    std::array<i32, 64> m_qc{};

    // Wrap of a far copy's column: m_wrap[c + 255] for c = x - dx in
    // [-255, W - 1] is c + 128 brought into [0, W).
    std::vector<i32> m_wrap;

    // Coefficient nibbles: the source bytes and the unpacked buffer.
    const u8* m_coefSource = nullptr;
    std::size_t m_coefSize = 0;
    std::size_t m_coefNext = 0; // next source byte to unpack
    std::size_t m_nibbleBase = 0; // nibbles consumed before m_nibbles[0]
    int m_nibblePos = 0;
    int m_nibbleEnd = 0;
    std::array<u8, kIxNibbleBuffer + 1024> m_nibbles{};

    // Coefficients of Y, Cb and Cr in natural order.
    alignas(16) i32 m_coef[3][64]{};
};

// The process-wide decoder that the free functions below work on.
CIxDecoder& IxProcessDecoder();

bool IxSetOutput555(int width, int height);
bool IxSetOutput565(int width, int height);
bool IxSetOutput32(int width, int height);
bool IxDecodeFrame(const u8* payload, std::size_t size, const void* previous, void* output);
void IxSetQuality(int quality);
bool IxDecodeIntraBlock(void* destination);
