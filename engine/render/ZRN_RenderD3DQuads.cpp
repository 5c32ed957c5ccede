// RenderD3D: the quad batch, a dynamic buffer of up to 10000 camera-facing quads through
// which fog volumes, particle systems and the viewport's 3D lines are drawn. Callers go
// through InitQuadBuffers, BeginQuads(n), n quads (AddStreak or AddBillboard), EndQuads and
// DrawQuads, having set the world transform, the shader matrices, textures and blending.
// The corner offsets of a quad are applied in view space by the quad shaders, so billboards
// face the camera and streaks widen along the view's x axis.
#include "ZRN_RenderD3D.h"

#include <cmath>
#include <cstring>

#include "ZRN_Color.h"
#include "ZRN_RenderD3DFault.h"

namespace {

// One corner of a quad (44 bytes): position, corner offset, texture coordinate, colour.
struct QuadVertex {
  float x, y, z;
  float ox, oy;
  float u, v;
  float r, g, b, a;
};
static_assert(sizeof(QuadVertex) == 44, "a quad vertex is 44 bytes");

const UINT kQuadBytes = 4 * sizeof(QuadVertex); // 176
const int kQuadVertexCapacity = 4 * RenderD3D::MAX_QUADS; // 40000
const int kQuadIndexCount = 6 * RenderD3D::MAX_QUADS;     // 60000
const float kDegToRad = 0.0174533f;

void PutCorner(BYTE* at, const Vector3& p, float ox, float oy, float u, float v, const Color4& c)
{
  QuadVertex q = {p.x, p.y, p.z, ox, oy, u, v, c.r, c.g, c.b, c.a};
  std::memcpy(at, &q, sizeof(q));
}

} // namespace

void RenderD3D::InitQuadBuffers()
{
  if (!m_Device)
    return;
  if (!m_pQuadVB &&
      FAILED(m_Device->CreateVertexBuffer(UINT(kQuadVertexCapacity) * sizeof(QuadVertex),
                                          D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &m_pQuadVB)))
    m_pQuadVB = nullptr;
  if (m_pQuadIB)
    return;
  if (FAILED(m_Device->CreateIndexBuffer(UINT(kQuadIndexCount) * sizeof(WORD), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_DEFAULT, &m_pQuadIB))) {
    m_pQuadIB = nullptr;
    return;
  }
  BYTE* p = nullptr;
  if (FAILED(m_pQuadIB->Lock(0, 0, &p, 0)) || !p) {
    m_pQuadIB->Release();
    m_pQuadIB = nullptr;
    return;
  }
  WORD* index = reinterpret_cast<WORD*>(p);
  for (int q = 0; q < MAX_QUADS; ++q) {
    const WORD base = WORD(4 * q);
    *index++ = base;
    *index++ = WORD(base + 1);
    *index++ = WORD(base + 2);
    *index++ = base;
    *index++ = WORD(base + 2);
    *index++ = WORD(base + 3);
  }
  m_pQuadIB->Unlock();
}

bool RenderD3D::BeginQuads(unsigned short n)
{
  m_nQuads = 0;
  m_nQuadVerts = 0;
  m_pQuadWrite = nullptr;
  if (n == 0 || n > MAX_QUADS || !m_pQuadVB)
    return false;
  BYTE* p = nullptr;
  if (FAILED(m_pQuadVB->Lock(0, UINT(n) * kQuadBytes, &p, D3DLOCK_DISCARD)) || !p)
    return false;
  m_nQuads = n;
  m_pQuadWrite = p;
  return true;
}

void RenderD3D::AddStreak(Vector3* from, Vector3* to, float width, Color4* colour)
{
  // Quads beyond the announced number would write past the locked range: they are dropped.
  if (!m_pQuadWrite || !from || !to || !colour || m_nQuadVerts + 4 > 4 * m_nQuads)
    return;
  BYTE* at = m_pQuadWrite + size_t(m_nQuadVerts) * sizeof(QuadVertex);
  PutCorner(at, *from, -width, 0.0f, 0.0f, 0.0f, *colour);
  PutCorner(at + sizeof(QuadVertex), *from, width, 0.0f, 1.0f, 0.0f, *colour);
  PutCorner(at + 2 * sizeof(QuadVertex), *to, width, 0.0f, 1.0f, 1.0f, *colour);
  PutCorner(at + 3 * sizeof(QuadVertex), *to, -width, 0.0f, 0.0f, 1.0f, *colour);
  m_nQuadVerts += 4;
}

void RenderD3D::AddBillboard(Vector3* pos, float* halfSize, Color4* colour, float angle)
{
  if (!m_pQuadWrite || !pos || !halfSize || !colour || m_nQuadVerts + 4 > 4 * m_nQuads)
    return;
  const float sx = halfSize[0], sy = halfSize[1];
  float offsets[4][2] = {{-sx, -sy}, {sx, -sy}, {sx, sy}, {-sx, sy}};
  if (angle != 0.0f) {
    const float a = angle * kDegToRad, c = std::cos(a), s = std::sin(a);
    for (auto& o : offsets) {
      const float ox = o[0], oy = o[1];
      o[0] = ox * c - oy * s;
      o[1] = ox * s + oy * c;
    }
  }
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  BYTE* at = m_pQuadWrite + size_t(m_nQuadVerts) * sizeof(QuadVertex);
  for (int i = 0; i < 4; ++i)
    PutCorner(at + size_t(i) * sizeof(QuadVertex), *pos, offsets[i][0], offsets[i][1], uv[i][0], uv[i][1], *colour);
  m_nQuadVerts += 4;
}

void RenderD3D::EndQuads()
{
  if (!m_pQuadWrite)
    return;
  // Quads announced but not appended become empty (all corners at one point), so drawing
  // the announced number shows only what was appended.
  const int missing = 4 * m_nQuads - m_nQuadVerts;
  if (missing > 0)
    std::memset(m_pQuadWrite + size_t(m_nQuadVerts) * sizeof(QuadVertex), 0, size_t(missing) * sizeof(QuadVertex));
  m_pQuadVB->Unlock();
  m_pQuadWrite = nullptr;
}

void RenderD3D::DrawQuads(int projected)
{
  if (m_nQuads <= 0 || !m_Device || !m_pQuadVB || !m_pQuadIB || m_pQuadWrite)
    return;
  for (DWORD stage = 0; stage < 4; ++stage)
    m_Device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  const int shader = projected ? VS_PROJ_SCRQUAD : VS_PARTICLE;
  if (FAILED(m_Device->SetVertexShader(m_VShaders[shader])))
    ZRN_RENDER_FAULT(LOG_MODEL, "SetVertexShader() FAILED");
  m_Device->SetStreamSource(0, m_pQuadVB, sizeof(QuadVertex));
  m_Device->SetIndices(m_pQuadIB, 0);
  Matrix44 proj;
  m_Device->GetTransform(D3DTS_PROJECTION, &proj);
  proj.Transpose();
  m_Device->SetVertexShaderConstant(VC_LIGHTS_COLOR, &proj, 4);
  if (FAILED(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(4 * m_nQuads), 0, UINT(2 * m_nQuads))))
    ZRN_RENDER_FAULT(LOG_MODEL, "Draw IP FAILED");
}
