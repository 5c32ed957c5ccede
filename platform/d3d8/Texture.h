// IDirect3DTexture8 and IDirect3DCubeTexture8 over a TextureStorage.
#pragma once

#include <memory>

#include "TextureStorage.h"
#include "d3d8.h"

namespace d3dgl {

// The reference counting and resource methods both texture kinds share.
template <class Interface>
class TextureObject : public Interface {
 public:
  // Takes sole ownership of the storage; the other methods dereference it without a null check.
  explicit TextureObject(std::unique_ptr<TextureStorage> storage) : m_storage(std::move(storage)) {}
  TextureStorage& Storage() { return *m_storage; }

  ULONG AddRef() override { return ++m_refs; }
  // The last Release destroys the object and, through m_storage, the GL texture and level
  // surfaces. The count is copied to a local because m_refs is gone after the delete.
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
  DWORD SetPriority(DWORD priority) override {
    DWORD old = m_priority;
    m_priority = priority;
    return old;
  }
  DWORD GetPriority() override { return m_priority; }
  void PreLoad() override {}
  // Clamps to the last level: with 4 levels, a request for 9 stores 3. The return value is the
  // previous setting, not the clamped one. At least one level is required, or the subtraction
  // would wrap.
  DWORD SetLOD(DWORD lod) override {
    DWORD old = m_lod;
    m_lod = lod < m_storage->Levels() ? lod : m_storage->Levels() - 1;
    return old;
  }
  DWORD GetLOD() override { return m_lod; }
  DWORD GetLevelCount() override { return m_storage->Levels(); }

 protected:
  // Being protected, it keeps outside code from deleting a texture directly; lifetime ends through
  // Release.
  ~TextureObject() override = default;
  std::unique_ptr<TextureStorage> m_storage;

 private:
  // Starts at one, the reference belonging to whoever created the texture.
  ULONG m_refs = 1;
  DWORD m_priority = 0;
  DWORD m_lod = 0;
};

// A 2D texture is a storage with one face, so its methods pass face 0.
class Texture final : public TextureObject<IDirect3DTexture8> {
 public:
  using TextureObject::TextureObject;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
  HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) override;
  HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
  HRESULT UnlockRect(UINT Level) override;
  // No region needs recording, because unlocking after a writable lock uploads the whole level.
  HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
};

// Callers name a face as well as a level, and the face value serves directly as the storage's face
// index.
class CubeTexture final : public TextureObject<IDirect3DCubeTexture8> {
 public:
  using TextureObject::TextureObject;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level, IDirect3DSurface8** ppCubeMapSurface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                   DWORD Flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) override;
  HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }
};

// The storage behind a texture of this layer (null for null or foreign objects).
TextureStorage* StorageOf(IDirect3DBaseTexture8* texture);

}  // namespace d3dgl
