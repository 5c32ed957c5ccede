/*
 * Presents two kinds of pixels behind one surface interface: a level of a TextureStorage, or a
 * private DepthBuffer holding a GL renderbuffer. Nearly every method first tests m_depth and
 * otherwise forwards to m_storage with the face and level, so exactly one of the two pointers is
 * expected to be set. A depth surface has no GL object until CreateDepth has run. Reference counts
 * go to the container when there is one, and to the surface itself otherwise.
 */
#include "Surface.h"

#include "Device.h"
#include "TextureStorage.h"

namespace d3dgl {

class Surface::DepthBuffer final : public DeviceChild {
 public:
  DepthBuffer(Device* device, D3DFORMAT format, UINT width, UINT height)
      : DeviceChild(device), info(GetFormatInfo(format)), width(width), height(height) {}
  // Detach runs while the object is still a DepthBuffer, so a virtual call made from it can still
  // reach the ReleaseGL below.
  ~DepthBuffer() override { Detach(); }
  void ReleaseGL() override {
    if (renderbuffer) glDeleteRenderbuffers(1, &renderbuffer);
    // Zeroing the name makes a repeated ReleaseGL do nothing.
    renderbuffer = 0;
  }
  const FormatInfo& info;
  UINT width, height;
  GLuint renderbuffer = 0;
};

Surface::Surface(TextureStorage* storage, UINT face, UINT level, IDirect3DBaseTexture8* container)
    : m_storage(storage), m_face(face), m_level(level), m_container(container) {}

// m_storage is declared before m_ownedStorage and so is initialised first; with the order swapped,
// get() would run on an already emptied pointer.
Surface::Surface(std::unique_ptr<TextureStorage> storage)
    : m_storage(storage.get()), m_ownedStorage(std::move(storage)) {}

Surface::Surface(Device* device, D3DFORMAT format, UINT width, UINT height)
    : m_depth(new DepthBuffer(device, format, width, height)) {}

Surface::~Surface() = default;

bool Surface::CreateDepth() {
  Device* device = m_depth->Owner();
  if (!device) return false;
  device->MakeCurrent();
  // Drains errors left by earlier calls, so that the check at the end reports on this allocation
  // alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenRenderbuffers(1, &m_depth->renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, m_depth->renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, m_depth->info.internalFormat, GLsizei(m_depth->width),
                        GLsizei(m_depth->height));
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  device->GL().Count(4);
  return glGetError() == GL_NO_ERROR;
}

ULONG Surface::AddRef() {
  if (m_container) return m_container->AddRef();
  return ++m_refs;
}

// A surface with a container never deletes itself: the container's count decides, and the storage
// that created the surface owns it. Without a container the last Release destroys it, along with
// any owned storage or depth buffer.
ULONG Surface::Release() {
  if (m_container) return m_container->Release();
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT Surface::GetDevice(IDirect3DDevice8** ppDevice) {
  // The test on m_depth has to come first, since m_storage is null for depth surfaces.
  Device* device = m_depth ? m_depth->Owner() : m_storage->Owner();
  if (!ppDevice || !device) return D3DERR_INVALIDCALL;
  device->AddRef();
  *ppDevice = device;
  return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  if (m_depth) {
    pDesc->Format = m_depth->info.format;
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = D3DUSAGE_DEPTHSTENCIL;
    pDesc->Pool = D3DPOOL_DEFAULT;
    pDesc->Size = UINT(FormatLevelSize(m_depth->info, m_depth->width, m_depth->height));
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = m_depth->width;
    pDesc->Height = m_depth->height;
    return D3D_OK;
  }
  m_storage->Describe(m_level, pDesc);
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
  if (m_depth) return D3DERR_INVALIDCALL;   // depth buffers are not lockable
  return m_storage->LockRect(m_face, m_level, pLockedRect, pRect, Flags);
}

HRESULT Surface::UnlockRect() {
  if (m_depth) return D3DERR_INVALIDCALL;
  return m_storage->UnlockRect(m_face, m_level);
}

bool Surface::HasStencil() const { return m_depth && m_depth->info.stencil; }

UINT Surface::Width() const { return m_depth ? m_depth->width : m_storage->LevelWidth(m_level); }
UINT Surface::Height() const { return m_depth ? m_depth->height : m_storage->LevelHeight(m_level); }
D3DFORMAT Surface::Format() const { return m_depth ? m_depth->info.format : m_storage->Format(); }

void Surface::AttachTo(GLenum target) const {
  if (m_depth) {
    // Formats with stencil bits bind to both depth and stencil through the combined attachment
    // point.
    glFramebufferRenderbuffer(target, m_depth->info.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, m_depth->renderbuffer);
    return;
  }
  m_storage->AttachTo(target, GL_COLOR_ATTACHMENT0, m_face, m_level);
}

}  // namespace d3dgl
