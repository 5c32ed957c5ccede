#pragma once
// Helpers of the facade tests: a host window, frames driven through the facade and read back
// from its screenshot BMP files, a quad model file added as an object, and the screen boxes
// where the camera puts a model and where an overlay string's glyphs may fall.

#include <gtest/gtest.h> // before Xlib, whose macros gtest's names would meet

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../assets/ModelFileFixture.h"
#include "../platform/win32/Win32TestSupport.h"
#include "ZRN_D3DViewport.h"
#include "ZRN_Matrix44.h"
#include "ZRN_SimpleObject.h"
#include "ZRN_TextureD3D.h"
#include "ZRN_Viewport.h"
#include "ZRN_Zarnith.h"
#include "d3dx8.h"

namespace zrntest {

const int kWidth = 160;
const int kHeight = 120;

struct Pixel {
  int r, g, b;
};

inline bool Close(const Pixel& a, const Pixel& b, int tol)
{
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline Pixel Scaled(const Pixel& p, float k)
{
  return Pixel{int(p.r * k + 0.5f), int(p.g * k + 0.5f), int(p.b * k + 0.5f)};
}

// A pixel rectangle [x0, x1) x [y0, y1).
struct Box {
  int x0, y0, x1, y1;
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  int CentreX() const { return (x0 + x1) / 2; }
  int CentreY() const { return (y0 + y1) / 2; }
  Box Inset(int n) const { return Box{x0 + n, y0 + n, x1 - n, y1 - n}; }
  bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A 24- or 32-bit BMP file read into rows from the top.
struct Image {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;
  bool ok() const { return width > 0 && height > 0; }
  Pixel At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  Box All() const { return Box{0, 0, width, height}; }
  int Count(const Box& box, const std::function<bool(const Pixel&)>& pred) const
  {
    int n = 0;
    for (int y = std::max(0, box.y0); y < std::min(height, box.y1); ++y)
      for (int x = std::max(0, box.x0); x < std::min(width, box.x1); ++x)
        n += pred(At(x, y)) ? 1 : 0;
    return n;
  }
  int CountOutside(const Box& box, const std::function<bool(const Pixel&)>& pred) const
  {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        n += !box.Holds(x, y) && pred(At(x, y)) ? 1 : 0;
    return n;
  }
};

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

inline Image ReadBmp(const std::string& path)
{
  Image img;
  std::vector<uint8_t> b = mfix::ReadBytes(path);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
    return img;
  const uint32_t offset = Le32(b, 10);
  const int w = int(Le32(b, 18));
  const int hRaw = int(Le32(b, 22));
  const int bpp = b[28] | b[29] << 8;
  if (w <= 0 || hRaw == 0 || (bpp != 24 && bpp != 32))
    return img;
  const int h = std::abs(hRaw);
  const size_t stride = (size_t(w) * (bpp / 8) + 3) & ~size_t(3);
  if (b.size() < offset + stride * h)
    return img;
  img.width = w;
  img.height = h;
  img.pixels.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const int row = hRaw > 0 ? h - 1 - y : y;
    const uint8_t* p = &b[offset + stride * row];
    for (int x = 0; x < w; ++x, p += bpp / 8)
      img.pixels[size_t(y) * w + x] = Pixel{p[2], p[1], p[0]};
  }
  return img;
}

// A shown top-level window that the engine's render window becomes a child of.
struct HostWindow {
  HWND hwnd = nullptr;
  bool Create()
  {
    hwnd = CreateWindowExA(0, win32test::RecordingClass(), "host", WS_OVERLAPPEDWINDOW, 40, 40,
                           kWidth + 40, kHeight + 40, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
      return false;
    ShowWindow(hwnd, SW_SHOW);
    return win32test::WaitViewable(hwnd);
  }
  ~HostWindow()
  {
    if (hwnd)
      DestroyWindow(hwnd);
  }
};

// One frame through the facade (Update, Render) with a screenshot under `prefix`, read back.
inline Image Frame(const char* prefix)
{
  Zarnith& z = Zarnith::m_ZRN;
  D3DViewport* view = static_cast<D3DViewport*>(z.m_pViewport);
  char own[64];
  std::snprintf(own, sizeof(own), "%s", prefix);
  view->SetScreenShotPrefix(own);
  char name[96];
  view->ScreenShotName(name, sizeof(name));
  std::remove(name);
  view->PrepareScreenShot();
  z.Update();
  z.Render();
  return ReadBmp(name);
}

// The device's back buffer as the last Render left it (after its present), read back.
inline Image BackBuffer(const char* file)
{
  Image none;
  D3DViewport* view = static_cast<D3DViewport*>(Zarnith::m_ZRN.m_pViewport);
  IDirect3DSurface8* back = nullptr;
  if (!view->GetDevice() ||
      FAILED(view->GetDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back)
    return none;
  std::remove(file);
  HRESULT hr = D3DXSaveSurfaceToFile(file, D3DXIFF_BMP, back, nullptr, nullptr);
  back->Release();
  return FAILED(hr) ? none : ReadBmp(file);
}

// Level 0 of a texture record written as a BMP file and read back.
inline Image SaveTexture(TextureD3D* texture, const char* file)
{
  Image none;
  if (!texture || !texture->GetTexture())
    return none;
  IDirect3DSurface8* surface = nullptr;
  if (FAILED(texture->GetTexture()->GetSurfaceLevel(0, &surface)) || !surface)
    return none;
  std::remove(file);
  HRESULT hr = D3DXSaveSurfaceToFile(file, D3DXIFF_BMP, surface, nullptr, nullptr);
  surface->Release();
  return FAILED(hr) ? none : ReadBmp(file);
}

// The quad model file (unit square in its z = 0 plane, both windings so that either side
// shows), written once into the output folder.
inline std::string QuadModelFile()
{
  static std::string path;
  if (path.empty()) {
    mfix::File f = mfix::Quad(0x01009000);
    f.surfaces[0].indices = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
    path = mfix::WriteBytes(std::string(ZRN_TEST_OUT) + "/facade_quad.mdl", mfix::Build(f));
  }
  return path;
}

// The quad standing in the world's x-z plane, facing -y (the viewport's first camera looks
// from (0, -5, 0) at the origin), its corner at `corner`.
inline SimpleObject* AddQuadObject(const char* name, const Vector3& corner)
{
  Matrix44 m;
  m.Identity();
  m.SetVector(Vector3(1.0f, 0.0f, 0.0f), 0);
  m.SetVector(Vector3(0.0f, 0.0f, 1.0f), 1);
  m.SetVector(Vector3(0.0f, -1.0f, 0.0f), 2);
  m.SetVector(corner, 3);
  char ownName[64], file[512];
  std::snprintf(ownName, sizeof(ownName), "%s", name);
  std::snprintf(file, sizeof(file), "%s", QuadModelFile().c_str());
  return Zarnith::m_ZRN.AddObject(ownName, file, &m, 0);
}

// The pixels the quad's four corners project to, as a box.
inline Box ProjectedBox(SimpleObject* obj, Viewport* view, int w, int h)
{
  const Matrix44 world = obj->GetMatrix();
  const Matrix44 viewProj = view->GetViewMtx() * view->GetProjMtx();
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : corners) {
    Vector3 p = Vector3(c[0], c[1], 0.0f) * world;
    Vector3 ndc = p * viewProj;
    const float px = (ndc.x + 1.0f) * 0.5f * w, py = (1.0f - ndc.y) * 0.5f * h;
    x0 = std::min(x0, px);
    x1 = std::max(x1, px);
    y0 = std::min(y0, py);
    y1 = std::max(y1, py);
  }
  return Box{int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)), int(std::ceil(y1))};
}

// Where an overlay string's glyphs may fall: from its pen position, one line high and at most
// 1.3 line heights (in the string's x scale) a character wide.
inline Box StringBox(Viewport* view, float x, float y, float xScale, float yScale, int chars,
                     int w, int h)
{
  const float s = view->GetAspectScale();
  const float sx = (x - 1.0f) * s + 1.0f;
  const float left = (sx + 1.0f) * 0.5f * w, top = (y + 1.0f) * 0.5f * h;
  const float charW = 1.3f * w * xScale * s;
  return Box{int(std::floor(left - 1.0f)), int(std::floor(top - 1.0f)),
             int(std::ceil(left + chars * charW + 1.0f)), int(std::ceil(top + h * yScale + 1.0f))};
}

} // namespace zrntest
