#pragma once
// Processor identification: a feature word in the layout of the processor's
// own feature flags and a model number, identified once per process. The 3D
// pipeline, the rasterizer's routine table and the matrix helpers choose their
// code paths from the feature word.
#include "host/Types.h"

// Bits of ProcessorFeatures.
enum : u32
{
    kFeatureFpu = 1u << 0,
    kFeatureTsc = 1u << 4,
    kFeatureCmov = 1u << 15,
    kFeatureMmxExt = 1u << 22, // set whenever SSE is
    kFeatureMmx = 1u << 23,
    kFeatureFxsr = 1u << 24,
    kFeatureSse = 1u << 25,
    kFeatureSse2 = 1u << 26,
    kFeature3DNow = 1u << 31, // AMD only
};

extern u32 ProcessorFeatures; // 1 when the processor cannot be identified
extern u32 ProcessorModel;    // 0 to 25, 0 when not recognised

struct ProcessorSpeed
{
    // Total cycles are 64-bit: twenty samples of a current processor do not
    // fit 32 bits.
    u64 cycles = 0;
    u32 microseconds = 0;
    u32 truncatedMHz = 0;
    u32 roundedMHz = 0;
};

// Identifies the processor once; later calls change nothing.
void InitProcessorInfo();
// Forgets the identification so that the next InitProcessorInfo identifies
// again (after a test has injected other processor registers).
void ResetProcessorInfo();

u32 GetProcessorFrequencyMHz();
// The name of ProcessorModel; an empty text without the identification
// instruction.
const char* GetProcessorName();

bool IsCpuidSupported();
// 0 "GenuineIntel", 1 "CyrixInstead", 2 "AuthenticAMD", -1 any other.
int GetCpuVendor();
// Low 16 bits of the processor signature (stepping, model, family, type).
u16 GetCpuSignature();
u32 GetCpuFeatures();
ProcessorSpeed MeasureProcessorSpeed();

namespace
{
struct CProcessorInfoInit
{
    CProcessorInfoInit() { InitProcessorInfo(); }
};
[[maybe_unused]] CProcessorInfoInit s_ProcessorInfoInit;
} // namespace
