// Decoding of the DXT1, DXT3 and DXT5 4x4 block formats into ARGB pixels.
#include "Image.h"

namespace zimg {

// Unpacks 4 x 4 blocks into 16 ARGB pixels. All three formats share one colour routine, which
// builds a four-entry palette from two 5-6-5 endpoints and looks up 2 bits per pixel; DXT3 and
// DXT5 then replace the alpha byte it wrote. Callers must supply the full 8 or 16 bytes of a
// block, as no length is passed.
static uint32_t Rgb565ToArgb(uint32_t v) {
  return 0xFF000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 63) << 8) |
         Expand5(v & 31);
}

// Weighted mean of each colour channel, rounded to nearest, with alpha forced to opaque. Mixing
// 255 and 0 by 2 to 1 gives (510 + 1) / 3 = 170.
static uint32_t Mix(uint32_t c0, uint32_t c1, uint32_t w0, uint32_t w1) {
  const uint32_t sum = w0 + w1;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t a = (c0 >> shift) & 255, b = (c1 >> shift) & 255;
    out |= ((a * w0 + b * w1 + sum / 2) / sum) << shift;
  }
  return out;
}

// The colour half shared by all three formats; `allowTransparent` selects DXT1's
// three-colour mode when the first endpoint is not greater than the second.
static void DecodeColorBlock(const uint8_t* block, bool allowTransparent, uint32_t out[16]) {
  const uint32_t e0 = uint32_t(block[0] | (block[1] << 8));
  const uint32_t e1 = uint32_t(block[2] | (block[3] << 8));
  uint32_t palette[4];
  palette[0] = Rgb565ToArgb(e0);
  palette[1] = Rgb565ToArgb(e1);
  if (e0 > e1 || !allowTransparent) {
    palette[2] = Mix(palette[0], palette[1], 2, 1);
    palette[3] = Mix(palette[0], palette[1], 1, 2);
  } else {
    palette[2] = Mix(palette[0], palette[1], 1, 1);
    // Index 3 is transparent black in this mode.
    palette[3] = 0;
  }
  for (int row = 0; row < 4; ++row) {
    const uint8_t bits = block[4 + row];
    // The lowest two bits belong to the leftmost pixel.
    for (int col = 0; col < 4; ++col) out[row * 4 + col] = palette[(bits >> (col * 2)) & 3];
  }
}

void DecodeDxt1Block(const uint8_t* block, uint32_t out[16]) {
  DecodeColorBlock(block, true, out);
}

void DecodeDxt3Block(const uint8_t* block, uint32_t out[16]) {
  DecodeColorBlock(block + 8, false, out);
  for (int i = 0; i < 16; ++i) {
    // Two pixels share a byte, the left one in the low four bits.
    const uint32_t alpha4 = (block[i / 2] >> ((i & 1) * 4)) & 15;
    out[i] = (out[i] & 0x00FFFFFFu) | (Expand4(alpha4) << 24);
  }
}

void DecodeDxt5Block(const uint8_t* block, uint32_t out[16]) {
  DecodeColorBlock(block + 8, false, out);
  const uint32_t a0 = block[0], a1 = block[1];
  uint32_t alpha[8];
  alpha[0] = a0;
  alpha[1] = a1;
  // The order of the endpoints selects the mode: six steps between them, or four steps plus fixed
  // 0 and 255. For 255 and 0 the first step is (6 * 255 + 3) / 7 = 219.
  if (a0 > a1) {
    for (uint32_t i = 1; i <= 6; ++i) alpha[1 + i] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (uint32_t i = 1; i <= 4; ++i) alpha[1 + i] = ((5 - i) * a0 + i * a1 + 2) / 5;
    alpha[6] = 0;
    alpha[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) {
    // The 3-bit indices cross byte borders, so all 48 bits are gathered into one word first.
    const uint32_t index = uint32_t(bits >> (3 * i)) & 7;
    out[i] = (out[i] & 0x00FFFFFFu) | (alpha[index] << 24);
  }
}

}  // namespace zimg
