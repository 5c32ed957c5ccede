// Truevision TGA files: true-colour (15/16/24/32-bit), grey (8-bit) and colour-mapped (8-bit
// indices), each uncompressed or run-length encoded, in either row order and either
// horizontal direction.
#include <algorithm>

#include "Image.h"
#include "ImageBytes.h"

namespace zimg {

namespace {

constexpr size_t kHeaderBytes = 18;

struct TgaHeader {
  uint32_t idLength, mapType, imageType, mapFirst, mapLength, mapEntryBits;
  int width, height;
  uint32_t depth, descriptor;

  // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, so masking with 7 in Kind gives the
  // same kind for both: 10 & 7 is 2.
  bool Rle() const { return imageType >= 9; }
  uint32_t Kind() const { return imageType & 7; }  // 1 mapped, 2 true colour, 3 grey
  uint32_t AlphaBits() const { return descriptor & 15; }
};

// Reads fixed offsets without checking the length; both callers first make sure that kHeaderBytes
// are there.
TgaHeader ReadHeader(const ByteView& file) {
  TgaHeader h;
  h.idLength = file.U8(0);
  h.mapType = file.U8(1);
  h.imageType = file.U8(2);
  h.mapFirst = file.U16(3);
  h.mapLength = file.U16(5);
  h.mapEntryBits = file.U8(7);
  h.width = file.U16(12);
  h.height = file.U16(14);
  h.depth = file.U8(16);
  h.descriptor = file.U8(17);
  return h;
}

bool ValidEntryBits(uint32_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// A header whose fields agree with each other; TGA has no signature, so this is what tells
// a TGA file from other bytes.
bool Consistent(const TgaHeader& h) {
  if (h.mapType > 1 || h.width == 0 || h.height == 0 || (h.descriptor & 0xC0)) return false;
  // True-colour and grey files may carry a colour map they do not use. Its entry width must still
  // be valid, since DecodeTga computes from it how many bytes to skip.
  switch (h.imageType) {
    case 1:
    case 9:
      return h.mapType == 1 && h.depth == 8 && h.mapLength > 0 && ValidEntryBits(h.mapEntryBits);
    case 2:
    case 10:
      return ValidEntryBits(h.depth) && (h.mapType == 0 || ValidEntryBits(h.mapEntryBits));
    case 3:
    case 11:
      return h.depth == 8 && (h.mapType == 0 || ValidEntryBits(h.mapEntryBits));
    default:
      return false;
  }
}

// One stored pixel (true colour or map entry) of `bits` width to ARGB.
uint32_t ColourToArgb(const uint8_t* p, uint32_t bits, bool alpha) {
  switch (bits) {
    case 15:
    case 16: {
      const uint32_t v = uint32_t(p[0] | (p[1] << 8));
      // The top bit of a 16-bit pixel counts as transparency only if the caller says the file has
      // alpha; 15-bit pixels are opaque in either case.
      const bool opaque = !alpha || bits == 15 || (v & 0x8000);
      return (opaque ? 0xFF000000u : 0) | (Expand5((v >> 10) & 31) << 16) |
             (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
    }
    case 24:
      return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    // Only 32 bits are left, as Consistent admits no other width. Without alpha the fourth byte is
    // ignored and the pixel made opaque.
    default:
      return ((alpha ? uint32_t(p[3]) : 255u) << 24) | (uint32_t(p[2]) << 16) |
             (uint32_t(p[1]) << 8) | p[0];
  }
}

}  // namespace

// Judges the header alone, so a file accepted here can still be refused by DecodeTga for its size
// or for missing data.
bool LooksLikeTga(const uint8_t* data, size_t size) {
  const ByteView file(data, size);
  return file.Has(0, kHeaderBytes) && Consistent(ReadHeader(file));
}

DecodeResult DecodeTga(const uint8_t* data, size_t size, Image& out) {
  out = Image();
  const ByteView file(data, size);
  if (!file.Has(0, kHeaderBytes)) return Invalid("TGA header truncated");
  const TgaHeader h = ReadHeader(file);
  if (!Consistent(h)) return Invalid("not a TGA file");
  if (!DimensionsAcceptable(h.width, h.height)) return Invalid("TGA size out of range");

  // The id field, the colour map and the pixels follow the header in this order; offset moves past
  // each in turn.
  size_t offset = kHeaderBytes + h.idLength;
  // Rounded up to whole bytes: 15 bits take (15 + 7) / 8 = 2.
  const size_t mapEntryBytes = (h.mapEntryBits + 7) / 8;
  const size_t mapBytes = h.mapType ? h.mapLength * mapEntryBytes : 0;
  if (!file.Has(offset, mapBytes)) return Invalid("TGA colour map truncated");
  const size_t mapOffset = offset;
  offset += mapBytes;

  const bool mapped = h.Kind() == 1;
  // 32-bit map entries count as having alpha whatever the descriptor says. 16-bit entries and
  // true-colour pixels need a nonzero alpha bit count there, or else the picture is opaque.
  const bool alpha = mapped ? h.mapEntryBits == 32 || (h.mapEntryBits == 16 && h.AlphaBits())
                            : h.Kind() == 2 && h.AlphaBits() > 0 && (h.depth == 32 || h.depth == 16);
  const size_t pixelBytes = (h.depth + 7) / 8;
  const size_t count = static_cast<size_t>(h.width) * h.height;
  const size_t remaining = size - offset;
  // Rules out sizes the data cannot fill before memory for count pixels is taken. With 24-bit
  // pixels and 400 bytes left, the limit is (400 / 4 + 1) * 128 = 12928 pixels. The packet loop
  // still checks each read.
  if (h.Rle()) {
    // A packet of 1 + pixelBytes bytes covers at most 128 pixels.
    if (count > (remaining / (1 + pixelBytes) + 1) * 128) return Invalid("TGA pixel data truncated");
  } else if (remaining / pixelBytes < count) {
    return Invalid("TGA pixel data truncated");
  }

  // Colour map resolved once into ARGB.
  std::vector<uint32_t> palette;
  if (mapped) {
    palette.resize(h.mapLength);
    for (uint32_t i = 0; i < h.mapLength; ++i)
      palette[i] = ColourToArgb(data + mapOffset + i * mapEntryBytes, h.mapEntryBits, alpha);
  }
  // The lambda can only return a pixel, so a bad index is noted here and the file refused once the
  // pixels are through.
  bool badIndex = false;
  auto toArgb = [&](const uint8_t* p) -> uint32_t {
    if (mapped) {
      // Stored indices count from mapFirst: with mapFirst 16, a stored 20 means entry 4. The min
      // stops a smaller value from wrapping round; the test below then refuses it.
      const uint32_t index = p[0] - std::min<uint32_t>(p[0], h.mapFirst);
      if (p[0] < h.mapFirst || index >= palette.size()) {
        badIndex = true;
        return 0;
      }
      return palette[index];
    }
    // The multiplication copies the grey value into all three channels: 0x80 becomes 0x808080.
    if (h.Kind() == 3) return 0xFF000000u | (uint32_t(p[0]) * 0x010101u);
    return ColourToArgb(p, h.depth, alpha);
  };

  // Pixels in file order first; runs may cross rows.
  ArgbImage picture;
  picture.width = h.width;
  picture.height = h.height;
  picture.pixels.resize(count);
  if (!h.Rle()) {
    for (size_t i = 0; i < count; ++i) picture.pixels[i] = toArgb(data + offset + i * pixelBytes);
  } else {
    size_t i = 0;
    while (i < count) {
      if (!file.Has(offset, 1)) return Invalid("TGA pixel data truncated");
      const uint32_t packet = file.U8(offset++);
      // The low seven bits hold the length less one: 0x83 repeats one pixel 4 times, 0x03 is
      // followed by 4 separate pixels. A last packet reaching past the picture is cut to what is
      // missing, which keeps the writes inside the vector.
      const size_t run = std::min<size_t>((packet & 0x7F) + 1, count - i);
      if (packet & 0x80) {
        if (!file.Has(offset, pixelBytes)) return Invalid("TGA pixel data truncated");
        const uint32_t c = toArgb(data + offset);
        offset += pixelBytes;
        std::fill_n(picture.pixels.begin() + i, run, c);
      } else {
        if (!file.Has(offset, run * pixelBytes)) return Invalid("TGA pixel data truncated");
        for (size_t k = 0; k < run; ++k) picture.pixels[i + k] = toArgb(data + offset + k * pixelBytes);
        offset += run * pixelBytes;
      }
      i += run;
    }
  }
  if (badIndex) return Invalid("TGA colour index outside the map");

  // To top row first, left to right.
  const bool topDown = (h.descriptor & 0x20) != 0;
  const bool rightToLeft = (h.descriptor & 0x10) != 0;
  const size_t w = static_cast<size_t>(h.width);
  if (!topDown)
    for (int y = 0; y < h.height / 2; ++y)
      std::swap_ranges(picture.pixels.begin() + y * w, picture.pixels.begin() + (y + 1) * w,
                       picture.pixels.begin() + (h.height - 1 - y) * w);
  if (rightToLeft)
    for (int y = 0; y < h.height; ++y)
      std::reverse(picture.pixels.begin() + y * w, picture.pixels.begin() + (y + 1) * w);
  SetSingleArgb(out, std::move(picture), alpha);
  return {};
}

}  // namespace zimg
