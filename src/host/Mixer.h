#pragma once
// The system mixer calls that the sound device start-up uses: devices, their
// source lines found by component type, the volume control of a line and
// its value (0..65535, one value for every channel).
//
// The calls reach the current mixer system: the real one unless a test
// installed another with SetHostMixerSystem. The real system has one device
// whose only line, the wave-out line, is the master gain of the host's
// software sound mixer (host/SoundMixer.h): the game's own gain, never the
// machine's. It has no CD and no line-in line.
#include "host/Mmio.h"
#include "host/Threads.h"

#include <string>
#include <vector>

using MMRESULT = UINT;
using UINT_PTR = std::uintptr_t;
using HMIXER = void*;
using HMIXEROBJ = void*;

constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;

constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 0x00000003;
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x00000002;
constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0x00000000;
constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0x00000000;

struct MIXERCAPSA
{
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    char szPname[32];
    DWORD fdwSupport;
    DWORD cDestinations;
};

struct MIXERLINEA
{
    DWORD cbStruct;
    DWORD dwDestination;
    DWORD dwSource;
    DWORD dwLineID;
    DWORD fdwLine;
    DWORD_PTR dwUser;
    DWORD dwComponentType;
    DWORD cChannels;
    DWORD cConnections;
    DWORD cControls;
    char szShortName[16];
    char szName[64];
};

struct MIXERCONTROLA
{
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD dwControlType;
    DWORD fdwControl;
    DWORD cMultipleItems;
    char szShortName[16];
    char szName[64];
    DWORD dwMinimum;
    DWORD dwMaximum;
    DWORD cSteps;
};

struct MIXERLINECONTROLSA
{
    DWORD cbStruct;
    DWORD dwLineID;
    DWORD dwControlType; // the type asked for with ONEBYTYPE
    DWORD cControls;
    DWORD cbmxctrl;
    MIXERCONTROLA* pamxctrl;
};

struct MIXERCONTROLDETAILS
{
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD cChannels;
    DWORD cMultipleItems;
    DWORD cbDetails;
    void* paDetails;
};

struct MIXERCONTROLDETAILS_UNSIGNED
{
    DWORD dwValue;
};

// One source line of a mixer device as a system describes it.
struct CHostMixerLine
{
    DWORD componentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    DWORD channels = 2;
    bool hasVolume = true;
    std::string name;
};

class CHostMixerSystem
{
public:
    virtual ~CHostMixerSystem() = default;
    virtual UINT DeviceCount() = 0;
    virtual std::string DeviceName(UINT device) = 0;
    // MMSYSERR_NOERROR, or the answer of a device that cannot be opened.
    virtual MMRESULT Open(UINT device)
    {
        (void)device;
        return MMSYSERR_NOERROR;
    }
    virtual std::vector<CHostMixerLine> Lines(UINT device) = 0;
    // The volume control's value of a line (an index into Lines).
    virtual DWORD GetVolume(UINT device, UINT line) = 0;
    virtual void SetVolume(UINT device, UINT line, DWORD value) = 0;
};

// Installs `system` (null restores the real one); returns the previous one.
CHostMixerSystem* SetHostMixerSystem(CHostMixerSystem* system);
CHostMixerSystem& GetHostMixerSystem();

UINT mixerGetNumDevs();
MMRESULT mixerOpen(HMIXER* mixer, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerGetDevCapsA(UINT_PTR device, MIXERCAPSA* caps, UINT size);
MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags);
MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags);
MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
