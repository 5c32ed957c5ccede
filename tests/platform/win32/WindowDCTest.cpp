// Drawing into windows through their device contexts, read back from the X server.
#include "Win32TestSupport.h"

#include <X11/Xutil.h>

using namespace win32test;

namespace {

// Either mode runs BeginPaint and EndPaint. With Nothing the handler adds no pixels, so what shows
// afterwards is what was there before the paint or what the erasing put there.
enum class PaintMode { Squares, Nothing };
PaintMode g_mode = PaintMode::Squares;
int g_paints = 0;

LRESULT CALLBACK PaintingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_PAINT)
    return DefWindowProcA(hwnd, message, wParam, lParam);
  // BeginPaint and EndPaint frame the drawing in both modes: the pair is what marks the area as
  // painted, and without it WM_PAINT would keep coming.
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  EXPECT_NE(dc, nullptr);
  if (g_mode == PaintMode::Squares) {
    FillRect(dc, &paint.rcPaint, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)); // white
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Right and bottom are exclusive, so red covers x 10 to 29 and y 10 to 19: (29, 19) is red,
    // (30, 15) and (15, 20) are white.
    RECT square{10, 10, 30, 20};
    FillRect(dc, &square, red);
    DeleteObject(red);
  }
  EndPaint(hwnd, &paint);
  // Counted after EndPaint, so a test that sees the count rise knows the drawing calls are done.
  ++g_paints;
  return 0;
}

class WindowDCTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    REQUIRE_DISPLAY();
    // The class outlives the single test, and registering the same name again would fail, hence
    // once per process.
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = PaintingProc;
      // Black differs from the handler's white and red, so erased pixels can be told from painted
      // ones.
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
      wc.lpszClassName = "Painting";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    // Both globals carry over between tests; one test leaves the mode at Nothing.
    g_mode = PaintMode::Squares;
    g_paints = 0;
    // Out of the way of other programs' test windows: pixels are read back from the screen.
    hwnd_ = CreateWindowExA(WS_EX_TOPMOST, "Painting", "painted", WS_POPUP | WS_VISIBLE, 1100, 850,
                            120, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // XGetImage on a window that is not viewable is an X error, so mapping has to be complete
    // before a pixel is read.
    ASSERT_TRUE(WaitViewable(hwnd_));
    XSync(PlatformDisplay(), False);
    ASSERT_TRUE(PumpUntil([] { return g_paints > 0; }));
  }
  void TearDown() override
  {
    // Still null when SetUp was skipped for want of a display or creation failed; TearDown runs in
    // those cases too.
    if (hwnd_)
      DestroyWindow(hwnd_);
  }
  // The pixel the X server shows, as 0xRRGGBB.
  uint32_t Pixel(int x, int y)
  {
    Display* display = PlatformDisplay();
    XSync(display, False);
    XImage* image = XGetImage(display, WindowFromHwnd(hwnd_), x, y, 1, 1, AllPlanes, ZPixmap);
    // The failure value has bits above the lower 24, so it can never equal a masked pixel or an
    // expected colour.
    if (!image)
      return 0xDEADBEEF;
    uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }
  HWND hwnd_ = nullptr;
};

} // namespace

TEST_F(WindowDCTest, WhatThePaintHandlerDrawsReachesTheWindow)
{
  EXPECT_EQ(Pixel(15, 15), 0xFF0000u);
  EXPECT_EQ(Pixel(29, 19), 0xFF0000u);
  EXPECT_EQ(Pixel(30, 15), 0xFFFFFFu); // right and bottom edges are outside the rectangle
  EXPECT_EQ(Pixel(15, 20), 0xFFFFFFu);
  EXPECT_EQ(Pixel(100, 80), 0xFFFFFFu);
}

TEST_F(WindowDCTest, AWindowDCKeepsWhatItDoesNotDrawOver)
{
  HDC dc = GetDC(hwnd_);
  ASSERT_NE(dc, nullptr);
  RECT square{50, 50, 60, 60};
  // Drawn outside any paint cycle; the pixels around the square must survive, both the red square
  // and the white ground.
  FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  EXPECT_EQ(ReleaseDC(hwnd_, dc), 1);
  EXPECT_EQ(Pixel(55, 55), 0x808080u);
  EXPECT_EQ(Pixel(15, 15), 0xFF0000u); // the earlier painting stays
  EXPECT_EQ(Pixel(70, 70), 0xFFFFFFu);
  EXPECT_EQ(ReleaseDC(hwnd_, dc), 0); // released once
}

TEST_F(WindowDCTest, AnErasingInvalidationStartsThePaintFromTheClassBrush)
{
  g_mode = PaintMode::Nothing;
  // SetUp has already painted at least once, so the wait compares with the count before the
  // invalidation rather than with zero.
  int before = g_paints;
  InvalidateRect(hwnd_, nullptr, FALSE); // keeps the picture
  ASSERT_TRUE(PumpUntil([&] { return g_paints > before; }));
  EXPECT_EQ(Pixel(15, 15), 0xFF0000u);
  before = g_paints;
  InvalidateRect(hwnd_, nullptr, TRUE); // the class's black brush first
  ASSERT_TRUE(PumpUntil([&] { return g_paints > before; }));
  EXPECT_EQ(Pixel(15, 15), 0x000000u);
  EXPECT_EQ(Pixel(100, 80), 0x000000u);
}

TEST_F(WindowDCTest, TextDrawnThroughAWindowDCShowsOnTheWindow)
{
  HDC dc = GetDC(hwnd_);
  ASSERT_NE(dc, nullptr);
  RECT all{0, 0, 120, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // A negative height asks for a character height of 40 pixels rather than a cell height.
  HFONT font = CreateFontA(-40, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                           VARIABLE_PITCH, "Arial");
  // The DC is given back first because GTEST_SKIP returns from the test.
  if (!font) {
    ReleaseDC(hwnd_, dc);
    GTEST_SKIP() << "no font";
  }
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, RGB(255, 255, 255));
  // Keeps the text background unfilled, so only the glyph itself can light pixels on the black
  // ground.
  SetBkMode(dc, TRANSPARENT);
  SIZE extent;
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "W", 1, &extent));
  ASSERT_TRUE(TextOutA(dc, 20, 20, "W", 1));
  // The old font goes back in before the delete, since a font must not be deleted while a DC has
  // it selected.
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(hwnd_, dc);

  int lit = 0, outside = 0;
  Display* display = PlatformDisplay();
  XSync(display, False);
  XImage* image = XGetImage(display, WindowFromHwnd(hwnd_), 0, 0, 120, 100, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) {
      // White text on black gives shades of grey, so the lowest byte alone tells how bright a
      // pixel is.
      bool bright = (XGetPixel(image, x, y) & 0xFF) > 128;
      bool inside = x >= 20 && x < 20 + extent.cx && y >= 20 && y < 20 + extent.cy;
      lit += bright && inside;
      outside += bright && !inside;
    }
  XDestroyImage(image);
  EXPECT_GT(lit, 40); // a bold 40-pixel W
  EXPECT_EQ(outside, 0);
}

// Uses neither the fixture nor REQUIRE_DISPLAY. The three refused fills cover an empty brush, a
// missing rectangle and a missing DC; each must return 0.
TEST(WindowDC, TheScreenDCAndBadArgumentsAreAnsweredWithoutAWindow)
{
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  RECT r{0, 0, 1, 1};
  EXPECT_EQ(FillRect(screen, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 0);
  EXPECT_EQ(FillRect(screen, nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  EXPECT_EQ(FillRect(nullptr, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x7ffffff0)), nullptr);
}
