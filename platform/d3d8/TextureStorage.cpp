/*
 * Holds the pixels of textures and colour surfaces, moving them between a GL texture and the byte
 * buffers that locks expose. The constructor sizes the tables and Create makes the GL texture, so
 * Create must succeed before a GL-backed level is used. The first lock of a level fills its
 * buffer, through ReadLevel if there may be contents, and the last unlock sends it back through
 * Upload. Where KeepsBytes is true the buffer is permanent and serves reads directly.
 */
#include "TextureStorage.h"

#include <cstdio>
#include <cstring>

#include "Device.h"
#include "Surface.h"

namespace d3dgl {

TextureStorage::TextureStorage(Device* device, Kind kind, D3DFORMAT format, UINT width, UINT height, UINT levels,
                               DWORD usage, D3DPOOL pool)
    : DeviceChild(device),
      m_kind(kind),
      m_info(GetFormatInfo(format)),
      m_width(width),
      m_height(height),
      m_levels(levels),
      m_usage(usage),
      m_pool(pool),
      m_decodeCompressed(m_info.compressed && device && !device->TakesCompressed()) {
  // One entry per face and level, indexed face * levels + level: in a cube with 4 levels, face 2
  // level 1 is entry 9 of 24. m_surfaces uses the same indexing.
  m_subs.resize(size_t(Faces()) * levels);
  m_surfaces.resize(m_subs.size());
  if (m_kind == Kind::kMemory)
    for (UINT l = 0; l < levels; ++l) At(0, l).bytes.assign(FormatLevelSize(m_info, LevelWidth(l), LevelHeight(l)), 0);
}

TextureStorage::~TextureStorage() { Detach(); }

// Decides whether a level's bytes outlive its locks. Where this is true, the buffers must be at
// full level size from creation on, since LockRect and WriteLevel use them without resizing.
bool TextureStorage::KeepsBytes() const {
  // Memory surfaces have nothing else; compressed levels decoded on upload cannot be read
  // back as blocks.
  return m_kind == Kind::kMemory || m_decodeCompressed;
}

// Binding goes through the state cache so that its record of the upload unit matches GL. Callers
// make the context current first.
void TextureStorage::BindForUpload() { m_device->GL().BindTexture(GLStateCache::kUploadUnit, Target(), m_texture); }

bool TextureStorage::Create() {
  if (m_kind == Kind::kMemory) return true;
  if (!m_device) return false;
  m_device->MakeCurrent();
  if (KeepsBytes())
    for (UINT face = 0; face < Faces(); ++face)
      for (UINT l = 0; l < m_levels; ++l)
        At(face, l).bytes.assign(FormatLevelSize(m_info, LevelWidth(l), LevelHeight(l)), 0);
  glGenTextures(1, &m_texture);
  BindForUpload();
  const GLenum target = Target();
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  // Limits sampling to the levels that exist; without it, a chain stopping short of 1x1 would
  // count as incomplete under mipmap filtering.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(m_levels - 1));
  glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, m_info.swizzle);
  // Clears older errors so the check after the loops reflects these allocations.
  while (glGetError() != GL_NO_ERROR) {
  }
  for (UINT face = 0; face < Faces(); ++face) {
    for (UINT level = 0; level < m_levels; ++level) {
      const GLsizei w = GLsizei(LevelWidth(level)), h = GLsizei(LevelHeight(level));
      // Blocks the device does not take are stored as plain RGBA8, which Upload fills with decoded
      // pixels.
      if (m_decodeCompressed)
        glTexImage2D(FaceTarget(face), GLint(level), GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      else if (m_info.compressed)
        glTexImage2D(FaceTarget(face), GLint(level), GLint(m_info.internalFormat), w, h, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
      else
        glTexImage2D(FaceTarget(face), GLint(level), GLint(m_info.internalFormat), w, h, 0, m_info.uploadFormat,
                     m_info.uploadType, nullptr);
    }
  }
  m_device->GL().Count(4 + Faces() * m_levels);
  if (glGetError() != GL_NO_ERROR) {
    std::fprintf(stderr, "d3d8: cannot allocate a %ux%u texture of format %d\n", m_width, m_height, int(m_info.format));
    return false;
  }
  return true;
}

void TextureStorage::ReleaseGL() {
  if (m_texture) {
    // The device hears of the name before it is deleted, because GL may hand the same number to a
    // later texture and a stale record would then match it.
    m_device->OnTextureDeleted(m_texture);
    glDeleteTextures(1, &m_texture);
    m_texture = 0;
  }
}

void TextureStorage::Describe(UINT level, D3DSURFACE_DESC* desc) const {
  desc->Format = m_info.format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = m_usage;
  desc->Pool = m_pool;
  desc->Size = UINT(FormatLevelSize(m_info, LevelWidth(level), LevelHeight(level)));
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = LevelWidth(level);
  desc->Height = LevelHeight(level);
}

// Gives out a pointer into the level's buffer. Locks on one level nest and share that buffer,
// whatever rectangle each asks for.
HRESULT TextureStorage::LockRect(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked || face >= Faces() || level >= m_levels) return D3DERR_INVALIDCALL;
  const UINT w = LevelWidth(level), h = LevelHeight(level);
  // Empty and inverted rectangles are refused along with those reaching outside the level.
  if (rect && (rect->left < 0 || rect->top < 0 || rect->right > LONG(w) || rect->bottom > LONG(h) ||
               rect->left >= rect->right || rect->top >= rect->bottom))
    return D3DERR_INVALIDCALL;
  Sub& sub = At(face, level);
  const size_t pitch = FormatRowPitch(m_info, w);
  // Only the first lock fills the buffer; refilling it on a nested lock would lose pending writes
  // and could invalidate pointers already given out.
  if (sub.locks == 0 && !KeepsBytes()) {
    sub.bytes.assign(FormatLevelSize(m_info, w, h), 0);
    // Rendering changes a target without setting hasContents, so render targets are read back
    // regardless. If the read fails, the zeros stay.
    if ((sub.hasContents || IsRenderTarget()) && !(flags & D3DLOCK_DISCARD)) {
      std::vector<uint8_t> current;
      if (ReadLevel(face, level, current)) sub.bytes.swap(current);
    }
  }
  // Must follow the read above: ReadLevel returns sub.bytes as soon as locks is above zero, and so
  // would yield the zeros instead of the texture.
  ++sub.locks;
  // One writable lock in a nested group is enough to make the final unlock upload.
  if (!(flags & D3DLOCK_READONLY)) sub.writeBack = true;
  size_t offset = 0;
  if (rect) {
    // Compressed rows are rows of 4x4 blocks, with m_info.bytes counted per block. For left 8, top
    // 4, pitch 128 and 8 bytes, the offset is 1 * 128 + 2 * 8 = 144.
    if (m_info.compressed)
      offset = size_t(rect->top / 4) * pitch + size_t(rect->left / 4) * size_t(m_info.bytes);
    else
      offset = size_t(rect->top) * pitch + size_t(rect->left) * size_t(m_info.bytes);
  }
  locked->Pitch = INT(pitch);
  locked->pBits = sub.bytes.data() + offset;
  return D3D_OK;
}

HRESULT TextureStorage::UnlockRect(UINT face, UINT level) {
  if (face >= Faces() || level >= m_levels) return D3DERR_INVALIDCALL;
  Sub& sub = At(face, level);
  if (sub.locks == 0) return D3DERR_INVALIDCALL;
  if (--sub.locks > 0) return D3D_OK;
  if (sub.writeBack) {
    sub.hasContents = true;
    if (m_kind != Kind::kMemory) Upload(face, level, sub.bytes.data());
  }
  sub.writeBack = false;
  // Swapping with an empty vector frees the memory, whereas clear() would keep the capacity.
  if (!KeepsBytes()) std::vector<uint8_t>().swap(sub.bytes);
  return D3D_OK;
}

// Replaces the whole level, so data must hold FormatLevelSize bytes in the Direct3D format, even
// where it is decoded here first.
bool TextureStorage::Upload(UINT face, UINT level, const uint8_t* data) {
  if (!m_device || !m_texture) return false;
  m_device->MakeCurrent();
  BindForUpload();
  const GLsizei w = GLsizei(LevelWidth(level)), h = GLsizei(LevelHeight(level));
  if (m_info.compressed && !m_decodeCompressed) {
    glCompressedTexSubImage2D(FaceTarget(face), GLint(level), 0, 0, w, h, m_info.internalFormat,
                              GLsizei(FormatLevelSize(m_info, UINT(w), UINT(h))), data);
  } else if (m_info.compressed) {
    std::vector<uint32_t> argb(size_t(w) * size_t(h));
    DecodeCompressedLevel(m_info.format, data, UINT(w), UINT(h), argb.data());
    // With GL_BGRA this type reads each 32-bit value as 0xAARRGGBB whatever the machine's byte
    // order, matching the decoder's output array.
    glTexSubImage2D(FaceTarget(face), GLint(level), 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
  } else {
    glTexSubImage2D(FaceTarget(face), GLint(level), 0, 0, w, h, m_info.uploadFormat, m_info.uploadType, data);
  }
  m_device->GL().Count();
  return true;
}

bool TextureStorage::ReadLevel(UINT face, UINT level, std::vector<uint8_t>& out) {
  if (face >= Faces() || level >= m_levels) return false;
  const UINT w = LevelWidth(level), h = LevelHeight(level);
  Sub& sub = At(face, level);
  // While a level is locked its buffer may be newer than the texture, so the buffer is what gets
  // copied.
  if (KeepsBytes() || sub.locks > 0) {
    out = sub.bytes;
    return true;
  }
  if (!m_device || !m_texture) return false;
  m_device->MakeCurrent();
  out.assign(FormatLevelSize(m_info, w, h), 0);
  if (IsRenderTarget()) {
    // What rendering wrote lives in the texture; read it through a framebuffer.
    if (!m_device->BindReadLevel(this, face, level)) return false;
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), m_info.uploadFormat, m_info.uploadType, out.data());
  } else {
    BindForUpload();
    if (m_info.compressed)
      glGetCompressedTexImage(FaceTarget(face), GLint(level), out.data());
    else
      glGetTexImage(FaceTarget(face), GLint(level), m_info.uploadFormat, m_info.uploadType, out.data());
  }
  m_device->GL().Count();
  return true;
}

bool TextureStorage::WriteLevel(UINT face, UINT level, const uint8_t* data) {
  if (face >= Faces() || level >= m_levels) return false;
  Sub& sub = At(face, level);
  // Makes a later lock read the level back instead of starting from zeros.
  sub.hasContents = true;
  if (KeepsBytes()) std::memcpy(sub.bytes.data(), data, sub.bytes.size());
  if (m_kind == Kind::kMemory) return true;
  return Upload(face, level, data);
}

void TextureStorage::AttachTo(GLenum target, GLenum attachment, UINT face, UINT level) const {
  glFramebufferTexture2D(target, attachment, FaceTarget(face), m_texture, GLint(level));
}

// Surfaces are made on first request and then reused, so the container given in that first call
// stays in effect. The result is owned by the storage and carries no added reference.
Surface* TextureStorage::LevelSurface(UINT face, UINT level, IDirect3DBaseTexture8* container) {
  std::unique_ptr<Surface>& slot = m_surfaces[face * m_levels + level];
  if (!slot) slot.reset(new Surface(this, face, level, container));
  return slot.get();
}

}  // namespace d3dgl
