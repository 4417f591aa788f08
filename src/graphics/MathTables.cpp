#include "graphics/MathTables.h"

#include <bit>
#include <cmath>
#include <xmmintrin.h>

u16 SqrtTable[4096];
u16 InvSqrtTable[4096];
u8 BitExpansionTable[256][8];

namespace
{

u16 TopMantissaBits(float f) { return static_cast<u16>(std::bit_cast<u32>(f) >> 7); }

// The bit-expansion table is built here too, whatever the processor: a
// pipeline built during another file's static initialisation (the wireframe
// view) sees the feature word before it is read from the processor.
struct CSqrtTablesInit
{
    CSqrtTablesInit()
    {
        BuildSqrtTables();
        BuildBitExpansionTable();
    }
};
const CSqrtTablesInit s_SqrtTablesInit;

} // namespace

void BuildSqrtTables()
{
    for (u32 i = 0; i < 2048; ++i)
    {
        const float m = 1.0f + static_cast<float>(i) / 2048.0f;
        const float even = 2.0f * m; // exponent bit 0: [2, 4)
        const float odd = m;         // exponent bit 1: [1, 2)
        SqrtTable[i] = TopMantissaBits(std::sqrt(even));
        SqrtTable[2048 + i] = TopMantissaBits(std::sqrt(odd));
        InvSqrtTable[i] = TopMantissaBits(static_cast<float>(1.0 / std::sqrt(static_cast<double>(even))));
        InvSqrtTable[2048 + i] = TopMantissaBits(static_cast<float>(1.0 / std::sqrt(static_cast<double>(odd))));
    }
    // 1/√1 = 1.0 has no mantissa bits, and the readers give it the exponent
    // of [0.5, 1): all ones there reads as the largest float below 1.0.
    InvSqrtTable[2048] = 0xFFFF;
}

void BuildBitExpansionTable()
{
    for (u32 i = 0; i < 256; ++i)
        for (u32 k = 0; k < 8; ++k)
            BitExpansionTable[i][k] = static_cast<u8>((i >> k) & 1);
}

u32 GetSseControl() { return _mm_getcsr(); }

CScopedSseControl::CScopedSseControl(u32 control) : m_Saved(_mm_getcsr()) { _mm_setcsr(control); }

CScopedSseControl::~CScopedSseControl() { _mm_setcsr(m_Saved); }
