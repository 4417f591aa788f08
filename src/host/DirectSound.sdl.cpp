// The real sound system: one device, "Primary Sound Driver", whose mixer
// feeds SDL2's audio output at 44,100 Hz in 16-bit stereo. When SDL can open
// no output (no sound card, no sound server), the device still plays: a
// thread of its own consumes the mix at the device rate, so that cursors,
// notifications and ends behave as they would with a sound card, and the game
// goes on silently. One trace line says so.
#include "host/DirectSound.h"
#include "host/SoundMixer.h"
#include "host/System.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr DWORD kDeviceRate = 44100;

class CSdlSoundDevice final : public CHostSoundDevice
{
public:
    ~CSdlSoundDevice() override { Stop(); }

    const GUID* Guid() const override { return nullptr; }
    const char* Description() const override { return "Primary Sound Driver"; }
    const char* Module() const override { return ""; }
    void GetCaps(DSCAPS& caps) override
    {
        caps = DSCAPS{};
        caps.dwSize = sizeof(DSCAPS);
        caps.dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                       DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                       DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
        caps.dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps.dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        caps.dwPrimaryBuffers = 1;
        // The mixer takes any number of buffers; it reports itself as mixing
        // in "hardware", static and streaming alike.
        caps.dwMaxHwMixingAllBuffers = caps.dwFreeHwMixingAllBuffers = 256;
        caps.dwMaxHwMixingStaticBuffers = caps.dwFreeHwMixingStaticBuffers = 256;
        caps.dwMaxHwMixingStreamingBuffers = caps.dwFreeHwMixingStreamingBuffers = 256;
        caps.dwMaxHw3DAllBuffers = caps.dwFreeHw3DAllBuffers = 256;
        caps.dwMaxHw3DStaticBuffers = caps.dwFreeHw3DStaticBuffers = 256;
        caps.dwMaxHw3DStreamingBuffers = caps.dwFreeHw3DStreamingBuffers = 256;
    }
    HRESULT Acquire() override
    {
        std::lock_guard guard(m_Lock);
        if (m_Users++ == 0)
            Start();
        return DS_OK;
    }
    void Unacquire() override
    {
        std::lock_guard guard(m_Lock);
        if (m_Users > 0 && --m_Users == 0)
            Stop();
    }
    CSoundMixer& Mixer() override { return m_Mixer; }

    bool IsSilent() const { return m_Silent; }

private:
    static void Callback(void* user, Uint8* stream, int bytes)
    {
        static_cast<CSdlSoundDevice*>(user)->m_Mixer.Mix(reinterpret_cast<i16*>(stream),
                                                         static_cast<u32>(bytes) / 4);
    }

    void Start()
    {
        m_Silent = false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        {
            SDL_AudioSpec want{};
            want.freq = kDeviceRate;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = 512;
            want.callback = &Callback;
            want.userdata = this;
            SDL_AudioSpec have{};
            m_Output = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (m_Output != 0)
            {
                SDL_PauseAudioDevice(m_Output, 0);
                return;
            }
            const std::string text = std::string("SDL sound: no output (") + SDL_GetError() +
                                     "), sounds play silently\n";
            OutputDebugStringA(text.c_str());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        else
        {
            const std::string text = std::string("SDL sound: no audio (") + SDL_GetError() +
                                     "), sounds play silently\n";
            OutputDebugStringA(text.c_str());
        }
        m_Silent = true;
        m_Running = true;
        m_Silence = std::thread([this] { RunSilent(); });
    }

    void Stop()
    {
        if (m_Output != 0)
        {
            SDL_CloseAudioDevice(m_Output);
            m_Output = 0;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        m_Running = false;
        if (m_Silence.joinable())
            m_Silence.join();
    }

    // Consumes the mix at the device rate, in steps of about 5 ms.
    void RunSilent()
    {
        using Clock = std::chrono::steady_clock;
        const auto origin = Clock::now();
        u64 rendered = 0;
        std::vector<i16> scratch;
        while (m_Running)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin);
            const u64 due = static_cast<u64>(elapsed.count()) * kDeviceRate / 1000000;
            if (due <= rendered)
                continue;
            const u32 frames = static_cast<u32>(std::min<u64>(due - rendered, kDeviceRate));
            scratch.resize(static_cast<std::size_t>(frames) * 2);
            m_Mixer.Mix(scratch.data(), frames);
            rendered = due;
        }
    }

    CSoundMixer m_Mixer{kDeviceRate};
    std::mutex m_Lock;
    int m_Users = 0;
    SDL_AudioDeviceID m_Output = 0;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_Silent{false};
    std::thread m_Silence;
};

class CSdlSoundSystem final : public CHostSoundSystem
{
public:
    int DeviceCount() override { return 1; }
    CHostSoundDevice* Device(int index) override { return index == 0 ? &m_Device : nullptr; }

private:
    CSdlSoundDevice m_Device;
};
} // namespace

CHostSoundSystem& CreateRealHostSoundSystem()
{
    // Never destroyed: an output callback may still run while statics end.
    static CSdlSoundSystem* system = new CSdlSoundSystem;
    return *system;
}
