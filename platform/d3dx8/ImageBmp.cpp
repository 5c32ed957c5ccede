// Windows BMP files: reading 1/4/8-bit palettised, 16-bit (5-5-5 or bit fields), 24-bit and
// 32-bit (plain or bit fields) images, bottom-up or top-down; writing 24-bit bottom-up files.
#include <cstring>

#include "Image.h"
#include "ImageBytes.h"

namespace zimg {

namespace {

// Turns BMP bytes into a one-face, one-level 32-bit image, and writes ARGB pictures out as 24-bit
// BMP. Reading runs in a fixed order: header and size checks, then the channel masks or the
// palette, then the pixel rows, because the later steps rely on offsets and bit widths taken from
// the earlier ones. Pixels gather in a local picture that reaches the caller's image only after
// the last row has decoded.
constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

}  // namespace

DecodeResult DecodeBmp(const uint8_t* data, size_t size, Image& out) {
  // Cleared first and filled by the last step, so a refusal anywhere between leaves `out` empty.
  out = Image();
  const ByteView file(data, size);
  // The extra 4 bytes are the info header's own size field at offset 14, which has to be read
  // before the length of that header is known.
  if (!file.Has(0, kFileHeaderBytes + 4)) return Invalid("BMP header truncated");
  if (data[0] != 'B' || data[1] != 'M') return Invalid("not a BMP file");
  const size_t pixelOffset = file.U32(10);
  const uint32_t infoSize = file.U32(14);
  const bool core = infoSize == 12;
  if (!core && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
      infoSize != 124)
    return Unsupported("BMP header kind is not read");
  if (!file.Has(kFileHeaderBytes, infoSize)) return Invalid("BMP header truncated");

  const size_t info = kFileHeaderBytes;
  int64_t width, height;
  uint32_t bits, compression = BI_RGB, coloursUsed = 0;
  if (core) {
    width = file.U16(info + 4);
    height = file.U16(info + 6);
    bits = file.U16(info + 10);
  } else {
    width = int32_t(file.U32(info + 4));
    height = int32_t(file.U32(info + 8));
    bits = file.U16(info + 14);
    compression = file.U32(info + 16);
    coloursUsed = file.U32(info + 32);
  }
  // A negative height marks rows stored top first. The sizes are held in 64 bits, so negating even
  // the lowest 32-bit value cannot overflow, and the range check below sees the positive height.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (!DimensionsAcceptable(width, height)) return Invalid("BMP size out of range");
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits == 16 || bits == 32)))
    return Unsupported("BMP compression is not read");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Unsupported("BMP pixel width is not read");

  // Bit-field masks sit after a 40-byte header, inside the longer ones.
  MaskChannel red, green, blue, alpha;
  size_t paletteOffset = info + infoSize;
  if (compression == BI_BITFIELDS) {
    const size_t masks = info + 40;
    if (!file.Has(masks, 12)) return Invalid("BMP bit fields truncated");
    red.Set(file.U32(masks));
    green.Set(file.U32(masks + 4));
    blue.Set(file.U32(masks + 8));
    // Only headers of 56 bytes or more hold a fourth mask. Without one `alpha` stays empty and
    // reads as 255, opaque.
    if (infoSize >= 56) alpha.Set(file.U32(masks + 12));
    if (infoSize == 40) paletteOffset += 12;
  } else if (bits == 16) {
    // Plain 16-bit pixels are 5-5-5; the top bit belongs to no mask and is ignored.
    red.Set(0x7C00);
    green.Set(0x3E0);
    blue.Set(0x1F);
  } else if (bits == 24 || bits == 32) {
    // The top byte of a plain 32-bit pixel is not taken as alpha, so such a picture is stored as
    // opaque.
    red.Set(0xFF0000);
    green.Set(0xFF00);
    blue.Set(0xFF);
  }

  std::vector<uint32_t> palette;
  if (bits <= 8) {
    const uint32_t maxEntries = 1u << bits;
    const size_t entryBytes = core ? 3 : 4;
    // A count of zero stands for the full 2^bits entries, and a larger count is cut to that, since
    // no index can reach further.
    uint32_t entries = coloursUsed == 0 || coloursUsed > maxEntries ? maxEntries : coloursUsed;
    // Without a count, writers (OS/2 ones always) size the palette by the pixel offset.
    if (coloursUsed == 0 && pixelOffset > paletteOffset &&
        (pixelOffset - paletteOffset) / entryBytes < entries)
      entries = uint32_t((pixelOffset - paletteOffset) / entryBytes);
    if (!file.Has(paletteOffset, entries * entryBytes)) return Invalid("BMP palette truncated");
    palette.resize(entries);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* p = data + paletteOffset + i * entryBytes;
      palette[i] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
  }

  // Rows are padded to 4 bytes, but the last one may end without its padding. For 5 pixels of 24
  // bits the stride is 16 and the last row needs only 15 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t lastRow = (static_cast<size_t>(width) * bits + 7) / 8;
  if (!file.Has(pixelOffset, stride * (height - 1) + lastRow)) return Invalid("BMP pixel data truncated");

  ArgbImage picture;
  picture.width = int(width);
  picture.height = int(height);
  picture.pixels.resize(static_cast<size_t>(width) * height);
  const bool hasAlpha = alpha.mask != 0;
  const size_t bytesPerPixel = bits / 8;
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* src = data + pixelOffset + row * stride;
    // `y` is the row in the top-first picture, so the first stored row of a bottom-up file lands
    // at height - 1.
    const int64_t y = topDown ? row : height - 1 - row;
    uint32_t* dst = picture.pixels.data() + y * width;
    for (int64_t x = 0; x < width; ++x) {
      if (bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        // The leftmost pixel sits in the highest bits of a byte. With 4 bits, x = 0 shifts by 4
        // and takes the high half, and x = 1 shifts by 0 and takes the low half.
        const uint32_t index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // The palette can hold fewer than 2^bits colours, so an index that fits its bit width may
        // still lie past the end.
        if (index >= palette.size()) return Invalid("BMP colour index outside the palette");
        dst[x] = palette[index];
      } else {
        uint32_t pixel = 0;
        for (size_t k = 0; k < bytesPerPixel; ++k) pixel |= uint32_t(src[x * bytesPerPixel + k]) << (8 * k);
        dst[x] = (alpha.Read(pixel, 255) << 24) | (red.Read(pixel, 0) << 16) |
                 (green.Read(pixel, 0) << 8) | blue.Read(pixel, 0);
      }
    }
  }
  SetSingleArgb(out, std::move(picture), hasAlpha);
  return {};
}

std::vector<uint8_t> EncodeBmp24(const ArgbImage& image) {
  const size_t stride = ((static_cast<size_t>(image.width) * 3 + 3) / 4) * 4;
  const size_t pixelBytes = stride * image.height;
  const size_t headers = kFileHeaderBytes + 40;
  // Zero filling supplies the row padding and the header fields that are not set below.
  std::vector<uint8_t> file(headers + pixelBytes, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    file[at] = uint8_t(v);
    file[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, uint32_t(file.size()));
  put32(10, uint32_t(headers));
  put32(14, 40);
  put32(18, uint32_t(image.width));
  // A positive height declares bottom-up rows, which the reversed row order in the loop below must
  // match.
  put32(22, uint32_t(image.height));
  put16(26, 1);
  put16(28, 24);
  put32(30, BI_RGB);
  put32(34, uint32_t(pixelBytes));
  put32(38, 2835);  // 72 dots per inch
  put32(42, 2835);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* dst = file.data() + headers + static_cast<size_t>(image.height - 1 - y) * stride;
    const uint32_t* src = image.pixels.data() + static_cast<size_t>(y) * image.width;
    for (int x = 0; x < image.width; ++x) {
      dst[x * 3] = uint8_t(src[x]);
      dst[x * 3 + 1] = uint8_t(src[x] >> 8);
      dst[x * 3 + 2] = uint8_t(src[x] >> 16);
    }
  }
  return file;
}

}  // namespace zimg
