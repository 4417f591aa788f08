#pragma once
// The process-wide volume factors of the sound categories (a category's
// volume divided by 100, 1.0 at start). Every sound's effective volume is
// its own volume times its category's factor.

enum SoundCategory
{
    kSoundCategorySfx = 0,
    kSoundCategoryVoice = 1,
    kSoundCategoryAmbient = 2,
    kSoundCategorySfx3d = 3,
};

// Stored without a check.
void SetSfxFactor(float factor);
void SetSfx3dFactor(float factor);
void SetVoiceFactor(float factor);
void SetAmbientFactor(float factor);
float GetSfxFactor();
float GetSfx3dFactor();
float GetVoiceFactor();
float GetAmbientFactor();
// How many times a category's factor has been set since the start (any road,
// whatever the value): a holder that silenced a category tells by it whether
// someone else set it since, and then leaves that volume as it was set.
unsigned GetFactorChanges(int category);

// The system mixer's source lines (component types): the volume control of
// the first mixer device that has the line, 0.0..1.0. Writes put
// trunc(v x 255) in both bytes of the control's 16-bit range; reads give the
// high byte / 255. False when no device has the line or a call fails.
bool SetMixerLineVolume(unsigned long componentType, float volume);
bool GetMixerLineVolume(unsigned long componentType, float* volume);
bool SetWaveOutVolume(float volume);
bool SetCDVolume(float volume);
bool SetLineInVolume(float volume);
bool GetWaveOutVolume(float* volume);
bool GetCDVolume(float* volume);
bool GetLineInVolume(float* volume);

// The system volumes of the wave-out, line-in and CD lines, read at the
// first use (not during static initialisation, so that the mixer a program
// or a test installs is the one read) and written back once at exit.
struct SystemMixerVolumes
{
    float waveOut = 0.0f;
    float lineIn = 0.0f;
    float cd = 0.0f;

    // Wave-out, then CD, then line-in; stops at the first line that fails.
    bool Save();
    bool Restore();

    // The one object; its first use saves the volumes and registers the
    // restore at exit.
    static SystemMixerVolumes& Get();
};
