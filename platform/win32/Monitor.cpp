// Screen metrics, monitors and system parameters. Screen coordinates put the primary
// monitor's top-left corner at (0, 0), as the original does; monitor handles are 1 + the
// monitor's index.
#include <cstdio>
#include <cstring>

#include "WindowSystem.h"
#include "X11Monitors.h"

using namespace win32;

namespace {

// Guards the cached monitor list, its valid flag and the screen saver flag.
std::mutex g_monitorMutex;
bool g_monitorsValid = false;
std::vector<MonitorArea> g_monitors;
bool g_saverRunning = false;

// Under the monitor lock.
void Refresh()
{
  if (!g_monitorsValid) {
    Display* display = XDisplay();
    g_monitors = display ? QueryX11Monitors(display) : std::vector<MonitorArea>();
    // Without a display the list stays invalid, so the next call tries again instead of keeping an
    // empty result.
    g_monitorsValid = display != nullptr;
  }
}

// Returns a copy, so callers can walk the list, and call back into other code, without holding the
// lock.
std::vector<MonitorArea> Monitors()
{
  std::lock_guard<std::mutex> lock(g_monitorMutex);
  Refresh();
  return g_monitors;
}

// Right and bottom lie just outside the monitor. With the primary at x 1920, a 1920 by 1080
// monitor at root (0, 0) becomes (-1920, 0, 0, 1080), given equal y.
RECT ScreenRect(const MonitorArea& m, const MonitorArea& primary)
{
  int x = m.x - primary.x, y = m.y - primary.y;
  return RECT{x, y, x + m.width, y + m.height};
}

HMONITOR HandleFor(size_t index)
{
  return reinterpret_cast<HMONITOR>(uintptr_t(index + 1));
}

// Refuses null and numbers beyond the current count. A handle is just a position in the list, so
// after a change of monitors the same handle may mean another one.
bool IndexOf(HMONITOR monitor, const std::vector<MonitorArea>& monitors, size_t& index)
{
  uintptr_t value = reinterpret_cast<uintptr_t>(monitor);
  if (value == 0 || value > monitors.size())
    return false;
  index = size_t(value - 1);
  return true;
}

// Zero inside the rectangle. The + 1 is there because right and bottom are exclusive: for a span
// of 0 to 1920, x = 1919 gives 0 and x = 1920 gives 1.
LONG DistanceSquared(const RECT& r, POINT p)
{
  LONG dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
  LONG dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
  return dx * dx + dy * dy;
}

// Used when no monitor contains the point or meets the rectangle. Flags other than the two tested
// here mean the nearest monitor; at equal distance the lower index wins.
HMONITOR Fallback(const std::vector<MonitorArea>& monitors, DWORD flags, POINT nearTo)
{
  if (monitors.empty() || flags == MONITOR_DEFAULTTONULL)
    return nullptr;
  if (flags == MONITOR_DEFAULTTOPRIMARY)
    return HandleFor(0);
  size_t best = 0;
  LONG bestDistance = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    LONG d = DistanceSquared(ScreenRect(monitors[i], monitors[0]), nearTo);
    if (i == 0 || d < bestDistance)
      best = i, bestDistance = d;
  }
  return HandleFor(best);
}

} // namespace

namespace win32 {

void MonitorsChanged()
{
  std::lock_guard<std::mutex> lock(g_monitorMutex);
  // Just marks the cache; the new list is fetched by the next function that needs it.
  g_monitorsValid = false;
}

void PrimaryOrigin(int& x, int& y)
{
  std::lock_guard<std::mutex> lock(g_monitorMutex); // on every input event: no copy
  Refresh();
  x = g_monitors.empty() ? 0 : g_monitors[0].x;
  y = g_monitors.empty() ? 0 : g_monitors[0].y;
}

// Root coordinates start at the corner of the whole X screen. With the primary at (1920, 0), root
// x 2000 becomes 80, and points to its left become negative.
POINT ScreenFromRoot(int x, int y)
{
  int ox, oy;
  PrimaryOrigin(ox, oy);
  return POINT{x - ox, y - oy};
}

} // namespace win32

int WINAPI GetSystemMetrics(int index)
{
  switch (index) {
  case SM_CXBORDER:
  case SM_CYBORDER:
    return 1;
  case SM_CXDLGFRAME:
  case SM_CYDLGFRAME:
    return 3;
  case SM_CXFRAME:
  case SM_CYFRAME:
    return 4;
  case SM_CYCAPTION:
  case SM_CYMENU:
    return 19;
  case SM_CXVSCROLL:
  case SM_CYHSCROLL:
    return 16;
  case SM_CXICON:
  case SM_CYICON:
  case SM_CXCURSOR:
  case SM_CYCURSOR:
    return 32;
  case SM_CXDOUBLECLK:
  case SM_CYDOUBLECLK:
    return 4;
  case SM_MOUSEPRESENT:
    return XDisplay() ? 1 : 0;
  case SM_CMOUSEBUTTONS:
    return XDisplay() ? 3 : 0;
  case SM_SWAPBUTTON:
    return 0;
  case SM_SAMEDISPLAYFORMAT:
    return 1;
  default:
    break;
  }
  // The answers above need no monitor list. Those below do, and are 0 when there is none.
  std::vector<MonitorArea> monitors = Monitors();
  if (monitors.empty())
    return 0;
  const MonitorArea& primary = monitors[0];
  // Starts from the primary and grows to enclose every monitor. A primary of width 1920 with
  // another of the same width on its left gives left -1920, right 1920 and a virtual width of
  // 3840.
  RECT all = ScreenRect(primary, primary);
  for (const MonitorArea& m : monitors) {
    RECT r = ScreenRect(m, primary);
    all.left = std::min(all.left, r.left);
    all.top = std::min(all.top, r.top);
    all.right = std::max(all.right, r.right);
    all.bottom = std::max(all.bottom, r.bottom);
  }
  switch (index) {
  case SM_CXSCREEN:
  case SM_CXFULLSCREEN:
    return primary.width;
  case SM_CYSCREEN:
    return primary.height;
  case SM_CYFULLSCREEN:
    // The 19 is the caption height returned for SM_CYCAPTION above; keep the two equal.
    return primary.height - 19;
  case SM_XVIRTUALSCREEN:
    return all.left;
  case SM_YVIRTUALSCREEN:
    return all.top;
  case SM_CXVIRTUALSCREEN:
    return all.right - all.left;
  case SM_CYVIRTUALSCREEN:
    return all.bottom - all.top;
  case SM_CMONITORS:
    return int(monitors.size());
  default:
    return 0;
  }
}

HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags)
{
  std::vector<MonitorArea> monitors = Monitors();
  for (size_t i = 0; i < monitors.size(); ++i) {
    RECT r = ScreenRect(monitors[i], monitors[0]);
    // The far edges are excluded, so a point on the border between two adjoining monitors belongs
    // to one of them.
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
      return HandleFor(i);
  }
  return Fallback(monitors, flags, point);
}

HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags)
{
  if (!rect)
    return nullptr;
  std::vector<MonitorArea> monitors = Monitors();
  size_t best = 0;
  long long bestArea = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    RECT r = ScreenRect(monitors[i], monitors[0]);
    long long w = std::min(r.right, rect->right) - std::max(r.left, rect->left);
    long long h = std::min(r.bottom, rect->bottom) - std::max(r.top, rect->top);
    // Both sides must be positive: a rectangle apart in both directions has two negative sides,
    // whose product would look like an overlap. Equal overlaps keep the lower index.
    if (w > 0 && h > 0 && w * h > bestArea)
      best = i, bestArea = w * h;
  }
  if (bestArea > 0)
    return HandleFor(best);
  // An empty rectangle also ends up here, since it overlaps nothing, and is then judged by its
  // centre.
  POINT centre{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
  return Fallback(monitors, flags, centre);
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags)
{
  RECT rect;
  // Without a usable window the point (0, 0) stands in, which is the primary's own corner.
  if (!GetWindowRect(hwnd, &rect))
    return Fallback(Monitors(), flags, POINT{0, 0});
  return MonitorFromRect(&rect, flags);
}

BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
  std::vector<MonitorArea> monitors = Monitors();
  size_t index;
  // The order matters: info is tested before cbSize is read. The caller's cbSize tells which of
  // the two structures it passed, and so whether there is room for a device name.
  if (!info || !IndexOf(monitor, monitors, index) ||
      (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = ScreenRect(monitors[index], monitors[0]);
  // No space is set aside for panels or docks: the work area is the whole monitor.
  info->rcWork = info->rcMonitor;
  info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXA))
    std::snprintf(reinterpret_cast<MONITORINFOEXA*>(info)->szDevice, CCHDEVICENAME,
                  "\\\\.\\DISPLAY%u", unsigned(index + 1));
  return TRUE;
}

BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT clip, MONITORENUMPROC proc, LPARAM data)
{
  if (!proc)
    return FALSE;
  std::vector<MonitorArea> monitors = Monitors();
  for (size_t i = 0; i < monitors.size(); ++i) {
    RECT r = ScreenRect(monitors[i], monitors[0]);
    // The callback gets the part of the monitor inside clip, and monitors left with nothing are
    // skipped. Without clip it gets the full rectangle.
    if (clip) {
      r.left = std::max(r.left, clip->left);
      r.top = std::max(r.top, clip->top);
      r.right = std::min(r.right, clip->right);
      r.bottom = std::min(r.bottom, clip->bottom);
      if (r.left >= r.right || r.top >= r.bottom)
        continue;
    }
    if (!proc(HandleFor(i), nullptr, &r, data))
      break;
  }
  return TRUE;
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT)
{
  switch (action) {
  case SPI_SETSCREENSAVERRUNNING: {
    std::lock_guard<std::mutex> lock(g_monitorMutex);
    // The old value is handed out before the new one is stored, both under one lock, so a caller
    // can tell whether a saver was already running.
    if (pvParam)
      *static_cast<BOOL*>(pvParam) = g_saverRunning;
    g_saverRunning = uiParam != 0;
    return TRUE;
  }
  case SPI_GETSCREENSAVERRUNNING: {
    if (!pvParam)
      return FALSE;
    std::lock_guard<std::mutex> lock(g_monitorMutex);
    *static_cast<BOOL*>(pvParam) = g_saverRunning;
    return TRUE;
  }
  case SPI_GETWORKAREA: {
    std::vector<MonitorArea> monitors = Monitors();
    if (!pvParam || monitors.empty())
      return FALSE;
    *static_cast<RECT*>(pvParam) = ScreenRect(monitors[0], monitors[0]);
    return TRUE;
  }
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
}
