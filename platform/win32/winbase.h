// Kernel services of the Win32 stand-in: time, sleeping, and (as the layer grows) modules,
// processes and the command line.
#pragma once

#include "windef.h"

// The performance counter is the monotonic clock in nanoseconds.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds of the monotonic clock, wrapping at 2^32 like the original.
DWORD WINAPI GetTickCount();
void WINAPI Sleep(DWORD milliseconds);
