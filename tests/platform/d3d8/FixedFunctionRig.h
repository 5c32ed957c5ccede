// A small drawing rig for the fixed-function stage tests: a surfaceless EGL context with an
// offscreen render target, a DeviceState set through Direct3D-style calls, and draws of FVF
// vertices through the generated stages of a FixedFunctionCache. The rig links the program
// pairs and fills the device's per-draw block (ZrnFrame) the way the register contract says.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "FixedFunction.h"

namespace fftest {

struct Rgba {
  int r, g, b, a;
};

class FixedFunctionRig {
 public:
  // False (and a message) when no GL 3.3 core context can be made here.
  bool Init(int width, int height);
  ~FixedFunctionRig();

  d3dgl::DeviceState& State() { return m_state; }
  d3dgl::FixedFunctionCache& Cache() { return m_cache; }

  // The setters mark the changed groups as the device does.
  void SetRenderState(D3DRENDERSTATETYPE s, DWORD v) {
    m_state.renderStates[s] = v;
    m_state.changed |= d3dgl::kChangedRenderStates;
  }
  void SetRenderStateFloat(D3DRENDERSTATETYPE s, float v);
  void SetTextureStageState(int stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) {
    m_state.stageStates[stage][t] = v;
    m_state.changed |= d3dgl::kChangedStageStates;
  }
  void SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX& m);
  void SetLight(int index, const D3DLIGHT8& light) {
    m_state.lights[index] = light;
    m_state.changed |= d3dgl::kChangedLights;
  }
  void LightEnable(int index, bool on);
  void SetMaterial(const D3DMATERIAL8& m) {
    m_state.material = m;
    m_state.changed |= d3dgl::kChangedMaterial;
  }
  // A 2D texture of A8R8G8B8 texels (top row first) on a stage; null clears the stage.
  void SetTexture2D(int stage, int width, int height, const uint32_t* argb, bool hasAlpha = true);
  // A cube texture of 1x1 faces (+X, -X, +Y, -Y, +Z, -Z) on a stage.
  void SetCube1x1(int stage, const uint32_t faces[6]);
  // Fog and alpha test as the device puts them into ZrnFrame.
  void SetUserPixelShader(const char* body);  // null: fixed-function pixel stage

  void Clear(uint32_t argb);
  // Draws `count` vertices of the FVF (tightly packed, Direct3D layout) as a triangle list or
  // strip. Returns false when a stage did not compile or link.
  bool Draw(DWORD fvf, const void* vertices, int count, bool strip = false);
  Rgba Pixel(int x, int y);
  // Writes the render target as a PNG-convertible PPM under ZRN_TEST_OUT.
  void Save(const std::string& name);

  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  GLuint LinkProgram(GLuint vs, GLuint ps);
  void FillFrameBlock();

  void* m_display = nullptr;
  void* m_context = nullptr;
  int m_width = 0, m_height = 0;
  GLuint m_fbo = 0, m_color = 0, m_depth = 0;
  GLuint m_vao = 0, m_vbo = 0, m_frameUbo = 0;
  GLuint m_tex2D[8] = {}, m_texCube[8] = {};
  GLuint m_userPixel = 0;
  std::vector<std::pair<std::pair<GLuint, GLuint>, GLuint>> m_programs;
  d3dgl::DeviceState m_state;
  d3dgl::FixedFunctionCache m_cache;
};

// Direct3D matrices for the tests (row vectors, right-handed like the engine's).
D3DMATRIX Identity();
D3DMATRIX Translation(float x, float y, float z);
D3DMATRIX Scaling(float x, float y, float z);
D3DMATRIX OrthoRH(float w, float h, float zn, float zf);
D3DMATRIX PerspectiveFovRH(float fovy, float aspect, float zn, float zf);

uint32_t FloatBits(float f);

}  // namespace fftest
