#pragma once
// "XV" pictures for Hnm files: xvidcore's encoder at a fixed quantiser, no
// B-frames, so that every chunk decodes to its own picture in order. The
// stream's VOL header goes out with the first picture (frame 0's chunk) and
// again with every key picture.
//
// Quantiser: 1 (finest, largest) to 31 (coarsest, smallest); 4 is close to
// the pictures it is given.
#include "host/Types.h"

#include <vector>

class CHnmXvidEncoder
{
public:
    CHnmXvidEncoder() = default;
    ~CHnmXvidEncoder();
    CHnmXvidEncoder(const CHnmXvidEncoder&) = delete;
    CHnmXvidEncoder& operator=(const CHnmXvidEncoder&) = delete;

    // Sides of 16 to 4096, multiples of 2; fps above 0. False when xvidcore
    // refuses.
    bool Create(int width, int height, double fps, int quantiser);
    // One picture of 32-bit pixels, bytes blue, green, red and a fourth,
    // rows top to bottom, `width` pixels a row, into `out`. False with `out`
    // empty when nothing was coded.
    bool Encode(const u8* pixels, bool key, std::vector<u8>& out);
    void Destroy();

private:
    void* m_Handle = nullptr;
    int m_Width = 0, m_Height = 0, m_Quantiser = 4;
    std::vector<u8> m_Buffer;
};
