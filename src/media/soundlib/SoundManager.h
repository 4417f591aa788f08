#pragma once
// The sound library: the engine's own layer over DirectSound. One manager
// object per client: it is initialised (version checks, devices, locks),
// opens one output device in 2D or 3D mode, loads sounds into records and
// plays them through a pool of buffer instances, streams long sounds through
// a looping buffer refilled portion by portion by a position service (a
// multimedia timer or a thread per buffer), places sounds in 3D (or
// emulates 3D by pan and volume), and reads WAV files through mmio, out of a
// big-file archive when one is given.
//
// Every public method clears the last error, checks its arguments and
// returns true (or a pointer) on success; on failure it stores an error code
// (negative, with a text from GetErrorText) and a detail (a DirectSound
// result, an argument number, or 0). Records passed in are checked by their
// leading size field, which holds the record's tag value (kSoundRecordTag,
// ...), whatever the structure's size in memory.
//
// Threads: the manager is used from its client's thread. Stream refills and
// one-shot ends run on the service (the timer's thread or the buffer's own
// thread) under the service lock, which every manager of the process shares;
// the instance list, the buffer memory count and the big-file object shared
// by every manager are locked; the error fields are atomic and
// GetErrorText's buffer belongs to the calling thread. Since the steps of
// every manager take turns, a callback holds up every other stream of the
// process for as long as it runs (a callback of 800 ms leaves a gap of as
// much in another manager's 400 ms buffer), and a callback that waits for a
// portion of another stream, of this manager or another, waits for ever:
// callbacks are short and never wait for a step.
//
// Holds. Every step, every service thread and every call that uses the
// manager's records (a handle, instance, sound or index call, a play, an
// open, a close of a handle) holds the manager from its start to its end;
// a thread that holds it already is always let in again. The records are
// freed only once nothing holds the manager: a Close made where nothing of
// the library is held on the calling thread (the client's own) waits for
// the holders on other threads and frees the records itself; a Close made
// from a callback (of this manager or of another) waits for nobody, and the
// last holder to let go frees the records, at its own end. A record is put
// in the list only once it is whole (its buffer made, a stream's marked
// reserved), and one taken from the pool for a play is not idle to another
// thread's pool until that play has started it.
//
// What a callback may call. On its own manager and on any other: every
// call. Close returns true at once, the records going when the step that
// runs the callback (and every other holder) has ended. Destroying a
// manager frees everything before it returns, so it waits for the holders
// of other threads (the memory goes with it): a callback destroys only a
// manager none of whose calls may be waiting for that callback's step.
//
// Once a Close has begun (until it has freed everything): Close answers
// -1020; every handle call answers -1060, and CloseSound of a handle of the
// closing opening only forgets it (its source is closed, its blocks freed;
// its instance goes with the Close); a call from a thread that holds nothing
// of the manager is refused with -1060 (UnloadSound still frees the
// caller's record and the instances it takes out of the list); nothing new
// is registered, serviced or opened (a callback's next stream of a playlist
// fails with -1060); a step not yet at its callback runs none; Open answers
// -1010 until the records are gone.
#include "host/DirectSound.h"
#include "host/Mmio.h"
#include "host/Threads.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

class CBigFile;
class SoundManager;

constexpr u32 kSoundLibraryVersion = 110008;
constexpr u32 kSoundRecordTag = 96;
constexpr u32 kSoundBufferRecordTag = 132;
constexpr u32 kSoundHandleTag = 84;
constexpr u32 kSound3DParamsTag = 68;
constexpr u32 kSoundDeviceTag = 24;
constexpr u32 kSoundListenerTag = 88;
constexpr u32 kSoundBufferBudget = 0x200000;

// Open flags.
constexpr u32 kSoundOpen3D = 0x01;
constexpr u32 kSoundOpen2D = 0x02;
constexpr u32 kSoundOpenKeepReserved = 0x10;
constexpr u32 kSoundOpenEmulate3D = 0x20;
constexpr u32 kSoundOpenTimerService = 0x40;
constexpr u32 kSoundOpenStartTimer = 0x80;
constexpr u32 kSoundOpenSoftware = 0x200000;
constexpr u32 kSoundOpenNoMuteAtMax = 0x400000;

// Pool type flags.
constexpr u32 kSoundType3D = 0x01;
constexpr u32 kSoundType2D = 0x02;
constexpr u32 kSoundTypeNotify = 0x08;
constexpr u32 kSoundTypeEmulated = 0x20;

// Instance flags (play flags are OR-ed in when an instance starts).
constexpr u32 kInstanceLoop = 0x01;
constexpr u32 kInstanceDefaults = 0x02;
constexpr u32 kInstanceStreamLoop = 0x08;
constexpr u32 kInstanceStream = 0x10;
constexpr u32 kInstancePaused = 0x40;
constexpr u32 kInstanceReserved = 0x80;
constexpr u32 kInstanceNotify = 0x100;
constexpr u32 kInstanceByIndex = 0x80000;
constexpr u32 kInstanceEmulated3D = 0x100000;

// Sound record flags.
constexpr u32 kSoundDeferred = 0x200;
constexpr u32 kSoundOwnsUser = 0x400;
constexpr u32 kSoundUserFill = 0x40000;
// The samples are shared read-only with the other records loaded so from the
// same name that came out the same format and bytes (ShareSamples): a
// thousand sounds of one file hold its samples once, and their buffers are
// duplicated from one another's (FindSharedInstance). No effect with
// kSoundDeferred or kSoundUserFill.
constexpr u32 kSoundShareSamples = 0x80000;

// Stream flags.
constexpr u32 kStreamLoop = 0x01;
constexpr u32 kStreamLoopToo = 0x08;
constexpr u32 kStreamManagerPortions = 0x20;

// Portion flags.
constexpr u32 kPortionPercent = 0x01;
constexpr u32 kPortionBytes = 0x02;

// Error codes (texts in GetErrorText).
enum : i32
{
    kSoundErrAlreadyOpen = -1010,
    kSoundErrNotOpenClose = -1020,
    kSoundErrCreate = -1030,
    kSoundErrCooperative = -1040,
    kSoundErrPrimaryFormat = -1050,
    kSoundErrNotOpen = -1060,
    kSoundErrNoPrimary = -1070,
    kSoundErrEnumerate = -1080,
    kSoundErrPrimaryCreate = -1090,
    kSoundErrOpenFile = -1100,
    kSoundErrRead = -1110,
    kSoundErrMemory = -1120,
    kSoundErrFatal = -1130,
    kSoundErrLock = -1140,
    kSoundErrUnlock = -1150,
    kSoundErrStatus = -1160,
    kSoundErrLost = -1170,
    kSoundErrBuffer = -1180,
    kSoundErrPlay = -1190,
    kSoundErrStop = -1210,
    kSoundErrVolume = -1220,
    kSoundErrPan = -1230,
    kSoundErrFrequency = -1240,
    kSoundErrSetPosition = -1250,
    kSoundErrGetPosition = -1260,
    kSoundErrCaps = -1270,
    kSoundErrSpeaker = -1280,
    kSoundErr3DBuffer = -1290,
    kSoundErrPropertySet = -1310,
    kSoundErrNot3D = -1320,
    kSoundErrNotify = -1340,
    kSoundErrNoDirectSound = -1350,
    kSoundErrArgument = -1360,
    kSoundErrUserInfo = -1370,
    kSoundErrUserRead = -1380,
    kSoundErrNoListener = -1390,
    kSoundErrVersion = -1410,
    kSoundErrVersionWindow = -1420,
    kSoundErrNoDirectSoundInstalled = -1430,
    kSoundErrVersionDetail = -1440,
    kSoundErrPercent = -1450,
    kSoundErrCriticalSection = -1460,
    kSoundErrResume = -1470,
    kSoundErrPause = -1480,
    kSoundErrFormat = -1490,
    kSoundErrBufferCaps = -1500,
    kSoundErrUnavailable = -1510,
    kSoundErrIOProc = -1520,
};

// Source callbacks (the user data last). info opens the source (it may be
// called again after close, to reopen it) and reports its format.
using SoundInfoProc = int (*)(const char* name, u32* dataSize, u32* rate, u32* bits, u32* channels, void* user);
using SoundReadProc = int (*)(void* destination, u32 bytes, void* user);   // nonzero when all were read
using SoundPositionProc = i32 (*)(i32 offset, u32 mode, void* user);       // mode 1 start, 2 current, 4 end
using SoundCloseProc = int (*)(void* user);
using SoundFillProc = void (*)(void* destination, const void* source, u32 bytes, void* user);

struct SoundRecord
{
    u32 size;
    char* name;
    u8* data; // data size + 16 bytes, or null
    DSBUFFERDESC desc;
    u32 indexSlots;
    u32 instanceCount;
    i32* indices; // into the manager's list; -1 marks a free entry
    SoundInfoProc info;
    SoundReadProc read;
    SoundCloseProc close;
    SoundFillProc fill;
    void* user;
    u32 flags;
};

struct Sound3DParams
{
    u32 size;
    DS3DBUFFER ds;
};

struct SoundBufferRecord;
struct SoundHandle;

using PortionProc = void (*)(SoundManager* manager, SoundBufferRecord* instance, u32 value);
using StreamNotifyProc = void (*)(SoundManager* manager, SoundHandle* handle, void* user);

struct StreamPortion
{
    u32 flags;
    i32 position; // the byte offset in the buffer at which the portion ends
    PortionProc callback;
    void* context;
    u32 value;
};

struct SoundBufferRecord
{
    u32 size;
    IDirectSoundBuffer* buffer;
    // Atomic: the service clears the notify bit when it ends on its own
    // while the client may be stopping or starting the instance.
    std::atomic<u32> flags;
    SoundRecord* sound;
    IDirectSound3DBuffer* buffer3D;
    IKsPropertySet* propertySet;
    std::atomic<u8> serviceActive;
    u32 currentPortion;
    u32 portionCount;
    StreamPortion* portions;
    HANDLE thread;
    Sound3DParams params;
    DWORD startTime;
    HANDLE doneEvent;
    HANDLE stopEvent;
    SoundManager* manager;
    std::atomic<UINT> timer;
    // The service's own bookkeeping: the thread that runs a step (or the
    // service thread) and a free of the record left to it, when the record
    // is let go from inside one of its own callbacks.
    std::atomic<DWORD> serviceThread;
    bool freeAfterService;
    // Set by EndService as it asks the service to end: a step that takes
    // the service lock while EndService waits outside it fires nothing.
    std::atomic<bool> serviceEnding;
    // Set while the play that took the record from the pool has not started
    // it: no other thread's pool takes it as idle meanwhile.
    std::atomic<bool> taken;
    // A duplicate shares its original's memory and adds nothing to the
    // buffer memory count; its release takes nothing off.
    bool duplicate;
};

struct StreamNotifyCallbacks
{
    StreamNotifyProc end, loop, portion;
};

struct SoundHandle
{
    u32 size;
    SoundBufferRecord* instance;
    u32 dataStart;
    u32 dataSize;
    u32 readPosition;
    i32 lapsLeft;
    u32 portionCount;
    u32 portionBytes;
    u8* staging;
    u32 flags;
    SoundRecord* sound;
    SoundInfoProc info;
    SoundReadProc read;
    SoundPositionProc position;
    SoundCloseProc close;
    void* user;
    StreamNotifyProc end, loop, portion;
    u32 bufferTime; // milliseconds
    DWORD lastRefill;
    // The opening of the device the handle was made in: a handle kept past
    // the manager's Close (whose instance went with it) is refused, also
    // once the manager has opened again.
    u32 opening;
};

// What SetStreamState copies into a handle, in this order.
struct SoundStreamState
{
    u32 dataStart, dataSize, readPosition;
    SoundInfoProc info;
    SoundReadProc read;
    SoundPositionProc position;
    SoundCloseProc close;
    StreamNotifyProc end, loop, portion;
    void* user;
};

struct SoundDeviceEntry
{
    u32 size;
    GUID* guid; // null for the default device
    char* description;
    char* module;
    DSCAPS* caps;
    u32 speakerConfig;
};

struct EaxReverbProperties
{
    u32 environment;
    float volume;
    float decayTime; // seconds
    float damping;
};

struct SoundListenerRecord
{
    u32 size;
    IDirectSound3DListener* listener;
    DS3DLISTENER ds;
    EaxReverbProperties reverb;
};

// What GetInstanceFormat fills: the PCM format, then the buffer's caps.
struct SoundInstanceFormat
{
    WAVEFORMATEX format;
    DSBCAPS caps;
};

using SoundCoordinateConverter = int (*)(float* vector);

// The EAX 1.0 property sets.
extern const GUID DSPROPSETID_EAX_ReverbProperties;
extern const GUID DSPROPSETID_EAXBUFFER_ReverbProperties;

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Manager, devices and errors.
    bool Init(u32 headerVersion, bool checkDirectSound);
    int GetDeviceCount();
    SoundDeviceEntry* GetDevice(int index);
    bool GetDeviceCaps(SoundDeviceEntry* entry);
    bool GetSpeakerConfig(u32* config);
    bool SetSpeakerConfig(u32 config);
    bool Open(HWND window, SoundDeviceEntry* device, u32 flags);
    bool Close();
    bool SetCooperativeLevel(HWND window, int level);
    bool SetPrimaryFormat(u16 rate, u16 bits, u16 channels);
    bool SetCoordinateSystem(int mode, SoundCoordinateConverter converter);
    void SetTrace(bool on);
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* GetBanner();
    int GetLastError();
    const char* GetErrorText(int code, u32 detail);
    const char* GetLastErrorText();
    void SetServicePeriod(u32 milliseconds);
    void SetReversePan(bool on);
    HWND GetWindow();
    IDirectSound* GetDirectSound();
    SoundListenerRecord* GetListener();
    GUID* GetDeviceGuid(SoundDeviceEntry* entry);
    DSCAPS* GetDeviceCapsBlock(SoundDeviceEntry* entry);
    u32 GetDeviceSpeakerConfig(SoundDeviceEntry* entry);
    const char* GetVersionString();
    const u32* GetVersionNumbers();
    u32 GetBufferMemory();
    u32* GetBufferBudget();
    u32 GetInstanceSlotCount();
    bool SetVolumeScale(int percent);
    int PercentToVolume(int min, int max, int value);
    int PercentToPan(int min, int max, int value);

    // Records, loading and the pool.
    bool LoadSoundUser(const char* name, SoundRecord* sound, SoundInfoProc info, SoundReadProc read,
                       SoundCloseProc close, void* user, u32 flags);
    bool LoadSoundUserFill(const char* name, SoundRecord* sound, SoundInfoProc info, SoundReadProc read,
                           SoundCloseProc close, SoundFillProc fill, void* user, u32 flags);
    bool LoadSoundData(SoundRecord* sound, bool callInfo);
    bool UnloadSound(SoundRecord* sound);
    // The number of records that hold the shared samples block of a record
    // loaded with kSoundShareSamples (itself included), 0 for any other.
    u32 GetSampleUsers(const SoundRecord* sound);
    bool BuildBufferDesc(DSBUFFERDESC* desc, u32 bytes, u32 rate, u32 bits, u32 channels);
    SoundBufferRecord* RegisterInstance(SoundBufferRecord* instance);
    int GetInstanceIndex(SoundBufferRecord* instance);
    bool AddInstanceToSound(SoundBufferRecord* instance, SoundRecord* sound);
    bool RemoveInstanceFromSound(SoundBufferRecord* instance, SoundRecord* sound);
    SoundBufferRecord* GetReadyInstance(SoundRecord* sound, u32 type);
    SoundBufferRecord* FindInstance(SoundRecord* sound, u32 type);
    SoundBufferRecord* FindReadyInstance(SoundRecord* sound, u32 type);
    SoundBufferRecord* FindOldestIdleInstance();
    SoundBufferRecord* FindAnyInstance(u32 type);
    bool CreateSoundBuffer(SoundRecord* sound, SoundBufferRecord* instance, u32 type);
    bool CreateInstanceBuffer(DSBUFFERDESC* desc, SoundBufferRecord* instance, u32 type);
    bool DuplicateInstance(SoundBufferRecord* instance, SoundBufferRecord* source, u32 type);
    bool FillInstance(SoundBufferRecord* instance, SoundRecord* sound);
    bool WriteInstance(SoundBufferRecord* instance, u32 offset, u32 bytes, const void* source);
    bool FillInstanceFromCallback(SoundBufferRecord* instance, SoundFillProc fill, u32 bytes, const void* source,
                                  void* user);
    bool ReleaseInstance(SoundBufferRecord* instance);
    void InitInstanceRecord(SoundBufferRecord* instance);
    bool IsInstanceReady(SoundBufferRecord* instance);
    bool IsInstance3D(SoundBufferRecord* instance);

    // 3D, listener and reverb.
    bool SetDistanceFactor(float factor);
    bool SetRolloffFactor(float factor);
    bool SetDopplerFactor(float factor);
    bool SetListenerPosition(float x, float y, float z);
    bool SetListenerPositionV(const D3DVECTOR* position);
    bool SetListenerVelocity(float x, float y, float z);
    bool SetListenerVelocityV(const D3DVECTOR* velocity);
    bool SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz);
    bool SetListenerOrientationV(const D3DVECTOR* front, const D3DVECTOR* top);
    bool ResetListener();
    bool CommitListener();
    bool Get3DDefaults(Sound3DParams* params);
    bool Get3DDefaultsDirectional(Sound3DParams* params);
    bool Set3DPosition(Sound3DParams* params, float x, float y, float z);
    bool Set3DPositionV(Sound3DParams* params, const D3DVECTOR* position);
    bool Set3DVelocity(Sound3DParams* params, float x, float y, float z);
    bool Set3DVelocityV(Sound3DParams* params, const D3DVECTOR* velocity);
    bool Set3DConeOrientation(Sound3DParams* params, float x, float y, float z);
    bool Set3DConeOrientationV(Sound3DParams* params, const D3DVECTOR* orientation);
    bool Set3DConeAngles(Sound3DParams* params, u32 inside, u32 outside);
    bool Set3DConeOutsideVolumeDb(Sound3DParams* params, i32 hundredths);
    bool Set3DConeOutsideVolume(Sound3DParams* params, int percent);
    bool Set3DMinDistance(Sound3DParams* params, float distance);
    bool Set3DMaxDistance(Sound3DParams* params, float distance);
    bool Set3DMode(Sound3DParams* params, u32 mode);
    bool ApplyInstance3D(SoundBufferRecord* instance, const Sound3DParams* params);
    bool Apply3D(SoundHandle* handle, const Sound3DParams* params);
    bool Apply3DToSound(SoundRecord* sound, const Sound3DParams* params);
    bool Apply3DByIndex(int index, const Sound3DParams* params);
    bool PlaySound3D(SoundRecord* sound, const Sound3DParams* params, u32 flags);
    bool PlaySound3DReserved(SoundRecord* sound, const Sound3DParams* params, u32 flags, int* index);
    void Emulate3D(SoundBufferRecord* instance);
    void Emulate3DAll();
    bool SetReverbProperties(const EaxReverbProperties* properties);
    bool SetReverbEnvironment(u32 environment);
    bool SetReverbVolume(float volume);
    bool SetReverbDecayTime(float seconds);
    bool SetReverbDamping(float damping);
    void QueryReverbSupport(SoundBufferRecord* instance);
    int GetReverbSupport();
    bool SetInstanceReverbMix(SoundBufferRecord* instance, float mix);
    bool SetSoundReverbMix(SoundRecord* sound, float mix);
    bool SetReverbMixByIndex(int index, float mix);

    // Streaming and the position service.
    bool StartService(SoundBufferRecord* instance, int count, StreamPortion* portions);
    bool EndService(SoundBufferRecord* instance);
    void StopService(SoundBufferRecord* instance);
    void ServiceStep(SoundBufferRecord* instance);
    static void ServiceTimerProc(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    static DWORD ServiceThreadProc(void* instance);
    static int ComparePortions(const void* a, const void* b);
    bool SetStreamParams(u32 count, u32 bytes);
    bool ResetStreamParams();
    SoundBufferRecord* CreateStreamInstance(u32 bytes, u32 rate, u32 bits, u32 channels, u32 type);
    bool OpenStream(const char* name, u32 flags, SoundHandle** out, SoundInfoProc info, SoundReadProc read,
                    SoundPositionProc position, SoundCloseProc close, void* user);
    bool OpenStream3D(const char* name, const Sound3DParams* params, u32 flags, SoundHandle** out,
                      SoundInfoProc info, SoundReadProc read, SoundPositionProc position, SoundCloseProc close,
                      void* user);
    bool OpenStreamEx(const StreamNotifyCallbacks* callbacks, const char* name, u32 flags, SoundHandle** out,
                      SoundInfoProc info, SoundReadProc read, SoundPositionProc position, SoundCloseProc close,
                      void* user);
    bool OpenStream3DEx(const StreamNotifyCallbacks* callbacks, const char* name, const Sound3DParams* params,
                        u32 flags, SoundHandle** out, SoundInfoProc info, SoundReadProc read,
                        SoundPositionProc position, SoundCloseProc close, void* user);
    static void StreamRefillProc(SoundManager* manager, SoundBufferRecord* instance, u32 value);
    static void StreamEndProc(SoundManager* manager, SoundBufferRecord* instance, u32 value);
    // Every handle call fails with -1060 on a closed manager and for a handle
    // kept past a Close (whose instance went with it), also once the manager
    // has opened again; CloseSound of such a handle frees only the handle's
    // own blocks (and its whole sound's) and closes its source.
    bool CloseSound(SoundHandle* handle);
    bool GetStreamSize(SoundHandle* handle, u32* out);
    bool GetStreamReadPosition(SoundHandle* handle, u32* out);
    bool SetStreamState(SoundHandle* handle, const SoundStreamState* state);
    bool PlayOnce(const char* name, SoundInfoProc info, SoundReadProc read, SoundCloseProc close, void* user);
    static void PlayOnceEnd(SoundManager* manager, SoundBufferRecord* instance, u32 value);

    // WAV files through mmio and the big-file I/O procedure.
    bool InstallBigFileIOProc();
    bool RemoveBigFileIOProc();
    bool SetBigFile(CBigFile* bigFile);
    bool MakeBigFileName(const char* name, char* out);
    bool LoadSoundFile(const char* name, SoundRecord* sound, u32 flags);
    bool OpenStreamFile(const char* name, u32 flags, SoundHandle** out);
    bool OpenStream3DFile(const char* name, const Sound3DParams* params, u32 flags, SoundHandle** out);
    bool OpenStreamFileEx(const StreamNotifyCallbacks* callbacks, const char* name, u32 flags, SoundHandle** out);
    bool OpenStream3DFileEx(const StreamNotifyCallbacks* callbacks, const char* name, const Sound3DParams* params,
                            u32 flags, SoundHandle** out);
    bool PlayOnceFile(const char* name);

    // Playing and controlling sounds.
    bool PlaySound2D(SoundRecord* sound, u32 flags);
    bool PlaySound2DReserved(SoundRecord* sound, u32 flags, int* index);
    int GetLastInstanceIndex();
    bool StartInstance(SoundBufferRecord* instance, u32 flags, u32 keep);
    bool ResetPlayDefaults();
    bool SetPlayDefaults(int pan, int volume, u32 frequency, u32 position);
    bool StopInstance(SoundBufferRecord* instance);
    bool StopSound(SoundRecord* sound);
    bool Stop(SoundHandle* handle);
    bool StopByIndex(int index);
    bool PauseInstance(SoundBufferRecord* instance);
    bool PauseSound(SoundRecord* sound);
    bool Pause(SoundHandle* handle);
    bool PauseByIndex(int index);
    bool ResumeInstance(SoundBufferRecord* instance);
    bool ResumeSound(SoundRecord* sound);
    bool Resume(SoundHandle* handle);
    bool ResumeByIndex(int index);
    bool IsInstancePlaying(SoundBufferRecord* instance);
    bool IsSoundPlaying(SoundRecord* sound);
    bool IsPlaying(SoundHandle* handle);
    bool IsPlayingByIndex(int index);
    bool SetInstanceVolume(SoundBufferRecord* instance, int volume);
    bool SetSoundVolume(SoundRecord* sound, int volume);
    bool SetVolume(SoundHandle* handle, int volume);
    bool SetVolumeByIndex(int index, int volume);
    bool SetInstancePan(SoundBufferRecord* instance, int pan);
    bool SetSoundPan(SoundRecord* sound, int pan);
    bool SetPan(SoundHandle* handle, int pan);
    bool SetPanByIndex(int index, int pan);
    bool SetInstanceFrequency(SoundBufferRecord* instance, u32 frequency);
    bool SetSoundFrequency(SoundRecord* sound, u32 frequency);
    bool SetFrequency(SoundHandle* handle, u32 frequency);
    bool SetFrequencyByIndex(int index, u32 frequency);
    bool SetInstancePosition(SoundBufferRecord* instance, u32 position);
    bool SetSoundPosition(SoundRecord* sound, u32 position);
    bool SetPositionByIndex(int index, u32 position);
    bool GetInstancePosition(SoundBufferRecord* instance, u32* position);
    bool GetPositionByIndex(int index, u32* position);
    bool GetInstanceFormat(SoundBufferRecord* instance, SoundInstanceFormat* out);
    bool GetHandleFormat(SoundHandle* handle, SoundInstanceFormat* out);
    bool GetFormatByIndex(int index, SoundInstanceFormat* out);
    bool ReleaseInstanceIndex(int index);
    bool FreeAllInstaces(int* indices, int* count, int capacity);

    // The big-file I/O procedure and the WAV source callbacks.
    static LRESULT BigFileIOProc(LPSTR info, UINT message, LPARAM parameter1, LPARAM parameter2);
    static int WaveInfoProc(const char* name, u32* dataSize, u32* rate, u32* bits, u32* channels, void* context);
    static int WaveReadProc(void* destination, u32 bytes, void* context);
    static i32 WaveSeekProc(i32 offset, u32 mode, void* context);
    static int WaveCloseProc(void* context);

    // Lets a test or a tool see the list (read only).
    SoundBufferRecord* GetInstanceSlot(u32 index);

#include "media/soundlib/SoundForwarders.inc"

private:
    void ClearError();
    bool Fail(i32 code, u32 detail = 0);
    void Reset();
    bool GetDirectSoundVersion();
    bool ParseVersion(const char* text);
    bool EnumerateDevices();
    static BOOL DeviceEnumCallback(GUID* guid, const char* description, const char* module, void* context);
    void FreeDevice(SoundDeviceEntry& entry);
    bool CreatePrimaryBuffer(u32 flags);
    void ResetListenerRecord();
    bool ListenerReady();
    bool ParamsReady(const Sound3DParams* params);
    void Convert(D3DVECTOR& vector);
    bool ValidInstance(const SoundBufferRecord* instance) const;
    bool ValidSound(const SoundRecord* sound) const;
    bool ValidHandle(const SoundHandle* handle) const;
    // -1060 while closed, -1360 (detail 1) for no handle, -1060 for a handle
    // of an earlier opening.
    bool HandleReady(const SoundHandle* handle);
    // CloseSound of a handle whose instance went with the manager's Close:
    // only the handle's own blocks go (and its source is closed).
    bool ForgetHandle(SoundHandle* handle);
    bool PlayFromPool(SoundRecord* sound, u32 type, u32 flags, u32 keep, const Sound3DParams* params);
    SoundBufferRecord* InstanceAt(int index, bool& empty);
    bool IndexedInstance(int index, SoundBufferRecord*& instance);
    template <typename F>
    bool ByIndex(int index, F operation);
    template <typename F>
    bool ForEachInstanceOf(SoundRecord* sound, F operation);
    bool LockBuffer(SoundBufferRecord* instance, u32 offset, u32 bytes, void** p1, DWORD* n1, void** p2, DWORD* n2);
    bool CreateBufferWithFlags(DSBUFFERDESC* desc, SoundBufferRecord* instance, u32 type);
    bool QueryInstanceInterfaces(SoundBufferRecord* instance);
    void FreeInstanceRecord(SoundBufferRecord* instance);
    bool OpenStreamCommon(const StreamNotifyCallbacks* callbacks, const char* name, const Sound3DParams* params,
                          u32 flags, SoundHandle** out, SoundInfoProc info, SoundReadProc read,
                          SoundPositionProc position, SoundCloseProc close, void* user);
    bool OpenWaveStream(const StreamNotifyCallbacks* callbacks, const char* name, const Sound3DParams* params,
                        u32 flags, SoundHandle** out);
    void KillServiceTimer(SoundBufferRecord* instance);
    enum class EStep
    {
        Idle,    // nothing passed, or a portion handled
        Stopped, // the service has ended
        Dispose, // the record was let go by its own callback: free it now
    };
    EStep StepOnce(SoundBufferRecord* instance);
    // The manager was destroyed by a callback of a step running on this
    // thread: that step touches nothing of it any more.
    static bool DestroyedHere(const SoundManager* manager);
    // The record whose step runs on this thread (a free of it from one of
    // its callbacks is left to the step).
    static bool SteppingHere(const SoundBufferRecord* instance);
    static void NoteDestroyed(const SoundManager* manager);
    static void ForgetService(const SoundManager* manager);
    void DiscardStreamInstance(SoundBufferRecord* instance);
    bool BeginLoad(const char* name, SoundRecord* sound, SoundInfoProc info, SoundReadProc read, SoundCloseProc close,
                   SoundFillProc fill, bool needFill, void* user, u32 flags);
    bool AbandonLoad(SoundRecord* sound);
    SoundBufferRecord* FindOwnInstance(SoundRecord* sound, u32 type, bool ready);
    // kSoundShareSamples: the freshly read block of the record dropped for
    // one held for its name with the same format and bytes, or kept as the
    // one others take; ReleaseSamples lets the record's reference go.
    void ShareSamples(SoundRecord* sound);
    void ReleaseSamples(SoundRecord* sound);
    // A buffer of another record that holds the same shared samples (to be
    // duplicated for this one: its memory shared, counted once), or null.
    SoundBufferRecord* FindSharedInstance(SoundRecord* sound, u32 type);
    bool PlayOnceWith(const char* name, SoundInfoProc info, SoundReadProc read, SoundCloseProc close, void* user,
                      u32 flags, bool& loaded);
    void AddBufferMemory(i64 bytes);
    // The service lock, one for every manager of the process: two managers'
    // steps never run at once, so that a callback of one may end a stream of
    // the other as it may one of its own (two callbacks each ending the
    // other's stream, each waiting for the other's step, hung). Its owner
    // and depth are kept so that a wait made from inside a step (a callback
    // ending another instance, of this manager or another) can leave the
    // lock for the time of the wait and take it back as deep as it was.
    static void EnterService();
    static void LeaveService();
    static int LeaveServiceForWait();
    static void ReenterService(int depth);
    // The holds (see the top of this file). Hold fails once a Close has
    // begun unless this thread holds the manager already; the drop that
    // leaves a closing manager unheld frees its records when the Close was
    // left to the last holder. A service thread's hold is taken for it by
    // StartService (so that a Close never misses a thread still starting)
    // and adopted by the thread.
    bool Hold();
    void Drop();
    void AdoptThreadHold();
    int OwnHolds() const;
    static bool HoldsAnyManager();
    // Until the holders of other threads have let go (the service lock left
    // for the wait); true when the records are this thread's to free.
    bool AwaitHolders(int own);
    // The records, the device and the listener go: the end of every Close.
    void FreeClosed();
    class CallHold
    {
    public:
        explicit CallHold(SoundManager& manager) : m_Manager(manager), m_Held(manager.Hold()) {}
        ~CallHold()
        {
            if (m_Held)
                m_Manager.Drop();
        }
        CallHold(const CallHold&) = delete;
        CallHold& operator=(const CallHold&) = delete;
        explicit operator bool() const { return m_Held; }

    private:
        SoundManager& m_Manager;
        bool m_Held;
    };
    // GetReadyInstance's record, still marked taken: the play clears the
    // mark once it has started it (or has let it go).
    SoundBufferRecord* TakeReadyInstance(SoundRecord* sound, u32 type);
    // The oldest idle record taken out of the list and out of its sound
    // under the list's lock (nobody else can take it or free it with its
    // sound), its buffer released; null when none is idle.
    SoundBufferRecord* TakeOldestIdleInstance();
    // A record made off the list and given up: its buffer released, the
    // record freed, the error kept; null.
    SoundBufferRecord* AbandonUnlisted(SoundBufferRecord* instance);

    const char* m_Banner = nullptr;
    char* m_VersionText = nullptr;
    u32* m_VersionNumbers = nullptr;
    CRITICAL_SECTION m_NamesLock{};
    std::mutex m_HoldLock;
    std::condition_variable m_HoldsChanged;
    int m_Holds = 0; // every thread's holds of the manager
    bool m_LocksMade = false;
    HWND m_Window = nullptr;
    std::atomic<bool> m_Opened{false}; // read by calls from other managers' callbacks
    std::atomic<u32> m_Opening{0}; // grows as each Close begins
    // Set by Close under the service lock and the holds' lock before it
    // frees anything. Wait: the Close waits for the holders itself; Last:
    // the last holder to let go frees the records; Free: the records go.
    enum : int
    {
        kClosingNone,
        kClosingWait,
        kClosingLast,
        kClosingFree,
    };
    std::atomic<int> m_Closing{kClosingNone};
    bool m_Trace = false;
    std::atomic<i32> m_LastError{0};
    std::atomic<u32> m_ErrorDetail{0};
    u32 m_BufferMemory = 0;
    int m_CoordinateMode = 1;
    SoundCoordinateConverter m_Converter = nullptr;
    u32 m_ReverbCaps = 7;
    u32 m_OpenFlags = 2;
    bool m_ReverbDirty = false;
    bool m_ListenerDirty = false;
    bool m_ReversePan = false;
    int m_VolumeScale = 100;
    u32 m_ServicePeriod = 5;
    IDirectSound* m_DirectSound = nullptr;
    IDirectSoundBuffer* m_Primary = nullptr;
    int m_DeviceCount = 0;
    SoundDeviceEntry* m_Devices = nullptr;
    u32 m_InstanceSlots = 0;
    SoundBufferRecord** m_Instances = nullptr;
    int m_LastInstance = -1;
    int m_DefaultPan = 0;
    int m_DefaultVolume = 100;
    u32 m_DefaultFrequency = 0;
    u32 m_DefaultPosition = 0;
    u32 m_StreamPortionBytes = 8192;
    u32 m_StreamPortionCount = 32;
    u32 m_BufferBudget = kSoundBufferBudget;
    bool m_SoftwareBuffers = false;
    SoundListenerRecord m_Listener{};
    // Guards the instance list and the buffer memory count.
    std::recursive_mutex m_ListLock;
    struct SharedSamples
    {
        std::string name;
        u32 bytes;
        WAVEFORMATEX format;
        u8* block;
        u32 users;
    };
    std::vector<SharedSamples> m_SharedSamples;
    std::mutex m_SharedSamplesLock;
};

// The flat interface: the manager first, the other arguments unchanged.
SoundManager* SoundManagerCreate();
void SoundManagerDestroy(SoundManager* manager);

// The walks shared by the per-sound and per-index controls.
template <typename F>
inline bool SoundManager::ForEachInstanceOf(SoundRecord* sound, F operation)
{
    const CallHold hold(*this);
    if (!hold)
        return Fail(kSoundErrNotOpen, 0);
    for (u32 entry = 0; entry < sound->indexSlots; ++entry)
    {
        if (sound->indices[entry] < 0)
            continue;
        SoundBufferRecord* instance = GetInstanceSlot(static_cast<u32>(sound->indices[entry]));
        if (instance && !operation(instance))
            return false;
    }
    return true;
}

template <typename F>
inline bool SoundManager::ByIndex(int index, F operation)
{
    const CallHold hold(*this);
    if (!hold)
        return Fail(kSoundErrNotOpen, 0);
    SoundBufferRecord* instance = nullptr;
    if (!IndexedInstance(index, instance))
        return false;
    // An instance that has played out is given back to the pool first.
    if (!(m_OpenFlags & kSoundOpenKeepReserved) && !(instance->flags & kInstancePaused) && IsInstanceReady(instance))
    {
        ReleaseInstanceIndex(index);
        return Fail(kSoundErrUnavailable, 0);
    }
    return operation(instance);
}
