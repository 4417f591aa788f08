/*
 * Identifies the processor through the CPUID instruction and measures its clock rate against the
 * system timer. InitProcessorInfo combines vendor, signature and feature flags into the globals
 * ProcessorFeatures and ProcessorModel. GetProcessorName turns the model into text, and
 * GetProcessorFrequencyMHz consults the feature word before it measures, so both depend on the
 * identification having run.
 */
#include "platform/Processor.h"

#include "host/System.h"

#include <cstring>

// These start from constants, so values stored by another file's static initialiser are not
// overwritten later.
u32 ProcessorFeatures = 1;
u32 ProcessorModel = 0;

namespace
{
bool s_Identified = false;

const char* const kModelNames[26] = {
    "Unknown",
    "Intel 8086",
    "Intel 80286",
    "Intel 80386",
    "Intel 80486",
    "Intel Pentium",
    "Intel Pentium MMX",
    "Intel Pentium Pro",
    "Intel Pentium II",
    "Intel Pentium III",
    "Intel Pentium IV",
    "Intel Pentium Pro+",
    "AMD 486/5X86",
    "AMD K5 Model 0",
    "AMD K5 Model 1",
    "AMD K5 Model 2",
    "AMD K5 Model 3",
    "AMD K6 Model 6",
    "AMD K6 Model 7",
    "AMD K6-2 Model 8",
    "AMD K6-III Model 9",
    "AMD K7 Model 1",
    "Cyrix 6x86",
    "Cyrix MediaGX",
    "Cyrix 6x86MX / M II",
    "Cyrix GXm",
};

// Intel models by family index (signature bits 8 to 15).
const u32 kIntelMmxModels[] = {1, 1, 2, 3, 4, 6, 8, 9, 10};
// For processors without MMX: family 6 gives 7, "Intel Pentium Pro", here, but 8, "Intel Pentium
// II", in the table above.
const u32 kIntelPlainModels[] = {1, 1, 2, 3, 4, 5, 7, 11};

struct ModelRow
{
    u32 familyModel; // signature bits 4 to 11
    u32 model;
};
const ModelRow kCyrixModels[] = {{0x52, 22}, {0x44, 23}, {0x60, 24}, {0x54, 25}};
const ModelRow kAmdModels[] = {{0x40, 12}, {0x50, 13}, {0x51, 14}, {0x52, 15}, {0x53, 16},
                               {0x56, 17}, {0x57, 18}, {0x58, 19}, {0x59, 20}, {0x61, 21}};

template <std::size_t N> u32 LookUp(const ModelRow (&rows)[N], u32 familyModel)
{
    for (const ModelRow& row : rows)
        if (row.familyModel == familyModel)
            return row.model;
    return 0;
}

// The family index includes the type bits above the family, so signature 0x1634 gives 0x16, past
// the end of either table, and the model becomes 0.
template <std::size_t N> u32 ByFamily(const u32 (&models)[N], u32 family)
{
    return family < N ? models[family] : 0;
}

u32 MillisecondsSince(u32 start)
{
    return timeGetTime() - start; // wraps like the timer
}
} // namespace

bool IsCpuidSupported()
{
    return HostIsCpuidSupported();
}

int GetCpuVendor()
{
    if (!IsCpuidSupported())
        return -1;
    CpuidRegisters r = HostCpuid(0);
    char vendor[13] = {};
    // The vendor text is spread over ebx, edx and ecx in this order; the thirteenth byte stays 0
    // and ends the string.
    std::memcpy(vendor, &r.ebx, 4);
    std::memcpy(vendor + 4, &r.edx, 4);
    std::memcpy(vendor + 8, &r.ecx, 4);
    if (std::strcmp(vendor, "GenuineIntel") == 0)
        return 0;
    if (std::strcmp(vendor, "CyrixInstead") == 0)
        return 1;
    if (std::strcmp(vendor, "AuthenticAMD") == 0)
        return 2;
    return -1;
}

u16 GetCpuSignature()
{
    if (!IsCpuidSupported())
        return 0;
    return static_cast<u16>(HostCpuid(1).eax & 0xFFFFu);
}

u32 GetCpuFeatures()
{
    if (!IsCpuidSupported())
        return 0;
    // SSE and SSE2 come from the standard flags on every vendor. Bit 22 and
    // bit 31 of those flags mean other things (ACPI, pending break), so the
    // MMX extensions and 3DNow! are taken from the extended flags, which only
    // AMD processors report in this sense.
    u32 features = HostCpuid(1).edx & ~(kFeatureMmxExt | kFeature3DNow);
    // The highest extended leaf is asked for first, because a leaf beyond it does not return these
    // flags.
    if (GetCpuVendor() == 2 && HostCpuid(0x80000000u).eax >= 0x80000001u)
        features |= HostCpuid(0x80000001u).edx & (kFeatureMmxExt | kFeature3DNow);
    // SSE includes the MMX extensions, so the bit is set even where the extended flags were not
    // read.
    if (features & kFeatureSse)
        features |= kFeatureMmxExt;
    return features;
}

void InitProcessorInfo()
{
    if (s_Identified)
        return;
    s_Identified = true;
    // Needed after ResetProcessorInfo, which clears only the flag: the early return and the
    // default case below would otherwise leave the previous processor's values.
    ProcessorFeatures = 1;
    ProcessorModel = 0;
    if (!IsCpuidSupported())
        return;

    const int vendor = GetCpuVendor();
    const u32 signature = GetCpuSignature();
    const u32 familyModel = (signature >> 4) & 0xFFu;
    const u32 features = GetCpuFeatures();
    switch (vendor)
    {
    case 0: {
        u32 word = features;
        const u32 family = (signature >> 8) & 0xFFu;
        if ((word & kFeatureMmx) && (word & kFeatureSse))
        {
            // Signature 0x0671 is therefore reported as model 8 without SSE, while 0x0673 goes on
            // to model 9 or 10.
            if (familyModel == 0x67 && (signature & 0xFu) < 2)
            {
                ProcessorModel = 8;
                word &= ~(kFeatureMmxExt | kFeatureSse);
            }
            else
            {
                ProcessorModel = (word & kFeatureSse2) ? 10 : 9;
                // SSE code needs an operating system that saves the SSE registers on a task
                // switch. Without one the bits go, and the model falls back to 8.
                if (!HostOsSupportsSse())
                {
                    ProcessorModel = 8;
                    word &= ~(kFeatureMmxExt | kFeatureSse | kFeatureSse2);
                }
            }
        }
        else if (word & kFeatureMmx)
            ProcessorModel = ByFamily(kIntelMmxModels, family);
        else
            ProcessorModel = ByFamily(kIntelPlainModels, family);
        ProcessorFeatures = word;
        break;
    }
    case 1:
        ProcessorModel = LookUp(kCyrixModels, familyModel);
        ProcessorFeatures = features;
        break;
    case 2:
        ProcessorModel = LookUp(kAmdModels, familyModel);
        ProcessorFeatures = features;
        break;
    // An unlisted vendor keeps features 1 and model 0 although its flags were read. The time-stamp
    // bit is then clear too, so GetProcessorFrequencyMHz returns 0.
    default:
        break;
    }
}

void ResetProcessorInfo()
{
    s_Identified = false;
}

const char* GetProcessorName()
{
    if (!IsCpuidSupported())
        return "";
    return ProcessorModel < 26 ? kModelNames[ProcessorModel] : "Unknown";
}

// Blocks the caller in busy loops of at least 63 ms a sample, for 3 to 20 samples: about 0.2 to
// 1.3 seconds.
ProcessorSpeed MeasureProcessorSpeed()
{
    ProcessorSpeed speed;
    u32 last[3] = {0, 0, 0};
    u64 totalMicroseconds = 0;
    int samples = 0;
    for (;;)
    {
        // One sample: 3 ms to line up with a timer edge, then 60 ms counted.
        const u32 start = timeGetTime();
        while (MillisecondsSince(start) < 3)
        {
        }
        const u32 t1 = timeGetTime();
        const u32 c1 = static_cast<u32>(HostRdtsc());
        while (MillisecondsSince(t1) < 60)
        {
        }
        const u32 t2 = timeGetTime();
        const u32 c2 = static_cast<u32>(HostRdtsc());

        // The 32-bit difference survives one wrap of the counter, which is enough: 60 ms would
        // need a clock above 70 GHz to count 2^32 cycles.
        const u32 cycles = c2 - c1;
        const u32 microseconds = (t2 - t1) * 1000u;
        // Cycles per microsecond are MHz, rounded to nearest: 47,994,000 cycles in 60,000
        // microseconds give 799, remainder 54,000, hence 800.
        u32 frequency = microseconds ? cycles / microseconds : 0;
        if (microseconds && cycles % microseconds > microseconds / 2)
            ++frequency;

        speed.cycles += cycles;
        totalMicroseconds += microseconds;
        last[0] = last[1];
        last[1] = last[2];
        last[2] = frequency;
        ++samples;

        if (samples >= 20)
            break;
        if (samples >= 3)
        {
            const i64 sum = static_cast<i64>(last[0]) + last[1] + last[2];
            bool steady = true;
            for (u32 f : last)
            {
                // Compares three times the value with the sum, which avoids dividing: each sample
                // must lie within 1 MHz of the mean. 799, 800, 801 pass with -3, 0, 3; 798, 800,
                // 801 fail with -5.
                const i64 d = static_cast<i64>(f) * 3 - sum;
                if (d > 3 || d < -3)
                    steady = false;
            }
            if (steady)
                break;
        }
    }
    speed.microseconds = static_cast<u32>(totalMicroseconds);
    if (totalMicroseconds == 0)
        return speed;
    const u64 whole = speed.cycles / totalMicroseconds;
    // Rounding works on two decimal digits, and the second can raise the first. 799.56 gives
    // digits 5 and 6, so the first becomes 6 and the result 800; 799.55 stays 799.
    u64 first = (speed.cycles * 10 / totalMicroseconds) % 10;
    const u64 second = (speed.cycles * 100 / totalMicroseconds) % 10;
    if (second >= 6)
        ++first;
    speed.truncatedMHz = static_cast<u32>(whole);
    speed.roundedMHz = static_cast<u32>(whole + (first >= 6 ? 1 : 0));
    return speed;
}

u32 GetProcessorFrequencyMHz()
{
    if (!IsCpuidSupported() || !(ProcessorFeatures & kFeatureTsc))
        return 0;
    return MeasureProcessorSpeed().roundedMHz;
}
