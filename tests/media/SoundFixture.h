#pragma once
// The sound library on the null host: a settable clock, timers that fire as
// the test moves that clock, a null sound device that renders into memory in
// step with them, and scripted message boxes. Sounds come from memory
// sources or from WAV files built here from the RIFF layout.
#include "host/DirectSound.null.h"
#include "host/MessageBox.null.h"
#include "host/System.null.h"
#include "host/Timers.null.h"
#include "media/soundlib/SoundManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

inline HWND TestWindow()
{
    return reinterpret_cast<HWND>(0x2000);
}

// A sound source over bytes in memory, counting what the library asks of it.
struct MemorySource
{
    std::vector<u8> data;
    u32 rate = 22050, bits = 16, channels = 1;
    std::size_t at = 0;
    bool open = false;
    int infos = 0, reads = 0, closes = 0, seeks = 0;
    bool failInfo = false;
    int failReadAfter = -1; // fail every read once this many have succeeded

    static MemorySource Ramp(std::size_t frames, u32 rate = 22050, u32 channels = 1, int step = 7)
    {
        MemorySource s;
        s.rate = rate;
        s.channels = channels;
        for (std::size_t i = 0; i < frames * channels; ++i)
        {
            const i16 v = static_cast<i16>((static_cast<int>(i) * step) % 30000 - 15000);
            s.data.push_back(static_cast<u8>(v));
            s.data.push_back(static_cast<u8>(static_cast<u16>(v) >> 8));
        }
        return s;
    }
    i16 Sample(std::size_t i) const
    {
        return static_cast<i16>(static_cast<u16>(data[2 * i] | (data[2 * i + 1] << 8)));
    }

    static int Info(const char*, u32* size, u32* rate, u32* bits, u32* channels, void* user)
    {
        auto* s = static_cast<MemorySource*>(user);
        ++s->infos;
        if (s->failInfo)
            return 0;
        s->open = true;
        s->at = 0;
        *size = static_cast<u32>(s->data.size());
        *rate = s->rate;
        *bits = s->bits;
        *channels = s->channels;
        return 1;
    }
    static int Read(void* destination, u32 bytes, void* user)
    {
        auto* s = static_cast<MemorySource*>(user);
        if (s->failReadAfter >= 0 && s->reads >= s->failReadAfter)
            return 0;
        ++s->reads;
        if (!s->open || s->at + bytes > s->data.size())
            return 0;
        std::memcpy(destination, s->data.data() + s->at, bytes);
        s->at += bytes;
        return 1;
    }
    static i32 Position(i32 offset, u32 mode, void* user)
    {
        auto* s = static_cast<MemorySource*>(user);
        ++s->seeks;
        const i64 base = mode == 1 ? 0 : mode == 2 ? static_cast<i64>(s->at) : static_cast<i64>(s->data.size());
        s->at = static_cast<std::size_t>(base + offset);
        return static_cast<i32>(s->at);
    }
    static int Close(void* user)
    {
        auto* s = static_cast<MemorySource*>(user);
        ++s->closes;
        s->open = false;
        return 1;
    }
};

// A RIFF WAVE file: a fmt chunk of `formatBytes` (16 or more) and the data.
inline std::string WaveFile(const std::vector<u8>& samples, u32 rate, u16 bits, u16 channels, u32 formatBytes = 16,
                            long long dataSizeOverride = -1)
{
    auto u32s = [](u32 v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    auto u16s = [](u16 v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    const u16 align = static_cast<u16>(bits / 8 * channels);
    std::string fmt = u16s(1) + u16s(channels) + u32s(rate) + u32s(rate * align) + u16s(align) + u16s(bits);
    fmt.resize(formatBytes, '\x55');
    std::string data(samples.begin(), samples.end());
    const u32 dataSize = dataSizeOverride >= 0 ? static_cast<u32>(dataSizeOverride) : static_cast<u32>(data.size());
    std::string body = "WAVE" + std::string("fmt ") + u32s(formatBytes) + fmt + (formatBytes & 1 ? "\0" : "") +
                       "data" + u32s(dataSize) + data;
    return "RIFF" + u32s(static_cast<u32>(body.size())) + body;
}

// A sound record that a test loads: unloaded when the test ends, while the
// manager is still there (records belong to their callers).
struct TestSound : SoundRecord
{
    explicit TestSound(SoundManager*& owner) : SoundRecord{}, m_Owner(owner) {}
    ~TestSound()
    {
        if (m_Owner && size == kSoundRecordTag)
            m_Owner->UnloadSound(this);
    }
    TestSound(const TestSound&) = delete;
    TestSound& operator=(const TestSound&) = delete;

private:
    SoundManager*& m_Owner;
};

class SoundFixture : public ::testing::Test
{
protected:
    SoundFixture() { timers.timers.clock = &host.system; }
    void SetUp() override { device().timers = &timers.timers; }
    void TearDown() override
    {
        if (manager)
        {
            delete manager;
            manager = nullptr;
        }
    }

    CNullSoundDevice& device() { return sound.system.Default(); }

    // Initialises and opens a manager on the default device.
    SoundManager& Open(u32 flags)
    {
        manager = new SoundManager;
        EXPECT_TRUE(manager->Init(kSoundLibraryVersion, false));
        EXPECT_TRUE(manager->Open(TestWindow(), manager->GetDevice(0), flags)) << manager->GetLastErrorText();
        return *manager;
    }
    bool Load(SoundRecord& record, MemorySource& source, u32 flags = 0, const char* name = "mem")
    {
        return manager->LoadSoundUser(name, &record, &MemorySource::Info, &MemorySource::Read, &MemorySource::Close,
                                      &source, flags);
    }
    std::vector<i16> Render(u32 frames)
    {
        device().output.clear();
        device().Render(frames);
        return device().output;
    }
    // Moves the clock, the timers and the device together.
    void Advance(DWORD milliseconds) { device().Advance(milliseconds); }
    LONG Volume(SoundBufferRecord* instance)
    {
        LONG v = 1;
        instance->buffer->GetVolume(&v);
        return v;
    }
    LONG Pan(SoundBufferRecord* instance)
    {
        LONG p = 1;
        instance->buffer->GetPan(&p);
        return p;
    }
    SoundBufferRecord* LastInstance() { return manager->GetInstanceSlot(static_cast<u32>(manager->GetLastInstanceIndex())); }

    CScopedNullHost host;
    CScopedNullTimers timers;
    CScopedNullSound sound;
    CScopedNullMessageBox boxes;
    SoundManager* manager = nullptr;
};
