// D3DXSaveSurfaceToFile: a surface (or a rectangle of it) read through a read-only lock and
// written as a 24-bit BMP file.
#include <algorithm>
#include <cstdio>

#include "PathMap.h"
#include "TextureBuild.h"
#include "d3dx8tex.h"

namespace {

// The surface's pixels inside `rect` as ARGB.
HRESULT ReadSurface(IDirect3DSurface8* surface, const D3DSURFACE_DESC& desc, const RECT& rect, zimg::ArgbImage& out) {
  // The format is checked before the lock, so this exit has nothing to unlock.
  zimg::PixelFormat format;
  if (!d3dx::FromD3DFormat(desc.Format, format)) return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT locked{};
  // The whole surface is locked even for a small rectangle, because block-compressed rows cannot
  // be cut at any given pixel before they are decoded.
  HRESULT hr = surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
  if (FAILED(hr)) return hr;
  const size_t rowBytes = zimg::RowBytes(format, int(desc.Width));
  // The copy below reads rowBytes from each row, so a smaller or negative pitch would take it
  // outside the locked memory. The lock has succeeded by now and must be released on this exit.
  if (!locked.pBits || locked.Pitch < 0 || size_t(locked.Pitch) < rowBytes) {
    surface->UnlockRect();
    return D3DERR_INVALIDCALL;
  }
  // Whole rows (of blocks) into a tightly packed copy, converted, then cut to the rectangle.
  zimg::Surface copy;
  copy.width = int(desc.Width);
  copy.height = int(desc.Height);
  const int rows = zimg::RowCount(format, copy.height);
  copy.bytes.resize(rowBytes * size_t(rows));
  // The pitch may exceed rowBytes. With a pitch of 1024 and 1000 bytes per row, row 2 is read at
  // 2048 and stored at 2000.
  const uint8_t* src = static_cast<const uint8_t*>(locked.pBits);
  for (int r = 0; r < rows; ++r)
    std::copy_n(src + size_t(r) * size_t(locked.Pitch), rowBytes, copy.bytes.data() + size_t(r) * rowBytes);
  surface->UnlockRect();
  const zimg::ArgbImage whole = zimg::ToArgb(format, copy);
  // For a surface 64 wide and the rectangle left 10, top 20, right 14, bottom 23, the result is 4
  // by 3 and its first row starts at pixel 20 * 64 + 10 = 1290.
  out.width = rect.right - rect.left;
  out.height = rect.bottom - rect.top;
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  for (int y = 0; y < out.height; ++y)
    std::copy_n(whole.pixels.begin() + size_t(rect.top + y) * desc.Width + rect.left, out.width,
                out.pixels.begin() + size_t(y) * out.width);
  return S_OK;
}

}  // namespace

HRESULT WINAPI D3DXSaveSurfaceToFile(LPCSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                                     LPDIRECT3DSURFACE8 pSrcSurface, const PALETTEENTRY*, const RECT* pSrcRect) {
  // BMP is the only format written, and the palette argument is ignored.
  if (!pDestFile || !*pDestFile || !pSrcSurface || DestFormat != D3DXIFF_BMP) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc{};
  HRESULT hr = pSrcSurface->GetDesc(&desc);
  if (FAILED(hr)) return hr;
  RECT rect = {0, 0, LONG(desc.Width), LONG(desc.Height)};
  // right and bottom are exclusive. The rectangle must be non-empty and lie inside the surface; it
  // is rejected, not clipped.
  if (pSrcRect) {
    rect = *pSrcRect;
    if (rect.left < 0 || rect.top < 0 || rect.right > LONG(desc.Width) || rect.bottom > LONG(desc.Height) ||
        rect.left >= rect.right || rect.top >= rect.bottom)
      return D3DERR_INVALIDCALL;
  }
  if (desc.Width == 0 || desc.Height == 0) return D3DERR_INVALIDCALL;
  zimg::ArgbImage picture;
  hr = ReadSurface(pSrcSurface, desc, rect, picture);
  if (FAILED(hr)) return hr;
  // The file is encoded in memory before it is opened, since "wb" truncates: an unreadable surface
  // leaves an existing file as it was.
  const std::vector<uint8_t> file = zimg::EncodeBmp24(picture);
  FILE* f = OpenMappedFile(pDestFile, "wb");
  if (!f) {
    std::fprintf(stderr, "D3DX: cannot write %s\n", pDestFile);
    return E_FAIL;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here first. The
  // close is a statement of its own so that it also runs after a short write.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "D3DX: writing %s failed\n", pDestFile);
    std::remove(pDestFile);
    return E_FAIL;
  }
  return S_OK;
}
