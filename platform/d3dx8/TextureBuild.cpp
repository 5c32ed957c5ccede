/*
 * Turns image files held in memory into texture surfaces in a format and size that a Direct3D 8
 * device accepts. The bytes are first decoded into an image; BuildTexture then settles size, level
 * count and format, in that order, from the request and the device limits, and fills a surface for
 * each face and level. Levels come from the file where its size is kept, and are otherwise scaled
 * from the file's top level or derived from the level above. The finished surfaces are copied row
 * by row into locked texture memory. No state is kept between calls, and failures are returned as
 * HRESULTs.
 */
#include "TextureBuild.h"

#include <cstdio>
#include <cstring>

namespace d3dx {

using zimg::ArgbImage;
using zimg::PixelFormat;

namespace {

// 5 gives 8, and 0 gives 1. The loop stops at 0x80000000 because one more shift would make p zero
// and it would never end.
UINT RoundUpPow2(UINT v) {
  UINT p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// The low 16 bits must hold one filter kind, and above them only the mirror and dither flags may
// be set. D3DX_DEFAULT fails this test, so BuildTexture replaces it beforehand.
bool FilterValid(DWORD filter) {
  const DWORD kind = filter & 0xFFFF;
  return kind >= D3DX_FILTER_NONE && kind <= D3DX_FILTER_BOX &&
         (filter & ~DWORD(0xFFFF | D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER)) == 0;
}

zimg::ResizeOptions ResizeFor(DWORD filter) {
  zimg::ResizeOptions o;
  switch (filter & 0xFFFF) {
    case D3DX_FILTER_NONE: o.filter = zimg::ResizeFilter::None; break;
    case D3DX_FILTER_POINT: o.filter = zimg::ResizeFilter::Point; break;
    case D3DX_FILTER_LINEAR: o.filter = zimg::ResizeFilter::Linear; break;
    case D3DX_FILTER_TRIANGLE: o.filter = zimg::ResizeFilter::Triangle; break;
    default: o.filter = zimg::ResizeFilter::Box; break;
  }
  o.mirrorU = (filter & D3DX_FILTER_MIRROR_U) != 0;
  o.mirrorV = (filter & D3DX_FILTER_MIRROR_V) != 0;
  return o;
}

// The level below `previous`, made with the mip filter. No filter at all still has to give
// the level pixels; it takes every other one.
ArgbImage NextLevel(const ArgbImage& previous, DWORD mipFilter) {
  const int width = previous.width > 1 ? previous.width / 2 : 1;
  const int height = previous.height > 1 ? previous.height / 2 : 1;
  zimg::ResizeOptions o = ResizeFor(mipFilter);
  // HalveBox takes no mirror options, so a mirrored box filter goes through Resize.
  if (o.filter == zimg::ResizeFilter::Box && !o.mirrorU && !o.mirrorV) return zimg::HalveBox(previous);
  // Resize with None would crop instead of shrink: going from 8 to 4 pixels it would keep the left
  // four.
  if (o.filter == zimg::ResizeFilter::None) o.filter = zimg::ResizeFilter::Point;
  return zimg::Resize(previous, width, height, o);
}

}  // namespace

// A reported maximum of 0 becomes 1. The loops in BuildTexture halve a side until it fits and stop
// shrinking at 1, so a limit of 0 would keep them running forever.
TextureLimits LimitsFromCaps(const D3DCAPS8& caps) {
  TextureLimits l;
  l.maxWidth = caps.MaxTextureWidth ? caps.MaxTextureWidth : 1;
  l.maxHeight = caps.MaxTextureHeight ? caps.MaxTextureHeight : 1;
  l.pow2 = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  l.squareOnly = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
  l.cubePow2 = (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP_POW2) != 0;
  l.mipmaps = (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
  return l;
}

D3DFORMAT ToD3DFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::Argb8888: return D3DFMT_A8R8G8B8;
    case PixelFormat::Xrgb8888: return D3DFMT_X8R8G8B8;
    case PixelFormat::Rgb565: return D3DFMT_R5G6B5;
    case PixelFormat::Argb1555: return D3DFMT_A1R5G5B5;
    case PixelFormat::Xrgb1555: return D3DFMT_X1R5G5B5;
    case PixelFormat::Argb4444: return D3DFMT_A4R4G4B4;
    case PixelFormat::Dxt1: return D3DFMT_DXT1;
    case PixelFormat::Dxt3: return D3DFMT_DXT3;
    case PixelFormat::Dxt5: return D3DFMT_DXT5;
  }
  return D3DFMT_UNKNOWN;
}

// Returns false for formats without a counterpart and then leaves `out` as it was.
bool FromD3DFormat(D3DFORMAT format, PixelFormat& out) {
  switch (format) {
    case D3DFMT_A8R8G8B8: out = PixelFormat::Argb8888; return true;
    case D3DFMT_X8R8G8B8: out = PixelFormat::Xrgb8888; return true;
    case D3DFMT_R5G6B5: out = PixelFormat::Rgb565; return true;
    case D3DFMT_A1R5G5B5: out = PixelFormat::Argb1555; return true;
    case D3DFMT_X1R5G5B5: out = PixelFormat::Xrgb1555; return true;
    case D3DFMT_A4R4G4B4: out = PixelFormat::Argb4444; return true;
    case D3DFMT_DXT1: out = PixelFormat::Dxt1; return true;
    case D3DFMT_DXT3: out = PixelFormat::Dxt3; return true;
    case D3DFMT_DXT5: out = PixelFormat::Dxt5; return true;
    default: return false;
  }
}

HRESULT DecodeTextureFile(LPCVOID data, UINT size, zimg::Image& image) {
  if (!data || size == 0) {
    image = zimg::Image();
    std::fprintf(stderr, "D3DX: texture file refused: no data\n");
    return D3DXERR_INVALIDDATA;
  }
  const zimg::DecodeResult result = zimg::DecodeImage(static_cast<const uint8_t*>(data), size, image);
  if (result.Ok()) return S_OK;
  std::fprintf(stderr, "D3DX: texture file refused: %s\n", result.reason);
  return D3DXERR_INVALIDDATA;
}

HRESULT BuildTexture(const zimg::Image& image, const TextureRequest& request, const TextureLimits& limits,
                     TextureData& out) {
  // Cleared before the checks, so a refused call leaves no surfaces from an earlier one.
  out = TextureData();
  if (image.surfaces.empty()) return D3DXERR_INVALIDDATA;
  if (request.cube && !image.IsCube()) {
    std::fprintf(stderr, "D3DX: a cube texture needs a cube map file\n");
    return D3DXERR_INVALIDDATA;
  }
  const DWORD filter = request.filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER : request.filter;
  const DWORD mipFilter = request.mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : request.mipFilter;
  if (!FilterValid(filter) || !FilterValid(mipFilter)) return D3DERR_INVALIDCALL;

  // Size: the file's unless given, then as the device allows.
  const UINT srcWidth = UINT(image.width), srcHeight = UINT(image.height);
  UINT width = request.width == 0 || request.width == D3DX_DEFAULT ? srcWidth : request.width;
  UINT height = request.height == 0 || request.height == D3DX_DEFAULT ? srcHeight : request.height;
  // Cube faces are square, so a requested height is ignored.
  if (request.cube) height = width;
  // Rounding up comes before the maximum is applied, as halving a power of two gives another one.
  // A 300x200 picture becomes 512x256, and with a maximum width of 256 it ends as 256x256.
  if (request.cube ? limits.cubePow2 || limits.pow2 : limits.pow2) {
    width = RoundUpPow2(width);
    height = RoundUpPow2(height);
  }
  if (limits.squareOnly && !request.cube) width = height = width > height ? width : height;
  while (width > limits.maxWidth || (request.cube && width > limits.maxHeight)) width = width > 1 ? width / 2 : 1;
  while (height > limits.maxHeight) height = height > 1 ? height / 2 : 1;
  // The width loop has already tested cubes against both maxima, so the copied height fits as
  // well: 1024 with a maximum height of 512 gives 512x512.
  if (request.cube) height = width;
  if (width > UINT(zimg::kMaxDimension) || height > UINT(zimg::kMaxDimension)) return D3DERR_INVALIDCALL;

  // Counted from the final size, not the file's. A request for more levels than the full chain is
  // cut to it.
  const UINT full = UINT(zimg::FullMipCount(int(width), int(height)));
  UINT levels = request.mipLevels == 0 || request.mipLevels == D3DX_DEFAULT ? full
                : request.mipLevels < full                                   ? request.mipLevels
                                                                             : full;
  if (!limits.mipmaps) levels = 1;

  // Format: the file's unless given; what cannot be produced becomes 32-bit.
  const PixelFormat source = image.format;
  PixelFormat target = source;
  if (request.format != D3DFMT_UNKNOWN && !FromD3DFormat(request.format, target))
    target = zimg::HasAlpha(source) ? PixelFormat::Argb8888 : PixelFormat::Xrgb8888;
  const bool sameSize = width == srcWidth && height == srcHeight;
  const bool keyed = request.colorKey != 0;
  // A colour key needs somewhere to put its transparency.
  if (keyed && request.format == D3DFMT_UNKNOWN && !zimg::HasAlpha(target)) target = PixelFormat::Argb8888;
  // True when file levels can be passed on byte for byte, with no change of format, size or
  // transparency.
  const bool raw = target == source && sameSize && !keyed;
  // Blocks are never encoded here: compressed output needs the file's complete chain as is.
  if (zimg::IsBlockCompressed(target) && !(raw && UINT(image.levels) >= levels)) target = PixelFormat::Argb8888;

  // The target is final from here on. If it is still block compressed, every level is copied from
  // the file in the loop below, so FromArgb is not asked to encode blocks.
  out.format = ToD3DFormat(target);
  out.width = width;
  out.height = height;
  out.levels = levels;
  out.faces = request.cube ? 6 : 1;
  out.surfaces.resize(size_t(out.faces) * levels);
  const zimg::ResizeOptions resize = ResizeFor(filter);
  for (UINT face = 0; face < out.faces; ++face) {
    // Carries the pixels of the last converted level to the next pass, where NextLevel may shrink
    // them. It starts afresh for each face.
    ArgbImage current;
    for (UINT level = 0; level < levels; ++level) {
      zimg::Surface& dst = out.surfaces[face * levels + level];
      // The file's smaller levels fit only if the top size is unchanged; after a resize all lower
      // levels are generated.
      const bool fromFile = sameSize && level < UINT(image.levels);
      if (fromFile) {
        const zimg::Surface& src = image.At(int(face), int(level));
        if (target == source && !keyed) {
          dst = src;
          // A copied level is unpacked only when the next one has to be generated from it. With 1
          // level in the file and 4 wanted, that happens at level 0.
          if (level + 1 < levels && level + 1 >= UINT(image.levels)) current = zimg::ToArgb(source, src);
          continue;
        }
        current = zimg::ToArgb(source, src);
        if (keyed) zimg::ApplyColorKey(current, request.colorKey);
      } else if (level == 0) {
        current = zimg::ToArgb(source, image.At(int(face), 0));
        // The key goes in before scaling, because filtering blends neighbouring colours and they
        // would no longer match it. Generated levels need no key of their own; they inherit the
        // transparency from the level above.
        if (keyed) zimg::ApplyColorKey(current, request.colorKey);
        current = zimg::Resize(current, int(width), int(height), resize);
      } else {
        current = NextLevel(current, mipFilter);
      }
      dst = zimg::FromArgb(current, target);
    }
  }
  return S_OK;
}

// The image supplies the sizes and format, but the file type is read from the original bytes, so
// `data` must be the file the image was decoded from. Types not listed are reported as BMP.
void FillImageInfo(const zimg::Image& image, const void* data, UINT size, D3DXIMAGE_INFO* info) {
  if (!info) return;
  info->Width = UINT(image.width);
  info->Height = UINT(image.height);
  info->Depth = 1;
  info->MipLevels = UINT(image.levels);
  info->Format = ToD3DFormat(image.format);
  info->ResourceType = image.IsCube() ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
  switch (zimg::SniffFileType(static_cast<const uint8_t*>(data), size)) {
    case zimg::FileType::Dds: info->ImageFileFormat = D3DXIFF_DDS; break;
    case zimg::FileType::Tga: info->ImageFileFormat = D3DXIFF_TGA; break;
    case zimg::FileType::Jpeg: info->ImageFileFormat = D3DXIFF_JPG; break;
    case zimg::FileType::Png: info->ImageFileFormat = D3DXIFF_PNG; break;
    default: info->ImageFileFormat = D3DXIFF_BMP; break;
  }
}

// The surface must already be in `format`: rows are copied, not converted. For block-compressed
// formats a row is a row of blocks, so the counts come from RowBytes and RowCount.
HRESULT CopyToLocked(const zimg::Surface& surface, D3DFORMAT format, const D3DLOCKED_RECT& locked) {
  PixelFormat pf;
  if (!FromD3DFormat(format, pf) || !locked.pBits) return D3DERR_INVALIDCALL;
  const size_t rowBytes = zimg::RowBytes(pf, surface.width);
  // The sign is tested first, since a negative pitch cast to size_t would pass as a huge one.
  if (locked.Pitch < 0 || size_t(locked.Pitch) < rowBytes) return D3DERR_INVALIDCALL;
  const int rows = zimg::RowCount(pf, surface.height);
  // Source rows are packed tightly while target rows start a pitch apart: 100 pixels of 32 bits
  // fill 400 bytes, and with a pitch of 512 the last 112 bytes of each row stay untouched.
  uint8_t* dst = static_cast<uint8_t*>(locked.pBits);
  for (int r = 0; r < rows; ++r)
    std::memcpy(dst + size_t(r) * size_t(locked.Pitch), surface.bytes.data() + size_t(r) * rowBytes, rowBytes);
  return S_OK;
}

}  // namespace d3dx
