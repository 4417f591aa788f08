#pragma once
// The pixel routines of this folder run sixteen pixels at a time through
// AVX2 where the processor has it, unless switched off (the tests run both
// forms); the values are the same either way. The other form is plain C++
// over the SSE2 baseline.
void SetPixelsAvx2(bool on);
bool PixelsUseAvx2();
