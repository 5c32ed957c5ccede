// JPEG decoding through libjpeg, from files the test encodes.
#include <gtest/gtest.h>

#include "Image.h"
#include "ImageFixtures.h"

using namespace zimg;
using namespace fixtures;

namespace {

// 16 x 8: two flat 8 x 8 blocks, so the lossy coding has nothing to smear.
ArgbImage TwoBlocks() {
  ArgbImage p;
  p.width = 16;
  p.height = 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) p.pixels.push_back(x < 8 ? 0xFFC04020u : 0xFF2060A0u);
  return p;
}

ArgbImage GreyBlocks() {
  ArgbImage p = TwoBlocks();
  // Takes the blue byte as the grey level and copies it to all three channels, so the two blocks
  // become 0x202020 and 0xA0A0A0.
  for (uint32_t& px : p.pixels) px = 0xFF000000u | (px & 0xFF) * 0x010101u;
  return p;
}

}  // namespace

TEST(ImageJpeg, ColourAndGreyFilesDecodeOpaque) {
  struct Case {
    const char* name;
    ArgbImage picture;
    bool grey;
  } cases[] = {{"colour", TwoBlocks(), false}, {"grey", GreyBlocks(), true}};
  // Each file goes through detection as well as decoding, and the grey one must come out in the
  // same 32-bit format as the colour one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeJpeg(c.picture, c.grey, 100);
    EXPECT_EQ(SniffFileType(file.data(), file.size()), FileType::Jpeg);
    Image image;
    const DecodeResult result = DecodeImage(file.data(), file.size(), image);
    ASSERT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(image.format, PixelFormat::Xrgb8888);
    // JPEG does not return the exact values, so a difference of 3 is allowed here.
    EXPECT_TRUE(PicturesMatch(TopLevel(image), c.picture, 3));
  }
}

TEST(ImageJpeg, TruncatedOrDamagedFilesAreRefused) {
  const Bytes file = MakeJpeg(TwoBlocks(), false, 90);
  Bytes noEnd(file.begin(), file.end() - 2);  // without the end-of-image marker
  Bytes halfScan(file.begin(), file.begin() + file.size() * 3 / 4);
  // The frame header with a height of zero.
  Bytes emptyFrame = file;
  // Looks for the baseline frame marker FF C0, starting behind the two-byte start-of-image marker.
  // After the marker come two length bytes and one precision byte, so the height is at i + 5 and i
  // + 6; the loop bound keeps both inside the file.
  for (size_t i = 2; i + 8 < emptyFrame.size(); ++i)
    if (emptyFrame[i] == 0xFF && emptyFrame[i + 1] == 0xC0) {
      emptyFrame[i + 5] = emptyFrame[i + 6] = 0;
      break;
    }
  // DecodeJpeg is called directly, so the refusal comes from the JPEG decoder and not from file
  // type detection.
  for (const Bytes* f : {&noEnd, &halfScan, &emptyFrame}) {
    Image image;
    EXPECT_EQ(DecodeJpeg(f->data(), f->size(), image).status, DecodeStatus::InvalidData);
    EXPECT_TRUE(image.surfaces.empty());
  }
}
