#pragma once
// Performance-counter helpers: the frame clock of the World, the viewport's frame-phase
// timers, the font and the terrain time their work with these.

#include <cstdint>

// The current value of the performance counter (QueryPerformanceCounter).
int64_t ReadPerfCounter();

// Counter ticks as seconds: ticks / frequency.
double PerfTicksToSeconds(int64_t ticks);

// Ticks per second of the counter that ReadPerfCounter reads. The World constructor reads
// it once with QueryPerformanceFrequency (ReadPerfFrequency); later calls return that value.
int64_t GetPerfFrequency();
void ReadPerfFrequency();

// Replaces the counter behind ReadPerfCounter and GetPerfFrequency, so that a test or a
// replay can drive every clock of the engine by hand; a null reader restores the system
// counter (and its frequency).
typedef int64_t (*PerfCounterReader)();
void SetPerfCounterSource(PerfCounterReader reader, int64_t frequency);
