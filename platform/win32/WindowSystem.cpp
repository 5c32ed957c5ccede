/*
 * Holds the state that the window functions share: a table of windows, a table of thread queues
 * and the mutex over both, along with the X11 atoms. The first XDisplay call that gets a display
 * prepares it, and CurrentQueue creates and registers a queue on each thread's first call.
 * FindRecord and FindQueue do not lock, so callers hold System().mutex while they look up and use
 * the result. CurrentQueue may lock, so it must be called without it.
 */
#include "WindowSystem.h"

#include <X11/XKBlib.h>
#include <X11/extensions/Xrandr.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace win32 {

WindowSystem& System()
{
  static WindowSystem* system = new WindowSystem; // outlives every thread's queue
  return *system;
}

namespace {

Atoms g_atoms{};

void SetUpDisplay(Display* display)
{
  static const char* names[] = {"WM_PROTOCOLS",
                                "WM_DELETE_WINDOW",
                                "_NET_WM_NAME",
                                "UTF8_STRING",
                                "_NET_WM_STATE",
                                "_NET_WM_STATE_ABOVE",
                                "_NET_WM_WINDOW_TYPE",
                                "_NET_WM_WINDOW_TYPE_UTILITY",
                                "_NET_WM_WINDOW_TYPE_NORMAL",
                                "_NET_WM_PID",
                                "_NET_ACTIVE_WINDOW",
                                "_NET_SUPPORTING_WM_CHECK",
                                "_MOTIF_WM_HINTS"};
  constexpr int count = sizeof names / sizeof names[0];
  static_assert(count * sizeof(Atom) == sizeof(Atoms), "one name per atom");
  // Writes the atoms straight over the structure, so the names must stand in the order of its
  // fields; the assertion checks only their number.
  XInternAtoms(display, const_cast<char**>(names), count, False, reinterpret_cast<Atom*>(&g_atoms));

  // A held key repeats as presses without releases, like WM_KEYDOWN repeats.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);

  int eventBase = 0, errorBase = 0;
  if (XRRQueryExtension(display, &eventBase, &errorBase))
    XRRSelectInput(display, DefaultRootWindow(display), RRScreenChangeNotifyMask);
  XFlush(display);
}

struct QueueHolder {
  ThreadQueue* queue = nullptr;
  ~QueueHolder()
  {
    if (!queue)
      return;
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    // Runs at thread exit. The queue leaves the table under the lock before it is deleted, so
    // FindQueue cannot return a dead one.
    system.queues.erase(queue->thread);
    for (SentMessage* sent : queue->sent)
      sent->done = true; // the senders stop waiting; the result stays 0
    if (queue->wakeFd >= 0)
      close(queue->wakeFd);
    delete queue;
  }
};

} // namespace

Display* XDisplay()
{
  static std::once_flag once;
  Display* display = PlatformDisplay();
  // Without a display the once flag stays unused, so a later call can still do the setup.
  if (display)
    std::call_once(once, [display] { SetUpDisplay(display); });
  return display;
}

const Atoms& XAtoms()
{
  // Called for its side effect of filling the atoms; without a display they stay 0.
  XDisplay();
  return g_atoms;
}

ThreadQueue& CurrentQueue()
{
  thread_local QueueHolder holder;
  if (!holder.queue) {
    auto* queue = new ThreadQueue;
    queue->thread = GetCurrentThreadId();
    queue->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    system.queues[queue->thread] = queue;
    holder.queue = queue;
  }
  return *holder.queue;
}

WindowRecord* FindRecord(HWND hwnd)
{
  WindowSystem& system = System();
  auto it = system.windows.find(WindowFromHwnd(hwnd));
  return it == system.windows.end() ? nullptr : it->second.get();
}

ThreadQueue* FindQueue(DWORD thread)
{
  WindowSystem& system = System();
  auto it = system.queues.find(thread);
  return it == system.queues.end() ? nullptr : it->second;
}

void WakeQueue(const ThreadQueue& queue)
{
  if (queue.wakeFd >= 0) {
    // Adds 1 to the eventfd counter, which makes it readable; several wakes before a read simply
    // add up.
    uint64_t one = 1;
    ssize_t written = write(queue.wakeFd, &one, sizeof one);
    (void)written;
  }
}

std::string LowerCase(const char* text)
{
  std::string result = text ? text : "";
  for (char& c : result)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

uint64_t NowMilliseconds()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Counts on a clock that setting the time does not move: 2 s and 500000000 ns give 2500.
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

void Warn(const char* format, ...)
{
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(stderr, "win32: %s\n", line);
}

} // namespace win32
