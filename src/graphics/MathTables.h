#pragma once
// Start-up tables of the 3D side: the square-root and reciprocal-square-root
// tables read by the mesh pipeline and the span rasterizers, and the
// bit-expansion table of the SSE clip-code kernels. Written once, read-only
// afterwards.
#include "host/Types.h"

// Both tables are indexed by bits 12 to 23 of a positive float's bit pattern
// (the lowest exponent bit and the top 11 mantissa bits): entries 0..2047
// cover [2, 4), entries 2048..4095 cover [1, 2). Each entry holds the top 16
// mantissa bits of the result; the reader supplies the exponent.
extern u16 SqrtTable[4096];
extern u16 InvSqrtTable[4096];

inline u32 SqrtTableIndex(u32 bits) { return (bits >> 12) & 0xFFF; }

// Fills both tables. A static object runs it during static initialisation,
// so readers never see them empty; calling it again rewrites the same values.
void BuildSqrtTables();

// Byte k of entry i is bit k of i (0 or 1).
extern u8 BitExpansionTable[256][8];

// Fills the bit-expansion table. The SSE kernels that read it want the SSE
// control word kSseTruncatingControl; this function leaves MXCSR as it found
// it, and those kernels run inside a CScopedSseControl instead.
void BuildBitExpansionTable();

// MXCSR with every floating-point exception masked, rounding toward zero and
// flush-to-zero off.
constexpr u32 kSseTruncatingControl = 0x7F80;

u32 GetSseControl();

// Loads an SSE control word for the life of the object and puts the previous
// one back when it ends, exceptions included.
class CScopedSseControl
{
public:
    explicit CScopedSseControl(u32 control = kSseTruncatingControl);
    ~CScopedSseControl();
    CScopedSseControl(const CScopedSseControl&) = delete;
    CScopedSseControl& operator=(const CScopedSseControl&) = delete;

private:
    u32 m_Saved;
};
