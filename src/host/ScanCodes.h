#pragma once
// SDL scancodes and the PC set-1 scan codes that the input stand-ins speak
// (the extended keys, sent after an 0xE0 prefix, have 0x80 added). Taken as
// plain integers so that callers need not include SDL.
#include "host/Types.h"

// The set-1 code of an SDL scancode, 0 for a key that has none.
u32 ScanCodeFromSdl(int sdlScancode);
// The SDL scancode of a set-1 code, 0 (SDL_SCANCODE_UNKNOWN) for none.
int SdlFromScanCode(u32 scanCode);
