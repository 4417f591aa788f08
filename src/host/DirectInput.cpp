/*
 * Holds the shared data formats and device identifiers, and decides which object a creation call
 * gives out: the one in s_Installed when set, otherwise a new SDL2 one.
 */
#include "host/DirectInput.h"

const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 0, 256, 256};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 16, 2, sizeof(DIMOUSESTATE), 7};

// Identifiers of our own making: nothing outside the process compares them.
const GUID IID_IDirectInputDeviceA = {0x48414c43, 0x0001, 0x0700, {'D', 'I', 'D', 'E', 'V', 'I', 'C', 'E'}};
const GUID IID_IDirectInputDevice2A = {0x48414c43, 0x0002, 0x0700, {'D', 'I', 'D', 'E', 'V', 'I', 'C', '2'}};
const GUID GUID_SysKeyboard = {0x48414c43, 0x0010, 0x0700, {'K', 'E', 'Y', 'B', 'O', 'A', 'R', 'D'}};
const GUID GUID_SysMouse = {0x48414c43, 0x0011, 0x0700, {'M', 'O', 'U', 'S', 'E', 0, 0, 0}};

IDirectInputA* CreateSdlDirectInput(); // DirectInput.sdl.cpp

namespace
{
IDirectInputA* s_Installed = nullptr;
}

// Takes no reference, so the object must stay alive until another call replaces it.
IDirectInputA* SetHostDirectInput(IDirectInputA* input)
{
    IDirectInputA* previous = s_Installed;
    s_Installed = input;
    return previous;
}

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInputA** object, void* outer)
{
    if (!object)
        return DIERR_INVALIDPARAM;
    *object = nullptr;
    if (outer)
        return DIERR_NOAGGREGATION;
    IDirectInputA* input = nullptr;
    if (s_Installed)
    {
        input = s_Installed;
        input->AddRef();
    }
    else
    {
        // A new object starts with one reference, which becomes the caller's, so it needs no
        // AddRef here.
        input = CreateSdlDirectInput();
        if (!input)
            return DIERR_OUTOFMEMORY;
    }
    const HRESULT result = input->Initialize(instance, version);
    if (result < 0)
    {
        // Gives back the reference obtained above, which deletes a fresh SDL2 object; *object is
        // still null.
        input->Release();
        return result;
    }
    *object = input;
    return DI_OK;
}
