/*
 * Reads ticks from the system performance counter or an installed reader and converts differences
 * to seconds. The frequency is fetched on demand and cached; while it is zero, conversions give 0.
 */
#include "ZRN_PerfCounter.h"

#include "winbase.h"

namespace {
int64_t g_nPerfFrequency = 0;
PerfCounterReader g_pfnPerfReader = nullptr;

int64_t SystemFrequency()
{
  LARGE_INTEGER f;
  if (!QueryPerformanceFrequency(&f))
    return 0;
  return f.QuadPart;
}
} // namespace

int64_t ReadPerfCounter()
{
  if (g_pfnPerfReader)
    return g_pfnPerfReader();
  LARGE_INTEGER c;
  if (!QueryPerformanceCounter(&c))
    return 0;
  return c.QuadPart;
}

void ReadPerfFrequency()
{
  // An installed reader keeps its own frequency, since the system's would not match its ticks.
  if (!g_pfnPerfReader)
    g_nPerfFrequency = SystemFrequency();
}

int64_t GetPerfFrequency()
{
  if (g_nPerfFrequency == 0)
    ReadPerfFrequency();
  return g_nPerfFrequency;
}

double PerfTicksToSeconds(int64_t ticks)
{
  const int64_t f = GetPerfFrequency();
  return f ? double(ticks) / double(f) : 0.0;
}

void SetPerfCounterSource(PerfCounterReader reader, int64_t frequency)
{
  g_pfnPerfReader = reader;
  g_nPerfFrequency = reader ? frequency : SystemFrequency();
}
