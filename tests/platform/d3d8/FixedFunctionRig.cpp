/*
 * Implements a Direct3D 8 drawing harness for state and pixel tests, along with matrix builders
 * and vertex-size arithmetic. Init has to succeed before any setter or draw, because those pass
 * straight to the device; the textures and pixel shaders they create stay in member lists until
 * the destructor. A draw selects the FVF, derives the stride from it and hands the vertices over
 * directly, after which Pixel reads the target back as separate channels. State and Stats return
 * references into the device, so a caller can watch values change across draws.
 */
#include "FixedFunctionRig.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Device.h"

namespace fftest {

int FvfStride(DWORD fvf) {
  int n = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: n = 12; break;
    case D3DFVF_XYZRHW: n = 16; break;
    default: n = 12 + 4 * (int((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZ) / 2); break;
  }
  if (fvf & D3DFVF_NORMAL) n += 12;
  if (fvf & D3DFVF_PSIZE) n += 4;
  if (fvf & D3DFVF_DIFFUSE) n += 4;
  if (fvf & D3DFVF_SPECULAR) n += 4;
  const int sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // Each set has a two-bit size code from bit 16 up, where 0, 1, 2 and 3 mean 2, 3, 4 and 1
  // floats. For 0x00510412 the codes are 1, 0, 1, 1, so 24 bytes of position and normal plus 12 +
  // 8 + 12 + 12 give 68.
  for (int t = 0; t < sets; ++t) {
    static const int kSize[4] = {2, 3, 4, 1};
    n += 4 * kSize[(fvf >> (16 + 2 * t)) & 3];
  }
  return n;
}

uint32_t FloatBits(float f) {
  uint32_t d;
  std::memcpy(&d, &f, 4);
  return d;
}

D3DMATRIX Identity() {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._41 = x;
  m._42 = y;
  m._43 = z;
  return m;
}

D3DMATRIX Scaling(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._11 = x;
  m._22 = y;
  m._33 = z;
  return m;
}

D3DMATRIX OrthoRH(float w, float h, float zn, float zf) {
  D3DMATRIX m = Identity();
  m._11 = 2.0f / w;
  m._22 = 2.0f / h;
  // The view looks down negative z: z = -zn maps to depth 0 and z = -zf to 1. With zn 1 and zf 3,
  // both this term and _43 are -0.5.
  m._33 = 1.0f / (zn - zf);
  m._43 = zn / (zn - zf);
  return m;
}

D3DMATRIX PerspectiveFovRH(float fovy, float aspect, float zn, float zf) {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  const float ys = 1.0f / std::tan(fovy / 2.0f);
  m._11 = ys / aspect;
  m._22 = ys;
  m._33 = zf / (zn - zf);
  // Makes w equal to -z, so the divide turns z = -zn into depth 0 and z = -zf into 1. _44 has to
  // stay 0 for that, which is why the matrix starts from zeros and not from Identity.
  m._34 = -1.0f;
  m._43 = zn * zf / (zn - zf);
  return m;
}

bool FixedFunctionRig::Init(int width, int height) {
  d3dtest::DeviceOptions options;
  options.width = UINT(width);
  options.height = UINT(height);
  if (FAILED(m_device.Create(options))) return false;
  SetRenderState(D3DRS_ZENABLE, FALSE);
  SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  return true;
}

FixedFunctionRig::~FixedFunctionRig() {
  // A test that skips after a failed Init still destroys its rig.
  if (!Device()) return;
  // Unbinds the shader and all eight stages first, so nothing deleted below is still selected.
  Device()->SetPixelShader(0);
  for (int s = 0; s < 8; ++s) Device()->SetTexture(DWORD(s), nullptr);
  for (DWORD ps : m_pixelShaders) Device()->DeletePixelShader(ps);
  for (IDirect3DBaseTexture8* t : m_textures) t->Release();
}

const d3dgl::DeviceState& FixedFunctionRig::State() const {
  return static_cast<d3dgl::Device*>(Device())->State();
}

const d3dgl::FixedFunctionCache::Stats& FixedFunctionRig::Stats() const {
  return static_cast<d3dgl::Device*>(Device())->FixedFunction().GetStats();
}

void FixedFunctionRig::SetRenderStateFloat(D3DRENDERSTATETYPE s, float v) { SetRenderState(s, FloatBits(v)); }

void FixedFunctionRig::SetTexture2D(int stage, int width, int height, const uint32_t* argb, bool hasAlpha) {
  if (!argb) {
    Device()->SetTexture(DWORD(stage), nullptr);
    return;
  }
  IDirect3DTexture8* tex = nullptr;
  if (FAILED(Device()->CreateTexture(UINT(width), UINT(height), 1, 0, hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
                                     D3DPOOL_MANAGED, &tex)))
    return;
  D3DLOCKED_RECT r;
  if (SUCCEEDED(tex->LockRect(0, &r, nullptr, 0))) {
    // Copies row by row because Pitch may be larger than width * 4.
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<unsigned char*>(r.pBits) + y * r.Pitch, argb + y * width, size_t(width) * 4);
    tex->UnlockRect(0);
  }
  Device()->SetTexture(DWORD(stage), tex);
  // Holds the creation reference until the destructor, even after another texture takes over the
  // stage.
  m_textures.push_back(tex);
}

void FixedFunctionRig::SetCube1x1(int stage, const uint32_t faces[6]) {
  IDirect3DCubeTexture8* cube = nullptr;
  if (FAILED(Device()->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube))) return;
  for (int f = 0; f < 6; ++f) {
    D3DLOCKED_RECT r;
    if (SUCCEEDED(cube->LockRect(D3DCUBEMAP_FACES(f), 0, &r, nullptr, 0))) {
      std::memcpy(r.pBits, &faces[f], 4);
      cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
    }
  }
  Device()->SetTexture(DWORD(stage), cube);
  m_textures.push_back(cube);
}

void FixedFunctionRig::SetUserPixelShader(const char* body) {
  DWORD handle = 0;
  // The GLSL text travels through the DWORD pointer. A refused shader leaves the earlier one
  // selected, while a null body skips creation and selects handle 0.
  if (body && FAILED(Device()->CreatePixelShader(reinterpret_cast<const DWORD*>(body), &handle))) {
    std::fprintf(stderr, "pixel shader refused\n");
    return;
  }
  if (handle) m_pixelShaders.push_back(handle);
  Device()->SetPixelShader(handle);
}

void FixedFunctionRig::Clear(uint32_t argb) { Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, argb, 1.0f, 0); }

bool FixedFunctionRig::Draw(DWORD fvf, const void* vertices, int count, bool strip) {
  if (FAILED(Device()->SetVertexShader(fvf))) return false;
  // A strip of 4 vertices gives 2 triangles and a list of 3 gives 1; a strip needs at least 3
  // vertices.
  const UINT primitives = UINT(strip ? count - 2 : count / 3);
  return SUCCEEDED(Device()->DrawPrimitiveUP(strip ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST, primitives, vertices,
                                              UINT(FvfStride(fvf))));
}

Rgba FixedFunctionRig::Pixel(int x, int y) const {
  const uint32_t c = m_device.Pixel(x, y);
  return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24)};
}

}  // namespace fftest
