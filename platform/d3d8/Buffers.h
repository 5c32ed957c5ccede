// IDirect3DVertexBuffer8 and IDirect3DIndexBuffer8: a GL buffer plus a copy of its bytes in
// memory. A lock hands out the copy; the unlock uploads the locked range (after orphaning
// the GL buffer when the lock was D3DLOCK_DISCARD), nothing for D3DLOCK_READONLY.
#pragma once

#include <epoxy/gl.h>

#include <vector>

#include "DeviceChild.h"
#include "d3d8.h"

namespace d3dgl {

// The storage shared by vertex and index buffers: m_bytes holds the contents and the GL buffer
// follows at unlock. It keeps no device pointer, so the owner passes one to each call. Unlock
// accepts null and skips the upload; Replace needs a real device.
class BufferData {
 public:
  BufferData(UINT size, DWORD usage, D3DPOOL pool) : m_bytes(size), m_usage(usage), m_pool(pool) {}
  // Reserves GL storage of the full size without filling it; false for a null device or a GL
  // error. Contents arrive later through Unlock or Replace.
  bool Create(Device* device);
  void ReleaseGL(Device* device);
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
  HRESULT Unlock(Device* device);
  // Replaces the whole contents (the device's own streaming buffers), growing as needed.
  void Replace(Device* device, const void* data, size_t size);
  GLuint Name() const { return m_buffer; }
  UINT Size() const { return UINT(m_bytes.size()); }
  DWORD Usage() const { return m_usage; }
  D3DPOOL Pool() const { return m_pool; }
  const uint8_t* Bytes() const { return m_bytes.data(); }

 private:
  std::vector<uint8_t> m_bytes;
  DWORD m_usage;
  D3DPOOL m_pool;
  // 0 before Create and after ReleaseGL, which makes Unlock skip its upload.
  GLuint m_buffer = 0;
  // Bytes reserved in GL; Replace can make this larger than m_bytes.
  size_t m_glSize = 0;
  // Open locks; the upload waits until this is back to 0.
  int m_locks = 0;
  // Set by a writing D3DLOCK_DISCARD lock and kept until the last unlock, even if other locks in
  // between didn't ask for it.
  bool m_discard = false;
  // Half-open byte range handed out for writing since the last upload; equal bounds mean it is
  // empty.
  size_t m_dirtyLow = 0, m_dirtyHigh = 0;
};

class VertexBuffer final : public IDirect3DVertexBuffer8, public DeviceChild {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
      : DeviceChild(device), m_data(length, usage, pool), m_fvf(fvf) {}
  ~VertexBuffer() override { Detach(); }
  bool Create() { return m_data.Create(m_device); }
  // Also called when the device is torn down, after which m_device is null and the buffer lives on
  // as plain memory.
  void ReleaseGL() override { m_data.ReleaseGL(m_device); }
  BufferData& Data() { return m_data; }

  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
  DWORD SetPriority(DWORD p) override { DWORD o = m_priority; m_priority = p; return o; }
  DWORD GetPriority() override { return m_priority; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override;
  HRESULT Unlock() override { return m_data.Unlock(m_device); }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;

 private:
  BufferData m_data;
  DWORD m_fvf;
  // The creator owns this first reference.
  ULONG m_refs = 1;
  DWORD m_priority = 0;
};

class IndexBuffer final : public IDirect3DIndexBuffer8, public DeviceChild {
 public:
  IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : DeviceChild(device), m_data(length, usage, pool), m_format(format) {}
  ~IndexBuffer() override { Detach(); }
  bool Create() { return m_data.Create(m_device); }
  void ReleaseGL() override { m_data.ReleaseGL(m_device); }
  BufferData& Data() { return m_data; }
  D3DFORMAT Format() const { return m_format; }
  // Changes only how the bytes are read: stored indices are not converted, and IndexSize follows
  // at once.
  void SetFormat(D3DFORMAT format) { m_format = format; }
  // Bytes per index: 4 for D3DFMT_INDEX32, 2 for any other format.
  UINT IndexSize() const { return m_format == D3DFMT_INDEX32 ? 4 : 2; }

  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
  DWORD SetPriority(DWORD p) override { DWORD o = m_priority; m_priority = p; return o; }
  DWORD GetPriority() override { return m_priority; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override;
  HRESULT Unlock() override { return m_data.Unlock(m_device); }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;

 private:
  BufferData m_data;
  D3DFORMAT m_format;
  ULONG m_refs = 1;
  DWORD m_priority = 0;
};

}  // namespace d3dgl
