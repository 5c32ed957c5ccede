// The screen saver's use of the layer in one run: a top-most saver window, the engine's
// render window owned by it that forwards its input, a hot key seen through the key state,
// another key asking to close, the owned window going with its owner and the loop ending.
#include "Win32TestSupport.h"

#include <X11/keysym.h>

using namespace win32test;

namespace {

HWND g_saver = nullptr;
HWND g_render = nullptr;
int g_hotKeys = 0;
int g_frames = 0;
std::vector<std::pair<HWND, UINT>> g_destroyed;

LRESULT CALLBACK SaverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_TIMER: // a frame, called directly by the loop
    ++g_frames;
    return 0;
  case WM_KEYDOWN:
    if (GetKeyState(VK_F1) < 0)
      ++g_hotKeys; // a hot key is held: no close
    else
      PostMessageA(hwnd, WM_CLOSE, 0, 0);
    return 0;
  case WM_SETCURSOR:
    SetCursor(nullptr);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  case WM_CLOSE:
    DestroyWindow(hwnd);
    return 0;
  case WM_DESTROY:
    g_destroyed.emplace_back(hwnd, message);
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

// The engine's render window: key and mouse messages go on to the host unchanged.
LRESULT CALLBACK RenderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_KEYDOWN:
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
    SendMessageA(g_saver, message, wParam, lParam);
    return 0;
  case WM_DESTROY:
    g_destroyed.emplace_back(hwnd, message);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  default:
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

} // namespace

TEST(SaverFlow, InputThroughTheRenderWindowClosesTheSaverUnlessAHotKeyIsHeld)
{
  REQUIRE_DISPLAY();
  WNDCLASSA saverClass{};
  saverClass.style = CS_HREDRAW | CS_VREDRAW;
  saverClass.lpfnWndProc = SaverProc;
  saverClass.lpszClassName = "ScrClass";
  ASSERT_NE(RegisterClassA(&saverClass), 0);
  WNDCLASSA viewportClass{};
  viewportClass.style = CS_HREDRAW | CS_VREDRAW;
  viewportClass.lpfnWndProc = RenderProc;
  viewportClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  viewportClass.hbrBackground = reinterpret_cast<HBRUSH>(19);
  viewportClass.lpszClassName = "Viewport";
  ASSERT_NE(RegisterClassA(&viewportClass), 0);

  g_saver = CreateWindowExA(WS_EX_TOPMOST, "ScrClass", "SaverWindow", WS_POPUP | WS_VISIBLE, 0, 0,
                            GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(g_saver, nullptr);
  g_render = CreateWindowExA(WS_EX_TOPMOST, "Viewport", "main3D", WS_POPUP, 0, 0, 320, 240,
                             g_saver, nullptr, nullptr, nullptr);
  ASSERT_NE(g_render, nullptr);
  ShowWindow(g_render, SW_SHOW);
  UpdateWindow(g_render);
  EXPECT_EQ(GetWindow(g_render, GW_OWNER), g_saver);
  EXPECT_EQ(ShowCursor(FALSE), -1);
  ASSERT_TRUE(WaitViewable(g_render));

  {
    InputGrab grab(g_render);
    ASSERT_TRUE(grab.Grabbed());
    grab.Key(XK_F1, true); // F1 down, then any key: a hot key, the saver stays
    grab.Key(XK_F1, false);
    grab.Key(XK_q, true);
    grab.Key(XK_q, false);
    UINT_PTR watchdog =
        SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
    MSG msg{};
    for (;;) {
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
          break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      } else if (IsWindow(g_saver)) {
        SaverProc(g_saver, WM_TIMER, 0, 0);
      }
    }
    KillTimer(nullptr, watchdog);
    EXPECT_EQ(msg.wParam, WPARAM(0)); // the saver's quit, not the watchdog's
  }
  EXPECT_EQ(g_hotKeys, 1);
  EXPECT_FALSE(IsWindow(g_saver));
  EXPECT_FALSE(IsWindow(g_render));
  std::vector<std::pair<HWND, UINT>> expected{{g_render, WM_DESTROY}, {g_saver, WM_DESTROY}};
  EXPECT_EQ(g_destroyed, expected);
  ShowCursor(TRUE);
}
