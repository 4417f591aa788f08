#pragma once
// The little of COM that the DirectX stand-ins need: GUIDs, IUnknown with its
// reference count, the common result codes, and CoCreateInstance over a table
// of the classes this port provides (only DirectMusic, which the engine probes
// for availability and never uses).
#include "host/Win32Types.h"

#include <cstring>

struct GUID
{
    u32 Data1;
    u16 Data2;
    u16 Data3;
    u8 Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
using REFGUID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

constexpr HRESULT MakeHResult(u32 value)
{
    return static_cast<HRESULT>(value);
}

constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0u);

inline bool SUCCEEDED(HRESULT result)
{
    return result >= 0;
}
inline bool FAILED(HRESULT result)
{
    return result < 0;
}

class IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;

protected:
    ~IUnknown() = default; // objects end through Release
};

extern const IID IID_IUnknown;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// DirectMusic's class and interface: the engine only checks that the object
// can be created.
extern const CLSID CLSID_DirectMusic;
extern const IID IID_IDirectMusic;

// Creates an object of a class this port provides (callers start COM with
// CoInitialize, host/System.h, as on Windows).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// For tests: whether the classes of CoCreateInstance can be created (on by
// default). Off, every creation answers REGDB_E_CLASSNOTREG.
void SetHostComClassesAvailable(bool available);
