// The one X11 connection of the process, shared by the window layer and the device.
// An HWND is an X11 window id (`(HWND)(uintptr_t)window`), so a window made elsewhere, such as
// the one a preview host hands over by number, is a valid HWND as it is.
#pragma once

#include <X11/Xlib.h>

#include "windef.h"

// Opens the display named by $DISPLAY on first use; null when there is none. Xlib is put
// into its thread-safe mode first, and an error handler is installed that records errors
// instead of ending the process (the Xlib default); errors outside an X11ErrorTrap are
// written to standard error.
Display* PlatformDisplay();

// Installs the layer's error handler again, chaining to whatever handler is current for
// other connections. Called after a library (GTK) has replaced it.
void InstallX11ErrorHandler();

inline Window WindowFromHwnd(HWND hwnd) { return Window(reinterpret_cast<uintptr_t>(hwnd)); }
inline HWND HwndFromWindow(Window window) { return reinterpret_cast<HWND>(uintptr_t(window)); }

// Catches the X errors caused by the requests made while it lives, for calls on windows
// that may not exist (a foreign window id, a window destroyed by its owner):
//   X11ErrorTrap trap(display);
//   XGetWindowAttributes(display, window, &attributes);
//   if (trap.Failed()) ...
class X11ErrorTrap {
public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits for the server to answer every request made so far and tells whether one of
  // those made since construction failed; the error code is kept.
  bool Failed();
  int ErrorCode() const { return errorCode_; }

private:
  Display* display_;
  unsigned long firstSerial_;
  int errorCode_ = 0;
};
