// The pixels of a texture, cube texture or colour surface: a GL texture with its levels (and
// faces), plus the memory a lock hands out. Levels are read back from GL when a lock needs
// their contents and uploaded again at unlock; image surfaces keep their pixels in memory
// only.
#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "DeviceChild.h"
#include "Formats.h"
#include "d3d8.h"

namespace d3dgl {

class Surface;

class TextureStorage final : public DeviceChild {
 public:
  enum class Kind { kTexture2D, kCube, kMemory };

  TextureStorage(Device* device, Kind kind, D3DFORMAT format, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DPOOL pool);
  ~TextureStorage() override;
  // Allocates the GL texture and every level. False when GL refuses (out of memory).
  bool Create();
  void ReleaseGL() override;

  Kind GetKind() const { return m_kind; }
  bool IsCube() const { return m_kind == Kind::kCube; }
  GLenum Target() const { return m_kind == Kind::kCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
  GLuint Name() const { return m_texture; }
  D3DFORMAT Format() const { return m_info.format; }
  const FormatInfo& Info() const { return m_info; }
  UINT Levels() const { return m_levels; }
  UINT Faces() const { return m_kind == Kind::kCube ? 6 : 1; }
  UINT LevelWidth(UINT level) const { return (m_width >> level) ? (m_width >> level) : 1; }
  UINT LevelHeight(UINT level) const { return (m_height >> level) ? (m_height >> level) : 1; }
  DWORD Usage() const { return m_usage; }
  D3DPOOL Pool() const { return m_pool; }
  bool IsRenderTarget() const { return (m_usage & D3DUSAGE_RENDERTARGET) != 0; }

  void Describe(UINT level, D3DSURFACE_DESC* desc) const;
  HRESULT LockRect(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockRect(UINT face, UINT level);

  // The level's pixels in Direct3D layout (rows top first, FormatRowPitch apart).
  bool ReadLevel(UINT face, UINT level, std::vector<uint8_t>& out);
  bool WriteLevel(UINT face, UINT level, const uint8_t* data);
  // Attaches a level to the framebuffer bound at `target`.
  void AttachTo(GLenum target, GLenum attachment, UINT face, UINT level) const;

  // The surface object of a level; its references go to `container` when given.
  Surface* LevelSurface(UINT face, UINT level, IDirect3DBaseTexture8* container);

 private:
  struct Sub {
    std::vector<uint8_t> bytes;   // valid while locked (and always for memory storage)
    int locks = 0;
    bool writeBack = false;
    bool hasContents = false;     // written at least once
  };
  Sub& At(UINT face, UINT level) { return m_subs[face * m_levels + level]; }
  GLenum FaceTarget(UINT face) const {
    return m_kind == Kind::kCube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D);
  }
  bool KeepsBytes() const;
  void BindForUpload();
  bool Upload(UINT face, UINT level, const uint8_t* data);

  Kind m_kind;
  const FormatInfo& m_info;
  UINT m_width, m_height, m_levels;
  DWORD m_usage;
  D3DPOOL m_pool;
  bool m_decodeCompressed;   // DXT levels are decoded to A8R8G8B8 before upload
  GLuint m_texture = 0;
  std::vector<Sub> m_subs;
  std::vector<std::unique_ptr<Surface>> m_surfaces;
};

}  // namespace d3dgl
