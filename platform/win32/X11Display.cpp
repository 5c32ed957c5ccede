#include "x11display.h"

#include <mutex>

Display* PlatformDisplay()
{
  static Display* display = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { display = XOpenDisplay(nullptr); });
  return display;
}
