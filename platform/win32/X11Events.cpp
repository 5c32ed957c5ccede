// X11 events turned into what they mean for the windows: input messages queued to the
// window's thread, paint requests, placement changes and destruction from outside.
#include <X11/extensions/Xrandr.h>

#include "WindowSystem.h"

using namespace win32;

namespace {

// Drains Xlib's event queue and turns each event into queued messages, work items or flags for the
// thread that owns the window. PumpXEvents reads the events and Translate sends each to a handler
// by type. Most handlers build a MSG or a rectangle first, then QueueInput or QueueWork looks up
// the record under the window system's mutex, appends to the owner's input queue and wakes it. No
// window procedure is called here, so one thread may pump events for windows of another.
std::mutex g_pumpMutex;   // one reader of the X11 queue at a time
// Has no lock of its own: TranslateKey alone uses it, and that runs while PumpXEvents holds
// g_pumpMutex.
bool g_keysDown[256] = {}; // by X11 key code, as the events report them

// Queues an input message for one of our windows (disabled windows take no input).
void QueueInput(const MSG& msg, bool mergeMotion)
{
  std::lock_guard<std::mutex> lock(System().mutex);
  WindowRecord* record = FindRecord(msg.hwnd);
  if (!record || record->destroying || (record->style & WS_DISABLED))
    return;
  ThreadQueue* queue = FindQueue(record->thread);
  if (!queue)
    return;
  QueueItem item;
  item.msg = msg;
  if (mergeMotion && !queue->input.empty()) {
    QueueItem& last = queue->input.back();
    if (last.kind == ItemKind::Message && last.msg.message == WM_MOUSEMOVE &&
        last.msg.hwnd == msg.hwnd) {
      // Only the last item is compared, so a move never passes a click: move, button down, move
      // stays three items. No wake is needed, because queueing the replaced item already gave one.
      last = item; // only the latest position of a run of moves counts
      return;
    }
  }
  queue->input.push_back(item);
  WakeQueue(*queue);
}

// Unlike QueueInput this also serves disabled windows, since they can be moved or destroyed too. A
// window with no record, or one already being destroyed, is skipped, so its teardown is not queued
// again.
void QueueWork(HWND hwnd, ItemKind kind, const RECT& rect)
{
  std::lock_guard<std::mutex> lock(System().mutex);
  WindowRecord* record = FindRecord(hwnd);
  if (!record || record->destroying)
    return;
  ThreadQueue* queue = FindQueue(record->thread);
  if (!queue)
    return;
  QueueItem item;
  item.msg.hwnd = hwnd;
  item.kind = kind;
  item.rect = rect;
  queue->input.push_back(item);
  WakeQueue(*queue);
}

WPARAM MouseKeys(unsigned state)
{
  WPARAM keys = 0;
  if (state & Button1Mask)
    keys |= MK_LBUTTON;
  if (state & Button2Mask)
    keys |= MK_MBUTTON;
  if (state & Button3Mask)
    keys |= MK_RBUTTON;
  if (state & ShiftMask)
    keys |= MK_SHIFT;
  if (state & ControlMask)
    keys |= MK_CONTROL;
  return keys;
}

void TranslateKey(XKeyEvent& event, bool press)
{
  KeyInfo key = KeyFromEvent(event);
  if (!key.vk)
    return;
  // With detectable key repeat a held key sends presses without releases between them, so a press
  // that finds the flag still set is a repeat.
  bool wasDown = g_keysDown[event.keycode & 0xFF];
  g_keysDown[event.keycode & 0xFF] = press;
  bool alt = (event.state & Mod1Mask) || key.vk == VK_MENU;
  bool control = (event.state & ControlMask) != 0;
  // Ctrl+Alt with an ordinary key stays a plain WM_KEYDOWN, while F10 and the Alt key itself are
  // system keys whatever else is held.
  bool system = key.vk == VK_F10 || key.vk == VK_MENU || (alt && !control);
  UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1 in the low word, scan code from bit 16, then the extended, Alt, was-down and
  // release flags. With scan code 0x1E and no Alt, the first press gives 0x001E0001, a repeat
  // 0x401E0001 and the release 0xC01E0001.
  DWORD bits = 1 | ((key.scan & 0xFF) << 16) | (key.extended ? 1u << 24 : 0) |
               (system && alt ? 1u << 29 : 0) | ((press ? wasDown : true) ? 1u << 30 : 0) |
               (press ? 0 : 1u << 31);
  MSG msg{HwndFromWindow(event.window), message, key.vk, LPARAM(bits), GetTickCount(),
          ScreenFromRoot(event.x_root, event.y_root)};
  QueueInput(msg, false);
}

void TranslateButton(XButtonEvent& event, bool press)
{
  unsigned mask = event.button >= 1 && event.button <= 5 ? Button1Mask << (event.button - 1) : 0;
  // X11 reports the buttons as they were just before the event, while the message must show them
  // after it. A press therefore adds its own bit and a release removes it.
  unsigned after = press ? (event.state | mask) : (event.state & ~mask);
  POINT screen = ScreenFromRoot(event.x_root, event.y_root);
  MSG msg{HwndFromWindow(event.window), 0, MouseKeys(after), MAKELPARAM(event.x, event.y),
          GetTickCount(), screen};
  switch (event.button) {
  case Button1:
    msg.message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    break;
  case Button2:
    msg.message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    break;
  case Button3:
    msg.message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    break;
  case Button4:
  case Button5:
    // Each wheel notch arrives as a press and a release of button 4 or 5; counting both would
    // scroll twice.
    if (!press)
      return;
    msg.message = WM_MOUSEWHEEL;
    msg.wParam = MAKEWPARAM(MouseKeys(after), event.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA);
    // Wheel messages carry screen coordinates, the other button messages client coordinates.
    msg.lParam = MAKELPARAM(screen.x, screen.y);
    break;
  default:
    return;
  }
  QueueInput(msg, false);
}

void TranslateMotion(XMotionEvent& event)
{
  MSG msg{HwndFromWindow(event.window), WM_MOUSEMOVE, MouseKeys(event.state),
          MAKELPARAM(event.x, event.y), GetTickCount(), ScreenFromRoot(event.x_root, event.y_root)};
  QueueInput(msg, true);
}

void TranslateExpose(XExposeEvent& event)
{
  std::lock_guard<std::mutex> lock(System().mutex);
  WindowRecord* record = FindRecord(HwndFromWindow(event.window));
  if (!record)
    return;
  // The exposed area is not kept, so a burst of Expose events collapses into this one flag.
  record->needsPaint = true;
  if (ThreadQueue* queue = FindQueue(record->thread))
    WakeQueue(*queue);
}

// A configure event that tells something new (the window manager placed or sized a window);
// our own requests come back as events that match the record and are dropped.
void TranslateConfigure(Display* display, XConfigureEvent& event)
{
  HWND hwnd = HwndFromWindow(event.window);
  RECT current;
  bool child;
  int border;
  {
    // The needed fields are copied in this block so that the lock is free again before the round
    // trip to the server and before QueueWork, which takes the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record || record->destroying || event.serial < record->configureSerial)
      return;
    current = record->rect;
    child = record->IsChild();
    border = record->border;
  }
  int left = event.x, top = event.y;
  // A window manager may put a top-level window inside a frame, which makes the event's position
  // relative to that frame, so the server is asked for the place on the root window. A child's
  // position is already relative to its parent.
  if (!child) {
    Window root = DefaultRootWindow(display), ignored;
    int rx, ry;
    X11ErrorTrap trap(display);
    if (!XTranslateCoordinates(display, event.window, root, 0, 0, &rx, &ry, &ignored) ||
        trap.Failed())
      return;
    // The translated point lies inside the border; stepping back by the border width gives the
    // outer corner that the record uses.
    POINT corner = ScreenFromRoot(rx - event.border_width, ry - event.border_width);
    left = corner.x;
    top = corner.y;
  }
  // The record holds outer sizes, X11 reports sizes without the border. With border 1, a reported
  // width of 300 becomes 302, and a recorded width of 0 expects max(1, -2) = 1 and so stays 0.
  int width = current.right - current.left, height = current.bottom - current.top;
  // X11 keeps at least one pixel; a window of size zero stays zero.
  if (event.width != std::max(1, width - 2 * border))
    width = event.width + 2 * border;
  if (event.height != std::max(1, height - 2 * border))
    height = event.height + 2 * border;
  RECT rect{left, top, left + width, top + height};
  if (rect.left == current.left && rect.top == current.top && rect.right == current.right &&
      rect.bottom == current.bottom)
    return;
  // The record itself is left unchanged here; the new rectangle travels in the queue item to the
  // window's own thread.
  QueueWork(hwnd, ItemKind::PositionChanged, rect);
}

void TranslateClientMessage(XClientMessageEvent& event)
{
  const Atoms& atoms = XAtoms();
  if (event.message_type != atoms.wmProtocols || event.format != 32 ||
      Atom(event.data.l[0]) != atoms.wmDeleteWindow)
    return;
  // The window manager's close button: the system command that closes a window.
  POINT pt;
  GetCursorPos(&pt);
  // Because this goes through QueueInput, a disabled window ignores its close button.
  MSG msg{HwndFromWindow(event.window), WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(pt.x, pt.y),
          GetTickCount(), pt};
  QueueInput(msg, false);
}

void Translate(Display* display, XEvent& event, int randrEventBase)
{
  switch (event.type) {
  case KeyPress:
  case KeyRelease:
    InputEventSeen();
    TranslateKey(event.xkey, event.type == KeyPress);
    break;
  case ButtonPress:
  case ButtonRelease:
    InputEventSeen();
    TranslateButton(event.xbutton, event.type == ButtonPress);
    break;
  case MotionNotify:
    TranslateMotion(event.xmotion);
    break;
  case Expose:
    TranslateExpose(event.xexpose);
    break;
  case ConfigureNotify:
    TranslateConfigure(display, event.xconfigure);
    break;
  case DestroyNotify:
    QueueWork(HwndFromWindow(event.xdestroywindow.window), ItemKind::WindowGone, RECT{});
    break;
  case ClientMessage:
    TranslateClientMessage(event.xclient);
    break;
  case MappingNotify:
    // Xlib's own key tables must be refreshed before the layer is told, or it could read the old
    // mapping again.
    XRefreshKeyboardMapping(&event.xmapping);
    KeyboardMappingChanged();
    break;
  default:
    // Extension events are numbered from a base known only at run time, so they cannot be a case
    // label. XRRUpdateConfiguration comes first because it updates the screen size that
    // DisplayWidth and DisplayHeight return.
    if (randrEventBase >= 0 && event.type == randrEventBase + RRScreenChangeNotify) {
      XRRUpdateConfiguration(&event);
      MonitorsChanged();
    }
    break;
  }
}

} // namespace

namespace win32 {

void PumpXEvents()
{
  Display* display = XDisplay();
  if (!display)
    return;
  static int randrEventBase = [display] {
    int eventBase, errorBase;
    return XRRQueryExtension(display, &eventBase, &errorBase) ? eventBase : -1;
  }();
  // Held for the whole loop so that events are translated in the order they were read. The
  // handlers lock the window system's mutex inside it, so a caller must not already hold that one.
  std::lock_guard<std::mutex> lock(g_pumpMutex);
  // XPending also flushes requests and does not wait, so XNextEvent is called only when an event
  // is there.
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    Translate(display, event, randrEventBase);
  }
}

} // namespace win32
