/*
 * Implements the Windows mixer calls on top of a replaceable CHostMixerSystem, by default the
 * sound mixer's master gain. A caller opens a device for a handle, finds a line by its component
 * type, asks for the volume control of that line, and then reads or sets the volume by control id.
 * Line id and control id are both the line's index plus one, which leaves 0 as an invalid id. Open
 * handles sit in a map under a lock.
 */
#include "host/Mixer.h"

#include "host/DirectSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
// The real system: the software mixer's master gain as the one wave-out line.
class CRealMixerSystem final : public CHostMixerSystem
{
public:
    UINT DeviceCount() override { return 1; }
    std::string DeviceName(UINT) override { return "Halcyte Software Mixer"; }
    std::vector<CHostMixerLine> Lines(UINT) override
    {
        return {CHostMixerLine{MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, true, "Wave"}};
    }
    DWORD GetVolume(UINT, UINT) override
    {
        // Scales the gain to 16 bits and rounds instead of cutting off: 0.5 becomes 32767.5 and
        // then 32768.
        return static_cast<DWORD>(std::lround(GetHostSoundMasterGain() * 65535.0f));
    }
    void SetVolume(UINT, UINT, DWORD value) override
    {
        // The cap keeps the gain at 1.0 or below.
        SetHostSoundMasterGain(static_cast<float>(std::min<DWORD>(value, 65535)) / 65535.0f);
    }
};

CRealMixerSystem s_RealSystem;
CHostMixerSystem* s_System = &s_RealSystem;

// Open handles and the device each stands for.
std::mutex s_Lock;
std::map<HMIXER, UINT> s_Open;
// Handles are keys into s_Open and not addresses. The number only counts up, so a closed handle is
// not given out again, and its start above zero keeps handles apart from the null that mixerOpen
// stores on failure.
std::uintptr_t s_NextHandle = 0x4D00;

// Copies the device number out while the lock is held, so callers work on without it. An unknown
// or closed handle gives false and leaves `device` untouched.
bool DeviceOf(HMIXEROBJ mixer, UINT* device)
{
    std::lock_guard guard(s_Lock);
    auto found = s_Open.find(mixer);
    if (found == s_Open.end())
        return false;
    *device = found->second;
    return true;
}

// Copies at most room - 1 bytes into a zeroed field, so a long name is cut and still ends in a
// zero byte. `room` must be at least 1.
void CopyName(char* out, std::size_t room, const std::string& name)
{
    std::memset(out, 0, room);
    std::memcpy(out, name.data(), std::min(room - 1, name.size()));
}

// The line behind a control id (line index + 1) of an open mixer.
MMRESULT LineOfControl(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* details, UINT* device, UINT* line)
{
    if (!details || !details->paDetails || details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED))
        return MMSYSERR_INVALPARAM;
    if (!DeviceOf(mixer, device))
        return MMSYSERR_INVALHANDLE;
    const std::vector<CHostMixerLine> lines = s_System->Lines(*device);
    // The test for 0 has to come first, because the index is the id minus one and would wrap
    // around.
    if (details->dwControlID == 0 || details->dwControlID > lines.size() ||
        !lines[details->dwControlID - 1].hasVolume)
        return MIXERR_INVALCONTROL;
    const CHostMixerLine& found = lines[details->dwControlID - 1];
    // A caller may pass one value for the whole line or exactly one for each channel; for a stereo
    // line that means 1 or 2.
    if (details->cChannels != 1 && details->cChannels != found.channels)
        return MMSYSERR_INVALPARAM;
    *line = details->dwControlID - 1;
    return MMSYSERR_NOERROR;
}
} // namespace

CHostMixerSystem* SetHostMixerSystem(CHostMixerSystem* system)
{
    CHostMixerSystem* previous = s_System;
    // Null brings the real system back, so s_System always points at something and the calls below
    // need no null test.
    s_System = system ? system : &s_RealSystem;
    return previous;
}

CHostMixerSystem& GetHostMixerSystem()
{
    return *s_System;
}

UINT mixerGetNumDevs()
{
    return s_System->DeviceCount();
}

MMRESULT mixerOpen(HMIXER* mixer, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    (void)instance;
    if (!mixer)
        return MMSYSERR_INVALPARAM;
    *mixer = nullptr;
    // Notifications are not offered, so a callback is refused instead of being silently ignored;
    // `instance` would only matter together with one.
    if (callback != 0 || flags != 0)
        return MMSYSERR_INVALFLAG;
    if (device >= s_System->DeviceCount())
        return MMSYSERR_BADDEVICEID;
    // The system may refuse a device that exists. Its error goes to the caller unchanged, and no
    // handle is made.
    const MMRESULT opened = s_System->Open(device);
    if (opened != MMSYSERR_NOERROR)
        return opened;
    std::lock_guard guard(s_Lock);
    HMIXER handle = reinterpret_cast<HMIXER>(s_NextHandle++);
    s_Open[handle] = device;
    *mixer = handle;
    return MMSYSERR_NOERROR;
}

// Takes a device number and not a handle, so it works before mixerOpen.
MMRESULT mixerGetDevCapsA(UINT_PTR device, MIXERCAPSA* caps, UINT size)
{
    if (!caps || size < sizeof(MIXERCAPSA))
        return MMSYSERR_INVALPARAM;
    if (device >= s_System->DeviceCount())
        return MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof *caps);
    CopyName(caps->szPname, sizeof caps->szPname, s_System->DeviceName(static_cast<UINT>(device)));
    // The single destination is also why mixerGetLineInfoA reports destination 0.
    caps->cDestinations = 1;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags)
{
    if (!line || line->cbStruct < sizeof(MIXERLINEA))
        return MMSYSERR_INVALPARAM;
    if (flags != MIXER_GETLINEINFOF_COMPONENTTYPE)
        return MMSYSERR_INVALFLAG;
    UINT device = 0;
    if (!DeviceOf(mixer, &device))
        return MMSYSERR_INVALHANDLE;
    const std::vector<CHostMixerLine> lines = s_System->Lines(device);
    // The caller fills in cbStruct and dwComponentType. If several lines have that type, the first
    // one is reported.
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].componentType != line->dwComponentType)
            continue;
        line->dwDestination = 0;
        line->dwSource = static_cast<DWORD>(i);
        line->dwLineID = static_cast<DWORD>(i + 1);
        line->fdwLine = 1; // active
        line->cChannels = lines[i].channels;
        line->cConnections = 0;
        line->cControls = lines[i].hasVolume ? 1 : 0;
        CopyName(line->szShortName, sizeof line->szShortName, lines[i].name);
        CopyName(line->szName, sizeof line->szName, lines[i].name);
        return MMSYSERR_NOERROR;
    }
    return MIXERR_INVALLINE;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags)
{
    // Exactly one control can be asked for, since a line has its volume or nothing.
    if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSA) || !controls->pamxctrl ||
        controls->cControls != 1 || controls->cbmxctrl < sizeof(MIXERCONTROLA))
        return MMSYSERR_INVALPARAM;
    if (flags != MIXER_GETLINECONTROLSF_ONEBYTYPE)
        return MMSYSERR_INVALFLAG;
    UINT device = 0;
    if (!DeviceOf(mixer, &device))
        return MMSYSERR_INVALHANDLE;
    const std::vector<CHostMixerLine> lines = s_System->Lines(device);
    if (controls->dwLineID == 0 || controls->dwLineID > lines.size())
        return MIXERR_INVALLINE;
    const CHostMixerLine& line = lines[controls->dwLineID - 1];
    if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME || !line.hasVolume)
        return MIXERR_INVALCONTROL;
    MIXERCONTROLA& control = *controls->pamxctrl;
    std::memset(&control, 0, sizeof control);
    control.cbStruct = sizeof control;
    // LineOfControl turns this id back into a line, so the two must keep the same numbering: line
    // index 0 has control id 1.
    control.dwControlID = controls->dwLineID;
    control.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    control.dwMinimum = 0;
    control.dwMaximum = 65535;
    // The values 0 to 65535, both included, make 65536 steps.
    control.cSteps = 65536;
    CopyName(control.szShortName, sizeof control.szShortName, "Volume");
    CopyName(control.szName, sizeof control.szName, line.name + " Volume");
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags)
{
    if (flags != MIXER_GETCONTROLDETAILSF_VALUE)
        return MMSYSERR_INVALFLAG;
    UINT device = 0, line = 0;
    // Has to run before `details` is read, as it also rejects null pointers and entries that are
    // too small.
    const MMRESULT found = LineOfControl(mixer, details, &device, &line);
    if (found != MMSYSERR_NOERROR)
        return found;
    auto* values = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails);
    const DWORD value = s_System->GetVolume(device, line);
    // The system keeps one volume for a line, so each requested channel gets the same number. The
    // caller's array needs cChannels entries, while cbDetails is the size of one.
    for (DWORD c = 0; c < details->cChannels; ++c)
        values[c].dwValue = value;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags)
{
    if (flags != MIXER_SETCONTROLDETAILSF_VALUE)
        return MMSYSERR_INVALFLAG;
    UINT device = 0, line = 0;
    const MMRESULT found = LineOfControl(mixer, details, &device, &line);
    if (found != MMSYSERR_NOERROR)
        return found;
    // One value for every channel: the first channel's.
    const auto* values = static_cast<const MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails);
    s_System->SetVolume(device, line, std::min<DWORD>(values[0].dwValue, 65535));
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer)
{
    std::lock_guard guard(s_Lock);
    // erase returns how many entries it removed, so closing the same handle twice gives
    // MMSYSERR_INVALHANDLE the second time.
    return s_Open.erase(mixer) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}
