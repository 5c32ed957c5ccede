#pragma once
// Helpers of the Direct3D viewport, font and glow-filter tests: headless rendering, a
// performance counter that the test drives, the render target read back as ARGB words, and
// boxes of lit pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TextureFixtures.h"
#include "ZRN_BitmapFontD3D.h"
#include "ZRN_D3DViewport.h"
#include "ZRN_PerfCounter.h"
#include "ZRN_RenderD3D.h"
#include "d3d8.h"
#include "windows.h"

namespace vp8test {

// Devices render offscreen for the life of the object.
class Headless {
public:
  Headless()
  {
    setenv("ZRN_D3D_HEADLESS", "1", 1);
    setenv("ZRN_SOUND_DEVICE", "none", 1); // the render window opens the sound device
  }
  ~Headless() { unsetenv("ZRN_D3D_HEADLESS"); }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;
};

// The engine's performance counter advances by one tick on each reading (1000 ticks a
// second) and by Advance() on request, for the life of the object.
class ManualClock {
public:
  ManualClock()
  {
    s_ticks = 0;
    SetPerfCounterSource(&Read, 1000);
  }
  ~ManualClock() { SetPerfCounterSource(nullptr, 0); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  static void Advance(int64_t ticks) { s_ticks += ticks; }
  // Seconds of n ticks.
  static float Ticks(int64_t n) { return (float)n / 1000.0f; }

private:
  static int64_t Read() { return s_ticks++; }
  static inline int64_t s_ticks = 0;
};

// A surface's pixels with their size.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline Image ReadSurfaceImage(IDirect3DSurface8* surface)
{
  Image image;
  D3DSURFACE_DESC desc;
  if (!surface || FAILED(surface->GetDesc(&desc)))
    return image;
  image.width = (int)desc.Width;
  image.height = (int)desc.Height;
  image.pixels = texfix::ReadSurface(surface);
  return image;
}

inline Image ReadTarget(IDirect3DDevice8* device)
{
  IDirect3DSurface8* target = nullptr;
  if (FAILED(device->GetRenderTarget(&target)))
    return Image();
  Image image = ReadSurfaceImage(target);
  target->Release();
  return image;
}

inline Image ReadBackBuffer(IDirect3DDevice8* device)
{
  IDirect3DSurface8* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)))
    return Image();
  Image image = ReadSurfaceImage(back);
  back->Release();
  return image;
}

inline int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// The bounding box of the pixels for which lit(pixel) holds; empty (right < left) when none.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int count = 0;
  bool Empty() const { return count == 0; }
};

template <typename Lit>
Box LitBox(const Image& image, Lit lit, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
  if (x1 < 0)
    x1 = image.width;
  if (y1 < 0)
    y1 = image.height;
  Box box;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (lit(image.At(x, y))) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
        ++box.count;
      }
  return box;
}

// Any channel of red, green or blue above 0x20.
inline bool NotBlack(uint32_t c)
{
  return Channel(c, 16) > 0x20 || Channel(c, 8) > 0x20 || Channel(c, 0) > 0x20;
}

inline std::string Hex(uint32_t c)
{
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", c);
  return text;
}

// Each of red, green and blue within tolerance.
inline ::testing::AssertionResult RgbNear(uint32_t actual, uint32_t expected, int tolerance)
{
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
      return ::testing::AssertionFailure() << Hex(actual) << " is not near " << Hex(expected);
  return ::testing::AssertionSuccess();
}

// A Direct3D viewport whose protected state a test can reach.
class ViewportProbe : public D3DViewport {
public:
  using D3DViewport::m_bRTShadows;
  using D3DViewport::m_nViewType;
  using D3DViewport::m_pFont;
  using D3DViewport::m_pFontLarge;
  using D3DViewport::m_pFontTiny;
  using D3DViewport::m_pLineVB;
  using D3DViewport::m_vOrigin;
};

// A headless full-screen viewport: the back buffer takes the requested size. Its name is
// cleared, so frames show no text unless a test asks for it. The window is destroyed and the
// device released at the end.
class ViewportRig {
public:
  ~ViewportRig() { Close(); }

  ::testing::AssertionResult Open(int width, int height, int windowed = 0, int viewType = 0)
  {
    Close();
    view = new ViewportProbe();
    view->CreateRenderWindow(nullptr, nullptr, SW_SHOW, const_cast<char*>("main3D"), windowed, 0,
                             0, width, height, viewType, 0);
    view->SetName(const_cast<char*>(""));
    if (!view->GetDevice())
      return ::testing::AssertionFailure() << "no device";
    return ::testing::AssertionSuccess();
  }
  // A renderer that adopts the viewport's device, with its shaders.
  template <typename R = RenderD3D>
  R* AttachRenderer()
  {
    R* r = new R();
    render = r;
    view->SetRender3D(r);
    view->SetupRender();
    r->CreateShaders();
    return r;
  }
  IDirect3DDevice8* Device() { return view->GetDevice(); }
  Image Back() { return ReadBackBuffer(view->GetDevice()); }
  void Close()
  {
    if (view) {
      HWND hwnd = view->GetViewportHandle();
      delete view; // the renderer's clean-up, then the device
      if (hwnd)
        DestroyWindow(hwnd);
    }
    view = nullptr;
    delete render;
    render = nullptr;
  }

  Headless headless;
  ViewportProbe* view = nullptr;
  RenderD3D* render = nullptr;
};

} // namespace vp8test
