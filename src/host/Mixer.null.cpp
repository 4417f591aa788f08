/*
 * Keeps each line's volume in memory and logs volume reads and writes together in one list, which
 * Writes and Reads then filter by direction and component type.
 */
#include "host/Mixer.null.h"

// The reference points into the devices vector, so the next AddDevice may invalidate it.
CNullMixerSystem::Device& CNullMixerSystem::AddDevice(std::vector<DWORD> componentTypes, DWORD value)
{
    Device device;
    for (DWORD type : componentTypes)
    {
        device.lines.push_back(CHostMixerLine{type, 2, true, "line"});
        device.values.push_back(value);
    }
    devices.push_back(device);
    return devices.back();
}

std::vector<DWORD> CNullMixerSystem::Writes(DWORD componentType) const
{
    std::vector<DWORD> out;
    for (const Access& access : accesses)
        if (access.write && access.componentType == componentType)
            out.push_back(access.value);
    return out;
}

std::vector<DWORD> CNullMixerSystem::Reads(DWORD componentType) const
{
    std::vector<DWORD> out;
    for (const Access& access : accesses)
        if (!access.write && access.componentType == componentType)
            out.push_back(access.value);
    return out;
}

// Neither index is checked: both must name an existing line. The log keeps the line's type, not
// its index.
DWORD CNullMixerSystem::GetVolume(UINT device, UINT line)
{
    const DWORD value = devices[device].values[line];
    accesses.push_back(Access{device, devices[device].lines[line].componentType, value, false});
    return value;
}

void CNullMixerSystem::SetVolume(UINT device, UINT line, DWORD value)
{
    devices[device].values[line] = value;
    accesses.push_back(Access{device, devices[device].lines[line].componentType, value, true});
}
