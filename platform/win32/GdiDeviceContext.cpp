// Memory device contexts and their attributes, device capabilities and MulDiv.
#include <climits>

#include "GdiObjects.h"

using namespace win32;

namespace {

constexpr int kDotsPerInch = 96;

// Runs change on the DC's record under the lock; fallback for an unknown DC.
template <typename T, typename F>
T WithDC(HDC dc, T fallback, F change)
{
  // The lock is held across both the lookup and the change, so a DeleteDC on another thread cannot
  // remove the record in between.
  std::lock_guard<std::mutex> lock(GdiLock());
  GdiDC* record = FindGdiDC(dc);
  return record ? change(*record) : fallback;
}

} // namespace

HDC WINAPI CreateCompatibleDC(HDC dc)
{
  std::lock_guard<std::mutex> lock(GdiLock());
  // The source DC is only checked for existence: none of its attributes are copied, and a null DC
  // is accepted.
  if (dc && !FindGdiDC(dc))
    return nullptr;
  auto record = std::make_unique<GdiDC>();
  record->bitmap = StockBitmap();
  record->font = StockFont(SYSTEM_FONT);
  record->brush = StockBrush(WHITE_BRUSH);
  // Each selected stock object counts one more selection, which DeleteDC gives back. A stock
  // object that could not be had is null and is skipped.
  for (GdiObject* object : {static_cast<GdiObject*>(record->bitmap),
                            static_cast<GdiObject*>(record->font),
                            static_cast<GdiObject*>(record->brush)})
    if (object)
      ++object->selections;
  return AddGdiDC(std::move(record));
}

BOOL WINAPI DeleteDC(HDC dc)
{
  std::lock_guard<std::mutex> lock(GdiLock());
  GdiDC* record = FindGdiDC(dc);
  if (!record)
    return FALSE;
  // The selections are read from the record, so they are released before it is removed.
  ReleaseSelection(record->bitmap);
  ReleaseSelection(record->font);
  ReleaseSelection(record->brush);
  RemoveGdiDC(record);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC dc, int index)
{
  // The answers are the same for every known DC. An unknown DC and an index not listed here both
  // give 0.
  return WithDC(dc, 0, [index](GdiDC&) {
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return kDotsPerInch;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    default:
      return 0;
    }
  });
}

int WINAPI SetMapMode(HDC dc, int mode)
{
  return WithDC(dc, 0, [mode](GdiDC& r) {
    // Modes other than MM_TEXT are refused with 0, and the record keeps its mode.
    if (mode != MM_TEXT)
      return 0;
    int previous = r.mapMode;
    r.mapMode = mode;
    return previous;
  });
}

int WINAPI GetMapMode(HDC dc)
{
  return WithDC(dc, 0, [](GdiDC& r) { return r.mapMode; });
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour)
{
  return WithDC(dc, COLORREF(CLR_INVALID), [colour](GdiDC& r) {
    COLORREF previous = r.textColour;
    // The top byte is cleared, so 0xFF102030 is stored as 0x00102030 and a stored colour cannot be
    // mistaken for CLR_INVALID.
    r.textColour = colour & 0x00FFFFFF;
    return previous;
  });
}

COLORREF WINAPI GetTextColor(HDC dc)
{
  return WithDC(dc, COLORREF(CLR_INVALID), [](GdiDC& r) { return r.textColour; });
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour)
{
  return WithDC(dc, COLORREF(CLR_INVALID), [colour](GdiDC& r) {
    COLORREF previous = r.backColour;
    r.backColour = colour & 0x00FFFFFF;
    return previous;
  });
}

COLORREF WINAPI GetBkColor(HDC dc)
{
  return WithDC(dc, COLORREF(CLR_INVALID), [](GdiDC& r) { return r.backColour; });
}

int WINAPI SetBkMode(HDC dc, int mode)
{
  return WithDC(dc, 0, [mode](GdiDC& r) {
    if (mode != TRANSPARENT && mode != OPAQUE)
      return 0;
    int previous = r.backMode;
    r.backMode = mode;
    return previous;
  });
}

int WINAPI GetBkMode(HDC dc)
{
  return WithDC(dc, 0, [](GdiDC& r) { return r.backMode; });
}

UINT WINAPI SetTextAlign(HDC dc, UINT align)
{
  return WithDC(dc, UINT(GDI_ERROR), [align](GdiDC& r) {
    UINT previous = r.textAlign;
    r.textAlign = align;
    return previous;
  });
}

UINT WINAPI GetTextAlign(HDC dc)
{
  return WithDC(dc, UINT(GDI_ERROR), [](GdiDC& r) { return r.textAlign; });
}

int WINAPI MulDiv(int a, int b, int c)
{
  if (c == 0)
    return -1;
  // The 64-bit product of two ints cannot overflow; only the quotient has to be checked against
  // the int range.
  long long product = (long long)a * b;
  long long quotient = product / c;
  long long remainder = product % c;
  // Rounds to the nearest integer, halves away from zero: 7 * 1 / 2 has quotient 3 and remainder
  // 1, and 2 >= 2 makes it 4; -7 * 1 / 2 gives -4. The sign comes from product and c because a
  // quotient of 0 has none.
  if (2 * (remainder < 0 ? -remainder : remainder) >= (c < 0 ? -(long long)c : c))
    quotient += ((product < 0) != (c < 0)) ? -1 : 1;
  // An out-of-range result gives -1, as division by zero does, so callers cannot tell either from
  // a true -1.
  if (quotient > INT_MAX || quotient < INT_MIN)
    return -1;
  return int(quotient);
}
