// DXT block decoding against hand-built blocks.
#include <gtest/gtest.h>

#include "Image.h"

using namespace zimg;

// Endpoints red (0xF800) and blue (0x001F); each texel row picks index 0, 1, 2, 3.
static const uint8_t kFourColour[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};

TEST(ImageDxt, Dxt1FourColourModeInterpolatesThirds) {
  uint32_t out[16];
  DecodeDxt1Block(kFourColour, out);
  const uint32_t expected[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) EXPECT_EQ(out[row * 4 + col], expected[col]) << row << col;
}

TEST(ImageDxt, Dxt1ThreeColourModeHasHalfwayAndTransparentBlack) {
  // First endpoint not greater than the second: blue, red.
  const uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00};
  uint32_t out[16];
  DecodeDxt1Block(block, out);
  EXPECT_EQ(out[0], 0xFF0000FFu);
  EXPECT_EQ(out[1], 0xFFFF0000u);
  EXPECT_EQ(out[2], 0xFF800080u);
  EXPECT_EQ(out[3], 0x00000000u);
  EXPECT_EQ(out[4], 0xFF0000FFu);  // index 0 in the second row
}

TEST(ImageDxt, Dxt3TakesFourBitAlphaAndAlwaysFourColours) {
  uint8_t block[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  // Colour half in three-colour order, which DXT3 still reads as four colours.
  const uint8_t colour[8] = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
  std::copy(colour, colour + 8, block + 8);
  uint32_t out[16];
  DecodeDxt3Block(block, out);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(out[i] >> 24, uint32_t(i) * 17) << i;
    EXPECT_EQ(out[i] & 0xFFFFFF, 0xAA0055u) << i;  // index 3: two thirds of the way to red
  }
}

TEST(ImageDxt, Dxt5AlphaModesAndThreeBitIndices) {
  struct Case {
    uint8_t a0, a1;
    uint32_t expected[8];
  } cases[] = {
      {200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
      {60, 200, {60, 200, 88, 116, 144, 172, 0, 255}},
  };
  for (const Case& c : cases) {
    // Texel i uses index i % 8.
    uint8_t block[16] = {c.a0, c.a1};
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= uint64_t(i % 8) << (3 * i);
    for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(bits >> (8 * i));
    std::copy(kFourColour, kFourColour + 8, block + 8);
    uint32_t out[16];
    DecodeDxt5Block(block, out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i] >> 24, c.expected[i % 8]) << int(c.a0) << " texel " << i;
    EXPECT_EQ(out[1] & 0xFFFFFF, 0x0000FFu);
  }
}

TEST(ImageDxt, SurfacesSmallerThanABlockKeepTheirTopLeftTexels) {
  Surface s;
  s.width = 2;
  s.height = 1;
  s.bytes.assign(kFourColour, kFourColour + 8);
  const ArgbImage p = ToArgb(PixelFormat::Dxt1, s);
  ASSERT_EQ(p.pixels.size(), 2u);
  EXPECT_EQ(p.pixels[0], 0xFFFF0000u);
  EXPECT_EQ(p.pixels[1], 0xFF0000FFu);
}
