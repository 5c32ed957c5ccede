// The GDI handle table, the stock objects, brushes, DIB sections, SelectObject and
// DeleteObject.
#include "GdiObjects.h"

#include <cstring>
#include <unordered_map>

#include "GdiFont.h"

namespace win32 {

namespace {

// Keeps the records behind GDI handles alive and decides when each is freed. A record's own
// address serves as its handle, so a lookup compares the handle with the table's keys and follows
// only a pointer it found there. Objects start with no selections; SelectObject raises the count
// of the chosen object and gives up the one it replaces. DeleteObject frees an unselected object
// at once and marks a selected one, which ReleaseSelection then frees when the last DC lets go.
// The functions that take GdiLock() call helpers that expect it to be held already.
struct Table {
  std::unordered_map<GdiObject*, std::unique_ptr<GdiObject>> objects;
  std::unordered_map<GdiDC*, std::unique_ptr<GdiDC>> dcs;
};

Table& TheTable()
{
  static Table table;
  return table;
}

GdiObject* AddStock(std::unique_ptr<GdiObject> object)
{
  object->stock = true;
  return static_cast<GdiObject*>(AddGdiObject(std::move(object)));
}

} // namespace

// The mutex is not recursive, so code that holds it must not call GetStockObject, SelectObject or
// another function that locks it.
std::mutex& GdiLock()
{
  static std::mutex mutex;
  return mutex;
}

GdiObject* FindGdiObject(HGDIOBJ object)
{
  auto& objects = TheTable().objects;
  auto found = objects.find(static_cast<GdiObject*>(object));
  // An object marked by DeleteObject counts as unknown here, so it can't be selected again while
  // it waits to be freed.
  if (found == objects.end() || found->first->deletePending)
    return nullptr;
  return found->first;
}

GdiDC* FindGdiDC(HDC dc)
{
  auto& dcs = TheTable().dcs;
  auto found = dcs.find(reinterpret_cast<GdiDC*>(dc));
  return found == dcs.end() ? nullptr : found->first;
}

HGDIOBJ AddGdiObject(std::unique_ptr<GdiObject> object)
{
  // The address is taken before the move empties the pointer, and it stays the same because only
  // ownership changes hands.
  GdiObject* record = object.get();
  TheTable().objects.emplace(record, std::move(object));
  return record;
}

HDC AddGdiDC(std::unique_ptr<GdiDC> dc)
{
  GdiDC* record = dc.get();
  TheTable().dcs.emplace(record, std::move(dc));
  return reinterpret_cast<HDC>(record);
}

// Destroys the DC record only. The counts of the objects selected into it are not lowered here;
// that is the work of ReleaseSelection.
void RemoveGdiDC(GdiDC* dc)
{
  TheTable().dcs.erase(dc);
}

void ReleaseSelection(GdiObject* object)
{
  if (!object)
    return;
  if (object->selections > 0)
    --object->selections;
  // With one selection left and a delete pending, the count goes from 1 to 0 and the record is
  // destroyed here, so callers must not follow the pointer afterwards.
  if (object->selections == 0 && object->deletePending && !object->stock)
    TheTable().objects.erase(object);
}

GdiBitmap* StockBitmap()
{
  static GdiBitmap* bitmap = [] {
    auto record = std::make_unique<GdiBitmap>();
    record->width = record->height = 1;
    record->pixels.assign(1, 0);
    return static_cast<GdiBitmap*>(AddStock(std::move(record)));
  }();
  return bitmap;
}

GdiBrush* StockBrush(int index)
{
  static GdiBrush* brushes[6] = {};
  // This range check also bounds the index into both six-entry arrays.
  if (index < WHITE_BRUSH || index > NULL_BRUSH)
    return nullptr;
  if (!brushes[index]) {
    static const BYTE grey[] = {255, 192, 128, 64, 0, 0};
    auto record = std::make_unique<GdiBrush>();
    record->colour = RGB(grey[index], grey[index], grey[index]);
    record->hollow = index == NULL_BRUSH;
    brushes[index] = static_cast<GdiBrush*>(AddStock(std::move(record)));
  }
  return brushes[index];
}

GdiFont* StockFont(int index)
{
  static GdiFont* systemFont = nullptr;
  static GdiFont* guiFont = nullptr;
  static bool tried[2] = {};
  GdiFont** slot;
  LOGFONTA font{};
  std::strncpy(font.lfFaceName, "sans-serif", LF_FACESIZE - 1);
  if (index == SYSTEM_FONT) {
    slot = &systemFont;
    font.lfHeight = -16;
    font.lfWeight = FW_BOLD;
  } else if (index == DEFAULT_GUI_FONT) {
    slot = &guiFont;
    font.lfHeight = -11;
    font.lfWeight = FW_NORMAL;
  } else {
    return nullptr;
  }
  // One attempt per font: after a failure the slot stays null and later calls return null without
  // searching again.
  bool& once = tried[index == SYSTEM_FONT ? 0 : 1];
  if (!once) {
    once = true;
    if (std::unique_ptr<GdiFont> record = MakeGdiFont(font))
      *slot = static_cast<GdiFont*>(AddStock(std::move(record)));
  }
  return *slot;
}

// Takes the lock itself, so the caller must not hold it. On false, colour is left as it was.
bool GdiBrushColour(HBRUSH brush, COLORREF& colour)
{
  std::lock_guard<std::mutex> lock(GdiLock());
  GdiObject* object = FindGdiObject(brush);
  if (!object || object->kind != GdiKind::Brush)
    return false;
  GdiBrush* record = static_cast<GdiBrush*>(object);
  if (record->hollow)
    return false;
  colour = record->colour;
  return true;
}

} // namespace win32

using namespace win32;

HGDIOBJ WINAPI GetStockObject(int object)
{
  std::lock_guard<std::mutex> lock(GdiLock());
  if (object >= WHITE_BRUSH && object <= NULL_BRUSH)
    return StockBrush(object);
  if (object == SYSTEM_FONT || object == DEFAULT_GUI_FONT)
    return StockFont(object);
  return nullptr;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour)
{
  std::lock_guard<std::mutex> lock(GdiLock());
  auto record = std::make_unique<GdiBrush>();
  record->colour = colour & 0x00FFFFFF;
  return static_cast<HBRUSH>(AddGdiObject(std::move(record)));
}

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD)
{
  if (bits)
    *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section)
    return nullptr;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const long long width = header.biWidth;
  // Widened before the sign is turned, because negating the lowest 32-bit height would overflow.
  const long long height = header.biHeight < 0 ? -(long long)header.biHeight : header.biHeight;
  // The area limit is 2^26 pixels, or 256 MiB at four bytes each: 8192 by 8192 just passes, while
  // 32768 by 32768 fails although each side is allowed.
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
      header.biBitCount != 32 || header.biCompression != BI_RGB || width <= 0 || height <= 0 ||
      width > 32768 || height > 32768 || width * height > (1LL << 26))
    return nullptr;
  std::lock_guard<std::mutex> lock(GdiLock());
  auto record = std::make_unique<GdiBitmap>();
  record->width = int(width);
  record->height = int(height);
  record->topDown = header.biHeight < 0;
  record->pixels.assign(size_t(width * height), 0);
  if (bits)
    *bits = record->pixels.data();
  return static_cast<HBITMAP>(AddGdiObject(std::move(record)));
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object)
{
  std::lock_guard<std::mutex> lock(GdiLock());
  GdiDC* record = FindGdiDC(dc);
  GdiObject* chosen = FindGdiObject(object);
  if (!record || !chosen)
    return nullptr;
  GdiObject* previous = nullptr;
  switch (chosen->kind) {
  case GdiKind::Bitmap:
    // A bitmap can be selected into one DC at a time (the stock bitmap into any).
    if (chosen->selections > 0 && !chosen->stock && record->bitmap != chosen)
      return nullptr;
    previous = record->bitmap;
    record->bitmap = static_cast<GdiBitmap*>(chosen);
    break;
  case GdiKind::Font:
    previous = record->font;
    record->font = static_cast<GdiFont*>(chosen);
    break;
  case GdiKind::Brush:
    previous = record->brush;
    record->brush = static_cast<GdiBrush*>(chosen);
    break;
  }
  ++chosen->selections;
  // Reselecting the object the DC already holds goes from 1 to 2 and back to 1. The release may
  // free previous, so from here on it serves only as a handle value.
  ReleaseSelection(previous);
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object)
{
  std::lock_guard<std::mutex> lock(GdiLock());
  auto& objects = TheTable().objects;
  auto found = objects.find(static_cast<GdiObject*>(object));
  if (found == objects.end() || found->first->deletePending)
    return FALSE;
  GdiObject* record = found->first;
  // Stock objects report success but stay in the table, since the static pointers in the Stock
  // functions keep referring to them.
  if (record->stock)
    return TRUE;
  if (record->selections > 0)
    record->deletePending = true;
  else
    objects.erase(found);
  return TRUE;
}
