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
