#include "x11display.h"


#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// Errors are kept in a small ring so that a trap can find the ones that belong to its
// requests. The handler runs inside Xlib with Xlib's lock held: it touches nothing but
// this ring and its own mutex.
struct RecordedError {
  Display* display;
  unsigned long serial;
  int code;
};
constexpr int kRingSize = 64;
RecordedError g_ring[kRingSize];
int g_ringNext = 0;
std::mutex g_ringMutex;
std::atomic<int> g_activeTraps{0};
XErrorHandler g_previousHandler = nullptr;
Display* g_display = nullptr;

int RecordError(Display* display, XErrorEvent* error)
{
  if (display != g_display && g_previousHandler)
    return g_previousHandler(display, error);
  {
    std::lock_guard<std::mutex> lock(g_ringMutex);
    g_ring[g_ringNext] = RecordedError{display, error->serial, error->error_code};
    g_ringNext = (g_ringNext + 1) % kRingSize;
  }
  if (g_activeTraps.load() == 0) {
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X11: %s (request %d.%d, resource 0x%lx)\n", text, error->request_code,
                 error->minor_code, error->resourceid);
  }
  return 0;
}

} // namespace

void InstallX11ErrorHandler()
{
  XErrorHandler previous = XSetErrorHandler(RecordError);
  if (previous != RecordError)
    g_previousHandler = previous;
}

Display* PlatformDisplay()
{
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    InstallX11ErrorHandler();
    g_display = XOpenDisplay(nullptr);
  });
  return g_display;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), firstSerial_(NextRequest(display))
{
  ++g_activeTraps;
}

X11ErrorTrap::~X11ErrorTrap()
{
  --g_activeTraps;
}

bool X11ErrorTrap::Failed()
{
  XSync(display_, False);
  std::lock_guard<std::mutex> lock(g_ringMutex);
  for (const RecordedError& e : g_ring) {
    if (e.display == display_ && e.serial >= firstSerial_ && e.code != 0) {
      errorCode_ = e.code;
      return true;
    }
  }
  return false;
}
