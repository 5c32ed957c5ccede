// D3DXCreateTextureFromFileInMemory(Ex) and D3DXCreateCubeTextureFromFileInMemory(Ex): decode,
// build every level on the CPU (TextureBuild), create the texture and fill its levels.
#include "TextureBuild.h"
#include "d3dx8tex.h"

namespace {

using d3dx::TextureData;
using d3dx::TextureRequest;

// Decodes and builds; when the device refuses a compressed format the levels are rebuilt
// decoded to A8R8G8B8 and `create` is asked once more.
template <typename Create>
HRESULT BuildAndCreate(LPDIRECT3DDEVICE8 device, LPCVOID data, UINT size, TextureRequest request,
                       D3DXIMAGE_INFO* info, TextureData& built, Create create) {
  // Decoded once and kept, because the second attempt below builds from the same image.
  zimg::Image image;
  HRESULT hr = d3dx::DecodeTextureFile(data, size, image);
  if (FAILED(hr)) return hr;
  D3DCAPS8 caps{};
  // If the device does not report its capabilities, the default limits are used and the call goes
  // on.
  const d3dx::TextureLimits limits =
      SUCCEEDED(device->GetDeviceCaps(&caps)) ? d3dx::LimitsFromCaps(caps) : d3dx::TextureLimits();
  hr = d3dx::BuildTexture(image, request, limits, built);
  if (FAILED(hr)) return hr;
  hr = create(built);
  // Any failure of create with a DXT format leads here, including a failed lock or copy. create
  // may thus run twice and must leave nothing behind when it fails. Other formats get no second
  // attempt.
  if (FAILED(hr) && (built.format == D3DFMT_DXT1 || built.format == D3DFMT_DXT3 || built.format == D3DFMT_DXT5)) {
    // request is this function's own copy, so the caller's request keeps its format.
    request.format = D3DFMT_A8R8G8B8;
    hr = d3dx::BuildTexture(image, request, limits, built);
    if (SUCCEEDED(hr)) hr = create(built);
  }
  // info is filled only when the texture exists; after a failure it is not touched.
  if (SUCCEEDED(hr)) d3dx::FillImageInfo(image, data, size, info);
  return hr;
}

}  // namespace

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                                   UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                                                   D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                                   D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY*,
                                                   LPDIRECT3DTEXTURE8* ppTexture) {
  // ppTexture is cleared before the other checks, so the caller finds null there after any later
  // failure. The palette argument is ignored.
  if (!ppTexture) return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  if (!pDevice) return D3DERR_INVALIDCALL;
  // Usage and Pool are not part of the request, as they do not affect how the levels are built;
  // they go directly to CreateTexture.
  TextureRequest request;
  request.width = Width;
  request.height = Height;
  request.mipLevels = MipLevels;
  request.format = Format;
  request.filter = Filter;
  request.mipFilter = MipFilter;
  request.colorKey = ColorKey;
  TextureData built;
  IDirect3DTexture8* texture = nullptr;
  const HRESULT hr =
      BuildAndCreate(pDevice, pSrcData, SrcDataSize, request, pSrcInfo, built, [&](const TextureData& t) {
        // Size, level count and format come from the built data, not from the arguments, which may
        // hold D3DX_DEFAULT or D3DFMT_UNKNOWN and may have been replaced by the A8R8G8B8 rebuild.
        HRESULT r = pDevice->CreateTexture(t.width, t.height, t.levels, Usage, t.format, Pool, &texture);
        if (FAILED(r)) return r;
        for (UINT level = 0; level < t.levels && SUCCEEDED(r); ++level) {
          D3DLOCKED_RECT locked{};
          r = texture->LockRect(level, &locked, nullptr, 0);
          if (FAILED(r)) break;
          r = d3dx::CopyToLocked(t.At(0, level), t.format, locked);
          // The level is unlocked even if the copy failed. The copy's error takes precedence; the
          // result of the unlock counts only after a good copy.
          const HRESULT unlocked = texture->UnlockRect(level);
          if (SUCCEEDED(r)) r = unlocked;
        }
        if (FAILED(r)) {
          // Drops the partly filled texture. BuildAndCreate may call this lambda again, and the
          // next CreateTexture would overwrite the pointer and leak the first object.
          texture->Release();
          texture = nullptr;
        }
        return r;
      });
  // The texture is handed over only once all its levels are filled; the caller then owns the
  // reference from CreateTexture.
  if (FAILED(hr)) return hr;
  *ppTexture = texture;
  return S_OK;
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                                 LPDIRECT3DTEXTURE8* ppTexture) {
  // Leaves size, mip levels, filters and format to be chosen while building, and puts the texture
  // in the managed pool with no usage flags.
  return D3DXCreateTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT,
                                             D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                             D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}

HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
                                                       UINT SrcDataSize, UINT Size, UINT MipLevels, DWORD Usage,
                                                       D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                                       DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                                       PALETTEENTRY*, LPDIRECT3DCUBETEXTURE8* ppCubeTexture) {
  // Same contract as the 2D version: the out pointer is checked and cleared first, and set only on
  // full success.
  if (!ppCubeTexture) return D3DERR_INVALIDCALL;
  *ppCubeTexture = nullptr;
  if (!pDevice) return D3DERR_INVALIDCALL;
  TextureRequest request;
  // Cube faces are square, so one size fills both fields, and only t.width is passed on as the
  // edge length.
  request.width = request.height = Size;
  request.mipLevels = MipLevels;
  request.format = Format;
  request.filter = Filter;
  request.mipFilter = MipFilter;
  request.colorKey = ColorKey;
  request.cube = true;
  TextureData built;
  IDirect3DCubeTexture8* cube = nullptr;
  const HRESULT hr =
      BuildAndCreate(pDevice, pSrcData, SrcDataSize, request, pSrcInfo, built, [&](const TextureData& t) {
        HRESULT r = pDevice->CreateCubeTexture(t.width, t.levels, Usage, t.format, Pool, &cube);
        if (FAILED(r)) return r;
        // The loop index serves both as the D3DCUBEMAP_FACES value and as the face index into the
        // built data, so both must number the faces 0 to 5 in the same order. With 8 levels this
        // makes 48 lock and unlock pairs.
        for (UINT face = 0; face < 6 && SUCCEEDED(r); ++face) {
          const D3DCUBEMAP_FACES f = D3DCUBEMAP_FACES(face);
          for (UINT level = 0; level < t.levels && SUCCEEDED(r); ++level) {
            D3DLOCKED_RECT locked{};
            r = cube->LockRect(f, level, &locked, nullptr, 0);
            // The break leaves only the level loop; the SUCCEEDED(r) test in the face loop then
            // stops the remaining faces.
            if (FAILED(r)) break;
            r = d3dx::CopyToLocked(t.At(face, level), t.format, locked);
            const HRESULT unlocked = cube->UnlockRect(f, level);
            if (SUCCEEDED(r)) r = unlocked;
          }
        }
        if (FAILED(r)) {
          // Released and reset for the same reason as in the 2D version: a DXT failure makes
          // BuildAndCreate run this lambda a second time.
          cube->Release();
          cube = nullptr;
        }
        return r;
      });
  if (FAILED(hr)) return hr;
  *ppCubeTexture = cube;
  return S_OK;
}

HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemory(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
                                                     UINT SrcDataSize, LPDIRECT3DCUBETEXTURE8* ppCubeTexture) {
  // Uses the same defaults as the 2D shorthand, with a single D3DX_DEFAULT for the edge length in
  // place of width and height.
  return D3DXCreateCubeTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                 D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                 nullptr, nullptr, ppCubeTexture);
}
