// The monitors of an X11 display: XRandR monitors when the server has them (RandR 1.5),
// else the Xinerama screens, else the whole X11 screen.
#pragma once

#include <X11/Xlib.h>

#include <vector>

struct MonitorArea {
  int x, y, width, height; // X11 root coordinates
  bool primary;
};

// The primary monitor comes first (the first one when none is marked primary).
std::vector<MonitorArea> QueryX11Monitors(Display* display);
