// Helpers of the window-layer tests: a window procedure that records what it receives,
// pumping the queue until a condition holds (with a deadline, never a fixed sleep), and
// input sent through XTest while this test holds the X server's pointer and keyboard grab.
#pragma once

#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) gtest's names would meet

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h> // environ

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "windows.h"
#include "x11display.h"

namespace win32test {

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

inline std::vector<Received>& Log()
{
  static std::vector<Received> log;
  return log;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  Log().push_back(Received{hwnd, message, wParam, lParam});
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

inline int Count(HWND hwnd, UINT message)
{
  int n = 0;
  for (const Received& r : Log())
    n += r.hwnd == hwnd && r.message == message;
  return n;
}

inline const Received* Last(HWND hwnd, UINT message)
{
  for (auto it = Log().rbegin(); it != Log().rend(); ++it)
    if (it->hwnd == hwnd && it->message == message)
      return &*it;
  return nullptr;
}

// Registers the recording class once per process.
inline const char* RecordingClass()
{
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "RecordingClass";
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNTEXT + 1);
    return RegisterClassA(&wc) != 0;
  }();
  return registered ? "RecordingClass" : nullptr;
}

// Dispatches messages until done() holds or five seconds pass; true when it held.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (done())
        return true;
    }
    if (done())
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Waits (pumping) until the X server reports the window viewable.
inline bool WaitViewable(HWND hwnd)
{
  return PumpUntil([hwnd] {
    XWindowAttributes attributes;
    return XGetWindowAttributes(PlatformDisplay(), WindowFromHwnd(hwnd), &attributes) &&
           attributes.map_state == IsViewable;
  });
}

#define REQUIRE_DISPLAY()                                        \
  do {                                                           \
    if (!PlatformDisplay())                                      \
      GTEST_SKIP() << "no X11 display (run under xvfb-run)";     \
  } while (0)

// Holds the pointer and keyboard grab on a window: input sent meanwhile reaches this
// program's windows whatever else runs on the server, and two tests that both send input
// take turns. Keys pressed through it are released at the end.
class InputGrab {
public:
  explicit InputGrab(HWND hwnd) : display_(PlatformDisplay())
  {
    Window window = WindowFromHwnd(hwnd);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      int pointer = XGrabPointer(display_, window, True,
                                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
      if (pointer == GrabSuccess) {
        if (XGrabKeyboard(display_, window, True, GrabModeAsync, GrabModeAsync, CurrentTime) ==
            GrabSuccess) {
          grabbed_ = true;
          XSync(display_, False);
          return;
        }
        XUngrabPointer(display_, CurrentTime);
      }
      XSync(display_, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~InputGrab()
  {
    for (KeyCode code : pressed_)
      XTestFakeKeyEvent(display_, code, False, CurrentTime);
    for (unsigned button : buttons_)
      XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XUngrabKeyboard(display_, CurrentTime);
    XUngrabPointer(display_, CurrentTime);
    XSync(display_, False);
  }
  bool Grabbed() const { return grabbed_; }

  void Key(KeySym sym, bool press)
  {
    KeyCode code = XKeysymToKeycode(display_, sym);
    ASSERT_NE(code, 0) << "no key for keysym " << sym;
    XTestFakeKeyEvent(display_, code, press, CurrentTime);
    if (press)
      pressed_.push_back(code);
    else
      pressed_.erase(std::remove(pressed_.begin(), pressed_.end(), code), pressed_.end());
    XFlush(display_);
  }
  void Button(unsigned button, bool press)
  {
    XTestFakeButtonEvent(display_, button, press, CurrentTime);
    if (press)
      buttons_.push_back(button);
    else
      buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), button), buttons_.end());
    XFlush(display_);
  }
  // Moves the pointer to X11 root coordinates.
  void MoveTo(int x, int y)
  {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XFlush(display_);
  }

private:
  Display* display_;
  bool grabbed_ = false;
  std::vector<KeyCode> pressed_;
  std::vector<unsigned> buttons_;
};

// Runs one test of this program again in a fresh process (a process keeps the display it
// opened first), with environment variables changed: "NAME=value" sets, "NAME" removes.
// Returns the exit code, -1 when it did not run or did not exit.
inline int RunTestInFreshProcess(const std::string& test, const std::vector<std::string>& changes)
{
  std::vector<std::string> kept;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool changed = false;
    for (const std::string& change : changes) {
      std::string name = change.substr(0, change.find('='));
      changed |= entry.compare(0, name.size() + 1, name + "=") == 0;
    }
    if (!changed)
      kept.push_back(entry);
  }
  for (const std::string& change : changes)
    if (change.find('=') != std::string::npos)
      kept.push_back(change);
  std::vector<char*> env;
  for (std::string& entry : kept)
    env.push_back(&entry[0]);
  env.push_back(nullptr);
  std::string filter = "--gtest_filter=" + test;
  char self[] = "/proc/self/exe";
  char* argv[] = {self, &filter[0], nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()) != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

} // namespace win32test
