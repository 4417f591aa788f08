#include "host/System.null.h"
#include "platform/Processor.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
u32 Signature(u32 family, u32 model, u32 stepping)
{
    return (family << 8) | (model << 4) | stepping;
}

struct ProcessorCase
{
    const char* name;
    const char* vendor;
    u32 signature;
    u32 standardEdx;
    u32 extendedEdx; // leaf 0x80000001, reported when non-zero
    bool osSse;
    u32 model;
    u32 features;
};

class ProcessorIdentification : public ::testing::TestWithParam<ProcessorCase>
{
protected:
    void TearDown() override
    {
        ResetProcessorInfo();
        InitProcessorInfo(); // back to the real processor for later tests
    }
};

constexpr u32 kMmx = kFeatureMmx, kSse = kFeatureSse, kSse2 = kFeatureSse2, kExt = kFeatureMmxExt,
              k3dn = kFeature3DNow, kBase = kFeatureFpu | kFeatureTsc | kFeatureCmov;
} // namespace

TEST_P(ProcessorIdentification, ClassifiesModelAndFeatures)
{
    const ProcessorCase& c = GetParam();
    CScopedNullHost host;
    host.system.SetVendor(c.vendor);
    host.system.cpuid[1].eax = c.signature;
    host.system.cpuid[1].edx = c.standardEdx;
    if (c.extendedEdx)
    {
        host.system.cpuid[0x80000000u].eax = 0x80000001u;
        host.system.cpuid[0x80000001u].edx = c.extendedEdx;
    }
    host.system.osSupportsSse = c.osSse;
    ResetProcessorInfo();
    InitProcessorInfo();
    EXPECT_EQ(ProcessorModel, c.model);
    EXPECT_EQ(ProcessorFeatures, c.features) << std::hex << ProcessorFeatures;

    // A second identification changes nothing, whatever the registers say now.
    host.system.cpuid[1].edx = 0;
    InitProcessorInfo();
    EXPECT_EQ(ProcessorModel, c.model);
    EXPECT_EQ(ProcessorFeatures, c.features);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProcessorIdentification,
    ::testing::Values(
        // Intel with SSE2: Pentium IV; the ACPI (22) and PBE (31) bits of the standard flags are not
        // read as MMX extensions or 3DNow!.
        ProcessorCase{"IntelSse2", "GenuineIntel", Signature(6, 0xA, 3), kBase | kMmx | kSse | kSse2 | (1u << 22) | (1u << 31),
                      0, true, 10, kBase | kMmx | kSse | kSse2 | kExt},
        ProcessorCase{"IntelSse", "GenuineIntel", Signature(6, 8, 1), kBase | kMmx | kSse, 0, true, 9,
                      kBase | kMmx | kSse | kExt},
        // Family 6 model 7 below stepping 2 is a Pentium II whatever it claims.
        ProcessorCase{"IntelEarlyKatmai", "GenuineIntel", Signature(6, 7, 1), kBase | kMmx | kSse, 0, true, 8,
                      kBase | kMmx},
        // An operating system that refuses SSE: Pentium II, with no SSE bits left.
        ProcessorCase{"IntelOsWithoutSse", "GenuineIntel", Signature(15, 2, 4), kBase | kMmx | kSse | kSse2, 0, false,
                      8, kBase | kMmx},
        ProcessorCase{"IntelMmxFamily5", "GenuineIntel", Signature(5, 4, 3), kBase | kMmx, 0, true, 6, kBase | kMmx},
        ProcessorCase{"IntelMmxFamily6", "GenuineIntel", Signature(6, 3, 3), kBase | kMmx, 0, true, 8, kBase | kMmx},
        ProcessorCase{"IntelPlainFamily4", "GenuineIntel", Signature(4, 8, 0), kFeatureFpu, 0, true, 4, kFeatureFpu},
        ProcessorCase{"IntelPlainFamily6", "GenuineIntel", Signature(6, 1, 9), kBase, 0, true, 7, kBase},
        ProcessorCase{"IntelPlainFamilyPastTable", "GenuineIntel", Signature(15, 0, 0), kBase, 0, true, 0, kBase},
        // AMD: 3DNow! and the MMX extensions come from the extended flags; SSE from the standard ones.
        ProcessorCase{"AmdK6_2", "AuthenticAMD", Signature(5, 8, 0), kBase | kMmx, kBase | kMmx | k3dn | kExt, true, 19,
                      kBase | kMmx | k3dn | kExt},
        ProcessorCase{"AmdK7", "AuthenticAMD", Signature(6, 1, 2), kBase | kMmx, kBase | kMmx | k3dn | kExt, true, 21,
                      kBase | kMmx | k3dn | kExt},
        ProcessorCase{"AmdCurrentWithoutExtendedSse", "AuthenticAMD", Signature(15, 1, 0), kBase | kMmx | kSse | kSse2,
                      kBase | kMmx, true, 0, kBase | kMmx | kSse | kSse2 | kExt},
        ProcessorCase{"Cyrix6x86", "CyrixInstead", Signature(5, 2, 0), kFeatureFpu, 0, true, 22, kFeatureFpu},
        ProcessorCase{"CyrixGXm", "CyrixInstead", Signature(5, 4, 0), kFeatureFpu | kMmx, 0, true, 25,
                      kFeatureFpu | kMmx},
        ProcessorCase{"OtherVendorIsFeatureWordOne", "SomeOtherCPU", Signature(6, 0, 0), kBase | kMmx | kSse, 0, true,
                      0, 1}),
    [](const ::testing::TestParamInfo<ProcessorCase>& info) { return std::string(info.param.name); });

TEST(Processor, NamesAndTheMissingInstruction)
{
    CScopedNullHost host;
    host.system.cpuidSupported = false;
    ResetProcessorInfo();
    InitProcessorInfo();
    EXPECT_EQ(ProcessorFeatures, 1u);
    EXPECT_EQ(ProcessorModel, 0u);
    EXPECT_STREQ(GetProcessorName(), "");
    EXPECT_EQ(GetProcessorFrequencyMHz(), 0u);
    EXPECT_EQ(GetCpuVendor(), -1);

    host.system.cpuidSupported = true;
    ProcessorModel = 8;
    EXPECT_STREQ(GetProcessorName(), "Intel Pentium II");
    ProcessorModel = 25;
    EXPECT_STREQ(GetProcessorName(), "Cyrix GXm");
    ProcessorModel = 26;
    EXPECT_STREQ(GetProcessorName(), "Unknown");
    ResetProcessorInfo();
    InitProcessorInfo();
}

TEST(Processor, SpeedMeasurementOnAFakeCounter)
{
    CScopedNullHost host;
    // A 733.33 MHz processor: the timer advances 1 ms per read, the counter
    // follows it at 733,333 cycles per ms and starts near the 32-bit wrap.
    u32 now = 1000;
    host.system.timeSource = [&now] { return now++; };
    host.system.tscSource = [&now] { return 0xFFF00000ull + static_cast<u64>(now) * 733333ull; };
    const ProcessorSpeed speed = MeasureProcessorSpeed();
    EXPECT_EQ(speed.truncatedMHz, 733u);
    EXPECT_EQ(speed.roundedMHz, 733u);
    EXPECT_GE(speed.microseconds, 3u * 60000u);
    EXPECT_LT(speed.microseconds, 4u * 60000u); // three steady samples suffice

    // 999.96 MHz rounds up through the second decimal.
    now = 5;
    host.system.tscSource = [&now] { return static_cast<u64>(now) * 999960ull; };
    EXPECT_EQ(MeasureProcessorSpeed().roundedMHz, 1000u);

    // 4 GHz: twenty samples' cycles no longer fit 32 bits, the answer stays right.
    now = 0;
    u32 calls = 0;
    host.system.tscSource = [&now, &calls] {
        ++calls;
        // An unsteady counter forces all twenty samples.
        return static_cast<u64>(now) * 4000000ull + (calls % 2 ? 0 : (calls % 4) * 5000000ull);
    };
    const ProcessorSpeed fast = MeasureProcessorSpeed();
    EXPECT_GE(fast.microseconds, 20u * 60000u);
    EXPECT_LT(fast.microseconds, 21u * 60000u);
    EXPECT_GT(fast.cycles, 0xFFFFFFFFull);
    EXPECT_NEAR(static_cast<double>(fast.truncatedMHz), 4000.0, 200.0);
}
