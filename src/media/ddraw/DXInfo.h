#pragma once
// Which DirectX generation is installed and which version each DirectX
// system library carries. The video player checks the object's version
// with kDXInfoVersion, asks for the level and wants 5 (DirectX 6) or more.
//
// Every operation but GetFileVersionText resets the result and detail codes
// (both kDXInfoNotSet) and stores the code of a failure as the result; the
// detail stays kDXInfoNotSet, so GetErrorText always gives its text (kept:
// callers read GetResult for the failure).
#include "host/DirectDraw.h"
#include "host/Types.h"

#include <cstddef>

// The version text of the header a caller was built with; CheckVersion
// compares it byte for byte with the library's own.
constexpr const char* kDXInfoVersion = "Velk DXInfo v1.0.0.1";

enum : i32
{
    kDXInfoNotSet = -6000,
    kDXInfoSucceeded = -6001,
    kDXInfoNotInitialised = -6002,
    kDXInfoNoSystemDirectory = -6003,
    kDXInfoFileNotFound = -6004,
    kDXInfoNoVersion = -6005,
    kDXInfoBadArgument = -6006,
};

// The libraries GetDirectXFileVersion knows: "DDRAW.DLL" is 100, ...,
// "DX7VB.DLL" 127.
constexpr i32 kDXInfoFirstFileId = 100;
constexpr i32 kDXInfoLastFileId = 127;

class DXInfo
{
public:
    DXInfo();
    ~DXInfo();
    DXInfo(const DXInfo&) = delete;
    DXInfo& operator=(const DXInfo&) = delete;

    // True when `header` is kDXInfoVersion; otherwise a message box titled
    // with the library's banner, and the object stays not initialised.
    bool CheckVersion(const char* header);
    bool Release();

    // 0 none or unknown; 1, 2, 3 DirectX 1 to 3; 4 DirectX 5; 5 DirectX 6;
    // 6 DirectX 6.1; 7 DirectX 7 or later.
    i32 GetDirectXLevel();
    // "major.minor.build" from the library's DllGetVersion, else its
    // FileVersion text; `size` bounds the text written (terminator included).
    bool GetDirectXFileVersion(i32 id, char* text, std::size_t size);
    // A bare name (or one not readable as given) is looked for in the system
    // folder.
    bool GetDllVersion(const char* file, DWORD* major, DWORD* minor, DWORD* build);
    // The FileVersion text of the library's version resource, cut to `size`;
    // leaves the codes alone.
    bool GetFileVersionText(const char* file, char* text, std::size_t size);

    i32 GetResult() const { return m_Result; }
    // The detail code; `failed` (may be null) tells whether a result is stored.
    i32 GetDetail(bool* failed) const;
    void SetResult(i32 result, i32 detail);
    void ResetResult();
    // Copies the text of the detail code, cut to `size`.
    void GetErrorText(char* text, std::size_t size) const;

    static const char* ErrorText(i32 code);
    // The file name of a library id, or null outside 100..127.
    static const char* FileOfId(i32 id);

private:
    bool Fail(i32 code);

    u8 m_Initialised = 0;
    i32 m_Result = kDXInfoNotSet;
    i32 m_Detail = kDXInfoNotSet;
};

// Asks a surface for its description.
HRESULT GetSurfaceDescription(IDirectDrawSurface4* surface, DDSURFACEDESC2* description);
