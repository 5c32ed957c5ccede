// Damaged input of every kind: each fixture cut at every length and with bytes changed must
// be refused or decoded, never read out of bounds (run under AddressSanitizer to see it).
#include <gtest/gtest.h>

#include "Image.h"
#include "ImageFixtures.h"

using namespace zimg;
using namespace fixtures;

namespace {

struct Fixture {
  const char* name;
  Bytes file;
};

std::vector<Fixture> AllFixtures() {
  const ArgbImage ref = ReferencePicture();
  DdsOptions dxt;
  dxt.width = 8;
  dxt.height = 8;
  dxt.mipCount = 4;
  dxt.pfFlags = 4;
  dxt.fourCC = FourCC("DXT5");
  DdsOptions cube;
  cube.width = cube.height = 2;
  cube.bits = 24;
  cube.pfFlags = 0x40;
  cube.a = 0;
  cube.caps2 = 0xFE00;
  DdsOptions lum;
  lum.width = lum.height = 3;
  lum.pfFlags = 0x20001;
  lum.bits = 16;
  lum.r = 0xFF;
  lum.a = 0xFF00;
  // The payload sizes must fit the headers above, or the untouched files would not decode. The
  // DXT5 chain of 8, 4, 2 and 1 pixels takes four 16-byte blocks and then one for each smaller
  // level; the cube has six faces of four 3-byte pixels; the 3 x 3 A8L8 picture has 2 bytes a
  // pixel.
  return {
      {"TGA 24-bit", MakeTga(ref, {24})},
      {"TGA RLE colour-mapped", MakeTga(ref, {32, true, true, false, 8, true})},
      {"TGA RLE grey", MakeTga(GreyPicture(), {8, true})},
      {"BMP 8-bit", MakeBmp(Opaque(ref), {8})},
      {"BMP 32-bit V4", MakeBmp(ref, {32, true, true})},
      {"BMP 16-bit", MakeBmp(ref, {16})},
      {"DDS DXT5 mips", MakeDds(dxt, Bytes(4 * 16 + 3 * 16, 0x5A))},
      {"DDS cube 24-bit", MakeDds(cube, Bytes(6 * 4 * 3, 0x7F))},
      {"DDS A8L8", MakeDds(lum, Bytes(9 * 2, 0x33))},
      {"JPEG", MakeJpeg(Opaque(ref), false, 80)},
      {"PNG palette", MakePng(ref, {3, 8, false, true})},
      {"PNG 16-bit interlaced", MakePng(ref, {6, 16, true})},
  };
}

}  // namespace

TEST(ImageRobustness, EveryTruncationIsRefused) {
  for (const Fixture& f : AllFixtures()) {
    SCOPED_TRACE(f.name);
    // Shared by all lengths of a fixture on purpose: the full file fills it first, so the empty
    // surfaces expected after the first cut show that a failed decode drops an earlier result.
    Image image;
    ASSERT_TRUE(DecodeImage(f.file.data(), f.file.size(), image).Ok());
    // A BMP may lack the padding of its last row; four bytes short is always damage.
    for (size_t length = 0; length + 4 <= f.file.size(); ++length) {
      // Each cut is a vector of its own rather than a shorter length over the full file, so a read
      // past the end leaves the allocation and AddressSanitizer can see it.
      const Bytes cut(f.file.begin(), f.file.begin() + length);
      const DecodeResult result = DecodeImage(cut.data(), cut.size(), image);
      EXPECT_FALSE(result.Ok()) << "length " << length;
      // A refusal must also give a reason that is not an empty text.
      EXPECT_NE(result.reason[0], '\0');
      EXPECT_TRUE(image.surfaces.empty());
    }
  }
}

TEST(ImageRobustness, ChangedBytesNeverCrash) {
  // The fixed seed makes every run change the same bytes, so a failure can be repeated as long as
  // the fixtures and the order of the next() calls stay as they are.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after a few steps (the lowest just alternates), so
    // they are dropped before the remainders are taken.
    return seed >> 8;
  };
  for (const Fixture& f : AllFixtures()) {
    SCOPED_TRACE(f.name);
    for (int round = 0; round < 400; ++round) {
      // Every round starts from the untouched file, so damage does not pile up beyond the one to
      // four edits of that round.
      Bytes changed = f.file;
      const int edits = 1 + int(next() % 4);
      for (int e = 0; e < edits; ++e) {
        // Mostly in the headers, where sizes and offsets live.
        const size_t span = next() % 2 ? std::min<size_t>(changed.size(), 160) : changed.size();
        const size_t at = next() % span;
        const uint32_t kind = next() % 3;
        // The three kinds are a random byte, 0xFF, which pushes sizes and counts to their
        // extremes, and a single flipped bit.
        changed[at] = kind == 0 ? uint8_t(next()) : kind == 1 ? 0xFF : uint8_t(changed[at] ^ (1u << (next() % 8)));
      }
      Image image;
      const DecodeResult result = DecodeImage(changed.data(), changed.size(), image);
      // Either outcome is allowed, but an accepted file must give surfaces whose byte counts agree
      // with their own sizes and format.
      if (result.Ok()) {
        ASSERT_FALSE(image.surfaces.empty());
        for (const Surface& s : image.surfaces)
          ASSERT_EQ(s.bytes.size(), SurfaceBytes(image.format, s.width, s.height));
      }
    }
  }
}
