/*
 * Keeps the bytes of a vertex or index buffer in memory and sends the changed part to a GL buffer.
 * Locks hand out pointers into the memory copy and widen one dirty range; the unlock that closes
 * the last open lock uploads that range in one call. The two interface classes forward to this
 * shared code and add reference counting and descriptions. An unlock uploads nothing before Create
 * or after ReleaseGL.
 */
#include "Buffers.h"

#include <algorithm>
#include <cstring>

#include "Device.h"

namespace d3dgl {
namespace {

GLenum GLUsage(DWORD usage) { return (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }

}  // namespace

bool BufferData::Create(Device* device) {
  if (!device) return false;
  device->MakeCurrent();
  glGenBuffers(1, &m_buffer);
  device->GL().BindBufferForUpload(GL_COPY_WRITE_BUFFER, m_buffer);
  // Drains errors left by earlier calls, so the check at the end speaks for this allocation alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(m_bytes.size()), nullptr, GLUsage(m_usage));
  device->GL().Count(2);
  m_glSize = m_bytes.size();
  return glGetError() == GL_NO_ERROR;
}

void BufferData::ReleaseGL(Device* device) {
  if (!m_buffer) return;
  // The device must hear of this before the name is freed: GL may give the same name to a later
  // buffer, which cached state would then take for the old one.
  device->OnBufferDeleted(m_buffer);
  glDeleteBuffers(1, &m_buffer);
  m_buffer = 0;
}

HRESULT BufferData::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  if (!data || offset > m_bytes.size()) return D3DERR_INVALIDCALL;
  if (size == 0) size = UINT(m_bytes.size() - offset);   // 0 locks to the end
  if (size_t(offset) + size > m_bytes.size()) return D3DERR_INVALIDCALL;
  if (!(flags & D3DLOCK_READONLY) && size > 0) {
    // Equal bounds mean nothing is dirty yet. Later locks merge into a single range: 0..16 and
    // then 64..80 become 0..80, so the bytes between are uploaded too.
    if (m_dirtyHigh == m_dirtyLow) {
      m_dirtyLow = offset;
      m_dirtyHigh = size_t(offset) + size;
    } else {
      m_dirtyLow = std::min(m_dirtyLow, size_t(offset));
      m_dirtyHigh = std::max(m_dirtyHigh, size_t(offset) + size);
    }
    if (flags & D3DLOCK_DISCARD) m_discard = true;
  }
  ++m_locks;
  *data = m_bytes.data() + offset;
  return D3D_OK;
}

HRESULT BufferData::Unlock(Device* device) {
  if (m_locks == 0) return D3DERR_INVALIDCALL;
  // Nested locks only count down here; the last one uploads for all of them.
  if (--m_locks > 0) return D3D_OK;
  if (m_dirtyHigh > m_dirtyLow && device && m_buffer) {
    device->MakeCurrent();
    device->GL().BindBufferForUpload(GL_COPY_WRITE_BUFFER, m_buffer);
    if (m_discard) {
      // Orphan the storage so the GPU can keep reading the old contents.
      glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(m_bytes.size()), nullptr, GLUsage(m_usage));
      device->GL().Count();
    }
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(m_dirtyLow), GLsizeiptr(m_dirtyHigh - m_dirtyLow),
                    m_bytes.data() + m_dirtyLow);
    device->GL().Count();
  }
  m_dirtyLow = m_dirtyHigh = 0;
  m_discard = false;
  return D3D_OK;
}

void BufferData::Replace(Device* device, const void* data, size_t size) {
  if (m_bytes.size() < size) m_bytes.resize(size);
  std::memcpy(m_bytes.data(), data, size);
  device->GL().BindBufferForUpload(GL_COPY_WRITE_BUFFER, m_buffer);
  // Grows to at least double, so slowly rising sizes don't enlarge the storage each time: 65536
  // bytes asked to hold 70000 become 131072.
  if (size > m_glSize) m_glSize = std::max(size, m_glSize * 2);
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(m_glSize), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(size), data);
  device->GL().Count(2);
}

ULONG VertexBuffer::Release() {
  // The count is kept in a local because no member may be read after delete.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** ppDevice) {
  // m_device is null once the device has been destroyed, so a buffer that outlives it fails here.
  if (!ppDevice || !m_device) return D3DERR_INVALIDCALL;
  m_device->AddRef();
  *ppDevice = m_device;
  return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) {
  return m_data.Lock(OffsetToLock, SizeToLock, ppbData, Flags);
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  pDesc->Format = D3DFMT_VERTEXDATA;
  pDesc->Type = D3DRTYPE_VERTEXBUFFER;
  pDesc->Usage = m_data.Usage();
  pDesc->Pool = m_data.Pool();
  pDesc->Size = m_data.Size();
  pDesc->FVF = m_fvf;
  return D3D_OK;
}

ULONG IndexBuffer::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** ppDevice) {
  if (!ppDevice || !m_device) return D3DERR_INVALIDCALL;
  m_device->AddRef();
  *ppDevice = m_device;
  return D3D_OK;
}

HRESULT IndexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) {
  return m_data.Lock(OffsetToLock, SizeToLock, ppbData, Flags);
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  pDesc->Format = m_format;
  pDesc->Type = D3DRTYPE_INDEXBUFFER;
  pDesc->Usage = m_data.Usage();
  pDesc->Pool = m_data.Pool();
  pDesc->Size = m_data.Size();
  return D3D_OK;
}

}  // namespace d3dgl
