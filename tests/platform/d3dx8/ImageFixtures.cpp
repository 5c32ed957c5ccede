/*
 * Builds complete image files in memory from small ARGB pictures and compares decoded pictures
 * with the expected ones. TGA, BMP and DDS files are put together byte by byte, with Put16 and
 * Put32 giving the little-endian fields, while libjpeg and libpng encode the JPEG and PNG files.
 * Writers that need a palette collect the distinct colours in order of first appearance and store
 * indices into that list. A test passes the returned bytes to a decoder, then usually hands the
 * result of TopLevel to PicturesMatch. No state is kept between calls.
 */
#include "ImageFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <jpeglib.h>
#include <png.h>

namespace fixtures {

using zimg::ArgbImage;

zimg::ArgbImage ReferencePicture() {
  ArgbImage p;
  p.width = 3;
  p.height = 2;
  // Six distinct colours, so a palette made from this picture has six entries. The alphas 0x80 and
  // 0x20 lie on either side of the cut-off in To1555. The BMP writer test spells out these colours
  // as bytes, so a change here must be carried over there.
  p.pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu, 0xFF000000u, 0x20424242u};
  return p;
}

// Takes the picture by value, so the caller's copy keeps its alpha.
zimg::ArgbImage Opaque(zimg::ArgbImage picture) {
  for (uint32_t& px : picture.pixels) px |= 0xFF000000u;
  return picture;
}

zimg::ArgbImage GreyPicture() {
  ArgbImage p = ReferencePicture();
  // Multiplying by 0x010101 copies the blue byte into all three channels: 0x42 becomes 0x424242.
  // Pure red and pure green have no blue and turn black.
  for (uint32_t& px : p.pixels) px = 0xFF000000u | (px & 0xFF) * 0x010101u;
  return p;
}

static void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Low half first, so together with Put16 the four bytes come out in little-endian order.
static void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Alpha shrinks to one bit: 0x80 (128) sets it, 0x20 leaves it clear. Red, green and blue take
// five bits each, with red highest.
static uint32_t To1555(uint32_t c) {
  return (c >> 24 >= 128 ? 0x8000u : 0) | (zimg::Quantize((c >> 16) & 255, 31) << 10) |
         (zimg::Quantize((c >> 8) & 255, 31) << 5) | zimg::Quantize(c & 255, 31);
}

// Stored colour of `bits` width (8 grey, 16, 24, 32).
static void PutColour(Bytes& b, uint32_t c, int bits) {
  // Only the blue byte is stored, so a picture must already be grey to survive the round trip.
  if (bits == 8) {
    b.push_back(uint8_t(c));
  } else if (bits == 16) {
    Put16(b, To1555(c));
  } else {
    // Blue comes first, then green and red, with alpha last in the 32-bit form.
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
    b.push_back(uint8_t(c >> 16));
    if (bits == 32) b.push_back(uint8_t(c >> 24));
  }
}

// With colourMapped, each index is written as one byte, so the picture may hold at most 256
// distinct colours. The header flags and the pixel loop below must agree on the row and column
// order.
Bytes MakeTga(const ArgbImage& picture, const TgaOptions& o) {
  std::vector<uint32_t> palette;
  std::map<uint32_t, int> indexOf;
  for (uint32_t c : picture.pixels)
    if (!indexOf.count(c)) {
      indexOf[c] = int(palette.size());
      palette.push_back(c);
    }
  Bytes file;
  // With a colour map, depth describes the map entries, while the pixels are 8-bit indices.
  const int pixelBits = o.colourMapped ? 8 : o.depth;
  // The two bytes 'i', 'd' follow the 18-byte header, so a reader that ignores this length starts
  // the map or the pixels two bytes early.
  file.push_back(2);  // identification field length
  file.push_back(o.colourMapped ? 1 : 0);
  int type = o.colourMapped ? 1 : (o.depth == 8 ? 3 : 2);
  // Base types are 1 for mapped, 2 for true colour and 3 for grey. Run-length coding adds 8, so a
  // compressed grey file has type 11.
  file.push_back(uint8_t(type + (o.rle ? 8 : 0)));
  Put16(file, 0);
  Put16(file, o.colourMapped ? uint32_t(palette.size()) : 0);
  file.push_back(o.colourMapped ? uint8_t(o.depth) : 0);
  Put16(file, 0);
  Put16(file, 0);
  Put16(file, uint32_t(picture.width));
  Put16(file, uint32_t(picture.height));
  file.push_back(uint8_t(pixelBits));
  // The low bits hold the alpha depth, 0x10 marks right-to-left and 0x20 top-down order.
  file.push_back(uint8_t(o.alphaBits | (o.rightToLeft ? 0x10 : 0) | (o.topDown ? 0x20 : 0)));
  file.push_back('i');
  file.push_back('d');
  if (o.colourMapped)
    for (uint32_t c : palette) PutColour(file, c, o.depth);

  // Pixels in stored order, each as its bytes.
  std::vector<Bytes> stored;
  for (int row = 0; row < picture.height; ++row) {
    // The picture is held top row first, so the default bottom-up file starts with its last row.
    const int y = o.topDown ? row : picture.height - 1 - row;
    for (int col = 0; col < picture.width; ++col) {
      const int x = o.rightToLeft ? picture.width - 1 - col : col;
      const uint32_t c = picture.pixels[y * picture.width + x];
      Bytes px;
      if (o.colourMapped)
        px.push_back(uint8_t(indexOf[c]));
      else
        PutColour(px, c, o.depth);
      stored.push_back(px);
    }
  }
  if (!o.rle) {
    for (const Bytes& px : stored) file.insert(file.end(), px.begin(), px.end());
    return file;
  }
  // Greedy run-length coding over the flat pixel list, so a packet may continue into the next row.
  // The grey bytes FF 00 42 00 00 FF become 02 FF 00 42 (three raw), 81 00 (a run of two) and 00
  // FF (one raw).
  for (size_t i = 0; i < stored.size();) {
    size_t run = 1;
    while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i]) ++run;
    if (run >= 2) {
      // The top bit marks a run and the low seven bits hold the count minus one, which is why both
      // kinds of packet stop at 128 pixels.
      file.push_back(uint8_t(0x80 | (run - 1)));
      file.insert(file.end(), stored[i].begin(), stored[i].end());
      i += run;
      continue;
    }
    size_t raw = 1;
    // A raw packet ends just before two equal neighbours, leaving them to start a run packet on
    // the next pass.
    while (i + raw < stored.size() && raw < 128 &&
           !(i + raw + 1 < stored.size() && stored[i + raw] == stored[i + raw + 1]))
      ++raw;
    file.push_back(uint8_t(raw - 1));
    for (size_t k = 0; k < raw; ++k) file.insert(file.end(), stored[i + k].begin(), stored[i + k].end());
    i += raw;
  }
  return file;
}

Bytes MakeBmp(const ArgbImage& picture, const BmpOptions& o) {
  std::vector<uint32_t> palette;
  std::map<uint32_t, int> indexOf;
  // Deeper formats leave the palette empty, which also makes its byte count and header field zero.
  if (o.bits <= 8)
    for (uint32_t c : picture.pixels)
      if (!indexOf.count(c)) {
        indexOf[c] = int(palette.size());
        palette.push_back(c);
      }
  const uint32_t infoSize = o.coreHeader ? 12 : (o.alphaMask ? 108 : 40);
  const bool bitfields = o.bits == 16 || o.alphaMask;
  // The three masks follow a 40-byte header as 12 extra bytes. The 108-byte header holds its masks
  // inside, so nothing is added for it.
  const uint32_t maskBytes = bitfields && infoSize == 40 ? 12 : 0;
  const uint32_t paletteBytes = uint32_t(palette.size()) * (o.coreHeader ? 3 : 4);
  // For six colours at 8 bits with the 40-byte header: 14 + 40 + 0 + 24 = 78.
  const uint32_t offset = 14 + infoSize + maskBytes + paletteBytes;
  // Rounds each row up to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, giving 12 bytes.
  const size_t stride = ((size_t(picture.width) * o.bits + 31) / 32) * 4;

  Bytes file = {'B', 'M'};
  Put32(file, uint32_t(offset + stride * picture.height));
  Put32(file, 0);
  Put32(file, offset);
  Put32(file, infoSize);
  // This short header has no sign to mark row order, so coreHeader is meant to go with topDown
  // false.
  if (o.coreHeader) {
    Put16(file, uint32_t(picture.width));
    Put16(file, uint32_t(picture.height));
    Put16(file, 1);
    Put16(file, uint32_t(o.bits));
  } else {
    Put32(file, uint32_t(picture.width));
    // A negative height tells the reader that the first stored row is the top one.
    Put32(file, uint32_t(o.topDown ? -picture.height : picture.height));
    Put16(file, 1);
    Put16(file, uint32_t(o.bits));
    Put32(file, bitfields ? 3 : 0);
    Put32(file, uint32_t(stride * picture.height));
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, uint32_t(palette.size()));
    Put32(file, 0);
    // The four masks end at byte 70. Zeros then fill the header up to byte 122, where the pixels
    // start.
    if (o.alphaMask) {
      Put32(file, 0xFF0000);
      Put32(file, 0xFF00);
      Put32(file, 0xFF);
      Put32(file, 0xFF000000u);
      while (file.size() < 14 + infoSize) file.push_back(0);
    } else if (bitfields) {
      Put32(file, 0xF800);
      Put32(file, 0x7E0);
      Put32(file, 0x1F);
    }
  }
  for (uint32_t c : palette) {
    file.push_back(uint8_t(c));
    file.push_back(uint8_t(c >> 8));
    file.push_back(uint8_t(c >> 16));
    // Info-header palettes use four bytes per entry, the short header's only three. This must
    // match paletteBytes, or the pixel offset would be wrong.
    if (!o.coreHeader) file.push_back(0);
  }
  for (int row = 0; row < picture.height; ++row) {
    const int y = o.topDown ? row : picture.height - 1 - row;
    // Starts zeroed because indices are ORed in, and so that padding bytes are zero.
    Bytes line(stride, 0);
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t c = picture.pixels[y * picture.width + x];
      if (o.bits <= 8) {
        const size_t bit = size_t(x) * o.bits;
        // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        // At 1 bit, x = 8 lands in the second byte with a shift of 7.
        line[bit / 8] |= uint8_t(indexOf[c] << (8 - o.bits - bit % 8));
      } else if (o.bits == 16) {
        const uint32_t w = (zimg::Quantize((c >> 16) & 255, 31) << 11) |
                           (zimg::Quantize((c >> 8) & 255, 63) << 5) | zimg::Quantize(c & 255, 31);
        line[x * 2] = uint8_t(w);
        line[x * 2 + 1] = uint8_t(w >> 8);
      } else {
        const size_t bpp = size_t(o.bits / 8);
        line[x * bpp] = uint8_t(c);
        line[x * bpp + 1] = uint8_t(c >> 8);
        line[x * bpp + 2] = uint8_t(c >> 16);
        // Without an alpha mask the fourth byte is 0, so a decoder that took it for alpha would
        // return a transparent picture instead of an opaque one.
        if (bpp == 4) line[x * bpp + 3] = o.alphaMask ? uint8_t(c >> 24) : 0;
      }
    }
    file.insert(file.end(), line.begin(), line.end());
  }
  return file;
}

Bytes MakeJpeg(const ArgbImage& picture, bool grey, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error handler must be in place before the compressor is created, since creation can
  // already report errors through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may replace it as it grows, so buffer and size are only final
  // after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(picture.width);
  info.image_height = JDIMENSION(picture.height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space set above, and they reset quality and sampling,
  // so both of those are set afterwards.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // No chroma subsampling, so flat colour areas come back close to exact.
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(picture.width) * 3);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    const uint32_t* src = picture.pixels.data() + size_t(info.next_scanline) * picture.width;
    for (int x = 0; x < picture.width; ++x) {
      if (grey) {
        row[x] = uint8_t(src[x]);
      } else {
        row[x * 3] = uint8_t(src[x] >> 16);
        row[x * 3 + 1] = uint8_t(src[x] >> 8);
        row[x * 3 + 2] = uint8_t(src[x]);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  // The bytes are copied before the buffer is released. Destroying the compressor does not free
  // it, so free is called separately.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  free(buffer);
  return out;
}

static void WriteToVector(png_structp png, png_bytep data, png_size_t size) {
  // The pointer is the one given to png_set_write_fn, the output vector in MakePng.
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// There is nothing to flush in memory, but a null callback would make libpng use its default,
// which expects a FILE.
static void FlushNothing(png_structp) {}

Bytes MakePng(const ArgbImage& picture, const PngOptions& o) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), o.bitDepth, o.colourType,
               o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<uint32_t> palette;
  std::map<uint32_t, int> indexOf;
  if (o.colourType == 3) {
    for (uint32_t c : picture.pixels)
      if (!indexOf.count(c)) {
        indexOf[c] = int(palette.size());
        palette.push_back(c);
      }
    std::vector<png_color> entries;
    std::vector<png_byte> alphas;
    for (uint32_t c : palette) {
      entries.push_back({png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
      alphas.push_back(png_byte(c >> 24));
    }
    png_set_PLTE(png, info, entries.data(), int(entries.size()));
    // Gives one alpha per palette entry, in palette order. Without it the palette image carries no
    // transparency.
    if (o.paletteAlpha) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  }
  png_write_info(png, info);
  // Samples are written as whole bytes, with no packing, so bitDepth has to be 8 or 16.
  const int bytesPerSample = o.bitDepth == 16 ? 2 : 1;
  std::vector<Bytes> rows(picture.height);
  for (int y = 0; y < picture.height; ++y) {
    Bytes& row = rows[y];
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t c = picture.pixels[y * picture.width + x];
      std::vector<uint32_t> samples;
      switch (o.colourType) {
        case 0: samples = {c & 255}; break;
        case 2: samples = {(c >> 16) & 255, (c >> 8) & 255, c & 255}; break;
        case 3: samples = {uint32_t(indexOf[c])}; break;
        case 4: samples = {c & 255, c >> 24}; break;
        default: samples = {(c >> 16) & 255, (c >> 8) & 255, c & 255, c >> 24}; break;
      }
      for (uint32_t s : samples) {
        if (bytesPerSample == 2) {
          row.push_back(png_byte(s));
          row.push_back(png_byte(s));  // v * 257, big-endian
        } else {
          row.push_back(png_byte(s));
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  // Takes all rows at once, which lets libpng make the repeated passes that interlacing needs. The
  // row vectors must stay unchanged until it returns.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Magic plus header come to 128 bytes: 4 + 124. Nothing compares the options with the payload,
// which lets tests build files whose header and data disagree.
Bytes MakeDds(const DdsOptions& o, const Bytes& payload) {
  Bytes file;
  Put32(file, FourCC("DDS "));
  Put32(file, 124);
  Put32(file, 0x1007 | (o.mipCount ? 0x20000 : 0));
  // Height comes before width in this header.
  Put32(file, o.height);
  Put32(file, o.width);
  Put32(file, 0);
  Put32(file, 0);
  Put32(file, o.mipCount);
  for (int i = 0; i < 11; ++i) Put32(file, 0);
  Put32(file, 32);
  Put32(file, o.pfFlags);
  Put32(file, o.fourCC);
  Put32(file, o.bits);
  Put32(file, o.r);
  Put32(file, o.g);
  Put32(file, o.b);
  Put32(file, o.a);
  // The 0x8 bit is set for a mip chain and also whenever caps2 is non-zero, as it is for cube
  // maps.
  Put32(file, 0x1000 | (o.mipCount ? 0x400008 : 0) | (o.caps2 ? 0x8 : 0));
  Put32(file, o.caps2);
  Put32(file, 0);
  Put32(file, 0);
  Put32(file, 0);
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

Bytes ArgbBytes(const ArgbImage& picture) {
  Bytes out;
  // 0x80112233 becomes the bytes 33 22 11 80, matching the default masks of DdsOptions.
  for (uint32_t c : picture.pixels) Put32(out, c);
  return out;
}

}  // namespace fixtures

namespace fixtures {

::testing::AssertionResult PicturesMatch(const ArgbImage& actual, const ArgbImage& expected, int tolerance) {
  // Sizes are checked first, since the loop below indexes both pixel lists by the expected count
  // and relies on each holding width * height entries.
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    // Compares the four bytes separately, alpha included, so the tolerance applies per channel:
    // with 4, 0x42 against 0x46 passes and 0x47 fails.
    for (int k = 0; k < 4; ++k) {
      const int a = int(actual.pixels[i] >> (8 * k)) & 255, e = int(expected.pixels[i] >> (8 * k)) & 255;
      if (std::abs(a - e) > tolerance)
        return ::testing::AssertionFailure() << "pixel " << i << " is " << std::hex << actual.pixels[i]
                                             << ", expected " << expected.pixels[i];
    }
  }
  return ::testing::AssertionSuccess();
}

zimg::ArgbImage TopLevel(const zimg::Image& image) {
  // An image without surfaces gives an empty picture, so the comparison reports a size mismatch
  // instead of At being called with no surface present.
  if (image.surfaces.empty()) return {};
  return zimg::ToArgb(image.format, image.At(0, 0));
}

}  // namespace fixtures
