// ModelD3D: the per-vertex tangent basis of bump-mapped models (68-byte vertices).
#include <vector>

#include "ZRN_MaterialD3D.h"
#include "ZRN_ModelD3D.h"
#include "ZRN_RenderD3D.h"
#include "d3d8.h"

// Sums every usable triangle's texture directions on its three corners, then squares the sums
// against the normals. Positions, normals and texture coordinates are read from `v` itself, so
// they must be filled in before the call.
void ModelD3D::CalcBasisVectors(BASIS_VTX* v)
{
  if (!m_pMesh || !v)
    return;
  const int nv = m_pMesh->vertexCount;
  for (int i = 0; i < nv; ++i) {
    v[i].tangent = Vector3(0.0f, 0.0f, 0.0f);
    v[i].binormal = Vector3(0.0f, 0.0f, 0.0f);
  }
  for (int s = 0; s < m_pMesh->surfaceCount; ++s) {
    SURFACE& surf = m_pMesh->surfaces[s];
    BYTE* data = nullptr;
    if (!surf.indexBuffer || surf.indexCount < 3 ||
        FAILED(surf.indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data)
      continue;
    const unsigned short* idx = reinterpret_cast<const unsigned short*>(data);
    for (int t = 0; t + 2 < surf.indexCount; t += 3) {
      const int i0 = idx[t], i1 = idx[t + 1], i2 = idx[t + 2];
      // The indices address `v` directly, so a triangle naming a vertex past the end is skipped.
      if (i0 >= nv || i1 >= nv || i2 >= nv)
        continue;
      const Vector3 e1 = v[i1].pos - v[i0].pos;
      const Vector3 e2 = v[i2].pos - v[i0].pos;
      const float s1 = v[i1].u - v[i0].u, t1 = v[i1].v - v[i0].v;
      const float s2 = v[i2].u - v[i0].u, t2 = v[i2].v - v[i0].v;
      const float det = s1 * t2 - s2 * t1;
      // A triangle whose texture coordinates have no area gives no direction.
      if (det == 0.0f)
        continue;
      const float r = 1.0f / det;
      // Solves the two edges for the directions in which u and v grow. Edges (1,0,0) and (0,1,0)
      // with texture steps (1,0) and (0,1) give det = 1, sdir = (1,0,0) and tdir = (0,1,0).
      const Vector3 sdir = (e1 * t2 - e2 * t1) * r;
      const Vector3 tdir = (e2 * s1 - e1 * s2) * r;
      for (int k : {i0, i1, i2}) {
        v[k].tangent = v[k].tangent + sdir;
        v[k].binormal = v[k].binormal + tdir;
      }
    }
    surf.indexBuffer->Unlock();
  }
  for (int i = 0; i < nv; ++i) {
    Vector3 n = v[i].normal;
    n.Normalize();
    // Takes away the part of the tangent that lies along the normal, leaving the two at right
    // angles. The binormal is then rebuilt from both, replacing its sum.
    Vector3 t = v[i].tangent - n * n.Dot(v[i].tangent);
    t.Normalize();
    v[i].tangent = t;
    v[i].binormal = n.Cross(t);
  }
}

// Copies the 32-byte vertices into a new 68-byte buffer. A failure before the swap releases the
// new buffer and keeps the old one with its flag unset, so buffer and stride still agree.
bool ModelD3D::GenBasisVectors(Render3D*)
{
  if (IsFlagSet(ZRN_MF_BASIS))
    return true;
  IDirect3DDevice8* device = m_pDevice ? m_pDevice : RenderD3D::m_Device;
  if (!m_pMesh || !m_pMesh->vertexBuffer || !device)
    return false;
  const int nv = m_pMesh->vertexCount;
  // MoveSurface locks a background's buffer with the discard flag, which Direct3D allows only on
  // dynamic buffers.
  DWORD usage = D3DUSAGE_WRITEONLY;
  if (m_pMesh->surfaceCount > 0 && m_pMesh->surfaces[0].material &&
      m_pMesh->surfaces[0].material->IsSetAsBackground())
    usage |= D3DUSAGE_DYNAMIC;

  IDirect3DVertexBuffer8* vb = nullptr;
  if (FAILED(device->CreateVertexBuffer(nv * sizeof(BASIS_VTX), usage, 0, D3DPOOL_DEFAULT, &vb)) ||
      !vb)
    return false;
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  if (FAILED(m_pMesh->vertexBuffer->Lock(0, 0, &src, D3DLOCK_READONLY)) || !src) {
    vb->Release();
    return false;
  }
  if (FAILED(vb->Lock(0, 0, &dst, (usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0)) || !dst) {
    m_pMesh->vertexBuffer->Unlock();
    vb->Release();
    return false;
  }
  const Model::VERTEX* in = reinterpret_cast<const Model::VERTEX*>(src);
  BASIS_VTX* out = reinterpret_cast<BASIS_VTX*>(dst);
  for (int i = 0; i < nv; ++i) {
    out[i].pos = in[i].pos;
    out[i].normal = in[i].normal;
    out[i].third = Vector3(0.0f, 0.0f, 0.0f);
    out[i].u = in[i].u;
    out[i].v = in[i].v;
  }
  m_pMesh->vertexBuffer->Unlock();
  CalcBasisVectors(out);
  vb->Unlock();
  // The flag follows the buffer: set only once the 68-byte vertices exist.
  while (m_pMesh->vertexBuffer->Release() > 0) {
  }
  // The old buffer is gone by now: a pointer fetched earlier through GetVertexBuffer is stale, and
  // the stride has changed from 32 to 68.
  m_pMesh->vertexBuffer = vb;
  SetFlag(ZRN_MF_BASIS);
  return true;
}

bool ModelD3D::RecomputeBasisVec(Render3D* render)
{
  if (!IsFlagSet(ZRN_MF_BASIS))
    return GenBasisVectors(render);
  if (!m_pMesh || !m_pMesh->vertexBuffer)
    return false;
  BYTE* data = nullptr;
  // No discard flag here, because CalcBasisVectors reads the positions and texture coordinates
  // already in the buffer.
  if (FAILED(m_pMesh->vertexBuffer->Lock(0, 0, &data, 0)) || !data)
    return false;
  CalcBasisVectors(reinterpret_cast<BASIS_VTX*>(data));
  m_pMesh->vertexBuffer->Unlock();
  return true;
}
