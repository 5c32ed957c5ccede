// Screen metrics and monitors. The layout with two monitors runs on a private X server
// whose RandR monitors the test sets: the test program runs itself again with that server
// as its display, since a process keeps the display it opened first.
#include "Win32TestSupport.h"

#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "X11Monitors.h"

using namespace win32test;

namespace {

const char* kChildVariable = "ZRN_TEST_TWO_MONITORS";

// An Xvfb of 1600 x 600 split into two RandR monitors: "LEFT" at x 0 and the primary
// "RIGHT" at x 800.
class TwoMonitorServer {
public:
  TwoMonitorServer()
  {
    int fds[2];
    if (pipe(fds) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int quiet = open("/dev/null", O_WRONLY); // it reports each display number it tries
      dup2(quiet, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x600x24",
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[32] = {};
    ssize_t got = read(fds[0], number, sizeof number - 1); // written once the server is up
    readEnd_ = fds[0]; // open while the server runs: it may write the number again
    if (pid_ < 0 || got <= 0)
      return;
    name_ = ":" + std::string(number, size_t(got));
    name_.erase(name_.find_last_not_of('\n') + 1);
    Display* display = XOpenDisplay(name_.c_str());
    if (!display)
      return;
    Window root = DefaultRootWindow(display);
    int eventBase, errorBase, major = 0, minor = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase) &&
        XRRQueryVersion(display, &major, &minor) && (major > 1 || minor >= 5)) {
      XRRScreenResources* resources = XRRGetScreenResources(display, root);
      XRRMonitorInfo* left = XRRAllocateMonitor(display, 1);
      left->name = XInternAtom(display, "LEFT", False);
      left->x = 0, left->y = 0, left->width = 800, left->height = 600;
      left->mwidth = 200, left->mheight = 150;
      left->outputs[0] = resources->outputs[0]; // takes the place of the screen's own monitor
      XRRSetMonitor(display, root, left);
      XRRMonitorInfo* right = XRRAllocateMonitor(display, 0);
      right->name = XInternAtom(display, "RIGHT", False);
      right->x = 800, right->y = 0, right->width = 800, right->height = 600;
      right->mwidth = 200, right->mheight = 150;
      right->primary = True;
      XRRSetMonitor(display, root, right);
      XSync(display, False);
      XRRFreeMonitors(left);
      XRRFreeMonitors(right);
      XRRFreeScreenResources(resources);
      ready_ = true;
    }
    XCloseDisplay(display);
  }
  ~TwoMonitorServer()
  {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (readEnd_ >= 0)
      close(readEnd_);
  }
  bool Ready() const { return ready_; }
  const std::string& Name() const { return name_; }

private:
  pid_t pid_ = -1;
  int readEnd_ = -1;
  bool ready_ = false;
  std::string name_;
};

RECT MonitorRect(HMONITOR monitor, DWORD* flags = nullptr, std::string* device = nullptr)
{
  MONITORINFOEXA info{};
  info.cbSize = sizeof info;
  EXPECT_TRUE(GetMonitorInfoA(monitor, reinterpret_cast<MONITORINFO*>(&info)));
  if (flags)
    *flags = info.dwFlags;
  if (device)
    *device = info.szDevice;
  return info.rcMonitor;
}

void ExpectRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom)
{
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Root coordinates of a window's outer corner on the layer's display.
POINT RootCorner(HWND hwnd)
{
  Display* display = PlatformDisplay();
  XSync(display, False);
  Window child;
  int x, y;
  XTranslateCoordinates(display, WindowFromHwnd(hwnd), DefaultRootWindow(display), 0, 0, &x, &y,
                        &child);
  return POINT{x, y};
}

} // namespace

TEST(Monitors, TheScreenIsThePrimaryMonitorAtTheOrigin)
{
  REQUIRE_DISPLAY();
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  DWORD flags = 0;
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
  ASSERT_NE(primary, nullptr);
  ExpectRect(MonitorRect(primary, &flags), 0, 0, width, height);
  EXPECT_EQ(flags, DWORD(MONITORINFOF_PRIMARY));
  int monitors = 0;
  EnumDisplayMonitors(nullptr, nullptr,
                      [](HMONITOR, HDC, LPRECT, LPARAM data) -> BOOL {
                        ++*reinterpret_cast<int*>(data);
                        return TRUE;
                      },
                      reinterpret_cast<LPARAM>(&monitors));
  EXPECT_EQ(monitors, GetSystemMetrics(SM_CMONITORS));
  EXPECT_GE(GetSystemMetrics(SM_CXVIRTUALSCREEN), width);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  ExpectRect(work, 0, 0, width, height);
  // The saver says it runs; there is nothing to lock here, the flag is kept.
  BOOL previous = TRUE;
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, TRUE, &previous, 0));
  EXPECT_FALSE(previous);
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, &previous, 0));
  EXPECT_TRUE(previous);
}

TEST(Monitors, TwoMonitorsSideBySideMakeAVirtualScreenAroundThePrimaryOne)
{
  if (!std::getenv(kChildVariable)) {
    // The parent: a private server, then this test again in a process that uses it.
    TwoMonitorServer server;
    if (!server.Ready())
      GTEST_SKIP() << "no Xvfb with RandR 1.5 to start";
    int code = RunTestInFreshProcess(
        "Monitors.TwoMonitorsSideBySideMakeAVirtualScreenAroundThePrimaryOne",
        {"DISPLAY=" + server.Name(), std::string(kChildVariable) + "=1"});
    EXPECT_EQ(code, 0) << "the checks on the two-monitor server failed (above)";
    return;
  }

  // The child, on the two-monitor server.
  ASSERT_NE(PlatformDisplay(), nullptr);
  std::vector<MonitorArea> areas = QueryX11Monitors(PlatformDisplay());
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].x, 800); // the primary one first
  EXPECT_TRUE(areas[0].primary);

  // Screen coordinates start at the primary monitor, so the left one lies at negative x.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -800);
  EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1600);
  EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 600);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);

  DWORD flags = 1;
  std::string device;
  HMONITOR left = MonitorFromPoint(POINT{-10, 10}, MONITOR_DEFAULTTONULL);
  ASSERT_NE(left, nullptr);
  ExpectRect(MonitorRect(left, &flags, &device), -800, 0, 0, 600);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(device, "\\\\.\\DISPLAY2");
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
  ExpectRect(MonitorRect(primary, &flags), 0, 0, 800, 600);
  EXPECT_EQ(flags, DWORD(MONITORINFOF_PRIMARY));
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 0}, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 0}, MONITOR_DEFAULTTONEAREST), primary);
  EXPECT_EQ(MonitorFromPoint(POINT{-5000, 0}, MONITOR_DEFAULTTONEAREST), left);
  EXPECT_EQ(MonitorFromPoint(POINT{-5000, 0}, MONITOR_DEFAULTTOPRIMARY), primary);
  RECT mostlyLeft{-700, 0, 100, 100};
  EXPECT_EQ(MonitorFromRect(&mostlyLeft, MONITOR_DEFAULTTONULL), left);

  // The saver's layout: a cover window over the virtual screen and the saver window over
  // the primary monitor land on the right X11 places.
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "Layout";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND cover = CreateWindowExA(WS_EX_TOPMOST, "Layout", "SaverWindow_Sec", WS_POPUP | WS_VISIBLE,
                               GetSystemMetrics(SM_XVIRTUALSCREEN), 0,
                               GetSystemMetrics(SM_CXVIRTUALSCREEN), 600, nullptr, nullptr,
                               nullptr, nullptr);
  HWND saver = CreateWindowExA(WS_EX_TOPMOST, "Layout", "SaverWindow", WS_POPUP | WS_VISIBLE, 0, 0,
                               800, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(cover && saver);
  POINT coverCorner = RootCorner(cover), saverCorner = RootCorner(saver);
  EXPECT_EQ(coverCorner.x, 0);
  EXPECT_EQ(saverCorner.x, 800);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(saver, &rect));
  ExpectRect(rect, 0, 0, 800, 600);
  ASSERT_TRUE(GetWindowRect(cover, &rect));
  ExpectRect(rect, -800, 0, 800, 600);
  EXPECT_EQ(MonitorFromWindow(saver, MONITOR_DEFAULTTONULL), primary);

  ASSERT_TRUE(SetCursorPos(-790, 20));
  POINT cursor;
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, -790);
  EXPECT_EQ(cursor.y, 20);
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask;
  XQueryPointer(PlatformDisplay(), DefaultRootWindow(PlatformDisplay()), &root, &child, &rx, &ry,
                &wx, &wy, &mask);
  EXPECT_EQ(rx, 10);
  DestroyWindow(saver);
  DestroyWindow(cover);
}
