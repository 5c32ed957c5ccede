// The device-independent half of the D3DX texture loaders: from a decoded image and the
// caller's request (size, mip levels, format, filters, colour key) to the bytes of every level
// of every face, following D3DX's rules for D3DX_DEFAULT values and the device's limits. The
// loaders then only create the texture and copy these bytes into its locked levels.
#pragma once

#include <vector>

#include "Image.h"
#include "d3dx8tex.h"

namespace d3dx {

// What the device allows, from its caps.
struct TextureLimits {
  UINT maxWidth = 4096;
  UINT maxHeight = 4096;
  bool pow2 = false;        // sides rounded up to powers of two
  bool squareOnly = false;  // 2D textures made square
  bool cubePow2 = false;    // cube edges rounded up to powers of two
  bool mipmaps = true;      // false: one level only
};
TextureLimits LimitsFromCaps(const D3DCAPS8& caps);

struct TextureRequest {
  UINT width = D3DX_DEFAULT;  // 0 or D3DX_DEFAULT: the file's; for cubes the edge
  UINT height = D3DX_DEFAULT;
  UINT mipLevels = D3DX_DEFAULT;  // 0 or D3DX_DEFAULT: a full chain
  D3DFORMAT format = D3DFMT_UNKNOWN;  // D3DFMT_UNKNOWN: the file's
  DWORD filter = D3DX_DEFAULT;
  DWORD mipFilter = D3DX_DEFAULT;
  D3DCOLOR colorKey = 0;
  bool cube = false;
};

// Every level of every face (face-major), in `format`, rows tightly packed.
struct TextureData {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT width = 0;
  UINT height = 0;
  UINT levels = 0;
  UINT faces = 0;
  std::vector<zimg::Surface> surfaces;
  const zimg::Surface& At(UINT face, UINT level) const { return surfaces[face * levels + level]; }
};

D3DFORMAT ToD3DFormat(zimg::PixelFormat format);
// False for formats the image layer does not store.
bool FromD3DFormat(D3DFORMAT format, zimg::PixelFormat& out);

// Decodes the file, logging why it was refused; D3DXERR_INVALIDDATA when it was.
HRESULT DecodeTextureFile(LPCVOID data, UINT size, zimg::Image& image);

// S_OK, D3DXERR_INVALIDDATA (a 2D image asked for as a cube) or D3DERR_INVALIDCALL (bad
// filter values).
HRESULT BuildTexture(const zimg::Image& image, const TextureRequest& request, const TextureLimits& limits,
                     TextureData& out);

void FillImageInfo(const zimg::Image& image, const void* data, UINT size, D3DXIMAGE_INFO* info);

// Copies one surface into a locked level whose rows are `locked.Pitch` apart.
HRESULT CopyToLocked(const zimg::Surface& surface, D3DFORMAT format, const D3DLOCKED_RECT& locked);

}  // namespace d3dx
