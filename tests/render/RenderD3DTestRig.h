// A headless Direct3D 8 device with a RenderD3D on it, for the renderer's tests: pixels read
// back from the render target, small textures and cube maps of one colour, the card's
// capability level chosen through the layer's setting.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZRN_RenderD3D.h"
#include "d3d8.h"

namespace rtest {

// ZRN_D3D_CAPS_LEVEL for the lifetime of the object (the device reads it on every caps query).
class CapsLevel {
 public:
  explicit CapsLevel(int level)
  {
    const char* old = std::getenv("ZRN_D3D_CAPS_LEVEL");
    m_had = old != nullptr;
    if (old) m_old = old;
    const std::string value = std::to_string(level);
    setenv("ZRN_D3D_CAPS_LEVEL", value.c_str(), 1);
  }
  ~CapsLevel()
  {
    if (m_had)
      setenv("ZRN_D3D_CAPS_LEVEL", m_old.c_str(), 1);
    else
      unsetenv("ZRN_D3D_CAPS_LEVEL");
  }
  CapsLevel(const CapsLevel&) = delete;
  CapsLevel& operator=(const CapsLevel&) = delete;

 private:
  bool m_had = false;
  std::string m_old;
};

struct Rgba {
  float r, g, b, a;
};

inline uint32_t Pack(const Rgba& c)
{
  auto ch = [](float v) {
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return uint32_t(std::lround(v * 255.0f));
  };
  return ch(c.a) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

inline std::string Hex(uint32_t c)
{
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", c);
  return text;
}

// Every channel within `tolerance` of the expected one.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance)
{
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance)
      return ::testing::AssertionFailure() << "pixel " << Hex(actual) << ", expected " << Hex(expected);
  }
  return ::testing::AssertionSuccess();
}

// The device and the renderer that adopted it.
class RenderRig {
 public:
  static constexpr UINT kSize = 64;

  ~RenderRig()
  {
    render.reset();
    ReleaseTextures();
    if (device) device->Release();
    if (d3d) d3d->Release();
  }

  // A 64 x 64 A8R8G8B8 headless device with depth; the renderer adopts it.
  ::testing::AssertionResult Create(bool adopt = true)
  {
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) return ::testing::AssertionFailure() << "no Direct3D";
    D3DPRESENT_PARAMETERS pp;
    std::memset(&pp, 0, sizeof(pp));
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    const HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                         D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &device);
    if (FAILED(hr) || !device) return ::testing::AssertionFailure() << "no device, hr " << hr;
    render.reset(new RenderD3D());
    if (adopt) render->InitDevice(device);
    return ::testing::AssertionSuccess();
  }

  void Clear(D3DCOLOR colour = 0xFF000000)
  {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
  }

  std::vector<uint32_t> ReadTarget() const
  {
    std::vector<uint32_t> out;
    IDirect3DSurface8* target = nullptr;
    if (FAILED(device->GetRenderTarget(&target))) return out;
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(target->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      out.resize(size_t(desc.Width) * desc.Height);
      for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&out[size_t(y) * desc.Width], static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                    size_t(desc.Width) * 4);
      target->UnlockRect();
    }
    target->Release();
    return out;
  }

  uint32_t Pixel(int x, int y) const
  {
    const std::vector<uint32_t> pixels = ReadTarget();
    return pixels.empty() ? 0u : pixels[size_t(y) * kSize + size_t(x)];
  }

  // A w x h A8R8G8B8 texture of one colour (one level, managed).
  IDirect3DTexture8* SolidTexture(D3DCOLOR colour, UINT size = 4)
  {
    IDirect3DTexture8* t = nullptr;
    if (FAILED(device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t))) return nullptr;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(t->LockRect(0, &locked, nullptr, 0))) {
      for (UINT y = 0; y < size; ++y)
        for (UINT x = 0; x < size; ++x)
          static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch))[x] =
              colour;
      t->UnlockRect(0);
    }
    m_textures.push_back(t);
    return t;
  }

  // A cube texture of one colour on every face.
  IDirect3DCubeTexture8* SolidCube(D3DCOLOR colour, UINT edge = 4)
  {
    IDirect3DCubeTexture8* t = nullptr;
    if (FAILED(device->CreateCubeTexture(edge, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t))) return nullptr;
    for (int face = 0; face < 6; ++face) {
      D3DLOCKED_RECT locked;
      if (FAILED(t->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0))) continue;
      for (UINT y = 0; y < edge; ++y)
        for (UINT x = 0; x < edge; ++x)
          static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch))[x] =
              colour;
      t->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    m_cubes.push_back(t);
    return t;
  }

  void ReleaseTextures()
  {
    for (IDirect3DTexture8* t : m_textures) t->Release();
    for (IDirect3DCubeTexture8* t : m_cubes) t->Release();
    m_textures.clear();
    m_cubes.clear();
  }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  std::unique_ptr<RenderD3D> render;  // large (the queue is inside): never on the stack

 private:
  std::vector<IDirect3DTexture8*> m_textures;
  std::vector<IDirect3DCubeTexture8*> m_cubes;
};

}  // namespace rtest
