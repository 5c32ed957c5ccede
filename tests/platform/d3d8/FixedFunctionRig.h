// A small drawing rig for the fixed-function tests: a headless device with depth and culling
// off, textures made from texel arrays, DrawPrimitiveUP of FVF vertices, pixels read back,
// and the counters of the device's fixed-function cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "D3D8TestDevice.h"
#include "DeviceState.h"
#include "FixedFunction.h"

namespace fftest {

struct Rgba {
  int r, g, b, a;
};

class FixedFunctionRig {
 public:
  // False when no headless device can be made here.
  bool Init(int width, int height);
  ~FixedFunctionRig();

  IDirect3DDevice8* Device() const { return m_device.Get(); }
  const d3dgl::DeviceState& State() const;
  const d3dgl::FixedFunctionCache::Stats& Stats() const;

  void SetRenderState(D3DRENDERSTATETYPE s, DWORD v) { Device()->SetRenderState(s, v); }
  void SetRenderStateFloat(D3DRENDERSTATETYPE s, float v);
  void SetTextureStageState(int stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) {
    Device()->SetTextureStageState(DWORD(stage), t, v);
  }
  void SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX& m) { Device()->SetTransform(t, &m); }
  void SetLight(int index, const D3DLIGHT8& light) { Device()->SetLight(DWORD(index), &light); }
  void LightEnable(int index, bool on) { Device()->LightEnable(DWORD(index), on); }
  void SetMaterial(const D3DMATERIAL8& m) { Device()->SetMaterial(&m); }
  // A 2D texture of A8R8G8B8 (or X8R8G8B8) texels, top row first, on a stage; null clears it.
  void SetTexture2D(int stage, int width, int height, const uint32_t* argb, bool hasAlpha = true);
  // A cube texture of 1x1 faces (+X, -X, +Y, -Y, +Z, -Z) on a stage.
  void SetCube1x1(int stage, const uint32_t faces[6]);
  // An engine pixel shader from GLSL text; null selects the fixed-function stages again.
  void SetUserPixelShader(const char* body);

  void Clear(uint32_t argb);
  // Draws `count` vertices of the FVF (packed as Direct3D lays them out) as a triangle list or
  // strip. False when the device refused the draw.
  bool Draw(DWORD fvf, const void* vertices, int count, bool strip = false);
  Rgba Pixel(int x, int y) const;
  void Save(const std::string& name) const { m_device.Save(name); }

 private:
  d3dtest::TestDevice m_device;
  std::vector<IDirect3DBaseTexture8*> m_textures;
  std::vector<DWORD> m_pixelShaders;
};

// Direct3D matrices for the tests (row vectors, right-handed like the engine's).
D3DMATRIX Identity();
D3DMATRIX Translation(float x, float y, float z);
D3DMATRIX Scaling(float x, float y, float z);
D3DMATRIX OrthoRH(float w, float h, float zn, float zf);
D3DMATRIX PerspectiveFovRH(float fovy, float aspect, float zn, float zf);

uint32_t FloatBits(float f);
int FvfStride(DWORD fvf);

}  // namespace fftest
