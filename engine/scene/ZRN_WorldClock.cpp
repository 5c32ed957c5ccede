// World: the frame clock and the frame-rate counters.
//
// The frame step is the running mean of every clamped frame time since the last ResetTime,
// so that objects advance by the long-run average frame time rather than by single slow
// frames. The counter is read through ReadPerfCounter, which a test can drive by hand.
#include <cmath>

#include "ZRN_PerfCounter.h"
#include "ZRN_Viewport.h"
#include "ZRN_World.h"
#include "winbase.h"

namespace {
// Frame steps of the constant and movie modes, and the longest step the clock takes.
const float kConstantStep = 0.033333331f; // bits 0x3D088888
const float kMovieStep = 0.033333335f;    // bits 0x3D088889
const float kMaxStep = 0.0666667f;        // bits 0x3D88888D, 1/15 s
const int kMovieFrames = 1900;            // movie mode ends once more frames than this are taken

// Clock state.
double g_dStepSum = 0.0;
int64_t g_nStepCount = 0;
int64_t g_nClockPrev = 0;

// Frame-rate counter state.
bool g_bFPSInit = false;
bool g_bHasCounter = false;
int64_t g_nFPSPrev = 0;
uint64_t g_uTickTotal = 0;
int64_t g_nTickCount = 0;
int64_t g_nTickRing[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
DWORD g_dwPrevTick = 0;
} // namespace

void World::UpdateFloatTime()
{
  if (m_bPause) {
    m_fSplitTime = 0.0f;
    return;
  }
  if (m_cConstant) {
    m_fSplitTime = kConstantStep;
    ++m_nTimeKey;
    return;
  }
  if (m_bMovie) {
    m_fCurTime += kMovieStep;
    ++m_nMovieFrame;
    m_fSplitTime = kMovieStep;
    if (m_pCurView)
      m_pCurView->TakeScreenShot();
    if (m_nMovieFrame > kMovieFrames)
      m_bMovie = false;
    ++m_nTimeKey;
    return;
  }
  const int64_t now = ReadPerfCounter();
  const int64_t freq = GetPerfFrequency();
  float step = freq ? (float)((double)(now - g_nClockPrev) / (double)freq) : kMaxStep;
  g_nClockPrev = now;
  if (step > kMaxStep)
    step = kMaxStep;
  g_dStepSum += step;
  ++g_nStepCount;
  m_fSplitTime = (float)(g_dStepSum / (double)g_nStepCount);
  m_fCurTime += m_fSplitTime;
  ++m_nTimeKey;
}

void World::ResetTime()
{
  g_dStepSum = 0.0;
  g_nStepCount = 0;
}

void World::StartMovie()
{
  m_bMovie = true;
  m_nMovieFrame = 0;
}

float World::UpdateFPS()
{
  if (!g_bFPSInit) {
    g_bHasCounter = GetPerfFrequency() != 0;
    g_bFPSInit = true;
  }
  if (!g_bHasCounter) {
    // Only the instant rate is measured without a counter; the other two follow it.
    const DWORD tick = GetTickCount();
    int64_t d = (int64_t)tick - (int64_t)g_dwPrevTick;
    if (d < 0)
      d += 4294967296LL;
    g_dwPrevTick = tick;
    const double step = (double)d * 0.001;
    m_fFPS = step == 0.0 ? 0.0f : (float)(1.0 / step);
    m_fFPS_10 = m_fFPS_Ave = m_fFPS;
    return m_fFPS;
  }

  const double freq = (double)GetPerfFrequency();
  const int64_t now = ReadPerfCounter();
  const int64_t delta = now - g_nFPSPrev;
  g_nFPSPrev = now;

  const uint64_t total = g_uTickTotal + (uint64_t)delta;
  if (total < g_uTickTotal) {
    g_uTickTotal = 0; // the total wrapped: start the average again
    g_nTickCount = 0;
  } else {
    g_uTickTotal = total;
    ++g_nTickCount;
  }
  const double aveBase =
      g_nTickCount ? ((double)g_uTickTotal / freq) * (1.0 / (double)g_nTickCount) : 0.0;
  m_fFPS_Ave = aveBase == 0.0 ? 0.0f : (float)(1.0 / aveBase);

  int64_t ringSum = 0;
  for (int i = 0; i < 9; ++i) {
    g_nTickRing[i] = g_nTickRing[i + 1];
    ringSum += g_nTickRing[i];
  }
  g_nTickRing[9] = delta;
  ringSum += delta;
  const double tenBase = 0.1 * ((double)ringSum / freq);
  m_fFPS_10 = tenBase == 0.0 ? 0.0f : (float)(1.0 / tenBase);

  m_fFPS = delta == 0 ? 0.0f : (float)(freq / (double)delta);
  return m_fFPS;
}

void World::ResetAveFPS()
{
  g_uTickTotal = 0;
  g_nTickCount = 0;
}
