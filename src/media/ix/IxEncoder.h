#pragma once
// The IX video codec's encoder: one picture per call, into the payload of a
// frame's "IX" chunk that CIxDecoder reads (Ix.h gives the payload layout).
//
// Pictures here are W x H pixels 0x00RRGGBB (the decoder's 32-bit layout read
// as u32 words), rows top to bottom, W pixels a row; W and H are multiples of
// 8 and at most kIxMaxSide.
//
// Key frames hold intra blocks and, where an already coded place of the same
// picture matches a block, far copies from it in any of the eight copy
// modes. Inter frames code each block, in this order of preference, as
// unchanged (the previous picture's block), a near copy found by a search
// along the spiral, a far copy (from the previous picture or the picture
// being built), four quarters each unchanged or a near copy, or an intra
// block. A copy is taken when its squared error is within what the quality
// allows, or below the error of the intra block it replaces.
//
// "previous" is the previous picture as the decoder rebuilt it (the
// encoder's Reconstruction() of the last frame), so that errors do not pile
// up from frame to frame.
#include "media/ix/Ix.h"

#include <cstddef>
#include <vector>

struct IxPicture
{
    int width = 0;
    int height = 0;
    const u32* pixels = nullptr;
};

class CIxEncoder
{
public:
    CIxEncoder();

    // False, leaving the encoder without a size, for a side of 0, above
    // kIxMaxSide or not a multiple of 8.
    bool SetSize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Codes `picture` (Width() x Height()) at `quality` (clamped to 1..100)
    // into `payload`. `previous` is needed by inter frames and not read by
    // key frames. False, with `payload` empty, without a size, without a
    // picture, or for an inter frame without a previous picture.
    bool EncodeFrame(const u32* picture, const u32* previous, int quality, bool key,
                     std::vector<u8>& payload);

    // The picture that decoding the last payload rebuilds (in the 32-bit
    // output; the 16-bit outputs are its pixels packed).
    const std::vector<u32>& Reconstruction() const { return m_recon; }

private:
    struct Copy;
    struct Frame;

    void EncodeKeyBlock(Frame& f, int x, int y);
    void EncodeInterBlock(Frame& f, int x, int y);
    // Codes the intra block at (x, y) into `nibbles` and rebuilds it in the
    // frame's picture; answers its squared error, and in `readAhead` whether
    // its code ends without an end token.
    u64 IntraBlock(Frame& f, int x, int y, std::vector<u8>& nibbles, bool& readAhead);
    bool BestFarFromOutput(Frame& f, int x, int y, Copy& best);
    bool BestNear(Frame& f, int x, int y, int px, int py, int w, int h, Copy& best);
    bool BestFarFromPrevious(Frame& f, int x, int y, Copy& best);

    int m_width = 0;
    int m_height = 0;
    std::vector<u32> m_recon;
    // Rebuilds the intra blocks exactly as a decoder does, and holds the
    // dequantisation tables of the frame's quality.
    CIxDecoder m_decoder;
    // Near-copy index of each displacement: m_spiralIndex[(dy + 31) * 64 + dx + 31].
    std::vector<u16> m_spiralIndex;
    // The near-copy displacement of each block of the frame being coded
    // (candidates for the blocks to its right and below).
    std::vector<IxOffset> m_motion;
};

// One frame coded by an encoder of the picture's size (an empty payload on
// the faults EncodeFrame refuses, or when the sizes of the two pictures
// differ).
std::vector<u8> IxEncodeFrame(const IxPicture& picture, const IxPicture* previous, int quality, bool key);
