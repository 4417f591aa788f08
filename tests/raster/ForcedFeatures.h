#pragma once
// Runs a test under an injected processor feature word, so that every kernel
// family runs here whatever this machine has (3DNow! included), and puts the
// identified word back afterwards.
#include "platform/Processor.h"

#include <string>

class CForcedFeatures
{
public:
    explicit CForcedFeatures(u32 word) : m_Saved(ProcessorFeatures) { ProcessorFeatures = word; }
    ~CForcedFeatures() { ProcessorFeatures = m_Saved; }
    CForcedFeatures(const CForcedFeatures&) = delete;
    CForcedFeatures& operator=(const CForcedFeatures&) = delete;

private:
    u32 m_Saved;
};

struct FeatureWordCase
{
    const char* name;
    u32 word;
};

// The words of the processor classes the kernels are chosen for.
inline constexpr FeatureWordCase kFeatureWordCases[] = {
    {"K6_3DNow", 0x80800000},      // 3DNow! and MMX
    {"PentiumIII_SSE", 0x2C00000}, // SSE, MMX extensions, MMX
    {"PentiumII_CMOV", 0x808001},  // CMOV, MMX, FPU
    {"PentiumMMX", 0x800001},      {"Pentium", 0x1}, {"Unknown", 0},
};

inline std::string FeatureWordName(const FeatureWordCase& c)
{
    return c.name;
}
