/*
 * Checks that the performance counter and the tick count both advance by at least the length of a
 * 20 ms sleep.
 */
#include <gtest/gtest.h>

#include <windows.h>

TEST(Time, PerformanceCounterIsMonotonicAndMatchesSleep)
{
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  DWORD t0 = GetTickCount();
  Sleep(20);
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  double seconds = double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
  EXPECT_GE(seconds, 0.020);
  EXPECT_GE(GetTickCount() - t0, 20u);
}
