/*
 * Builds the Win32 performance counter and tick count on the monotonic clock, and Sleep on
 * nanosleep.
 */
#include <ctime>

#include "winbase.h"

namespace {
int64_t MonotonicNanoseconds()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count)
{
  if (!count)
    return FALSE;
  count->QuadPart = MonotonicNanoseconds();
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
  if (!frequency)
    return FALSE;
  frequency->QuadPart = 1000000000;
  return TRUE;
}

DWORD WINAPI GetTickCount()
{
  // The cast keeps the low 32 bits, so the count wraps to 0 about every 49.7 days.
  return DWORD(MonotonicNanoseconds() / 1000000);
}

void WINAPI Sleep(DWORD milliseconds)
{
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
  // An interrupted nanosleep stores the remaining time in ts, so the next round sleeps only the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}
