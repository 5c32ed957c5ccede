// TGA decoding: the kinds real tools write, each from a fixture made from a known picture.
#include <gtest/gtest.h>

#include "Image.h"
#include "ImageFixtures.h"

using namespace zimg;
using namespace fixtures;

namespace {

// A picture whose equal pixels run across row ends.
ArgbImage RunPicture() {
  ArgbImage p;
  p.width = 4;
  p.height = 3;
  const uint32_t a = 0xFF102030u, b = 0xFFA0B0C0u;
  // Stored top-down, the pixels are six a, five b and one black, so both runs cross a row end.
  // Stored bottom-up, the rows come as b b b black, a a b b, a a a a and no run crosses, so the
  // top-down case is the one that exercises it.
  p.pixels = {a, a, a, a, a, a, b, b, b, b, b, 0xFF000000u};
  return p;
}

// alphas needs one entry of 0 to 255 for each pixel. The picture is taken by value, so the
// caller's own stays as it was.
ArgbImage WithAlphas(ArgbImage p, std::vector<uint32_t> alphas) {
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = (p.pixels[i] & 0xFFFFFF) | alphas[i] << 24;
  return p;
}

}  // namespace

TEST(ImageTga, EveryKindDecodesToItsPicture) {
  const ArgbImage ref = ReferencePicture();
  // As the names of the rows show, the options are in order: bits per pixel, run-length coding,
  // top-down, right-to-left, number of alpha bits, and colour map. The alpha bits decide between
  // Argb8888 and Xrgb8888: 32-bit pixels without any declared come back opaque.
  struct Case {
    const char* name;
    ArgbImage picture;
    TgaOptions options;
    ArgbImage expected;
    PixelFormat format;
  } cases[] = {
      {"24-bit bottom-up", ref, {24}, Opaque(ref), PixelFormat::Xrgb8888},
      {"24-bit top-down", ref, {24, false, true}, Opaque(ref), PixelFormat::Xrgb8888},
      {"24-bit RLE", RunPicture(), {24, true}, RunPicture(), PixelFormat::Xrgb8888},
      {"24-bit RLE top-down", RunPicture(), {24, true, true}, RunPicture(), PixelFormat::Xrgb8888},
      {"32-bit with alpha", ref, {32, false, false, false, 8}, ref, PixelFormat::Argb8888},
      {"32-bit RLE top-down with alpha", ref, {32, true, true, false, 8}, ref, PixelFormat::Argb8888},
      {"32-bit without alpha bits", ref, {32}, Opaque(ref), PixelFormat::Xrgb8888},
      {"32-bit right-to-left", ref, {32, false, false, true, 8}, ref, PixelFormat::Argb8888},
      {"8-bit grey", GreyPicture(), {8}, GreyPicture(), PixelFormat::Xrgb8888},
      {"8-bit grey RLE top-down", GreyPicture(), {8, true, true}, GreyPicture(), PixelFormat::Xrgb8888},
      {"16-bit with alpha bit", ref, {16, false, false, false, 1},
       WithAlphas(ref, {255, 255, 255, 255, 255, 0}), PixelFormat::Argb8888},
      {"16-bit opaque", ref, {16}, Opaque(ref), PixelFormat::Xrgb8888},
      {"colour-mapped 24-bit map", ref, {24, false, false, false, 0, true}, Opaque(ref), PixelFormat::Xrgb8888},
      {"colour-mapped RLE 32-bit map", ref, {32, true, true, false, 8, true}, ref, PixelFormat::Argb8888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeTga(c.picture, c.options);
    // TGA files have no signature at the start, so this checks that the header of every kind is
    // recognised by its fields.
    EXPECT_EQ(SniffFileType(file.data(), file.size()), FileType::Tga);
    Image image;
    const DecodeResult result = DecodeImage(file.data(), file.size(), image);
    ASSERT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.levels, 1);
    EXPECT_EQ(image.faces, 1);
    EXPECT_TRUE(PicturesMatch(TopLevel(image), c.expected));
  }
}

TEST(ImageTga, DamagedFilesAreRefused) {
  const ArgbImage ref = ReferencePicture();
  Bytes mapped = MakeTga(ref, {24, false, false, false, 0, true});
  // The index follows the 18-byte header, 2 more bytes and the map of six 3-byte entries, so it is
  // at offset 38. Valid indices are 0 to 5.
  mapped[18 + 2 + 6 * 3] = 9;  // first pixel's index beyond the six map entries

  Bytes huge = MakeTga(ref, {24, true});
  huge[12] = huge[14] = 0;
  // Width and height are little-endian words at offsets 12 and 14, and 0x2000 is 8192. A packet
  // covers at most 128 pixels, so a picture of this size would need 524288 of them.
  huge[13] = huge[15] = 0x20;  // 8192 x 8192 pixels from a few bytes of runs

  Bytes runOverEnd = MakeTga(RunPicture(), {24, true});
  // A 24-bit pixel takes three bytes, so taking two away leaves the last packet without its full
  // colour.
  runOverEnd.resize(runOverEnd.size() - 2);

  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"colour index outside the map", mapped},
      {"size far beyond the data", huge},
      {"last packet cut short", runOverEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    // Calling DecodeTga itself makes sure the TGA decoder sees the damage, whatever file type
    // detection would say.
    const DecodeResult result = DecodeTga(c.file.data(), c.file.size(), image);
    EXPECT_EQ(result.status, DecodeStatus::InvalidData);
    EXPECT_TRUE(image.surfaces.empty());
  }
}

TEST(ImageTga, BytesWithoutAConsistentHeaderAreNotTakenForTga) {
  Bytes file = MakeTga(ReferencePicture(), {24});
  file[2] = 4;  // no such image type
  EXPECT_EQ(SniffFileType(file.data(), file.size()), FileType::Unknown);
  // Puts back a valid image type, so that the pixel depth is the one wrong field in the second
  // check.
  file[2] = 2;
  file[16] = 20;  // no such pixel depth
  EXPECT_EQ(SniffFileType(file.data(), file.size()), FileType::Unknown);
  Image image;
  // A file of no known type is reported as invalid data, the same status as a damaged one.
  EXPECT_EQ(DecodeImage(file.data(), file.size(), image).status, DecodeStatus::InvalidData);
}
