// A headless Direct3D 8 device for tests, and reading its pixels back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d8.h"

namespace d3dtest {

struct DeviceOptions {
  UINT width = 64;
  UINT height = 64;
  D3DFORMAT backBufferFormat = D3DFMT_A8R8G8B8;
  bool depth = true;
  D3DFORMAT depthFormat = D3DFMT_D24S8;
  HWND window = nullptr;   // null: headless
  BOOL windowed = TRUE;
};

class TestDevice {
 public:
  TestDevice() = default;
  ~TestDevice();
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;

  // The CreateDevice result; the device exists when it succeeded.
  HRESULT Create(const DeviceOptions& options = DeviceOptions());
  IDirect3DDevice8* operator->() const { return m_device; }
  IDirect3DDevice8* Get() const { return m_device; }
  IDirect3D8* D3D() const { return m_d3d; }
  const D3DPRESENT_PARAMETERS& Params() const { return m_pp; }

  // The current render target as 0xAARRGGBB words, top row first.
  std::vector<uint32_t> ReadTarget() const;
  uint32_t Pixel(int x, int y) const;
  // Writes the current render target as a binary PPM into the test output folder.
  void Save(const std::string& name) const;

 private:
  IDirect3D8* m_d3d = nullptr;
  IDirect3DDevice8* m_device = nullptr;
  D3DPRESENT_PARAMETERS m_pp{};
};

// A surface's pixels as 0xAARRGGBB words (A8R8G8B8, X8R8G8B8 and R5G6B5 surfaces).
std::vector<uint32_t> ReadSurface(IDirect3DSurface8* surface);
void SavePpm(const std::string& name, const std::vector<uint32_t>& pixels, unsigned width, unsigned height);

// Each channel within `tolerance` of the expected one.
bool ColorNear(uint32_t actual, uint32_t expected, int tolerance = 2);
std::string ColorText(uint32_t argb);

// Vertices the tests draw with DrawPrimitiveUP.
struct ScreenVertex {   // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  float u, v;
};
constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

}  // namespace d3dtest

#define EXPECT_COLOR_NEAR(actual, expected, tolerance)                                                     \
  EXPECT_PRED3(::d3dtest::ColorNear, actual, expected, tolerance)                                          \
      << "actual " << ::d3dtest::ColorText(actual) << " expected " << ::d3dtest::ColorText(expected)
