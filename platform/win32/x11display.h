// The one X11 connection of the process, shared by the window layer and the device.
// An HWND is an X11 window id (`(HWND)(uintptr_t)window`), so a window made elsewhere, such as
// the one a preview host hands over by number, is a valid HWND as it is.
#pragma once

#include <X11/Xlib.h>

#include "windef.h"

// Opens the display named by $DISPLAY on first use; null when there is none.
Display* PlatformDisplay();

inline Window WindowFromHwnd(HWND hwnd) { return Window(reinterpret_cast<uintptr_t>(hwnd)); }
inline HWND HwndFromWindow(Window window) { return reinterpret_cast<HWND>(uintptr_t(window)); }
