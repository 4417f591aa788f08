#include "media/sound/SoundVolumes.h"

#include <atomic>

namespace
{
std::atomic<float> g_SfxFactor{1.0f};
std::atomic<float> g_Sfx3dFactor{1.0f};
std::atomic<float> g_VoiceFactor{1.0f};
std::atomic<float> g_AmbientFactor{1.0f};
} // namespace

void SetSfxFactor(float factor)
{
    g_SfxFactor.store(factor);
}
void SetSfx3dFactor(float factor)
{
    g_Sfx3dFactor.store(factor);
}
void SetVoiceFactor(float factor)
{
    g_VoiceFactor.store(factor);
}
void SetAmbientFactor(float factor)
{
    g_AmbientFactor.store(factor);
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
