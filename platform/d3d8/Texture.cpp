/*
 * Implements the 2D and cube texture interfaces as thin layers over a TextureStorage. Methods
 * check the arguments the storage does not check itself, then pass on a face and level, with face
 * 0 standing for a 2D texture. Surfaces handed out belong to the storage but count their
 * references on the texture.
 */
#include "Texture.h"

#include "Device.h"
#include "Surface.h"

namespace d3dgl {

template <class Interface>
HRESULT TextureObject<Interface>::GetDevice(IDirect3DDevice8** ppDevice) {
  if (!ppDevice || !m_storage->Owner()) return D3DERR_INVALIDCALL;
  *ppDevice = m_storage->Owner();
  (*ppDevice)->AddRef();
  return D3D_OK;
}

// GetDevice is defined in this source file, so both instantiations are forced here, after the
// definition, for other translation units to link against.
template class TextureObject<IDirect3DTexture8>;
template class TextureObject<IDirect3DCubeTexture8>;

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
  if (!pDesc || Level >= m_storage->Levels()) return D3DERR_INVALIDCALL;
  m_storage->Describe(Level, pDesc);
  return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) {
  if (!ppSurfaceLevel || Level >= m_storage->Levels()) return D3DERR_INVALIDCALL;
  // Repeated calls for a level return the same object. Its AddRef lands on this texture, so a
  // caller holding just the surface keeps the texture and its storage alive.
  Surface* surface = m_storage->LevelSurface(0, Level, this);
  surface->AddRef();
  *ppSurfaceLevel = surface;
  return D3D_OK;
}

// Level and pointer checks are left to the storage's LockRect.
HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
  return m_storage->LockRect(0, Level, pLockedRect, pRect, Flags);
}

HRESULT Texture::UnlockRect(UINT Level) { return m_storage->UnlockRect(0, Level); }

HRESULT CubeTexture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
  if (!pDesc || Level >= m_storage->Levels()) return D3DERR_INVALIDCALL;
  m_storage->Describe(Level, pDesc);
  return D3D_OK;
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level, IDirect3DSurface8** ppCubeMapSurface) {
  // The unsigned cast lets one comparison reject both negative faces and those past the sixth.
  if (!ppCubeMapSurface || Level >= m_storage->Levels() || UINT(FaceType) >= 6) return D3DERR_INVALIDCALL;
  Surface* surface = m_storage->LevelSurface(UINT(FaceType), Level, this);
  surface->AddRef();
  *ppCubeMapSurface = surface;
  return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                              DWORD Flags) {
  if (UINT(FaceType) >= 6) return D3DERR_INVALIDCALL;
  return m_storage->LockRect(UINT(FaceType), Level, pLockedRect, pRect, Flags);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) {
  if (UINT(FaceType) >= 6) return D3DERR_INVALIDCALL;
  return m_storage->UnlockRect(UINT(FaceType), Level);
}

// GetType selects the downcast, which goes through the specific interface to the concrete class.
// The returned pointer is borrowed and lasts as long as the texture.
TextureStorage* StorageOf(IDirect3DBaseTexture8* texture) {
  if (!texture) return nullptr;
  switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE: return &static_cast<Texture*>(static_cast<IDirect3DTexture8*>(texture))->Storage();
    case D3DRTYPE_CUBETEXTURE:
      return &static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture8*>(texture))->Storage();
    default: return nullptr;
  }
}

}  // namespace d3dgl
