// BMP decoding of the common kinds, and the 24-bit writer.
#include <gtest/gtest.h>

#include "Image.h"
#include "ImageFixtures.h"

using namespace zimg;
using namespace fixtures;

namespace {

// The ninth pixel of a row falls into a second byte. At 1 bit per pixel the row needs 2 bytes and
// is stored as 4.
ArgbImage TwoColours() {
  ArgbImage p;
  p.width = 9;  // more than a byte of 1-bit pixels, rows padded
  p.height = 2;
  // Both colours are already opaque, so the picture can serve as its own expected result in a
  // format without alpha.
  for (int i = 0; i < 18; ++i) p.pixels.push_back(i % 3 ? 0xFF000000u : 0xFFFFFFFFu);
  return p;
}

}  // namespace

TEST(ImageBmp, EveryKindDecodesToItsPicture) {
  const ArgbImage ref = ReferencePicture();
  struct Case {
    const char* name;
    ArgbImage picture;
    BmpOptions options;
    // Kept apart from the input because the formats without usable alpha must come back opaque,
    // while the alpha-mask case must return the source alpha unchanged.
    ArgbImage expected;
    PixelFormat format;
    // Levels of a 5-bit channel lie about 8 apart (255 / 31), so the 4 allowed for 5-6-5 is
    // roughly half a step. The other cases must match exactly.
    int tolerance;
  } cases[] = {
      {"24-bit bottom-up", ref, {24}, Opaque(ref), PixelFormat::Xrgb8888, 0},
      {"24-bit top-down", ref, {24, true}, Opaque(ref), PixelFormat::Xrgb8888, 0},
      {"32-bit plain is opaque", ref, {32}, Opaque(ref), PixelFormat::Xrgb8888, 0},
      {"32-bit with an alpha mask", ref, {32, true, true}, ref, PixelFormat::Argb8888, 0},
      {"16-bit 5-6-5 bit fields", ref, {16}, Opaque(ref), PixelFormat::Xrgb8888, 4},
      {"8-bit palette", Opaque(ref), {8}, Opaque(ref), PixelFormat::Xrgb8888, 0},
      {"8-bit palette top-down", Opaque(ref), {8, true}, Opaque(ref), PixelFormat::Xrgb8888, 0},
      {"4-bit palette", Opaque(ref), {4}, Opaque(ref), PixelFormat::Xrgb8888, 0},
      {"1-bit palette", TwoColours(), {1}, TwoColours(), PixelFormat::Xrgb8888, 0},
      {"8-bit palette, OS/2 header", Opaque(ref), {8, false, false, true}, Opaque(ref), PixelFormat::Xrgb8888, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeBmp(c.picture, c.options);
    EXPECT_EQ(SniffFileType(file.data(), file.size()), FileType::Bmp);
    Image image;
    const DecodeResult result = DecodeImage(file.data(), file.size(), image);
    // A failed ASSERT ends the whole test, so later cases do not run. The checks below need a
    // decoded image.
    ASSERT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(image.format, c.format);
    EXPECT_TRUE(PicturesMatch(TopLevel(image), c.expected, c.tolerance));
  }
}

TEST(ImageBmp, DamagedFilesAreRefused) {
  const ArgbImage ref = Opaque(ReferencePicture());
  Bytes badIndex = MakeBmp(ref, {8});
  // Byte 46 is the low byte of the palette count: 14 bytes of file header plus 32 into the info
  // header.
  badIndex[46] = 2;  // only two palette entries listed; pixels use six
  Bytes offsetPastEnd = MakeBmp(ref, {24});
  // Bytes 10 to 13 become 0xFFFFFFF0. Adding the 24 bytes of pixels in 32 bits would wrap to 8 and
  // seem to fit the file.
  offsetPastEnd[10] = 0xF0;
  offsetPastEnd[11] = 0xFF;
  offsetPastEnd[12] = 0xFF;
  offsetPastEnd[13] = 0xFF;  // pixel data offset near 4 GiB
  Bytes hugeWidth = MakeBmp(ref, {24});
  // The little-endian width becomes 0x7FFFFFFF, the largest positive signed 32-bit value.
  hugeWidth[18] = hugeWidth[19] = hugeWidth[20] = 0xFF;
  hugeWidth[21] = 0x7F;
  Bytes rle = MakeBmp(ref, {8});
  rle[30] = 1;  // run-length compressed

  struct Case {
    const char* name;
    Bytes file;
    DecodeStatus status;
  } cases[] = {
      {"colour index outside the palette", badIndex, DecodeStatus::InvalidData},
      {"pixel offset outside the file", offsetPastEnd, DecodeStatus::InvalidData},
      {"width out of range", hugeWidth, DecodeStatus::InvalidData},
      {"run-length compression", rle, DecodeStatus::Unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    EXPECT_EQ(DecodeBmp(c.file.data(), c.file.size(), image).status, c.status);
    // A refused file must also leave no surfaces behind.
    EXPECT_TRUE(image.surfaces.empty());
  }
}

TEST(ImageBmp, WriterProducesAStandardBottomUpFile) {
  const ArgbImage ref = ReferencePicture();
  const Bytes file = EncodeBmp24(ref);
  // Header fields, then rows of 3 pixels padded to 12 bytes, bottom row first.
  const Bytes expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                       // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,          // info header
      24, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0xFF, 0xFF, 0xFF, 0, 0, 0, 0x42, 0x42, 0x42, 0, 0, 0,                  // bottom row
      0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0,                           // top row
  };
  EXPECT_EQ(file, expected);
  Image image;
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), image).Ok());
  // The writer drops alpha, so the two translucent pixels return as opaque.
  EXPECT_TRUE(PicturesMatch(TopLevel(image), Opaque(ref)));
}
