// PNG decoding through libpng, from files the test encodes.
#include <gtest/gtest.h>

#include "Image.h"
#include "ImageFixtures.h"

using namespace zimg;
using namespace fixtures;

TEST(ImagePng, EveryColourTypeDecodes) {
  const ArgbImage ref = ReferencePicture();
  ArgbImage greyAlpha = GreyPicture();
  // Joins the grey picture's colours with the reference's alphas, which needs both pictures to
  // have the same number of pixels.
  for (size_t i = 0; i < ref.pixels.size(); ++i) greyAlpha.pixels[i] = (greyAlpha.pixels[i] & 0xFFFFFF) | (ref.pixels[i] & 0xFF000000u);
  // picture is what gets encoded and expected is what must come back. They differ for RGB, where
  // the file has no place for alpha and the result is opaque. The first option is the PNG colour
  // type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
  struct Case {
    const char* name;
    PngOptions options;
    ArgbImage picture;
    ArgbImage expected;
    PixelFormat format;
  } cases[] = {
      {"RGBA", {6}, ref, ref, PixelFormat::Argb8888},
      {"RGBA 16-bit interlaced", {6, 16, true}, ref, ref, PixelFormat::Argb8888},
      {"RGB", {2}, ref, Opaque(ref), PixelFormat::Xrgb8888},
      {"grey", {0}, GreyPicture(), GreyPicture(), PixelFormat::Xrgb8888},
      {"grey 16-bit", {0, 16}, GreyPicture(), GreyPicture(), PixelFormat::Xrgb8888},
      {"grey with alpha", {4}, greyAlpha, greyAlpha, PixelFormat::Argb8888},
      {"palette", {3}, Opaque(ref), Opaque(ref), PixelFormat::Xrgb8888},
      {"palette with transparency", {3, 8, false, true}, ref, ref, PixelFormat::Argb8888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakePng(c.picture, c.options);
    EXPECT_EQ(SniffFileType(file.data(), file.size()), FileType::Png);
    Image image;
    const DecodeResult result = DecodeImage(file.data(), file.size(), image);
    ASSERT_TRUE(result.Ok()) << result.reason;
    // Argb8888 is expected just for the files that carry alpha, including a palette with
    // transparency.
    EXPECT_EQ(image.format, c.format);
    EXPECT_TRUE(PicturesMatch(TopLevel(image), c.expected));
  }
}

TEST(ImagePng, TruncatedOrCorruptFilesAreRefused) {
  const Bytes file = MakePng(ReferencePicture(), {6});
  Bytes noEnd(file.begin(), file.end() - 12);  // the IEND chunk missing
  // The 8 signature bytes are followed by the IHDR chunk: 4 bytes of length, 4 of type, 13 of data
  // and 4 of checksum, 33 in all.
  Bytes header(file.begin(), file.begin() + 33);  // signature and IHDR only
  Bytes badCrc = file;
  // The checksum starts at 8 + 4 + 4 + 13 = 29; inverting one of its bytes makes it wrong while
  // the header fields stay valid.
  badCrc[29] ^= 0xFF;  // IHDR checksum
  for (const Bytes* f : {&noEnd, &header, &badCrc}) {
    Image image;
    EXPECT_EQ(DecodePng(f->data(), f->size(), image).status, DecodeStatus::InvalidData);
    EXPECT_TRUE(image.surfaces.empty());
  }
}
