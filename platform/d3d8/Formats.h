// What the device knows about each D3DFORMAT: sizes, alpha, and how GL stores it.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>

#include "d3d8types.h"

namespace d3dgl {

struct FormatInfo {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  bool supported = false;     // usable for textures and surfaces
  bool renderTarget = false;  // usable as a colour render target
  bool depth = false;         // a depth(-stencil) format
  bool stencil = false;
  bool compressed = false;    // 4x4 blocks
  bool alpha = false;         // sampling reads the stored alpha (else 1)
  int bytes = 0;              // per pixel, or per 4x4 block when compressed
  GLenum internalFormat = 0;
  GLenum uploadFormat = 0;    // glTexImage2D format / type of the Direct3D memory layout
  GLenum uploadType = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// The record of a format; `supported` is false for formats the layer does not offer.
const FormatInfo& GetFormatInfo(D3DFORMAT format);

// Bytes of one row (of pixels, or of 4x4 blocks), number of such rows, and a level's bytes.
size_t FormatRowPitch(const FormatInfo& info, unsigned width);
unsigned FormatRowCount(const FormatInfo& info, unsigned height);
inline size_t FormatLevelSize(const FormatInfo& info, unsigned width, unsigned height) {
  return FormatRowPitch(info, width) * FormatRowCount(info, height);
}

// Whether the current context takes DXT blocks as they are (GL_EXT_texture_compression_s3tc)
// and ZRN_D3D_NO_S3TC=1 does not ask for decoding them on the CPU instead.
bool ContextTakesCompressed();
// Decodes a DXT level into 32-bit A8R8G8B8 pixels (width * height, top row first).
void DecodeCompressedLevel(D3DFORMAT format, const void* blocks, unsigned width, unsigned height,
                           void* argbOut);

}  // namespace d3dgl
