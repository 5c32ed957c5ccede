// Fonts: fontconfig picks the file, FreeType sizes it and draws its glyphs. Cell metrics
// follow GDI's: the ascent and descent are the face's Windows ascent and descent (from its
// OS/2 table when it has one) scaled to the pixel size and rounded, and advances are whole
// pixels.
#include "GdiFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win32 {

namespace {

constexpr int kDefaultPixels = 16;
// Limits the requested height and width before they are multiplied by the em size, and the
// resulting pixel sizes again afterwards.
constexpr int kMaxPixels = 2048;

// Code page 1252 bytes 0x80 to 0x9F; the others are Latin-1 (the five unassigned bytes map
// to the control code points of the same number, as the system's conversion does).
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Gives the Unicode code point of a code page 1252 byte: 0x80 becomes 0x20AC through the table,
// 0x41 stays 0x41.
unsigned CodePoint(unsigned char c)
{
  return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
}

// Called with GdiLock held, as every font operation is.
FT_Library Library()
{
  // The initialiser runs once, so a failed start is reported once and every later call returns
  // null without another try.
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) {
      std::fprintf(stderr, "GDI: FreeType cannot start; no text can be drawn\n");
      made = nullptr;
    }
    return made;
  }();
  return library;
}

bool FontconfigReady()
{
  static bool ready = FcInit() == FcTrue;
  return ready;
}

const char* DefaultFamily(BYTE pitchAndFamily)
{
  // The pitch is tested before the roman family, so a fixed-pitch roman request gets "monospace".
  if ((pitchAndFamily & 0x3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
    return "monospace";
  if ((pitchAndFamily & 0xF0) == FF_ROMAN)
    return "serif";
  return "sans-serif";
}

// What fontconfig chose: the file, the face's index inside it, and the styles the file lacks and
// that must be made up when glyphs are loaded. The matrix has meaning only when sheared is set.
struct Match {
  std::string file;
  int index = 0;
  bool embolden = false;
  bool sheared = false;
  FT_Matrix matrix{};
};

bool MatchFont(const LOGFONTA& font, Match& out)
{
  if (!FontconfigReady())
    return false;
  // One byte longer than the name field, so a name that fills all of LF_FACESIZE still ends in a
  // NUL.
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, font.lfFaceName, LF_FACESIZE);
  const char* family = face[0] ? face : DefaultFamily(font.lfPitchAndFamily);
  // A weight of zero or less means no preference and becomes FW_NORMAL.
  int weight = font.lfWeight <= 0 ? FW_NORMAL : std::min<int>(font.lfWeight, 1000);

  FcPattern* pattern = FcPatternCreate();
  if (!pattern)
    return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, font.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Fontconfig needs both substitutions, configuration rules first and then defaults, before
  // FcFontMatch. The match is the nearest font, so an unknown family normally yields a replacement
  // instead of a failure.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match)
    return false;
  FcChar8* file = nullptr;
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    // The file string and the matrix belong to the match pattern, so they are copied out before it
    // is destroyed.
    out.file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &out.index) != FcResultMatch)
      out.index = 0;
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
      out.embolden = embolden == FcTrue;
    FcMatrix* matrix = nullptr;
    // An identity matrix is ignored, so unslanted glyphs go through no transform. Others are
    // converted to FreeType's 16.16 fixed point, where 0.25 becomes 16384.
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix &&
        (matrix->xy != 0 || matrix->yx != 0 || matrix->xx != 1 || matrix->yy != 1)) {
      out.sheared = true;
      out.matrix.xx = FT_Fixed(matrix->xx * 65536.0);
      out.matrix.xy = FT_Fixed(matrix->xy * 65536.0);
      out.matrix.yx = FT_Fixed(matrix->yx * 65536.0);
      out.matrix.yy = FT_Fixed(matrix->yy * 65536.0);
    }
  }
  FcPatternDestroy(match);
  return found;
}

// Divides rounding halves up, for a not negative and b positive: 7 / 2 gives (14 + 2) / 4 = 4. A
// zero divisor gives 0.
int RoundDiv(long long a, long long b)
{
  return b ? int((2 * a + b) / (2 * b)) : 0;
}

} // namespace

// Finds a file for the request, opens it, works out the pixel size from the face's metrics, and
// stores the scaled ascent and descent. Each failure prints a message and returns null.
std::unique_ptr<FontFace> FontFace::Open(const LOGFONTA& font)
{
  char name[LF_FACESIZE + 1] = {};
  std::memcpy(name, font.lfFaceName, LF_FACESIZE);
  FT_Library library = Library();
  Match match;
  if (!library || !MatchFont(font, match)) {
    std::fprintf(stderr, "GDI: no font file for the face \"%s\"\n", name);
    return nullptr;
  }
  std::unique_ptr<FontFace> made(new FontFace());
  made->file_ = match.file;
  FT_Face face = nullptr;
  if (FT_New_Face(library, match.file.c_str(), match.index, &face) != 0 || !face) {
    std::fprintf(stderr, "GDI: cannot open the font file %s for \"%s\"\n", match.file.c_str(),
                 name);
    return nullptr;
  }
  // From here the object owns the face, so the early returns below free it through the destructor.
  made->face_ = face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    std::fprintf(stderr, "GDI: the font file %s for \"%s\" is not scalable\n",
                 match.file.c_str(), name);
    return nullptr;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);

  const long long em = face->units_per_EM;
  // FreeType's descender is negative below the baseline, while the Windows descent is positive,
  // hence the sign change.
  long long winAscent = face->ascender, winDescent = -face->descender;
  long long averageWidth = 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    // An OS/2 table with both values zero would give a cell without height, so the face's own
    // metrics are kept then.
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      winAscent = os2->usWinAscent;
      winDescent = os2->usWinDescent;
    }
    averageWidth = os2->xAvgCharWidth;
  }
  if (winAscent + winDescent <= 0) {
    winAscent = em;
    winDescent = 0;
  }
  long long height = font.lfHeight;
  // A negative height asks for the em size itself, a positive one for the whole cell, ascent plus
  // descent. With em 2048, ascent 1854 and descent 434, height 20 gives 20 * 2048 / 2288, rounded
  // to 18 pixels; the ascent then scales to 16 and the descent to 4, which add up to 20 again.
  int ppemY = height < 0   ? int(std::min<long long>(-height, kMaxPixels))
              : height > 0 ? RoundDiv(std::min<long long>(height, kMaxPixels) * em,
                                      winAscent + winDescent)
                           : kDefaultPixels;
  ppemY = std::max(1, std::min(ppemY, kMaxPixels));
  int ppemX = ppemY;
  long long width = std::llabs((long long)font.lfWidth);
  // A requested width is the average character width, so it stretches the em horizontally: width 8
  // with an average of 1024 in an em of 2048 gives 16. With no width asked for, or no average
  // known, the glyphs keep their natural proportions.
  if (width > 0 && averageWidth > 0)
    ppemX = std::max(1, std::min(RoundDiv(std::min<long long>(width, kMaxPixels) * em,
                                          averageWidth), kMaxPixels));
  if (FT_Set_Pixel_Sizes(face, FT_UInt(ppemX), FT_UInt(ppemY)) != 0) {
    std::fprintf(stderr, "GDI: the font file %s cannot be sized to %d pixels\n",
                 match.file.c_str(), ppemY);
    return nullptr;
  }
  // FreeType applies the transform to glyphs loaded after this call, so LoadGlyph needs no step of
  // its own for it.
  if (match.sheared)
    FT_Set_Transform(face, &match.matrix, nullptr);
  made->ascent_ = RoundDiv(winAscent * ppemY, em);
  made->descent_ = RoundDiv(winDescent * ppemY, em);
  made->mono_ = font.lfQuality == NONANTIALIASED_QUALITY;
  made->embolden_ = match.embolden;
  // -1 marks a width not measured yet; Advance fills in each entry on first use.
  std::fill(std::begin(made->advances_), std::end(made->advances_), -1);
  return made;
}

FontFace::~FontFace()
{
  if (face_)
    FT_Done_Face(face_);
}

// Leaves the glyph in the face's single slot, which the next load overwrites, so Advance and
// Render read it straight after the call. A character the font lacks maps to glyph 0, the font's
// missing-glyph shape, and does not count as a failure.
bool FontFace::LoadGlyph(unsigned char c)
{
  FT_UInt glyph = FT_Get_Char_Index(face_, CodePoint(c));
  // Embedded bitmaps are refused because the emboldening below and Render both work on outlines.
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono_ ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face_, glyph, flags) != 0)
    return false;
  FT_GlyphSlot slot = face_->glyph;
  if (embolden_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // GDI's made-up bold: one pixel wider, one pixel more advance.
    FT_Outline_EmboldenXY(&slot->outline, 64, 0);
    // Advances are in 1/64 pixel, so 64 is one pixel. A glyph with no advance keeps none, so it
    // still does not move the text on.
    if (slot->advance.x)
      slot->advance.x += 64;
  }
  return true;
}

int FontFace::Advance(unsigned char c)
{
  int& cached = advances_[c];
  // Rounds from 1/64 pixel to whole pixels: 672, or 10.5 pixels, gives 704 >> 6 = 11. A glyph that
  // cannot be loaded is stored as 0 and not tried again.
  if (cached < 0)
    cached = LoadGlyph(c) ? int((face_->glyph->advance.x + 32) >> 6) : 0;
  return cached;
}

bool FontFace::Render(unsigned char c, GlyphCoverage& out)
{
  // Cleared first, so a glyph that fails to load leaves no coverage from an earlier character.
  out = GlyphCoverage();
  if (!LoadGlyph(c))
    return false;
  FT_GlyphSlot slot = face_->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE ||
      FT_Render_Glyph(slot, mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
    return false;
  const FT_Bitmap& bitmap = slot->bitmap;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.width = int(bitmap.width);
  out.rows = int(bitmap.rows);
  out.coverage.assign(size_t(out.width) * out.rows, 0);
  for (int y = 0; y < out.rows; ++y) {
    // Rows are stepped by the bitmap's pitch, since they can be padded beyond the width; the
    // coverage copy is packed with exactly width bytes per row.
    const unsigned char* row = bitmap.buffer + (long)y * bitmap.pitch;
    uint8_t* dest = out.coverage.data() + size_t(y) * out.width;
    // Monochrome rows hold eight pixels per byte, leftmost in the highest bit: x = 10 reads byte 1
    // with mask 0x20. Pixels become 0 or 255, so both modes deliver the same scale.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int x = 0; x < out.width; ++x)
        dest[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      // Bitmaps with fewer grey levels are stretched to 0..255: with 17 levels, a value of 8
      // becomes 8 * 255 / 16 = 127.
      int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
      for (int x = 0; x < out.width; ++x)
        dest[x] = uint8_t(levels == 255 ? row[x] : row[x] * 255 / levels);
    } else {
      return false;
    }
  }
  return true;
}

GdiFont::GdiFont() : GdiObject(GdiKind::Font) {}
GdiFont::~GdiFont() = default;

std::unique_ptr<GdiFont> MakeGdiFont(const LOGFONTA& font)
{
  // The face is opened before the record is made, so a font returned from here has a face.
  std::unique_ptr<FontFace> face = FontFace::Open(font);
  if (!face)
    return nullptr;
  auto record = std::make_unique<GdiFont>();
  record->logFont = font;
  record->face = std::move(face);
  return record;
}

} // namespace win32

using namespace win32;

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font)
{
  if (!font)
    return nullptr;
  // Taken before the face is opened, because Library must be called with this lock held.
  std::lock_guard<std::mutex> lock(GdiLock());
  std::unique_ptr<GdiFont> record = MakeGdiFont(*font);
  if (!record)
    return nullptr;
  return static_cast<HFONT>(AddGdiObject(std::move(record)));
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR face)
{
  LOGFONTA font{};
  font.lfHeight = height;
  font.lfWidth = width;
  font.lfEscapement = escapement;
  font.lfOrientation = orientation;
  font.lfWeight = weight;
  // Compared with zero before narrowing, since a plain cast would turn a flag such as 0x100 into
  // 0.
  font.lfItalic = BYTE(italic != 0);
  font.lfUnderline = BYTE(underline != 0);
  font.lfStrikeOut = BYTE(strikeOut != 0);
  font.lfCharSet = BYTE(charSet);
  font.lfOutPrecision = BYTE(outPrecision);
  font.lfClipPrecision = BYTE(clipPrecision);
  font.lfQuality = BYTE(quality);
  font.lfPitchAndFamily = BYTE(pitchAndFamily);
  // At most LF_FACESIZE - 1 characters are copied into the zeroed record, so a longer name is cut
  // and still ends in a NUL.
  if (face)
    std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&font);
}
