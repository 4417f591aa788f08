#pragma once
// The start of sound: the one sound library object of the process, opened on
// the first sound device in 3D mode with the listener at rest. Every sound
// manager and sound uses that object; it closes with its destruction at exit.
#include "host/Win32Types.h"

class SoundManager;

class CSoundManager
{
public:
    // Mutes the wave-out line while the device opens and gives it its volume
    // back after; false (with a trace) when the APC codec, the library or the
    // device cannot start.
    static bool Initialize(HWND window);
    static void Close();
    // The process-wide library object (never null).
    static SoundManager* GetLibrary();
    // The open flags for the engine option "Mixing": software buffers only
    // for exactly "s" or "S".
    static u32 OpenFlagsFor(const char* mixing);
};
