#pragma once
// The engine's sound for the core's tests: the process-wide sound library
// opened on the null sound device (null timers on the null host's clock, a
// null system mixer), and small WAV files for the game folder.
#include "host/DirectSound.null.h"
#include "host/Mixer.null.h"
#include "host/System.null.h"
#include "host/Timers.null.h"
#include "media/SoundFixture.h"
#include "media/SoundManagerEx.h"
#include "media/sound/Sound.h"
#include "media/sound/SoundDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CoreSounds
{
public:
    explicit CoreSounds(CNullHostSystem& clock)
    {
        timers.timers.clock = &clock;
        sound.system.Default().timers = &timers.timers;
        opened = CSoundManager::Initialize(reinterpret_cast<HWND>(0x2000));
        EXPECT_TRUE(opened);
    }
    ~CoreSounds()
    {
        if (opened)
            CSoundManager::Close();
    }
    CoreSounds(const CoreSounds&) = delete;
    CoreSounds& operator=(const CoreSounds&) = delete;

    // Moves the device, the timers and the clock together.
    void Advance(DWORD milliseconds) { sound.system.Default().Advance(milliseconds); }
    // The frames that the device has rendered loud since the last call (its
    // output is emptied).
    size_t TakeLoudFrames()
    {
        std::vector<i16>& output = sound.system.Default().output;
        size_t loud = 0;
        for (std::size_t i = 0; i + 1 < output.size(); i += 2)
            loud += output[i] != 0 || output[i + 1] != 0;
        output.clear();
        return loud;
    }

    // A 16-bit mono WAV of `frames` at 22,050 Hz.
    static std::string Tone(u32 frames = 2205)
    {
        std::vector<u8> samples;
        for (u32 i = 0; i < frames; ++i)
        {
            const u16 v = static_cast<u16>(static_cast<i16>((static_cast<int>(i) * 97) % 12000 - 6000));
            samples.push_back(static_cast<u8>(v));
            samples.push_back(static_cast<u8>(v >> 8));
        }
        return WaveFile(samples, 22050, 16, 1);
    }

    CScopedNullTimers timers;
    CScopedNullSound sound;
    CScopedNullMixer mixer;
    bool opened = false;
};

// A sound of a manager as "name category auto-destroy loaded volume pan
// pitch playing", for comparing what the core made of a table.
inline std::string Describe(const std::string& name, const CSound& sound)
{
    return name + " " + std::to_string(sound.GetCategory()) + " " + std::to_string(sound.IsAutoDestroy()) + " " +
           std::to_string(sound.IsLoaded()) + " " + std::to_string(static_cast<int>(sound.GetVolume())) + " " +
           std::to_string(sound.GetPan()) + " " + std::to_string(sound.GetSemitones()) + " " +
           std::to_string(sound.IsPlaying());
}

inline std::vector<std::string> Describe(const CSoundManagerEx& manager)
{
    std::vector<std::string> out;
    for (const auto& [name, sound] : manager.m_Sounds)
        out.push_back(sound ? Describe(name, *sound) : name + " null");
    return out;
}

// The device volume (hundredths of a decibel) of a sample's first instance.
inline LONG DeviceVolume(CSound& sound)
{
    SoundRecord* record = sound.GetSoundRecord();
    for (u32 i = 0; i < record->indexSlots; ++i)
        if (record->indices[i] >= 0)
        {
            SoundBufferRecord* instance =
                CSoundManager::GetLibrary()->GetInstanceSlot(static_cast<u32>(record->indices[i]));
            LONG volume = 1;
            if (instance && instance->buffer)
                instance->buffer->GetVolume(&volume);
            return volume;
        }
    return 1;
}
