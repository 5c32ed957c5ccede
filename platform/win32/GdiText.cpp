// Text extents and text drawing into a memory DC's bitmap.
#include <algorithm>

#include "GdiFont.h"

using namespace win32;

namespace {

// A pixel rectangle, right and bottom excluded.
struct Box {
  int left, top, right, bottom;
  // Also true for the inverted boxes Intersect yields when its inputs don't meet: columns 0 to 10
  // and 20 to 30 give left 20 and right 10.
  bool Empty() const { return left >= right || top >= bottom; }
};

Box Intersect(const Box& a, const Box& b)
{
  return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
}

// Sorts the edges, so a rectangle given with left and right or top and bottom swapped covers the
// same area.
Box FromRect(const RECT& r)
{
  return Box{int(std::min(r.left, r.right)), int(std::min(r.top, r.bottom)),
             int(std::max(r.left, r.right)), int(std::max(r.top, r.bottom))};
}

// COLORREF keeps red in the low byte and the bitmap keeps it in the third: 0x0000FF becomes
// 0xFF0000.
uint32_t PixelOf(COLORREF colour)
{
  return uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 |
         uint32_t(GetBValue(colour));
}

// src over dst with coverage 0..255, channel by channel.
uint32_t Blend(uint32_t dst, uint32_t src, unsigned coverage)
{
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    unsigned d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
    // Adding 127 rounds to the nearest value: 100 under 200 at coverage 64 gives (19100 + 12800 +
    // 127) / 255 = 125.
    out |= uint32_t((d * (255 - coverage) + s * coverage + 127) / 255) << shift;
  }
  return out;
}

// Does no clipping of its own; the box must already lie within the bitmap.
void Fill(GdiBitmap& bitmap, const Box& box, uint32_t pixel)
{
  if (box.Empty())
    return;
  for (int y = box.top; y < box.bottom; ++y)
    std::fill(bitmap.Row(y) + box.left, bitmap.Row(y) + box.right, pixel);
}

void DrawGlyph(GdiBitmap& bitmap, const Box& clip, const GlyphCoverage& glyph, int x0, int y0,
               uint32_t pixel)
{
  Box area = Intersect(clip, Box{x0, y0, x0 + glyph.width, y0 + glyph.rows});
  for (int y = area.top; y < area.bottom; ++y) {
    uint32_t* row = bitmap.Row(y);
    // Shifted back by x0 so that the bitmap column indexes it directly: with x0 = 5, width 8 and
    // the glyph's third row, the shift is 16 - 5 = 11, and column 5 reads value 16.
    const uint8_t* cover = glyph.coverage.data() + size_t(y - y0) * glyph.width - x0;
    for (int x = area.left; x < area.right; ++x)
      if (unsigned a = cover[x])
        row[x] = a == 255 ? pixel : Blend(row[x], pixel, a);
  }
}

FontFace* FaceOf(const GdiDC& dc)
{
  return dc.font ? dc.font->face.get() : nullptr;
}

} // namespace

BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size)
{
  if (!size || count < 0 || (count > 0 && !text))
    return FALSE;
  std::lock_guard<std::mutex> lock(GdiLock());
  GdiDC* record = FindGdiDC(dc);
  FontFace* face = record ? FaceOf(*record) : nullptr;
  if (!face)
    return FALSE;
  long width = 0;
  for (int i = 0; i < count; ++i)
    width += face->Advance((unsigned char)text[i]);
  size->cx = LONG(width);
  size->cy = face->Height();
  return TRUE;
}

BOOL WINAPI ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text,
                        UINT count, const INT* advances)
{
  if (count > 0 && !text)
    return FALSE;
  std::lock_guard<std::mutex> lock(GdiLock());
  GdiDC* record = FindGdiDC(dc);
  if (!record || !record->bitmap)
    return FALSE;
  GdiBitmap& bitmap = *record->bitmap;
  Box clip{0, 0, bitmap.width, bitmap.height};
  if (rect && (options & ETO_CLIPPED))
    clip = Intersect(clip, FromRect(*rect));
  const uint32_t back = PixelOf(record->backColour);
  // Runs before the empty-text return and needs no font, so a call with no characters can be used
  // to fill a rectangle. It ignores backMode.
  if (rect && (options & ETO_OPAQUE))
    Fill(bitmap, Intersect(Box{0, 0, bitmap.width, bitmap.height}, FromRect(*rect)), back);
  if (count == 0)
    return TRUE;
  FontFace* face = FaceOf(*record);
  if (!face)
    return FALSE;

  // The width is needed before drawing, for the alignment and the background cell. Caller-supplied
  // advances replace the font's own here and in the drawing loop, so both agree.
  long total = 0;
  for (UINT i = 0; i < count; ++i)
    total += advances ? advances[i] : face->Advance((unsigned char)text[i]);
  long left = x;
  // TA_CENTER contains the TA_RIGHT bit, so the masked value is compared whole. With x = 100 and
  // total = 40, left is 80 when centred and 60 when right-aligned.
  switch (record->textAlign & TA_CENTER) {
  case TA_CENTER: left = x - total / 2; break;
  case TA_RIGHT: left = x - total; break;
  default: break;
  }
  long baseline = y + face->Ascent();
  // With y = 10, ascent 12 and descent 3, the baseline is 22 for top, 10 for baseline and 7 for
  // bottom alignment.
  switch (record->textAlign & TA_BASELINE) {
  case TA_BASELINE: baseline = y; break;
  case TA_BOTTOM: baseline = y - face->Descent(); break;
  default: break;
  }
  // Painted before the glyphs, whose partly covered edge pixels then blend with the back colour.
  if (record->backMode == OPAQUE) {
    long top = baseline - face->Ascent();
    Box cell{int(std::max<long>(left, -1)), int(std::max<long>(top, -1)),
             int(std::min<long>(left + total, bitmap.width + 1)),
             int(std::min<long>(top + face->Height(), bitmap.height + 1))};
    Fill(bitmap, Intersect(clip, cell), back);
  }
  const uint32_t ink = PixelOf(record->textColour);
  // Pens this far outside any bitmap draw nothing (and keep the arithmetic in range).
  constexpr long kFar = 1L << 20;
  const bool rowVisible = baseline > -kFar && baseline < kFar;
  long pen = left;
  GlyphCoverage glyph;
  for (UINT i = 0; i < count; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (rowVisible && pen > -kFar && pen < kFar && face->Render(c, glyph) &&
        !glyph.coverage.empty())
      DrawGlyph(bitmap, clip, glyph, int(pen) + glyph.left, int(baseline) - glyph.top, ink);
    // The pen moves even when nothing was drawn, so a missing or far-off glyph still takes its
    // space.
    pen += advances ? advances[i] : face->Advance(c);
  }
  return TRUE;
}

BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int count)
{
  // Rejected before the conversion to UINT, which would turn -1 into a count of over four billion.
  // The lock is left to ExtTextOutA.
  if (count < 0)
    return FALSE;
  return ExtTextOutA(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}
