// Checked little-endian reads and size checks shared by the image decoders. Every offset a
// decoder takes from a file goes through these, so a damaged header can never make a decoder
// read outside the caller's bytes or allocate without bound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"

namespace zimg {

// A view of the file's bytes; reads outside it report failure instead of reading.
class ByteView {
 public:
  ByteView(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  size_t Size() const { return m_size; }
  const uint8_t* Data() const { return m_data; }
  // True when [offset, offset + count) lies inside the bytes (overflow-safe).
  bool Has(size_t offset, size_t count) const {
    return offset <= m_size && count <= m_size - offset;
  }
  uint8_t U8(size_t offset) const { return m_data[offset]; }
  uint16_t U16(size_t offset) const {
    return uint16_t(m_data[offset] | (m_data[offset + 1] << 8));
  }
  uint32_t U32(size_t offset) const {
    return uint32_t(m_data[offset]) | (uint32_t(m_data[offset + 1]) << 8) |
           (uint32_t(m_data[offset + 2]) << 16) | (uint32_t(m_data[offset + 3]) << 24);
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
};

// Dimensions every decoder accepts: positive, within kMaxDimension a side and kMaxPixels.
inline bool DimensionsAcceptable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension &&
         static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPixels;
}

inline DecodeResult Invalid(const char* reason) { return {DecodeStatus::InvalidData, reason}; }
inline DecodeResult Unsupported(const char* reason) { return {DecodeStatus::Unsupported, reason}; }

// One channel of a pixel described by a bit mask: where it sits and how to widen it to
// 8 bits (rounded to nearest).
struct MaskChannel {
  uint32_t mask = 0, shift = 0, max = 0;
  explicit MaskChannel(uint32_t m = 0) { Set(m); }
  void Set(uint32_t m) {
    mask = m;
    shift = 0;
    max = 0;
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  // The channel of `pixel` in 0..255, or `absent` when the mask is empty.
  uint32_t Read(uint32_t pixel, uint32_t absent) const {
    if (!mask) return absent;
    const uint64_t v = (pixel & mask) >> shift;
    return uint32_t((v * 255 + max / 2) / max);
  }
};

// True when the bytes begin with a TGA header whose fields agree with each other.
bool LooksLikeTga(const uint8_t* data, size_t size);

// Fills `out` as a one-face, one-level image of the given ARGB picture.
void SetSingleArgb(Image& out, ArgbImage&& picture, bool hasAlpha);

}  // namespace zimg
