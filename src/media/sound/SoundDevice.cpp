/*
 * Starts and stops the process's one SoundManager, which GetLibrary hands out. Initialize goes
 * through codec, library, device 0 and open in that order, tracing and giving up at the first
 * failure, and sets the listener once the device is open. The wave-out line is muted before this
 * work begins.
 */
#include "media/sound/SoundDevice.h"

#include "core/Core.h"
#include "host/System.h"
#include "media/sound/SoundVolumes.h"
#include "media/soundlib/Adpcm.h"
#include "media/soundlib/SoundManager.h"
#include "platform/Trace.h"

#include <string>

SoundManager* CSoundManager::GetLibrary()
{
    // Built at the first use, destroyed at exit (which closes the device).
    static SoundManager library;
    return &library;
}

// The two results differ in bit 0x200000 alone. Null and longer words such as "soft" give
// 0x4000C1.
u32 CSoundManager::OpenFlagsFor(const char* mixing)
{
    const std::string value = mixing ? mixing : "";
    return value == "s" || value == "S" ? 0x6000C1u : 0x4000C1u;
}

bool CSoundManager::Initialize(HWND window)
{
    SystemMixerVolumes& volumes = SystemMixerVolumes::Get();
    // Saved before the muting, or Restore would bring back the silence.
    volumes.Save();
    SetWaveOutVolume(0.0f);

    const int adpcm = Adpcm_Init(kAdpcmVersion);
    if (adpcm != 0)
    {
        char text[257] = {};
        Adpcm_GetErrorText(adpcm, text);
        DebugTrace("Erreur donné par AdpcmInit : %s", text);
        return false;
    }
    SoundManager* library = GetLibrary();
    if (!library->Init(kSoundLibraryVersion, false))
    {
        DebugTrace("Erreur donné par CSoundManager::Initialize : %s", library->GetLastErrorText());
        return false;
    }
    SoundDeviceEntry* device = library->GetDevice(0);
    if (!device)
    {
        DebugTrace("Erreur donné par CSoundManager::GetDevice(0) : %s", library->GetLastErrorText());
        return false;
    }
    std::string mixing;
    // Without a core the option stays empty, which gives the default flags.
    if (CCore* core = CCore::PeekInstance())
        core->GetOption("Mixing", mixing);
    if (!library->Open(window, device, OpenFlagsFor(mixing.c_str())))
    {
        DebugTrace("Erreur donné par CSoundManager::Open :%s", library->GetLastErrorText());
        return false;
    }
    library->ResetListener();
    const D3DVECTOR front{0.0f, 0.0f, 1.0f};
    const D3DVECTOR top{0.0f, 1.0f, 0.0f};
    library->SetListenerOrientationV(&front, &top);
    library->SetListenerPosition(0.0f, 0.0f, 0.0f);
    // The line stays muted for another 50 ms after the setup before its volume returns.
    Sleep(50);
    volumes.Restore();
    return true;
}

void CSoundManager::Close()
{
    SoundManager* library = GetLibrary();
    if (!library->Close())
        DebugTrace("Erreur donné par CSoundManager::Close() : %s", library->GetLastErrorText());
}
