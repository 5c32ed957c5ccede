// Internal state of the window layer, shared by its source files: the class and window
// tables, the message queue of each thread and the X11 resources they use. Everything here
// is guarded by WindowSystem::mutex, which is never held while a window procedure runs.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "winbase.h"
#include "winuser.h"
#include "x11display.h"

namespace win32 {

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  int windowCount = 0;
};

struct WindowRecord {
  HWND hwnd = nullptr;
  Window xid = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr; // WS_CHILD windows: the parent, perhaps a foreign X11 window
  HWND owner = nullptr;  // top-level windows: the owner
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  std::string title;
  RECT rect{};   // outer rectangle: in the parent's client area, or on the screen
  int border = 0; // X11 border width (WS_BORDER)
  bool overrideRedirect = false;
  DWORD thread = 0;
  bool needsPaint = false;
  bool needsErase = false; // InvalidateRect asked for the background to be painted again
  bool destroying = false;
  unsigned long configureSerial = 0; // requests before this one are stale for ConfigureNotify

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  int ClientWidth() const { return std::max<int>(0, rect.right - rect.left - 2 * border); }
  int ClientHeight() const { return std::max<int>(0, rect.bottom - rect.top - 2 * border); }
};

// What a queue holds besides messages: work that must run on the window's own thread
// because it calls the window procedure.
enum class ItemKind {
  Message,        // a message to return to the caller
  WindowGone,     // the X11 window was destroyed from outside (its parent went away)
  PositionChanged // the window manager moved or resized a top-level window; wp holds it
};

struct QueueItem {
  MSG msg{};
  ItemKind kind = ItemKind::Message;
  RECT rect{};
};

struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  uint64_t due = 0; // monotonic milliseconds
  TIMERPROC proc = nullptr;
};

struct ThreadQueue {
  DWORD thread = 0;
  std::deque<QueueItem> posted;
  std::deque<QueueItem> input;
  std::deque<SentMessage*> sent;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  BYTE keys[256] = {}; // 0x80 down, 0x01 toggled
  int wakeFd = -1;
  DWORD lastTime = 0;
  DWORD lastPos = 0;
  HWND focus = nullptr;
};

struct WindowSystem {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<WindowClass>> classes; // by lower-case name
  std::map<Window, std::unique_ptr<WindowRecord>> windows;
  std::map<DWORD, ThreadQueue*> queues;
  ATOM nextAtom = 0xC000;
  HWND activeWindow = nullptr;
};

WindowSystem& System();

// The display with the layer's one-time set-up done (atoms, detectable key repeat, screen
// change events); null without a display.
Display* XDisplay();

struct Atoms {
  Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, netWmState, netWmStateAbove,
      netWmWindowType, netWmWindowTypeUtility, netWmWindowTypeNormal, netWmPid,
      netActiveWindow, netSupportingWmCheck, motifWmHints;
};
const Atoms& XAtoms();

// The calling thread's queue, made on first use.
ThreadQueue& CurrentQueue();
// Under the lock: the record of one of this process's windows, or null.
WindowRecord* FindRecord(HWND hwnd);
// Under the lock: the queue of a thread, or null.
ThreadQueue* FindQueue(DWORD thread);
// Wakes a thread blocked in GetMessage/WaitMessage.
void WakeQueue(const ThreadQueue& queue);

std::string LowerCase(const char* text);

// Monotonic milliseconds.
uint64_t NowMilliseconds();

// Screen coordinates put the primary monitor's corner at (0, 0); X11 root coordinates
// start at the corner of the whole X11 screen.
void PrimaryOrigin(int& x, int& y);
POINT ScreenFromRoot(int x, int y);

// Input and window events from X11: reads every pending event and queues what it means to
// the thread that owns the window.
void PumpXEvents();
// Keyboard helpers for the event translation and TranslateMessage.
struct KeyInfo {
  UINT vk = 0;      // the key as messages report it (VK_SHIFT for either shift key)
  UINT sideVk = 0;  // the left/right variant when there is one (VK_LSHIFT), else vk
  UINT scan = 0;
  bool extended = false;
};
KeyInfo KeyFromEvent(XKeyEvent& event);
// The character a key makes with the given shift and caps-lock state, 0 for none.
int CharacterForKey(UINT vk, bool shift, bool capsLock, bool control);
void KeyboardMappingChanged();
// A key or button event came in: the physical state read before it is stale.
void InputEventSeen();
void MonitorsChanged();

// Puts the cursor this program shows on a new window.
void ApplyCursorTo(Window window);

// Calls a window procedure: directly on the window's own thread, else through the owner's
// queue. 0 when the window is not this process's.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Handles messages that other threads have sent to this thread.
void HandleSentMessages(ThreadQueue& queue);

// Window operations used across files.
void DestroyWindowTree(HWND hwnd, bool destroyX11Window);
void SendWindowPosChanged(HWND hwnd, const RECT& rect, UINT flags);
void ActivateWindow(HWND hwnd);

// Classes, by name or atom (null when not registered).
std::shared_ptr<WindowClass> FindWindowClass(LPCSTR name);

// The X11 background of a window whose class has this brush: a system colour brush
// (COLOR_x + 1) or a GDI brush gives its colour, an unknown one black; false for no brush
// (the X server then leaves the window's contents).
bool BackgroundPixel(Display* display, HBRUSH brush, unsigned long& pixel);

// The events every window of this layer selects.
constexpr long kWindowEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                  ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                  LeaveWindowMask | ExposureMask | StructureNotifyMask |
                                  FocusChangeMask;

// Writes one line to standard error with the layer's prefix.
void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace win32
