// A device on an X11 window: Present puts the back buffer into the window, upright, scaled to
// the window when the back buffer has another size (a full-screen mode never changes the X
// server's mode). Runs where there is a display (CI: Xvfb).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "D3D8TestDevice.h"
#include "x11display.h"

namespace {

class XWindow {
 public:
  XWindow(int width, int height) : m_display(PlatformDisplay()) {
    if (!m_display) return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, unsigned(width), unsigned(height), 0,
                                   0, 0);
    XSelectInput(m_display, m_window, StructureNotifyMask);
    XMapWindow(m_display, m_window);
    XEvent event;
    do XNextEvent(m_display, &event);
    while (event.type != MapNotify || event.xmap.window != m_window);
  }
  ~XWindow() {
    if (m_window) XDestroyWindow(m_display, m_window);
    if (m_display) XSync(m_display, False);
  }
  bool Ok() const { return m_window != 0; }
  HWND Hwnd() const { return HwndFromWindow(m_window); }
  uint32_t Pixel(int x, int y) const {
    XSync(m_display, False);
    XImage* image = XGetImage(m_display, m_window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return 0xFF000000u | p;
  }

 private:
  Display* m_display;
  Window m_window = 0;
};

TEST(WindowPresent, WindowedBackBufferTakesTheClientSize) {
  XWindow window(80, 60);
  if (!window.Ok()) GTEST_SKIP() << "no X display";
  d3dtest::TestDevice dev;
  d3dtest::DeviceOptions options;
  options.window = window.Hwnd();
  options.width = options.height = 0;   // the window's size
  ASSERT_EQ(dev.Create(options), D3D_OK);
  EXPECT_EQ(dev.Params().BackBufferWidth, 80u);
  EXPECT_EQ(dev.Params().BackBufferHeight, 60u);
  const D3DRECT topLeft = {0, 0, 40, 30};
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  dev->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(window.Pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(window.Pixel(39, 29), 0xFFFF0000u);
  EXPECT_EQ(window.Pixel(40, 29), 0xFF0000FFu);
  EXPECT_EQ(window.Pixel(5, 55), 0xFF0000FFu);
}

TEST(WindowPresent, FullScreenModeIsScaledToTheWindow) {
  XWindow window(80, 60);
  if (!window.Ok()) GTEST_SKIP() << "no X display";
  d3dtest::TestDevice dev;
  d3dtest::DeviceOptions options;
  options.window = window.Hwnd();
  options.windowed = FALSE;
  options.width = 40;
  options.height = 30;
  ASSERT_EQ(dev.Create(options), D3D_OK);
  D3DDISPLAYMODE mode;
  ASSERT_EQ(dev->GetDisplayMode(&mode), D3D_OK);
  EXPECT_EQ(mode.Width, 40u);   // the mode the engine asked for, while X keeps its own
  const D3DRECT topLeft = {0, 0, 20, 15};
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  dev->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
  ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(window.Pixel(10, 10), 0xFFFFFFFFu);
  EXPECT_EQ(window.Pixel(70, 50), 0xFF00FF00u);
  EXPECT_EQ(window.Pixel(60, 10), 0xFF00FF00u);
  EXPECT_EQ(window.Pixel(10, 50), 0xFF00FF00u);
}

}  // namespace
