// Window creation, showing, destruction and the default window procedure.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

#include "WindowSystem.h"

using namespace win32;

namespace {

// The top-level window at the root of a chain of our child windows (the original makes
// the top-level parent of a child the owner).
HWND TopLevelOf(HWND hwnd)
{
  // The whole walk runs under one lock, so the parent links cannot change between steps. A handle
  // without a record, such as a foreign X11 window, ends the walk and is returned as it is.
  std::lock_guard<std::mutex> lock(System().mutex);
  for (;;) {
    WindowRecord* record = FindRecord(hwnd);
    if (!record || !record->IsChild())
      return hwnd;
    hwnd = record->parent;
  }
}

void SetTitle(Display* display, Window window, const std::string& title)
{
  const Atoms& atoms = XAtoms();
  XStoreName(display, window, title.c_str());
  // The same bytes go out twice, as the classic window name and as the UTF-8 property, without any
  // conversion. The length is passed separately, so this property needs no terminator.
  XChangeProperty(display, window, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
}

void SetTopLevelProperties(Display* display, Window window, const WindowRecord& record)
{
  const Atoms& atoms = XAtoms();
  // With this protocol set, the window manager's close button sends a client message instead of
  // cutting the X11 connection.
  Atom protocols[] = {atoms.wmDeleteWindow};
  XSetWMProtocols(display, window, protocols, 1);

  XClassHint classHint;
  // XClassHint wants writable character pointers, so the name is copied into a local string that
  // lives until XSetClassHint has returned.
  std::string name = record.cls->name;
  classHint.res_name = &name[0];
  classHint.res_class = &name[0];
  XSetClassHint(display, window, &classHint);

  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(display, window, &hints);

  XSizeHints size{};
  // The user flags stand beside the program flags because many window managers place a window
  // themselves unless the position is marked as chosen by the user.
  size.flags = PPosition | PSize | USPosition | USSize;
  size.x = record.rect.left;
  size.y = record.rect.top;
  size.width = record.rect.right - record.rect.left;
  size.height = record.rect.bottom - record.rect.top;
  XSetWMNormalHints(display, window, &size);

  if (record.owner)
    XSetTransientForHint(display, window, WindowFromHwnd(record.owner));

  Atom type = (record.exStyle & WS_EX_TOOLWINDOW) ? atoms.netWmWindowTypeUtility
                                                  : atoms.netWmWindowTypeNormal;
  // Xlib reads format 32 data as an array of longs, 8 bytes each on 64-bit Linux. Atom has that
  // width already; a 4-byte integer here would be read past its end.
  XChangeProperty(display, window, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be present. A window with
  // WS_BORDER alone counts as having no caption and asks for no decorations.
  if ((record.style & WS_CAPTION) != WS_CAPTION) {
    // Motif hints: flags = decorations, decorations = none.
    long motif[5] = {2, 0, 0, 0, 0};
    XChangeProperty(display, window, atoms.motifWmHints, atoms.motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
  }
  // The window manager does not handle override-redirect windows, so the state would mean nothing
  // for them.
  if ((record.exStyle & WS_EX_TOPMOST) && !record.overrideRedirect) {
    Atom above = atoms.netWmStateAbove;
    XChangeProperty(display, window, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&above), 1);
  }
  // Widened to long for the same format 32 rule as the atoms above.
  long pid = getpid();
  XChangeProperty(display, window, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
}

bool IsActivatingShow(int command)
{
  // Commands outside this list, except SW_HIDE, still show the window in ShowWindow but leave
  // activation and focus where they are.
  switch (command) {
  case SW_SHOWNORMAL:
  case SW_SHOWMAXIMIZED:
  case SW_SHOW:
  case SW_RESTORE:
  case SW_SHOWDEFAULT:
    return true;
  default:
    return false;
  }
}

// Sends WM_DESTROY to a window and then to its children, parent first.
void SendDestroy(HWND hwnd)
{
  // The children are collected after this call, so the list reflects whatever the handler
  // destroyed or created. They are copied under the lock and messaged after its release, because
  // the handlers can call back into functions that take the same non-recursive mutex.
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    for (auto& entry : system.windows)
      if (entry.second->IsChild() && entry.second->parent == hwnd)
        children.push_back(entry.second->hwnd);
  }
  for (HWND child : children)
    SendDestroy(child);
}

void RemoveFromQueue(std::deque<QueueItem>& items, HWND hwnd)
{
  // Erasing gives back the iterator behind the removed item, so the walk continues without
  // skipping one.
  for (auto it = items.begin(); it != items.end();)
    it = it->msg.hwnd == hwnd ? items.erase(it) : it + 1;
}

// Sends WM_NCDESTROY children first and forgets the windows.
void FinishDestroy(HWND hwnd)
{
  std::vector<HWND> children;
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    for (auto& entry : system.windows)
      if (entry.second->IsChild() && entry.second->parent == hwnd)
        children.push_back(entry.second->hwnd);
  }
  for (HWND child : children)
    FinishDestroy(child);
  // The record still exists while the handler runs, so calls that look up the window keep working
  // until this message has been handled.
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);

  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  // Looked up only now, since a pointer taken before the message could dangle if the handler
  // changed the window table.
  WindowRecord* record = FindRecord(hwnd);
  if (!record)
    return;
  // Posted messages, input and timers for the window go with it; otherwise message retrieval could
  // later deliver something for a dead handle.
  if (ThreadQueue* queue = FindQueue(record->thread)) {
    RemoveFromQueue(queue->posted, hwnd);
    RemoveFromQueue(queue->input, hwnd);
    auto& timers = queue->timers;
    for (auto it = timers.begin(); it != timers.end();)
      it = it->hwnd == hwnd ? timers.erase(it) : it + 1;
    if (queue->focus == hwnd)
      queue->focus = nullptr;
  }
  if (system.activeWindow == hwnd)
    system.activeWindow = nullptr;
  // UnregisterClassA refuses while this count is above zero. It is lowered before the erase, which
  // frees the record and with it the way to the class.
  record->cls->windowCount--;
  system.windows.erase(record->xid);
}

} // namespace

namespace win32 {

void DestroyWindowTree(HWND hwnd, bool destroyX11Window)
{
  Display* display = XDisplay();
  std::vector<HWND> owned;
  bool visibleTopLevel = false;
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    WindowRecord* record = FindRecord(hwnd);
    // A second call for the same window ends here, for example when a WM_DESTROY handler calls
    // DestroyWindow on its own window. Without the flag the two calls would recurse.
    if (!record || record->destroying)
      return;
    record->destroying = true;
    visibleTopLevel = !record->IsChild() && (record->style & WS_VISIBLE);
    // The handles are copied out because destroying an owned window erases entries from the map
    // being walked.
    for (auto& entry : system.windows)
      if (!entry.second->IsChild() && entry.second->owner == hwnd)
        owned.push_back(entry.second->hwnd);
  }
  // Owned windows go first, as on the original.
  for (HWND window : owned)
    DestroyWindowTree(window, true); // separate X11 windows, whatever happened to this one
  // Hiding comes first, so the window leaves the screen before its handlers run.
  if (destroyX11Window && visibleTopLevel && display)
    XUnmapWindow(display, WindowFromHwnd(hwnd));
  SendDestroy(hwnd);
  FinishDestroy(hwnd);
  if (destroyX11Window && display) {
    X11ErrorTrap trap(display); // the window may be gone already with a foreign parent
    // The X server destroys subwindows along with their parent, so one call covers the child
    // windows too; FinishDestroy only forgets their records.
    XDestroyWindow(display, WindowFromHwnd(hwnd));
    trap.Failed();
  }
}

void ActivateWindow(HWND hwnd)
{
  Display* display = XDisplay();
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record)
      return;
    // The activation is recorded before X11 is asked, so the bookkeeping holds even if the focus
    // request is refused.
    system.activeWindow = hwnd;
    if (ThreadQueue* queue = FindQueue(record->thread))
      queue->focus = hwnd;
  }
  if (!display)
    return;
  // A window the window manager maps is not viewable yet and refuses the focus; the
  // window manager then gives it the focus itself.
  X11ErrorTrap trap(display);
  XSetInputFocus(display, WindowFromHwnd(hwnd), RevertToParent, CurrentTime);
  trap.Failed();
}

} // namespace win32

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param)
{
  Display* display = XDisplay();
  if (!display) {
    // Static, so a program that keeps trying gets the warning once per run, while the error code
    // is set on each attempt.
    static bool warned = false;
    if (!warned)
      Warn("no X11 display: windows cannot be created");
    warned = true;
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  std::shared_ptr<WindowClass> cls = FindWindowClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  bool child = (style & WS_CHILD) != 0;
  if (child && !parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // For a window that is not a child, the parent argument means the owner. If a button inside a
  // main window is passed, the main window becomes the owner.
  HWND owner = (!child && parent) ? TopLevelOf(parent) : nullptr;
  // A default x also decides y, and a default width also decides the height, whatever was passed
  // for the second value.
  if (x == CW_USEDEFAULT)
    x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : 640;
    height = child ? 0 : 480;
  }
  width = std::max(0, width);
  height = std::max(0, height);

  auto record = std::make_unique<WindowRecord>();
  record->cls = cls;
  record->proc = cls->proc;
  // Visibility is held back until the end. ShowWindow acts on a change from hidden to visible, so
  // with the bit already set it would not map the window.
  record->style = style & ~DWORD(WS_VISIBLE);
  record->exStyle = exStyle;
  record->parent = child ? parent : nullptr;
  record->owner = owner;
  record->instance = instance;
  // For a child the menu argument carries its numeric id instead of a menu.
  record->id = child ? LONG_PTR(reinterpret_cast<uintptr_t>(menu)) : 0;
  record->extra.assign(size_t(cls->wndExtra), 0);
  record->title = windowName ? windowName : "";
  record->rect = RECT{x, y, x + width, y + height};
  // Drawn by X11 itself, one pixel wide. A top-level window with a full caption gets none, since
  // its frame comes from the window manager; a child with WS_BORDER or a captionless top-level
  // window with WS_BORDER gets 1.
  record->border = ((style & WS_BORDER) && (child || (style & WS_CAPTION) != WS_CAPTION)) ? 1 : 0;
  // Topmost popups bypass the window manager, which is why ShowWindow raises them itself.
  record->overrideRedirect = !child && (style & WS_POPUP) && (exStyle & WS_EX_TOPMOST);
  record->thread = GetCurrentThreadId();
  // The result is not needed; the call makes sure this thread has a queue for the window's
  // messages, focus and timers.
  CurrentQueue();

  Window xparent = child ? WindowFromHwnd(parent) : DefaultRootWindow(display);
  int xx = x, yy = y;
  // Child positions are relative to the parent and need no shift. Top-level positions are moved by
  // the primary origin: with an origin of (1920, 0), x = 100 becomes 2020 on the root window.
  if (!child) {
    int ox, oy;
    PrimaryOrigin(ox, oy);
    xx += ox;
    yy += oy;
  }
  XSetWindowAttributes attributes{};
  unsigned long mask = CWEventMask | CWBorderPixel | CWOverrideRedirect;
  attributes.event_mask = kWindowEventMask;
  attributes.border_pixel = BlackPixel(display, DefaultScreen(display));
  attributes.override_redirect = record->overrideRedirect ? True : False;
  // Without a background pixel the mask bit stays off, and the X server then leaves exposed areas
  // unpainted.
  if (BackgroundPixel(display, cls->background, attributes.background_pixel))
    mask |= CWBackPixel;
  int b = record->border;
  X11ErrorTrap trap(display);
  // X11 sizes exclude the border and must not be 0. A 100 x 50 window with border 1 is created as
  // 98 x 48, and an empty one as 1 x 1.
  Window xid = XCreateWindow(display, xparent, xx, yy, unsigned(std::max(1, width - 2 * b)),
                             unsigned(std::max(1, height - 2 * b)), unsigned(b), CopyFromParent,
                             InputOutput, CopyFromParent, mask, &attributes);
  // XCreateWindow returns an id even when the server rejects the request, so the trap decides
  // whether the id may be used. A foreign parent that has gone away ends here.
  if (trap.Failed()) {
    Warn("cannot create window \"%s\" in X11 window 0x%lx (X11 error %d)", record->title.c_str(),
         xparent, trap.ErrorCode());
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  record->xid = xid;
  HWND hwnd = HwndFromWindow(xid);
  record->hwnd = hwnd;
  SetTitle(display, xid, record->title);
  if (!child)
    SetTopLevelProperties(display, xid, *record);
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    cls->windowCount++;
    // The local pointer is empty after this move, so whatever reads the record through it has to
    // come earlier. From here on the handlers can find the window by its handle.
    system.windows[xid] = std::move(record);
  }
  ApplyCursorTo(xid);

  // The structure lists height before width and y before x. It carries the style as passed, with
  // WS_VISIBLE, but the position and size after the defaults were filled in.
  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, LONG(style), windowName,
                   className, exStyle};
  // A zero answer refuses the window. The record is already in the table, so it has to go through
  // the normal destruction.
  if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindowTree(hwnd, true);
    return nullptr;
  }
  // A handler may destroy its own window without reporting failure, so existence is checked again
  // before the creation goes on.
  if (!IsWindow(hwnd))
    return nullptr;
  if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindowTree(hwnd, true);
    return nullptr;
  }
  if (!IsWindow(hwnd))
    return nullptr;
  // Both messages describe the client area inside the border. For 100 x 50 at (10, 20) with border
  // 1 they carry 98 x 48 and (11, 21).
  SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(std::max(0, width - 2 * b), std::max(0, height - 2 * b)));
  SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(x + b, y + b));
  if ((style & WS_VISIBLE) && IsWindow(hwnd))
    ShowWindow(hwnd, SW_SHOW);
  XFlush(display);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd)
{
  {
    // The inner block releases the lock before DestroyWindowTree takes it again; holding it across
    // the call would deadlock.
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Only the thread that created a window may destroy it.
    if (record->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  DestroyWindowTree(hwnd, true);
  if (Display* display = XDisplay())
    XFlush(display);
  return TRUE;
}

BOOL WINAPI ShowWindow(HWND hwnd, int command)
{
  Display* display = XDisplay();
  bool wasVisible, child, raise;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record || !display) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // These values are copied because the record may be gone once a message has been sent. The old
    // visibility is also the return value.
    wasVisible = (record->style & WS_VISIBLE) != 0;
    child = record->IsChild();
    raise = record->overrideRedirect;
  }
  bool show = command != SW_HIDE;
  if (show != wasVisible) {
    // Sent before the style bit changes, so during the message the handler still sees the old
    // state.
    SendMessageA(hwnd, WM_SHOWWINDOW, show, 0);
    {
      std::lock_guard<std::mutex> lock(System().mutex);
      WindowRecord* record = FindRecord(hwnd);
      if (!record)
        return wasVisible;
      if (show) {
        record->style |= WS_VISIBLE;
        // A newly shown window is marked for painting here, independent of what the X server
        // reports.
        record->needsPaint = true;
      } else {
        record->style &= ~DWORD(WS_VISIBLE);
      }
    }
    if (show && raise)
      XMapRaised(display, WindowFromHwnd(hwnd));
    else if (show)
      XMapWindow(display, WindowFromHwnd(hwnd));
    else
      XUnmapWindow(display, WindowFromHwnd(hwnd));
  }
  // Outside the change check on purpose: SW_SHOW on a window that is already visible still
  // activates it.
  if (show && !child && IsActivatingShow(command))
    ActivateWindow(hwnd);
  XFlush(display);
  return wasVisible;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_NCCREATE:
    // CreateWindowExA takes 0 as a refusal, so windows that leave this message to the default need
    // a nonzero answer.
    return TRUE;
  case WM_CLOSE:
    DestroyWindow(hwnd);
    return 0;
  case WM_PAINT: // nothing to draw: the X server has painted the background
    ValidateRect(hwnd, nullptr);
    return 0;
  case WM_ERASEBKGND:
    return 1; // the X server paints the class background
  case WM_MOUSEACTIVATE:
    return 1; // activate
  case WM_SETCURSOR: {
    HWND parent = nullptr;
    HCURSOR cursor = nullptr;
    {
      std::lock_guard<std::mutex> lock(System().mutex);
      WindowRecord* record = FindRecord(hwnd);
      if (!record)
        return FALSE;
      // The parent is asked before the class cursor is tried, and a TRUE from it ends the matter.
      // A foreign parent has no record and is not asked.
      if (record->IsChild() && FindRecord(record->parent))
        parent = record->parent;
      cursor = record->cls->cursor;
    }
    if (parent && SendMessageA(parent, WM_SETCURSOR, wParam, lParam))
      return TRUE;
    if (LOWORD(lParam) == HTCLIENT && cursor) {
      SetCursor(cursor);
      return TRUE;
    }
    return FALSE;
  }
  case WM_SYSCOMMAND:
    // The low four bits of the command are reserved for the system, so 0xF063 counts as SC_CLOSE
    // (0xF060) too.
    if ((wParam & 0xFFF0) == SC_CLOSE)
      SendMessageA(hwnd, WM_CLOSE, 0, 0);
    return 0;
  case WM_SYSKEYDOWN:
    // Bit 29 says that Alt is down. Alt+F4 then goes through WM_SYSCOMMAND and WM_CLOSE to
    // DestroyWindow, and a window procedure can stop it at each step.
    if (wParam == VK_F4 && (lParam & (1 << 29)))
      SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  case WM_SETTEXT: {
    std::string title = lParam ? reinterpret_cast<const char*>(lParam) : "";
    {
      std::lock_guard<std::mutex> lock(System().mutex);
      WindowRecord* record = FindRecord(hwnd);
      if (!record)
        return FALSE;
      // GetText and its length read this copy, so they need no round trip to the X server.
      record->title = title;
    }
    if (Display* display = XDisplay()) {
      SetTitle(display, WindowFromHwnd(hwnd), title);
      XFlush(display);
    }
    return TRUE;
  }
  case WM_GETTEXT: {
    char* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer || wParam == 0)
      return 0;
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record) {
      buffer[0] = '\0';
      return 0;
    }
    // wParam counts the terminator: "Hello" with a buffer of 4 gives "Hel" and returns 3. The zero
    // case has to be caught above, or the subtraction would wrap to a huge size.
    size_t length = std::min(record->title.size(), size_t(wParam) - 1);
    std::memcpy(buffer, record->title.data(), length);
    buffer[length] = '\0';
    return LRESULT(length);
  }
  case WM_GETTEXTLENGTH: {
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    return record ? LRESULT(record->title.size()) : 0;
  }
  // WM_MOVE and WM_SIZE come from here, so a procedure that handles this message without passing
  // it on does not get them. The incoming rectangle includes the border, which is taken off as in
  // CreateWindowExA.
  case WM_WINDOWPOSCHANGED: {
    const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
    if (!wp)
      return 0;
    int b = 0;
    {
      std::lock_guard<std::mutex> lock(System().mutex);
      if (WindowRecord* record = FindRecord(hwnd))
        b = record->border;
    }
    if (!(wp->flags & SWP_NOMOVE))
      SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(wp->x + b, wp->y + b));
    if (!(wp->flags & SWP_NOSIZE))
      SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED,
                   MAKELPARAM(std::max(0, wp->cx - 2 * b), std::max(0, wp->cy - 2 * b)));
    return 0;
  }
  default:
    return 0;
  }
}
