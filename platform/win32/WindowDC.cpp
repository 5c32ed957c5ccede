// Device contexts of windows: a window DC is a GDI memory DC over a picture of the client
// area, read from the X11 window when the DC is taken and put back when it is released, so
// every GDI call that draws into memory DCs draws into windows too. FillRect.
#include <X11/Xutil.h>

#include <cstring>
#include <unordered_map>

#include "GdiObjects.h"
#include "WindowSystem.h"

using namespace win32;

namespace {

// Ties a DC handle to its window and picture, so that ReleaseDC knows where the pixels go.
struct WindowDC {
  HWND hwnd;        // null for the screen DC (GetDC(NULL)), which is never put anywhere
  GdiBitmap* bitmap; // the client area's picture, owned by the DC
};

// Under the GDI lock.
std::unordered_map<HDC, WindowDC>& WindowDCs()
{
  // Built on first use, so it is ready however early a DC is requested.
  static std::unordered_map<HDC, WindowDC> dcs;
  return dcs;
}

int Shift(unsigned long mask)
{
  int shift = 0;
  // Counts the zero bits below the mask: 0xFF00 gives 8. An empty mask gives 0 instead of looping
  // forever.
  while (mask && !(mask & 1))
    mask >>= 1, ++shift;
  return shift;
}

// A TrueColor window's pixels and 0x00RRGGBB converted both ways.
struct PixelFormat {
  // The masks must stay declared before the shifts, because members are initialised in declaration
  // order and the shifts are computed from the masks.
  unsigned long red, green, blue;
  int redShift, greenShift, blueShift;
  explicit PixelFormat(const Visual* visual)
      : red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask),
        redShift(Shift(red)), greenShift(Shift(green)), blueShift(Shift(blue))
  {
  }
  // The common layout: 32-bit pixels 0x00RRGGBB in the machine's byte order, one memcpy.
  bool Native(const XImage* image) const
  {
    // On a little-endian machine the first byte in memory of the value 1 is 1.
    const uint16_t probe = 1;
    bool littleEndian = *reinterpret_cast<const uint8_t*>(&probe) == 1;
    return image->bits_per_pixel == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF &&
           image->byte_order == (littleEndian ? LSBFirst : MSBFirst);
  }
  uint32_t ToRgb(unsigned long pixel) const
  {
    // Scales a channel of any width to 0..255. With the 5-bit mask 0xF800 the maximum is 31, so a
    // stored 16 becomes 16 * 255 / 31 = 131. A missing channel gives 0 and avoids a division by
    // zero.
    auto channel = [](unsigned long p, unsigned long mask, int shift) {
      unsigned long max = mask >> shift;
      return max ? uint32_t(((p & mask) >> shift) * 255 / max) : 0u;
    };
    return channel(pixel, red, redShift) << 16 | channel(pixel, green, greenShift) << 8 |
           channel(pixel, blue, blueShift);
  }
  unsigned long FromRgb(uint32_t rgb) const
  {
    // The added 127 rounds to nearest, so values survive the way there and back: 131 becomes (131
    // * 31 + 127) / 255 = 16 again. The shift binds tighter than the final mask.
    auto channel = [](uint32_t value, unsigned long mask, int shift) {
      unsigned long max = mask >> shift;
      return ((value * max + 127) / 255) << shift & mask;
    };
    return channel((rgb >> 16) & 0xFF, red, redShift) | channel((rgb >> 8) & 0xFF, green, greenShift) |
           channel(rgb & 0xFF, blue, blueShift);
  }
};

bool TrueColourWindow(Display* display, Window window, XWindowAttributes& attributes)
{
  X11ErrorTrap trap(display);
  // XGetImage fails on a window that is not viewable, and pixels put into one would be lost. The
  // caller gets the filled attributes for the visual and depth.
  return XGetWindowAttributes(display, window, &attributes) && !trap.Failed() &&
         attributes.visual->c_class == TrueColor && attributes.map_state == IsViewable;
}

// The window's current picture, or the class background where X11 cannot give it.
std::vector<uint32_t> ReadClient(Display* display, HWND hwnd, int width, int height,
                                 uint32_t background, bool erase)
{
  // Filled with the background at the start, so each early return and each failed read below still
  // gives a complete picture of the right size.
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), background);
  XWindowAttributes attributes;
  if (erase || width == 0 || height == 0 ||
      !TrueColourWindow(display, WindowFromHwnd(hwnd), attributes))
    return pixels;
  // Reading can fail even for a viewable window, for instance when part of it lies off the screen.
  // The trap turns that into the background picture.
  X11ErrorTrap trap(display);
  XImage* image = XGetImage(display, WindowFromHwnd(hwnd), 0, 0, unsigned(width), unsigned(height),
                            AllPlanes, ZPixmap);
  bool failed = trap.Failed();
  if (image && !failed) {
    PixelFormat format(attributes.visual);
    for (int y = 0; y < height; ++y) {
      uint32_t* row = &pixels[size_t(y) * size_t(width)];
      if (format.Native(image)) {
        // Copied row by row, since an X11 row may carry padding behind its pixels.
        std::memcpy(row, image->data + size_t(y) * size_t(image->bytes_per_line),
                    size_t(width) * 4);
        // The top byte of an X11 pixel is unused and may hold anything, so it is cleared to keep
        // 0x00RRGGBB.
        for (int x = 0; x < width; ++x)
          row[x] &= 0xFFFFFF;
      } else {
        for (int x = 0; x < width; ++x)
          row[x] = format.ToRgb(XGetPixel(image, x, y));
      }
    }
  }
  if (image)
    XDestroyImage(image);
  return pixels;
}

void PutClient(Display* display, HWND hwnd, const std::vector<uint32_t>& pixels, int width,
               int height)
{
  XWindowAttributes attributes;
  if (width == 0 || height == 0 || !TrueColourWindow(display, WindowFromHwnd(hwnd), attributes))
    return;
  // Created without data so that Xlib works out the padded row length first; the buffer is then
  // sized from it.
  XImage* image = XCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, 0,
                               nullptr, unsigned(width), unsigned(height), 32, 0);
  if (!image)
    return;
  std::vector<char> data(size_t(image->bytes_per_line) * size_t(height));
  image->data = data.data();
  PixelFormat format(attributes.visual);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = &pixels[size_t(y) * size_t(width)];
    if (format.Native(image))
      std::memcpy(image->data + size_t(y) * size_t(image->bytes_per_line), row, size_t(width) * 4);
    else
      for (int x = 0; x < width; ++x)
        XPutPixel(image, x, y, format.FromRgb(row[x]));
  }
  // The window can vanish between the check above and the drawing, so errors from these requests
  // are caught.
  X11ErrorTrap trap(display);
  GC gc = XCreateGC(display, WindowFromHwnd(hwnd), 0, nullptr);
  XPutImage(display, WindowFromHwnd(hwnd), gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
  XFreeGC(display, gc);
  trap.Failed();
  image->data = nullptr; // the vector owns the bytes
  XDestroyImage(image);
}

// The colour of a brush: a system colour brush (COLOR_x + 1) or a GDI brush.
bool BrushColour(HBRUSH brush, COLORREF& colour)
{
  uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  // Values this small are colour indexes plus one, not handles: COLOR_WINDOW + 1 is 6 and gives
  // index 5. Null falls through to the GDI lookup.
  if (value >= 1 && value <= 31) {
    colour = GetSysColor(int(value) - 1);
    return true;
  }
  return GdiBrushColour(brush, colour);
}

uint32_t Rgb(COLORREF colour)
{
  // COLORREF keeps red in the lowest byte, the pictures keep blue there: RGB(255, 128, 0) is
  // 0x0080FF as a COLORREF and becomes 0xFF8000.
  return uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
}

HDC MakeDC(HWND hwnd, std::vector<uint32_t> pixels, int width, int height)
{
  std::lock_guard<std::mutex> lock(GdiLock());
  auto bitmap = std::make_unique<GdiBitmap>();
  bitmap->width = width;
  bitmap->height = height;
  // Row 0 is the top row, matching the order in which ReadClient and PutClient walk the X11 image.
  bitmap->topDown = true;
  bitmap->pixels = std::move(pixels);
  GdiBitmap* picture = static_cast<GdiBitmap*>(AddGdiObject(std::move(bitmap)));
  auto dc = std::make_unique<GdiDC>();
  dc->bitmap = picture;
  dc->font = StockFont(SYSTEM_FONT);
  dc->brush = StockBrush(WHITE_BRUSH);
  // The new DC counts as a user of its bitmap, font and brush. ReleaseDC gives these selections
  // back, so the two must stay in step.
  for (GdiObject* object : {static_cast<GdiObject*>(dc->bitmap), static_cast<GdiObject*>(dc->font),
                            static_cast<GdiObject*>(dc->brush)})
    if (object)
      ++object->selections;
  HDC handle = AddGdiDC(std::move(dc));
  WindowDCs()[handle] = WindowDC{hwnd, picture};
  return handle;
}

// A DC for the window's client area; erase fills it with the class background first.
HDC WindowClientDC(HWND hwnd, bool erase)
{
  Display* display = XDisplay();
  int width, height;
  HBRUSH background;
  {
    // Size and brush are copied out, and the window lock is released before the X11 read and
    // before MakeDC takes the GDI lock.
    std::lock_guard<std::mutex> lock(System().mutex);
    WindowRecord* record = FindRecord(hwnd);
    if (!record || !display) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    width = record->ClientWidth();
    height = record->ClientHeight();
    background = record->cls->background;
  }
  COLORREF colour = 0;
  // A class without a usable brush gets black.
  if (!BrushColour(background, colour))
    colour = 0;
  return MakeDC(hwnd, ReadClient(display, hwnd, width, height, Rgb(colour), erase), width, height);
}

} // namespace

HDC WINAPI GetDC(HWND hwnd)
{
  if (!hwnd) // the screen: drawing there shows nowhere, but the DC answers like one
    return MakeDC(nullptr, std::vector<uint32_t>(1, 0), 1, 1);
  return WindowClientDC(hwnd, false);
}

int WINAPI ReleaseDC(HWND, HDC dc)
{
  WindowDC window;
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  {
    std::lock_guard<std::mutex> lock(GdiLock());
    auto found = WindowDCs().find(dc);
    GdiDC* record = FindGdiDC(dc);
    if (found == WindowDCs().end() || !record)
      return 0;
    window = found->second;
    // Removing the entry first makes a second release of the same handle return 0.
    WindowDCs().erase(found);
    // A copy is needed because the bitmap is freed below, while the drawing to X11 happens after
    // the GDI lock is released.
    pixels = window.bitmap->pixels;
    width = window.bitmap->width;
    height = window.bitmap->height;
    ReleaseSelection(record->font);
    ReleaseSelection(record->brush);
    // The program may have another bitmap selected at this point. Its selection is given back, but
    // the pixels put into the window are still those of the window's own picture.
    if (record->bitmap != window.bitmap)
      ReleaseSelection(record->bitmap);
    RemoveGdiDC(record);
    // Set before the release, so that giving up the last selection also deletes the picture.
    window.bitmap->deletePending = true;
    ReleaseSelection(window.bitmap); // frees the picture
  }
  Display* display = XDisplay();
  // The screen DC has no window, and a window may be destroyed while its DC is out; in both cases
  // the pixels are dropped.
  if (window.hwnd && display && IsWindow(window.hwnd)) {
    PutClient(display, window.hwnd, pixels, width, height);
    XFlush(display);
  }
  return 1;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
  if (!paint)
    return nullptr;
  *paint = PAINTSTRUCT{};
  // The paint rectangle is the whole client area, not just the part that became invalid.
  GetClientRect(hwnd, &paint->rcPaint);
  bool erase = false;
  {
    std::lock_guard<std::mutex> lock(System().mutex);
    if (WindowRecord* record = FindRecord(hwnd)) {
      erase = record->needsErase;
      // Both flags are cleared before the program draws, so an invalidation made while painting is
      // kept and leads to another paint.
      record->needsPaint = false;
      record->needsErase = false;
    }
  }
  paint->hdc = WindowClientDC(hwnd, erase); // erased with the class brush when asked to
  return paint->hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
  // The release copies the picture to the window, so what was drawn since BeginPaint appears in
  // one go.
  if (paint && paint->hdc)
    ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}

int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
  COLORREF colour;
  if (!rect || !BrushColour(brush, colour))
    return 0;
  std::lock_guard<std::mutex> lock(GdiLock());
  GdiDC* record = FindGdiDC(dc);
  if (!record || !record->bitmap)
    return 0;
  GdiBitmap& bitmap = *record->bitmap;
  // Clipped to the bitmap, with right and bottom exclusive. On a 100 x 200 bitmap the rectangle
  // (-5, 10, 50, 300) fills columns 0 to 49 and rows 10 to 199. An empty rectangle draws nothing
  // and still returns 1.
  int left = std::max<int>(0, rect->left), top = std::max<int>(0, rect->top);
  int right = std::min<int>(bitmap.width, rect->right),
      bottom = std::min<int>(bitmap.height, rect->bottom);
  uint32_t rgb = Rgb(colour);
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = bitmap.Row(y);
    for (int x = left; x < right; ++x)
      row[x] = rgb;
  }
  return 1;
}
