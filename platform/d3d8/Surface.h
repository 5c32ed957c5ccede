// IDirect3DSurface8: a level of a texture (its references are the texture's), a standalone
// colour surface (back buffer, render target, image surface) owning its storage, or a
// depth-stencil surface (a GL renderbuffer).
#pragma once

#include <epoxy/gl.h>

#include <memory>

#include "DeviceChild.h"
#include "Formats.h"
#include "d3d8.h"

namespace d3dgl {

class TextureStorage;

class Surface final : public IDirect3DSurface8 {
 public:
  // A level of `storage`; `container` (may be null) receives AddRef/Release.
  Surface(TextureStorage* storage, UINT face, UINT level, IDirect3DBaseTexture8* container);
  // A standalone colour surface owning `storage` (1 level), with one reference.
  explicit Surface(std::unique_ptr<TextureStorage> storage);
  // A depth-stencil surface with one reference; Create allocates it.
  Surface(Device* device, D3DFORMAT format, UINT width, UINT height);
  ~Surface() override;

  bool CreateDepth();

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
  HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
  HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
  HRESULT UnlockRect() override;

  bool IsDepth() const { return m_depth != nullptr; }
  bool HasStencil() const;
  TextureStorage* Storage() const { return m_storage; }
  UINT Face() const { return m_face; }
  UINT Level() const { return m_level; }
  UINT Width() const;
  UINT Height() const;
  D3DFORMAT Format() const;
  // Attaches the surface to the framebuffer bound at `target` (colour or depth/stencil).
  void AttachTo(GLenum target) const;

 private:
  class DepthBuffer;
  ULONG m_refs = 1;
  TextureStorage* m_storage = nullptr;
  std::unique_ptr<TextureStorage> m_ownedStorage;
  UINT m_face = 0, m_level = 0;
  IDirect3DBaseTexture8* m_container = nullptr;
  std::unique_ptr<DepthBuffer> m_depth;
};

}  // namespace d3dgl
