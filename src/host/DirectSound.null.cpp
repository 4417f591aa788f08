/*
 * Mixes sound into a growing sample buffer at the pace a test sets, and answers sound calls from
 * scripted results. Advance turns milliseconds into whole frames for Render, carrying the fraction
 * over in m_Remainder, then steps the timers. Fault takes queued results under its own lock, while
 * the property sets are answered from plain maps and lists.
 */
#include "host/DirectSound.null.h"

#include <cstring>

bool CNullSoundDevice::PropertyKey::operator<(const PropertyKey& other) const
{
    // Compares the raw bytes of the two GUIDs, so the order has no meaning beyond being
    // consistent, which is what the map needs.
    const int c = std::memcmp(&set, &other.set, sizeof(GUID));
    return c != 0 ? c < 0 : id < other.id;
}

CNullSoundDevice::CNullSoundDevice(const char* description, const GUID* guid, DWORD rate)
    : m_Description(description), m_Mixer(rate)
{
    if (guid)
    {
        m_Guid = *guid;
        m_HasGuid = true;
    }
    caps.dwSize = sizeof(DSCAPS);
    caps.dwFlags = DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                   DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT | DSCAPS_CONTINUOUSRATE;
    caps.dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps.dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps.dwPrimaryBuffers = 1;
    caps.dwMaxHwMixingAllBuffers = 32;
    caps.dwMaxHwMixingStaticBuffers = 32;
    caps.dwMaxHwMixingStreamingBuffers = 32;
}

void CNullSoundDevice::Render(u32 frames)
{
    // The old size is kept as an offset because resize may move the samples, and a pointer taken
    // earlier would dangle.
    const std::size_t at = output.size();
    output.resize(at + static_cast<std::size_t>(frames) * 2);
    m_Mixer.Mix(output.data() + at, frames);
}

void CNullSoundDevice::Advance(DWORD milliseconds)
{
    for (DWORD i = 0; i < milliseconds; ++i)
    {
        // At 44,100 Hz each step adds 44100: 44 frames with 100 left over. The tenth step reaches
        // 45000 and gives 45, so ten milliseconds make exactly 441 frames.
        m_Remainder += m_Mixer.Rate();
        const u32 frames = static_cast<u32>(m_Remainder / 1000);
        m_Remainder %= 1000;
        Render(frames);
        if (timers)
            timers->Step();
    }
}

void CNullSoundDevice::LoseBuffers()
{
    // The mixer keeps no list of the objects, only of their voices.
    m_Mixer.ForEachVoice([](CMixVoice& voice) {
        voice.lost = true;
        voice.playing = false;
    });
}

HRESULT CNullSoundDevice::Acquire()
{
    if (FAILED(createResult))
        return createResult;
    ++users;
    return DS_OK;
}

void CNullSoundDevice::Unacquire()
{
    // A failed exchange reloads the count, and the loop ends at zero, so a surplus release cannot
    // make it negative.
    int alive = users.load();
    while (alive > 0 && !users.compare_exchange_weak(alive, alive - 1))
    {
    }
}

HRESULT CNullSoundDevice::Fault(ESoundCall call)
{
    // Runs before the lock is taken, so a hook that calls Fault again does not deadlock.
    if (onCall)
        onCall(call);
    std::lock_guard guard(m_FaultLock);
    auto queued = faults.find(call);
    if (queued != faults.end() && !queued->second.empty())
    {
        // A queued DS_OK counts as an answer too, and hides failAlways for that one call.
        const HRESULT result = queued->second.front();
        queued->second.pop_front();
        return result;
    }
    auto always = failAlways.find(call);
    return always == failAlways.end() ? DS_OK : always->second;
}

HRESULT CNullSoundDevice::PropertyQuery(REFGUID set, ULONG id, ULONG* out)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    auto found = support.find(PropertyKey{set, id});
    *out = found == support.end() ? 0 : found->second;
    return found == support.end() ? E_PROP_ID_UNSUPPORTED : DS_OK;
}

HRESULT CNullSoundDevice::PropertySet(REFGUID set, ULONG id, const void* data, ULONG bytes)
{
    if (FAILED(propertySetResult))
        return propertySetResult;
    PropertyWrite write{set, id, {}};
    if (data && bytes)
        write.data.assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + bytes);
    propertyWrites.push_back(std::move(write));
    return DS_OK;
}

CNullSoundSystem::CNullSoundSystem()
{
    devices.push_back(std::make_unique<CNullSoundDevice>("Null Sound Device", nullptr));
}

CNullSoundDevice& CNullSoundSystem::AddDevice(const char* description, const GUID& guid)
{
    devices.push_back(std::make_unique<CNullSoundDevice>(description, &guid));
    return *devices.back();
}

CHostSoundDevice* CNullSoundSystem::Device(int index)
{
    return index >= 0 && index < DeviceCount() ? devices[static_cast<std::size_t>(index)].get() : nullptr;
}
