// The render window of class "Viewport" under an X server: its three window kinds, input
// forwarded to the host window, the projection it starts with, moving and destroying it.
#include "ViewportTestKit.h"

#include "../platform/win32/Win32TestSupport.h"

using namespace win32test;
using vptest::Near;

namespace {

// Runs viewports in real top-level and child windows and checks what the windowing system then
// reports. Each test builds a host window of the message-recording class here, creates render
// windows with CreateRenderWindow, inspects them, and tears down in a fixed order:
// PostDestroyMessage on the viewport, TakeQuit, then the host. The quit message has to be drained
// because the queue outlives a single viewport, and a leftover would satisfy the next check for
// one. Forwarded input is read back from the log that the host's window class fills.
HWND MakeHost(int x, int y, int w, int h)
{
  HWND host = CreateWindowExA(0, RecordingClass(), "host", WS_OVERLAPPEDWINDOW, x, y, w, h,
                              nullptr, nullptr, nullptr, nullptr);
  ShowWindow(host, SW_SHOW);
  WaitViewable(host);
  return host;
}

// Takes the quit message the render window posted, if there is one.
bool TakeQuit()
{
  // Messages ahead of the quit are removed without being dispatched, so call this only once
  // nothing still queued matters to the test.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_QUIT)
      return true;
  return false;
}

TEST(ViewportWindow, StylesFollowTheWindowedFlagAndTheParent)
{
  REQUIRE_DISPLAY();
  HWND host = MakeHost(50, 50, 300, 200);
  // style and exStyle hold just the bits that tell the three kinds apart. The full-screen case
  // passes a parent too, to show that the windowed flag decides before the parent does.
  struct Case {
    const char* name;
    int windowed;
    bool parent;
    DWORD style, exStyle;
  } cases[] = {
      {"full screen", 0, true, WS_POPUP, WS_EX_TOPMOST},
      {"child", 1, true, WS_CHILD | WS_BORDER, WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW},
      {"tool pop-up", 1, false, WS_POPUP, WS_EX_TOOLWINDOW},
  };
  for (const Case& c : cases) {
    Viewport v;
    char name[] = "main3D";
    HWND parent = c.parent ? host : nullptr;
    ASSERT_TRUE(v.CreateRenderWindow(parent, nullptr, SW_SHOW, name, c.windowed, 10, 20, 64, 48,
                                     0, 0))
        << c.name;
    HWND w = v.GetViewportHandle();
    const DWORD style = (DWORD)GetWindowLongA(w, GWL_STYLE);
    const DWORD exStyle = (DWORD)GetWindowLongA(w, GWL_EXSTYLE);
    // The mask drops bits that vary for other reasons, such as WS_VISIBLE after SW_SHOW.
    EXPECT_EQ(style & (WS_POPUP | WS_CHILD | WS_BORDER), c.style) << c.name;
    EXPECT_EQ(exStyle & (WS_EX_TOPMOST | WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW), c.exStyle)
        << c.name;
    EXPECT_EQ(IsChild(host, w) != FALSE, c.windowed && c.parent) << c.name;
    // The parent is stored even for the full-screen pop-up, which is not a child of it.
    EXPECT_EQ(Viewport::m_Parent, parent) << c.name;
    char title[64] = {};
    GetWindowTextA(w, title, sizeof(title));
    EXPECT_STREQ(title, "main3D") << c.name;
    EXPECT_STREQ(v.GetName(), "main3D") << c.name;
    EXPECT_TRUE(Near(v.GetViewLoc(), Vector3(10, 20, 0))) << c.name;
    v.PostDestroyMessage();
    // No messages are pumped in between, so the window must already be gone when
    // PostDestroyMessage returns.
    EXPECT_FALSE(IsWindow(w)) << c.name;
    EXPECT_EQ(v.GetViewportHandle(), nullptr) << c.name;
    EXPECT_TRUE(TakeQuit()) << c.name;
  }
  DestroyWindow(host);
}

TEST(ViewportWindow, KeyAndMouseMessagesGoToTheParent)
{
  REQUIRE_DISPLAY();
  HWND host = MakeHost(60, 60, 400, 300);
  Viewport v;
  char name[] = "view";
  ASSERT_TRUE(v.CreateRenderWindow(host, nullptr, SW_SHOW, name, 1, 10, 30, 160, 120, 0, 0));
  HWND w = v.GetViewportHandle();
  ASSERT_TRUE(WaitViewable(w));

  Log().clear();
  // SendMessageA returns after the window procedure has run, so the host's log can be read at
  // once, without pumping.
  EXPECT_EQ(SendMessageA(w, WM_KEYDOWN, 'A', 0x1E0001), 0);
  const Received* key = Last(host, WM_KEYDOWN);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->wParam, (WPARAM)'A');
  EXPECT_EQ(key->lParam, (LPARAM)0x1E0001);
  SendMessageA(w, WM_CHAR, 'a', 0);
  SendMessageA(w, WM_LBUTTONUP, 0, 0);
  // Character and button-release messages stay with the render window; the host must see neither.
  EXPECT_EQ(Count(host, WM_CHAR), 0);
  EXPECT_EQ(Count(host, WM_LBUTTONUP), 0);

  // Real clicks in the render window reach the host with the render window's coordinates.
  InputGrab grab(host);
  ASSERT_TRUE(grab.Grabbed());
  POINT p = {20, 25};
  ClientToScreen(w, &p);
  grab.MoveTo(p.x, p.y);
  const unsigned buttons[] = {1, 2, 3};
  const UINT messages[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  for (int i = 0; i < 3; ++i) {
    grab.Button(buttons[i], true);
    grab.Button(buttons[i], false);
    // Grabbed input arrives through the X server some time after the request, hence the pumping
    // until the host has logged it.
    ASSERT_TRUE(PumpUntil([&] { return Count(host, messages[i]) > 0; })) << messages[i];
    const Received* click = Last(host, messages[i]);
    // Coordinates translated to the host would differ: the window sits at (10, 30) with a
    // one-pixel border, so the same point would read (31, 56).
    EXPECT_EQ(GET_X_LPARAM(click->lParam), 20);
    EXPECT_EQ(GET_Y_LPARAM(click->lParam), 25);
  }
  EXPECT_GT(Count(host, WM_MOUSEMOVE), 0);

  v.PostDestroyMessage();
  TakeQuit();
  DestroyWindow(host);
}

TEST(ViewportWindow, MoveViewportPlacesTheWindowInTheParent)
{
  REQUIRE_DISPLAY();
  HWND host = MakeHost(70, 70, 400, 300);
  Viewport v;
  char name[] = "view";
  // Created hidden, so the visibility check below shows that MoveViewport also shows the window.
  ASSERT_TRUE(v.CreateRenderWindow(host, nullptr, SW_HIDE, name, 1, 10, 30, 100, 80, 0, 0));
  v.MoveViewport(40, 50);
  EXPECT_TRUE(Near(v.GetViewLoc(), Vector3(40, 50, 0)));
  HWND w = v.GetViewportHandle();
  EXPECT_TRUE(IsWindowVisible(w));
  RECT r;
  GetWindowRect(w, &r);
  POINT corner = {r.left, r.top};
  // GetWindowRect answers in screen coordinates, while MoveViewport takes the parent's client
  // coordinates.
  ScreenToClient(host, &corner);
  EXPECT_EQ(corner.x, 40);
  EXPECT_EQ(corner.y, 50);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 80);
  v.PostDestroyMessage();
  TakeQuit();
  DestroyWindow(host);
}

// A perspective window starts with a 90-degree square projection and its frustum; the other
// view types project orthographically over the client area; the camera starts at (0, -5, 0)
// looking at the origin.
TEST(ViewportWindow, ProjectionAndCameraAtCreation)
{
  REQUIRE_DISPLAY();
  HWND host = MakeHost(80, 80, 400, 300);
  char name[] = "view";
  {
    vptest::ViewportProbe v;
    ASSERT_TRUE(v.CreateRenderWindow(host, nullptr, SW_SHOW, name, 1, 0, 0, 102, 82, 0, 0));
    EXPECT_EQ(v.m_nPlanes, 4);
    // At depth 10 a 90-degree square view is 10 wide to each side, so x / w is 1. Taking the
    // aspect from the 100 x 80 client area would give 10 / 12.5 = 0.8.
    Vector3 edge = Vector3(10, 0, -10) * v.GetProjMtx();
    EXPECT_NEAR(edge.x, 1.0f, 1e-5f);
    EXPECT_TRUE(Near(v.GetCamLoc(), Vector3(0, -5, 0)));
    // View space looks along -z, so the origin, 5 units ahead of the eye, lands at z = -5.
    EXPECT_TRUE(Near(Vector3(0, 0, 0) * v.GetViewMtx(), Vector3(0, 0, -5)));
    v.PostDestroyMessage();
    TakeQuit();
  }
  {
    vptest::ViewportProbe v;
    // WS_BORDER takes a pixel on each side: the client area is 100 x 80.
    ASSERT_TRUE(v.CreateRenderWindow(host, nullptr, SW_SHOW, name, 1, 0, 0, 102, 82, 6, 0));
    EXPECT_EQ(v.m_nPlanes, 0);
    // Half the client area, (50, 40), maps to the screen corner (1, 1), one unit per pixel. Using
    // the outer 102 x 82 size would give x = 50 / 51, outside the tolerance.
    Vector3 corner = Vector3(50, 40, -5) * v.GetProjMtx();
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
    v.PostDestroyMessage();
    TakeQuit();
  }
  DestroyWindow(host);
}

} // namespace
