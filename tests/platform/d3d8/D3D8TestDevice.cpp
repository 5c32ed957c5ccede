/*
 * Creates a small Direct3D 8 device for tests and turns what it rendered into 0xAARRGGBB words
 * that can be compared or saved. TestDevice holds the Direct3D object and the device from Create
 * until its destructor. ReadTarget, Pixel and Save fetch the current render target, pass it
 * through ReadSurface and release it again, so they need a successful Create first.
 */
#include "D3D8TestDevice.h"

#include <cstdio>
#include <cstdlib>

namespace d3dtest {

TestDevice::~TestDevice() {
  // The device goes before the object that created it. Either can be null when Create failed or
  // was never called.
  if (m_device) m_device->Release();
  if (m_d3d) m_d3d->Release();
}

HRESULT TestDevice::Create(const DeviceOptions& o) {
  m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!m_d3d) return E_FAIL;
  m_pp = D3DPRESENT_PARAMETERS{};
  m_pp.BackBufferWidth = o.width;
  m_pp.BackBufferHeight = o.height;
  m_pp.BackBufferFormat = o.backBufferFormat;
  m_pp.BackBufferCount = 1;
  m_pp.SwapEffect = D3DSWAPEFFECT_FLIP;
  m_pp.hDeviceWindow = o.window;
  m_pp.Windowed = o.windowed;
  m_pp.EnableAutoDepthStencil = o.depth;
  m_pp.AutoDepthStencilFormat = o.depthFormat;
  // Direct3D 8 lets a back buffer be locked only if this flag was given, and ReadSurface depends
  // on that lock.
  m_pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  // Windowed devices must leave the interval at 0, the default.
  m_pp.FullScreen_PresentationInterval = o.windowed ? 0 : D3DPRESENT_INTERVAL_IMMEDIATE;
  return m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, o.window, D3DCREATE_MIXED_VERTEXPROCESSING, &m_pp,
                             &m_device);
}

std::vector<uint32_t> ReadSurface(IDirect3DSurface8* surface) {
  D3DSURFACE_DESC desc;
  surface->GetDesc(&desc);
  std::vector<uint32_t> out(size_t(desc.Width) * desc.Height);
  D3DLOCKED_RECT locked;
  if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return {};
  for (UINT y = 0; y < desc.Height; ++y) {
    // Pitch is the distance between rows in bytes and may exceed the width of the pixels, so rows
    // are found through it.
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
    for (UINT x = 0; x < desc.Width; ++x) {
      uint32_t c = 0;
      if (desc.Format == D3DFMT_R5G6B5) {
        const uint16_t p = uint16_t(row[2 * x] | row[2 * x + 1] << 8);
        const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        // Repeating the top bits in the low ones spreads each channel over the full range: 31
        // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
        c = 0xff000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
      } else {
        c = uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16 |
            uint32_t(row[4 * x + 3]) << 24;
        // The X byte has no defined content, so it is made opaque to keep comparisons stable.
        if (desc.Format == D3DFMT_X8R8G8B8) c |= 0xff000000u;
      }
      out[size_t(y) * desc.Width + x] = c;
    }
  }
  surface->UnlockRect();
  return out;
}

std::vector<uint32_t> TestDevice::ReadTarget() const {
  IDirect3DSurface8* target = nullptr;
  if (FAILED(m_device->GetRenderTarget(&target))) return {};
  std::vector<uint32_t> pixels = ReadSurface(target);
  target->Release();
  return pixels;
}

uint32_t TestDevice::Pixel(int x, int y) const {
  IDirect3DSurface8* target = nullptr;
  m_device->GetRenderTarget(&target);
  D3DSURFACE_DESC desc;
  target->GetDesc(&desc);
  std::vector<uint32_t> pixels = ReadSurface(target);
  target->Release();
  // If the surface couldn't be locked, the vector is empty and at() throws.
  return pixels.at(size_t(y) * desc.Width + size_t(x));
}

void SavePpm(const std::string& name, const std::vector<uint32_t>& pixels, unsigned width, unsigned height) {
  const std::string path = std::string(ZRN_TEST_OUT) + "/" + name + ".ppm";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%u %u\n255\n", width, height);
  for (uint32_t c : pixels) {
    // PPM stores red, green and blue only, so alpha is dropped.
    const unsigned char rgb[3] = {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                  static_cast<unsigned char>(c)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

void TestDevice::Save(const std::string& name) const {
  IDirect3DSurface8* target = nullptr;
  m_device->GetRenderTarget(&target);
  D3DSURFACE_DESC desc;
  target->GetDesc(&desc);
  SavePpm(name, ReadSurface(target), desc.Width, desc.Height);
  target->Release();
}

bool ColorNear(uint32_t actual, uint32_t expected, int tolerance) {
  // Alpha is compared like the other channels, and the tolerance is inclusive: with 2, 0x80
  // matches 0x82 but not 0x83.
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = int((actual >> shift) & 0xff), e = int((expected >> shift) & 0xff);
    if (std::abs(a - e) > tolerance) return false;
  }
  return true;
}

std::string ColorText(uint32_t argb) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", argb);
  return text;
}

}  // namespace d3dtest
