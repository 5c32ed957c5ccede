// The cursor: one shape for all of this program's windows (as the original has one per
// input queue), hidden by SetCursor(NULL) or a negative display count; its position.
#include <X11/cursorfont.h>

#include <map>

#include "WindowSystem.h"

using namespace win32;

namespace {

std::mutex g_cursorMutex;
HCURSOR g_cursor = nullptr;
bool g_cursorSet = false; // nothing set yet: the windows show the X11 default
int g_showCount = 0;
Cursor g_applied = None;
Cursor g_blank = None;
std::map<uintptr_t, Cursor> g_systemCursors;

// Under the cursor lock: the X11 cursor the windows should show.
Cursor Effective(Display* display)
{
  if (g_showCount < 0 || (g_cursorSet && !g_cursor)) {
    if (g_blank == None) {
      Pixmap empty = XCreatePixmap(display, DefaultRootWindow(display), 1, 1, 1);
      XColor black{};
      g_blank = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
      XFreePixmap(display, empty);
    }
    return g_blank;
  }
  return g_cursorSet ? Cursor(reinterpret_cast<uintptr_t>(g_cursor)) : None;
}

void Define(Display* display, Window window, Cursor cursor)
{
  X11ErrorTrap trap(display); // the window may be going away
  if (cursor == None)
    XUndefineCursor(display, window);
  else
    XDefineCursor(display, window, cursor);
}

// Puts the effective cursor on every window when it has changed.
void Refresh()
{
  Display* display = XDisplay();
  if (!display)
    return;
  Cursor cursor;
  {
    std::lock_guard<std::mutex> lock(g_cursorMutex);
    cursor = Effective(display);
    if (cursor == g_applied)
      return;
    g_applied = cursor;
  }
  std::vector<Window> windows;
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    for (auto& entry : system.windows)
      windows.push_back(entry.first);
  }
  for (Window window : windows)
    Define(display, window, cursor);
  XFlush(display);
}

unsigned ShapeFor(uintptr_t id)
{
  switch (id) {
  case 32513: return XC_xterm;
  case 32514: return XC_watch;
  case 32515: return XC_crosshair;
  case 32516: return XC_center_ptr;
  case 32642: return XC_bottom_right_corner;
  case 32643: return XC_bottom_left_corner;
  case 32644: return XC_sb_h_double_arrow;
  case 32645: return XC_sb_v_double_arrow;
  case 32646: return XC_fleur;
  case 32648: return XC_X_cursor;
  case 32649: return XC_hand2;
  case 32650: return XC_watch;
  case 32651: return XC_question_arrow;
  default: return XC_left_ptr;
  }
}

} // namespace

namespace win32 {
void ApplyCursorTo(Window window)
{
  Display* display = XDisplay();
  if (!display)
    return;
  Cursor cursor;
  {
    std::lock_guard<std::mutex> lock(g_cursorMutex);
    cursor = Effective(display);
  }
  if (cursor != None)
    XDefineCursor(display, window, cursor);
}
} // namespace win32

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  Display* display = XDisplay();
  if (instance || !IS_INTRESOURCE(name) || id < 32512 || id > 32651 || !display)
    return nullptr; // no cursor resources here
  std::lock_guard<std::mutex> lock(g_cursorMutex);
  Cursor& cursor = g_systemCursors[id];
  if (cursor == None)
    cursor = XCreateFontCursor(display, ShapeFor(id));
  return reinterpret_cast<HCURSOR>(uintptr_t(cursor));
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
  // System icons are tokens: no window of this layer draws an icon.
  if (instance || !IS_INTRESOURCE(name))
    return nullptr;
  return reinterpret_cast<HICON>(reinterpret_cast<uintptr_t>(name));
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
  HCURSOR previous;
  {
    std::lock_guard<std::mutex> lock(g_cursorMutex);
    previous = g_cursor;
    g_cursor = cursor;
    g_cursorSet = true;
  }
  Refresh();
  return previous;
}

HCURSOR WINAPI GetCursor()
{
  std::lock_guard<std::mutex> lock(g_cursorMutex);
  return g_cursor;
}

int WINAPI ShowCursor(BOOL show)
{
  int count;
  {
    std::lock_guard<std::mutex> lock(g_cursorMutex);
    count = g_showCount += show ? 1 : -1;
  }
  Refresh();
  return count;
}

BOOL WINAPI GetCursorPos(LPPOINT point)
{
  if (!point)
    return FALSE;
  *point = POINT{0, 0};
  Display* display = XDisplay();
  if (!display)
    return FALSE;
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask))
    return FALSE;
  *point = ScreenFromRoot(rx, ry);
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y)
{
  Display* display = XDisplay();
  if (!display)
    return FALSE;
  int ox, oy;
  PrimaryOrigin(ox, oy);
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x + ox, y + oy);
  XFlush(display);
  return TRUE;
}
