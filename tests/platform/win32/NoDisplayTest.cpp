// Without an X server the window calls fail as on a system without a desktop, and the rest
// of the layer (queues, timers, boxes on standard error) keeps working.
#include "Win32TestSupport.h"

#include <cstdlib>

using namespace win32test;

namespace {
const char* kChildVariable = "ZRN_TEST_NO_DISPLAY";
LRESULT CALLBACK Plain(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefWindowProcA(hwnd, message, wParam, lParam);
}
} // namespace

TEST(NoDisplay, WindowsFailAndEverythingElseWorks)
{
  if (!std::getenv(kChildVariable)) {
    EXPECT_EQ(RunTestInFreshProcess("NoDisplay.WindowsFailAndEverythingElseWorks",
                                    {"DISPLAY", std::string(kChildVariable) + "=1",
                                     "ZRN_NO_MESSAGEBOX=0"}),
              0);
    return;
  }
  ASSERT_EQ(PlatformDisplay(), nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = "Headless";
  ASSERT_NE(RegisterClassA(&wc), 0);
  testing::internal::CaptureStderr();
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "Headless", "SaverWindow", WS_POPUP | WS_VISIBLE, 0,
                              0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_EQ(CreateWindowExA(0, "Headless", "again", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  // One line about it, and the box goes to standard error only.
  EXPECT_EQ(MessageBoxA(nullptr, "no display here", "ERROR", MB_OK), IDOK);
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("no X11 display"), std::string::npos);
  EXPECT_EQ(written.find("no X11 display"), written.rfind("no X11 display"));
  EXPECT_NE(written.find("no display here"), std::string::npos);

  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 0);
  POINT cursor{5, 5};
  EXPECT_FALSE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
  EXPECT_EQ(GetForegroundWindow(), nullptr);

  // Thread messages, timers and the quit request need no display.
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 0);
  UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
  ASSERT_NE(timer, 0u);
  MSG msg;
  bool gotUser = false, gotTimer = false;
  while (!(gotUser && gotTimer) && GetMessageA(&msg, nullptr, 0, 0)) {
    gotUser |= msg.message == WM_USER;
    gotTimer |= msg.message == WM_TIMER && msg.wParam == timer;
  }
  EXPECT_TRUE(gotUser && gotTimer);
  KillTimer(nullptr, timer);
  PostQuitMessage(4);
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, WPARAM(4));
}
