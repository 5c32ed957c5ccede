/*
 * Describes Direct3D formats as records of how GL stores, uploads and samples them, and does the
 * size arithmetic and DXT decoding on top. Small builders fill the records, Lookup hands out
 * references to them, and the pitch and row-count helpers need nothing but a record.
 * DecodeCompressedLevel expands DXT blocks to 32-bit pixels on the CPU, picking its decoder by
 * block size and format.
 */
#include "Formats.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Image.h"

namespace d3dgl {
namespace {

FormatInfo Colour(D3DFORMAT f, int bytes, bool alpha, bool rt, GLenum internal, GLenum fmt, GLenum type) {
  FormatInfo i;
  i.format = f;
  i.supported = true;
  i.renderTarget = rt;
  i.alpha = alpha;
  i.bytes = bytes;
  i.internalFormat = internal;
  i.uploadFormat = fmt;
  i.uploadType = type;
  return i;
}

// Entry n names the stored channel, or the constant, that a shader reads as r, g, b or a; the
// texel data itself keeps its layout.
FormatInfo Swizzled(FormatInfo i, GLint r, GLint g, GLint b, GLint a) {
  i.swizzle[0] = r;
  i.swizzle[1] = g;
  i.swizzle[2] = b;
  i.swizzle[3] = a;
  return i;
}

// Upload format and type stay 0: GL's compressed uploads take the internal format and a byte count
// instead.
FormatInfo Compressed(D3DFORMAT f, int blockBytes, GLenum internal) {
  FormatInfo i;
  i.format = f;
  i.supported = true;
  i.compressed = true;
  i.alpha = true;
  i.bytes = blockBytes;
  i.internalFormat = internal;
  return i;
}

FormatInfo Depth(D3DFORMAT f, int bytes, bool stencil, GLenum internal) {
  FormatInfo i;
  i.format = f;
  i.supported = true;
  i.depth = true;
  i.stencil = stencil;
  i.bytes = bytes;
  i.internalFormat = internal;
  return i;
}

// The records are built on the first call and live until the program ends, so callers may keep the
// reference. An unlisted format yields kUnknown, whose `bytes` of 0 makes its row pitch 0.
const FormatInfo& Lookup(D3DFORMAT f) {
  static const FormatInfo kUnknown;
  // As a 32-bit value 0xFF102030 is alpha FF, red 10, green 20, blue 30; GL_BGRA with the _REV
  // type takes blue from the lowest bits, which matches.
  static const FormatInfo kA8R8G8B8 =
      Colour(D3DFMT_A8R8G8B8, 4, true, true, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
  // The X bits have no defined content, so sampling them as alpha could turn texels transparent;
  // the swizzle returns 1 instead.
  static const FormatInfo kX8R8G8B8 = Swizzled(
      Colour(D3DFMT_X8R8G8B8, 4, false, true, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV), GL_RED, GL_GREEN,
      GL_BLUE, GL_ONE);
  static const FormatInfo kR8G8B8 = Colour(D3DFMT_R8G8B8, 3, false, false, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE);
  static const FormatInfo kR5G6B5 =
      Colour(D3DFMT_R5G6B5, 2, false, true, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
  static const FormatInfo kA1R5G5B5 =
      Colour(D3DFMT_A1R5G5B5, 2, true, true, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
  static const FormatInfo kX1R5G5B5 = Swizzled(
      Colour(D3DFMT_X1R5G5B5, 2, false, true, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV), GL_RED,
      GL_GREEN, GL_BLUE, GL_ONE);
  static const FormatInfo kA4R4G4B4 =
      Colour(D3DFMT_A4R4G4B4, 2, true, true, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
  static const FormatInfo kX4R4G4B4 = Swizzled(
      Colour(D3DFMT_X4R4G4B4, 2, false, true, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV), GL_RED,
      GL_GREEN, GL_BLUE, GL_ONE);
  static const FormatInfo kA8 =
      Swizzled(Colour(D3DFMT_A8, 1, true, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE), GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
  static const FormatInfo kL8 =
      Swizzled(Colour(D3DFMT_L8, 1, false, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE), GL_RED, GL_RED, GL_RED, GL_ONE);
  static const FormatInfo kA8L8 =
      Swizzled(Colour(D3DFMT_A8L8, 2, true, false, GL_RG8, GL_RG, GL_UNSIGNED_BYTE), GL_RED, GL_RED, GL_RED, GL_GREEN);
  static const FormatInfo kDxt1 = Compressed(D3DFMT_DXT1, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
  // DXT2 and DXT3 share a block layout and differ only in whether colour is premultiplied by
  // alpha; the same holds for DXT4 and DXT5.
  static const FormatInfo kDxt2 = Compressed(D3DFMT_DXT2, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
  static const FormatInfo kDxt3 = Compressed(D3DFMT_DXT3, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
  static const FormatInfo kDxt4 = Compressed(D3DFMT_DXT4, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
  static const FormatInfo kDxt5 = Compressed(D3DFMT_DXT5, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
  static const FormatInfo kD16 = Depth(D3DFMT_D16, 2, false, GL_DEPTH_COMPONENT16);
  static const FormatInfo kD16L = Depth(D3DFMT_D16_LOCKABLE, 2, false, GL_DEPTH_COMPONENT16);
  static const FormatInfo kD24S8 = Depth(D3DFMT_D24S8, 4, true, GL_DEPTH24_STENCIL8);
  static const FormatInfo kD24X8 = Depth(D3DFMT_D24X8, 4, false, GL_DEPTH_COMPONENT24);
  static const FormatInfo kD32 = Depth(D3DFMT_D32, 4, false, GL_DEPTH_COMPONENT32);
  switch (f) {
    case D3DFMT_A8R8G8B8: return kA8R8G8B8;
    case D3DFMT_X8R8G8B8: return kX8R8G8B8;
    case D3DFMT_R8G8B8: return kR8G8B8;
    case D3DFMT_R5G6B5: return kR5G6B5;
    case D3DFMT_A1R5G5B5: return kA1R5G5B5;
    case D3DFMT_X1R5G5B5: return kX1R5G5B5;
    case D3DFMT_A4R4G4B4: return kA4R4G4B4;
    case D3DFMT_X4R4G4B4: return kX4R4G4B4;
    case D3DFMT_A8: return kA8;
    case D3DFMT_L8: return kL8;
    case D3DFMT_A8L8: return kA8L8;
    case D3DFMT_DXT1: return kDxt1;
    case D3DFMT_DXT2: return kDxt2;
    case D3DFMT_DXT3: return kDxt3;
    case D3DFMT_DXT4: return kDxt4;
    case D3DFMT_DXT5: return kDxt5;
    case D3DFMT_D16: return kD16;
    case D3DFMT_D16_LOCKABLE: return kD16L;
    case D3DFMT_D24S8: return kD24S8;
    case D3DFMT_D24X8: return kD24X8;
    case D3DFMT_D32: return kD32;
    default: return kUnknown;
  }
}

}  // namespace

const FormatInfo& GetFormatInfo(D3DFORMAT format) { return Lookup(format); }

// A DXT1 row of 5 pixels spans (5 + 3) / 4 = 2 blocks, so 16 bytes. Uncompressed rows carry no
// padding: 5 R8G8B8 pixels take 15 bytes. A width of 0 counts as 1.
size_t FormatRowPitch(const FormatInfo& info, unsigned width) {
  if (width == 0) width = 1;
  if (info.compressed) return size_t((width + 3) / 4) * size_t(info.bytes);
  return size_t(width) * size_t(info.bytes);
}

unsigned FormatRowCount(const FormatInfo& info, unsigned height) {
  if (height == 0) height = 1;
  return info.compressed ? (height + 3) / 4 : height;
}

// The extension query needs a current GL context. Only the first character of the variable is
// compared.
bool ContextTakesCompressed() {
  const char* setting = std::getenv("ZRN_D3D_NO_S3TC");
  if (setting && setting[0] == '1') return false;
  return epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
}

// `format` must be a DXT format, because whatever the first two tests do not catch goes to the
// DXT5 decoder. Blocks are read without gaps between rows, and the output pitch is exactly width *
// 4 bytes.
void DecodeCompressedLevel(D3DFORMAT format, const void* blocks, unsigned width, unsigned height,
                           void* argbOut) {
  const FormatInfo& info = GetFormatInfo(format);
  const uint8_t* src = static_cast<const uint8_t*>(blocks);
  uint32_t* dst = static_cast<uint32_t*>(argbOut);
  const unsigned bw = (width + 3) / 4, bh = (height + 3) / 4;
  uint32_t texels[16];
  for (unsigned by = 0; by < bh; ++by) {
    for (unsigned bx = 0; bx < bw; ++bx, src += info.bytes) {
      if (info.bytes == 8)
        zimg::DecodeDxt1Block(src, texels);
      else if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
        zimg::DecodeDxt3Block(src, texels);
      else
        zimg::DecodeDxt5Block(src, texels);
      // Edge blocks still hold 16 texels, so the surplus is dropped. At width 6 the second block
      // supplies columns 4 and 5; writing 6 and 7 would spill into the next row.
      for (unsigned y = 0; y < 4; ++y) {
        const unsigned py = by * 4 + y;
        if (py >= height) break;
        for (unsigned x = 0; x < 4; ++x) {
          const unsigned px = bx * 4 + x;
          if (px < width) dst[size_t(py) * width + px] = texels[y * 4 + x];
        }
      }
    }
  }
}

}  // namespace d3dgl
