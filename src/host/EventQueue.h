#pragma once
// Events put into the desktop's event queue as the player's own arrive there:
// the input devices and the window's message loop read them as they read a
// real key, motion or click. For the program's test input player
// (main/InputScript.h), never used in normal play. Each call answers false
// when the queue is not running (no video or event subsystem yet) or the
// name is not known.
#include "host/Types.h"

// A key by the desktop's name for it ("A", "Escape", "Return", "F4",
// "Left Alt", "Space" ...), in its case ("left" is no key), pressed or
// released.
bool HostPostKey(const char* name, bool down);
// Whether a key of exactly that name exists.
bool HostKnowsKey(const char* name);
// A relative motion, in mouse units.
bool HostPostMouseMotion(i32 dx, i32 dy);
// Button 0 left, 1 right, 2 middle.
bool HostPostMouseButton(u32 index, bool down);
// Notches of the wheel, up positive.
bool HostPostMouseWheel(i32 notches);
// The close button of the program's window (the first window open).
bool HostPostWindowClose();
// The desktop's request that the program end (as at logging out).
bool HostPostQuit();
