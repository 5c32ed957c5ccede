// Small image files made by the tests themselves: each writer turns an ARGB picture into the
// bytes of one file kind, so the decoders can be checked against the picture they came from.
#pragma once

#include <cstdint>
#include <vector>

#include "Image.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// 3 x 2, top row first: red, green, blue / half-transparent white, black, faint grey.
zimg::ArgbImage ReferencePicture();
// The same picture with every alpha forced to opaque.
zimg::ArgbImage Opaque(zimg::ArgbImage picture);
// The picture as 8-bit grey levels (the blue channel), opaque.
zimg::ArgbImage GreyPicture();

struct TgaOptions {
  int depth = 24;  // 8 (grey), 16, 24, 32; with colourMapped the map entry width
  bool rle = false;
  bool topDown = false;
  bool rightToLeft = false;
  int alphaBits = 0;
  bool colourMapped = false;  // 8-bit indices into a map of every distinct colour
};
Bytes MakeTga(const zimg::ArgbImage& picture, const TgaOptions& options);

struct BmpOptions {
  int bits = 24;  // 1, 4, 8 (palettised), 16 (5-6-5 bit fields), 24, 32
  bool topDown = false;
  bool alphaMask = false;  // 32-bit with a V4 header and an alpha mask
  bool coreHeader = false;  // the 12-byte OS/2 header (palettised only)
};
Bytes MakeBmp(const zimg::ArgbImage& picture, const BmpOptions& options);

Bytes MakeJpeg(const zimg::ArgbImage& picture, bool grey, int quality);

struct PngOptions {
  int colourType = 6;  // libpng colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bitDepth = 8;
  bool interlaced = false;
  bool paletteAlpha = false;  // tRNS chunk for palette images
};
Bytes MakePng(const zimg::ArgbImage& picture, const PngOptions& options);

// DDS with the given pixel format fields and payload (all surfaces, face-major).
struct DdsOptions {
  uint32_t width = 4, height = 4, mipCount = 0;
  uint32_t pfFlags = 0x41, fourCC = 0, bits = 32;
  uint32_t r = 0xFF0000, g = 0xFF00, b = 0xFF, a = 0xFF000000;
  uint32_t caps2 = 0;
};
Bytes MakeDds(const DdsOptions& options, const Bytes& payload);
inline uint32_t FourCC(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}
// ARGB pixels as 32-bit little-endian bytes.
Bytes ArgbBytes(const zimg::ArgbImage& picture);

}  // namespace fixtures

#include <gtest/gtest.h>

namespace fixtures {
// Same size, and every channel of every pixel within `tolerance`.
::testing::AssertionResult PicturesMatch(const zimg::ArgbImage& actual, const zimg::ArgbImage& expected,
                                         int tolerance = 0);
// Level 0 of face 0 of a decoded image as ARGB.
zimg::ArgbImage TopLevel(const zimg::Image& image);
}  // namespace fixtures
