/*
 * Holds the volume factors of the sound categories in atomics and drives the volume controls of
 * the Windows mixer lines. Each factor setter goes through one helper that also counts the change.
 * The mixer calls share a search that opens devices in turn until one accepts the whole operation.
 * The wave-out, CD and line-in setters save the system's volumes before they write, and these are
 * put back at exit; SetMixerLineVolume called directly does not trigger that save.
 */
#include "media/sound/SoundVolumes.h"

#include "host/FloatConvert.h"
#include "host/Mixer.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace
{
std::atomic<float> g_SfxFactor{1.0f};
std::atomic<float> g_Sfx3dFactor{1.0f};
std::atomic<float> g_VoiceFactor{1.0f};
std::atomic<float> g_AmbientFactor{1.0f};
// Indexed by SoundCategory.
constexpr int kCategories = kSoundCategorySfx3d + 1;
// Sized from the 3D effects category, so that one must stay the highest value of the enumeration.
// The counts start at 0.
std::atomic<unsigned> g_FactorChanges[kCategories]{};

// The value is stored before the count goes up, so a thread that sees the new count also sees that
// value or a later one.
void Set(std::atomic<float>& factor, SoundCategory category, float value)
{
    factor.store(value);
    ++g_FactorChanges[category];
}
} // namespace

void SetSfxFactor(float factor)
{
    Set(g_SfxFactor, kSoundCategorySfx, factor);
}
void SetSfx3dFactor(float factor)
{
    Set(g_Sfx3dFactor, kSoundCategorySfx3d, factor);
}
void SetVoiceFactor(float factor)
{
    Set(g_VoiceFactor, kSoundCategoryVoice, factor);
}
void SetAmbientFactor(float factor)
{
    Set(g_AmbientFactor, kSoundCategoryAmbient, factor);
}
float GetSfxFactor()
{
    return g_SfxFactor.load();
}
float GetSfx3dFactor()
{
    return g_Sfx3dFactor.load();
}
float GetVoiceFactor()
{
    return g_VoiceFactor.load();
}
float GetAmbientFactor()
{
    return g_AmbientFactor.load();
}
unsigned GetFactorChanges(int category)
{
    // A category outside 0 to 3 gives 0 instead of reading past the array.
    return category >= 0 && category < kCategories ? g_FactorChanges[category].load() : 0u;
}

namespace
{
// The first mixer device whose line of that type has a volume control, with
// `use` applied to its control; every failed step closes the device and goes
// on with the next one.
template <typename F>
bool WithLineVolume(DWORD componentType, F use)
{
    const UINT count = mixerGetNumDevs();
    for (UINT index = 0; index < count; ++index)
    {
        HMIXER mixer = nullptr;
        if (mixerOpen(&mixer, index, 0, 0, 0) != MMSYSERR_NOERROR)
            continue;
        MIXERCAPSA caps{};
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwComponentType = componentType;
        MIXERCONTROLA control{};
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        // One control is asked for, and the call writes it into `control` through the pointer
        // below.
        controls.cControls = 1;
        controls.cbmxctrl = sizeof control;
        controls.pamxctrl = &control;
        bool done = mixerGetDevCapsA(index, &caps, sizeof caps) == MMSYSERR_NOERROR &&
                    mixerGetLineInfoA(mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR;
        if (done)
        {
            controls.dwLineID = line.dwLineID;
            controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
            done = mixerGetLineControlsA(mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
        }
        if (done)
        {
            MIXERCONTROLDETAILS_UNSIGNED value{};
            MIXERCONTROLDETAILS details{};
            details.cbStruct = sizeof details;
            details.dwControlID = control.dwControlID;
            details.cChannels = 1; // one value for every channel
            details.cMultipleItems = 0;
            details.cbDetails = sizeof value;
            details.paDetails = &value;
            // A false result from `use` counts as a failed step, so the search tries the next
            // device.
            done = use(mixer, details, value);
        }
        // Reached after success and failure alike, so each opened device is closed once.
        mixerClose(mixer);
        if (done)
            return true;
    }
    return false;
}

std::once_flag s_SavedOnce;
// Plain floats with constant starting values and no destructor work, so the object can still be
// read when the exit handler runs.
SystemMixerVolumes s_SystemVolumes;

void RestoreAtExit()
{
    s_SystemVolumes.Restore();
}
} // namespace

bool SetMixerLineVolume(unsigned long componentType, float volume)
{
    return WithLineVolume(static_cast<DWORD>(componentType),
                          [volume](HMIXER mixer, MIXERCONTROLDETAILS& details, MIXERCONTROLDETAILS_UNSIGNED& value) {
                              // 0.5 x 255 is 127.5, cut to 127 (0x7F); 127 x 256 + 127 gives
                              // 0x7F7F. At 1.0 the result is 0xFFFF, the top of the range.
                              const DWORD x = static_cast<DWORD>(TruncateToInt32(volume * 255.0)) & 0xFFFF;
                              value.dwValue = x * 256 + x;
                              return mixerSetControlDetails(mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE) ==
                                     MMSYSERR_NOERROR;
                          });
}

bool GetMixerLineVolume(unsigned long componentType, float* volume)
{
    if (!volume)
        return false;
    return WithLineVolume(static_cast<DWORD>(componentType),
                          [volume](HMIXER mixer, MIXERCONTROLDETAILS& details, MIXERCONTROLDETAILS_UNSIGNED& value) {
                              // On failure `*volume` keeps its old value and the search goes on.
                              // On success the high byte is scaled by about 1/255: 0x7F7F gives
                              // 127, or about 0.498, so a written 0.5 reads back slightly lower.
                              if (mixerGetControlDetailsA(mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE) !=
                                  MMSYSERR_NOERROR)
                                  return false;
                              *volume = static_cast<float>(value.dwValue >> 8) * 0.003921569f;
                              return true;
                          });
}

bool SetWaveOutVolume(float volume)
{
    // Must come before the write: a first save made after it would record the new volume as the
    // system's own. The CD and line-in setters follow the same order.
    SystemMixerVolumes::Get();
    return SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, volume);
}
bool SetCDVolume(float volume)
{
    SystemMixerVolumes::Get();
    return SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, volume);
}
bool SetLineInVolume(float volume)
{
    SystemMixerVolumes::Get();
    return SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, volume);
}
bool GetWaveOutVolume(float* volume)
{
    return GetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, volume);
}
bool GetCDVolume(float* volume)
{
    return GetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, volume);
}
bool GetLineInVolume(float* volume)
{
    return GetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, volume);
}

// A line that fails leaves its field and those of the lines after it as they were.
bool SystemMixerVolumes::Save()
{
    return GetWaveOutVolume(&waveOut) && GetCDVolume(&cd) && GetLineInVolume(&lineIn);
}

bool SystemMixerVolumes::Restore()
{
    // Uses SetMixerLineVolume directly, since the three named setters would first ask for the
    // saved volumes.
    return SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, waveOut) &&
           SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, cd) &&
           SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, lineIn);
}

SystemMixerVolumes& SystemMixerVolumes::Get()
{
    // Threads that arrive during the first call wait until the save is done, and the exit handler
    // is registered only once.
    std::call_once(s_SavedOnce, [] {
        s_SystemVolumes.Save();
        std::atexit(&RestoreAtExit);
    });
    return s_SystemVolumes;
}
