// A window of this layer inside an X11 window of another client, as a preview host or an
// embedding program hands one over by its number.
#include "Win32TestSupport.h"

using namespace win32test;

namespace {

LRESULT CALLBACK PreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  Log().push_back(Received{hwnd, message, wParam, lParam});
  if (message == WM_DESTROY)
    PostQuitMessage(0); // what the saver's preview does
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class ForeignParentTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    REQUIRE_DISPLAY();
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = PreviewProc;
      wc.lpszClassName = "PreviewClass";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    Log().clear();
    // The host: another X11 client with a window of its own.
    host_ = XOpenDisplay(nullptr);
    ASSERT_NE(host_, nullptr);
    int screen = DefaultScreen(host_);
    foreign_ = XCreateSimpleWindow(host_, RootWindow(host_, screen), 60, 70, 152, 112, 0, 0,
                                   WhitePixel(host_, screen));
    XMapWindow(host_, foreign_);
    XSync(host_, False);
  }
  void TearDown() override
  {
    if (host_) {
      if (foreign_)
        XDestroyWindow(host_, foreign_);
      XCloseDisplay(host_);
    }
  }
  Display* host_ = nullptr;
  Window foreign_ = 0;
};

} // namespace

TEST_F(ForeignParentTest, AChildWindowLivesInsideAForeignWindowAndSeesItsSize)
{
  HWND parent = HwndFromWindow(foreign_);
  ASSERT_TRUE(IsWindow(parent));
  RECT rect;
  ASSERT_TRUE(GetWindowRect(parent, &rect)); // the preview sizes itself from this
  EXPECT_EQ(rect.right - rect.left, 152);
  EXPECT_EQ(rect.bottom - rect.top, 112);
  HWND hwnd = CreateWindowExA(0, "PreviewClass", "SaverPreview", WS_CHILD | WS_VISIBLE, 0, 0,
                              rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);

  // The host sees our window as its child; the layer finds it the way the saver finds the
  // host's preview area.
  XSync(PlatformDisplay(), False);
  Window root, xparent, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(host_, foreign_, &root, &xparent, &children, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(children[0], WindowFromHwnd(hwnd));
  XFree(children);
  EXPECT_EQ(GetWindow(parent, GW_CHILD), hwnd);
  EXPECT_EQ(GetParent(hwnd), parent);
  EXPECT_TRUE(IsWindowVisible(hwnd));

  RECT client;
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, 152);
  POINT corner{0, 0};
  ASSERT_TRUE(ClientToScreen(hwnd, &corner));
  EXPECT_EQ(corner.x, rect.left);
  EXPECT_EQ(corner.y, rect.top);
  ASSERT_TRUE(PumpUntil([&] { return Count(hwnd, WM_PAINT) > 0; }));
  DestroyWindow(hwnd);
}

TEST_F(ForeignParentTest, WhenTheHostDestroysItsWindowOurChildGetsDestroyAndTheLoopEnds)
{
  HWND hwnd = CreateWindowExA(0, "PreviewClass", "SaverPreview", WS_CHILD | WS_VISIBLE, 0, 0, 152,
                              112, HwndFromWindow(foreign_), nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  XSync(PlatformDisplay(), False);
  XDestroyWindow(host_, foreign_);
  XSync(host_, False);
  foreign_ = 0;
  UINT_PTR watchdog =
      SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0))
    DispatchMessageA(&msg);
  KillTimer(nullptr, watchdog);
  EXPECT_EQ(msg.wParam, WPARAM(0)); // ended by the window's WM_DESTROY, not the watchdog
  EXPECT_EQ(Count(hwnd, WM_DESTROY), 1);
  EXPECT_EQ(Count(hwnd, WM_NCDESTROY), 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(hwnd));
}
