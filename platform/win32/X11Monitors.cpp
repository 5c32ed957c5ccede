/*
 * Builds the monitor list from up to three sources, asking the next one only while the list is
 * still empty, then moves the primary entry to the front. A null display gives an empty list;
 * otherwise there is at least one entry.
 */
#include "X11Monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

std::vector<MonitorArea> QueryX11Monitors(Display* display)
{
  std::vector<MonitorArea> monitors;
  if (!display)
    return monitors;
  Window root = DefaultRootWindow(display);
  int eventBase, errorBase, major = 0, minor = 0;
  // XRRGetMonitors needs version 1.5 on the server, so 1.4 falls through to Xinerama.
  if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; i < count; ++i)
      monitors.push_back(MonitorArea{info[i].x, info[i].y, info[i].width, info[i].height,
                                     info[i].primary != 0});
    if (info)
      XRRFreeMonitors(info);
  }
  if (monitors.empty() && XineramaQueryExtension(display, &eventBase, &errorBase) &&
      XineramaIsActive(display)) {
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
    for (int i = 0; i < count; ++i)
      monitors.push_back(MonitorArea{screens[i].x_org, screens[i].y_org, screens[i].width,
                                     screens[i].height, i == 0});
    if (screens)
      XFree(screens);
  }
  if (monitors.empty()) {
    int screen = DefaultScreen(display);
    monitors.push_back(
        MonitorArea{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), true});
  }
  auto primary = std::find_if(monitors.begin(), monitors.end(),
                              [](const MonitorArea& m) { return m.primary; });
  if (primary == monitors.end())
    primary = monitors.begin();
  // Moves the primary to the front and keeps the order of the others: A, B, C with C primary
  // becomes C, A, B.
  std::rotate(monitors.begin(), primary, primary + 1);
  // Rewrites the flags so that exactly one is set, even when the source marked none.
  for (size_t i = 0; i < monitors.size(); ++i)
    monitors[i].primary = i == 0;
  return monitors;
}
