/*
 * Exercises the 3D side of SoundManager on the null sound device: listener and source geometry,
 * its emulation by pan and volume on plain buffers, coordinate systems, and reverb through
 * property sets. The tests open a manager with chosen flags, fill a Sound3DParams from the
 * defaults, change it and play. They then read the result from the device's buffers, its rendered
 * samples or its recorded property writes. Listener changes reach playing sounds only at
 * CommitListener, which several checks depend on.
 */
#include "media/SoundFixture.h"

namespace
{
using Sound3DTest = SoundFixture;

TEST_F(Sound3DTest, ListenerNeedsAnOpen3DManager)
{
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    EXPECT_FALSE(m.SetListenerPosition(1, 2, 3));
    // The two refusals have their own codes: -1060 before the manager is open, -1320 once it is
    // open without 3D.
    EXPECT_EQ(m.GetLastError(), -1060);
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), 0x02));
    EXPECT_FALSE(m.SetListenerPosition(1, 2, 3));
    EXPECT_EQ(m.GetLastError(), -1320);
    // A refused call must leave the listener record as it was.
    EXPECT_EQ(m.GetListener()->ds.vPosition.x, 0.0f);
    Sound3DParams p{};
    EXPECT_FALSE(m.Get3DDefaults(&p));
    EXPECT_EQ(m.GetLastError(), -1320);
}

struct EmulationCase
{
    const char* name;
    float x, y, z;
    float maxDistance;
    int volume; // percent sent
    // Runs from -100, fully left, to 100, fully right.
    int pan;
};

class SoundEmulationTest : public SoundFixture, public ::testing::WithParamInterface<EmulationCase>
{
};

TEST_P(SoundEmulationTest, PanAndVolumeFollowTheGeometry)
{
    const EmulationCase c = GetParam();
    // The 0x20 bit selects emulation: the instance gets no 3D buffer, and its pan and volume carry
    // the position instead.
    SoundManager& m = Open(0x21);
    MemorySource s = MemorySource::Ramp(400);
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s));
    Sound3DParams p{};
    ASSERT_TRUE(m.Get3DDefaults(&p));
    ASSERT_TRUE(m.Set3DMinDistance(&p, 5.0f));
    ASSERT_TRUE(m.Set3DMaxDistance(&p, c.maxDistance));
    ASSERT_TRUE(m.Set3DPosition(&p, c.x, c.y, c.z));
    ASSERT_TRUE(m.PlaySound3D(&r, &p, 0x01)) << m.GetLastErrorText();
    SoundBufferRecord* instance = LastInstance();
    EXPECT_EQ(instance->buffer3D, nullptr);
    EXPECT_TRUE(instance->flags & kInstanceEmulated3D);
    EXPECT_EQ(Volume(instance), m.PercentToVolume(0, 100, c.volume));
    const int q = c.pan + 100;
    // Shifts the pan to 0..200 and mirrors the right half on the left one, since PercentToPan is
    // used for 0 to 99 only. A pan of 100 gives q = 200 and so the negated value for 0 percent,
    // and the centre is exactly 0.
    const LONG pan = q < 100 ? m.PercentToPan(0, 100, q) : q > 100 ? -m.PercentToPan(0, 100, 200 - q) : 0;
    EXPECT_EQ(Pan(instance), pan);
}

// Volume is the minimum distance over the distance, in percent: 5 / 10 gives 50 ahead. Far clamps
// 200 to the maximum of 100, so 5 / 100 gives 5. A maximum of 0 silences the sound, and a source
// at the listener plays in full.
INSTANTIATE_TEST_SUITE_P(Geometry, SoundEmulationTest,
                         ::testing::Values(EmulationCase{"Ahead", 0, 0, 10, 100, 50, 0},
                                           EmulationCase{"Behind", 0, 0, -10, 100, 47, 0},
                                           EmulationCase{"Right", 10, 0, 0, 100, 50, 100},
                                           EmulationCase{"Left", -10, 0, 0, 100, 50, -100},
                                           EmulationCase{"BeyondZeroMaximum", 0, 0, 10, 0, 0, 0},
                                           EmulationCase{"AtTheListener", 0, 0, 0, 100, 100, 0},
                                           EmulationCase{"Far", 0, 0, 200, 100, 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sound3DTest, ParamsSettersAndConverter)
{
    SoundManager& m = Open(0x01);
    Sound3DParams p{};
    // A zeroed record does not carry the size that the defaults fill in, and the setters refuse
    // it.
    EXPECT_FALSE(m.Set3DMode(&p, 1));
    EXPECT_EQ(m.GetLastError(), -1360);
    ASSERT_TRUE(m.Get3DDefaultsDirectional(&p));
    EXPECT_EQ(p.size, 68u);
    EXPECT_EQ(p.ds.dwInsideConeAngle, 0u);
    EXPECT_EQ(p.ds.vConeOrientation.x, 1.0f);
    EXPECT_EQ(p.ds.flMaxDistance, 1000000000.0f);
    ASSERT_TRUE(m.Set3DConeOutsideVolume(&p, 50));
    // DirectSound counts volume in hundredths of a decibel, and half amplitude is about -6.02 dB.
    EXPECT_EQ(p.ds.lConeOutsideVolume, -602);
    ASSERT_TRUE(m.SetCoordinateSystem(2, nullptr));
    const D3DVECTOR v{1, 2, 3};
    ASSERT_TRUE(m.Set3DPositionV(&p, &v));
    // Mode 2 negates y on the way in, for sources and the listener alike, while the caller's
    // vector stays as it is.
    EXPECT_EQ(p.ds.vPosition.y, -2.0f);
    ASSERT_TRUE(m.SetListenerPositionV(&v));
    EXPECT_EQ(m.GetListener()->ds.vPosition.y, -2.0f);
    ASSERT_TRUE(m.SetCoordinateSystem(3, nullptr)); // any other mode: none
    ASSERT_TRUE(m.Set3DPositionV(&p, &v));
    EXPECT_EQ(p.ds.vPosition.y, 2.0f);
}

TEST_F(Sound3DTest, ThreeDBufferSoundsAsItsEmulation)
{
    MemorySource s = MemorySource::Ramp(2000, 44100);
    std::vector<i16> outputs[2];
    for (int emulated = 0; emulated < 2; ++emulated)
    {
        SoundManager& m = Open(emulated ? 0x21 : 0x01);
        TestSound r(manager);
        ASSERT_TRUE(Load(r, s));
        Sound3DParams p{};
        ASSERT_TRUE(m.Get3DDefaults(&p));
        ASSERT_TRUE(m.Set3DMinDistance(&p, 2.0f));
        ASSERT_TRUE(m.Set3DMaxDistance(&p, 50.0f));
        ASSERT_TRUE(m.Set3DPosition(&p, 3.0f, 1.0f, -4.0f));
        // The front vector has unit length (0.36 + 0.64 = 1) and is turned off both axes, so pan
        // and distance both enter the comparison.
        ASSERT_TRUE(m.SetListenerOrientation(0.6f, 0.0f, 0.8f, 0.0f, 1.0f, 0.0f));
        ASSERT_TRUE(m.PlaySound3D(&r, &p, 0)) << m.GetLastErrorText();
        EXPECT_EQ(LastInstance()->buffer3D != nullptr, emulated == 0);
        outputs[emulated] = Render(500);
        ASSERT_TRUE(m.UnloadSound(&r));
        // The sound is unloaded first, then the manager goes so that the next round opens a new
        // one. TestSound holds a reference to this pointer, and the null set below keeps its
        // destructor from using the deleted manager.
        delete manager;
        manager = nullptr;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    // Two silent renders would compare equal as well, so one sample must be non-zero.
    EXPECT_NE(outputs[0][1], 0);
}

TEST_F(Sound3DTest, EmulatedStreamFollowsTheListener)
{
    SoundManager& m = Open(0xE1);
    m.SetStreamParams(4, 4410);
    MemorySource s = MemorySource::Ramp(44100, 44100);
    Sound3DParams p{};
    ASSERT_TRUE(m.Get3DDefaults(&p));
    ASSERT_TRUE(m.Set3DMinDistance(&p, 5.0f));
    ASSERT_TRUE(m.Set3DPosition(&p, 10.0f, 0.0f, 0.0f));
    SoundHandle* h = nullptr;
    ASSERT_TRUE(m.OpenStream3D("s", &p, kStreamManagerPortions, &h, &MemorySource::Info, &MemorySource::Read,
                               &MemorySource::Position, &MemorySource::Close, &s))
        << m.GetLastErrorText();
    ASSERT_EQ(h->sound, nullptr);
    EXPECT_TRUE(h->instance->flags & kInstanceEmulated3D);
    // A stream starts at its own pan and volume; the next commit places it.
    EXPECT_EQ(Pan(h->instance), 0);
    ASSERT_TRUE(m.CommitListener());
    EXPECT_EQ(Pan(h->instance), 10000);
    // At distance 10 with a minimum of 5 the source plays at 50 percent, or -6.02 dB.
    EXPECT_EQ(Volume(h->instance), -602);
    // The listener turns to face the source: centred, once committed.
    ASSERT_TRUE(m.SetListenerOrientation(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Pan(h->instance), 10000);
    ASSERT_TRUE(m.CommitListener());
    EXPECT_EQ(Pan(h->instance), 0);
    ASSERT_TRUE(m.Set3DPosition(&p, 0.0f, 0.0f, 20.0f));
    // Apply3D places the sound at once, with no commit: 5 / 20 gives 25 percent.
    ASSERT_TRUE(m.Apply3D(h, &p));
    EXPECT_EQ(Volume(h->instance), m.PercentToVolume(0, 100, 25));
    ASSERT_TRUE(m.CloseSound(h));
}

TEST_F(Sound3DTest, ReverbSupportIsLearnedFromTheFirst3DBuffer)
{
    const ULONG both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    device().support[{DSPROPSETID_EAX_ReverbProperties, 0}] = both;
    device().support[{DSPROPSETID_EAXBUFFER_ReverbProperties, 0}] = both;
    SoundManager& m = Open(0x01);
    // Support stays unknown, as -1, until a 3D buffer exists to be asked.
    EXPECT_EQ(m.GetReverbSupport(), -1);
    MemorySource s = MemorySource::Ramp(400);
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s));
    Sound3DParams p{};
    ASSERT_TRUE(m.Get3DDefaults(&p));
    ASSERT_TRUE(m.SetReverbVolume(0.25f));
    ASSERT_TRUE(m.PlaySound3D(&r, &p, 0));
    EXPECT_EQ(m.GetReverbSupport(), 2);
    // The play committed the listener: the reverb went to the first 3D buffer.
    ASSERT_FALSE(device().propertyWrites.empty());
    EXPECT_EQ(device().propertyWrites.back().data.size(), 16u);
    float volume = 0;
    // The volume is the second 4-byte field of the 16-byte property block.
    std::memcpy(&volume, device().propertyWrites.back().data.data() + 4, 4);
    EXPECT_EQ(volume, 0.25f);
    ASSERT_TRUE(m.SetSoundReverbMix(&r, 0.5f));
    EXPECT_EQ(device().propertyWrites.back().id, 1u);
    device().propertySetResult = DSERR_GENERIC;
    EXPECT_FALSE(m.SetSoundReverbMix(&r, 0.5f));
    EXPECT_EQ(m.GetLastError(), -1310);
}

TEST_F(Sound3DTest, WithoutPropertySetsReverbDoesNothing)
{
    SoundManager& m = Open(0x01);
    MemorySource s = MemorySource::Ramp(400);
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s));
    Sound3DParams p{};
    ASSERT_TRUE(m.Get3DDefaults(&p));
    ASSERT_TRUE(m.PlaySound3D(&r, &p, 0));
    EXPECT_EQ(m.GetReverbSupport(), 0);
    // Without support the call answers false but leaves the last error at 0: a missing feature is
    // no failure.
    EXPECT_FALSE(m.SetInstanceReverbMix(LastInstance(), 0.5f));
    EXPECT_EQ(m.GetLastError(), 0);
    EXPECT_TRUE(m.CommitListener());
}
} // namespace
