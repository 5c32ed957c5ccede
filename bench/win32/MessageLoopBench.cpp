// The window layer's cost inside the saver's frame loop: the empty-queue check made before
// every frame, and the input the engine polls each frame. Needs an X server (xvfb-run).
#include <benchmark/benchmark.h>

#include "windows.h"
#include "x11display.h"

namespace {

HWND Window()
{
  static HWND hwnd = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "BenchWindow";
    RegisterClassA(&wc);
    return CreateWindowExA(WS_EX_TOPMOST, "BenchWindow", "bench", WS_POPUP | WS_VISIBLE, 0, 0,
                           320, 240, nullptr, nullptr, nullptr, nullptr);
  }();
  return hwnd;
}

bool Ready(benchmark::State& state)
{
  if (!PlatformDisplay() || !Window()) {
    state.SkipWithError("no X11 display");
    return false;
  }
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&msg);
  return true;
}

void EmptyQueuePeek(benchmark::State& state)
{
  if (!Ready(state))
    return;
  MSG msg;
  for (auto _ : state)
    benchmark::DoNotOptimize(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}
BENCHMARK(EmptyQueuePeek);

// The twenty keys and buttons of the engine's input mask.
void InputMask(benchmark::State& state)
{
  if (!Ready(state))
    return;
  const int keys[] = {VK_ADD, VK_SUBTRACT, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 'Z', 'Y', 'P', 'R',
                      VK_DELETE, VK_INSERT, 'S', 'L', 'U', VK_SHIFT, VK_LBUTTON, VK_RBUTTON};
  for (auto _ : state) {
    int mask = 0;
    for (int key : keys)
      mask = (mask << 1) | (GetAsyncKeyState(key) < 0);
    benchmark::DoNotOptimize(mask);
  }
}
BENCHMARK(InputMask);

void CursorAndClientOrigin(benchmark::State& state)
{
  if (!Ready(state))
    return;
  for (auto _ : state) {
    POINT cursor, origin{0, 0};
    RECT client;
    GetCursorPos(&cursor);
    ClientToScreen(Window(), &origin);
    GetClientRect(Window(), &client);
    benchmark::DoNotOptimize(cursor);
    benchmark::DoNotOptimize(origin);
  }
}
BENCHMARK(CursorAndClientOrigin);

} // namespace
