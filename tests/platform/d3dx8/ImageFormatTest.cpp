// Pixel conversions between 32-bit ARGB and the 16-bit storage formats.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Image.h"

using namespace zimg;

namespace {

// Joins the two storage bytes of pixel i, low byte first, so the bytes {0x00, 0xF8} read as
// 0xF800. i counts pixels, not bytes.
uint32_t Word(const Surface& s, size_t i) { return uint32_t(s.bytes[i * 2] | (s.bytes[i * 2 + 1] << 8)); }

ArgbImage OnePixel(uint32_t c) {
  ArgbImage p;
  p.width = p.height = 1;
  p.pixels = {c};
  return p;
}

}  // namespace

// Grey 0x80 in 5-6-5 becomes 16, 32, 16, which packs to 0x8000 | 0x0400 | 0x0010 = 0x8410. One-bit
// alpha switches between 0x7F (clear) and 0x80 (set), and Xrgb1555 sets its top bit even when the
// source alpha is 0.
TEST(ImageFormat, SixteenBitWordsOfKnownColours) {
  struct Case {
    PixelFormat format;
    uint32_t argb;
    uint32_t word;
  } cases[] = {
      {PixelFormat::Rgb565, 0xFFFF0000u, 0xF800}, {PixelFormat::Rgb565, 0xFF00FF00u, 0x07E0},
      {PixelFormat::Rgb565, 0xFF0000FFu, 0x001F}, {PixelFormat::Rgb565, 0x00808080u, 0x8410},
      {PixelFormat::Argb1555, 0x80FF0000u, 0xFC00}, {PixelFormat::Argb1555, 0x7F00FF00u, 0x03E0},
      {PixelFormat::Argb1555, 0xFF0000FFu, 0x801F}, {PixelFormat::Argb4444, 0x80FF0000u, 0x8F00},
      {PixelFormat::Argb4444, 0x11223344u, 0x1234}, {PixelFormat::Argb4444, 0xFFFFFFFFu, 0xFFFF},
      {PixelFormat::Xrgb1555, 0x00FFFFFFu, 0xFFFF},
  };
  for (const Case& c : cases) {
    const Surface s = FromArgb(OnePixel(c.argb), c.format);
    // Word reads bytes 0 and 1, so a wrong size has to end the test before it is called.
    ASSERT_EQ(s.bytes.size(), 2u);
    EXPECT_EQ(Word(s, 0), c.word) << std::hex << c.argb;
  }
}

// Every value of every channel width survives widening and narrowing unchanged, and every
// 8-bit value narrows to the level whose widened value is nearest.
TEST(ImageFormat, ChannelConversionsRoundTripAndRoundToNearest) {
  // max is both the highest level of the channel and the second argument of Quantize, so each row
  // must pair it with the matching widening function.
  struct Width {
    uint32_t max;
    uint32_t (*expand)(uint32_t);
  } widths[] = {{31, Expand5}, {63, Expand6}, {15, Expand4}};
  for (const Width& w : widths) {
    for (uint32_t v = 0; v <= w.max; ++v) EXPECT_EQ(Quantize(w.expand(v), w.max), v);
    EXPECT_EQ(w.expand(0), 0u);
    EXPECT_EQ(w.expand(w.max), 255u);
    // Distances are compared, not levels, because two levels can be equally near. With 5 bits,
    // level 0 widens to 0 and level 1 to 8, so for the value 4 either choice is accepted.
    for (uint32_t v8 = 0; v8 < 256; ++v8) {
      const int chosen = std::abs(int(w.expand(Quantize(v8, w.max))) - int(v8));
      for (uint32_t level = 0; level <= w.max; ++level)
        EXPECT_LE(chosen, std::abs(int(w.expand(level)) - int(v8))) << v8 << " of " << w.max;
    }
  }
}

// Widening repeats the high bits in the low ones: 0x0410 holds green 32 and blue 16, which become
// 0x82 and 0x84. A clear alpha bit in Argb1555 gives alpha 0 but keeps the colour, while Xrgb1555
// reads as opaque whatever its top bit says.
TEST(ImageFormat, SixteenBitSurfacesWidenExactly) {
  struct Case {
    PixelFormat format;
    uint32_t word;
    uint32_t argb;
  } cases[] = {
      {PixelFormat::Rgb565, 0xF800, 0xFFFF0000u},   {PixelFormat::Rgb565, 0x0410, 0xFF008284u},
      {PixelFormat::Argb1555, 0x7C00, 0x00FF0000u}, {PixelFormat::Argb1555, 0x8001, 0xFF000008u},
      {PixelFormat::Xrgb1555, 0x001F, 0xFF0000FFu}, {PixelFormat::Argb4444, 0x1234, 0x11223344u},
  };
  for (const Case& c : cases) {
    Surface s;
    s.width = s.height = 1;
    s.bytes = {uint8_t(c.word), uint8_t(c.word >> 8)};
    EXPECT_EQ(ToArgb(c.format, s).pixels[0], c.argb) << std::hex << c.word;
  }
}

TEST(ImageFormat, ThirtyTwoBitStorageIsBgraBytesAndXIsOpaque) {
  // All four bytes differ, so any swap of channels would show in the stored bytes.
  const ArgbImage p = OnePixel(0x12345678u);
  const Surface a = FromArgb(p, PixelFormat::Argb8888);
  EXPECT_EQ(a.bytes, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
  const Surface x = FromArgb(p, PixelFormat::Xrgb8888);
  EXPECT_EQ(x.bytes, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0xFF}));
  // The same bytes read as Xrgb8888 must ignore the stored fourth byte 0x12 and give alpha 0xFF.
  Surface stored = a;
  EXPECT_EQ(ToArgb(PixelFormat::Xrgb8888, stored).pixels[0], 0xFF345678u);
}

TEST(ImageFormat, SurfaceSizesOfBlockFormatsRoundUpToWholeBlocks) {
  // A 5 x 4 picture needs 2 x 1 blocks of 8 bytes, and 8 x 9 needs 2 x 3 blocks of 16.
  EXPECT_EQ(SurfaceBytes(PixelFormat::Dxt1, 1, 1), 8u);
  EXPECT_EQ(SurfaceBytes(PixelFormat::Dxt1, 5, 4), 16u);
  EXPECT_EQ(SurfaceBytes(PixelFormat::Dxt5, 8, 9), 2u * 3u * 16u);
  EXPECT_EQ(SurfaceBytes(PixelFormat::Rgb565, 3, 2), 12u);
  EXPECT_EQ(FullMipCount(256, 64), 9);
  EXPECT_EQ(FullMipCount(1, 1), 1);
  // The chain is 5 x 3, 2 x 1, 1 x 1: each side halves rounding down and stops at 1.
  EXPECT_EQ(FullMipCount(5, 3), 3);
}

TEST(ImageFormat, ColourKeyBecomesTransparentBlack) {
  ArgbImage p;
  p.width = 3;
  p.height = 1;
  p.pixels = {0xFFFF00FFu, 0xFEFF00FFu, 0xFF000000u};
  // The key is compared with all 32 bits, so the second pixel, which differs from it in alpha
  // alone, stays.
  ApplyColorKey(p, 0xFFFF00FFu);
  EXPECT_EQ(p.pixels, (std::vector<uint32_t>{0u, 0xFEFF00FFu, 0xFF000000u}));
}
