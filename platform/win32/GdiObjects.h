// The records behind GDI handles. A handle is a pointer to its record; the table of live
// records answers whether a handle is valid before it is followed. Every GDI call holds
// GdiLock() while it touches records.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "wingdi.h"

namespace win32 {

class FontFace;

enum class GdiKind { Bitmap, Brush, Font };

struct GdiObject {
  explicit GdiObject(GdiKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiKind kind;
  bool stock = false;
  int selections = 0;         // DCs that hold it
  bool deletePending = false; // DeleteObject came while it was selected
};

struct GdiBitmap : GdiObject {
  GdiBitmap() : GdiObject(GdiKind::Bitmap) {}
  int width = 0, height = 0;
  bool topDown = true;
  std::vector<uint32_t> pixels; // 0x00RRGGBB, sized once (the bits pointer stays valid)
  // Row y counted from the top of the picture.
  uint32_t* Row(int y) { return pixels.data() + size_t(topDown ? y : height - 1 - y) * width; }
};

struct GdiBrush : GdiObject {
  GdiBrush() : GdiObject(GdiKind::Brush) {}
  COLORREF colour = 0;
  bool hollow = false;
};

struct GdiFont : GdiObject {
  GdiFont();
  ~GdiFont() override;
  LOGFONTA logFont{};
  std::unique_ptr<FontFace> face;
};

struct GdiDC {
  GdiBitmap* bitmap = nullptr;
  GdiFont* font = nullptr;
  GdiBrush* brush = nullptr;
  COLORREF textColour = 0x000000;
  COLORREF backColour = 0xFFFFFF;
  int backMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int mapMode = MM_TEXT;
};

std::mutex& GdiLock();

// Records of live handles (null for unknown handles and objects waiting to be freed).
GdiObject* FindGdiObject(HGDIOBJ object);
GdiDC* FindGdiDC(HDC dc);

// Registers a new record and gives its handle.
HGDIOBJ AddGdiObject(std::unique_ptr<GdiObject> object);
HDC AddGdiDC(std::unique_ptr<GdiDC> dc);
void RemoveGdiDC(GdiDC* dc);

// Gives up one DC's hold on the object; frees it when it was deleted meanwhile.
void ReleaseSelection(GdiObject* object);

// The stock objects a new DC starts with (made on first use; the font may be null when no
// font can be found).
GdiBitmap* StockBitmap();
GdiBrush* StockBrush(int index);
GdiFont* StockFont(int index);

// The colour of a solid brush handle (false for unknown handles and the null brush), for
// the window layer's class backgrounds.
bool GdiBrushColour(HBRUSH brush, COLORREF& colour);

} // namespace win32
