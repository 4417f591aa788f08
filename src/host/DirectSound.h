#pragma once
// The DirectSound calls, structures and result codes that the sound library
// uses, over an in-process software mixer (host/SoundMixer.h): secondary
// buffers with their cursors, volume in hundredths of a decibel, pan,
// frequency, loops, position notifications, 3D buffers and the 3D listener
// rendered by distance and pan, and the property-set and capture interfaces
// that the library forwards.
//
// DirectSoundEnumerateA and DirectSoundCreate reach the current sound system:
// the real one (SDL2's audio device, host/DirectSound.sdl.cpp) unless a test
// installed a null one (host/DirectSound.null.h) with SetHostSoundSystem.
#include "host/Com.h"
#include "host/Threads.h"
#include "host/Win32Types.h"

using ULONG = u32;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DS_NO_VIRTUALIZATION = MakeHResult(0x0878000Au);
constexpr HRESULT DSERR_ALLOCATED = MakeHResult(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeHResult(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDPARAM = MakeHResult(0x80070057u);
constexpr HRESULT DSERR_INVALIDCALL = MakeHResult(0x88780032u);
constexpr HRESULT DSERR_GENERIC = MakeHResult(0x80004005u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeHResult(0x88780046u);
constexpr HRESULT DSERR_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT DSERR_BADFORMAT = MakeHResult(0x88780064u);
constexpr HRESULT DSERR_UNSUPPORTED = MakeHResult(0x80004001u);
constexpr HRESULT DSERR_NODRIVER = MakeHResult(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = MakeHResult(0x88780082u);
constexpr HRESULT DSERR_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT DSERR_BUFFERLOST = MakeHResult(0x88780096u);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = MakeHResult(0x887800A0u);
constexpr HRESULT DSERR_UNINITIALIZED = MakeHResult(0x887800AAu);
constexpr HRESULT DSERR_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_PROP_ID_UNSUPPORTED = MakeHResult(0x80070490u);

// SetCooperativeLevel.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer description and caps flags.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;

// GetStatus.
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 100000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFFu;

// DSCAPS flags.
constexpr DWORD DSCAPS_PRIMARYMONO = 0x00000001;
constexpr DWORD DSCAPS_PRIMARYSTEREO = 0x00000002;
constexpr DWORD DSCAPS_PRIMARY8BIT = 0x00000004;
constexpr DWORD DSCAPS_PRIMARY16BIT = 0x00000008;
constexpr DWORD DSCAPS_CONTINUOUSRATE = 0x00000010;
constexpr DWORD DSCAPS_SECONDARYMONO = 0x00000100;
constexpr DWORD DSCAPS_SECONDARYSTEREO = 0x00000200;
constexpr DWORD DSCAPS_SECONDARY8BIT = 0x00000400;
constexpr DWORD DSCAPS_SECONDARY16BIT = 0x00000800;

// Speaker configurations.
constexpr DWORD DSSPEAKER_HEADPHONE = 1;
constexpr DWORD DSSPEAKER_MONO = 2;
constexpr DWORD DSSPEAKER_QUAD = 3;
constexpr DWORD DSSPEAKER_STEREO = 4;
constexpr DWORD DSSPEAKER_SURROUND = 5;

// 3D.
constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;

// IKsPropertySet::QuerySupport bits.
constexpr ULONG KSPROPERTY_SUPPORT_GET = 1;
constexpr ULONG KSPROPERTY_SUPPORT_SET = 2;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct DSBUFFERDESC
{
    DWORD dwSize; // sizeof(DSBUFFERDESC)
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};

struct DSCAPS
{
    DWORD dwSize; // sizeof(DSCAPS)
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};

struct DSBCAPS
{
    DWORD dwSize; // sizeof(DSBCAPS)
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};

struct D3DVECTOR
{
    float x, y, z;
};

struct DS3DBUFFER
{
    DWORD dwSize; // sizeof(DS3DBUFFER)
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};

struct DS3DLISTENER
{
    DWORD dwSize; // sizeof(DS3DLISTENER)
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};

struct DSBPOSITIONNOTIFY
{
    DWORD dwOffset; // a byte offset, or DSBPN_OFFSETSTOP
    HANDLE hEventNotify;
};

struct DSCBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
};

struct DSCCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFormats;
    DWORD dwChannels;
};

struct DSCBCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
};

extern const IID IID_IDirectSound;
extern const IID IID_IDirectSoundBuffer;
extern const IID IID_IDirectSound3DBuffer;
extern const IID IID_IDirectSound3DListener;
extern const IID IID_IDirectSoundNotify;
extern const IID IID_IKsPropertySet;
extern const GUID DS3DALG_DEFAULT; // the zero GUID

class IDirectSound;

class IDirectSoundBuffer : public IUnknown
{
public:
    virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT Initialize(IDirectSound* sound, const DSBUFFERDESC* description) = 0;
    // Hands out a copy of the bytes asked for, in one part or, where the range
    // wraps past the end, two; Unlock copies them in under the mixer's lock.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
    virtual HRESULT Restore() = 0;

protected:
    ~IDirectSoundBuffer() = default;
};

class IDirectSound3DBuffer : public IUnknown
{
public:
    virtual HRESULT GetAllParameters(DS3DBUFFER* parameters) = 0;
    virtual HRESULT GetConeAngles(DWORD* inside, DWORD* outside) = 0;
    virtual HRESULT GetConeOrientation(D3DVECTOR* orientation) = 0;
    virtual HRESULT GetConeOutsideVolume(LONG* volume) = 0;
    virtual HRESULT GetMaxDistance(float* distance) = 0;
    virtual HRESULT GetMinDistance(float* distance) = 0;
    virtual HRESULT GetMode(DWORD* mode) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) = 0;
    virtual HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) = 0;
    virtual HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;

protected:
    ~IDirectSound3DBuffer() = default;
};

class IDirectSound3DListener : public IUnknown
{
public:
    virtual HRESULT GetAllParameters(DS3DLISTENER* parameters) = 0;
    virtual HRESULT GetDistanceFactor(float* factor) = 0;
    virtual HRESULT GetDopplerFactor(float* factor) = 0;
    virtual HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT GetRolloffFactor(float* factor) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) = 0;
    virtual HRESULT SetDistanceFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetDopplerFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                   DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetRolloffFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
    // Applies every deferred listener and 3D-buffer setting of the device.
    virtual HRESULT CommitDeferredSettings() = 0;

protected:
    ~IDirectSound3DListener() = default;
};

class IDirectSoundNotify : public IUnknown
{
public:
    // Events set when the play cursor passes each offset (or on a stop, for
    // DSBPN_OFFSETSTOP). Only while the buffer is stopped.
    virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;

protected:
    ~IDirectSoundNotify() = default;
};

class IKsPropertySet : public IUnknown
{
public:
    virtual HRESULT Get(REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data, ULONG dataBytes,
                        ULONG* returned) = 0;
    virtual HRESULT Set(REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data,
                        ULONG dataBytes) = 0;
    virtual HRESULT QuerySupport(REFGUID set, ULONG id, ULONG* support) = 0;

protected:
    ~IKsPropertySet() = default;
};

class IDirectSound : public IUnknown
{
public:
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                      IUnknown* outer) = 0;
    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
    // A buffer over the same samples with its own cursors, volume, pan and
    // frequency.
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT Compact() = 0;
    virtual HRESULT GetSpeakerConfig(DWORD* config) = 0;
    virtual HRESULT SetSpeakerConfig(DWORD config) = 0;
    virtual HRESULT Initialize(const GUID* device) = 0;

protected:
    ~IDirectSound() = default;
};

class IDirectSoundCaptureBuffer;

class IDirectSoundCapture : public IUnknown
{
public:
    virtual HRESULT CreateCaptureBuffer(const DSCBUFFERDESC* description, IDirectSoundCaptureBuffer** buffer,
                                        IUnknown* outer) = 0;
    virtual HRESULT GetCaps(DSCCAPS* caps) = 0;
    virtual HRESULT Initialize(const GUID* device) = 0;

protected:
    ~IDirectSoundCapture() = default;
};

class IDirectSoundCaptureBuffer : public IUnknown
{
public:
    virtual HRESULT GetCaps(DSCBCAPS* caps) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT Initialize(IDirectSoundCapture* capture, const DSCBUFFERDESC* description) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Start(DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;

protected:
    ~IDirectSoundCaptureBuffer() = default;
};

using LPDSENUMCALLBACKA = BOOL (*)(GUID* guid, const char* description, const char* module, void* context);

// Lists the devices of the current sound system: the default device first,
// with a null GUID.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);
// A DirectSound object on a device (null: the default one).
HRESULT DirectSoundCreate(const GUID* device, IDirectSound** sound, IUnknown* outer);
// There is no capture device: DSERR_NODRIVER.
HRESULT DirectSoundCaptureCreate(const GUID* device, IDirectSoundCapture** capture, IUnknown* outer);

class CSoundMixer;

// The calls whose answers a device may script (the null device does).
enum class ESoundCall
{
    CooperativeLevel,
    CreateBuffer,
    Duplicate,
    Lock,
    Unlock,
    Play,
    Stop,
    GetStatus,
    GetPosition,
    SetPosition,
    SetVolume,
    SetPan,
    SetFrequency,
    SetFormat,
    QueryListener,
    Query3DBuffer,
    QueryPropertySet,
    QueryNotify,
    SetNotify,
    SpeakerConfig,
    GetCaps,
};

// A device of a sound system: its name, its capabilities and the mixer that
// renders its buffers. Subclasses give the output.
class CHostSoundDevice
{
public:
    virtual ~CHostSoundDevice() = default;
    virtual const GUID* Guid() const = 0; // null for the default device
    virtual const char* Description() const = 0;
    virtual const char* Module() const = 0;
    virtual void GetCaps(DSCAPS& caps) = 0;
    // The answer of DirectSoundCreate on this device; on success the output
    // starts (or goes on) for as long as a DirectSound object of it lives.
    virtual HRESULT Acquire() = 0;
    virtual void Unacquire() = 0;
    virtual CSoundMixer& Mixer() = 0;
    // A scripted failure of a call, or DS_OK to go on.
    virtual HRESULT Fault(ESoundCall) { return DS_OK; }
    // The property sets of 3D buffers (the driver's own extensions). This
    // device has none.
    virtual HRESULT PropertyQuery(REFGUID, ULONG, ULONG* support)
    {
        if (support)
            *support = 0;
        return E_PROP_ID_UNSUPPORTED;
    }
    virtual HRESULT PropertySet(REFGUID, ULONG, const void*, ULONG) { return E_PROP_ID_UNSUPPORTED; }
    virtual HRESULT PropertyGet(REFGUID, ULONG, void*, ULONG, ULONG* returned)
    {
        if (returned)
            *returned = 0;
        return E_PROP_ID_UNSUPPORTED;
    }
};

class CHostSoundSystem
{
public:
    virtual ~CHostSoundSystem() = default;
    virtual int DeviceCount() = 0;
    virtual CHostSoundDevice* Device(int index) = 0;
};

// Installs `system` (null restores the real one); returns the previous one.
CHostSoundSystem* SetHostSoundSystem(CHostSoundSystem* system);
CHostSoundSystem& GetHostSoundSystem();

// The gain applied after every device's sum (0 to 1; 1 at start).
void SetHostSoundMasterGain(float gain);
float GetHostSoundMasterGain();
