// GDI text on real pixels: fonts resolved by fontconfig and drawn by FreeType into 32-bit DIB
// sections through a memory DC, checked against the extents the same DC reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "GdiObjects.h"
#include "windows.h"

namespace {

// A memory DC over a zeroed 32-bit DIB with one font selected: white text, black background.
class Canvas {
public:
  // A negative fontHeight asks for that em height, a positive one for the cell height. Failed
  // creations leave null members, which Ready reports, so tests assert it before they draw.
  Canvas(int width, int height, int fontHeight, const char* face = "Arial", int weight = FW_BOLD,
         DWORD quality = ANTIALIASED_QUALITY, bool topDown = true)
      : width_(width), height_(height), topDown_(topDown)
  {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The sign of the height picks the row order: negative stores the top row first, positive the
    // bottom row first.
    info.bmiHeader.biHeight = topDown ? -height : height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row needs no padding, so a pixel's index is simply row * width + column.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    SetMapMode(dc_, MM_TEXT);
    font_ = CreateFontA(fontHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality, VARIABLE_PITCH, face);
    SelectObject(dc_, bitmap_);
    if (font_)
      SelectObject(dc_, font_);
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkColor(dc_, RGB(0, 0, 0));
    SetTextAlign(dc_, TA_LEFT | TA_TOP);
  }
  ~Canvas()
  {
    DeleteObject(bitmap_); // still selected: freed with the DC, as the font atlas does it
    DeleteDC(dc_);
    // The font is deleted after the DC that had it selected.
    if (font_)
      DeleteObject(font_);
  }
  bool Ready() const { return bits_ && dc_ && font_; }
  HDC dc() const { return dc_; }
  // The size starts at -1 so that a call that fails without writing to it cannot pass for the zero
  // width of an empty string.
  SIZE Extent(const std::string& text) const
  {
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32A(dc_, text.data(), int(text.size()), &size));
    return size;
  }
  // The pixel at (x, y) of the picture, y counted from its top.
  uint32_t At(int x, int y) const
  {
    // In a bottom-up section the rows are mirrored: with a height of 40, picture row 0 is memory
    // row 39.
    return bits_[size_t(topDown() ? y : height_ - 1 - y) * width_ + x];
  }
  // Indexes the stored pixels without the flip that At makes, for checks on the row order itself.
  uint32_t Memory(int index) const { return bits_[index]; }
  // Bounding box of every pixel that is not `background`; empty (right <= left) when none.
  RECT Ink(uint32_t background = 0) const
  {
    // Starts inside out, so the first ink pixel sets all four sides. Without ink it stays that
    // way, which Empty recognises.
    RECT box{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (At(x, y) != background) {
          box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
          // Right and bottom are exclusive, hence the + 1: a single pixel at (3, 4) gives the box
          // 3, 4, 4, 5.
          box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
  int width() const { return width_; }
  int height() const { return height_; }

private:
  bool topDown() const { return topDown_; }
  int width_, height_;
  bool topDown_ = true;
  HBITMAP bitmap_ = nullptr;
  // Points into the memory of bitmap_ and is valid only as long as that section exists.
  uint32_t* bits_ = nullptr;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
};

// Shared edges count as inside. The inverted box of a canvas without ink passes too, so the tests
// check separately that something was drawn.
bool Inside(const RECT& inner, const RECT& outer)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Empty(const RECT& r)
{
  return r.right <= r.left || r.bottom <= r.top;
}

TEST(GdiText, AtlasLayoutPutsEveryGlyphInsideItsCell)
{
  // The font atlas build: 20 points bold "Arial" at 96 dpi into a 256x256 DIB, characters
  // 32..126 packed left to right in rows with a 1-pixel gutter.
  Canvas probe(1, 1, 1);
  // 20 * 96 / 72 is 26.67, rounded to 27; the minus sign asks for an em height. The probe canvas
  // only lends its DC for the resolution.
  const int pixels = -MulDiv(20, GetDeviceCaps(probe.dc(), LOGPIXELSY), 72);
  ASSERT_EQ(-27, pixels);
  Canvas atlas(256, 256, pixels);
  ASSERT_TRUE(atlas.Ready());
  // One cell per character in drawing order, so character c is found at index c - 32.
  std::vector<RECT> cells;
  int x = 0, y = 0;
  for (int c = 32; c <= 126; ++c) {
    char ch = char(c);
    SIZE size = atlas.Extent(std::string(1, ch));
    ASSERT_GT(size.cx, 0) << c;
    // The gutter counts towards the width, so a cell ends at column 255 at the latest. Any
    // character's height can serve as the row step, because the cell height does not depend on the
    // text.
    if (x + size.cx + 1 > 256) {
      y += size.cy + 1;
      x = 0;
    }
    ASSERT_TRUE(ExtTextOutA(atlas.dc(), x, y, ETO_OPAQUE, nullptr, &ch, 1, nullptr));
    cells.push_back(RECT{x, y, x + size.cx, y + size.cy});
    x += size.cx + 1;
  }
  // Rows only move down, so the last cell is also the lowest one.
  ASSERT_LT(cells.back().bottom, 256) << "the 20-point set fits its 256 atlas";

  int grey = 0, inked = 0;
  for (int py = 0; py < 256; ++py)
    for (int px = 0; px < 256; ++px) {
      uint32_t p = atlas.At(px, py);
      if (!p)
        continue;
      ++inked;
      // The pixels are 0x00RRGGBB, with blue in the lowest byte.
      const BYTE b = BYTE(p), g = BYTE(p >> 8), r = BYTE(p >> 16);
      EXPECT_EQ(0u, p >> 24) << "top byte";
      EXPECT_TRUE(r == g && g == b) << "white on black is grey at " << px << "," << py;
      // Counts only the values between black and full white, which come from smoothed edges.
      grey += b != 0 && b != 255;
      // Outlines may overhang their advance by a pixel (as GDI's do): the gutter takes it.
      bool inCell = false;
      // The allowance is horizontal only: one column left of the cell and the column at its
      // exclusive right edge. Ink above or below the cell still fails.
      for (const RECT& cell : cells)
        inCell |= px >= cell.left - 1 && px <= cell.right && py >= cell.top && py < cell.bottom;
      EXPECT_TRUE(inCell) << "ink outside every cell and its gutter at " << px << "," << py;
    }
  EXPECT_GT(inked, 3000);
  EXPECT_GT(grey, inked / 5) << "anti-aliased edges";
  // Every visible character left ink in its own cell; the space left none.
  for (int c = 33; c <= 126; ++c) {
    // Only the upper four bits of the blue byte count here, so a glyph needs a pixel of at least
    // 0x10 somewhere; a faint 0x0F would count as no ink.
    const RECT& cell = cells[c - 32];
    bool any = false;
    for (LONG py = cell.top; py < cell.bottom && !any; ++py)
      for (LONG px = cell.left; px < cell.right && !any; ++px)
        any = atlas.At(px, py) >> 4 & 0xF; // what the atlas conversion keeps
    EXPECT_TRUE(any) << "no glyph for '" << char(c) << "'";
  }
}

TEST(GdiText, AlignmentPlacesTheTextCell)
{
  Canvas canvas(200, 120, -27);
  ASSERT_TRUE(canvas.Ready());
  const SIZE size = canvas.Extent("HH");
  // An H has no descender, so the exclusive bottom of its ink, drawn from row 0, equals the number
  // of rows above the baseline.
  const int ascent = [&] {
    // The baseline sits at the bottom of the H's: draw at the top and find it.
    Canvas probe(200, 120, -27);
    ExtTextOutA(probe.dc(), 0, 0, 0, nullptr, "HH", 2, nullptr);
    return int(probe.Ink().bottom);
  }();
  // A rough check of the measured value before the cases use it: the baseline lies in the lower
  // half of the cell, with room left for the descent.
  ASSERT_GT(ascent, size.cy / 2);
  ASSERT_LT(ascent, size.cy);
  // The corners follow from the reference point (100, 60): right alignment moves the cell left by
  // its whole width, centring by half of it rounded down, and baseline alignment moves it up by
  // the ascent.
  struct Case {
    UINT align;
    int left, top; // expected cell corner for text at (100, 60)
  } cases[] = {
      {TA_LEFT | TA_TOP, 100, 60},
      {TA_RIGHT | TA_TOP, 100 - size.cx, 60},
      {TA_CENTER | TA_TOP, 100 - size.cx / 2, 60},
      {TA_LEFT | TA_BASELINE, 100, 60 - ascent},
      {TA_LEFT | TA_BOTTOM, 100, 60 - size.cy},
  };
  for (const Case& c : cases) {
    // A new canvas for each case, so that no pixels of the previous alignment remain.
    Canvas draw(200, 120, -27);
    SetTextAlign(draw.dc(), c.align);
    SetBkMode(draw.dc(), OPAQUE);
    // Blue differs from the zeroed canvas, which makes the background fill itself count as ink and
    // shows the extent of the cell.
    SetBkColor(draw.dc(), RGB(0, 0, 255));
    ASSERT_TRUE(ExtTextOutA(draw.dc(), 100, 60, 0, nullptr, "HH", 2, nullptr));
    RECT cell{c.left, c.top, c.left + size.cx, c.top + size.cy};
    // The opaque background covers exactly the cell; the glyphs lie inside it.
    EXPECT_TRUE(Inside(draw.Ink(), cell)) << "align " << c.align;
    // Two opposite corners are filled while the pixels just left of and just below the cell are
    // untouched, which pins the cell's position and size to the pixel.
    EXPECT_EQ(0x0000FFu, draw.At(cell.left, cell.top)) << "align " << c.align;
    EXPECT_EQ(0x0000FFu, draw.At(cell.right - 1, cell.bottom - 1)) << "align " << c.align;
    EXPECT_EQ(0u, draw.At(cell.left - 1, cell.top)) << "align " << c.align;
    EXPECT_EQ(0u, draw.At(cell.left, cell.bottom)) << "align " << c.align;
    // White ink over the blue background.
    bool white = false;
    for (LONG y = cell.top; y < cell.bottom; ++y)
      for (LONG x = cell.left; x < cell.right; ++x)
        white |= draw.At(x, y) == 0xFFFFFFu;
    EXPECT_TRUE(white) << "align " << c.align;
  }
}

TEST(GdiText, ColoursClippingAndOpaqueRectangle)
{
  // Without smoothing a pixel is either fully set or untouched, which the two-value check below
  // relies on.
  Canvas canvas(120, 60, -40, "Arial", FW_BOLD, NONANTIALIASED_QUALITY);
  ASSERT_TRUE(canvas.Ready());
  SetTextColor(canvas.dc(), RGB(255, 0, 0));
  SetBkMode(canvas.dc(), TRANSPARENT);
  // The text starts at (5, 0), left of and above this rectangle, so there is something to cut off.
  RECT clip{10, 10, 40, 30};
  ASSERT_TRUE(ExtTextOutA(canvas.dc(), 5, 0, ETO_CLIPPED, &clip, "MMM", 3, nullptr));
  RECT ink = canvas.Ink();
  EXPECT_FALSE(Empty(ink));
  EXPECT_TRUE(Inside(ink, clip)) << ink.left << "," << ink.top << " " << ink.right << "," << ink.bottom;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      uint32_t p = canvas.At(x, y);
      // RGB() keeps red in its lowest byte, whereas the section's pixels have it in the third, so
      // full red reads as 0x00FF0000.
      EXPECT_TRUE(p == 0 || p == 0x00FF0000u) << "bi-level red expected, got " << std::hex << p;
    }

  // Lies to the right of the clip rectangle, which ends at 40, so the earlier text cannot reach
  // these pixels.
  RECT box{50, 5, 70, 25};
  SetBkColor(canvas.dc(), RGB(1, 2, 3));
  // With no text the call only fills the rectangle.
  ASSERT_TRUE(ExtTextOutA(canvas.dc(), 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr));
  EXPECT_EQ(0x010203u, canvas.At(50, 5));
  EXPECT_EQ(0x010203u, canvas.At(69, 24));
  // The right and bottom edges are exclusive: 69 and 24 are the last column and row filled.
  EXPECT_EQ(0u, canvas.At(70, 24));
  EXPECT_EQ(0u, canvas.At(69, 25));
}

TEST(GdiText, ExtentsGrowWithTheTextAndTheHeight)
{
  // One pixel is enough here, as these canvases are only measured and not drawn on.
  Canvas small(1, 1, -13), middle(1, 1, -27), large(1, 1, -53);
  ASSERT_TRUE(small.Ready() && middle.Ready() && large.Ready());
  EXPECT_LT(middle.Extent("i").cx, middle.Extent("ii").cx);
  EXPECT_EQ(middle.Extent("i").cx * 3, middle.Extent("iii").cx) << "whole-pixel advances add up";
  EXPECT_LT(middle.Extent("i").cx, middle.Extent("W").cx);
  EXPECT_EQ(middle.Extent("").cy, middle.Extent("Wg").cy) << "one cell height for every string";
  EXPECT_EQ(0, middle.Extent("").cx);
  // Cell height = Windows ascent + descent of the Arial metrics (1.117 em).
  struct Case {
    // A reference, because a copied Canvas would delete the same handles a second time.
    const Canvas& canvas;
    int em;
  } cases[] = {{small, 13}, {middle, 27}, {large, 53}};
  int previous = 0;
  for (const Case& c : cases) {
    SIZE size = c.canvas.Extent("Hello");
    // For 27 the formula gives 30.16, so a cell of 30 or 31 rows passes.
    EXPECT_NEAR(c.em * 2288.0 / 2048.0, size.cy, 1.0) << c.em;
    EXPECT_GT(size.cx, previous) << c.em;
    previous = size.cx;
  }
  // A positive height asks for the cell height.
  Canvas cell(1, 1, 30);
  ASSERT_TRUE(cell.Ready());
  EXPECT_NEAR(30, cell.Extent("H").cy, 1);
  // "Arial" is the metric-compatible face: the same advances as Liberation Sans.
  Canvas liberation(1, 1, -27, "Liberation Sans");
  ASSERT_TRUE(liberation.Ready());
  // A long text adds up any difference in single advances, so equal totals mean more than one
  // matching letter would.
  const std::string text = "The quick brown fox jumps over the lazy dog 0123456789";
  EXPECT_EQ(liberation.Extent(text).cx, middle.Extent(text).cx);
}

TEST(GdiText, UnknownFaceFallsBackToADefaultFont)
{
  Canvas canvas(100, 40, -20, "No Such Face Anywhere");
  ASSERT_TRUE(canvas.Ready()) << "an unknown face still gives a font";
  SIZE size = canvas.Extent("Ab");
  EXPECT_GT(size.cx, 0);
  EXPECT_GT(size.cy, 0);
  ASSERT_TRUE(ExtTextOutA(canvas.dc(), 0, 0, 0, nullptr, "Ab", 2, nullptr));
  EXPECT_FALSE(Empty(canvas.Ink()));
  EXPECT_TRUE(Inside(canvas.Ink(), RECT{0, 0, size.cx, size.cy}));
}

TEST(GdiText, BottomUpSectionsStoreTheLastRowFirst)
{
  Canvas down(40, 40, -20), up(40, 40, -20, "Arial", FW_BOLD, ANTIALIASED_QUALITY, false);
  ASSERT_TRUE(down.Ready() && up.Ready());
  ASSERT_TRUE(ExtTextOutA(down.dc(), 2, 0, 0, nullptr, "Tg", 2, nullptr));
  ASSERT_TRUE(ExtTextOutA(up.dc(), 2, 0, 0, nullptr, "Tg", 2, nullptr));
  ASSERT_FALSE(Empty(down.Ink()));
  // Differences are counted and checked once, so a mismatch gives one message instead of up to
  // 1600. Memory row 39 - y of the bottom-up section has to match row y of the top-down one.
  int differences = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      differences += up.Memory((39 - y) * 40 + x) != down.Memory(y * 40 + x);
  EXPECT_EQ(0, differences) << "the same picture, rows stored in the other order";
}

TEST(Gdi, ObjectsAndDeviceContextsFailAsDocumented)
{
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 8;
  info.bmiHeader.biHeight = -8;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  // Starts out non-null so that the check below can tell that the failed call cleared it.
  void* bits = &info;
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  EXPECT_EQ(nullptr, bits);
  // From here one field at a time is changed, so each failure has a single cause: first the depth,
  // then the zero width.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biWidth = 0;
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  info.bmiHeader.biWidth = 8;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, bitmap);

  HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(first);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(96, GetDeviceCaps(first, LOGPIXELSY));
  EXPECT_EQ(96, GetDeviceCaps(first, LOGPIXELSX));
  // The address of an ordinary struct stands for a handle that was never issued; the calls have to
  // reject it.
  EXPECT_EQ(0, GetDeviceCaps(reinterpret_cast<HDC>(&info), LOGPIXELSY));
  EXPECT_EQ(nullptr, CreateCompatibleDC(reinterpret_cast<HDC>(&info)));

  HGDIOBJ original = SelectObject(first, bitmap);
  EXPECT_NE(nullptr, original) << "the DC's first bitmap comes back";
  EXPECT_EQ(nullptr, SelectObject(second, bitmap)) << "a bitmap lives in one DC at a time";
  // A refused mode returns 0 and leaves the current one in place, as the next line confirms.
  EXPECT_EQ(0, SetMapMode(first, 8)) << "only MM_TEXT";
  EXPECT_EQ(MM_TEXT, GetMapMode(first));
  EXPECT_EQ(0, SetBkMode(first, 7));
  EXPECT_EQ(COLORREF(CLR_INVALID), SetTextColor(nullptr, 0));

  // Deleting a selected bitmap succeeds and frees it with its DC; its handle is then gone.
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(nullptr, SelectObject(second, bitmap));
  EXPECT_TRUE(ExtTextOutA(first, 0, 0, 0, nullptr, "x", 1, nullptr)) << "still drawable";
  EXPECT_TRUE(DeleteDC(first));
  EXPECT_FALSE(DeleteDC(first));
  EXPECT_TRUE(DeleteDC(second));

  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects stay";
  // Starts at 1 because black is 0: the check below passes only if the call really wrote the
  // colour.
  COLORREF colour = 1;
  EXPECT_TRUE(win32::GdiBrushColour(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), colour));
  EXPECT_EQ(0u, colour);
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  EXPECT_TRUE(win32::GdiBrushColour(brush, colour));
  EXPECT_EQ(RGB(10, 20, 30), colour);
  EXPECT_TRUE(DeleteObject(brush));
  // The handle of a deleted brush no longer yields a colour, and neither does the null brush,
  // which paints nothing.
  EXPECT_FALSE(win32::GdiBrushColour(brush, colour));
  EXPECT_FALSE(win32::GdiBrushColour(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), colour));

  SIZE size;
  EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "x", 1, &size));
  EXPECT_FALSE(ExtTextOutA(nullptr, 0, 0, 0, nullptr, "x", 1, nullptr));
}

TEST(Gdi, MulDivRoundsHalfAwayFromZero)
{
  // Worked examples: 10 * 96 / 72 is 13.33 and gives 13; 5 / 2 is 2.5 and gives 3; 21 / -2 is
  // -10.5 and gives -11. A zero divisor and a result that does not fit in an int both give -1. In
  // the last case only the product overflows 32 bits, so the exact result INT_MAX has to come
  // back.
  struct Case {
    int a, b, c, result;
  } cases[] = {
      {20, 96, 72, 27}, {10, 96, 72, 13}, {40, 96, 72, 53}, {40, 48, 72, 27},
      {-20, 96, 72, -27}, {5, 1, 2, 3}, {-5, 1, 2, -3}, {7, 3, -2, -11},
      {1, 1, 0, -1}, {INT_MAX, 2, 1, -1}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, MulDiv(c.a, c.b, c.c)) << c.a << "*" << c.b << "/" << c.c;
}

} // namespace
