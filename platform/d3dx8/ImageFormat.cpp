// Storage formats of decoded images and the conversions between them and 32-bit ARGB.
#include <cstring>

#include "Image.h"
#include "ImageBytes.h"

namespace zimg {

// Defines how big each storage format is and converts surfaces to and from 32-bit ARGB. The size
// functions are the common ground: they give the packed row layout by which surfaces are
// allocated, checked and walked. ToArgb reads all formats, going through the block decoders for
// DXT, while FromArgb writes only the uncompressed ones.
bool IsBlockCompressed(PixelFormat format) {
  return format == PixelFormat::Dxt1 || format == PixelFormat::Dxt3 ||
         format == PixelFormat::Dxt5;
}

// This tells what a format can hold, not whether a given image has transparent pixels. Dxt1 counts
// because its three-colour blocks have a transparent entry.
bool HasAlpha(PixelFormat format) {
  switch (format) {
    case PixelFormat::Argb8888:
    case PixelFormat::Argb1555:
    case PixelFormat::Argb4444:
    case PixelFormat::Dxt1:
    case PixelFormat::Dxt3:
    case PixelFormat::Dxt5:
      return true;
    default:
      return false;
  }
}

size_t RowBytes(PixelFormat format, int width) {
  const size_t w = static_cast<size_t>(width);
  switch (format) {
    case PixelFormat::Argb8888:
    case PixelFormat::Xrgb8888:
      return w * 4;
    case PixelFormat::Rgb565:
    case PixelFormat::Argb1555:
    case PixelFormat::Xrgb1555:
    case PixelFormat::Argb4444:
      return w * 2;
    case PixelFormat::Dxt1:
      // Widths round up to whole blocks: 5 pixels need 2 blocks, or 16 bytes, and a 1-pixel mip
      // level still needs one.
      return ((w + 3) / 4) * 8;
    case PixelFormat::Dxt3:
    case PixelFormat::Dxt5:
      return ((w + 3) / 4) * 16;
  }
  return 0;
}

int RowCount(PixelFormat format, int height) {
  return IsBlockCompressed(format) ? (height + 3) / 4 : height;
}

int FullMipCount(int width, int height) {
  int largest = width > height ? width : height;
  int levels = 1;
  // Follows the larger side, as the smaller one stays at 1 once it gets there. 256 x 64 gives 9
  // levels.
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

// Takes the alpha decision from the caller rather than from the pixels. The pixels are copied, so
// `picture` is left as it was.
void SetSingleArgb(Image& out, ArgbImage&& picture, bool hasAlpha) {
  out = Image();
  out.format = hasAlpha ? PixelFormat::Argb8888 : PixelFormat::Xrgb8888;
  out.width = picture.width;
  out.height = picture.height;
  out.levels = 1;
  out.faces = 1;
  out.surfaces.resize(1);
  Surface& s = out.surfaces[0];
  s.width = picture.width;
  s.height = picture.height;
  s.bytes.resize(picture.pixels.size() * 4);
  // Copies the words as they lie in memory, which gives the B, G, R, A byte order of a surface on
  // a little-endian machine.
  if (!s.bytes.empty()) std::memcpy(s.bytes.data(), picture.pixels.data(), s.bytes.size());
}

static uint32_t Word16(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8)); }

static uint32_t PixelToArgb(PixelFormat format, const uint8_t* p) {
  switch (format) {
    case PixelFormat::Argb8888:
      return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
             (uint32_t(p[3]) << 24);
    case PixelFormat::Xrgb8888:
      return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | 0xFF000000u;
    case PixelFormat::Rgb565: {
      const uint32_t v = Word16(p);
      return 0xFF000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 63) << 8) |
             Expand5(v & 31);
    }
    case PixelFormat::Argb1555:
    case PixelFormat::Xrgb1555: {
      const uint32_t v = Word16(p);
      // One alpha bit gives either 0 or 255; for Xrgb1555 the top bit is ignored.
      const bool opaque = format == PixelFormat::Xrgb1555 || (v & 0x8000);
      return (opaque ? 0xFF000000u : 0) | (Expand5((v >> 10) & 31) << 16) |
             (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
    }
    case PixelFormat::Argb4444: {
      const uint32_t v = Word16(p);
      return (Expand4(v >> 12) << 24) | (Expand4((v >> 8) & 15) << 16) |
             (Expand4((v >> 4) & 15) << 8) | Expand4(v & 15);
    }
    default:
      return 0;
  }
}

ArgbImage ToArgb(PixelFormat format, const Surface& surface) {
  ArgbImage out;
  out.width = surface.width;
  out.height = surface.height;
  // Starts as transparent black, which is also what the caller gets, at full size, when the
  // surface holds too few bytes for its format.
  out.pixels.assign(static_cast<size_t>(surface.width) * surface.height, 0);
  if (surface.bytes.size() < SurfaceBytes(format, surface.width, surface.height)) return out;
  if (IsBlockCompressed(format)) {
    const size_t blockBytes = format == PixelFormat::Dxt1 ? 8 : 16;
    const size_t rowBytes = RowBytes(format, surface.width);
    for (int by = 0; by < RowCount(format, surface.height); ++by) {
      // Visits blocks that are only partly inside the picture too.
      for (int bx = 0; bx * 4 < surface.width; ++bx) {
        const uint8_t* block = surface.bytes.data() + by * rowBytes + bx * blockBytes;
        uint32_t texels[16];
        if (format == PixelFormat::Dxt1)
          DecodeDxt1Block(block, texels);
        else if (format == PixelFormat::Dxt3)
          DecodeDxt3Block(block, texels);
        else
          DecodeDxt5Block(block, texels);
        // A block decodes to 16 pixels even at the edge, so those beyond the width or height are
        // dropped. A 1 x 1 level keeps just the first.
        for (int y = 0; y < 4 && by * 4 + y < surface.height; ++y)
          for (int x = 0; x < 4 && bx * 4 + x < surface.width; ++x)
            out.pixels[static_cast<size_t>(by * 4 + y) * surface.width + bx * 4 + x] =
                texels[y * 4 + x];
      }
    }
    return out;
  }
  // Rows have no padding, so the width of one pixel is the only step needed across the whole
  // surface.
  const size_t bytesPerPixel = RowBytes(format, 1);
  const uint8_t* p = surface.bytes.data();
  for (uint32_t& px : out.pixels) {
    px = PixelToArgb(format, p);
    p += bytesPerPixel;
  }
  return out;
}

// Packs one pixel into a 16-bit word. Quantize rounds rather than cuts: 128 in 5 bits is (128 * 31
// + 127) / 255 = 16.
static uint32_t ArgbToWord(PixelFormat format, uint32_t c) {
  const uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (format) {
    case PixelFormat::Rgb565:
      return (Quantize(r, 31) << 11) | (Quantize(g, 63) << 5) | Quantize(b, 31);
    case PixelFormat::Argb1555:
      // A single alpha bit splits at the middle, so 127 turns transparent and 128 opaque.
      return (a >= 128 ? 0x8000u : 0) | (Quantize(r, 31) << 10) | (Quantize(g, 31) << 5) |
             Quantize(b, 31);
    case PixelFormat::Xrgb1555:
      // The unused top bit is set, so the word also reads as opaque if taken as Argb1555.
      return 0x8000u | (Quantize(r, 31) << 10) | (Quantize(g, 31) << 5) | Quantize(b, 31);
    case PixelFormat::Argb4444:
      return (Quantize(a, 15) << 12) | (Quantize(r, 15) << 8) | (Quantize(g, 15) << 4) |
             Quantize(b, 15);
    default:
      return 0;
  }
}

Surface FromArgb(const ArgbImage& image, PixelFormat format) {
  Surface out;
  if (IsBlockCompressed(format)) return out;
  out.width = image.width;
  out.height = image.height;
  // Sized from width and height while the loop below runs over `pixels`, so the picture must hold
  // exactly width * height pixels or the writes would not match the buffer.
  out.bytes.resize(SurfaceBytes(format, image.width, image.height));
  uint8_t* p = out.bytes.data();
  for (uint32_t c : image.pixels) {
    if (format == PixelFormat::Argb8888 || format == PixelFormat::Xrgb8888) {
      // The unused byte is stored as 255 whatever alpha the source had.
      if (format == PixelFormat::Xrgb8888) c |= 0xFF000000u;
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
      p[3] = uint8_t(c >> 24);
      p += 4;
    } else {
      const uint32_t w = ArgbToWord(format, c);
      // Written low byte first, the order in which Word16 reads it back.
      p[0] = uint8_t(w);
      p[1] = uint8_t(w >> 8);
      p += 2;
    }
  }
  return out;
}

void ApplyColorKey(ArgbImage& image, uint32_t key) {
  // The comparison includes alpha, so an opaque key leaves a pixel of the same colour but lower
  // alpha untouched.
  for (uint32_t& px : image.pixels)
    if (px == key) px = 0;
}

}  // namespace zimg
