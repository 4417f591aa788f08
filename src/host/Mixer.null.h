#pragma once
// The mixer system for tests: devices and their lines as the test sets them,
// each line's volume value kept, every write and read recorded in order.
#include "host/Mixer.h"

#include <string>
#include <vector>

class CNullMixerSystem final : public CHostMixerSystem
{
public:
    struct Device
    {
        std::string name = "Null Mixer";
        std::vector<CHostMixerLine> lines;
        std::vector<DWORD> values; // one per line
        MMRESULT openResult = MMSYSERR_NOERROR;
    };
    struct Access
    {
        UINT device;
        DWORD componentType;
        DWORD value;
        bool write;
    };
    std::vector<Device> devices;
    std::vector<Access> accesses;

    // A device with the given lines, each at `value`.
    Device& AddDevice(std::vector<DWORD> componentTypes, DWORD value = 0);
    // The values written to lines of that type, in order.
    std::vector<DWORD> Writes(DWORD componentType) const;
    std::vector<DWORD> Reads(DWORD componentType) const;

    UINT DeviceCount() override { return static_cast<UINT>(devices.size()); }
    std::string DeviceName(UINT device) override { return devices[device].name; }
    MMRESULT Open(UINT device) override { return devices[device].openResult; }
    std::vector<CHostMixerLine> Lines(UINT device) override { return devices[device].lines; }
    DWORD GetVolume(UINT device, UINT line) override;
    void SetVolume(UINT device, UINT line, DWORD value) override;
};

class CScopedNullMixer
{
public:
    CScopedNullMixer() : m_Previous(SetHostMixerSystem(&system)) {}
    ~CScopedNullMixer() { SetHostMixerSystem(m_Previous); }
    CScopedNullMixer(const CScopedNullMixer&) = delete;
    CScopedNullMixer& operator=(const CScopedNullMixer&) = delete;
    CNullMixerSystem system;

private:
    CHostMixerSystem* m_Previous;
};
