// Creation of textures, surfaces and buffers.
#include <cstdio>

#include "Buffers.h"
#include "Device.h"
#include "Surface.h"
#include "Texture.h"
#include "TextureStorage.h"

namespace d3dgl {
namespace {

// Largest width or height, in pixels, that each size check here accepts; 8192 itself passes.
constexpr UINT kMaxTextureSize = 8192;

// Counts mip levels by halving the longer side down to 1, rounding down. A 256x64 texture takes
// eight halvings and so has 9 levels; a longer side of 100 goes 50, 25, 12, 6, 3, 1 and gives 7.
// Callers must rule out sizes of 0 first, since those would still count as one level.
UINT FullChain(UINT w, UINT h) {
  UINT size = w > h ? w : h, levels = 1;
  while (size > 1) {
    size >>= 1;
    ++levels;
  }
  return levels;
}

// Shared argument check of the 2D and cube textures. levels is read and written: on success it
// holds the real level count, which the caller hands on to the storage; on failure it is left as
// it came.
HRESULT CheckTextureArgs(UINT w, UINT h, UINT& levels, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
  const FormatInfo& info = GetFormatInfo(format);
  if (w == 0 || h == 0 || w > kMaxTextureSize || h > kMaxTextureSize) return D3DERR_INVALIDCALL;
  if (!info.supported || info.depth) return D3DERR_INVALIDCALL;
  // A render target must live in the default pool, and its format must be one that can be rendered
  // to.
  if (usage & D3DUSAGE_RENDERTARGET) {
    if (!info.renderTarget || pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  }
  if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  const UINT full = FullChain(w, h);
  // Zero asks for the full chain, and a count that is too high is cut down instead of refused: for
  // 64x16, both 0 and 10 become 7.
  if (levels == 0 || levels > full) levels = full;
  return D3D_OK;
}

}  // namespace

HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DTexture8** ppTexture) {
  // The output pointer is cleared before the other checks, so a failed call leaves null there and
  // not an old value.
  if (!ppTexture) return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  const HRESULT hr = CheckTextureArgs(Width, Height, Levels, Usage, Format, Pool);
  if (FAILED(hr)) return hr;
  MakeCurrent();
  // The unique_ptr frees the storage if Create fails; on success ownership moves into the texture
  // object.
  std::unique_ptr<TextureStorage> storage(
      new TextureStorage(this, TextureStorage::Kind::kTexture2D, Format, Width, Height, Levels, Usage, Pool));
  if (!storage->Create()) return D3DERR_OUTOFVIDEOMEMORY;
  *ppTexture = new Texture(std::move(storage));
  return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DCubeTexture8** ppCubeTexture) {
  if (!ppCubeTexture) return D3DERR_INVALIDCALL;
  *ppCubeTexture = nullptr;
  // The edge serves as both width and height, so the level count follows from it alone.
  const HRESULT hr = CheckTextureArgs(EdgeLength, EdgeLength, Levels, Usage, Format, Pool);
  if (FAILED(hr)) return hr;
  MakeCurrent();
  std::unique_ptr<TextureStorage> storage(
      new TextureStorage(this, TextureStorage::Kind::kCube, Format, EdgeLength, EdgeLength, Levels, Usage, Pool));
  if (!storage->Create()) return D3DERR_OUTOFVIDEOMEMORY;
  *ppCubeTexture = new CubeTexture(std::move(storage));
  return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer8** ppVertexBuffer) {
  if (!ppVertexBuffer) return D3DERR_INVALIDCALL;
  *ppVertexBuffer = nullptr;
  // The buffer must hold at least one whole vertex of its FVF. With position and diffuse colour a
  // vertex takes 16 bytes, so a Length of 12 is refused. An FVF of 0 gives no vertex size to
  // compare with, so just an empty buffer is refused.
  if (Length == 0 || (FVF != 0 && Length < FvfVertexSize(FVF))) return D3DERR_INVALIDCALL;
  MakeCurrent();
  VertexBuffer* buffer = new VertexBuffer(this, Length, Usage, FVF, Pool);
  if (!buffer->Create()) {
    // The buffer is reference counted, so a failed one is given up through Release and not by
    // delete.
    buffer->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *ppVertexBuffer = buffer;
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer8** ppIndexBuffer) {
  if (!ppIndexBuffer) return D3DERR_INVALIDCALL;
  *ppIndexBuffer = nullptr;
  // Length is in bytes, and indices are either 16 or 32 bits wide.
  if (Length == 0 || (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  IndexBuffer* buffer = new IndexBuffer(this, Length, Usage, Format, Pool);
  if (!buffer->Create()) {
    buffer->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *ppIndexBuffer = buffer;
  return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, BOOL,
                                   IDirect3DSurface8** ppSurface) {
  if (!ppSurface) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  if (Width == 0 || Height == 0 || Width > kMaxTextureSize || Height > kMaxTextureSize ||
      !GetFormatInfo(Format).renderTarget)
    return D3DERR_INVALIDCALL;
  // Multisampling gets its own error code, so a caller can tell it from a bad size or format.
  if (MultiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  MakeCurrent();
  // A render target surface is backed by a 2D texture with a single level, and the surface takes
  // over the storage.
  std::unique_ptr<TextureStorage> storage(new TextureStorage(this, TextureStorage::Kind::kTexture2D, Format, Width,
                                                             Height, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
  if (!storage->Create()) return D3DERR_OUTOFVIDEOMEMORY;
  *ppSurface = new Surface(std::move(storage));
  return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                          IDirect3DSurface8** ppSurface) {
  if (!ppSurface) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  if (Width == 0 || Height == 0 || Width > kMaxTextureSize || Height > kMaxTextureSize ||
      !GetFormatInfo(Format).depth)
    return D3DERR_INVALIDCALL;
  if (MultiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  MakeCurrent();
  // Depth surfaces are built from the format and size directly, without a TextureStorage passed
  // in, and CreateDepth must succeed before the surface is handed out.
  Surface* surface = new Surface(this, Format, Width, Height);
  if (!surface->CreateDepth()) {
    surface->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *ppSurface = surface;
  return D3D_OK;
}

HRESULT Device::CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface) {
  if (!ppSurface) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  const FormatInfo& info = GetFormatInfo(Format);
  if (Width == 0 || Height == 0 || Width > kMaxTextureSize || Height > kMaxTextureSize || !info.supported ||
      info.depth)
    return D3DERR_INVALIDCALL;
  // Image surfaces live in system memory. Neither MakeCurrent nor Create is called here, so bad
  // arguments are the one case that returns an error.
  std::unique_ptr<TextureStorage> storage(new TextureStorage(this, TextureStorage::Kind::kMemory, Format, Width,
                                                             Height, 1, 0, D3DPOOL_SYSTEMMEM));
  *ppSurface = new Surface(std::move(storage));
  return D3D_OK;
}

}  // namespace d3dgl
