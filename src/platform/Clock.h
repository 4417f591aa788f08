#pragma once
// The engine's one time source: seconds since an arbitrary origin, read from
// the platform's monotonic high-resolution counter. Set up on first use, so no
// work happens before main.

// Reads the counter's frequency; raises Halcyte::CException
// ("Win32 clock initialization failed.") when there is no counter.
void InitClock();
// Seconds as a double; never decreases. Safe from any thread.
double GetClockTime();
