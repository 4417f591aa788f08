#pragma once
// The DirectInput 7 calls the engine makes: device enumeration, device
// creation, data formats, cooperative levels, the buffer-size property,
// acquisition, buffered keyboard data and immediate mouse state. Only what
// the engine uses.
//
// DirectInputCreateA hands out the current implementation: the SDL2 one
// (host/DirectInput.sdl.cpp) unless a test installed another with
// SetHostDirectInput (host/DirectInput.null.h). Keyboard records carry PC
// set-1 scan codes in dwOfs (0x80 added for the extended keys, the DIK_
// numbering); mouse motion is relative, in mouse units, with the wheel in z
// (120 per notch).
#include "host/Com.h"
#include "host/Win32Types.h"

// Result codes. Several names share a value, as they do on the platform.
constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;        // S_FALSE: already acquired, or not acquired
constexpr HRESULT DI_BUFFEROVERFLOW = 1;  // S_FALSE: records were dropped
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481u);
constexpr HRESULT DIERR_BADDRIVERVER = static_cast<HRESULT>(0x80070077u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOTFOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT DIERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DIERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DIERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x800704DFu);
constexpr HRESULT DIERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_READONLY = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_HANDLEEXISTS = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_INSUFFICIENTPRIVS = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT DIERR_DEVICEFULL = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT DIERR_MOREDATA = static_cast<HRESULT>(0x80040202u);
constexpr HRESULT DIERR_NOTDOWNLOADED = static_cast<HRESULT>(0x80040203u);
constexpr HRESULT DIERR_HASEFFECTS = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = static_cast<HRESULT>(0x80040205u);
constexpr HRESULT DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT DIERR_EFFECTPLAYING = static_cast<HRESULT>(0x80040208u);

constexpr DWORD DIRECTINPUT_VERSION = 0x0700;

// Device types: the low byte of dwDevType.
constexpr DWORD DIDEVTYPE_DEVICE = 1;
constexpr DWORD DIDEVTYPE_MOUSE = 2;
constexpr DWORD DIDEVTYPE_KEYBOARD = 3;
constexpr DWORD DIDEVTYPE_JOYSTICK = 4;
constexpr DWORD DIDEVTYPEKEYBOARD_PCENH = 4; // subtype, second byte of dwDevType

// EnumDevices.
constexpr DWORD DIEDFL_ALLDEVICES = 0x0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

// SetCooperativeLevel.
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

// GetDeviceData flags.
constexpr DWORD DIGDD_PEEK = 0x1;

// SetProperty: properties are small integers rather than GUID addresses.
using DIPROPID = u32;
constexpr DIPROPID DIPROP_BUFFERSIZE = 1;
constexpr DWORD DIPH_DEVICE = 0;

struct DIDEVICEINSTANCEA
{
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    char tszInstanceName[MAX_PATH];
    char tszProductName[MAX_PATH];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};

// One buffered event: dwOfs is the key's scan code, dwData 0x80 when it went
// down and 0 when it went up.
struct DIDEVICEOBJECTDATA
{
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp; // milliseconds
    DWORD dwSequence;
};

struct DIMOUSESTATE
{
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4]; // bit 0x80 while the button is down
};

// A data format as the engine names it; the implementations recognise the
// two predefined ones by their data size.
struct DIDATAFORMAT
{
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
};
extern const DIDATAFORMAT c_dfDIKeyboard; // 256 key bytes
extern const DIDATAFORMAT c_dfDIMouse;    // a DIMOUSESTATE

struct DIPROPHEADER
{
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
struct DIPROPDWORD
{
    DIPROPHEADER diph;
    DWORD dwData;
};

// Interface identifiers for QueryInterface.
extern const GUID IID_IDirectInputDeviceA;
extern const GUID IID_IDirectInputDevice2A;
// The instance identifiers of the system keyboard and mouse.
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;

// Objects end through Release.
class IDirectInputDeviceA : public IUnknown
{
public:
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // Immediate state: `size` bytes of the data format (a DIMOUSESTATE, or
    // 256 key bytes).
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    // Buffered data: on entry *count is the room in `data`, on return the
    // number of records written, oldest first; DIGDD_PEEK leaves them in
    // the buffer. `recordSize` is sizeof(DIDEVICEOBJECTDATA). Records beyond
    // the room stay for the next call. DI_BUFFEROVERFLOW tells that the
    // device dropped records because its buffer (DIPROP_BUFFERSIZE records)
    // was full.
    virtual HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) = 0;

protected:
    virtual ~IDirectInputDeviceA() = default;
};

class IDirectInputDevice2A : public IDirectInputDeviceA
{
protected:
    ~IDirectInputDevice2A() override = default;
};

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* context);

class IDirectInputA : public IUnknown
{
public:
    // Called once by DirectInputCreateA with the caller's instance and the
    // version it was written for; a failure is DirectInputCreateA's answer.
    virtual HRESULT Initialize(HINSTANCE instance, DWORD version) = 0;
    // Gives an IDirectInputDeviceA with one reference.
    virtual HRESULT CreateDevice(REFGUID instance, IDirectInputDeviceA** device, void* outer) = 0;
    // deviceType 0 lists every type.
    virtual HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) = 0;

protected:
    virtual ~IDirectInputA() = default;
};

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInputA** object, void* outer);

// Installs `input` as the object DirectInputCreateA hands out (one reference
// added per call); null restores the SDL2 implementation. The caller keeps
// ownership of what it installs. Returns the previously installed object
// (null for the SDL2 one).
IDirectInputA* SetHostDirectInput(IDirectInputA* input);
