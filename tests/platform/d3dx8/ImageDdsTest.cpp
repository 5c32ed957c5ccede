// DDS decoding: block formats kept as blocks, masked formats kept or widened, mip chains
// and cube maps, and refusal of damaged headers.
#include <gtest/gtest.h>

#include "Image.h"
#include "ImageFixtures.h"

using namespace zimg;
using namespace fixtures;

namespace {

ArgbImage Solid(int w, int h, uint32_t c) {
  ArgbImage p;
  p.width = w;
  p.height = h;
  // Widening before the multiplication makes the product a size_t instead of an int.
  p.pixels.assign(size_t(w) * h, c);
  return p;
}

Bytes Repeat(const Bytes& unit, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

const Bytes kRedBlueBlock = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};

}  // namespace

TEST(ImageDds, UncompressedMipChainKeepsEveryLevel) {
  DdsOptions o;
  o.width = 4;
  o.height = 2;
  o.mipCount = 3;  // 4x2, 2x1, 1x1
  // The payload runs from the largest level to the smallest without gaps: 32, 8 and 4 bytes. Each
  // level has its own colour, so reading level 1 or 2 from a wrong offset changes the picture.
  Bytes payload = ArgbBytes(Solid(4, 2, 0x80112233u));
  const Bytes l1 = ArgbBytes(Solid(2, 1, 0x40445566u)), l2 = ArgbBytes(Solid(1, 1, 0x10778899u));
  payload.insert(payload.end(), l1.begin(), l1.end());
  payload.insert(payload.end(), l2.begin(), l2.end());
  const Bytes file = MakeDds(o, payload);
  Image image;
  ASSERT_TRUE(DecodeImage(file.data(), file.size(), image).Ok());
  EXPECT_EQ(image.format, PixelFormat::Argb8888);
  // This must hold before levels 1 and 2 are indexed below, hence ASSERT and not EXPECT.
  ASSERT_EQ(image.levels, 3);
  EXPECT_EQ(image.faces, 1);
  EXPECT_TRUE(PicturesMatch(ToArgb(image.format, image.At(0, 1)), Solid(2, 1, 0x40445566u)));
  EXPECT_TRUE(PicturesMatch(ToArgb(image.format, image.At(0, 2)), Solid(1, 1, 0x10778899u)));
}

TEST(ImageDds, PixelFormatsAreKeptOrWidened) {
  struct Case {
    const char* name;
    // The initialisers follow the field order of DdsOptions: width, height, mipCount, pfFlags,
    // fourCC, bits, then the r, g, b and a masks. caps2 is left at its default of 0.
    DdsOptions options;
    Bytes pixel;  // one stored pixel, repeated over 2 x 2
    PixelFormat format;
    // Expected value after widening to 8 bits per channel. For A4R4G4B4 the bytes 0x34, 0x12 form
    // 0x1234, and repeating each hex digit gives 0x11223344. For A1R5G5B5 the word 0x7C00 has full
    // red but a clear alpha bit, giving 0x00FF0000.
    uint32_t argb;
  } cases[] = {
      {"X8R8G8B8", {2, 2, 0, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, {0x33, 0x22, 0x11, 0x00}, PixelFormat::Xrgb8888, 0xFF112233u},
      {"R5G6B5 kept", {2, 2, 0, 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0}, {0x1F, 0xF8}, PixelFormat::Rgb565, 0xFFFF00FFu},
      {"A1R5G5B5 kept", {2, 2, 0, 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}, {0x00, 0x7C}, PixelFormat::Argb1555, 0x00FF0000u},
      {"A4R4G4B4 kept", {2, 2, 0, 0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}, {0x34, 0x12}, PixelFormat::Argb4444, 0x11223344u},
      {"R8G8B8 widened", {2, 2, 0, 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, {0x33, 0x22, 0x11}, PixelFormat::Xrgb8888, 0xFF112233u},
      {"A8B8G8R8 reordered", {2, 2, 0, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {0x11, 0x22, 0x33, 0x44}, PixelFormat::Argb8888, 0x44112233u},
      {"L8 luminance", {2, 2, 0, 0x20000, 0, 8, 0xFF, 0, 0, 0}, {0x5A}, PixelFormat::Xrgb8888, 0xFF5A5A5Au},
      {"A8L8", {2, 2, 0, 0x20001, 0, 16, 0xFF, 0, 0, 0xFF00}, {0x5A, 0x80}, PixelFormat::Argb8888, 0x805A5A5Au},
      {"A8 alpha only", {2, 2, 0, 0x2, 0, 8, 0, 0, 0, 0xFF}, {0x7F}, PixelFormat::Argb8888, 0x7F000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The four pixels are stored back to back, so a 24-bit row takes 6 bytes and is not padded to
    // 8 as it would be in a BMP.
    const Bytes file = MakeDds(c.options, Repeat(c.pixel, 4));
    Image image;
    const DecodeResult result = DecodeDds(file.data(), file.size(), image);
    ASSERT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(image.format, c.format);
    EXPECT_TRUE(PicturesMatch(TopLevel(image), Solid(2, 2, c.argb)));
  }
}

TEST(ImageDds, BlockFormatsStayAsBlocks) {
  struct Case {
    const char* fourCC;
    PixelFormat format;
    size_t blockBytes;
  } cases[] = {{"DXT1", PixelFormat::Dxt1, 8}, {"DXT3", PixelFormat::Dxt3, 16}, {"DXT5", PixelFormat::Dxt5, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourCC);
    DdsOptions o;
    o.width = 8;
    o.height = 4;
    o.mipCount = 4;  // 8x4 (2 blocks), 4x2, 2x1, 1x1 (1 block each)
    o.pfFlags = 0x4;
    o.fourCC = FourCC(c.fourCC);
    // Five blocks in all: two for the top level and one for each of the three smaller levels. That
    // is 40 bytes for DXT1 and 80 for the other two.
    Bytes payload(5 * c.blockBytes);
    // Multiples of 7 do not repeat modulo 256 within 80 bytes, so each byte is distinct and a
    // level cut from the wrong offset cannot match.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7);
    const Bytes file = MakeDds(o, payload);
    Image image;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), image).Ok());
    EXPECT_EQ(image.format, c.format);
    ASSERT_EQ(image.levels, 4);
    EXPECT_EQ(image.At(0, 0).bytes, Bytes(payload.begin(), payload.begin() + 2 * c.blockBytes));
    // A 1x1 level still occupies a whole block, here the last one of the payload.
    EXPECT_EQ(image.At(0, 3).bytes, Bytes(payload.end() - c.blockBytes, payload.end()));
    // The level reports its real width in pixels, not the 4 pixels its block covers.
    EXPECT_EQ(image.At(0, 3).width, 1);
  }
}

TEST(ImageDds, CubeMapHasSixFacesInFileOrder) {
  DdsOptions o;
  o.width = o.height = 2;
  o.mipCount = 2;
  // 0xFC00 has six bits set, one for each face. The refusal test below uses 0x7C00, which leaves
  // one out.
  o.caps2 = 0x200 | 0xFC00;
  Bytes payload;
  // Each face is followed by its own smaller level before the next face starts. Blue carries the
  // face number and green marks the small level, so swapped faces or levels show up as wrong
  // colours.
  for (uint32_t face = 0; face < 6; ++face) {
    const Bytes top = ArgbBytes(Solid(2, 2, 0xFF000000u | face)), small = ArgbBytes(Solid(1, 1, 0xFF000100u | face));
    payload.insert(payload.end(), top.begin(), top.end());
    payload.insert(payload.end(), small.begin(), small.end());
  }
  const Bytes file = MakeDds(o, payload);
  Image image;
  ASSERT_TRUE(DecodeImage(file.data(), file.size(), image).Ok());
  // Both ASSERTs guard the loop below, which indexes six faces and two levels.
  ASSERT_TRUE(image.IsCube());
  ASSERT_EQ(image.levels, 2);
  for (uint32_t face = 0; face < 6; ++face) {
    EXPECT_TRUE(PicturesMatch(ToArgb(image.format, image.At(face, 0)), Solid(2, 2, 0xFF000000u | face)));
    EXPECT_TRUE(PicturesMatch(ToArgb(image.format, image.At(face, 1)), Solid(1, 1, 0xFF000100u | face)));
  }
}

TEST(ImageDds, DamagedOrUnreadableHeadersAreRefused) {
  DdsOptions good;
  good.width = good.height = 2;
  const Bytes payload = ArgbBytes(Solid(2, 2, 0xFFFFFFFFu));
  // Each call changes a fresh copy of the good options and keeps the same 16-byte payload, so a
  // case differs from a valid file only in the fields its lambda sets.
  auto with = [&](auto change) {
    DdsOptions o = good;
    change(o);
    return MakeDds(o, payload);
  };
  Bytes badSize = MakeDds(good, payload);
  // Byte 4 is the low byte of the header size, right after the four magic bytes. The writer put
  // 124 there.
  badSize[4] = 100;
  Bytes shortData = MakeDds(good, payload);
  // Leaves 15 of the 16 bytes that a 2x2 picture with 32-bit pixels needs.
  shortData.pop_back();
  struct Case {
    const char* name;
    Bytes file;
    // InvalidData is expected where the header contradicts itself or the data, Unsupported where
    // it describes a kind of texture that is not decoded. With two mip levels, 16 + 4 = 20 bytes
    // are needed but 16 are present. In the huge case a row of 0x40000000 pixels at 4 bytes is
    // 2^32 bytes, which would wrap to 0 in 32-bit arithmetic.
    DecodeStatus status;
  } cases[] = {
      {"header size", badSize, DecodeStatus::InvalidData},
      {"pixel data one byte short", shortData, DecodeStatus::InvalidData},
      {"mip levels beyond the data", with([](DdsOptions& o) { o.mipCount = 2; }), DecodeStatus::InvalidData},
      {"zero width", with([](DdsOptions& o) { o.width = 0; }), DecodeStatus::InvalidData},
      {"huge size", with([](DdsOptions& o) { o.width = o.height = 0x40000000; }), DecodeStatus::InvalidData},
      {"cube map missing a face", with([](DdsOptions& o) { o.caps2 = 0x200 | 0x7C00; }), DecodeStatus::Unsupported},
      {"non-square cube map", with([](DdsOptions& o) { o.caps2 = 0xFE00; o.height = 1; }), DecodeStatus::InvalidData},
      {"volume texture", with([](DdsOptions& o) { o.caps2 = 0x200000; }), DecodeStatus::Unsupported},
      {"unknown compression", with([](DdsOptions& o) { o.pfFlags = 4; o.fourCC = FourCC("ATI2"); }), DecodeStatus::Unsupported},
      {"odd pixel width", with([](DdsOptions& o) { o.bits = 12; }), DecodeStatus::Unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    EXPECT_EQ(DecodeDds(c.file.data(), c.file.size(), image).status, c.status);
    // Refusal must leave no partly filled image, whichever check failed.
    EXPECT_TRUE(image.surfaces.empty());
  }
}
