// What the input-reading fuzz targets link in place of the SDL input: they
// open no device, so the keyboard tables run on the null keyboard.
#include "host/DirectInput.h"
#include "host/Keyboard.null.h"
#include "platform/Application.h"

IDirectInputA* CreateSdlDirectInput()
{
    return nullptr;
}

CHostKeyboard& GetSdlHostKeyboard()
{
    static CNullHostKeyboard keyboard;
    return keyboard;
}

HINSTANCE GetApplicationInstance()
{
    return nullptr;
}
