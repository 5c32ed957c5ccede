// From decoded file to texture levels, without a device: D3DX's default sizes, mip chains and
// formats, the 16-bit conversions, device limits, cube maps and colour keys.
#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "TextureBuild.h"

using namespace fixtures;
using d3dx::BuildTexture;
using d3dx::TextureData;
using d3dx::TextureLimits;
using d3dx::TextureRequest;
using zimg::ArgbImage;
using zimg::Image;

namespace {

// With one colour everywhere, averaging neighbours changes nothing, so a difference after resizing
// comes from sizes, formats or rounding.
ArgbImage Flat(int w, int h, uint32_t c) {
  ArgbImage p;
  p.width = w;
  p.height = h;
  p.pixels.assign(size_t(w) * h, c);
  return p;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failed decode
// the test goes on with whatever the image holds.
Image Decoded(const Bytes& file) {
  Image image;
  EXPECT_TRUE(zimg::DecodeImage(file.data(), file.size(), image).Ok());
  return image;
}

// The index counts 16-bit texels, stored low byte first. It isn't checked, so i must stay below
// half the byte count.
uint32_t Word(const zimg::Surface& s, size_t i) { return uint32_t(s.bytes[i * 2] | (s.bytes[i * 2 + 1] << 8)); }

// Unpacks a built level to 32-bit ARGB, so that tests can compare pictures whatever format the
// texture ended up in.
ArgbImage Level(const TextureData& t, UINT face, UINT level) {
  zimg::PixelFormat f;
  EXPECT_TRUE(d3dx::FromD3DFormat(t.format, f));
  return zimg::ToArgb(f, t.At(face, level));
}

// Sizes are counted in 4 x 4 blocks, rounded up, so small levels still take a whole block. An 8 x
// 8 file with 4 levels and 16-byte blocks has 4 + 1 + 1 + 1 = 7 blocks, or 112 bytes. With mips at
// 0 the header says 0 but one level is still written.
Bytes DxtFile(const char* fourCC, uint32_t size, uint32_t mips, size_t blockBytes) {
  DdsOptions o;
  o.width = o.height = size;
  o.mipCount = mips;
  o.pfFlags = 4;
  o.fourCC = FourCC(fourCC);
  size_t bytes = 0;
  for (uint32_t l = 0; l < (mips ? mips : 1); ++l) {
    const uint32_t s = std::max(1u, size >> l);
    bytes += ((s + 3) / 4) * ((s + 3) / 4) * blockBytes;
  }
  // Every block: red and blue endpoints, all texels index 0 (red).
  Bytes payload;
  while (payload.size() < bytes) {
    // A 16-byte block begins with its alpha half: both endpoints 0xFF and all indices 0, so every
    // texel is opaque.
    if (blockBytes == 16) payload.insert(payload.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    payload.insert(payload.end(), {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0});
  }
  return MakeDds(o, payload);
}

}  // namespace

TEST(D3DXTexBuild, DefaultsKeepSizeAndFormatAndBoxFilterAFullChain) {
  ArgbImage p;
  p.width = 4;
  p.height = 2;
  p.pixels = {0x80000000u, 0x80000004u, 0xFF102030u, 0xFF102030u,
              0x80000000u, 0x80000004u, 0xFF302010u, 0xFF302010u};
  const Image image = Decoded(MakeTga(p, {32, false, true, false, 8}));
  TextureData t;
  ASSERT_EQ(BuildTexture(image, TextureRequest(), TextureLimits(), t), S_OK);
  EXPECT_EQ(t.format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(t.width, 4u);
  EXPECT_EQ(t.height, 2u);
  // The chain is 4 x 2, 2 x 1, 1 x 1: a side that has reached 1 stays there.
  ASSERT_EQ(t.levels, 3u);
  EXPECT_TRUE(PicturesMatch(Level(t, 0, 0), p));
  ArgbImage half;
  half.width = 2;
  half.height = 1;
  // Each texel is the mean of a 2 x 2 square, channel by channel. On the left blue is (0 + 4 + 0 +
  // 4) / 4 = 2; on the right red and blue are the mean of 0x10 and 0x30, which is 0x20.
  half.pixels = {0x80000002u, 0xFF202020u};
  EXPECT_TRUE(PicturesMatch(Level(t, 0, 1), half));
  // Alpha is (0x80 + 0xFF) / 2 = 191.5, rounded up to 0xC0, and blue is (2 + 0x20) / 2 = 0x11.
  // Colours are not weighted by alpha.
  EXPECT_TRUE(PicturesMatch(Level(t, 0, 2), Flat(1, 1, 0xC0101011u)));
}

// The reduced texture path: a 256 x 256 16-bit texture from a bigger file, each channel
// rounded to the nearest value of its width on every level.
TEST(D3DXTexBuild, SixteenBitTargetsAreExactOnEveryLevel) {
  struct Case {
    D3DFORMAT format;
    // Worked from the source 0x80FF8000: in 1-5-5-5, alpha 128 rounds to 1, red is 31 and green is
    // 128 · 31 / 255 = 15.6, so 16, which packs to 0xFE00. In 4-4-4-4, alpha and green are 7.5 and
    // become 8. The X1 format has its unused top bit set.
    uint32_t word;
  } cases[] = {{D3DFMT_A1R5G5B5, 0xFE00}, {D3DFMT_A4R4G4B4, 0x8F80}, {D3DFMT_R5G6B5, 0xFC00},
               {D3DFMT_X1R5G5B5, 0xFE00}};
  const Image image = Decoded(MakePng(Flat(512, 512, 0x80FF8000u), {6}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TextureRequest r;
    r.width = r.height = 256;
    r.format = c.format;
    TextureData t;
    ASSERT_EQ(BuildTexture(image, r, TextureLimits(), t), S_OK);
    EXPECT_EQ(t.format, c.format);
    EXPECT_EQ(t.width, 256u);
    // From 256 down to 1 takes 9 levels.
    ASSERT_EQ(t.levels, 9u);
    for (UINT level = 0; level < t.levels; ++level) {
      const zimg::Surface& s = t.At(0, level);
      ASSERT_EQ(s.width, 256 >> level);
      ASSERT_EQ(s.bytes.size(), size_t(s.width) * s.height * 2);
      // First and last texel of the level; the last index comes from the byte count, two bytes to
      // a texel.
      EXPECT_EQ(Word(s, 0), c.word);
      EXPECT_EQ(Word(s, s.bytes.size() / 2 - 1), c.word);
    }
  }
}

TEST(D3DXTexBuild, CompressedFilesStayCompressedOnlyWhenComplete) {
  // A full chain of DXT5 blocks is copied as it is.
  const Bytes full = DxtFile("DXT5", 8, 4, 16);
  const Image complete = Decoded(full);
  TextureData t;
  ASSERT_EQ(BuildTexture(complete, TextureRequest(), TextureLimits(), t), S_OK);
  EXPECT_EQ(t.format, D3DFMT_DXT5);
  ASSERT_EQ(t.levels, 4u);
  // Comparing raw bytes shows that the blocks were not decoded and compressed again.
  for (UINT l = 0; l < 4; ++l) EXPECT_EQ(t.At(0, l).bytes, complete.At(0, int(l)).bytes);

  // One level only: decoded, and the chain made from it.
  const Image single = Decoded(DxtFile("DXT1", 8, 0, 8));
  ASSERT_EQ(BuildTexture(single, TextureRequest(), TextureLimits(), t), S_OK);
  EXPECT_EQ(t.format, D3DFMT_A8R8G8B8);
  // The file has only the 8 x 8 level, so the 4, 2 and 1 texel levels were generated.
  ASSERT_EQ(t.levels, 4u);
  EXPECT_TRUE(PicturesMatch(Level(t, 0, 3), Flat(1, 1, 0xFFFF0000u)));

  // Asked for another format: converted from the blocks.
  TextureRequest r;
  r.format = D3DFMT_R5G6B5;
  ASSERT_EQ(BuildTexture(complete, r, TextureLimits(), t), S_OK);
  EXPECT_EQ(t.format, D3DFMT_R5G6B5);
  // Pure red in 5-6-5 is the top five bits alone.
  EXPECT_EQ(Word(t.At(0, 0), 0), 0xF800u);
}

TEST(D3DXTexBuild, SizeAndLevelsFollowTheRequestAndTheDeviceLimits) {
  const Image image = Decoded(MakeBmp(Flat(5, 3, 0xFF336699u), {24}));
  // Halving rounds down, so 5 x 3 gives 2 x 1 and 1 x 1, three levels in all. Rounding up to
  // powers of two gives 8 x 4, and a square-only device widens that to 8 x 8. A width of 64 under
  // a limit of 16 comes down to 16. Asking for 20 levels is no error: the count is cut to the 4
  // that exist.
  struct Case {
    const char* name;
    UINT width, height, mips;
    TextureLimits limits;
    UINT expectW, expectH, expectLevels;
  } cases[] = {
      {"file size, full chain", D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, {}, 5, 3, 3},
      {"zero means the file's", 0, 0, 0, {}, 5, 3, 3},
      {"powers of two", D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, {4096, 4096, true}, 8, 4, 4},
      {"square only", D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, {4096, 4096, true, true}, 8, 8, 4},
      {"halved to the largest size", 64, 16, D3DX_DEFAULT, {16, 16}, 16, 16, 5},
      {"two levels asked", 8, 8, 2, {}, 8, 8, 2},
      {"more levels than a chain has", 8, 8, 20, {}, 8, 8, 4},
      {"no mipmaps on the device", 8, 8, D3DX_DEFAULT, {4096, 4096, false, false, false, false}, 8, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureRequest r;
    r.width = c.width;
    r.height = c.height;
    r.mipLevels = c.mips;
    TextureData t;
    ASSERT_EQ(BuildTexture(image, r, c.limits, t), S_OK);
    EXPECT_EQ(t.width, c.expectW);
    EXPECT_EQ(t.height, c.expectH);
    EXPECT_EQ(t.levels, c.expectLevels);
    // The 24-bit file has no alpha, so the default format is the one without it, whatever the size
    // or limits.
    EXPECT_EQ(t.format, D3DFMT_X8R8G8B8);
    // A flat picture stays flat through every resize and level.
    for (UINT l = 0; l < t.levels; ++l)
      EXPECT_TRUE(PicturesMatch(Level(t, 0, l), Flat(std::max(1, int(c.expectW >> l)), std::max(1, int(c.expectH >> l)),
                                                     0xFF336699u)));
  }
}

TEST(D3DXTexBuild, CubeTexturesNeedCubeMapsAndKeepFaceOrder) {
  const Image flat = Decoded(MakeBmp(Flat(4, 4, 0xFF000000u), {24}));
  TextureRequest cube;
  cube.cube = true;
  TextureData t;
  // A single picture is not spread over six faces; the request is refused.
  EXPECT_EQ(BuildTexture(flat, cube, TextureLimits(), t), D3DXERR_INVALIDDATA);

  DdsOptions o;
  o.width = o.height = 4;
  o.caps2 = 0xFE00;
  Bytes payload;
  for (uint32_t face = 0; face < 6; ++face) {
    // Blue steps by 40 from face to face, so faces stored in the wrong order give wrong values.
    const Bytes f = ArgbBytes(Flat(4, 4, 0xFF000000u | face * 40));
    payload.insert(payload.end(), f.begin(), f.end());
  }
  const Image cubeImage = Decoded(MakeDds(o, payload));
  // Only the width is set, yet the faces come out square at 2 x 2.
  cube.width = 2;
  cube.format = D3DFMT_R5G6B5;
  ASSERT_EQ(BuildTexture(cubeImage, cube, TextureLimits(), t), S_OK);
  EXPECT_EQ(t.faces, 6u);
  EXPECT_EQ(t.width, 2u);
  EXPECT_EQ(t.height, 2u);
  EXPECT_EQ(t.levels, 2u);
  // Red and green are 0 and blue fills the low five bits, so the whole word equals the quantised
  // blue. For face 1 that is 40 · 31 / 255 = 4.9, nearest 5.
  for (UINT face = 0; face < 6; ++face)
    EXPECT_EQ(Word(t.At(face, 1), 0), zimg::Quantize(face * 40, 31)) << face;

  // A cube map loaded as a 2D texture gives its first face.
  ASSERT_EQ(BuildTexture(cubeImage, TextureRequest(), TextureLimits(), t), S_OK);
  // The same t held six faces a moment ago; a build replaces the earlier result.
  EXPECT_EQ(t.faces, 1u);
  EXPECT_TRUE(PicturesMatch(Level(t, 0, 0), Flat(4, 4, 0xFF000000u)));
}

TEST(D3DXTexBuild, ColourKeyFormatFallbackAndBadFilters) {
  ArgbImage p = Flat(2, 1, 0xFFFF00FFu);
  p.pixels[1] = 0xFF00FF00u;
  const Image image = Decoded(MakePng(p, {2}));
  TextureRequest keyed;
  keyed.colorKey = 0xFFFF00FFu;
  keyed.mipLevels = 1;
  TextureData t;
  ASSERT_EQ(BuildTexture(image, keyed, TextureLimits(), t), S_OK);
  // The pixel equal to the key becomes 0, losing its colour as well as its alpha; the green one is
  // untouched.
  EXPECT_EQ(Level(t, 0, 0).pixels, (std::vector<uint32_t>{0u, 0xFF00FF00u}));

  TextureRequest luminance;
  luminance.format = D3DFMT_L8;  // not produced here: 32-bit instead
  ASSERT_EQ(BuildTexture(image, luminance, TextureLimits(), t), S_OK);
  EXPECT_EQ(t.format, D3DFMT_X8R8G8B8);

  // 0 names no filter, 6 lies one past D3DX_FILTER_BOX, and the third adds an extra bit to a valid
  // filter.
  for (DWORD bad : {DWORD(0), DWORD(6), DWORD(D3DX_FILTER_BOX | 0x100000)}) {
    TextureRequest r;
    r.filter = bad;
    EXPECT_EQ(BuildTexture(image, r, TextureLimits(), t), D3DERR_INVALIDCALL) << bad;
    // Starting from a fresh request leaves the mip filter as the only bad value.
    r = TextureRequest();
    r.mipFilter = bad;
    EXPECT_EQ(BuildTexture(image, r, TextureLimits(), t), D3DERR_INVALIDCALL) << bad;
  }
}

TEST(D3DXTexBuild, RefusedFilesGiveInvalidData) {
  const Bytes png = MakePng(Flat(2, 2, 0xFF000000u), {6});
  Image image;
  // The length passed is half the real one, so the PNG breaks off early.
  EXPECT_EQ(d3dx::DecodeTextureFile(png.data(), UINT(png.size() / 2), image), D3DXERR_INVALIDDATA);
  EXPECT_EQ(d3dx::DecodeTextureFile(nullptr, 100, image), D3DXERR_INVALIDDATA);
  // At 19 bytes the text is one longer than a TGA header, so its length alone doesn't rule that
  // format out.
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!', '!'};
  EXPECT_EQ(d3dx::DecodeTextureFile(text.data(), UINT(text.size()), image), D3DXERR_INVALIDDATA);
  // The complete file still loads, into the image already used for the refused calls.
  EXPECT_EQ(d3dx::DecodeTextureFile(png.data(), UINT(png.size()), image), S_OK);
}
