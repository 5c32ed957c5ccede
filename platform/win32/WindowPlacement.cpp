// Window position, size and stacking; rectangles and coordinate conversion. Queries work
// on any X11 window, this program's or a foreign one.
#include "WindowSystem.h"

using namespace win32;

namespace {

// The outer rectangle of any X11 window in screen coordinates.
bool QueryWindowRect(HWND hwnd, RECT& rect)
{
  Display* display = XDisplay();
  if (!display || !hwnd)
    return false;
  Window window = WindowFromHwnd(hwnd), root, child;
  int x, y, rx, ry;
  unsigned width, height, border, depth;
  // The window may belong to another program and vanish at any moment; without the trap, Xlib's
  // default error handler would end the process.
  X11ErrorTrap trap(display);
  if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) ||
      !XTranslateCoordinates(display, window, root, 0, 0, &rx, &ry, &child) || trap.Failed())
    return false;
  // XGetGeometry gives x and y relative to the parent, so they go unused; the position comes from
  // translating the window's own origin, which lies inside the border. A translated x of 101 with
  // border 1 puts the outer edge at 100, and a width of 50 becomes 52.
  POINT corner = ScreenFromRoot(rx - int(border), ry - int(border));
  rect = RECT{corner.x, corner.y, corner.x + LONG(width + 2 * border),
              corner.y + LONG(height + 2 * border)};
  return true;
}

// Under the lock: the screen position of a window's client corner, from the records alone,
// when the window and its parents are all ours (they then only move by our requests or by
// configure events the records follow).
bool CachedClientOrigin(HWND hwnd, POINT& origin)
{
  origin = POINT{0, 0};
  for (WindowRecord* record = FindRecord(hwnd); record;) {
    // A child's rectangle is relative to its parent's client area, so the steps add up: a child at
    // left 10 without a border, in a top-level window at left 100 with border 1, gives 10 + 0 +
    // 100 + 1 = 111.
    origin.x += record->rect.left + record->border;
    origin.y += record->rect.top + record->border;
    if (!record->IsChild())
      return true;
    record = FindRecord(record->parent);
  }
  // Reached when the handle or one of its parents has no record; origin then holds a partial sum
  // that must not be used.
  return false;
}

bool TranslatePoint(HWND hwnd, POINT& point, bool toScreen)
{
  {
    // The lock ends with this block because IsWindow below takes the same mutex, which is not
    // recursive.
    std::lock_guard<std::mutex> lock(System().mutex);
    POINT origin;
    if (CachedClientOrigin(hwnd, origin)) { // once a frame for the engine: no round trip
      point.x += toScreen ? origin.x : -origin.x;
      point.y += toScreen ? origin.y : -origin.y;
      return true;
    }
  }
  Display* display = XDisplay();
  if (!display || !hwnd || !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  Window window = WindowFromHwnd(hwnd), root = DefaultRootWindow(display), child;
  int ox, oy, x, y;
  // Screen coordinates count from the primary origin. With ox at 1920, a root x of 2000 is screen
  // 80, so the offset comes off after translating to the screen and goes on before translating to
  // the client.
  PrimaryOrigin(ox, oy);
  X11ErrorTrap trap(display);
  bool ok = toScreen
                ? XTranslateCoordinates(display, window, root, point.x, point.y, &x, &y, &child)
                : XTranslateCoordinates(display, root, window, point.x + ox, point.y + oy, &x, &y,
                                        &child);
  if (!ok || trap.Failed())
    return false;
  point = toScreen ? POINT{x - ox, y - oy} : POINT{x, y};
  return true;
}

bool SameRect(const RECT& a, const RECT& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

namespace win32 {

// Records a new outer rectangle and tells the window procedure (WM_WINDOWPOSCHANGED, whose
// default processing sends WM_MOVE and WM_SIZE for what changed).
void SendWindowPosChanged(HWND hwnd, const RECT& rect, UINT flags)
{
  RECT old;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record)
      return;
    // The record changes before the message goes out, and the lock is released by then, so the
    // window procedure can call functions that lock and sees the new rectangle.
    old = record->rect;
    record->rect = rect;
  }
  // From (0, 0, 100, 50) to (10, 0, 110, 50) the corner moves but the size stays 100 by 50, so
  // SWP_NOSIZE is added. With both bits set, only showing or hiding still warrants a message.
  if (old.left == rect.left && old.top == rect.top)
    flags |= SWP_NOMOVE;
  if (old.right - old.left == rect.right - rect.left && old.bottom - old.top == rect.bottom - rect.top)
    flags |= SWP_NOSIZE;
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) == (SWP_NOMOVE | SWP_NOSIZE) &&
      !(flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)))
    return;
  WINDOWPOS wp{hwnd, nullptr, int(rect.left), int(rect.top), int(rect.right - rect.left),
               int(rect.bottom - rect.top), flags};
  SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

} // namespace win32

// Works from copies taken under the lock, which cannot be held while messages are sent: the window
// procedure may first amend the request, then the X11 requests go out, and last
// SendWindowPosChanged stores and reports the rectangle. A window without a record is refused.
BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
  Display* display = XDisplay();
  RECT rect;
  int border;
  bool child, visible;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record || !display) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    rect = record->rect;
    border = record->border;
    child = record->IsChild();
    visible = (record->style & WS_VISIBLE) != 0;
  }
  // The window procedure gets a pointer to this structure and may change it, so everything below
  // reads wp and not the parameters.
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE))
    if (!(flags & SWP_NOSENDCHANGING))
      SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  RECT target = rect;
  if (!(wp.flags & SWP_NOMOVE))
    target = RECT{wp.x, wp.y, wp.x + (rect.right - rect.left), wp.y + (rect.bottom - rect.top)};
  if (!(wp.flags & SWP_NOSIZE)) {
    target.right = target.left + std::max(0, wp.cx);
    target.bottom = target.top + std::max(0, wp.cy);
  }

  Window window = WindowFromHwnd(hwnd);
  if (!SameRect(target, rect)) {
    int xx = target.left, yy = target.top;
    // A child's coordinates are relative to its parent in X11 too; only top-level windows need the
    // shift from screen to root.
    if (!child) {
      int ox, oy;
      PrimaryOrigin(ox, oy);
      xx += ox;
      yy += oy;
    }
    {
      std::lock_guard<std::mutex> lock(System().mutex);
      // Must be read before the request is made: it is the serial the next request will carry. X11
      // events name the last request processed, so a configure event with a lower serial describes
      // the geometry from before this move.
      if (WindowRecord* record = FindRecord(hwnd))
        record->configureSerial = NextRequest(display);
    }
    // X11 sizes leave out the border and must be at least 1. A target 0 wide with border 1 gives
    // -2, which would be huge as unsigned; it becomes 1 here, while the record keeps the 0.
    XMoveResizeWindow(display, window, xx, yy,
                      unsigned(std::max<LONG>(1, target.right - target.left - 2 * border)),
                      unsigned(std::max<LONG>(1, target.bottom - target.top - 2 * border)));
  }
  if (!(wp.flags & SWP_NOZORDER)) {
    HWND after = wp.hwndInsertAfter;
    // HWND_TOP is null, so a null insertAfter raises the window unless SWP_NOZORDER is set.
    // HWND_TOPMOST is a plain raise as well, and HWND_NOTOPMOST leaves the order alone.
    if (after == HWND_TOP || after == HWND_TOPMOST) {
      XRaiseWindow(display, window);
    } else if (after == HWND_BOTTOM) {
      XLowerWindow(display, window);
    } else if (after != HWND_NOTOPMOST) {
      XWindowChanges changes{};
      changes.sibling = WindowFromHwnd(after);
      changes.stack_mode = Below;
      X11ErrorTrap trap(display); // not a sibling: the order stays
      XConfigureWindow(display, window, CWSibling | CWStackMode, &changes);
      trap.Failed();
    }
  }
  if ((wp.flags & SWP_SHOWWINDOW) && !visible) {
    {
      std::lock_guard<std::mutex> lock(System().mutex);
      if (WindowRecord* record = FindRecord(hwnd)) {
        record->style |= WS_VISIBLE;
        record->needsPaint = true;
      }
    }
    XMapWindow(display, window);
  } else if ((wp.flags & SWP_HIDEWINDOW) && visible) {
    {
      std::lock_guard<std::mutex> lock(System().mutex);
      if (WindowRecord* record = FindRecord(hwnd))
        record->style &= ~DWORD(WS_VISIBLE);
    }
    XUnmapWindow(display, window);
  }
  if (!child && !(wp.flags & SWP_NOACTIVATE) && (wp.flags & SWP_SHOWWINDOW))
    ActivateWindow(hwnd);
  // The move and size bits are left out on purpose; SendWindowPosChanged works them out from what
  // really changed.
  SendWindowPosChanged(hwnd, target, wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_NOZORDER |
                                                 SWP_NOACTIVATE));
  // Xlib buffers requests, so without this the change could wait until some later call flushes
  // them.
  XFlush(display);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
  if (!SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE))
    return FALSE;
  if (repaint)
    InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL WINAPI BringWindowToTop(HWND hwnd)
{
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect)
{
  if (!rect)
    return FALSE;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    if (WindowRecord* record = FindRecord(hwnd)) {
      *rect = RECT{0, 0, record->ClientWidth(), record->ClientHeight()};
      return TRUE;
    }
  }
  Display* display = XDisplay();
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  if (display && hwnd) {
    X11ErrorTrap trap(display);
    if (XGetGeometry(display, WindowFromHwnd(hwnd), &root, &x, &y, &width, &height, &border,
                     &depth) &&
        !trap.Failed()) {
      *rect = RECT{0, 0, LONG(width), LONG(height)};
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect)
{
  if (!rect)
    return FALSE;
  RECT cached{};
  bool ours = false;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    if (WindowRecord* record = FindRecord(hwnd)) {
      ours = true;
      cached = record->rect;
    }
  }
  // The server is asked for the position even of our own windows; the record supplies only their
  // size.
  if (QueryWindowRect(hwnd, *rect)) {
    if (ours) // X11 keeps at least one pixel; the window's own size may be zero
      rect->right = rect->left + (cached.right - cached.left),
      rect->bottom = rect->top + (cached.bottom - cached.top);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point)
{
  return point && TranslatePoint(hwnd, *point, true);
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point)
{
  return point && TranslatePoint(hwnd, *point, false);
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD)
{
  if (!rect)
    return FALSE;
  // Only a plain border surrounds a client area here; captions and frames belong to the
  // window manager, outside the window.
  if ((style & WS_BORDER) && ((style & WS_CHILD) || (style & WS_CAPTION) != WS_CAPTION)) {
    rect->left -= 1;
    rect->top -= 1;
    rect->right += 1;
    rect->bottom += 1;
  }
  return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
  return AdjustWindowRectEx(rect, style, menu, 0);
}
