// Window and thread timers. They live in the queue of the window's thread (or of the
// calling thread for timers without a window) and are seen by its message retrieval.
#include "WindowSystem.h"

using namespace win32;

namespace {

UINT ClampElapse(UINT elapse)
{
  return std::min<UINT>(std::max<UINT>(elapse, USER_TIMER_MINIMUM), USER_TIMER_MAXIMUM);
}

} // namespace

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
  ThreadQueue& current = CurrentQueue();
  std::lock_guard<std::mutex> lock(System().mutex);
  ThreadQueue* queue = &current;
  if (hwnd) {
    WindowRecord* record = FindRecord(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (record->thread != current.thread) { // as on the original: the caller's windows only
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  Timer timer;
  timer.hwnd = hwnd;
  timer.elapse = ClampElapse(elapse);
  timer.due = NowMilliseconds() + timer.elapse;
  timer.proc = proc;
  auto same = [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; };
  auto it = std::find_if(queue->timers.begin(), queue->timers.end(), same);
  if (!hwnd && it == queue->timers.end()) {
    // A new thread timer gets an id of its own.
    UINT_PTR next = 1;
    for (const Timer& t : queue->timers)
      if (!t.hwnd && t.id >= next)
        next = t.id + 1;
    id = next;
  }
  timer.id = id;
  if (it != queue->timers.end())
    *it = timer; // the same timer again: new period and proc, counted from now
  else
    queue->timers.push_back(timer);
  return hwnd ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id)
{
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  DWORD thread = GetCurrentThreadId();
  if (hwnd) {
    WindowRecord* record = FindRecord(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    thread = record->thread;
  }
  ThreadQueue* queue = FindQueue(thread);
  if (queue) {
    auto& timers = queue->timers;
    for (auto it = timers.begin(); it != timers.end(); ++it) {
      if (it->hwnd == hwnd && it->id == id) {
        timers.erase(it);
        return TRUE;
      }
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
