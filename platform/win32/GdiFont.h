// A GDI font's face: the file fontconfig resolves for the face name, weight and slant, opened
// with FreeType at the pixel size the LOGFONT asks for, with GDI's cell metrics.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GdiObjects.h"

struct FT_FaceRec_;

namespace win32 {

// One glyph's coverage, placed relative to the pen on the baseline.
struct GlyphCoverage {
  int left = 0; // from the pen to the first column
  int top = 0;  // from the baseline up to the first row
  int width = 0, rows = 0;
  std::vector<uint8_t> coverage; // rows * width values, 0 (none) to 255 (full)
};

class FontFace {
public:
  // Null (with a log line) when no face can be found or opened.
  static std::unique_ptr<FontFace> Open(const LOGFONTA& font);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  int Ascent() const { return ascent_; }
  int Descent() const { return descent_; }
  int Height() const { return ascent_ + descent_; }
  // The advance of one byte of code page 1252 in whole pixels.
  int Advance(unsigned char c);
  // Renders one byte; false when the face has no outline for it (nothing to draw).
  bool Render(unsigned char c, GlyphCoverage& out);
  const std::string& File() const { return file_; }

private:
  FontFace() = default;
  bool LoadGlyph(unsigned char c);

  FT_FaceRec_* face_ = nullptr;
  std::string file_;
  bool mono_ = false;
  bool embolden_ = false;
  int ascent_ = 0, descent_ = 0;
  int advances_[256];
};

std::unique_ptr<GdiFont> MakeGdiFont(const LOGFONTA& font);

} // namespace win32
