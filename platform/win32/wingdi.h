// GDI of the Win32 stand-in: memory device contexts over 32-bit DIB sections, fonts and
// text drawn into them (fontconfig resolves the face, FreeType rasterises), brushes and the
// stock objects. A memory DC works at a fixed 96 dots per inch in MM_TEXT units (pixels,
// y down). Window device contexts and painting belong to the window layer (winuser.h).
#pragma once

#include "windef.h"

// ---- Objects ------------------------------------------------------------------------------
// DeleteObject of an object that is still selected into a DC succeeds; the object is freed
// once no DC holds it any more. Stock objects are never freed.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
// The stock fonts are sans-serif faces: SYSTEM_FONT (every DC's first font) bold at 16
// pixels, DEFAULT_GUI_FONT regular at 11. Null when no font can be found.
HGDIOBJ WINAPI GetStockObject(int object);
HBRUSH WINAPI CreateSolidBrush(COLORREF colour);

// ---- Device contexts ------------------------------------------------------------------------
// A memory DC compatible with the screen (dc null, or another memory DC). It starts with a
// 1x1 stock bitmap, SYSTEM_FONT, a white brush, black text on a white opaque background,
// TA_LEFT | TA_TOP and MM_TEXT.
HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);

#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90
// LOGPIXELSX and LOGPIXELSY are 96, BITSPIXEL 32, PLANES 1; other indices give 0.
int WINAPI GetDeviceCaps(HDC dc, int index);

#define MM_TEXT 1
// Only MM_TEXT is supported; asking for another mode fails (0).
int WINAPI SetMapMode(HDC dc, int mode);
int WINAPI GetMapMode(HDC dc);

#define CLR_INVALID 0xFFFFFFFF
COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
COLORREF WINAPI GetTextColor(HDC dc);
COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
COLORREF WINAPI GetBkColor(HDC dc);

#define TRANSPARENT 1
#define OPAQUE 2
int WINAPI SetBkMode(HDC dc, int mode);
int WINAPI GetBkMode(HDC dc);

#define GDI_ERROR 0xFFFFFFFFL
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
// TA_UPDATECP is kept but not followed: text is always placed at the given point.
UINT WINAPI SetTextAlign(HDC dc, UINT align);
UINT WINAPI GetTextAlign(HDC dc);

// (a * b) / c with a 64-bit product, rounded half away from zero; -1 when c is 0 or the
// result does not fit in an int.
int WINAPI MulDiv(int a, int b, int c);

// ---- Bitmaps ----------------------------------------------------------------------------
#define BI_RGB 0L
#define DIB_RGB_COLORS 0

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight; // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

// 32 bits per pixel, BI_RGB, one plane: each pixel is a DWORD 0x00RRGGBB (bytes blue, green,
// red, 0), rows of width * 4 bytes, top-down when biHeight is negative. The pixels start at
// zero; *bits points at them until the bitmap is freed. Other formats, a file mapping
// (section) and non-positive sizes fail (null).
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset);

// ---- Fonts --------------------------------------------------------------------------------
#define LF_FACESIZE 32

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0

#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

typedef struct tagLOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;

// A font from the face name (fontconfig resolves it: "Arial" gives a metric-compatible face
// such as Liberation Sans; an unknown or empty name gives the default sans-serif, or
// monospace / serif when the pitch and family ask so), the weight and italic flag (a face
// without that weight or slant is made bold or slanted), and the height: negative = the
// character (em) height in pixels, positive = the cell height (ascent + descent), 0 = 16
// pixels. A non-zero width scales the average character width to it. NONANTIALIASED_QUALITY
// draws bi-level glyphs; every other quality draws grey anti-aliased ones. Escapement,
// orientation, underline, strike-out, character set and precisions are accepted and ignored;
// bytes are ANSI code page 1252. Null when no font file can be found or opened.
HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR face);
HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);

// ---- Text ---------------------------------------------------------------------------------
// Width = the sum of the characters' advances in whole pixels (no kerning), height = the
// font's cell height (ascent + descent), the same for every string, empty ones included.
BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size);

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// Draws text into the DC's bitmap at (x, y) as the alignment places it, in the text colour,
// on a cell background of the background colour when the mode is OPAQUE. ETO_OPAQUE fills
// rect with the background colour first; ETO_CLIPPED keeps the drawing inside rect.
// advances, when given, replace each character's advance. Glyph coverage blends the text
// colour over what is there; the pixels' top byte is left 0.
BOOL WINAPI ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text,
                        UINT count, const INT* advances);
BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int count);

// ---- Names without the A suffix -------------------------------------------------------------
#define LOGFONT LOGFONTA
#define CreateFont CreateFontA
#define CreateFontIndirect CreateFontIndirectA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define ExtTextOut ExtTextOutA
#define TextOut TextOutA
