#pragma once
// The intra block's inverse transform and colour output, in two forms each:
// the plain one, written value by value as the format defines it, and the
// one the decoder runs (SSE2 where the build has it). Both give the same
// pixels for every input; the tests hold them to it.
#include "host/Types.h"

#include <cstddef>

// Inverse transform of one 8 x 8 block of dequantised coefficients, natural
// order, in place. `mask`: bit 8 + r when a coefficient of row r was written,
// bit c when one of column c was; the coefficients never written are zero.
void IxInverseTransformPlain(i32* block, u16 mask);
void IxInverseTransform(i32* block, u16 mask);

// The colour output of one block from its transformed Y, Cb and Cr values:
// 8 rows of 8 pixels in `format` (kIxFormat555, 565 or 32) at `destination`,
// rows `pitch` bytes apart.
void IxConvertBlockPlain(int format, const i32* y, const i32* cb, const i32* cr, u8* destination,
                         std::size_t pitch);
void IxConvertBlock(int format, const i32* y, const i32* cb, const i32* cr, u8* destination,
                    std::size_t pitch);
