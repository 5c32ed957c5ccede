// Resampling filters and mip halving on small pictures with known results.
#include <gtest/gtest.h>

#include "Image.h"
#include "ImageFixtures.h"

using namespace zimg;
using namespace fixtures;

namespace {

// Each grey must be 0 to 255, since the multiplication copies it to three channels and a larger
// value would carry into the next one. 10 becomes 0xFF0A0A0A.
ArgbImage Row(std::vector<uint32_t> greys) {
  ArgbImage p;
  p.width = int(greys.size());
  p.height = 1;
  for (uint32_t g : greys) p.pixels.push_back(0xFF000000u | g * 0x010101u);
  return p;
}

}  // namespace

TEST(ImageResize, HalvingAveragesEachTwoByTwoRoundedToNearest) {
  ArgbImage p;
  p.width = 4;
  p.height = 2;
  // The right block has different values in each channel, yet alpha, red and green all average to
  // exactly 0x20, so a channel mixed with another or skipped would show.
  p.pixels = {0x00000000u, 0x04040404u, 0x10203040u, 0x10203040u,
              0x00000001u, 0x04040404u, 0x30201000u, 0x30201001u};
  const ArgbImage half = HalveBox(p);
  ASSERT_EQ(half.width, 2);
  ASSERT_EQ(half.height, 1);
  // (0 + 4 + 1 + 4) / 4 = 2.25 -> 2; (64 + 64 + 0 + 1) / 4 = 32.25 -> 32.
  EXPECT_EQ(half.pixels[0], 0x02020202u);
  EXPECT_EQ(half.pixels[1], 0x20202020u);
  // A one-pixel-high row halves along its width only; 35.5 rounds up.
  EXPECT_TRUE(PicturesMatch(HalveBox(Row({10, 20, 30, 41})), Row({15, 36})));
  // 25.5 rounds up to 26. Each level is made from the rounded one before it: averaging the first
  // four greys at once would give 25.25 and so 25.
  EXPECT_TRUE(PicturesMatch(HalveBox(Row({15, 36})), Row({26})));
}

TEST(ImageResize, TriangleFilterWeighsNeighboursAndWrapsOrMirrorsAtEdges) {
  // Wrapping, the left output takes 240/8 + 0 + 80 * 3/8 + 160/8 = 80. Mirroring replaces the 240
  // beyond the edge by the edge pixel 0 and gives 50; on the right, 240 instead of 0 raises 160 to
  // 190.
  const ArgbImage stripe = Row({0, 80, 160, 240});
  ResizeOptions wrap;
  wrap.filter = ResizeFilter::Triangle;
  // Weights 1/8, 3/8, 3/8, 1/8 around each output pixel.
  EXPECT_TRUE(PicturesMatch(Resize(stripe, 2, 1, wrap), Row({80, 160})));
  ResizeOptions mirror = wrap;
  mirror.mirrorU = true;
  EXPECT_TRUE(PicturesMatch(Resize(stripe, 2, 1, mirror), Row({50, 190})));
}

TEST(ImageResize, PointBoxAndNoFilter) {
  ResizeOptions point;
  point.filter = ResizeFilter::Point;
  EXPECT_TRUE(PicturesMatch(Resize(Row({1, 2, 3}), 6, 1, point), Row({1, 1, 2, 2, 3, 3})));
  ResizeOptions box;
  box.filter = ResizeFilter::Box;
  // Three source pixels fall on each output pixel: 0, 30, 60 average to 30 and 90, 120, 150 to
  // 120.
  EXPECT_TRUE(PicturesMatch(Resize(Row({0, 30, 60, 90, 120, 150}), 2, 1, box), Row({30, 120})));
  ResizeOptions none;
  none.filter = ResizeFilter::None;
  // Without a filter the 3 x 1 row is copied to the top left corner of the 4 x 2 result. Index 3
  // is the column right of it and index 4 starts the second row; both must be transparent black.
  ArgbImage copied = Resize(Row({7, 8, 9}), 4, 2, none);
  ASSERT_EQ(copied.pixels.size(), 8u);
  EXPECT_EQ(copied.pixels[1], 0xFF080808u);
  EXPECT_EQ(copied.pixels[3], 0u);
  EXPECT_EQ(copied.pixels[4], 0u);
}

TEST(ImageResize, FlatPicturesStayFlatUnderEveryFilterAndScale) {
  ArgbImage flat;
  flat.width = 5;
  flat.height = 3;
  // A flat picture stays flat only if the weights of every output pixel add up to one, at the
  // edges too. The sizes below shrink and enlarge by ratios that are mostly not whole numbers.
  flat.pixels.assign(15, 0x80C06010u);
  for (ResizeFilter f : {ResizeFilter::Point, ResizeFilter::Linear, ResizeFilter::Triangle, ResizeFilter::Box}) {
    ResizeOptions o;
    o.filter = f;
    for (auto size : {std::pair<int, int>{3, 2}, {8, 8}, {1, 1}, {16, 4}}) {
      ArgbImage expected;
      expected.width = size.first;
      expected.height = size.second;
      expected.pixels.assign(size_t(size.first) * size.second, 0x80C06010u);
      EXPECT_TRUE(PicturesMatch(Resize(flat, size.first, size.second, o), expected)) << int(f);
    }
  }
}
