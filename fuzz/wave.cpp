// WAV files through the sound library's mmio callbacks: the RIFF chunk walk,
// the format and data chunks, and the load and stream opens built on them.
// The sound device is the null one; the bytes are a plain file of the
// current folder, read through the path resolver.
#include "SeedCheck.h"
#include "media/soundlib/SoundManager.h"
#include "Silent.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool silent = (InstallSilentMessageBox(), true);
    (void)silent;
    // A file of the current folder: mmio reads plain files through the path
    // resolver, which takes relative names only.
    static const std::string name = "halcyte-fuzz-wave-" + std::to_string(getpid()) + ".wav";
    if (std::FILE* f = std::fopen(name.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    static SoundManager* manager = [] {
        auto* m = new SoundManager;
        m->Init(kSoundLibraryVersion, false);
        m->Open(reinterpret_cast<HWND>(1), m->GetDevice(0), 0x02);
        return m;
    }();
    SoundRecord record{};
    if (manager->LoadSoundFile(name.c_str(), &record, 0))
    {
        FuzzInputRead();
        manager->PlaySound2D(&record, 0);
        manager->UnloadSound(&record);
    }
    SoundHandle* handle = nullptr;
    if (manager->OpenStreamFile(name.c_str(), 0, &handle))
        manager->CloseSound(handle);
    std::remove(name.c_str());
    return 0;
}
