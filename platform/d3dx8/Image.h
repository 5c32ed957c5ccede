// Device-independent images: the decoded form of a texture file, and the CPU routines that
// the D3DX texture loaders build on (decoding by content, pixel conversion, resampling, mip
// generation, BMP writing). Nothing here touches the Direct3D device.
//
// Pixels in 32-bit ARGB buffers are host-order words 0xAARRGGBB; on a little-endian machine
// their bytes are B, G, R, A, the memory layout of D3DFMT_A8R8G8B8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zimg {

// The storage formats an Image keeps. 16-bit formats are host-order words; DXT formats are
// 4x4 blocks of 8 (DXT1) or 16 bytes (DXT3, DXT5).
enum class PixelFormat : uint8_t {
  Argb8888,  // 0xAARRGGBB
  Xrgb8888,  // 0xXXRRGGBB, the top byte ignored (read as opaque)
  Rgb565,
  Argb1555,
  Xrgb1555,
  Argb4444,
  Dxt1,
  Dxt3,
  Dxt5,
};

bool IsBlockCompressed(PixelFormat format);
bool HasAlpha(PixelFormat format);
// Bytes of one row of pixels, or of one row of 4x4 blocks for DXT formats.
size_t RowBytes(PixelFormat format, int width);
// Number of rows of RowBytes: the height, or the number of block rows.
int RowCount(PixelFormat format, int height);
inline size_t SurfaceBytes(PixelFormat format, int width, int height) {
  return RowBytes(format, width) * static_cast<size_t>(RowCount(format, height));
}
// Levels of a full mipmap chain down to 1 x 1.
int FullMipCount(int width, int height);
inline int MipSize(int size, int level) { return size >> level > 0 ? size >> level : 1; }

// One mip level of one face, rows tightly packed (RowBytes apart), top row first.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
};

// A decoded texture file: one face (2D image) or six (cube map, in the order +X, -X, +Y, -Y,
// +Z, -Z), each with the same number of mip levels as the file holds.
struct Image {
  PixelFormat format = PixelFormat::Argb8888;
  int width = 0;
  int height = 0;
  int levels = 0;
  int faces = 0;
  std::vector<Surface> surfaces;  // face-major: surfaces[face * levels + level]

  const Surface& At(int face, int level) const { return surfaces[face * levels + level]; }
  Surface& At(int face, int level) { return surfaces[face * levels + level]; }
  bool IsCube() const { return faces == 6; }
};

enum class FileType : uint8_t { Unknown, Dds, Tga, Bmp, Jpeg, Png };

// What a decoder reports: Ok, or why the bytes were refused.
enum class DecodeStatus : uint8_t {
  Ok,
  InvalidData,  // damaged, truncated or contradictory
  Unsupported,  // a well-formed file of a kind this layer does not read
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  const char* reason = "";  // a static text for log lines; empty when Ok
  bool Ok() const { return status == DecodeStatus::Ok; }
};

// Limits every decoder enforces before allocating: a side longer than this, or more pixels
// than kMaxPixels in one surface, is refused as invalid data.
constexpr int kMaxDimension = 16384;
constexpr size_t kMaxPixels = size_t(1) << 26;

// Recognises a file by its content: the DDS, PNG, JPEG and BMP signatures, else a TGA header
// that is consistent with itself.
FileType SniffFileType(const uint8_t* data, size_t size);

// Decodes by content. On failure `out` is left empty.
DecodeResult DecodeImage(const uint8_t* data, size_t size, Image& out);

DecodeResult DecodeDds(const uint8_t* data, size_t size, Image& out);
DecodeResult DecodeTga(const uint8_t* data, size_t size, Image& out);
DecodeResult DecodeBmp(const uint8_t* data, size_t size, Image& out);
DecodeResult DecodeJpeg(const uint8_t* data, size_t size, Image& out);
DecodeResult DecodePng(const uint8_t* data, size_t size, Image& out);

// A plain 32-bit ARGB picture, the working form for conversion and resampling.
struct ArgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height, top row first
};

// Any surface to ARGB; formats without alpha read as opaque.
ArgbImage ToArgb(PixelFormat format, const Surface& surface);
// ARGB to one of the uncompressed formats, each channel rounded to the nearest value of the
// target width. DXT targets are not encoded: the result is empty.
Surface FromArgb(const ArgbImage& image, PixelFormat format);

// Channel width conversions used by the two routines above, exposed for tests.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Expand4(uint32_t v) { return v * 17; }
inline uint32_t Quantize(uint32_t v8, uint32_t maxValue) { return (v8 * maxValue + 127) / 255; }

// Decodes 4x4 DXT blocks into 16 ARGB pixels, row by row.
void DecodeDxt1Block(const uint8_t* block, uint32_t out[16]);
void DecodeDxt3Block(const uint8_t* block, uint32_t out[16]);
void DecodeDxt5Block(const uint8_t* block, uint32_t out[16]);

enum class ResizeFilter : uint8_t { None, Point, Linear, Triangle, Box };
struct ResizeOptions {
  ResizeFilter filter = ResizeFilter::Triangle;
  bool mirrorU = false;  // samples off the left and right edge mirror; else they wrap
  bool mirrorV = false;
};

// Resamples to width x height. None copies the overlapping top-left part and leaves the rest
// transparent black; the other filters cover the whole source.
ArgbImage Resize(const ArgbImage& source, int width, int height, const ResizeOptions& options);
// The next mip level: each side halved (never below 1), every output pixel the mean of the
// source pixels it covers, rounded to nearest.
ArgbImage HalveBox(const ArgbImage& source);

// Replaces every pixel equal to `key` (all four channels) with transparent black.
void ApplyColorKey(ArgbImage& image, uint32_t key);

// A 24-bit bottom-up BI_RGB BMP file of the picture (alpha is not stored).
std::vector<uint8_t> EncodeBmp24(const ArgbImage& image);

}  // namespace zimg
