/*
 * Flat function layer over SoundManager: every function takes the manager as its first argument
 * and forwards the rest to one member function of it. No state is kept here and no argument is
 * checked, so a caller must pass a live manager, and any rule about null, range or call order is
 * the method's own. Results come back unchanged, as a bool, a plain value, a pointer or, for the
 * DirectSound interface calls, an HRESULT. Sounds are addressed in four ways, by SoundBufferRecord
 * pointer, SoundHandle pointer, int index or SoundRecord pointer, and each way has its own family
 * of functions.
 */
#include "media/soundlib/SoundFlat.h"

// The result is a bare bool with no error code in it. A numeric code and texts are fetched through
// separate calls, GetLastError, GetLastErrorText and GetErrorText.
bool SoundManager_Open(SoundManager* manager, HWND window, SoundDeviceEntry* device, u32 flags)
{
    return manager->Open(window, device, flags);
}

HWND SoundManager_GetWindow(SoundManager* manager)
{
    return manager->GetWindow();
}

bool SoundManager_Close(SoundManager* manager)
{
    return manager->Close();
}

void SoundManager_SetTrace(SoundManager* manager, bool on)
{
    manager->SetTrace(on);
}

const char* SoundManager_GetBanner(SoundManager* manager)
{
    return manager->GetBanner();
}

int SoundManager_GetLastError(SoundManager* manager)
{
    return manager->GetLastError();
}

// Takes the code from the caller instead of reading one back, so the code and the detail value
// have to belong together. GetLastErrorText needs neither.
const char* SoundManager_GetErrorText(SoundManager* manager, int code, u32 detail)
{
    return manager->GetErrorText(code, detail);
}

const char* SoundManager_GetLastErrorText(SoundManager* manager)
{
    return manager->GetLastErrorText();
}

// Shares its target with InitCheck and fixes the last argument to false. SoundManager_Init(m, v)
// and SoundManager_InitCheck(m, v, false) therefore end in the same call, Init(v, false), and a
// change to Init's parameters has to be carried into both.
bool SoundManager_Init(SoundManager* manager, u32 headerVersion)
{
    return manager->Init(headerVersion, false);
}

// Lets the caller choose the flag that SoundManager_Init pins to false; nothing else differs
// between the two.
bool SoundManager_InitCheck(SoundManager* manager, u32 headerVersion, bool checkDirectSound)
{
    return manager->Init(headerVersion, checkDirectSound);
}

// The configuration arrives through the pointer and the bool is separate from it, so test the
// result before using *config.
bool SoundManager_GetSpeakerConfig(SoundManager* manager, u32* config)
{
    return manager->GetSpeakerConfig(config);
}

bool SoundManager_SetCooperativeLevel(SoundManager* manager, HWND window, int level)
{
    return manager->SetCooperativeLevel(window, level);
}

// The parameters are 16 bits wide, so values must stay within 65535. A rate of 48000 fits, but
// 96000 would already be reduced to 30464 (96000 - 65536) during argument conversion, before the
// method sees it.
bool SoundManager_SetPrimaryFormat(SoundManager* manager, u16 rate, u16 bits, u16 channels)
{
    return manager->SetPrimaryFormat(rate, bits, channels);
}

// The converter is passed along and not called in this layer; mode and converter travel in one
// call, so they change together.
bool SoundManager_SetCoordinateSystem(SoundManager* manager, int mode, SoundCoordinateConverter converter)
{
    return manager->SetCoordinateSystem(mode, converter);
}

void SoundManager_SetReversePan(SoundManager* manager, bool on)
{
    manager->SetReversePan(on);
}

// Returns an int and not a bool like most of its neighbours, so keep the full value instead of
// folding it into true or false.
int SoundManager_GetReverbSupport(SoundManager* manager)
{
    return manager->GetReverbSupport();
}

bool SoundManager_SetBigFile(SoundManager* manager, CBigFile* bigFile)
{
    return manager->SetBigFile(bigFile);
}

bool SoundManager_ResetPlayDefaults(SoundManager* manager)
{
    return manager->ResetPlayDefaults();
}

// Pan comes before volume, and both are plain ints. Swapped arguments compile without a warning,
// as they do for frequency and position, which are both u32.
bool SoundManager_SetPlayDefaults(SoundManager* manager, int pan, int volume, u32 frequency, u32 position)
{
    return manager->SetPlayDefaults(pan, volume, frequency, position);
}

void SoundManager_SetServicePeriod(SoundManager* manager, u32 milliseconds)
{
    manager->SetServicePeriod(milliseconds);
}

int SoundManager_GetDeviceCount(SoundManager* manager)
{
    return manager->GetDeviceCount();
}

// The index is signed and goes through without a range check here; compare it with GetDeviceCount
// on the caller's side if it comes from outside data.
SoundDeviceEntry* SoundManager_GetDevice(SoundManager* manager, int index)
{
    return manager->GetDevice(index);
}

bool SoundManager_GetDeviceCaps(SoundManager* manager, SoundDeviceEntry* entry)
{
    return manager->GetDeviceCaps(entry);
}

// Flags and keep are both u32 and adjacent, so their order is the one thing the compiler can't
// verify. The functions from here on that take a SoundBufferRecord pointer act on that one record,
// not on a SoundRecord.
bool SoundManager_StartInstance(SoundManager* manager, SoundBufferRecord* instance, u32 flags, u32 keep)
{
    return manager->StartInstance(instance, flags, keep);
}

bool SoundManager_IsInstancePlaying(SoundManager* manager, SoundBufferRecord* instance)
{
    return manager->IsInstancePlaying(instance);
}

bool SoundManager_SetInstanceReverbMix(SoundManager* manager, SoundBufferRecord* instance, float mix)
{
    return manager->SetInstanceReverbMix(instance, mix);
}

// The count precedes the array it describes. It is not compared with the real size of portions
// here, so the caller must supply storage for that many entries.
bool SoundManager_StartService(SoundManager* manager, SoundBufferRecord* instance, int count, StreamPortion* portions)
{
    return manager->StartService(instance, count, portions);
}

bool SoundManager_EndService(SoundManager* manager, SoundBufferRecord* instance)
{
    return manager->EndService(instance);
}

bool SoundManager_IsInstanceReady(SoundManager* manager, SoundBufferRecord* instance)
{
    return manager->IsInstanceReady(instance);
}

bool SoundManager_IsInstance3D(SoundManager* manager, SoundBufferRecord* instance)
{
    return manager->IsInstance3D(instance);
}

bool SoundManager_StopInstance(SoundManager* manager, SoundBufferRecord* instance)
{
    return manager->StopInstance(instance);
}

bool SoundManager_PauseInstance(SoundManager* manager, SoundBufferRecord* instance)
{
    return manager->PauseInstance(instance);
}

bool SoundManager_ResumeInstance(SoundManager* manager, SoundBufferRecord* instance)
{
    return manager->ResumeInstance(instance);
}

bool SoundManager_SetInstanceVolume(SoundManager* manager, SoundBufferRecord* instance, int volume)
{
    return manager->SetInstanceVolume(instance, volume);
}

bool SoundManager_SetInstancePan(SoundManager* manager, SoundBufferRecord* instance, int pan)
{
    return manager->SetInstancePan(instance, pan);
}

bool SoundManager_SetInstanceFrequency(SoundManager* manager, SoundBufferRecord* instance, u32 frequency)
{
    return manager->SetInstanceFrequency(instance, frequency);
}

bool SoundManager_SetInstancePosition(SoundManager* manager, SoundBufferRecord* instance, u32 position)
{
    return manager->SetInstancePosition(instance, position);
}

bool SoundManager_GetInstancePosition(SoundManager* manager, SoundBufferRecord* instance, u32* position)
{
    return manager->GetInstancePosition(instance, position);
}

// The parameter block is const, so applying it leaves the caller's copy as it was and the same
// block can be applied to several instances. Apply3D, Apply3DByIndex and Apply3DToSound take it
// the same way for the other kinds of target.
bool SoundManager_ApplyInstance3D(SoundManager* manager, SoundBufferRecord* instance, const Sound3DParams* params)
{
    return manager->ApplyInstance3D(instance, params);
}

// Five u32 values follow the manager, so the order bytes, rate, bits, channels, type must be kept
// by hand. The answer is a record pointer instead of a bool, and it has the type that the instance
// functions take.
SoundBufferRecord* SoundManager_CreateStreamInstance(SoundManager* manager, u32 bytes, u32 rate, u32 bits, u32 channels, u32 type)
{
    return manager->CreateStreamInstance(bytes, rate, bits, channels, type);
}

// The offset comes before the byte count, and both are u32. The source pointer carries no length
// of its own, so it must cover the number of bytes asked for.
bool SoundManager_WriteInstance(SoundManager* manager, SoundBufferRecord* instance, u32 offset, u32 bytes, const void* source)
{
    return manager->WriteInstance(instance, offset, bytes, source);
}

// The description comes before the instance here, unlike the other instance functions, which take
// the instance straight after the manager.
bool SoundManager_CreateInstanceBuffer(SoundManager* manager, DSBUFFERDESC* desc, SoundBufferRecord* instance, u32 type)
{
    return manager->CreateInstanceBuffer(desc, instance, type);
}

bool SoundManager_GetInstanceFormat(SoundManager* manager, SoundBufferRecord* instance, SoundInstanceFormat* out)
{
    return manager->GetInstanceFormat(instance, out);
}

bool SoundManager_ResetStreamParams(SoundManager* manager)
{
    return manager->ResetStreamParams();
}

bool SoundManager_SetStreamParams(SoundManager* manager, u32 count, u32 bytes)
{
    return manager->SetStreamParams(count, bytes);
}

// The shortest of eight stream openers, which cover every mix of three choices. Names without File
// add the info, read, position and close callbacks plus a user pointer; names with 3D add a
// parameter block after the name; names with Ex add notification callbacks in front.
// OpenStream3DFileEx, for example, takes notifications and a parameter block but no data
// callbacks.
bool SoundManager_OpenStreamFile(SoundManager* manager, const char* name, u32 flags, SoundHandle** out)
{
    return manager->OpenStreamFile(name, flags, out);
}

// The callback order is info, read, position, close, followed by the user pointer, and flags and
// out come before them. The sound loaders use another order and have no position callback, so an
// argument list can't be copied from one to the other.
bool SoundManager_OpenStream(SoundManager* manager, const char* name, u32 flags, SoundHandle** out, SoundInfoProc info, SoundReadProc read, SoundPositionProc position, SoundCloseProc close, void* user)
{
    return manager->OpenStream(name, flags, out, info, read, position, close, user);
}

// The handle pointer is passed by value, so this call can't clear the caller's variable. Code that
// keeps the handle around has to reset its own copy after closing.
bool SoundManager_CloseSound(SoundManager* manager, SoundHandle* handle)
{
    return manager->CloseSound(handle);
}

bool SoundManager_IsPlaying(SoundManager* manager, SoundHandle* handle)
{
    return manager->IsPlaying(handle);
}

bool SoundManager_Stop(SoundManager* manager, SoundHandle* handle)
{
    return manager->Stop(handle);
}

bool SoundManager_Pause(SoundManager* manager, SoundHandle* handle)
{
    return manager->Pause(handle);
}

bool SoundManager_Resume(SoundManager* manager, SoundHandle* handle)
{
    return manager->Resume(handle);
}

bool SoundManager_SetFrequency(SoundManager* manager, SoundHandle* handle, u32 frequency)
{
    return manager->SetFrequency(handle, frequency);
}

bool SoundManager_SetVolume(SoundManager* manager, SoundHandle* handle, int volume)
{
    return manager->SetVolume(handle, volume);
}

bool SoundManager_SetPan(SoundManager* manager, SoundHandle* handle, int pan)
{
    return manager->SetPan(handle, pan);
}

// The size is delivered through out and the bool separately, as with the read position and format
// queries that follow.
bool SoundManager_GetStreamSize(SoundManager* manager, SoundHandle* handle, u32* out)
{
    return manager->GetStreamSize(handle, out);
}

bool SoundManager_GetStreamReadPosition(SoundManager* manager, SoundHandle* handle, u32* out)
{
    return manager->GetStreamReadPosition(handle, out);
}

bool SoundManager_GetHandleFormat(SoundManager* manager, SoundHandle* handle, SoundInstanceFormat* out)
{
    return manager->GetHandleFormat(handle, out);
}

bool SoundManager_Apply3D(SoundManager* manager, SoundHandle* handle, const Sound3DParams* params)
{
    return manager->Apply3D(handle, params);
}

// Fullest form of the stream openers: the notification callbacks lead, the 3D block sits between
// name and flags, and the four data callbacks with their user pointer close the list.
bool SoundManager_OpenStream3DEx(SoundManager* manager, const StreamNotifyCallbacks* callbacks, const char* name, const Sound3DParams* params, u32 flags, SoundHandle** out, SoundInfoProc info, SoundReadProc read, SoundPositionProc position, SoundCloseProc close, void* user)
{
    return manager->OpenStream3DEx(callbacks, name, params, flags, out, info, read, position, close, user);
}

bool SoundManager_OpenStreamEx(SoundManager* manager, const StreamNotifyCallbacks* callbacks, const char* name, u32 flags, SoundHandle** out, SoundInfoProc info, SoundReadProc read, SoundPositionProc position, SoundCloseProc close, void* user)
{
    return manager->OpenStreamEx(callbacks, name, flags, out, info, read, position, close, user);
}

bool SoundManager_OpenStream3D(SoundManager* manager, const char* name, const Sound3DParams* params, u32 flags, SoundHandle** out, SoundInfoProc info, SoundReadProc read, SoundPositionProc position, SoundCloseProc close, void* user)
{
    return manager->OpenStream3D(name, params, flags, out, info, read, position, close, user);
}

bool SoundManager_OpenStreamFileEx(SoundManager* manager, const StreamNotifyCallbacks* callbacks, const char* name, u32 flags, SoundHandle** out)
{
    return manager->OpenStreamFileEx(callbacks, name, flags, out);
}

bool SoundManager_OpenStream3DFileEx(SoundManager* manager, const StreamNotifyCallbacks* callbacks, const char* name, const Sound3DParams* params, u32 flags, SoundHandle** out)
{
    return manager->OpenStream3DFileEx(callbacks, name, params, flags, out);
}

bool SoundManager_OpenStream3DFile(SoundManager* manager, const char* name, const Sound3DParams* params, u32 flags, SoundHandle** out)
{
    return manager->OpenStream3DFile(name, params, flags, out);
}

bool SoundManager_SetStreamState(SoundManager* manager, SoundHandle* handle, const SoundStreamState* state)
{
    return manager->SetStreamState(handle, state);
}

// From here to SetFrequencyByIndex and beyond, the target is a plain int instead of a pointer. The
// type system can't tell an index from a volume or a pan, so a swapped pair in
// SetVolumeByIndex(manager, index, volume) compiles silently.
bool SoundManager_SetReverbMixByIndex(SoundManager* manager, int index, float mix)
{
    return manager->SetReverbMixByIndex(index, mix);
}

bool SoundManager_StopByIndex(SoundManager* manager, int index)
{
    return manager->StopByIndex(index);
}

bool SoundManager_PauseByIndex(SoundManager* manager, int index)
{
    return manager->PauseByIndex(index);
}

bool SoundManager_ResumeByIndex(SoundManager* manager, int index)
{
    return manager->ResumeByIndex(index);
}

bool SoundManager_IsPlayingByIndex(SoundManager* manager, int index)
{
    return manager->IsPlayingByIndex(index);
}

bool SoundManager_SetVolumeByIndex(SoundManager* manager, int index, int volume)
{
    return manager->SetVolumeByIndex(index, volume);
}

bool SoundManager_SetPanByIndex(SoundManager* manager, int index, int pan)
{
    return manager->SetPanByIndex(index, pan);
}

bool SoundManager_SetFrequencyByIndex(SoundManager* manager, int index, u32 frequency)
{
    return manager->SetFrequencyByIndex(index, frequency);
}

bool SoundManager_SetPositionByIndex(SoundManager* manager, int index, u32 position)
{
    return manager->SetPositionByIndex(index, position);
}

bool SoundManager_GetPositionByIndex(SoundManager* manager, int index, u32* position)
{
    return manager->GetPositionByIndex(index, position);
}

// Unlike PlaySound2D, this form has an int pointer through which an index can be handed back,
// matching the type that the ByIndex functions and ReleaseInstanceIndex accept. Read it after
// checking the bool.
bool SoundManager_PlaySound2DReserved(SoundManager* manager, SoundRecord* sound, u32 flags, int* index)
{
    return manager->PlaySound2DReserved(sound, flags, index);
}

bool SoundManager_PlaySound3DReserved(SoundManager* manager, SoundRecord* sound, const Sound3DParams* params, u32 flags, int* index)
{
    return manager->PlaySound3DReserved(sound, params, flags, index);
}

bool SoundManager_Apply3DByIndex(SoundManager* manager, int index, const Sound3DParams* params)
{
    return manager->Apply3DByIndex(index, params);
}

bool SoundManager_GetFormatByIndex(SoundManager* manager, int index, SoundInstanceFormat* out)
{
    return manager->GetFormatByIndex(index, out);
}

bool SoundManager_ReleaseInstanceIndex(SoundManager* manager, int index)
{
    return manager->ReleaseInstanceIndex(index);
}

// The first two pointers are non-const, so the method may write through both, while capacity is
// passed by value and comes last. Capacity has to describe the real length of the indices array,
// since nothing here can verify it.
bool SoundManager_FreeAllInstaces(SoundManager* manager, int* indices, int* count, int capacity)
{
    return manager->FreeAllInstaces(indices, count, capacity);
}

bool SoundManager_SetSoundReverbMix(SoundManager* manager, SoundRecord* sound, float mix)
{
    return manager->SetSoundReverbMix(sound, mix);
}

// The order is info, read, close, fill, user, flags: flags come last here, whereas the stream
// openers put them before the callbacks. The fill callback sits between close and the user
// pointer.
bool SoundManager_LoadSoundUserFill(SoundManager* manager, const char* name, SoundRecord* sound, SoundInfoProc info, SoundReadProc read, SoundCloseProc close, SoundFillProc fill, void* user, u32 flags)
{
    return manager->LoadSoundUserFill(name, sound, info, read, close, fill, user, flags);
}

// Same argument order as LoadSoundUserFill with the fill callback left out.
bool SoundManager_LoadSoundUser(SoundManager* manager, const char* name, SoundRecord* sound, SoundInfoProc info, SoundReadProc read, SoundCloseProc close, void* user, u32 flags)
{
    return manager->LoadSoundUser(name, sound, info, read, close, user, flags);
}

bool SoundManager_LoadSoundFile(SoundManager* manager, const char* name, SoundRecord* sound, u32 flags)
{
    return manager->LoadSoundFile(name, sound, flags);
}

// Returns a bool alone, with no index for the started instance. Use the Reserved form when later
// calls must address that one instance.
bool SoundManager_PlaySound2D(SoundManager* manager, SoundRecord* sound, u32 flags)
{
    return manager->PlaySound2D(sound, flags);
}

bool SoundManager_PlaySound3D(SoundManager* manager, SoundRecord* sound, const Sound3DParams* params, u32 flags)
{
    return manager->PlaySound3D(sound, params, flags);
}

// StopSound, StopSample and StopSoundRecord are three names for one operation, since all of them
// call SoundManager::StopSound with the same record. A change in its behaviour therefore reaches
// callers of any of the three.
bool SoundManager_StopSound(SoundManager* manager, SoundRecord* sound)
{
    return manager->StopSound(sound);
}

// Takes a SoundRecord like StopSound, and not an instance, in spite of the different name.
bool SoundManager_StopSample(SoundManager* manager, SoundRecord* sound)
{
    return manager->StopSound(sound);
}

bool SoundManager_StopSoundRecord(SoundManager* manager, SoundRecord* sound)
{
    return manager->StopSound(sound);
}

bool SoundManager_IsSoundPlaying(SoundManager* manager, SoundRecord* sound)
{
    return manager->IsSoundPlaying(sound);
}

bool SoundManager_SetSoundVolume(SoundManager* manager, SoundRecord* sound, int volume)
{
    return manager->SetSoundVolume(sound, volume);
}

bool SoundManager_SetSoundPan(SoundManager* manager, SoundRecord* sound, int pan)
{
    return manager->SetSoundPan(sound, pan);
}

bool SoundManager_SetSoundFrequency(SoundManager* manager, SoundRecord* sound, u32 frequency)
{
    return manager->SetSoundFrequency(sound, frequency);
}

bool SoundManager_SetSoundPosition(SoundManager* manager, SoundRecord* sound, u32 position)
{
    return manager->SetSoundPosition(sound, position);
}

// The record pointer is passed by value, so the caller's own pointer still holds the old address
// after the call.
bool SoundManager_UnloadSound(SoundManager* manager, SoundRecord* sound)
{
    return manager->UnloadSound(sound);
}

int SoundManager_GetLastInstanceIndex(SoundManager* manager)
{
    return manager->GetLastInstanceIndex();
}

bool SoundManager_Apply3DToSound(SoundManager* manager, SoundRecord* sound, const Sound3DParams* params)
{
    return manager->Apply3DToSound(sound, params);
}

// Hands out a SoundBufferRecord pointer for a SoundRecord, which is the step from the per-sound
// functions to the per-instance ones.
SoundBufferRecord* SoundManager_GetReadyInstance(SoundManager* manager, SoundRecord* sound, u32 type)
{
    return manager->GetReadyInstance(sound, type);
}

// Gives back neither a handle, a record nor an index, so the caller gets nothing from it that the
// stop, volume or pan functions could take.
bool SoundManager_PlayOnceFile(SoundManager* manager, const char* name)
{
    return manager->PlayOnceFile(name);
}

// Variant of PlayOnceFile fed by callbacks, in the loaders' order of info, read, close, user, but
// with no flags argument.
bool SoundManager_PlayOnce(SoundManager* manager, const char* name, SoundInfoProc info, SoundReadProc read, SoundCloseProc close, void* user)
{
    return manager->PlayOnce(name, info, read, close, user);
}

bool SoundManager_SetReverbEnvironment(SoundManager* manager, u32 environment)
{
    return manager->SetReverbEnvironment(environment);
}

bool SoundManager_SetReverbVolume(SoundManager* manager, float volume)
{
    return manager->SetReverbVolume(volume);
}

bool SoundManager_SetReverbDecayTime(SoundManager* manager, float seconds)
{
    return manager->SetReverbDecayTime(seconds);
}

bool SoundManager_SetReverbDamping(SoundManager* manager, float damping)
{
    return manager->SetReverbDamping(damping);
}

// Hands over a whole property block in one call, where the functions above pass one environment,
// volume, decay time or damping value each.
bool SoundManager_SetReverbProperties(SoundManager* manager, const EaxReverbProperties* properties)
{
    return manager->SetReverbProperties(properties);
}

bool SoundManager_ResetListener(SoundManager* manager)
{
    return manager->ResetListener();
}

// The listener setters from here to SetListenerVelocityV have no apply argument, unlike their
// DS3DListener counterparts further down. CommitListener is a call of its own beside them.
bool SoundManager_SetDistanceFactor(SoundManager* manager, float factor)
{
    return manager->SetDistanceFactor(factor);
}

bool SoundManager_SetDopplerFactor(SoundManager* manager, float factor)
{
    return manager->SetDopplerFactor(factor);
}

bool SoundManager_SetRolloffFactor(SoundManager* manager, float factor)
{
    return manager->SetRolloffFactor(factor);
}

// Front and top have the same type, so exchanging them compiles. DirectSound expects the two to be
// at right angles and adjusts the top vector when they are not.
bool SoundManager_SetListenerOrientationV(SoundManager* manager, const D3DVECTOR* front, const D3DVECTOR* top)
{
    return manager->SetListenerOrientationV(front, top);
}

bool SoundManager_SetListenerPositionV(SoundManager* manager, const D3DVECTOR* position)
{
    return manager->SetListenerPositionV(position);
}

bool SoundManager_SetListenerVelocityV(SoundManager* manager, const D3DVECTOR* velocity)
{
    return manager->SetListenerVelocityV(velocity);
}

bool SoundManager_CommitListener(SoundManager* manager)
{
    return manager->CommitListener();
}

// The functions on a Sound3DParams block name no sound, handle or instance. A block is filled and
// edited first, then passed to one of the Apply functions or to a 3D play or open call. Starting
// from the defaults avoids handing on fields that were never set.
bool SoundManager_Get3DDefaults(SoundManager* manager, Sound3DParams* params)
{
    return manager->Get3DDefaults(params);
}

bool SoundManager_Set3DConeAngles(SoundManager* manager, Sound3DParams* params, u32 inside, u32 outside)
{
    return manager->Set3DConeAngles(params, inside, outside);
}

bool SoundManager_Set3DConeOrientationV(SoundManager* manager, Sound3DParams* params, const D3DVECTOR* orientation)
{
    return manager->Set3DConeOrientationV(params, orientation);
}

// Takes hundredths of a decibel, while Set3DConeOutsideVolume takes a percentage. Both parameters
// are signed integers, so the compiler won't notice a mix-up: -600 here stands for -6 dB and would
// make no sense as a percentage.
bool SoundManager_Set3DConeOutsideVolumeDb(SoundManager* manager, Sound3DParams* params, i32 hundredths)
{
    return manager->Set3DConeOutsideVolumeDb(params, hundredths);
}

bool SoundManager_Set3DMaxDistance(SoundManager* manager, Sound3DParams* params, float distance)
{
    return manager->Set3DMaxDistance(params, distance);
}

bool SoundManager_Set3DMinDistance(SoundManager* manager, Sound3DParams* params, float distance)
{
    return manager->Set3DMinDistance(params, distance);
}

bool SoundManager_Set3DMode(SoundManager* manager, Sound3DParams* params, u32 mode)
{
    return manager->Set3DMode(params, mode);
}

bool SoundManager_Set3DPositionV(SoundManager* manager, Sound3DParams* params, const D3DVECTOR* position)
{
    return manager->Set3DPositionV(params, position);
}

bool SoundManager_Set3DVelocityV(SoundManager* manager, Sound3DParams* params, const D3DVECTOR* velocity)
{
    return manager->Set3DVelocityV(params, velocity);
}

// Fills the same kind of block as Get3DDefaults but through a different method, so don't treat the
// two as interchangeable.
bool SoundManager_Get3DDefaultsDirectional(SoundManager* manager, Sound3DParams* params)
{
    return manager->Get3DDefaultsDirectional(params);
}

bool SoundManager_Set3DConeOutsideVolume(SoundManager* manager, Sound3DParams* params, int percent)
{
    return manager->Set3DConeOutsideVolume(params, percent);
}

// The interface pointer is passed on without an AddRef or Release in this layer, so a COM
// reference count is not changed by the wrapper itself.
IDirectSound* SoundManager_GetDirectSound(SoundManager* manager)
{
    return manager->GetDirectSound();
}

// Returns a non-const pointer, so writing through it alters the storage it points to.
// GetDeviceCapsBlock behaves the same way.
GUID* SoundManager_GetDeviceGuid(SoundManager* manager, SoundDeviceEntry* entry)
{
    return manager->GetDeviceGuid(entry);
}

DSCAPS* SoundManager_GetDeviceCapsBlock(SoundManager* manager, SoundDeviceEntry* entry)
{
    return manager->GetDeviceCapsBlock(entry);
}

// The configuration is the return value itself, which leaves no separate success flag like the one
// GetSpeakerConfig has.
u32 SoundManager_GetDeviceSpeakerConfig(SoundManager* manager, SoundDeviceEntry* entry)
{
    return manager->GetDeviceSpeakerConfig(entry);
}

SoundListenerRecord* SoundManager_GetListener(SoundManager* manager)
{
    return manager->GetListener();
}

// From here on results are HRESULT, so test them with SUCCEEDED or FAILED. S_OK is 0, which makes
// a plain truth test read backwards compared with the bool functions above. The interface is
// chosen by the caller through object; nothing here ties it to the given manager. DirectSound also
// wants the size field of the description filled in and outer left null.
HRESULT SoundManager_DS_CreateSoundBuffer(SoundManager* manager, IDirectSound* object, const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer)
{
    return manager->DS_CreateSoundBuffer(object, description, buffer, outer);
}

// DirectSound reads the size field of DSCAPS on entry, so set it before the call; an unset size
// makes the query fail. The buffer and capture caps structures follow the same rule.
HRESULT SoundManager_DS_GetCaps(SoundManager* manager, IDirectSound* object, DSCAPS* caps)
{
    return manager->DS_GetCaps(object, caps);
}

// A DirectSound duplicate shares sample memory with its original, although each has its own
// position, volume and pan. Writing new samples through one is heard through the other as well.
HRESULT SoundManager_DS_DuplicateSoundBuffer(SoundManager* manager, IDirectSound* object, IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate)
{
    return manager->DS_DuplicateSoundBuffer(object, original, duplicate);
}

HRESULT SoundManager_DS_SetCooperativeLevel(SoundManager* manager, IDirectSound* object, HWND window, DWORD level)
{
    return manager->DS_SetCooperativeLevel(object, window, level);
}

HRESULT SoundManager_DS_Compact(SoundManager* manager, IDirectSound* object)
{
    return manager->DS_Compact(object);
}

// DirectSound packs two things in this DWORD, the speaker layout in the low byte and the stereo
// angle in bits 16 to 23. Stereo (4) at 20 degrees is 0x00140004, so mask with DSSPEAKER_CONFIG
// before comparing with a layout constant.
HRESULT SoundManager_DS_GetSpeakerConfig(SoundManager* manager, IDirectSound* object, DWORD* config)
{
    return manager->DS_GetSpeakerConfig(object, config);
}

HRESULT SoundManager_DS_SetSpeakerConfig(SoundManager* manager, IDirectSound* object, DWORD config)
{
    return manager->DS_SetSpeakerConfig(object, config);
}

// Meant for objects made through CoCreateInstance. An object from DirectSoundCreate is already
// initialized, and DirectSound answers a second attempt with an error code.
HRESULT SoundManager_DS_Initialize(SoundManager* manager, IDirectSound* object, const GUID* device)
{
    return manager->DS_Initialize(object, device);
}

// The size field of DS3DBUFFER must be set before the call, as DirectSound uses it to recognise
// the structure.
HRESULT SoundManager_DS3DBuffer_GetAllParameters(SoundManager* manager, IDirectSound3DBuffer* object, DS3DBUFFER* parameters)
{
    return manager->DS3DBuffer_GetAllParameters(object, parameters);
}

HRESULT SoundManager_DS3DBuffer_GetConeAngles(SoundManager* manager, IDirectSound3DBuffer* object, DWORD* inside, DWORD* outside)
{
    return manager->DS3DBuffer_GetConeAngles(object, inside, outside);
}

HRESULT SoundManager_DS3DBuffer_GetConeOrientation(SoundManager* manager, IDirectSound3DBuffer* object, D3DVECTOR* orientation)
{
    return manager->DS3DBuffer_GetConeOrientation(object, orientation);
}

HRESULT SoundManager_DS3DBuffer_GetConeOutsideVolume(SoundManager* manager, IDirectSound3DBuffer* object, LONG* volume)
{
    return manager->DS3DBuffer_GetConeOutsideVolume(object, volume);
}

HRESULT SoundManager_DS3DBuffer_GetMaxDistance(SoundManager* manager, IDirectSound3DBuffer* object, float* distance)
{
    return manager->DS3DBuffer_GetMaxDistance(object, distance);
}

HRESULT SoundManager_DS3DBuffer_GetMinDistance(SoundManager* manager, IDirectSound3DBuffer* object, float* distance)
{
    return manager->DS3DBuffer_GetMinDistance(object, distance);
}

HRESULT SoundManager_DS3DBuffer_GetMode(SoundManager* manager, IDirectSound3DBuffer* object, DWORD* mode)
{
    return manager->DS3DBuffer_GetMode(object, mode);
}

HRESULT SoundManager_DS3DBuffer_GetPosition(SoundManager* manager, IDirectSound3DBuffer* object, D3DVECTOR* position)
{
    return manager->DS3DBuffer_GetPosition(object, position);
}

HRESULT SoundManager_DS3DBuffer_GetVelocity(SoundManager* manager, IDirectSound3DBuffer* object, D3DVECTOR* velocity)
{
    return manager->DS3DBuffer_GetVelocity(object, velocity);
}

// For this and the other 3D setters, apply picks the moment of effect: DS3D_IMMEDIATE acts at
// once, DS3D_DEFERRED waits for CommitDeferredSettings on the listener. Moving ten buffers
// deferred and committing once costs one recalculation of the mix instead of ten.
HRESULT SoundManager_DS3DBuffer_SetAllParameters(SoundManager* manager, IDirectSound3DBuffer* object, const DS3DBUFFER* parameters, DWORD apply)
{
    return manager->DS3DBuffer_SetAllParameters(object, parameters, apply);
}

// Angles are whole degrees, and the inside cone may not be wider than the outside one. Inside 90
// with outside 180 gives full volume in front, a fade between the two cones and the outside volume
// beyond.
HRESULT SoundManager_DS3DBuffer_SetConeAngles(SoundManager* manager, IDirectSound3DBuffer* object, DWORD inside, DWORD outside, DWORD apply)
{
    return manager->DS3DBuffer_SetConeAngles(object, inside, outside, apply);
}

// Setters take three loose floats where the matching getter fills a D3DVECTOR, so a value that was
// read has to be split into x, y and z to be written back.
HRESULT SoundManager_DS3DBuffer_SetConeOrientation(SoundManager* manager, IDirectSound3DBuffer* object, float x, float y, float z, DWORD apply)
{
    return manager->DS3DBuffer_SetConeOrientation(object, x, y, z, apply);
}

HRESULT SoundManager_DS3DBuffer_SetConeOutsideVolume(SoundManager* manager, IDirectSound3DBuffer* object, LONG volume, DWORD apply)
{
    return manager->DS3DBuffer_SetConeOutsideVolume(object, volume, apply);
}

HRESULT SoundManager_DS3DBuffer_SetMaxDistance(SoundManager* manager, IDirectSound3DBuffer* object, float distance, DWORD apply)
{
    return manager->DS3DBuffer_SetMaxDistance(object, distance, apply);
}

// In DirectSound the minimum distance is where fading begins. With a minimum of 2 and the default
// rolloff, a source at 4 is about 6 dB quieter and one at 8 about 12 dB; the maximum distance is
// where further fading stops.
HRESULT SoundManager_DS3DBuffer_SetMinDistance(SoundManager* manager, IDirectSound3DBuffer* object, float distance, DWORD apply)
{
    return manager->DS3DBuffer_SetMinDistance(object, distance, apply);
}

HRESULT SoundManager_DS3DBuffer_SetMode(SoundManager* manager, IDirectSound3DBuffer* object, DWORD mode, DWORD apply)
{
    return manager->DS3DBuffer_SetMode(object, mode, apply);
}

HRESULT SoundManager_DS3DBuffer_SetPosition(SoundManager* manager, IDirectSound3DBuffer* object, float x, float y, float z, DWORD apply)
{
    return manager->DS3DBuffer_SetPosition(object, x, y, z, apply);
}

// Velocity feeds the Doppler calculation and doesn't move the source, so the position has to be
// updated separately.
HRESULT SoundManager_DS3DBuffer_SetVelocity(SoundManager* manager, IDirectSound3DBuffer* object, float x, float y, float z, DWORD apply)
{
    return manager->DS3DBuffer_SetVelocity(object, x, y, z, apply);
}

HRESULT SoundManager_DS3DListener_GetAllParameters(SoundManager* manager, IDirectSound3DListener* object, DS3DLISTENER* parameters)
{
    return manager->DS3DListener_GetAllParameters(object, parameters);
}

HRESULT SoundManager_DS3DListener_GetDistanceFactor(SoundManager* manager, IDirectSound3DListener* object, float* factor)
{
    return manager->DS3DListener_GetDistanceFactor(object, factor);
}

HRESULT SoundManager_DS3DListener_GetDopplerFactor(SoundManager* manager, IDirectSound3DListener* object, float* factor)
{
    return manager->DS3DListener_GetDopplerFactor(object, factor);
}

HRESULT SoundManager_DS3DListener_GetOrientation(SoundManager* manager, IDirectSound3DListener* object, D3DVECTOR* front, D3DVECTOR* top)
{
    return manager->DS3DListener_GetOrientation(object, front, top);
}

HRESULT SoundManager_DS3DListener_GetPosition(SoundManager* manager, IDirectSound3DListener* object, D3DVECTOR* position)
{
    return manager->DS3DListener_GetPosition(object, position);
}

HRESULT SoundManager_DS3DListener_GetRolloffFactor(SoundManager* manager, IDirectSound3DListener* object, float* factor)
{
    return manager->DS3DListener_GetRolloffFactor(object, factor);
}

HRESULT SoundManager_DS3DListener_GetVelocity(SoundManager* manager, IDirectSound3DListener* object, D3DVECTOR* velocity)
{
    return manager->DS3DListener_GetVelocity(object, velocity);
}

HRESULT SoundManager_DS3DListener_SetAllParameters(SoundManager* manager, IDirectSound3DListener* object, const DS3DLISTENER* parameters, DWORD apply)
{
    return manager->DS3DListener_SetAllParameters(object, parameters, apply);
}

// The factor is the number of metres in one unit of the caller's coordinates; a world measured in
// feet would use 0.3048.
HRESULT SoundManager_DS3DListener_SetDistanceFactor(SoundManager* manager, IDirectSound3DListener* object, float factor, DWORD apply)
{
    return manager->DS3DListener_SetDistanceFactor(object, factor, apply);
}

HRESULT SoundManager_DS3DListener_SetDopplerFactor(SoundManager* manager, IDirectSound3DListener* object, float factor, DWORD apply)
{
    return manager->DS3DListener_SetDopplerFactor(object, factor, apply);
}

// Front and top go in as six floats in one call, so the listener never passes through a state in
// which one vector is new and the other old.
HRESULT SoundManager_DS3DListener_SetOrientation(SoundManager* manager, IDirectSound3DListener* object, float frontX, float frontY, float frontZ, float topX, float topY, float topZ, DWORD apply)
{
    return manager->DS3DListener_SetOrientation(object, frontX, frontY, frontZ, topX, topY, topZ, apply);
}

HRESULT SoundManager_DS3DListener_SetPosition(SoundManager* manager, IDirectSound3DListener* object, float x, float y, float z, DWORD apply)
{
    return manager->DS3DListener_SetPosition(object, x, y, z, apply);
}

HRESULT SoundManager_DS3DListener_SetRolloffFactor(SoundManager* manager, IDirectSound3DListener* object, float factor, DWORD apply)
{
    return manager->DS3DListener_SetRolloffFactor(object, factor, apply);
}

HRESULT SoundManager_DS3DListener_SetVelocity(SoundManager* manager, IDirectSound3DListener* object, float x, float y, float z, DWORD apply)
{
    return manager->DS3DListener_SetVelocity(object, x, y, z, apply);
}

// Applies the settings held back with DS3D_DEFERRED, those of 3D buffers as well as of the
// listener. Without it, deferred changes stay unheard.
HRESULT SoundManager_DS3DListener_CommitDeferredSettings(SoundManager* manager, IDirectSound3DListener* object)
{
    return manager->DS3DListener_CommitDeferredSettings(object);
}

HRESULT SoundManager_DSBuffer_GetCaps(SoundManager* manager, IDirectSoundBuffer* object, DSBCAPS* caps)
{
    return manager->DSBuffer_GetCaps(object, caps);
}

// The write cursor runs ahead of the play cursor, and the stretch between them is already
// committed to the device. New samples belong from the write cursor onward.
HRESULT SoundManager_DSBuffer_GetCurrentPosition(SoundManager* manager, IDirectSoundBuffer* object, DWORD* play, DWORD* write)
{
    return manager->DSBuffer_GetCurrentPosition(object, play, write);
}

// DirectSound allows a null format to ask for the needed size through written, which helps with
// formats that carry extra bytes after WAVEFORMATEX.
HRESULT SoundManager_DSBuffer_GetFormat(SoundManager* manager, IDirectSoundBuffer* object, WAVEFORMATEX* format, DWORD size, DWORD* written)
{
    return manager->DSBuffer_GetFormat(object, format, size, written);
}

HRESULT SoundManager_DSBuffer_GetVolume(SoundManager* manager, IDirectSoundBuffer* object, LONG* volume)
{
    return manager->DSBuffer_GetVolume(object, volume);
}

HRESULT SoundManager_DSBuffer_GetPan(SoundManager* manager, IDirectSoundBuffer* object, LONG* pan)
{
    return manager->DSBuffer_GetPan(object, pan);
}

HRESULT SoundManager_DSBuffer_GetFrequency(SoundManager* manager, IDirectSoundBuffer* object, DWORD* frequency)
{
    return manager->DSBuffer_GetFrequency(object, frequency);
}

// The status is a set of bits, so test it with a mask. A looping buffer that is playing reports 1
// | 4 = 5, and an equality test against DSBSTATUS_PLAYING would miss it.
HRESULT SoundManager_DSBuffer_GetStatus(SoundManager* manager, IDirectSoundBuffer* object, DWORD* status)
{
    return manager->DSBuffer_GetStatus(object, status);
}

HRESULT SoundManager_DSBuffer_Initialize(SoundManager* manager, IDirectSoundBuffer* object, IDirectSound* sound, const DSBUFFERDESC* description)
{
    return manager->DSBuffer_Initialize(object, sound, description);
}

// The buffer is circular, so a locked range may come back in two parts. Locking 300 bytes at
// offset 900 of a 1000-byte buffer gives 100 bytes in part1 and 200 in part2, which starts at the
// beginning. Without a wrap part2 is null, and code must fill both parts when it isn't.
HRESULT SoundManager_DSBuffer_Lock(SoundManager* manager, IDirectSoundBuffer* object, DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2, DWORD flags)
{
    return manager->DSBuffer_Lock(object, offset, bytes, part1, bytes1, part2, bytes2, flags);
}

// The reserved argument has to be 0 for DirectSound. Priority matters for buffers created with
// deferred voice placement and is 0 for others.
HRESULT SoundManager_DSBuffer_Play(SoundManager* manager, IDirectSoundBuffer* object, DWORD reserved, DWORD priority, DWORD flags)
{
    return manager->DSBuffer_Play(object, reserved, priority, flags);
}

HRESULT SoundManager_DSBuffer_SetCurrentPosition(SoundManager* manager, IDirectSoundBuffer* object, DWORD position)
{
    return manager->DSBuffer_SetCurrentPosition(object, position);
}

HRESULT SoundManager_DSBuffer_SetFormat(SoundManager* manager, IDirectSoundBuffer* object, const WAVEFORMATEX* format)
{
    return manager->DSBuffer_SetFormat(object, format);
}

// DirectSound volume is attenuation in hundredths of a decibel, from 0 for full level down to
// -10000 for silence. It can't amplify, so positive values are rejected.
HRESULT SoundManager_DSBuffer_SetVolume(SoundManager* manager, IDirectSoundBuffer* object, LONG volume)
{
    return manager->DSBuffer_SetVolume(object, volume);
}

// Runs from -10000 to 10000 with 0 in the centre; the sign names the louder side, negative for
// left, and the opposite channel is attenuated.
HRESULT SoundManager_DSBuffer_SetPan(SoundManager* manager, IDirectSoundBuffer* object, LONG pan)
{
    return manager->DSBuffer_SetPan(object, pan);
}

// A frequency of 0 is DSBFREQUENCY_ORIGINAL and returns the buffer to the rate of its own format;
// it doesn't halt playback.
HRESULT SoundManager_DSBuffer_SetFrequency(SoundManager* manager, IDirectSoundBuffer* object, DWORD frequency)
{
    return manager->DSBuffer_SetFrequency(object, frequency);
}

// Stopping a secondary buffer leaves its play position where it was, so the next Play continues
// from there. Set the position to 0 first to start over.
HRESULT SoundManager_DSBuffer_Stop(SoundManager* manager, IDirectSoundBuffer* object)
{
    return manager->DSBuffer_Stop(object);
}

// Pass the same two pointers that Lock returned, with the byte counts really written to each part.
// Keep the time between Lock and Unlock short, as the buffer may be playing.
HRESULT SoundManager_DSBuffer_Unlock(SoundManager* manager, IDirectSoundBuffer* object, void* part1, DWORD bytes1, void* part2, DWORD bytes2)
{
    return manager->DSBuffer_Unlock(object, part1, bytes1, part2, bytes2);
}

// Restoring brings back the memory of a lost buffer but not its samples, so the data must be
// written again before the buffer is played.
HRESULT SoundManager_DSBuffer_Restore(SoundManager* manager, IDirectSoundBuffer* object)
{
    return manager->DSBuffer_Restore(object);
}

HRESULT SoundManager_DSCapture_CreateCaptureBuffer(SoundManager* manager, IDirectSoundCapture* object, const DSCBUFFERDESC* description, IDirectSoundCaptureBuffer** buffer, IUnknown* outer)
{
    return manager->DSCapture_CreateCaptureBuffer(object, description, buffer, outer);
}

HRESULT SoundManager_DSCapture_GetCaps(SoundManager* manager, IDirectSoundCapture* object, DSCCAPS* caps)
{
    return manager->DSCapture_GetCaps(object, caps);
}

HRESULT SoundManager_DSCapture_Initialize(SoundManager* manager, IDirectSoundCapture* object, const GUID* device)
{
    return manager->DSCapture_Initialize(object, device);
}

HRESULT SoundManager_DSCaptureBuffer_GetCaps(SoundManager* manager, IDirectSoundCaptureBuffer* object, DSCBCAPS* caps)
{
    return manager->DSCaptureBuffer_GetCaps(object, caps);
}

// Captured data is complete up to the read cursor, while the capture cursor is further on in an
// area still being filled. Readers should stop at the read cursor.
HRESULT SoundManager_DSCaptureBuffer_GetCurrentPosition(SoundManager* manager, IDirectSoundCaptureBuffer* object, DWORD* capture, DWORD* read)
{
    return manager->DSCaptureBuffer_GetCurrentPosition(object, capture, read);
}

HRESULT SoundManager_DSCaptureBuffer_GetFormat(SoundManager* manager, IDirectSoundCaptureBuffer* object, WAVEFORMATEX* format, DWORD size, DWORD* written)
{
    return manager->DSCaptureBuffer_GetFormat(object, format, size, written);
}

HRESULT SoundManager_DSCaptureBuffer_GetStatus(SoundManager* manager, IDirectSoundCaptureBuffer* object, DWORD* status)
{
    return manager->DSCaptureBuffer_GetStatus(object, status);
}

HRESULT SoundManager_DSCaptureBuffer_Initialize(SoundManager* manager, IDirectSoundCaptureBuffer* object, IDirectSoundCapture* capture, const DSCBUFFERDESC* description)
{
    return manager->DSCaptureBuffer_Initialize(object, capture, description);
}

// Capture buffers wrap just like playback buffers, so a locked range can again come back in two
// parts, to be read in the order part1, part2.
HRESULT SoundManager_DSCaptureBuffer_Lock(SoundManager* manager, IDirectSoundCaptureBuffer* object, DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2, DWORD flags)
{
    return manager->DSCaptureBuffer_Lock(object, offset, bytes, part1, bytes1, part2, bytes2, flags);
}

// Without the looping flag, capture ends when the buffer is full; with DSCBSTART_LOOPING it wraps
// and overwrites older data, which must have been read by then.
HRESULT SoundManager_DSCaptureBuffer_Start(SoundManager* manager, IDirectSoundCaptureBuffer* object, DWORD flags)
{
    return manager->DSCaptureBuffer_Start(object, flags);
}

HRESULT SoundManager_DSCaptureBuffer_Stop(SoundManager* manager, IDirectSoundCaptureBuffer* object)
{
    return manager->DSCaptureBuffer_Stop(object);
}

HRESULT SoundManager_DSCaptureBuffer_Unlock(SoundManager* manager, IDirectSoundCaptureBuffer* object, void* part1, DWORD bytes1, void* part2, DWORD bytes2)
{
    return manager->DSCaptureBuffer_Unlock(object, part1, bytes1, part2, bytes2);
}

// DirectSound accepts new positions while the buffer is stopped, and a call replaces the earlier
// set. The count precedes the array and must match its length.
HRESULT SoundManager_DSNotify_SetNotificationPositions(SoundManager* manager, IDirectSoundNotify* object, DWORD count, const DSBPOSITIONNOTIFY* positions)
{
    return manager->DSNotify_SetNotificationPositions(object, count, positions);
}

// Two separate memory blocks are involved, instance data that qualifies the request and data that
// receives the value, each followed by its own size. The returned count tells how much of the data
// block was filled.
HRESULT SoundManager_KsPropertySet_Get(SoundManager* manager, IKsPropertySet* object, REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data, ULONG dataBytes, ULONG* returned)
{
    return manager->KsPropertySet_Get(object, set, id, instance, instanceBytes, data, dataBytes, returned);
}

// Has the same arguments as the Get call without the returned count, and here the data block is
// the input.
HRESULT SoundManager_KsPropertySet_Set(SoundManager* manager, IKsPropertySet* object, REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data, ULONG dataBytes)
{
    return manager->KsPropertySet_Set(object, set, id, instance, instanceBytes, data, dataBytes);
}

// Support is reported as separate bits for get and set, so test the one needed; a property may be
// readable without being writable.
HRESULT SoundManager_KsPropertySet_QuerySupport(SoundManager* manager, IKsPropertySet* object, REFGUID set, ULONG id, ULONG* support)
{
    return manager->KsPropertySet_QuerySupport(object, set, id, support);
}
