#pragma once
// Which DirectX generation the machine has, found by trying the DirectX
// libraries and interfaces in the order in which they appeared.
//
// The detection runs once, on first use (InitDirectXVersion, which the
// display reports call), rather than during static initialisation: by then
// every stand-in library is registered and a test's display is installed,
// and nothing touches the display before the program's entry point.
#include "host/Types.h"

// 0 when none is found; 0x100, 0x200, 0x300, 0x500, 0x600, 0x601 or 0x700.
extern u32 DirectXVersion;
// 0 not determined; 1 Windows 95 family; 2 Windows NT family.
extern u32 DirectXPlatform;

// The detection; the texts of its failures go to the debugger output.
void DetectDirectXVersion(u32& version, u32& platform);
// Runs the detection into the two values, the first time only.
void InitDirectXVersion();
// For tests: the two values, as if the detection had found them.
void SetDirectXVersion(u32 version, u32 platform);
