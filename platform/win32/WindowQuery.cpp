// Questions about windows (existence, visibility, relatives, search), window data, titles,
// focus and the foreground window.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

#include "WindowSystem.h"

using namespace win32;

namespace {

// The children of an X11 window, bottom first as X11 stacks them; false when it is gone.
bool QueryChildren(Window window, Window& parent, std::vector<Window>& children)
{
  Display* display = XDisplay();
  if (!display || !window)
    return false;
  Window root;
  Window* list = nullptr;
  unsigned count = 0;
  X11ErrorTrap trap(display);
  Status ok = XQueryTree(display, window, &root, &parent, &list, &count);
  bool failed = trap.Failed();
  // The list belongs to Xlib, so it is copied here and freed below on success and failure alike. A
  // window without children gives a null list and a count of 0, which is success with an empty
  // vector; on failure children keeps its old content.
  if (ok && !failed)
    children.assign(list, list + count);
  if (list)
    XFree(list);
  return ok && !failed;
}

// A null pattern matches any text, which is how FindWindowA treats a class or title the caller
// left out. Case is ignored on both sides.
bool SameText(const char* pattern, const std::string& text)
{
  return !pattern || LowerCase(pattern) == LowerCase(text.c_str());
}

// A foreign top-level window whose WM_CLASS class and title match.
bool ForeignMatches(Display* display, Window window, LPCSTR className, LPCSTR windowName)
{
  if (className) {
    XClassHint hint{};
    // A window without WM_CLASS cannot match a requested class. Both strings of the hint are
    // allocated by Xlib and are freed before the result is acted on.
    if (!XGetClassHint(display, window, &hint))
      return false;
    bool same = hint.res_class && SameText(className, hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (!same)
      return false;
  }
  if (windowName) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
      return false;
    bool same = SameText(windowName, name);
    XFree(name);
    if (!same)
      return false;
  }
  return true;
}

// Asks the window manager's _NET_ACTIVE_WINDOW property on the root first. If that is absent or 0,
// the input focus stands in for it, which also covers running without a window manager.
HWND ActiveFromX11()
{
  Display* display = XDisplay();
  if (!display)
    return nullptr;
  const Atoms& atoms = XAtoms();
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window active = 0;
  // Xlib returns format 32 data as an array of long, 8 bytes each on 64-bit Linux, so reading the
  // item as a Window is right although the format says 32.
  if (XGetWindowProperty(display, DefaultRootWindow(display), atoms.netActiveWindow, 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && count == 1 && format == 32)
    active = *reinterpret_cast<Window*>(data);
  if (data)
    XFree(data);
  if (!active) {
    int revert;
    XGetInputFocus(display, &active, &revert);
    // These two values are focus modes and not windows, so they must not be turned into a handle.
    if (active == PointerRoot || active == None)
      return nullptr;
  }
  return HwndFromWindow(active);
}

} // namespace

BOOL WINAPI IsWindow(HWND hwnd)
{
  if (!hwnd)
    return FALSE;
  {
    // The lock must be gone before the round trip below, and a record settles the question without
    // one.
    std::lock_guard<std::mutex> lock(System().mutex);
    if (FindRecord(hwnd))
      return TRUE; // also while WM_DESTROY runs
  }
  Display* display = XDisplay();
  if (!display)
    return FALSE;
  XWindowAttributes attributes;
  X11ErrorTrap trap(display);
  Status ok = XGetWindowAttributes(display, WindowFromHwnd(hwnd), &attributes);
  return ok && !trap.Failed();
}

BOOL WINAPI IsWindowVisible(HWND hwnd)
{
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    // A window counts as visible only if it and each parent up to the top-level window have
    // WS_VISIBLE. Without a record for the handle the loop does not run, and X11 is asked about
    // the handle itself.
    while (record) {
      if (!(record->style & WS_VISIBLE))
        return FALSE;
      if (!record->IsChild())
        return TRUE;
      WindowRecord* parent = FindRecord(record->parent);
      if (!parent) {
        hwnd = record->parent; // a foreign parent: ask X11
        break;
      }
      record = parent;
    }
  }
  Display* display = XDisplay();
  if (!display || !hwnd)
    return FALSE;
  XWindowAttributes attributes;
  X11ErrorTrap trap(display);
  Status ok = XGetWindowAttributes(display, WindowFromHwnd(hwnd), &attributes);
  // IsViewable means that the window and all its ancestors are mapped, so this one test does for
  // X11 what the loop above does for the records.
  return ok && !trap.Failed() && attributes.map_state == IsViewable;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd)
{
  std::lock_guard<std::mutex> lock(System().mutex);
  WindowRecord* record = FindRecord(hwnd);
  return record && !(record->style & WS_DISABLED);
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable)
{
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record)
      return FALSE;
    wasDisabled = (record->style & WS_DISABLED) != 0;
    if (enable)
      record->style &= ~DWORD(WS_DISABLED);
    else
      record->style |= WS_DISABLED;
  }
  // Nothing changed, so no WM_ENABLE: enabling an enabled window compares false with !TRUE, and
  // disabling a disabled one compares true with !FALSE. The return value is the earlier disabled
  // state, not success.
  if (wasDisabled == !enable)
    return wasDisabled;
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd)
{
  std::lock_guard<std::mutex> lock(System().mutex);
  WindowRecord* record = FindRecord(hwnd);
  // Climbs through parents and stops at the first top-level window, so an owner does not count as
  // a parent, nor a window as its own child. The handle is compared before the parent's record is
  // looked up, so a direct parent without a record is still recognised.
  while (record && record->IsChild()) {
    if (record->parent == parent)
      return TRUE;
    record = FindRecord(record->parent);
  }
  return FALSE;
}

BOOL WINAPI IsIconic(HWND)
{
  return FALSE;
}

HWND WINAPI GetParent(HWND hwnd)
{
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    // A top-level window answers with its owner, which may be null. Windows without a record have
    // no known owner; they give their X11 parent, or null when that is the root.
    if (WindowRecord* record = FindRecord(hwnd))
      return record->IsChild() ? record->parent : record->owner;
  }
  Window parent = 0;
  std::vector<Window> children;
  Display* display = XDisplay();
  if (!display || !QueryChildren(WindowFromHwnd(hwnd), parent, children) ||
      parent == DefaultRootWindow(display))
    return nullptr;
  return HwndFromWindow(parent);
}

HWND WINAPI GetDesktopWindow()
{
  Display* display = XDisplay();
  return display ? HwndFromWindow(DefaultRootWindow(display)) : nullptr;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
  std::lock_guard<std::mutex> lock(System().mutex);
  WindowRecord* record = FindRecord(hwnd);
  // Only windows with a record have a known thread; for others the result is 0 and processId is
  // left untouched.
  if (!record)
    return 0;
  if (processId)
    *processId = GetCurrentProcessId();
  return record->thread;
}

HWND WINAPI GetWindow(HWND hwnd, UINT command)
{
  if (command == GW_OWNER) {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    return record && !record->IsChild() ? record->owner : nullptr;
  }
  Window parent = 0;
  std::vector<Window> list;
  if (command == GW_CHILD) {
    if (!QueryChildren(WindowFromHwnd(hwnd), parent, list) || list.empty())
      return nullptr;
    // The list runs from bottom to top, so the last entry is the topmost child, the one GW_CHILD
    // asks for.
    return HwndFromWindow(list.back());
  }
  std::vector<Window> ignored;
  // The first query is only for the parent, the second lists that parent's children. The second
  // also overwrites parent with the grandparent, which nothing below uses. The root has no parent,
  // so it ends here with null.
  if (!QueryChildren(WindowFromHwnd(hwnd), parent, ignored) || !QueryChildren(parent, parent, list))
    return nullptr;
  // The window can be destroyed or moved to another parent between the two queries, so it may be
  // missing from the list.
  auto it = std::find(list.begin(), list.end(), WindowFromHwnd(hwnd));
  if (it == list.end())
    return nullptr;
  // With the siblings 10, 20, 30 from bottom to top and the window 20, index is 1: GW_HWNDNEXT
  // gives 10, GW_HWNDPREV gives 30, GW_HWNDFIRST gives 30 and GW_HWNDLAST gives 10.
  size_t index = size_t(it - list.begin());
  switch (command) {
  case GW_HWNDFIRST:
    return HwndFromWindow(list.back());
  case GW_HWNDLAST:
    return HwndFromWindow(list.front());
  case GW_HWNDNEXT: // the next window down
    return index > 0 ? HwndFromWindow(list[index - 1]) : nullptr;
  case GW_HWNDPREV:
    return index + 1 < list.size() ? HwndFromWindow(list[index + 1]) : nullptr;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName)
{
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    // Our own windows come first and need no round trip. If several match, the order of the
    // container decides and not the stacking. Windows being destroyed are passed over, though
    // IsWindow still accepts them.
    for (auto& entry : system.windows) {
      const WindowRecord& record = *entry.second;
      if (!record.IsChild() && !record.destroying && SameText(className, record.cls->name) &&
          SameText(windowName, record.title))
        return record.hwnd;
    }
  }
  Display* display = XDisplay();
  if (!display)
    return nullptr;
  // Other programs' windows: the root's children and, under a window manager that frames
  // them, the children of those.
  Window parent;
  std::vector<Window> topLevel;
  if (!QueryChildren(DefaultRootWindow(display), parent, topLevel))
    return nullptr;
  X11ErrorTrap trap(display); // windows may vanish while we look
  // Goes from the top of the stack down, so the uppermost match wins. Each window is tested before
  // its children, and parent serves only as a place for a result nobody reads.
  for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) {
    if (ForeignMatches(display, *it, className, windowName))
      return HwndFromWindow(*it);
    std::vector<Window> framed;
    if (QueryChildren(*it, parent, framed))
      for (Window window : framed)
        if (ForeignMatches(display, window, className, windowName))
          return HwndFromWindow(window);
  }
  trap.Failed();
  return nullptr;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index)
{
  std::lock_guard<std::mutex> lock(System().mutex);
  WindowRecord* record = FindRecord(hwnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
  case GWLP_WNDPROC:
    return LONG_PTR(reinterpret_cast<uintptr_t>(record->proc));
  case GWLP_HINSTANCE:
    return LONG_PTR(reinterpret_cast<uintptr_t>(record->instance));
  case GWLP_HWNDPARENT:
    return LONG_PTR(reinterpret_cast<uintptr_t>(record->IsChild() ? record->parent : record->owner));
  case GWLP_ID:
    return record->id;
  case GWL_STYLE:
    return LONG_PTR(record->style);
  case GWL_EXSTYLE:
    return LONG_PTR(record->exStyle);
  case GWLP_USERDATA:
    return record->userData;
  default:
    // The sign is tested first because a negative index would become huge as size_t. With 16 extra
    // bytes and an 8-byte LONG_PTR, index 8 is the last that fits. The offset need not be aligned,
    // hence memcpy.
    if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= record->extra.size()) {
      LONG_PTR value;
      std::memcpy(&value, &record->extra[size_t(index)], sizeof value);
      return value;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
}

// Changes the record alone: no X11 request and no message follows from here. The result is the
// previous value, so 0 may be a stored 0 as well as a failure.
LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
  std::lock_guard<std::mutex> lock(System().mutex);
  WindowRecord* record = FindRecord(hwnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
  case GWLP_WNDPROC:
    // The caller gets the replaced procedure back, which it needs to pass messages on when it
    // subclasses the window.
    old = LONG_PTR(reinterpret_cast<uintptr_t>(record->proc));
    record->proc = reinterpret_cast<WNDPROC>(value);
    return old;
  case GWLP_HINSTANCE:
    old = LONG_PTR(reinterpret_cast<uintptr_t>(record->instance));
    record->instance = reinterpret_cast<HINSTANCE>(value);
    return old;
  case GWLP_HWNDPARENT:
    if (record->IsChild())
      return LONG_PTR(reinterpret_cast<uintptr_t>(record->parent)); // SetParent's job
    old = LONG_PTR(reinterpret_cast<uintptr_t>(record->owner));
    record->owner = reinterpret_cast<HWND>(value);
    return old;
  case GWLP_ID:
    old = record->id;
    record->id = value;
    return old;
  case GWL_STYLE: // the visible and child bits follow the window, not this value
    old = LONG_PTR(record->style);
    // For a visible window, a value without WS_VISIBLE still leaves that bit set; the remaining
    // bits come from the value, cut to 32 bits.
    record->style = (DWORD(value) & ~DWORD(WS_VISIBLE | WS_CHILD)) |
                    (record->style & (WS_VISIBLE | WS_CHILD));
    return old;
  case GWL_EXSTYLE:
    old = LONG_PTR(record->exStyle);
    record->exStyle = DWORD(value);
    return old;
  case GWLP_USERDATA:
    old = record->userData;
    record->userData = value;
    return old;
  default:
    if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= record->extra.size()) {
      // The old content must be copied out before the next line overwrites it.
      std::memcpy(&old, &record->extra[size_t(index)], sizeof old);
      std::memcpy(&record->extra[size_t(index)], &value, sizeof value);
      return old;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index)
{
  // Extra bytes are read here as a 4-byte LONG with its own bounds check. With 12 extra bytes,
  // index 8 is valid for a LONG, while an 8-byte LONG_PTR would not fit. Negative indexes go to
  // GetWindowLongPtrA outside this block, because that function takes the lock itself.
  if (index >= 0) {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    LONG value = 0;
    if (record && size_t(index) + sizeof value <= record->extra.size())
      std::memcpy(&value, &record->extra[size_t(index)], sizeof value);
    else
      SetLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return value;
  }
  return LONG(GetWindowLongPtrA(hwnd, index));
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value)
{
  if (index >= 0) {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    LONG old = 0;
    if (record && size_t(index) + sizeof value <= record->extra.size()) {
      std::memcpy(&old, &record->extra[size_t(index)], sizeof old);
      // Writes only the size of a LONG, so a value stored right behind it survives; going through
      // SetWindowLongPtrA would overwrite 8 bytes on a 64-bit build.
      std::memcpy(&record->extra[size_t(index)], &value, sizeof value);
    } else {
      SetLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    }
    return old;
  }
  return LONG(SetWindowLongPtrA(hwnd, index, value));
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text)
{
  return BOOL(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int size)
{
  if (!text || size <= 0)
    return 0;
  bool ours;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    ours = FindRecord(hwnd) != nullptr;
  }
  // The message is sent after the lock is released, and the window procedure supplies the text.
  // Other windows are read through their WM_NAME property below.
  if (ours)
    return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(text)));
  // Makes every failure below end as an empty string with length 0.
  text[0] = '\0';
  Display* display = XDisplay();
  if (!display || !hwnd)
    return 0;
  char* name = nullptr;
  X11ErrorTrap trap(display);
  if (XFetchName(display, WindowFromHwnd(hwnd), &name) && name) {
    // strncpy adds no terminator when the name fills the space, so the next line sets one. With
    // size 4, "Hello" becomes "Hel" and the result is 3.
    std::strncpy(text, name, size_t(size) - 1);
    text[size - 1] = '\0';
    XFree(name);
  }
  trap.Failed();
  return int(std::strlen(text));
}

int WINAPI GetWindowTextLengthA(HWND hwnd)
{
  return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND WINAPI GetFocus()
{
  // Must come before the lock: on a thread's first call CurrentQueue takes the same mutex to
  // register the queue. The focus is kept per thread, so threads see different answers.
  ThreadQueue& queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(System().mutex);
  return queue.focus;
}

HWND WINAPI SetFocus(HWND hwnd)
{
  ThreadQueue& queue = CurrentQueue();
  HWND old;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    old = queue.focus;
    if (hwnd && !FindRecord(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // Stored before any message is sent, so GetFocus already gives the new window inside the
    // WM_KILLFOCUS handler. A null handle is allowed: it clears the focus, sends WM_KILLFOCUS
    // alone and leaves the X11 focus where it is.
    queue.focus = hwnd;
  }
  if (old == hwnd)
    return old;
  // The loser is told first and gets the gaining window as its parameter; the gainer then gets the
  // loser. Either may be null.
  if (old)
    SendMessageA(old, WM_KILLFOCUS, WPARAM(reinterpret_cast<uintptr_t>(hwnd)), 0);
  if (hwnd) {
    if (Display* display = XDisplay()) {
      X11ErrorTrap trap(display); // refused while the window is not viewable
      XSetInputFocus(display, WindowFromHwnd(hwnd), RevertToParent, CurrentTime);
      trap.Failed();
    }
    SendMessageA(hwnd, WM_SETFOCUS, WPARAM(reinterpret_cast<uintptr_t>(old)), 0);
  }
  return old;
}

HWND WINAPI GetActiveWindow()
{
  std::lock_guard<std::mutex> lock(System().mutex);
  return System().activeWindow;
}

HWND WINAPI SetActiveWindow(HWND hwnd)
{
  // Read before ActivateWindow, which may replace it.
  HWND old = GetActiveWindow();
  if (!IsWindow(hwnd))
    return nullptr;
  ActivateWindow(hwnd);
  return old;
}

HWND WINAPI GetForegroundWindow()
{
  // Done before locking, so other threads do not wait for the server's answers.
  HWND x11 = ActiveFromX11();
  std::lock_guard<std::mutex> lock(System().mutex);
  // Our own windows answer for themselves: the top-level window that holds the focus.
  WindowRecord* record = FindRecord(x11);
  // The X11 focus may sit on a child, so this climbs to the outermost window that has a record. A
  // child in a foreign parent is returned itself.
  while (record && record->IsChild() && FindRecord(record->parent))
    record = FindRecord(record->parent);
  if (record)
    return record->hwnd;
  // When X11 names no window at all, the last recorded active window is the best answer.
  if (!x11 && System().activeWindow)
    return System().activeWindow;
  return x11;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd)
{
  Display* display = XDisplay();
  if (!display || !IsWindow(hwnd))
    return FALSE;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    if (FindRecord(hwnd))
      System().activeWindow = hwnd;
  }
  const Atoms& atoms = XAtoms();
  Window window = WindowFromHwnd(hwnd);
  // Raising and focusing are attempts: the server may refuse the focus while the window is not
  // viewable. The trap absorbs that, and the result is TRUE either way.
  X11ErrorTrap trap(display);
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  // Ask a window manager as well; it ignores the request when there is none.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atoms.netActiveWindow;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2; // from a pager: honoured without a user time
  event.xclient.data.l[1] = CurrentTime;
  // Window managers select substructure redirection on the root, so the event goes there with
  // these masks and not to the window itself.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  trap.Failed();
  return TRUE;
}
