/*
 * Finds the DirectX generation by climbing a ladder of probes: each step that answers raises the
 * version, a missing interface ends the climb with the value reached so far, and a failing set-up
 * call gives 0. DetectDirectXVersion settles the Windows family and owns the DirectDraw library
 * and object; DetectFromDirectDraw climbs with them. InitDirectXVersion and SetDirectXVersion
 * share one flag, so the detection runs at most once through them, and not at all once values have
 * been set.
 */
#include "platform/DirectXVersion.h"

#include "host/DirectDraw.h"
#include "host/Module.h"
#include "host/System.h"

u32 DirectXVersion = 0;
u32 DirectXPlatform = 0;

namespace
{
bool s_Detected = false;

using DirectDrawCreateFunction = HRESULT (*)(GUID*, IDirectDraw**, IUnknown*);
using DirectDrawCreateExFunction = HRESULT (*)(GUID*, void**, REFIID, IUnknown*);

// Step 6 (and the NT 4 case): DirectInput's library and entry point.
bool FindDirectInput()
{
    HMODULE input = LoadLibraryA("DINPUT.DLL");
    if (!input)
    {
        OutputDebugStringA("Couldn't LoadLibrary DInput\r\n");
        return false;
    }
    // Only the presence of the export counts; the address is dropped here because FreeLibrary may
    // make it invalid.
    const bool found = GetProcAddress(input, "DirectInputCreateA") != nullptr;
    if (!found)
        OutputDebugStringA("Couldn't GetProcAddress DInputCreate\r\n");
    FreeLibrary(input);
    return found;
}

// Steps 5 to 10, on a created DirectDraw object; returns the version reached.
u32 DetectFromDirectDraw(HMODULE library, IDirectDraw* directDraw)
{
    u32 version = 0x100;
    void* second = nullptr;
    if (FAILED(directDraw->QueryInterface(IID_IDirectDraw2, &second)))
    {
        OutputDebugStringA("Couldn't QI DDraw2\r\n");
        return version;
    }
    static_cast<IUnknown*>(second)->Release();
    version = 0x200;

    if (!FindDirectInput())
        return version;
    version = 0x300;

    // Creating a surface needs a cooperative level first, and DDSCL_NORMAL accepts a null window.
    // A failure here or in CreateSurface discards the 0x300 already reached and answers 0, while
    // the caller's platform value stays.
    if (FAILED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)))
    {
        OutputDebugStringA("Couldn't Set coop level\r\n");
        return 0;
    }
    DDSURFACEDESC description{};
    description.dwSize = kDDSurfaceDescSize;
    description.dwFlags = DDSD_CAPS;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* surface = nullptr;
    if (FAILED(directDraw->CreateSurface(&description, &surface, nullptr)) || !surface)
    {
        OutputDebugStringA("Couldn't CreateSurface\r\n");
        return 0;
    }
    // Releases the surface on every return below, and so before the caller releases the DirectDraw
    // object and unloads its library.
    struct CSurfaceRelease
    {
        IDirectDrawSurface* surface;
        ~CSurfaceRelease() { surface->Release(); }
    } release{surface};

    void* asked = nullptr;
    if (FAILED(surface->QueryInterface(IID_IDirectDrawSurface3, &asked)))
        return version;
    static_cast<IUnknown*>(asked)->Release();
    version = 0x500;
    if (FAILED(surface->QueryInterface(IID_IDirectDrawSurface4, &asked)))
        return version;
    static_cast<IUnknown*>(asked)->Release();
    version = 0x600;

    CoInitialize(nullptr);
    void* music = nullptr;
    const HRESULT created = CoCreateInstance(CLSID_DirectMusic, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectMusic, &music);
    if (SUCCEEDED(created) && music)
        static_cast<IUnknown*>(music)->Release();
    // Comes after the release of the music object, whose in-process server COM may unload here,
    // and before the test of the result, so that both outcomes balance CoInitialize.
    CoUninitialize();
    if (FAILED(created))
    {
        OutputDebugStringA("Couldn't create CLSID_DirectMusic\r\n");
        return version;
    }
    version = 0x601;

    // Looked up at run time, since an older DDRAW.DLL lacks this export; a null address leaves the
    // version at 0x601.
    auto createEx = reinterpret_cast<DirectDrawCreateExFunction>(GetProcAddress(library, "DirectDrawCreateEx"));
    void* seventh = nullptr;
    if (createEx && SUCCEEDED(createEx(nullptr, &seventh, IID_IDirectDraw7, nullptr)) && seventh)
    {
        static_cast<IUnknown*>(seventh)->Release();
        version = 0x700;
    }
    return version;
}
} // namespace

void DetectDirectXVersion(u32& version, u32& platform)
{
    version = 0;
    platform = 0;
    OSVERSIONINFOA os{};
    os.dwOSVersionInfoSize = sizeof os;
    if (!GetVersionExA(&os))
        return;
    if (os.dwPlatformId == VER_PLATFORM_WIN32_NT)
    {
        platform = 2;
        if (os.dwMajorVersion < 4)
            return;
        // NT 4 is settled without loading DirectDraw: 0x200, or 0x300 when DirectInput is found.
        // Later NT versions go on to the probes below.
        if (os.dwMajorVersion == 4)
        {
            version = 0x200;
            if (FindDirectInput())
                version = 0x300;
            return;
        }
    }
    else
        platform = 1;

    HMODULE library = LoadLibraryA("DDRAW.DLL");
    if (!library)
    {
        version = platform = 0;
        OutputDebugStringA("Couldn't LoadLibrary DDraw\r\n");
        return;
    }
    auto create = reinterpret_cast<DirectDrawCreateFunction>(GetProcAddress(library, "DirectDrawCreate"));
    if (!create)
    {
        version = platform = 0;
        FreeLibrary(library);
        return;
    }
    IDirectDraw* directDraw = nullptr;
    if (FAILED(create(nullptr, &directDraw, nullptr)) || !directDraw)
    {
        version = platform = 0;
        OutputDebugStringA("Couldn't create DDraw\r\n");
        FreeLibrary(library);
        return;
    }
    version = DetectFromDirectDraw(library, directDraw);
    // The object goes before the library that holds its code.
    directDraw->Release();
    FreeLibrary(library);
}

void InitDirectXVersion()
{
    if (s_Detected)
        return;
    // Set before the outcome is known, so a detection that ends with 0 is not tried again either.
    s_Detected = true;
    DetectDirectXVersion(DirectXVersion, DirectXPlatform);
}

void SetDirectXVersion(u32 version, u32 platform)
{
    s_Detected = true;
    DirectXVersion = version;
    DirectXPlatform = platform;
}
