#pragma once
// The sound system for tests: devices whose mix is rendered into memory on
// demand, with scripted capabilities, failures and property sets.
//
// Advance(ms) moves the device one millisecond at a time: it renders that
// millisecond of output (appended to `output`), then steps the null timers
// (and with them the null clock) when they are given, so that cursors,
// notifications, timers and timeGetTime move together.
#include "host/DirectSound.h"
#include "host/SoundMixer.h"
#include "host/Timers.null.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CNullSoundDevice final : public CHostSoundDevice
{
public:
    CNullSoundDevice(const char* description, const GUID* guid, DWORD rate = 44100);

    DSCAPS caps{};
    HRESULT createResult = DS_OK; // DirectSoundCreate's answer on this device
    // Each call's scripted answers, taken one per call; then `failAlways`.
    std::map<ESoundCall, std::deque<HRESULT>> faults;
    std::map<ESoundCall, HRESULT> failAlways;
    // Property sets: QuerySupport answers `support[set][id]` (absent:
    // unsupported); Set is recorded.
    struct PropertyKey
    {
        GUID set;
        ULONG id;
        bool operator<(const PropertyKey& other) const;
    };
    std::map<PropertyKey, ULONG> support;
    // Called at each call's start, on the calling thread, before its scripted
    // answer is taken (set it before the device is used from other threads).
    std::function<void(ESoundCall)> onCall;
    struct PropertyWrite
    {
        GUID set;
        ULONG id;
        std::vector<u8> data;
    };
    std::vector<PropertyWrite> propertyWrites;
    HRESULT propertySetResult = DS_OK;

    std::vector<i16> output; // interleaved stereo, every frame rendered so far
    CNullTimers* timers = nullptr;
    std::atomic<int> users{0}; // DirectSound objects alive (two managers may release theirs at once)

    void Render(u32 frames);
    void Advance(DWORD milliseconds);
    // Marks every buffer lost, as when another application takes the device.
    void LoseBuffers();

    const GUID* Guid() const override { return m_HasGuid ? &m_Guid : nullptr; }
    const char* Description() const override { return m_Description.c_str(); }
    const char* Module() const override { return "null.drv"; }
    void GetCaps(DSCAPS& out) override { out = caps; }
    HRESULT Acquire() override;
    void Unacquire() override;
    CSoundMixer& Mixer() override { return m_Mixer; }
    HRESULT Fault(ESoundCall call) override;
    HRESULT PropertyQuery(REFGUID set, ULONG id, ULONG* out) override;
    HRESULT PropertySet(REFGUID set, ULONG id, const void* data, ULONG bytes) override;

private:
    std::string m_Description;
    GUID m_Guid{};
    bool m_HasGuid = false;
    CSoundMixer m_Mixer;
    u64 m_Remainder = 0; // frames owed, times 1000
    std::mutex m_FaultLock;
};

class CNullSoundSystem final : public CHostSoundSystem
{
public:
    // One default device ("Null Sound Device", null GUID).
    CNullSoundSystem();
    std::vector<std::unique_ptr<CNullSoundDevice>> devices;
    CNullSoundDevice& Default() { return *devices.front(); }
    CNullSoundDevice& AddDevice(const char* description, const GUID& guid);

    int DeviceCount() override { return static_cast<int>(devices.size()); }
    CHostSoundDevice* Device(int index) override;
};

class CScopedNullSound
{
public:
    CScopedNullSound() : m_Previous(SetHostSoundSystem(&system)) {}
    ~CScopedNullSound() { SetHostSoundSystem(m_Previous); }
    CScopedNullSound(const CScopedNullSound&) = delete;
    CScopedNullSound& operator=(const CScopedNullSound&) = delete;
    CNullSoundSystem system;

private:
    CHostSoundSystem* m_Previous;
};
