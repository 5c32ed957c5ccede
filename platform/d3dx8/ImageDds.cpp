// DDS files: a 128-byte DirectDraw surface header, then every face's mip chain. Reads DXT1,
// DXT3, DXT5 and uncompressed RGB, luminance and alpha pixels described by bit masks, 2D
// images and complete cube maps.
#include <cstring>

#include "Image.h"
#include "ImageBytes.h"

namespace zimg {

namespace {

// Reads a DDS file by checking its header, choosing a pixel layout, proving that all the surfaces
// fit in the file, and then copying them face by face and level by level. Pixels whose layout
// equals a storage format are copied unchanged; other masked layouts are widened to 32 bits. That
// choice also decides how many bytes a surface takes in the file, so it must be made before any
// size or offset is worked out.
constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr size_t kHeaderEnd = 128;

constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_ALLFACES = 0xFC00;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;

// The first character goes in the lowest byte, matching a little-endian read of the four file
// bytes. The uint8_t casts keep a negative char from spreading its sign into the higher bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}

// An uncompressed pixel layout from the header. An alpha mask of 0 means that the pixels are
// opaque; for luminance the grey value is found through the `r` mask.
struct MaskFormat {
  uint32_t bits, r, g, b, a;
  bool luminance, alphaOnly;
};

// Luminance and alpha-only layouts are refused even when their masks agree, because a plain copy
// would lose the grey spread or the missing colours.
bool Matches(const MaskFormat& f, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return !f.luminance && !f.alphaOnly && f.bits == bits && f.r == r && f.g == g && f.b == b &&
         f.a == a;
}

// The storage format that keeps the file's pixels unchanged, if there is one.
bool DirectFormat(const MaskFormat& f, PixelFormat& out) {
  // The whole layout must agree, including the absence of alpha. A 4-4-4 layout without an alpha
  // mask, for example, matches nothing here and is widened instead.
  if (Matches(f, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)) out = PixelFormat::Argb8888;
  else if (Matches(f, 32, 0xFF0000, 0xFF00, 0xFF, 0)) out = PixelFormat::Xrgb8888;
  else if (Matches(f, 16, 0xF800, 0x7E0, 0x1F, 0)) out = PixelFormat::Rgb565;
  else if (Matches(f, 16, 0x7C00, 0x3E0, 0x1F, 0x8000)) out = PixelFormat::Argb1555;
  else if (Matches(f, 16, 0x7C00, 0x3E0, 0x1F, 0)) out = PixelFormat::Xrgb1555;
  else if (Matches(f, 16, 0xF00, 0xF0, 0xF, 0xF000)) out = PixelFormat::Argb4444;
  else return false;
  return true;
}

// Widens a surface of masked pixels into 32-bit ARGB bytes.
void ExpandMasked(const MaskFormat& f, const uint8_t* src, int width, int height, Surface& out) {
  // Empty masks carry the special cases: a missing colour reads as 0 and a missing alpha as 255.
  // An alpha-only pixel therefore becomes black with its own alpha.
  MaskChannel r, g, b, a;
  r.Set(f.r);
  g.Set(f.luminance ? 0 : f.g);
  b.Set(f.luminance ? 0 : f.b);
  a.Set(f.a);
  const size_t bytesPerPixel = f.bits / 8;
  const size_t count = static_cast<size_t>(width) * height;
  out.width = width;
  out.height = height;
  out.bytes.resize(count * 4);
  for (size_t i = 0; i < count; ++i, src += bytesPerPixel) {
    uint32_t pixel = 0;
    // Gathers the 1 to 4 bytes of a pixel low byte first, so the header's masks apply to the
    // result directly.
    for (size_t k = 0; k < bytesPerPixel; ++k) pixel |= uint32_t(src[k]) << (8 * k);
    uint32_t red = r.Read(pixel, 0), green = g.Read(pixel, 0), blue = b.Read(pixel, 0);
    // Grey is read once through the red mask and copied to the other two channels.
    if (f.luminance) green = blue = red;
    const uint32_t alpha = a.Read(pixel, 255);
    uint8_t* p = out.bytes.data() + i * 4;
    p[0] = uint8_t(blue);
    p[1] = uint8_t(green);
    p[2] = uint8_t(red);
    p[3] = uint8_t(alpha);
  }
}

}  // namespace

DecodeResult DecodeDds(const uint8_t* data, size_t size, Image& out) {
  out = Image();
  const ByteView file(data, size);
  if (!file.Has(0, kHeaderEnd)) return Invalid("DDS header truncated");
  if (file.U32(0) != kMagic) return Invalid("not a DDS file");
  // The size field at offset 4 counts 124 bytes and not the magic before it, which puts the pixel
  // data at 128. The 32 is the size of the nested pixel format block.
  if (file.U32(4) != 124 || file.U32(76) != 32) return Invalid("DDS header size is wrong");
  const uint32_t flags = file.U32(8);
  const uint32_t height = file.U32(12), width = file.U32(16);
  const uint32_t mipCount = file.U32(28);
  const uint32_t pfFlags = file.U32(80), fourCC = file.U32(84);
  const uint32_t caps = file.U32(108), caps2 = file.U32(112);

  // The unsigned sizes widen to 64 bits for this check, so a huge value stays huge instead of
  // turning negative. The int conversions further down depend on it having passed.
  if (!DimensionsAcceptable(width, height)) return Invalid("DDS size out of range");
  if (caps2 & DDSCAPS2_VOLUME) return Unsupported("DDS volume textures are not read");
  int faces = 1;
  if (caps2 & DDSCAPS2_CUBEMAP) {
    if ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES)
      return Unsupported("DDS cube map without all six faces");
    if (width != height) return Invalid("DDS cube map faces are not square");
    faces = 6;
  }
  int levels = 1;
  // The count matters only when a flag announces it, and 0 or 1 both mean a single level.
  if (((flags & DDSD_MIPMAPCOUNT) || (caps & DDSCAPS_MIPMAP)) && mipCount > 1) {
    const int full = FullMipCount(int(width), int(height));
    // A count beyond the full chain is cut to it: an 8 x 8 image has 4 levels, so a count of 10
    // gives 4.
    levels = mipCount > uint32_t(full) ? full : int(mipCount);
  }

  // The format of the bytes in the file, and the one the image keeps.
  PixelFormat fileFormat = PixelFormat::Argb8888;
  MaskFormat masks{};
  bool expand = false;
  if (pfFlags & DDPF_FOURCC) {
    if (fourCC == FourCC('D', 'X', 'T', '1')) fileFormat = PixelFormat::Dxt1;
    else if (fourCC == FourCC('D', 'X', 'T', '3')) fileFormat = PixelFormat::Dxt3;
    else if (fourCC == FourCC('D', 'X', 'T', '5')) fileFormat = PixelFormat::Dxt5;
    else return Unsupported("DDS compression format is not read");
  } else if (pfFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA)) {
    masks.bits = file.U32(88);
    masks.r = file.U32(92);
    masks.g = file.U32(96);
    masks.b = file.U32(100);
    // The alpha mask counts only when a flag declares alpha. Otherwise 32-bit pixels with a
    // leftover mask would be stored as Argb8888 rather than Xrgb8888.
    masks.a = (pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? file.U32(104) : 0;
    masks.luminance = (pfFlags & DDPF_LUMINANCE) != 0;
    masks.alphaOnly = !(pfFlags & (DDPF_RGB | DDPF_LUMINANCE));
    if (masks.alphaOnly) masks.r = masks.g = masks.b = 0;
    if (masks.bits != 8 && masks.bits != 16 && masks.bits != 24 && masks.bits != 32)
      return Unsupported("DDS pixel width is not read");
    if (!DirectFormat(masks, fileFormat)) {
      expand = true;
      fileFormat = PixelFormat::Argb8888;  // placeholder; the file's row size comes from bits
    }
  } else {
    return Unsupported("DDS pixel format is not read");
  }

  // Every surface must lie inside the file before any is copied.
  auto fileSurfaceBytes = [&](int w, int h) {
    // Surfaces are sized as tightly packed, with no padding between rows. The copy loop uses the
    // same function, so its offsets add up to exactly the size checked.
    return expand ? static_cast<size_t>(w) * h * (masks.bits / 8) : SurfaceBytes(fileFormat, w, h);
  };
  // Sums one face and multiplies by the face count. An 8 x 8 DXT1 chain takes 32 + 8 + 8 + 8 = 56
  // bytes, as small levels still fill a whole block, and a cube map of it takes 336.
  size_t needed = 0;
  for (int level = 0; level < levels; ++level)
    needed += fileSurfaceBytes(MipSize(int(width), level), MipSize(int(height), level));
  needed *= faces;
  if (!file.Has(kHeaderEnd, needed)) return Invalid("DDS pixel data truncated");

  Image image;
  image.width = int(width);
  image.height = int(height);
  image.levels = levels;
  image.faces = faces;
  // Widened pixels fill 4 bytes either way; the format records whether their alpha byte came from
  // the file.
  image.format = expand ? (masks.a ? PixelFormat::Argb8888 : PixelFormat::Xrgb8888) : fileFormat;
  image.surfaces.resize(static_cast<size_t>(faces) * levels);
  size_t offset = kHeaderEnd;
  // The file holds a face's whole mip chain before the next face, so one running offset is enough.
  for (int face = 0; face < faces; ++face) {
    for (int level = 0; level < levels; ++level) {
      const int w = MipSize(int(width), level), h = MipSize(int(height), level);
      const size_t bytes = fileSurfaceBytes(w, h);
      Surface& s = image.At(face, level);
      if (expand) {
        ExpandMasked(masks, data + offset, w, h, s);
      } else {
        s.width = w;
        s.height = h;
        s.bytes.assign(data + offset, data + offset + bytes);
      }
      offset += bytes;
    }
  }
  // `out` is assigned only once all surfaces are complete.
  out = std::move(image);
  return {};
}

}  // namespace zimg
